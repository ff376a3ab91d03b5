// The page's viewports: reading them from the content's Area, the adds, the
// point queries, and the Viewports element they are written back as.
#include "base/core/CA_ReleasePtr.h"
#include "ofdkit/base/CCA_Context.h"
#include "ofdkit/base/CCA_XMLFactory.h"
#include "ofdkit/base/ICA_XMLNode.h"
#include "ofdkit/content/COFD_GEOMeasure.h"
#include "ofdkit/content/COFD_Page.h"
#include "ofdkit/content/COFD_Viewport.h"

namespace {

// A null node has no name, so callers can pass what GetChild gives without a test.
bool IsNamed(const ICA_XMLNode* node, const char* name) { return node && node->GetTag().Compare(name) == 0; }

}  // namespace

// Gives 1 also when there is no Area, and 0 when memory ran out; viewports read before that point
// stay in the list.
int COFD_Page::LoadViewports() {
  ICA_XMLNode* area = m_pElement ? m_pElement->GetElement("Area") : nullptr;
  if (!area) return 1;
  // Every Viewports of the Area is read: they are written back as one.
  int count = 0;
  for (int i = 0; i < area->CountChildren(); ++i)
    if (ICA_XMLNode* viewports = area->GetChild(i); IsNamed(viewports, "Viewports"))
      count += viewports->CountElements("Viewport");
  // Room for all of them at once, so that the Add below cannot fail and lose a loaded viewport.
  if (!m_Viewports.Reserve(m_Viewports.GetSize() + count)) return 0;
  for (int i = 0; i < area->CountChildren(); ++i) {
    ICA_XMLNode* viewports = area->GetChild(i);
    if (!IsNamed(viewports, "Viewports")) continue;
    for (int j = 0; j < viewports->CountChildren(); ++j) {
      ICA_XMLNode* element = viewports->GetChild(j);
      if (!IsNamed(element, "Viewport")) continue;
      // Built empty and then loaded in a second step, because a constructor could not report that
      // _Load failed. The page is passed first, as _Load looks up the layer references in it.
      COFD_Viewport* viewport = new COFD_Viewport(this, nullptr, CCA_GRect());
      if (!viewport) return 0;
      if (!viewport->_Load(element)) {
        delete viewport;
        return 0;
      }
      m_Viewports.Add(viewport);
    }
  }
  return 1;
}

// Any index outside the list, negative ones included, gives null.
COFD_Viewport* COFD_Page::GetViewportByIndex(int index) const {
  return index >= 0 && index < m_Viewports.GetSize() ? m_Viewports[index] : nullptr;
}

// Where viewports overlap, the one earliest in the list wins.
COFD_Viewport* COFD_Page::GetViewportByPoint(double x, double y) const {
  for (int i = 0; i < m_Viewports.GetSize(); ++i)
    if (m_Viewports[i]->CheckPtInViewport(x, y)) return m_Viewports[i];
  return nullptr;
}

// On success the new viewport owns the measure; on null the measure still belongs to the caller. A
// measure that a viewport of this page already has is refused, since both would delete it.
COFD_Viewport* COFD_Page::AddViewport(const CCA_GRect& boundary, COFD_Measure* measure) {
  // Parsed first, so that no later parse puts the part's viewports after this one.
  if (!m_bParsed) ParseContents();
  for (int i = 0; measure && i < m_Viewports.GetSize(); ++i)
    if (m_Viewports[i]->GetMeasure() == measure) return nullptr;
  // Reserved before the viewport is created, so that nothing has to be undone when there is no
  // room.
  if (!m_Viewports.Reserve(m_Viewports.GetSize() + 1)) return nullptr;
  COFD_Viewport* viewport = new COFD_Viewport(this, measure, boundary);
  if (!viewport) return nullptr;
  m_Viewports.Add(viewport);
  m_bViewportsModified = 1;
  return viewport;
}

// Refuses null and a viewport already in the list. Every return of 0 comes before the viewport is
// changed, so it then keeps its page and references.
int COFD_Page::AddViewport(COFD_Viewport* viewport) {
  if (!viewport) return 0;
  if (!m_bParsed) ParseContents();
  for (int i = 0; i < m_Viewports.GetSize(); ++i)
    if (m_Viewports[i] == viewport) return 0;
  if (!m_Viewports.Reserve(m_Viewports.GetSize() + 1)) return 0;
  // The page has to be set first: the references are tested against the viewport's current page,
  // and those to layers of another page go.
  viewport->SetPage(this);
  viewport->DropForeignLayerRefs();
  m_Viewports.Add(viewport);
  m_bViewportsModified = 1;
  return 1;
}

// Only the first viewport containing the point is asked. If it has no geographic measure the
// result is 0, even when another viewport under the point has one.
int COFD_Page::GetAltitude(double& x, double& y, double& altitude) const {
  const COFD_Viewport* viewport = GetViewportByPoint(x, y);
  return viewport ? viewport->GetAltitude(x, y, altitude) : 0;
}

int COFD_Page::GetGeogCSPoint(double& x, double& y) const {
  const COFD_Viewport* viewport = GetViewportByPoint(x, y);
  return viewport ? viewport->GetGeogCSPoint(x, y) : 0;
}

// Unlike the queries above, this asks every geographic measure and does not test the viewport
// boundaries itself. Results are added to what the lists hold, and points[i] matches viewports[i]
// if both began with equal sizes.
void COFD_Page::LocateAll(double x, double y, CCA_ArrayTemplate<CCA_GPoint>& points,
                          CCA_ArrayTemplate<COFD_Viewport*>* viewports) const {
  for (int i = 0; i < m_Viewports.GetSize(); ++i) {
    const COFD_Measure* measure = m_Viewports[i]->GetMeasure();
    if (!measure || measure->GetType() != OFD_MEASURE_GEO) continue;
    // Fresh copies for each measure, because Locate writes its result over its arguments.
    double first = x;
    double second = y;
    if (!static_cast<const COFD_GEOMeasure*>(measure)->Locate(first, second)) continue;
    // Room in both first, so that the two lists stay side by side.
    if (!points.Reserve(points.GetSize() + 1) || (viewports && !viewports->Reserve(viewports->GetSize() + 1))) return;
    points.Add(CCA_GPoint(float(first), float(second)));
    if (viewports) viewports->Add(m_Viewports[i]);
  }
}

// True for a viewport added to the page as well as for a change within one of them or its measure.
int COFD_Page::IsViewportsModified() const {
  if (m_bViewportsModified) return 1;
  for (int i = 0; i < m_Viewports.GetSize(); ++i)
    if (m_Viewports[i]->IsModified()) return 1;
  return 0;
}

// Builds one Viewports element from the list and the old Area, which is left as it is. The caller
// owns the result; null means a part could not be made, and the partial element is released.
ICA_XMLNode* COFD_Page::MakeViewportsNode(const ICA_XMLNode* area) const {
  CA_ReleasePtr<ICA_XMLNode> viewports(CCA_Context::Get()->GetXMLFactory()->CreateXMLNode("Viewports"));
  // Children are reserved here because the result of appending each viewport is not tested below.
  if (!viewports || !viewports->ReserveChildren(m_Viewports.GetSize())) return nullptr;
  for (int i = 0; i < m_Viewports.GetSize(); ++i) {
    ICA_XMLNode* viewport = m_Viewports[i]->MakeXMLNode();
    if (!viewport) return nullptr;
    viewports->AppendChild(viewport);
  }
  // What the Viewports there held beside viewports stays: the first one's
  // attributes, and every other child after the viewports.
  const ICA_XMLNode* first = area ? area->GetElement("Viewports") : nullptr;
  for (int i = 0; first && i < first->CountAttrs(); ++i) {
    CCA_String name = first->GetAttrName(i);
    viewports->SetAttrValue(name, first->GetAttrValueAt(i));
    if (!viewports->HasAttr(name)) return nullptr;
  }
  for (int i = 0; area && i < area->CountChildren(); ++i) {
    const ICA_XMLNode* old = area->GetChild(i);
    if (!IsNamed(old, "Viewports")) continue;
    // Two old Viewports elements, each with one Viewport and one other child, thus become a single
    // element with both viewports first and the two other children after them.
    for (int j = 0; j < old->CountChildren(); ++j) {
      const ICA_XMLNode* child = old->GetChild(j);
      // Already written above from the list, in its current state.
      if (IsNamed(child, "Viewport")) continue;
      CA_ReleasePtr<ICA_XMLNode> copy(child->Clone());
      if (!copy || !viewports->AppendChild(copy.get())) return nullptr;
      copy.release();
    }
  }
  return viewports.release();
}
