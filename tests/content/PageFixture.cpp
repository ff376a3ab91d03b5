/*
 * Builds small OFD packages from XML strings and turns loaded packages into text for golden
 * comparison. The dump goes from package to document to page: a page is loaded from its element,
 * its geometry is printed, its content XML is read and the geometry is printed again, so a
 * difference between the two stages shows up. Only then is the content parsed and its templates,
 * resources, actions and objects are listed. The pages of a document are dumped before its
 * templates, and that order matters because both work on the same document.
 */
#include "PageFixture.h"

#include <cstdio>
#include <map>

#include "ContentFixture.h"
#include "ofdkit/content/COFD_Actions.h"
#include "ofdkit/content/COFD_Res.h"

namespace page_test {

namespace {

std::string OFDXml(const std::string& version) {
  return ofdkit_test::OFDPart("OFD", "<ofd:DocBody><ofd:DocRoot>Doc_0/Document.xml</ofd:DocRoot></ofd:DocBody>",
                              " DocType=\"OFD\" Version=\"" + version + "\"");
}

// Six significant digits without trailing zeros keep float noise out of the golden text: 210 gives
// "210" and 0.1f gives "0.1".
std::string Number(float value) {
  char text[32];
  std::snprintf(text, sizeof text, "%g", double(value));
  return text;
}

// The rectangle holds edges, so the size is a difference: edges 5 5 15 15 print as "5 5 10 10",
// the order the XML uses.
std::string Box(const CCA_GRect& box) {
  return Number(box.left) + " " + Number(box.top) + " " + Number(box.right - box.left) + " " +
         Number(box.bottom - box.top);
}

std::string Geometry(const COFD_Page& page) {
  return "physical " + Box(page.GetPhysicalBox()) + ", application " + Box(page.GetAppBox()) + ", crop " +
         Box(page.GetCropBox()) + ", rotate " + std::to_string(page.GetPageRotation()) + ", size " +
         Number(page.GetPageWidth()) + " x " + Number(page.GetPageHeight());
}

// What parsing gives a page: the result, the templates it uses with their
// z-orders, its own resource files with the IDs they index, its actions and
// its layers with their objects, then what each path object draws.
std::string DumpContent(COFD_Page* page) {
  // Parsing has to come first, since the lists printed below are read from the page in the state
  // parsing leaves it.
  std::string out = "  parsed: " + std::to_string(page->ParseContents()) + "\n  templates:";
  for (int i = 0; i < page->GetTemplatePageCount(); ++i)
    out += " " + std::to_string(page->GetTemplatePage(i)->GetTemplateID()) + "/" +
           std::to_string(page->GetTemplateZOrder(i));
  out += "\n  page resources:";
  for (int i = 0; i < page->GetResDocCount(); ++i) out += " " + page->GetResDoc(i)->GetResLoc().ToStdString();
  // Collecting into a map sorts the entries by ID, so the text does not depend on the order in
  // which the page hands them out.
  std::map<unsigned int, std::string> own;
  // GetNextResource moves the position forward itself, which is why the loop has no step; a null
  // position ends it.
  for (__CA_POSITION* position = page->GetFirstResourcePosition(); position;) {
    unsigned int id = 0;
    ICA_XMLNode* element = nullptr;
    page->GetNextResource(position, id, element);
    own[id] = page->GetResourceDir(element).ToStdString();
  }
  for (const auto& entry : own) out += ", " + std::to_string(entry.first) + " in " + entry.second;
  out += "\n  actions:";
  // The null check sits in the loop condition, so a page without actions prints an empty list.
  for (int i = 0; page->GetActions() && i < page->GetActions()->GetActionCount(); ++i)
    out += " " + std::to_string(page->GetActions()->GetAction(i)->GetType());
  out += "\n";
  std::string layers = content_test::Outline(page);
  for (size_t start = 0; start < layers.size();) {
    size_t end = layers.find('\n', start);
    out += "  " + layers.substr(start, end - start) + "\n";
    start = end + 1;
  }
  for (const std::string& path : content_test::PathTokensOf(page)) out += "  PATH " + path + "\n";
  for (const std::string& unit : content_test::UnitTokensOf(page)) out += "  UNIT " + unit + "\n";
  return out;
}

// A page's element, stage one with its result, the content XML read, then
// what parsing gives `parsed`: the page itself when null.
template <class Page>
std::string DumpPage(COFD_Document* document, ICA_XMLNode* element, COFD_Page* parsed = nullptr) {
  std::string out = "ID " + element->GetAttrValue("ID").ToStdString() + ", BaseLoc " +
                    element->GetAttrValue("BaseLoc").ToStdString() + "\n";
  // This fresh object shows the two loading stages even when another page is given for parsing, so
  // the stages are not affected by what was done to that other page.
  Page page;
  int result = page.LoadPage(document, element);
  out += "  stage one: " + std::to_string(result) + ", " + Geometry(page) + "\n";
  page.EnsurePageXMLLoaded();
  out += page.Root() ? "  content XML: " + Geometry(page) + "\n" : "  content XML: none\n";
  // Parsing is left out when stage one returned 0; the dump then ends with the content XML line.
  if (result) out += DumpContent(parsed ? parsed : &page);
  return out;
}

// Opens the same two members for templates that TestPage opens for pages, so DumpPage can be
// instantiated with either.
class TestTemplatePage : public COFD_TemplatePage {
public:
  using COFD_TemplatePage::EnsurePageXMLLoaded;
  ICA_XMLNode* Root() const { return m_pElement; }
};

}  // namespace

// Both arguments are inserted as markup, not escaped, so callers pass complete elements with the
// ofd prefix.
std::string DocumentXml(const std::string& commonData, const std::string& pages) {
  return ofdkit_test::OFDPart("Document", "<ofd:CommonData><ofd:MaxUnitID>50</ofd:MaxUnitID>" + commonData +
                                              "</ofd:CommonData><ofd:Pages>" + pages + "</ofd:Pages>");
}

std::string PageArea(const std::string& box) {
  return "<ofd:PageArea><ofd:PhysicalBox>" + box + "</ofd:PhysicalBox></ofd:PageArea>";
}

std::vector<ofdkit_test::ZipFixtureEntry> OnePage(const std::string& content, const std::string& commonData,
                                                  const std::string& version) {
  // BaseLoc is relative to the document's folder: Pages/Page_0/Content.xml under Doc_0 is the
  // third entry's name.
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
    // The element at index i is paired with the template the document holds at the same index.
    // Without CommonData the loop does not run.
    ICA_XMLNode* commonData = document.GetCommonData();
    // Templates are parsed as the document holds them, with the lists the
    // pages' parsing left them.
    for (int i = 0; commonData && i < commonData->CountElements("TemplatePage"); ++i)
      out += "template " + std::to_string(i) + ": " +
             DumpPage<TestTemplatePage>(&document, commonData->GetElement("TemplatePage", i),
                                        document.GetTemplate(i));
  }
  // Read last, so that errors raised while loading and parsing are included.
  out += "error bits " + std::to_string(package.GetErrorCode()) + "\n";
  return out;
}

}  // namespace page_test
