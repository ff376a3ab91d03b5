#include "ofdkit/foundation/OFD_PathText.h"

#include "foundation/OFD_TextScan.h"

namespace {

constexpr float kPi = 3.1415927f;

int KindOf(const CCA_PathPoint& point) { return point.flag & CA_PATH_KINDMASK; }
int MarkOf(const CCA_PathPoint& point) { return point.flag & CA_PATH_MARKMASK; }

// Appends one command whole, or nothing once the text cannot grow: its
// letter, then each number and a blank.
void AppendCommand(OFD_TextBuilder& text, OFD_NumberWriter& writer, char letter, const double* values, int count) {
  if (!text.Reserve(2 + (size_t)count * (OFD_NumberWriter::kScratchSize + 1))) return;
  text.Put(&letter, 1);
  for (int i = 0; i < count; ++i) {
    int length = 0;
    const char* number = writer.Format(values[i], &length);
    text.Put(" ", 1);
    text.Put(number, (size_t)length);
  }
  text.Put(" ", 1);
}

// The next number of a command, read where the previous one ended (so
// "M10 20L30 40" holds two commands). Text that is no number reads as 0 and
// stays to be scanned for letters: in "Q 1 2 L 3 4" the curve ends at 0 0 and
// the line follows. False when the text has ended.
bool NextNumber(const char*& p, float* value) {
  p = OFD_SkipBlanks(p);
  if (!*p) return false;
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
  OFD_NumberWriter writer;
  OFD_TextBuilder text((size_t)count * 16);
  int i = 0;
  while (i < count) {
    const CCA_PathPoint& point = path.GetPoint(i);
    int extra = 0;
    switch (KindOf(point)) {
      case 0: {
        // Only StartFigure makes points of no kind; closing such a point
        // replaces its start mark, and it still starts its figure.
        const double values[] = {point.x, point.y};
        AppendCommand(text, writer, 'S', values, 2);
        break;
      }
      case CA_PATH_MOVETO: {
        const double values[] = {point.x, point.y};
        AppendCommand(text, writer, 'M', values, 2);
        break;
      }
      case CA_PATH_LINETO: {
        const double values[] = {point.x, point.y};
        AppendCommand(text, writer, 'L', values, 2);
        break;
      }
      case CA_PATH_QUADTO:
        extra = 1;
        if (i + 1 < count) {
          const CCA_PathPoint& end = path.GetPoint(i + 1);
          const double values[] = {point.x, point.y, end.x, end.y};
          AppendCommand(text, writer, 'Q', values, 4);
        }
        break;
      case CA_PATH_CUBICTO:
        extra = 2;
        if (i + 2 < count) {
          const CCA_PathPoint& second = path.GetPoint(i + 1);
          const CCA_PathPoint& end = path.GetPoint(i + 2);
          const double values[] = {point.x, point.y, second.x, second.y, end.x, end.y};
          AppendCommand(text, writer, 'B', values, 6);
        }
        break;
      case CA_PATH_ARCTO:
        extra = 3;
        if (i + 3 < count) {
          const CCA_PathPoint& angleLarge = path.GetPoint(i + 1);
          const CCA_PathPoint& sweep = path.GetPoint(i + 2);
          const CCA_PathPoint& end = path.GetPoint(i + 3);
          const float degrees = angleLarge.x * 180.0f / kPi;
          const double values[] = {point.x, point.y, degrees, angleLarge.y, sweep.x, end.x, end.y};
          AppendCommand(text, writer, 'A', values, 7);
        }
        break;
      default:
        break;
    }
    int last = i + extra < count ? i + extra : i;
    if (MarkOf(path.GetPoint(last)) == CA_PATH_FIGURECLOSE && text.Reserve(2)) text.Put("C ", 2);
    i += extra + 1;
  }
  return text.Finish();
}

int OFD_StringToPath(const char* text, CCA_Path& path) {
  if (!text) return 0;
  const char* p = OFD_SkipBlanks(text);
  if (!*p) return 0;
  while (*p) {
    const char letter = *p++;
    float v[7];
    switch (letter) {
      case 'S':
        if (NextNumbers(p, v, 2) == 2) path.StartFigure(v[0], v[1]);
        break;
      case 'M':
        if (NextNumbers(p, v, 2) == 2) path.MoveTo(v[0], v[1]);
        break;
      case 'L':
        if (NextNumbers(p, v, 2) == 2) path.LineTo(v[0], v[1]);
        break;
      case 'C':
        path.CloseFigure();
        break;
      case 'Q': {
        int pairs = NextNumbers(p, v, 4) / 2;
        if (pairs == 2)
          path.QuadraticBezierTo(v[0], v[1], v[2], v[3]);
        else if (pairs == 1)
          path.LineTo(v[0], v[1]);
        break;
      }
      case 'B': {
        int pairs = NextNumbers(p, v, 6) / 2;
        if (pairs == 3)
          path.CubicBezierTo(v[0], v[1], v[2], v[3], v[4], v[5]);
        else if (pairs == 2)
          path.QuadraticBezierTo(v[0], v[1], v[2], v[3]);
        else if (pairs == 1)
          path.LineTo(v[0], v[1]);
        break;
      }
      case 'A':
        if (NextNumbers(p, v, 7) == 7) path.ArcTo(v[0], v[1], v[2] * kPi / 180.0f, v[3], v[4], v[5], v[6]);
        break;
      default:
        break;
    }
  }
  return 1;
}
