#include "content/OFD_UnreadXML.h"

#include <cstring>

#include "ofdkit/base/CCA_Context.h"
#include "ofdkit/base/CCA_XMLFactory.h"
#include "ofdkit/base/ICA_XMLNode.h"

namespace {

bool Listed(const char* name, const char* const* names) {
  for (const char* const* n = names; n && *n; ++n)
    if (**n == *name && std::strcmp(*n, name) == 0) return true;
  return false;
}

}  // namespace

int OFD_KeepUnreadXML(const ICA_XMLNode* element, const char* const* readAttrs, const char* const* readChildren,
                      ICA_XMLNode*& kept) {
  kept = nullptr;
  if (!element) return 1;
  // Counted first, so that the usual element costs no copy.
  int attrs = 0;
  for (int i = 0; i < element->CountAttrs(); ++i) {
    CCA_String name = element->GetAttrName(i);
    if (name.IsEmpty()) return 0;
    if (!Listed(name.c_str(), readAttrs)) ++attrs;
  }
  int children = 0;
  for (int i = 0; i < element->CountChildren(); ++i)
    if (!Listed(element->GetChild(i)->GetTag().c_str(), readChildren)) ++children;
  if (attrs == 0 && children == 0) return 1;

  ICA_XMLNode* node = CCA_Context::Get()->GetXMLFactory()->CreateXMLNode(element->GetTag().c_str());
  if (!node) return 0;
  for (int i = 0; i < element->CountAttrs(); ++i) {
    CCA_String name = element->GetAttrName(i);
    if (Listed(name.c_str(), readAttrs)) continue;
    const char* value = element->FindAttr(name.c_str());
    node->SetAttrValue(name.c_str(), value);
    // A text comes back empty when memory runs out.
    const char* copied = node->FindAttr(name.c_str());
    if (!copied || (!*copied && *value)) {
      node->Release();
      return 0;
    }
  }
  if (node->CountAttrs() != attrs || !node->ReserveChildren(children)) {
    node->Release();
    return 0;
  }
  for (int i = 0; i < element->CountChildren(); ++i) {
    const ICA_XMLNode* child = element->GetChild(i);
    if (Listed(child->GetTag().c_str(), readChildren)) continue;
    ICA_XMLNode* copy = child->Clone();
    if (!copy || !node->AppendChild(copy)) {
      if (copy) copy->Release();
      node->Release();
      return 0;
    }
  }
  kept = node;
  return 1;
}

int OFD_CloneUnreadXML(const ICA_XMLNode* kept, ICA_XMLNode*& copy) {
  copy = kept ? kept->Clone() : nullptr;
  return !kept || copy ? 1 : 0;
}

void OFD_WriteUnreadXML(const ICA_XMLNode* kept, ICA_XMLNode* element) {
  if (!kept || !element) return;
  for (int i = 0; i < kept->CountAttrs(); ++i) {
    CCA_String name = kept->GetAttrName(i);
    if (!element->HasAttr(name.c_str())) element->SetAttrValue(name.c_str(), kept->FindAttr(name.c_str()));
  }
  for (int i = 0; i < kept->CountChildren(); ++i) {
    ICA_XMLNode* copy = kept->GetChild(i)->Clone();
    if (copy && !element->AppendChild(copy)) copy->Release();
  }
}
