// The content writer's page, layer and block elements, and the one dispatch
// from an object's kind to the writer of that kind.
#include "content/COFD_DrawParamLayer.h"
#include "content/COFD_KeptObject.h"
#include "content/OFD_ContentNames.h"
#include "content/OFD_PageObjectTree.h"
#include "foundation/OFD_XMLHelpers.h"
#include "ofdkit/base/CCA_Context.h"
#include "ofdkit/base/CCA_XMLFactory.h"
#include "ofdkit/content/COFD_ContentSerialize.h"
#include "ofdkit/content/COFD_Layer.h"
#include "ofdkit/content/COFD_Page.h"

namespace {

// Objects with this flag exist in memory only: the page, block and object loops below pass over
// them, so they never reach the written XML.
bool IsRuntime(const COFD_PageObject* object) { return object->GetFlags() & OFD_PAGEOBJECTFLAG_RUNTIME; }

// A new top element of a writer call: detached, prefix "ofd".
ICA_XMLNode* NewTopElement(const char* name) {
  ICA_XMLNode* element = CCA_Context::Get()->GetXMLFactory()->CreateXMLNode(name);
  if (element) element->SetNamespace("ofd", nullptr);
  return element;
}

}  // namespace

// Returns a detached element that the caller must release or append; a page without layers gives
// an empty Content, not null. Null means that nothing usable was written.
ICA_XMLNode* COFD_ContentSerialize::CreateXmlNodeFromPage(COFD_Page* page) {
  if (!page) return nullptr;
  // Each draw parameter is folded once for all the layers.
  COFD_DrawParamLayer::Cache cache;
  ICA_XMLNode* content = NewTopElement("Content");
  if (!content) return nullptr;
  for (int i = 0; i < page->GetLayerCount(); ++i) {
    COFD_Layer* layer = page->GetLayer(i);
    if (!layer || IsRuntime(layer)) continue;
    ICA_XMLNode* element = CreateXmlNodeFromLayer(layer);
    // A layer left out would be lost from the part: no Content at all then.
    if (!element || !content->AppendChild(element)) {
      // The layer's element has no parent yet when the append fails, so it is released on its own;
      // releasing content takes care of the layers already appended.
      if (element) element->Release();
      content->Release();
      return nullptr;
    }
  }
  return content;
}

ICA_XMLNode* COFD_ContentSerialize::CreateXmlNodeFromLayer(COFD_Layer* layer) {
  if (!layer) return nullptr;
  ICA_XMLNode* element = NewTopElement("Layer");
  if (!element) return nullptr;
  // The body layer is the default and gets no Type, nor does an order without a name in the table.
  if (layer->GetZOrderType() != OFD_ZORDER_BODY)
    if (const char* type = OFD_NameOfValue(kOFDZOrderNames, layer->GetZOrderType()))
      element->SetAttrValue("Type", type);
  if (layer->GetDrawParam()) element->SetAttrInteger("DrawParam", layer->GetDrawParam());
  // The layer's draw parameter is passed down as the inherited one, so the object writers know
  // what already applies to their objects.
  WritePageBlockInfoToNode(layer, element, layer->GetDrawParam());
  return element;
}

// Wraps a block in a detached element of the given name, which the caller owns;
// COFD_CompositeGraphicUnit::SetContent uses it for "Content". No draw parameter is inherited at
// this level. A runtime block gives the bare element, since the call below returns at once.
ICA_XMLNode* COFD_ContentSerialize::CreateXmlNodeFromPageBlock(COFD_PageBlock* block, CCA_String name) {
  if (!block || name.IsEmpty()) return nullptr;
  ICA_XMLNode* element = NewTopElement(name.c_str());
  if (element) WritePageBlockInfoToNode(block, element, 0);
  return element;
}

// Fills an element the caller has made, for layers, named blocks and nested PageBlock elements
// alike. It recurses through WritePageObjectToNode, and objects are written in list order, which
// keeps their order on the page.
void COFD_ContentSerialize::WritePageBlockInfoToNode(COFD_PageBlock* block, ICA_XMLNode* element,
                                                     unsigned int inherited) {
  if (!block || !element || IsRuntime(block)) return;
  COFD_DrawParamLayer::Cache cache;
  if (block->GetID()) element->SetAttrInteger("ID", block->GetID());
  if (!block->GetName().IsEmpty()) element->SetAttrValueW("Name", block->GetName());
  // Must follow ID and Name: the unread attributes fill only names that are still free, so the
  // current values win over old ones.
  WriteUnreadAttrsToNode(block, element);
  for (int i = 0; i < block->GetPageObjectCount(); ++i) {
    COFD_PageObject* object = block->GetPageObject(i);
    if (object && !IsRuntime(object)) WritePageObjectToNode(object, element, inherited);
  }
}

void COFD_ContentSerialize::WritePageObjectToNode(COFD_PageObject* object, ICA_XMLNode* parent,
                                                  unsigned int inherited) {
  switch (object->GetType()) {
    case OFD_PAGEOBJECT_PAGEBLOCK: {
      // Deeper blocks would make a part no reader takes back.
      OFD_BlockLevel level;
      if (!level.IsEntered()) return;
      if (ICA_XMLNode* element = OFD_AppendElement(parent, "PageBlock"))
        WritePageBlockInfoToNode(static_cast<COFD_PageBlock*>(object), element, inherited);
      return;
    }
    case OFD_PAGEOBJECT_PATH:
      if (ICA_XMLNode* element = OFD_AppendElement(parent, "PathObject"))
        WritePathObjectToNode(object, element, inherited);
      return;
    case OFD_PAGEOBJECT_TEXT:
      if (ICA_XMLNode* element = OFD_AppendElement(parent, "TextObject"))
        WriteTextObjectToNode(object, element, inherited);
      return;
    case OFD_PAGEOBJECT_IMAGE:
      if (ICA_XMLNode* element = OFD_AppendElement(parent, "ImageObject"))
        WriteImageObject(object, element, inherited);
      return;
    case OFD_PAGEOBJECT_VIDEO:
      if (ICA_XMLNode* element = OFD_AppendElement(parent, "VideoObject"))
        WriteImageObject(object, element, inherited);
      return;
    case OFD_PAGEOBJECT_SVG:
      if (ICA_XMLNode* element = OFD_AppendElement(parent, "SvgObject"))
        WriteGraphicUnitKindToNode(object, element, inherited);
      return;
    case OFD_PAGEOBJECT_COMPOSITE:
      if (ICA_XMLNode* element = OFD_AppendElement(parent, "CompositeObject"))
        WriteGraphicUnitKindToNode(object, element, inherited);
      return;
    default:
      // A kept object gets the parent, not a new element, because it adds its own. An object of
      // another unlisted kind writes nothing.
      if (auto* kept = dynamic_cast<COFD_KeptObject*>(object)) kept->WriteToNode(parent);
      return;
  }
}

// The array is flat, with a name at each even index and its value right after it. With A, 1, B, 2
// and an element that already has A, only B="2" is added. A null array ends the loop at once, and
// a last name without a value is ignored.
void COFD_ContentSerialize::WriteUnreadAttrsToNode(COFD_PageObject* object, ICA_XMLNode* element) {
  const CCA_ObjArrayTemplate<CCA_String>* attrs = object->GetUnreadAttrs();
  for (int i = 0; attrs && i + 1 < attrs->GetSize(); i += 2)
    if (!element->HasAttr((*attrs)[i].c_str())) element->SetAttrValue((*attrs)[i].c_str(), (*attrs)[i + 1].c_str());
}
