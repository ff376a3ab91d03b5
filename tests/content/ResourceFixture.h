#ifndef OFDKIT_TESTS_CONTENT_RESOURCEFIXTURE_H
#define OFDKIT_TESTS_CONTENT_RESOURCEFIXTURE_H

#include <memory>
#include <string>
#include <vector>

#include "ofdkit/content/COFD_Color.h"
#include "ofdkit/content/COFD_ColorSpace.h"
#include "ofdkit/content/COFD_DrawParam.h"
#include "ofdkit/content/COFD_Res.h"
#include "ofdkit/document/COFD_Document.h"
#include "support/DocumentPackageFixture.h"

namespace res_test {

using ofdkit_test::ZipFixtureEntry;

// A document exposing its resource lookups and files.
class TestDocument : public COFD_Document {
public:
  using COFD_Document::GetResource;
  using COFD_Document::GetResourceDir;
  using COFD_Document::IsResourcesModified;
  CCA_ArrayTemplate<COFD_Res*>& Files() { return m_ResList; }
};

using LoadedDocument = ofdkit_test::LoadedDocumentOf<TestDocument>;

// A resource file: root Res with BaseLoc="Res" holding the body.
std::string ResXml(const std::string& body);

// A one-document package whose CommonData (MaxUnitID 100, then the extra
// children) names Doc_0/PublicRes.xml and Doc_0/DocumentRes.xml with these
// bodies; an empty body names no file.
std::vector<ZipFixtureEntry> ResourcePackage(const std::string& publicBody, const std::string& documentBody,
                                             const std::string& commonExtra = "");

// One parsed element, owned by its own XML document.
class Element {
public:
  explicit Element(const std::string& xml);
  ~Element();
  Element(const Element&) = delete;
  Element& operator=(const Element&) = delete;
  ICA_XMLNode* get() const;

private:
  ofdkit_test::XMLDocPtr m_Doc;
};

// A new colour read from the element the XML gives, with the fallback space.
std::unique_ptr<COFD_Color> ReadColor(COFD_ResourceContainer* container, const std::string& xml,
                                      COFD_ColorSpace* fallback = nullptr);

// The package's part, parsed; null when it is missing.
ofdkit_test::XMLDocPtr ParsePart(COFD_Package* package, const char* location);

// A document loaded from a package file, with its package.
struct FileDocument {
  std::unique_ptr<COFD_Package> package{new COFD_Package};
  std::unique_ptr<TestDocument> document{new TestDocument};
  int result = 1;
  explicit FileDocument(const std::string& path);
  TestDocument* operator->() { return document.get(); }
};

}  // namespace res_test

#endif
