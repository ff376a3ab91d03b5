#ifndef OFDKIT_CONTENT_IOFD_GEOWRAPPERFACTORY_H
#define OFDKIT_CONTENT_IOFD_GEOWRAPPERFACTORY_H

// Geographic services that the host implements and installs with
// COFD_Measure::SetGeoWrapperFactory. The slot order is part of the API. The
// library never deletes a service; it releases the wrappers and rings it had
// made through them.

// One coordinate system (made from WKT text) or one altitude grid (made from
// the grid's TIFF bytes). Points pass as (second, first) pairs in place.
class IOFD_GeoWrapper {
public:
  virtual void Release(int deleteSelf) = 0;  // called as Release(1)
  virtual int Transform(int count, double* second, double* first, double* third) = 0;
  virtual int InverseTransform(int count, double* second, double* first, double* third) = 0;
  virtual int CalcDistance(double first1, double second1, double first2, double second2, double& distance, double* out1,
                           double* out2) = 0;
  virtual int CalcArea(int count, double* first, double* second, double& area) = 0;
  virtual int Reserved() { return 0; }  // the sixth slot, never called
  virtual double GetAltitude(int column, int row) = 0;
};

// Rings of page points and the point-in-ring test.
class IOFD_GeoUtility {
public:
  virtual void* CreateRing(int, int, int) = 0;
  virtual void AddPoint(void* ring, double x, double y) = 0;
  virtual void CloseRing(void* ring) = 0;
  virtual void ReleaseRing(void* ring) = 0;
  virtual int IsPointInRing(void* ring, double x, double y) = 0;
};

class IOFD_GeoWrapperFactory {
public:
  virtual ~IOFD_GeoWrapperFactory() {}  // the first slot; the library deletes no service
  virtual IOFD_GeoWrapper* CreateWrapper(const char* wkt, const unsigned char* data, int size) = 0;
  virtual IOFD_GeoUtility* GetGeoUtility() = 0;
};

#endif
