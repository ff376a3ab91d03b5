// Draw parameters: Relative chains of any length and with cycles, reading
// that writes nothing, setters and their round trip through a saved file,
// creation and removal.
#include <gtest/gtest.h>

#include <algorithm>
#include <map>
#include <memory>
#include <random>
#include <set>
#include <string>
#include <vector>

#include "ResourceFixture.h"
#include "ofdkit/base/ICA_XMLDoc.h"
#include "ofdkit/base/ICA_XMLNode.h"
#include "ofdkit/package/COFD_Package.h"
#include "support/TestSupport.h"

using res_test::FileDocument;
using res_test::LoadedDocument;
using res_test::ResourcePackage;

namespace {

// Wrats the elements in the group element that the removal and shadowing tests look up by this
// tag.
std::string DrawParams(const std::string& body) { return "<ofd:DrawParams>" + body + "</ofd:DrawParams>"; }

// Returns a copy, so that patterns can be compared with == and a later SetDashPattern does not
// change a result already taken.
std::vector<float> Dashes(COFD_DrawParam* drawParam) {
  CCA_ArrayTemplate<float>& pattern = drawParam->GetDashPattern();
  return std::vector<float>(pattern.GetData(), pattern.GetData() + pattern.GetSize());
}

}  // namespace

// Each parameter takes its Relative's values first and puts its own on top. For ID 7 the chain is
// 7, 3, 2: the width 2 and the Square cap come from 2, the Round join from 3, and the blue fill is
// its own.
TEST(DrawParamLoad, RelativeChainsFoldTheirValues) {
  LoadedDocument loaded(ResourcePackage(
      "<ofd:ColorSpaces><ofd:ColorSpace ID=\"9\" Type=\"GRAY\"/></ofd:ColorSpaces>",
      DrawParams("<ofd:DrawParam ID=\"1\"/>"
                 "<ofd:DrawParam ID=\"2\" LineWidth=\"2\" Cap=\"Square\" DashPattern=\"2 1\" MiterLimit=\"4\""
                 " DashOffset=\"1.5\"><ofd:FillColor ColorSpace=\"9\" Value=\"200\"/>"
                 "<ofd:StrokeColor Value=\"1 2 3\" Alpha=\"9\"/></ofd:DrawParam>"
                 "<ofd:DrawParam ID=\"3\" Relative=\"2\" Join=\"Round\"/>"
                 "<ofd:DrawParam ID=\"4\" Relative=\"2\" LineWidth=\"-1\" Cap=\"round\"/>"
                 "<ofd:DrawParam ID=\"5\" Relative=\"2\" DashPattern=\"0 0\"/>"
                 "<ofd:DrawParam ID=\"6\" Relative=\"2\" DashPattern=\"3 0\" Join=\"Bevel\"/>"
                 "<ofd:DrawParam ID=\"7\" Relative=\"3\"><ofd:FillColor Value=\"0 0 255\"/></ofd:DrawParam>"
                 "<ofd:DrawParam ID=\"8\" Relative=\"77\" LineWidth=\"0\"/>")));
  ASSERT_EQ(loaded.result, 0);
  // IDs 1 and 8 inherit nothing and so show the defaults: width 0.353, miter limit 10, no dashes.
  // IDs 5 and 6 form a pair: a pattern of zeros alone keeps the inherited 2 1, while 3 0 replaces
  // it.
  struct Case {
    unsigned int id;
    float lineWidth;
    int join;
    int cap;
    std::vector<float> dashes;
    float miterLimit;
    float dashOffset;
    // 0 means that neither a fill nor a stroke colour is expected. Gray 200 is 0xC8, which gives
    // 0xFFC8C8C8 with full alpha.
    unsigned int fill;
  } cases[] = {
      {1, 0.353f, 0, 0, {}, 10, 0, 0},
      {2, 2, 0, 2, {2, 1}, 4, 1.5f, 0xFFC8C8C8},
      {3, 2, 1, 2, {2, 1}, 4, 1.5f, 0xFFC8C8C8},
      // A negative width keeps the inherited one; an unknown Cap text is Butt.
      {4, 2, 0, 0, {2, 1}, 4, 1.5f, 0xFFC8C8C8},
      {5, 2, 0, 2, {2, 1}, 4, 1.5f, 0xFFC8C8C8},
      {6, 2, 2, 2, {3, 0}, 4, 1.5f, 0xFFC8C8C8},
      {7, 2, 1, 2, {2, 1}, 4, 1.5f, 0xFF0000FF},
      // A Relative that names nothing is ignored.
      {8, 0, 0, 0, {}, 10, 0, 0},
  };
  for (const Case& c : cases) {
    COFD_DrawParam* drawParam = loaded->LoadDrawParamByID(c.id);
    ASSERT_NE(drawParam, nullptr) << c.id;
    EXPECT_EQ(drawParam->GetID(), c.id);
    EXPECT_EQ(drawParam->GetType(), OFD_RESOURCE_DRAWPARAM);
    EXPECT_FLOAT_EQ(drawParam->GetLineWidth(), c.lineWidth) << c.id;
    EXPECT_EQ(drawParam->GetLineJoin(), c.join) << c.id;
    EXPECT_EQ(drawParam->GetLineCap(), c.cap) << c.id;
    EXPECT_EQ(Dashes(drawParam), c.dashes) << c.id;
    EXPECT_FLOAT_EQ(drawParam->GetMiterLimit(), c.miterLimit) << c.id;
    EXPECT_FLOAT_EQ(drawParam->GetDashOffset(), c.dashOffset) << c.id;
    if (c.fill) {
      ASSERT_NE(drawParam->GetFillColor(), nullptr) << c.id;
      EXPECT_EQ(drawParam->GetFillColor()->GetArgb(), c.fill) << c.id;
      ASSERT_NE(drawParam->GetStrokeColor(), nullptr) << c.id;
      // The same stroke for every case that has colours, because ID 2 is the only element that
      // sets one: alpha 9 in the top byte, then 1, 2 and 3.
      EXPECT_EQ(drawParam->GetStrokeColor()->GetArgb(), 0x09010203u) << c.id;
    } else {
      EXPECT_EQ(drawParam->GetFillColor(), nullptr) << c.id;
      EXPECT_EQ(drawParam->GetStrokeColor(), nullptr) << c.id;
    }
  }
  // Each inherits its own copies of the colours.
  EXPECT_NE(loaded->LoadDrawParamByID(3)->GetFillColor(), loaded->LoadDrawParamByID(2)->GetFillColor());
  // Reading wrote nothing: no inherited pattern shows on a child's element.
  EXPECT_FALSE(loaded->GetResource(3)->HasAttr("DashPattern"));
  // The element keeps just its own text, as written.
  EXPECT_EQ(loaded->GetResource(6)->GetAttrValue("DashPattern"), "3 0");
  // Loading must not mark anything as changed, or merely reading a document would cause its
  // resources to be written again.
  EXPECT_EQ(loaded->IsResourcesModified(), 0);
  EXPECT_EQ(loaded->GetResDoc(0)->IsModified(), 0);
}

TEST(DrawParamLoad, CyclesAreCutAtTheFirstRepeatedID) {
  // Loading 1 goes to 2 and stops there, because 2 names 1 again. Width 5 and Round come from 2,
  // then 1 puts width 3 and Bevel on top, which leaves 3, Bevel and Round. Loading 2 works the
  // other way round and ends with width 5.
  LoadedDocument loaded(
      ResourcePackage("", DrawParams("<ofd:DrawParam ID=\"1\" Relative=\"2\" LineWidth=\"3\" Join=\"Bevel\"/>"
                                     "<ofd:DrawParam ID=\"2\" Relative=\"1\" LineWidth=\"5\" Cap=\"Round\"/>"
                                     "<ofd:DrawParam ID=\"3\" Relative=\"1\" MiterLimit=\"2\"/>"
                                     "<ofd:DrawParam ID=\"4\" Relative=\"4\" LineWidth=\"6\"/>")));
  // Each of the pair has the other's values beneath its own.
  COFD_DrawParam* first = loaded->LoadDrawParamByID(1);
  COFD_DrawParam* second = loaded->LoadDrawParamByID(2);
  EXPECT_FLOAT_EQ(first->GetLineWidth(), 3);
  EXPECT_EQ(first->GetLineJoin(), OFD_LINEJOIN_BEVEL);
  EXPECT_EQ(first->GetLineCap(), OFD_LINECAP_ROUND);
  EXPECT_FLOAT_EQ(second->GetLineWidth(), 5);
  EXPECT_EQ(second->GetLineJoin(), OFD_LINEJOIN_BEVEL);
  EXPECT_EQ(second->GetLineCap(), OFD_LINECAP_ROUND);
  // A child of the cycle reads 2, then 1, then itself, whichever is loaded first.
  COFD_DrawParam* child = loaded->LoadDrawParamByID(3);
  // The width is 3 and not 5 because 1 is nearer to the child than 2 is.
  EXPECT_FLOAT_EQ(child->GetLineWidth(), 3);
  EXPECT_FLOAT_EQ(child->GetMiterLimit(), 2);
  EXPECT_EQ(child->GetLineCap(), OFD_LINECAP_ROUND);
  // An element that names itself is the shortest cycle; it keeps its own values.
  EXPECT_FLOAT_EQ(loaded->LoadDrawParamByID(4)->GetLineWidth(), 6);
}

TEST(DrawParamLoad, LongChainsLoadInAnyOrder) {
  // 200,000 links, each the Relative of the next; a few set values that the
  // head must show.
  const int kLinks = 200000;
  std::string body;
  // A long link such as ID 200000 with Relative 199999 takes 46 characters, so 48 for each link
  // avoids growing the string.
  body.reserve(size_t(kLinks) * 48);
  for (int id = 1; id <= kLinks; ++id) {
    body += "<ofd:DrawParam ID=\"" + std::to_string(id) + "\"";
    // ID 1 has no Relative and is the root. Values therefore pass from lower IDs to higher ones.
    if (id > 1) body += " Relative=\"" + std::to_string(id - 1) + "\"";
    if (id == 1) body += " LineWidth=\"7\"";
    if (id == 100000) body += " Cap=\"Round\"";
    // The negative width must not hide the 7 that comes from the root, while the miter limit on
    // the same element must take effect.
    if (id == 150000) body += " LineWidth=\"-2\" MiterLimit=\"3\"";
    body += "/>";
  }
  LoadedDocument loaded(ResourcePackage("", DrawParams(body)));
  ASSERT_EQ(loaded.result, 0);
  // The far end is loaded first, when no link has been resolved yet. Code that called itself once
  // per link would need 200,000 nested calls here and could exhaust the stack.
  COFD_DrawParam* head = loaded->LoadDrawParamByID(kLinks);
  ASSERT_NE(head, nullptr);
  EXPECT_FLOAT_EQ(head->GetLineWidth(), 7);
  EXPECT_EQ(head->GetLineCap(), OFD_LINECAP_ROUND);
  EXPECT_FLOAT_EQ(head->GetMiterLimit(), 3);
  // Links in the middle agree with what their own chains give.
  EXPECT_EQ(loaded->LoadDrawParamByID(99999)->GetLineCap(), OFD_LINECAP_BUTT);
  EXPECT_EQ(loaded->LoadDrawParamByID(100000)->GetLineCap(), OFD_LINECAP_ROUND);
  EXPECT_FLOAT_EQ(loaded->LoadDrawParamByID(149999)->GetMiterLimit(), 10);
  EXPECT_FLOAT_EQ(loaded->LoadDrawParamByID(2)->GetLineWidth(), 7);
  EXPECT_EQ(loaded->IsResourcesModified(), 0);

  // The same chain loaded from its root upwards.
  LoadedDocument upwards(ResourcePackage("", DrawParams(body)));
  // Steps of 997 load 201 links, the last of them 199401. Between two loads lie 996 links not
  // asked for, and the head is resolved only afterwards, on top of what is already loaded.
  for (int id = 1; id <= kLinks; id += 997) upwards->LoadDrawParamByID(unsigned(id));
  EXPECT_FLOAT_EQ(upwards->LoadDrawParamByID(kLinks)->GetMiterLimit(), 3);
  EXPECT_EQ(upwards->LoadDrawParamByID(kLinks)->GetLineCap(), OFD_LINECAP_ROUND);
}

// A draw parameter as the test writes it, and the values its chain gives
// when read the plain recursive way.
struct Written {
  // May be the element's own ID, or an ID that no element has, such as 0.
  unsigned int relative;
  float lineWidth;   // below -100: absent
  int cap;           // -1: absent
  float miterLimit;  // below 0: absent
};

// Starts from the defaults that a parameter without any attributes shows.
struct Folded {
  float lineWidth = 0.353f;
  int cap = 0;
  float miterLimit = 10;
};

// The model that the library is compared with: it handles the base first and the element's own
// values last, so the nearest value wins. The caller must put the starting ID into visited,
// otherwise a cycle would run through the start a second time.
void FoldInto(const std::map<unsigned int, Written>& all, unsigned int id, std::set<unsigned int>& visited,
              Folded& out) {
  const Written& own = all.at(id);
  // The count test covers a Relative that names nothing and also keeps at() from throwing in the
  // nested call.
  if (all.count(own.relative) && !visited.count(own.relative)) {
    visited.insert(own.relative);
    FoldInto(all, own.relative, visited, out);
    // Restores the set for the caller. Since each element has a single Relative there is no second
    // branch, and the erase does not affect the result.
    visited.erase(own.relative);
  }
  // An absent width (-200) and a written -1 both fail and keep the inherited value; 0 passes and
  // is a real width.
  if (own.lineWidth > -100 && own.lineWidth > -0.0001f) out.lineWidth = own.lineWidth;
  if (own.cap >= 0) out.cap = own.cap;
  if (own.miterLimit >= 0) out.miterLimit = own.miterLimit;
}

TEST(DrawParamLoad, AnyGraphInAnyOrderGivesTheRecursiveResult) {
  static const char* const kCaps[] = {"Butt", "Round", "Square"};
  // Each seed makes one graph of 40 elements and one loading order. The failure messages name the
  // seed and the ID, so a single graph can be looked at alone.
  for (unsigned seed = 1; seed <= 12; ++seed) {
    std::mt19937 random(seed);
    const unsigned int count = 40;
    std::map<unsigned int, Written> all;
    std::string body;
    for (unsigned int id = 1; id <= count; ++id) {
      // Relative lies between 0 and 45, where 0 and 41 to 45 name nothing. Two of three widths are
      // absent and the rest run from -1 to 3; one cap in three and one miter limit in four are
      // present. The braces fix the order of the random draws from left to right.
      Written w{unsigned(random() % (count + 6)), random() % 3 ? -200.0f : float(int(random() % 5) - 1),
                random() % 3 ? -1 : int(random() % 3), random() % 4 ? -1.0f : float(random() % 20)};
      all[id] = w;
      body += "<ofd:DrawParam ID=\"" + std::to_string(id) + "\" Relative=\"" + std::to_string(w.relative) + "\"";
      // The values are whole numbers, so writing them as integers loses nothing.
      if (w.lineWidth > -100) body += " LineWidth=\"" + std::to_string(int(w.lineWidth)) + "\"";
      if (w.cap >= 0) body += std::string(" Cap=\"") + kCaps[w.cap] + "\"";
      if (w.miterLimit >= 0) body += " MiterLimit=\"" + std::to_string(int(w.miterLimit)) + "\"";
      body += "/>";
    }
    LoadedDocument loaded(ResourcePackage("", DrawParams(body)));
    std::vector<unsigned int> order;
    for (unsigned int id = 1; id <= count; ++id) order.push_back(id);
    // With a shuffled order some ancestors are already loaded when a child is read and others are
    // not, and cached results must not change the outcome.
    std::shuffle(order.begin(), order.end(), random);
    for (unsigned int id : order) {
      // A new set for each ID, holding the start, so that an element naming itself is cut in the
      // model too.
      std::set<unsigned int> visited{id};
      Folded expected;
      FoldInto(all, id, visited, expected);
      COFD_DrawParam* drawParam = loaded->LoadDrawParamByID(id);
      ASSERT_NE(drawParam, nullptr);
      EXPECT_FLOAT_EQ(drawParam->GetLineWidth(), expected.lineWidth) << "seed " << seed << " id " << id;
      EXPECT_EQ(drawParam->GetLineCap(), expected.cap) << "seed " << seed << " id " << id;
      EXPECT_FLOAT_EQ(drawParam->GetMiterLimit(), expected.miterLimit) << "seed " << seed << " id " << id;
    }
  }
}

TEST(DrawParamLoad, AnElementShadowedByItsIDIsReadOnItsOwn) {
  // The first element with ID 5 is not the one the ID names; its chain stops
  // at 5 all the same, so the loaded 6 (which holds the other 5) is no base.
  LoadedDocument loaded(ResourcePackage("", DrawParams("<ofd:DrawParam ID=\"5\" Relative=\"6\"/>"
                                                       "<ofd:DrawParam ID=\"6\" Relative=\"5\"/>"
                                                       "<ofd:DrawParam ID=\"5\" LineWidth=\"9\" Cap=\"Round\"/>")));
  COFD_DrawParam* six = loaded->LoadDrawParamByID(6);
  // The ID 5 leads to the last element that carries it, so 6 inherits 9 from there.
  EXPECT_FLOAT_EQ(six->GetLineWidth(), 9);
  // Taken by position, because a lookup by ID gives the other element.
  ICA_XMLNode* shadowed = loaded->GetResDoc(0)->GetRootNode()->GetElement("DrawParams")->GetChild(0);
  ASSERT_NE(shadowed, loaded->GetResource(5));
  // Loading by element instead of by ID. The chain is this 5, then 6, then 5 again, where it
  // stops. Neither element sets anything, so the defaults remain; taking the finished values of
  // the loaded 6 would wrongly bring in 9 and Round.
  COFD_DrawParam* first = loaded->LoadDrawParam(shadowed);
  ASSERT_NE(first, nullptr);
  EXPECT_FLOAT_EQ(first->GetLineWidth(), 0.353f);
  EXPECT_EQ(first->GetLineCap(), OFD_LINECAP_BUTT);
}

TEST(DrawParamLoad, AnAncestorChangedBySettersIsReadFromItsElement) {
  LoadedDocument loaded(ResourcePackage("", DrawParams("<ofd:DrawParam ID=\"1\" DashPattern=\"4 2\"/>"
                                                       "<ofd:DrawParam ID=\"2\" Relative=\"1\" DashPattern=\"1 1\"/>"
                                                       "<ofd:DrawParam ID=\"3\" Relative=\"2\"/>")));
  // Loaded before the change, so that an object differing from what its element says is in the
  // cache when the child is read.
  COFD_DrawParam* middle = loaded->LoadDrawParamByID(2);
  EXPECT_EQ(Dashes(middle), (std::vector<float>{1, 1}));
  // An empty pattern is written empty, which reading skips: the child gets
  // what the file says, the grandparent's pattern.
  middle->SetDashPattern(CCA_ArrayTemplate<float>());
  EXPECT_EQ(loaded->GetResource(2)->GetAttrValue("DashPattern"), "");
  // ID 3 is loaded here for the first time. Copying from the loaded object would give an empty
  // pattern; going through the elements gives 4 2.
  EXPECT_EQ(Dashes(loaded->LoadDrawParamByID(3)), (std::vector<float>{4, 2}));
}

// Covers both sides of writing a default: without a Relative the attribute is dropped, with one it
// must be written. Then the file is saved and opened again to see that the elements alone carry
// the same values.
TEST(DrawParamSetters, WriteAtOnceAndReadBackAfterSaving) {
  LoadedDocument loaded(ResourcePackage(
      "<ofd:ColorSpaces><ofd:ColorSpace ID=\"9\" Type=\"CMYK\"/></ofd:ColorSpaces>",
      DrawParams("<ofd:DrawParam ID=\"1\" LineWidth=\"1\" MiterLimit=\"4\" Cap=\"Round\" Join=\"Round\">"
                 "<ofd:FillColor Value=\"1 1 1\"/><ofd:FillColor Value=\"2 2 2\"/></ofd:DrawParam>"
                 "<ofd:DrawParam ID=\"2\" LineWidth=\"3\" Join=\"Round\" Cap=\"Square\" MiterLimit=\"2\"/>"
                 "<ofd:DrawParam ID=\"3\" Relative=\"2\"/>")));
  // The live element of the loaded file, so the checks below see what the setters did without any
  // flush.
  ICA_XMLNode* element = loaded->GetResource(1);
  COFD_DrawParam* drawParam = loaded->LoadDrawParamByID(1);
  drawParam->SetLineWidth(0.353f);
  drawParam->SetMiterLimit(10);
  drawParam->SetLineCap(OFD_LINECAP_BUTT);
  drawParam->SetLineJoin(OFD_LINEJOIN_BEVEL);
  // Unlike the default width, miter limit and cap, a dash offset of 0 is written out and not
  // dropped.
  drawParam->SetDashOffset(0);
  CCA_ArrayTemplate<float> dashes;
  dashes.Add(3);
  dashes.Add(1.5f);
  dashes.Add(3);
  drawParam->SetDashPattern(dashes);
  EXPECT_FLOAT_EQ(drawParam->GetLineWidth(), 0.353f);
  EXPECT_FALSE(element->HasAttr("LineWidth"));
  EXPECT_FALSE(element->HasAttr("MiterLimit"));
  EXPECT_FALSE(element->HasAttr("Cap"));
  EXPECT_EQ(element->GetAttrValue("Join"), "Bevel");
  EXPECT_EQ(element->GetAttrValue("DashOffset"), "0");
  EXPECT_EQ(element->GetAttrValue("DashPattern"), "3 1.5 3");
  // The element starts with two FillColor children, and null has to remove both. If one stayed,
  // the reopened file would show a fill again.
  drawParam->SetFillColor(nullptr);
  EXPECT_EQ(drawParam->GetFillColor(), nullptr);
  EXPECT_EQ(element->CountElements("FillColor"), 0);
  // The test does not delete this colour: the parameter keeps this very object, as the pointer
  // comparison after the setter shows.
  COFD_Color* stroke = new COFD_Color;
  stroke->SetColorSpace(loaded->LoadColorSpaceByID(9));
  // Cyan is in the top byte and black in the lowest: 0x10, 0x20, 0x30 and 0x40 become the 16, 32,
  // 48 and 64 of the written value.
  stroke->SetCMYK(0x10203040);
  stroke->SetAlpha(128);
  drawParam->SetStrokeColor(stroke);
  EXPECT_EQ(drawParam->GetStrokeColor(), stroke);
  ASSERT_EQ(element->CountElements("StrokeColor"), 1);
  // The new colour is appended as the last child.
  EXPECT_EQ(element->GetChild(element->CountChildren() - 1)->GetTag(), "StrokeColor");
  EXPECT_EQ(element->GetElement("StrokeColor")->GetAttrValue("Value"), "16 32 48 64");
  EXPECT_EQ(element->GetElement("StrokeColor")->GetAttrValue("ColorSpace"), "9");

  // Defaults set on a child would let its ancestor's values through, so they
  // are written out.
  COFD_DrawParam* child = loaded->LoadDrawParamByID(3);
  // The child inherits width 3, Round, Square and miter limit 2 from ID 2. Were 0.353 left out as
  // a default, reading the file again would give 3.
  child->SetLineWidth(0.353f);
  child->SetLineJoin(OFD_LINEJOIN_MITER);
  child->SetLineCap(OFD_LINECAP_BUTT);
  child->SetMiterLimit(10);
  EXPECT_EQ(loaded->GetResource(3)->GetAttrValue("Join"), "Miter");
  EXPECT_EQ(loaded->GetResource(3)->GetAttrValue("Cap"), "Butt");
  EXPECT_TRUE(loaded->GetResource(3)->HasAttr("LineWidth"));
  EXPECT_TRUE(loaded->GetResource(3)->HasAttr("MiterLimit"));

  EXPECT_EQ(loaded->IsResourcesModified(), 1);
  // The colour spaces and the draw parameters are in two resource files, and index 1 is the one
  // with the parameters. The flush also clears its modified flag.
  loaded->GetResDoc(1)->FlushToPackage(1);
  EXPECT_EQ(loaded->GetResDoc(1)->IsModified(), 0);
  std::string path = ofdkit_test::MakeTempDir() + "/saved.ofd";
  // SaveAs reports success with 1, whereas the load results in this file use 0 for it.
  ASSERT_EQ(loaded.package()->SaveAs(std::wstring(path.begin(), path.end()).c_str()), 1);

  FileDocument reopened(path);
  ASSERT_EQ(reopened.result, 0);
  COFD_DrawParam* again = reopened->LoadDrawParamByID(1);
  ASSERT_NE(again, nullptr);
  // No LineWidth attribute was saved, so this value is the default and not a stored number; the
  // same goes for the miter limit and the cap.
  EXPECT_FLOAT_EQ(again->GetLineWidth(), 0.353f);
  EXPECT_FLOAT_EQ(again->GetMiterLimit(), 10);
  EXPECT_EQ(again->GetLineCap(), OFD_LINECAP_BUTT);
  EXPECT_EQ(again->GetLineJoin(), OFD_LINEJOIN_BEVEL);
  EXPECT_EQ(Dashes(again), (std::vector<float>{3, 1.5f, 3}));
  EXPECT_EQ(again->GetFillColor(), nullptr);
  ASSERT_NE(again->GetStrokeColor(), nullptr);
  EXPECT_EQ(again->GetStrokeColor()->GetCMYK(), 0x10203040u);
  EXPECT_EQ(again->GetStrokeColor()->GetAlpha(), 128);
  COFD_DrawParam* childAgain = reopened->LoadDrawParamByID(3);
  // The child still names ID 2, whose values are unchanged, so these defaults can only come from
  // the attributes written on the child.
  EXPECT_FLOAT_EQ(childAgain->GetLineWidth(), 0.353f);
  EXPECT_EQ(childAgain->GetLineJoin(), OFD_LINEJOIN_MITER);
  EXPECT_EQ(childAgain->GetLineCap(), OFD_LINECAP_BUTT);
  EXPECT_FLOAT_EQ(childAgain->GetMiterLimit(), 10);
}

// With no resource file to put the element in, Create has to make one, list it in the document's
// common data and keep it consistent with the package part written later.
TEST(DrawParamCreate, ADocumentWithoutResourceFilesGetsDocumentRes) {
  LoadedDocument loaded(ResourcePackage("", ""));
  // The highest ID in use decides the next one: 100 gives 101.
  ASSERT_EQ(loaded->GetMaxUnitID(), 100u);
  COFD_DrawParam* drawParam = COFD_DrawParam::Create(loaded.get(), 0);
  ASSERT_NE(drawParam, nullptr);
  EXPECT_EQ(drawParam->GetID(), 101u);
  EXPECT_EQ(drawParam->IsRuntime(), 0);
  // Create also enters the object into the document's cache, so a lookup gives the same pointer
  // and the test does not delete it.
  EXPECT_EQ(loaded->LoadDrawParamByID(101), drawParam);
  ASSERT_EQ(loaded->GetResDocCount(), 1);
  COFD_Res* res = loaded->GetResDoc(0);
  EXPECT_EQ(res->GetResLoc(), "/Doc_0/DocumentRes.xml");
  EXPECT_EQ(res->GetRootNode()->GetAttrValue("BaseLoc"), "Res");
  ICA_XMLNode* entry = loaded->GetCommonData()->GetElement("DocumentRes");
  ASSERT_NE(entry, nullptr);
  // The entry holds the location relative to the document's folder, while GetResLoc gives the full
  // path in the package.
  EXPECT_EQ(entry->GetText(), "DocumentRes.xml");
  drawParam->SetLineWidth(2);
  // Flushed after the width was set, so the part parsed next must hold both the new element and
  // the setter's attribute.
  res->FlushToPackage(1);
  ofdkit_test::XMLDocPtr part = res_test::ParsePart(loaded.package(), "/Doc_0/DocumentRes.xml");
  ASSERT_NE(part, nullptr);
  ICA_XMLNode* written = part->GetRoot()->GetElement("DrawParams")->GetElement("DrawParam");
  ASSERT_NE(written, nullptr);
  EXPECT_EQ(written->GetAttrValue("ID"), "101");
  EXPECT_EQ(written->GetAttrValue("LineWidth"), "2");

  // A runtime one takes a runtime ID and lives in an in-memory file only.
  COFD_DrawParam* runtime = COFD_DrawParam::Create(loaded.get(), 1);
  ASSERT_NE(runtime, nullptr);
  // The ID is 1,000,000 above 101, the highest ordinary ID at this point, and so stays clear of
  // it. Taking it leaves the document's maximum at 101, as the last check shows.
  EXPECT_EQ(runtime->GetID(), 1000101u);
  EXPECT_EQ(runtime->IsRuntime(), 1);
  EXPECT_EQ(loaded->GetResDocCount(), 1);
  EXPECT_EQ(loaded->LoadDrawParamByID(1000101), runtime);
  // The element knows its group as parent, but the group does not list it among its children, so
  // walking down from the group does not find runtime elements.
  ICA_XMLNode* group = runtime->GetXMLNode()->GetParent();
  ASSERT_NE(group, nullptr);
  EXPECT_EQ(group->CountChildren(), 0);
  EXPECT_EQ(loaded->GetMaxUnitID(), 101u);
}

TEST(DrawParamRemove, ElementsLeaveTheirFileAndObjectsTheCache) {
  // The second group has a differently spelled tag, and its parameter is found and removed all the
  // same.
  LoadedDocument loaded(ResourcePackage("", DrawParams("<ofd:DrawParam ID=\"1\"/><ofd:DrawParam ID=\"2\"/>") +
                                                "<ofd:DrawParms><ofd:DrawParam ID=\"3\"/></ofd:DrawParms>"));
  COFD_Res* res = loaded->GetResDoc(0);
  ICA_XMLNode* root = res->GetRootNode();
  COFD_DrawParam* first = loaded->LoadDrawParamByID(1);
  // The file's call takes the element out of the XML and the document's call takes the object out
  // of the cache. The file's call comes first because it is given the object to find the element
  // by.
  res->RemoveDrawParam(first);
  loaded->RemoveDrawParam(first);
  EXPECT_EQ(root->GetElement("DrawParams")->CountChildren(), 1);
  res->RemoveDrawParam(loaded->LoadDrawParamByID(2));
  // Removing the last parameter removes the group as well, so no empty group is left in the file.
  EXPECT_EQ(root->GetElement("DrawParams"), nullptr);
  res->RemoveDrawParam(loaded->LoadDrawParamByID(3));
  EXPECT_EQ(root->GetElement("DrawParms"), nullptr);
  EXPECT_EQ(res->IsModified(), 1);
  // Runtime resources and null are left alone.
  COFD_DrawParam* runtime = COFD_DrawParam::Create(loaded.get(), 1);
  ASSERT_NE(runtime, nullptr);
  // Remembered so that the check below can show the runtime element still attached where it was.
  ICA_XMLNode* parent = runtime->GetXMLNode()->GetParent();
  res->RemoveDrawParam(runtime);
  res->RemoveDrawParam(nullptr);
  loaded->RemoveDrawParam(nullptr);
  EXPECT_EQ(runtime->GetXMLNode()->GetParent(), parent);
  EXPECT_EQ(loaded->LoadDrawParamByID(runtime->GetID()), runtime);
  // Releasing the file deletes what was loaded from it and its index entries.
  ASSERT_EQ(loaded->ReleaseResource(0), 1);
  // ID 2 was removed from the file only and not from the document's cache, so it is the release
  // that makes this lookup fail.
  EXPECT_EQ(loaded->LoadDrawParamByID(2), nullptr);
}
