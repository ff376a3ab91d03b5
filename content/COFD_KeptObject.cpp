#include "content/COFD_KeptObject.h"

#include <cstring>

#include "foundation/OFD_XMLHelpers.h"
#include "ofdkit/base/CCA_Context.h"
#include "ofdkit/base/CCA_XMLFactory.h"
#include "ofdkit/base/ICA_XMLDoc.h"

namespace {

// The prefix an xmlns attribute declares ("" for the default namespace).
bool DeclaredPrefix(const CCA_String& name, CCA_String& prefix) {
  if (name.Compare("xmlns") == 0) {
    prefix = CCA_String();
    return true;
  }
  if (name.GetLength() > 6 && std::strncmp(name.c_str(), "xmlns:", 6) == 0) {
    prefix = name.Mid(6);
    return true;
  }
  return false;
}

// The prefix of a qualified name, "" without one.
CCA_String PrefixOf(const CCA_String& name) {
  int colon = name.Find(':');
  return colon > 0 ? name.Left(colon) : CCA_String();
}

// Whether an element of the subtree or one of its attributes is named with
// the prefix ("" stands for unprefixed element names).
bool UsesPrefix(const ICA_XMLNode* top, const CCA_String& prefix) {
  CCA_ArrayTemplate<const ICA_XMLNode*> pending;
  if (pending.Add(top) < 0) return true;
  while (pending.GetSize() > 0) {
    const ICA_XMLNode* node = pending[pending.GetSize() - 1];
    pending.SetSize(pending.GetSize() - 1);
    if (PrefixOf(node->GetQualifiedName()).Compare(prefix) == 0) return true;
    for (int i = 0; !prefix.IsEmpty() && i < node->CountAttrs(); ++i) {
      CCA_String name = node->GetAttrName(i);
      CCA_String declared;
      if (!DeclaredPrefix(name, declared) && PrefixOf(name).Compare(prefix) == 0) return true;
    }
    for (int i = node->CountChildren() - 1; i >= 0; --i)
      if (pending.Add(node->GetChild(i)) < 0) return true;
  }
  return false;
}

// Gives the copy the declarations the source takes from its ancestors below
// `stop` (which, like every ancestor above it, the copy's new tree is taken
// to have), nearest first, for the prefixes the source uses; what the copy
// declares itself stays.
void DeclareInherited(const ICA_XMLNode* source, ICA_XMLNode* copy, const ICA_XMLNode* stop) {
  for (const ICA_XMLNode* ancestor = source->GetParent(); ancestor && ancestor != stop;
       ancestor = ancestor->GetParent()) {
    for (int i = 0; i < ancestor->CountAttrs(); ++i) {
      CCA_String name = ancestor->GetAttrName(i);
      CCA_String prefix;
      if (!DeclaredPrefix(name, prefix) || copy->HasAttr(name.c_str()) || !UsesPrefix(source, prefix)) continue;
      copy->SetAttrValue(name.c_str(), ancestor->GetAttrValueAt(i).c_str());
    }
  }
}

}  // namespace

COFD_KeptObject::COFD_KeptObject(int runtime)
    : COFD_PageObject(OFD_PageObjType(0), runtime), m_pElement(nullptr), m_pDoc(nullptr) {}

COFD_KeptObject::~COFD_KeptObject() { Drop(); }

COFD_KeptObject* COFD_KeptObject::Load(ICA_XMLNode* element) {
  if (!element) return nullptr;
  COFD_KeptObject* object = new COFD_KeptObject(0);
  if (!object) return nullptr;
  if (!object->Keep(element)) {
    object->Release();
    return nullptr;
  }
  object->SetID(OFD_GetIDAttr(element, "ID"));
  return object;
}

int COFD_KeptObject::Keep(ICA_XMLNode* element) {
  if (ICA_XMLDoc* doc = element->GetXMLDoc()) {
    doc->Retain();
    m_pDoc = doc;
    m_pElement = element;
    return 1;
  }
  // An element in no document goes with its tree: the object takes a copy
  // into a document of its own, with what the tree declared for it.
  ICA_XMLDoc* own = CCA_Context::Get()->GetXMLFactory()->CreateXMLDoc();
  ICA_XMLNode* copy = own ? element->Clone() : nullptr;
  if (copy) {
    DeclareInherited(element, copy, nullptr);
    own->SetRoot(copy);
  }
  if (!copy || own->GetRoot() != copy) {
    if (copy) copy->Release();
    if (own) own->Release();
    return 0;
  }
  m_pDoc = own;
  m_pElement = copy;
  return 1;
}

void COFD_KeptObject::Drop() {
  if (m_pDoc) m_pDoc->Release();
  m_pDoc = nullptr;
  m_pElement = nullptr;
}

COFD_PageObject* COFD_KeptObject::Clone() const {
  COFD_KeptObject* clone = new COFD_KeptObject(m_bRuntime);
  if (clone) clone->Copy(*this);
  return clone;
}

void COFD_KeptObject::Copy(const COFD_KeptObject& source) {
  COFD_PageObject::Copy(source);
  if (&source == this) return;
  if (source.m_pDoc) source.m_pDoc->Retain();
  Drop();
  m_pDoc = source.m_pDoc;
  m_pElement = source.m_pElement;
}

ICA_XMLNode* COFD_KeptObject::WriteToNode(ICA_XMLNode* parent) const {
  if (!parent || !m_pElement) return nullptr;
  ICA_XMLNode* copy = m_pElement->Clone();
  if (!copy) return nullptr;
  // The elements above it in its part are written anew, all but the root.
  DeclareInherited(m_pElement, copy, m_pDoc ? m_pDoc->GetRoot() : nullptr);
  // An ID given to the object since it was read (an ID remapped by a merge).
  if (GetID() != OFD_GetIDAttr(m_pElement, "ID")) {
    if (GetID())
      copy->SetAttrInteger("ID", GetID());
    else
      copy->RemoveAttr("ID");
  }
  if (!parent->AppendChild(copy)) {
    copy->Release();
    return nullptr;
  }
  return copy;
}
