// Measure elements of arbitrary XML, read with test doubles of the host's
// geographic services installed: every Measure element found (its parent's
// Boundary, when it has one, as the viewport's boundary) is loaded, queried,
// cloned and written back. Writing what was written must settle on the same
// text, and every wrapper and ring the host made must be given back.
//
// The input also becomes the content of a page (itself when its root is a
// Page, else a Page holding it beside two layers): the page's viewports are
// parsed, queried and cloned; a flush without changes must leave the part as
// it was; edited viewports and layers are written, read and written again,
// which must give the same text; destroying the page gives everything back.
#include <cstddef>
#include <cstdint>
#include <memory>
#include <string>
#include <vector>

#include "base/xml/CCA_XMLBuffer.h"
#include "base/xml/CCA_XMLDocument.h"
#include "base/xml/CCA_XMLWriter.h"
#include "ofdkit/base/CCA_Context.h"
#include "ofdkit/base/CCA_XMLFactory.h"
#include "ofdkit/base/ICA_StreamReader.h"
#include "ofdkit/content/COFD_AltitudeData.h"
#include "ofdkit/content/COFD_GEOMeasure.h"
#include "ofdkit/content/COFD_Layer.h"
#include "ofdkit/content/COFD_Page.h"
#include "ofdkit/content/COFD_Viewport.h"
#include "ofdkit/document/COFD_Document.h"
#include "ofdkit/foundation/OFD_NumberText.h"
#include "ofdkit/package/COFD_Package.h"
#include "FuzzParts.h"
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

constexpr int kMaxViewports = 16;

std::string Serialised(ICA_XMLDoc* doc) {
  ICA_StreamReader* reader = CA_CreateReaderFromXMLDoc(doc);
  std::string text;
  if (reader) {
    text.assign(size_t(reader->GetSize()), '\0');
    text.resize(text.empty() ? 0 : reader->ReadBlockAt(&text[0], 0, text.size()));
    reader->Release();
  }
  return text;
}

// The content part made from the input; empty when none can be made.
std::string PageContent(ICA_XMLDoc* input) {
  ICA_XMLNode* root = input->GetRoot();
  if (root->GetTag() == "Page") return Serialised(input);
  CCA_XMLFactory* factory = CCA_Context::Get()->GetXMLFactory();
  ICA_XMLDoc* doc = factory->CreateXMLDoc();
  if (!doc) return std::string();
  ICA_XMLNode* page = factory->CreateXMLNode("Page", kOFD, "ofd");
  std::string text;
  if (page) {
    doc->SetRoot(page);
    ICA_XMLNode* copy = root->Clone();
    if (copy && !page->AppendChild(copy)) copy->Release();
    ICA_XMLNode* content = factory->CreateXMLNode("Content", nullptr, "ofd");
    if (content && page->AppendChild(content)) {
      for (const char* id : {"2", "3"}) {
        ICA_XMLNode* layer = factory->CreateXMLNode("Layer", nullptr, "ofd");
        if (layer && content->AppendChild(layer))
          layer->SetAttrValue("ID", id);
        else if (layer)
          layer->Release();
      }
    } else if (content) {
      content->Release();
    }
    text = Serialised(doc);
  }
  doc->Release();
  return text;
}

std::vector<uint8_t> PagePackage(const std::string& content) {
  const std::string ns = std::string("xmlns:ofd=\"") + kOFD + "\"";
  return fuzzparts::StoredZip({
      {"OFD.xml",
       "<ofd:OFD " + ns +
           " Version=\"1.0\"><ofd:DocBody><ofd:DocRoot>D/Document.xml</ofd:DocRoot></ofd:DocBody></ofd:OFD>"},
      {"D/Document.xml", "<ofd:Document " + ns +
                             "><ofd:CommonData><ofd:MaxUnitID>100</ofd:MaxUnitID></ofd:CommonData><ofd:Pages>"
                             "<ofd:Page ID=\"1\" BaseLoc=\"P.xml\"/></ofd:Pages></ofd:Document>"},
      {"D/P.xml", content},
  });
}

void QueryViewports(COFD_Page* page) {
  for (int i = 0; i < page->GetViewportCount() && i < kMaxViewports; ++i) {
    COFD_Viewport* viewport = page->GetViewportByIndex(i);
    const CCA_GRect box = viewport->GetBoundary();
    double x = (double(box.left) + box.right) / 2, y = (double(box.top) + box.bottom) / 2, altitude = 0;
    viewport->CheckPtInViewport(x, y);
    CCA_ArrayTemplate<unsigned int> ids;
    viewport->GetLayerIDs(ids);
    page->GetViewportByPoint(x, y);
    page->GetAltitude(x, y, altitude);
    CCA_ArrayTemplate<CCA_GPoint> points;
    CCA_ArrayTemplate<COFD_Viewport*> found;
    if (page->GetGeogCSPoint(x, y)) page->LocateAll(x, y, points, &found);
    if (points.GetSize() != found.GetSize()) __builtin_trap();
    const CCA_GRect moved(box.left + 5, box.top + 5, box.right + 15, box.bottom + 10);
    delete viewport->Clone(nullptr);
    delete viewport->Clone(&moved);
  }
}

// The page read from the part, its viewports all marked changed and written
// back; the part's bytes then, or empty when the page does not parse.
std::string Rewritten(COFD_Document* document) {
  std::unique_ptr<COFD_Page> page(document->LoadPage(0));
  if (!page || page->ParseContents() != 1) return std::string();
  for (int i = 0; i < page->GetViewportCount(); ++i) {
    COFD_Viewport* viewport = page->GetViewportByIndex(i);
    CCA_WString name = viewport->GetName();
    viewport->SetName(name);
  }
  page->FlushToPackage(0);
  return fuzzparts::ReadPart(document, page->GetPageBaseLoc());
}

void CheckPage(ICA_XMLDoc* input) {
  const std::string content = PageContent(input);
  if (content.empty()) return;
  const std::vector<uint8_t> bytes = PagePackage(content);
  COFD_Package package;
  if (package.LoadFromBuffer(bytes.data(), unsigned(bytes.size()), "") != 0 || !package.GetXMLDoc()) return;
  COFD_Document document;
  if (document.LoadDocument(&package, package.GetXMLDoc()->GetRoot()->GetElement("DocBody"), -1) != 0) return;
  std::unique_ptr<COFD_Page> page(document.LoadPage(0));
  if (!page || page->ParseContents() != 1) return;
  QueryViewports(page.get());

  const CCA_String location = page->GetPageBaseLoc();
  const std::string before = fuzzparts::ReadPart(&document, location);
  page->FlushToPackage(0);
  if (fuzzparts::ReadPart(&document, location) != before) __builtin_trap();

  if (COFD_Viewport* first = page->GetViewportByIndex(0)) {
    first->SetName(L"edited");
    first->AddLayerRef(page->GetLayer(0));
    const CCA_GRect moved(1, 2, 30, 40);
    COFD_Viewport* clone = first->Clone(&moved);
    if (clone && !page->AddViewport(clone)) delete clone;
  }
  page->AddViewport(CCA_GRect(0, 0, 10, 10), nullptr);
  if (page->GetLayerCount() > 1) page->RemoveLayer(page->GetLayer(1));
  const int viewports = page->GetViewportCount();
  page->FlushToPackage(0);
  page.reset();

  const std::string once = Rewritten(&document);
  const std::string twice = Rewritten(&document);
  if (once.empty() || twice != once) __builtin_trap();
  std::unique_ptr<COFD_Page> again(document.LoadPage(0));
  if (!again || again->ParseContents() != 1 || again->GetViewportCount() != viewports) __builtin_trap();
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
    CheckPage(doc);
  }
  doc->Release();
  if (services.wrappersAlive != 0 || services.utility.ringsAlive != 0) __builtin_trap();
  return 0;
}
