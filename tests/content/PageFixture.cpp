#include "PageFixture.h"

namespace page_test {

namespace {

std::string OFDXml(const std::string& version) {
  return ofdkit_test::OFDPart("OFD", "<ofd:DocBody><ofd:DocRoot>Doc_0/Document.xml</ofd:DocRoot></ofd:DocBody>",
                              " DocType=\"OFD\" Version=\"" + version + "\"");
}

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

}  // namespace page_test
