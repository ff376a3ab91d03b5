/*
 * Supplies the resource tests with input: zip entries for small packages built from XML bodies,
 * nodes and colours parsed from strings, and documents loaded from real files. Nodes belong to
 * their parsed document, so an Element or the pointer from ParsePart has to outlive the nodes
 * taken from it.
 */
#include "ResourceFixture.h"

#include "ofdkit/base/CCA_Context.h"
#include "ofdkit/base/CCA_XMLFactory.h"
#include "ofdkit/base/ICA_XMLDoc.h"

namespace res_test {

std::string ResXml(const std::string& body) { return ofdkit_test::OFDPart("Res", body, " BaseLoc=\"Res\""); }

std::vector<ZipFixtureEntry> ResourcePackage(const std::string& publicBody, const std::string& documentBody,
                                             const std::string& commonExtra) {
  std::string common = "<ofd:CommonData><ofd:MaxUnitID>100</ofd:MaxUnitID>" + commonExtra;
  std::vector<ZipFixtureEntry> entries = {{"OFD.xml", ofdkit_test::OneDocOFDXml()}};
  // An empty body leaves out both the part and its reference, so the package names no file it
  // lacks.
  if (!publicBody.empty()) {
    common += "<ofd:PublicRes>PublicRes.xml</ofd:PublicRes>";
    entries.push_back({"Doc_0/PublicRes.xml", ResXml(publicBody)});
  }
  if (!documentBody.empty()) {
    common += "<ofd:DocumentRes>DocumentRes.xml</ofd:DocumentRes>";
    entries.push_back({"Doc_0/DocumentRes.xml", ResXml(documentBody)});
  }
  common += "</ofd:CommonData>";
  entries.push_back({"Doc_0/Document.xml", ofdkit_test::OFDPart("Document", common)});
  return entries;
}

Element::Element(const std::string& xml)
    : m_Doc(CCA_Context::Get()->GetXMLFactory()->ParseXMLDoc(xml.data(), xml.size())) {}

Element::~Element() = default;

// Null when the XML did not parse.
ICA_XMLNode* Element::get() const { return m_Doc ? m_Doc->GetRoot() : nullptr; }

ofdkit_test::XMLDocPtr ParsePart(COFD_Package* package, const char* location) {
  return ofdkit_test::XMLDocPtr(package->LoadXMLDoc(nullptr, location, 1));
}

std::unique_ptr<COFD_Color> ReadColor(COFD_ResourceContainer* container, const std::string& xml,
                                      COFD_ColorSpace* fallback) {
  // The parsed XML goes away on return, while the colour lives on.
  Element element(xml);
  std::unique_ptr<COFD_Color> color(new COFD_Color);
  color->Load(container, element.get(), fallback);
  return color;
}

FileDocument::FileDocument(const std::string& path) {
  // Returning early leaves result at its initial value, so callers check it before using the
  // document.
  if (package->LoadFromFile(path.c_str(), "", 0) != 0 || !package->GetXMLDoc()) return;
  ICA_XMLNode* docBody = package->GetXMLDoc()->GetRoot()->GetElement("DocBody");
  result = document->LoadDocument(package.get(), docBody, -1);
}

}  // namespace res_test
