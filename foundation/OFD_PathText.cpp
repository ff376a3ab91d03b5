#include "ofdkit/foundation/OFD_PathText.h"

#include <cstdint>
#include <cstring>

#include "base/xml/CCA_XMLElement.h"
#include "foundation/OFD_PathTextInternal.h"
#include "foundation/OFD_TextScan.h"
#include "foundation/OFD_XMLHelpers.h"
#include "ofdkit/base/CCA_Context.h"
#include "ofdkit/base/CCA_XMLFactory.h"
#include "ofdkit/foundation/OFD_NumberText.h"

namespace {

constexpr float kPi = 3.1415927f;

int KindOf(const CCA_PathPoint& point) { return point.flag & CA_PATH_KINDMASK; }
int MarkOf(const CCA_PathPoint& point) { return point.flag & CA_PATH_MARKMASK; }

// What each kind of point writes: its command letter, how many points after
// it the segment takes, and its Region element (none for figure starts).
struct SegmentKind {
  int kind;
  char letter;
  int extra;
  const char* element;
};

constexpr SegmentKind kSegmentKinds[] = {
    // Only StartFigure makes points of no kind; closing such a point
    // replaces its start mark, and it still starts its figure.
    {0, 'S', 0, nullptr},
    {CA_PATH_MOVETO, 'M', 0, nullptr},
    {CA_PATH_LINETO, 'L', 0, "Line"},
    {CA_PATH_QUADTO, 'Q', 1, "QuadraticBezier"},
    {CA_PATH_CUBICTO, 'B', 2, "CubicBezier"},
    {CA_PATH_ARCTO, 'A', 3, "Arc"},
};

const SegmentKind* SegmentKindOf(const CCA_PathPoint& point) {
  for (const SegmentKind& kind : kSegmentKinds)
    if (kind.kind == KindOf(point)) return &kind;
  return nullptr;
}

int SegmentExtra(const CCA_PathPoint& point) {
  const SegmentKind* kind = SegmentKindOf(point);
  return kind ? kind->extra : 0;
}

// Whether the segment at index, taking extra points after it, closes its
// figure; a segment cut off by the end of the path is judged by its first point.
bool ClosesFigure(const CCA_Path& path, int index, int extra) {
  const int last = index + extra < path.GetPointCount() ? index + extra : index;
  return MarkOf(path.GetPoint(last)) == CA_PATH_FIGURECLOSE;
}

// Appends one command whole, or nothing once the text cannot grow: its
// letter, then each number and a blank. The command is made first, so that
// the text grows by what it takes.
void AppendCommand(OFD_TextBuilder& text, OFD_NumberWriter& writer, char letter, const double* values, int count) {
  char command[2 + 7 * (OFD_NumberWriter::kScratchSize + 1)];
  size_t length = 0;
  command[length++] = letter;
  for (int i = 0; i < count && i < 7; ++i) {
    command[length++] = ' ';
    length += (size_t)writer.FormatTo(values[i], command + length);
  }
  command[length++] = ' ';
  if (text.Reserve(length)) text.Put(command, length);
}

// A plain decimal of at most 15 digits, 8 of them after the point, as path
// data nearly always holds: the digits and the power of ten are exact
// doubles, so their quotient is what OFD_ScanDecimal gives. False, reading
// nothing, for any other text.
inline bool ScanPlainDecimal(const char*& p, float* value) {
  static const double kPowersOfTen[] = {1e0, 1e1, 1e2, 1e3, 1e4, 1e5, 1e6, 1e7, 1e8};
  const char* q = p;
  const bool negative = *q == '-';
  q += *q == '-' || *q == '+';
  const char* start = q;
  uint64_t digits = 0;
  unsigned digit;
  while ((digit = unsigned(*q) - '0') <= 9) {
    digits = digits * 10 + digit;
    ++q;
  }
  const int whole = int(q - start);
  int fraction = 0;
  if (*q == '.') {
    const char* first = ++q;
    while ((digit = unsigned(*q) - '0') <= 9) {
      digits = digits * 10 + digit;
      ++q;
    }
    fraction = int(q - first);
  }
  // "0x" reads as 0 and leaves the x, an exponent is strtod's, and so is a
  // longer run of digits, whose value may have wrapped.
  if (whole + fraction == 0 || whole + fraction > 15 || fraction > 8 || (*q | 0x20) == 'e' || (*q | 0x20) == 'x')
    return false;
  const double magnitude = double(digits) / kPowersOfTen[fraction];
  *value = float(negative ? -magnitude : magnitude);
  p = q;
  return true;
}

// The next number of a command, read where the previous one ended (so
// "M10 20L30 40" holds two commands). Text that is no number reads as 0 and
// stays to be scanned for letters: in "Q 1 2 L 3 4" the curve ends at 0 0 and
// the line follows. False when the text has ended.
bool NextNumber(const char*& p, float* value) {
  p = OFD_SkipBlanks(p);
  if (!*p) return false;
  if (ScanPlainDecimal(p, value)) return true;
  double number = 0;
  p = OFD_ScanDecimal(p, &number);
  *value = OFD_ToFloat(number);
  return true;
}

// Reads up to count numbers; returns how many the text held.
int NextNumbers(const char*& p, float* values, int count) {
  int found = 0;
  while (found < count && NextNumber(p, &values[found])) ++found;
  return found;
}

}  // namespace

CCA_String OFD_PathToString(const CCA_Path& path) {
  const int count = path.GetPointCount();
  if (count == 0) return CCA_String();
  OFD_TextBuilder text((size_t)count * 24);
  OFD_AppendPathText(path, text);
  return text.Finish();
}

void OFD_AppendPathText(const CCA_Path& path, OFD_TextBuilder& text) {
  const int count = path.GetPointCount();
  OFD_NumberWriter writer;
  for (int i = 0; i < count;) {
    const CCA_PathPoint& point = path.GetPoint(i);
    const SegmentKind* kind = SegmentKindOf(point);
    const int extra = kind ? kind->extra : 0;
    if (kind && kind->kind == CA_PATH_ARCTO && i + extra < count) {
      const CCA_PathPoint& angleLarge = path.GetPoint(i + 1);
      const CCA_PathPoint& end = path.GetPoint(i + 3);
      const double values[] = {point.x, point.y, angleLarge.x * 180.0f / kPi, angleLarge.y, path.GetPoint(i + 2).x,
                               end.x, end.y};
      AppendCommand(text, writer, 'A', values, 7);
    } else if (kind && i + extra < count) {
      double values[6];
      for (int k = 0; k <= extra; ++k) {
        values[2 * k] = path.GetPoint(i + k).x;
        values[2 * k + 1] = path.GetPoint(i + k).y;
      }
      AppendCommand(text, writer, kind->letter, values, 2 * (extra + 1));
    }
    if (ClosesFigure(path, i, extra) && text.Reserve(2)) text.Put("C ", 2);
    i += extra + 1;
  }
}

int OFD_StringToPath(const char* text, CCA_Path& path) {
  if (!text) return 0;
  const char* p = OFD_SkipBlanks(text);
  if (!*p) return 0;
  bool whole = true;
  while (*p) {
    const char letter = *p++;
    float v[7];
    bool added = true;
    switch (letter) {
      case 'S':
        if (NextNumbers(p, v, 2) == 2) added = path.StartFigure(v[0], v[1]);
        break;
      case 'M':
        if (NextNumbers(p, v, 2) == 2) added = path.MoveTo(v[0], v[1]);
        break;
      case 'L':
        if (NextNumbers(p, v, 2) == 2) added = path.LineTo(v[0], v[1]);
        break;
      case 'C':
        path.CloseFigure();
        break;
      case 'Q': {
        int pairs = NextNumbers(p, v, 4) / 2;
        if (pairs == 2)
          added = path.QuadraticBezierTo(v[0], v[1], v[2], v[3]);
        else if (pairs == 1)
          added = path.LineTo(v[0], v[1]);
        break;
      }
      case 'B': {
        int pairs = NextNumbers(p, v, 6) / 2;
        if (pairs == 3)
          added = path.CubicBezierTo(v[0], v[1], v[2], v[3], v[4], v[5]);
        else if (pairs == 2)
          added = path.QuadraticBezierTo(v[0], v[1], v[2], v[3]);
        else if (pairs == 1)
          added = path.LineTo(v[0], v[1]);
        break;
      }
      case 'A':
        if (NextNumbers(p, v, 7) == 7) added = path.ArcTo(v[0], v[1], v[2] * kPi / 180.0f, v[3], v[4], v[5], v[6]);
        break;
      default:
        break;
    }
    whole = whole && added;
  }
  return whole ? 1 : 0;
}

namespace {

void SetPoint(OFD_NumberWriter& writer, ICA_XMLNode* node, const char* name, const CCA_PathPoint& point) {
  const double values[2] = {point.x, point.y};
  char text[2 * (OFD_NumberWriter::kScratchSize + 1)];
  writer.JoinTo(values, 2, text);
  node->SetAttrValue(name, text);
}

// A point of no kind comes from StartFigure, whatever closing made of its mark.
bool IsFigureStart(const CCA_PathPoint& point) {
  return KindOf(point) == 0 || KindOf(point) == CA_PATH_MOVETO || MarkOf(point) == CA_PATH_FIGURESTART;
}

// The kind of the segment starting at index when it writes an element, else null.
const SegmentKind* WrittenSegment(const CCA_Path& path, int index) {
  const SegmentKind* kind = SegmentKindOf(path.GetPoint(index));
  return kind && kind->element && index + kind->extra < path.GetPointCount() ? kind : nullptr;
}

// Appends to area the element of the segment starting at index; false when
// the element could not be made.
bool AppendSegment(OFD_NumberWriter& writer, ICA_XMLNode* area, const CCA_Path& path, int index,
                   const SegmentKind* kind) {
  const CCA_PathPoint& point = path.GetPoint(index);
  ICA_XMLNode* node = OFD_AppendElement(area, kind->element);
  if (!node) return false;
  if (kind->kind == CA_PATH_ARCTO) {
    const CCA_PathPoint& angleLarge = path.GetPoint(index + 1);
    // The two radii are written as a pair, like a point.
    SetPoint(writer, node, "EllipseSize", point);
    node->SetAttrFloat("RotationAngle", angleLarge.x * 180.0f / kPi);
    node->SetAttrBoolean("LargeArc", angleLarge.y > 0);
    node->SetAttrBoolean("SweepDirection", path.GetPoint(index + 2).x > 0);
    SetPoint(writer, node, "EndPoint", path.GetPoint(index + 3));
  } else {
    static const char* const kPointNames[] = {"Point1", "Point2", "Point3"};
    for (int k = 0; k <= kind->extra; ++k) SetPoint(writer, node, kPointNames[k], path.GetPoint(index + k));
  }
  return true;
}

// Writes the Areas of a path into region, which stands in its tree already,
// so that every element is made where that tree builds. Moves and figure
// starts begin a new Area and closing points end one; an Area joins the
// Region with its first child, so none is left empty, and starts at its last
// start point before that child, else at 0 0. False when a segment could not
// be written; when an Area cannot be made, the Region keeps the figures it has.
bool WriteAreas(ICA_XMLNode* region, const CCA_Path& path) {
  OFD_NumberWriter writer;
  CCA_PathPoint start{};
  bool hasStart = false;
  ICA_XMLNode* area = nullptr;
  const int count = path.GetPointCount();
  for (int i = 0; i < count;) {
    const CCA_PathPoint& point = path.GetPoint(i);
    int extra = 0;
    if (IsFigureStart(point)) {
      area = nullptr;
      start = point;
      hasStart = true;
    } else {
      extra = SegmentExtra(point);
      if (const SegmentKind* kind = WrittenSegment(path, i)) {
        if (!area) {
          area = OFD_AppendElement(region, "Area");
          if (!area) return true;
          if (hasStart)
            SetPoint(writer, area, "Start", start);
          else
            area->SetAttrValue("Start", "0 0");
          if (!area->HasAttr("Start")) return false;
        }
        if (!AppendSegment(writer, area, path, i, kind)) return false;
      }
    }
    const bool closes = ClosesFigure(path, i, extra);
    i += extra + 1;
    if (closes && area) {
      area = nullptr;
      hasStart = false;
    }
  }
  return true;
}

// Whether WriteAreas gives a Region any Area, stepping through the path as it does.
bool WritesAreas(const CCA_Path& path) {
  for (int i = 0; i < path.GetPointCount();) {
    const CCA_PathPoint& point = path.GetPoint(i);
    if (IsFigureStart(point)) {
      ++i;
      continue;
    }
    if (WrittenSegment(path, i)) return true;
    i += SegmentExtra(point) + 1;
  }
  return false;
}

}  // namespace

ICA_XMLNode* OFD_RegionToXMLNode(const CCA_Path& path) {
  CCA_XMLFactory* factory = CCA_Context::Get()->GetXMLFactory();
  if (!factory) return nullptr;
  ICA_XMLNode* region = factory->CreateXMLNode("Region", nullptr, "ofd");
  if (!region) return nullptr;
  // Gives up on the whole Region: a part of it would be a wrong shape.
  if (!WriteAreas(region, path)) {
    region->Release();
    return nullptr;
  }
  return region;
}

ICA_XMLNode* OFD_AppendRegion(ICA_XMLNode* parent, const CCA_Path& path) {
  if (!parent || !WritesAreas(path)) return nullptr;
  // A Region that cannot be finished is taken out again, which must not fail.
  if (!static_cast<CCA_XMLElement*>(parent)->ReserveRemovals(1)) return nullptr;
  ICA_XMLNode* region = OFD_AppendElement(parent, "Region", "ofd");
  if (!region) return nullptr;
  if (!WriteAreas(region, path) || region->CountChildren() == 0) {
    parent->RemoveChild(region);
    return nullptr;
  }
  return region;
}

namespace {

CCA_GPoint PointAttr(ICA_XMLNode* node, const char* name) { return OFD_StringToPoint(node->FindAttr(name)); }

void ReadSegment(ICA_XMLNode* node, CCA_Path& path) {
  const CCA_String tag = node->GetTag();
  if (tag == "Line") {
    CCA_GPoint p = PointAttr(node, "Point1");
    path.LineTo(p.x, p.y);
  } else if (tag == "QuadraticBezier") {
    CCA_GPoint p1 = PointAttr(node, "Point1"), p2 = PointAttr(node, "Point2");
    path.QuadraticBezierTo(p1.x, p1.y, p2.x, p2.y);
  } else if (tag == "CubicBezier") {
    CCA_GPoint p1 = PointAttr(node, "Point1"), p2 = PointAttr(node, "Point2"), p3 = PointAttr(node, "Point3");
    path.CubicBezierTo(p1.x, p1.y, p2.x, p2.y, p3.x, p3.y);
  } else if (tag == "Arc") {
    CCA_GPoint end = PointAttr(node, "EndPoint");
    CCA_ArrayTemplate<float> radii = OFD_StringToArray(node->FindAttr("EllipseSize"), 0);
    float rx = radii.GetSize() > 0 ? radii[0] : 0;
    float ry = radii.GetSize() > 1 ? radii[1] : rx;
    if (rx != 0 && ry != 0) {
      float angle = node->GetAttrFloat("RotationAngle", 0) * kPi / 180.0f;
      float large = node->GetAttrBoolean("LargeArc", false) ? 1.0f : 0.0f;
      float sweep = node->GetAttrBoolean("SweepDirection", false) ? 1.0f : 0.0f;
      path.ArcTo(rx, ry, angle, large, sweep, end.x, end.y);
    } else {
      path.LineTo(end.x, end.y);
    }
  } else if (tag == "Move") {
    CCA_GPoint p = PointAttr(node, "Point1");
    path.MoveTo(p.x, p.y);
  } else if (tag == "Close") {
    path.CloseFigure();
  }
}

}  // namespace

int OFD_XMLNodeToRegion(ICA_XMLNode* region, CCA_Path& path) {
  if (!region || region->GetTag() != "Region") return 0;
  for (int i = 0; i < region->CountChildren(); ++i) {
    ICA_XMLNode* area = region->GetChild(i);
    if (!area || area->GetTag() != "Area" || area->CountChildren() == 0) continue;
    CCA_GPoint start = PointAttr(area, "Start");
    path.StartFigure(start.x, start.y);
    for (int k = 0; k < area->CountChildren(); ++k)
      if (ICA_XMLNode* segment = area->GetChild(k)) ReadSegment(segment, path);
    path.CloseFigure();
  }
  return 1;
}
