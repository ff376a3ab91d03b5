/*
 * Checks three conversions: a path to a Region element of Area children and back, a Region
 * appended to an existing element, and the content of one XML node copied into another. Trees are
 * compared as text made by Describe or Tree, and paths read back are compared through PointsOf.
 * Nodes without a parent are held by NodePtr, while a node given to AppendChild is left to its
 * parent. The memory tests repeat one call with a growing number of allowed allocations, so that
 * the failure strikes a little later each time.
 */
#include <gtest/gtest.h>

#include <memory>
#include <string>
#include <vector>

#include "base/core/CA_ReleasePtr.h"
#include "base/core/CA_TestHooks.h"
#include "foundation/OFD_PathTextInternal.h"
#include "ofdkit/base/CCA_XMLFactory.h"
#include "ofdkit/base/ICA_XMLDoc.h"
#include "ofdkit/base/ICA_XMLNode.h"
#include "ofdkit/foundation/OFD_PathText.h"
#include "ofdkit/foundation/OFD_TextConversions.h"
#include "PathTestSupport.h"

using namespace pathtest;

namespace {

using NodePtr = CA_ReleasePtr<ICA_XMLNode>;

// Tag and attribute names of an element's children, as "Tag a=v b=v".
std::vector<std::string> Describe(ICA_XMLNode* node) {
  // Goes one level down and uses the tag without its prefix, so an ofd:Area shows as "Area";
  // grandchildren do not appear.
  std::vector<std::string> out;
  for (int i = 0; i < node->CountChildren(); ++i) {
    ICA_XMLNode* child = node->GetChild(i);
    std::string text = child->GetTag().c_str();
    for (int a = 0; a < child->CountAttrs(); ++a)
      text += std::string(" ") + child->GetAttrName(a).c_str() + "=" + child->GetAttrValueAt(a).c_str();
    out.push_back(text);
  }
  return out;
}

CCA_Path TwoTriangles() {
  CCA_Path path;
  path.MoveTo(0, 0);
  path.LineTo(10, 0);
  path.LineTo(10, 10);
  path.CloseFigure();
  // One figure starts with MoveTo and the other with StartFigure, to show that both open an Area.
  path.StartFigure(20, 20.5f);
  path.LineTo(30, 20);
  path.LineTo(30, 30);
  path.CloseFigure();
  return path;
}

TEST(RegionText, TwoClosedFiguresGiveTwoAreas) {
  NodePtr region(OFD_RegionToXMLNode(TwoTriangles()));
  ASSERT_TRUE(region);
  EXPECT_STREQ(region->GetTag().c_str(), "Region");
  EXPECT_STREQ(region->GetPrefix().c_str(), "ofd");
  ASSERT_EQ(Describe(region.get()), (std::vector<std::string>{"Area Start=0 0", "Area Start=20 20.5"}));
  // Closing a figure adds no child element; the two lines are all that each Area holds.
  EXPECT_EQ(Describe(region->GetChild(0)), (std::vector<std::string>{"Line Point1=10 0", "Line Point1=10 10"}));
  EXPECT_EQ(Describe(region->GetChild(1)), (std::vector<std::string>{"Line Point1=30 20", "Line Point1=30 30"}));

  CCA_Path back;
  EXPECT_EQ(OFD_XMLNodeToRegion(region.get(), back), 1);
  // The way back is not an exact mirror: the first figure began as a move and returns as a figure
  // start, since an Area has only its Start attribute to tell of it.
  EXPECT_EQ(PointsOf(back), (std::vector<Pt>{{kStart, 0, 0},
                                             {kLine, 10, 0},
                                             {kLine | kClose, 10, 10},
                                             {kStart, 20, 20.5f},
                                             {kLine, 30, 20},
                                             {kLine | kClose, 30, 30}}));
}

TEST(RegionText, CurvesAndArcs) {
  CCA_Path path;
  path.MoveTo(1, 1);
  path.QuadraticBezierTo(1, 2, 3, 4);
  path.CubicBezierTo(5, 6, 7, 8, 9, 10);
  path.ArcTo(10, 5, 0.5235988f, 1, 0, 20, 30);
  // An open figure ends its Area as well when the next one starts.
  path.MoveTo(50, 50);
  path.LineTo(60, 60);
  NodePtr region(OFD_RegionToXMLNode(path));
  ASSERT_TRUE(region);
  ASSERT_EQ(region->CountChildren(), 2);
  ICA_XMLNode* area = region->GetChild(0);
  ASSERT_EQ(area->CountChildren(), 3);
  EXPECT_EQ(Describe(area)[0], "QuadraticBezier Point1=1 2 Point2=3 4");
  EXPECT_EQ(Describe(area)[1], "CubicBezier Point1=5 6 Point2=7 8 Point3=9 10");
  ICA_XMLNode* arc = area->GetChild(2);
  EXPECT_STREQ(arc->GetTag().c_str(), "Arc");
  EXPECT_STREQ(arc->GetAttrValue("EllipseSize").c_str(), "10 5");
  // The angle went from radians to degrees and through text of limited precision, so it is
  // compared with a tolerance.
  EXPECT_NEAR(arc->GetAttrFloat("RotationAngle"), 30, 1e-4);
  EXPECT_TRUE(arc->GetAttrBoolean("LargeArc"));
  // The default passed is true, so false can only come from the attribute itself.
  EXPECT_FALSE(arc->GetAttrBoolean("SweepDirection", true));
  EXPECT_STREQ(arc->GetAttrValue("EndPoint").c_str(), "20 30");

  CCA_Path back;
  ASSERT_EQ(OFD_XMLNodeToRegion(region.get(), back), 1);
  std::vector<Pt> points = PointsOf(back);
  // One start, two points for the quadratic, three for the cubic and four for the arc make ten;
  // the second figure adds a start and a line. The size must hold before the fixed indexes below
  // are used.
  ASSERT_EQ(points.size(), 12u);
  EXPECT_EQ(points[0], (Pt{kStart, 1, 1}));
  EXPECT_EQ(points[2], (Pt{kQuad, 3, 4}));
  EXPECT_EQ(points[5], (Pt{kCubic, 9, 10}));
  EXPECT_EQ(points[6], (Pt{kArc, 10, 5}));
  EXPECT_NEAR(points[7].x, 0.5235988f, 1e-6);
  EXPECT_EQ(points[7].y, 1);
  EXPECT_EQ(points[8].x, 0);
  // Neither figure was closed in the source path, yet both come back closed: the reader sets the
  // close bit on the last point of an Area.
  EXPECT_EQ(points[9], (Pt{kArc | kClose, 20, 30}));
  EXPECT_EQ(points[10], (Pt{kStart, 50, 50}));
  EXPECT_EQ(points[11], (Pt{kLine | kClose, 60, 60}));
}

TEST(RegionText, EmptyPathsGiveNoAreas) {
  CCA_Path moves;
  moves.MoveTo(1, 1);
  moves.MoveTo(2, 2);
  moves.CloseFigure();
  const CCA_Path empty;
  // The cast gives both pointers the same type, without which the braced list would not deduce.
  // Either path gives a Region without children, not null.
  for (const CCA_Path* path : {static_cast<const CCA_Path*>(&moves), &empty}) {
    NodePtr region(OFD_RegionToXMLNode(*path));
    ASSERT_TRUE(region);
    EXPECT_EQ(region->CountChildren(), 0);
  }
}

// Parses an XML text with a Region for the reader's cases.
class RegionReader : public ::testing::Test {
protected:
  // Wraps the given Areas in a Region root that declares the ofd prefix, reads it and returns the
  // points; the reader's return value goes to result when one is asked for.
  std::vector<Pt> Read(const std::string& areas, int* result = nullptr) {
    std::string xml = "<ofd:Region xmlns:ofd=\"http://www.ofdspec.org/2016\">" + areas + "</ofd:Region>";
    ICA_XMLDoc* doc = m_Factory.ParseXMLDoc(xml.data(), xml.size());
    EXPECT_TRUE(doc);
    // The function returns a value, so an ASSERT can't be used to leave it; the failed expectation
    // is recorded and an empty list returned.
    if (!doc) return {};
    CCA_Path path;
    int r = OFD_XMLNodeToRegion(doc->GetRoot(), path);
    if (result) *result = r;
    doc->Release();
    return PointsOf(path);
  }
  CCA_XMLFactory m_Factory;
};

TEST_F(RegionReader, Elements) {
  // The last point of an Area gets the close bit with or without a Close element, and neither
  // Close nor an unknown element adds a point. Boolean attributes accept "TRUE" as well as "1"; a
  // missing angle or flag reads as 0.
  const struct {
    const char* areas;
    std::vector<Pt> expected;
  } cases[] = {
      {"<ofd:Area Start=\"1 2\"><ofd:Line Point1=\"3 4\"/></ofd:Area>", {{kStart, 1, 2}, {kLine | kClose, 3, 4}}},
      // A single radius serves both; a zero or missing one makes a line.
      {"<ofd:Area Start=\"0 0\"><ofd:Arc EllipseSize=\"5\" EndPoint=\"10 0\"/></ofd:Area>",
       {{kStart, 0, 0}, {kArc, 5, 5}, {kArc, 0, 0}, {kArc, 0, 0}, {kArc | kClose, 10, 0}}},
      {"<ofd:Area Start=\"0 0\"><ofd:Arc EllipseSize=\"0 5\" EndPoint=\"10 0\"/></ofd:Area>",
       {{kStart, 0, 0}, {kLine | kClose, 10, 0}}},
      {"<ofd:Area Start=\"0 0\"><ofd:Arc EndPoint=\"10 0\"/></ofd:Area>", {{kStart, 0, 0}, {kLine | kClose, 10, 0}}},
      {"<ofd:Area Start=\"0 0\"><ofd:Arc EllipseSize=\"4 3\" RotationAngle=\"90\" LargeArc=\"TRUE\" "
       "SweepDirection=\"1\" EndPoint=\"8 0\"/></ofd:Area>",
       {{kStart, 0, 0}, {kArc, 4, 3}, {kArc, 90 * 3.1415927f / 180, 1}, {kArc, 1, 0}, {kArc | kClose, 8, 0}}},
      {"<ofd:Area Start=\"0 0\"><ofd:Move Point1=\"5 5\"/><ofd:Line Point1=\"6 6\"/><ofd:Close/>"
       "<ofd:Unknown Point1=\"9 9\"/></ofd:Area>",
       {{kStart, 0, 0}, {kMove, 5, 5}, {kLine | kClose, 6, 6}}},
      // An Area without children is skipped, Start and all.
      {"<ofd:Area Start=\"7 7\"/><ofd:Area Start=\"1 1\"><ofd:Line Point1=\"2 2\"/></ofd:Area>",
       {{kStart, 1, 1}, {kLine | kClose, 2, 2}}},
      {"<ofd:Other><ofd:Line Point1=\"2 2\"/></ofd:Other>", {}},
      {"", {}},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.areas);
    // Starts at 0 so that the 1 expected below has to come from the reader, which reports success
    // even for a Region that yields no points.
    int result = 0;
    EXPECT_EQ(Read(c.areas, &result), c.expected);
    EXPECT_EQ(result, 1);
  }
}

TEST_F(RegionReader, RejectsOtherElements) {
  CCA_Path path;
  EXPECT_EQ(OFD_XMLNodeToRegion(nullptr, path), 0);
  // An Area is valid inside a Region but not in its place: the reader checks the node it is given
  // and leaves the path empty.
  NodePtr area(m_Factory.CreateXMLNode("Area"));
  EXPECT_EQ(OFD_XMLNodeToRegion(area.get(), path), 0);
  EXPECT_EQ(path.GetPointCount(), 0);
}

TEST(RegionText, WriterSurvivesEveryAllocationFailure) {
  CCA_Path path = TwoTriangles();
  // The arc brings an element with more attributes than a line has, so a failure can also strike
  // while those are being set.
  path.ArcTo(1, 1, 0, 0, 1, 5, 5);
  int nulls = 0;
  // Each round allows one more allocation than the last, which moves the point of failure step by
  // step through the writer.
  for (long allowed = 0; allowed < 400; ++allowed) {
    NodePtr region;
    {
      // The scope covers the writer alone; the checks below read the result with memory available
      // again.
      CA_ScopedAllocationFailure failure(allowed);
      region.reset(OFD_RegionToXMLNode(path));
    }
    if (!region) {
      ++nulls;
      continue;
    }
    // Whatever it returns is whole Areas.
    for (int i = 0; i < region->CountChildren(); ++i) EXPECT_GT(region->GetChild(i)->CountChildren(), 0);
  }
  // Without at least one null the loop would prove little, as the failure might never have reached
  // the writer.
  EXPECT_GT(nulls, 0);
}

// The whole subtree as one text: qualified names, attributes and children.
std::string Tree(ICA_XMLNode* node) {
  // Unlike Describe this keeps the prefix and goes down the whole subtree. The "</>" after the
  // children marks where an element ends, so a child can't be mistaken for a sibling:
  // "<A><B></></>" against "<A></><B></>". Node text is not included.
  std::string text = std::string("<") + node->GetQualifiedName().c_str();
  for (int a = 0; a < node->CountAttrs(); ++a)
    text += std::string(" ") + node->GetAttrName(a).c_str() + "=" + node->GetAttrValueAt(a).c_str();
  text += ">";
  for (int i = 0; i < node->CountChildren(); ++i) text += Tree(node->GetChild(i));
  return text + "</>";
}

// Paths of every shape the writer tells apart: curves and arcs, figures
// started by moves, by StartFigure and by nothing after a close, moves and
// figure starts with nothing drawn, a segment cut off by the end.
std::vector<CCA_Path> RegionPaths() {
  std::vector<CCA_Path> paths(6);
  paths[0] = TwoTriangles();
  paths[1].MoveTo(1, 1);
  paths[1].QuadraticBezierTo(1, 2, 3, 4);
  paths[1].CubicBezierTo(5, 6, 7, 8, 9, 10);
  paths[1].ArcTo(10, 5, 0.5235988f, 1, 0, 20, 30);
  paths[1].MoveTo(50, 50);
  paths[1].LineTo(60, 60);
  // No start comes before this line, nor before the one after the close.
  paths[2].LineTo(3, 3);
  paths[2].CloseFigure();
  paths[2].LineTo(4, 4.5f);
  paths[2].MoveTo(7, 7);
  paths[2].MoveTo(8, 8);
  paths[2].LineTo(9, 9);
  // Nothing is drawn here, which makes this the path that gives no Area at all.
  paths[3].MoveTo(1, 1);
  paths[3].MoveTo(2, 2);
  paths[3].CloseFigure();
  // At four decimals this x and the one of the next line round to zero, and 123.45678 rounds to
  // 123.4568, so both writers have to agree on rounding too.
  paths[4].StartFigure(-0.00001f, 2);
  paths[4].LineTo(1e-5f, 123.45678f);
  paths[4].CloseFigure();
  // A figure start at the very end, with nothing drawn after it.
  paths[4].StartFigure(5, 5);
  paths[5] = TwoTriangles();
  paths[5].QuadraticBezierTo(1, 1, 2, 2);
  return paths;
}

TEST(RegionText, AppendedRegionIsTheDetachedOneInPlace) {
  CCA_XMLFactory factory;
  // The root already has a child, so the test can tell that the Region goes after what is there
  // and replaces nothing.
  const std::string xml = "<ofd:Action xmlns:ofd=\"http://www.ofdspec.org/2016\"><ofd:URI/></ofd:Action>";
  for (const CCA_Path& path : RegionPaths()) {
    NodePtr detached(OFD_RegionToXMLNode(path));
    ASSERT_TRUE(detached);
    CA_ReleasePtr<ICA_XMLDoc> doc(factory.ParseXMLDoc(xml.data(), xml.size()));
    ASSERT_TRUE(doc);
    ICA_XMLNode* action = doc->GetRoot();
    // The pointer returned is the child within the tree, as checked below, so it is kept raw and
    // left to the document.
    ICA_XMLNode* region = OFD_AppendRegion(action, path);
    // Here the two functions differ: for a path without drawing, OFD_RegionToXMLNode gives an
    // empty Region, while OFD_AppendRegion gives null and leaves the element as it was.
    if (detached->CountChildren() == 0) {
      // No Area, so no Region to append.
      EXPECT_FALSE(region);
      EXPECT_EQ(action->CountChildren(), 1);
      continue;
    }
    ASSERT_TRUE(region);
    ASSERT_EQ(action->CountChildren(), 2);
    EXPECT_EQ(action->GetChild(1), region);
    EXPECT_EQ(Tree(region), Tree(detached.get()));
  }
}

TEST(RegionText, AppendedRegionSurvivesEveryAllocationFailure) {
  CCA_XMLFactory factory;
  // This path has two figures and a line, both curves and an arc, so the failures can fall in the
  // writing of each kind.
  const CCA_Path path = RegionPaths()[1];
  NodePtr whole(OFD_RegionToXMLNode(path));
  ASSERT_TRUE(whole);
  const std::string expected = Tree(whole.get());
  bool succeeded = false;
  // Ends at the first success, when the call needed no more allocations than it was allowed.
  for (long allowed = 0; allowed < 400 && !succeeded; ++allowed) {
    // A fresh document for each round, parsed before the failure begins, so nothing of an earlier
    // round can be counted; 9 is the length of the text.
    CA_ReleasePtr<ICA_XMLDoc> doc(factory.ParseXMLDoc("<Action/>", 9));
    ASSERT_TRUE(doc);
    ICA_XMLNode* region = nullptr;
    {
      CA_ScopedAllocationFailure failure(allowed);
      region = OFD_AppendRegion(doc->GetRoot(), path);
    }
    // A whole Region, or none at all.
    ASSERT_EQ(doc->GetRoot()->CountChildren(), region ? 1 : 0) << allowed;
    if (region) {
      EXPECT_EQ(Tree(region), expected);
      succeeded = true;
    }
  }
  // Guards the limit of 400: if each round failed, the checks in the loop would pass without a
  // whole Region having been compared.
  EXPECT_TRUE(succeeded);
}

TEST(XMLCopy, CopiesTypeTextAttributesAndChildren) {
  CCA_XMLFactory factory;
  NodePtr source(factory.CreateXMLNode("Data"));
  source->SetNodeType(CA_XMLNODE_CDATA);
  source->SetText("payload");
  // Set in the order b, a, so that the copy can be seen to keep the order of setting and not sort
  // by name.
  source->SetAttrValue("b", "2");
  // A value outside ASCII, read back through the wide getter, shows that the copy keeps such
  // characters intact.
  source->SetAttrValueW("a", L"\x4e2d\x6587");
  ICA_XMLNode* item = factory.CreateXMLNode("Item");
  item->SetAttrValue("x", "1");
  source->AppendChild(item);
  ICA_XMLNode* leaf = factory.CreateXMLNode("Leaf");
  leaf->SetText("deep");
  // The leaf is added after its parent has joined the source; item stays usable because appending
  // keeps the same node.
  item->AppendChild(leaf);
  source->AppendChild(factory.CreateXMLNode("Second"));

  NodePtr target(factory.CreateXMLNode("Target"));
  OFD_CopyXMLNode(source.get(), target.get());
  // The copy takes type, text, attributes and children, but the target keeps its own tag.
  EXPECT_STREQ(target->GetTag().c_str(), "Target");
  EXPECT_EQ(target->GetNodeType(), CA_XMLNODE_CDATA);
  EXPECT_STREQ(target->GetText().c_str(), "payload");
  ASSERT_EQ(target->CountAttrs(), 2);
  EXPECT_STREQ(target->GetAttrName(0).c_str(), "b");
  EXPECT_STREQ(target->GetAttrName(1).c_str(), "a");
  EXPECT_EQ(target->GetAttrValueW("a").ToStdWString(), std::wstring(L"\x4e2d\x6587"));
  EXPECT_EQ(Describe(target.get()), (std::vector<std::string>{"Item x=1", "Second"}));
  ICA_XMLNode* copiedLeaf = target->GetChild(0)->GetChild(0);
  ASSERT_TRUE(copiedLeaf);
  EXPECT_STREQ(copiedLeaf->GetTag().c_str(), "Leaf");
  EXPECT_STREQ(copiedLeaf->GetText().c_str(), "deep");
  // The source is left as it was.
  EXPECT_EQ(source->CountChildren(), 2);

  // A null on either side makes the call do nothing; the target still has two children, not four.
  OFD_CopyXMLNode(nullptr, target.get());
  OFD_CopyXMLNode(source.get(), nullptr);
  EXPECT_EQ(target->CountChildren(), 2);
}

TEST(XMLCopy, ChildrenKeepTheirOwnPrefix) {
  CCA_XMLFactory factory;
  NodePtr source(factory.CreateXMLNode("Data"));
  source->AppendChild(factory.CreateXMLNode("Plain", nullptr, ""));
  source->AppendChild(factory.CreateXMLNode("x:Named"));
  // The target has a prefix and namespace of its own, which the copied children must not take
  // over: one has no prefix and the other has x.
  NodePtr target(factory.CreateXMLNode("Target", "http://www.ofdspec.org/2016", "ofd"));
  OFD_CopyXMLNode(source.get(), target.get());
  ASSERT_EQ(target->CountChildren(), 2);
  EXPECT_STREQ(target->GetChild(0)->GetQualifiedName().c_str(), "Plain");
  EXPECT_STREQ(target->GetChild(1)->GetQualifiedName().c_str(), "x:Named");
}

TEST(XMLCopy, SurvivesEveryAllocationFailure) {
  CCA_XMLFactory factory;
  NodePtr source(factory.CreateXMLNode("Data"));
  source->SetAttrValue("a", "1");
  for (int i = 0; i < 4; ++i) {
    ICA_XMLNode* item = factory.CreateXMLNode("Item");
    item->AppendChild(factory.CreateXMLNode("Leaf"));
    source->AppendChild(item);
  }
  for (long allowed = 0; allowed < 120; ++allowed) {
    // Made before the failure begins, so that there is a target to copy into in each round.
    NodePtr target(factory.CreateXMLNode("Target"));
    CA_ScopedAllocationFailure failure(allowed);
    OFD_CopyXMLNode(source.get(), target.get());
    // Children come in order: what was copied is a leading part of the source's.
    for (int i = 0; i < target->CountChildren(); ++i) EXPECT_STREQ(target->GetChild(i)->GetTag().c_str(), "Item");
  }
}

TEST(XMLCopy, CopyIntoItsOwnSubtreeEnds) {
  CCA_XMLFactory factory;
  NodePtr root(factory.CreateXMLNode("Root"));
  ICA_XMLNode* child = factory.CreateXMLNode("Child");
  root->AppendChild(child);
  child->AppendChild(factory.CreateXMLNode("Grandchild"));
  // The target is itself a child of the source, so it grows while it is being copied. The copy
  // must hold what the child had beforehand; following the growing list would put the copy into
  // itself without end.
  OFD_CopyXMLNode(root.get(), child);
  // The child now holds its grandchild and a copy of the root's one child.
  EXPECT_EQ(Describe(child), (std::vector<std::string>{"Grandchild", "Child"}));
  EXPECT_EQ(Describe(child->GetChild(1)), (std::vector<std::string>{"Grandchild"}));
}

TEST(XMLCopy, DeepTrees) {
  CCA_XMLFactory factory;
  NodePtr source(factory.CreateXMLNode("Level"));
  ICA_XMLNode* tip = source.get();
  // Deep enough that a copy using much stack for each level would be at risk of running out.
  const int depth = 5000;
  for (int i = 0; i < depth; ++i) {
    ICA_XMLNode* next = factory.CreateXMLNode("Level");
    tip->AppendChild(next);
    tip = next;
  }
  // Only the deepest node has text, so finding it shows that the copy reached the end of the
  // chain.
  tip->SetText("bottom");
  NodePtr target(factory.CreateXMLNode("Level"));
  OFD_CopyXMLNode(source.get(), target.get());
  ICA_XMLNode* walk = target.get();
  // Takes one step for each level and turns null where the copy stops short, so a truncated chain
  // fails the assertion below instead of being dereferenced.
  for (int i = 0; i < depth && walk; ++i) walk = walk->CountChildren() ? walk->GetChild(0) : nullptr;
  ASSERT_TRUE(walk);
  EXPECT_STREQ(walk->GetText().c_str(), "bottom");
}

}  // namespace
