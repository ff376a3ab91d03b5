// Template pages built on first use while several threads ask for them, as
// pages parsing their content do: each template gets one page whichever thread
// asks first, and no page is lost. scripts/test.sh also runs these under
// ThreadSanitizer.
#include <gtest/gtest.h>

#include <atomic>
#include <memory>
#include <set>
#include <string>
#include <thread>
#include <vector>

#include "DocumentFixture.h"
#include "ofdkit/content/COFD_Layer.h"
#include "ofdkit/content/COFD_TemplatePage.h"

using doc_test::DocumentXml;
using doc_test::LoadedDocument;
using doc_test::OFDXml;
using doc_test::PagesXml;

namespace {

constexpr int kTemplates = 16;
constexpr int kThreads = 8;

// A document whose template i has the ID i + 2 and is i + 1 millimetres high.
std::vector<ofdkit_test::ZipFixtureEntry> TemplatesPackage() {
  std::string common = "<ofd:CommonData><ofd:MaxUnitID>100</ofd:MaxUnitID>";
  std::vector<ofdkit_test::ZipFixtureEntry> entries;
  for (int i = 0; i < kTemplates; ++i) {
    std::string folder = "Tpls/Tpl_" + std::to_string(i);
    common += "<ofd:TemplatePage ID=\"" + std::to_string(i + 2) + "\" BaseLoc=\"" + folder + "/Content.xml\"/>";
    entries.push_back({"Doc_0/" + folder + "/Content.xml",
                       ofdkit_test::OFDPart("Page", "<ofd:Area><ofd:PhysicalBox>0 0 10 " + std::to_string(i + 1) +
                                                        "</ofd:PhysicalBox></ofd:Area>")});
  }
  common += "</ofd:CommonData>";
  entries.push_back({"OFD.xml", OFDXml("<ofd:DocRoot>Doc_0/Document.xml</ofd:DocRoot>")});
  entries.push_back({"Doc_0/Document.xml", DocumentXml(common + PagesXml({1}))});
  return entries;
}

}  // namespace

TEST(TemplateConcurrency, EightThreadsGetOnePagePerTemplate) {
  std::vector<ofdkit_test::ZipFixtureEntry> entries = TemplatesPackage();
  // Fresh documents, so that every round builds its pages under contention.
  for (int round = 0; round < 10; ++round) {
    SCOPED_TRACE(round);
    LoadedDocument loaded(entries);
    ASSERT_EQ(loaded.result, 0);
    ASSERT_EQ(loaded->GetTemplateCount(), kTemplates);
    std::vector<std::vector<COFD_TemplatePage*>> seen(kThreads, std::vector<COFD_TemplatePage*>(kTemplates));
    doc_test::RunAtOnce(kThreads, [&](int t) {
      // Each thread starts at another template, half of them asking by ID.
      for (int k = 0; k < kTemplates; ++k) {
        int i = (k + t * 5) % kTemplates;
        seen[t][i] = t % 2 ? loaded->GetTemplate(i) : loaded->GetTemplateByID(i + 2);
      }
    });

    std::set<COFD_TemplatePage*> distinct;
    for (int i = 0; i < kTemplates; ++i) {
      COFD_TemplatePage* page = seen[0][i];
      ASSERT_NE(page, nullptr) << i;
      for (int t = 1; t < kThreads; ++t) EXPECT_EQ(seen[t][i], page) << i << " thread " << t;
      EXPECT_EQ(loaded->GetTemplate(i), page);
      EXPECT_EQ(loaded->GetTemplateIndex(page), i);
      EXPECT_EQ(page->GetTemplateID(), unsigned(i + 2));
      EXPECT_FLOAT_EQ(page->GetPageHeight(), float(i + 1));
      distinct.insert(page);
    }
    EXPECT_EQ(distinct.size(), size_t(kTemplates));
  }
}

// Pages of one template parsed on several threads: each page's parse waits
// for the template's to end, so every thread finds it parsed whole.
TEST(TemplateConcurrency, PagesParsedTogetherFindTheirTemplateParsedWhole) {
  constexpr int kPages = 8;
  constexpr int kBlocks = 300;
  std::string blocks;
  for (int i = 0; i < kBlocks; ++i) blocks += "<ofd:PageBlock ID=\"" + std::to_string(1000 + i) + "\"/>";
  std::vector<unsigned> ids;
  std::vector<ofdkit_test::ZipFixtureEntry> entries;
  for (int i = 0; i < kPages; ++i) {
    ids.push_back(unsigned(10 + i));
    entries.push_back({"Doc_0/Pages/Page_" + std::to_string(i) + "/Content.xml",
                       ofdkit_test::OFDPart("Page", "<ofd:Template TemplateID=\"2\"/>")});
  }
  entries.push_back({"Doc_0/Tpl.xml", ofdkit_test::OFDPart("Page", "<ofd:Content><ofd:Layer ID=\"3\">" + blocks +
                                                                       "</ofd:Layer></ofd:Content>")});
  entries.push_back({"OFD.xml", OFDXml("<ofd:DocRoot>Doc_0/Document.xml</ofd:DocRoot>")});
  entries.push_back({"Doc_0/Document.xml",
                     DocumentXml("<ofd:CommonData><ofd:MaxUnitID>5000</ofd:MaxUnitID>"
                                 "<ofd:TemplatePage ID=\"2\" BaseLoc=\"Tpl.xml\"/></ofd:CommonData>" +
                                 PagesXml(ids))});
  for (int round = 0; round < 10; ++round) {
    SCOPED_TRACE(round);
    LoadedDocument loaded(entries);
    ASSERT_EQ(loaded.result, 0);
    std::vector<int> objects(kPages, -1);
    std::atomic<int> waiting{kPages};
    std::vector<std::thread> threads;
    for (int t = 0; t < kPages; ++t) {
      threads.emplace_back([&, t] {
        std::unique_ptr<COFD_Page> page(loaded->LoadPage(t));
        waiting.fetch_sub(1);
        while (waiting.load() > 0) std::this_thread::yield();
        if (!page || page->ParseContents() != 1 || page->GetTemplatePageCount() != 1) return;
        COFD_TemplatePage* templatePage = page->GetTemplatePage(0);
        if (!templatePage->IsParsed() || templatePage->GetLayerCount() != 1) return;
        objects[t] = templatePage->GetLayer(0)->GetPageObjectCount();
      });
    }
    for (std::thread& thread : threads) thread.join();
    for (int t = 0; t < kPages; ++t) EXPECT_EQ(objects[t], kBlocks) << "thread " << t;
  }
}
