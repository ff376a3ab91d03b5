// Measure elements of arbitrary XML, read with test doubles of the host's
// geographic services installed: every Measure element found (its parent's
// Boundary, when it has one, as the viewport's boundary) is loaded, queried,
// cloned and written back. Writing what was written must settle on the same
// text, and every wrapper and ring the host made must be given back.
#include <cstddef>
#include <cstdint>
#include <string>

#include "base/xml/CCA_XMLBuffer.h"
#include "base/xml/CCA_XMLDocument.h"
#include "base/xml/CCA_XMLWriter.h"
#include "ofdkit/base/CCA_Context.h"
#include "ofdkit/base/CCA_XMLFactory.h"
#include "ofdkit/content/COFD_AltitudeData.h"
#include "ofdkit/content/COFD_GEOMeasure.h"
#include "ofdkit/foundation/OFD_NumberText.h"
#include "tests/support/TestGeoServices.h"

namespace {

constexpr int kMaxMeasures = 16;
constexpr char kOFD[] = "http://www.ofdspec.org/2016";

ofdkit_test::TestGeoFactory& Services() {
  static ofdkit_test::TestGeoFactory* factory = [] {
    auto* made = new ofdkit_test::TestGeoFactory;
    made->altitudeOf = [](const std::vector<uint8_t>& bytes, int column, int row) {
      return bytes.empty() ? 0.0 : double(bytes[size_t(column + row) % bytes.size()]);
    };
    COFD_Measure::SetGeoWrapperFactory(made);
    return made;
  }();
  return *factory;
}

// The measure's element inside a Viewport root that declares the namespace,
// serialised; empty when it cannot be written.
std::string Written(const COFD_Measure* measure) {
  CCA_XMLFactory* factory = CCA_Context::Get()->GetXMLFactory();
  ICA_XMLNode* element = COFD_Measure::CreateXmlMode(measure);
  if (!element) return std::string();
  ICA_XMLDoc* doc = factory->CreateXMLDoc();
  ICA_XMLNode* root = doc ? factory->CreateXMLNode("Viewport", kOFD, "ofd") : nullptr;
  std::string text;
  if (root) {
    doc->SetRoot(root);
    root->AppendChild(element);
    element = nullptr;
    CCA_XMLBuffer out;
    if (CCA_XMLWriter::Write(static_cast<CCA_XMLDocument*>(doc), out)) text.assign(out.Data(), out.Size());
  }
  if (element) element->Release();
  if (doc) doc->Release();
  return text;
}

// Reads the written text back as a measure and writes that again.
std::string Rewritten(const std::string& text, const CCA_GRect& boundary) {
  ICA_XMLDoc* doc = CCA_Context::Get()->GetXMLFactory()->ParseXMLDoc(text.data(), text.size());
  if (!doc) __builtin_trap();
  ICA_XMLNode* element = doc->GetRoot() ? doc->GetRoot()->GetElement("Measure") : nullptr;
  COFD_Measure* measure = element ? COFD_Measure::Load(element, boundary, nullptr) : nullptr;
  if (!measure) __builtin_trap();
  std::string again = Written(measure);
  delete measure;
  doc->Release();
  return again;
}

void Query(COFD_GEOMeasure* measure, const CCA_GRect& boundary) {
  const double xs[] = {boundary.left, boundary.right, (boundary.left + boundary.right) / 2, boundary.left};
  const double ys[] = {boundary.top, boundary.bottom, boundary.bottom, boundary.top};
  for (int i = 0; i < 4; ++i) {
    double x = xs[i], y = ys[i], altitude = 0;
    measure->CheckPtInMap(x, y);
    measure->GetAltitude(x, y, altitude);
    if (measure->GetGeogCSPoint(x, y)) measure->Locate(x, y);
  }
  double value = 0, rise = 0, run = 0;
  measure->CalcDistance(xs[0], ys[0], xs[2], ys[2], value, &rise, &run);
  measure->CalcArea(3, xs, ys, value);
  measure->CalcArea(4, xs, ys, value);
}

void CheckMeasure(ICA_XMLNode* element) {
  ICA_XMLNode* parent = element->GetParent();
  CCA_GRect boundary(0, 0, 100, 100);
  if (parent && parent->HasAttr("Boundary")) boundary = OFD_StringToRect(parent->FindAttr("Boundary"));
  COFD_Measure* measure = COFD_Measure::Load(element, boundary, nullptr);
  if (!measure) return;
  auto* geo = static_cast<COFD_GEOMeasure*>(measure);
  Query(geo, boundary);
  const CCA_GRect moved(boundary.left + 10, boundary.top + 10, boundary.right + 30, boundary.bottom + 20);
  COFD_Measure* clone = measure->Clone(&moved);
  if (clone) {
    Query(static_cast<COFD_GEOMeasure*>(clone), moved);
    delete clone;
  }
  const std::string first = Written(measure);
  if (!first.empty()) {
    const std::string second = Rewritten(first, boundary);
    if (Rewritten(second, boundary) != second) __builtin_trap();
  }
  delete measure;
}

int Walk(ICA_XMLNode* node, int depth, int found) {
  if (depth > 8) return found;
  for (int i = 0; i < node->CountChildren() && found < kMaxMeasures; ++i) {
    ICA_XMLNode* child = node->GetChild(i);
    if (child->GetTag() == "Measure") {
      CheckMeasure(child);
      ++found;
    }
    found = Walk(child, depth + 1, found);
  }
  return found;
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  ofdkit_test::TestGeoFactory& services = Services();
  ICA_XMLDoc* doc = CCA_Context::Get()->GetXMLFactory()->ParseXMLDoc(data, size);
  if (!doc) return 0;
  if (ICA_XMLNode* root = doc->GetRoot()) {
    if (root->GetTag() == "Measure")
      CheckMeasure(root);
    else
      Walk(root, 0, 0);
  }
  doc->Release();
  if (services.wrappersAlive != 0 || services.utility.ringsAlive != 0) __builtin_trap();
  return 0;
}
