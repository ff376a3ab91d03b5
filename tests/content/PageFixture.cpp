#include "PageFixture.h"

#include <cstdio>

namespace page_test {

namespace {

std::string OFDXml(const std::string& version) {
  return ofdkit_test::OFDPart("OFD", "<ofd:DocBody><ofd:DocRoot>Doc_0/Document.xml</ofd:DocRoot></ofd:DocBody>",
                              " DocType=\"OFD\" Version=\"" + version + "\"");
}

std::string Number(float value) {
  char text[32];
  std::snprintf(text, sizeof text, "%g", double(value));
  return text;
}

std::string Box(const CCA_GRect& box) {
  return Number(box.left) + " " + Number(box.top) + " " + Number(box.right - box.left) + " " +
         Number(box.bottom - box.top);
}

std::string Geometry(const COFD_Page& page) {
  return "physical " + Box(page.GetPhysicalBox()) + ", application " + Box(page.GetAppBox()) + ", crop " +
         Box(page.GetCropBox()) + ", rotate " + std::to_string(page.GetPageRotation()) + ", size " +
         Number(page.GetPageWidth()) + " x " + Number(page.GetPageHeight());
}

// A page's element, stage one with its result, then the content XML read.
template <class Page>
std::string DumpPage(COFD_Document* document, ICA_XMLNode* element) {
  std::string out = "ID " + element->GetAttrValue("ID").ToStdString() + ", BaseLoc " +
                    element->GetAttrValue("BaseLoc").ToStdString() + "\n";
  Page page;
  int result = page.LoadPage(document, element);
  out += "  stage one: " + std::to_string(result) + ", " + Geometry(page) + "\n";
  page.EnsurePageXMLLoaded();
  out += page.Root() ? "  content XML: " + Geometry(page) + "\n" : "  content XML: none\n";
  return out;
}

class TestTemplatePage : public COFD_TemplatePage {
public:
  using COFD_TemplatePage::EnsurePageXMLLoaded;
  ICA_XMLNode* Root() const { return m_pElement; }
};

}  // namespace

std::string DocumentXml(const std::string& commonData, const std::string& pages) {
  return ofdkit_test::OFDPart("Document", "<ofd:CommonData><ofd:MaxUnitID>50</ofd:MaxUnitID>" + commonData +
                                              "</ofd:CommonData><ofd:Pages>" + pages + "</ofd:Pages>");
}

std::string PageArea(const std::string& box) {
  return "<ofd:PageArea><ofd:PhysicalBox>" + box + "</ofd:PhysicalBox></ofd:PageArea>";
}

std::vector<ofdkit_test::ZipFixtureEntry> OnePage(const std::string& content, const std::string& commonData,
                                                  const std::string& version) {
  return {{"OFD.xml", OFDXml(version)},
          {"Doc_0/Document.xml", DocumentXml(commonData, "<ofd:Page ID=\"1\" BaseLoc=\"Pages/Page_0/Content.xml\"/>")},
          {"Doc_0/Pages/Page_0/Content.xml", content}};
}

std::string DumpPages(COFD_Package& package) {
  std::string out;
  for (int d = 0; d < package.GetDocumentCount(); ++d) {
    TestDocument document;
    int result = document.LoadDocument(&package, package.GetDocument(d), -1);
    out += "document " + std::to_string(d) + ": " + std::to_string(result) + ", " +
           std::to_string(document.GetPageCount()) + " pages, " + std::to_string(document.GetTemplateCount()) +
           " templates\n";
    for (int i = 0; i < document.GetPageCount(); ++i)
      out += "page " + std::to_string(i) + ": " + DumpPage<TestPage>(&document, document.GetPage(i));
    ICA_XMLNode* commonData = document.GetCommonData();
    for (int i = 0; commonData && i < commonData->CountElements("TemplatePage"); ++i)
      out += "template " + std::to_string(i) + ": " +
             DumpPage<TestTemplatePage>(&document, commonData->GetElement("TemplatePage", i));
  }
  out += "error bits " + std::to_string(package.GetErrorCode()) + "\n";
  return out;
}

}  // namespace page_test
