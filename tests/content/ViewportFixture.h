#ifndef OFDKIT_TESTS_CONTENT_VIEWPORTFIXTURE_H
#define OFDKIT_TESTS_CONTENT_VIEWPORTFIXTURE_H

#include <memory>
#include <string>
#include <vector>

#include <gtest/gtest.h>

#include "ContentFixture.h"
#include "MeasureFixture.h"
#include "ofdkit/content/COFD_Viewport.h"

namespace viewport_test {

constexpr char kPart[] = "/Doc_0/Pages/Page_0/Content.xml";
// The layers every fixture page has unless it says otherwise.
constexpr char kLayers[] = "<ofd:Layer ID=\"2\"/><ofd:Layer ID=\"3\"/>";

inline std::string Viewport(const std::string& attributes, const std::string& children = "") {
  return "<ofd:Viewport " + attributes + ">" + children + "</ofd:Viewport>";
}

// The Part's example measure as a Viewport's child.
inline std::string GeoMeasure(const std::string& wkt = measure_test::kGeogWkt) {
  return "<ofd:Measure Type=\"GEO\" GPTS=\"30 110 40 120\" LPTS=\"0 0 1 1\">" + measure_test::Gcs(wkt) +
         "</ofd:Measure>";
}

// A page whose Area holds a PhysicalBox and the Viewports children, with
// the layers as its Content.
inline std::vector<ofdkit_test::ZipFixtureEntry> ViewportPage(const std::string& viewports,
                                                              const std::string& layers = kLayers) {
  return page_test::OnePage(ofdkit_test::OFDPart(
      "Page", "<ofd:Area><ofd:PhysicalBox>0 0 210 297</ofd:PhysicalBox><ofd:Viewports>" + viewports +
                  "</ofd:Viewports></ofd:Area><ofd:Content>" + layers + "</ofd:Content>"));
}

// A page of the loaded document, parsed, with its part at hand.
struct Parsed {
  page_test::LoadedDocument loaded;
  std::unique_ptr<page_test::TestPage> page;
  explicit Parsed(const std::vector<ofdkit_test::ZipFixtureEntry>& entries) : loaded(entries) {
    EXPECT_EQ(loaded.result, 0);
    if (loaded.result == 0) page = content_test::ParsedPage(loaded.get());
    EXPECT_NE(page, nullptr);
  }
  std::string Part() { return loaded.opened.Read(kPart); }
  // The part as written, parsed; null when it does not parse.
  ofdkit_test::XMLDocPtr Written() { return loaded.ParsePart(kPart); }
  COFD_Viewport* viewport(int index) const { return page->GetViewportByIndex(index); }
};

inline std::vector<unsigned int> LayerIDs(const COFD_Viewport* viewport) {
  CCA_ArrayTemplate<unsigned int> ids;
  viewport->GetLayerIDs(ids);
  return std::vector<unsigned int>(ids.GetData(), ids.GetData() + ids.GetSize());
}

// The text of the part between the first occurrence of `from` and the end of
// the first `to` after it; empty when either is missing.
inline std::string Between(const std::string& text, const std::string& from, const std::string& to) {
  size_t start = text.find(from);
  size_t end = start == std::string::npos ? start : text.find(to, start);
  return end == std::string::npos ? std::string() : text.substr(start, end + to.size() - start);
}

}  // namespace viewport_test

#endif
