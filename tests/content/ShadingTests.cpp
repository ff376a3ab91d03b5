// Patterns and the four shadings: reading them from a colour, completing
// segment positions, deep copies, the vertex and segment setters, writing
// them back with what was not read, nesting through pattern cells, and
// memory running out.
#include <gtest/gtest.h>

#include <cmath>
#include <functional>
#include <memory>
#include <string>
#include <vector>

#include "ResourceFixture.h"
#include "base/core/CA_TestHooks.h"
#include "ofdkit/base/CCA_Context.h"
#include "ofdkit/base/CCA_XMLFactory.h"
#include "ofdkit/base/ICA_StreamReader.h"
#include "ofdkit/base/ICA_XMLDoc.h"
#include "ofdkit/base/ICA_XMLNode.h"
#include "ofdkit/content/COFD_ContentSerialize.h"
#include "ofdkit/content/COFD_PageBlock.h"
#include "ofdkit/content/COFD_PathObject.h"
#include "ofdkit/content/COFD_Pattern.h"
#include "ofdkit/content/COFD_Shading.h"
#include "support/PackageFixture.h"

using res_test::Element;
using res_test::LoadedDocument;
using res_test::ReadColor;
using res_test::ResourcePackage;

namespace {

// The tests below name these by ID: 3 is RGB with three components, 4 is GRAY with one.
const char kSpaces[] =
    "<ofd:ColorSpaces>"
    "<ofd:ColorSpace ID=\"3\" Type=\"RGB\"/>"
    "<ofd:ColorSpace ID=\"4\" Type=\"GRAY\"/>"
    "</ofd:ColorSpaces>";

// The element as text, without the XML declaration.
std::string Text(const ICA_XMLNode* node) {
  ofdkit_test::XMLDocPtr doc(CCA_Context::Get()->GetXMLFactory()->CreateXMLDoc());
  // A clone becomes the root, so the node stays where it is in its own tree.
  doc->SetRoot(node->Clone());
  std::string text = ofdkit_test::ReadAndRelease(CA_CreateReaderFromXMLDoc(doc.get()));
  // Everything up to and including the two characters "?>" goes. Text without a declaration is
  // left as it is.
  const size_t end = text.find("?>");
  if (end != std::string::npos) text.erase(0, end + 2);
  while (!text.empty() && (text[0] == '\n' || text[0] == '\r')) text.erase(0, 1);
  while (!text.empty() && (text.back() == '\n' || text.back() == '\r')) text.pop_back();
  return text;
}

// The colour written into a new C element, as text.
std::string Written(COFD_Color* color) {
  // The element is named C like the test inputs, so the result can be compared with a literal and
  // also read again as a colour.
  CA_ReleasePtr<ICA_XMLNode> element(CCA_Context::Get()->GetXMLFactory()->CreateXMLNode("C"));
  COFD_ContentSerialize().WriteColorInfoToNode(color, element.get(), 1, nullptr, nullptr);
  return Text(element.get());
}

// Returning a vector lets one comparison check the number of segments and their positions
// together; a shading without segments gives an empty one.
std::vector<float> Positions(const COFD_Shading* shading) {
  std::vector<float> out;
  for (int i = 0; i < shading->GetSegmentCount(); ++i) out.push_back(shading->GetSegment(i).Position);
  return out;
}

// With no inner text the segments carry neither a Position nor a Color: Segments(2) is two bare
// Segment elements, whose positions the reader has to fill in.
std::string Segments(int count, const std::string& inner = "") {
  std::string out;
  for (int i = 0; i < count; ++i) out += "<Segment>" + inner + "</Segment>";
  return out;
}

// The pattern a colour's fill holds through its cell's first path, or null.
const COFD_Color* InnerFill(const COFD_Color* color) {
  // The colour must not be null here; PatternDepth tests it before each step. A missing pattern, a
  // missing or empty cell, and a first object that is not a path each give null.
  const COFD_Pattern* pattern = color->GetPattern();
  const COFD_PageBlock* cell = pattern ? pattern->GetCellContent() : nullptr;
  const COFD_PageObject* object = cell ? cell->GetPageObject(0) : nullptr;
  if (!object || object->GetType() != OFD_PAGEOBJECT_PATH) return nullptr;
  return object->GetFillColor();
}

// Counts the patterns met when going from a colour to the fill of the first path in its cell,
// again and again. It ends only at a colour without a pattern or at null, so the fills must not
// form a loop.
int PatternDepth(const COFD_Color* color) {
  int depth = 0;
  for (; color && color->GetPattern(); color = InnerFill(color)) ++depth;
  return depth;
}

// A colour whose pattern cell paints with such a colour again, `levels`
// deep, the innermost a plain red.
std::string NestedPatterns(int levels) {
  std::string open, close;
  for (int i = 0; i < levels; ++i) {
    open += "<Pattern Width=\"1\" Height=\"1\"><CellContent><PathObject ID=\"" + std::to_string(i + 1) +
            "\" Fill=\"true\"><FillColor Value=\"0 0 0\">";
    close = "</FillColor></PathObject></CellContent></Pattern>" + close;
  }
  // The innermost fill holds a 9 by 9 pattern without a cell, so the text has one pattern more
  // than `levels`: five levels give a depth of 6.
  return "<C Value=\"0 0 0\">" + open + "<Pattern Width=\"9\" Height=\"9\"/>" + close + "</C>";
}

}  // namespace

TEST(ShadingRead, SegmentPositionsAreCompleted) {
  LoadedDocument loaded(ResourcePackage(kSpaces, ""));
  const float third = 1.0f / 3;
  // A missing position is the segment's index divided by the count less one, so four bare segments
  // stand at 0, 1/3, 2/3 and 1. Given ends do not shift the ones between: with 0.2 and 0.9 the
  // second stop is still 1/3, not the 0.433 that spacing between the ends would give. A single
  // segment has no span to divide and keeps -1 unless it states a position.
  struct Case {
    std::string segments;
    std::vector<float> positions;
  } cases[] = {
      {Segments(3), {0, 0.5f, 1}},
      {Segments(4), {0, third, 2 * third, 1}},
      {"<Segment Position=\"0.2\"/>" + Segments(2) + "<Segment Position=\"0.9\"/>", {0.2f, third, 2 * third, 0.9f}},
      {Segments(1), {-1}},
      {"<Segment Position=\"0.4\"/>", {0.4f}},
      // A stop cannot paint with a pattern or a shading: no segment stands.
      {Segments(2) + "<Segment><Color><Pattern Width=\"1\"/></Color></Segment>", {}},
      {"<Segment><Color><AxialShd/></Color></Segment>" + Segments(2), {}},
  };
  for (const Case& c : cases) {
    // Both kinds are run over the same cases, since the rule for completing positions must hold
    // for either.
    for (const char* tag : {"AxialShd", "RadialShd"}) {
      std::string xml = std::string("<C><") + tag + ">" + c.segments + "</" + tag + "></C>";
      std::unique_ptr<COFD_Color> color = ReadColor(loaded.get(), xml);
      // The shading itself stands in every case, also where a stop with a pattern or shading
      // leaves it without segments.
      ASSERT_NE(color->GetShading(), nullptr) << xml;
      EXPECT_EQ(Positions(color->GetShading()), c.positions) << xml;
    }
  }
}

TEST(ShadingRead, AttributesDefaultsAndColours) {
  LoadedDocument loaded(ResourcePackage(kSpaces, ""));
  // Loaded up front so that the pointer can be compared: the shading and its first stop must refer
  // to this very object, not to an equal one.
  COFD_ColorSpace* gray = loaded->LoadColorSpaceByID(4);
  ASSERT_NE(gray, nullptr);

  std::unique_ptr<COFD_Color> axial = ReadColor(loaded.get(),
                                                "<C ColorSpace=\"4\"><AxialShd MapType=\"Reflect\" MapUnit=\"2.5\" "
                                                "Extend=\"3\" StartPoint=\"1 2\" EndPoint=\"3 4\"><Segment><Color "
                                                "Value=\"200\"/></Segment><Segment><Color ColorSpace=\"3\" Value=\"1 2 "
                                                "3\"/></Segment></AxialShd></C>");
  const COFD_Shading* shading = axial->GetShading();
  ASSERT_NE(shading, nullptr);
  EXPECT_EQ(shading->GetShadingType(), OFD_SHADING_AXIAL);
  EXPECT_EQ(shading->GetMapType(), OFD_SHADINGMAP_REFLECT);
  EXPECT_EQ(shading->GetMapUnit(), 2.5f);
  EXPECT_EQ(shading->GetExtend(), 3);
  EXPECT_EQ(shading->GetStartPoint().x, 1);
  EXPECT_EQ(shading->GetEndPoint().y, 4);
  EXPECT_EQ(shading->GetColorSpace(), gray);
  // A stop without a space of its own is in the shading's.
  ASSERT_EQ(shading->GetSegmentCount(), 2);
  EXPECT_EQ(shading->GetSegment(0).Color->GetColorSpace(), gray);
  // The single gray component 200 is 0xC8 and fills all three bytes.
  EXPECT_EQ(shading->GetSegment(0).Color->GetColor(), 0xC8C8C8u);
  EXPECT_EQ(shading->GetSegment(1).Color->GetColorSpace()->GetID(), 3u);

  // Map type names match by exact case, so "repeat" counts as no type, yet its MapUnit is still
  // read. A unit that is not given is -1.
  struct MapCase {
    const char* attrs;
    OFD_ShadingMapType type;
    float unit;
  } maps[] = {
      {"", OFD_SHADINGMAP_NONE, -1},
      {"MapType=\"Repeat\"", OFD_SHADINGMAP_REPEAT, -1},
      {"MapType=\"repeat\" MapUnit=\"4\"", OFD_SHADINGMAP_NONE, 4},
  };
  for (const MapCase& c : maps) {
    std::unique_ptr<COFD_Color> color = ReadColor(loaded.get(), std::string("<C><AxialShd ") + c.attrs + "/></C>");
    EXPECT_EQ(color->GetShading()->GetMapType(), c.type) << c.attrs;
    EXPECT_EQ(color->GetShading()->GetMapUnit(), c.unit) << c.attrs;
  }

  std::unique_ptr<COFD_Color> radial = ReadColor(
      loaded.get(), "<C><RadialShd Eccentricity=\"0.5\" Angle=\"-30\" StartRadius=\"1\" EndRadius=\"7\"/></C>");
  // The radii, angle and eccentricity are read through the radial class, hence the cast from the
  // base pointer.
  auto* radii = static_cast<COFD_RadialShading*>(radial->GetShading());
  ASSERT_EQ(radii->GetShadingType(), OFD_SHADING_RADIAL);
  EXPECT_EQ(radii->GetEccentricity(), 0.5f);
  EXPECT_EQ(radii->GetAngle(), -30);
  EXPECT_EQ(radii->GetStartRadius(), 1);
  EXPECT_EQ(radii->GetEndRadius(), 7);

  // Vertex colours take no fallback: the colour's own space stands only for
  // the segment stops.
  std::unique_ptr<COFD_Color> lattice =
      ReadColor(loaded.get(),
                "<C ColorSpace=\"4\"><LaGouraudShd VerticesPerRow=\"2\" Extend=\"1\">"
                "<Point X=\"1\" Y=\"2\" EdgeFlag=\"1\"><Color Value=\"9 9 9\"/></Point>"
                "<Point X=\"3\"/><BackColor Value=\"0 0 255\"/></LaGouraudShd></C>");
  auto* rows = static_cast<COFD_LaGouraudShd*>(lattice->GetShading());
  ASSERT_EQ(rows->GetShadingType(), OFD_SHADING_LAGOURAUD);
  EXPECT_EQ(rows->GetVerticesPerRow(), 2);
  EXPECT_EQ(rows->GetExtend(), 1);
  // The qualified call reaches the base's own getter, so the one Extend attribute has to show
  // through both.
  EXPECT_EQ(rows->COFD_Shading::GetExtend(), 1);
  ASSERT_EQ(rows->GetPointCount(), 2);
  EXPECT_EQ(rows->GetPoint(0)->GetY(), 2);
  EXPECT_EQ(rows->GetPoint(0)->GetEdgeFlag(), 1);
  EXPECT_EQ(rows->GetPoint(0)->GetColor()->GetColor(), 0x090909u);
  EXPECT_NE(rows->GetPoint(0)->GetColor()->GetColorSpace(), gray);
  // A vertex without a Color element has a null colour, and an index equal to the count gives a
  // null vertex; callers have to check for both.
  EXPECT_EQ(rows->GetPoint(1)->GetColor(), nullptr);
  EXPECT_EQ(rows->GetPoint(2), nullptr);
  // GetArgb has red above blue, the reverse of GetColor, with alpha in the top byte: "0 0 255" is
  // 0xFF0000FF here.
  EXPECT_EQ(rows->GetBackColor()->GetArgb(), 0xFF0000FFu);

  // The first paint child in the fixed order wins, whatever the order written.
  std::unique_ptr<COFD_Color> both = ReadColor(loaded.get(), "<C><GouraudShd/><Pattern Width=\"2\"/></C>");
  // Pattern comes before the shadings in that order, so the Gouraud shading written first is not
  // taken.
  EXPECT_EQ(both->GetShading(), nullptr);
  ASSERT_NE(both->GetPattern(), nullptr);
  std::unique_ptr<COFD_Color> shadings = ReadColor(loaded.get(), "<C><GouraudShd/><RadialShd/></C>");
  // Likewise radial comes before Gouraud, although it is written second.
  EXPECT_EQ(shadings->GetShading()->GetShadingType(), OFD_SHADING_RADIAL);
}

TEST(PatternRead, StepsDefaultToTheCellSize) {
  LoadedDocument loaded(ResourcePackage(kSpaces, ""));
  // A step that is not given takes the cell's size on its axis: width 10 and height 4 give steps
  // 10 and 4. A given step stands even when it is smaller than the cell, as YStep 3 shows. The
  // method and relation names match by exact case, so "page" and "column" fall back to none.
  struct Case {
    const char* attrs;
    float width, xStep, yStep;
    OFD_PatternReflectMethod reflect;
    OFD_PatternRelativeType relative;
  } cases[] = {
      {"Width=\"10\" Height=\"4\"", 10, 10, 4, OFD_PATTERNREFLECT_NONE, OFD_PATTERNRELATIVE_NONE},
      {"", 0, 0, 0, OFD_PATTERNREFLECT_NONE, OFD_PATTERNRELATIVE_NONE},
      {"Width=\"10\" XStep=\"12\" YStep=\"3\" ReflectMethod=\"RowAndColumn\" RelativeTo=\"Page\"", 10, 12, 3,
       OFD_PATTERNREFLECT_ROWANDCOLUMN, OFD_PATTERNRELATIVE_PAGE},
      {"ReflectMethod=\"Row\" RelativeTo=\"page\"", 0, 0, 0, OFD_PATTERNREFLECT_ROW, OFD_PATTERNRELATIVE_NONE},
      {"ReflectMethod=\"column\"", 0, 0, 0, OFD_PATTERNREFLECT_NONE, OFD_PATTERNRELATIVE_NONE},
  };
  for (const Case& c : cases) {
    std::unique_ptr<COFD_Color> color = ReadColor(loaded.get(), std::string("<C><Pattern ") + c.attrs + "/></C>");
    const COFD_Pattern* pattern = color->GetPattern();
    ASSERT_NE(pattern, nullptr) << c.attrs;
    EXPECT_EQ(pattern->GetWith(), c.width) << c.attrs;
    EXPECT_EQ(pattern->GetXStep(), c.xStep) << c.attrs;
    EXPECT_EQ(pattern->GetYStep(), c.yStep) << c.attrs;
    EXPECT_EQ(pattern->GetReflectMethod(), c.reflect) << c.attrs;
    EXPECT_EQ(pattern->GetRelativeType(), c.relative) << c.attrs;
    // Without a CTM the matrix is the identity, and without a CellContent element there is no cell
    // at all, not an empty one.
    EXPECT_TRUE(pattern->GetCTM().IsUnitMatrix()) << c.attrs;
    EXPECT_EQ(pattern->GetCellContent(), nullptr) << c.attrs;
  }
  // Nothing is read of the value of a colour that paints with a pattern.
  std::unique_ptr<COFD_Color> color =
      ReadColor(loaded.get(),
                "<C Value=\"255 0 0\" Alpha=\"9\"><Pattern CTM=\"2 0 0 2 5 6\"><CellContent>"
                "<PathObject ID=\"7\"/><PageBlock/></CellContent></Pattern></C>");
  // The Alpha of 9 and the red Value are both passed over, leaving an opaque colour with value
  // zero.
  EXPECT_EQ(color->GetAlpha(), 255);
  EXPECT_EQ(color->GetColor(), 0u);
  const COFD_Pattern* pattern = color->GetPattern();
  EXPECT_EQ(pattern->GetCTM().a, 2);
  EXPECT_EQ(pattern->GetCTM().f, 6);
  ASSERT_NE(pattern->GetCellContent(), nullptr);
  // The nested PageBlock counts as a page object beside the path.
  EXPECT_EQ(pattern->GetCellContent()->GetPageObjectCount(), 2);
  EXPECT_NE(pattern->GetCellContent()->GetPageObjectByID(7), nullptr);
}

TEST(ShadingCopy, ClonesAndCopiesAreDeep) {
  LoadedDocument loaded(ResourcePackage(kSpaces, ""));
  // There is one entry for each shading kind and one for a pattern. The last nests a radial
  // shading in the fill of a path in the pattern's cell, so a copy must go through the cell to be
  // complete. The Gouraud entry is used again below by its index, 2, so the order matters.
  const char* const colors[] = {
      "<C><AxialShd StartPoint=\"0 0\" EndPoint=\"1 0\"><Segment Position=\"0\"><Color Value=\"1 2 3\"/></Segment>"
      "<Segment><Color Value=\"4 5 6\"/></Segment></AxialShd></C>",
      "<C><RadialShd EndRadius=\"5\" Angle=\"-2\"><Segment><Color Value=\"1 2 3\"/></Segment></RadialShd></C>",
      "<C><GouraudShd Extend=\"1\"><Point X=\"1\" Y=\"2\"><Color Value=\"1 2 3\"/></Point><Point X=\"3\" Y=\"4\">"
      "<Color Value=\"7 8 9\"/></Point><BackColor Value=\"0 0 1\"/></GouraudShd></C>",
      "<C><LaGouraudShd VerticesPerRow=\"2\"><Point X=\"1\"><Color Value=\"1 2 3\"/></Point>"
      "<BackColor Value=\"0 0 1\"/></LaGouraudShd></C>",
      "<C><Pattern Width=\"3\" Height=\"2\"><CellContent><PathObject ID=\"5\" Fill=\"true\"><FillColor Value=\"1 2 "
      "3\"><RadialShd EndRadius=\"1\"/></FillColor></PathObject></CellContent></Pattern></C>",
  };
  for (const char* xml : colors) {
    std::unique_ptr<COFD_Color> source = ReadColor(loaded.get(), xml);
    // The text written from the source serves as the reference, since it takes in nested colours,
    // vertices and cells that the pointer checks do not reach.
    const std::string written = Written(source.get());
    std::unique_ptr<COFD_Color> clone(source->Clone());
    COFD_Color copied(*source);
    COFD_Color assigned;
    assigned = *source;
    // Clone, copy construction and assignment are separate ways into the copying code, so each is
    // checked.
    for (COFD_Color* copy : {clone.get(), &copied, &assigned}) {
      EXPECT_EQ(Written(copy), written) << xml;
      // Sharing one object fails here. A null in the copy passes, as each colour holds only one
      // kind of paint; a paint that got lost is caught by the text comparison above.
      EXPECT_TRUE(copy->GetShading() != source->GetShading() || !copy->GetShading()) << xml;
      EXPECT_TRUE(copy->GetPattern() != source->GetPattern() || !copy->GetPattern()) << xml;
    }
    // Each owns its own: the source going takes nothing from them.
    source.reset();
    // Writing the copies after the source is gone walks all they hold, so anything still shared
    // with it would be used after being freed.
    EXPECT_EQ(Written(clone.get()), written) << xml;
    EXPECT_EQ(Written(&assigned), written) << xml;
  }

  std::unique_ptr<COFD_Color> gouraud = ReadColor(loaded.get(), colors[2]);
  auto* source = static_cast<COFD_GouraudShd*>(gouraud->GetShading());
  // A shading is given up through Release, so the smart pointer calls that, also when an ASSERT
  // below leaves the test early.
  std::unique_ptr<COFD_Shading, void (*)(COFD_Shading*)> clone(source->Clone(), [](COFD_Shading* s) { s->Release(); });
  auto* copy = static_cast<COFD_GouraudShd*>(clone.get());
  ASSERT_EQ(copy->GetPointCount(), 2);
  for (int i = 0; i < 2; ++i) {
    EXPECT_EQ(copy->GetPoint(i)->GetX(), source->GetPoint(i)->GetX());
    EXPECT_EQ(copy->GetPoint(i)->GetY(), source->GetPoint(i)->GetY());
    EXPECT_NE(copy->GetPoint(i), source->GetPoint(i));
    // Different pointers with equal values show that the vertex colours were copied, not shared.
    EXPECT_NE(copy->GetPoint(i)->GetColor(), source->GetPoint(i)->GetColor());
    EXPECT_EQ(copy->GetPoint(i)->GetColor()->GetColor(), source->GetPoint(i)->GetColor()->GetColor());
  }
  EXPECT_NE(copy->GetBackColor(), source->GetBackColor());
  // A copy constructed or assigned from a vertex owns its colour.
  COFD_GouraudPoint vertex(*source->GetPoint(1));
  // This vertex starts with values of its own, so the X of 3 checked below can only have come from
  // the assignment.
  COFD_GouraudPoint other(5, 6, 1);
  other = vertex;
  EXPECT_NE(other.GetColor(), vertex.GetColor());
  // The source's second vertex has the colour "7 8 9", which reads 0x090807 with blue in the high
  // byte.
  EXPECT_EQ(other.GetColor()->GetColor(), 0x090807u);
  EXPECT_EQ(other.GetX(), 3);
  // The base has no kind to clone.
  COFD_Color plain;
  // Setting null on a colour that has no shading must be accepted and leave it without one.
  plain.SetShading(nullptr);
  EXPECT_EQ(plain.GetShading(), nullptr);
}

TEST(ShadingSetters, VerticesAndSegmentsGrowWithoutHoles) {
  COFD_GouraudShd shading;
  // The setters report with their result: 0 for a refused index, 1 when the value was stored.
  EXPECT_EQ(shading.SetPoint(-1, 1, 1, 1), 0);
  // Setting index 2 of an empty shading makes three vertices. The two skipped ones are real
  // objects at zero without a colour, so GetPoint gives no null below the count.
  ASSERT_EQ(shading.SetPoint(2, 5, 6, 1), 1);
  ASSERT_EQ(shading.GetPointCount(), 3);
  for (int i = 0; i < 2; ++i) {
    ASSERT_NE(shading.GetPoint(i), nullptr) << i;
    EXPECT_EQ(shading.GetPoint(i)->GetX(), 0);
    EXPECT_EQ(shading.GetPoint(i)->GetColor(), nullptr);
  }
  EXPECT_EQ(shading.GetPoint(2)->GetY(), 6);
  // Setting a vertex drops its colour.
  shading.GetPoint(2)->SetColor(COFD_Color::Red());
  ASSERT_EQ(shading.SetPoint(2, 7, 8, 0), 1);
  EXPECT_EQ(shading.GetPoint(2)->GetColor(), nullptr);
  EXPECT_EQ(shading.GetPoint(2)->GetX(), 7);
  EXPECT_EQ(shading.GetPoint(2)->GetEdgeFlag(), 0);
  // The second call replaces the first colour, which the shading owned, so green remains.
  shading.SetBackColor(COFD_Color::Blue());
  shading.SetBackColor(COFD_Color::Green());
  EXPECT_EQ(shading.GetBackColor()->GetArgb(), 0xFF00FF00u);

  COFD_AxialShading axial;
  EXPECT_EQ(axial.SetSegment(-1, 0, nullptr), 0);
  // Segments grow in the same way. The skipped ones get position 0 and no colour; the setter does
  // not spread positions evenly as reading does.
  ASSERT_EQ(axial.SetSegment(2, 0.75f, COFD_Color::Red()), 1);
  ASSERT_EQ(axial.GetSegmentCount(), 3);
  EXPECT_EQ(axial.GetSegment(0).Position, 0);
  EXPECT_EQ(axial.GetSegment(1).Color, nullptr);
  EXPECT_EQ(axial.GetSegment(2).Position, 0.75f);
  // The colour is replaced, the old one freed.
  ASSERT_EQ(axial.SetSegment(2, 1, COFD_Color::Blue()), 1);
  // Setting the same index again leaves blue in the place of red.
  EXPECT_EQ(axial.GetSegment(2).Color->GetArgb(), 0xFF0000FFu);

  COFD_Pattern pattern;
  // A pattern made in memory has -1 for a step that was not given. Only reading puts the cell's
  // size in its place.
  EXPECT_EQ(pattern.GetXStep(), -1);
  EXPECT_EQ(pattern.GetYStep(), -1);
  pattern.SetCellContent(new COFD_PageBlock(0));
  // The pattern owns its cell: the second call replaces the first block, and the copy below must
  // get a block of its own for both to be destroyed.
  pattern.SetCellContent(new COFD_PageBlock(0));
  COFD_Pattern copy(pattern);
  EXPECT_NE(copy.GetCellContent(), pattern.GetCellContent());
  ASSERT_NE(copy.GetCellContent(), nullptr);
  // The clone is taken from a temporary that is gone at the end of this line, so it must not lean
  // on its source. It belongs to the caller, hence the Release at the end.
  COFD_Shading* base = COFD_RadialShading().Clone();
  ASSERT_NE(base, nullptr);
  EXPECT_EQ(base->GetMapUnit(), -1);
  base->Release();
}

TEST(PaintWriter, WritesWhatReadsBack) {
  LoadedDocument loaded(ResourcePackage(kSpaces, ""));
  // The expected text also fixes the order of attributes and children. What was completed on
  // reading is written out, such as positions 0 and 1 for two bare segments, and a stop that took
  // the shading's space names it. A StartRadius of 0.00001 counts as zero and is left out. With a
  // 4 by 2 cell, XStep 4 is dropped as equal to the width, while YStep 0 differs from the height
  // and stays.
  struct Case {
    const char* read;
    const char* written;
  } cases[] = {
      // Radii of either sign are written; zero ones are left out, EndRadius never.
      {"<C><RadialShd Eccentricity=\"-0.5\" Angle=\"-30\" StartRadius=\"-2\" EndRadius=\"3\"/></C>",
       "<C Value=\"0 0 0\"><RadialShd StartPoint=\"0 0\" EndPoint=\"0 0\" Eccentricity=\"-0.5\" Angle=\"-30\" "
       "StartRadius=\"-2\" EndRadius=\"3\"/></C>"},
      {"<C><RadialShd StartRadius=\"0.00001\"/></C>",
       "<C Value=\"0 0 0\"><RadialShd StartPoint=\"0 0\" EndPoint=\"0 0\" EndRadius=\"0\"/></C>"},
      {"<C ColorSpace=\"3\"><AxialShd MapType=\"Repeat\" MapUnit=\"2\" Extend=\"1\" StartPoint=\"1 2\" "
       "EndPoint=\"3 4\"><Segment><Color Value=\"255 0 0\"/></Segment><Segment/></AxialShd></C>",
       "<C Value=\"0 0 0\" ColorSpace=\"3\"><AxialShd MapType=\"Repeat\" MapUnit=\"2\" Extend=\"1\" StartPoint=\"1 "
       "2\" EndPoint=\"3 4\"><Segment Position=\"0\"><Color Value=\"255 0 0\" ColorSpace=\"3\"/></Segment><Segment "
       "Position=\"1\"/></AxialShd></C>"},
      // Without a MapType no MapUnit is written: the one read is put back as read.
      {"<C><AxialShd MapUnit=\"2\"/></C>",
       "<C Value=\"0 0 0\"><AxialShd StartPoint=\"0 0\" EndPoint=\"0 0\" MapUnit=\"2\"/></C>"},
      // The Gouraud kinds carry none of the common part but keep it.
      {"<C><GouraudShd Extend=\"1\" MapType=\"Reflect\"><Point X=\"1\" Y=\"2\"><Color Value=\"1 2 3\"/></Point>"
       "<Point/></GouraudShd></C>",
       "<C Value=\"0 0 0\"><GouraudShd Extend=\"1\" MapType=\"Reflect\"><Point X=\"1\" Y=\"2\" EdgeFlag=\"0\"><Color "
       "Value=\"1 2 3\"/></Point><Point X=\"0\" Y=\"0\" EdgeFlag=\"0\"/></GouraudShd></C>"},
      {"<C><LaGouraudShd VerticesPerRow=\"3\"><BackColor Value=\"0 0 9\" Alpha=\"5\"/></LaGouraudShd></C>",
       "<C Value=\"0 0 0\"><LaGouraudShd VerticesPerRow=\"3\" Extend=\"0\"><BackColor Value=\"0 0 9\" "
       "Alpha=\"5\"/></LaGouraudShd></C>"},
      // A step equal to the cell's size reads back as it is; another is written.
      {"<C><Pattern Width=\"4\" Height=\"2\" XStep=\"4\" YStep=\"0\" ReflectMethod=\"Column\" RelativeTo=\"Page\" "
       "CTM=\"1 0 0 1 2 3\"><CellContent/></Pattern></C>",
       "<C Value=\"0 0 0\"><Pattern Width=\"4\" Height=\"2\" YStep=\"0\" ReflectMethod=\"Column\" RelativeTo=\"Page\" "
       "CTM=\"1 0 0 1 2 3\"><CellContent/></Pattern></C>"},
      // A negative step is kept; -1 is the step of a pattern given none.
      {"<C><Pattern Width=\"4\" Height=\"2\" XStep=\"-2\" YStep=\"-1\"/></C>",
       "<C Value=\"0 0 0\"><Pattern Width=\"4\" Height=\"2\" XStep=\"-2\"/></C>"},
      // What no reader takes comes back.
      {"<C><Pattern Width=\"1\" Height=\"1\" x=\"1\"><y/><CellContent Thumbnail=\"5\"/></Pattern></C>",
       "<C Value=\"0 0 0\"><Pattern Width=\"1\" Height=\"1\" x=\"1\"><CellContent Thumbnail=\"5\"/><y/></Pattern></C>"},
      {"<C><AxialShd><Segment Position=\"0.5\" s=\"1\"><t/><Color Value=\"1 2 3\"/></Segment></AxialShd></C>",
       "<C Value=\"0 0 0\"><AxialShd StartPoint=\"0 0\" EndPoint=\"0 0\"><Segment Position=\"0.5\" s=\"1\"><Color "
       "Value=\"1 "
       "2 3\"/><t/></Segment></AxialShd></C>"},
      {"<C><GouraudShd q=\"2\"><Point X=\"1\" Y=\"1\" EdgeFlag=\"2\" z=\"3\"><w/></Point><v/></GouraudShd></C>",
       "<C Value=\"0 0 0\"><GouraudShd Extend=\"0\" q=\"2\"><Point X=\"1\" Y=\"1\" EdgeFlag=\"2\" z=\"3\"><w/></Point>"
       "<v/></GouraudShd></C>"},
  };
  // The second pass reads the writer's own output, so a difference there means that something
  // changes with each save even if the first text was right.
  for (const Case& c : cases) {
    std::unique_ptr<COFD_Color> first = ReadColor(loaded.get(), c.read);
    const std::string written = Written(first.get());
    EXPECT_EQ(written, c.written) << c.read;
    // Read again, it writes the same bytes.
    EXPECT_EQ(Written(ReadColor(loaded.get(), written).get()), written) << c.read;
  }

  // A colour made in memory writes what it holds.
  COFD_Color made;
  // The shading passes to the colour with SetShading, and the segment's colour to the shading, so
  // neither is freed here.
  auto* radial = new COFD_RadialShading;
  radial->SetEndRadius(2);
  radial->SetAngle(-0.5f);
  radial->SetSegment(0, 0, COFD_Color::Red());
  made.SetShading(radial);
  // No Value appears on C here, unlike in the cases above, where a colour that was read comes back
  // with "0 0 0". The zero StartRadius and the default eccentricity are absent too.
  EXPECT_EQ(Written(&made),
            "<C><RadialShd StartPoint=\"0 0\" EndPoint=\"0 0\" Angle=\"-0.5\" EndRadius=\"2\"><Segment "
            "Position=\"0\"><Color Value=\"255 0 0\"/></Segment></RadialShd></C>");
}

TEST(PaintNesting, PatternCellsNestNoDeeperThanTheBound) {
  LoadedDocument loaded(ResourcePackage(kSpaces, ""));
  // One pattern is added to the levels, so 31 levels reach the bound of 32 exactly. The 41
  // patterns of the last case are cut to 32 and the rest of the colour still stands.
  struct Case {
    int levels;
    int depth;
  } cases[] = {{5, 6}, {31, 32}, {40, 32}};
  for (const Case& c : cases) {
    std::unique_ptr<COFD_Color> color = ReadColor(loaded.get(), NestedPatterns(c.levels));
    EXPECT_EQ(PatternDepth(color.get()), c.depth) << c.levels;
    // What was read writes, reads and clones to the same depth.
    Element again(Written(color.get()));
    COFD_Color reread;
    reread.Load(loaded.get(), again.get(), nullptr);
    EXPECT_EQ(PatternDepth(&reread), c.depth) << c.levels;
    // A clone has to reach the full 32 as well; a tighter limit in copying would lose the
    // innermost patterns.
    std::unique_ptr<COFD_Color> clone(color->Clone());
    EXPECT_EQ(PatternDepth(clone.get()), c.depth) << c.levels;
  }

  // A draw parameter whose pattern cell draws with it again ends too.
  const std::string params =
      "<ofd:DrawParams><ofd:DrawParam ID=\"5\"><ofd:FillColor><ofd:Pattern Width=\"1\" Height=\"1\"><ofd:CellContent>"
      "<ofd:PathObject ID=\"6\" DrawParam=\"5\" Fill=\"true\"/></ofd:CellContent></ofd:Pattern></ofd:FillColor>"
      "</ofd:DrawParam></ofd:DrawParams>";
  // Parameter 5 fills with a pattern whose cell holds a path that names parameter 5 again, so
  // loading it leads back to itself.
  LoadedDocument cyclic(ResourcePackage(kSpaces, params));
  COFD_DrawParam* drawParam = cyclic->LoadDrawParamByID(5);
  ASSERT_NE(drawParam, nullptr);
  ASSERT_NE(drawParam->GetFillColor(), nullptr);
  const int depth = PatternDepth(drawParam->GetFillColor());
  // Only the limits are checked, not an exact depth: the outer pattern must be there and the chain
  // must stop within the bound. If the fills formed a real loop, PatternDepth would not return.
  EXPECT_GE(depth, 1);
  EXPECT_LE(depth, 32);
}

TEST(PaintMemory, ReadsAndClonesAreWholeOrAbsent) {
  LoadedDocument loaded(ResourcePackage(kSpaces, ""));
  // The entries carry attributes and elements that the reader does not know, such as q, s, r, z
  // and k. These are kept in memory as well, so a paint that lost only one of them does not count
  // as whole.
  const char* const colors[] = {
      "<C><RadialShd EndRadius=\"2\" q=\"1\"><Segment s=\"1\"><Color Value=\"1 2 3\"/></Segment><Segment><Color "
      "Value=\"4 5 "
      "6\"/></Segment><r/></RadialShd></C>",
      "<C><LaGouraudShd VerticesPerRow=\"1\"><Point X=\"1\"><Color Value=\"1 2 3\"/></Point><Point X=\"2\" z=\"1\"/>"
      "<BackColor Value=\"0 0 1\"/></LaGouraudShd></C>",
      "<C><Pattern Width=\"2\" k=\"v\"><CellContent><PathObject ID=\"3\" Fill=\"true\"><FillColor Value=\"1 2 3\">"
      "<AxialShd><Segment/><Segment/></AxialShd></FillColor></PathObject></CellContent></Pattern></C>",
  };
  for (const char* xml : colors) {
    const std::string whole = Written(ReadColor(loaded.get(), xml).get());
    bool read = false;
    // The budget grows until the first read that yields a paint. That read must already be
    // complete, so a partial result at any smaller budget would end the loop and fail the
    // comparison.
    for (long budget = 0; budget < 5000 && !read; ++budget) {
      // The XML is parsed before the failure starts, so the budget is spent on reading the colour
      // alone.
      Element element(xml);
      std::unique_ptr<COFD_Color> color(new COFD_Color);
      {
        CA_ScopedAllocationFailure failing(budget);
        color->Load(loaded.get(), element.get(), nullptr);
      }
      // Either all of it or no paint at all.
      const std::string written = Written(color.get());
      read = color->GetPattern() || color->GetShading();
      if (read) {
        EXPECT_EQ(written, whole) << xml << " " << budget;
      }
    }
    // Reaching the limit without a paint would otherwise pass unnoticed, since the comparison runs
    // only after a successful read.
    EXPECT_TRUE(read) << xml;

    // One source serves all the budgets below, so a failed clone must leave it unchanged.
    std::unique_ptr<COFD_Color> source = ReadColor(loaded.get(), xml);
    bool cloned = false;
    for (long budget = 0; budget < 5000 && !cloned; ++budget) {
      // Declared outside the braces so that the pointer outlives the failure scope and is then
      // owned and checked with memory back.
      COFD_Color* clone;
      {
        CA_ScopedAllocationFailure failing(budget);
        clone = source->Clone();
      }
      std::unique_ptr<COFD_Color> owned(clone);
      // Clone may give null or a colour that has lost its paint. Both count as absent and lead to
      // another round; a colour with a paint must match the whole text.
      cloned = clone && (clone->GetPattern() || clone->GetShading());
      if (cloned) {
        EXPECT_EQ(Written(clone), whole) << xml << " " << budget;
      }
    }
    EXPECT_TRUE(cloned) << xml;
  }
}
