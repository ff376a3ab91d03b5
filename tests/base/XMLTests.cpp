// The element tree: identity, detached elements, edits, attributes and the
// modified flag.
#include <cfenv>
#include <cfloat>
#include <climits>
#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <functional>
#include <limits>
#include <locale.h>
#include <random>
#include <set>
#include <string>
#include <vector>

#include <gtest/gtest.h>

#include "base/core/CA_TestHooks.h"
#include "XMLTestSupport.h"
#include "ofdkit/base/ICA_StreamReader.h"

using namespace xml_test;

namespace {

// Spelled exactly as the writer spells it, without white space between elements and with childless
// ones closed in place. Several tests rely on Body giving this very text for an unedited parse, so
// a change here must keep to that form.
const char kPage[] =
    "<ofd:Page xmlns:ofd=\"http://www.ofdspec.org/2016\">"
    "<ofd:Area><ofd:PhysicalBox>0 0 210 297</ofd:PhysicalBox></ofd:Area>"
    "<ofd:Content><ofd:Layer ID=\"1\"><ofd:PathObject ID=\"2\" Boundary=\"0 0 10 10\"/>"
    "<ofd:TextObject ID=\"3\"><ofd:TextCode X=\"1\">abc</ofd:TextCode></ofd:TextObject>"
    "</ofd:Layer></ofd:Content></ofd:Page>";

// Lists the node first and then its descendants in document order. It recurses once per level, so
// it does not suit the very deep trees built further down.
void CollectTree(ICA_XMLNode* node, std::vector<ICA_XMLNode*>& out) {
  out.push_back(node);
  for (int i = 0; i < node->CountChildren(); ++i) CollectTree(node->GetChild(i), out);
}

TEST(XMLTree, ElementsKeepTheirAddressAcrossDetachAndReinsert) {
  DocPtr doc = Parse(kPage);
  ASSERT_TRUE(doc);
  ICA_XMLNode* root = doc->GetRoot();
  std::vector<ICA_XMLNode*> before;
  CollectTree(root, before);
  std::set<ICA_XMLNode*> keys(before.begin(), before.end());  // as maps keyed by node hold them

  ICA_XMLNode* layer = root->GetElement("Content")->GetElement("Layer");
  ICA_XMLNode* text = layer->GetElement("TextObject");
  // RemoveChild answers 1 when it took a child out and 0 when it did nothing. The caller need not
  // free the removed element, as the document keeps it.
  ASSERT_EQ(layer->RemoveChild(text), 1);
  EXPECT_EQ(text->GetParent(), nullptr);
  EXPECT_EQ(text->GetXMLDoc(), doc.get());  // parked, still the document's
  EXPECT_EQ(layer->CountChildren(), 1);
  EXPECT_EQ(text->GetAttrInteger("ID"), 3);
  EXPECT_EQ(Str(text->GetElement("TextCode")->GetText()), "abc");

  // New elements never take a parked element's address.
  CCA_XMLFactory factory;
  std::vector<ICA_XMLNode*> fresh;
  for (int i = 0; i < 64; ++i) {
    ICA_XMLNode* node = factory.CreateXMLNode("TextObject");
    ASSERT_TRUE(node);
    // Had the removal freed the element, the allocator could hand its address to one of these new
    // nodes, and a map keyed by node would then confuse the two.
    EXPECT_EQ(keys.count(node), 0u);
    root->AppendChild(node);
    fresh.push_back(node);
  }

  // Puts the parked element back at the front. The children behind it move up by one, which is why
  // Area is found at 1 below.
  ASSERT_EQ(root->InsertChild(0, text), 1);
  EXPECT_EQ(root->GetChild(0), text);
  EXPECT_EQ(text->GetParent(), root);
  EXPECT_EQ(root->GetChildIndex(text), 0);
  EXPECT_EQ(root->GetChildIndex(root->GetElement("Area")), 1);

  // Appending an element that already has a parent takes it out of there first. The layer holds
  // only its PathObject at this point, so the element lands at 1.
  ASSERT_EQ(layer->AppendChild(text), 1);  // moved back, still the same element
  EXPECT_EQ(layer->GetChild(1), text);
  std::vector<ICA_XMLNode*> after;
  CollectTree(root, after);
  // Counting to exactly 1 shows both that no element was lost and that none hangs in two places
  // after the moves.
  for (ICA_XMLNode* node : before) EXPECT_EQ(std::count(after.begin(), after.end(), node), 1);

  // Release of an element of a document parks it rather than freeing it.
  ICA_XMLNode* area = root->GetElement("Area");
  // The pointer stays usable after this call, but only because the element belongs to a document;
  // outside of one, Release frees it.
  area->Release();
  EXPECT_EQ(root->GetElement("Area"), nullptr);
  EXPECT_EQ(area->GetXMLDoc(), doc.get());
  EXPECT_EQ(Str(area->GetChild(0)->GetText()), "0 0 210 297");
  area->Release();  // parked already: nothing more happens
  ASSERT_EQ(root->AppendChild(area), 1);
  EXPECT_EQ(root->GetChild(root->CountChildren() - 1), area);
}

TEST(XMLTree, ElementsMoveBetweenDocumentsAndOutliveTheirSource) {
  DocPtr source = Parse(kPage);
  DocPtr target = Parse("<ofd:Page xmlns:ofd=\"http://www.ofdspec.org/2016\"/>");
  ASSERT_TRUE(source && target);
  ICA_XMLNode* content = source->GetRoot()->GetElement("Content");
  // Taken before the move and in no document, so the copy has to keep what it needs from the
  // source alive by itself.
  ICA_XMLNode* copy = content->Clone();
  ASSERT_TRUE(copy);
  EXPECT_EQ(copy->GetXMLDoc(), nullptr);
  // Appending across documents moves the element itself, so only Area is left under the source's
  // root.
  ASSERT_EQ(target->GetRoot()->AppendChild(content), 1);
  EXPECT_EQ(content->GetXMLDoc(), target.get());
  EXPECT_EQ(source->GetRoot()->CountChildren(), 1);
  source.reset();  // the moved elements and their texts stay valid
  const std::string moved = Body(target.get());
  EXPECT_NE(moved.find("<ofd:TextCode X=\"1\">abc</ofd:TextCode>"), std::string::npos) << moved;
  // The append also hands the clone over: from here the target frees it, and the test must not
  // release it.
  ASSERT_EQ(target->GetRoot()->AppendChild(copy), 1);  // the clone outlived its source too
  EXPECT_EQ(target->GetRoot()->CountElements("Content"), 2);
  EXPECT_EQ(Str(copy->GetElement("Layer")->GetAttrValue("ID")), "1");
}

TEST(XMLTree, InsertRefusesCycles) {
  DocPtr doc = Parse(kPage);
  ASSERT_TRUE(doc);
  ICA_XMLNode* root = doc->GetRoot();
  ICA_XMLNode* layer = root->GetElement("Content")->GetElement("Layer");
  EXPECT_EQ(layer->AppendChild(nullptr), 0);
  EXPECT_EQ(layer->AppendChild(layer), 0);
  // The root stands above the layer, so this would close a circle just as appending the layer to
  // itself would.
  EXPECT_EQ(layer->AppendChild(root), 0);
  EXPECT_EQ(layer->InsertChild(0, root->GetElement("Content")), 0);
  // SetParent returns nothing, so a refusal can be seen only by the parent staying as it was.
  layer->SetParent(layer->GetChild(0));  // below itself: refused
  EXPECT_EQ(layer->GetParent(), root->GetElement("Content"));
  EXPECT_EQ(root->RemoveChild(layer), 0);  // not a direct child
  EXPECT_EQ(root->RemoveChild(99), 0);
  doc->SetModified(0);
  // A refused call must leave no trace, not even a changed order, so the text has to match the
  // page byte for byte.
  EXPECT_EQ(Body(doc.get()), std::string(kPage));
}

TEST(XMLTree, InsertPositions) {
  CCA_XMLFactory factory;
  NodePtr parent(factory.CreateXMLNode("p"));
  const char* names[] = {"a", "b", "c", "d", "e"};
  ASSERT_EQ(parent->InsertChild(0, factory.CreateXMLNode(names[1])), 1);   // b
  ASSERT_EQ(parent->InsertChild(0, factory.CreateXMLNode(names[0])), 1);   // a b
  // An index of -1 appends, as one past the end does.
  ASSERT_EQ(parent->InsertChild(-1, factory.CreateXMLNode(names[3])), 1);  // a b d
  // The new element goes in front of the one now at the index: d moves from 2 to 3.
  ASSERT_EQ(parent->InsertChild(2, factory.CreateXMLNode(names[2])), 1);   // a b c d
  ASSERT_EQ(parent->InsertChild(99, factory.CreateXMLNode(names[4])), 1);  // past the end appends
  ASSERT_EQ(parent->CountChildren(), 5);
  for (int i = 0; i < 5; ++i) {
    EXPECT_EQ(Str(parent->GetChild(i)->GetTag()), names[i]);
    EXPECT_EQ(parent->GetChildIndex(parent->GetChild(i)), i);
  }
  // Moving a child within its parent.
  ICA_XMLNode* a = parent->GetChild(0);
  // The element leaves its old place before it is added, so five children remain, in the order b c
  // d e a, and a stands at 4.
  ASSERT_EQ(parent->AppendChild(a), 1);
  EXPECT_EQ(parent->GetChildIndex(a), 4);
  EXPECT_EQ(Str(parent->GetChild(0)->GetTag()), "b");
  // Taking c out moves the later children down by one, and the index of a has to follow from 4 to
  // 3.
  ASSERT_EQ(parent->RemoveChild(1), 1);  // c
  EXPECT_EQ(Str(parent->GetChild(1)->GetTag()), "d");
  EXPECT_EQ(parent->GetChildIndex(a), 3);
}

// Room reserved among the children makes that many inserts work without
// memory, into a document's tree as into a detached element.
TEST(XMLTree, ReservedChildrenNeedNoMemory) {
  CCA_XMLFactory factory;
  DocPtr doc = Parse(kPage);
  ASSERT_NE(doc, nullptr);
  ICA_XMLNode* root = doc->GetRoot();
  NodePtr detached(factory.CreateXMLNode("p"));
  std::vector<NodePtr> fresh;
  // Creating an element needs memory too, so the nodes have to exist before allocations are cut
  // off.
  for (int i = 0; i < 40; ++i) fresh.emplace_back(factory.CreateXMLNode("n"));
  ASSERT_EQ(root->ReserveChildren(20), 1);
  ASSERT_EQ(detached->ReserveChildren(20), 1);
  // A negative count is refused.
  EXPECT_EQ(root->ReserveChildren(-1), 0);
  {
    // With a budget of 0 not even one allocation succeeds, so each insert below depends on the
    // room reserved above.
    CA_ScopedAllocationFailure noMemory(0);
    for (int i = 0; i < 20; ++i) {
      // The pointer's release gives the node up to the tree, which owns it from then on.
      ASSERT_EQ(root->InsertChild(1, fresh[i].release()), 1) << i;
      ASSERT_EQ(detached->AppendChild(fresh[20 + i].release()), 1) << i;
    }
  }
  // The page's own Area and Content plus the 20 new elements. Each insert at 1 pushed Content one
  // place further, from 1 to 21.
  EXPECT_EQ(root->CountChildren(), 22);
  EXPECT_EQ(Str(root->GetChild(21)->GetTag()), "Content");
  EXPECT_EQ(detached->CountChildren(), 20);
}

TEST(XMLTree, DetachedElementsJoinTheDocumentTheyAreAppendedTo) {
  CCA_XMLFactory factory;
  DocPtr doc = Parse("<ofd:Res xmlns:ofd=\"http://www.ofdspec.org/2016\"/>");
  ASSERT_TRUE(doc);
  // Held by a plain pointer, because the document takes it over when it is appended below.
  ICA_XMLNode* fonts = factory.CreateXMLNode("Fonts");
  ASSERT_TRUE(fonts);
  EXPECT_EQ(fonts->GetXMLDoc(), nullptr);
  ICA_XMLNode* font = factory.CreateXMLNode("Font");
  font->SetAttrInteger("ID", 7);  // filled before it is appended
  ASSERT_EQ(fonts->AppendChild(font), 1);
  EXPECT_EQ(font->GetXMLDoc(), nullptr);
  doc->SetModified(0);
  // One append brings the whole subtree in, so the font inside now answers with the document as
  // well.
  ASSERT_EQ(doc->GetRoot()->AppendChild(fonts), 1);
  EXPECT_TRUE(doc->IsModified());
  EXPECT_EQ(font->GetXMLDoc(), doc.get());
  font->SetAttrValue("FontName", "Song");  // and filled after
  // The new elements were created without a prefix and are written with the "ofd:" of the parent
  // they were put under.
  EXPECT_EQ(Body(doc.get()),
            "<ofd:Res xmlns:ofd=\"http://www.ofdspec.org/2016\"><ofd:Fonts><ofd:Font ID=\"7\" FontName=\"Song\"/>"
            "</ofd:Fonts></ofd:Res>");

  // A detached tree is freed with its top; elements removed from it are kept
  // with it until then (the leak checker sees the rest).
  ICA_XMLNode* top = factory.CreateXMLNode("Top");
  ICA_XMLNode* child = factory.CreateXMLNode("Child");
  top->AppendChild(child);
  child->AppendChild(factory.CreateXMLNode("Grandchild"));
  // Outside a document the removed child stays with the top of its old tree. The pointer is good
  // until that top is released, and the test must not free the child itself.
  ASSERT_EQ(top->RemoveChild(child), 1);
  EXPECT_EQ(child->GetParent(), nullptr);
  EXPECT_EQ(top->CountChildren(), 0);
  ASSERT_EQ(top->AppendChild(child), 1);  // still usable
  // The child and its grandchild are out of the tree again but still freed with the top.
  top->RemoveAllChildren();
  ICA_XMLNode* single = factory.CreateXMLNode("Single");
  top->AppendChild(single);
  // Frees the element and takes it out of its parent, so the pointer must not be used after this.
  // The same call on an element of a document would only park it.
  single->Release();  // in no document: freed now
  EXPECT_EQ(top->CountChildren(), 0);
  top->Release();
}

TEST(XMLTree, SetParentWithoutAppending) {
  CCA_XMLFactory factory;
  DocPtr doc = Parse("<x:Res xmlns:x=\"urn:res\"><x:ColorSpaces/></x:Res>");
  ASSERT_TRUE(doc);
  ICA_XMLNode* spaces = doc->GetRoot()->GetChild(0);
  ICA_XMLNode* runtime = factory.CreateXMLNode("ColorSpace");
  runtime->SetAttrInteger("ID", 1000001);
  // Ties the element to the parent and its document, while the parent's list of children stays
  // unchanged.
  runtime->SetParent(spaces);
  // A parent, a document and namespaces, but no place among the children.
  EXPECT_EQ(runtime->GetParent(), spaces);
  EXPECT_EQ(spaces->CountChildren(), 0);
  EXPECT_EQ(spaces->GetChildIndex(runtime), -1);
  EXPECT_EQ(runtime->GetXMLDoc(), doc.get());
  // The element was created without a prefix, so both the prefix and the namespace come from the
  // parent.
  EXPECT_EQ(Str(runtime->GetPrefix()), "x");
  EXPECT_EQ(Str(runtime->GetNamespaceURI()), "urn:res");
  // The writer follows the lists of children, so an element that only has a parent does not
  // appear.
  EXPECT_EQ(Body(doc.get()), "<x:Res xmlns:x=\"urn:res\"><x:ColorSpaces/></x:Res>");

  // Given a parent first and appended after, as the content writer does.
  ICA_XMLNode* written = factory.CreateXMLNode("ColorSpace");
  written->SetParent(spaces);
  // Naming this parent beforehand does not make the append a mere repeat: it is what gives the
  // element a place. That place is 0, since the runtime element above takes up none.
  ASSERT_EQ(spaces->AppendChild(written), 1);
  written->SetAttrValue("Type", "RGB");
  EXPECT_EQ(spaces->GetChildIndex(written), 0);
  EXPECT_EQ(Body(doc.get()),
            "<x:Res xmlns:x=\"urn:res\"><x:ColorSpaces><x:ColorSpace Type=\"RGB\"/></x:ColorSpaces></x:Res>");

  // The same under a detached parent: freed with that parent's tree.
  ICA_XMLNode* top = factory.CreateXMLNode("Top");
  ICA_XMLNode* side = factory.CreateXMLNode("Side");
  side->SetParent(top);
  EXPECT_EQ(side->GetParent(), top);
  // The side element is in no list of children, yet it has to follow its parent into the document,
  // or nothing would free it there.
  ASSERT_EQ(doc->GetRoot()->AppendChild(top), 1);
  EXPECT_EQ(side->GetXMLDoc(), doc.get());
  side->SetParent(nullptr);  // out again: parked with the document
  EXPECT_EQ(side->GetParent(), nullptr);
  EXPECT_EQ(side->GetXMLDoc(), doc.get());
  // The runtime element stays alive and is freed with the document.
}

TEST(XMLTree, SetRootParksTheOldRoot) {
  CCA_XMLFactory factory;
  DocPtr doc(factory.CreateXMLDoc());
  ASSERT_TRUE(doc);
  EXPECT_EQ(doc->GetRoot(), nullptr);
  // Creating a document is no edit; setting its root is.
  EXPECT_FALSE(doc->IsModified());
  EXPECT_EQ(Write(doc.get()), "<failed>");  // nothing to write without a root
  ICA_XMLNode* first = factory.CreateXMLNode("Document", kOFD, "ofd");
  doc->SetRoot(first);
  EXPECT_TRUE(doc->IsModified());
  EXPECT_EQ(first->GetXMLDoc(), doc.get());
  ICA_XMLNode* second = factory.CreateXMLNode("Document", kOFD, "ofd");
  // The first root already belongs to the document, so this child joins it too and is parked along
  // with its parent by the next SetRoot.
  first->AppendChild(factory.CreateXMLNode("CommonData"));
  doc->SetRoot(second);
  EXPECT_EQ(doc->GetRoot(), second);
  EXPECT_EQ(first->GetXMLDoc(), doc.get());  // parked
  EXPECT_EQ(first->GetChild(0)->GetXMLDoc(), doc.get());
  // An element of the tree can become the root.
  second->AppendChild(factory.CreateXMLNode("Inner"));
  ICA_XMLNode* inner = second->GetChild(0);
  // The element is taken out of its parent before it becomes the root. The old root is parked
  // rather than freed, which is what allows it to be asked for its children below.
  doc->SetRoot(inner);
  EXPECT_EQ(doc->GetRoot(), inner);
  EXPECT_EQ(inner->GetParent(), nullptr);
  EXPECT_EQ(second->CountChildren(), 0);
}

TEST(XMLTree, CloneIsDeepAndDetached) {
  DocPtr doc = Parse(kPage);
  ASSERT_TRUE(doc);
  ICA_XMLNode* layer = doc->GetRoot()->GetElement("Content")->GetElement("Layer");
  layer->GetChild(0)->SetAttrValue("Edited", "yes");  // owned texts are copied, parsed ones shared
  NodePtr copy(layer->Clone());
  ASSERT_TRUE(copy);
  EXPECT_EQ(copy->GetXMLDoc(), nullptr);
  EXPECT_EQ(copy->GetParent(), nullptr);
  EXPECT_EQ(Str(copy->GetQualifiedName()), "ofd:Layer");
  ASSERT_EQ(copy->CountChildren(), 2);
  // The children must be new elements too; a clone that shared them would pass edits on to the
  // source.
  EXPECT_NE(copy->GetChild(0), layer->GetChild(0));
  EXPECT_EQ(Str(copy->GetChild(0)->GetAttrValue("Edited")), "yes");
  EXPECT_EQ(Str(copy->GetChild(1)->GetChild(0)->GetText()), "abc");
  EXPECT_EQ(copy->GetChild(1)->GetChildIndex(copy->GetChild(1)->GetChild(0)), 0);
  doc->SetModified(0);
  // Neither the source's text nor its modified flag may react to an edit of the clone.
  copy->GetChild(1)->GetChild(0)->SetText("changed");
  EXPECT_FALSE(doc->IsModified());
  EXPECT_EQ(Str(layer->GetChild(1)->GetChild(0)->GetText()), "abc");
  doc.reset();
  // This value came from the parse and is shared with the source, so the clone has to keep the
  // parsed bytes alive after the document is gone.
  EXPECT_EQ(Str(copy->GetChild(0)->GetAttrValue("Boundary")), "0 0 10 10");
}

// Each holder releases once; the document and its elements live until the
// last one does.
TEST(XMLTree, EveryHolderOfADocumentReleasesIt) {
  DocPtr doc = Parse(kPage);
  ASSERT_TRUE(doc);
  ICA_XMLNode* text = doc->GetRoot()->GetElement("Content")->GetElement("Layer")->GetElement("TextObject");
  // With the reference DocPtr already has, the two calls make three, and the three Release calls
  // below use them up.
  doc->Retain();
  doc->Retain();
  // The lower-case release only takes the pointer out of DocPtr and drops no reference; the
  // upper-case Release does that.
  ICA_XMLDoc* held = doc.release();
  held->Release();
  held->Release();
  EXPECT_EQ(Str(text->GetElement("TextCode")->GetText()), "abc");
  EXPECT_EQ(text->GetXMLDoc(), held);
  // The last reference: the document and its elements end here, so neither pointer may be used any
  // more.
  held->Release();
}

TEST(XMLTree, DeepTreesBuiltByEditsAreWrittenAndFreed) {
  // Far deeper than any parse may go: walks and frees must not recurse.
  // Built from the bottom up, so each append stays cheap.
  CCA_XMLFactory factory;
  const int depth = 300000;
  ICA_XMLNode* top = factory.CreateXMLNode("e");
  for (int i = 1; i < depth; ++i) {
    ICA_XMLNode* parent = factory.CreateXMLNode("e");
    ASSERT_EQ(parent->AppendChild(top), 1);
    top = parent;
  }
  DocPtr doc(factory.CreateXMLDoc());
  doc->SetRoot(top);
  std::string text = Body(doc.get());
  // An element with a child takes 7 characters, "<e>" and "</e>", and the innermost one is written
  // as "<e/>", 3 fewer. For a depth of 2, "<e><e/></e>" has 2 * 7 - 3 = 11.
  EXPECT_EQ(text.size(), (size_t)depth * 7 - 3);
  // Cloning has to get through the same depth as writing and freeing.
  NodePtr copy(top->Clone());
  ASSERT_TRUE(copy);
}

// Random edits across documents and detached trees, with the tree kept
// consistent after each; the sanitizers check that nothing is freed early or
// leaked when everything is released at the end.
TEST(XMLTree, RandomEditsKeepTheTreeConsistent) {
  CCA_XMLFactory factory;
  // The fixed seed gives the same edits on each run, so a failure can be repeated.
  std::mt19937 random(2024);
  DocPtr anchorDoc = Parse("<ofd:Anchor xmlns:ofd=\"http://www.ofdspec.org/2016\"/>");
  DocPtr docs[] = {Parse(kPage), Parse("<r><a/><b/></r>")};
  ICA_XMLNode* anchor = anchorDoc->GetRoot();
  std::vector<ICA_XMLNode*> nodes;
  for (DocPtr& doc : docs) CollectTree(doc->GetRoot(), nodes);
  // Draws from the nodes gathered so far, wherever they hang now, and may give the same one twice.
  // Nothing is ever taken off the list, so no step may free a listed node.
  auto pick = [&]() { return nodes[random() % nodes.size()]; };
  for (int step = 0; step < 20000; ++step) {
    ICA_XMLNode* a = pick();
    ICA_XMLNode* b = pick();
    switch (random() % 11) {
      case 0: nodes.push_back(factory.CreateXMLNode(random() % 2 ? "n" : "p:n")); break;
      // Appending a node to itself or below its own descendant comes up here by chance. The result
      // is ignored, since a refusal is as good as a move as long as the tree stays consistent.
      case 1: a->AppendChild(b); break;
      // The index runs from -1, which appends, to 2, which may lie past the end.
      case 2: a->InsertChild((int)(random() % 4) - 1, b); break;
      case 3: a->RemoveChild(b); break;
      case 4: a->RemoveChild((int)(random() % 3)); break;
      // One time in four the parent is taken away instead.
      case 5: a->SetParent(random() % 4 ? b : nullptr); break;
      case 6:
        if (a->GetXMLDoc()) a->Release();  // parks; elsewhere it would free
        break;
      // The node may come from the other document, from a detached tree or from below the current
      // root.
      case 7: docs[random() % 2]->SetRoot(a); break;
      case 8:
        // Rare, because a clone copies a whole subtree. Only its top goes on the list; the
        // elements below come along with it.
        if (random() % 8 == 0) nodes.push_back(a->Clone());
        break;
      case 9: a->SetAttrInteger("k", step); break;
      case 10:
        if (random() % 16 == 0) a->RemoveAllChildren();
        break;
    }
    // Over the 20000 steps this makes 200 rounds of checks.
    if (step % 100 != 0) continue;
    for (ICA_XMLNode* node : nodes) {
      for (int i = 0; i < node->CountChildren(); ++i) {
        ICA_XMLNode* child = node->GetChild(i);
        // A child must name its parent, stand at the index it is found under and share the
        // parent's document. A move that updates only some of these shows up here.
        ASSERT_EQ(child->GetParent(), node);
        ASSERT_EQ(node->GetChildIndex(child), i);
        ASSERT_EQ(child->GetXMLDoc(), node->GetXMLDoc());
      }
    }
    for (DocPtr& doc : docs) {
      // A document loses its root when that element is moved under another one or made the root of
      // the other document.
      if (!doc->GetRoot()) continue;
      ASSERT_TRUE(Parse(Write(doc.get())));
    }
  }
  int inDocuments = 0;
  for (ICA_XMLNode* node : nodes) inDocuments += node->GetXMLDoc() != nullptr;
  // Both bounds guard the test itself: the edits must leave many nodes inside documents and at
  // least one outside, or one of the two cases was hardly tried.
  EXPECT_GT(inDocuments, 100);
  EXPECT_LT(inDocuments, (int)nodes.size());
  // Whatever is in no document goes under the anchor, so the documents free it all.
  for (ICA_XMLNode* node : nodes) {
    // Asked again for each node, because an earlier append may have brought this one in together
    // with its parent.
    if (node->GetXMLDoc()) continue;
    ASSERT_EQ(anchor->AppendChild(node), 1);
  }
}

TEST(XMLTree, NamesCanBeChanged) {
  DocPtr doc = Parse("<ofd:Page xmlns:ofd=\"u\"><ofd:Area/></ofd:Page>");
  ICA_XMLNode* area = doc->GetRoot()->GetChild(0);
  // A tag without a colon replaces the local name only, so the prefix stays; "q:Named" below
  // replaces both.
  area->SetTag("Region");
  EXPECT_EQ(Str(area->GetQualifiedName()), "ofd:Region");
  // Also adds a declaration of the prefix to the element, as the text at the end shows.
  area->SetNamespace("p", "urn:p");
  EXPECT_EQ(Str(area->GetQualifiedName()), "p:Region");
  EXPECT_EQ(Str(area->GetNamespaceURI()), "urn:p");
  // Takes the prefix away but leaves the earlier declaration in place.
  area->SetNamespace("", nullptr);
  EXPECT_EQ(Str(area->GetQualifiedName()), "Region");
  area->SetTag("q:Named");
  EXPECT_EQ(Str(area->GetPrefix()), "q");
  EXPECT_EQ(Str(area->GetTag()), "Named");
  // The unused xmlns:p is still there, and the prefix q, which has no declaration anywhere, is
  // written as it stands.
  EXPECT_EQ(Body(doc.get()), "<ofd:Page xmlns:ofd=\"u\"><q:Named xmlns:p=\"urn:p\"/></ofd:Page>");
}

TEST(XMLAttributes, OrderEnumerationAndRemoval) {
  DocPtr doc = Parse("<e b=\"2\" a=\"1\" c=\"3\" ofd:x=\"4\"/>");
  ASSERT_TRUE(doc);
  ICA_XMLNode* e = doc->GetRoot();
  ASSERT_EQ(e->CountAttrs(), 4);
  const char* names[] = {"b", "a", "c", "ofd:x"};
  const char* values[] = {"2", "1", "3", "4"};
  for (int i = 0; i < 4; ++i) {
    EXPECT_EQ(Str(e->GetAttrName(i)), names[i]);
    EXPECT_EQ(Str(e->GetAttrValueAt(i)), values[i]);
  }
  // An index past the end gives an empty name instead of failing.
  EXPECT_EQ(Str(e->GetAttrName(4)), "");
  EXPECT_TRUE(e->HasAttr("ofd:x"));
  EXPECT_FALSE(e->HasAttr("x"));  // attributes match by their full name
  // FindAttr tells a missing attribute, which is null, from an empty one; GetAttrValue needs a
  // default for that.
  EXPECT_STREQ(e->FindAttr("a"), "1");
  EXPECT_EQ(e->FindAttr("z"), nullptr);
  EXPECT_EQ(Str(e->GetAttrValue("z", "fallback")), "fallback");
  EXPECT_EQ(e->GetAttrValueW("z", L"wide"), CCA_WString(L"wide"));

  e->SetAttrValue("a", "one");  // replaced in place
  e->SetAttrValue("d", "4");    // added at the end
  EXPECT_EQ(e->RemoveAttr("b"), 1);
  EXPECT_EQ(e->RemoveAttr("b"), 0);
  // The input uses the prefix ofd without declaring it, and the writer puts the declaration in
  // front. Of the rest, a keeps its place with a new value, b is gone and d comes last.
  EXPECT_EQ(Body(doc.get()), "<e xmlns:ofd=\"http://www.ofdspec.org/2016\" a=\"one\" c=\"3\" ofd:x=\"4\" d=\"4\"/>");
  for (int i = 0; i < 40; ++i) e->SetAttrInteger(("n" + std::to_string(i)).c_str(), i);
  // The four attributes a, c, ofd:x and d plus 40 new ones. The declaration seen in the written
  // text is not among them, so writing did not add it to the element.
  EXPECT_EQ(e->CountAttrs(), 44);
  EXPECT_EQ(e->GetAttrInteger("n39"), 39);
  EXPECT_EQ(Str(e->GetAttrName(3)), "d");
}

TEST(XMLAttributes, TypedGetters) {
  DocPtr doc = Parse(
      "<e i=\"42\" neg=\" -7\" big=\"4294967295\" max=\"9223372036854775807\" over=\"99999999999999999999\""
      " under=\"-99999999999999999999\" junk=\"12px\" word=\"abc\" empty=\"\" f=\"1.5\" exp=\"2.5e3\""
      " t1=\"true\" t2=\"TRUE\" t3=\"1\" f1=\"false\" f2=\"False\" f3=\"0\" yes=\"yes\" wide=\"\xE4\xB8\xAD\"/>");
  ASSERT_TRUE(doc);
  ICA_XMLNode* e = doc->GetRoot();
  EXPECT_EQ(e->GetAttrInteger("i"), 42);
  EXPECT_EQ(e->GetAttrInteger("neg"), -7);
  // The value does not fit an int and arrives there as -1, but the cast brings all 32 bits back.
  EXPECT_EQ((unsigned)e->GetAttrInteger("big"), 4294967295u);  // an unsigned ID through the int
  EXPECT_EQ(e->GetAttrInteger64("big"), 4294967295LL);
  EXPECT_EQ(e->GetAttrInteger64("max"), INT64_MAX);
  // Values beyond 64 bits stop at the nearest limit; they do not wrap or fall back to the default.
  EXPECT_EQ(e->GetAttrInteger64("over"), INT64_MAX);
  EXPECT_EQ(e->GetAttrInteger64("under"), INT64_MIN);
  // Reading stops at the first character that is no digit. Only a text that does not start with a
  // number, such as "abc" or an empty one, gives the default.
  EXPECT_EQ(e->GetAttrInteger("junk"), 12);
  EXPECT_EQ(e->GetAttrInteger("word", -1), -1);
  EXPECT_EQ(e->GetAttrInteger("empty", -1), -1);
  EXPECT_EQ(e->GetAttrInteger("missing", 5), 5);
  EXPECT_EQ(e->GetAttrFloat("f"), 1.5f);
  EXPECT_EQ(e->GetAttrDouble("exp"), 2500.0);
  EXPECT_EQ(e->GetAttrFloat("word", 9.f), 9.f);
  EXPECT_EQ(e->GetAttrDouble("missing", 0.25), 0.25);
  // The words count in any of the spellings tried here, and so do 1 and 0.
  for (const char* name : {"t1", "t2", "t3"}) EXPECT_TRUE(e->GetAttrBoolean(name, false)) << name;
  for (const char* name : {"f1", "f2", "f3"}) EXPECT_FALSE(e->GetAttrBoolean(name, true)) << name;
  // An unknown word is neither true nor false, so the caller's default comes back, whichever it
  // is.
  EXPECT_TRUE(e->GetAttrBoolean("yes", true));
  EXPECT_FALSE(e->GetAttrBoolean("yes", false));
  EXPECT_TRUE(e->GetAttrBoolean("missing", true));
  EXPECT_EQ(e->GetAttrValueW("wide"), CCA_WString(L"\x4E2D"));
}

TEST(XMLAttributes, TypedSetters) {
  CCA_XMLFactory factory;
  NodePtr e(factory.CreateXMLNode("e"));
  e->SetAttrInteger("id", 4294967295LL);
  e->SetAttrInteger("min", INT64_MIN);
  e->SetAttrInteger("max", INT64_MAX);
  e->SetAttrBoolean("on", true);
  e->SetAttrBoolean("off", false);
  // The second character lies beyond the 16-bit range and becomes four bytes of UTF-8.
  e->SetAttrValueW("w", L"\x4E2D\x0001F600");
  // A null value makes an empty attribute, which then exists and hides the getter's default. A
  // null or empty name, as in the two calls after this, adds nothing.
  e->SetAttrValue("null", nullptr);
  e->SetAttrValue(nullptr, "ignored");
  e->SetAttrValue("", "ignored");
  EXPECT_EQ(Str(e->GetAttrValue("id")), "4294967295");
  EXPECT_EQ(Str(e->GetAttrValue("min")), "-9223372036854775808");
  EXPECT_EQ(e->GetAttrInteger64("min"), INT64_MIN);
  EXPECT_EQ(e->GetAttrInteger64("max"), INT64_MAX);
  EXPECT_EQ(Str(e->GetAttrValue("on")), "true");
  EXPECT_EQ(Str(e->GetAttrValue("off")), "false");
  EXPECT_EQ(Str(e->GetAttrValue("w")), "\xE4\xB8\xAD\xF0\x9F\x98\x80");
  EXPECT_TRUE(e->HasAttr("null"));
  EXPECT_EQ(Str(e->GetAttrValue("null", "x")), "");
  // The five numbers and booleans, w and null.
  EXPECT_EQ(e->CountAttrs(), 7);
}

// The fewest significant digits of any "%.Ng" text that reads back as `value`.
int ShortestDigits(float value) {
  // Nine significant digits tell any two floats apart, so a finite value returns from inside the
  // loop. For 0.1f the first round is enough, as "0.1" reads back exactly.
  for (int digits = 1; digits <= 9; ++digits) {
    char text[64];
    std::snprintf(text, sizeof text, "%.*g", digits, (double)value);
    if (std::strtof(text, nullptr) == value) return digits;
  }
  return 9;
}

// Counts from the first to the last digit that is not zero, ignoring sign and point. "0.0120"
// gives 2 and "100" gives 1, so zeros that only hold the place do not count against the writer;
// zero itself gives 0.
int SignificantDigits(const std::string& text) {
  std::string digits;
  for (char c : text)
    if (c >= '0' && c <= '9') digits += c;
  size_t first = digits.find_first_not_of('0');
  if (first == std::string::npos) return 0;
  size_t last = digits.find_last_not_of('0');
  return (int)(last - first + 1);
}

TEST(XMLAttributes, SetAttrFloatWritesTheShortestExactText) {
  CCA_XMLFactory factory;
  NodePtr e(factory.CreateXMLNode("e"));
  // Negative zero loses its sign, and very large or small values are padded with zeros instead of
  // taking an exponent: 1e-7f becomes "0.0000001".
  const struct {
    float value;
    const char* text;
  } cases[] = {
      {0.f, "0"},          {-0.f, "0"},       {1.f, "1"},           {-2.f, "-2"},
      {0.1f, "0.1"},       {1.5f, "1.5"},     {100.f, "100"},       {210.f, "210"},
      {0.353f, "0.353"},   {25.4f, "25.4"},   {1e-7f, "0.0000001"}, {3.14159274f, "3.1415927"},
      {16777216.f, "16777216"}, {123456.79f, "123456.79"}, {1e10f, "10000000000"},
      {-9.722466e27f, "-9722466000000000000000000000"}, {1.17549435e-38f, "0.000000000000000000000000000000000000011754944"},
  };
  for (const auto& c : cases) {
    e->SetAttrFloat("v", c.value);
    EXPECT_EQ(Str(e->GetAttrValue("v")), c.text) << c.value;
  }
  std::mt19937 random(12345);
  for (int i = 0; i < 20000; ++i) {
    // Random bits rather than random numbers, so that very small and very large exponents come up
    // as often as ordinary ones.
    uint32_t bits = (uint32_t)random();
    float value;
    std::memcpy(&value, &bits, sizeof value);
    // NaN, infinity and zero are skipped, as they do not follow the rule tested here; they have
    // expected texts of their own.
    if (!std::isfinite(value) || value == 0) continue;
    e->SetAttrFloat("v", value);
    std::string text = Str(e->GetAttrValue("v"));
    ASSERT_EQ(e->GetAttrFloat("v"), value) << text;
    ASSERT_EQ(text.find_first_of("eE"), std::string::npos) << text;
    // At most, not exactly: printf rounds to the nearest text of each length, while another text
    // just as short or shorter may also read back as the value.
    ASSERT_LE(SignificantDigits(text), ShortestDigits(value)) << text;
  }
}

// GetAttrFloat reads every text as strtof does in the "C" locale, to the last
// bit and the default for no number, whether it takes its short path or not:
// plain decimals around the limits of that path (2^24 digits, ten after the
// point), blanks, signs, exponents, hexadecimal, words, and junk after them,
// also when rounding away from nearest.
TEST(XMLAttributes, GetAttrFloatReadsAsStrtof) {
  std::vector<std::string> texts = {"0",        "-0",       "+0.",      ".5",       "5.",        ".",
                                    "-.",       "16777216", "16777217", "1677721.6", "0.0000000001",
                                    "0.00000000001", "0x10", "-0x1p3", "00x5",  "1e3",       "1E-3",
                                    "2.5e",     "inf",      "-nan",     "infinity", "  \t\n 7.25", "\v-1.5",
                                    "3.4028235e38", "12px", "1.5.5",    "",         " ",         "-"};
  std::mt19937 random(2404);
  // The characters that end a plain decimal or turn it into something else. The terminating NUL is
  // part of sizeof, hence the - 1 where one is picked.
  const char kTails[] = "0123456789.eExX -+p";
  for (int i = 0; i < 100000; ++i) {
    std::string text = random() % 5 ? "" : " ";
    text += "-+"[random() % 2];
    // Takes back the sign just added in one case out of three; the blank before it is not touched.
    if (random() % 3 == 0) text.pop_back();
    size_t digits = random() % 11;
    for (size_t k = 0; k < digits; ++k) text += char('0' + random() % 10);
    if (random() % 2) {
      text += '.';
      // Up to 11 places, one more than the short path takes, so texts fall on both sides of that
      // limit.
      size_t fraction = random() % 12;
      for (size_t k = 0; k < fraction; ++k) text += char('0' + random() % 10);
    }
    if (random() % 6 == 0) text += kTails[random() % (sizeof kTails - 1)];
    // A digit after the tail can complete it, so that "12e" becomes "12e5".
    if (random() % 10 == 0) text += char('0' + random() % 10);
    texts.push_back(text);
  }
  CCA_XMLFactory factory;
  NodePtr e(factory.CreateXMLNode("e"));
  // Keeps the expected values independent of the locale the tests run in, where the decimal point
  // may be a comma.
  locale_t c = newlocale(LC_ALL_MASK, "C", nullptr);
  ASSERT_NE(c, (locale_t)nullptr);
  for (int mode : {FE_TONEAREST, FE_UPWARD, FE_TOWARDZERO}) {
    ASSERT_EQ(std::fesetround(mode), 0);
    for (const std::string& text : texts) {
      e->SetAttrValue("v", text.c_str());
      char* end = nullptr;
      float expected = strtof_l(text.c_str(), &end, c);
      // strtof read nothing, so the default passed to GetAttrFloat below is expected. It has to be
      // the same number in both places.
      if (end == text.c_str()) expected = -42.f;
      float value = e->GetAttrFloat("v", -42.f);
      // Compares the bits, because == would take -0 for 0 and would not accept a NaN as equal to
      // itself.
      ASSERT_EQ(std::memcmp(&value, &expected, sizeof value), 0)
          << "\"" << text << "\" gives " << value << " for " << expected << " in mode " << mode;
    }
  }
  // The rounding mode belongs to the thread, so it would otherwise carry over into the tests that
  // follow.
  std::fesetround(FE_TONEAREST);
  freelocale(c);
}

TEST(XMLAttributes, SetAttrFloatWritesNonFiniteValuesAsNumbers) {
  // Other readers reject "nan" and "inf"; the texts written instead are those
  // the number readers give for out-of-range text.
  CCA_XMLFactory factory;
  NodePtr e(factory.CreateXMLNode("e"));
  // NaN of either sign becomes 0, and infinity becomes the largest finite float with its sign
  // kept.
  const struct {
    float value;
    const char* text;
    float readBack;
  } cases[] = {
      {std::numeric_limits<float>::quiet_NaN(), "0", 0},
      {-std::numeric_limits<float>::quiet_NaN(), "0", 0},
      {std::numeric_limits<float>::infinity(), "340282350000000000000000000000000000000", FLT_MAX},
      {-std::numeric_limits<float>::infinity(), "-340282350000000000000000000000000000000", -FLT_MAX},
  };
  for (const auto& c : cases) {
    e->SetAttrFloat("v", c.value);
    EXPECT_EQ(Str(e->GetAttrValue("v")), c.text) << c.value;
    // The default is 1, so a result of 0 was really read from the text.
    EXPECT_EQ(e->GetAttrFloat("v", 1), c.readBack) << c.value;
  }
}

// Edits, each on a fresh parse of the page.
struct Edit {
  const char* name;
  std::function<void(ICA_XMLDoc*)> apply;
};

// Looks the layer up afresh in each call, as an edit may have moved things. It works only while
// the path Content, Layer exists, since a missing step would be a null pointer.
ICA_XMLNode* LayerOf(ICA_XMLDoc* doc) { return doc->GetRoot()->GetElement("Content")->GetElement("Layer"); }

TEST(XMLModified, EveryKindOfEditMarksTheDocument) {
  CCA_XMLFactory factory;
  // Entries that create an element capture the factory by reference, and the document takes the
  // new element over. Each entry has to change the written text as well, because the loop checks
  // that too.
  const Edit edits[] = {
      {"SetAttrValue", [](ICA_XMLDoc* d) { LayerOf(d)->SetAttrValue("ID", "9"); }},
      {"SetAttrValue new", [](ICA_XMLDoc* d) { d->GetRoot()->SetAttrValue("New", "1"); }},
      {"SetAttrValueW", [](ICA_XMLDoc* d) { LayerOf(d)->SetAttrValueW("Name", L"n"); }},
      {"SetAttrInteger", [](ICA_XMLDoc* d) { LayerOf(d)->SetAttrInteger("ID", 9); }},
      {"SetAttrFloat", [](ICA_XMLDoc* d) { LayerOf(d)->SetAttrFloat("Alpha", 0.5f); }},
      {"SetAttrBoolean", [](ICA_XMLDoc* d) { LayerOf(d)->SetAttrBoolean("Visible", false); }},
      {"RemoveAttr", [](ICA_XMLDoc* d) { LayerOf(d)->RemoveAttr("ID"); }},
      {"SetText", [](ICA_XMLDoc* d) { d->GetRoot()->GetElement("Area")->GetChild(0)->SetText("0 0 1 1"); }},
      {"SetTextW", [](ICA_XMLDoc* d) { LayerOf(d)->GetChild(1)->GetChild(0)->SetTextW(L"x"); }},
      {"SetTag", [](ICA_XMLDoc* d) { LayerOf(d)->SetTag("Layer2"); }},
      {"SetNamespace", [](ICA_XMLDoc* d) { LayerOf(d)->SetNamespace("x", "urn:x"); }},
      {"SetNodeType", [](ICA_XMLDoc* d) { LayerOf(d)->GetChild(1)->GetChild(0)->SetNodeType(CA_XMLNODE_CDATA); }},
      {"AppendChild", [&](ICA_XMLDoc* d) { LayerOf(d)->AppendChild(factory.CreateXMLNode("PathObject")); }},
      {"InsertChild", [&](ICA_XMLDoc* d) { LayerOf(d)->InsertChild(0, factory.CreateXMLNode("PathObject")); }},
      {"move within", [](ICA_XMLDoc* d) { LayerOf(d)->AppendChild(LayerOf(d)->GetChild(0)); }},
      {"RemoveChild", [](ICA_XMLDoc* d) { LayerOf(d)->RemoveChild(LayerOf(d)->GetChild(0)); }},
      {"RemoveChild index", [](ICA_XMLDoc* d) { LayerOf(d)->RemoveChild(1); }},
      {"RemoveAllChildren", [](ICA_XMLDoc* d) { LayerOf(d)->RemoveAllChildren(); }},
      {"Release", [](ICA_XMLDoc* d) { LayerOf(d)->GetChild(0)->Release(); }},
      {"SetParent elsewhere", [](ICA_XMLDoc* d) { LayerOf(d)->GetChild(0)->SetParent(d->GetRoot()); }},
      {"SetRoot", [&](ICA_XMLDoc* d) { d->SetRoot(factory.CreateXMLNode("Page")); }},
  };
  for (const Edit& edit : edits) {
    SCOPED_TRACE(edit.name);
    // A fresh parse for each edit, so the flag can only come from that one.
    DocPtr doc = Parse(kPage);
    ASSERT_TRUE(doc);
    EXPECT_FALSE(doc->IsModified());
    edit.apply(doc.get());
    EXPECT_TRUE(doc->IsModified());
    // Shows that the flag was set for a real change. For "SetParent elsewhere" the element drops
    // out of the text, as it leaves the layer without getting a place under the root.
    EXPECT_NE(Body(doc.get()), std::string(kPage));
    doc->SetModified(0);
    EXPECT_FALSE(doc->IsModified());
  }
}

TEST(XMLModified, ReadingWritingAndNoOpsMarkNothing) {
  DocPtr doc = Parse(kPage);
  ASSERT_TRUE(doc);
  ICA_XMLNode* layer = LayerOf(doc.get());
  std::vector<ICA_XMLNode*> all;
  CollectTree(doc->GetRoot(), all);
  for (ICA_XMLNode* node : all) {
    node->GetText();
    node->GetAttrValue("ID");
    node->GetAttrFloat("X");
    node->GetNamespaceURI();
    node->GetElement("TextCode");
  }
  // The temporary pointer releases the clone at once; making and freeing a copy must leave the
  // source unmarked.
  NodePtr(layer->Clone());
  ICA_StreamReader* reader = CA_CreateReaderFromXMLDoc(doc.get());
  ASSERT_TRUE(reader);
  reader->Release();
  // Calls that find nothing to remove return 0 and must not set the flag.
  EXPECT_EQ(layer->RemoveAttr("Missing"), 0);
  EXPECT_EQ(layer->RemoveChild(doc->GetRoot()), 0);
  EXPECT_FALSE(doc->IsModified());

  // Edits of a detached element touch no document until it is appended.
  CCA_XMLFactory factory;
  ICA_XMLNode* node = factory.CreateXMLNode("ImageObject");
  node->SetAttrInteger("ID", 10);
  // The element now belongs to the document but has no place among the children, so the written
  // text is unchanged and the flag stays clear.
  node->SetParent(layer);
  EXPECT_FALSE(doc->IsModified());
  layer->AppendChild(node);
  EXPECT_TRUE(doc->IsModified());
  doc->SetModified(0);
  // Once the element has its place, the same kind of edit that went unnoticed above marks the
  // document.
  node->SetAttrInteger("ResourceID", 4);
  EXPECT_TRUE(doc->IsModified());
}

}  // namespace
