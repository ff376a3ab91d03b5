/*
 * Turns a CCA_Path into a list of flag and coordinate records, so that tests can compare a whole
 * path with a literal list and GoogleTest can print both through PrintTo.
 */
#ifndef OFDKIT_TESTS_FOUNDATION_PATHTESTSUPPORT_H
#define OFDKIT_TESTS_FOUNDATION_PATHTESTSUPPORT_H

#include <ostream>
#include <vector>

#include "ofdkit/base/CCA_Path.h"

namespace pathtest {

// A path point as compared and printed by the path tests.
struct Pt {
  int flag;
  float x, y;
  bool operator==(const Pt& o) const { return flag == o.flag && x == o.x && y == o.y; }
};

// Flags are combined bits, as in kLine | kClose, hence the hex; std::dec is put back because the
// base sticks to the stream.
inline void PrintTo(const Pt& p, std::ostream* os) {
  *os << "{0x" << std::hex << p.flag << std::dec << ' ' << p.x << ' ' << p.y << '}';
}

inline std::vector<Pt> PointsOf(const CCA_Path& path) {
  std::vector<Pt> points;
  for (int i = 0; i < path.GetPointCount(); ++i)
    points.push_back({path.GetPoint(i).flag, path.GetPoint(i).x, path.GetPoint(i).y});
  return points;
}

constexpr int kStart = CA_PATH_FIGURESTART;
constexpr int kClose = CA_PATH_FIGURECLOSE;
constexpr int kMove = CA_PATH_MOVETO;
constexpr int kLine = CA_PATH_LINETO;
constexpr int kQuad = CA_PATH_QUADTO;
constexpr int kCubic = CA_PATH_CUBICTO;
constexpr int kArc = CA_PATH_ARCTO;

}  // namespace pathtest

#endif
