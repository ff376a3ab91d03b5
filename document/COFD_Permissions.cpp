/*
 * Stores and reports the permissions of a document as children of one XML element; nothing here
 * enforces them. Yes-or-no rights go through GetFlag and SetFlag, the print settings share one
 * Print child, and the two dates share one ValidPeriod child. Getters fall back to a default when
 * the child is missing, and setters create it on the first write.
 */
#include "ofdkit/document/COFD_Permissions.h"

#include "foundation/OFD_XMLHelpers.h"
#include "ofdkit/base/ICA_XMLNode.h"
#include "ofdkit/document/COFD_Document.h"
#include "ofdkit/foundation/OFD_TextConversions.h"
#include "ofdkit/package/COFD_Package.h"

// While m_pDocument is null, GetFlag still works but has nowhere to report a malformed boolean.
COFD_Permissions::COFD_Permissions(ICA_XMLNode* element) : m_pElement(element), m_pDocument(nullptr) {}

// absent is both the result for a missing child and the choice of which texts count. Text that is
// no boolean falls back to it: "maybe" gives 1 when absent is 1 and 0 when absent is 0.
int COFD_Permissions::GetFlag(const char* name, int absent) const {
  ICA_XMLNode* child = m_pElement ? m_pElement->GetElement(name) : nullptr;
  if (!child) return absent;
  CCA_String text = child->GetText();
  text.Trim();
  // An error is recorded but does not stop the read. Empty text is not reported and simply takes
  // the default.
  if (!text.IsEmpty() && !OFD_CheckBoolValidity(text) && m_pDocument && m_pDocument->GetPackage())
    m_pDocument->GetPackage()->AddErrorCode(OFD_PARSE_BOOLEAN);
  // Rights default to granted, so only a false text takes one away; the
  // content registration flag defaults to off and needs a true text.
  if (absent) return text.EqualNoCase("false") || text == "0" ? 0 : 1;
  return text.EqualNoCase("true") || text == "1" ? 1 : 0;
}

int COFD_Permissions::GetEdit() const { return GetFlag("Edit", 1); }
int COFD_Permissions::GetAnnot() const { return GetFlag("Annot", 1); }
int COFD_Permissions::GetExport() const { return GetFlag("Export", 1); }
int COFD_Permissions::GetSignature() const { return GetFlag("Signature", 1); }
int COFD_Permissions::GetWatermark() const { return GetFlag("Watermark", 1); }
int COFD_Permissions::GetPrintScreen() const { return GetFlag("PrintScreen", 1); }
int COFD_Permissions::GetCopyText() const { return GetFlag("CopyText", 1); }
int COFD_Permissions::GetContentRegist() const { return GetFlag("ContentRegist", 0); }

int COFD_Permissions::GetPrintable() const {
  // Without a permissions element this gives 0, while an element without a Print child gives 1.
  if (!m_pElement) return 0;
  ICA_XMLNode* print = m_pElement->GetElement("Print");
  return !print || print->GetAttrBoolean("Printable", true) ? 1 : 0;
}

int COFD_Permissions::GetCopies() const {
  ICA_XMLNode* print = m_pElement ? m_pElement->GetElement("Print") : nullptr;
  // -1 stands for a missing Print child as well as for a missing Copies attribute.
  return print ? print->GetAttrInteger("Copies", -1) : -1;
}

// The date comes back as the text in the file, neither parsed nor checked.
CCA_String COFD_Permissions::GetStartDate() const {
  ICA_XMLNode* period = m_pElement ? m_pElement->GetElement("ValidPeriod") : nullptr;
  return period ? period->GetAttrValue("StartDate") : CCA_String();
}

CCA_String COFD_Permissions::GetEndDate() const {
  ICA_XMLNode* period = m_pElement ? m_pElement->GetElement("ValidPeriod") : nullptr;
  return period ? period->GetAttrValue("EndDate") : CCA_String();
}

ICA_XMLNode* COFD_Permissions::FindOrAddChild(const char* name) {
  return m_pElement ? OFD_FindOrAppendElement(m_pElement, name) : nullptr;
}

void COFD_Permissions::SetFlag(const char* name, int value) {
  ICA_XMLNode* child = FindOrAddChild(name);
  // Any value other than zero is stored as "true", so setting 5 reads back as 1.
  if (child) child->SetText(value ? "true" : "false");
}

void COFD_Permissions::SetEdit(int value) { SetFlag("Edit", value); }
void COFD_Permissions::SetAnnot(int value) { SetFlag("Annot", value); }
void COFD_Permissions::SetExport(int value) { SetFlag("Export", value); }
void COFD_Permissions::SetSignature(int value) { SetFlag("Signature", value); }
void COFD_Permissions::SetWatermark(int value) { SetFlag("Watermark", value); }
void COFD_Permissions::SetPrintScreen(int value) { SetFlag("PrintScreen", value); }
void COFD_Permissions::SetCopyText(int value) { SetFlag("CopyText", value); }
void COFD_Permissions::SetContentRegist(int value) { SetFlag("ContentRegist", value); }

void COFD_Permissions::SetPrintable(int value) {
  // Print is shared with SetCopies: whichever setter runs first creates it, and the other then
  // adds its attribute to the same element.
  ICA_XMLNode* print = FindOrAddChild("Print");
  if (print) print->SetAttrBoolean("Printable", value != 0);
}

void COFD_Permissions::SetCopies(int copies) {
  ICA_XMLNode* print = FindOrAddChild("Print");
  if (print) print->SetAttrInteger("Copies", copies);
}

// The text is stored as given. Setting one date creates ValidPeriod without the other.
void COFD_Permissions::SetStartDate(CCA_String date) {
  ICA_XMLNode* period = FindOrAddChild("ValidPeriod");
  if (period) period->SetAttrValue("StartDate", date);
}

// The end is not compared with the start date.
void COFD_Permissions::SetEndDate(CCA_String date) {
  ICA_XMLNode* period = FindOrAddChild("ValidPeriod");
  if (period) period->SetAttrValue("EndDate", date);
}
