// Template digests through a stand-in for the host's MD5 hook: filled once
// the hook is there, the digest of the content part and, for a parsed
// template, of the image files its layers name; lookups by digest.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "DocumentFixture.h"
#include "ofdkit/content/COFD_TemplatePage.h"
#include "ofdkit/document/COFD_Document.h"
#include "support/DocumentPackageFixture.h"
#include "support/TestMD5.h"

using doc_test::DocumentXml;
using doc_test::OFDXml;
using doc_test::ResXml;
using ofdkit_test::OFDPart;
using ofdkit_test::TestMD5;

namespace {

// Sets the process-wide hook for the length of a test.
struct DigestHook {
  explicit DigestHook(OFD_MD5DigestFunc func) { COFD_ResourceContainer::SetMD5DigestFunc(func); }
  ~DigestHook() { COFD_ResourceContainer::SetMD5DigestFunc(nullptr); }
};

CCA_String MD5Of(const std::string& bytes) {
  std::vector<unsigned char> copy(bytes.begin(), bytes.end());
  return TestMD5(copy.data(), int(copy.size()));
}

// One content text for every template: an image named through the
// template's own page resources, so that equal bytes may show other images.
const std::string kTemplateContent =
    OFDPart("Page",
            "<ofd:PageRes>PageRes.xml</ofd:PageRes><ofd:Content><ofd:Layer ID=\"90\">"
            "<ofd:ImageObject ID=\"91\" Boundary=\"0 0 10 10\" CTM=\"10 0 0 10 0 0\" ResourceID=\"70\"/>"
            "</ofd:Layer></ofd:Content>");
const std::string kPageRes =
    ResXml("<ofd:MultiMedias><ofd:MultiMedia ID=\"70\" Type=\"Image\"><ofd:MediaFile>img.png</ofd:MediaFile>"
           "</ofd:MultiMedia></ofd:MultiMedias>");

// Templates 60 and 62 show the same image, 61 another one; 63 has content
// of its own.
std::vector<ofdkit_test::ZipFixtureEntry> TemplatesPackage() {
  std::vector<ofdkit_test::ZipFixtureEntry> entries = {
      {"OFD.xml", OFDXml("<ofd:DocRoot>Doc_0/Document.xml</ofd:DocRoot>")},
      {"Doc_0/Document.xml",
       DocumentXml("<ofd:CommonData><ofd:MaxUnitID>100</ofd:MaxUnitID>"
                   "<ofd:TemplatePage ID=\"60\" BaseLoc=\"Tpls/Tpl_0/Content.xml\"/>"
                   "<ofd:TemplatePage ID=\"61\" BaseLoc=\"Tpls/Tpl_1/Content.xml\"/>"
                   "<ofd:TemplatePage ID=\"62\" BaseLoc=\"Tpls/Tpl_2/Content.xml\"/>"
                   "<ofd:TemplatePage ID=\"63\" BaseLoc=\"Tpls/Tpl_3/Content.xml\"/>"
                   "</ofd:CommonData>" +
                   doc_test::PagesXml({1}))},
      {"Doc_0/Pages/Page_0/Content.xml", OFDPart("Page", "<ofd:Content/>")},
      {"Doc_0/Tpls/Tpl_3/Content.xml", OFDPart("Page", "<ofd:Content/>")},
  };
  for (int i = 0; i < 3; ++i) {
    const std::string folder = "Doc_0/Tpls/Tpl_" + std::to_string(i) + "/";
    entries.push_back({folder + "Content.xml", kTemplateContent});
    entries.push_back({folder + "PageRes.xml", kPageRes});
    entries.push_back({folder + "Res/img.png", i == 1 ? "other image" : "image"});
  }
  return entries;
}

}  // namespace

TEST(TemplateDigests, FilledOnlyOnceTheHookIsThere) {
  doc_test::LoadedDocument loaded(TemplatesPackage());
  ASSERT_EQ(loaded.result, 0);
  const CCA_String content = MD5Of(kTemplateContent);
  {
    DigestHook none(nullptr);
    loaded->InitTemplatesMD5();
    EXPECT_EQ(loaded->MakeTemplatePageDigest(loaded->GetTemplate(0)), "");
  }
  EXPECT_EQ(loaded->GetTemplateIDbyMD5(content), 0u);
  DigestHook hook(&TestMD5);
  loaded->InitTemplatesMD5();
  // Unparsed templates count their content alone, so equal bytes match.
  const unsigned int found = loaded->GetTemplateIDbyMD5(content);
  EXPECT_TRUE(found == 60 || found == 61 || found == 62) << found;
  EXPECT_EQ(loaded->GetTemplateIDbyMD5(MD5Of(OFDPart("Page", "<ofd:Content/>"))), 63u);
  EXPECT_EQ(loaded->GetTemplateIDbyMD5("0123456789abcdef0123456789abcdef"), 0u);
  // Case counts: the digest text is compared as it is.
  CCA_String upper = content;
  upper.MakeUpper();
  EXPECT_EQ(loaded->GetTemplateIDbyMD5(upper), 0u);
}

TEST(TemplateDigests, ParsedTemplatesAddTheirImages) {
  DigestHook hook(&TestMD5);
  doc_test::LoadedDocument loaded(TemplatesPackage());
  ASSERT_EQ(loaded.result, 0);
  COFD_TemplatePage* templates[3];
  for (int i = 0; i < 3; ++i) {
    templates[i] = loaded->GetTemplate(i);
    ASSERT_NE(templates[i], nullptr);
    EXPECT_EQ(loaded->MakeTemplatePageDigest(templates[i]), MD5Of(kTemplateContent)) << i;
    ASSERT_EQ(templates[i]->ParseContents(), 1);
  }
  const CCA_String first = loaded->MakeTemplatePageDigest(templates[0]);
  EXPECT_EQ(first, MD5Of(kTemplateContent) + MD5Of("image"));
  EXPECT_EQ(loaded->MakeTemplatePageDigest(templates[2]), first);
  EXPECT_EQ(loaded->MakeTemplatePageDigest(templates[1]), MD5Of(kTemplateContent) + MD5Of("other image"));
  EXPECT_EQ(loaded->MakeTemplatePageDigest(nullptr), "");
}

TEST(TemplateDigests, EntriesAreReplacedAndLeaveWithTheirTemplate) {
  DigestHook hook(&TestMD5);
  doc_test::LoadedDocument loaded(TemplatesPackage());
  ASSERT_EQ(loaded.result, 0);
  loaded->InitTemplatesMD5();
  const CCA_String empty = MD5Of(OFDPart("Page", "<ofd:Content/>"));
  ASSERT_EQ(loaded->GetTemplateIDbyMD5(empty), 63u);
  loaded->AddTemplateMD5(63, "replaced");
  EXPECT_EQ(loaded->GetTemplateIDbyMD5(empty), 0u);
  EXPECT_EQ(loaded->GetTemplateIDbyMD5("replaced"), 63u);
  loaded->AddTemplateMD5(61, "other");
  EXPECT_EQ(loaded->GetTemplateIDbyMD5("other"), 61u);
  // Merging must not point a page at a template that is gone.
  loaded->RemoveTemplate(loaded->GetTemplateByID(63));
  EXPECT_EQ(loaded->GetTemplateIDbyMD5("replaced"), 0u);
  EXPECT_EQ(loaded->GetTemplateIDbyMD5("other"), 61u);
  // Filled once: a second call does not bring removed or replaced entries back.
  loaded->InitTemplatesMD5();
  EXPECT_EQ(loaded->GetTemplateIDbyMD5("other"), 61u);
}
