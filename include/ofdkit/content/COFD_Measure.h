#ifndef OFDKIT_CONTENT_COFD_MEASURE_H
#define OFDKIT_CONTENT_COFD_MEASURE_H

#include "ofdkit/base/CCA_GRect.h"
#include "ofdkit/base/CCA_Object.h"
#include "ofdkit/content/IOFD_GeoWrapperFactory.h"

class COFD_Page;
class ICA_XMLNode;

// The Type of a Measure element: "RL" and "GEO".
enum OFD_MeasureType : int {
  OFD_MEASURE_RL = 1,
  OFD_MEASURE_GEO = 2,
};

// Units of measured values; the high four bits of the code give the kind
// (0x1000 length, 0x2000 area).
enum OFD_MeasureUnit : int {
  OFD_MEASUREUNIT_METRE = 0x1001,
  OFD_MEASUREUNIT_KILOMETRE = 0x1002,
  OFD_MEASUREUNIT_FOOT = 0x1003,
  OFD_MEASUREUNIT_MILE = 0x1004,
  OFD_MEASUREUNIT_NAUTICALMILE = 0x1005,
  OFD_MEASUREUNIT_SQUAREMETRE = 0x2001,
  OFD_MEASUREUNIT_SQUAREKILOMETRE = 0x2002,
  OFD_MEASUREUNIT_HECTARE = 0x2003,
  OFD_MEASUREUNIT_SQUAREFOOT = 0x2004,
  OFD_MEASUREUNIT_SQUAREMILE = 0x2005,
  OFD_MEASUREUNIT_ACRE = 0x2006,
};

// Selects the length or the area unit of a measure.
enum OFD_MeasureUnitType : int {
  OFD_MEASUREUNITTYPE_LENGTH = 0x1000,
  OFD_MEASUREUNITTYPE_AREA = 0x2000,
};

// How positions and lengths inside a viewport relate to the real world: the
// abstract base of the measure kinds. It keeps the kind, the length and area
// units (metre and square metre; nothing reads or changes them) and the
// viewport's boundary, and the process-wide geographic services of the host.
// A measure belongs to its viewport.
class OFDKIT_API COFD_Measure : public CCA_Object {
public:
  virtual ~COFD_Measure();
  COFD_Measure(const COFD_Measure&) = delete;
  COFD_Measure& operator=(const COFD_Measure&) = delete;

  // The measure of a Measure element, owned by the caller: a geographic one
  // for Type "GEO" (whatever it finds inside), null for a null element, for
  // "RL", for any other Type and for a missing one.
  static COFD_Measure* Load(ICA_XMLNode* element, CCA_GRect boundary, COFD_Page* page);
  // A new detached Measure element (prefix "ofd") holding the measure; null
  // for a null measure or when no element can be made.
  static ICA_XMLNode* CreateXmlMode(const COFD_Measure* measure);
  // The value in another unit of the same kind, through the kind's base unit
  // (metre or square metre). Units of different kinds, or a code that is not
  // a unit, leave the value as it is.
  static double UnitConversion(OFD_MeasureUnit from, OFD_MeasureUnit to, double value);

  // A kind from 0x1000 to 0x2FFF selects by its high digit; any other value
  // gives the length unit.
  OFD_MeasureUnit& GetMeasureUnit(OFD_MeasureUnitType kind);
  const OFD_MeasureType& GetType() const { return m_Type; }

  // Installs the host's services (null removes them) for the measures
  // updated from now on; the utility is the factory's.
  static void SetGeoWrapperFactory(IOFD_GeoWrapperFactory* factory);
  static IOFD_GeoWrapperFactory* GetGeoWrapperFactory() { return s_GeoWrapperFactory; }

  // Whether what the measure writes changed (its values or its altitude
  // data's) since it was read or last written; a page writes its viewports
  // back only then.
  int IsModified() const;
  void SetModified(int modified);

  // A new measure of the same kind for the boundary (this one's for null),
  // owned by the caller; null when it cannot be made.
  virtual COFD_Measure* Clone(const CCA_GRect* boundary) const = 0;

protected:
  COFD_Measure(OFD_MeasureType type, const CCA_GRect& boundary);

  virtual void _Load(ICA_XMLNode* element, COFD_Page* page) = 0;
  // Writes the kind's content into the Measure element; the base writes nothing.
  virtual void _Flush(ICA_XMLNode* element) const;

  static double LengthUnitConversion(OFD_MeasureUnit from, OFD_MeasureUnit to, double& value);
  static double AreaUnitConversion(OFD_MeasureUnit from, OFD_MeasureUnit to, double& value);

  // Set without a lock: the host installs them before pages are in use.
  static IOFD_GeoWrapperFactory* s_GeoWrapperFactory;
  static IOFD_GeoUtility* s_GeoUtility;

  OFD_MeasureType m_Type;
  // Set by _Load when memory ran out before the element was read whole; Load
  // then gives null.
  int m_bLoadFailed;
  int m_bModified;
  // The length unit, then the area unit.
  OFD_MeasureUnit m_Units[2];
  CCA_GRect m_Boundary;
};

#endif
