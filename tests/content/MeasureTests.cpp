// The measure base: unit conversions, unit selection, which Measure elements
// load, and the Measure element written back.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "MeasureFixture.h"

using measure_test::ExampleXml;
using measure_test::Gcs;
using measure_test::kGeogWkt;
using measure_test::LoadMeasure;
using measure_test::MeasureXml;
using measure_test::Written;

namespace {

// A measure of any type code, to see what the base writes for it.
class CodedMeasure : public COFD_Measure {
public:
  // The cast lets any integer be a type code, such as the 3 used below, which is written as
  // Unknown. The box plays no part in the text these codes give.
  explicit CodedMeasure(int type) : COFD_Measure(OFD_MeasureType(type), CCA_GRect(0, 0, 10, 10)) {}
  COFD_Measure* Clone(const CCA_GRect*) const override { return nullptr; }

protected:
  // Empty, so the written element shows only what the base itself puts there.
  void _Load(ICA_XMLNode*, COFD_Page*) override {}
};

OFD_MeasureUnit Unit(int code) { return OFD_MeasureUnit(code); }

}  // namespace

TEST(MeasureUnits, ConversionGoesThroughTheBaseUnitWithTheListedFactors) {
  struct Case {
    int from, to;
    double value, expected;
  };
  // Each expected value is spelled as the value times the factor into the base unit times the
  // factor out of it. The third row takes 1000 through 0.3048 to 304.8 and then through 0.001 to
  // 0.3048. Writing the products out keeps the rounding within what EXPECT_DOUBLE_EQ accepts.
  const Case cases[] = {
      {0x1002, 0x1001, 1.5, 1500},
      {0x1001, 0x1003, 1, 3.280839895},
      {0x1003, 0x1002, 1000, 0.3048 * 1000 * 0.001},
      {0x1004, 0x1005, 2, 2 * 1609.34 * 0.000539957},
      {0x1005, 0x1004, 1, 1852 * 0.000621373},
      // Kinds differ: unchanged.
      {0x1001, 0x2001, 5, 5},
      {0x2002, 0x1002, 5, 5},
      // The same unit is not an identity: the two factors are separate constants.
      {0x2004, 0x2004, 1, 0.092903 * 10.7639104},
      {0x2002, 0x2003, 3, 3 * 1000000 * 0.0001},
      {0x2005, 0x2006, 1, 2589988.110336 * 0.00000024710538},
      {0x2006, 0x2001, 1, 4046.8564224},
      {0x2001, 0x2005, 1, 0.00000038610215854},
      // Codes that are no unit leave the value as given.
      {0x1006, 0x1001, 7, 7},
      {0x1001, 0x1006, 7, 7},
      {0x1002, 0x1000, 7, 7},
      {0x2007, 0x2001, 7, 7},
      {0x3001, 0x3001, 7, 7},
  };
  for (const Case& c : cases)
    EXPECT_DOUBLE_EQ(COFD_Measure::UnitConversion(Unit(c.from), Unit(c.to), c.value), c.expected)
        << std::hex << c.from << " -> " << c.to;
  // An exact comparison on purpose: 0.092903 * 10.7639104 is about 0.9999996, so a shortcut that
  // returned the value for equal units would fail here.
  EXPECT_NE(COFD_Measure::UnitConversion(OFD_MEASUREUNIT_SQUAREFOOT, OFD_MEASUREUNIT_SQUAREFOOT, 1), 1.0);
}

TEST(MeasureUnits, KindSelectsTheLengthOrAreaUnitAndAnythingElseTheLengthUnit) {
  COFD_GEOMeasure measure(CCA_GRect(0, 0, 10, 10));
  OFD_MeasureUnit& length = measure.GetMeasureUnit(OFD_MEASUREUNITTYPE_LENGTH);
  OFD_MeasureUnit& area = measure.GetMeasureUnit(OFD_MEASUREUNITTYPE_AREA);
  EXPECT_EQ(length, OFD_MEASUREUNIT_METRE);
  EXPECT_EQ(area, OFD_MEASUREUNIT_SQUAREMETRE);
  // GetMeasureUnit returns a reference the caller can write through, so the addresses matter: two
  // distinct units must exist, and the table below checks which one is handed out.
  ASSERT_NE(&length, &area);
  const struct {
    int kind;
    OFD_MeasureUnit* expected;
  } cases[] = {{0x1000, &length}, {0x1FFF, &length}, {0x2000, &area}, {0x2FFF, &area},
               {0x3000, &length}, {0x0FFF, &length}, {0, &length},    {-0x1000, &length}};
  // The kinds are the edges of the ranges: 0x1000 to 0x1FFF gives length, 0x2000 to 0x2FFF gives
  // area, and values on either side fall back to length, zero and negatives included.
  for (const auto& c : cases)
    EXPECT_EQ(&measure.GetMeasureUnit(OFD_MeasureUnitType(c.kind)), c.expected) << std::hex << c.kind;
}

TEST(MeasureLoad, OnlyTypeGEOMakesAMeasure) {
  EXPECT_EQ(COFD_Measure::Load(nullptr, CCA_GRect(0, 0, 1, 1), nullptr), nullptr);
  const char* unsupported[] = {"", "Type=\"RL\"", "Type=\"geo\"", "Type=\"GEO \"", "Type=\"Unknown\"", "Type=\"\""};
  for (const char* attributes : unsupported) {
    auto loaded = LoadMeasure(MeasureXml(attributes, Gcs(kGeogWkt)));
    // The document must have parsed, so that a null measure comes from the Type text and not from
    // broken XML.
    ASSERT_TRUE(loaded.doc) << attributes;
    EXPECT_EQ(loaded.measure, nullptr) << attributes;
  }
  // No GCS child is given here: the Type alone is enough for a measure to load.
  auto geo = LoadMeasure(MeasureXml("Type=\"GEO\""));
  ASSERT_NE(geo.measure, nullptr);
  EXPECT_EQ(geo.measure->GetType(), OFD_MEASURE_GEO);
}

TEST(MeasureWrite, TypeTextFollowsTheTypeCode) {
  EXPECT_EQ(COFD_Measure::CreateXmlMode(nullptr), nullptr);
  CodedMeasure relative(OFD_MEASURE_RL);
  CodedMeasure unknown(3);
  EXPECT_EQ(Written(&relative), "<ofd:Measure Type=\"RL\"/>");
  EXPECT_EQ(Written(&unknown), "<ofd:Measure Type=\"Unknown\"/>");
  COFD_GEOMeasure geo(CCA_GRect(0, 0, 10, 10));
  // With nothing set, GPTS, LPTS and GCS are left out, while MapBounds is still written as the
  // corners of the unit square and does not follow the 10 x 10 box.
  EXPECT_EQ(Written(&geo), "<ofd:Measure Type=\"GEO\" MapBounds=\"0 0 0 1 1 1 1 0\"/>");
}

// The element of a written measure, declaring the namespace so it parses alone.
std::string Standalone(const std::string& written) {
  std::string text = written;
  // The declaration goes right after the tag name, so the text must begin with exactly that tag.
  text.insert(std::string("<ofd:Measure").size(), std::string(" xmlns:ofd=\"") + xml_test::kOFD + "\"");
  return text;
}

TEST(MeasureWrite, GeographicMeasureWritesItsValuesAndReadsBackTheSame) {
  auto loaded = LoadMeasure(ExampleXml(kGeogWkt, " MapBounds=\"0 0 0 0.5 0.5 0.5 0.5 0\""));
  ASSERT_NE(loaded.measure, nullptr);
  const std::string text = Written(loaded.measure.get());
  EXPECT_EQ(text,
            "<ofd:Measure Type=\"GEO\" MapBounds=\"0 0 0 0.5 0.5 0.5 0.5 0\" GPTS=\"30 110 40 120\" LPTS=\"0 0 1 1\">"
            "<ofd:GCS Type=\"WKT\">" +
                std::string(kGeogWkt) + "</ofd:GCS></ofd:Measure>");
  auto again = LoadMeasure(Standalone(text));
  ASSERT_NE(again.measure, nullptr) << text;
  // Comparing the second writing with the first shows that loading lost none of the written
  // values.
  EXPECT_EQ(Written(again.measure.get()), text);
}
