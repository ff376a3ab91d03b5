/*
 * Holds the shadings: axial and radial ones with colour stops, and two Gouraud kinds with coloured
 * vertices. The base class reads and copies the common attributes and the stops; the kinds add
 * their own values and call KeepUnread last, so that XML they do not read is kept. Shadings own
 * their stop colours, vertices, back colour and kept XML. A copy is built in full before old
 * contents are freed, so a failed one leaves the target as it was, and Clone turns that failure
 * into null. A failed Load has no such rollback and leaves a partly filled object.
 */
#include "ofdkit/content/COFD_Shading.h"

#include "content/OFD_UnreadXML.h"
#include "foundation/OFD_NameTable.h"
#include "ofdkit/base/ICA_XMLNode.h"
#include "ofdkit/content/COFD_Color.h"
#include "ofdkit/foundation/OFD_NumberText.h"

namespace {

constexpr OFD_NameEntry<OFD_ShadingMapType> kMapTypeNames[] = {
    {"Repeat", OFD_SHADINGMAP_REPEAT},
    {"Reflect", OFD_SHADINGMAP_REFLECT},
};

// The attributes of the common part, and those the axial and radial writers
// put back; MapUnit is written only beside a MapType.
const char* const kAxialAttrs[] = {"MapType", "MapUnit", "Extend", "StartPoint", "EndPoint", nullptr};
// Without a MapType the MapUnit is left off the list of read attributes, so it is kept with the
// unread XML instead of being lost on writing.
const char* const kAxialAttrsNoMapUnit[] = {"MapType", "Extend", "StartPoint", "EndPoint", nullptr};
const char* const kRadialAttrs[] = {"MapType",      "MapUnit", "Extend",      "StartPoint", "EndPoint",
                                    "Eccentricity", "Angle",   "StartRadius", "EndRadius",  nullptr};
const char* const kRadialAttrsNoMapUnit[] = {"MapType", "Extend",      "StartPoint", "EndPoint", "Eccentricity",
                                             "Angle",   "StartRadius", "EndRadius",  nullptr};
const char* const kSegmentChildren[] = {"Segment", nullptr};
const char* const kStopAttrs[] = {"Position", nullptr};
const char* const kStopChildren[] = {"Color", nullptr};
// The Gouraud writers put none of the common part back, so it is kept too.
const char* const kGouraudAttrs[] = {"Extend", nullptr};
const char* const kLaGouraudAttrs[] = {"Extend", "VerticesPerRow", nullptr};
const char* const kGouraudChildren[] = {"Point", "BackColor", nullptr};
const char* const kPointAttrs[] = {"X", "Y", "EdgeFlag", nullptr};
const char* const kPointChildren[] = {"Color", nullptr};

bool IsPaint(const COFD_Color* color) { return color->GetPattern() || color->GetShading(); }

// A new colour read from the element with the fallback space; null when
// memory runs out.
COFD_Color* LoadColor(COFD_ResourceContainer* container, ICA_XMLNode* element, COFD_ColorSpace* fallback) {
  COFD_Color* color = new COFD_Color;
  if (color) color->Load(container, element, fallback);
  return color;
}

// A clone of the colour, null for none; false when memory ran out.
bool CloneColor(const COFD_Color* source, COFD_Color*& clone) {
  clone = source ? source->Clone() : nullptr;
  return !source || clone;
}

// The items of `from` in place of those of `to`, whose old ones the caller
// has freed; room was reserved, so nothing fails.
template <class T>
void TakeItems(CCA_ArrayTemplate<T>& to, const CCA_ArrayTemplate<T>& from) {
  // Only the items themselves are copied, so ownership of what they point to moves with them; the
  // caller must not free the items of the source array afterwards.
  to.SetSize(from.GetSize());
  for (int i = 0; i < from.GetSize(); ++i) to[i] = from[i];
}

template <class T>
COFD_Shading* CloneKind(const T& source) {
  // Starting from an empty object and calling Copy lets a failure be seen, which the copy
  // constructors cannot report. An axial shading has no Copy of its own here and uses
  // COFD_Shading::Copy.
  T* clone = new T;
  if (clone && !clone->Copy(source)) {
    clone->Release();
    return nullptr;
  }
  return clone;
}

}  // namespace

COFD_Shading::COFD_Shading(OFD_ShadingType type)
    : m_Type(type),
      m_MapType(OFD_SHADINGMAP_NONE),
      m_fMapUnit(-1),
      m_nExtend(0),
      m_StartPoint(0, 0),
      m_EndPoint(0, 0),
      m_pColorSpace(nullptr),
      m_pUnread(nullptr) {}

// Copy leaves the type alone, so it has to be set here first.
COFD_Shading::COFD_Shading(const COFD_Shading& source) : COFD_Shading(source.m_Type) { Copy(source); }

COFD_Shading::~COFD_Shading() {
  ReleaseSegments();
  if (m_pUnread) m_pUnread->Release();
}

COFD_Shading* COFD_Shading::Clone() const { return nullptr; }

// Needs an object made with new, as CloneKind makes it; nothing may use the pointer afterwards.
void COFD_Shading::Release() { delete this; }

// Both arrays run in step, one kept-XML entry per stop, so they are emptied together.
void COFD_Shading::ReleaseSegments() {
  for (int i = 0; i < m_Segments.GetSize(); ++i) delete m_Segments[i].Color;
  for (int i = 0; i < m_SegmentUnread.GetSize(); ++i)
    if (m_SegmentUnread[i]) m_SegmentUnread[i]->Release();
  m_Segments.RemoveAll();
  m_SegmentUnread.RemoveAll();
}

// Takes ownership of the colour when it returns 1; on 0 it stays with the caller. An index past
// the end grows the list: with one stop, index 3 makes four, where 1 and 2 get position 0 and no
// colour. The kept XML of an existing stop stays.
int COFD_Shading::SetSegment(int index, float position, COFD_Color* color) {
  if (index < 0) return 0;
  if (index >= m_Segments.GetSize()) {
    const int from = m_Segments.GetSize();
    // The largest int is refused because index + 1 would overflow. Room is reserved in both arrays
    // before either grows, so they cannot end up with different lengths.
    if (index == 0x7FFFFFFF || !m_Segments.Reserve(index + 1) || !m_SegmentUnread.Reserve(index + 1)) return 0;
    m_Segments.SetSize(index + 1);
    m_SegmentUnread.SetSize(index + 1);
    for (int i = from; i <= index; ++i) {
      m_Segments[i] = OFD_ShadingSegment{0, nullptr};
      m_SegmentUnread[i] = nullptr;
    }
  }
  OFD_ShadingSegment& segment = m_Segments[index];
  if (segment.Color != color) delete segment.Color;
  segment.Color = color;
  segment.Position = position;
  return 1;
}

// The element must not be null: the loaders of the kinds check that. Stops are added one by one,
// so a failure leaves the earlier ones in place for the destructor to free.
int COFD_Shading::Load(COFD_ResourceContainer* container, ICA_XMLNode* element) {
  OFD_ValueOfName(kMapTypeNames, element->FindAttr("MapType"), m_MapType);
  m_fMapUnit = element->GetAttrFloat("MapUnit", -1);
  m_nExtend = element->GetAttrInteger("Extend", 0);
  m_StartPoint = OFD_StringToPoint(element->GetAttrValue("StartPoint").c_str());
  m_EndPoint = OFD_StringToPoint(element->GetAttrValue("EndPoint").c_str());

  const int count = element->CountElements("Segment");
  if (!m_Segments.Reserve(count) || !m_SegmentUnread.Reserve(count)) return 0;
  for (int i = 0; i < count; ++i) {
    ICA_XMLNode* child = element->GetElement("Segment", i);
    OFD_ShadingSegment segment{child->GetAttrFloat("Position", -1), nullptr};
    if (ICA_XMLNode* colorElement = child->GetElement("Color")) {
      segment.Color = LoadColor(container, colorElement, m_pColorSpace);
      if (!segment.Color) return 0;
      // A stop cannot paint with a pattern or shading: none of them stands.
      if (IsPaint(segment.Color)) {
        // This colour is not in the array yet, so ReleaseSegments would not free it. The load
        // still succeeds, with an empty stop list.
        delete segment.Color;
        ReleaseSegments();
        return 1;
      }
    }
    ICA_XMLNode* unread = nullptr;
    if (!OFD_KeepUnreadXML(child, kStopAttrs, kStopChildren, unread)) {
      delete segment.Color;
      return 0;
    }
    m_Segments.Add(segment);
    m_SegmentUnread.Add(unread);
  }

  const int n = m_Segments.GetSize();
  if (n < 2) return 1;
  if (m_Segments[0].Position < 0) m_Segments[0].Position = 0;
  if (m_Segments[n - 1].Position < 0) m_Segments[n - 1].Position = 1;
  // Gaps in the middle are filled by index, whatever the neighbours hold: five stops give a step
  // of 0.25, so the third gets 2 * 0.25 = 0.5. The ends default to 0 and 1. A negative position
  // counts as missing, whether it was written or came from the default of -1.
  const float step = 1.0f / float(n - 1);
  for (int i = 1; i < n - 1; ++i)
    if (m_Segments[i].Position < 0) m_Segments[i].Position = float(i) * step;
  return 1;
}

int COFD_Shading::KeepUnread(const ICA_XMLNode* element, const char* const* readAttrs,
                             const char* const* readChildren) {
  if (m_pUnread) m_pUnread->Release();
  return OFD_KeepUnreadXML(element, readAttrs, readChildren, m_pUnread);
}

// Returns 0 when a clone cannot be made. The type and m_pColorSpace are not taken from the source.
int COFD_Shading::Copy(const COFD_Shading& source) {
  if (&source == this) return 1;
  CCA_ArrayTemplate<OFD_ShadingSegment> segments;
  CCA_ArrayTemplate<ICA_XMLNode*> stops;
  ICA_XMLNode* unread = nullptr;
  // Everything is copied before anything is replaced: a copy cut short by
  // memory leaves this shading as it was.
  const int count = source.m_Segments.GetSize();
  // Room in the target arrays is reserved here as well, so TakeItems cannot fail after the old
  // contents are gone.
  bool whole = segments.Reserve(count) && stops.Reserve(count) && m_Segments.Reserve(count) &&
               m_SegmentUnread.Reserve(count) && OFD_CloneUnreadXML(source.m_pUnread, unread);
  for (int i = 0; whole && i < count; ++i) {
    OFD_ShadingSegment segment{source.m_Segments[i].Position, nullptr};
    ICA_XMLNode* stop = nullptr;
    whole =
        CloneColor(source.m_Segments[i].Color, segment.Color) && OFD_CloneUnreadXML(source.m_SegmentUnread[i], stop);
    if (!whole) {
      delete segment.Color;
      break;
    }
    segments.Add(segment);
    stops.Add(stop);
  }
  if (!whole) {
    for (int i = 0; i < segments.GetSize(); ++i) delete segments[i].Color;
    for (int i = 0; i < stops.GetSize(); ++i)
      if (stops[i]) stops[i]->Release();
    if (unread) unread->Release();
    return 0;
  }
  m_MapType = source.m_MapType;
  m_fMapUnit = source.m_fMapUnit;
  m_nExtend = source.m_nExtend;
  m_StartPoint = source.m_StartPoint;
  m_EndPoint = source.m_EndPoint;
  // The old colours and kept XML are freed before the clones overwrite the pointers to them.
  for (int i = 0; i < m_Segments.GetSize(); ++i) delete m_Segments[i].Color;
  for (int i = 0; i < m_SegmentUnread.GetSize(); ++i)
    if (m_SegmentUnread[i]) m_SegmentUnread[i]->Release();
  TakeItems(m_Segments, segments);
  TakeItems(m_SegmentUnread, stops);
  if (m_pUnread) m_pUnread->Release();
  m_pUnread = unread;
  return 1;
}

COFD_AxialShading::COFD_AxialShading() : COFD_Shading(OFD_SHADING_AXIAL) {}

COFD_AxialShading::COFD_AxialShading(const COFD_AxialShading& source) : COFD_Shading(source) {}

int COFD_AxialShading::Load(COFD_ResourceContainer* container, ICA_XMLNode* element) {
  if (!element) return 0;
  // The base load has to run first because it sets m_MapType, which picks the attribute list.
  return COFD_Shading::Load(container, element) &&
         KeepUnread(element, m_MapType ? kAxialAttrs : kAxialAttrsNoMapUnit, kSegmentChildren);
}

COFD_Shading* COFD_AxialShading::Clone() const { return CloneKind(*this); }

COFD_RadialShading::COFD_RadialShading()
    : COFD_Shading(OFD_SHADING_RADIAL), m_fEccentricity(0), m_fAngle(0), m_fStartRadius(0), m_fEndRadius(0) {}

COFD_RadialShading::COFD_RadialShading(const COFD_RadialShading& source) : COFD_RadialShading() { Copy(source); }

int COFD_RadialShading::Load(COFD_ResourceContainer* container, ICA_XMLNode* element) {
  if (!element) return 0;
  m_fEccentricity = element->GetAttrFloat("Eccentricity", 0);
  m_fAngle = element->GetAttrFloat("Angle", 0);
  m_fStartRadius = element->GetAttrFloat("StartRadius", 0);
  m_fEndRadius = element->GetAttrFloat("EndRadius", 0);
  return COFD_Shading::Load(container, element) &&
         KeepUnread(element, m_MapType ? kRadialAttrs : kRadialAttrsNoMapUnit, kSegmentChildren);
}

COFD_Shading* COFD_RadialShading::Clone() const { return CloneKind(*this); }

// The base copy is the only step that can fail, so it comes before the radial fields change.
int COFD_RadialShading::Copy(const COFD_RadialShading& source) {
  if (!COFD_Shading::Copy(source)) return 0;
  m_fEccentricity = source.m_fEccentricity;
  m_fAngle = source.m_fAngle;
  m_fStartRadius = source.m_fStartRadius;
  m_fEndRadius = source.m_fEndRadius;
  return 1;
}

COFD_GouraudPoint::COFD_GouraudPoint() : COFD_GouraudPoint(0, 0, 0) {}

COFD_GouraudPoint::COFD_GouraudPoint(float x, float y, int edgeFlag)
    : m_fX(x), m_fY(y), m_nEdgeFlag(edgeFlag), m_pColor(nullptr), m_pUnread(nullptr) {}

COFD_GouraudPoint::COFD_GouraudPoint(const COFD_GouraudPoint& source) : COFD_GouraudPoint() { Copy(&source); }

COFD_GouraudPoint& COFD_GouraudPoint::operator=(const COFD_GouraudPoint& source) {
  Copy(&source);
  return *this;
}

COFD_GouraudPoint::~COFD_GouraudPoint() {
  delete m_pColor;
  if (m_pUnread) m_pUnread->Release();
}

// Without a Color element the vertex keeps the colour it had, null for a new one. No fallback
// colour space is passed, unlike for stops.
int COFD_GouraudPoint::Load(COFD_ResourceContainer* container, ICA_XMLNode* element) {
  if (!element) return 0;
  m_fX = element->GetAttrFloat("X", 0);
  m_fY = element->GetAttrFloat("Y", 0);
  m_nEdgeFlag = element->GetAttrInteger("EdgeFlag", 0);
  if (ICA_XMLNode* colorElement = element->GetElement("Color")) {
    COFD_Color* color = LoadColor(container, colorElement, nullptr);
    if (!color) return 0;
    SetColor(color);
  }
  if (m_pUnread) m_pUnread->Release();
  return OFD_KeepUnreadXML(element, kPointAttrs, kPointChildren, m_pUnread);
}

// Copy returns nothing, so a failure is recognised by a colour or kept XML that the source has and
// the clone lacks.
COFD_GouraudPoint* COFD_GouraudPoint::Clone() const {
  COFD_GouraudPoint* clone = new COFD_GouraudPoint;
  if (!clone) return nullptr;
  clone->Copy(this);
  if ((m_pColor && !clone->m_pColor) || (m_pUnread && !clone->m_pUnread)) {
    delete clone;
    return nullptr;
  }
  return clone;
}

// Both clones are made before a field changes, so a failure leaves this vertex as it was.
void COFD_GouraudPoint::Copy(const COFD_GouraudPoint* source) {
  if (!source || source == this) return;
  COFD_Color* color = nullptr;
  ICA_XMLNode* unread = nullptr;
  if (!CloneColor(source->m_pColor, color) || !OFD_CloneUnreadXML(source->m_pUnread, unread)) {
    // The colour may have been cloned before the XML failed; deleting null does nothing.
    delete color;
    return;
  }
  m_fX = source->m_fX;
  m_fY = source->m_fY;
  m_nEdgeFlag = source->m_nEdgeFlag;
  SetColor(color);
  if (m_pUnread) m_pUnread->Release();
  m_pUnread = unread;
}

void COFD_GouraudPoint::SetColor(COFD_Color* color) {
  if (color == m_pColor) return;
  delete m_pColor;
  m_pColor = color;
}

COFD_GouraudShd::COFD_GouraudShd() : COFD_GouraudShd(OFD_SHADING_GOURAUD) {}

COFD_GouraudShd::COFD_GouraudShd(OFD_ShadingType type) : COFD_Shading(type), m_nOwnExtend(0), m_pBackColor(nullptr) {}

COFD_GouraudShd::COFD_GouraudShd(const COFD_GouraudShd& source) : COFD_GouraudShd() { Copy(source); }

COFD_GouraudShd::~COFD_GouraudShd() {
  ReleasePoints();
  delete m_pBackColor;
}

void COFD_GouraudShd::ReleasePoints() {
  for (int i = 0; i < m_Points.GetSize(); ++i) delete m_Points[i];
  m_Points.RemoveAll();
}

int COFD_GouraudShd::Load(COFD_ResourceContainer* container, ICA_XMLNode* element) {
  if (!element) return 0;
  return COFD_Shading::Load(container, element) && LoadVertices(container, element) &&
         KeepUnread(element, kGouraudAttrs, kGouraudChildren);
}

// Reads what both Gouraud kinds share; the callers rule out a null element. Extend is stored a
// second time in m_nOwnExtend, beside the m_nExtend of the base. Points are added behind those
// already held, hence the reserve of old size plus count: 2 held and 3 read need room for 5.
int COFD_GouraudShd::LoadVertices(COFD_ResourceContainer* container, ICA_XMLNode* element) {
  m_nOwnExtend = element->GetAttrInteger("Extend", 0);
  const int count = element->CountElements("Point");
  if (!m_Points.Reserve(m_Points.GetSize() + count)) return 0;
  for (int i = 0; i < count; ++i) {
    COFD_GouraudPoint* point = new COFD_GouraudPoint;
    if (!point) return 0;
    if (!point->Load(container, element->GetElement("Point", i))) {
      delete point;
      return 0;
    }
    m_Points.Add(point);
  }
  if (ICA_XMLNode* back = element->GetElement("BackColor")) {
    COFD_Color* color = LoadColor(container, back, nullptr);
    if (!color) return 0;
    SetBackColor(color);
  }
  return 1;
}

COFD_Shading* COFD_GouraudShd::Clone() const { return CloneKind(*this); }

// Works on clones until everything that can fail has succeeded. The base copy is the last such
// step because it changes this object: run first, it would leave new stops beside old vertices if
// a vertex could not be cloned.
int COFD_GouraudShd::Copy(const COFD_GouraudShd& source) {
  if (&source == this) return 1;
  CCA_ArrayTemplate<COFD_GouraudPoint*> points;
  COFD_Color* back = nullptr;
  const int count = source.m_Points.GetSize();
  bool whole = points.Reserve(count) && m_Points.Reserve(count) && CloneColor(source.m_pBackColor, back);
  for (int i = 0; whole && i < source.m_Points.GetSize(); ++i) {
    COFD_GouraudPoint* point = source.m_Points[i]->Clone();
    whole = point != nullptr;
    if (whole) points.Add(point);
  }
  // The common part too, so that a copy writes back what its source would.
  if (!whole || !COFD_Shading::Copy(source)) {
    for (int i = 0; i < points.GetSize(); ++i) delete points[i];
    delete back;
    return 0;
  }
  m_nOwnExtend = source.m_nOwnExtend;
  for (int i = 0; i < m_Points.GetSize(); ++i) delete m_Points[i];
  TakeItems(m_Points, points);
  SetBackColor(back);
  return 1;
}

COFD_GouraudPoint* COFD_GouraudShd::GetPoint(int index) const {
  return index >= 0 && index < m_Points.GetSize() ? m_Points[index] : nullptr;
}

// Returns 0 for a negative index or when memory runs out. Success sets the place and edge flag and
// clears the vertex's colour, so a colour wanted there has to be set after this call.
int COFD_GouraudShd::SetPoint(int index, float x, float y, int edgeFlag, COFD_GouraudPoint*) {
  if (index < 0) return 0;
  if (index >= m_Points.GetSize()) {
    // Every new slot holds a vertex, never null: all are made first.
    const int from = m_Points.GetSize();
    CCA_ArrayTemplate<COFD_GouraudPoint*> added;
    // With 2 vertices and index 4, three are made, for slots 2, 3 and 4. Reserving in m_Points now
    // gives the later append its room. The largest int is refused since index + 1 would overflow.
    if (index == 0x7FFFFFFF || !added.Reserve(index + 1 - from) || !m_Points.Reserve(index + 1)) return 0;
    for (int i = from; i <= index; ++i) {
      COFD_GouraudPoint* point = new COFD_GouraudPoint;
      if (!point) {
        for (int k = 0; k < added.GetSize(); ++k) delete added[k];
        return 0;
      }
      added.Add(point);
    }
    m_Points.Append(added);
  }
  COFD_GouraudPoint* point = m_Points[index];
  point->SetX(x);
  point->SetY(y);
  point->SetEdgeFlag(edgeFlag);
  point->SetColor(nullptr);
  return 1;
}

// Takes ownership. Passing the colour already held changes nothing; without the check it would be
// deleted and then kept.
void COFD_GouraudShd::SetBackColor(COFD_Color* color) {
  if (color == m_pBackColor) return;
  delete m_pBackColor;
  m_pBackColor = color;
}

COFD_LaGouraudShd::COFD_LaGouraudShd() : COFD_GouraudShd(OFD_SHADING_LAGOURAUD), m_nVerticesPerRow(0) {}

COFD_LaGouraudShd::COFD_LaGouraudShd(const COFD_LaGouraudShd& source) : COFD_LaGouraudShd() { Copy(source); }

int COFD_LaGouraudShd::Load(COFD_ResourceContainer* container, ICA_XMLNode* element) {
  if (!element) return 0;
  m_nVerticesPerRow = element->GetAttrInteger("VerticesPerRow", 0);
  // Calls the steps one by one rather than COFD_GouraudShd::Load, whose attribute list lacks
  // VerticesPerRow and would keep that attribute as unread though it is read here.
  return COFD_Shading::Load(container, element) && LoadVertices(container, element) &&
         KeepUnread(element, kLaGouraudAttrs, kGouraudChildren);
}

COFD_Shading* COFD_LaGouraudShd::Clone() const { return CloneKind(*this); }

// The row length changes only once the rest has been copied, so after a failure it still fits the
// old vertices.
int COFD_LaGouraudShd::Copy(const COFD_LaGouraudShd& source) {
  if (!COFD_GouraudShd::Copy(source)) return 0;
  m_nVerticesPerRow = source.m_nVerticesPerRow;
  return 1;
}
