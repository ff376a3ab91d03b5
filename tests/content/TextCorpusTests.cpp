// Every text object of every page and template of the real files, those in
// blocks and clip areas included: its drawn glyphs (code point, glyph, x and
// y) are the same once it is written back, saved and read again.
#include <gtest/gtest.h>

#include <map>
#include <memory>
#include <string>
#include <vector>

#include "TextFixture.h"
#include "ofdkit/content/COFD_Clips.h"
#include "ofdkit/content/COFD_Layer.h"
#include "ofdkit/content/COFD_Page.h"
#include "ofdkit/content/COFD_PathObject.h"
#include "ofdkit/content/COFD_TemplatePage.h"
#include "ofdkit/document/COFD_Document.h"
#include "ofdkit/package/COFD_Package.h"
#include "support/TestSupport.h"

namespace {

using CharInfos = CCA_ObjArrayTemplate<OFD_CharInfo>;

void CollectClipTexts(const COFD_PageObject* object, std::vector<CharInfos>& out);

void CollectTexts(const COFD_PageBlock* block, std::vector<CharInfos>& out) {
  for (int i = 0; i < block->GetPageObjectCount(); ++i) {
    const COFD_PageObject* object = block->GetPageObject(i);
    CollectClipTexts(object, out);
    if (object->GetType() == OFD_PAGEOBJECT_TEXT)
      out.push_back(static_cast<const COFD_TextObject*>(object)->GetCharInfoArray());
    else if (object->GetType() == OFD_PAGEOBJECT_PAGEBLOCK)
      CollectTexts(static_cast<const COFD_PageBlock*>(object), out);
  }
}

void CollectClipTexts(const COFD_PageObject* object, std::vector<CharInfos>& out) {
  const COFD_Clips* clips = object->GetClips();
  for (int i = 0; clips && i < clips->GetClipCount(); ++i)
    for (int k = 0; k < clips->GetClip(i)->GetAreaCount(); ++k) {
      const COFD_ClipArea* area = clips->GetClip(i)->GetArea(k);
      if (area->GetText()) {
        CollectClipTexts(area->GetText(), out);
        out.push_back(area->GetText()->GetCharInfoArray());
      }
      if (area->GetPath()) CollectClipTexts(area->GetPath(), out);
    }
}

// Content location -> the char infos of its text objects, in walk order.
using TextsByPart = std::map<std::string, std::vector<CharInfos>>;

void ReadPage(COFD_Page* page, TextsByPart& texts, bool write) {
  if (page->ParseContents() != 1) return;
  std::vector<CharInfos>& part = texts[page->GetPageBaseLoc().c_str()];
  part.clear();
  for (int i = 0; i < page->GetLayerCount(); ++i) CollectTexts(page->GetLayer(i), part);
  if (!write) return;
  page->SetContentModified(1);
  page->FlushToPackage(0);
}

// Every page and template of the package read, and written back with write.
TextsByPart ReadAll(COFD_Package& package, bool write) {
  TextsByPart texts;
  for (int d = 0; d < package.GetDocumentCount(); ++d) {
    std::unique_ptr<COFD_Document> document(package.LoadDocument(d, -1));
    if (!document) continue;
    for (int i = 0; i < document->GetPageCount(); ++i) {
      std::unique_ptr<COFD_Page> page(document->LoadPage(i));
      if (page) ReadPage(page.get(), texts, write);
    }
    for (int i = 0; i < document->GetTemplateCount(); ++i)
      if (COFD_TemplatePage* templatePage = document->GetTemplate(i)) ReadPage(templatePage, texts, write);
  }
  return texts;
}

TEST(TextCorpus, EveryTextReadsBackToTheSameGlyphs) {
  OFDKIT_REQUIRE_CORPUS();
  std::string dir = ofdkit_test::MakeTempDir();
  int texts = 0, glyphs = 0, measured = 0;
  for (const std::string& file : ofdkit_test::CorpusFiles()) {
    std::string copy = dir + "/" + file.substr(file.rfind('/') + 1);
    TextsByPart first;
    {
      COFD_Package package;
      ASSERT_EQ(0, package.LoadFromFile(file.c_str(), "", 0)) << file;
      first = ReadAll(package, true);
      ASSERT_EQ(1, package.SaveAs(CCA_WString::FromUTF8(copy.c_str()))) << file;
    }
    COFD_Package reopened;
    ASSERT_EQ(0, reopened.LoadFromFile(copy.c_str(), "", 0)) << file;
    TextsByPart again = ReadAll(reopened, false);
    for (const auto& part : first) {
      const std::vector<CharInfos>& read = part.second;
      const std::vector<CharInfos>& back = again[part.first];
      ASSERT_EQ(read.size(), back.size()) << file << " " << part.first;
      for (size_t i = 0; i < read.size(); ++i) {
        EXPECT_TRUE(text_test::SameCharInfos(read[i], back[i])) << file << " " << part.first << " text " << i;
        ++texts;
        glyphs += read[i].GetSize();
        for (int k = 0; k < read[i].GetSize(); ++k)
          if (read[i][k].glyph) ++measured;
      }
    }
  }
  // The real files hold thousands of texts, most drawn with glyphs their
  // embedded fonts give or their CGTransforms name; fonts chosen by name
  // (mostly Chinese ones, which need not be installed) may give none.
  EXPECT_GT(texts, 2000);
  EXPECT_GT(measured, glyphs / 2);
}

}  // namespace
