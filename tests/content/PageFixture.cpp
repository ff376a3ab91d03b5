#include "PageFixture.h"

namespace page_test {

std::string OFDXml(const std::string& version) {
  return std::string("<?xml version=\"1.0\" encoding=\"UTF-8\"?><ofd:OFD xmlns:ofd=\"") + kOFDNamespace +
         "\" DocType=\"OFD\" Version=\"" + version +
         "\"><ofd:DocBody><ofd:DocRoot>Doc_0/Document.xml</ofd:DocRoot></ofd:DocBody></ofd:OFD>";
}

std::string DocumentXml(const std::string& commonData, const std::string& pages) {
  return std::string("<?xml version=\"1.0\" encoding=\"UTF-8\"?><ofd:Document xmlns:ofd=\"") + kOFDNamespace +
         "\"><ofd:CommonData><ofd:MaxUnitID>50</ofd:MaxUnitID>" + commonData + "</ofd:CommonData><ofd:Pages>" +
         pages + "</ofd:Pages></ofd:Document>";
}

std::string ContentXml(const std::string& body) {
  return std::string("<?xml version=\"1.0\" encoding=\"UTF-8\"?><ofd:Page xmlns:ofd=\"") + kOFDNamespace + "\">" +
         body + "</ofd:Page>";
}

std::string PageArea(const std::string& box) {
  return "<ofd:PageArea><ofd:PhysicalBox>" + box + "</ofd:PhysicalBox></ofd:PageArea>";
}

std::vector<ofdkit_test::ZipFixtureEntry> OnePage(const std::string& content, const std::string& commonData,
                                                  const std::string& version) {
  return {{"OFD.xml", OFDXml(version)},
          {"Doc_0/Document.xml",
           DocumentXml(commonData, "<ofd:Page ID=\"1\" BaseLoc=\"Pages/Page_0/Content.xml\"/>")},
          {"Doc_0/Pages/Page_0/Content.xml", content}};
}

}  // namespace page_test
