#ifndef OFDKIT_TESTS_CONTENT_PAGEFIXTURE_H
#define OFDKIT_TESTS_CONTENT_PAGEFIXTURE_H

#include <memory>
#include <string>
#include <vector>

#include "ofdkit/content/COFD_Page.h"
#include "ofdkit/content/COFD_TemplatePage.h"
#include "ofdkit/document/COFD_Document.h"
#include "support/DocumentPackageFixture.h"

namespace page_test {

using ofdkit_test::kOFDNamespace;

// A Document.xml holding the CommonData children and the Pages children.
std::string DocumentXml(const std::string& commonData, const std::string& pages);
// "<ofd:PageArea><ofd:PhysicalBox>box</ofd:PhysicalBox></ofd:PageArea>".
std::string PageArea(const std::string& box);

// A document exposing the page locations.
class TestDocument : public COFD_Document {
public:
  using COFD_Document::GetPageLoc;
};

// A page exposing the content XML and the page's own box lookup.
class TestPage : public COFD_Page {
public:
  using COFD_Page::EnsurePageXMLLoaded;
  using COFD_Page::GetPageBoxInPage;
  ICA_XMLNode* Root() const { return m_pElement; }
};

using LoadedDocument = ofdkit_test::LoadedDocumentOf<TestDocument>;

// The canonical text of the pages and templates of each document of the
// package, compared with golden files: for each, its element's ID and
// content location, then what stage one gives it, what it holds once its
// content XML is read (boxes as x y width height) and what parsing gives
// (templates in use as ID/z-order, page resources, action kinds, layers as
// "LAYER ID z-order DrawParam" with their objects as "depth tag ID", then
// "PATH" and the tokens of content_test::PathTokens for each path object, or
// "kept" for one kept as read, and "UNIT" with those of
// content_test::UnitTokens for each image, video, SVG and composite object).
std::string DumpPages(COFD_Package& package);

// One page at Doc_0/Pages/Page_0/Content.xml (ID 1) with that content and the
// CommonData children, in a package of that Version.
std::vector<ofdkit_test::ZipFixtureEntry> OnePage(const std::string& content, const std::string& commonData = "",
                                                  const std::string& version = "1.0");

}  // namespace page_test

#endif
