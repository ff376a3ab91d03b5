// Resource files of a document: indexing by numeric and text ID, lookups,
// new files and their names, runtime files, releasing, streams beside a file
// and writing files back.
#include <gtest/gtest.h>

#include <algorithm>
#include <map>
#include <memory>
#include <string>
#include <vector>

#include "DocumentFixture.h"
#include "base/core/CA_TestHooks.h"
#include "ofdkit/base/CA_Memory.h"
#include "ofdkit/base/CCA_Context.h"
#include "ofdkit/base/CCA_XMLFactory.h"
#include "ofdkit/base/ICA_StreamReader.h"
#include "ofdkit/base/ICA_XMLDoc.h"
#include "ofdkit/content/COFD_DrawParam.h"
#include "ofdkit/content/COFD_Font.h"
#include "ofdkit/content/COFD_Res.h"
#include "ofdkit/document/COFD_Version.h"
#include "ofdkit/package/COFD_Package.h"

using doc_test::DocumentXml;
using doc_test::kDocRoot;
using doc_test::LoadedDocument;
using doc_test::OFDXml;
using doc_test::PagesXml;
using doc_test::ResXml;
using doc_test::TestDocument;
using ofdkit_test::ZipFixtureEntry;

namespace {

// Builds the package entries of a small document under Doc_0. Each pair is a resource file's name
// and its XML; a name containing "DocumentRes" is listed as DocumentRes, any other as PublicRes,
// so "PublicRes2.xml" becomes a second PublicRes entry. docBodyExtra goes in front of the DocRoot
// in OFD.xml, which is where the version tests put their version list.
std::vector<ZipFixtureEntry> WithResources(unsigned maxUnitID, const std::vector<std::pair<std::string, std::string>>& files,
                                           const std::string& docBodyExtra = "") {
  std::string common = "<ofd:CommonData><ofd:MaxUnitID>" + std::to_string(maxUnitID) + "</ofd:MaxUnitID>";
  std::vector<ZipFixtureEntry> entries;
  for (const auto& file : files) {
    bool document = file.first.find("DocumentRes") != std::string::npos;
    common += std::string(document ? "<ofd:DocumentRes>" : "<ofd:PublicRes>") + file.first +
              (document ? "</ofd:DocumentRes>" : "</ofd:PublicRes>");
    // Empty XML gives a file that CommonData names but the package does not hold.
    if (!file.second.empty()) entries.push_back({"Doc_0/" + file.first, file.second});
  }
  common += "</ofd:CommonData>";
  entries.push_back({"OFD.xml", OFDXml(docBodyExtra + kDocRoot)});
  entries.push_back({"Doc_0/Document.xml", DocumentXml(common + PagesXml({1}))});
  return entries;
}

// A resource part as the package holds it, parsed.
struct PartXml {
  ICA_XMLDoc* doc = nullptr;
  // Reads the stored bytes, not the document's live tree, so a test sees what was really written.
  // A part that reads as empty leaves doc null and root() then gives null, which callers assert on
  // first.
  PartXml(LoadedDocument& loaded, const char* location) {
    std::string bytes = loaded.opened.Read(location);
    if (!bytes.empty()) doc = CCA_Context::Get()->GetXMLFactory()->ParseXMLDoc(bytes.data(), bytes.size());
  }
  // Gives up the parsed tree, so nodes taken from root() are not to be kept beyond this object.
  ~PartXml() {
    if (doc) doc->Release();
  }
  ICA_XMLNode* root() const { return doc ? doc->GetRoot() : nullptr; }
};

// A page's container, as far as resource files go without the page layer.
class PageContainer : public COFD_ResourceContainer {
public:
  explicit PageContainer(COFD_Document* document) : COFD_ResourceContainer(0) { SetOwnerDocument(document); }
  CCA_String GetResourceDir(ICA_XMLNode*) override { return CCA_String(); }
  // Looks in this container's own map and does not fall back to the document, so a test can tell
  // the page's resources from the document's. The element starts as null for the case that the
  // lookup finds nothing.
  ICA_XMLNode* GetResource(unsigned int id) const override {
    ICA_XMLNode* element = nullptr;
    m_ResourceMap.Lookup(id, element);
    return element;
  }
  CCA_ArrayTemplate<COFD_Res*>& MemoryFiles() { return m_MemResList; }
};

// Makes a loose element. The tests pass it on to an Add call of a resource file and do not release
// it themselves afterwards.
ICA_XMLNode* NewElement(const char* name, unsigned id, bool runtime = false) {
  ICA_XMLNode* element = CCA_Context::Get()->GetXMLFactory()->CreateXMLNode(name);
  element->SetAttrInteger("ID", id);
  if (runtime) element->SetAttrBoolean("Runtime", true);
  return element;
}

// Holds the odd cases of indexing: a text ID, the ID "0", an object nested in a unit (7) and a
// resource under an unknown group (8). The group is spelled DrawParms here and ID 5 in it must
// still be found, although a group made by AddDrawParam is called DrawParams.
const char kPublic[] =
    "<ofd:Fonts><ofd:Font ID=\"2\" FontName=\"A\"/><ofd:Font ID=\"F1\" FontName=\"B\"/>"
    "<ofd:Font ID=\"0\" FontName=\"C\"/></ofd:Fonts>"
    "<ofd:DrawParms><ofd:DrawParam ID=\"5\"/></ofd:DrawParms>"
    "<ofd:CompositeGraphicUnits><ofd:CompositeGraphicUnit ID=\"6\"><ofd:Content>"
    "<ofd:PathObject ID=\"7\"/></ofd:Content></ofd:CompositeGraphicUnit></ofd:CompositeGraphicUnits>"
    "<ofd:Other><ofd:ColorSpace ID=\"8\"/></ofd:Other>";
// Uses ID 2 again, which is a Font in kPublic, so loading both files shows which definition wins.
const char kDocument[] = "<ofd:ColorSpaces><ofd:ColorSpace ID=\"2\" Type=\"RGB\"/></ofd:ColorSpaces>"
                         "<ofd:MultiMedias><ofd:MultiMedia ID=\"9\" Type=\"Image\"/></ofd:MultiMedias>";

}  // namespace

TEST(ResourceIndex, NumericAndTextIDs) {
  // The first file keeps the default base location of ResXml; the second is given an empty one,
  // which makes the two directories differ in the checks further down.
  LoadedDocument loaded(WithResources(
      10, {{"PublicRes.xml", ResXml(kPublic)}, {"DocumentRes.xml", ResXml(kDocument, "")}}));
  ASSERT_EQ(loaded.result, 0);
  ASSERT_EQ(loaded->GetResDocCount(), 2);
  // 2 (Font, then replaced by the later ColorSpace), 5, 6 and 9 by number.
  EXPECT_EQ(loaded->GetResourceCount(), 4);
  ASSERT_NE(loaded->GetResource(2), nullptr);
  EXPECT_EQ(loaded->GetResource(2)->GetTag(), "ColorSpace");
  ASSERT_NE(loaded->GetResource(5), nullptr);
  EXPECT_EQ(loaded->GetResource(5)->GetTag(), "DrawParam");
  EXPECT_EQ(loaded->GetResource(6)->GetTag(), "CompositeGraphicUnit");
  EXPECT_EQ(loaded->GetResource(9)->GetTag(), "MultiMedia");
  // Nothing inside a resource, and nothing under an unknown group.
  EXPECT_EQ(loaded->GetResource(7), nullptr);
  EXPECT_EQ(loaded->GetResource(8), nullptr);
  EXPECT_EQ(loaded->GetResource(0), nullptr);
  // Text IDs, "0" included, go to the string-ID index.
  ICA_XMLNode* f1 = nullptr;
  ICA_XMLNode* zero = nullptr;
  ASSERT_TRUE(loaded->StringIDs().Lookup("F1", f1));
  ASSERT_TRUE(loaded->StringIDs().Lookup("0", zero));
  EXPECT_EQ(f1->GetAttrValue("FontName"), "B");
  EXPECT_EQ(zero->GetAttrValue("FontName"), "C");
  EXPECT_EQ(loaded->StringIDs().GetCount(), 2);

  // Each indexed element knows its file: ResDir from BaseLoc, or the file's folder.
  EXPECT_EQ(loaded->GetResourceDir(loaded->GetResource(5)), "/Doc_0/Res");
  EXPECT_EQ(loaded->GetResourceDir(f1), "/Doc_0/Res");
  EXPECT_EQ(loaded->GetResourceDir(loaded->GetResource(9)), "/Doc_0");
  // An element that lies in no resource file, such as the document's root, and a null element both
  // give an empty string.
  EXPECT_EQ(loaded->GetResourceDir(loaded->GetXMLNode()), "");
  EXPECT_EQ(loaded->GetResourceDir(nullptr), "");

  int visited = 0;
  // GetNextResource fills in the ID and element and moves the position on; a null position ends
  // the walk. Each pair met must agree with the direct lookup.
  for (__CA_POSITION* position = loaded->GetFirstResourcePosition(); position;) {
    unsigned int id = 0;
    ICA_XMLNode* element = nullptr;
    loaded->GetNextResource(position, id, element);
    EXPECT_EQ(loaded->GetResource(id), element);
    ++visited;
  }
  // The walk covers the numeric index, so F1 and "0" are not among the four.
  EXPECT_EQ(visited, 4);
}

TEST(ResourceIndex, LookupsByIDRecordUsedIDs) {
  LoadedDocument loaded(WithResources(10, {{"PublicRes.xml", ResXml(kPublic)}}));
  COFD_ResourceContainer& container = *loaded.document;
  // Two lookups of one ID give the one object made for its element, and a
  // font is made from whatever element the ID names. The numeric lookups
  // record every indexed ID they are asked for; text IDs are not recorded.
  COFD_DrawParam* drawParam = container.LoadDrawParamByID(5);
  ASSERT_NE(drawParam, nullptr);
  EXPECT_EQ(drawParam->GetID(), 5u);
  EXPECT_EQ(container.LoadDrawParamByID(5), drawParam);
  // The unsigned argument picks the numeric overload, the CCA_String further down the text one.
  // Without the document file in this package, ID 2 is still the Font.
  COFD_Font* two = container.LoadFontByID(2u);
  ASSERT_NE(two, nullptr);
  EXPECT_EQ(two->GetXMLNode(), loaded->GetResource(2));
  // Neither 0 nor 77 is indexed, so both give null and leave no trace in the used IDs checked
  // below.
  EXPECT_EQ(container.LoadDrawParamByID(0), nullptr);
  EXPECT_EQ(container.LoadColorSpaceByID(77), nullptr);
  COFD_Font* f1 = container.LoadFontByID(CCA_String("F1"));
  ASSERT_NE(f1, nullptr);
  EXPECT_EQ(f1->GetFontName().ToStdWString(), L"B");
  // A text ID has no number to report, so the font's numeric ID is 0.
  EXPECT_EQ(f1->GetID(), 0u);
  EXPECT_EQ(container.LoadFontByID(CCA_String("F1")), f1);
  EXPECT_EQ(container.LoadFontByID(CCA_String("F2")), nullptr);
  EXPECT_EQ(container.LoadFontByID(CCA_String()), nullptr);
  CCA_ArrayTemplate<unsigned int>& used = loaded->GetUsedIDs();
  // The list is a log, not a set: the second lookup of 5 returned the same object and was recorded
  // again, which gives 5, 5, 2.
  ASSERT_EQ(used.GetSize(), 3);
  EXPECT_EQ(used[0], 5u);
  EXPECT_EQ(used[1], 5u);
  EXPECT_EQ(used[2], 2u);
  EXPECT_EQ(container.LoadColorSpace(nullptr), nullptr);
  // Unit 6 is in the file, but this test has not loaded it, and asking for its cache gives null.
  EXPECT_EQ(container.GetCompositeCache(6), nullptr);
}

TEST(ResourceFiles, NewFilesInADocumentWithoutAny) {
  LoadedDocument loaded(WithResources(10, {}));
  ASSERT_EQ(loaded.result, 0);
  ASSERT_EQ(loaded->GetResDocCount(), 0);
  // The arguments are the kind (0 public, 1 document), whether the file is a runtime one, and
  // whether a new file is forced even if one could be reused.
  COFD_Res* publicRes = loaded->PrepareResToAdd(0, 0, 0);
  ASSERT_NE(publicRes, nullptr);
  EXPECT_EQ(publicRes->GetResLoc(), "/Doc_0/PublicRes.xml");
  EXPECT_EQ(publicRes->GetResDir(), "/Doc_0/Res");
  EXPECT_EQ(loaded->GetResDocCount(), 1);
  EXPECT_EQ(loaded->GetResDocIndex(publicRes), 0);
  // The CommonData entry is the last child, relative to the document folder.
  ICA_XMLNode* common = loaded->GetCommonData();
  ICA_XMLNode* last = common->GetChild(common->CountChildren() - 1);
  EXPECT_EQ(last->GetTag(), "PublicRes");
  EXPECT_EQ(last->GetText(), "PublicRes.xml");
  // The part holds an empty Res root with BaseLoc="Res" in the OFD namespace.
  {
    // The part can be read back at once, so making the file also stores it; no flush has run yet.
    PartXml part(loaded, "/Doc_0/PublicRes.xml");
    ASSERT_NE(part.root(), nullptr);
    EXPECT_EQ(part.root()->GetTag(), "Res");
    EXPECT_EQ(part.root()->GetPrefix(), "ofd");
    EXPECT_EQ(part.root()->GetNamespaceURI(), doc_test::kOFDNamespace);
    EXPECT_EQ(part.root()->GetAttrValue("BaseLoc"), "Res");
    EXPECT_EQ(part.root()->CountChildren(), 0);
  }
  unsigned int id = 0;
  // The new part's location must also be entered in the document's file ID map.
  EXPECT_TRUE(loaded->GetFileIDMap().Lookup("/Doc_0/PublicRes.xml", id));
  EXPECT_EQ(loaded.ErrorBits(), 0);

  // The same kind reuses the file; the document kind makes DocumentRes.xml;
  // a forced new file takes the next number.
  EXPECT_EQ(loaded->PrepareResToAdd(0, 0, 0), publicRes);
  COFD_Res* documentRes = loaded->PrepareResToAdd(1, 0, 0);
  ASSERT_NE(documentRes, nullptr);
  EXPECT_EQ(documentRes->GetResLoc(), "/Doc_0/DocumentRes.xml");
  EXPECT_EQ(common->GetChild(common->CountChildren() - 1)->GetText(), "DocumentRes.xml");
  EXPECT_EQ(loaded->PrepareResToAdd(1, 0, 0), documentRes);
  COFD_Res* forced = loaded->PrepareResToAdd(0, 0, 1);
  ASSERT_NE(forced, nullptr);
  EXPECT_EQ(forced->GetResLoc(), "/Doc_0/PublicRes_1.xml");
  EXPECT_EQ(loaded->GetResDocCount(), 3);

  // Without CommonData, one is made as the root's first child, where the
  // schema puts it, and Document.xml is written so.
  LoadedDocument bare({{"OFD.xml", OFDXml(kDocRoot)}, {"Doc_0/Document.xml", DocumentXml(PagesXml({1}))}});
  ASSERT_EQ(bare->GetCommonData(), nullptr);
  ASSERT_NE(bare->PrepareResToAdd(0, 0, 0), nullptr);
  ASSERT_NE(bare->GetCommonData(), nullptr);
  EXPECT_EQ(bare->GetCommonData()->GetElement("PublicRes")->GetText(), "PublicRes.xml");
  // The changed tree is turned into a stream and stored by hand, so the checks below read the
  // element order from the package rather than from memory. The test releases its reader itself
  // after the call.
  ICA_StreamReader* reader = CA_CreateReaderFromXMLDoc(bare->GetXMLDoc());
  ASSERT_NE(reader, nullptr);
  EXPECT_EQ(bare.package()->SetRawStream(bare.document.get(), "/Doc_0/Document.xml", reader, 0, 0, 0, CA_ZIP_DEFLATE),
            "/Doc_0/Document.xml");
  reader->Release();
  PartXml written(bare, "/Doc_0/Document.xml");
  ASSERT_NE(written.root(), nullptr);
  // The new CommonData comes before the Pages element that was there already; appended, it would
  // be child 1.
  ASSERT_EQ(written.root()->CountChildren(), 2);
  EXPECT_EQ(written.root()->GetChild(0)->GetTag(), "CommonData");
  EXPECT_EQ(written.root()->GetChild(0)->GetElement("PublicRes")->GetText(), "PublicRes.xml");
  EXPECT_EQ(written.root()->GetChild(1)->GetTag(), "Pages");
}

TEST(ResourceFiles, NamesOfNewFiles) {
  const std::string empty = ResXml("");
  {
    // Both public names are taken, so the next is _2. The document kind is numbered apart and
    // still gets its plain name.
    LoadedDocument two(WithResources(3, {{"PublicRes.xml", empty}, {"PublicRes_1.xml", empty}}));
    EXPECT_EQ(two->MakeLocForNextRes(0), "/Doc_0/PublicRes_2.xml");
    EXPECT_EQ(two->MakeLocForNextRes(1), "/Doc_0/DocumentRes.xml");
  }
  {
    // PublicRes.xml itself is free, yet numbering goes on after the listed _1 instead of filling
    // the gap.
    LoadedDocument one(WithResources(3, {{"PublicRes_1.xml", empty}}));
    EXPECT_EQ(one->MakeLocForNextRes(0), "/Doc_0/PublicRes_2.xml");
  }
  {
    LoadedDocument reduced(WithResources(3, {{"DocumentRes.xml", empty}}));
    // With this setting the public kind is treated as the document kind: its next name is
    // DocumentRes_1.xml, and a request for a public file is served by the existing
    // DocumentRes.xml.
    reduced->SetReduceEntry(1);
    EXPECT_EQ(reduced->MakeLocForNextRes(0), "/Doc_0/DocumentRes_1.xml");
    COFD_Res* res = reduced->PrepareResToAdd(0, 0, 0);
    ASSERT_NE(res, nullptr);
    EXPECT_EQ(res->GetResLoc(), "/Doc_0/DocumentRes.xml");
  }
}

TEST(ResourceFiles, ANewFilePassesOverPartsNoFileNames) {
  std::vector<ZipFixtureEntry> entries = WithResources(10, {});
  // This part is in the package, but CommonData does not list it. Choosing a name by the list
  // alone would pick PublicRes.xml and overwrite it.
  entries.push_back({"Doc_0/PublicRes.xml", "stale"});
  LoadedDocument loaded(entries);
  ASSERT_EQ(loaded.result, 0);
  EXPECT_EQ(loaded->MakeLocForNextRes(0), "/Doc_0/PublicRes_1.xml");
  COFD_Res* res = loaded->PrepareResToAdd(0, 0, 0);
  ASSERT_NE(res, nullptr);
  EXPECT_EQ(res->GetResLoc(), "/Doc_0/PublicRes_1.xml");
  EXPECT_EQ(loaded.opened.Read("/Doc_0/PublicRes.xml"), "stale");
}

TEST(ResourceFiles, NamesAtALoadedVersion) {
  // The current version has Index 3, and that index becomes the number in the names of new files.
  std::string versions =
      "<ofd:Versions><ofd:Version ID=\"1\" Index=\"3\" Current=\"true\" BaseLoc=\"Doc_0/Versions/Version_3.xml\"/>"
      "</ofd:Versions>";
  std::string docVersion = std::string("<?xml version=\"1.0\"?><ofd:DocVersion xmlns:ofd=\"") +
                           doc_test::kOFDNamespace + "\"><ofd:DocRoot>Doc_0/Document.xml</ofd:DocRoot></ofd:DocVersion>";
  // Runs once with the _3 names free and once with them taken. Free, the version's index is used
  // as it is; taken, the number goes up to 4.
  for (bool taken : {false, true}) {
    std::vector<std::pair<std::string, std::string>> files;
    if (taken) files = {{"PublicRes_3.xml", ResXml("")}, {"DocumentRes_3.xml", ResXml("")}};
    std::vector<ZipFixtureEntry> entries = WithResources(3, files, versions);
    entries.push_back({"Doc_0/Versions/Version_3.xml", docVersion});
    LoadedDocument loaded(entries);
    ASSERT_EQ(loaded.result, 0);
    ASSERT_NE(loaded->GetLoadedVersion(), nullptr);
    EXPECT_EQ(loaded->MakeLocForNextRes(0), taken ? "/Doc_0/PublicRes_4.xml" : "/Doc_0/PublicRes_3.xml");
    EXPECT_EQ(loaded->MakeLocForNextRes(1), taken ? "/Doc_0/DocumentRes_4.xml" : "/Doc_0/DocumentRes_3.xml");
    // A new file joins the loaded version's file list.
    COFD_Res* res = loaded->PrepareResToAdd(0, 0, 1);
    ASSERT_NE(res, nullptr);
    // The file above was forced because in the second round a public file is already listed and
    // would be reused, so nothing new would join the list.
    unsigned int id = 0;
    EXPECT_TRUE(loaded->GetLoadedVersion()->GetFileMap().Lookup(res->GetResLoc(), id));
  }
}

TEST(ResourceFiles, RuntimeFilesStayInMemory) {
  LoadedDocument loaded(WithResources(10, {{"PublicRes.xml", ResXml("")}}));
  std::string documentXml = loaded.opened.Read("/Doc_0/Document.xml");
  // Baseline for the later check that runtime files add no entry to CommonData.
  int commonChildren = loaded->GetCommonData()->CountChildren();

  COFD_Res* runtime = loaded->PrepareResToAdd(1, 1, 0);
  ASSERT_NE(runtime, nullptr);
  EXPECT_TRUE(runtime->IsRuntime());
  // The location repeats the document's folder under /Runtime. It is a name only: the package is
  // checked below to hold no such part.
  EXPECT_EQ(runtime->GetResLoc(), "/Runtime/Doc_0/DocumentRes.xml");
  EXPECT_EQ(runtime->GetResDir(), "/Runtime/Doc_0/Res");
  // Runtime files are kept in the memory list, so the regular list neither finds this one nor
  // grows beyond its single loaded file.
  EXPECT_EQ(loaded->GetResDocIndex(runtime), -1);
  EXPECT_EQ(loaded->GetResDocCount(), 1);
  // The document kind finds it again; the public kind makes a new one each time.
  EXPECT_EQ(loaded->PrepareResToAdd(1, 1, 0), runtime);
  COFD_Res* publicRuntime = loaded->PrepareResToAdd(0, 1, 0);
  ASSERT_NE(publicRuntime, nullptr);
  EXPECT_NE(publicRuntime, runtime);
  EXPECT_NE(loaded->PrepareResToAdd(0, 1, 0), publicRuntime);
  // One file of the document kind, found again on the second request, and two of the public kind.
  EXPECT_EQ(loaded->MemoryFiles().GetSize(), 3);
  EXPECT_EQ(loaded->GetCommonData()->CountChildren(), commonChildren);
  EXPECT_FALSE(loaded.opened->ExistStream("/Runtime/Doc_0/DocumentRes.xml"));

  // Runtime elements are indexed and parented but never written.
  ICA_XMLNode* element = NewElement("DrawParam", 1000011, true);
  runtime->AddDrawParam(1000011, element);
  EXPECT_EQ(loaded->GetResource(1000011), element);
  ASSERT_NE(element->GetParent(), nullptr);
  EXPECT_EQ(element->GetParent()->GetTag(), "DrawParams");
  // The link goes one way: the element knows its group, but the group does not list it as a child.
  // Code that walks down the tree, as writing does, therefore does not meet it.
  EXPECT_EQ(element->GetParent()->CountChildren(), 0);

  EXPECT_EQ(loaded->ReleaseResource(runtime), 1);
  // The slot is emptied, not closed up. Had the list been shifted, the first public runtime file
  // would now be in slot 0.
  EXPECT_EQ(loaded->MemoryFiles()[0], nullptr);
  EXPECT_EQ(loaded->GetResource(1000011), nullptr);
  EXPECT_EQ(loaded->GetResDocCount(), 1);
  EXPECT_NE(loaded->GetResDoc(0), nullptr);
  // The pointer now names a released file, so the call may compare it with the lists but not read
  // through it. No slot holds it any more, hence 0.
  EXPECT_EQ(loaded->ReleaseResource(runtime), 0);
}

TEST(ResourceFiles, RuntimeFilesOfAPageStayInMemory) {
  LoadedDocument loaded(WithResources(10, {}));
  // Declared after the document it refers to, so it is destroyed before it.
  PageContainer page(loaded.document.get());
  EXPECT_EQ(page.GetDocument(), loaded.document.get());
  COFD_Res* runtime = page.CreateNewRes(0, 1);
  ASSERT_NE(runtime, nullptr);
  EXPECT_TRUE(runtime->IsRuntime());
  EXPECT_EQ(runtime->GetResLoc(), "/Runtime/Doc_0/DocumentRes.xml");
  // The file belongs to the page's memory list, and the page's count of regular files stays at 0.
  EXPECT_EQ(page.MemoryFiles().GetSize(), 1);
  EXPECT_EQ(page.GetResDocCount(), 0);
  ICA_XMLNode* element = NewElement("ColorSpace", 1000020, true);
  runtime->AddColorSpace(1000020, element);
  // The resource is indexed in the container that owns the file: the page finds it and the
  // document does not.
  EXPECT_EQ(page.GetResource(1000020), element);
  EXPECT_EQ(loaded->GetResource(1000020), nullptr);
  // No PageRes part or element anywhere.
  EXPECT_EQ(loaded->GetCommonData()->CountElements("PublicRes"), 0);
  CCA_ObjArrayTemplate<CCA_String> parts;
  // Document.xml is the one part the fixture puts in this folder, so a location containing "Res"
  // could only come from the runtime file having been stored.
  loaded.opened->RetrieveAllLocationsForDir("Doc_0/", parts);
  for (int i = 0; i < parts.GetSize(); ++i) EXPECT_EQ(parts[i].Find("Res"), -1) << parts[i].c_str();
}

TEST(ResourceFiles, ReleaseLeavesNoEntryIntoTheFreedFile) {
  LoadedDocument loaded(WithResources(
      10, {{"PublicRes.xml", ResXml(kPublic)}, {"DocumentRes.xml", ResXml(kDocument, "")}}));
  ASSERT_EQ(loaded->GetResDocCount(), 2);
  COFD_Res* first = loaded->GetResDoc(0);
  int firstEntries = 0;
  // Counts the entries that point to the first file before it is released, so the later check does
  // not pass merely because there were none. The map is keyed by element, not by ID: Font 2 still
  // counts, although ID 2 now leads to the ColorSpace of the other file.
  for (__CA_POSITION* position = loaded->ElementFiles().GetStartPosition(); position;) {
    ICA_XMLNode* element = nullptr;
    COFD_Res* res = nullptr;
    loaded->ElementFiles().GetNextAssoc(position, element, res);
    if (res == first) ++firstEntries;
  }
  EXPECT_EQ(firstEntries, 5);  // fonts 2, F1 and 0, draw parameter 5, unit 6
  // A resource registered in the file after loading goes with it too.
  ICA_XMLNode* added = NewElement("Font", 40);
  first->AddFont(40, added);
  EXPECT_EQ(loaded->GetResource(40), added);

  EXPECT_EQ(loaded->ReleaseResource(0), 1);
  // The slot stays as an empty one and the count remains 2, so the second file keeps index 1.
  // Callers that go through the files by index must expect null.
  EXPECT_EQ(loaded->GetResDoc(0), nullptr);
  EXPECT_EQ(loaded->GetResDocCount(), 2);
  for (unsigned id : {5u, 6u, 40u}) EXPECT_EQ(loaded->GetResource(id), nullptr) << id;
  EXPECT_EQ(loaded->StringIDs().GetCount(), 0);
  // What is left in the map must point to the file in slot 1; an entry still naming the released
  // file would fail here.
  for (__CA_POSITION* position = loaded->ElementFiles().GetStartPosition(); position;) {
    ICA_XMLNode* element = nullptr;
    COFD_Res* res = nullptr;
    loaded->ElementFiles().GetNextAssoc(position, element, res);
    EXPECT_EQ(res, loaded->GetResDoc(1));
  }
  // The other file's entries stay, the replaced ID 2 among them.
  ASSERT_NE(loaded->GetResource(2), nullptr);
  EXPECT_EQ(loaded->GetResource(2)->GetTag(), "ColorSpace");
  EXPECT_EQ(loaded->GetResource(9)->GetTag(), "MultiMedia");

  // Releasing an empty slot counts as success, while an index outside 0 to 1 gives 0.
  EXPECT_EQ(loaded->ReleaseResource(0), 1);
  EXPECT_EQ(loaded->ReleaseResource(-1), 0);
  EXPECT_EQ(loaded->ReleaseResource(2), 0);
  // The cast picks the pointer overload, since a plain null could also mean an index.
  EXPECT_EQ(loaded->ReleaseResource(static_cast<COFD_Res*>(nullptr)), 0);
  LoadedDocument other(WithResources(10, {{"PublicRes.xml", ResXml("")}}));
  // A file of another document is turned down and must stay alive in its own document.
  EXPECT_EQ(loaded->ReleaseResource(other->GetResDoc(0)), 0);
  EXPECT_NE(other->GetResDoc(0), nullptr);

  // A new file goes after the empty slot.
  COFD_Res* created = loaded->PrepareResToAdd(0, 0, 0);
  ASSERT_NE(created, nullptr);
  // The file in slot 1 is of the document kind and cannot serve a public request, so a file is
  // made. It is appended at index 2 rather than put into the empty slot 0, which would give an old
  // index a new meaning.
  EXPECT_EQ(loaded->GetResDocIndex(created), 2);
  EXPECT_EQ(loaded->GetResDoc(3), nullptr);
}

TEST(ResFile, ResDirFromBaseLocOrLocation) {
  // One case per way of finding the two paths. A relative entry starts from the document's folder
  // and one with a leading slash from the package root; the base location starts from the resource
  // file's own folder, so "../Media" seen from /Doc_0/Sub gives /Doc_0/Media.
  struct Case {
    const char* docRoot;
    const char* entry;
    const char* part;
    // When empty, ResDir is the folder of the file itself. For a file in the package root that is
    // an empty string, not "/".
    const char* baseLoc;
    const char* resLoc;
    const char* resDir;
    // A first image stream, with Res/image_57.png already in the package.
    const char* stream;
  } cases[] = {
      {"Doc_0/Document.xml", "DocumentRes.xml", "Doc_0/DocumentRes.xml", "Res", "/Doc_0/DocumentRes.xml", "/Doc_0/Res",
       "/Doc_0/Res/image_57_0.png"},
      {"Doc_0/Document.xml", "DocumentRes.xml", "Doc_0/DocumentRes.xml", "", "/Doc_0/DocumentRes.xml", "/Doc_0",
       "/Doc_0/image_57.png"},
      {"Doc_0/Document.xml", "/PublicRes.xml", "PublicRes.xml", "", "/PublicRes.xml", "", "/image_57.png"},
      {"Doc_0/Document.xml", "Sub/Res.xml", "Doc_0/Sub/Res.xml", "../Media", "/Doc_0/Sub/Res.xml", "/Doc_0/Media",
       "/Doc_0/Media/image_57.png"},
      {"Document.xml", "PublicRes.xml", "PublicRes.xml", "Res", "/PublicRes.xml", "/Res", "/Res/image_57_0.png"},
  };
  for (const Case& c : cases) {
    // The 57 is what generated stream names are numbered with, as in image_57.png.
    std::string common = std::string("<ofd:CommonData><ofd:MaxUnitID>57</ofd:MaxUnitID><ofd:PublicRes>") + c.entry +
                         "</ofd:PublicRes></ofd:CommonData>";
    // Folder of the document inside the package, with its slash, or empty for a document in the
    // root. The existing image goes into Res below it and so collides in the first and last cases,
    // where ResDir is that same folder; those two expect the _0 suffix.
    std::string docDir = std::string(c.docRoot).find('/') == std::string::npos ? "" : "Doc_0/";
    LoadedDocument loaded({{"OFD.xml", OFDXml(std::string("<ofd:DocRoot>") + c.docRoot + "</ofd:DocRoot>")},
                           {c.docRoot, DocumentXml(common + PagesXml({1}))},
                           {c.part, ResXml("", c.baseLoc)},
                           {docDir + "Res/image_57.png", "x"}});
    ASSERT_EQ(loaded->GetResDocCount(), 1) << c.part;
    COFD_Res* res = loaded->GetResDoc(0);
    EXPECT_EQ(res->GetResLoc(), c.resLoc) << c.part;
    EXPECT_EQ(res->GetResDir(), c.resDir) << c.part << " " << c.baseLoc;
    EXPECT_EQ(res->GetContainer(), loaded.document.get());
    EXPECT_EQ(res->GetDocument(), loaded.document.get());
    // Generated stream names go under ResDir.
    ICA_StreamReader* data = ofdkit_test::MakeReader("png");
    CCA_String stored = res->AddImagePng_AN(data, CA_ZIP_STORED);
    // The call does not take over the test's reference, so it is released here whatever was
    // stored.
    data->Release();
    EXPECT_EQ(stored, c.stream) << c.part;
  }
}

TEST(ResFile, StreamsBesideTheFile) {
  LoadedDocument loaded(WithResources(57, {{"PublicRes.xml", ResXml("")}}));
  COFD_Res* res = loaded->GetResDoc(0);
  ASSERT_NE(res, nullptr);
  // Stores a stream whose content is the prefix followed by the extension, so the read of
  // image_57_0.png below, which expects "imagepng", proves that the right data was written.
  auto store = [&](const char* prefix, const char* extension) {
    ICA_StreamReader* data = ofdkit_test::MakeReader(std::string(prefix) + extension);
    CCA_String stored = res->AddStream_AN(prefix, extension, data, CA_ZIP_DEFLATE);
    data->Release();
    return stored;
  };
  // No ID is taken in between, so the same number repeats with a suffix.
  EXPECT_EQ(store("image", "png"), "/Doc_0/Res/image_57.png");
  EXPECT_EQ(store("image", "png"), "/Doc_0/Res/image_57_0.png");
  EXPECT_EQ(store("image", "png"), "/Doc_0/Res/image_57_1.png");
  // The suffix depends on the whole name: font_57.ttf is still free although image_57.png is
  // taken.
  EXPECT_EQ(store("font", "ttf"), "/Doc_0/Res/font_57.ttf");
  EXPECT_EQ(loaded.opened.Read("/Doc_0/Res/image_57_0.png"), "imagepng");
  EXPECT_EQ(loaded->GetMaxUnitID(), 57u);
  unsigned int id = 0;
  // A stream with a generated name is entered in the file ID map. One stored under a given name is
  // not, as the lookup of given.bin below shows.
  EXPECT_TRUE(loaded->GetFileIDMap().Lookup("/Doc_0/Res/image_57_1.png", id));

  ICA_StreamReader* data = ofdkit_test::MakeReader("named");
  EXPECT_EQ(res->AddStream("given.bin", data, CA_ZIP_DEFLATE), "/Doc_0/Res/given.bin");
  data->Release();
  EXPECT_EQ(res->ExistName("given.bin"), 1);
  EXPECT_EQ(res->ExistName("other.bin"), 0);
  EXPECT_FALSE(loaded->GetFileIDMap().Lookup("/Doc_0/Res/given.bin", id));
  // Without data nothing is stored, and the empty string reports it.
  EXPECT_EQ(res->AddStream_AN("image", "png", nullptr, CA_ZIP_DEFLATE), "");

  // The runtime file numbers its streams with the runtime counter.
  COFD_Res* runtime = loaded->PrepareResToAdd(1, 1, 0);
  ICA_StreamReader* more = ofdkit_test::MakeReader("r");
  // The document's counter is at 57 and the runtime counter is 1000000 above it, which gives
  // 1000057.
  EXPECT_EQ(runtime->AddImageJpg_AN(more, CA_ZIP_DEFLATE), "/Runtime/Doc_0/Res/image_1000057.jpg");
  more->Release();
  EXPECT_FALSE(loaded->GetFileIDMap().Lookup("/Runtime/Doc_0/Res/image_1000057.jpg", id));
}

TEST(ResFile, AddResPutsElementsIntoTheLastGroup) {
  // Two Fonts groups, the first of them empty, so putting a font into the first group would be
  // noticed.
  LoadedDocument loaded(WithResources(
      10, {{"PublicRes.xml", ResXml("<ofd:Fonts/><ofd:ColorSpaces/><ofd:Fonts><ofd:Font ID=\"2\"/></ofd:Fonts>")}}));
  COFD_Res* res = loaded->GetResDoc(0);
  ICA_XMLNode* root = res->GetRootNode();
  EXPECT_FALSE(res->IsModified());
  EXPECT_FALSE(loaded->IsResourcesModified());
  ICA_XMLNode* font = NewElement("Font", 11);
  res->AddFont(11, font);
  // Index 1 is the second Fonts group. It already held Font 2, so the new one makes two children.
  EXPECT_EQ(font->GetParent(), root->GetElement("Fonts", 1));
  EXPECT_EQ(root->GetElement("Fonts", 1)->CountChildren(), 2);
  ICA_XMLNode* unit = NewElement("CompositeGraphicUnit", 12);
  res->AddCompositeGraphicUnit(12, unit);
  // The file had no group for units, so one is made and put at the end of the root.
  ASSERT_NE(root->GetElement("CompositeGraphicUnits"), nullptr);
  EXPECT_EQ(root->GetChild(root->CountChildren() - 1)->GetTag(), "CompositeGraphicUnits");
  EXPECT_EQ(loaded->GetResource(11), font);
  EXPECT_EQ(loaded->GetResourceDir(font), "/Doc_0/Res");
  ICA_XMLNode* mapped = nullptr;
  // The file's own map holds what was added through the Add calls. ID 2 was read at loading and is
  // not in it, so loaded resources have to be looked up in the container.
  EXPECT_TRUE(res->GetResourcesMap().Lookup(12, mapped));
  EXPECT_EQ(mapped, unit);
  EXPECT_FALSE(res->GetResourcesMap().Lookup(2, mapped));
  // Adding marks both the file and the document; the two checks before the first addition show
  // that loading marks neither.
  EXPECT_TRUE(res->IsModified());
  EXPECT_TRUE(loaded->IsResourcesModified());

  // Writing back stores the file and clears its mark.
  loaded->FlushResources(0);
  EXPECT_FALSE(res->IsModified());
  PartXml part(loaded, "/Doc_0/PublicRes.xml");
  ASSERT_NE(part.root(), nullptr);
  // Counted in the stored part, not in the live tree, so both the loaded and the added font must
  // have been written.
  EXPECT_EQ(part.root()->GetElement("Fonts", 1)->CountChildren(), 2);
  EXPECT_NE(part.root()->GetElement("CompositeGraphicUnits"), nullptr);
}

namespace {

// Serves a document with one public resource file through the network hook;
// such a package has no zip to write parts into.
struct ResServer {
  // Keyed by package path without a leading slash; Serve matches the requested location exactly.
  std::map<std::string, std::string> parts;
  ResServer() {
    parts["OFD.xml"] = OFDXml(kDocRoot);
    parts["Doc_0/Document.xml"] = DocumentXml(
        "<ofd:CommonData><ofd:MaxUnitID>10</ofd:MaxUnitID><ofd:PublicRes>PublicRes.xml</ofd:PublicRes>"
        "</ofd:CommonData>" + PagesXml({1}));
    parts["Doc_0/PublicRes.xml"] = ResXml("<ofd:Fonts><ofd:Font ID=\"2\"/></ofd:Fonts>");
  }
  // The handle is the ResServer that the test passed to LoadFromNetStream. Returns 0 for an
  // unknown location and leaves the outputs alone; otherwise it fills in a new buffer with its
  // size and returns 1. The buffer comes from the library's own allocator and is not freed on this
  // side.
  static int Serve(const void* handle, const char* location, unsigned char*& data, unsigned int& size) {
    const auto* server = static_cast<const ResServer*>(handle);
    auto found = server->parts.find(location);
    if (found == server->parts.end()) return 0;
    size = unsigned(found->second.size());
    data = static_cast<unsigned char*>(CA_AllocMemory(size));
    std::copy(found->second.begin(), found->second.end(), data);
    return 1;
  }
};

}  // namespace

// A file whose write fails keeps its modified mark; only a write that went
// through clears it.
TEST(ResFile, FailedWriteKeepsTheFileModified) {
  {
    // The hook is set for the whole process, so it has to be taken back even when an ASSERT leaves
    // the test early; otherwise later tests would load through it. Declared first, the guard goes
    // last, after the document and the package.
    struct HookGuard {
      HookGuard() { COFD_Package::SetNetSyncLoadFunc(&ResServer::Serve); }
      ~HookGuard() { COFD_Package::SetNetSyncLoadFunc(nullptr); }
    } hook;
    // Its address is the package's handle, so it must outlive the package declared after it.
    ResServer server;
    COFD_Package package;
    ASSERT_EQ(package.LoadFromNetStream(&server), 0);
    // Owned by the test and declared after the package, so the document is deleted before the
    // package it came from.
    std::unique_ptr<COFD_Document> document(package.LoadDocument(0, -1));
    ASSERT_NE(document, nullptr);
    ASSERT_EQ(document->GetResDocCount(), 1);
    COFD_Res* res = document->GetResDoc(0);
    res->AddFont(11, NewElement("Font", 11));
    ASSERT_TRUE(res->IsModified());
    // There is no zip to write to, so this write must fail and leave both the mark and the
    // location as they were.
    res->FlushToPackage(1);
    EXPECT_TRUE(res->IsModified());
    EXPECT_EQ(res->GetResLoc(), "/Doc_0/PublicRes.xml");
  }
  // Writes cut short by memory running out: a file whose part was not
  // written stays modified, and the mark goes only with a written part.
  for (long budget = 0;; ++budget) {
    // Ends the test with a failure, instead of looping for ever, if the mark is never cleared.
    ASSERT_LT(budget, 10000);
    // Each round starts from a fresh document, so nothing a failed write leaves behind can affect
    // the next one.
    LoadedDocument loaded(WithResources(10, {{"PublicRes.xml", ResXml("<ofd:Fonts><ofd:Font ID=\"2\"/></ofd:Fonts>")}}));
    ASSERT_EQ(loaded.result, 0);
    COFD_Res* res = loaded->GetResDoc(0);
    // Done before the failing scope begins, so the shortage hits the writing and not the
    // preparation.
    res->AddFont(11, NewElement("Font", 11));
    {
      CA_ScopedAllocationFailure failing(budget);
      res->FlushToPackage(0);
    }
    PartXml part(loaded, "/Doc_0/PublicRes.xml");
    // Whether or not the write went through, the part must still be readable, as either the old or
    // the new content.
    ASSERT_NE(part.root(), nullptr) << budget;
    // Two fonts mean the new content is in the package, one means the old part is still there.
    bool wrote = part.root()->GetElement("Fonts")->CountChildren() == 2;
    if (!wrote) {
      EXPECT_TRUE(res->IsModified()) << budget;
    }
    // The mark being gone proves a write. The reverse is not demanded: a part that was written
    // while the file kept its mark is accepted, and the loop goes on with a larger budget until
    // the mark goes.
    if (!res->IsModified()) {
      EXPECT_TRUE(wrote) << budget;
      break;
    }
  }
}

// Whichever allocation fails, a new resource file either gets its file object
// and its CommonData entry or neither: an entry naming no file would be read
// again at the next load.
TEST(ResourceFiles, AFailedNewFileLeavesNoEntry) {
  bool made = false;
  // Raises the budget by one each round, so the point of failure moves step by step through the
  // making of the file, and stops at the first success.
  for (long budget = 0; budget < 5000 && !made; ++budget) {
    LoadedDocument loaded(WithResources(10, {}));
    ASSERT_EQ(loaded.result, 0);
    ICA_XMLNode* common = loaded->GetCommonData();
    int children = common->CountChildren();
    COFD_Res* res;
    {
      CA_ScopedAllocationFailure failing(budget);
      res = loaded->PrepareResToAdd(0, 0, 0);
    }
    // On failure both sides must be as before: no file object in the list and no additional child
    // in CommonData.
    if (!res) {
      EXPECT_EQ(loaded->GetResDocCount(), 0) << budget;
      EXPECT_EQ(common->CountChildren(), children) << budget;
      continue;
    }
    made = true;
    EXPECT_EQ(loaded->GetResDocCount(), 1) << budget;
    ASSERT_EQ(common->CountChildren(), children + 1) << budget;
    // The old count is the index of the one child that was appended.
    ICA_XMLNode* last = common->GetChild(children);
    EXPECT_EQ(last->GetTag(), "PublicRes") << budget;
    EXPECT_EQ(last->GetText(), "PublicRes.xml") << budget;
    EXPECT_EQ(res->GetResLoc(), "/Doc_0/PublicRes.xml") << budget;
  }
  // Without this the test would pass even if every budget had failed and no file had ever been
  // made.
  EXPECT_TRUE(made);
}

TEST(ResFile, FilesOfALaterVersionMoveToVersionedLocations) {
  // Two versions, of which the one with Index 1 is current. Loading it means working on a later
  // version, so changed files have to be stored under new names.
  std::string versions =
      "<ofd:Versions><ofd:Version ID=\"1\" Index=\"0\" BaseLoc=\"Doc_0/Versions/Version.xml\"/>"
      "<ofd:Version ID=\"2\" Index=\"1\" Current=\"true\" BaseLoc=\"Doc_0/Versions/Version_1.xml\"/></ofd:Versions>";
  auto docVersion = [](const char* docRoot) {
    return std::string("<?xml version=\"1.0\"?><ofd:DocVersion xmlns:ofd=\"") + doc_test::kOFDNamespace +
           "\"><ofd:DocRoot>" + docRoot + "</ofd:DocRoot></ofd:DocVersion>";
  };
  const std::string font = ResXml("<ofd:Fonts><ofd:Font ID=\"2\"/></ofd:Fonts>");
  std::vector<ZipFixtureEntry> entries =
      WithResources(10, {{"PublicRes.xml", font}, {"PublicRes2.xml", font}, {"DocumentRes.xml", font}}, versions);
  // Both versions name the same Document.xml and through it the same resource files, so
  // overwriting a part in place would change the earlier version too.
  entries.push_back({"Doc_0/Versions/Version.xml", docVersion("Doc_0/Document.xml")});
  entries.push_back({"Doc_0/Versions/Version_1.xml", docVersion("Doc_0/Document.xml")});
  LoadedDocument loaded(entries);
  ASSERT_EQ(loaded.result, 0);
  ASSERT_EQ(loaded->IsLoadedOriginalVersion(), 0);
  ASSERT_EQ(loaded->GetResDocCount(), 3);
  // Every named file moves, the second PublicRes as well as the first.
  for (int i = 0; i < 3; ++i) loaded->GetResDoc(i)->AddFont(20 + i, NewElement("Font", 20 + i));
  loaded->FlushResources(0);
  // The version's index goes in before the extension: PublicRes2.xml with index 1 becomes
  // PublicRes2_1.xml. The 2 is part of the name and is kept.
  const char* moved[] = {"/Doc_0/PublicRes_1.xml", "/Doc_0/PublicRes2_1.xml", "/Doc_0/DocumentRes_1.xml"};
  // The same names as CommonData must hold them, relative to the document's folder.
  const char* texts[] = {"PublicRes_1.xml", "PublicRes2_1.xml", "DocumentRes_1.xml"};
  ICA_XMLNode* common = loaded->GetCommonData();
  for (int i = 0; i < 3; ++i) {
    EXPECT_EQ(loaded->GetResDoc(i)->GetResLoc(), moved[i]);
    PartXml part(loaded, moved[i]);
    ASSERT_NE(part.root(), nullptr) << moved[i];
    // The loaded font and the added one: the moved part is the complete file, not just the change.
    EXPECT_EQ(part.root()->GetElement("Fonts")->CountChildren(), 2) << moved[i];
    unsigned int id = 0;
    // The loaded version has to list the new location as one of its own files.
    EXPECT_TRUE(loaded->GetLoadedVersion()->GetFileMap().Lookup(moved[i], id)) << moved[i];
  }
  // The entries are changed in place, so each keeps its position among those with its tag.
  EXPECT_EQ(common->GetElement("PublicRes", 0)->GetText(), texts[0]);
  EXPECT_EQ(common->GetElement("PublicRes", 1)->GetText(), texts[1]);
  EXPECT_EQ(common->GetElement("DocumentRes", 0)->GetText(), texts[2]);
  // The original version's parts are untouched.
  for (const char* original : {"/Doc_0/PublicRes.xml", "/Doc_0/PublicRes2.xml", "/Doc_0/DocumentRes.xml"}) {
    PartXml part(loaded, original);
    ASSERT_NE(part.root(), nullptr) << original;
    // One font, as packed: the additions went to the moved parts alone.
    EXPECT_EQ(part.root()->GetElement("Fonts")->CountChildren(), 1) << original;
  }
}
