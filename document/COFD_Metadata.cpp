/*
 * Reads and writes a document's descriptive properties directly in the XML element behind
 * m_pElement, with no copy held in between. Plain properties go through GetChildText and
 * SetChildText, which map one property to the text of one child element. Getters only look, while
 * setters create a missing child through FindOrAppend, so reading leaves the XML unchanged.
 * Keywords and custom data are lists one level deeper, each under its own container element.
 * Without an element, text getters give empty strings and setters do nothing.
 */
#include "ofdkit/document/COFD_Metadata.h"

#include "foundation/OFD_XMLHelpers.h"
#include "ofdkit/base/CCA_StringConverter.h"
#include "ofdkit/base/ICA_XMLNode.h"

namespace {

// The first CustomData whose Name is the name.
ICA_XMLNode* FindDatum(ICA_XMLNode* datas, const CCA_WString& name) {
  // The caller must pass a list that is not null. A duplicate name further down cannot be reached
  // by name until the earlier entry is removed.
  int count = datas->CountChildren();
  for (int i = 0; i < count; ++i) {
    ICA_XMLNode* datum = datas->GetChild(i);
    if (datum && datum->GetTag().Compare("CustomData") == 0 && datum->GetAttrValueW("Name").Compare(name) == 0)
      return datum;
  }
  return nullptr;
}

}  // namespace

// Null means that there is no metadata element or that the child could not be made; the setters
// then write nothing.
ICA_XMLNode* COFD_Metadata::FindOrAppend(const char* name) {
  return m_pElement ? OFD_FindOrAppendElement(m_pElement, name) : nullptr;
}

// A missing child and a child without text both give an empty string, so callers cannot tell them
// apart.
CCA_WString COFD_Metadata::GetChildText(const char* name) {
  ICA_XMLNode* child = m_pElement ? m_pElement->GetElement(name) : nullptr;
  return child ? child->GetTextW() : CCA_WString();
}

// A null text is stored as an empty one: the child element is kept, or even created, rather than
// removed.
void COFD_Metadata::SetChildText(const char* name, const wchar_t* text) {
  if (ICA_XMLNode* child = FindOrAppend(name)) child->SetTextW(text ? text : L"");
}

CCA_WString COFD_Metadata::GetDocID() { return GetChildText("DocID"); }
void COFD_Metadata::SetDocID(const wchar_t* text) { SetChildText("DocID", text); }
CCA_WString COFD_Metadata::GetTitle() { return GetChildText("Title"); }
void COFD_Metadata::SetTitle(const wchar_t* text) { SetChildText("Title", text); }
CCA_WString COFD_Metadata::GetAuthor() { return GetChildText("Author"); }
void COFD_Metadata::SetAuthor(const wchar_t* text) { SetChildText("Author", text); }
CCA_WString COFD_Metadata::GetSubject() { return GetChildText("Subject"); }
void COFD_Metadata::SetSubject(const wchar_t* text) { SetChildText("Subject", text); }
CCA_WString COFD_Metadata::GetAbstract() { return GetChildText("Abstract"); }
void COFD_Metadata::SetAbstract(const wchar_t* text) { SetChildText("Abstract", text); }
// The element names differ from the method names for both dates: CreationDate here and ModDate
// below. The text is passed through as it is, with no check of its format.
CCA_WString COFD_Metadata::GetCreateDate() { return GetChildText("CreationDate"); }
void COFD_Metadata::SetCreateDate(const wchar_t* text) { SetChildText("CreationDate", text); }
CCA_WString COFD_Metadata::GetModifyDate() { return GetChildText("ModDate"); }
void COFD_Metadata::SetModifyDate(const wchar_t* text) { SetChildText("ModDate", text); }
CCA_WString COFD_Metadata::GetDocUsage() { return GetChildText("DocUsage"); }
void COFD_Metadata::SetDocUsage(const wchar_t* text) { SetChildText("DocUsage", text); }
CCA_WString COFD_Metadata::GetCover() { return GetChildText("Cover"); }
void COFD_Metadata::SetCover(const wchar_t* text) { SetChildText("Cover", text); }
CCA_WString COFD_Metadata::GetCreator() { return GetChildText("Creator"); }
void COFD_Metadata::SetCreator(const wchar_t* text) { SetChildText("Creator", text); }
CCA_WString COFD_Metadata::GetCreatorVersion() { return GetChildText("CreatorVersion"); }
void COFD_Metadata::SetCreatorVersion(const wchar_t* text) { SetChildText("CreatorVersion", text); }

// Children with another tag are skipped, so the result can be shorter than the child count:
// Keyword, Note, Keyword gives two entries.
CCA_ObjArrayTemplate<CCA_WString> COFD_Metadata::GetKeywords() {
  CCA_ObjArrayTemplate<CCA_WString> keywords;
  ICA_XMLNode* list = m_pElement ? m_pElement->GetElement("Keywords") : nullptr;
  int count = list ? list->CountChildren() : 0;
  for (int i = 0; i < count; ++i) {
    ICA_XMLNode* keyword = list->GetChild(i);
    if (keyword && keyword->GetTag().Compare("Keyword") == 0) keywords.Add(keyword->GetTextW());
  }
  return keywords;
}

void COFD_Metadata::SetKeywords(CCA_ObjArrayTemplate<CCA_WString>& keywords) {
  ICA_XMLNode* list = FindOrAppend("Keywords");
  if (!list) return;
  // The new list replaces the old one whole, including children that are not Keyword elements. An
  // empty array therefore leaves an empty Keywords element behind.
  list->RemoveAllChildren();
  for (int i = 0; i < keywords.GetSize(); ++i)
    if (ICA_XMLNode* keyword = OFD_AppendElement(list, "Keyword")) keyword->SetTextW(keywords[i]);
}

int COFD_Metadata::CustomDatasCount() {
  ICA_XMLNode* datas = m_pElement ? m_pElement->GetElement("CustomDatas") : nullptr;
  // -1 tells a missing CustomDatas element from an empty one, which gives 0. Children of every tag
  // are counted.
  return datas ? datas->CountChildren() : -1;
}

CCA_WString COFD_Metadata::GetCustomData(CCA_WString name) {
  ICA_XMLNode* datas = m_pElement ? m_pElement->GetElement("CustomDatas") : nullptr;
  if (!datas) return CCA_WString();
  if (ICA_XMLNode* datum = FindDatum(datas, name)) return datum->GetTextW();
  int children = datas->CountChildren();
  // Equal counts mean that every child is a CustomData, so the scan below could find nothing more.
  // With 3 children of which 2 are CustomData, 3 <= 2 fails and the scan runs.
  if (children <= datas->CountElements("CustomData")) return CCA_WString();
  // Some producers name the element after the datum and keep the value in an attribute.
  CCA_String tag = CCA_StringConverter::unicode_to_local(name);
  for (int i = 0; i < children; ++i) {
    ICA_XMLNode* child = datas->GetChild(i);
    if (child && child->GetTag().Compare(tag) == 0) return child->GetAttrValueW("value");
  }
  return CCA_WString();
}

// Returns 1 with name and value filled in, or 0 with both left as the caller had them.
int COFD_Metadata::GetCustomData(int index, CCA_WString& name, CCA_WString& value) {
  ICA_XMLNode* datas = m_pElement ? m_pElement->GetElement("CustomDatas") : nullptr;
  if (!datas || index < 0) return 0;
  if (ICA_XMLNode* datum = datas->GetElement("CustomData", index)) {
    name = datum->GetAttrValueW("Name");
    value = datum->GetTextW();
    return 1;
  }
  // Here the index counts children of any tag. In a list with no CustomData at all, index 1 gives
  // the second child, with its tag as the name.
  ICA_XMLNode* child = index < datas->CountChildren() ? datas->GetChild(index) : nullptr;
  if (!child) return 0;
  name = CCA_StringConverter::local_to_unicode(child->GetTag());
  value = child->GetAttrValueW("value");
  return 1;
}

// Appends without looking for the name, so calling it twice makes a duplicate. Unlike
// SetCustomData it accepts an empty value.
void COFD_Metadata::AddCustomData(CCA_WString name, CCA_WString value) {
  if (name.IsEmpty()) return;
  ICA_XMLNode* datas = FindOrAppend("CustomDatas");
  ICA_XMLNode* datum = datas ? OFD_AppendElement(datas, "CustomData") : nullptr;
  if (!datum) return;
  datum->SetAttrValueW("Name", name);
  datum->SetTextW(value);
}

void COFD_Metadata::SetCustomData(CCA_WString name, CCA_WString value) {
  // An empty value is ignored, not taken as a wish to clear: an existing entry keeps its old text.
  if (name.IsEmpty() || value.IsEmpty()) return;
  ICA_XMLNode* datas = FindOrAppend("CustomDatas");
  if (!datas) return;
  // An entry named by its tag is not matched here. A CustomData is appended instead, and
  // GetCustomData finds that one before it tries the tag form.
  if (ICA_XMLNode* datum = FindDatum(datas, name))
    datum->SetTextW(value);
  else
    AddCustomData(name, value);
}

void COFD_Metadata::RemoveCustomData(CCA_WString name) {
  ICA_XMLNode* datas = m_pElement ? m_pElement->GetElement("CustomDatas") : nullptr;
  if (!datas) return;
  // Only the first match goes, and the CustomDatas element stays even when this empties it.
  if (ICA_XMLNode* datum = FindDatum(datas, name)) datas->RemoveChild(datum);
}
