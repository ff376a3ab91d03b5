// Elements built in a document (CCA_XMLElement::NewFor, which the element
// helpers use) live in the document's block: they must read, write, edit,
// move and free exactly as elements made on the heap do.
#include <gtest/gtest.h>

#include <functional>
#include <random>
#include <string>
#include <vector>

#include "XMLTestSupport.h"
#include "base/core/CA_TestHooks.h"
#include "base/xml/CCA_XMLElement.h"

using namespace xml_test;

namespace {

using MakeFunc =
    std::function<ICA_XMLNode*(ICA_XMLNode* parent, const char* name, const char* uri, const char* prefix)>;

ICA_XMLNode* MakeOnHeap(ICA_XMLNode*, const char* name, const char* uri, const char* prefix) {
  return CCA_XMLFactory().CreateXMLNode(name, uri, prefix);
}

ICA_XMLNode* MakeInBlock(ICA_XMLNode* parent, const char* name, const char* uri, const char* prefix) {
  return CCA_XMLElement::NewFor(parent, name, uri, prefix);
}

// One tree of every naming form, attributes set before and after the element
// joins its parent, first texts and changed ones, removals; the document's
// text and what its elements answer.
std::string BuildAndEdit(const MakeFunc& make, DocPtr& doc) {
  CCA_XMLFactory factory;
  doc.reset(factory.CreateXMLDoc());
  doc->SetRoot(factory.CreateXMLNode("Page", kOFD, "ofd"));
  ICA_XMLNode* root = doc->GetRoot();
  auto add = [&](ICA_XMLNode* parent, const char* name, const char* uri = nullptr, const char* prefix = nullptr) {
    ICA_XMLNode* child = make(parent, name, uri, prefix);
    EXPECT_TRUE(child) << name;
    if (child) { EXPECT_EQ(parent->AppendChild(child), 1) << name; }
    return child;
  };
  ICA_XMLNode* area = add(root, "Area");
  area->SetAttrValue("Start", "0 0");
  ICA_XMLNode* box = add(area, "PhysicalBox");
  box->SetText("0 0 210 297");
  box->SetText("0 0 100 100");
  add(root, "x:Foreign", "urn:x");
  add(root, "a:b:c", nullptr, "");
  add(root, "Named", nullptr, "p");
  ICA_XMLNode* layer = add(root, "ofd:Layer");
  for (int i = 0; i < 40; ++i) {
    ICA_XMLNode* object = add(layer, i % 2 ? "TextObject" : "PathObject");
    object->SetAttrInteger("ID", i);
    object->SetAttrFloat("LineWidth", 0.25f * float(i));
    object->SetAttrBoolean("Visible", i % 3 != 0);
    if (i % 5 == 0) object->SetAttrValue("ID", "changed");
    if (i % 7 == 0) object->RemoveAttr("Visible");
    if (i % 4 == 0) add(object, "TextCode")->SetTextW(L"\x53d1\x7968 & <x>");
  }
  layer->RemoveChild(3);
  layer->InsertChild(0, layer->GetChild(10));
  // A tree built in no document, then put into one; another one let go.
  for (int kept = 0; kept < 2; ++kept) {
    ICA_XMLNode* region = factory.CreateXMLNode("Region", nullptr, "ofd");
    ICA_XMLNode* shape = add(region, "Area");
    shape->SetAttrValue("Start", "0 0");
    for (int i = 0; i < 3; ++i) add(shape, "Line")->SetAttrValue("Point1", std::to_string(i).c_str());
    region->SetAttrValue("Kept", kept ? "yes" : "no");
    if (kept)
      EXPECT_EQ(layer->AppendChild(region), 1);
    else
      region->Release();
  }
  layer->GetElement("Region")->GetElement("Area")->SetAttrValue("Start", "1 1");
  std::string answers;
  for (int i = 0; i < layer->CountChildren(); i += 9) {
    ICA_XMLNode* child = layer->GetChild(i);
    answers += Str(child->GetQualifiedName()) + " " + Str(child->GetNamespaceURI()) + " " +
               Str(child->GetAttrValue("ID")) + " " + std::to_string(child->CountAttrs()) + "\n";
  }
  return Body(doc.get()) + answers;
}

TEST(XMLBuild, BuiltTreesReadAndWriteAsTreesOfHeapElements) {
  DocPtr heapDoc, blockDoc;
  std::string heap = BuildAndEdit(MakeOnHeap, heapDoc);
  std::string block = BuildAndEdit(MakeInBlock, blockDoc);
  EXPECT_EQ(block, heap);
  EXPECT_NE(heap.find("<b:c/>"), std::string::npos) << heap;
  EXPECT_NE(heap.find("<x:Foreign xmlns:x=\"urn:x\"/>"), std::string::npos) << heap;
  // A clone of a built tree stands on its own once the document is gone.
  NodePtr copy(blockDoc->GetRoot()->GetElement("Layer")->Clone());
  ASSERT_TRUE(copy);
  blockDoc.reset();
  DocPtr fresh(CCA_XMLFactory().CreateXMLDoc());
  fresh->SetRoot(copy.release());
  EXPECT_NE(Body(fresh.get()).find("LineWidth=\"9.75\""), std::string::npos);
}

// Elements built in one document or tree and moved to others keep their
// storage; edits after the move, the source documents going first and the
// sanitizers show whether any storage was shared or freed too early.
TEST(XMLBuild, BuiltElementsMoveBetweenDocumentsAndOutliveThem) {
  CCA_XMLFactory factory;
  std::mt19937 random(26);
  std::vector<DocPtr> docs;
  for (int i = 0; i < 4; ++i) {
    docs.emplace_back(i % 2 ? Parse("<r><a/><b/></r>") : DocPtr(factory.CreateXMLDoc()));
    if (!docs.back()->GetRoot()) docs.back()->SetRoot(factory.CreateXMLNode("r"));
  }
  DocPtr keeper = Parse("<keep/>");
  std::vector<ICA_XMLNode*> nodes;
  for (DocPtr& doc : docs) nodes.push_back(doc->GetRoot());
  auto pick = [&]() { return nodes[random() % nodes.size()]; };
  for (int step = 0; step < 20000; ++step) {
    ICA_XMLNode* a = pick();
    switch (random() % 9) {
      case 0:
      case 1:
        if (ICA_XMLNode* made = CCA_XMLElement::NewFor(a, random() % 2 ? "n" : "p:n")) {
          if (!a->AppendChild(made))
            made->Release();
          else
            nodes.push_back(made);
        }
        break;
      case 2:
        a->SetAttrInteger(random() % 2 ? "k" : "m", step);
        break;
      case 3:
        a->SetText(random() % 3 ? "text" : "");
        break;
      case 4:
        a->RemoveAttr("k");
        break;
      case 5:
        pick()->AppendChild(a);
        break;
      case 6:
        a->SetAttrValue("v", std::string(size_t(random() % 40), 'v').c_str());
        break;
      case 7:
        a->RemoveChild(int(random() % 3));
        break;
      case 8:
        // A tree in no document, which builds in a block of its own.
        if (random() % 4 == 0) nodes.push_back(factory.CreateXMLNode("free"));
        break;
    }
    if (step % 5000 != 4999) continue;
    // One document goes, with what it holds: everything else stays usable.
    size_t gone = random() % docs.size();
    std::vector<ICA_XMLNode*> kept;
    for (ICA_XMLNode* node : nodes)
      if (node->GetXMLDoc() != docs[gone].get()) kept.push_back(node);
    docs[gone].reset(factory.CreateXMLDoc());
    docs[gone]->SetRoot(factory.CreateXMLNode("r"));
    kept.push_back(docs[gone]->GetRoot());
    nodes.swap(kept);
    for (DocPtr& doc : docs)
      if (doc->GetRoot()) { ASSERT_TRUE(Parse(Write(doc.get()))) << Write(doc.get()); }
  }
  for (ICA_XMLNode* node : nodes)
    if (!node->GetXMLDoc()) { ASSERT_EQ(keeper->GetRoot()->AppendChild(node), 1); }
}

// An element built in one document and edited in another keeps its new
// storage apart from the second document's block, which goes with it.
TEST(XMLBuild, AMovedElementKeepsItsEditsWhenTheDocumentItPassedThroughGoes) {
  CCA_XMLFactory factory;
  DocPtr docs[3];
  for (DocPtr& doc : docs) {
    doc.reset(factory.CreateXMLDoc());
    doc->SetRoot(factory.CreateXMLNode("r"));
  }
  ICA_XMLNode* element = CCA_XMLElement::NewFor(docs[0]->GetRoot(), "e");
  ASSERT_TRUE(element);
  ASSERT_EQ(docs[0]->GetRoot()->AppendChild(element), 1);
  ASSERT_EQ(docs[1]->GetRoot()->AppendChild(element), 1);
  element->SetAttrValue("k", "edited in the second document");
  element->SetText("text of the second document");
  ICA_XMLNode* child = CCA_XMLElement::NewFor(element, "c");
  ASSERT_TRUE(child);
  ASSERT_EQ(element->AppendChild(child), 1);
  ASSERT_EQ(docs[2]->GetRoot()->AppendChild(element), 1);
  docs[1].reset();
  docs[0].reset();
  EXPECT_EQ(Body(docs[2].get()), "<r><e k=\"edited in the second document\">text of the second document<c/></e></r>");
}

// Building in a document may fail at any allocation: the element is then not
// made, or not added, and the document is as it was.
TEST(XMLBuild, AFailedBuildLeavesTheDocumentAsItWas) {
  int builtAt = -1;
  for (int budget = 0; budget < 64 && builtAt < 0; ++budget) {
    DocPtr doc = Parse("<ofd:Page xmlns:ofd=\"http://www.ofdspec.org/2016\"><ofd:Area/></ofd:Page>");
    ASSERT_TRUE(doc);
    ICA_XMLNode* root = doc->GetRoot();
    const std::string before = Body(doc.get());
    bool built = false;
    {
      CA_ScopedAllocationFailure failure(budget);
      ICA_XMLNode* child = CCA_XMLElement::NewFor(root, "x:Layer", "urn:x");
      if (child && root->AppendChild(child)) {
        child->SetAttrValue("ID", "7");
        child->SetText("t");
        built = child->GetAttrValue("ID") == "7" && child->GetText() == "t";
      } else if (child) {
        child->Release();
      }
    }
    if (built) {
      builtAt = budget;
      EXPECT_NE(Body(doc.get()).find("<x:Layer xmlns:x=\"urn:x\" ID=\"7\">t</x:Layer>"), std::string::npos);
    } else if (root->CountChildren() == 1) {
      EXPECT_EQ(Body(doc.get()), before) << "budget " << budget;
    }
  }
  EXPECT_GE(builtAt, 1) << "building needs memory of its own";
}

}  // namespace
