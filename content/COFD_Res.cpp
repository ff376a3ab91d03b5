#include "ofdkit/content/COFD_Res.h"

#include "document/OFD_DocumentInternal.h"
#include "foundation/OFD_XMLHelpers.h"
#include "ofdkit/base/ICA_StreamReader.h"
#include "ofdkit/base/ICA_XMLDoc.h"
#include "ofdkit/content/COFD_Page.h"
#include "ofdkit/document/COFD_Document.h"
#include "ofdkit/foundation/OFD_LocationText.h"
#include "ofdkit/package/COFD_Package.h"
#include "package/OFD_PartIO.h"

namespace {

constexpr char kRuntimeResLoc[] = "/Runtime/Doc_0/DocumentRes.xml";
constexpr char kRuntimeResDir[] = "/Runtime/Doc_0/Res";

}  // namespace

COFD_Resource::COFD_Resource(OFD_ResourceType type, COFD_ResourceContainer* container, ICA_XMLNode* element)
    : COFD_DOMElement(element),
      m_Type(type),
      m_pContainer(container),
      m_bRuntime(element && element->GetAttrBoolean("Runtime", false) ? 1 : 0) {}

COFD_Res::COFD_Res()
    : m_pRootNode(nullptr), m_pContainer(nullptr), m_pDocument(nullptr), m_pXMLDoc(nullptr), m_bRuntime(0) {}

COFD_Res::~COFD_Res() {
  if (m_pXMLDoc) m_pXMLDoc->Release();
}

COFD_Res* COFD_Res::Load(COFD_ResourceContainer* container, const CCA_String& location) {
  if (!container) return nullptr;
  COFD_Res* res = new COFD_Res;
  if (!res) return nullptr;
  if (!res->LoadRes(container, location)) {
    delete res;
    return nullptr;
  }
  return res;
}

int COFD_Res::IsModified() const { return m_pXMLDoc && m_pXMLDoc->IsModified() ? 1 : 0; }

void COFD_Res::ReadRoot() {
  m_pRootNode = m_pXMLDoc->GetRoot();
  if (!m_pRootNode) return;
  COFD_Package* package = m_pDocument ? m_pDocument->GetPackage() : nullptr;
  if (package && !OFD_IsOFDElement(m_pRootNode))
    package->AddErrorCode(OFD_PARSE_NAMESPACE);
}

int COFD_Res::LoadRes(COFD_ResourceContainer* container, const CCA_String& location) {
  m_pContainer = container;
  m_pDocument = container->GetDocument();
  COFD_Package* package = m_pDocument ? m_pDocument->GetPackage() : nullptr;
  if (!package) return 0;
  // A page's PageRes files are named against the page's folder.
  CCA_String base = container->IsDocumentRes() ? m_pDocument->GetDocDir()
                                               : static_cast<COFD_Page*>(container)->GetPageDir();
  m_ResLoc = OFD_LocRelativeToFull(base, location);
  if (m_ResLoc.IsEmpty()) return 0;
  m_pXMLDoc = OFD_ReadPart(package, m_pDocument, m_ResLoc, OFD_PARTCHECK_MISSING | OFD_PARTCHECK_NAMESPACE).release();
  if (!m_pXMLDoc) return 0;
  m_pRootNode = m_pXMLDoc->GetRoot();
  CCA_String baseLoc = m_pRootNode->GetAttrValue("BaseLoc");
  if (!baseLoc.IsEmpty()) {
    m_ResDir = OFD_LocRelativeToFull(OFD_GetFileDir(m_ResLoc), baseLoc);
  } else {
    int slash = m_ResLoc.ReverseFind('/');
    if (slash > 0) m_ResDir = m_ResLoc.Left(slash);
  }
  container->AddResources(this, m_pRootNode);
  return 1;
}

int COFD_Res::LoadRes(COFD_ResourceContainer* container, ICA_XMLDoc* xmlDoc) {
  m_pContainer = container;
  m_pDocument = container ? container->GetDocument() : nullptr;
  m_pXMLDoc = xmlDoc;
  if (!xmlDoc) {
    if (m_pDocument && m_pDocument->GetPackage()) m_pDocument->GetPackage()->AddErrorCode(OFD_PARSE_PARTMISSING);
    return 0;
  }
  ReadRoot();
  if (!m_pRootNode) return 1;
  m_ResLoc = kRuntimeResLoc;
  m_ResDir = kRuntimeResDir;
  m_bRuntime = 1;
  container->AddResources(this, m_pRootNode);
  return 1;
}

void COFD_Res::AddRes(unsigned int id, ICA_XMLNode* element, const char* groupName) {
  if (!element || !m_pRootNode) return;
  ICA_XMLNode* group = nullptr;
  int count = m_pRootNode->CountElements(groupName);
  if (count > 0) group = m_pRootNode->GetElement(groupName, count - 1);
  if (!group) group = OFD_AppendElement(m_pRootNode, groupName);
  if (!group) return;
  element->SetParent(group);
  if (!element->GetAttrBoolean("Runtime", false)) group->AppendChild(element);
  m_pContainer->AddResource(id, element);
  m_pContainer->AddResources(this, element);
  m_ResourcesMap.SetAt(id, element);
}

CCA_String COFD_Res::AddStream(const char* name, ICA_StreamReader* data, CA_ZIPCompressMethod method) {
  COFD_Package* package = m_pDocument ? m_pDocument->GetPackage() : nullptr;
  if (!package || !name || !data) return CCA_String();
  CCA_String location;
  location.Format("%s/%s", m_ResDir.c_str(), name);
  return package->SetRawStream(m_pDocument, location, data, 1, 0, 0, method);
}

CCA_String COFD_Res::AddStream_AN(const char* prefix, const char* extension, ICA_StreamReader* data,
                                  CA_ZIPCompressMethod method) {
  COFD_Package* package = m_pDocument ? m_pDocument->GetPackage() : nullptr;
  if (!package || !prefix || !extension || !data) return CCA_String();
  unsigned int number = m_bRuntime ? m_pDocument->GetRunTimeMaxUnitID() : m_pDocument->GetMaxUnitID();
  CCA_String location;
  location.Format("%s/%s_%u.%s", m_ResDir.c_str(), prefix, number, extension);
  for (unsigned int k = 0; package->ExistStream(location); ++k)
    location.Format("%s/%s_%u_%u.%s", m_ResDir.c_str(), prefix, number, k, extension);
  CCA_String stored = package->SetRawStream(m_pDocument, location, data, 1, 0, 0, method);
  if (!m_bRuntime && !stored.IsEmpty()) {
    m_pDocument->AutoAddVersion();
    m_pDocument->AddRevisionLoc(stored);
  }
  return stored;
}

int COFD_Res::ExistName(const char* name) {
  COFD_Package* package = m_pDocument ? m_pDocument->GetPackage() : nullptr;
  if (!package || !name) return 0;
  CCA_String location;
  location.Format("%s/%s", m_ResDir.c_str(), name);
  return package->ExistStream(location) ? 1 : 0;
}

void COFD_Res::FlushToPackage(int flushNow) {
  if (!IsModified() || !m_pDocument) return;
  COFD_Package* package = m_pDocument->GetPackage();
  if (!package) return;
  CCA_String base = OFD_DirOrRoot(m_pDocument->GetDocDir());
  if (!m_pDocument->IsLoadedOriginalVersion()) {
    // Every PublicRes and DocumentRes entry is looked at, not only the first of
    // each: a file written in place would overwrite the older version's part.
    CCA_String relative = OFD_LocFullToRelative(base, m_ResLoc);
    ICA_XMLNode* commonData = m_pDocument->GetCommonData();
    ICA_XMLNode* entry = nullptr;
    static const char* const kEntries[] = {"PublicRes", "DocumentRes"};
    int count = commonData ? commonData->CountChildren() : 0;
    for (const char* name : kEntries) {
      for (int i = 0; i < count && !entry; ++i) {
        ICA_XMLNode* candidate = commonData->GetChild(i);
        if (candidate && candidate->GetTag().Compare(name) == 0 && candidate->GetText().Compare(relative) == 0)
          entry = candidate;
      }
    }
    if (entry) {
      if (!m_bRuntime) m_pDocument->AutoAddVersion();
      CCA_String versioned = m_pDocument->MakeVersionLoc(m_ResLoc, nullptr);
      if (versioned.Compare(m_ResLoc) != 0) {
        entry->SetText(OFD_LocFullToRelative(base, versioned));
        m_pDocument->RenameRevisionLoc(m_ResLoc, versioned);
        m_ResLoc = versioned;
      }
    }
  }
  CCA_String written = OFD_WritePart(package, m_pDocument, m_ResLoc, m_pXMLDoc, flushNow);
  if (!written.IsEmpty()) m_ResLoc = written;
}
