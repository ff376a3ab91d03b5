/*
 * Turns points on a page into geographic coordinates and back, and measures distance, area and
 * altitude from them. _Load, Clone and UpdateGEOInfo fill the stored input (outline and local
 * points in unit coordinates, control points, coordinate system text), and Update then derives the
 * wrapper, the rings and the extents from it. The point queries interpolate linearly between the
 * control point extents and the local box, so they depend on a successful Update after each change
 * of the input. A null m_pWrapper marks a measure that cannot convert. _Flush writes the stored
 * input back, together with what _Load did not understand.
 */
#include "ofdkit/content/COFD_GEOMeasure.h"

#include <climits>
#include <cmath>
#include <cstring>

#include "base/core/CA_ReleasePtr.h"
#include "content/OFD_MeasurePairs.h"
#include "foundation/OFD_XMLHelpers.h"
#include "ofdkit/base/CCA_Context.h"
#include "ofdkit/base/CCA_XMLFactory.h"
#include "ofdkit/base/ICA_XMLNode.h"
#include "ofdkit/content/COFD_AltitudeData.h"
#include "ofdkit/foundation/OFD_NumberText.h"

namespace {

// Running extent of a series of values. An unused one stays 0 to 0, so it has no width and
// GetFrame rejects it.
struct Span {
  double min = 0;
  double max = 0;
  bool any = false;
  // The first value sets both ends: 116 followed by 117 gives 116 to 117, not 0 to 117. A NaN
  // taken first stays, because later comparisons with it are false.
  void Take(double value) {
    if (!any || value < min) min = value;
    if (!any || value > max) max = value;
    any = true;
  }
};

// Namespace declarations count as read: the element written back declares
// what it needs where it is attached.
bool IsReadAttribute(const CCA_String& name) {
  // Apart from the namespace declarations, these names must match the attributes that _Load counts
  // in `read`; KeepUnread compares that count with the number of attributes.
  return name == "Type" || name == "MapBounds" || name == "GPTS" || name == "LPTS" || name == "xmlns" ||
         name.Left(6) == "xmlns:";
}

}  // namespace

COFD_GEOMeasure::COFD_GEOMeasure(CCA_GRect boundary)
    : COFD_Measure(OFD_MEASURE_GEO, boundary),
      m_GeoFirstMin(0),
      m_GeoFirstMax(0),
      m_GeoSecondMin(0),
      m_GeoSecondMax(0),
      m_ProjFirstMin(0),
      m_ProjFirstMax(0),
      m_ProjSecondMin(0),
      m_ProjSecondMax(0),
      m_bProjected(1),
      m_pWrapper(nullptr),
      m_pMapRing(nullptr),
      m_pControlRing(nullptr),
      m_pRingUtility(nullptr),
      m_pAltitudeData(nullptr),
      m_pUnread(nullptr) {
  // Four x, y corner pairs in units of the boundary, used until an outline is read or set. If
  // SetSize fails the array does not hold 8 values, which _Load and Clone test for.
  static const float kWholeBoundary[] = {0, 0, 0, 1, 1, 1, 1, 0};
  if (m_UnitMapBounds.SetSize(8)) std::memcpy(m_UnitMapBounds.GetData(), kWholeBoundary, sizeof kWholeBoundary);
}

COFD_GEOMeasure::~COFD_GEOMeasure() {
  ReleaseRings();
  ReleaseWrapper();
  // The measure owns its altitude data; data replaced through SetAltitudeData goes back to the
  // caller instead.
  delete m_pAltitudeData;
  if (m_pUnread) m_pUnread->Release();
}

void COFD_GEOMeasure::ReleaseWrapper() {
  if (m_pWrapper) m_pWrapper->Release(1);
  m_pWrapper = nullptr;
}

// Rings go back to the utility that created them, which m_pRingUtility remembers because
// s_GeoUtility may name another one by now.
void COFD_GEOMeasure::ReleaseRings() {
  if (m_pRingUtility) {
    if (m_pMapRing) m_pRingUtility->ReleaseRing(m_pMapRing);
    if (m_pControlRing) m_pRingUtility->ReleaseRing(m_pControlRing);
  }
  m_pMapRing = m_pControlRing = nullptr;
  m_pRingUtility = nullptr;
}

void COFD_GEOMeasure::_Load(ICA_XMLNode* element, COFD_Page* page) {
  if (!element) return;
  // Every step below reports whether memory lasted; a measure that could not
  // be read whole is not handed out, so that its element stays as read.
  bool whole = m_UnitMapBounds.GetSize() == 8;
  // The attributes met, so that what stays unread is known without a search.
  int read = element->HasAttr("Type") ? 1 : 0;
  const char* text = element->FindAttr("MapBounds");
  read += text ? 1 : 0;
  // An empty or absent MapBounds leaves the default outline. Once `whole` is false, the short
  // circuit skips further parsing.
  if (text && *text) whole = whole && OFD_ReadPairs(text, m_UnitMapBounds, 1);
  // LPTS and the system are read even without control points, so that they
  // are written back; without control points nothing is updated.
  text = element->FindAttr("LPTS");
  read += text ? 1 : 0;
  if (text && *text) whole = whole && OFD_ReadPairs(text, m_LPTS);
  ICA_XMLNode* gcs = element->GetElement("GCS");
  if (gcs) m_WktGCS = gcs->GetText();
  // A GCS without text (or whose text could not be copied) is kept as read.
  if (m_WktGCS.IsEmpty()) gcs = nullptr;
  // Stays null unless the element is looked up below, so an Altitude beside missing control points
  // or a missing system counts as unread and is kept.
  ICA_XMLNode* altitude = nullptr;
  text = element->FindAttr("GPTS");
  read += text ? 1 : 0;
  if (text && *text) {
    whole = whole && OFD_ReadPairs(text, m_GPTS);
    if (whole && !m_WktGCS.IsEmpty()) {
      altitude = element->GetElement("Altitude");
      m_pAltitudeData = COFD_AltitudeData::Load(altitude, page, m_Boundary);
      // No Altitude element is fine; an element that gave no data is a failure.
      whole = !altitude || m_pAltitudeData;
      // The result is not part of `whole`: a measure loaded without a geographic factory still
      // keeps its input and can be written back.
      Update();
    }
  }
  m_bLoadFailed = !whole || !KeepUnread(element, read, gcs, altitude);
}

// Collects in m_pUnread the attributes and children that _Load did not take, for _Flush to write
// again. Returns true with m_pUnread null when there are none, and false when a copy could not be
// made.
bool COFD_GEOMeasure::KeepUnread(ICA_XMLNode* element, int read, ICA_XMLNode* gcs, ICA_XMLNode* altitude) {
  // Counted first, so that the usual element costs no names or copies.
  const int attributes = element->CountAttrs();
  const int children = element->CountChildren();
  // With GCS, Altitude and one foreign child this is 3 > 2. A second GCS is found the same way,
  // since just the one that was read is discounted.
  bool any = children > (gcs ? 1 : 0) + (altitude ? 1 : 0);
  // Equal counts mean that all attributes were read, so no name is fetched. Type, GPTS and an
  // xmlns give 3 > 2; the names are then checked and none is unread.
  for (int i = 0; i < attributes && !any && attributes > read; ++i) any = !IsReadAttribute(element->GetAttrName(i));
  if (!any) return true;
  m_pUnread = CCA_Context::Get()->GetXMLFactory()->CreateXMLNode("Measure");
  if (!m_pUnread) return false;
  int kept = 0;
  for (int i = 0; i < attributes; ++i) {
    CCA_String name = element->GetAttrName(i);
    if (IsReadAttribute(name)) continue;
    m_pUnread->SetAttrValue(name, element->GetAttrValueAt(i));
    ++kept;
  }
  // SetAttrValue's result is not looked at, so an attribute that was not stored shows up here as a
  // lower count.
  if (m_pUnread->CountAttrs() != kept) return false;
  for (int i = 0; i < children; ++i) {
    ICA_XMLNode* child = element->GetChild(i);
    if (child == gcs || child == altitude) continue;
    CA_ReleasePtr<ICA_XMLNode> copy(child->Clone());
    if (!copy || !m_pUnread->AppendChild(copy.get())) return false;
    // The tree owns the node once it is appended; until then the holder releases it on the early
    // return.
    copy.release();
  }
  return true;
}

// Writes the input as stored, not the values Update derived, so it works without a wrapper.
void COFD_GEOMeasure::_Flush(ICA_XMLNode* element) const {
  if (!element) return;
  element->SetAttrValue("MapBounds", OFD_ArrayToString(m_UnitMapBounds, 0));
  if (m_GPTS.GetSize()) element->SetAttrValue("GPTS", OFD_ArrayToString(m_GPTS, 0));
  if (m_LPTS.GetSize()) element->SetAttrValue("LPTS", OFD_ArrayToString(m_LPTS, 0));
  if (!m_WktGCS.IsEmpty()) {
    if (ICA_XMLNode* gcs = OFD_AppendElement(element, "GCS")) {
      gcs->SetAttrValue("Type", "WKT");
      gcs->SetText(m_WktGCS);
    }
  }
  if (m_pAltitudeData) {
    CA_ReleasePtr<ICA_XMLNode> altitude(COFD_AltitudeData::CreateXmlNode(m_pAltitudeData));
    if (altitude && element->AppendChild(altitude.get())) altitude.release();
  }
  if (!m_pUnread) return;
  for (int i = 0; i < m_pUnread->CountAttrs(); ++i) {
    CCA_String name = m_pUnread->GetAttrName(i);
    // What is already on the element wins, so a kept attribute cannot overwrite a value written
    // just before.
    if (!element->HasAttr(name)) element->SetAttrValue(name, m_pUnread->GetAttrValueAt(i));
  }
  for (int i = 0; i < m_pUnread->CountChildren(); ++i) {
    // After the measure's own children, which a reader finds first.
    CA_ReleasePtr<ICA_XMLNode> copy(m_pUnread->GetChild(i)->Clone());
    if (copy && element->AppendChild(copy.get())) copy.release();
  }
}

// The copy may get another boundary, since outline and local points are stored in unit coordinates
// and Update places them anew. A null boundary means the same one as here.
COFD_Measure* COFD_GEOMeasure::Clone(const CCA_GRect* boundary) const {
  COFD_GEOMeasure* copy = new COFD_GEOMeasure(boundary ? *boundary : m_Boundary);
  if (!copy) return nullptr;
  if (copy->m_UnitMapBounds.GetSize() != 8 || !copy->TakeInfo(m_WktGCS, &m_UnitMapBounds, &m_LPTS, &m_GPTS)) {
    delete copy;
    return nullptr;
  }
  // A failing Update does not fail the clone; its conversions then return 0.
  copy->Update();
  return copy;
}

// A null argument leaves that part as it is. Update runs even when a part could not be taken, so
// that the derived values follow whatever is stored now; the result is 1 when both steps succeed.
int COFD_GEOMeasure::UpdateGEOInfo(const char* wkt, CCA_ArrayTemplate<float>* unitMapBounds,
                                   CCA_ArrayTemplate<float>* lpts, CCA_ArrayTemplate<float>* gpts) {
  m_bModified = 1;
  const bool taken = TakeInfo(wkt, unitMapBounds, lpts, gpts);
  const int updated = Update();
  return taken ? updated : 0;
}

bool COFD_GEOMeasure::TakeInfo(const char* wkt, const CCA_ArrayTemplate<float>* unitMapBounds,
                               const CCA_ArrayTemplate<float>* lpts, const CCA_ArrayTemplate<float>* gpts) {
  bool taken = true;
  // The caller may pass the stored text itself, which needs no assignment.
  if (wkt && wkt != m_WktGCS.c_str()) {
    m_WktGCS = wkt;
    // An empty result is right for an empty source, which clears the system; from a text with
    // characters it means that the copy failed.
    taken = m_WktGCS.IsEmpty() == !*wkt;
  }
  // An outline needs a point; without one the map keeps the outline it has.
  if (unitMapBounds && unitMapBounds->GetSize() >= 2) taken = OFD_TakePairs(m_UnitMapBounds, *unitMapBounds) && taken;
  // The call stands before `&& taken`, so these points are still taken when an earlier part
  // failed.
  if (lpts) taken = OFD_TakePairs(m_LPTS, *lpts) && taken;
  if (gpts) taken = OFD_TakePairs(m_GPTS, *gpts) && taken;
  return taken;
}

// Rebuilds everything derived from the input. The wrapper is dropped first, so each early return
// of 0 leaves the measure without one and the conversions refuse to work with outdated extents.
int COFD_GEOMeasure::Update() {
  ReleaseWrapper();
  IOFD_GeoWrapperFactory* factory = s_GeoWrapperFactory;
  IOFD_GeoUtility* utility = s_GeoUtility;
  if (!factory || !utility) return 0;
  m_pWrapper = factory->CreateWrapper(m_WktGCS.c_str(), nullptr, 0);
  if (!m_pWrapper) return 0;

  ReleaseRings();
  m_pRingUtility = utility;
  const double left = m_Boundary.left;
  const double top = m_Boundary.top;
  const double width = m_Boundary.Width();
  const double height = m_Boundary.Height();
  // A null ring is tolerated: CheckPtInMap then falls back on the m_MapBounds path.
  m_pMapRing = utility->CreateRing(0, 0, 0);
  m_MapBounds.Clear();
  // The integer division drops an unpaired last value.
  const int outlinePairs = m_UnitMapBounds.GetSize() / 2;
  for (int i = 0; i < outlinePairs; ++i) {
    // With left 10 and width 200, a unit x of 0.5 lands at 110.
    const double x = left + m_UnitMapBounds[2 * i] * width;
    const double y = top + m_UnitMapBounds[2 * i + 1] * height;
    if (i == 0)
      m_MapBounds.MoveTo(float(x), float(y));
    else
      m_MapBounds.LineTo(float(x), float(y));
    if (m_pMapRing) utility->AddPoint(m_pMapRing, x, y);
  }
  if (outlinePairs) m_MapBounds.CloseFigure();
  if (m_pMapRing) utility->CloseRing(m_pMapRing);

  const int controlPairs = m_GPTS.GetSize() / 2;
  Span first, second;
  for (int i = 0; i < controlPairs; ++i) {
    first.Take(m_GPTS[2 * i]);
    second.Take(m_GPTS[2 * i + 1]);
  }
  m_GeoFirstMin = first.min;
  m_GeoFirstMax = first.max;
  m_GeoSecondMin = second.min;
  m_GeoSecondMax = second.max;

  // The text must begin with exactly this keyword to count as geographic; anything else, an empty
  // text included, is treated as projected.
  m_bProjected = std::strncmp(m_WktGCS.c_str(), "GEOGCS[", 7) != 0;
  Span projectedFirst, projectedSecond;
  if (m_bProjected) {
    m_pControlRing = utility->CreateRing(0, 0, 0);
    for (int i = 0; i < controlPairs; ++i) {
      double f = m_GPTS[2 * i];
      double s = m_GPTS[2 * i + 1];
      // The wrapper takes the second coordinate of a pair before the first and rewrites both in
      // place. One point that cannot be projected makes the measure unusable, rather than leaving
      // extents from part of the points.
      if (!m_pWrapper->Transform(1, &s, &f, nullptr)) {
        ReleaseWrapper();
        return 0;
      }
      if (m_pControlRing) utility->AddPoint(m_pControlRing, s, f);
      projectedFirst.Take(f);
      projectedSecond.Take(s);
    }
    if (m_pControlRing) utility->CloseRing(m_pControlRing);
  }
  m_ProjFirstMin = projectedFirst.min;
  m_ProjFirstMax = projectedFirst.max;
  m_ProjSecondMin = projectedSecond.min;
  m_ProjSecondMax = projectedSecond.max;

  const int localPairs = m_LPTS.GetSize() / 2;
  // Without local points the control extents are spread over the bounding box of the outline.
  if (localPairs == 0) {
    m_LocalBox = m_MapBounds.GetBoundingBox();
  } else {
    Span x, y;
    for (int i = 0; i < localPairs; ++i) {
      x.Take(m_LPTS[2 * i]);
      y.Take(m_LPTS[2 * i + 1]);
    }
    // Unit x values from 0.25 to 0.75 with left 10 and width 200 give a box from 60 to 160.
    m_LocalBox = CCA_GRect(float(left + x.min * width), float(top + y.min * height), float(left + x.max * width),
                           float(top + y.max * height));
  }
  return 1;
}

// Chooses the extents to interpolate in and returns whether all four spans are positive, since the
// callers divide by them. A single control point has equal minimum and maximum and fails here.
bool COFD_GEOMeasure::GetFrame(Frame& frame) const {
  frame.firstMin = m_bProjected ? m_ProjFirstMin : m_GeoFirstMin;
  frame.firstMax = m_bProjected ? m_ProjFirstMax : m_GeoFirstMax;
  frame.secondMin = m_bProjected ? m_ProjSecondMin : m_GeoSecondMin;
  frame.secondMax = m_bProjected ? m_ProjSecondMax : m_GeoSecondMax;
  // The absolute values keep the sizes positive for a box whose edges are swapped.
  frame.width = std::fabs(double(m_LocalBox.right) - m_LocalBox.left);
  frame.height = std::fabs(double(m_LocalBox.bottom) - m_LocalBox.top);
  // Written so that a NaN span counts as none.
  return frame.firstMax - frame.firstMin > 0 && frame.secondMax - frame.secondMin > 0 && frame.width > 0 &&
         frame.height > 0;
}

// Without a ring the path can answer just for a rectangular outline, and then without the
// tolerance; other outlines give 0.
int COFD_GEOMeasure::CheckPtInMap(double x, double y) const {
  if (m_pMapRing && m_pRingUtility) return CheckPtInLineRing(m_pMapRing, x, y, 0.0001);
  CCA_GRect rect;
  return m_MapBounds.IsRect(&rect) && rect.PtInRect(float(x), float(y)) ? 1 : 0;
}

// Tries the point and its eight neighbours at the tolerance, so that a point on an edge, or just
// outside through rounding, still counts. m_pRingUtility must not be null, which CheckPtInMap
// ensures.
int COFD_GEOMeasure::CheckPtInLineRing(void* ring, double x, double y, double tolerance) const {
  const double t = tolerance;
  const double offsets[9][2] = {{0, 0}, {0, t}, {0, -t}, {t, 0}, {t, t}, {t, -t}, {-t, 0}, {-t, t}, {-t, -t}};
  for (const auto& offset : offsets)
    if (m_pRingUtility->IsPointInRing(ring, x + offset[0], y + offset[1])) return 1;
  return 0;
}

// Replaces a page point by its coordinates, the first in x and the second in y. On failure both
// stay untouched.
int COFD_GEOMeasure::GetGeogCSPoint(double& x, double& y) const {
  Frame frame;
  if (!m_pWrapper || !CheckPtInMap(x, y) || !GetFrame(frame)) return 0;
  // Page y grows downwards while the first coordinate grows upwards, hence the distance from the
  // bottom. For 30 to 40 over a box of height 100 with bottom 100, y = 25 gives 30 + 10 * 75 / 100
  // = 37.5.
  double first = frame.firstMin + (frame.firstMax - frame.firstMin) * (m_LocalBox.bottom - y) / frame.height;
  double second = frame.secondMin + (frame.secondMax - frame.secondMin) * (x - m_LocalBox.left) / frame.width;
  // In a projected system the interpolation ran in projected values, which are turned back here.
  if (m_bProjected && !m_pWrapper->InverseTransform(1, &second, &first, nullptr)) return 0;
  x = first;
  y = second;
  return 1;
}

// The reverse of GetGeogCSPoint: in the example there, 37.5 gives y = 100 - 100 * 7.5 / 10 = 25.
// The arguments change on success alone.
int COFD_GEOMeasure::Locate(double& first, double& second) const {
  Frame frame;
  if (!m_pWrapper || !GetFrame(frame)) return 0;
  double f = first;
  double s = second;
  if (m_bProjected && !m_pWrapper->Transform(1, &s, &f, nullptr)) return 0;
  const double x = m_LocalBox.left + frame.width * (s - frame.secondMin) / (frame.secondMax - frame.secondMin);
  const double y = m_LocalBox.bottom - frame.height * (f - frame.firstMin) / (frame.firstMax - frame.firstMin);
  // The outline can be smaller than the box, so a point within the extents may still lie off the
  // map.
  if (!CheckPtInMap(x, y)) return 0;
  first = x;
  second = y;
  return 1;
}

int COFD_GEOMeasure::CalcDistance(double x1, double y1, double x2, double y2, double& distance, double* out1,
                                  double* out2) const {
  if (!m_pWrapper) return 0;
  // Overwrites the by-value parameters with coordinates, which the wrapper then gets.
  if (!GetGeogCSPoint(x1, y1) || !GetGeogCSPoint(x2, y2)) return 0;
  return m_pWrapper->CalcDistance(x1, y1, x2, y2, distance, out1, out2);
}

int COFD_GEOMeasure::CalcArea(int count, const double* xs, const double* ys, double& area) const {
  // At least three points are needed, and INT_MAX would overflow in count + 1 below.
  if (!m_pWrapper || count <= 2 || !xs || !ys || count == INT_MAX) return 0;
  const bool closed = xs[count - 1] == xs[0] && ys[count - 1] == ys[0];
  // The wrapper gets a closed ring: an open triangle of 3 points becomes 4, the last read from
  // index 0 again, while a closed one of 4 stays at 4.
  const int total = closed ? count : count + 1;
  CCA_ArrayTemplate<double> firsts;
  CCA_ArrayTemplate<double> seconds;
  if (!firsts.SetSize(total) || !seconds.SetSize(total)) return 0;
  for (int i = 0; i < total; ++i) {
    double x = xs[i < count ? i : 0];
    double y = ys[i < count ? i : 0];
    // One vertex off the map fails the whole area.
    if (!GetGeogCSPoint(x, y)) return 0;
    firsts[i] = x;
    seconds[i] = y;
  }
  return m_pWrapper->CalcArea(total, firsts.GetData(), seconds.GetData(), area);
}

int COFD_GEOMeasure::GetAltitude(double& x, double& y, double& altitude) const {
  if (!m_pWrapper || !m_pAltitudeData || !CheckPtInMap(x, y)) return 0;
  return m_pAltitudeData->GetAltitude(x, y, altitude);
}

// Takes ownership of the data and returns the former data for the caller to delete. Setting the
// same data again returns null, so that the caller does not delete what is still in use.
COFD_AltitudeData* COFD_GEOMeasure::SetAltitudeData(COFD_AltitudeData* data) {
  COFD_AltitudeData* previous = m_pAltitudeData;
  if (data == previous) return nullptr;
  m_pAltitudeData = data;
  m_bModified = 1;
  return previous;
}
