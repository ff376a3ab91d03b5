#include "ofdkit/document/COFD_Document.h"

#include "ofdkit/base/ICA_XMLDoc.h"
#include "ofdkit/document/COFD_Version.h"

COFD_Document::COFD_Document()
    : COFD_DOMElement(nullptr),
      m_pPackage(nullptr),
      m_pDocBody(nullptr),
      m_pXMLDoc(nullptr),
      m_nMaxUnitID(1),
      m_nLoadedMaxUnitID(1),
      m_nRunTimeMaxUnitID(1000001),
      m_nMetadataNextID(0),
      m_nLoadedMetadataNextID(0),
      m_bCertificate(0),
      m_pVersions(nullptr),
      m_pLoadedVersion(nullptr),
      m_bAutoAddVersion(0),
      m_nImageCacheSize(0),
      m_nImageCacheMaxSize(524288000),
      m_nImageCacheLimit(4194304),
      m_pSignatures(nullptr),
      m_pOutlines(nullptr),
      m_pCustomTags(nullptr),
      m_pAnnotations(nullptr),
      m_pRuntimeAnnotations(nullptr),
      m_pForms(nullptr),
      m_pActions(nullptr),
      m_pPermissions(nullptr),
      m_pMetadata(nullptr),
      m_pAttachments(nullptr),
      m_pVPreferences(nullptr),
      m_pBookmarks(nullptr),
      m_pExtensions(nullptr),
      m_bTemplateDigestsReady(0),
      m_pStockGrayColorSpace(nullptr),
      m_pStockRGBColorSpace(nullptr),
      m_pStockCMYKColorSpace(nullptr),
      m_bModified(0),
      m_bZQTarnel(0),
      m_bSaveOptimize(0),
      m_bReduceEntry(0),
      m_pWMFontMgr(nullptr) {}

COFD_Document::~COFD_Document() {
  if (m_pXMLDoc) m_pXMLDoc->Release();
}

int COFD_Document::LoadDocument(COFD_Package* package, ICA_XMLNode* docBody, int versionIndex) {
  // Reading Document.xml and the parts it names belongs to the document layer,
  // which is not built yet: until it is, no document loads.
  return -2;
}

void COFD_Document::AutoAddVersion() {
  // A version is added only when a signature of the document covers the loaded
  // version; the signature list comes with the document layer, and without
  // signatures nothing is added.
}

int COFD_Document::IsLoadedOriginalVersion() const {
  return !m_pLoadedVersion || m_pLoadedVersion->GetIndex() == 0 ? 1 : 0;
}

CCA_String COFD_Document::MakeVersionLoc(const CCA_String& location, COFD_Version* version) const {
  if (location.IsEmpty()) return location;
  if (!version) {
    if (!m_pLoadedVersion || m_pLoadedVersion->GetIndex() == 0) return location;
    version = m_pLoadedVersion;
  }
  // A location without an extension keeps all of itself as the stem.
  int dot = location.ReverseFind('.');
  CCA_String stem = dot > 0 ? location.Left(dot) : location;
  CCA_String extension = dot > 0 ? location.Mid(dot) : CCA_String();
  int slash = stem.ReverseFind('/');
  CCA_String directory = slash > 0 ? stem.Left(slash + 1) : stem;
  CCA_String name = slash > 0 ? stem.Mid(slash + 1) : CCA_String();
  int index = version->GetIndex();
  int underscore = name.ReverseFind('_');
  if (underscore > 0) {
    if (name.Mid(underscore + 1).GetInteger() == index) return location;
    name = name.Left(underscore);
  }
  CCA_String result = directory + name;
  result.AppendFormat("_%d", index);
  return result + extension;
}
