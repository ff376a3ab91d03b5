// The outline tree: items made on request, adding, inserting and removing
// entries, item values and actions written straight into the XML.
#include <gtest/gtest.h>

#include <string>

#include "base/XMLTestSupport.h"
#include "base/core/CA_TestHooks.h"
#include "ofdkit/content/COFD_Actions.h"
#include "ofdkit/document/COFD_Outlines.h"

using xml_test::Body;
using xml_test::DocPtr;
using xml_test::Parse;

namespace {

// Inner knows the root by this exact text. A test that gives the root another attribute or prefix
// gets the whole body back from Inner instead of the children.
const std::string kOpen = "<ofd:Outlines xmlns:ofd=\"http://www.ofdspec.org/2016\">";
const std::string kClose = "</ofd:Outlines>";

DocPtr ParseOutlines(const std::string& children) { return Parse(kOpen + children + kClose); }

// The children of the Outlines root as written.
std::string Inner(ICA_XMLDoc* doc) {
  // An empty root written as one self-closing tag ends in "/>" where kOpen ends in ">", so it does
  // not match either. The whole body is then returned, and a failed comparison shows it in full.
  std::string body = Body(doc);
  if (body.compare(0, kOpen.size(), kOpen) != 0) return body;
  // The closing tag is cut off by length and not compared. kOpen has 54 characters and kClose 15,
  // so a body of 80 leaves the 11 of "<ofd:Note/>".
  return body.substr(kOpen.size(), body.size() - kOpen.size() - kClose.size());
}

// A carries both attributes with values other than the defaults, B and C carry neither. The
// nesting tells direct children (3) from all descendants (5).
const char kThree[] =
    "<ofd:OutlineElem Title=\"A\" Count=\"2\" Expanded=\"false\"><ofd:OutlineElem Title=\"A1\"/>"
    "<ofd:OutlineElem Title=\"A2\"/></ofd:OutlineElem>"
    "<ofd:OutlineElem Title=\"B\"/><ofd:OutlineElem Title=\"C\"/>";

}  // namespace

TEST(Outlines, ItemsAreMadeOnceOnRequest) {
  DocPtr doc = ParseOutlines(kThree);
  COFD_Outlines root(nullptr, doc->GetRoot());
  EXPECT_EQ(root.GetSubOutlineItemCount(), 3);
  COFD_OutlineItem* b = root.GetSubOutlineItem(1);
  ASSERT_NE(b, nullptr);
  // The second request must give the pointer of the first: an item is kept by its parent and not
  // made anew for each call.
  EXPECT_EQ(root.GetSubOutlineItem(1), b);
  EXPECT_EQ(b->GetParent(), &root);
  EXPECT_EQ(b->GetTitle(), L"B");
  // Without Count and Expanded: 0 and expanded.
  EXPECT_EQ(b->GetCount(), 0);
  EXPECT_EQ(b->IsExpanded(), 1);
  // Valid indexes here are 0 to 2. When reading, -1 is simply out of range, whereas
  // InsertSubOutlineItem takes it as "at the end".
  EXPECT_EQ(root.GetSubOutlineItem(3), nullptr);
  EXPECT_EQ(root.GetSubOutlineItem(-1), nullptr);

  COFD_OutlineItem* a = root.GetSubOutlineItem(0);
  EXPECT_EQ(a->GetCount(), 2);
  EXPECT_EQ(a->IsExpanded(), 0);
  EXPECT_EQ(a->GetSubOutlineItemCount(), 2);
  EXPECT_EQ(a->GetSubOutlineItem(1)->GetTitle(), L"A2");
  EXPECT_EQ(a->GetSubOutlineItem(1)->GetParent(), a);
  // A has no Actions child, and that gives null, not an empty list.
  EXPECT_EQ(a->LoadActions(), nullptr);
}

TEST(Outlines, SettersWriteTheElement) {
  // The element starts without attributes, so each setter has to create its own. The expected text
  // has them in the order of the calls.
  DocPtr doc = ParseOutlines("<ofd:OutlineElem/>");
  COFD_Outlines root(nullptr, doc->GetRoot());
  COFD_OutlineItem* item = root.GetSubOutlineItem(0);
  // Two characters outside ASCII. Each becomes three UTF-8 bytes in the XML, U+76EE for example E7
  // 9B AE, and must come back as the same wide text.
  item->SetTitle(L"\x76EE\x5F55");
  // Zero is written out as Count="0", although a missing Count reads as 0 as well.
  item->SetCount(0);
  item->SetExpanded(1);
  EXPECT_EQ(Inner(doc.get()), "<ofd:OutlineElem Title=\"\xE7\x9B\xAE\xE5\xBD\x95\" Count=\"0\" Expanded=\"true\"/>");
  EXPECT_EQ(item->GetTitle(), L"\x76EE\x5F55");
}

TEST(Outlines, InsertStandsBeforeTheEntryWhateverComesBetween) {
  // The Actions element takes the first child position, so entry index 0 is child 1. Indexes given
  // to the insert count OutlineElem elements, not children.
  DocPtr doc = ParseOutlines(
      "<ofd:OutlineElem Title=\"P\"><ofd:Actions/><ofd:OutlineElem Title=\"X\"/><ofd:OutlineElem Title=\"Y\"/>"
      "</ofd:OutlineElem>");
  COFD_Outlines root(nullptr, doc->GetRoot());
  COFD_OutlineItem* parent = root.GetSubOutlineItem(0);
  COFD_OutlineItem* first = parent->InsertSubOutlineItem(0);
  ASSERT_NE(first, nullptr);
  first->SetTitle(L"0");
  // The entries are now 0, X, Y. Index 3 equals their count, which is still allowed and appends.
  COFD_OutlineItem* last = parent->InsertSubOutlineItem(3);
  ASSERT_NE(last, nullptr);
  last->SetTitle(L"3");
  COFD_OutlineItem* end = parent->InsertSubOutlineItem(-1);
  ASSERT_NE(end, nullptr);
  end->SetTitle(L"4");
  // Five entries stand here, so 5 would be the highest index accepted. 6 and -2 are refused and
  // must add no element, which the final count of 6 confirms.
  EXPECT_EQ(parent->InsertSubOutlineItem(6), nullptr);
  EXPECT_EQ(parent->InsertSubOutlineItem(-2), nullptr);
  // Index 2 is Y in the row 0, X, Y, 3, 4, so the new entry lands between X and Y.
  COFD_OutlineItem* middle = parent->InsertSubOutlineItem(2);
  middle->SetTitle(L"m");
  EXPECT_EQ(Inner(doc.get()),
            "<ofd:OutlineElem Title=\"P\"><ofd:Actions/><ofd:OutlineElem Title=\"0\"/><ofd:OutlineElem Title=\"X\"/>"
            "<ofd:OutlineElem Title=\"m\"/><ofd:OutlineElem Title=\"Y\"/><ofd:OutlineElem Title=\"3\"/>"
            "<ofd:OutlineElem Title=\"4\"/></ofd:OutlineElem>");
  // Objects and elements stay in step.
  ASSERT_EQ(parent->GetSubOutlineItemCount(), 6);
  // X and Y were never asked for before this loop. Their items are made now, after the inserts
  // have moved their indexes from 0 and 1 to 1 and 3.
  const wchar_t* titles[] = {L"0", L"X", L"m", L"Y", L"3", L"4"};
  for (int i = 0; i < 6; ++i) EXPECT_EQ(parent->GetSubOutlineItem(i)->GetTitle(), titles[i]) << i;
  // Pointers given out by earlier inserts stay valid and are found at the index their element has
  // now.
  EXPECT_EQ(parent->GetSubOutlineItem(0), first);
  EXPECT_EQ(parent->GetSubOutlineItem(2), middle);
  EXPECT_EQ(middle->GetParent(), parent);
}

TEST(Outlines, InsertingWithoutMemoryLeavesNoElementBehind) {
  bool sawFailure = false;
  // Each pass builds a new document and raises the budget by one, until the insert goes through.
  // This moves the point of failure step by step through the insert.
  for (long budget = 0;; ++budget) {
    // Ends the test if the insert never succeeds, since the loop has no other limit.
    ASSERT_LT(budget, 1000);
    DocPtr doc =
        ParseOutlines("<ofd:OutlineElem Title=\"P\"><ofd:Actions/><ofd:OutlineElem Title=\"X\"/></ofd:OutlineElem>");
    COFD_Outlines root(nullptr, doc->GetRoot());
    COFD_OutlineItem* parent = root.GetSubOutlineItem(0);
    // The item of X is made before memory runs short, so the insert has a held item to keep in
    // step with its element.
    ASSERT_NE(parent->GetSubOutlineItem(0), nullptr);
    COFD_OutlineItem* added;
    {
      // The block ends before the checks, because they may make items themselves and need memory
      // again.
      CA_ScopedAllocationFailure failing(budget);
      added = parent->InsertSubOutlineItem(0);
    }
    // Every OutlineElem element is the one of the item at its index.
    ICA_XMLNode* element = parent->GetXMLNode();
    // Counted in the XML, independently of the items: X alone after a failure, X and the new entry
    // after a success.
    const int count = element->CountElements("OutlineElem");
    EXPECT_EQ(count, added ? 2 : 1) << budget;
    for (int i = 0; i < count; ++i) {
      COFD_OutlineItem* item = parent->GetSubOutlineItem(i);
      ASSERT_NE(item, nullptr) << budget << " " << i;
      // Comparing node pointers shows a list shifted against the elements, which equal counts
      // alone would not.
      EXPECT_EQ(item->GetXMLNode(), element->GetElement("OutlineElem", i)) << budget << " " << i;
    }
    EXPECT_EQ(parent->GetSubOutlineItem(count), nullptr) << budget;
    if (added) {
      EXPECT_EQ(parent->GetSubOutlineItem(0), added);
      break;
    }
    sawFailure = true;
  }
  // Without at least one failed pass the loop would have proved nothing about failure.
  EXPECT_TRUE(sawFailure);
}

TEST(Outlines, RemovingEntries) {
  DocPtr doc = ParseOutlines(kThree);
  COFD_Outlines root(nullptr, doc->GetRoot());
  // A title is found only among obtained items.
  root.RemoveSubOutlineItem(CCA_WString(L"C"));
  EXPECT_EQ(root.GetSubOutlineItemCount(), 3);
  // Asking for the item is what makes the same call by title work on the next line.
  ASSERT_NE(root.GetSubOutlineItem(2), nullptr);
  root.RemoveSubOutlineItem(CCA_WString(L"C"));
  EXPECT_EQ(root.GetSubOutlineItemCount(), 2);
  EXPECT_EQ(root.GetSubOutlineItem(2), nullptr);

  // An item of another node is ignored.
  COFD_OutlineItem* a = root.GetSubOutlineItem(0);
  // A1 is an entry of A, two levels below the root, so the root must not take it out on A's
  // behalf.
  COFD_OutlineItem* a1 = a->GetSubOutlineItem(0);
  root.RemoveSubOutlineItem(a1);
  // The cast chooses the overload taking an item, as the function also accepts a title.
  root.RemoveSubOutlineItem(static_cast<COFD_OutlineItem*>(nullptr));
  EXPECT_EQ(a->GetSubOutlineItemCount(), 2);

  root.RemoveSubOutlineItem(a);
  EXPECT_EQ(Inner(doc.get()), "<ofd:OutlineElem Title=\"B\"/>");
  EXPECT_EQ(root.GetSubOutlineItem(0)->GetTitle(), L"B");
}

// The entries go; the Actions element stays with the list LoadActions gives,
// so that the item's actions are still there once written back.
TEST(Outlines, RemoveAllTakesTheEntriesAndKeepsTheActions) {
  DocPtr doc = ParseOutlines(
      "<ofd:OutlineElem Title=\"P\"><ofd:OutlineElem/><ofd:Actions><ofd:Action><ofd:Goto>"
      "<ofd:Dest PageID=\"3\"/></ofd:Goto></ofd:Action></ofd:Actions><ofd:OutlineElem/></ofd:OutlineElem>"
      "<ofd:OutlineElem Title=\"Q\"/><ofd:Note/>");
  COFD_Outlines root(nullptr, doc->GetRoot());
  COFD_OutlineItem* item = root.GetSubOutlineItem(0);
  COFD_Actions* actions = item->LoadActions();
  ASSERT_NE(actions, nullptr);
  EXPECT_EQ(actions->GetActionCount(), 1);
  EXPECT_EQ(item->LoadActions(), actions);
  // Just the second entry gets an item. RemoveAllSubOutlineItem has to take out entries with and
  // without one, on both sides of the Actions element.
  item->GetSubOutlineItem(1);
  item->RemoveAllSubOutlineItem();
  EXPECT_EQ(Inner(doc.get()),
            "<ofd:OutlineElem Title=\"P\"><ofd:Actions><ofd:Action><ofd:Goto><ofd:Dest PageID=\"3\"/></ofd:Goto>"
            "</ofd:Action></ofd:Actions></ofd:OutlineElem><ofd:OutlineElem Title=\"Q\"/><ofd:Note/>");
  EXPECT_EQ(item->GetSubOutlineItemCount(), 0);
  EXPECT_EQ(item->GetSubOutlineItem(0), nullptr);
  EXPECT_EQ(item->LoadActions(), actions);
  COFD_Actions reread;
  // A separate list read from the element shows that the XML still holds the action, not just the
  // list in memory.
  reread.Load(nullptr, item->GetXMLNode()->GetElement("Actions"));
  EXPECT_EQ(reread.GetActionCount(), 1);

  // On the root too, only the entries go.
  root.RemoveAllSubOutlineItem();
  EXPECT_EQ(Inner(doc.get()), "<ofd:Note/>");
  EXPECT_EQ(root.GetSubOutlineItemCount(), 0);
}

TEST(Outlines, RemoveNewItemsTakesOnlyThoseStillHeld) {
  DocPtr doc = ParseOutlines("<ofd:OutlineElem Title=\"old\"/>");
  COFD_Outlines root(nullptr, doc->GetRoot());
  COFD_OutlineItem* first = root.AddSubOutlineItem();
  first->SetTitle(L"n1");
  // Placed before "old", so the new entries do not form one run at the end and cannot be removed
  // by cutting the tail.
  COFD_OutlineItem* second = root.InsertSubOutlineItem(0);
  second->SetTitle(L"n2");
  // Items made deeper go with their ancestors only.
  first->AddSubOutlineItem()->SetTitle(L"deep");
  root.AddSubOutlineItem()->SetTitle(L"n3");
  // Removing a new item by hand must also take it off the record of new items, or
  // RemoveNewOutlineItems would meet it again. Its child "deep" goes with it.
  root.RemoveSubOutlineItem(first);
  EXPECT_EQ(Inner(doc.get()),
            "<ofd:OutlineElem Title=\"n2\"/><ofd:OutlineElem Title=\"old\"/><ofd:OutlineElem Title=\"n3\"/>");
  root.RemoveNewOutlineItems();
  EXPECT_EQ(Inner(doc.get()), "<ofd:OutlineElem Title=\"old\"/>");
  EXPECT_EQ(root.GetSubOutlineItem(0)->GetTitle(), L"old");
  EXPECT_EQ(root.GetSubOutlineItemCount(), 1);
}

TEST(Outlines, SetActionsWritesAfterTheEntriesAndNullRemoves) {
  DocPtr doc = ParseOutlines(
      "<ofd:OutlineElem><ofd:Actions><ofd:Action><ofd:URI URI=\"old\"/></ofd:Action></ofd:Actions>"
      "<ofd:OutlineElem Title=\"sub\"/></ofd:OutlineElem>");
  COFD_Outlines root(nullptr, doc->GetRoot());
  COFD_OutlineItem* item = root.GetSubOutlineItem(0);
  // Loading first makes the item hold a list, so SetActions has to replace that list as well as
  // the element.
  ASSERT_NE(item->LoadActions(), nullptr);

  // Nothing here deletes the list or its action: the action is handed to the list, and the list to
  // the item.
  COFD_Actions* actions = new COFD_Actions;
  auto* go = new COFD_ActionGoto;
  go->SetPageID(7);
  actions->AddAction(go);
  item->SetActions(actions);
  EXPECT_EQ(item->LoadActions(), actions);
  EXPECT_EQ(Inner(doc.get()),
            "<ofd:OutlineElem><ofd:OutlineElem Title=\"sub\"/><ofd:Actions><ofd:Action Event=\"DO\"><ofd:Goto>"
            "<ofd:Dest Type=\"XYZ\" PageID=\"7\"/></ofd:Goto></ofd:Action></ofd:Actions></ofd:OutlineElem>");

  // The held list handed in again is written again, not freed.
  go->SetPageID(8);
  item->SetActions(actions);
  EXPECT_NE(Inner(doc.get()).find("PageID=\"8\""), std::string::npos);
  // Writing again replaces the earlier Actions element instead of adding a second one beside it.
  EXPECT_EQ(doc->GetRoot()->GetElement("OutlineElem")->CountElements("Actions"), 1);

  item->SetActions(nullptr);
  EXPECT_EQ(item->LoadActions(), nullptr);
  EXPECT_EQ(Inner(doc.get()), "<ofd:OutlineElem><ofd:OutlineElem Title=\"sub\"/></ofd:OutlineElem>");
}

TEST(Outlines, DeletingTheTreeLeavesTheXml) {
  DocPtr doc = ParseOutlines(kThree);
  const std::string before = Inner(doc.get());
  {
    COFD_Outlines root(nullptr, doc->GetRoot());
    // Makes items on two levels and leaves others unmade, such as A1 and B, so the tree is
    // destroyed with gaps in it.
    root.GetSubOutlineItem(0)->GetSubOutlineItem(1);
    root.GetSubOutlineItem(2);
  }
  EXPECT_EQ(Inner(doc.get()), before);
}
