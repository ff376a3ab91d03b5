/*
 * Reads and writes measure elements and converts lengths and areas between units. Load picks the
 * class from the Type text, lets it read the element and then checks the failure flag;
 * CreateXmlMode goes the other way. Whether a measure counts as modified depends on its own flag
 * and, for a geographic one, on its altitude data too. The geographic factory and utility are
 * static and so shared by all measures.
 */
#include "ofdkit/content/COFD_Measure.h"

#include "foundation/OFD_NameTable.h"
#include "ofdkit/base/CCA_Context.h"
#include "ofdkit/base/CCA_XMLFactory.h"
#include "ofdkit/base/ICA_XMLNode.h"
#include "ofdkit/content/COFD_AltitudeData.h"
#include "ofdkit/content/COFD_GEOMeasure.h"

namespace {

constexpr OFD_NameEntry<OFD_MeasureType> kMeasureTypeNames[] = {{"RL", OFD_MEASURE_RL}, {"GEO", OFD_MEASURE_GEO}};

// Factors to the kind's base unit and back; the second column is its own
// table of constants, not the reciprocals of the first.
struct UnitFactors {
  OFD_MeasureUnit unit;
  double toBase;
  double fromBase;
};

constexpr UnitFactors kLengthUnits[] = {
    {OFD_MEASUREUNIT_METRE, 1, 1},
    {OFD_MEASUREUNIT_KILOMETRE, 1000, 0.001},
    {OFD_MEASUREUNIT_FOOT, 0.3048, 3.280839895},
    {OFD_MEASUREUNIT_MILE, 1609.34, 0.000621373},
    {OFD_MEASUREUNIT_NAUTICALMILE, 1852, 0.000539957},
};

constexpr UnitFactors kAreaUnits[] = {
    {OFD_MEASUREUNIT_SQUAREMETRE, 1, 1},
    {OFD_MEASUREUNIT_SQUAREKILOMETRE, 1000000, 0.000001},
    {OFD_MEASUREUNIT_HECTARE, 10000, 0.0001},
    {OFD_MEASUREUNIT_SQUAREFOOT, 0.092903, 10.7639104},
    {OFD_MEASUREUNIT_SQUAREMILE, 2589988.110336, 0.00000038610215854},
    {OFD_MEASUREUNIT_ACRE, 4046.8564224, 0.00000024710538},
};

template <size_t N>
const UnitFactors* FindUnit(const UnitFactors (&table)[N], OFD_MeasureUnit unit) {
  for (const UnitFactors& entry : table)
    if (entry.unit == unit) return &entry;
  return nullptr;
}

// Goes through the base unit: value times the source's toBase, then times the target's fromBase.
// For 2 kilometres in feet that is 2 * 1000 * 3.280839895 = 6561.67979. A unit the table lacks
// gives the value back unchanged, with no sign of failure.
template <size_t N>
double Convert(const UnitFactors (&table)[N], OFD_MeasureUnit from, OFD_MeasureUnit to, double value) {
  const UnitFactors* source = FindUnit(table, from);
  if (!source) return value;
  const UnitFactors* target = FindUnit(table, to);
  if (!target) return value;
  return value * source->toBase * target->fromBase;
}

}  // namespace

IOFD_GeoWrapperFactory* COFD_Measure::s_GeoWrapperFactory = nullptr;
IOFD_GeoUtility* COFD_Measure::s_GeoUtility = nullptr;

// The two units stand in the order GetMeasureUnit indexes them: length first, then area.
COFD_Measure::COFD_Measure(OFD_MeasureType type, const CCA_GRect& boundary)
    : m_Type(type),
      m_bLoadFailed(0),
      m_bModified(0),
      m_Units{OFD_MEASUREUNIT_METRE, OFD_MEASUREUNIT_SQUAREMETRE},
      m_Boundary(boundary) {}

COFD_Measure::~COFD_Measure() = default;

COFD_Measure* COFD_Measure::Load(ICA_XMLNode* element, CCA_GRect boundary, COFD_Page* page) {
  if (!element) return nullptr;
  // Relative (RL) measures are not supported; they stay with the element.
  OFD_MeasureType type = OFD_MEASURE_RL;
  // A Type text the table lacks leaves RL in place, so such an element gives null as well.
  OFD_ValueOfName(kMeasureTypeNames, element->FindAttr("Type"), type);
  if (type != OFD_MEASURE_GEO) return nullptr;
  COFD_Measure* measure = new COFD_GEOMeasure(boundary);
  if (!measure) return nullptr;
  measure->_Load(element, page);
  // _Load reports failure through this flag, so it has to be tested before the measure is handed
  // out.
  if (measure->m_bLoadFailed) {
    delete measure;
    return nullptr;
  }
  return measure;
}

ICA_XMLNode* COFD_Measure::CreateXmlMode(const COFD_Measure* measure) {
  if (!measure) return nullptr;
  ICA_XMLNode* element = CCA_Context::Get()->GetXMLFactory()->CreateXMLNode("Measure", nullptr, "ofd");
  if (!element) return nullptr;
  const char* type = OFD_NameOfValue(kMeasureTypeNames, measure->m_Type);
  // A type without a name is written as "Unknown", which Load would not turn back into a measure.
  element->SetAttrValue("Type", type ? type : "Unknown");
  measure->_Flush(element);
  return element;
}

double COFD_Measure::UnitConversion(OFD_MeasureUnit from, OFD_MeasureUnit to, double value) {
  // The top four bits of a 16-bit unit value hold its kind. Units of different kinds, such as a
  // length and an area, cannot be converted, and the value comes back as it was.
  int kind = from & 0xF000;
  if (kind != (to & 0xF000)) return value;
  if (kind == OFD_MEASUREUNITTYPE_LENGTH) return LengthUnitConversion(from, to, value);
  if (kind == OFD_MEASUREUNITTYPE_AREA) return AreaUnitConversion(from, to, value);
  return value;
}

// The value is taken by reference but not changed; the result is only returned.
double COFD_Measure::LengthUnitConversion(OFD_MeasureUnit from, OFD_MeasureUnit to, double& value) {
  return Convert(kLengthUnits, from, to, value);
}

double COFD_Measure::AreaUnitConversion(OFD_MeasureUnit from, OFD_MeasureUnit to, double& value) {
  return Convert(kAreaUnits, from, to, value);
}

OFD_MeasureUnit& COFD_Measure::GetMeasureUnit(OFD_MeasureUnitType kind) {
  // Kinds 0x1000 to 0x1FFF give index 0 and 0x2000 to 0x2FFF give index 1; for example (0x2000 >>
  // 12) - 1 = 1. Any other kind falls back to the length unit. The result is a reference into the
  // measure, so assigning to it changes the stored unit without setting the modified flag.
  if (kind >= 0x1000 && kind <= 0x2FFF) return m_Units[(kind >> 12) - 1];
  return m_Units[0];
}

// The utility is fetched from the factory here, so the two pointers change together, and a null
// factory clears both. The previous factory is not deleted.
void COFD_Measure::SetGeoWrapperFactory(IOFD_GeoWrapperFactory* factory) {
  s_GeoWrapperFactory = factory;
  s_GeoUtility = factory ? factory->GetGeoUtility() : nullptr;
}

int COFD_Measure::IsModified() const {
  if (m_bModified) return 1;
  // Altitude data is changed through its own setters.
  const COFD_GEOMeasure* geo = dynamic_cast<const COFD_GEOMeasure*>(this);
  const COFD_AltitudeData* data = geo ? geo->GetAltitudeData() : nullptr;
  return data && data->IsModified() ? 1 : 0;
}

void COFD_Measure::SetModified(int modified) {
  m_bModified = modified;
  const COFD_GEOMeasure* geo = dynamic_cast<const COFD_GEOMeasure*>(this);
  // The altitude data gets the same value, since clearing only the measure's flag would leave
  // IsModified answering 1.
  if (COFD_AltitudeData* data = geo ? geo->GetAltitudeData() : nullptr) data->SetModified(modified);
}

// The base adds nothing to the element beyond the Type that CreateXmlMode has set.
void COFD_Measure::_Flush(ICA_XMLNode* element) const {}
