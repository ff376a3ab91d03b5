#ifndef OFDKIT_TESTS_SUPPORT_TESTGEOSERVICES_H
#define OFDKIT_TESTS_SUPPORT_TESTGEOSERVICES_H

// Test doubles of the host's geographic services, shared by the tests, the
// measure fuzzer and the measure benchmark (header-only for that reason).
// They count what is alive so that a test can see every wrapper and ring
// given back, and record what the library handed them.
#include <cmath>
#include <cstdint>
#include <cstring>
#include <functional>
#include <string>
#include <utility>
#include <vector>

#include "ofdkit/content/COFD_Measure.h"

namespace ofdkit_test {

struct TestRing {
  std::vector<std::pair<double, double>> points;
  bool closed = false;
};

class TestGeoUtility : public IOFD_GeoUtility {
public:
  void* CreateRing(int, int, int) override {
    ++ringsAlive;
    ++ringsMade;
    return new TestRing;
  }
  void AddPoint(void* ring, double x, double y) override { static_cast<TestRing*>(ring)->points.emplace_back(x, y); }
  void CloseRing(void* ring) override { static_cast<TestRing*>(ring)->closed = true; }
  void ReleaseRing(void* ring) override {
    --ringsAlive;
    delete static_cast<TestRing*>(ring);
  }
  // Even-odd crossing test: points on an edge may fall either way, as with
  // real geometry services.
  int IsPointInRing(void* ring, double x, double y) override {
    ++pointTests;
    const auto& p = static_cast<TestRing*>(ring)->points;
    bool inside = false;
    for (size_t i = 0, j = p.size() - 1; i < p.size(); j = i++) {
      if ((p[i].second > y) != (p[j].second > y) &&
          x < (p[j].first - p[i].first) * (y - p[i].second) / (p[j].second - p[i].second) + p[i].first)
        inside = !inside;
    }
    return inside ? 1 : 0;
  }

  int ringsAlive = 0;
  int ringsMade = 0;
  int pointTests = 0;
};

class TestGeoFactory;

// A system made from WKT text, or a grid made from bytes. A projected system
// (WKT not starting "GEOGCS[") maps (second, first) to (second * 1000 + 500,
// first * 2000 - 700); a WKT holding "FAIL" makes every transform fail.
class TestGeoWrapper final : public IOFD_GeoWrapper {
public:
  TestGeoWrapper(TestGeoFactory* owner, std::string wkt, std::vector<uint8_t> bytes);
  void Release(int deleteSelf) override;
  int Transform(int count, double* second, double* first, double* third) override {
    if (failing) return 0;
    for (int i = 0; i < count; ++i) {
      second[i] = second[i] * 1000 + 500;
      first[i] = first[i] * 2000 - 700;
    }
    return 1;
  }
  int InverseTransform(int count, double* second, double* first, double* third) override {
    if (failing) return 0;
    for (int i = 0; i < count; ++i) {
      second[i] = (second[i] - 500) / 1000;
      first[i] = (first[i] + 700) / 2000;
    }
    return 1;
  }
  int CalcDistance(double first1, double second1, double first2, double second2, double& distance, double* out1,
                   double* out2) override {
    distance = std::hypot(first2 - first1, second2 - second1);
    if (out1) *out1 = first2 - first1;
    if (out2) *out2 = second2 - second1;
    return 1;
  }
  int CalcArea(int count, double* first, double* second, double& area) override;
  double GetAltitude(int column, int row) override;

  std::string wkt;
  std::vector<uint8_t> bytes;
  bool failing;

private:
  TestGeoFactory* m_owner;
};

class TestGeoFactory : public IOFD_GeoWrapperFactory {
public:
  IOFD_GeoWrapper* CreateWrapper(const char* wkt, const unsigned char* data, int size) override {
    std::string text = wkt ? wkt : "";
    createdFor.push_back(text);
    if (refuse || (!data && text.empty())) return nullptr;
    std::vector<uint8_t> bytes;
    if (data && size > 0) bytes.assign(data, data + size);
    ++wrappersAlive;
    return new TestGeoWrapper(this, std::move(text), std::move(bytes));
  }
  IOFD_GeoUtility* GetGeoUtility() override { return &utility; }

  TestGeoUtility utility;
  int wrappersAlive = 0;
  bool refuse = false;
  // Every WKT asked for ("" for grids), in order.
  std::vector<std::string> createdFor;
  // The points of the last area asked for, as (first, second).
  std::vector<std::pair<double, double>> lastArea;
  // Answers a grid wrapper's cells from its bytes; 0 without.
  std::function<double(const std::vector<uint8_t>&, int, int)> altitudeOf;
};

inline TestGeoWrapper::TestGeoWrapper(TestGeoFactory* owner, std::string text, std::vector<uint8_t> data)
    : wkt(std::move(text)), bytes(std::move(data)), failing(wkt.find("FAIL") != std::string::npos), m_owner(owner) {}

inline void TestGeoWrapper::Release(int deleteSelf) {
  --m_owner->wrappersAlive;
  if (deleteSelf) delete this;
}

// The shoelace area of the ring as given.
inline int TestGeoWrapper::CalcArea(int count, double* first, double* second, double& area) {
  m_owner->lastArea.clear();
  double twice = 0;
  for (int i = 0; i < count; ++i) {
    m_owner->lastArea.emplace_back(first[i], second[i]);
    int j = (i + 1) % count;
    twice += second[i] * first[j] - second[j] * first[i];
  }
  area = std::fabs(twice) / 2;
  return 1;
}

inline double TestGeoWrapper::GetAltitude(int column, int row) {
  return m_owner->altitudeOf ? m_owner->altitudeOf(bytes, column, row) : 0;
}

// Installs the factory for the scope and removes the services at its end.
struct ScopedGeoServices {
  TestGeoFactory factory;
  ScopedGeoServices() { COFD_Measure::SetGeoWrapperFactory(&factory); }
  ~ScopedGeoServices() { COFD_Measure::SetGeoWrapperFactory(nullptr); }
  ScopedGeoServices(const ScopedGeoServices&) = delete;
  ScopedGeoServices& operator=(const ScopedGeoServices&) = delete;
};

}  // namespace ofdkit_test

#endif
