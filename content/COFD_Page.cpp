#include "ofdkit/content/COFD_Page.h"

#include <cstring>

#include "base/core/CA_ReleasePtr.h"
#include "document/OFD_DocumentInternal.h"
#include "ofdkit/base/CCA_Context.h"
#include "ofdkit/base/CCA_StringConverter.h"
#include "ofdkit/base/CCA_XMLFactory.h"
#include "ofdkit/base/ICA_StreamReader.h"
#include "ofdkit/base/ICA_XMLDoc.h"
#include "ofdkit/content/COFD_Actions.h"
#include "ofdkit/content/COFD_ContentSerialize.h"
#include "ofdkit/content/COFD_Layer.h"
#include "ofdkit/content/COFD_Res.h"
#include "ofdkit/content/COFD_TemplatePage.h"
#include "ofdkit/content/COFD_TextObject.h"
#include "ofdkit/content/COFD_Viewport.h"
#include "ofdkit/document/COFD_Document.h"
#include "ofdkit/foundation/OFD_LocationText.h"
#include "ofdkit/foundation/OFD_NumberText.h"
#include "ofdkit/foundation/OFD_TextConversions.h"
#include "ofdkit/package/COFD_Package.h"
#include "foundation/OFD_RecursionGuard.h"
#include "foundation/OFD_XMLHelpers.h"
#include "content/OFD_ContentNames.h"
#include "content/OFD_PageAreaScan.h"
#include "content/OFD_PageObjectTree.h"
#include "foundation/OFD_MapHelpers.h"
#include "package/OFD_PartIO.h"

namespace {

// Templates use templates; a chain deeper than this is taken for a loop.
using TemplateModifiedLevel = OFD_RecursionGuard<struct TemplateModifiedTag, 16>;
// One level per page being parsed on this thread, keyed by the page: a
// template met again up the chain would go into its own list.
using PageParseLevel = OFD_RecursionGuard<struct PageParseTag, 16, const COFD_Page*>;

// Past this many objects in its layers a page gives its content XML back.
constexpr int kKeptXMLObjectLimit = 500;

// Puts the element among the parent's children where the first child of that
// name stands (or at `fallback`, -1 for the end, when there is none), in place
// of every child of that name. Room is made first, so the old children go only
// when the new one can take their place: 0 then, with nothing changed. A
// removal needs memory too: when one fails the new element is not put in (the
// old ones before it are gone, which the caller's marks rewrite later).
int ReplaceChildren(ICA_XMLNode* parent, const char* name, ICA_XMLNode* element, int fallback) {
  if (!parent->ReserveChildren(1)) return 0;
  ICA_XMLNode* first = parent->GetElement(name);
  int position = first ? parent->GetChildIndex(first) : fallback;
  while (ICA_XMLNode* old = parent->GetElement(name))
    if (!parent->RemoveChild(old)) return 0;
  return position < 0 || position >= parent->CountChildren() ? parent->AppendChild(element)
                                                             : parent->InsertChild(position, element);
}

// Takes into the new Content what the old one held beside its layers: its
// attributes and, each after as many layers as stood before it, the children
// that are no layer. 0 when memory ran out.
int KeepWhatIsNoLayer(ICA_XMLNode* old, ICA_XMLNode* content) {
  for (int i = 0; i < old->CountAttrs(); ++i) {
    CCA_String name = old->GetAttrName(i);
    if (!content->HasAttr(name.c_str())) content->SetAttrValue(name.c_str(), old->GetAttrValueAt(i).c_str());
  }
  int cursor = 0;
  for (int i = 0; i < old->CountChildren(); ++i) {
    ICA_XMLNode* child = old->GetChild(i);
    if (!child) continue;
    if (child->GetTag().Compare("Layer") == 0) {
      while (cursor < content->CountChildren() && content->GetChild(cursor)->GetTag().Compare("Layer") != 0) ++cursor;
      if (cursor < content->CountChildren()) ++cursor;
      continue;
    }
    ICA_XMLNode* copy = child->Clone();
    if (!copy || !content->InsertChild(cursor, copy)) {
      if (copy) copy->Release();
      return 0;
    }
    ++cursor;
  }
  return 1;
}

// Every template parse of the process, nested ones included, holds this lock
// before its template's own: two threads parsing templates that name each
// other would otherwise each hold one template's lock and wait for the other.
CCA_MutexObject& TemplateParseLock() {
  static CCA_MutexObject lock;
  return lock;
}

bool HoldsKeptObjects(COFD_Layer* layer) {
  bool kept = false;
  OFD_WalkPageObjects(layer, [&kept](COFD_PageObject* object) {
    kept = object->GetType() == OFD_PageObjType(0);
    return !kept;
  });
  return kept;
}

int CommonDataBox(COFD_Document* document, OFD_PageBoxType type, CCA_GRect& box) {
  if (!document) return 0;
  COFD_CommonData commonData(document->GetCommonData());
  return commonData.GetPageBox(type, box);
}

// The index of the parent's first child named like one of `before`, -1 when
// there is none.
int PositionBefore(const ICA_XMLNode* parent, const char* const* before) {
  for (int i = 0; before && i < parent->CountChildren(); ++i) {
    ICA_XMLNode* sibling = parent->GetChild(i);
    for (const char* const* other = before; sibling && *other; ++other)
      if (sibling->GetTag().Compare(*other) == 0) return i;
  }
  return -1;
}

// A new element of that name made a child of the parent: before the first
// child named like one of `before` when there is one, else last.
ICA_XMLNode* AddChild(ICA_XMLNode* parent, const char* name, const char* const* before = nullptr) {
  return OFD_InsertElement(parent, PositionBefore(parent, before), name);
}

ICA_XMLNode* FindOrAddChild(ICA_XMLNode* parent, const char* name, const char* const* before = nullptr) {
  if (ICA_XMLNode* child = parent->GetElement(name)) return child;
  return AddChild(parent, name, before);
}

// An Area made for a page goes where the content's schema puts it, before
// Content and Actions, so that the next scan of the part's start finds it.
const char* const kAfterArea[] = {"Content", "Actions", nullptr};

// Whether the element's attribute is exactly the (non-empty) text.
bool HoldsText(const ICA_XMLNode* element, const char* name, const CCA_String& text) {
  const char* value = text.IsEmpty() ? nullptr : element->FindAttr(name);
  return value && std::strlen(value) == size_t(text.GetLength()) &&
         std::memcmp(value, text.c_str(), size_t(text.GetLength())) == 0;
}

void RaisePackageVersion(COFD_Document* document) {
  COFD_Package* package = document ? document->GetPackage() : nullptr;
  if (!package) return;
  CCA_String version = CCA_StringConverter::unicode_to_local(package->GetVersion());
  if (!OFD_IsCorrectVersion("1.1", version)) package->SetVersion(L"1.1");
}

}  // namespace

COFD_Page::COFD_Page()
    : COFD_DOMElement(nullptr),
      COFD_ResourceContainer(0),
      m_pDocument(nullptr),
      m_pPageBody(nullptr),
      m_pXMLDoc(nullptr),
      m_bParsed(0),
      m_fWidth(0),
      m_fHeight(0),
      m_nRotate(0),
      m_pActions(nullptr),
      m_bContentModified(0),
      m_bTemplatesModified(0),
      m_bViewportsModified(0),
      m_nParseResult(0),
      m_bPhysicalBoxMissed(0) {}

COFD_Page::~COFD_Page() {
  delete m_pActions;
  for (int i = 0; i < m_Layers.GetSize(); ++i)
    if (m_Layers[i]) m_Layers[i]->Release();
  for (int i = 0; i < m_Viewports.GetSize(); ++i) delete m_Viewports[i];
  if (m_pXMLDoc) m_pXMLDoc->Release();
}

int COFD_Page::LoadPage(COFD_Document* document, ICA_XMLNode* pageElement, unsigned int id) {
  return LoadListedPage(document, pageElement, id, CCA_String(), CCA_String());
}

int COFD_Page::LoadListedPage(COFD_Document* document, ICA_XMLNode* pageElement, unsigned int id,
                              const CCA_String& listedFrom, const CCA_String& listed) {
  m_pDocument = document;
  SetOwnerDocument(document);
  if (!pageElement) return 0;
  m_pPageBody = pageElement;
  if (!document) return 0;

  // An empty BaseLoc names the document's folder, which is no part: the load
  // then fails on the missing part, with the ID taken.
  m_PageBaseLoc = !listed.IsEmpty() && HoldsText(pageElement, "BaseLoc", listedFrom)
                      ? listed
                      : OFD_LocRelativeToFull(document->GetDocDir(), pageElement->GetAttrValue("BaseLoc"));
  if (m_PageBaseLoc.IsEmpty()) return 0;
  int slash = m_PageBaseLoc.ReverseFind('/');
  m_PageDir = slash > 0 ? m_PageBaseLoc.Left(slash) : CCA_String();
  SetID(id == 0xFFFFFFFFu ? OFD_GetIDAttr(pageElement, "ID") : id);

  CCA_MutexLock lock(document);
  COFD_Package* package = document->GetPackage();
  CA_ReleasePtr<ICA_StreamReader> stream(package ? package->LoadRawStream(document, m_PageBaseLoc, 1) : nullptr);
  if (!stream) {
    if (package) package->AddErrorCode(OFD_PARSE_PARTMISSING);
    return 0;
  }
  OFD_PageAreaScan scan = OFD_ScanPageArea(stream.get());
  stream.reset();
  if (scan.failed) return 0;

  if (scan.hasPhysical) m_PhysicalBox = scan.physical;
  if (scan.hasApplication) m_AppBox = scan.application;
  if (scan.hasCrop) m_CropBox = scan.crop;
  if (scan.hasRotate) m_nRotate = scan.rotate;

  if (scan.hasPhysical && !scan.physical.IsRectNull()) {
    m_bPhysicalBoxMissed = 0;
  } else if (scan.hasPhysical || m_PhysicalBox.IsRectEmpty()) {
    // A box of four zeros counts as none, wherever it is written.
    CCA_GRect box;
    if (GetPageBoxInPage(OFD_PAGEBOX_PHYSICAL, box) && !box.IsRectNull()) {
      m_PhysicalBox = box;
      m_bPhysicalBoxMissed = 0;
    } else {
      if (!CommonDataBox(document, OFD_PAGEBOX_PHYSICAL, box) || box.IsRectNull()) box = CCA_GRect(0, 0, 210, 297);
      m_PhysicalBox = box;
      m_bPhysicalBoxMissed = 1;
    }
  }
  m_fWidth = m_PhysicalBox.right - m_PhysicalBox.left;
  m_fHeight = m_PhysicalBox.bottom - m_PhysicalBox.top;
  return 1;
}

int COFD_Page::GetPageBoxInPage(OFD_PageBoxType type, CCA_GRect& box) {
  const char* name = OFD_PageBoxName(type);
  ICA_XMLNode* area = m_pElement && name ? m_pElement->GetElement("Area") : nullptr;
  ICA_XMLNode* element = area ? area->GetElement(name) : nullptr;
  if (!element) return 0;
  box = OFD_StringToRect(element->GetText());
  return 1;
}

int COFD_Page::GetPageBox(OFD_PageBoxType type, CCA_GRect& box) {
  const CCA_GRect* cache = type == OFD_PAGEBOX_PHYSICAL      ? &m_PhysicalBox
                           : type == OFD_PAGEBOX_APPLICATION ? &m_AppBox
                           : type == OFD_PAGEBOX_CROP        ? &m_CropBox
                                                             : nullptr;
  if (cache && !cache->IsRectEmpty()) {
    box = *cache;
    return 1;
  }
  if (GetPageBoxInPage(type, box)) return 1;
  // The page's own PhysicalBox stands in for its other boxes, with or
  // without CommonData.
  if (type != OFD_PAGEBOX_PHYSICAL && GetPageBoxInPage(OFD_PAGEBOX_PHYSICAL, box)) return 1;
  if (!m_pDocument || !m_pDocument->GetCommonData()) return 0;
  if (type == OFD_PAGEBOX_PHYSICAL) return CommonDataBox(m_pDocument, OFD_PAGEBOX_PHYSICAL, box);
  return CommonDataBox(m_pDocument, type, box) || CommonDataBox(m_pDocument, OFD_PAGEBOX_PHYSICAL, box);
}

CCA_Matrix COFD_Page::GetDisplayMatrix(int x, int y, int width, int height, int rotate) const {
  float pw = m_fWidth;
  float ph = m_fHeight;
  if (pw == 0 || ph == 0) return CCA_Matrix();
  float w = float(width);
  float h = float(height);
  // The right and bottom device edges are summed in integers, as device
  // coordinates are; 64 bits keep extreme rectangles from overflowing.
  float right = float(int64_t(x) + width);
  float bottom = float(int64_t(y) + height);
  switch (rotate % 360) {
    case 0:
      return CCA_Matrix(w / pw, 0, 0, h / ph, float(x), float(y));
    case 90:
      return CCA_Matrix(0, h / pw, -w / ph, 0, right, float(y));
    case 180:
      return CCA_Matrix(-w / pw, 0, 0, -h / ph, right, bottom);
    case 270:
      return CCA_Matrix(0, -h / pw, w / ph, 0, float(x), bottom);
    default:
      return CCA_Matrix();
  }
}

void COFD_Page::EnsurePageXMLLoaded() {
  if (m_pXMLDoc || !m_pDocument) return;
  m_pXMLDoc = OFD_ReadPart(m_pDocument->GetPackage(), m_pDocument, m_PageBaseLoc, 0).release();
  if (!m_pXMLDoc) return;
  m_pElement = m_pXMLDoc->GetRoot();
  // Content parsing and every editor come through here, so a page whose Area
  // the scan missed gets its own boxes and rotation as soon as its XML is read.
  TakeMissedArea();
}

void COFD_Page::TakeMissedArea() {
  if (!m_bPhysicalBoxMissed) return;
  CCA_GRect box;
  if (!GetPageBoxInPage(OFD_PAGEBOX_PHYSICAL, box) || box.IsRectNull()) return;
  m_PhysicalBox = box;
  m_fWidth = box.right - box.left;
  m_fHeight = box.bottom - box.top;
  m_bPhysicalBoxMissed = 0;
  // The scan found nothing of this Area, so the XML's other entries stand too.
  if (m_AppBox.IsRectEmpty() && GetPageBoxInPage(OFD_PAGEBOX_APPLICATION, box)) m_AppBox = box;
  if (m_CropBox.IsRectEmpty() && GetPageBoxInPage(OFD_PAGEBOX_CROP, box)) m_CropBox = box;
  ICA_XMLNode* area = m_pElement ? m_pElement->GetElement("Area") : nullptr;
  if (ICA_XMLNode* rotate = area ? area->GetElement("Rotate") : nullptr) m_nRotate = rotate->GetText().GetInteger();
}

void COFD_Page::SetPageArea(OFD_PageBoxType type, const CCA_GRect& box) {
  const char* name = OFD_PageBoxName(type);
  if (!name) return;
  EnsurePageXMLLoaded();
  if (!m_pElement) return;
  CCA_GRect common;
  if (CommonDataBox(m_pDocument, type, common) && common.EqualRect(box)) return;
  ICA_XMLNode* area = FindOrAddChild(m_pElement, "Area", kAfterArea);
  ICA_XMLNode* element = area ? FindOrAddChild(area, name) : nullptr;
  if (!element) return;
  element->SetText(OFD_RectToString(box));

  switch (type) {
    case OFD_PAGEBOX_PHYSICAL:
      m_PhysicalBox = box;
      m_fWidth = box.right - box.left;
      m_fHeight = box.bottom - box.top;
      m_bPhysicalBoxMissed = 0;
      break;
    case OFD_PAGEBOX_APPLICATION:
      m_AppBox = box;
      break;
    case OFD_PAGEBOX_CROP:
      m_CropBox = box;
      RaisePackageVersion(m_pDocument);
      break;
    default:
      break;
  }

  FillBoxCaches();
}

void COFD_Page::FillBoxCaches() {
  // The content's box of the type, its PhysicalBox, the document's box of the
  // type, its PhysicalBox, else the page's PhysicalBox.
  auto fill = [this](CCA_GRect& cache, OFD_PageBoxType type) {
    CCA_GRect found;
    if (cache.IsRectEmpty())
      cache = GetPageBoxInPage(type, found) || GetPageBoxInPage(OFD_PAGEBOX_PHYSICAL, found) ||
                      CommonDataBox(m_pDocument, type, found) || CommonDataBox(m_pDocument, OFD_PAGEBOX_PHYSICAL, found)
                  ? found
                  : m_PhysicalBox;
  };
  fill(m_AppBox, OFD_PAGEBOX_APPLICATION);
  fill(m_CropBox, OFD_PAGEBOX_CROP);
}

void COFD_Page::SetPageRotation(int degrees) {
  if (degrees == m_nRotate) return;
  // Loading first: a page whose Area the scan missed takes the XML's Rotate
  // as it loads, which must not overwrite the new value.
  EnsurePageXMLLoaded();
  if (degrees == m_nRotate) return;
  m_nRotate = degrees;
  if (!m_pElement) return;
  if (degrees % 360 != 0) {
    ICA_XMLNode* area = FindOrAddChild(m_pElement, "Area", kAfterArea);
    ICA_XMLNode* rotate = area ? FindOrAddChild(area, "Rotate") : nullptr;
    if (!rotate) return;
    CCA_String text;
    text.Format("%d", degrees);
    rotate->SetText(text);
    RaisePackageVersion(m_pDocument);
    return;
  }
  ICA_XMLNode* area = m_pElement->GetElement("Area");
  if (ICA_XMLNode* rotate = area ? area->GetElement("Rotate") : nullptr) area->RemoveChild(rotate);
}

void COFD_Page::ReleaseCachedImage() {
  CCA_MutexLock lock(this);
  if (m_pDocument) m_pDocument->ClearImageRenderCaches(false);
}

int COFD_Page::IsModified() {
  if (m_bContentModified || (m_pXMLDoc && m_pXMLDoc->IsModified()) || (m_pActions && m_pActions->IsModified()) ||
      IsResourcesModified() || IsViewportsModified())
    return 1;
  TemplateModifiedLevel level;
  if (!level.IsEntered()) return 0;
  for (int i = 0; i < m_TemplatePages.GetSize(); ++i)
    if (m_TemplatePages[i] && m_TemplatePages[i]->IsModified()) return 1;
  return 0;
}

COFD_Layer* COFD_Page::GetLayer(int index) const {
  return index >= 0 && index < m_Layers.GetSize() ? m_Layers[index] : nullptr;
}

COFD_TemplatePage* COFD_Page::GetTemplatePage(int index) const {
  return index >= 0 && index < m_TemplatePages.GetSize() ? m_TemplatePages[index] : nullptr;
}

int COFD_Page::GetTemplateZOrder(int index) const {
  return index >= 0 && index < m_TemplateZOrders.GetSize() ? m_TemplateZOrders[index] : 0;
}

int COFD_Page::ParseContents() {
  if (!dynamic_cast<COFD_TemplatePage*>(this)) return Parse();
  CCA_MutexLock templates(TemplateParseLock());
  return Parse();
}

int COFD_Page::Parse() {
  CCA_MutexLock lock(this);
  if (m_bParsed) return m_nParseResult;
  const COFD_Page* self = this;
  PageParseLevel level(self);
  // Too deep a chain of templates: left unparsed for a shorter one.
  if (!level.IsEntered()) return 0;
  m_nParseResult = 0;
  m_bParsed = 1;

  EnsurePageXMLLoaded();
  COFD_Package* package = m_pDocument ? m_pDocument->GetPackage() : nullptr;
  if (!m_pElement) {
    if (package) package->AddErrorCode(OFD_PARSE_PARTMISSING);
    return 0;
  }
  if (package && !OFD_IsOFDElement(m_pElement)) package->AddErrorCode(OFD_PARSE_NAMESPACE);
  FillBoxCaches();
  if (ICA_XMLNode* element = m_pElement->GetElement("Actions")) {
    COFD_Actions* actions = new COFD_Actions;
    if (!actions) return 0;
    int read = actions->Load(this, element);
    delete m_pActions;
    m_pActions = actions;
    if (!read) return 0;
  }

  if (!LoadTemplatePages()) return 0;
  // Not after a test of IsParsed: a template another thread is parsing
  // reads as parsed already, and only its lock waits for the parse to end.
  for (int i = 0; i < m_TemplatePages.GetSize(); ++i)
    if (m_TemplatePages[i]) m_TemplatePages[i]->ParseContents();
  // Viewports refer to layers, so they come after them.
  if (!LoadPageResources() || !LoadLayers() || !LoadViewports()) return 0;

  // The page's objects keep everything they read. Objects kept as read hold
  // their elements, and so the XML; unsaved edits of the XML stay too.
  int count = 0;
  bool kept = false;
  for (int i = 0; i < m_Layers.GetSize(); ++i) {
    count += m_Layers[i]->GetPageObjectCount();
    kept = kept || HoldsKeptObjects(m_Layers[i]);
  }
  if (count > kKeptXMLObjectLimit && !kept && !m_pXMLDoc->IsModified()) {
    m_pXMLDoc->Release();
    m_pXMLDoc = nullptr;
    m_pElement = nullptr;
  }
  m_nParseResult = 1;
  return 1;
}

int COFD_Page::LoadTemplatePages() {
  if (!m_pElement || !m_pDocument) return 1;
  for (int i = 0; i < m_pElement->CountChildren(); ++i) {
    ICA_XMLNode* reference = m_pElement->GetChild(i);
    if (!reference || reference->GetTag().Compare("Template") != 0) continue;
    COFD_TemplatePage* templatePage = m_pDocument->GetTemplateByID(int(OFD_GetIDAttr(reference, "TemplateID")));
    const COFD_Page* key = templatePage;
    if (!templatePage || PageParseLevel::IsOpen(key)) continue;
    OFD_ZOrderType zOrder = templatePage->GetZOrder();
    if (const char* text = reference->FindAttr("ZOrder")) {
      // Any other text is the background.
      zOrder = OFD_ZORDER_BACKGROUND;
      OFD_ValueOfName(kOFDZOrderNames, text, zOrder);
    }
    int position = m_TemplatePages.GetSize();
    if (!m_TemplatePages.Reserve(position + 1) || !m_TemplateZOrders.Reserve(position + 1) ||
        !OFD_SetAtChecked(m_TemplateDisplay, templatePage, 1))
      return 0;
    m_TemplatePages.Add(templatePage);
    m_TemplateZOrders.Add(zOrder);
  }
  return 1;
}

int COFD_Page::LoadPageResources() {
  if (!m_pElement) return 1;
  for (int i = 0; i < m_pElement->CountChildren(); ++i) {
    ICA_XMLNode* entry = m_pElement->GetChild(i);
    if (!entry || entry->GetTag().Compare("PageRes") != 0) continue;
    // Room first: a loaded file has indexed its elements for this page.
    if (!m_ResList.Reserve(m_ResList.GetSize() + 1)) return 0;
    if (COFD_Res* res = COFD_Res::Load(this, entry->GetText())) m_ResList.Add(res);
  }
  return 1;
}

int COFD_Page::LoadLayers() {
  ICA_XMLNode* content = m_pElement ? m_pElement->GetElement("Content") : nullptr;
  if (!content) return 1;
  if (!m_Layers.Reserve(m_Layers.GetSize() + content->CountElements("Layer"))) return 0;
  for (int i = 0; i < content->CountChildren(); ++i) {
    ICA_XMLNode* element = content->GetChild(i);
    if (!element || element->GetTag().Compare("Layer") != 0) continue;
    COFD_Layer* layer = COFD_Layer::Load(this, element);
    if (!layer) return 0;
    m_Layers.Add(layer);
    layer->SetPage(this);
  }
  return 1;
}

int COFD_Page::InsertLayer(int index, COFD_Layer* layer) {
  if (!layer) return 0;
  if (!m_bParsed) ParseContents();
  for (int i = 0; i < m_Layers.GetSize(); ++i)
    if (m_Layers[i] == layer) return 0;
  if (index == -1) index = m_Layers.GetSize();
  if (index < 0 || index > m_Layers.GetSize() || !m_Layers.InsertAt(index, layer)) return 0;
  layer->SetPage(this);
  if (!(layer->GetFlags() & OFD_PAGEOBJECTFLAG_RUNTIME)) m_bContentModified = 1;
  return 1;
}

void COFD_Page::RemoveLayer(COFD_Layer* layer) {
  if (!layer) return;
  if (!m_bParsed) ParseContents();
  for (int i = 0; i < m_Layers.GetSize(); ++i) {
    if (m_Layers[i] != layer) continue;
    m_Layers.RemoveAt(i);
    if (!(layer->GetFlags() & OFD_PAGEOBJECTFLAG_RUNTIME)) m_bContentModified = 1;
    for (int j = 0; j < m_Viewports.GetSize(); ++j) m_Viewports[j]->RemoveLayerRef(layer);
    layer->Release();
    return;
  }
}

COFD_PageObject* COFD_Page::GetPageObjectByID(unsigned int id) const {
  for (int i = 0; i < m_Layers.GetSize(); ++i)
    if (COFD_PageObject* object = m_Layers[i] ? m_Layers[i]->GetPageObjectByID(id) : nullptr) return object;
  return nullptr;
}

void COFD_Page::RegisterTextInFont() {
  for (int i = 0; i < m_Layers.GetSize(); ++i)
    OFD_WalkPageObjects(m_Layers[i], [](COFD_PageObject* object) {
      if (object->GetType() == OFD_PAGEOBJECT_TEXT) static_cast<COFD_TextObject*>(object)->RegisterInFont();
      return true;
    });
}

bool COFD_Page::IsUsedBy(COFD_TemplatePage* templatePage) const {
  CCA_ArrayTemplate<const COFD_Page*> pending;
  CCA_Map<const COFD_Page*, int> seen;
  // Out of memory the answer is yes: the template is refused.
  if (pending.Add(templatePage) < 0) return true;
  while (pending.GetSize() > 0) {
    const COFD_Page* page = pending[pending.GetSize() - 1];
    pending.SetSize(pending.GetSize() - 1);
    int visited = 0;
    if (page == this) return true;
    if (seen.Lookup(page, visited)) continue;
    if (!OFD_SetAtChecked(seen, page, 1)) return true;
    for (int i = 0; i < page->GetTemplatePageCount(); ++i)
      if (pending.Add(page->GetTemplatePage(i)) < 0) return true;
  }
  return false;
}

void COFD_Page::InsertTemplatePage(COFD_TemplatePage* templatePage, int index) {
  if (!templatePage) return;
  if (!m_bParsed) ParseContents();
  templatePage->ParseContents();
  if (IsUsedBy(templatePage)) return;
  if (index == -1) index = m_TemplatePages.GetSize();
  if (index < 0 || index > m_TemplatePages.GetSize()) return;
  if (!m_TemplatePages.Reserve(m_TemplatePages.GetSize() + 1) ||
      !m_TemplateZOrders.Reserve(m_TemplateZOrders.GetSize() + 1) ||
      !OFD_SetAtChecked(m_TemplateDisplay, templatePage, 1))
    return;
  m_TemplatePages.InsertAt(index, templatePage);
  m_TemplateZOrders.InsertAt(index, templatePage->GetZOrder());
  m_bTemplatesModified = 1;
  m_bContentModified = 1;
}

void COFD_Page::RemoveAllTemplatePage() {
  if (!m_bParsed) ParseContents();
  m_TemplatePages.RemoveAll();
  m_TemplateZOrders.RemoveAll();
  m_TemplateDisplay.RemoveAll();
  m_bTemplatesModified = 1;
}

void COFD_Page::SetActions(COFD_Actions* actions) {
  // Parsed first, so that no later parse puts the part's actions over these.
  if (!m_bParsed) ParseContents();
  if (actions != m_pActions) {
    delete m_pActions;
    m_pActions = actions;
  }
  EnsurePageXMLLoaded();
  if (m_pElement) WriteActionsElement();
}

int COFD_Page::IsTemplateDisplay(COFD_TemplatePage* templatePage) const {
  int display = 0;
  return m_TemplateDisplay.Lookup(templatePage, display) ? display : 0;
}

void COFD_Page::SetTemplateDisplay(COFD_TemplatePage* templatePage, int display) {
  if (templatePage) m_TemplateDisplay.SetAt(templatePage, display);
}

CCA_String COFD_Page::GetResourceDir(ICA_XMLNode* element) {
  COFD_Res* res = nullptr;
  if (element && m_NodeToResMap.Lookup(element, res) && res) return res->GetResDir();
  return m_pDocument ? m_pDocument->GetResourceDir(element) : CCA_String();
}

ICA_XMLNode* COFD_Page::GetResource(unsigned int id) const {
  if (id == 0) return nullptr;
  ICA_XMLNode* element = nullptr;
  if (m_ResourceMap.Lookup(id, element) && element) return element;
  return m_pDocument ? m_pDocument->GetResource(id) : nullptr;
}


// Each lookup by ID answers from the page's own files when they index the ID
// (the object then belongs to the page), else asks the document.
bool COFD_Page::IndexesResource(unsigned int id) const {
  ICA_XMLNode* element = nullptr;
  return id != 0 && m_ResourceMap.Lookup(id, element) && element;
}

template <class T>
T* COFD_Page::LoadByID(unsigned int id, T* (COFD_ResourceContainer::*load)(ICA_XMLNode*),
                       T* (COFD_ResourceContainer::*fromDocument)(unsigned int)) {
  if (IndexesResource(id)) return LoadOwnByID(id, load);
  return m_pDocument && id ? (m_pDocument->*fromDocument)(id) : nullptr;
}

COFD_DrawParam* COFD_Page::LoadDrawParamByID(unsigned int id) {
  return LoadByID(id, &COFD_ResourceContainer::LoadDrawParam, &COFD_ResourceContainer::LoadDrawParamByID);
}

COFD_ColorSpace* COFD_Page::LoadColorSpaceByID(unsigned int id) {
  return LoadByID(id, &COFD_ResourceContainer::LoadColorSpace, &COFD_ResourceContainer::LoadColorSpaceByID);
}

COFD_Font* COFD_Page::LoadFontByID(unsigned int id) {
  return LoadByID<COFD_Font>(id, &COFD_ResourceContainer::LoadFont, &COFD_ResourceContainer::LoadFontByID);
}

COFD_MultiMedia* COFD_Page::LoadMultiMediaByID(unsigned int id) {
  return LoadByID(id, &COFD_ResourceContainer::LoadMultiMedia, &COFD_ResourceContainer::LoadMultiMediaByID);
}

COFD_CompositeGraphicUnit* COFD_Page::LoadCompositeGraphicUnitByID(unsigned int id) {
  return LoadByID(id, &COFD_ResourceContainer::LoadCompositeGraphicUnit,
                  &COFD_ResourceContainer::LoadCompositeGraphicUnitByID);
}

COFD_Font* COFD_Page::LoadFontByID(const CCA_String& id) {
  if (id.IsEmpty()) return nullptr;
  ICA_XMLNode* element = nullptr;
  if (m_StringIDMap.Lookup(id, element) && element) return LoadFont(element);
  return m_pDocument ? m_pDocument->LoadFontByID(id) : nullptr;
}

CCA_String COFD_Page::WriteContentXML(const CCA_String& location, int versioned) {
  if (!m_pDocument || location.IsEmpty()) return CCA_String();
  return OFD_WritePart(m_pDocument->GetPackage(), m_pDocument, location, m_pXMLDoc, 1, versioned);
}

void COFD_Page::WriteTemplateElements() {
  // Template elements lead a page.
  ICA_XMLNode* first = m_pElement->GetElement("Template");
  int position = first ? m_pElement->GetChildIndex(first) : 0;
  while (ICA_XMLNode* old = m_pElement->GetElement("Template")) m_pElement->RemoveChild(old);
  int count = m_TemplatePages.GetSize();
  for (int i = 0; i < count; ++i) {
    COFD_TemplatePage* templatePage = m_TemplatePages[i];
    if (!templatePage) continue;
    templatePage->FlushToPackage(0);
    ICA_XMLNode* reference = OFD_InsertElement(m_pElement, position++, "Template");
    if (!reference) break;
    reference->SetAttrInteger("TemplateID", templatePage->GetID());
    reference->SetAttrValue("ZOrder", OFD_ZOrderName(GetTemplateZOrder(i)));
  }
}

int COFD_Page::WriteContentElement() {
  // Lists that were not read whole would write the rest of the part away.
  if (m_nParseResult != 1 || !m_pElement) return 0;
  COFD_ContentSerialize writer;
  if (m_pDocument) writer.SetSaveOptimize(m_pDocument->IsSaveOptimize());
  if (COFD_Package* package = m_pDocument ? m_pDocument->GetPackage() : nullptr)
    writer.SetVersion(package->GetVersion());
  ICA_XMLNode* content = writer.CreateXmlNodeFromPage(this);
  if (!content) return 0;
  ICA_XMLNode* old = m_pElement->GetElement("Content");
  // Where the schema puts Content when the page has none: before Actions.
  ICA_XMLNode* actions = m_pElement->GetElement("Actions");
  if ((old && !KeepWhatIsNoLayer(old, content)) ||
      !ReplaceChildren(m_pElement, "Content", content, actions ? m_pElement->GetChildIndex(actions) : -1)) {
    content->Release();
    return 0;
  }
  return 1;
}

void COFD_Page::WriteActionsElement() {
  if (!m_pActions) {
    while (ICA_XMLNode* old = m_pElement->GetElement("Actions")) m_pElement->RemoveChild(old);
    return;
  }
  ICA_XMLNode* element = CCA_Context::Get()->GetXMLFactory()->CreateXMLNode("Actions");
  if (!element) return;
  // Given its parent first, so that its children take the page's prefix.
  element->SetParent(m_pElement);
  COFD_ContentSerialize().WriteActionsInfoToNode(m_pActions, element);
  if (!ReplaceChildren(m_pElement, "Actions", element, -1)) {
    element->Release();
    return;
  }
  m_pActions->SetModified(0);
}

void COFD_Page::WriteViewportsElement() {
  // Unchanged viewports leave the part as it is; lists not read whole stay
  // unwritten, and marked.
  if (m_Viewports.GetSize() == 0 || m_nParseResult != 1 || !IsViewportsModified()) return;
  ICA_XMLNode* area = m_pElement->GetElement("Area");
  ICA_XMLNode* viewports = MakeViewportsNode(area);
  if (!viewports) return;
  int written = 0;
  if (area) {
    written = ReplaceChildren(area, "Viewports", viewports, -1);
  } else {
    // A new Area goes where the schema puts it, holding the Viewports already.
    area = CCA_Context::Get()->GetXMLFactory()->CreateXMLNode("Area");
    if (area && area->AppendChild(viewports)) {
      viewports = area;
      if (m_pElement->ReserveChildren(1))
        written = m_pElement->InsertChild(PositionBefore(m_pElement, kAfterArea), area);
    } else if (area) {
      area->Release();
    }
  }
  if (!written) {
    viewports->Release();
    return;
  }
  m_bViewportsModified = 0;
  for (int i = 0; i < m_Viewports.GetSize(); ++i) m_Viewports[i]->SetModified(0);
}

void COFD_Page::FlushToPackage(int flushNow) {
  // A parse after these would add the part's layers and templates to the
  // lists that are written now.
  if (!m_bParsed && (m_bContentModified || m_bTemplatesModified)) ParseContents();
  EnsurePageXMLLoaded();
  if (!m_pElement) return;

  // Lists not read whole stay unwritten, and marked.
  if (m_bTemplatesModified && m_nParseResult == 1) {
    WriteTemplateElements();
    m_bTemplatesModified = 0;
  }

  FlushResources(flushNow);
  WriteViewportsElement();

  // Content that cannot be written stays marked.
  if (m_bContentModified && WriteContentElement()) m_bContentModified = 0;
  if (m_pActions && m_pActions->IsModified()) WriteActionsElement();

  if (m_pXMLDoc && m_pXMLDoc->IsModified() && m_pDocument) {
    CCA_String oldLocation = m_pDocument->GetPageLoc(m_pPageBody);
    CCA_String newLocation = WriteContentXML(oldLocation, 1);
    if (!newLocation.IsEmpty()) {
      if (newLocation.Compare(oldLocation) != 0) m_pDocument->RenameRevisionLoc(oldLocation, newLocation);
      m_pDocument->MovePageLoc(m_pPageBody, newLocation);
      m_PageBaseLoc = newLocation;
    }
  }
}
