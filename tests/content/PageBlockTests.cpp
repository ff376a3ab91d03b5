// Page blocks and layers: making them, adding and removing objects with the
// runtime rules and the page's modified flag, copies and clones, lookups,
// loops refused, and trees too deep for recursion.
#include <string>
#include <vector>

#include <gtest/gtest.h>

#include "ContentFixture.h"
#include "content/COFD_KeptObject.h"
#include "ofdkit/base/CCA_Context.h"
#include "ofdkit/base/CCA_XMLFactory.h"
#include "ofdkit/base/ICA_XMLDoc.h"
#include "ofdkit/content/COFD_Actions.h"
#include "ofdkit/content/COFD_Color.h"
#include "ofdkit/content/COFD_ContentSerialize.h"

using content_test::Outline;
using content_test::ParsedPage;
using ofdkit_test::OFDPart;
using page_test::LoadedDocument;
using page_test::OnePage;

namespace {

// A parsed page of one layer (ID 2) holding a block (ID 3) with one object
// kept as read (ID 4) and a nested block (ID 5).
struct OnLayer {
  // Members are destroyed in reverse order, so the page goes before the document it was parsed
  // from. Keep this one declared first.
  LoadedDocument loaded{
      OnePage(OFDPart("Page",
                      "<ofd:Content><ofd:Layer ID=\"2\"><ofd:PageBlock ID=\"3\"><ofd:Annot ID=\"4\"/>"
                      "<ofd:PageBlock ID=\"5\"/></ofd:PageBlock></ofd:Layer></ofd:Content>"))};
  std::unique_ptr<page_test::TestPage> page = ParsedPage(loaded.get());
  COFD_Layer* layer() { return page->GetLayer(0); }
  // The cast holds while the layer's first object is the block with ID 3. A test that puts
  // something else at index 0 of the layer can no longer use this helper.
  COFD_PageBlock* block() { return static_cast<COFD_PageBlock*>(layer()->GetPageObject(0)); }
};

// Objects made for a page and objects made for its document draw on one ID counter: the highest ID
// at loading is 50, so the block gets 51 and the layer 52. Runtime objects are numbered from a
// range more than a million higher, so they take nothing from the persistent sequence.
TEST(PageBlock, CreateTakesTheDocumentsNextIDs) {
  OnLayer p;
  ASSERT_NE(p.page, nullptr);
  COFD_PageBlock* first = COFD_PageBlock::Create(p.page.get());
  COFD_Layer* second = COFD_Layer::Create(p.loaded.get());
  COFD_PageBlock* runtime = COFD_PageBlock::Create(p.page.get(), 1);
  ASSERT_NE(first, nullptr);
  ASSERT_NE(second, nullptr);
  ASSERT_NE(runtime, nullptr);
  EXPECT_EQ(first->GetID(), 51u);
  EXPECT_EQ(second->GetID(), 52u);
  EXPECT_GT(runtime->GetID(), 50u + 1000000u) << "MaxUnitID was 50 when the document loaded";
  // Creating a block for a page gives it an ID but does not put it there; the page is set when the
  // block is added to something on that page.
  EXPECT_EQ(first->GetPage(), nullptr);
  EXPECT_EQ(second->GetZOrderType(), OFD_ZORDER_BODY);
  EXPECT_EQ(runtime->GetFlags() & OFD_PAGEOBJECTFLAG_RUNTIME, 1u);
  EXPECT_EQ(COFD_PageBlock::Create(nullptr), nullptr);
  EXPECT_EQ(COFD_Layer::Create(nullptr, 1), nullptr);
  // None of the three was added to a parent, so the test still owns them and has to release them.
  first->Release();
  second->Release();
  runtime->Release();
}

TEST(PageBlock, ObjectsByIndex) {
  COFD_PageBlock* block = new COFD_PageBlock;
  EXPECT_EQ(block->GetPageObject(0), nullptr);
  COFD_PageBlock* a = new COFD_PageBlock;
  COFD_PageBlock* b = new COFD_PageBlock;
  COFD_PageBlock* c = new COFD_PageBlock;
  a->SetID(1);
  b->SetID(2);
  c->SetID(3);
  // With no objects held, 0 is the one position in range, so 1 is refused. A refused insert takes
  // no ownership, which is why the same object can be added two lines later.
  EXPECT_EQ(block->Insert(1, a), 0) << "past the end";
  EXPECT_EQ(block->Insert(-2, a), 0);
  EXPECT_EQ(block->AddPageObject(a), 1);
  // Inserting at 0 shifts the object already there, giving b, a. Index 2 then equals the count and
  // is accepted as an append, giving b, a, c.
  EXPECT_EQ(block->Insert(0, b), 1);
  EXPECT_EQ(block->Insert(2, c), 1);
  EXPECT_EQ(block->AddPageObject(nullptr), 0);
  ASSERT_EQ(block->GetPageObjectCount(), 3);
  EXPECT_EQ(block->GetPageObject(0), b);
  EXPECT_EQ(block->GetPageObject(1), a);
  EXPECT_EQ(block->GetPageObject(2), c);
  EXPECT_EQ(block->GetPageObject(3), nullptr);
  EXPECT_EQ(block->GetPageObject(-1), nullptr);
  // This takes the object out of the array without freeing it, so b belongs to the test again and
  // is released below. Index 7 is out of range and changes nothing.
  block->RemoveObjFromArray(0);
  block->RemoveObjFromArray(7);
  ASSERT_EQ(block->GetPageObjectCount(), 2);
  EXPECT_EQ(block->GetPageObject(0), a);
  b->Release();
  // Unlike RemoveObjFromArray, this also frees the object: c goes here, and the test must not
  // release it. The list is then just a, and index -1 is ignored.
  block->RemovePageObject(1);
  block->RemovePageObject(-1);
  EXPECT_EQ(block->GetPageObjectCount(), 1);
  block->RemoveAllPageObjects();
  EXPECT_EQ(block->GetPageObjectCount(), 0);
  block->Release();
}

TEST(PageBlock, RuntimeRulesAndThePagesModifiedFlag) {
  OnLayer p;
  ASSERT_NE(p.page, nullptr);
  COFD_PageBlock* runtimeBlock = new COFD_PageBlock(1);
  COFD_PageBlock* persistent = new COFD_PageBlock;
  // The refusal leaves the persistent block with the test, which adds it to the layer further
  // down.
  EXPECT_EQ(runtimeBlock->AddPageObject(persistent), 0) << "a runtime block takes runtime objects only";
  EXPECT_EQ(runtimeBlock->AddPageObject(new COFD_PageBlock(1)), 1);

  COFD_Layer* layer = p.layer();
  EXPECT_EQ(p.page->IsModified(), 0);
  ASSERT_EQ(layer->AddPageObject(runtimeBlock), 1);
  // The inner block was added while its parent was on no page, so putting the parent on the layer
  // has to hand the page down to what it already holds.
  EXPECT_EQ(runtimeBlock->GetPageObject(0)->GetPage(), p.page.get());
  EXPECT_EQ(p.page->IsModified(), 0) << "a runtime object marks nothing";
  // The parsed block is at index 0 and the runtime block was appended at 1. Taking a runtime
  // object away leaves the flag alone, just as adding it did.
  layer->RemovePageObject(1);
  EXPECT_EQ(p.page->IsModified(), 0);
  ASSERT_EQ(layer->AddPageObject(persistent), 1);
  EXPECT_EQ(p.page->IsModified(), 1);

  // Each removal of an object that is not runtime marks the page.
  struct Removal {
    const char* what;
    void (*remove)(COFD_PageBlock*);
  };
  const Removal removals[] = {
      {"RemoveObjFromArray",
       [](COFD_PageBlock* block) {
         // The pointer is fetched first because the index leads to another object once this one is
         // out, and the release is then up to the caller.
         COFD_PageObject* object = block->GetPageObject(0);
         block->RemoveObjFromArray(0);
         object->Release();
       }},
      {"RemovePageObject", [](COFD_PageBlock* block) { block->RemovePageObject(0); }},
      {"RemoveAllPageObjects", [](COFD_PageBlock* block) { block->RemoveAllPageObjects(); }},
  };
  for (const Removal& r : removals) {
    COFD_PageBlock* block = p.block();
    // A fresh persistent object at index 0 gives every case something to remove that counts as a
    // change, whatever the earlier cases took away. The insert itself marks the page, so the flag
    // is cleared after it and before the removal.
    block->Insert(0, new COFD_PageBlock);
    p.page->SetContentModified(0);
    r.remove(block);
    EXPECT_EQ(p.page->IsModified(), 1) << r.what;
  }
  // A block that is on no page marks nothing.
  COFD_PageBlock* loose = new COFD_PageBlock;
  // The last removal in the loop left the flag set, so it has to be cleared before the loose block
  // can show that it marks nothing.
  p.page->SetContentModified(0);
  loose->AddPageObject(new COFD_PageBlock);
  loose->RemoveAllPageObjects();
  EXPECT_EQ(p.page->IsModified(), 0);
  loose->Release();
}

TEST(PageBlock, PageAndBlendModeReachEveryObjectInside) {
  OnLayer p;
  ASSERT_NE(p.page, nullptr);
  COFD_PageBlock* block = p.block();
  EXPECT_EQ(block->GetPageObject(1)->GetPage(), p.page.get());
  // The starting state matters: the kept element has no blend mode of its own, so the value read
  // after the layer's is set can only have come down from the layer.
  EXPECT_EQ(block->GetPageObject(0)->BlendModeIsAbsent(), 1);
  p.layer()->SetBlendMode(CA_BLENDMODE_MULTIPLY);
  for (COFD_PageObject* object : {static_cast<COFD_PageObject*>(p.layer()), static_cast<COFD_PageObject*>(block),
                                  block->GetPageObject(0), block->GetPageObject(1)}) {
    EXPECT_EQ(object->GetBlendMode(), CA_BLENDMODE_MULTIPLY);
    EXPECT_EQ(object->BlendModeIsAbsent(), 0);
  }
  // Taking the layer off its page also reaches block 5, two levels down. No nested object may go
  // on pointing to a page its layer has left.
  p.layer()->SetPage(nullptr);
  EXPECT_EQ(block->GetPageObject(1)->GetPage(), nullptr);
}

TEST(PageBlock, ColoursBelongToTheObjectAndAreCopiedDeeply) {
  COFD_PageBlock* block = new COFD_PageBlock;
  COFD_Color* red = COFD_Color::Red();
  // The block owns the colour it is given. Setting the pointer it already holds must not free it
  // first, or the block would be left with a dangling colour; the stroke colour below is checked
  // the same way.
  block->SetFillColor(red);
  block->SetFillColor(red);
  EXPECT_EQ(block->GetFillColor(), red);
  EXPECT_EQ(red->GetArgb(), 0xFFFF0000u) << "the colour held is not freed";
  block->SetStrokeColor(COFD_Color::Blue());
  block->SetStrokeColor(block->GetStrokeColor());
  ASSERT_NE(block->GetStrokeColor(), nullptr);
  // The clone must have colour objects of its own: different pointers with equal ARGB values. If
  // it shared them, both blocks would free the same colour on release.
  COFD_PageObject* clone = block->Clone();
  ASSERT_NE(clone, nullptr);
  ASSERT_NE(clone->GetFillColor(), nullptr);
  EXPECT_NE(clone->GetFillColor(), red);
  EXPECT_EQ(clone->GetFillColor()->GetArgb(), 0xFFFF0000u);
  EXPECT_EQ(clone->GetStrokeColor()->GetArgb(), 0xFF0000FFu);
  block->Copy(*block);
  EXPECT_EQ(block->GetFillColor(), red) << "a copy from itself changes nothing";
  // Null drops the fill colour, and the block then goes with its stroke colour. Reading the
  // clone's colour afterwards shows that it did not depend on either.
  block->SetFillColor(nullptr);
  block->Release();
  EXPECT_EQ(clone->GetFillColor()->GetArgb(), 0xFFFF0000u);
  clone->Release();
}

TEST(PageBlock, FlagsTypeAndActions) {
  COFD_PageBlock* runtime = new COFD_PageBlock(1);
  // A block constructed as runtime keeps its runtime bit even when all flags are cleared, so it
  // cannot turn into a persistent one later.
  runtime->SetFlags(0);
  EXPECT_EQ(runtime->GetFlags(), unsigned(OFD_PAGEOBJECTFLAG_RUNTIME));
  // The type of a block is fixed; setting another one is ignored. Code that casts by type relies
  // on this.
  runtime->SetType(OFD_PAGEOBJECT_PATH);
  EXPECT_EQ(runtime->GetType(), OFD_PAGEOBJECT_PAGEBLOCK);
  COFD_Actions* actions = new COFD_Actions;
  // The list is owned like the colours: setting the one already held keeps it alive, and setting a
  // new one replaces it. The test therefore releases neither list itself.
  runtime->SetActions(actions);
  runtime->SetActions(actions);
  EXPECT_EQ(runtime->GetActions(), actions);
  EXPECT_EQ(actions->GetActionCount(), 0) << "the list held is not freed";
  runtime->SetActions(new COFD_Actions);
  runtime->Release();

  COFD_PageBlock* block = new COFD_PageBlock;
  // The flag bit and IsRuntime can disagree: setting the bit on a block constructed as persistent
  // leaves IsRuntime at 0. Adding objects looks at the bit as well, so the persistent child is
  // refused and stays with the test.
  block->SetFlags(OFD_PAGEOBJECTFLAG_RUNTIME);
  EXPECT_EQ(block->IsRuntime(), 0);
  COFD_PageBlock* refused = new COFD_PageBlock;
  EXPECT_EQ(block->AddPageObject(refused), 0) << "the runtime bit alone refuses too";
  refused->Release();
  block->SetFlags(0);
  block->Release();
}

TEST(PageBlock, ObjectsByIDDepthFirst) {
  OnLayer p;
  ASSERT_NE(p.page, nullptr);
  COFD_PageBlock* later = new COFD_PageBlock;
  // The ID is given twice on purpose. Depth first, the layer is searched as 3, 4 (the kept
  // element), 5, 4 (this block), so the nested one is found; a search level by level would meet
  // this block first.
  later->SetID(4);
  p.layer()->AddPageObject(later);
  EXPECT_EQ(p.layer()->GetPageObjectByID(4), p.block()->GetPageObject(0))
      << "the block's objects come before its next sibling";
  EXPECT_EQ(p.layer()->GetPageObjectByID(5), p.block()->GetPageObject(1));
  EXPECT_EQ(p.layer()->GetPageObjectByID(2), nullptr) << "not the block itself";
  EXPECT_EQ(p.layer()->GetPageObjectByID(77), nullptr);
}

TEST(PageBlock, LoopsAreRefused) {
  COFD_PageBlock* outer = new COFD_PageBlock;
  COFD_PageBlock* inner = new COFD_PageBlock;
  ASSERT_EQ(outer->AddPageObject(inner), 1);
  // Three ways to close a loop are tried: a block into itself, a block into its own child, and a
  // block into itself through Insert. The refusals change no ownership, so outer still holds inner
  // and one release frees both.
  EXPECT_EQ(outer->AddPageObject(outer), 0);
  EXPECT_EQ(inner->AddPageObject(outer), 0);
  EXPECT_EQ(inner->Insert(0, inner), 0);
  // Setting the page and releasing both go through the whole tree, so they would not finish
  // properly if one of the refused calls had left a loop behind.
  outer->SetPage(nullptr);
  outer->Release();
}

TEST(PageBlock, CopiesAndClonesAreDeep) {
  OnLayer p;
  ASSERT_NE(p.page, nullptr);
  COFD_Layer* layer = p.layer();
  layer->SetZOrderType(OFD_ZORDER_FOREGROUND);
  layer->SetDisplay(0);
  layer->SetName(L"top");
  COFD_PageObject* cloned = layer->Clone();
  ASSERT_NE(cloned, nullptr);
  auto* clone = static_cast<COFD_Layer*>(cloned);
  EXPECT_EQ(clone->GetZOrderType(), OFD_ZORDER_FOREGROUND);
  // The display setting is not carried over: the source was hidden, yet its clone is displayed.
  // Z-order, ID and name are copied.
  EXPECT_EQ(clone->IsDisplay(), 1);
  EXPECT_EQ(clone->GetID(), 2u);
  EXPECT_EQ(clone->GetName(), CCA_WString(L"top"));
  EXPECT_EQ(Outline(clone), Outline(layer));
  EXPECT_NE(clone->GetPageObject(0), layer->GetPageObject(0));
  // Emptying the source block leaves the clone's block with its two objects, so the clone is deep
  // below the first level too.
  p.block()->RemoveAllPageObjects();
  EXPECT_EQ(static_cast<COFD_PageBlock*>(clone->GetPageObject(0))->GetPageObjectCount(), 2);

  // The clone outlives the page and everything it was read from.
  p.page.reset();
  p.loaded.document.reset();
  // Writing needs the XML of the kept Annot, whose part and document are gone by now, so the clone
  // must hold what it needs of that element.
  ICA_XMLNode* written = COFD_ContentSerialize().CreateXmlNodeFromLayer(clone);
  ASSERT_NE(written, nullptr);
  ICA_XMLNode* block = written->GetElement("PageBlock");
  ASSERT_NE(block, nullptr);
  ASSERT_EQ(block->CountChildren(), 2);
  EXPECT_STREQ(block->GetChild(0)->GetTag().c_str(), "Annot");
  written->Release();
  clone->Release();
}

// A copy from the block itself, or from a block inside it, reads nothing
// freed and holds the source's objects.
TEST(PageBlock, CopyFromItselfOrFromInside) {
  OnLayer p;
  ASSERT_NE(p.page, nullptr);
  COFD_Layer* layer = p.layer();
  // Replacing the objects before reading the source would empty the layer here, since source and
  // target are the same. The outline must come out as it was parsed.
  layer->Copy(*layer);
  EXPECT_EQ(Outline(layer), "0 PageBlock 3\n1 Annot 4\n1 PageBlock 5\n");
  COFD_PageBlock* block = p.block();
  block->SetName(L"inner");
  // The qualified call copies the layer as a plain block. The source is one of the objects being
  // replaced, so its contents must be taken before it is let go. The layer ends up with objects 4
  // and 5 and the source's ID and name, and the block pointer must not be used after this.
  layer->COFD_PageBlock::Copy(*block);
  EXPECT_EQ(Outline(layer), "0 Annot 4\n0 PageBlock 5\n");
  EXPECT_EQ(layer->GetID(), 3u);
  EXPECT_EQ(layer->GetName(), CCA_WString(L"inner"));

  // Between a runtime and a persistent block only the objects are taken.
  COFD_PageBlock* runtime = new COFD_PageBlock(1);
  runtime->SetID(99);
  runtime->AddPageObject(new COFD_PageBlock(1));
  // The layer's two objects give way to the one object of the runtime block, while its ID stays 3
  // and does not become 99.
  layer->COFD_PageBlock::Copy(*runtime);
  EXPECT_EQ(layer->GetID(), 3u);
  EXPECT_EQ(layer->GetPageObjectCount(), 1);
  runtime->Release();
}

// Trees far deeper than any part nests are freed, walked and searched
// without recursion; writing and cloning stop at the depth a part can hold.
TEST(PageBlock, DeepTrees) {
  // At this depth a function calling itself once for each level would be likely to exhaust the
  // stack, so the walks under test have to keep their own track of where they are.
  const int depth = 200000;
  COFD_PageBlock* top = new COFD_PageBlock;
  COFD_PageBlock* bottom = top;
  // Counting starts at 1 because top is already the first level. The innermost block therefore
  // gets ID 199999, which is the one searched for below.
  for (int i = 1; i < depth; ++i) {
    COFD_PageBlock* next = new COFD_PageBlock;
    next->SetID(unsigned(i));
    ASSERT_EQ(bottom->AddPageObject(next), 1);
    bottom = next;
  }
  top->SetBlendMode(CA_BLENDMODE_SCREEN);
  EXPECT_EQ(bottom->GetBlendMode(), CA_BLENDMODE_SCREEN);
  EXPECT_EQ(top->GetPageObjectByID(unsigned(depth - 1)), bottom);
  // A tree that is too deep is cut rather than refused: the clone is not null but has fewer than
  // 256 levels.
  COFD_PageObject* clone = top->Clone();
  ASSERT_NE(clone, nullptr);
  int cloned = 0;
  for (auto* block = static_cast<COFD_PageBlock*>(clone); block->GetPageObjectCount() > 0; ++cloned)
    block = static_cast<COFD_PageBlock*>(block->GetPageObject(0));
  EXPECT_LT(cloned, 256);
  clone->Release();
  COFD_ContentSerialize writer;
  ICA_XMLNode* written = writer.CreateXmlNodeFromPageBlock(top, "Appearance");
  ASSERT_NE(written, nullptr);
  int levels = 0;
  // Each level has a single child, so following child 0 measures the full depth of what was
  // written.
  for (ICA_XMLNode* node = written; node->CountChildren() > 0; node = node->GetChild(0)) ++levels;
  EXPECT_LT(levels, 256);
  written->Release();
  top->Release();
}

// Elements kept as read stay valid for as long as their objects, wherever
// the objects go.
TEST(PageBlock, KeptElementsOutliveTheirPart) {
  OnLayer p;
  ASSERT_NE(p.page, nullptr);
  COFD_PageBlock* block = p.block();
  COFD_PageObject* kept = block->GetPageObject(0);
  // Type 0 marks an object kept as read, which has no page object type of its own. Its clone stays
  // one as well.
  ASSERT_EQ(kept->GetType(), OFD_PageObjType(0));
  EXPECT_EQ(kept->GetID(), 4u);
  COFD_PageObject* clone = kept->Clone();
  ASSERT_NE(clone, nullptr);
  EXPECT_EQ(clone->GetType(), OFD_PageObjType(0));
  // Taking the object out without freeing it is what lets it survive the page, which goes next.
  // The new holder then takes over both it and the clone.
  block->RemoveObjFromArray(0);
  p.page.reset();
  p.loaded.document.reset();
  COFD_PageBlock* holder = new COFD_PageBlock;
  holder->AddPageObject(kept);
  holder->AddPageObject(clone);
  // Changing the clone's ID must not show in the original: they are written as 40 and 4, although
  // both come from one element.
  clone->SetID(40);
  COFD_ContentSerialize writer;
  ICA_XMLNode* written = writer.CreateXmlNodeFromPageBlock(holder, "PageBlock");
  ASSERT_NE(written, nullptr);
  ASSERT_EQ(written->CountChildren(), 2);
  EXPECT_STREQ(written->GetChild(0)->GetQualifiedName().c_str(), "ofd:Annot");
  EXPECT_EQ(written->GetChild(0)->GetAttrInteger("ID"), 4);
  EXPECT_EQ(written->GetChild(1)->GetAttrInteger("ID"), 40) << "an ID given since is written";
  written->Release();
  holder->Release();
}

// A block read from an element in no document keeps its own copies of the
// kept elements, with the namespaces their tree gave them.
TEST(PageBlock, ReadFromAnElementInNoDocument) {
  CCA_XMLFactory* factory = CCA_Context::Get()->GetXMLFactory();
  std::string text =
      "<a:Appearance xmlns:a=\"urn:a\" xmlns:b=\"urn:b\"><b:Thing ID=\"6\"/><a:PageBlock ID=\"7\"/>"
      "</a:Appearance>";
  ICA_XMLDoc* doc = factory->ParseXMLDoc(text.data(), text.size());
  ASSERT_NE(doc, nullptr);
  // The clone of the root belongs to no document. It is released straight after loading, so the
  // block cannot go on relying on this tree either.
  ICA_XMLNode* detached = doc->GetRoot()->Clone();
  doc->Release();
  COFD_PageBlock* block = COFD_PageBlock::Load(nullptr, detached, nullptr);
  detached->Release();
  ASSERT_NE(block, nullptr);
  EXPECT_EQ(Outline(block), "0 Thing 6\n0 PageBlock 7\n");
  ICA_XMLNode* written = COFD_ContentSerialize().CreateXmlNodeFromPageBlock(block, "Appearance");
  ASSERT_NE(written, nullptr);
  // The prefix b is declared on the root and not on Thing itself, so the kept copy has to bring
  // the namespace along to be written with the right URI.
  EXPECT_STREQ(written->GetChild(0)->GetNamespaceURI().c_str(), "urn:b");
  written->Release();
  block->Release();
}

}  // namespace
