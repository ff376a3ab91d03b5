/*
 * Handles resource XML files: loading them, adding and removing elements, storing the streams they
 * name and writing them back. Loading resolves the location, sets the folder for streams and hands
 * the root to the container for indexing. A new resource goes through NewElement, which makes an
 * element with a fresh ID and settles its file, and then AddToFile, which leads to AddRes. AddRes
 * updates the tree, the container's two maps and the file's own map together, while removal here
 * changes only the tree and the file's own map. FlushToPackage writes a modified tree, under a new
 * location where versioning asks for one.
 */
#include "ofdkit/content/COFD_Res.h"

#include "base/core/CA_ReleasePtr.h"
#include "document/OFD_DocumentInternal.h"
#include "foundation/OFD_ReserveCommit.h"
#include "foundation/OFD_XMLHelpers.h"
#include "ofdkit/base/CCA_Context.h"
#include "ofdkit/base/CCA_XMLFactory.h"
#include "ofdkit/base/ICA_StreamReader.h"
#include "ofdkit/base/ICA_XMLDoc.h"
#include "ofdkit/content/COFD_ColorSpace.h"
#include "ofdkit/content/COFD_CompositeGraphicUnit.h"
#include "ofdkit/content/COFD_DrawParam.h"
#include "ofdkit/content/COFD_Font.h"
#include "ofdkit/content/COFD_MultiMedia.h"
#include "ofdkit/content/COFD_Page.h"
#include "ofdkit/document/COFD_Document.h"
#include "ofdkit/foundation/OFD_LocationText.h"
#include "ofdkit/package/COFD_Package.h"
#include "package/OFD_PartIO.h"

namespace {

constexpr char kRuntimeResLoc[] = "/Runtime/Doc_0/DocumentRes.xml";
constexpr char kRuntimeResDir[] = "/Runtime/Doc_0/Res";

// Per resource kind: its element, its group element, and whether a new one
// goes into a document resource file (else a public one).
struct OFD_ResourceKind {
  OFD_ResourceType type;
  const char* element;
  const char* group;
  int documentKind;
};

constexpr OFD_ResourceKind kResourceKinds[] = {
    {OFD_RESOURCE_COLORSPACE, "ColorSpace", "ColorSpaces", 0},
    {OFD_RESOURCE_DRAWPARAM, "DrawParam", "DrawParams", 1},
    {OFD_RESOURCE_FONT, "Font", "Fonts", 0},
    {OFD_RESOURCE_MULTIMEDIA, "MultiMedia", "MultiMedias", 1},
    {OFD_RESOURCE_COMPOSITEGRAPHICUNIT, "CompositeGraphicUnit", "CompositeGraphicUnits", 1},
};

// Returns null for a type without a row in the table; the callers here treat that as failure.
const OFD_ResourceKind* KindOf(OFD_ResourceType type) {
  for (const OFD_ResourceKind& kind : kResourceKinds)
    if (kind.type == type) return &kind;
  return nullptr;
}

}  // namespace

COFD_Resource::COFD_Resource(OFD_ResourceType type, COFD_ResourceContainer* container, ICA_XMLNode* element)
    : COFD_DOMElement(element),
      m_Type(type),
      m_pContainer(container),
      m_bRuntime(element && element->GetAttrBoolean("Runtime", false) ? 1 : 0) {}

// Makes a detached element whose ownership passes to the caller on success. If *file is already
// set, that file is used; otherwise one is obtained from the container and stored there. On
// failure the result is null and the CA_ReleasePtr releases the element.
ICA_XMLNode* COFD_Resource::NewElement(COFD_ResourceContainer* container, OFD_ResourceType type, int runtime,
                                       COFD_Res** file) {
  const OFD_ResourceKind* kind = KindOf(type);
  COFD_Document* document = container ? container->GetDocument() : nullptr;
  if (!kind || !document || !file) return nullptr;
  unsigned int id = runtime ? document->MakeRuntimeIDForNextIndirectObject() : document->MakeIDForNextIndirectObject();
  if (id == 0) return nullptr;
  CA_ReleasePtr<ICA_XMLNode> element(CCA_Context::Get()->GetXMLFactory()->CreateXMLNode(kind->element));
  if (!element) return nullptr;
  element->SetAttrInteger("ID", id);
  if (runtime) element->SetAttrBoolean("Runtime", true);
  // The results of the setters are not looked at, so reading both attributes back shows whether
  // they took hold.
  if (OFD_GetIDAttr(element.get(), "ID") != id || (runtime && !element->GetAttrBoolean("Runtime", false)))
    return nullptr;
  // Media of a page go into the page's own files whatever the kind asks. A
  // file made here for the element stays when the element cannot join it.
  int documentKind = type == OFD_RESOURCE_MULTIMEDIA ? container->IsDocumentRes() : kind->documentKind;
  if (!*file) *file = container->PrepareResToAdd(documentKind, runtime, 0);
  return *file ? element.release() : nullptr;
}

// The ID passed on is the element's own, so the extra indexing at the end of AddRes does not arise
// on this path.
int COFD_Resource::AddToFile(COFD_Res* file, OFD_ResourceType type, ICA_XMLNode* element) {
  const OFD_ResourceKind* kind = KindOf(type);
  return kind && file && element ? file->AddRes(OFD_GetIDAttr(element, "ID"), element, kind->group) : 0;
}

COFD_Res::COFD_Res()
    : m_pRootNode(nullptr), m_pContainer(nullptr), m_pDocument(nullptr), m_pXMLDoc(nullptr), m_bRuntime(0) {}

// m_pRootNode belongs to the document's tree and goes with it, so only the document is released.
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

// A root outside the OFD namespace is reported to the package as an error code but is still used.
void COFD_Res::ReadRoot() {
  m_pRootNode = m_pXMLDoc->GetRoot();
  if (!m_pRootNode) return;
  COFD_Package* package = m_pDocument ? m_pDocument->GetPackage() : nullptr;
  if (package && !OFD_IsOFDElement(m_pRootNode))
    package->AddErrorCode(OFD_PARSE_NAMESPACE);
}

// The container must not be null; Load checks that before calling. On 0 the object may be half
// filled, and Load deletes it.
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
    // BaseLoc is resolved against the folder of this file, not against the document's folder.
    m_ResDir = OFD_LocRelativeToFull(OFD_GetFileDir(m_ResLoc), baseLoc);
  } else {
    // Without BaseLoc the streams lie beside the file: /Doc_0/PublicRes.xml has its last slash at
    // index 6, giving /Doc_0. A file at the root has it at 0 and leaves m_ResDir empty, so
    // AddStream then builds /name.
    int slash = m_ResLoc.ReverseFind('/');
    if (slash > 0) m_ResDir = m_ResLoc.Left(slash);
  }
  container->AddResources(this, m_pRootNode);
  return 1;
}

// Adopts an XML document that is handed in; the destructor releases it. A document without a root
// is accepted, but the call returns before the location and the runtime flag are set.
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

// Puts the element into the last group of that name, or into a new group if there is none: with
// three Fonts groups it goes into the one at index 2.
int COFD_Res::AddRes(unsigned int id, ICA_XMLNode* element, const char* groupName) {
  if (!element || !m_pRootNode) return 0;
  // Everything that can fail comes first; then nothing left can.
  int count = m_pRootNode->CountElements(groupName);
  ICA_XMLNode* group = count > 0 ? m_pRootNode->GetElement(groupName, count - 1) : nullptr;
  CA_ReleasePtr<ICA_XMLNode> newGroup(group ? nullptr : CCA_Context::Get()->GetXMLFactory()->CreateXMLNode(groupName));
  ICA_XMLNode* parent = group ? group : newGroup.get();
  const bool runtime = element->GetAttrBoolean("Runtime", false);
  // A new group needs a free slot in the root, an ordinary element one in its group. A runtime
  // element is not appended, so it needs none.
  if (!parent || (newGroup && !m_pRootNode->ReserveChildren(1)) || (!runtime && !parent->ReserveChildren(1))) return 0;
  // The three entries are prepared now and confirmed with Keep only after the tree has changed, so
  // that maps and tree agree.
  OFD_MapEntryReservation<CCA_Map<unsigned int, ICA_XMLNode*>, unsigned int, ICA_XMLNode*> indexed(
      m_pContainer->m_ResourceMap, id, element);
  OFD_MapEntryReservation<CCA_Map<ICA_XMLNode*, COFD_Res*>, ICA_XMLNode*, COFD_Res*> located(
      m_pContainer->m_NodeToResMap, element, this);
  OFD_MapEntryReservation<CCA_Map<unsigned int, ICA_XMLNode*>, unsigned int, ICA_XMLNode*> own(m_ResourcesMap, id,
                                                                                               element);
  if (!indexed || !located || !own) return 0;
  // A runtime element only joins the group's document, so that it is never
  // written; that can fail, so it goes last among the fallible steps.
  if (runtime) {
    element->SetParent(parent);
    if (element->GetParent() != parent) return 0;
  }
  // The new group joins the root even for a runtime element, which has it as parent; left in
  // newGroup, it would be released on return.
  if (newGroup) m_pRootNode->AppendChild(newGroup.release());
  if (!runtime) parent->AppendChild(element);
  indexed.Keep();
  located.Keep();
  own.Keep();
  // An element whose own ID differs from the one given is indexed as its
  // attribute says as well.
  if (OFD_GetIDAttr(element, "ID") != id) m_pContainer->AddResources(this, element);
  return 1;
}

void COFD_Res::RemoveRes(ICA_XMLNode* element, const char* groupName) {
  if (!element || !m_pRootNode) return;
  // The groups are collected first because removing one shifts the rest: with two groups, dropping
  // index 0 would move the second to 0, and a loop going on to index 1 would miss it.
  CCA_ArrayTemplate<ICA_XMLNode*> groups;
  int count = m_pRootNode->CountElements(groupName);
  for (int i = 0; i < count; ++i) groups.Add(m_pRootNode->GetElement(groupName, i));
  for (int i = 0; i < groups.GetSize(); ++i) {
    ICA_XMLNode* group = groups[i];
    if (!group) continue;
    group->RemoveChild(element);
    if (group->CountChildren() == 0) m_pRootNode->RemoveChild(group);
  }
}

// Removes the resource's element and, unless shared is set, the stream it names. The result tells
// only whether the stream was dropped: an element removed while its stream is kept still gives 0.
// Runtime resources are left alone.
int COFD_Res::RemoveWithStream(COFD_Resource* resource, const CCA_String& stream, int shared, const char* groupName) {
  if (!resource || resource->IsRuntime()) return 0;
  COFD_Package* package = m_pDocument ? m_pDocument->GetPackage() : nullptr;
  const bool drop = !stream.IsEmpty() && package && !shared;
  if (drop) package->RemoveStream(m_pDocument, stream, 1);
  if (ICA_XMLNode* element = resource->GetXMLNode()) {
    m_ResourcesMap.RemoveKey(resource->GetID());
    RemoveRes(element, groupName);
  }
  return drop ? 1 : 0;
}

void COFD_Res::RemoveColorSpace(COFD_ColorSpace* colorSpace) {
  if (!colorSpace) return;
  RemoveWithStream(colorSpace, colorSpace->GetProfile(), m_pContainer->FindColorSpaceFile(colorSpace), "ColorSpaces");
}

void COFD_Res::RemoveFont(COFD_Font* font) {
  if (!font) return;
  RemoveWithStream(font, font->GetFontFile(), m_pContainer->FindFontFile(font), "Fonts");
}

// m_pDocument is known to be set when the cache is cleared, as RemoveWithStream returns 1 only
// after getting a package from it.
void COFD_Res::RemoveMultiMedia(COFD_MultiMedia* media) {
  if (!media) return;
  // A stream stored later under the freed name must not get this one's bitmaps.
  if (RemoveWithStream(media, media->GetMediaFile(), m_pContainer->FindMeidaFile(media), "MultiMedias"))
    m_pDocument->RemoveCachedImage(media);
}

void COFD_Res::RemoveDrawParam(COFD_DrawParam* drawParam) {
  if (!drawParam || drawParam->IsRuntime()) return;
  if (ICA_XMLNode* element = drawParam->GetXMLNode()) {
    m_ResourcesMap.RemoveKey(drawParam->GetID());
    RemoveRes(element, "DrawParams");
    // The misspelt group is indexed like the right one, so it is cleared too.
    RemoveRes(element, "DrawParms");
  }
}

void COFD_Res::RemoveCompositeGraphicUnit(COFD_CompositeGraphicUnit* unit) {
  if (!unit || unit->IsRuntime()) return;
  if (ICA_XMLNode* element = unit->GetXMLNode()) {
    m_ResourcesMap.RemoveKey(unit->GetID());
    RemoveRes(element, "CompositeGraphicUnits");
  }
}

// Stores under exactly the name given, without looking whether it is taken; ExistName tests the
// same location. Unlike AddStream_AN, it adds no revision entry itself. The result is empty when
// an argument or the package is null.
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
  // With prefix Image, number 12 and extension png the first try is Image_12.png, then
  // Image_12_0.png, Image_12_1.png and so on until a name is free.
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

// Does nothing for an unmodified file. A new location changes m_ResLoc but not m_ResDir, so later
// streams still go to the same folder.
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
        // The old location is still needed here, so m_ResLoc changes only afterwards.
        m_pDocument->RenameRevisionLoc(m_ResLoc, versioned);
        m_ResLoc = versioned;
      }
    }
  }
  CCA_String written = OFD_WritePart(package, m_pDocument, m_ResLoc, m_pXMLDoc, flushNow);
  // A location returned by the write is the one later flushes start from; an empty answer keeps
  // the old one.
  if (!written.IsEmpty()) m_ResLoc = written;
}
