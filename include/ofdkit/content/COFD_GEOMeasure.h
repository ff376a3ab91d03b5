#ifndef OFDKIT_CONTENT_COFD_GEOMEASURE_H
#define OFDKIT_CONTENT_COFD_GEOMEASURE_H

#include "ofdkit/base/CCA_Path.h"
#include "ofdkit/base/CCA_String.h"
#include "ofdkit/content/COFD_Measure.h"
#include "ofdkit/foundation/CCA_ArrayTemplate.h"

class COFD_AltitudeData;

// A viewport that shows a map: control points (GPTS in the coordinate system
// given as WKT, LPTS on the viewport as fractions of its boundary) tie page
// points to coordinates, and the map outline (MapBounds, fractions of the
// boundary) says which page points lie on the map. The coordinate work is the
// host's (COFD_Measure::SetGeoWrapperFactory); without its services, and until
// an update has succeeded, every query answers 0.
//
// In a geographic system the first value of a pair grows up the page and the
// second to the right. Number lists hold whole pairs: an odd last value is
// not kept.
class OFDKIT_API COFD_GEOMeasure : public COFD_Measure {
public:
  // The map outline starts as the whole boundary: 0 0, 0 1, 1 1, 1 0.
  explicit COFD_GEOMeasure(CCA_GRect boundary);
  ~COFD_GEOMeasure() override;

  // The same control points, outline and system for the boundary, updated
  // with the services in force; the altitude data is not copied. Null when
  // memory runs out.
  COFD_Measure* Clone(const CCA_GRect* boundary) const override;

  // Replaces what is given (a null argument keeps the value; a map outline
  // without a whole pair keeps the outline) and updates the measure with the
  // services in force: 1 when it can answer queries for what was given, 0
  // also when memory ran out before all of it was taken.
  int UpdateGEOInfo(const char* wkt, CCA_ArrayTemplate<float>* unitMapBounds, CCA_ArrayTemplate<float>* lpts,
                    CCA_ArrayTemplate<float>* gpts);

  // 1 when the page point is on the map, or within 0.0001 mm of it.
  int CheckPtInMap(double x, double y) const;
  // Page point (x, y) in, its (first, second) coordinates out. 0, the values
  // untouched, off the map, without an update, or when the control points or
  // their box on the page span nothing.
  int GetGeogCSPoint(double& x, double& y) const;
  // Coordinates (first, second) in, the page point (x, y) out; 0 as above.
  int Locate(double& first, double& second) const;
  // The host's distance between two page points; 0 when either is off the map.
  int CalcDistance(double x1, double y1, double x2, double y2, double& distance, double* out1 = nullptr,
                   double* out2 = nullptr) const;
  // The host's area of the polygon of page points, closed first when its
  // last point is not its first; 0 for fewer than three points or a point off
  // the map.
  int CalcArea(int count, const double* xs, const double* ys, double& area) const;
  // The altitude at a page point on the map, from the altitude data's grid.
  int GetAltitude(double& x, double& y, double& altitude) const;

  // The measure takes the data over; the previous data goes to the caller.
  COFD_AltitudeData* SetAltitudeData(COFD_AltitudeData* data);
  COFD_AltitudeData* GetAltitudeData() const { return m_pAltitudeData; }
  int HasAltitudeData() const { return m_pAltitudeData ? 1 : 0; }

  // The outline in page coordinates, as built by the last update.
  const CCA_Path& GetMapBounds() const { return m_MapBounds; }
  const CCA_ArrayTemplate<float>& GetUnitMapBounds() const { return m_UnitMapBounds; }
  const CCA_String& GetWktGCS() const { return m_WktGCS; }

protected:
  // MapBounds, GPTS, LPTS and the GCS text; with control points and a WKT
  // also the Altitude child, then the update.
  void _Load(ICA_XMLNode* element, COFD_Page* page) override;
  // MapBounds, GPTS and LPTS, the GCS child, the Altitude child, then what
  // was read but not understood, as read.
  void _Flush(ICA_XMLNode* element) const override;

private:
  // The spans that page points are mapped between: the control points' (in
  // the system's projected form for a projected system) and their box's on
  // the page.
  struct Frame {
    double firstMin, firstMax, secondMin, secondMax;
    double width, height;
  };
  // False when any of the spans is empty, so that no conversion divides by zero.
  bool GetFrame(Frame& frame) const;
  int Update();
  void ReleaseRings();
  void ReleaseWrapper();
  int CheckPtInLineRing(void* ring, double x, double y, double tolerance) const;
  // Stores what is given as UpdateGEOInfo does; false when memory ran out.
  bool TakeInfo(const char* wkt, const CCA_ArrayTemplate<float>* unitMapBounds, const CCA_ArrayTemplate<float>* lpts,
                const CCA_ArrayTemplate<float>* gpts);
  // Keeps the attributes and children of the element that _Load did not read
  // (it met `read` of its own attributes); false when memory ran out.
  bool KeepUnread(ICA_XMLNode* element, int read, ICA_XMLNode* gcs, ICA_XMLNode* altitude);

  CCA_Path m_MapBounds;
  CCA_ArrayTemplate<float> m_UnitMapBounds;
  CCA_ArrayTemplate<float> m_GPTS;
  CCA_ArrayTemplate<float> m_LPTS;
  CCA_String m_WktGCS;
  // Minimum and maximum of the control points' first and second values, in
  // the system itself and, for a projected system, after the transform.
  double m_GeoFirstMin, m_GeoFirstMax, m_GeoSecondMin, m_GeoSecondMax;
  double m_ProjFirstMin, m_ProjFirstMax, m_ProjSecondMin, m_ProjSecondMax;
  CCA_GRect m_LocalBox;
  int m_bProjected;
  IOFD_GeoWrapper* m_pWrapper;
  void* m_pMapRing;
  void* m_pControlRing;
  // The utility the rings came from, which also releases them, whatever the
  // host installs meanwhile.
  IOFD_GeoUtility* m_pRingUtility;
  COFD_AltitudeData* m_pAltitudeData;
  // A detached element holding what _Load did not read; null when nothing.
  ICA_XMLNode* m_pUnread;
};

#endif
