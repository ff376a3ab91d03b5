#include "ofdkit/content/COFD_Page.h"

#include "base/core/CA_ReleasePtr.h"
#include "document/OFD_DocumentInternal.h"
#include "ofdkit/base/CCA_StringConverter.h"
#include "ofdkit/base/ICA_StreamReader.h"
#include "ofdkit/base/ICA_XMLDoc.h"
#include "ofdkit/content/COFD_Actions.h"
#include "ofdkit/content/COFD_Res.h"
#include "ofdkit/content/COFD_TemplatePage.h"
#include "ofdkit/document/COFD_Document.h"
#include "ofdkit/foundation/OFD_LocationText.h"
#include "ofdkit/foundation/OFD_NumberText.h"
#include "ofdkit/foundation/OFD_TextConversions.h"
#include "ofdkit/package/COFD_Package.h"
#include "foundation/OFD_RecursionGuard.h"
#include "foundation/OFD_XMLHelpers.h"
#include "content/OFD_PageAreaScan.h"
#include "package/OFD_PartIO.h"

namespace {

// Templates use templates; a chain deeper than this is taken for a loop.
using TemplateModifiedLevel = OFD_RecursionGuard<struct TemplateModifiedTag, 16>;

int CommonDataBox(COFD_Document* document, OFD_PageBoxType type, CCA_GRect& box) {
  if (!document) return 0;
  COFD_CommonData commonData(document->GetCommonData());
  return commonData.GetPageBox(type, box);
}

// A new element of that name made a child of the parent: before the first
// child named like one of `before` when there is one, else last.
ICA_XMLNode* AddChild(ICA_XMLNode* parent, const char* name, const char* const* before = nullptr) {
  int position = -1;
  for (int i = 0; before && position < 0 && i < parent->CountChildren(); ++i) {
    ICA_XMLNode* sibling = parent->GetChild(i);
    for (const char* const* other = before; sibling && *other && position < 0; ++other)
      if (sibling->GetTag().Compare(*other) == 0) position = i;
  }
  return OFD_InsertElement(parent, position, name);
}

ICA_XMLNode* FindOrAddChild(ICA_XMLNode* parent, const char* name, const char* const* before = nullptr) {
  if (ICA_XMLNode* child = parent->GetElement(name)) return child;
  return AddChild(parent, name, before);
}

// An Area made for a page goes where the content's schema puts it, before
// Content and Actions, so that the next scan of the part's start finds it.
const char* const kAfterArea[] = {"Content", "Actions", nullptr};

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
      m_bPhysicalBoxMissed(0) {}

COFD_Page::~COFD_Page() {
  // Layers and viewports join the destruction with their classes; nothing can
  // put one into the lists before then.
  delete m_pActions;
  if (m_pXMLDoc) m_pXMLDoc->Release();
}

int COFD_Page::LoadPage(COFD_Document* document, ICA_XMLNode* pageElement, unsigned int id) {
  m_pDocument = document;
  SetOwnerDocument(document);
  if (!pageElement) return 0;
  m_pPageBody = pageElement;
  if (!document) return 0;

  // An empty BaseLoc names the document's folder, which is no part: the load
  // then fails on the missing part, with the ID taken.
  m_PageBaseLoc = OFD_LocRelativeToFull(document->GetDocDir(), pageElement->GetAttrValue("BaseLoc"));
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

  CCA_GRect found;
  if (m_CropBox.IsRectEmpty() &&
      (GetPageBoxInPage(OFD_PAGEBOX_CROP, found) || GetPageBoxInPage(OFD_PAGEBOX_PHYSICAL, found) ||
       CommonDataBox(m_pDocument, OFD_PAGEBOX_CROP, found) || CommonDataBox(m_pDocument, OFD_PAGEBOX_PHYSICAL, found)))
    m_CropBox = found;
  if (m_AppBox.IsRectEmpty() &&
      (GetPageBoxInPage(OFD_PAGEBOX_APPLICATION, found) || GetPageBoxInPage(OFD_PAGEBOX_PHYSICAL, found) ||
       CommonDataBox(m_pDocument, OFD_PAGEBOX_APPLICATION, found) ||
       CommonDataBox(m_pDocument, OFD_PAGEBOX_PHYSICAL, found)))
    m_AppBox = found;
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
  if (m_bContentModified || (m_pXMLDoc && m_pXMLDoc->IsModified()) || IsResourcesModified()) return 1;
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

void COFD_Page::AddTemplatePage(COFD_TemplatePage* templatePage) {
  if (!templatePage) return;
  m_bTemplatesModified = 1;
  int position = m_TemplatePages.Add(templatePage);
  if (position < 0) return;
  if (m_TemplateZOrders.Add(templatePage->GetZOrder()) < 0) {
    m_TemplatePages.SetSize(position);
    return;
  }
  m_TemplateDisplay.SetAt(templatePage, 1);
  m_bContentModified = 1;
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

void COFD_Page::FlushToPackage(int flushNow) {
  EnsurePageXMLLoaded();
  if (!m_pElement) return;

  if (m_bTemplatesModified) {
    while (ICA_XMLNode* old = m_pElement->GetElement("Template")) m_pElement->RemoveChild(old);
    int count = m_TemplatePages.GetSize();
    for (int i = 0; i < count; ++i) {
      COFD_TemplatePage* templatePage = m_TemplatePages[i];
      if (!templatePage) continue;
      templatePage->FlushToPackage(0);
      ICA_XMLNode* reference = AddChild(m_pElement, "Template");
      if (!reference) break;
      reference->SetAttrInteger("TemplateID", templatePage->GetID());
      int zOrder = GetTemplateZOrder(i);
      reference->SetAttrValue("ZOrder", zOrder == OFD_ZORDER_BODY         ? "Body"
                                        : zOrder == OFD_ZORDER_FOREGROUND ? "Foreground"
                                                                          : "Background");
    }
  }
  m_bTemplatesModified = 0;

  FlushResources(flushNow);

  if (m_pXMLDoc && m_pXMLDoc->IsModified() && m_pDocument) {
    CCA_String oldLocation = m_pDocument->GetPageLoc(m_pPageBody);
    CCA_String newLocation = WriteContentXML(oldLocation, 1);
    if (!newLocation.IsEmpty()) {
      if (newLocation.Compare(oldLocation) != 0) m_pDocument->RenameRevisionLoc(oldLocation, newLocation);
      m_pDocument->MovePageLoc(m_pPageBody, newLocation);
      m_PageBaseLoc = newLocation;
    }
  }
  m_bContentModified = 0;
}
