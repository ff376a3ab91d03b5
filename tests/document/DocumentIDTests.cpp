// ID counters, content locations of new pages and templates, and the
// registry of part locations with file IDs.
#include <gtest/gtest.h>

#include <memory>
#include <string>
#include <vector>

#include "DocumentFixture.h"
#include "ofdkit/base/CCA_Context.h"
#include "ofdkit/base/CCA_XMLFactory.h"
#include "ofdkit/document/COFD_Version.h"

using doc_test::DocumentXml;
using doc_test::LoadedDocument;
using doc_test::OFDXml;
using doc_test::PagesXml;
using doc_test::TestDocument;
using ofdkit_test::ZipFixtureEntry;

namespace {

// Puts the counter in CommonData and appends body after it, so IDs in a page list passed as body
// can still raise the counter. The page contents are not in the package; the tests need just their
// entries in Document.xml.
std::vector<ZipFixtureEntry> Document(unsigned maxUnitID, const std::string& body) {
  return {{"OFD.xml", OFDXml("<ofd:DocRoot>Doc_0/Document.xml</ofd:DocRoot>")},
          {"Doc_0/Document.xml",
           DocumentXml("<ofd:CommonData><ofd:MaxUnitID>" + std::to_string(maxUnitID) + "</ofd:MaxUnitID>" +
                       "</ofd:CommonData>" + body)}};
}

// A version element of a given Index, owned by the test.
struct LooseVersion {
  // Must stay declared before version: members are initialised in declaration order, and the
  // constructor hands element to the new COFD_Version.
  ICA_XMLNode* element = CCA_Context::Get()->GetXMLFactory()->CreateXMLNode("Version");
  std::unique_ptr<COFD_Version> version;
  LooseVersion(COFD_Document* document, int index) : version(new COFD_Version(document, element)) {
    version->SetIndex(index);
  }
  ~LooseVersion() { element->Release(); }
};

}  // namespace

// Two counters can supply persistent IDs. While the metadata counter is 0 the IDs come from
// MaxUnitID and raise it; once it is set they come from the metadata counter and MaxUnitID stays
// where it was.
TEST(DocumentIDs, PersistentIDsCountOnFromTheRightCounter) {
  LoadedDocument loaded(Document(10, ""));
  ASSERT_EQ(loaded.result, 0);
  EXPECT_EQ(loaded->MakeIDForNextIndirectObject(), 11u);
  EXPECT_EQ(loaded->MakeIDForNextIndirectObject(), 12u);
  loaded->SetMetadataNextID(500);
  EXPECT_EQ(loaded->MakeIDForNextIndirectObject(), 501u);
  // Still 12 from the second call: 501 was taken from the metadata counter.
  EXPECT_EQ(loaded->GetMaxUnitID(), 12u);
  // A counter set below MaxUnitID would repeat IDs in use.
  loaded->SetMetadataNextID(3);
  // The counter at 3 is behind MaxUnitID 12, so it is lifted to 12 first and then gives 13, which
  // it also stores.
  EXPECT_EQ(loaded->MakeIDForNextIndirectObject(), 13u);
  EXPECT_EQ(loaded->GetMetadataNextID(), 13u);
  EXPECT_EQ(loaded->GetMaxUnitID(), 12u);
}

TEST(DocumentIDs, FixMaxUnitIDGoesOneAbove) {
  LoadedDocument loaded(Document(10, ""));
  // An ID equal to or below the counter changes nothing. A higher one sets the counter to that ID
  // plus one: 11 gives 12, so the next ID made is 13 and 12 itself is not handed out.
  loaded->FixMaxUnitID(10);
  EXPECT_EQ(loaded->GetMaxUnitID(), 10u);
  loaded->FixMaxUnitID(9);
  EXPECT_EQ(loaded->GetMaxUnitID(), 10u);
  loaded->FixMaxUnitID(11);
  EXPECT_EQ(loaded->GetMaxUnitID(), 12u);
  EXPECT_EQ(loaded->MakeIDForNextIndirectObject(), 13u);
}

TEST(DocumentIDs, CountersSaturateAndMakersGiveZeroWhenNoIDIsLeft) {
  // The largest ID met does not wrap MaxUnitID around to 0.
  LoadedDocument loaded(Document(10, PagesXml({4294967295u})));
  ASSERT_EQ(loaded.result, 0);
  EXPECT_EQ(loaded->GetMaxUnitID(), 4294967295u);
  // 0 means that no ID is left. The second call shows that a failed call leaves the counter at its
  // top instead of starting again from 1.
  EXPECT_EQ(loaded->MakeIDForNextIndirectObject(), 0u);
  EXPECT_EQ(loaded->MakeIDForNextIndirectObject(), 0u);
  EXPECT_EQ(loaded->GetMaxUnitID(), 4294967295u);
  // The runtime counter starts at its top and has nothing to give.
  EXPECT_EQ(loaded->GetRunTimeMaxUnitID(), 4294967295u);
  EXPECT_EQ(loaded->MakeRuntimeIDForNextIndirectObject(), 0u);

  LoadedDocument counter(Document(10, ""));
  // One below the top leaves a single ID: the first call gives 4294967295, the next gives 0 and
  // the counter stays put.
  counter->SetMetadataNextID(4294967294u);
  EXPECT_EQ(counter->MakeIDForNextIndirectObject(), 4294967295u);
  EXPECT_EQ(counter->MakeIDForNextIndirectObject(), 0u);
  EXPECT_EQ(counter->GetMetadataNextID(), 4294967295u);

  // The runtime counter starts well above MaxUnitID, so here its start is cut to the largest
  // unsigned value and it has nothing to give. The persistent counter is separate and still has
  // one ID, 4294967295.
  LoadedDocument runtime(Document(4294967294u, ""));
  EXPECT_EQ(runtime->GetRunTimeMaxUnitID(), 4294967295u);
  EXPECT_EQ(runtime->MakeRuntimeIDForNextIndirectObject(), 0u);
  EXPECT_EQ(runtime->MakeIDForNextIndirectObject(), 4294967295u);
  EXPECT_EQ(runtime->MakeIDForNextIndirectObject(), 0u);
}

TEST(DocumentLocations, NewPageContentLocation) {
  {
    LoadedDocument empty(Document(1, ""));
    // Without pages the numbering starts at 0, and the location is absolute from the package root.
    EXPECT_EQ(empty->MakeLocForNextPage(), "/Doc_0/Pages/Page_0/Content.xml");
  }
  {
    LoadedDocument three(Document(9, PagesXml({1, 2, 3})));
    LooseVersion version(three.document.get(), 2);
    // The Index of the loaded version goes into the file name, hence Content_2.xml, while the
    // folder number 3 follows from the three pages. The version is declared after the document and
    // so destroyed before it, which is why the pointer is set back to null before the block ends.
    three->SetLoadedVersion(version.version.get());
    EXPECT_EQ(three->MakeLocForNextPage(), "/Doc_0/Pages/Page_3/Content_2.xml");
    three->SetLoadedVersion(nullptr);
  }
  {
    // Two pages, the second already at Page_2: the next free number is 3.
    std::string pages =
        "<ofd:Pages><ofd:Page ID=\"1\" BaseLoc=\"Pages/Page_0/Content.xml\"/>"
        "<ofd:Page ID=\"2\" BaseLoc=\"Pages/Page_2/Content.xml\"/></ofd:Pages>";
    LoadedDocument taken(Document(9, pages));
    EXPECT_EQ(taken->MakeLocForNextPage(), "/Doc_0/Pages/Page_3/Content.xml");
  }
}

TEST(DocumentLocations, NewTemplateContentLocation) {
  {
    LoadedDocument plain(Document(1, ""));
    EXPECT_EQ(plain->MakeLocForNextTemplate(), "/Doc_0/Tpls/Tpl_0/Content.xml");
    // With this flag the template gets no folder of its own and the number moves into the file
    // name: Tpl_0/Content.xml becomes Content_0.xml.
    plain->SetReduceEntry(1);
    EXPECT_EQ(plain->MakeLocForNextTemplate(), "/Doc_0/Tpls/Content_0.xml");
  }
  {
    // One template already at Tpl_1: the next free number is 2.
    std::string body = "<ofd:CommonData><ofd:MaxUnitID>5</ofd:MaxUnitID>"
                       "<ofd:TemplatePage ID=\"2\" BaseLoc=\"Tpls/Tpl_1/Content.xml\"/></ofd:CommonData>";
    LoadedDocument taken({{"OFD.xml", OFDXml("<ofd:DocRoot>Doc_0/Document.xml</ofd:DocRoot>")},
                          {"Doc_0/Document.xml", DocumentXml(body)}});
    ASSERT_EQ(taken->GetTemplateCount(), 1);
    EXPECT_EQ(taken->MakeLocForNextTemplate(), "/Doc_0/Tpls/Tpl_2/Content.xml");
  }
}

TEST(DocumentLocations, NewLocationsAreRegistered) {
  LoadedDocument loaded(Document(1, ""));
  CCA_String page = loaded->MakeLocForNextPage();
  CCA_String tpl = loaded->MakeLocForNextTemplate();
  unsigned int id = 0;
  // Making a location already enters it in the map, although no part has been written there yet.
  EXPECT_TRUE(loaded->GetFileIDMap().Lookup(page, id));
  EXPECT_TRUE(loaded->GetFileIDMap().Lookup(tpl, id));
}

TEST(RevisionLocations, RegistryWithoutVersion) {
  LoadedDocument loaded(Document(1, ""));
  ASSERT_EQ(loaded.result, 0);
  CCA_ObjMap<CCA_String, unsigned int>& map = loaded->GetFileIDMap();
  unsigned int documentID = 0;
  ASSERT_TRUE(map.Lookup("/Doc_0/Document.xml", documentID));
  int count = map.GetCount();

  // Known location: same file ID, document not modified.
  loaded->SetModified(0);
  loaded->AddRevisionLoc("/Doc_0/Document.xml");
  unsigned int id = 0;
  ASSERT_TRUE(map.Lookup("/Doc_0/Document.xml", id));
  EXPECT_EQ(id, documentID);
  EXPECT_EQ(map.GetCount(), count);

  // New location: the next file ID of the version list, document modified.
  COFD_Versions* versions = loaded.package()->GetOFDVersions(loaded->GetDocBody());
  // Read before the call, because AddRevisionLoc raises the list's highest file ID to the one it
  // hands out.
  unsigned int next = versions->GetMaxFileID() + 1;
  loaded->AddRevisionLoc("/Doc_0/New.xml");
  ASSERT_TRUE(map.Lookup("/Doc_0/New.xml", id));
  EXPECT_EQ(id, next);
  EXPECT_EQ(versions->GetMaxFileID(), next);

  loaded->RemoveRevisionLoc("/Doc_0/New.xml");
  EXPECT_FALSE(map.Lookup("/Doc_0/New.xml", id));

  // Without any version list every location gets file ID 0.
  TestDocument bare;
  bare.AddRevisionLoc("/Doc_0/A.xml");
  bare.AddRevisionLoc("/Doc_0/B.xml");
  // The second location is the one looked up: it also has 0, so nothing is counted up between the
  // two.
  ASSERT_TRUE(bare.GetFileIDMap().Lookup("/Doc_0/B.xml", id));
  EXPECT_EQ(id, 0u);
  EXPECT_EQ(bare.GetNextVersionID(), 0u);
}

TEST(RevisionLocations, RegistryFeedsTheLoadedVersion) {
  LoadedDocument loaded(Document(1, ""));
  LooseVersion version(loaded.document.get(), 1);
  loaded->SetLoadedVersion(version.version.get());
  CCA_ObjMap<CCA_String, unsigned int>& own = loaded->GetFileIDMap();
  // Compares addresses: while a version is loaded, GetFileIDMap returns the version's own map and
  // not a copy, so changes through either are the same change.
  EXPECT_EQ(&own, &version.version->GetFileMap());

  // A location the document knows but the version lacks: same file ID, and
  // the version's list grows.
  version.version->GetFileMap().RemoveAll();
  unsigned int id = 0;
  loaded->AddRevisionLoc("/Doc_0/Document.xml");
  ASSERT_TRUE(version.version->GetFileMap().Lookup("/Doc_0/Document.xml", id));
  EXPECT_TRUE(version.version->IsModified());

  loaded->SetModified(0);
  loaded->RenameRevisionLoc("/Doc_0/Document.xml", "/Doc_0/Document_1.xml");
  EXPECT_FALSE(version.version->GetFileMap().Lookup("/Doc_0/Document.xml", id));
  EXPECT_TRUE(version.version->GetFileMap().Lookup("/Doc_0/Document_1.xml", id));
  loaded->SetLoadedVersion(nullptr);
  // The document's own map keeps the old location.
  EXPECT_TRUE(loaded->GetFileIDMap().Lookup("/Doc_0/Document.xml", id));
  // With the version detached, GetFileIDMap is the document's own map again. The rename added the
  // new location to it as well, but removed the old one just from the version's map.
  EXPECT_TRUE(loaded->GetFileIDMap().Lookup("/Doc_0/Document_1.xml", id));
}
