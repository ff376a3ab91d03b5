// Opens a package from the input and, for every page of its documents,
// parses the content, writes it back from the layers, parses what was
// written (the same layers and objects must come back, path, image, video,
// SVG and composite objects with what they draw) and writes it again (the
// same bytes must come out).
#include <climits>
#include <cmath>
#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <memory>
#include <string>
#include <vector>

#include "FuzzParts.h"
#include "content/COFD_KeptObject.h"
#include "ofdkit/base/CCA_StringConverter.h"
#include "ofdkit/base/ICA_StreamReader.h"
#include "ofdkit/base/ICA_XMLDoc.h"
#include "ofdkit/content/COFD_Actions.h"
#include "ofdkit/content/COFD_Clips.h"
#include "ofdkit/content/COFD_Color.h"
#include "ofdkit/content/COFD_ColorSpace.h"
#include "ofdkit/content/COFD_CompositeObject.h"
#include "ofdkit/content/COFD_ImageObject.h"
#include "ofdkit/content/COFD_Layer.h"
#include "ofdkit/content/COFD_MultiMedia.h"
#include "ofdkit/content/COFD_Page.h"
#include "ofdkit/content/COFD_PageBlock.h"
#include "ofdkit/content/COFD_PathObject.h"
#include "ofdkit/content/COFD_Pattern.h"
#include "ofdkit/content/COFD_Shading.h"
#include "ofdkit/document/COFD_Document.h"
#include "ofdkit/package/COFD_Package.h"

namespace {

// What path and other graphic-unit objects draw: numbers, which may move within the precision of
// the text they are written in, and the rest, which may not move at all.
struct PathValues {
  // Values are appended in visiting order and compared by index, so both passes must walk the
  // objects in the same sequence.
  std::vector<double> numbers;
  std::string rest;

  void Add(double value) { numbers.push_back(value); }
  // AddColor, AddPattern and AddShading call one another: a colour can hold a shading whose points
  // or segments carry colours again. A missing colour leaves "-" in the exact text, while a
  // present one adds at least two numbers, its space ID and its alpha.
  void AddColor(const COFD_Color* color) {
    if (!color) {
      rest += "-";
      return;
    }
    const COFD_ColorSpace* space = color->GetColorSpace();
    Add(space ? space->GetID() : 0);
    Add(color->GetAlpha());
    // The component count comes from the colour space, so without a space no component is read and
    // the ID above is recorded as 0.
    for (int i = 0; i < (space ? space->GetComponentCount() : 0); ++i) Add(color->GetComponents()[i]);
    if (const COFD_Pattern* pattern = color->GetPattern()) AddPattern(pattern);
    if (const COFD_Shading* shading = color->GetShading()) AddShading(shading);
  }
  void AddPattern(const COFD_Pattern* pattern) {
    const CCA_Matrix& ctm = pattern->GetCTM();
    rest += "P";
    for (double value :
         {double(pattern->GetWith()), double(pattern->GetHeight()), double(pattern->GetXStep()),
          double(pattern->GetYStep()), double(pattern->GetReflectMethod()), double(pattern->GetRelativeType()),
          double(ctm.a), double(ctm.b), double(ctm.c), double(ctm.d), double(ctm.e), double(ctm.f)})
      Add(value);
    const COFD_PageBlock* cell = pattern->GetCellContent();
    // Only the number of objects in the cell is recorded, not what they draw. The -1 keeps a
    // pattern without a cell apart from one whose cell is empty, which gives 0.
    Add(cell ? cell->GetPageObjectCount() : -1);
  }
  void AddShading(const COFD_Shading* shading) {
    // The type goes into the exact text, so a shading that comes back as another kind fails even
    // if its numbers agree.
    rest += "S" + std::to_string(int(shading->GetShadingType()));
    const int type = shading->GetShadingType();
    // Gouraud shadings are described by points and a back colour, so this branch returns before
    // the axis and segment values below. The row length is read only for the lattice kind, because
    // the cast to COFD_LaGouraudShd holds for that type alone.
    if (type == OFD_SHADING_GOURAUD || type == OFD_SHADING_LAGOURAUD) {
      const auto* gouraud = static_cast<const COFD_GouraudShd*>(shading);
      Add(gouraud->GetExtend());
      if (type == OFD_SHADING_LAGOURAUD) Add(static_cast<const COFD_LaGouraudShd*>(shading)->GetVerticesPerRow());
      for (int i = 0; i < gouraud->GetPointCount(); ++i) {
        const COFD_GouraudPoint* point = gouraud->GetPoint(i);
        Add(point->GetX());
        Add(point->GetY());
        Add(point->GetEdgeFlag());
        AddColor(point->GetColor());
      }
      AddColor(gouraud->GetBackColor());
      return;
    }
    // The map unit counts only when a map type is set. With map type 0 a 0 is recorded in its
    // place, so a differing unit that has no use there cannot fail the comparison.
    for (double value :
         {double(shading->GetMapType()), double(shading->GetMapType() ? shading->GetMapUnit() : 0),
          double(shading->GetExtend()), double(shading->GetStartPoint().x), double(shading->GetStartPoint().y),
          double(shading->GetEndPoint().x), double(shading->GetEndPoint().y)})
      Add(value);
    for (int i = 0; i < shading->GetSegmentCount(); ++i) {
      Add(shading->GetSegment(i).Position);
      AddColor(shading->GetSegment(i).Color);
    }
    if (type == OFD_SHADING_RADIAL) {
      const auto* radial = static_cast<const COFD_RadialShading*>(shading);
      // A magnitude of 1e-4 or less is recorded as 0, so 0.00005 and 0 give the same entry. The
      // end radius is added as it stands.
      for (float radius : {radial->GetEccentricity(), radial->GetAngle(), radial->GetStartRadius()})
        Add(std::fabs(radius) > 1e-4f ? radius : 0);
      Add(radial->GetEndRadius());
    }
  }
  // What every kind reads: identity, graphic-unit and line attributes,
  // colours, actions and clips.
  void AddCommon(const COFD_PageObject* object) {
    const CCA_Matrix ctm = object->GetCTM();
    const CCA_GRect box = object->GetBoundary();
    for (double value :
         {double(object->GetID()), double(object->IsVisible()), double(ctm.a), double(ctm.b), double(ctm.c),
          double(ctm.d), double(ctm.e), double(ctm.f), double(box.left), double(box.top), double(box.right),
          double(box.bottom), double(object->GetAlpha()), double(object->GetLineWidth()), double(object->GetLineCap()),
          double(object->GetLineJoin()), double(object->GetMiterLimit()), double(object->GetDashOffset())})
      Add(value);
    // An absent blend mode is written as -1, which keeps it distinct from a mode that is set
    // explicitly. The "|" marks where the name ends and the mode begins.
    rest += std::string(CCA_StringConverter::unicode_to_local(object->GetName())) + "|" +
            std::to_string(object->BlendModeIsAbsent() ? -1 : int(object->GetBlendMode())) + "|";
    for (int i = 0; i < object->GetDashPattern().GetSize(); ++i) Add(object->GetDashPattern()[i]);
    AddColor(object->GetStrokeColor());
    AddColor(object->GetFillColor());
    const COFD_Actions* actions = object->GetActions();
    // The null test sits in the loop condition, so an object without actions adds nothing. Of an
    // action only its type is compared.
    for (int i = 0; actions && i < actions->GetActionCount(); ++i)
      rest += "a" + std::to_string(actions->GetAction(i)->GetType());
    const COFD_Clips* clips = object->GetClips();
    // This return makes the clips the last thing AddCommon can record: a value added below it
    // would be missed for objects without clips.
    if (!clips) return;
    // The letters and brackets keep the nesting visible. One clip with two pathless areas gives
    // "r()()", two clips with one such area each give "r()r()", though their matrices add the same
    // count of numbers.
    rest += "c" + std::to_string(clips->GetTransFlag());
    for (int i = 0; i < clips->GetClipCount(); ++i) {
      rest += "r";
      for (int k = 0; k < clips->GetClip(i)->GetAreaCount(); ++k) {
        const COFD_ClipArea* area = clips->GetClip(i)->GetArea(k);
        const CCA_Matrix matrix = area->GetCTM();
        for (double value : {matrix.a, matrix.b, matrix.c, matrix.d, matrix.e, matrix.f}) Add(value);
        rest += "(";
        // A clip path is recorded like a page path, so AddPath and AddCommon recurse here when
        // that path has clips of its own.
        if (area->GetPath()) AddPath(area->GetPath());
        rest += ")";
      }
    }
  }
  void AddPath(const COFD_PathObject* path) {
    AddCommon(path);
    for (double value : {double(path->IsStroke()), double(path->IsFill()), double(path->GetRule())}) Add(value);
    // Coordinates may move within the tolerance, but the point flag goes into the exact text, so a
    // changed kind of point is a mismatch even at the same position.
    for (int i = 0; i < path->GetPath().GetPointCount(); ++i) {
      const CCA_PathPoint& point = path->GetPath().GetPoint(i);
      Add(point.x);
      Add(point.y);
      rest += "p" + std::to_string(point.flag);
    }
  }
  // Image, video, SVG and composite objects: the common part and their own.
  void AddUnit(const COFD_PageObject* object) {
    AddCommon(object);
    // A missing medium is recorded as ID 0, so the three references below always take three places
    // in the list.
    auto id = [](const COFD_MultiMedia* media) { return double(media ? media->GetID() : 0); };
    if (object->GetType() == OFD_PAGEOBJECT_COMPOSITE)
      Add(static_cast<const COFD_CompositeObject*>(object)->GetCompositeGraphicUnitID());
    // SVG and composite objects are finished here. The cast on the next line relies on this test,
    // since only image and video objects are read as COFD_ImageObject.
    if (object->GetType() != OFD_PAGEOBJECT_IMAGE && object->GetType() != OFD_PAGEOBJECT_VIDEO) return;
    auto* image = static_cast<const COFD_ImageObject*>(object);
    for (double value : {id(image->GetMultiMedia()), id(image->GetSubstitution()), id(image->GetImageMask())})
      Add(value);
    if (object->GetType() == OFD_PAGEOBJECT_VIDEO)
      rest +=
          std::string(CCA_StringConverter::unicode_to_local(static_cast<const COFD_VideoObject*>(object)->GetTitle())) +
          "|";
    // No marker is needed for a missing border: a present one adds four numbers and more, so the
    // list lengths differ and Matches fails.
    if (!image->HasBorder()) return;
    const COFD_Border& border = image->GetBorder();
    for (double value : {double(border.GetLineWidth()), double(border.GetHorizonalCornerRadius()),
                         double(border.GetVerticalCornerRadius()), double(border.GetDashOffset())})
      Add(value);
    for (int i = 0; i < border.GetDashPattern().GetSize(); ++i) Add(border.GetDashPattern()[i]);
    AddColor(border.GetColor());
  }
  void AddBlock(const COFD_PageBlock* block) {
    for (int i = 0; i < block->GetPageObjectCount(); ++i) {
      const COFD_PageObject* object = block->GetPageObject(i);
      // Tested before the switch, so a kept object never reaches the static casts below, whatever
      // type it reports. Outline still covers it, by type, ID and element tag.
      if (dynamic_cast<const COFD_KeptObject*>(object)) continue;
      switch (object->GetType()) {
        case OFD_PAGEOBJECT_PATH:
          AddPath(static_cast<const COFD_PathObject*>(object));
          break;
        case OFD_PAGEOBJECT_PAGEBLOCK:
          // Nested blocks are flattened into the same lists; the depth of an object is checked
          // through Outline instead.
          AddBlock(static_cast<const COFD_PageBlock*>(object));
          break;
        case OFD_PAGEOBJECT_IMAGE:
        case OFD_PAGEOBJECT_VIDEO:
        case OFD_PAGEOBJECT_SVG:
        case OFD_PAGEOBJECT_COMPOSITE:
          AddUnit(object);
          break;
        // Objects of other types add no values here and are compared only by their line in the
        // outline.
        default:
          break;
      }
    }
  }
  // The same values, numbers within the writer's precision.
  bool Matches(const PathValues& other) const {
    // The length test also keeps the index into other.numbers within range in the loop below.
    if (rest != other.rest || numbers.size() != other.numbers.size()) return false;
    for (size_t i = 0; i < numbers.size(); ++i) {
      const double a = numbers[i], b = other.numbers[i];
      // The tolerance is 0.001 for values up to 1 in magnitude and a thousandth of the larger
      // value beyond that. So 200 against 200.15 passes with about 0.2 allowed, and 200 against
      // 200.3 fails.
      if (std::fabs(a - b) > 1e-3 * std::fmax(1.0, std::fmax(std::fabs(a), std::fabs(b)))) return false;
    }
    return true;
  }
};

// Appends one line per object, a block before its contents, as depth, type and ID. An object
// directly in a layer has depth 0 and one inside a block there has depth 1, so moving an object
// between levels changes the text.
void Outline(const COFD_PageBlock* block, int depth, std::string& out) {
  for (int i = 0; i < block->GetPageObjectCount(); ++i) {
    const COFD_PageObject* object = block->GetPageObject(i);
    out += std::to_string(depth) + " " + std::to_string(object->GetType()) + " " + std::to_string(object->GetID());
    if (auto* kept = dynamic_cast<const COFD_KeptObject*>(object))
      out += " " + std::string(kept->GetElement()->GetTag());
    out += "\n";
    if (object->GetType() == OFD_PAGEOBJECT_PAGEBLOCK)
      Outline(static_cast<const COFD_PageBlock*>(object), depth + 1, out);
  }
}

// A line starting with "L" opens each layer, so an object that changes layer alters the outline
// even when the overall object order stays the same.
std::string Outline(const COFD_Page* page) {
  std::string out;
  for (int i = 0; i < page->GetLayerCount(); ++i) {
    const COFD_Layer* layer = page->GetLayer(i);
    out += "L " + std::to_string(layer->GetID()) + " " + std::to_string(layer->GetZOrderType()) + " " +
           std::to_string(layer->GetDrawParam()) + " " +
           std::string(CCA_StringConverter::unicode_to_local(layer->GetName())) + "\n";
    Outline(layer, 0, out);
  }
  return out;
}

// Parses the page at the index, writes it back and gives its outline, what
// its paths draw and the bytes written; false when it does not parse.
bool WriteBack(COFD_Document* document, int index, std::string& outline, PathValues& paths, std::string& bytes) {
  std::unique_ptr<COFD_Page> page(document->LoadPage(index));
  if (!page || page->ParseContents() != 1) return false;
  // The outline and values are taken before the flush, so they describe what was parsed and not
  // what writing may have left in the page object.
  outline = Outline(page.get());
  // AddBlock appends, so the caller must pass an empty PathValues.
  for (int i = 0; i < page->GetLayerCount(); ++i) paths.AddBlock(page->GetLayer(i));
  // Nothing was edited, so the content is marked as modified by hand before the flush. The bytes
  // are read only after it, to get the part as written.
  page->SetContentModified(1);
  page->FlushToPackage(0);
  bytes = fuzzparts::ReadPart(document, page->GetPageBaseLoc());
  return true;
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  // The size is narrowed to unsigned for LoadFromBuffer, so an input that would not fit is turned
  // away first.
  if (size > UINT_MAX) return 0;
  COFD_Package package;
  if (package.LoadFromBuffer(data, unsigned(size), "") != 0 || !package.GetXMLDoc()) return 0;
  ICA_XMLNode* root = package.GetXMLDoc()->GetRoot();
  for (int d = 0; root && d < package.GetDocumentCount() && d < 8; ++d) {
    COFD_Document document;
    if (document.LoadDocument(&package, root->GetElement("DocBody", d), -1) != 0) continue;
    for (int i = 0; i < document.GetPageCount() && i < 64; ++i) {
      std::string outline, bytes;
      PathValues paths;
      // A page that does not parse the first time is skipped, but the same failure in the second
      // pass below aborts, because by then the part is the writer's own output.
      if (!WriteBack(&document, i, outline, paths, bytes)) continue;
      std::string again, rewritten;
      PathValues reread;
      // WriteBack has to stay the first operand: it fills again, reread and rewritten, which the
      // operands after it compare. It loads the page anew from the same document, after the first
      // pass has flushed it.
      if (!WriteBack(&document, i, again, reread, rewritten) || again != outline || !reread.Matches(paths) ||
          rewritten != bytes)
        std::abort();
    }
  }
  return 0;
}
