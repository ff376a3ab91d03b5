/*
 * Reads and writes a document's common data straight in the XML element m_pElement, with no cached
 * values, so a getter sees what a setter just wrote. Without an element the getters report 0, an
 * empty string or null, and the setters do nothing.
 */
#include "ofdkit/document/COFD_CommonData.h"

#include "document/OFD_DocumentInternal.h"
#include "foundation/OFD_XMLHelpers.h"
#include "ofdkit/base/ICA_XMLNode.h"
#include "ofdkit/foundation/OFD_NumberText.h"

namespace {

// Any other value stands for the PhysicalBox.
const char* BoxName(OFD_PageBoxType type) {
  const char* name = OFD_PageBoxName(type);
  return name ? name : "PhysicalBox";
}

}  // namespace

int COFD_CommonData::GetMaxUnitID() {
  ICA_XMLNode* child = m_pElement ? m_pElement->GetElement("MaxUnitID") : nullptr;
  return child ? child->GetText().GetInteger() : 0;
}

void COFD_CommonData::SetMaxUnitID(int id) {
  if (!m_pElement) return;
  ICA_XMLNode* child = m_pElement->GetElement("MaxUnitID");
  if (!child) child = OFD_InsertElement(m_pElement, 0, "MaxUnitID");
  if (!child) return;
  // The ID is unsigned: one above 2^31 must not read back as a negative text.
  CCA_String text;
  // An id of -1, for example, is written as 4294967295.
  text.Format("%u", unsigned(id));
  child->SetText(text);
}

// Returns 0 and leaves box untouched when PageArea or the wanted box is absent, so the caller must
// test the result before using box.
int COFD_CommonData::GetPageBox(OFD_PageBoxType type, CCA_GRect& box) {
  ICA_XMLNode* area = m_pElement ? m_pElement->GetElement("PageArea") : nullptr;
  ICA_XMLNode* element = area ? area->GetElement(BoxName(type)) : nullptr;
  if (!element) return 0;
  box = OFD_StringToRect(element->GetText());
  return 1;
}

// Creates PageArea and the box element when they are missing; later calls for other boxes reuse
// the same PageArea.
void COFD_CommonData::SetPageArea(OFD_PageBoxType type, const CCA_GRect& box) {
  if (!m_pElement) return;
  ICA_XMLNode* area = OFD_FindOrAppendElement(m_pElement, "PageArea");
  ICA_XMLNode* element = area ? OFD_FindOrAppendElement(area, BoxName(type)) : nullptr;
  if (element) element->SetText(OFD_RectToString(box));
}

int COFD_CommonData::GetPublicResCount() const { return m_pElement ? m_pElement->CountElements("PublicRes") : 0; }

CCA_String COFD_CommonData::GetPublicRes(int index) const {
  // The index counts PublicRes elements only, from 0 up to GetPublicResCount() - 1.
  ICA_XMLNode* child = m_pElement && index >= 0 ? m_pElement->GetElement("PublicRes", index) : nullptr;
  return child ? child->GetText() : CCA_String();
}

int COFD_CommonData::GetDocumentResCount() const { return m_pElement ? m_pElement->CountElements("DocumentRes") : 0; }

CCA_String COFD_CommonData::GetDocumentRes(int index) const {
  ICA_XMLNode* child = m_pElement && index >= 0 ? m_pElement->GetElement("DocumentRes", index) : nullptr;
  return child ? child->GetText() : CCA_String();
}

int COFD_CommonData::GetTemplatePageCount() { return m_pElement ? m_pElement->CountElements("TemplatePage") : 0; }

ICA_XMLNode* COFD_CommonData::GetTemplatePage(int index) {
  // This is the element in the tree itself, so changes made through it change the common data.
  return m_pElement && index >= 0 ? m_pElement->GetElement("TemplatePage", index) : nullptr;
}
