#include "ContentFixture.h"

#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <sstream>

#include "content/COFD_KeptObject.h"
#include "content/OFD_ActionNames.h"
#include "ofdkit/base/ICA_StreamWriter.h"
#include "ofdkit/content/COFD_Actions.h"
#include "ofdkit/content/COFD_Clips.h"
#include "ofdkit/content/COFD_Color.h"
#include "ofdkit/content/COFD_ColorSpace.h"
#include "ofdkit/foundation/OFD_PathText.h"

namespace content_test {

namespace {

std::string Number(double value) {
  char text[40];
  std::snprintf(text, sizeof text, "%.9g", value);
  return text;
}

std::string Matrix(const CCA_Matrix& m) {
  return Number(m.a) + " " + Number(m.b) + " " + Number(m.c) + " " + Number(m.d) + " " + Number(m.e) + " " +
         Number(m.f);
}

std::string Color(const COFD_Color* color) {
  const COFD_ColorSpace* space = color->GetColorSpace();
  std::string out = "cs " + std::to_string(space ? space->GetID() : 0);
  if (space && space->GetPaletteCount() > 0) {
    out += " i " + std::to_string(color->GetIndex());
  } else {
    const int count = space ? space->GetComponentCount() : 0;
    out += " v " + std::to_string(count);
    for (int i = 0; i < count; ++i) out += " " + std::to_string(color->GetComponents()[i]);
  }
  return out + " a " + std::to_string(color->GetAlpha());
}

bool ParseNumber(const std::string& token, double& value) {
  char* end = nullptr;
  value = std::strtod(token.c_str(), &end);
  return !token.empty() && end && *end == '\0';
}

}  // namespace

std::string PathTokens(const COFD_PathObject* path) {
  std::string hex;
  CCA_String name = path->GetName().UTF8Encode();
  for (int i = 0; i < name.GetLength(); ++i) {
    char byte[3];
    std::snprintf(byte, sizeof byte, "%02x", (unsigned char)name.c_str()[i]);
    hex += byte;
  }
  const CCA_GRect box = path->GetBoundary();
  std::string out = "id " + std::to_string(path->GetID()) + " name " + (hex.empty() ? "-" : hex) + " visible " +
                    std::to_string(path->IsVisible() ? 1 : 0) + " ctm " + Matrix(path->GetCTM()) + " box " +
                    Number(box.left) + " " + Number(box.top) + " " + Number(box.right - box.left) + " " +
                    Number(box.bottom - box.top) + " blend " +
                    (path->BlendModeIsAbsent() ? "-" : OFD_BlendModeToString(path->GetBlendMode())) + " alpha " +
                    std::to_string(path->GetAlpha()) + " stroke " + std::to_string(path->IsStroke() ? 1 : 0) +
                    " fill " + std::to_string(path->IsFill() ? 1 : 0) + " rule " + std::to_string(path->GetRule());
  if (path->IsStroke()) {
    out += " line " + Number(path->GetLineWidth()) + " " + std::to_string(path->GetLineCap()) + " " +
           std::to_string(path->GetLineJoin()) + " " + Number(path->GetMiterLimit()) + " " +
           Number(path->GetDashOffset()) + " dash " + std::to_string(path->GetDashPattern().GetSize());
    for (int i = 0; i < path->GetDashPattern().GetSize(); ++i) out += " " + Number(path->GetDashPattern()[i]);
    out += " sc " + Color(path->GetStrokeColor());
  }
  if (path->IsFill()) out += " fc " + Color(path->GetFillColor());
  const COFD_Actions* actions = path->GetActions();
  out += " actions " + std::to_string(actions ? actions->GetActionCount() : 0);
  for (int i = 0; actions && i < actions->GetActionCount(); ++i) {
    const char* event = OFD_NameOfValue(kOFDActionEventNames, actions->GetAction(i)->GetEventType());
    const char* kind = OFD_NameOfValue(kOFDActionKindNames, actions->GetAction(i)->GetType());
    out += std::string(" act ") + (event ? event : "-") + " " + (kind ? kind : "-");
  }
  if (const COFD_Clips* clips = path->GetClips()) {
    out += " clips " + std::to_string(clips->GetTransFlag()) + " " + std::to_string(clips->GetClipCount());
    for (int i = 0; i < clips->GetClipCount(); ++i) {
      const COFD_ClipRegion* region = clips->GetClip(i);
      out += " clip " + std::to_string(region->GetAreaCount());
      for (int k = 0; k < region->GetAreaCount(); ++k)
        out +=
            " area " + Matrix(region->GetArea(k)->GetCTM()) + " ( " + PathTokens(region->GetArea(k)->GetPath()) + " )";
    }
  }
  out += " data";
  std::string data = OFD_PathToString(path->GetPath()).c_str();
  std::istringstream in(data);
  for (std::string token; in >> token;) out += " " + token;
  return out;
}

bool SameTokens(const std::string& a, const std::string& b, std::string* why) {
  std::istringstream left(a), right(b);
  std::string x, y;
  for (int i = 0;; ++i) {
    const bool moreLeft = bool(left >> x);
    const bool moreRight = bool(right >> y);
    if (!moreLeft || !moreRight) {
      if (moreLeft == moreRight) return true;
      if (why) *why = "token " + std::to_string(i) + ": one list ends first";
      return false;
    }
    if (x == y) continue;
    double u = 0, v = 0;
    if (ParseNumber(x, u) && ParseNumber(y, v) &&
        std::fabs(u - v) <= 1e-3 * std::fmax(1.0, std::fmax(std::fabs(u), std::fabs(v))))
      continue;
    if (why) *why = "token " + std::to_string(i) + ": " + x + " against " + y;
    return false;
  }
}

namespace {

void CollectPathTokens(const COFD_PageBlock* block, std::vector<std::string>& out) {
  for (int i = 0; i < block->GetPageObjectCount(); ++i) {
    const COFD_PageObject* object = block->GetPageObject(i);
    if (object->GetType() == OFD_PAGEOBJECT_PAGEBLOCK)
      CollectPathTokens(static_cast<const COFD_PageBlock*>(object), out);
    else if (object->GetType() == OFD_PAGEOBJECT_PATH)
      out.push_back(PathTokens(static_cast<const COFD_PathObject*>(object)));
    else if (auto* kept = dynamic_cast<const COFD_KeptObject*>(object))
      if (kept->GetElement()->GetTag().Compare("PathObject") == 0) out.push_back("kept");
  }
}

}  // namespace

std::vector<std::string> PathTokensOf(const COFD_Page* page) {
  std::vector<std::string> out;
  for (int i = 0; i < page->GetLayerCount(); ++i) CollectPathTokens(page->GetLayer(i), out);
  return out;
}

std::string Outline(const COFD_PageBlock* block, int depth) {
  std::string out;
  for (int i = 0; block && i < block->GetPageObjectCount(); ++i) {
    const COFD_PageObject* object = block->GetPageObject(i);
    std::string tag = "?";
    if (object->GetType() == OFD_PAGEOBJECT_PAGEBLOCK)
      tag = "PageBlock";
    else if (object->GetType() == OFD_PAGEOBJECT_PATH)
      tag = "PathObject";
    else if (auto* kept = dynamic_cast<const COFD_KeptObject*>(object))
      tag = kept->GetElement()->GetTag().c_str();
    out += std::to_string(depth) + " " + tag + " " + std::to_string(object->GetID()) + "\n";
    if (object->GetType() == OFD_PAGEOBJECT_PAGEBLOCK)
      out += Outline(static_cast<const COFD_PageBlock*>(object), depth + 1);
  }
  return out;
}

std::string Outline(const COFD_Page* page) {
  std::string out;
  for (int i = 0; i < page->GetLayerCount(); ++i) {
    const COFD_Layer* layer = page->GetLayer(i);
    out += "LAYER " + std::to_string(layer->GetID()) + " " + std::to_string(layer->GetZOrderType()) + " " +
           std::to_string(layer->GetDrawParam()) + "\n" + Outline(layer);
  }
  return out;
}

Reopened::Reopened(COFD_Package* saved) {
  ICA_StreamWriter* writer = ICA_StreamWriter::CreateMemoryStreamWriter();
  if (saved->SaveToStream(writer)) bytes.assign(writer->GetBuffer(), writer->GetBuffer() + writer->GetSize());
  writer->Release();
  if (bytes.empty() || package->LoadFromBuffer(bytes.data(), unsigned(bytes.size()), "") != 0) return;
  document.reset(package->LoadDocument(0, -1));
}

std::unique_ptr<COFD_Page> Reopened::ParsedPage(int index) {
  std::unique_ptr<COFD_Page> page(document ? document->LoadPage(index) : nullptr);
  if (page) page->ParseContents();
  return page;
}

std::unique_ptr<page_test::TestPage> ParsedPage(COFD_Document* document, int index) {
  std::unique_ptr<page_test::TestPage> page(new page_test::TestPage);
  if (page->LoadPage(document, document->GetPage(index)) != 1) return nullptr;
  page->ParseContents();
  return page;
}

}  // namespace content_test
