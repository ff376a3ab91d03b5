// What a document deletes when it goes: the pages the host files in its
// ID-to-page map, each once, beside the templates it owns anyway. Leaks and
// second deletes are caught by the sanitizers the tests run under.
#include <gtest/gtest.h>

#include <string>

#include "DocumentFixture.h"
#include "ofdkit/content/COFD_Page.h"
#include "ofdkit/content/COFD_TemplatePage.h"

using doc_test::DocumentXml;
using doc_test::LoadedDocument;
using doc_test::OFDXml;
using doc_test::PagesXml;

namespace {

// A page that counts its deletions.
class CountedPage : public COFD_Page {
public:
  explicit CountedPage(int& deletions) : m_deletions(deletions) {}
  ~CountedPage() override { ++m_deletions; }

private:
  int& m_deletions;
};

}  // namespace

TEST(DocumentOwnership, DeletesTheHostsPagesOnce) {
  const std::string content = std::string("<?xml version=\"1.0\"?><ofd:Page xmlns:ofd=\"") + doc_test::kOFDNamespace +
                              "\"><ofd:Content/></ofd:Page>";
  LoadedDocument loaded({{"OFD.xml", OFDXml("<ofd:DocRoot>Doc_0/Document.xml</ofd:DocRoot>")},
                         {"Doc_0/Document.xml",
                          DocumentXml("<ofd:CommonData><ofd:MaxUnitID>20</ofd:MaxUnitID>"
                                      "<ofd:TemplatePage ID=\"9\" BaseLoc=\"Tpls/Tpl_0/Content.xml\"/></ofd:CommonData>" +
                                      PagesXml({1, 2, 3}))},
                         {"Doc_0/Pages/Page_0/Content.xml", content},
                         {"Doc_0/Pages/Page_1/Content.xml", content},
                         {"Doc_0/Pages/Page_2/Content.xml", content},
                         {"Doc_0/Tpls/Tpl_0/Content.xml", content}});
  ASSERT_EQ(loaded.result, 0);
  CCA_Map<unsigned int, void*>& pages = loaded->GetID2PageMap();
  // Pages of the document's own making and of the host's.
  COFD_Page* loadedPage = loaded->LoadPage(0);
  ASSERT_NE(loadedPage, nullptr);
  pages.SetAt(1, loadedPage);
  int deletions = 0;
  for (int i = 1; i < loaded->GetPageCount(); ++i) {
    CountedPage* page = new CountedPage(deletions);
    ASSERT_EQ(page->LoadPage(loaded.document.get(), loaded->GetPage(i)), 1);
    pages.SetAt(unsigned(loaded->GetPageID(i)), page);
  }
  // One page under a second ID, and a template the document owns itself.
  void* second = nullptr;
  ASSERT_TRUE(pages.Lookup(2, second));
  pages.SetAt(100, second);
  COFD_TemplatePage* templatePage = loaded->GetTemplate(0);
  ASSERT_NE(templatePage, nullptr);
  pages.SetAt(9, templatePage);
  ASSERT_EQ(pages.GetCount(), 5);
  loaded.document.reset();
  EXPECT_EQ(deletions, 2);
}
