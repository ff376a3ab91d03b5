/*
 * Reads one Viewport element into a boundary, a name, layer references and an optional measure,
 * answers queries on them and writes them back as XML. What the reader does not take goes into
 * m_pUnread, and MakeXMLNode merges that with the current values. The viewport owns its measure
 * and m_pUnread, while the page and the layers are only pointed to. The int results of loading are
 * 1 for success and 0 when memory ran out.
 */
#include "ofdkit/content/COFD_Viewport.h"

#include "base/core/CA_ReleasePtr.h"
#include "foundation/OFD_TextScan.h"
#include "ofdkit/base/CCA_Context.h"
#include "ofdkit/base/CCA_XMLFactory.h"
#include "ofdkit/base/ICA_XMLNode.h"
#include "ofdkit/content/COFD_GEOMeasure.h"
#include "ofdkit/content/COFD_Layer.h"
#include "ofdkit/content/COFD_Page.h"
#include "ofdkit/foundation/OFD_NumberText.h"

namespace {

// The attributes a viewport read from an element with a Boundary holds itself.
const char* const kOwnAttributes[] = {"Boundary", "Name", "LayerRefIDs"};

bool IsOwnAttribute(const CCA_String& name) {
  for (const char* own : kOwnAttributes)
    if (name.Compare(own) == 0) return true;
  return false;
}

// Null for no measure as well as for another type, so the queries need one test only. The cast
// rests on GetType alone.
const COFD_GEOMeasure* GeoMeasureOf(const COFD_Measure* measure) {
  return measure && measure->GetType() == OFD_MEASURE_GEO ? static_cast<const COFD_GEOMeasure*>(measure) : nullptr;
}

// Compares pointers and never looks into the layer, so it may be called with one that no longer
// exists. Without a page nothing is held.
bool HoldsLayer(const COFD_Page* page, const COFD_Layer* layer) {
  for (int i = 0; page && i < page->GetLayerCount(); ++i)
    if (page->GetLayer(i) == layer) return true;
  return false;
}

// Appends a copy of the child; false when memory ran out.
bool AppendCopy(ICA_XMLNode* parent, const ICA_XMLNode* child) {
  CA_ReleasePtr<ICA_XMLNode> copy(child->Clone());
  if (!copy || !parent->AppendChild(copy.get())) return false;
  // The parent has the copy now; without this the smart pointer would release it a second time.
  copy.release();
  return true;
}

}  // namespace

// Takes over the measure, which the destructor deletes, so one measure must not be given to two
// viewports.
COFD_Viewport::COFD_Viewport(COFD_Page* page, COFD_Measure* measure, const CCA_GRect& boundary)
    : m_pPage(page),
      m_pMeasure(measure),
      m_Boundary(boundary),
      m_bNoBoundary(0),
      m_bModified(0),
      m_pUnread(nullptr),
      m_nChildrenBeforeMeasure(0) {}

// The page reads its viewports through _Load itself, so that it can drop one
// that memory ran out on.
COFD_Viewport::COFD_Viewport(COFD_Page* page, ICA_XMLNode* element) : COFD_Viewport(page, nullptr, CCA_GRect()) {
  _Load(element);
}

COFD_Viewport::~COFD_Viewport() {
  delete m_pMeasure;
  if (m_pUnread) m_pUnread->Release();
}

// A null element counts as success and leaves the viewport as constructed. The boundary has to be
// read before the measure, which is loaded against it.
int COFD_Viewport::_Load(ICA_XMLNode* element) {
  if (!element) return 1;
  const char* boundary = element->FindAttr("Boundary");
  if (!boundary || !*boundary) {
    // Nothing is read from it, and all of it is written back.
    m_bNoBoundary = 1;
    // With none counted as own and no measure named, every attribute and child is copied, a
    // Measure child included.
    return KeepUnread(element, 0, nullptr);
  }
  m_Boundary = OFD_StringToRect(boundary);
  const char* name = element->FindAttr("Name");
  if (name && *name) {
    m_Name = CCA_WString::FromUTF8(name);
    // A text comes back empty when memory runs out.
    if (m_Name.IsEmpty()) return 0;
  }
  // A Measure that gives no measure (a kind not read, or memory running out)
  // is kept as read and leaves the references alone.
  ICA_XMLNode* measure = element->GetElement("Measure");
  m_pMeasure = COFD_Measure::Load(measure, m_Boundary, m_pPage);
  const char* references = element->FindAttr("LayerRefIDs");
  if (!TakeLayerRefs(references)) return 0;
  // Name and LayerRefIDs count when present, even if empty, since they are written again anyway.
  // An element with Boundary, Name and a Measure that was read gives 2 own attributes and 1 child,
  // so KeepUnread copies nothing.
  return KeepUnread(element, 1 + (name ? 1 : 0) + (references ? 1 : 0), m_pMeasure ? measure : nullptr);
}

// Turns IDs into layer pointers in text order. An ID that no layer of the page has adds nothing, a
// repeated one adds its layer again, and of layers sharing an ID the first is taken. Gives 0 only
// when the list cannot grow.
int COFD_Viewport::TakeLayerRefs(const char* text) {
  for (OFD_ListCursor cursor(text, ' '); !cursor.AtEnd();) {
    const unsigned int id = cursor.NextID();
    for (int i = 0; m_pPage && i < m_pPage->GetLayerCount(); ++i) {
      COFD_Layer* layer = m_pPage->GetLayer(i);
      if (!layer || layer->GetID() != id) continue;
      if (m_Layers.Add(layer) < 0) return 0;
      break;
    }
  }
  return 1;
}

int COFD_Viewport::KeepUnread(ICA_XMLNode* element, int own, ICA_XMLNode* measure) {
  // Counted first, so that the usual element costs no copies.
  const int attributes = element->CountAttrs();
  const int children = element->CountChildren();
  if (attributes == own && children == (measure ? 1 : 0)) return 1;

  m_pUnread = CCA_Context::Get()->GetXMLFactory()->CreateXMLNode("Viewport");
  if (!m_pUnread) return 0;
  int kept = 0;
  for (int i = 0; i < attributes; ++i) {
    CCA_String attribute = element->GetAttrName(i);
    if (attribute.IsEmpty()) return 0;
    // An element without a Boundary keeps even these, as none of them was read into members.
    if (!m_bNoBoundary && IsOwnAttribute(attribute)) continue;
    m_pUnread->SetAttrValue(attribute, element->GetAttrValueAt(i));
    // Texts come back empty when memory runs out.
    const char* value = m_pUnread->FindAttr(attribute);
    if (!value || (!*value && *element->FindAttr(attribute))) return 0;
    ++kept;
  }
  // Catches an attribute that did not get into the copy.
  if (m_pUnread->CountAttrs() != kept) return 0;
  for (int i = 0; i < children; ++i) {
    ICA_XMLNode* child = element->GetChild(i);
    if (child == measure) {
      // Remembers where the measure stood among the kept children. For children A, Measure, B this
      // is 1, and MakeXMLNode writes A, the measure, then B.
      m_nChildrenBeforeMeasure = m_pUnread->CountChildren();
      continue;
    }
    if (!AppendCopy(m_pUnread, child)) return 0;
  }
  return 1;
}

// Ignores a layer that is not on the viewport's page; a layer already referred to is added once
// more.
void COFD_Viewport::AddLayerRef(COFD_Layer* layer) {
  if (!layer || !HoldsLayer(m_pPage, layer) || m_Layers.Add(layer) < 0) return;
  // Runtime layers are never written, so referring to one changes nothing.
  if (!(layer->GetFlags() & OFD_PAGEOBJECTFLAG_RUNTIME)) m_bModified = 1;
}

int COFD_Viewport::RemoveLayerRef(const COFD_Layer* layer) {
  int removed = 0;
  // Runs backwards so that a removal does not shift entries still to be tested; repeated
  // references all go.
  for (int i = m_Layers.GetSize() - 1; i >= 0; --i) {
    if (m_Layers[i] != layer) continue;
    m_Layers.RemoveAt(i);
    removed = 1;
  }
  if (removed) m_bModified = 1;
  return removed;
}

void COFD_Viewport::DropForeignLayerRefs() {
  // Compared by address only: a layer of another page may be gone.
  for (int i = m_Layers.GetSize() - 1; i >= 0; --i)
    if (!HoldsLayer(m_pPage, m_Layers[i])) m_Layers.RemoveAt(i);
}

// Appends to what the array holds, runtime layers included, unlike the IDs MakeXMLNode writes. If
// there is no room, the array gets none of them.
void COFD_Viewport::GetLayerIDs(CCA_ArrayTemplate<unsigned int>& ids) const {
  if (!ids.Reserve(ids.GetSize() + m_Layers.GetSize())) return;
  for (int i = 0; i < m_Layers.GetSize(); ++i) ids.Add(m_Layers[i]->GetID());
}

// Null is ignored, while an empty text clears the name.
void COFD_Viewport::SetName(const wchar_t* name) {
  if (!name) return;
  CCA_WString copy(name);
  // Memory ran out: the name stays as it was.
  if (copy.IsEmpty() && *name) return;
  m_Name = copy;
  m_bModified = 1;
}

int COFD_Viewport::CheckPtInViewport(double x, double y) const {
  return m_Boundary.PtInRect(float(x), float(y)) ? 1 : 0;
}

// The copy has no page and no layer references, which belong to the original's page;
// COFD_Page::AddViewport gives it a page later. A boundary passed in replaces the original's, for
// the measure too. Null when a part cannot be copied.
COFD_Viewport* COFD_Viewport::Clone(const CCA_GRect* boundary) const {
  const CCA_GRect rect = boundary ? *boundary : m_Boundary;
  COFD_Measure* measure = nullptr;
  if (m_pMeasure) {
    measure = m_pMeasure->Clone(&rect);
    if (!measure) return nullptr;
  }
  COFD_Viewport* copy = new COFD_Viewport(nullptr, measure, rect);
  if (!copy) {
    delete measure;
    return nullptr;
  }
  copy->m_Name = m_Name;
  // A copy given a boundary is written like any ordinary viewport, even if the original had none.
  copy->m_bNoBoundary = boundary ? 0 : m_bNoBoundary;
  copy->m_nChildrenBeforeMeasure = m_nChildrenBeforeMeasure;
  if (m_pUnread) {
    copy->m_pUnread = m_pUnread->Clone();
    if (!copy->m_pUnread) {
      // Deletes the cloned measure too, which the copy already owns.
      delete copy;
      return nullptr;
    }
    // The clone's boundary, name and (no) references are its own.
    for (const char* own : kOwnAttributes) copy->m_pUnread->RemoveAttr(own);
  }
  return copy;
}

// Without a geographic measure this gives 0 and leaves all three values untouched.
int COFD_Viewport::GetAltitude(double& x, double& y, double& altitude) const {
  const COFD_GEOMeasure* geo = GeoMeasureOf(m_pMeasure);
  return geo ? geo->GetAltitude(x, y, altitude) : 0;
}

int COFD_Viewport::GetGeogCSPoint(double& x, double& y) const {
  const COFD_GEOMeasure* geo = GeoMeasureOf(m_pMeasure);
  return geo ? geo->GetGeogCSPoint(x, y) : 0;
}

int COFD_Viewport::IsModified() const { return m_bModified || (m_pMeasure && m_pMeasure->IsModified()); }

// Passed on to the measure because IsModified asks both; clearing only one could leave the
// viewport modified.
void COFD_Viewport::SetModified(int modified) {
  m_bModified = modified;
  if (m_pMeasure) m_pMeasure->SetModified(modified);
}

ICA_XMLNode* COFD_Viewport::MakeXMLNode() const {
  CA_ReleasePtr<ICA_XMLNode> element(CCA_Context::Get()->GetXMLFactory()->CreateXMLNode("Viewport"));
  if (!element) return nullptr;
  // Counts the attributes that should be there, to be compared with the element's own count once
  // all are set.
  int attributes = 0;
  // One read without a Boundary keeps the texts it was read with until it
  // is given its own.
  if (!m_bNoBoundary) {
    CCA_String boundary = OFD_RectToString(m_Boundary);
    if (boundary.IsEmpty()) return nullptr;
    element->SetAttrValue("Boundary", boundary);
    ++attributes;
  }
  if (!m_bNoBoundary || !m_Name.IsEmpty()) {
    element->SetAttrValueW("Name", m_Name);
    const char* written = element->FindAttr("Name");
    if (!written || (!*written && !m_Name.IsEmpty())) return nullptr;
    ++attributes;
  }
  CCA_ArrayTemplate<unsigned int> ids;
  // Room for every layer up front, so that the Add calls below cannot run short and lose an ID.
  if (!ids.Reserve(m_Layers.GetSize())) return nullptr;
  for (int i = 0; i < m_Layers.GetSize(); ++i)
    if (!(m_Layers[i]->GetFlags() & OFD_PAGEOBJECTFLAG_RUNTIME)) ids.Add(m_Layers[i]->GetID());
  if (!m_bNoBoundary || ids.GetSize()) {
    CCA_String text = OFD_IDArrayToString(ids);
    if (text.IsEmpty() && ids.GetSize()) return nullptr;
    element->SetAttrValue("LayerRefIDs", text);
    ++attributes;
  }
  const int kept = m_pUnread ? m_pUnread->CountAttrs() : 0;
  for (int i = 0; i < kept; ++i) {
    CCA_String name = m_pUnread->GetAttrName(i);
    // A current value goes before the kept text, as when a viewport read without a Boundary was
    // renamed.
    if (element->HasAttr(name)) continue;
    element->SetAttrValue(name, m_pUnread->GetAttrValueAt(i));
    ++attributes;
  }
  if (element->CountAttrs() != attributes) return nullptr;

  const int children = m_pUnread ? m_pUnread->CountChildren() : 0;
  // Limited to the children there are, so that neither loop runs past the end.
  const int before = m_nChildrenBeforeMeasure < children ? m_nChildrenBeforeMeasure : children;
  for (int i = 0; i < before; ++i)
    if (!AppendCopy(element.get(), m_pUnread->GetChild(i))) return nullptr;
  if (m_pMeasure) {
    CA_ReleasePtr<ICA_XMLNode> measure(COFD_Measure::CreateXmlMode(m_pMeasure));
    if (!measure || !element->AppendChild(measure.get())) return nullptr;
    measure.release();
  }
  for (int i = before; i < children; ++i)
    if (!AppendCopy(element.get(), m_pUnread->GetChild(i))) return nullptr;
  return element.release();
}
