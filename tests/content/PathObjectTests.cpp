// Path objects: what reading gives them under the draw parameters of their
// layer, their own DrawParam and their own attributes (the "paths" fixture
// package), what the writer leaves out and what it must not, making,
// copying and cloning them, and reading under failing allocations.
#include <cmath>
#include <map>
#include <memory>
#include <string>
#include <vector>

#include <gtest/gtest.h>

#include "ContentFixture.h"
#include "content/COFD_KeptObject.h"
#include "ofdkit/base/CCA_Context.h"
#include "ofdkit/base/CCA_XMLFactory.h"
#include "ofdkit/content/COFD_Actions.h"
#include "ofdkit/content/COFD_Clips.h"
#include "ofdkit/content/COFD_Color.h"
#include "ofdkit/content/COFD_ColorSpace.h"
#include "ofdkit/content/COFD_ContentSerialize.h"
#include "ofdkit/content/COFD_Pattern.h"
#include "ofdkit/content/COFD_Shading.h"
#include "ofdkit/base/ICA_XMLDoc.h"
#include "ofdkit/document/COFD_ResourceContainer.h"
#include "support/FixturePackages.h"

using content_test::ChildTags;
using content_test::PathTokens;
using content_test::WithID;

namespace {

// The "paths" fixture package with its document; pages by index, parsed.
struct Paths : content_test::FixtureDocument {
  Paths() : FixtureDocument("paths") {}
};

COFD_PathObject* PathOf(COFD_Page* page, unsigned int id) {
  COFD_PageObject* object = page ? page->GetPageObjectByID(id) : nullptr;
  return object && object->GetType() == OFD_PAGEOBJECT_PATH ? static_cast<COFD_PathObject*>(object) : nullptr;
}

std::string Dashes(const COFD_PageObject* object) {
  std::string out;
  for (int i = 0; i < object->GetDashPattern().GetSize(); ++i)
    out += (i ? " " : "") + std::to_string(int(object->GetDashPattern()[i]));
  return out;
}

// The attribute names of the element, in order, blank-separated.
std::string AttrNames(const ICA_XMLNode* element) {
  std::string out;
  for (int i = 0; i < element->CountAttrs(); ++i) out += (i ? " " : "") + std::string(element->GetAttrName(i));
  return out;
}

// A detached PathObject element written from the object.
struct Written {
  ICA_XMLNode* element = CCA_Context::Get()->GetXMLFactory()->CreateXMLNode("PathObject");
  Written(COFD_PageObject* object, unsigned int inherited) {
    COFD_ContentSerialize().WritePathObjectToNode(object, element, inherited);
  }
  ~Written() { element->Release(); }
};

struct DrawCase {
  int page;
  unsigned int id;
  float lineWidth;
  int cap;
  int join;
  float miterLimit;
  const char* dashes;
  unsigned int stroke;
  unsigned int fill;
};

TEST(PathObjectRead, DrawParametersOfTheLayerTheObjectAndItsAttributes) {
  const DrawCase cases[] = {
      // Layer DrawParam 5 (LineWidth 2, Round cap and join, red stroke), the
      // path's 6 (LineWidth 1, Relative 5).
      {0, 11, 0.5f, 1, 1, 10, "", 0xFFFF0000u, 0},
      {0, 12, 1, 1, 1, 10, "", 0xFFFF0000u, 0},
      {0, 13, 2, 1, 1, 10, "", 0xFFFF0000u, 0},
      {0, 14, 0.353f, 1, 1, 10, "", 0xFFFF0000u, 0},
      {0, 15, 2, 1, 1, 10, "", 0xFF000000u, 0},
      {0, 16, 2, 0, 0, 10, "", 0xFFFF0000u, 0},
      // In a block: its own 7 over the layer's 5.
      {0, 18, 2, 1, 1, 10, "4 2", 0xFFFF0000u, 0xFF0000FFu},
      // 20 and 21 name each other: each is read once on the way.
      {1, 31, 3, 0, 0, 5, "", 0xFF000000u, 0},
      {1, 32, 6, 0, 0, 5, "", 0xFF000000u, 0},
      {1, 33, 4, 0, 0, 5, "", 0xFF000000u, 0},
      // A negative width is no width, 0 is; dashes that draw nothing are none.
      {2, 41, 0.353f, 0, 0, 10, "", 0xFF000000u, 0},
      {2, 42, 0, 0, 0, 10, "", 0xFF000000u, 0},
      {2, 43, 0.353f, 0, 0, 10, "", 0xFF000000u, 0},
      {2, 44, 0.353f, 0, 0, 10, "3 0", 0xFF000000u, 0},
      // "round" is no Join text: Miter.
      {2, 45, 0.353f, 2, 0, 10, "", 0xFF000000u, 0},
      // A FillColor of two components in RGB is not valid: the fill stays.
      {2, 46, 0.353f, 0, 0, 10, "", 0xFF000000u, 0},
  };
  Paths paths;
  std::map<int, std::unique_ptr<COFD_Page>> pages;
  for (const DrawCase& c : cases) {
    SCOPED_TRACE(c.id);
    if (!pages[c.page]) pages[c.page] = paths.Page(c.page);
    COFD_PathObject* path = PathOf(pages[c.page].get(), c.id);
    ASSERT_NE(path, nullptr);
    EXPECT_NEAR(path->GetLineWidth(), c.lineWidth, 1e-6);
    EXPECT_EQ(path->GetLineCap(), c.cap);
    EXPECT_EQ(path->GetLineJoin(), c.join);
    EXPECT_NEAR(path->GetMiterLimit(), c.miterLimit, 1e-6);
    EXPECT_EQ(Dashes(path), c.dashes);
    EXPECT_EQ(path->GetStrokeColor()->GetArgb(), c.stroke);
    EXPECT_EQ(path->GetFillColor()->GetArgb(), c.fill);
  }
}

TEST(PathObjectRead, GraphicUnitAttributes) {
  Paths paths;
  std::unique_ptr<COFD_Page> page = paths.Page(2);
  ASSERT_NE(page, nullptr);
  EXPECT_EQ(PathOf(page.get(), 47)->GetAlpha(), 255) << "300 is opaque, not 44";
  EXPECT_EQ(PathOf(page.get(), 48)->GetAlpha(), 0);
  COFD_PathObject* line = PathOf(page.get(), 49);
  EXPECT_FLOAT_EQ(line->GetBoundary().right, 110);
  EXPECT_FLOAT_EQ(line->GetBoundary().bottom, 10);
  COFD_PathObject* hidden = PathOf(page.get(), 50);
  EXPECT_EQ(hidden->IsVisible(), 0);
  EXPECT_EQ(hidden->GetBlendMode(), CA_BLENDMODE_MULTIPLY);
  EXPECT_EQ(hidden->BlendModeIsAbsent(), 0);
  EXPECT_EQ(hidden->GetRule(), OFD_PATHFILLRULE_EVENODD);
  EXPECT_EQ(hidden->IsStroke(), 0);
  EXPECT_EQ(hidden->IsFill(), 1);
  EXPECT_EQ(PathOf(page.get(), 51)->BlendModeIsAbsent(), 0);
  EXPECT_EQ(PathOf(page.get(), 41)->BlendModeIsAbsent(), 1);
  COFD_PathObject* cmyk = PathOf(page.get(), 52);
  ASSERT_NE(cmyk->GetFillColor()->GetColorSpace(), nullptr);
  EXPECT_EQ(cmyk->GetFillColor()->GetColorSpace()->GetID(), 3u);
  COFD_PathObject* curves = PathOf(page.get(), 53);
  EXPECT_FLOAT_EQ(curves->GetCTM().e, 3);
  EXPECT_EQ(curves->GetPath().GetPointCount(), 10) << "S, Q, B and A";
}

TEST(PathObjectRead, ClipsUnderTheAreasDrawParameters) {
  Paths paths;
  std::unique_ptr<COFD_Page> page = paths.Page(3);
  ASSERT_NE(page, nullptr);
  COFD_PathObject* path = PathOf(page.get(), 61);
  ASSERT_NE(path, nullptr);
  ASSERT_NE(path->GetActions(), nullptr);
  EXPECT_EQ(path->GetActions()->GetActionCount(), 1);
  COFD_Clips* clips = path->GetClips();
  ASSERT_NE(clips, nullptr);
  EXPECT_EQ(clips->GetTransFlag(), 0);
  ASSERT_EQ(clips->GetClipCount(), 1) << "the Clip whose only Area is empty is dropped";
  COFD_ClipRegion* region = clips->GetClip(0);
  ASSERT_EQ(region->GetAreaCount(), 2);
  COFD_PathObject* outline = region->GetArea(0)->GetPath();
  ASSERT_NE(outline, nullptr);
  EXPECT_EQ(outline->GetID(), 0u);
  EXPECT_FLOAT_EQ(outline->GetLineWidth(), 0.5f) << "from the Area's DrawParam 8";
  EXPECT_FLOAT_EQ(region->GetArea(0)->GetCTM().e, 5);
  EXPECT_FLOAT_EQ(region->GetArea(1)->GetPath()->GetLineWidth(), 0.25f) << "its own LineWidth";
  COFD_PathObject* empty = PathOf(page.get(), 62);
  ASSERT_NE(empty->GetClips(), nullptr);
  EXPECT_EQ(empty->GetClips()->GetClipCount(), 0);
}

TEST(PathObjectRead, WhatThePathCannotHoldYetIsKeptAsRead) {
  Paths paths;
  std::unique_ptr<COFD_Page> page = paths.Page(4);
  ASSERT_NE(page, nullptr);
  // A Text outline with an attribute its TextCode cannot hold, a shading
  // from the DrawParam, a foreign child, a second AbbreviatedData, an action
  // of no kind.
  for (unsigned int id : {71u, 73u, 74u, 75u, 76u}) {
    COFD_PageObject* object = page->GetPageObjectByID(id);
    ASSERT_NE(object, nullptr) << id;
    EXPECT_NE(dynamic_cast<COFD_KeptObject*>(object), nullptr) << id;
  }
  EXPECT_NE(PathOf(page.get(), 78), nullptr);
  // A pattern of its own, and a shading in a clip, are held.
  COFD_PathObject* patterned = PathOf(page.get(), 72);
  ASSERT_NE(patterned, nullptr);
  ASSERT_NE(patterned->GetFillColor()->GetPattern(), nullptr);
  EXPECT_EQ(patterned->GetFillColor()->GetPattern()->GetWith(), 1);
  COFD_PathObject* clipped = PathOf(page.get(), 77);
  ASSERT_NE(clipped, nullptr);
  ASSERT_EQ(clipped->GetClips()->GetClipCount(), 1);
  COFD_PathObject* outline = clipped->GetClips()->GetClip(0)->GetArea(0)->GetPath();
  ASSERT_NE(outline, nullptr);
  ASSERT_NE(outline->GetStrokeColor()->GetShading(), nullptr);
  EXPECT_EQ(outline->GetStrokeColor()->GetShading()->GetShadingType(), OFD_SHADING_RADIAL);
  // Its own FillColor stands over the shading of its DrawParam.
  EXPECT_NE(PathOf(page.get(), 79), nullptr);
}

TEST(PathObjectWrite, WhatIsLeftOutReadsBackTheSame) {
  Paths paths;
  std::unique_ptr<COFD_Page> layers = paths.Page(0);
  std::unique_ptr<COFD_Page> values = paths.Page(2);
  ASSERT_NE(layers, nullptr);
  ASSERT_NE(values, nullptr);
  ICA_XMLNode* first = COFD_ContentSerialize().CreateXmlNodeFromLayer(layers->GetLayer(0));
  ICA_XMLNode* second = COFD_ContentSerialize().CreateXmlNodeFromLayer(values->GetLayer(0));
  ASSERT_NE(first, nullptr);
  ASSERT_NE(second, nullptr);
  struct {
    ICA_XMLNode* layer;
    unsigned int id;
    const char* attrs;
    const char* children;
  } cases[] = {
      // DrawParam 6 gives LineWidth 1 already.
      {first, 12, "ID Boundary DrawParam", "AbbreviatedData"},
      {first, 13, "ID Boundary", "AbbreviatedData"},
      // Left out, these would read back as the layer's 2, red, Round.
      {first, 14, "ID Boundary LineWidth", "AbbreviatedData"},
      {first, 15, "ID Boundary", "StrokeColor AbbreviatedData"},
      {first, 16, "ID Boundary Cap Join", "AbbreviatedData"},
      {second, 41, "ID", ""},
      {second, 44, "ID DashOffset DashPattern", ""},
      {second, 47, "ID", ""},
      {second, 49, "ID Boundary", "AbbreviatedData"},
      {second, 51, "BlendMode ID Name", ""},
      // A CMYK black is no default fill; nor is one in an RGB space of its own.
      {second, 52, "ID Fill", "FillColor"},
      {second, 54, "ID Fill", "FillColor StrokeColor"},
      {second, 53, "ID CTM Join MiterLimit Stroke Foo", "AbbreviatedData"},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.id);
    ICA_XMLNode* element = WithID(c.layer, c.id);
    ASSERT_NE(element, nullptr);
    EXPECT_EQ(AttrNames(element), c.attrs);
    EXPECT_EQ(ChildTags(element), c.children);
  }
  ICA_XMLNode* path14 = WithID(first, 14);
  EXPECT_STREQ(path14->GetAttrValue("LineWidth").c_str(), "0.353");
  ICA_XMLNode* path16 = WithID(first, 16);
  EXPECT_STREQ(path16->GetAttrValue("Cap").c_str(), "Butt");
  EXPECT_STREQ(path16->GetAttrValue("Join").c_str(), "Miter");
  EXPECT_STREQ(WithID(first, 15)->GetElement("StrokeColor")->GetAttrValue("Value").c_str(), "0 0 0");
  EXPECT_STREQ(WithID(second, 44)->GetAttrValue("DashOffset").c_str(), "-2");
  EXPECT_STREQ(WithID(second, 49)->GetAttrValue("Boundary").c_str(), "10 10 100 0");
  EXPECT_STREQ(WithID(second, 51)->GetAttrValue("BlendMode").c_str(), "Normal");
  ICA_XMLNode* cmyk = WithID(second, 52)->GetElement("FillColor");
  EXPECT_STREQ(cmyk->GetAttrValue("Value").c_str(), "0 0 0 255");
  EXPECT_STREQ(cmyk->GetAttrValue("ColorSpace").c_str(), "3");
  first->Release();
  second->Release();
}

TEST(PathObjectWrite, ObjectsOnNoPage) {
  COFD_PathObject* path = new COFD_PathObject;
  path->SetID(7);
  path->SetBoundary(CCA_GRect(0, 0, 10, 5));
  path->GetPath().MoveTo(0, 0);
  path->GetPath().LineTo(10, 5);
  {
    Written w(path, 0);
    EXPECT_EQ(AttrNames(w.element), "ID Boundary") << "the defaults are left out";
    EXPECT_EQ(ChildTags(w.element), "AbbreviatedData");
  }
  path->SetFill(1);
  {
    Written w(path, 0);
    EXPECT_EQ(AttrNames(w.element), "ID Boundary Fill") << "a transparent fill is the default";
    EXPECT_EQ(ChildTags(w.element), "AbbreviatedData");
  }
  path->SetFillColor(COFD_Color::Red());
  path->SetLineWidth(2);
  path->SetBlendMode(CA_BLENDMODE_NORMAL);
  {
    Written w(path, 0);
    EXPECT_EQ(AttrNames(w.element), "BlendMode ID Boundary LineWidth Fill");
    EXPECT_EQ(ChildTags(w.element), "FillColor AbbreviatedData");
    EXPECT_STREQ(w.element->GetElement("FillColor")->GetAttrValue("Value").c_str(), "255 0 0");
  }
  // Draw parameters that no page can look up may say anything: every line
  // value and colour is written.
  path->SetDrawParam(5);
  {
    Written w(path, 0);
    EXPECT_EQ(AttrNames(w.element), "BlendMode ID Boundary DrawParam LineWidth Cap Join MiterLimit DashOffset Fill");
    EXPECT_EQ(ChildTags(w.element), "FillColor StrokeColor AbbreviatedData");
  }
  path->Release();
}

// Under a DefaultCS a colour without ColorSpace is in that space: a plain
// RGB colour is written in the bracketed form that names the RGB space.
TEST(PathObjectWrite, PlainRGBUnderADefaultSpace) {
  COFD_Package package;
  ASSERT_EQ(package.LoadFromFile(ofdkit_test::FixturePackagePath("paths-default-space").c_str(), "", 0), 0);
  std::unique_ptr<COFD_Document> document(package.LoadDocument(0, -1));
  ASSERT_NE(document, nullptr);
  std::unique_ptr<COFD_Page> page(document->LoadPage(0));
  ASSERT_EQ(page->ParseContents(), 1);
  COFD_PathObject* cmyk = PathOf(page.get(), 11);
  ASSERT_NE(cmyk, nullptr);
  EXPECT_EQ(cmyk->GetFillColor()->GetColorSpace()->GetID(), 3u);
  EXPECT_EQ(cmyk->GetStrokeColor()->GetArgb(), 0xFFFF0000u);
  // Black as the default is, though not read in the default space.
  COFD_PathObject* black = PathOf(page.get(), 12);
  cmyk->SetFillColor(COFD_Color::Green());
  {
    Written w(cmyk, 0);
    EXPECT_STREQ(w.element->GetElement("FillColor")->GetAttrValue("Value").c_str(), "[R 0 255 0]");
    EXPECT_FALSE(w.element->GetElement("FillColor")->HasAttr("ColorSpace"));
    EXPECT_STREQ(w.element->GetElement("StrokeColor")->GetAttrValue("Value").c_str(), "[R 255 0 0]");
  }
  {
    Written w(black, 0);
    EXPECT_EQ(ChildTags(w.element), "");
  }
  page->SetContentModified(1);
  page->FlushToPackage(0);
  std::unique_ptr<COFD_Page> again(document->LoadPage(0));
  ASSERT_EQ(again->ParseContents(), 1);
  EXPECT_EQ(PathOf(again.get(), 11)->GetFillColor()->GetArgb(), 0xFF00FF00u);
  EXPECT_EQ(PathOf(again.get(), 11)->GetStrokeColor()->GetArgb(), 0xFFFF0000u);
}

TEST(PathObject, MadeCopiedAndCloned) {
  COFD_PathObject* made = new COFD_PathObject;
  EXPECT_EQ(made->GetType(), OFD_PAGEOBJECT_PATH);
  EXPECT_EQ(made->IsStroke(), 1);
  EXPECT_EQ(made->IsFill(), 0);
  EXPECT_EQ(made->GetRule(), OFD_PATHFILLRULE_NONZERO);
  EXPECT_EQ(made->GetStrokeColor()->GetArgb(), 0xFF000000u);
  EXPECT_EQ(made->GetFillColor()->GetArgb(), 0u);
  made->Release();

  Paths paths;
  std::unique_ptr<COFD_Page> page = paths.Page(3);
  ASSERT_NE(page, nullptr);
  COFD_PathObject* source = PathOf(page.get(), 61);
  ASSERT_NE(source, nullptr);
  COFD_PageObject* clone = source->Clone();
  ASSERT_NE(clone, nullptr);
  EXPECT_EQ(PathTokens(static_cast<COFD_PathObject*>(clone)), PathTokens(source));
  EXPECT_NE(static_cast<COFD_PathObject*>(clone)->GetClips(), source->GetClips());
  COFD_PathObject* copy = new COFD_PathObject(*source);
  EXPECT_EQ(PathTokens(copy), PathTokens(source));
  copy->Copy(*copy);
  EXPECT_EQ(PathTokens(copy), PathTokens(source)) << "a copy from itself changes nothing";
  copy->Release();
  clone->Release();

  COFD_PathObject* created = COFD_PathObject::Create(page.get());
  ASSERT_NE(created, nullptr);
  EXPECT_EQ(created->GetID(), 101u) << "MaxUnitID is 100";
  EXPECT_EQ(created->GetPage(), nullptr);
  created->Release();
  EXPECT_EQ(COFD_PathObject::Create(nullptr), nullptr);
}

// Every allocation that fails ends the parse, with nothing written; the
// parse that succeeds gives every object whole.
TEST(PathObjectRead, FailedAllocationsEndCleanly) {
  for (int index : {0, 2, 3}) {
    SCOPED_TRACE(index);
    Paths paths;
    std::vector<std::string> whole = content_test::PathTokensOf(paths.Page(index).get());
    EXPECT_EQ(content_test::TokensOfFailingParse("paths", index, &content_test::PathTokensOf), whole);
  }
}

TEST(PathObject, ClonesUnderFailedAllocationsAreWholeOrNone) {
  Paths paths;
  std::unique_ptr<COFD_Page> page = paths.Page(3);
  ASSERT_NE(page, nullptr);
  COFD_PathObject* source = PathOf(page.get(), 61);
  ASSERT_NE(source, nullptr);
  content_test::ExpectClonesWholeOrNone(
      source, [](const COFD_PageObject* object) { return PathTokens(static_cast<const COFD_PathObject*>(object)); });
}

// Resources by ID from one parsed part, counting the lookups.
class CountingContainer : public COFD_ResourceContainer {
public:
  explicit CountingContainer(ICA_XMLNode* resources) : COFD_ResourceContainer(0) {
    for (int i = 0; i < resources->CountChildren(); ++i)
      m_Elements[unsigned(resources->GetChild(i)->GetAttrInteger("ID"))] = resources->GetChild(i);
  }
  CCA_String GetResourceDir(ICA_XMLNode*) override { return CCA_String(); }
  ICA_XMLNode* GetResource(unsigned int id) const override {
    ++m_nLookups;
    auto found = m_Elements.find(id);
    return found == m_Elements.end() ? nullptr : found->second;
  }
  long Lookups() const { return m_nLookups; }

private:
  std::map<unsigned int, ICA_XMLNode*> m_Elements;
  mutable long m_nLookups = 0;
};

// 10000 draw parameters, each Relative to the one before, and as many
// objects, each on its own link: the chain is walked once for them all, not
// once per object, and without recursion.
TEST(PathObjectRead, LongRelativeChainsAreWalkedOnce) {
  const int count = 10000;
  std::string xml = "<Part><DrawParams><DrawParam ID=\"1\" LineWidth=\"7\" MiterLimit=\"3\"/>";
  for (int i = 2; i <= count; ++i)
    xml += "<DrawParam ID=\"" + std::to_string(i) + "\" Relative=\"" + std::to_string(i - 1) + "\"/>";
  xml += "</DrawParams><PageBlock>";
  for (int i = count; i >= 1; --i) xml += "<PathObject DrawParam=\"" + std::to_string(i) + "\"/>";
  xml += "</PageBlock></Part>";
  ICA_XMLDoc* doc = CCA_Context::Get()->GetXMLFactory()->ParseXMLDoc(xml.data(), xml.size());
  ASSERT_NE(doc, nullptr);
  CountingContainer container(doc->GetRoot()->GetChild(0));
  COFD_PageBlock* block = COFD_PageBlock::Load(&container, doc->GetRoot()->GetChild(1), nullptr);
  ASSERT_NE(block, nullptr);
  ASSERT_EQ(block->GetPageObjectCount(), count);
  for (int i = 0; i < count; i += 999) {
    EXPECT_FLOAT_EQ(block->GetPageObject(i)->GetLineWidth(), 7) << i;
    EXPECT_FLOAT_EQ(block->GetPageObject(i)->GetMiterLimit(), 3) << i;
  }
  EXPECT_LT(container.Lookups(), 5L * count);
  block->Release();
  doc->Release();
}

}  // namespace
