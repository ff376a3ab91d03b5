/*
 * Writes parsed page objects as strings of space-separated tokens and compares two such strings,
 * allowing numbers a small difference. The page-level collectors go through the layers, descend
 * into nested blocks and pass matching objects to a token writer, or put "kept" for an object held
 * as its XML element. The writers share helpers for identity, paint, actions and clips, and a clip
 * area calls the path and text writers again. The other helpers open fixture packages, repeat a
 * parse or clone while letting more and more allocations succeed, search XML, and reload a saved
 * package from memory.
 */
#include "ContentFixture.h"

#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <sstream>

#include <gtest/gtest.h>

#include "base/core/CA_TestHooks.h"
#include "content/COFD_KeptObject.h"
#include "content/OFD_ActionNames.h"
#include "ofdkit/base/ICA_StreamWriter.h"
#include "ofdkit/content/COFD_Actions.h"
#include "ofdkit/content/COFD_Clips.h"
#include "ofdkit/content/COFD_Color.h"
#include "ofdkit/content/COFD_ColorSpace.h"
#include "ofdkit/content/COFD_CompositeObject.h"
#include "ofdkit/content/COFD_Font.h"
#include "ofdkit/content/COFD_ImageObject.h"
#include "ofdkit/content/COFD_MultiMedia.h"
#include "ofdkit/content/COFD_Shading.h"
#include "ofdkit/foundation/OFD_PathText.h"
#include "support/FixturePackages.h"

namespace content_test {

namespace {

// Nine significant digits are enough to tell any two floats apart, and %g drops trailing zeros, so
// 2 is written as 2 and 0.5 as 0.5.
std::string Number(double value) {
  char text[40];
  std::snprintf(text, sizeof text, "%.9g", value);
  return text;
}

std::string Matrix(const CCA_Matrix& m) {
  return Number(m.a) + " " + Number(m.b) + " " + Number(m.c) + " " + Number(m.d) + " " + Number(m.e) + " " +
         Number(m.f);
}

// The colour must not be null. A pattern or shading gives only its kind, and without a colour
// space the tokens are cs 0 v 0 and the alpha.
std::string Color(const COFD_Color* color) {
  if (color->GetPattern()) return "p Pattern";
  if (const COFD_Shading* shading = color->GetShading()) {
    // The shading type is used as the index, so the order here must follow the enum's values from
    // 0, and a new type needs its own entry.
    const char* const tags[] = {"AxialShd", "RadialShd", "GouraudShd", "LaGouraudShd"};
    return std::string("p ") + tags[shading->GetShadingType()];
  }
  const COFD_ColorSpace* space = color->GetColorSpace();
  std::string out = "cs " + std::to_string(space ? space->GetID() : 0);
  // With a palette the index alone is written, such as i 2, and the components are left out;
  // otherwise the components follow their count.
  if (space && space->GetPaletteCount() > 0) {
    out += " i " + std::to_string(color->GetIndex());
  } else {
    const int count = space ? space->GetComponentCount() : 0;
    out += " v " + std::to_string(count);
    for (int i = 0; i < count; ++i) out += " " + std::to_string(color->GetComponents()[i]);
  }
  return out + " a " + std::to_string(color->GetAlpha());
}

// The whole token has to be a number: 12ab stops at the a and is refused, and so are an empty
// token and the "-" that stands for nothing.
bool ParseNumber(const std::string& token, double& value) {
  char* end = nullptr;
  value = std::strtod(token.c_str(), &end);
  return !token.empty() && end && *end == '\0';
}

}  // namespace

namespace {

// Names and texts may hold spaces, which would split them into several tokens. As hex they stay
// one token, so "A b" becomes 412062, and an empty string becomes "-" to keep its place in the
// list.
std::string Hex(const CCA_String& bytes) {
  std::string hex;
  for (int i = 0; i < bytes.GetLength(); ++i) {
    char byte[3];
    // Without the cast, a byte such as 0xe4 could be sign-extended where char is signed, printed
    // as ffffffe4 and cut to ff by the three-byte buffer.
    std::snprintf(byte, sizeof byte, "%02x", (unsigned char)bytes.c_str()[i]);
    hex += byte;
  }
  return hex.empty() ? "-" : hex;
}

// Identity and graphic-unit attributes, up to alpha.
std::string HeadTokens(const COFD_PageObject* object) {
  // The box is written as left, top, width and height: corners 10 20 and 30 50 give 10 20 20 30. A
  // blend mode that is absent is written as "-", which keeps it apart from one that is set.
  const CCA_GRect box = object->GetBoundary();
  return "id " + std::to_string(object->GetID()) + " name " + Hex(object->GetName().UTF8Encode()) + " visible " +
         std::to_string(object->IsVisible() ? 1 : 0) + " ctm " + Matrix(object->GetCTM()) + " box " + Number(box.left) +
         " " + Number(box.top) + " " + Number(box.right - box.left) + " " + Number(box.bottom - box.top) + " blend " +
         (object->BlendModeIsAbsent() ? "-" : OFD_BlendModeToString(object->GetBlendMode())) + " alpha " +
         std::to_string(object->GetAlpha());
}

// Writes only what is drawn: line values and stroke colour need stroke, the fill colour needs
// fill. The colours are read without a null check, so a flag may only be set when its colour is
// there.
std::string PaintTokens(const COFD_PageObject* object, bool stroke, bool fill) {
  std::string out;
  if (stroke) {
    out += " line " + Number(object->GetLineWidth()) + " " + std::to_string(object->GetLineCap()) + " " +
           std::to_string(object->GetLineJoin()) + " " + Number(object->GetMiterLimit()) + " " +
           Number(object->GetDashOffset()) + " dash " + std::to_string(object->GetDashPattern().GetSize());
    // The count comes before the values, so a pattern of 3 and 1.5 reads dash 2 3 1.5.
    for (int i = 0; i < object->GetDashPattern().GetSize(); ++i) out += " " + Number(object->GetDashPattern()[i]);
    out += " sc " + Color(object->GetStrokeColor());
  }
  if (fill) out += " fc " + Color(object->GetFillColor());
  return out;
}

// No actions and an empty list both give actions 0, whereas missing clips write no token at all.
std::string ActionAndClipTokens(const COFD_PageObject* object) {
  const COFD_Actions* actions = object->GetActions();
  std::string out = " actions " + std::to_string(actions ? actions->GetActionCount() : 0);
  for (int i = 0; actions && i < actions->GetActionCount(); ++i) {
    // An event or kind that has no name in its table is written as "-".
    const char* event = OFD_NameOfValue(kOFDActionEventNames, actions->GetAction(i)->GetEventType());
    const char* kind = OFD_NameOfValue(kOFDActionKindNames, actions->GetAction(i)->GetType());
    out += std::string(" act ") + (event ? event : "-") + " " + (kind ? kind : "-");
  }
  if (const COFD_Clips* clips = object->GetClips()) {
    out += " clips " + std::to_string(clips->GetTransFlag()) + " " + std::to_string(clips->GetClipCount());
    for (int i = 0; i < clips->GetClipCount(); ++i) {
      const COFD_ClipRegion* region = clips->GetClip(i);
      out += " clip " + std::to_string(region->GetAreaCount());
      for (int k = 0; k < region->GetAreaCount(); ++k) {
        const COFD_ClipArea* area = region->GetArea(k);
        out += " area " + Matrix(area->GetCTM());
        // The clip's path or text is written in full, its own actions and clips included. The
        // brackets mark where it ends, since path data has no count in front.
        if (area->GetPath()) out += " ( " + PathTokens(area->GetPath()) + " )";
        if (area->GetText()) out += " { " + TextTokens(area->GetText()) + " }";
      }
    }
  }
  return out;
}

// Goes by tag and not by object type, so that objects kept as XML are found as well as those read
// into the model.
bool IsUnitTag(const std::string& tag) {
  return tag == "ImageObject" || tag == "VideoObject" || tag == "SvgObject" || tag == "CompositeObject";
}

std::string MediaID(const COFD_MultiMedia* media) { return std::to_string(media ? media->GetID() : 0); }

}  // namespace

std::string PathTokens(const COFD_PathObject* path) {
  std::string out = HeadTokens(path) + " stroke " + std::to_string(path->IsStroke() ? 1 : 0) + " fill " +
                    std::to_string(path->IsFill() ? 1 : 0) + " rule " + std::to_string(path->GetRule()) +
                    PaintTokens(path, path->IsStroke(), path->IsFill()) + ActionAndClipTokens(path);
  out += " data";
  // The path is turned back into text and split at white space, so only its tokens count and not
  // the spacing between them.
  std::string data = OFD_PathToString(path->GetPath()).c_str();
  std::istringstream in(data);
  for (std::string token; in >> token;) out += " " + token;
  return out;
}

// Unlike PaintTokens, this writes line values and both colours for each object, with "-" for a
// colour that is not set.
std::string UnitTokens(const COFD_PageObject* object) {
  std::string out = "kind " + ofdkit_test::TagOf(object) + " " + HeadTokens(object) + " line " +
                    Number(object->GetLineWidth()) + " " + std::to_string(object->GetLineCap()) + " " +
                    std::to_string(object->GetLineJoin()) + " " + Number(object->GetMiterLimit()) + " " +
                    Number(object->GetDashOffset()) + " dash " + std::to_string(object->GetDashPattern().GetSize());
  for (int i = 0; i < object->GetDashPattern().GetSize(); ++i) out += " " + Number(object->GetDashPattern()[i]);
  out += " fc " + (object->GetFillColor() ? Color(object->GetFillColor()) : "-");
  out += " sc " + (object->GetStrokeColor() ? Color(object->GetStrokeColor()) : "-");
  out += ActionAndClipTokens(object);
  // A video is read through the image class for its media, substitution, mask and border, and adds
  // its title. An object that is neither of these nor a composite ends after the actions and
  // clips.
  if (object->GetType() == OFD_PAGEOBJECT_IMAGE || object->GetType() == OFD_PAGEOBJECT_VIDEO) {
    auto* image = static_cast<const COFD_ImageObject*>(object);
    out += " media " + MediaID(image->GetMultiMedia()) + " " + MediaID(image->GetSubstitution()) + " " +
           MediaID(image->GetImageMask());
    if (object->GetType() == OFD_PAGEOBJECT_VIDEO)
      out += " title " + Hex(static_cast<const COFD_VideoObject*>(object)->GetTitle().UTF8Encode());
    if (image->HasBorder()) {
      const COFD_Border& border = image->GetBorder();
      out += " border " + Number(border.GetLineWidth()) + " " + Number(border.GetHorizonalCornerRadius()) + " " +
             Number(border.GetVerticalCornerRadius()) + " " + Number(border.GetDashOffset()) + " dash " +
             std::to_string(border.GetDashPattern().GetSize());
      for (int i = 0; i < border.GetDashPattern().GetSize(); ++i) out += " " + Number(border.GetDashPattern()[i]);
      out += " bc " + (border.GetColor() ? Color(border.GetColor()) : "-");
    }
  } else if (object->GetType() == OFD_PAGEOBJECT_COMPOSITE) {
    // Uses the stored ID and not the loaded unit, so a composite object whose unit is null can
    // still be compared.
    out += " unit " + std::to_string(static_cast<const COFD_CompositeObject*>(object)->GetCompositeGraphicUnitID());
  }
  return out;
}

std::string TextTokens(const COFD_TextObject* text) {
  const COFD_Font* font = text->GetFont();
  // A font with an ID is named by that ID, otherwise by the text read from the object. Both go
  // through Hex, so font 5 comes out as 35.
  CCA_String fontText = font && font->GetID() ? CCA_String(std::to_string(font->GetID())) : text->GetFontText();
  std::string out = HeadTokens(text) + " font " + Hex(fontText) + " size " + Number(text->GetFontSize()) + " stroke " +
                    std::to_string(text->isStroke() ? 1 : 0) + " fill " + std::to_string(text->isFill() ? 1 : 0) +
                    " hscale " + Number(text->GetHScale()) + " read " + std::to_string(text->GetReadDirection()) +
                    " char " + std::to_string(text->GetCharDirection()) + " weight " +
                    std::to_string(text->GetWeight()) + " italic " + std::to_string(text->isItalic() ? 1 : 0) +
                    PaintTokens(text, text->isStroke(), text->isFill()) + ActionAndClipTokens(text);
  const CCA_ObjArrayTemplate<OFD_TextCode>& codes = text->GetTextCodeArray();
  out += " codes " + std::to_string(codes.GetSize());
  // Of each text code only the first X and the first Y are written, 0 where there is none; further
  // positions are not compared.
  for (int i = 0; i < codes.GetSize(); ++i)
    out += " code " + Hex(codes[i].text.UTF8Encode()) + " x " + Number(codes[i].X.GetSize() ? codes[i].X[0] : 0) +
           " y " + Number(codes[i].Y.GetSize() ? codes[i].Y[0] : 0);
  return out;
}

// Why is optional and is set only when the answer is false, to name the first token that differs.
bool SameTokens(const std::string& a, const std::string& b, std::string* why) {
  std::istringstream left(a), right(b);
  std::string x, y;
  for (int i = 0;; ++i) {
    // Both sides are read before either is tested, so lists that end together are told apart from
    // one that ends early.
    const bool moreLeft = bool(left >> x);
    const bool moreRight = bool(right >> y);
    if (!moreLeft || !moreRight) {
      if (moreLeft == moreRight) return true;
      if (why) *why = "token " + std::to_string(i) + ": one list ends first";
      return false;
    }
    if (x == y) continue;
    double u = 0, v = 0;
    // The tolerance is 0.001 up to a magnitude of 1 and a thousandth of the larger value above
    // that: 2000 and 2001.5 match, as the limit there is 2.0015. Tokens that are not numbers must
    // be equal as text.
    if (ParseNumber(x, u) && ParseNumber(y, v) &&
        std::fabs(u - v) <= 1e-3 * std::fmax(1.0, std::fmax(std::fabs(u), std::fabs(v))))
      continue;
    if (why) *why = "token " + std::to_string(i) + ": " + x + " against " + y;
    return false;
  }
}

namespace {

void CollectTokens(const COFD_PageBlock* block, OFD_PageObjType kind, std::vector<std::string>& out) {
  // Kind has to be the path or the text type, since anything but path is taken as text here. The
  // tag serves to recognise kept objects, which are matched by their element.
  const char* tag = kind == OFD_PAGEOBJECT_PATH ? "PathObject" : "TextObject";
  for (int i = 0; i < block->GetPageObjectCount(); ++i) {
    const COFD_PageObject* object = block->GetPageObject(i);
    // Nested blocks are entered where they stand, which keeps the tokens in document order. The
    // callers compare by position, so a kept object also has to fill its place in the list.
    if (object->GetType() == OFD_PAGEOBJECT_PAGEBLOCK)
      CollectTokens(static_cast<const COFD_PageBlock*>(object), kind, out);
    else if (object->GetType() == kind && kind == OFD_PAGEOBJECT_PATH)
      out.push_back(PathTokens(static_cast<const COFD_PathObject*>(object)));
    else if (object->GetType() == kind)
      out.push_back(TextTokens(static_cast<const COFD_TextObject*>(object)));
    else if (auto* kept = dynamic_cast<const COFD_KeptObject*>(object))
      if (kept->GetElement()->GetTag().Compare(tag) == 0) out.push_back("kept");
  }
}

void CollectUnitTokens(const COFD_PageBlock* block, std::vector<std::string>& out) {
  for (int i = 0; i < block->GetPageObjectCount(); ++i) {
    const COFD_PageObject* object = block->GetPageObject(i);
    if (object->GetType() == OFD_PAGEOBJECT_PAGEBLOCK)
      CollectUnitTokens(static_cast<const COFD_PageBlock*>(object), out);
    else if (IsUnitTag(ofdkit_test::TagOf(object)))
      out.push_back(dynamic_cast<const COFD_KeptObject*>(object) ? "kept" : UnitTokens(object));
  }
}

std::vector<std::string> TokensOf(const COFD_Page* page, OFD_PageObjType kind) {
  std::vector<std::string> out;
  for (int i = 0; i < page->GetLayerCount(); ++i) CollectTokens(page->GetLayer(i), kind, out);
  return out;
}

}  // namespace

std::vector<std::string> PathTokensOf(const COFD_Page* page) { return TokensOf(page, OFD_PAGEOBJECT_PATH); }

std::vector<std::string> TextTokensOf(const COFD_Page* page) { return TokensOf(page, OFD_PAGEOBJECT_TEXT); }

std::vector<std::string> UnitTokensOf(const COFD_Page* page) {
  std::vector<std::string> out;
  for (int i = 0; i < page->GetLayerCount(); ++i) CollectUnitTokens(page->GetLayer(i), out);
  return out;
}

// One line for each layer, with its ID, its z-order type as a number and its draw parameter,
// followed by the outline of what it holds.
std::string Outline(const COFD_Page* page) {
  std::string out;
  for (int i = 0; i < page->GetLayerCount(); ++i) {
    const COFD_Layer* layer = page->GetLayer(i);
    out += "LAYER " + std::to_string(layer->GetID()) + " " + std::to_string(layer->GetZOrderType()) + " " +
           std::to_string(layer->GetDrawParam()) + "\n" + Outline(layer);
  }
  return out;
}

FixtureDocument::FixtureDocument(const char* name) {
  // EXPECT is used because gtest's ASSERT macros return from the function and cannot be used in a
  // constructor. After a failure document may be null, which Page allows for.
  EXPECT_EQ(package.LoadFromFile(ofdkit_test::FixturePackagePath(name).c_str(), "", 0), 0);
  document.reset(package.LoadDocument(0, -1));
  EXPECT_NE(document, nullptr);
}

// Null when the document or page did not load. When only the parse fails, the test is marked as
// failed but the page is still returned.
std::unique_ptr<COFD_Page> FixtureDocument::Page(int index) {
  std::unique_ptr<COFD_Page> page(document ? document->LoadPage(index) : nullptr);
  EXPECT_NE(page, nullptr);
  if (page) {
    EXPECT_EQ(page->ParseContents(), 1);
  }
  return page;
}

// Parses with the allocation limit raised by one each round and gives the tokens of the first
// parse that reports success. The caller can compare them with an undisturbed parse to see that
// success never hides something lost.
std::vector<std::string> TokensOfFailingParse(const char* fixture, int index,
                                              std::vector<std::string> (*tokens)(const COFD_Page*)) {
  for (long n = 0; n < 5000; ++n) {
    // Document and page are loaded anew in each round, before allocations start to fail, so only
    // the parse is put under strain.
    FixtureDocument fixtureDocument(fixture);
    std::unique_ptr<COFD_Page> page(fixtureDocument.document->LoadPage(index));
    EXPECT_NE(page, nullptr);
    if (!page) break;
    int result;
    {
      CA_ScopedAllocationFailure failure(n);
      result = page->ParseContents();
    }
    // The tokens are built after the block has ended the failure, as building them allocates too.
    if (result == 1) return tokens(page.get());
  }
  ADD_FAILURE() << "no parse of page " << index << " of " << fixture << " succeeded";
  return {};
}

void ExpectClonesWholeOrNone(const COFD_PageObject* source, std::string (*tokens)(const COFD_PageObject*)) {
  for (long n = 0; n < 2000; ++n) {
    COFD_PageObject* clone;
    {
      CA_ScopedAllocationFailure failure(n);
      clone = source->Clone();
    }
    // Null is the proper answer when memory runs out. The first clone that does come back must
    // match the source in full, and the test ends there.
    if (!clone) continue;
    EXPECT_EQ(tokens(clone), tokens(source)) << n;
    clone->Release();
    return;
  }
  ADD_FAILURE() << "no clone of object " << source->GetID() << " came back";
}

// Looks below the element, not at the element itself, going depth first: a child is tested before
// its descendants and the first match wins. A null element gives null.
ICA_XMLNode* WithID(ICA_XMLNode* element, unsigned int id) {
  for (int i = 0; element && i < element->CountChildren(); ++i) {
    ICA_XMLNode* child = element->GetChild(i);
    if (child->GetAttrInteger("ID") == int(id)) return child;
    if (ICA_XMLNode* found = WithID(child, id)) return found;
  }
  return nullptr;
}

// The tags of the direct children in order, such as "Thumbnail Content"; empty for a null element
// or one without children.
std::string ChildTags(const ICA_XMLNode* element) {
  std::string out;
  for (int i = 0; element && i < element->CountChildren(); ++i)
    out += (i ? " " : "") + std::string(element->GetChild(i)->GetTag());
  return out;
}

Reopened::Reopened(COFD_Package* saved) {
  ICA_StreamWriter* writer = ICA_StreamWriter::CreateMemoryStreamWriter();
  // The buffer belongs to the writer, so its bytes are copied before the writer is released.
  if (saved->SaveToStream(writer)) bytes.assign(writer->GetBuffer(), writer->GetBuffer() + writer->GetSize());
  writer->Release();
  // If saving or loading fails, document stays null and ParsedPage returns null, which leaves it
  // to the test to notice.
  if (bytes.empty() || package->LoadFromBuffer(bytes.data(), unsigned(bytes.size()), "") != 0) return;
  document.reset(package->LoadDocument(0, -1));
}

std::unique_ptr<COFD_Page> Reopened::ParsedPage(int index) {
  std::unique_ptr<COFD_Page> page(document ? document->LoadPage(index) : nullptr);
  // The parse result is not checked here, unlike in FixtureDocument::Page, so a page that comes
  // back may have failed to parse.
  if (page) page->ParseContents();
  return page;
}

// Loads into a TestPage made here instead of asking the document for its page object. Gives null
// if loading fails; the parse result is not looked at.
std::unique_ptr<page_test::TestPage> ParsedPage(COFD_Document* document, int index) {
  std::unique_ptr<page_test::TestPage> page(new page_test::TestPage);
  if (page->LoadPage(document, document->GetPage(index)) != 1) return nullptr;
  page->ParseContents();
  return page;
}

}  // namespace content_test
