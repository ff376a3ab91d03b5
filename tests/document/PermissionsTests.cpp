// Document rights over the Permissions element: flag texts, error bit 4,
// Print and ValidPeriod, setters creating their children.
#include <gtest/gtest.h>

#include <string>

#include "base/XMLTestSupport.h"
#include "ofdkit/document/COFD_Document.h"
#include "ofdkit/document/COFD_Permissions.h"
#include "ofdkit/package/COFD_Package.h"

using xml_test::Body;
using xml_test::DocPtr;
using xml_test::Parse;

namespace {

DocPtr ParsePermissions(const std::string& children) {
  return Parse("<ofd:Permissions xmlns:ofd=\"http://www.ofdspec.org/2016\">" + children + "</ofd:Permissions>");
}

struct BoundDocument {
  COFD_Package package;
  COFD_Document document;
  BoundDocument() { document.SetPackage(&package); }
};

}  // namespace

TEST(Permissions, FlagTexts) {
  const struct {
    const char* child;
    int (COFD_Permissions::*getter)() const;
    int expected;
    bool invalid;
  } cases[] = {
      {"", &COFD_Permissions::GetEdit, 1, false},
      {"<ofd:Edit>false</ofd:Edit>", &COFD_Permissions::GetEdit, 0, false},
      {"<ofd:Edit>0</ofd:Edit>", &COFD_Permissions::GetEdit, 0, false},
      {"<ofd:Edit> FALSE </ofd:Edit>", &COFD_Permissions::GetEdit, 0, true},
      {"<ofd:Edit> true </ofd:Edit>", &COFD_Permissions::GetEdit, 1, false},
      {"<ofd:Annot>no</ofd:Annot>", &COFD_Permissions::GetAnnot, 1, true},
      {"<ofd:Annot></ofd:Annot>", &COFD_Permissions::GetAnnot, 1, false},
      {"<ofd:Export>false</ofd:Export>", &COFD_Permissions::GetExport, 0, false},
      {"<ofd:Signature>false</ofd:Signature>", &COFD_Permissions::GetSignature, 0, false},
      {"<ofd:Watermark>0</ofd:Watermark>", &COFD_Permissions::GetWatermark, 0, false},
      {"<ofd:PrintScreen>false</ofd:PrintScreen>", &COFD_Permissions::GetPrintScreen, 0, false},
      {"<ofd:CopyText>false</ofd:CopyText>", &COFD_Permissions::GetCopyText, 0, false},
      {"", &COFD_Permissions::GetContentRegist, 0, false},
      {"<ofd:ContentRegist>true</ofd:ContentRegist>", &COFD_Permissions::GetContentRegist, 1, false},
      {"<ofd:ContentRegist>1</ofd:ContentRegist>", &COFD_Permissions::GetContentRegist, 1, false},
      {"<ofd:ContentRegist>TRUE</ofd:ContentRegist>", &COFD_Permissions::GetContentRegist, 1, true},
      {"<ofd:ContentRegist>yes</ofd:ContentRegist>", &COFD_Permissions::GetContentRegist, 0, true},
  };
  for (const auto& c : cases) {
    DocPtr doc = ParsePermissions(c.child);
    ASSERT_TRUE(doc) << c.child;
    BoundDocument bound;
    COFD_Permissions permissions(doc->GetRoot());
    permissions.SetDocument(&bound.document);
    EXPECT_EQ((permissions.*c.getter)(), c.expected) << c.child;
    EXPECT_EQ(bound.package.GetErrorCode(), c.invalid ? OFD_PARSE_BOOLEAN : 0) << c.child;
    // Without a document nothing is recorded, and the answer is the same.
    COFD_Permissions unbound(doc->GetRoot());
    EXPECT_EQ((unbound.*c.getter)(), c.expected) << c.child;
  }
}

TEST(Permissions, PrintAndValidPeriod) {
  DocPtr doc = ParsePermissions("<ofd:Print/><ofd:ValidPeriod StartDate=\"2020-01-01\"/>");
  COFD_Permissions permissions(doc->GetRoot());
  EXPECT_EQ(permissions.GetPrintable(), 1);
  EXPECT_EQ(permissions.GetCopies(), -1);
  EXPECT_EQ(permissions.GetStartDate(), "2020-01-01");
  EXPECT_EQ(permissions.GetEndDate(), "");

  DocPtr limited = ParsePermissions("<ofd:Print Printable=\"false\" Copies=\"3\"/>");
  COFD_Permissions print(limited->GetRoot());
  EXPECT_EQ(print.GetPrintable(), 0);
  EXPECT_EQ(print.GetCopies(), 3);

  DocPtr empty = ParsePermissions("");
  COFD_Permissions none(empty->GetRoot());
  EXPECT_EQ(none.GetPrintable(), 1);
  EXPECT_EQ(none.GetCopies(), -1);
}

TEST(Permissions, WithoutElementDefaultsAndIgnoresSetters) {
  COFD_Permissions permissions(nullptr);
  permissions.SetEdit(0);
  permissions.SetCopies(4);
  permissions.SetStartDate("2021");
  EXPECT_EQ(permissions.GetEdit(), 1);
  EXPECT_EQ(permissions.GetContentRegist(), 0);
  EXPECT_EQ(permissions.GetPrintable(), 0);
  EXPECT_EQ(permissions.GetCopies(), -1);
  EXPECT_EQ(permissions.GetStartDate(), "");
}

TEST(Permissions, SettersCreateTheirChildrenOnce) {
  DocPtr doc = ParsePermissions("<ofd:Edit>true</ofd:Edit>");
  COFD_Permissions permissions(doc->GetRoot());
  permissions.SetCopies(-1);
  permissions.SetEdit(0);
  permissions.SetContentRegist(1);
  permissions.SetPrintable(1);
  permissions.SetStartDate("2020-01-01");
  permissions.SetEndDate("2030-12-31");
  permissions.SetAnnot(1);
  EXPECT_EQ(Body(doc.get()),
            "<ofd:Permissions xmlns:ofd=\"http://www.ofdspec.org/2016\"><ofd:Edit>false</ofd:Edit>"
            "<ofd:Print Copies=\"-1\" Printable=\"true\"/><ofd:ContentRegist>true</ofd:ContentRegist>"
            "<ofd:ValidPeriod StartDate=\"2020-01-01\" EndDate=\"2030-12-31\"/><ofd:Annot>true</ofd:Annot>"
            "</ofd:Permissions>");
  EXPECT_EQ(permissions.GetEdit(), 0);
  EXPECT_EQ(permissions.GetContentRegist(), 1);
  EXPECT_EQ(permissions.GetCopies(), -1);
  EXPECT_EQ(permissions.GetEndDate(), "2030-12-31");
}
