/*
 * Builds the XML text of one-document OFD packages by plain concatenation and loads the first
 * DocBody of an opened one. OneDocOFDXml and DocumentWith both go through OFDPart, which binds the
 * ofd prefix their children use.
 */
#include "support/DocumentPackageFixture.h"


namespace ofdkit_test {

std::string OFDPart(const std::string& rootName, const std::string& children, const std::string& attributes,
                    const std::string& uri) {
  // Nothing is escaped, and attributes follow a closing quote directly, so a non-empty string must
  // begin with a space.
  return "<?xml version=\"1.0\" encoding=\"UTF-8\"?><ofd:" + rootName + " xmlns:ofd=\"" + uri + "\"" + attributes +
         ">" + children + "</ofd:" + rootName + ">";
}

std::string OneDocOFDXml(const std::string& docBodyChildren) {
  return OFDPart("OFD",
                 "<ofd:DocBody><ofd:DocRoot>Doc_0/Document.xml</ofd:DocRoot>" + docBodyChildren + "</ofd:DocBody>",
                 " DocType=\"OFD\" Version=\"1.0\"");
}

std::string DocumentWith(const std::string& children) {
  return OFDPart("Document", "<ofd:CommonData><ofd:MaxUnitID>100</ofd:MaxUnitID></ofd:CommonData>" + children);
}

int LoadFirstDocBody(OpenedPackage& opened, COFD_Document* document, int versionIndex, int zqTarnel) {
  // The result is tested first, so a package that failed to open is not dereferenced.
  if (opened.result != 0 || !opened->GetXMLDoc()) return 1;
  ICA_XMLNode* docBody = opened->GetXMLDoc()->GetRoot()->GetElement("DocBody");
  document->SetZQTarnel(zqTarnel);
  return document->LoadDocument(opened.package.get(), docBody, versionIndex);
}

}  // namespace ofdkit_test
