// Destinations: reading and writing the Dest element, copies, modified flag.
#include <gtest/gtest.h>

#include <string>
#include <utility>

#include "base/XMLTestSupport.h"
#include "ofdkit/base/CCA_Context.h"
#include "ofdkit/base/CCA_XMLFactory.h"
#include "ofdkit/document/COFD_Dest.h"
#include "DocumentFixture.h"
#include "ofdkit/document/COFD_Document.h"

using xml_test::DocPtr;
using xml_test::NodePtr;
using xml_test::Parse;

namespace {

// Checks how a destination is read from attributes, written back as a node and tied to a
// document's page list. ParseDest supplies an element to read, and Written turns the node from
// MakeXMLNode into one line of text, so a single comparison covers the tag, the attribute order
// and the number format. Most tests pass a null document, where a page index has nothing to
// resolve against. The last one loads three pages and checks the step from ID to position and
// back.
DocPtr ParseDest(const std::string& attributes) {
  return Parse("<ofd:Dest xmlns:ofd=\"http://www.ofdspec.org/2016\"" + attributes + "/>");
}

// The attributes of the destination as written, "Name=value" separated by blanks.
std::string Written(COFD_Dest& dest) {
  NodePtr node(dest.MakeXMLNode(nullptr));
  if (!node) return "<null>";
  std::string out = node->GetTag().ToStdString();
  for (int i = 0; i < node->CountAttrs(); ++i)
    out += " " + node->GetAttrName(i).ToStdString() + "=" + node->GetAttrValueAt(i).ToStdString();
  return out;
}

}  // namespace

// Missing attributes give XYZ, page 0, sides 0 and zoom 1. Type names are case-sensitive, so "fit"
// falls back to XYZ, and a PageID of -4 reads as 0. An explicit Zoom of 0 is kept and not replaced
// by the default of 1.
TEST(Dest, ReadingAttributes) {
  const struct {
    const char* attributes;
    Dest_Type type;
    unsigned int pageID;
    float left, top, right, bottom, zoom;
  } cases[] = {
      {" PageID=\"5\"", Dest_XYZ, 5, 0, 0, 0, 0, 1},
      {" Type=\"Fit\"", Dest_Fit, 0, 0, 0, 0, 0, 1},
      {" Type=\"FitH\" Top=\"20\"", Dest_FitH, 0, 0, 20, 0, 0, 1},
      {" Type=\"FitV\" Left=\"3.5\"", Dest_FitV, 0, 3.5f, 0, 0, 0, 1},
      {" Type=\"FitR\" Left=\"1\" Top=\"2\" Right=\"3\" Bottom=\"4\" Zoom=\"2\" PageID=\"4294967295\"", Dest_FitR,
       4294967295u, 1, 2, 3, 4, 2},
      {" Type=\"fit\"", Dest_XYZ, 0, 0, 0, 0, 0, 1},
      {" Type=\"XYZ\" PageID=\"-4\" Zoom=\"0\"", Dest_XYZ, 0, 0, 0, 0, 0, 0},
  };
  for (const auto& c : cases) {
    DocPtr doc = ParseDest(c.attributes);
    COFD_Dest dest(nullptr, doc->GetRoot());
    EXPECT_EQ(dest.GetType(), c.type) << c.attributes;
    EXPECT_EQ(dest.GetPageID(), c.pageID) << c.attributes;
    EXPECT_FLOAT_EQ(dest.GetLeft(), c.left) << c.attributes;
    EXPECT_FLOAT_EQ(dest.GetTop(), c.top) << c.attributes;
    EXPECT_FLOAT_EQ(dest.GetRight(), c.right) << c.attributes;
    EXPECT_FLOAT_EQ(dest.GetBottom(), c.bottom) << c.attributes;
    EXPECT_FLOAT_EQ(dest.GetZoom(), c.zoom) << c.attributes;
    // Without a document no ID can be turned into a position, so even PageID 5 gives -1.
    EXPECT_EQ(dest.GetPageIndex(), -1) << c.attributes;
    EXPECT_EQ(dest.IsModified(), 0) << c.attributes;
  }
}

// The cut-off counts by distance: a side of 0.001 or -0.001 is dropped while 0.002 is written, and
// zooms of 1.0005 and 0.9995 both pass for 1.
TEST(Dest, WritingLeavesOutSidesNearZeroAndZoomNearOne) {
  COFD_Dest dest(nullptr, nullptr);
  EXPECT_EQ(Written(dest), "Dest Type=XYZ PageID=0");
  dest.SetPageID(9);
  dest.SetLeft(-5);
  dest.SetTop(0.001f);
  dest.SetRight(0.002f);
  dest.SetBottom(-0.001f);
  dest.SetZoom(1.0005f);
  // A negative side is a position like any other.
  EXPECT_EQ(Written(dest), "Dest Type=XYZ PageID=9 Left=-5 Right=0.002");
  dest.SetType(Dest_Fit);
  dest.SetZoom(1.5f);
  dest.SetBottom(-7);
  EXPECT_EQ(Written(dest), "Dest Type=Fit PageID=9 Left=-5 Right=0.002 Bottom=-7 Zoom=1.5");
  // 8 is none of the types used above, and such a value is written as XYZ.
  dest.SetType(Dest_Type(8));
  dest.SetZoom(0.9995f);
  EXPECT_EQ(Written(dest), "Dest Type=XYZ PageID=9 Left=-5 Right=0.002 Bottom=-7");

  // What is written reads back, sides near 0 as 0.
  dest.SetType(Dest_FitR);
  // The zoom of 0.9995 would be left out and read back as 1, so a value that does get written is
  // set first.
  dest.SetZoom(1.5f);
  NodePtr node(dest.MakeXMLNode(nullptr));
  COFD_Dest back(nullptr, node.get());
  EXPECT_EQ(back.GetType(), Dest_FitR);
  EXPECT_FLOAT_EQ(back.GetLeft(), -5);
  // Top still holds 0.001 in the source object but was not written, so the comparison with 0 can
  // be exact.
  EXPECT_EQ(back.GetTop(), 0);
  EXPECT_FLOAT_EQ(back.GetRight(), 0.002f);
  EXPECT_FLOAT_EQ(back.GetBottom(), -7);
  EXPECT_FLOAT_EQ(back.GetZoom(), 1.5f);
}

TEST(Dest, TheParentIsOnlyTheNamespaceParent) {
  DocPtr doc = Parse("<ofd:Bookmark xmlns:ofd=\"http://www.ofdspec.org/2016\"/>");
  COFD_Dest dest(nullptr, nullptr);
  // The parent lends its prefix, but the new node is not attached to it. The caller has to append
  // the node or own it.
  ICA_XMLNode* node = dest.MakeXMLNode(doc->GetRoot());
  ASSERT_NE(node, nullptr);
  EXPECT_EQ(doc->GetRoot()->CountChildren(), 0);
  EXPECT_EQ(node->GetQualifiedName(), "ofd:Dest");
  ASSERT_TRUE(doc->GetRoot()->AppendChild(node));
}

TEST(Dest, CopiesAndModifiedFlag) {
  COFD_Dest dest(nullptr, nullptr);
  dest.SetZoom(2);
  EXPECT_EQ(dest.IsModified(), 1);
  dest.SetModified(0);
  // Setting the value it already has, -1, still raises the flag that was just cleared.
  dest.SetPageIndex(dest.GetPageIndex());
  EXPECT_EQ(dest.IsModified(), 1);
  COFD_Dest copy(dest);
  EXPECT_FLOAT_EQ(copy.GetZoom(), 2);
  EXPECT_EQ(copy.IsModified(), 1);
  COFD_Document document;
  // This form takes the values from the other destination but the document from its first
  // argument.
  COFD_Dest bound(&document, dest);
  EXPECT_EQ(bound.GetDocument(), &document);
  EXPECT_FLOAT_EQ(bound.GetZoom(), 2);
}

namespace {

// The IDs have gaps and start at 4, so an ID mistaken for a position cannot pass.
doc_test::LoadedDocument ThreePages() {
  return doc_test::LoadedDocument({{"OFD.xml", doc_test::OFDXml("<ofd:DocRoot>Doc_0/Document.xml</ofd:DocRoot>")},
                                   {"Doc_0/Document.xml", doc_test::DocumentXml(doc_test::PagesXml({4, 9, 12}))}});
}

}  // namespace

TEST(Dest, PageIndexFollowsTheDocumentsPages) {
  doc_test::LoadedDocument loaded = ThreePages();
  ASSERT_EQ(loaded.result, 0);
  ASSERT_EQ(loaded->GetPageCount(), 3);
  // ID 9 is the second page and gives 1. ID 5 belongs to no page, and a missing PageID reads as 0,
  // which matches none either.
  for (const auto& c : {std::make_pair(" PageID=\"9\"", 1), std::make_pair(" PageID=\"12\"", 2),
                        std::make_pair(" PageID=\"5\"", -1), std::make_pair("", -1)}) {
    DocPtr doc = ParseDest(c.first);
    COFD_Dest dest(loaded.document.get(), doc->GetRoot());
    EXPECT_EQ(dest.GetPageIndex(), c.second) << c.first;
  }

  // Made by position: the third page's ID is written and kept.
  COFD_Dest byIndex(loaded.document.get(), nullptr);
  byIndex.SetPageIndex(2);
  EXPECT_EQ(Written(byIndex), "Dest Type=XYZ PageID=12");
  EXPECT_EQ(byIndex.GetPageID(), 12u);
  // An index outside the pages, or an ID already there, is left alone.
  COFD_Dest outside(loaded.document.get(), nullptr);
  // With three pages the last valid index is 2.
  outside.SetPageIndex(3);
  EXPECT_EQ(Written(outside), "Dest Type=XYZ PageID=0");
  COFD_Dest own(loaded.document.get(), nullptr);
  own.SetPageID(77);
  // Index 0 would stand for ID 4, but the 77 set before it wins.
  own.SetPageIndex(0);
  EXPECT_EQ(Written(own), "Dest Type=XYZ PageID=77");
}
