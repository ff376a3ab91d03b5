/*
 * Builds Measure elements as text, loads them into measures and turns measures back into text, so
 * that a test can state both its input and its expected output as XML. A test composes a string
 * with MeasureXml, Gcs or ExampleXml, hands it to LoadMeasure and compares what Written returns,
 * which serialises through ElementText. Floats and Values convert between vectors and the
 * library's arrays for calls that bypass XML.
 */
#ifndef OFDKIT_TESTS_CONTENT_MEASUREFIXTURE_H
#define OFDKIT_TESTS_CONTENT_MEASUREFIXTURE_H

#include <memory>
#include <string>
#include <vector>

#include "base/XMLTestSupport.h"
#include "ofdkit/content/COFD_GEOMeasure.h"
#include "ofdkit/content/COFD_Measure.h"
#include "support/TestGeoServices.h"

namespace measure_test {

constexpr char kGeogWkt[] =
    "GEOGCS[\"WGS 84\",DATUM[\"WGS_1984\",SPHEROID[\"WGS 84\",6378137,298.257223563]],"
    "PRIMEM[\"Greenwich\",0],UNIT[\"degree\",0.0174532925199433]]";
constexpr char kProjWkt[] =
    "PROJCS[\"Test Mercator\",GEOGCS[\"WGS 84\"],PROJECTION[\"Mercator_1SP\"],UNIT[\"metre\",1]]";

// A Measure element with the OFD namespace, the attributes and the children.
inline std::string MeasureXml(const std::string& attributes, const std::string& children = "") {
  return std::string("<ofd:Measure xmlns:ofd=\"") + xml_test::kOFD + "\" " + attributes + ">" + children +
         "</ofd:Measure>";
}

inline std::string Gcs(const std::string& wkt) { return "<ofd:GCS Type=\"WKT\">" + wkt + "</ofd:GCS>"; }

// The Part's example: two control points spanning the whole boundary.
inline std::string ExampleXml(const std::string& wkt = kGeogWkt, const std::string& more = "") {
  // The extra text lands directly behind the closing quote of LPTS, so it must begin with a blank.
  return MeasureXml("Type=\"GEO\" GPTS=\"30 110 40 120\" LPTS=\"0 0 1 1\"" + more, Gcs(wkt));
}

// Members are destroyed in reverse order, so the measure goes before the document it was loaded
// from.
struct LoadedMeasure {
  xml_test::DocPtr doc;
  std::unique_ptr<COFD_Measure> measure;
  // The cast is unchecked: use it only on a measure loaded with Type GEO.
  COFD_GEOMeasure* geo() const { return static_cast<COFD_GEOMeasure*>(measure.get()); }
};

inline LoadedMeasure LoadMeasure(const std::string& xml, CCA_GRect boundary = CCA_GRect(0, 0, 100, 100),
                                 COFD_Page* page = nullptr) {
  LoadedMeasure loaded{xml_test::Parse(xml), nullptr};
  if (loaded.doc) loaded.measure.reset(COFD_Measure::Load(loaded.doc->GetRoot(), boundary, page));
  return loaded;
}

// The element serialised as it would stand inside a content part.
inline std::string ElementText(ICA_XMLNode* element) {
  if (!element) return "<null>";
  CCA_XMLFactory factory;
  xml_test::DocPtr doc(factory.CreateXMLDoc());
  // The wrapper brings the ofd prefix, so the element needs no xmlns of its own and its text is
  // what lies between the first '>' and the last closing tag.
  ICA_XMLNode* root = factory.CreateXMLNode("Area", xml_test::kOFD, "ofd");
  doc->SetRoot(root);
  root->AppendChild(element);
  std::string body = xml_test::Body(doc.get());
  size_t start = body.find('>');
  size_t end = body.rfind("</ofd:Area>");
  if (start == std::string::npos || end == std::string::npos) return body;
  return body.substr(start + 1, end - start - 1);
}

inline std::string Written(const COFD_Measure* measure) { return ElementText(COFD_Measure::CreateXmlMode(measure)); }

inline CCA_ArrayTemplate<float> Floats(const std::vector<float>& values) {
  CCA_ArrayTemplate<float> array;
  for (float value : values) array.Add(value);
  return array;
}

inline std::vector<float> Values(const CCA_ArrayTemplate<float>& array) {
  return std::vector<float>(array.GetData(), array.GetData() + array.GetSize());
}

}  // namespace measure_test

#endif
