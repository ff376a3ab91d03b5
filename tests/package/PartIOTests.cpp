// Reading, making and writing XML parts through the package's part helpers.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "package/OFD_PartIO.h"
#include "support/DocumentPackageFixture.h"
#include "support/PackageFixture.h"

using ofdkit_test::MakeOFDXml;
using ofdkit_test::OFDPart;
using ofdkit_test::OpenedPackage;
using ofdkit_test::ZipFixtureEntry;

namespace {

// OFD.xml lets the package open; the others give one part per outcome: the expected namespace, a
// foreign one, and a root element that is never closed and so cannot be parsed.
std::vector<ZipFixtureEntry> Parts() {
  return {{"OFD.xml", MakeOFDXml(1)},
          {"ofd.xml", OFDPart("Res", "")},
          {"foreign.xml", OFDPart("Res", "", "", "urn:other")},
          {"broken.xml", "<ofd:Res xmlns:ofd=\"x\">"}};
}

// The checks choose which problems are recorded, not whether the part is read: the foreign part is
// returned either way. A part that cannot be parsed counts as missing.
TEST(PartIO, ReadRecordsOnlyTheBitsItIsAskedFor) {
  const int both = OFD_PARTCHECK_MISSING | OFD_PARTCHECK_NAMESPACE;
  const struct {
    const char* location;
    int checks;
    bool read;
    int bits;
  } cases[] = {
      {"/ofd.xml", both, true, 0},
      {"/foreign.xml", both, true, OFD_PARSE_NAMESPACE},
      {"/foreign.xml", OFD_PARTCHECK_MISSING, true, 0},
      {"/absent.xml", both, false, OFD_PARSE_PARTMISSING},
      {"/absent.xml", OFD_PARTCHECK_NAMESPACE, false, 0},
      {"/broken.xml", both, false, OFD_PARSE_PARTMISSING},
      {"/broken.xml", 0, false, 0},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(std::string(c.location) + " checks " + std::to_string(c.checks));
    // Each case opens its own package, so error bits left by one case cannot hide those of the
    // next.
    OpenedPackage opened(Parts());
    ASSERT_EQ(opened.result, 0);
    int before = opened->GetErrorCode();
    CA_ReleasePtr<ICA_XMLDoc> doc = OFD_ReadPart(opened.package.get(), nullptr, c.location, c.checks);
    EXPECT_EQ(doc != nullptr, c.read);
    if (doc) {
      EXPECT_NE(doc->GetRoot(), nullptr);
    }
    // Masks out the bits already set by the opening and leaves what the read itself added.
    EXPECT_EQ(opened->GetErrorCode() & ~before, c.bits);
  }
  EXPECT_EQ(OFD_ReadPart(nullptr, nullptr, "/ofd.xml", OFD_PARTCHECK_MISSING), nullptr);
}

TEST(PartIO, ANewPartIsAnUnmodifiedOFDRoot) {
  ICA_XMLNode* root = nullptr;
  CA_ReleasePtr<ICA_XMLDoc> doc = OFD_NewPart("PageAnnot", &root);
  ASSERT_NE(doc, nullptr);
  // The returned root belongs to the document, so the test releases only the document.
  EXPECT_EQ(doc->GetRoot(), root);
  EXPECT_EQ(root->GetTag(), "PageAnnot");
  EXPECT_EQ(root->GetPrefix(), "ofd");
  EXPECT_EQ(root->GetNamespaceURI(), OFD_NAMESPACE_URI);
  // Building the root does not count as a change; only later edits set the mark.
  EXPECT_EQ(doc->IsModified(), 0);
}

TEST(PartIO, WriteClearsTheModifiedMarkOnlyWhenThePartIsStored) {
  OpenedPackage opened(Parts());
  ASSERT_EQ(opened.result, 0);
  ICA_XMLNode* root = nullptr;
  CA_ReleasePtr<ICA_XMLDoc> doc = OFD_NewPart("Res", &root);
  ASSERT_NE(doc, nullptr);
  root->SetAttrValue("BaseLoc", "Res");
  // The mark has to be set before the write, or its clearing would prove nothing.
  ASSERT_EQ(doc->IsModified(), 1);
  // The location is given without a leading slash and comes back with one, in the form used for
  // reading the part again.
  EXPECT_EQ(OFD_WritePart(opened.package.get(), nullptr, "Doc_0/New.xml", doc.get()), "/Doc_0/New.xml");
  EXPECT_EQ(doc->IsModified(), 0);
  CA_ReleasePtr<ICA_XMLDoc> back = OFD_ReadPart(opened.package.get(), nullptr, "/Doc_0/New.xml", 0);
  ASSERT_NE(back, nullptr);
  EXPECT_EQ(back->GetRoot()->GetAttrValue("BaseLoc"), "Res");

  // A package with nothing open has no zip to store into.
  COFD_Package closed;
  // The successful write cleared the mark, so another edit is needed to set it again.
  root->SetAttrValue("BaseLoc", "Other");
  EXPECT_TRUE(OFD_WritePart(&closed, nullptr, "/Doc_0/New.xml", doc.get()).IsEmpty());
  // The mark has to survive a failed write, so that the change still counts as unsaved.
  EXPECT_EQ(doc->IsModified(), 1);
  EXPECT_TRUE(OFD_WritePart(nullptr, nullptr, "/Doc_0/New.xml", doc.get()).IsEmpty());
}

}  // namespace
