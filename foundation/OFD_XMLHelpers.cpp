/*
 * Adds, finds and removes child elements under a parent node and checks IDs and namespaces;
 * inserting and find-or-append both hand over to the plain append when they have no place or match
 * to use.
 */
#include "foundation/OFD_XMLHelpers.h"

#include <cstdint>

#include "base/xml/CCA_XMLElement.h"
#include "ofdkit/base/CA_Defines.h"

// Made where the parent's document builds, as a child of it would be.
ICA_XMLNode* OFD_AppendElement(ICA_XMLNode* parent, const char* name, const char* prefix) {
  ICA_XMLNode* child = CCA_XMLElement::NewFor(parent, name, nullptr, prefix);
  // A refused child has no parent to hold it, so it is released here before null is returned.
  if (child && !parent->AppendChild(child)) {
    child->Release();
    return nullptr;
  }
  return child;
}

void OFD_RemoveElements(ICA_XMLNode* parent, const char* name) {
  // Each pass looks up the first match again, so a failed removal must end the loop or the same
  // child would come back forever.
  while (ICA_XMLNode* child = parent->GetElement(name))
    if (!parent->RemoveChild(child)) return;
}

bool OFD_IsOFDElement(const ICA_XMLNode* node) {
  return node->GetNamespaceURI() == OFD_NAMESPACE_URI && node->GetPrefix() == "ofd";
}

unsigned int OFD_GetIDAttr(const ICA_XMLNode* node, const char* name, unsigned int fallback) {
  int64_t value = node->GetAttrInteger64(name, fallback);
  // The 64-bit value keeps 4294967296 distinct from 0, so it gives the fallback instead of
  // wrapping.
  return value < 0 || value > int64_t(0xFFFFFFFFu) ? fallback : unsigned(value);
}

ICA_XMLNode* OFD_InsertElement(ICA_XMLNode* parent, int position, const char* name) {
  // With three children, positions 0 to 2 insert, while -1 and 3 append.
  if (position < 0 || position >= parent->CountChildren()) return OFD_AppendElement(parent, name);
  ICA_XMLNode* child = CCA_XMLElement::NewFor(parent, name);
  if (child && !parent->InsertChild(position, child)) {
    child->Release();
    return nullptr;
  }
  return child;
}

ICA_XMLNode* OFD_FindOrAppendElement(ICA_XMLNode* parent, const char* name) {
  if (ICA_XMLNode* child = parent->GetElement(name)) return child;
  return OFD_AppendElement(parent, name);
}
