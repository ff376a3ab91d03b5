#include "ofdkit/document/COFD_Document.h"

#include <cmath>

#include "document/OFD_DocumentInternal.h"
#include "document/OFD_PartClaims.h"
#include "ofdkit/base/CCA_FontMgr.h"
#include "ofdkit/base/CCA_StringConverter.h"
#include "ofdkit/base/ICA_XMLDoc.h"
#include "ofdkit/content/COFD_Actions.h"
#include "ofdkit/content/COFD_ColorSpace.h"
#include "ofdkit/content/COFD_Res.h"
#include "ofdkit/document/COFD_Attachments.h"
#include "ofdkit/document/COFD_Bookmarks.h"
#include "ofdkit/document/COFD_CustomTags.h"
#include "ofdkit/document/COFD_Extensions.h"
#include "ofdkit/document/COFD_Metadata.h"
#include "ofdkit/document/COFD_Outlines.h"
#include "ofdkit/document/COFD_Permissions.h"
#include "ofdkit/document/COFD_VPreferences.h"
#include "ofdkit/document/COFD_Version.h"
#include "ofdkit/foundation/OFD_LocationText.h"
#include "ofdkit/foundation/OFD_TextConversions.h"
#include "ofdkit/package/COFD_Package.h"
#include "foundation/OFD_XMLHelpers.h"
#include "package/OFD_PartIO.h"

namespace {

constexpr unsigned int kLastID = 0xFFFFFFFFu;
constexpr unsigned int kRuntimeIDOffset = 1000000u;

// An ID text clamped into the unsigned 32-bit range: below 0 gives 0, above
// the range its last value.
unsigned int ClampedID(const CCA_String& text) {
  int64_t value = text.GetInteger64();
  if (value <= 0) return 0;
  return value > int64_t(kLastID) ? kLastID : unsigned(value);
}

unsigned int SaturatingAdd(unsigned int value, unsigned int step) {
  return value > kLastID - step ? kLastID : value + step;
}

// The parts that OFD.xml and Document.xml name by themselves are claimed
// before any list is read, so that no list entry takes one of them for its
// own kind.
void ClaimNamedPart(COFD_Document* document, ICA_XMLNode* parent, const char* name, const CCA_String& base,
                    OFD_PartKind kind) {
  ICA_XMLNode* element = parent ? parent->GetElement(name) : nullptr;
  CCA_String text = element ? element->GetText() : CCA_String();
  if (!text.IsEmpty()) OFD_PartClaims::Claim(document, OFD_LocRelativeToFull(base, text), kind);
}

}  // namespace

COFD_Document::COFD_Document()
    : COFD_DOMElement(nullptr),
      COFD_ResourceContainer(1),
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
      m_pWMFontMgr(nullptr),
      m_pAuthorityDoc(nullptr) {
  // Its engine starts only when a font is first measured. Without memory for
  // it every font starts an engine of its own.
  SetFontMgr(new CCA_FontMgr);
}

COFD_Document::~COFD_Document() {
  ClearImageRenderCaches(true);
  if (m_pElement && IsModified()) FlushToPackage();
  // The GRAY and CMYK stock spaces are resources: the colour-space cache owns them.
  delete m_pStockRGBColorSpace.load();
  CCA_Map<void*, int> deleted;
  ReleaseTemplatePages(deleted);
  delete m_pExtensions;
  ReleaseIndexes();
  if (m_pXMLDoc) m_pXMLDoc->Release();
  ReleaseSignatures();
  delete m_pOutlines;
  delete m_pActions;
  delete m_pCustomTags;
  delete m_pPermissions;
  if (m_pAuthorityDoc) m_pAuthorityDoc->Release();
  delete m_pMetadata;
  delete m_pAttachments;
  delete m_pVPreferences;
  delete m_pBookmarks;
  ReleaseHostPages(deleted);
  ReleaseOutTemplates();
  SetLoadedVersion(nullptr);
}

int COFD_Document::LoadDocument(COFD_Package* package, ICA_XMLNode* docBody, int versionIndex) {
  m_pPackage = package;
  m_pDocBody = docBody;
  if (!package || !docBody) return -2;

  OFD_PartClaims::Claim(this, "/OFD.xml", OFD_PARTKIND_PACKAGE);
  ClaimNamedPart(this, docBody, "DocRoot", "/", OFD_PARTKIND_DOCUMENT);
  ClaimNamedPart(this, docBody, "Signatures", "/", OFD_PARTKIND_SIGNATURES);
  m_pVersions = package->GetOFDVersions(docBody);
  if (m_pVersions) {
    LoadVersions();
    if (m_pVersions->GetSize() > 0) {
      COFD_Version* version =
          versionIndex >= 0 && versionIndex < m_pVersions->GetSize() ? (*m_pVersions)[versionIndex] : nullptr;
      SetLoadedVersion(version ? version : GetCurrentVersion());
    }
  }

  CCA_String location;
  if (m_pLoadedVersion) {
    location = m_pLoadedVersion->GetDocRoot();
    if (location.IsEmpty()) return -2;
    package->GetDocLoc(docBody) = location;
  } else {
    ICA_XMLNode* docRoot = docBody->GetElement("DocRoot");
    if (!docRoot) return -2;
    // An empty DocRoot names the package root, which is no part: reading it
    // below records the missing part.
    location = OFD_LocRelativeToFull("/", docRoot->GetText());
    if (location.IsEmpty()) return -2;
  }

  int slash = location.ReverseFind('/');
  if (slash > 0) m_DocDir = location.Left(slash);

  BuildFileIDMap();

  // OFD.xml or a version part named as Document.xml is not read as one.
  if (!OFD_PartClaims::Claim(this, location, OFD_PARTKIND_DOCUMENT)) {
    package->AddErrorCode(OFD_PARSE_PARTMISSING);
    return -2;
  }
  m_pXMLDoc = OFD_ReadPart(package, this, location, OFD_PARTCHECK_MISSING | OFD_PARTCHECK_NAMESPACE).release();
  if (!m_pXMLDoc) return -2;
  m_pElement = m_pXMLDoc->GetRoot();
  ClaimNamedPart(this, m_pElement, "Annotations", m_DocDir, OFD_PARTKIND_ANNOTATIONS);
  ClaimNamedPart(this, m_pElement, "CustomTags", m_DocDir, OFD_PARTKIND_CUSTOMTAGS);
  ClaimNamedPart(this, m_pElement, "Attachments", m_DocDir, OFD_PARTKIND_ATTACHMENTS);
  // The page list claims the pages' content parts as it resolves them.
  LoadPages();

  if (ICA_XMLNode* commonData = GetCommonData()) {
    ICA_XMLNode* maxUnitID = commonData->GetElement("MaxUnitID");
    m_nMaxUnitID = maxUnitID ? ClampedID(maxUnitID->GetText()) : 0;
    m_nLoadedMaxUnitID = m_nMaxUnitID;
    LoadPublicResources();
  }

  LoadMetadata();
  if (m_pMetadata) {
    CCA_WString datum = m_pMetadata->GetCustomData(L"MaxUnitID");
    if (!datum.IsEmpty()) {
      double value = CCA_String(CCA_StringConverter::unicode_to_local(datum)).GetDouble();
      // A counter that cannot hold the value is not in use.
      m_nMetadataNextID = std::isfinite(value) && value >= 0 && value < 4294967296.0 ? unsigned(value) : 0u;
      m_nLoadedMetadataNextID = m_nMetadataNextID;
    }
  }

  LoadTemplatePages();
  // Page IDs raise MaxUnitID after template IDs, in list order, as read.
  for (int i = 0; i < m_Pages.GetSize(); ++i) FixMaxUnitID(m_Pages[i].id);
  LoadAnnotations();
  LoadForms();
  LoadSignatures();
  LoadActions();
  LoadCustomTags();
  LoadOutlines();
  LoadPermissions();
  LoadAttachments();
  LoadVPreferences();
  LoadBookmarks();
  LoadExtensions();

  m_nRunTimeMaxUnitID = SaturatingAdd(m_nMaxUnitID, kRuntimeIDOffset);
  return 0;
}

void COFD_Document::BuildFileIDMap() {
  ICA_Zip* zip = m_pPackage->GetZip();
  if (!zip) return;
  m_FileIDMap.RemoveAll();
  m_FileIDMap.InitHashTable(zip->GetEntryCount());
  m_FileIDMap.SetAt("/OFD.xml", NextFileID());
  if (m_DocDir.IsEmpty()) return;
  // The trailing "/" keeps "/Doc_1" from taking in the parts of "/Doc_10".
  CCA_ObjArrayTemplate<CCA_String> locations;
  m_pPackage->RetrieveAllLocationsForDir(m_DocDir + "/", locations);
  for (int i = 0; i < locations.GetSize(); ++i)
    if (!locations[i].IsEmpty()) m_FileIDMap.SetAt(locations[i], NextFileID());
}

unsigned int COFD_Document::NextFileID() { return GetNextVersionID(); }

ICA_XMLNode* COFD_Document::GetCommonData() const {
  return m_pElement ? m_pElement->GetElement("CommonData") : nullptr;
}

ICA_XMLNode* COFD_Document::GetSignaturesNode() const {
  return m_pDocBody ? m_pDocBody->GetElement("Signatures") : nullptr;
}

void COFD_Document::LoadPublicResources() {
  ICA_XMLNode* commonData = GetCommonData();
  if (!commonData) return;
  // Walks over the children, one for each kind: looking the entries up by
  // their index would scan from the first child each time.
  int children = commonData->CountChildren();
  CCA_ObjMap<CCA_String, int> publicLocations;
  // A file named again is the file read already; a part the document reads as
  // another kind (Document.xml, OFD.xml, a signature list) is no resource file.
  OFD_PartClaims files(this, OFD_PARTKIND_RESOURCE);
  auto addFile = [this, &files](const CCA_String& location) {
    OFD_PartClaims::Result claim = files.Take(OFD_LocRelativeToFull(m_DocDir, location));
    if (claim == OFD_PartClaims::OFD_CLAIM_OTHERKIND) m_pPackage->AddErrorCode(OFD_PARSE_PARTMISSING);
    if (claim != OFD_PartClaims::OFD_CLAIM_NEW) return;
    COFD_Res* res = COFD_Res::Load(this, location);
    if (res && m_ResList.Add(res) < 0) {
      PurgeEntriesOf(res);
      delete res;
    }
  };
  for (int i = 0; i < children; ++i) {
    ICA_XMLNode* entry = commonData->GetChild(i);
    if (!entry || entry->GetTag().Compare("PublicRes") != 0) continue;
    CCA_String location = entry->GetText();
    if (m_bZQTarnel) publicLocations.SetAt(location, 1);
    addFile(location);
  }
  for (int i = 0; i < children; ++i) {
    ICA_XMLNode* entry = commonData->GetChild(i);
    if (!entry || entry->GetTag().Compare("DocumentRes") != 0) continue;
    CCA_String location = entry->GetText();
    // Files of that producer name their document resources like the public
    // ones while the part itself is DocumentRes.xml.
    int named = 0;
    if (m_bZQTarnel && publicLocations.Lookup(location, named)) location = "DocumentRes.xml";
    addFile(location);
  }
}

void COFD_Document::LoadMetadata() {
  if (m_pMetadata || !m_pDocBody) return;
  ICA_XMLNode* docInfo = m_pDocBody->GetElement("DocInfo");
  if (docInfo) m_pMetadata = new COFD_Metadata(docInfo);
}

void COFD_Document::LoadActions() {
  ICA_XMLNode* element = m_pElement ? m_pElement->GetElement("Actions") : nullptr;
  if (!element) return;
  COFD_Actions* actions = new COFD_Actions;
  if (!actions) return;
  actions->Load(this, element);
  delete m_pActions;
  m_pActions = actions;
}

CCA_String COFD_Document::PartLocation(const CCA_String& text) const {
  if (text.IsEmpty() || text[0] == '/') return text;
  return OFD_LocRelativeToFull(m_DocDir, text);
}

void COFD_Document::LoadCustomTags() {
  if (m_pCustomTags || !m_pElement || !m_pPackage) return;
  ICA_XMLNode* element = m_pElement->GetElement("CustomTags");
  if (!element) return;
  CCA_String location = PartLocation(element->GetText());
  // Only a part that parses gets an index; the index itself reads it later.
  if (location.IsEmpty() || !OFD_PartClaims::Claim(this, location, OFD_PARTKIND_CUSTOMTAGS)) {
    m_pPackage->AddErrorCode(OFD_PARSE_PARTMISSING);
    return;
  }
  if (!OFD_ReadPart(m_pPackage, this, location, OFD_PARTCHECK_MISSING)) return;
  m_pCustomTags = new COFD_CustomTags(this, location);
}

void COFD_Document::LoadAttachments() {
  if (m_pAttachments) return;
  ICA_XMLNode* element = m_pElement ? m_pElement->GetElement("Attachments") : nullptr;
  if (!element && m_pDocBody) element = m_pDocBody->GetElement("Attachment");
  if (element) m_pAttachments = new COFD_Attachments(this, element);
}

void COFD_Document::LoadOutlines() {
  if (m_pOutlines) return;
  if (ICA_XMLNode* element = m_pElement ? m_pElement->GetElement("Outlines") : nullptr)
    m_pOutlines = new COFD_Outlines(this, element);
}

void COFD_Document::LoadPermissions() {
  if (m_pPermissions) return;
  ICA_XMLNode* element = nullptr;
  // A package served from the network may carry its rights in a part of their
  // own; an encrypted one does not.
  if (m_pPackage && m_pPackage->IsNetPackage() && !m_pPackage->GetEncryptList() && !m_pAuthorityDoc)
    m_pAuthorityDoc = OFD_ReadPart(m_pPackage, this, "/Authority", 0).release();
  if (m_pAuthorityDoc) element = m_pAuthorityDoc->GetRoot();
  if (!element && m_pElement) element = m_pElement->GetElement("Permissions");
  if (!element) return;
  m_pPermissions = new COFD_Permissions(element);
  if (m_pPermissions) m_pPermissions->SetDocument(this);
}

void COFD_Document::LoadVPreferences() {
  if (m_pVPreferences) return;
  if (ICA_XMLNode* element = m_pElement ? m_pElement->GetElement("VPreferences") : nullptr)
    m_pVPreferences = new COFD_VPreferences(element, this);
}

void COFD_Document::LoadBookmarks() {
  if (m_pBookmarks) return;
  if (ICA_XMLNode* element = m_pElement ? m_pElement->GetElement("Bookmarks") : nullptr)
    m_pBookmarks = new COFD_Bookmarks(this, element);
}

void COFD_Document::LoadExtensions() {
  if (m_pExtensions) return;
  ICA_XMLNode* element = m_pElement ? m_pElement->GetElement("Extensions") : nullptr;
  if (!element) return;
  COFD_Extensions* extensions = new COFD_Extensions(this, element);
  if (!extensions) return;
  // Read now, so that an Extensions naming a part the package lacks leaves no
  // object (the reading records bit 128) rather than an empty one.
  if (!extensions->IsValid() || !extensions->Load()) {
    delete extensions;
    return;
  }
  m_pExtensions = extensions;
}

void COFD_Document::SetActions(COFD_Actions* actions) {
  if (actions != m_pActions) delete m_pActions;
  m_pActions = actions;
  m_bModified = 1;
}

CCA_String COFD_Document::GetResourceDir(ICA_XMLNode* element) {
  COFD_Res* res = nullptr;
  if (element && m_NodeToResMap.Lookup(element, res) && res) return res->GetResDir();
  return CCA_String();
}

ICA_XMLNode* COFD_Document::GetResource(unsigned int id) const {
  ICA_XMLNode* element = nullptr;
  m_ResourceMap.Lookup(id, element);
  return element;
}

unsigned int COFD_Document::MakeIDForNextIndirectObject() {
  if (m_nMetadataNextID) {
    // A counter behind MaxUnitID would hand out IDs that are taken already.
    if (m_nMetadataNextID < m_nMaxUnitID) m_nMetadataNextID = m_nMaxUnitID;
    if (m_nMetadataNextID == kLastID) return 0;
    return ++m_nMetadataNextID;
  }
  if (m_nMaxUnitID == kLastID) return 0;
  return ++m_nMaxUnitID;
}

unsigned int COFD_Document::MakeRuntimeIDForNextIndirectObject() {
  if (m_nRunTimeMaxUnitID == kLastID) return 0;
  return ++m_nRunTimeMaxUnitID;
}

void COFD_Document::FixMaxUnitID(unsigned int id) {
  if (id > m_nMaxUnitID) m_nMaxUnitID = SaturatingAdd(id, 1);
}

void COFD_Document::AddRevisionLoc(const char* location) {
  if (!location || !*location) return;
  unsigned int id = 0;
  if (!m_FileIDMap.Lookup(location, id)) {
    id = NextFileID();
    m_FileIDMap.SetAt(location, id);
    m_bModified = 1;
  }
  if (m_pLoadedVersion && m_pLoadedVersion->AddFileToMap(location, id)) m_bModified = 1;
}

void COFD_Document::RenameRevisionLoc(const char* oldLocation, const char* newLocation) {
  if (m_pLoadedVersion && oldLocation) m_pLoadedVersion->RemoveFileToMap(oldLocation);
  AddRevisionLoc(newLocation);
  m_bModified = 1;
}

void COFD_Document::RemoveRevisionLoc(const char* location) {
  if (!location) return;
  m_FileIDMap.RemoveKey(location);
  if (m_pLoadedVersion) m_pLoadedVersion->RemoveFileToMap(location);
  m_bModified = 1;
}

void COFD_Document::SetSaveOptimize(int flag) {
  m_bSaveOptimize = flag;
  if (!flag || !m_pPackage) return;
  CCA_String version = CCA_StringConverter::unicode_to_local(m_pPackage->GetVersion());
  if (!OFD_IsCorrectVersion("1.1", version)) m_pPackage->SetVersion(L"1.1");
}

void COFD_Document::LoadVersions() {
  if (!m_pVersions) return;
  // An earlier document of the DocBody read them already; this one only
  // learns what their parts are.
  if (m_pVersions->GetSize() > 0) {
    for (int i = 0; i < m_pVersions->GetSize(); ++i) {
      COFD_Version* version = (*m_pVersions)[i];
      if (!version) continue;
      OFD_PartClaims::Claim(this, version->GetBaseLoc(), OFD_PARTKIND_VERSION);
      OFD_PartClaims::Claim(this, version->GetDocRoot(), OFD_PARTKIND_DOCUMENT);
    }
    return;
  }
  ICA_XMLNode* list = m_pDocBody ? m_pDocBody->GetElement("Versions") : nullptr;
  if (!list) return;
  int count = list->CountElements("Version");
  int children = list->CountChildren();
  // Each DocVersion part is read once. An entry naming a part read already,
  // or a part of another kind (OFD.xml, Document.xml), is no version: left
  // out of the list, it cannot have RemoveVersion delete what it names. Its
  // Index still counts, so that new versions take names of their own.
  OFD_PartClaims parts(this, OFD_PARTKIND_VERSION);
  for (int i = 0; i < children; ++i) {
    ICA_XMLNode* element = list->GetChild(i);
    if (!element || element->GetTag().Compare("Version") != 0) continue;
    COFD_Version* version = new COFD_Version(this, element);
    if (!version) break;
    int index = version->GetIndex();
    int raised = index > 1 ? index : 1;
    if (raised > m_pVersions->GetMaxIndex()) m_pVersions->SetMaxIndex(raised);
    CCA_String baseLoc = version->GetBaseLoc();
    if (!baseLoc.IsEmpty() && parts.Take(baseLoc) != OFD_PartClaims::OFD_CLAIM_NEW) {
      m_pPackage->AddErrorCode(OFD_PARSE_PARTMISSING);
      delete version;
      continue;
    }
    version->Load(this);
    OFD_PartClaims::Claim(this, version->GetDocRoot(), OFD_PARTKIND_DOCUMENT);
    if (m_pVersions->Add(version) < 0) {
      delete version;
      break;
    }
    if (version->GetMaxRecordID() > m_pVersions->GetMaxFileID()) m_pVersions->SetMaxFileID(version->GetMaxRecordID());
  }
  if (count - 1 > m_pVersions->GetMaxIndex()) m_pVersions->SetMaxIndex(count - 1);
}

int COFD_Document::GetVersionCount() const { return m_pVersions ? m_pVersions->GetSize() : 0; }

COFD_Version* COFD_Document::GetVersion(int index) const {
  return m_pVersions && index >= 0 && index < m_pVersions->GetSize() ? (*m_pVersions)[index] : nullptr;
}

COFD_Version* COFD_Document::GetVersionByID(unsigned int id) const {
  for (int i = 0; i < GetVersionCount(); ++i) {
    COFD_Version* version = (*m_pVersions)[i];
    if (version && version->GetVersionID() == id) return version;
  }
  return nullptr;
}

int COFD_Document::GetVersionNum(COFD_Version* version) const {
  if (!version) return -1;
  for (int i = 0; i < GetVersionCount(); ++i)
    if ((*m_pVersions)[i] == version) return i;
  return -1;
}

COFD_Version* COFD_Document::GetCurrentVersion() const {
  for (int i = 0; i < GetVersionCount(); ++i) {
    COFD_Version* version = (*m_pVersions)[i];
    if (version && version->IsCurrent()) return version;
  }
  return GetVersionCount() > 0 ? (*m_pVersions)[0] : nullptr;
}

void COFD_Document::SetCurrentVersion(COFD_Version* version) {
  for (int i = 0; i < GetVersionCount(); ++i)
    if ((*m_pVersions)[i]) (*m_pVersions)[i]->SetCurrent(0);
  if (version) version->SetCurrent(1);
}

COFD_Document* COFD_Document::LoadDocumentWithVersion(int index) const {
  COFD_Document* document = new COFD_Document;
  if (!document) return nullptr;
  document->SetZQTarnel(m_bZQTarnel);
  if (document->LoadDocument(m_pPackage, m_pDocBody, index) != 0) {
    delete document;
    return nullptr;
  }
  return document;
}

unsigned int COFD_Document::GetNextVersionID() { return m_pVersions ? m_pVersions->NextFileID() : 0; }

CCA_ObjMap<CCA_String, unsigned int>& COFD_Document::GetFileIDMap() {
  return m_pLoadedVersion ? m_pLoadedVersion->GetFileMap() : m_FileIDMap;
}

int COFD_Document::IsLoadedOriginalVersion() const {
  return !m_pLoadedVersion || m_pLoadedVersion->GetIndex() == 0 ? 1 : 0;
}

int COFD_Document::IsOriginalVersion(COFD_Version* version) const {
  return version && version->GetIndex() == 0 ? 1 : 0;
}

COFD_ColorSpace* COFD_Document::GetStockCS(OFD_ColorSpaceType type) {
  std::atomic<COFD_ColorSpace*>* slot = type == OFD_COLORSPACE_GRAY   ? &m_pStockGrayColorSpace
                                        : type == OFD_COLORSPACE_RGB  ? &m_pStockRGBColorSpace
                                        : type == OFD_COLORSPACE_CMYK ? &m_pStockCMYKColorSpace
                                                                      : nullptr;
  if (!slot) return nullptr;
  // Colours of several threads ask at once: a set slot is read without the
  // lock, an empty one is filled once under it.
  if (COFD_ColorSpace* space = slot->load(std::memory_order_acquire)) return space;
  CCA_MutexLock lock(&m_StockColorSpaceLock);
  if (COFD_ColorSpace* space = slot->load(std::memory_order_relaxed)) return space;
  COFD_ColorSpace* space = nullptr;
  if (type == OFD_COLORSPACE_RGB) {
    space = COFD_ColorSpace::Create(type);
  } else if ((space = COFD_ColorSpace::Create(this, 0)) != nullptr) {
    space->SetCSType(type);
  }
  slot->store(space, std::memory_order_release);
  return space;
}

void COFD_Document::ForgetStockCS(const COFD_ColorSpace* space) {
  CCA_MutexLock lock(&m_StockColorSpaceLock);
  if (m_pStockGrayColorSpace.load() == space) m_pStockGrayColorSpace.store(nullptr);
  if (m_pStockCMYKColorSpace.load() == space) m_pStockCMYKColorSpace.store(nullptr);
}
