// The document's shared objects: stock colour spaces (also asked for from
// several threads at once, which scripts/test.sh runs under ThreadSanitizer),
// and forgetting loaded resources while pages and callers still hold them.
#include <gtest/gtest.h>

#include <functional>
#include <memory>
#include <set>
#include <string>
#include <vector>

#include "DocumentFixture.h"
#include "WriteBackFixture.h"
#include "base/XMLTestSupport.h"
#include "ofdkit/content/COFD_Color.h"
#include "ofdkit/content/COFD_ColorSpace.h"
#include "ofdkit/content/COFD_CompositeGraphicUnit.h"
#include "ofdkit/content/COFD_CompositeObject.h"
#include "ofdkit/content/COFD_DrawParam.h"
#include "ofdkit/content/COFD_Font.h"
#include "ofdkit/content/COFD_MultiMedia.h"
#include "ofdkit/content/COFD_Page.h"
#include "ofdkit/content/COFD_PageBlock.h"
#include "ofdkit/content/COFD_PageObject.h"
#include "ofdkit/content/COFD_Res.h"
#include "ofdkit/content/COFD_TextObject.h"
#include "ofdkit/document/COFD_Document.h"
#include "document/OFD_ResourceCache.h"
#include "support/DocumentPackageFixture.h"
#include "support/PackageFixture.h"

using doc_test::DocumentXml;
using doc_test::OFDXml;
using doc_test::ResXml;
using ofdkit_test::OFDPart;

namespace {

// Loads small packages and checks how the document's caches tie resource IDs, elements in resource
// files and loaded objects together. Loading by ID goes through an index of elements to an object
// shared by whoever asks. Forgetting a resource drops both the object and its ID but leaves the
// element in the file, while removing it from file and cache leaves the ID indexed. Several tests
// look at the package's bytes or parts afterwards, to see what the cache changes did to the stored
// data. The last test runs each way of removal against a page that still uses the objects.
const std::string kResources =
    "<ofd:ColorSpaces><ofd:ColorSpace ID=\"3\" Type=\"GRAY\"/></ofd:ColorSpaces>"
    "<ofd:DrawParams><ofd:DrawParam ID=\"4\" LineWidth=\"2\"/></ofd:DrawParams>"
    "<ofd:MultiMedias><ofd:MultiMedia ID=\"5\" Type=\"Image\"><ofd:MediaFile>a.png</ofd:MediaFile>"
    "</ofd:MultiMedia></ofd:MultiMedias>";

// Public resources 3 to 5, and a page whose own resources reuse those IDs.
std::vector<ofdkit_test::ZipFixtureEntry> CachesPackage() {
  // The order of the entries matters: FontsPackage replaces the public resource file by its index,
  // 2.
  return {{"OFD.xml", OFDXml("<ofd:DocRoot>Doc_0/Document.xml</ofd:DocRoot>")},
          {"Doc_0/Document.xml", DocumentXml("<ofd:CommonData><ofd:MaxUnitID>10</ofd:MaxUnitID>"
                                             "<ofd:PublicRes>PublicRes.xml</ofd:PublicRes></ofd:CommonData>" +
                                             doc_test::PagesXml({1}))},
          {"Doc_0/PublicRes.xml", ResXml(kResources)},
          {"Doc_0/Pages/Page_0/Content.xml",
           OFDPart("Page", "<ofd:PageRes>PageRes.xml</ofd:PageRes><ofd:Content/>")},
          {"Doc_0/Pages/Page_0/PageRes.xml", ResXml(kResources, "")}};
}

}  // namespace

TEST(StockSpaces, GrayIsAResourceWrittenWithTheDocument) {
  doc_test::LoadedDocument loaded(CachesPackage());
  ASSERT_EQ(loaded.result, 0);
  // A type with no stock space gives null instead of some default space.
  EXPECT_EQ(loaded->GetStockCS(OFD_ColorSpaceType(4)), nullptr);
  COFD_ColorSpace* rgb = loaded->GetStockCS(OFD_COLORSPACE_RGB);
  ASSERT_NE(rgb, nullptr);
  EXPECT_EQ(loaded->GetStockCS(OFD_COLORSPACE_RGB), rgb);
  // RGB keeps ID 0, so it is not a numbered resource. GRAY below gets an ID of its own and can be
  // loaded by it like one read from a file.
  EXPECT_EQ(rgb->GetID(), 0u);
  COFD_ColorSpace* gray = loaded->GetStockCS(OFD_COLORSPACE_GRAY);
  ASSERT_NE(gray, nullptr);
  // The ID is copied into a string now because the space is not to be used once the document is
  // reset below.
  const std::string id = std::to_string(gray->GetID());
  EXPECT_EQ(loaded->LoadColorSpaceByID(gray->GetID()), gray);
  // Only the document goes here and the package stays, so the bytes taken next include whatever
  // was written up to the end of its teardown.
  loaded.document.reset();
  doc_test::ReopenedPackage saved(doc_test::SavedBytes(*loaded.package()));
  const std::string part = saved.Read("/Doc_0/PublicRes.xml");
  EXPECT_NE(part.find("ID=\"" + id + "\" Type=\"GRAY\""), std::string::npos) << part;
}

TEST(StockSpaceConcurrency, ThreadsAskingAtOnceGetOneSpace) {
  // Only the first request for a space can race to make it, so each round needs a freshly loaded
  // document.
  for (int round = 0; round < 20; ++round) {
    doc_test::LoadedDocument loaded(CachesPackage());
    ASSERT_EQ(loaded.result, 0);
    constexpr int kThreads = 8;
    // Each thread writes only its own two slots, thread 3 for example slots 6 and 7, so the vector
    // needs no lock.
    std::vector<COFD_ColorSpace*> seen(kThreads * 2);
    doc_test::RunAtOnce(kThreads, [&](int t) {
      // Odd threads ask for GRAY first and even ones for RGB first, so both spaces have several
      // threads competing for their first use.
      seen[2 * t] = loaded->GetStockCS(t % 2 ? OFD_COLORSPACE_GRAY : OFD_COLORSPACE_RGB);
      seen[2 * t + 1] = loaded->GetStockCS(t % 2 ? OFD_COLORSPACE_RGB : OFD_COLORSPACE_GRAY);
    });
    // Sixteen answers must come down to two pointers, one for each type.
    std::set<COFD_ColorSpace*> distinct(seen.begin(), seen.end());
    EXPECT_EQ(distinct.size(), 2u);
    EXPECT_EQ(distinct.count(nullptr), 0u);
    // One GRAY space joined the public file, not one per thread.
    COFD_Res* file = loaded->GetResDoc(0);
    ASSERT_NE(file, nullptr);
    // The file starts with one GRAY space, ID 3, and the stock one is added beside it, which makes
    // 2. One per thread would make 9.
    EXPECT_EQ(file->GetRootNode()->GetElement("ColorSpaces")->CountElements("ColorSpace"), 2);
  }
}

TEST(ResourceCaches, ForgottenResourcesStayInTheirFiles) {
  doc_test::LoadedDocument loaded(CachesPackage());
  ASSERT_EQ(loaded.result, 0);
  std::unique_ptr<COFD_Page> page(loaded->LoadPage(0));
  ASSERT_NE(page, nullptr);
  ASSERT_EQ(page->ParseContents(), 1);
  // Page and document are both resource containers, so one load function serves both. The objects
  // travel as void pointers because their types differ, and each forget function casts back to the
  // type its own load returned.
  const struct {
    const char* kind;
    unsigned int id;
    std::function<void*(COFD_ResourceContainer*)> load;
    std::function<void(COFD_Document*, void*)> forget;
  } cases[] = {
      {"colour space", 3, [](COFD_ResourceContainer* c) -> void* { return c->LoadColorSpaceByID(3); },
       [](COFD_Document* d, void* o) { d->RemoveColorSpaceCache(static_cast<COFD_ColorSpace*>(o)); }},
      {"draw parameter", 4, [](COFD_ResourceContainer* c) -> void* { return c->LoadDrawParamByID(4); },
       [](COFD_Document* d, void* o) { d->RemoveDrawParamCache(static_cast<COFD_DrawParam*>(o)); }},
      {"multimedia", 5, [](COFD_ResourceContainer* c) -> void* { return c->LoadMultiMediaByID(5); },
       [](COFD_Document* d, void* o) { d->RemoveMultiMediaCache(static_cast<COFD_MultiMedia*>(o)); }},
  };
  for (const auto& c : cases) {
    // The same ID leads to two objects: the page finds its own resource file first, the document
    // only the public one.
    void* own = c.load(page.get());
    void* shared = c.load(loaded.get());
    ASSERT_NE(own, nullptr) << c.kind;
    ASSERT_NE(shared, nullptr) << c.kind;
    ASSERT_NE(own, shared) << c.kind;
    // Fetched before anything is forgotten, since GetResource no longer finds the ID afterwards.
    ICA_XMLNode* element = loaded->GetResource(c.id);
    // The page's object of the same ID is none of the document's to forget.
    c.forget(loaded.get(), own);
    EXPECT_EQ(c.load(loaded.get()), shared) << c.kind;
    EXPECT_EQ(c.load(page.get()), own) << c.kind;
    c.forget(loaded.get(), shared);
    EXPECT_EQ(c.load(loaded.get()), nullptr) << c.kind;
    EXPECT_EQ(loaded->GetResource(c.id), nullptr) << c.kind;
    ASSERT_NE(element, nullptr);
    // The element still has a parent, so forgetting took it out of the index and not out of the
    // file's tree.
    EXPECT_NE(element->GetParent(), nullptr) << c.kind;
    // Null is accepted and does nothing.
    c.forget(loaded.get(), nullptr);
  }
  // The file itself is as it was, and so is what is saved.
  EXPECT_EQ(loaded->IsModified(), 0);
  // The page is let go before the document it was loaded from.
  page.reset();
  loaded.document.reset();
  doc_test::ReopenedPackage saved(doc_test::SavedBytes(*loaded.package()));
  // The part must match the original text exactly, so even a rewrite that changed only the
  // formatting would fail here.
  EXPECT_EQ(saved.Read("/Doc_0/PublicRes.xml"), ResXml(kResources));
}

TEST(ResourceCaches, RemovedIDsAreNoLongerFound) {
  doc_test::LoadedDocument loaded(CachesPackage());
  ASSERT_EQ(loaded.result, 0);
  ICA_XMLNode* element = loaded->GetResource(4);
  ASSERT_NE(element, nullptr);
  // Here the ID is removed without its object ever having been loaded, so this covers the index
  // alone. The load below must then fail and not read the element anew.
  loaded->RemoveResCache(4);
  EXPECT_EQ(loaded->GetResource(4), nullptr);
  EXPECT_EQ(loaded->LoadDrawParamByID(4), nullptr);
  // The directory goes with the ID: for an element no longer indexed the answer is an empty
  // string, though the element itself still exists.
  EXPECT_EQ(loaded->GetResourceDir(element), "");
  // Removing an ID a second time, or the ID 0 that no resource here has, leaves the others alone,
  // as the load of 3 shows.
  loaded->RemoveResCache(4);
  loaded->RemoveResCache(0);
  EXPECT_NE(loaded->LoadColorSpaceByID(3), nullptr);
}

namespace {

// Fonts as the document's cache holds them once loaded.
class FontDocument : public doc_test::TestDocument {
public:
  // Puts a font into the cache under its element, with the lambda to build it. Gives null when the
  // document has no caches.
  COFD_Font* Cache(unsigned int id) {
    ICA_XMLNode* element = GetResource(id);
    OFD_ResourceCaches* caches = Caches(true);
    return caches ? caches->fonts.FindOrMake(element, [&] { return COFD_Font::Load(this, element); }) : nullptr;
  }
};

// Font 6 has a font file and 7 has the same name without one, so only the embedding tells them
// apart. Font 9 differs from them in letter case only.
std::vector<ofdkit_test::ZipFixtureEntry> FontsPackage() {
  std::vector<ofdkit_test::ZipFixtureEntry> entries = CachesPackage();
  entries[2].data = ResXml(
      "<ofd:Fonts>"
      "<ofd:Font ID=\"6\" FontName=\"SimSun\"><ofd:FontFile>simsun.ttf</ofd:FontFile></ofd:Font>"
      "<ofd:Font ID=\"7\" FontName=\"SimSun\"/>"
      "<ofd:Font ID=\"8\" FontName=\"KaiTi\"/>"
      "<ofd:Font ID=\"9\" FontName=\"simsun\"/>"
      "</ofd:Fonts>");
  return entries;
}

}  // namespace

TEST(ResourceCaches, FontsByNameSkipEmbeddedOnesUnlessAsked) {
  ofdkit_test::LoadedDocumentOf<FontDocument> loaded(FontsPackage());
  ASSERT_EQ(loaded.result, 0);
  // The search covers loaded fonts only. It does not load any from the file, so nothing is found
  // yet.
  EXPECT_EQ(loaded->GetFontFromFontName(L"SimSun", 1), nullptr);
  COFD_Font* embedded = loaded->Cache(6);
  ASSERT_NE(embedded, nullptr);
  // With 0 an embedded font is passed over, even when it is the only one of that name.
  EXPECT_EQ(loaded->GetFontFromFontName(L"SimSun", 0), nullptr);
  EXPECT_EQ(loaded->GetFontFromFontName(L"SimSun", 1), embedded);
  COFD_Font* plain = loaded->Cache(7);
  ASSERT_NE(plain, nullptr);
  ASSERT_NE(loaded->Cache(8), nullptr);
  ASSERT_NE(loaded->Cache(9), nullptr);
  EXPECT_EQ(loaded->GetFontFromFontName(L"SimSun", 0), plain);
  // With any font allowed, the first SimSun in cache order.
  const CCA_Map<ICA_XMLNode*, COFD_Font*>* fonts = loaded->GetFontMap();
  ASSERT_NE(fonts, nullptr);
  EXPECT_EQ(fonts->GetCount(), 4);
  COFD_Font* first = nullptr;
  // The map's order need not be the order of loading, so either 6 or 7 may come first. The test
  // walks the map itself to learn which one to expect.
  for (__CA_POSITION* position = fonts->GetStartPosition(); position && !first;) {
    ICA_XMLNode* element = nullptr;
    COFD_Font* font = nullptr;
    fonts->GetNextAssoc(position, element, font);
    if (font->GetFontName() == L"SimSun") first = font;
  }
  EXPECT_EQ(loaded->GetFontFromFontName(L"SimSun", 1), first);
  // The whole name has to match; a beginning such as "Sim" is not enough.
  EXPECT_EQ(loaded->GetFontFromFontName(L"Sim", 1), nullptr);

  // Forgotten, a font leaves the cache and the index; its element stays.
  ICA_XMLNode* element = loaded->GetResource(7);
  loaded->RemoveFontCache(plain);
  // Font 9, "simsun", is still cached, so this also shows that names are compared with their case.
  // The embedded 6 does not step in either.
  EXPECT_EQ(loaded->GetFontFromFontName(L"SimSun", 0), nullptr);
  EXPECT_EQ(loaded->GetResource(7), nullptr);
  EXPECT_EQ(loaded->LoadFontByID(7u), nullptr);
  // The map fetched earlier is the live cache and not a copy, so it drops from 4 to 3.
  EXPECT_EQ(fonts->GetCount(), 3);
  EXPECT_EQ(element->GetParent()->CountElements("Font"), 4);
  loaded->RemoveFontCache(nullptr);
}

namespace {

// A page whose path takes its colour space (3) from the public file, where a
// draw parameter (4) points at that space too, whose text takes font 6 and
// whose composite object draws unit 7.
std::vector<ofdkit_test::ZipFixtureEntry> HeldResourcesPackage() {
  // IDs 3 to 7 are one resource of each kind, the ones LoadHeldKind asks for. Nothing on the page
  // uses the media, 5, so only the caller holds that one.
  return {{"OFD.xml", OFDXml("<ofd:DocRoot>Doc_0/Document.xml</ofd:DocRoot>")},
          {"Doc_0/Document.xml", DocumentXml("<ofd:CommonData><ofd:MaxUnitID>30</ofd:MaxUnitID>"
                                             "<ofd:PublicRes>PublicRes.xml</ofd:PublicRes></ofd:CommonData>" +
                                             doc_test::PagesXml({1}))},
          {"Doc_0/PublicRes.xml",
           ResXml("<ofd:ColorSpaces><ofd:ColorSpace ID=\"3\" Type=\"GRAY\"/></ofd:ColorSpaces>"
                  "<ofd:DrawParams><ofd:DrawParam ID=\"4\" LineWidth=\"2\">"
                  "<ofd:FillColor ColorSpace=\"3\" Value=\"64\"/></ofd:DrawParam></ofd:DrawParams>"
                  "<ofd:MultiMedias><ofd:MultiMedia ID=\"5\" Type=\"Image\"><ofd:MediaFile>a.png</ofd:MediaFile>"
                  "</ofd:MultiMedia></ofd:MultiMedias>"
                  "<ofd:Fonts><ofd:Font ID=\"6\" FontName=\"KaiTi\"/></ofd:Fonts>"
                  "<ofd:CompositeGraphicUnits><ofd:CompositeGraphicUnit ID=\"7\" Width=\"10\" Height=\"5\">"
                  "<ofd:Content><ofd:PathObject ID=\"8\" Boundary=\"0 0 1 1\"><ofd:AbbreviatedData>M 0 0 L 1 1"
                  "</ofd:AbbreviatedData></ofd:PathObject></ofd:Content></ofd:CompositeGraphicUnit>"
                  "</ofd:CompositeGraphicUnits>")},
          {"Doc_0/Pages/Page_0/Content.xml",
           OFDPart("Page",
                   "<ofd:Content><ofd:Layer ID=\"10\"><ofd:PathObject ID=\"20\" Boundary=\"0 0 10 10\" DrawParam=\"4\">"
                   "<ofd:FillColor ColorSpace=\"3\" Value=\"128\"/>"
                   "<ofd:AbbreviatedData>M 0 0 L 10 10</ofd:AbbreviatedData></ofd:PathObject>"
                   "<ofd:TextObject ID=\"21\" Boundary=\"0 0 10 10\" Font=\"6\" Size=\"3\">"
                   "<ofd:TextCode X=\"0\" Y=\"2\">A</ofd:TextCode></ofd:TextObject>"
                   "<ofd:CompositeObject ID=\"22\" Boundary=\"0 0 10 10\" ResourceID=\"7\"/></ofd:Layer>"
                   "</ofd:Content>")}};
}

// The kinds a caller or page holds, in this order below.
struct HeldResources {
  // Plain pointers that own nothing: they are good only as long as the document keeps the objects,
  // which is what the last test checks.
  COFD_ColorSpace* space;
  COFD_DrawParam* drawParam;
  COFD_Font* font;
  COFD_MultiMedia* media;
  COFD_CompositeGraphicUnit* unit;
};
// HeldObject uses these values as array positions and LoadHeldKind switches on them, so a new kind
// has to be added in all three places.
enum HeldKind { kHeldSpace, kHeldDrawParam, kHeldFont, kHeldMedia, kHeldUnit };

void* HeldObject(const HeldResources& held, int kind) {
  // Must list the members in the order of HeldKind, or a kind would be compared with the wrong
  // object.
  void* objects[] = {held.space, held.drawParam, held.font, held.media, held.unit};
  return objects[kind];
}

// Asks the document again by the fixed IDs of HeldResourcesPackage. Results become void pointers
// from the same types as in HeldObject, so the two can be compared directly. The default branch is
// the composite unit.
void* LoadHeldKind(FontDocument* document, int kind) {
  switch (kind) {
    case kHeldSpace:
      return document->LoadColorSpaceByID(3);
    case kHeldDrawParam:
      return document->LoadDrawParamByID(4);
    case kHeldFont:
      return document->LoadFontByID(6u);
    case kHeldMedia:
      return document->LoadMultiMediaByID(5);
    default:
      return document->LoadCompositeGraphicUnitByID(7);
  }
}

}  // namespace

// Whatever takes resource objects out of the document's caches, pages and
// callers that got them earlier go on using them until the document goes.
TEST(ResourceCaches, ObjectsTakenOutStayUsableForWhatHoldsThem) {
  const struct {
    const char* how;
    std::function<void(FontDocument*, const HeldResources&)> remove;
    // The kinds taken out, and whether their IDs are forgotten too (else the
    // element stays indexed and loads anew).
    std::vector<int> kinds;
    bool forgotten;
    // The file went, and the objects have no element of their own.
    bool released;
  } cases[] = {
      {"colour space out of its file and cache",
       [](FontDocument* d, const HeldResources& held) {
         // Two separate steps: the resource file gives up the space first, then the document its
         // cached object. The ID stays known, unlike after RemoveColorSpaceCache in the next case.
         d->GetResDoc(0)->RemoveColorSpace(held.space);
         d->RemoveColorSpace(held.space);
       },
       {kHeldSpace},
       false,
       false},
      {"colour space forgotten",
       [](FontDocument* d, const HeldResources& held) { d->RemoveColorSpaceCache(held.space); },
       {kHeldSpace},
       true,
       false},
      {"draw parameter forgotten",
       [](FontDocument* d, const HeldResources& held) { d->RemoveDrawParamCache(held.drawParam); },
       {kHeldDrawParam},
       true,
       false},
      {"font out of its file and cache",
       [](FontDocument* d, const HeldResources& held) {
         d->GetResDoc(0)->RemoveFont(held.font);
         d->RemoveFont(held.font);
       },
       {kHeldFont},
       false,
       false},
      {"font forgotten",
       [](FontDocument* d, const HeldResources& held) { d->RemoveFontCache(held.font); },
       {kHeldFont},
       true,
       false},
      {"composite unit out of its file and cache",
       [](FontDocument* d, const HeldResources& held) {
         d->GetResDoc(0)->RemoveCompositeGraphicUnit(held.unit);
         d->RemoveComposite(held.unit);
       },
       {kHeldUnit},
       false,
       false},
      {"composite unit forgotten",
       [](FontDocument* d, const HeldResources& held) { d->RemoveCompositeCache(held.unit); },
       {kHeldUnit},
       true,
       false},
      {"media forgotten",
       [](FontDocument* d, const HeldResources& held) { d->RemoveMultiMediaCache(held.media); },
       {kHeldMedia},
       true,
       false},
      {"file released",
       [](FontDocument* d, const HeldResources&) { ASSERT_EQ(d->ReleaseResource(0), 1); },
       {kHeldSpace, kHeldDrawParam, kHeldFont, kHeldMedia, kHeldUnit},
       true,
       true},
  };
  // Each way of removal changes the document for good, so every case starts from a newly loaded
  // one.
  for (const auto& c : cases) {
    SCOPED_TRACE(c.how);
    ofdkit_test::LoadedDocumentOf<FontDocument> loaded(HeldResourcesPackage());
    ASSERT_EQ(loaded.result, 0);
    // Declared after the document's holder, so the page is destroyed first at the end of each
    // round.
    std::unique_ptr<COFD_Page> page(loaded->LoadPage(0));
    ASSERT_NE(page, nullptr);
    ASSERT_EQ(page->ParseContents(), 1);
    const HeldResources held{loaded->LoadColorSpaceByID(3), loaded->LoadDrawParamByID(4), loaded->LoadFontByID(6u),
                             loaded->LoadMultiMediaByID(5), loaded->LoadCompositeGraphicUnitByID(7)};
    ASSERT_NE(held.space, nullptr);
    ASSERT_NE(held.drawParam, nullptr);
    ASSERT_NE(held.font, nullptr);
    ASSERT_NE(held.media, nullptr);
    ASSERT_NE(held.unit, nullptr);
    COFD_PageObject* path = page->GetPageObjectByID(20);
    ASSERT_NE(path, nullptr);
    ASSERT_NE(path->GetFillColor(), nullptr);
    // The path uses the very object the caller got, not a copy. Without this shared use the checks
    // after the removal would say nothing about the page.
    ASSERT_EQ(path->GetFillColor()->GetColorSpace(), held.space);
    ASSERT_NE(held.drawParam->GetFillColor(), nullptr);
    // The draw parameter leans on the space as well, so taking out the space must not break a
    // resource that is still cached.
    ASSERT_EQ(held.drawParam->GetFillColor()->GetColorSpace(), held.space);
    auto* text = static_cast<COFD_TextObject*>(page->GetPageObjectByID(21));
    ASSERT_NE(text, nullptr);
    ASSERT_EQ(text->GetFont(), held.font);
    auto* drawing = static_cast<COFD_CompositeObject*>(page->GetPageObjectByID(22));
    ASSERT_NE(drawing, nullptr);
    ASSERT_EQ(drawing->GetCompositeGraphicUnit(), held.unit);
    // Values are recorded while everything is in place, to be compared with what the same objects
    // answer after the removal.
    const unsigned int pathArgb = path->GetFillColor()->GetArgb();
    const unsigned int paramArgb = held.drawParam->GetFillColor()->GetArgb();
    const CCA_String mediaFile = held.media->GetMediaFile();

    // A failed ASSERT inside one of these functions returns from that function only, so the checks
    // below still run.
    c.remove(loaded.get(), held);

    // All reads from here go through pointers obtained before the removal. If a removal destroyed
    // its object, they would touch freed memory.
    EXPECT_EQ(held.space->GetCSType(), OFD_COLORSPACE_GRAY);
    EXPECT_EQ(held.drawParam->GetLineWidth(), 2.0f);
    EXPECT_EQ(held.font->GetFontName(), L"KaiTi");
    EXPECT_EQ(text->GetFont()->GetFontName(), L"KaiTi");
    EXPECT_EQ(held.media->GetMediaFile(), mediaFile);
    // Working out the colour goes through the colour space, so this reaches the removed space by
    // way of the page.
    EXPECT_EQ(path->GetFillColor()->GetArgb(), pathArgb);
    EXPECT_EQ(held.drawParam->GetFillColor()->GetArgb(), paramArgb);
    EXPECT_EQ(drawing->GetCompositeGraphicUnit()->GetWidth(), 10.0f);
    // The test has not asked for the unit's content before, so it must still be there to get after
    // the removal, with path 8 in it.
    ASSERT_NE(held.unit->GetContent(), nullptr);
    EXPECT_NE(held.unit->GetContent()->GetPageObjectByID(8), nullptr);
    for (int kind : c.kinds) {
      // A unit taken out is no longer registered under its ID.
      if (kind == kHeldUnit) {
        EXPECT_EQ(loaded->GetCompositeCache(7), nullptr);
      }
      if (c.forgotten) {
        // With the ID forgotten nothing leads to the element any more, so a load cannot bring the
        // resource back.
        EXPECT_EQ(LoadHeldKind(loaded.get(), kind), nullptr) << kind;
      } else {
        // The old object is still alive, so a newly made one cannot have the same address. Equal
        // pointers would mean the cache had kept it.
        EXPECT_NE(LoadHeldKind(loaded.get(), kind), HeldObject(held, kind)) << kind;
      }
    }
    if (c.released) {
      // Edits through objects of a file that is gone write nowhere.
      for (COFD_Resource* object :
           std::vector<COFD_Resource*>{held.space, held.drawParam, held.font, held.media, held.unit})
        EXPECT_EQ(object->GetXMLNode(), nullptr);
      // Setters have to cope with having no element: the new value is kept in the object alone, as
      // the line width of 3 shows.
      held.space->SetCSType(OFD_COLORSPACE_GRAY);
      held.drawParam->SetLineWidth(3);
      EXPECT_EQ(held.drawParam->GetLineWidth(), 3.0f);
    }
    // The page is written with the colour it read.
    page->SetContentModified(1);
    page->FlushToPackage(1);
    // Read straight from the package after the flush, while the document is still open.
    const std::string content = ofdkit_test::ReadPart(*loaded.package(), "/Doc_0/Pages/Page_0/Content.xml");
    // The source has ColorSpace before Value. The reversed order here shows that the colour was
    // written anew from the object and not carried over as text, and its ID 3 is written even in
    // the cases where the document has forgotten it.
    EXPECT_NE(content.find("<ofd:FillColor Value=\"128\" ColorSpace=\"3\"/>"), std::string::npos) << content;
    // The same holds for the font and the unit: the page keeps their IDs, 6 and 7, whether or not
    // they still lead to a resource.
    EXPECT_NE(content.find("Font=\"6\""), std::string::npos) << content;
    EXPECT_NE(content.find("ResourceID=\"7\""), std::string::npos) << content;
  }
}
