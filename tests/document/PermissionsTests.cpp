// Document rights over the Permissions element: flag texts, error bit 4,
// Print and ValidPeriod, setters creating their children.
#include <gtest/gtest.h>

#include <algorithm>
#include <map>
#include <memory>
#include <string>

#include "base/XMLTestSupport.h"
#include "ofdkit/base/CA_Memory.h"
#include "ofdkit/document/COFD_Document.h"
#include "ofdkit/document/COFD_Permissions.h"
#include "ofdkit/package/COFD_Package.h"

using xml_test::Body;
using xml_test::DocPtr;
using xml_test::Parse;

namespace {

// Permissions is the root itself, so the tests bind COFD_Permissions straight to GetRoot().
DocPtr ParsePermissions(const std::string& children) {
  return Parse("<ofd:Permissions xmlns:ofd=\"http://www.ofdspec.org/2016\">" + children + "</ofd:Permissions>");
}

// The package is declared first and so destroyed last: the document's pointer to it stays good for
// the document's whole life.
struct BoundDocument {
  COFD_Package package;
  COFD_Document document;
  BoundDocument() { document.SetPackage(&package); }
};

}  // namespace

TEST(Permissions, FlagTexts) {
  // The rows show three outcomes. Blanks around a lower-case word are fine. An upper-case word is
  // understood but recorded as an error, so " FALSE " gives 0 with an error. An unknown word gives
  // the default with an error, while an empty element gives the default without one.
  const struct {
    const char* child;
    // A pointer to the getter lets one table cover every flag.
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
    // A new package for each row, so an error code left by one row cannot show up in the next.
    BoundDocument bound;
    COFD_Permissions permissions(doc->GetRoot());
    permissions.SetDocument(&bound.document);
    EXPECT_EQ((permissions.*c.getter)(), c.expected) << c.child;
    // Looked at after the getter has run, because it is the reading that records the error.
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
  // -1 is the answer when Copies is not given.
  EXPECT_EQ(permissions.GetCopies(), -1);
  EXPECT_EQ(permissions.GetStartDate(), "2020-01-01");
  EXPECT_EQ(permissions.GetEndDate(), "");

  DocPtr limited = ParsePermissions("<ofd:Print Printable=\"false\" Copies=\"3\"/>");
  COFD_Permissions print(limited->GetRoot());
  EXPECT_EQ(print.GetPrintable(), 0);
  // Copies is read as written, even though printing is denied.
  EXPECT_EQ(print.GetCopies(), 3);

  DocPtr empty = ParsePermissions("");
  COFD_Permissions none(empty->GetRoot());
  // No Print element reads the same as an empty one: printable, with -1 copies.
  EXPECT_EQ(none.GetPrintable(), 1);
  EXPECT_EQ(none.GetCopies(), -1);
}

TEST(Permissions, WithoutElementDefaultsAndIgnoresSetters) {
  COFD_Permissions permissions(nullptr);
  // With no element there is nowhere to write. The getters below must give the defaults and not
  // the values set here.
  permissions.SetEdit(0);
  permissions.SetCopies(4);
  permissions.SetStartDate("2021");
  EXPECT_EQ(permissions.GetEdit(), 1);
  EXPECT_EQ(permissions.GetContentRegist(), 0);
  // The one flag here that differs from an existing element: without a Print child that reads 1,
  // but without any Permissions element it reads 0.
  EXPECT_EQ(permissions.GetPrintable(), 0);
  EXPECT_EQ(permissions.GetCopies(), -1);
  EXPECT_EQ(permissions.GetStartDate(), "");
}

TEST(Permissions, SetCopiesAppendsAPrintHoldingOnlyCopies) {
  DocPtr doc = ParsePermissions("<ofd:Edit>true</ofd:Edit>");
  COFD_Permissions permissions(doc->GetRoot());
  permissions.SetCopies(3);
  EXPECT_EQ(Body(doc.get()),
            "<ofd:Permissions xmlns:ofd=\"http://www.ofdspec.org/2016\"><ofd:Edit>true</ofd:Edit>"
            "<ofd:Print Copies=\"3\"/></ofd:Permissions>");
  EXPECT_EQ(permissions.GetCopies(), 3);
  // Printable was not written along with Copies, so it still reads as its default.
  EXPECT_EQ(permissions.GetPrintable(), 1);
}

TEST(Permissions, SettersCreateTheirChildrenOnce) {
  DocPtr doc = ParsePermissions("<ofd:Edit>true</ofd:Edit>");
  COFD_Permissions permissions(doc->GetRoot());
  // -1 is written out as Copies="-1" and not treated as a request to leave the attribute off.
  permissions.SetCopies(-1);
  // Edit exists already, so its text is changed in place and it keeps its position.
  permissions.SetEdit(0);
  permissions.SetContentRegist(1);
  // Finds the Print element SetCopies made and adds to it. SetEndDate does the same with the
  // ValidPeriod from SetStartDate. New children therefore appear in the order of the first setter
  // needing them: Print, ContentRegist, ValidPeriod, Annot.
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

namespace {

const char kNS[] = "xmlns:ofd=\"http://www.ofdspec.org/2016\"";

// Serves a one-page document whose Document.xml denies editing, and, when
// asked to, an "/Authority" part that denies printing instead.
struct AuthorityServer {
  // Serve looks a location up exactly as it is given, so these keys must have the form the loader
  // asks with, without a leading slash.
  std::map<std::string, std::string> parts;
  explicit AuthorityServer(const std::string& authority) {
    // One operand has to be a std::string, since two character arrays cannot be joined with +.
    parts["OFD.xml"] = std::string("<ofd:OFD ") + kNS +
                       " DocType=\"OFD\" Version=\"1.0\"><ofd:DocBody><ofd:DocRoot>Doc_0/Document.xml</ofd:DocRoot>"
                       "</ofd:DocBody></ofd:OFD>";
    parts["Doc_0/Document.xml"] = std::string("<ofd:Document ") + kNS +
                                  "><ofd:CommonData><ofd:MaxUnitID>2</ofd:MaxUnitID></ofd:CommonData>"
                                  "<ofd:Pages><ofd:Page ID=\"1\" BaseLoc=\"Pages/Page_0/Content.xml\"/></ofd:Pages>"
                                  "<ofd:Permissions><ofd:Edit>false</ofd:Edit></ofd:Permissions></ofd:Document>";
    // An empty text means that the part is absent, not that it is an empty part.
    if (!authority.empty()) parts["Authority"] = authority;
  }
  static int Serve(const void* handle, const char* location, unsigned char*& data, unsigned int& size) {
    // The handle is the pointer passed to LoadFromNetStream, so the server has to live as long as
    // the package may read from it.
    const auto* server = static_cast<const AuthorityServer*>(handle);
    auto found = server->parts.find(location);
    // 0 reports that there is no such part, and data and size are left untouched.
    if (found == server->parts.end()) return 0;
    size = (unsigned int)found->second.size();
    // Each call hands out its own copy, made with the library's allocator. The server does not
    // keep or free it.
    data = static_cast<unsigned char*>(CA_AllocMemory(size));
    std::copy(found->second.begin(), found->second.end(), data);
    return 1;
  }
};

}  // namespace

// A network package takes its rights from "/Authority" when that part parses,
// else from the Permissions element.
TEST(Permissions, NetworkPackagesReadTheAuthorityPart) {
  // The document denies just editing and the authority part just printing, so the pair of answers
  // tells the source: 1 and 0 come from the authority part, 0 and 1 from the Permissions element.
  const struct {
    const char* what;
    std::string authority;
    int edit;
    int printable;
  } cases[] = {
      {"authority part", std::string("<ofd:Permissions ") + kNS + "><ofd:Print Printable=\"false\"/></ofd:Permissions>",
       1, 0},
      {"no authority part", "", 0, 1},
      {"authority part that does not parse", "<ofd:Permissions", 0, 1},
  };
  // The function is set on the class and serves every network package, not one object. The last
  // line of the test takes it away again.
  COFD_Package::SetNetSyncLoadFunc(&AuthorityServer::Serve);
  for (const auto& c : cases) {
    SCOPED_TRACE(c.what);
    // Declared before the package and the document, and so destroyed after both of them.
    AuthorityServer server(c.authority);
    COFD_Package package;
    ASSERT_EQ(package.LoadFromNetStream(&server), 0);
    std::unique_ptr<COFD_Document> document(package.LoadDocument(0, -1));
    ASSERT_NE(document, nullptr);
    ASSERT_NE(document->GetPermissions(), nullptr);
    EXPECT_EQ(document->GetPermissions()->GetEdit(), c.edit);
    EXPECT_EQ(document->GetPermissions()->GetPrintable(), c.printable);
  }
  COFD_Package::SetNetSyncLoadFunc(nullptr);
}
