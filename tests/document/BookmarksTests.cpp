// Bookmarks: reading the list, editing it by name and index, ownership of
// destinations, modified state and writing a new Bookmarks element.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "base/XMLTestSupport.h"
#include "ofdkit/document/COFD_Bookmarks.h"
#include "ofdkit/document/COFD_Dest.h"

using xml_test::Body;
using xml_test::DocPtr;
using xml_test::NodePtr;
using xml_test::Parse;

namespace {

// Wraps the given entries in a root that declares the ofd prefix, so tests can write bare
// ofd:Bookmark fragments. The returned pointer owns the tree; each test declares it before the
// list built on its root, so the list is destroyed first.
DocPtr ParseBookmarks(const std::string& children) {
  return Parse("<ofd:Bookmarks xmlns:ofd=\"http://www.ofdspec.org/2016\">" + children + "</ofd:Bookmarks>");
}

// Goes through the index overload, so order, duplicates and empty names all show up in the result.
// The outputs are declared inside the loop, so nothing carries over from one entry to the next.
std::vector<std::string> Names(const COFD_Bookmarks& bookmarks) {
  std::vector<std::string> names;
  for (int i = 0; i < bookmarks.GetBookmarkCount(); ++i) {
    CCA_String name;
    COFD_Dest* dest = nullptr;
    bookmarks.GetBookmark(i, name, dest);
    names.push_back(name.ToStdString());
  }
  return names;
}

// Makes a heap object for calls that hand it over: with a last argument of 1 the list keeps this
// very pointer and frees it later. No caller here deletes the result.
COFD_Dest* NewDest(unsigned int pageID) {
  COFD_Dest* dest = new COFD_Dest(nullptr, nullptr);
  dest->SetPageID(pageID);
  return dest;
}

// The list as written into a document of its own.
std::string Written(COFD_Bookmarks& bookmarks) {
  DocPtr doc = Parse("<ofd:Document xmlns:ofd=\"http://www.ofdspec.org/2016\"/>");
  // The node comes back unattached, so it has to be appended to the root before the document is
  // serialized.
  ICA_XMLNode* node = bookmarks.MakeXMLNode(doc->GetRoot());
  if (!node) return "<null>";
  doc->GetRoot()->AppendChild(node);
  std::string body = Body(doc.get());
  const std::string open = "<ofd:Document xmlns:ofd=\"http://www.ofdspec.org/2016\">";
  // Cuts the root's own tags off the text, so both literals must match the serialized root
  // character for character. The length drops the opening tag and the 15 characters of the closing
  // one, leaving just the Bookmarks element.
  return body.substr(open.size(), body.size() - open.size() - std::string("</ofd:Document>").size());
}

}  // namespace

TEST(Bookmarks, ReadingSkipsBookmarksWithoutDest) {
  DocPtr doc = ParseBookmarks(
      "<ofd:Bookmark Name=\"a\"><ofd:Dest PageID=\"1\"/></ofd:Bookmark>"
      "<ofd:Bookmark Name=\"none\"/>"
      "<ofd:Bookmark><ofd:Dest Type=\"Fit\" PageID=\"2\"/></ofd:Bookmark>"
      "<ofd:Bookmark Name=\"a\"><ofd:Dest PageID=\"3\"/></ofd:Bookmark>");
  COFD_Bookmarks bookmarks(nullptr, doc->GetRoot());
  // Four entries give three bookmarks: the one named "none" has no Dest and is dropped, while the
  // one without a Name stays under an empty name.
  EXPECT_EQ(Names(bookmarks), (std::vector<std::string>{"a", "", "a"}));
  EXPECT_EQ(bookmarks.IsModified(), 0);
  // The first of duplicate names is found.
  ASSERT_NE(bookmarks.GetBookmark(CCA_String("a")), nullptr);
  EXPECT_EQ(bookmarks.GetBookmark(CCA_String("a"))->GetPageID(), 1u);
  EXPECT_EQ(bookmarks.GetBookmark(CCA_String("b")), nullptr);

  CCA_String name("kept");
  COFD_Dest* dest = nullptr;
  // Three bookmarks were read, so 3 is one past the end. A bad index leaves both outputs
  // untouched, which the preset "kept" makes visible.
  bookmarks.GetBookmark(3, name, dest);
  bookmarks.GetBookmark(-1, name, dest);
  EXPECT_EQ(name, "kept");
  EXPECT_EQ(dest, nullptr);

  // A null node stands for an empty list, which can still be written.
  COFD_Bookmarks empty(nullptr, nullptr);
  EXPECT_EQ(empty.GetBookmarkCount(), 0);
  EXPECT_EQ(Written(empty), "<ofd:Bookmarks/>");
}

TEST(Bookmarks, InsertRefusesTakenNamesAndBadIndexes) {
  COFD_Bookmarks bookmarks(nullptr, nullptr);
  COFD_Dest mine(nullptr, nullptr);
  mine.SetPageID(4);
  // "b" goes in first, "a" then goes in front of it, and "c" at index 2 equals the count and is
  // appended, giving a, b, c.
  EXPECT_EQ(bookmarks.InsertBookmark(0, "b", &mine, 0), 1);
  EXPECT_EQ(bookmarks.InsertBookmark(0, "a", NewDest(1), 1), 1);
  EXPECT_EQ(bookmarks.InsertBookmark(2, "c", NewDest(3), 1), 1);
  EXPECT_EQ(bookmarks.IsModified(), 1);
  // Refusals: "a" is taken, 4 is past the highest allowed index of 3, -1 is negative, and a null
  // destination is not accepted. The stack object is passed with 0, so the list never owns it.
  EXPECT_EQ(bookmarks.InsertBookmark(1, "a", &mine, 0), 0);
  EXPECT_EQ(bookmarks.InsertBookmark(4, "d", &mine, 0), 0);
  EXPECT_EQ(bookmarks.InsertBookmark(-1, "d", &mine, 0), 0);
  EXPECT_EQ(bookmarks.InsertBookmark(0, "d", nullptr, 1), 0);
  EXPECT_EQ(Names(bookmarks), (std::vector<std::string>{"a", "b", "c"}));
  // A copy was stored, the caller's own object stays apart.
  EXPECT_NE(bookmarks.GetBookmark(CCA_String("b")), &mine);
  EXPECT_EQ(bookmarks.GetBookmark(CCA_String("b"))->GetPageID(), 4u);
}

TEST(Bookmarks, SetBookmarkReplacesOrAppends) {
  COFD_Bookmarks bookmarks(nullptr, nullptr);
  COFD_Dest mine(nullptr, nullptr);
  mine.SetPageID(7);
  EXPECT_EQ(bookmarks.SetBookmark("x", &mine, 0), 1);
  // The last argument was 0, so the list holds a copy and still reads 7 after this change.
  mine.SetPageID(8);
  EXPECT_EQ(bookmarks.GetBookmark(CCA_String("x"))->GetPageID(), 7u);
  COFD_Dest* taken = NewDest(9);
  // With 1 the list stores the passed pointer itself in place of the earlier copy; from here on
  // the test must not free it.
  EXPECT_EQ(bookmarks.SetBookmark("x", taken, 1), 1);
  EXPECT_EQ(bookmarks.GetBookmark(CCA_String("x")), taken);
  // The same object again changes nothing and frees nothing.
  EXPECT_EQ(bookmarks.SetBookmark("x", taken, 1), 1);
  EXPECT_EQ(bookmarks.GetBookmark(CCA_String("x"))->GetPageID(), 9u);
  EXPECT_EQ(bookmarks.SetBookmark("y", NewDest(10), 1), 1);
  // A null destination is refused before anything is appended, so "z" does not appear among the
  // names.
  EXPECT_EQ(bookmarks.SetBookmark("z", nullptr, 1), 0);
  EXPECT_EQ(Names(bookmarks), (std::vector<std::string>{"x", "y"}));
}

TEST(Bookmarks, ReDestReNameMoveRemove) {
  COFD_Bookmarks bookmarks(nullptr, nullptr);
  // Each name is new, so SetBookmark appends and the order is A, B, C.
  for (const char* name : {"A", "B", "C"}) bookmarks.SetBookmark(name, NewDest(1), 1);
  COFD_Dest* replacement = NewDest(5);
  // The replaced destination is freed (the sanitizer reports a leak otherwise).
  bookmarks.ReDestBookmark("B", replacement);
  EXPECT_EQ(bookmarks.GetBookmark(CCA_String("B")), replacement);
  // An unknown name must leave the passed object alone. This one lives on the stack, so freeing it
  // would be an error.
  COFD_Dest stray(nullptr, nullptr);
  bookmarks.ReDestBookmark("missing", &stray);

  // The target is the position after the move: A taken from 0 ends at 2, giving B, C, A.
  // Destinations travel with their names.
  EXPECT_EQ(bookmarks.MoveBookmark(0, 2), 1);
  EXPECT_EQ(Names(bookmarks), (std::vector<std::string>{"B", "C", "A"}));
  EXPECT_EQ(bookmarks.GetBookmark(CCA_String("B")), replacement);
  EXPECT_EQ(bookmarks.MoveBookmark(2, 0), 1);
  EXPECT_EQ(Names(bookmarks), (std::vector<std::string>{"A", "B", "C"}));
  // Moving to the same place succeeds, but 3 equals the count and fails, unlike in InsertBookmark,
  // where the count means append.
  EXPECT_EQ(bookmarks.MoveBookmark(1, 1), 1);
  EXPECT_EQ(bookmarks.MoveBookmark(0, 3), 0);
  EXPECT_EQ(bookmarks.MoveBookmark(-1, 0), 0);

  // A new name is not checked against the others; the first old one is renamed.
  bookmarks.ReNameBookmark("C", "A");
  EXPECT_EQ(Names(bookmarks), (std::vector<std::string>{"A", "B", "A"}));
  // Two bookmarks are named "A" now, at 0 and 2. The one at 0 becomes "C", and the unknown name
  // that follows changes nothing.
  bookmarks.ReNameBookmark("A", "C");
  bookmarks.ReNameBookmark("nobody", "D");
  EXPECT_EQ(Names(bookmarks), (std::vector<std::string>{"C", "B", "A"}));

  // Index 3 equals the count, so neither this call nor the one for an unknown name removes
  // anything.
  bookmarks.RemoveBookmark(3);
  bookmarks.RemoveBookmark(CCA_String("nobody"));
  EXPECT_EQ(bookmarks.GetBookmarkCount(), 3);
  // C, B, A loses B by name and then C at index 0, so A is left.
  bookmarks.RemoveBookmark(CCA_String("B"));
  bookmarks.RemoveBookmark(0);
  EXPECT_EQ(Names(bookmarks), (std::vector<std::string>{"A"}));
  bookmarks.RemoveBookmark(0);
  EXPECT_EQ(Written(bookmarks), "<ofd:Bookmarks/>");
}

TEST(Bookmarks, ADestinationMarksTheList) {
  DocPtr doc = ParseBookmarks("<ofd:Bookmark Name=\"a\"><ofd:Dest PageID=\"1\"/></ofd:Bookmark>");
  COFD_Bookmarks bookmarks(nullptr, doc->GetRoot());
  // The edit goes through the destination's own pointer, yet the list reports it, so its state
  // includes that of its destinations. Clearing the list's flag clears theirs too.
  bookmarks.GetBookmark(CCA_String("a"))->SetZoom(2);
  EXPECT_EQ(bookmarks.IsModified(), 1);
  bookmarks.SetModified(0);
  EXPECT_EQ(bookmarks.GetBookmark(CCA_String("a"))->IsModified(), 0);
  EXPECT_EQ(bookmarks.IsModified(), 0);
  // Zoom is 2 already, but setting the same value still counts as a change.
  bookmarks.GetBookmark(CCA_String("a"))->SetZoom(2);
  EXPECT_EQ(bookmarks.IsModified(), 1);
}

TEST(Bookmarks, WritingAndReadingBack) {
  DocPtr doc = ParseBookmarks(
      "<ofd:Bookmark Name=\"\xE7\xAB\xA0\"><ofd:Dest Type=\"FitR\" PageID=\"3\" Left=\"1\" Top=\"2\" Right=\"3\""
      " Bottom=\"4\" Zoom=\"2\"/></ofd:Bookmark>"
      "<ofd:Bookmark Name=\"b\"><ofd:Dest PageID=\"4\"/></ofd:Bookmark>");
  COFD_Bookmarks bookmarks(nullptr, doc->GetRoot());
  const std::string written = Written(bookmarks);
  // The second Dest had no Type and is written with XYZ spelled out, while its missing coordinates
  // and zoom stay unwritten.
  EXPECT_EQ(written,
            "<ofd:Bookmarks><ofd:Bookmark Name=\"\xE7\xAB\xA0\"><ofd:Dest Type=\"FitR\" PageID=\"3\" Left=\"1\""
            " Top=\"2\" Right=\"3\" Bottom=\"4\" Zoom=\"2\"/></ofd:Bookmark><ofd:Bookmark Name=\"b\">"
            "<ofd:Dest Type=\"XYZ\" PageID=\"4\"/></ofd:Bookmark></ofd:Bookmarks>");
  DocPtr again = Parse("<ofd:Document xmlns:ofd=\"http://www.ofdspec.org/2016\">" + written + "</ofd:Document>");
  // The written text sits inside a Document root here, so the list is built on the nested element
  // and not on the root.
  COFD_Bookmarks back(nullptr, again->GetRoot()->GetElement("Bookmarks"));
  EXPECT_EQ(Written(back), written);
}
