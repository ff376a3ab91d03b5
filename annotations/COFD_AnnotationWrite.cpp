// The writer of the Annot element.
#include <algorithm>

#include "base/core/CA_ReleasePtr.h"
#include "base/xml/CCA_XMLElement.h"
#include "content/COFD_KeptObject.h"
#include "foundation/OFD_XMLHelpers.h"
#include "ofdkit/annotations/COFD_Annotation.h"
#include "ofdkit/annotations/COFD_AnnotationPage.h"
#include "ofdkit/annotations/COFD_AnnotationSeal.h"
#include "ofdkit/base/CCA_Context.h"
#include "ofdkit/base/CCA_StringConverter.h"
#include "ofdkit/base/CCA_XMLFactory.h"
#include "ofdkit/content/COFD_ContentSerialize.h"
#include "ofdkit/content/COFD_PageBlock.h"
#include "ofdkit/document/COFD_Document.h"
#include "ofdkit/foundation/OFD_NumberText.h"
#include "ofdkit/package/COFD_Package.h"

namespace {

// The parameters in byte order of their names: the map's own order depends
// on the order the names came in, so a page read and written back would not
// give the same bytes the second time. 0 when memory runs out.
int SortedNames(const CCA_ObjMapObj<CCA_String, CCA_String>& map, CCA_ObjArrayTemplate<CCA_String>& names) {
  if (!names.Reserve(map.GetCount())) return 0;
  __CA_POSITION* position = map.GetStartPosition();
  while (position) {
    CCA_String name, value;
    map.GetNextAssoc(position, name, value);
    names.Add(name);
  }
  CCA_String* first = names.GetData();
  std::sort(first, first + names.GetSize(), [](const CCA_String& a, const CCA_String& b) { return a.Compare(b) < 0; });
  return 1;
}

}  // namespace

ICA_XMLNode* COFD_Annotation::MakeAnnotationNode() {
  // The seal writes an element of its own.
  if (m_Type == OFD_ANNOTTYPE_SEAL) return static_cast<COFD_AnnotationSeal*>(this)->MakeAnnotationNode();
  if (m_Type > OFD_ANNOTTYPE_FREETEXT) return nullptr;
  // Built in the tree of the page's element, which it is written into, and
  // given that element as its parent: its children then take the tree's
  // storage and names rather than a block of their own.
  ICA_XMLNode* holder = m_pAnnotPage ? m_pAnnotPage->GetXMLNode() : nullptr;
  CA_ReleasePtr<ICA_XMLNode> element(holder
                                         ? CCA_XMLElement::NewFor(holder, "Annot", nullptr, "ofd")
                                         : CCA_Context::Get()->GetXMLFactory()->CreateXMLNode("Annot", nullptr, "ofd"));
  if (!element) return nullptr;
  if (holder) element->SetParent(holder);
  element->SetAttrValue("Type", TypeText().c_str());
  ICA_XMLNode* former = m_pAnnotNode;
  if (!_AddCommonAttributes(element.get())) {
    // The annotation keeps the element it had, not one being freed.
    m_pAnnotNode = former;
    return nullptr;
  }
  return element.release();
}

int COFD_Annotation::_AddCommonAttributes(ICA_XMLNode* element) {
  m_pAnnotNode = element;
  element->SetAttrInteger("ID", GetID());
  if (!m_wsCreator.IsEmpty()) element->SetAttrValueW("Creator", m_wsCreator);
  if (!m_wsLastModDate.IsEmpty()) element->SetAttrValueW("LastModDate", m_wsLastModDate);
  if (m_bVisible == 0) element->SetAttrBoolean("Visible", false);
  if (m_bPrint == 0) element->SetAttrBoolean("Print", false);
  if (m_bNoZoom == 1) element->SetAttrBoolean("NoZoom", true);
  if (m_bNoRotate == 1) element->SetAttrBoolean("NoRotate", true);
  if (m_bReadOnly == 0) element->SetAttrBoolean("ReadOnly", false);
  if (!m_wsRemark.IsEmpty()) {
    ICA_XMLNode* remark = OFD_AppendElement(element, "Remark");
    if (!remark) return 0;
    remark->SetTextW(m_wsRemark);
  }
  if (!m_wsVertices.IsEmpty()) {
    m_Parameters.SetAt("Vertices", CCA_StringConverter::unicode_to_local(m_wsVertices));
    _NotifyAnnotPageModified(1);
  }
  if (m_Parameters.GetCount() > 0) {
    CCA_ObjArrayTemplate<CCA_String> names;
    ICA_XMLNode* parameters = SortedNames(m_Parameters, names) ? OFD_AppendElement(element, "Parameters") : nullptr;
    if (!parameters) return 0;
    for (int i = 0; i < names.GetSize(); ++i) {
      ICA_XMLNode* parameter = OFD_AppendElement(parameters, "Parameter");
      if (!parameter) return 0;
      parameter->SetAttrValue("Name", names[i].c_str());
      parameter->SetText(m_Parameters[names[i]].c_str());
    }
  }
  for (int i = 0; i < m_AnnoReference.GetSize(); ++i) {
    ICA_XMLNode* reference = OFD_AppendElement(element, "AnnoReference");
    if (!reference) return 0;
    reference->SetAttrInteger("ObjectRef", m_AnnoReference[i]);
  }
  element->SetAttrValue("Subtype", m_SubType.c_str());
  // Without an appearance the boundary stays on the Annot element, where the
  // reader looks for it then.
  ICA_XMLNode* boundaryHolder = element;
  if (m_pAppearance) {
    COFD_ContentSerialize writer;
    COFD_Document* document = m_pAnnotPage ? m_pAnnotPage->GetDocument() : nullptr;
    if (document) writer.SetSaveOptimize(document->IsSaveOptimize());
    if (COFD_Package* package = document ? document->GetPackage() : nullptr) writer.SetVersion(package->GetVersion());
    // What CreateXmlNodeFromPageBlock makes, built in the Annot's tree.
    ICA_XMLNode* appearance = OFD_AppendElement(element, "Appearance");
    if (!appearance) return 0;
    writer.WritePageBlockInfoToNode(m_pAppearance, appearance, 0);
    boundaryHolder = appearance;
  }
  // A Boundary the block kept as read gives way to the annotation's own.
  if (m_Boundary.IsRectNull())
    boundaryHolder->RemoveAttr("Boundary");
  else
    boundaryHolder->SetAttrValue("Boundary", BoundaryText().c_str());
  return WriteUnread(element);
}

CCA_String COFD_Annotation::BoundaryText() const {
  if (!m_BoundaryText.IsEmpty() && m_Boundary.EqualRect(m_BoundaryRead)) return m_BoundaryText;
  return OFD_RectToString(m_Boundary);
}

int COFD_Annotation::WriteUnread(ICA_XMLNode* element) const {
  for (int i = 0; i + 1 < m_UnreadAttrs.GetSize(); i += 2)
    if (!element->HasAttr(m_UnreadAttrs[i].c_str()))
      element->SetAttrValue(m_UnreadAttrs[i].c_str(), m_UnreadAttrs[i + 1].c_str());
  for (int i = 0; i < m_UnreadChildren.GetSize(); ++i)
    if (!m_UnreadChildren[i]->WriteToNode(element)) return 0;
  return 1;
}
