#ifndef OFDKIT_TESTS_SUPPORT_DOCUMENTPACKAGEFIXTURE_H
#define OFDKIT_TESTS_SUPPORT_DOCUMENTPACKAGEFIXTURE_H

#include <memory>
#include <string>
#include <vector>

#include "base/core/CA_ReleasePtr.h"
#include "ofdkit/base/ICA_XMLDoc.h"
#include "ofdkit/document/COFD_Document.h"
#include "support/PackageFixture.h"

class ICA_XMLDoc;

namespace ofdkit_test {

using XMLDocPtr = CA_ReleasePtr<ICA_XMLDoc>;

// "/OFD.xml" with one DocBody: DocRoot Doc_0/Document.xml and the given further children.
std::string OneDocOFDXml(const std::string& docBodyChildren = "");
// A part whose root element carries the OFD namespace (or the given one) with prefix "ofd".
std::string OFDPart(const std::string& rootName, const std::string& children, const std::string& attributes = "",
                    const std::string& uri = kOFDNamespace);
// Document.xml in /Doc_0 with the given children after a CommonData holding MaxUnitID.
std::string DocumentWith(const std::string& children);

// Loads the first DocBody of the opened package into the document directly,
// so that documents without pages stay; 1 when the package did not open.
int LoadFirstDocBody(OpenedPackage& opened, COFD_Document* document, int versionIndex, int zqTarnel);

// A package opened from the entries with its first DocBody loaded into a
// document of the given class (a subclass exposing what a test looks into).
template <class Document>
struct LoadedDocumentOf {
  OpenedPackage opened;
  std::unique_ptr<Document> document{new Document};
  int result;

  explicit LoadedDocumentOf(const std::vector<ZipFixtureEntry>& entries, int versionIndex = -1, int zqTarnel = 0)
      : opened(entries), result(LoadFirstDocBody(opened, document.get(), versionIndex, zqTarnel)) {}
  Document* get() { return document.get(); }
  Document* operator->() { return document.get(); }
  COFD_Package* package() { return opened.package.get(); }
  int ErrorBits() { return opened->GetErrorCode(); }
  // The part as stored, parsed; null when it is missing.
  XMLDocPtr ParsePart(const char* location) { return XMLDocPtr(opened->LoadXMLDoc(nullptr, location, 1)); }
};
using LoadedOFDDocument = LoadedDocumentOf<COFD_Document>;

}  // namespace ofdkit_test

#endif
