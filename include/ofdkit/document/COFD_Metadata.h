#ifndef OFDKIT_DOCUMENT_COFD_METADATA_H
#define OFDKIT_DOCUMENT_COFD_METADATA_H

#include "ofdkit/base/CCA_Object.h"
#include "ofdkit/base/CCA_String.h"
#include "ofdkit/foundation/CCA_ArrayTemplate.h"

class ICA_XMLNode;

// A thin wrapper over the DocInfo element of a DocBody in "/OFD.xml": getters
// read the element at each call, setters create a missing child (appended as
// the last child) and write at once. Dates are kept as the caller's text.
class OFDKIT_API COFD_Metadata : public CCA_Object {
public:
  explicit COFD_Metadata(ICA_XMLNode* element) : m_pElement(element) {}

  ICA_XMLNode* GetXMLNode() const { return m_pElement; }

  CCA_WString GetDocID();
  void SetDocID(const wchar_t* text);
  CCA_WString GetTitle();
  void SetTitle(const wchar_t* text);
  CCA_WString GetAuthor();
  void SetAuthor(const wchar_t* text);
  CCA_WString GetSubject();
  void SetSubject(const wchar_t* text);
  CCA_WString GetAbstract();
  void SetAbstract(const wchar_t* text);
  CCA_WString GetCreateDate();
  void SetCreateDate(const wchar_t* text);
  CCA_WString GetModifyDate();
  void SetModifyDate(const wchar_t* text);
  CCA_WString GetDocUsage();
  void SetDocUsage(const wchar_t* text);
  CCA_WString GetCover();
  void SetCover(const wchar_t* text);
  CCA_WString GetCreator();
  void SetCreator(const wchar_t* text);
  CCA_WString GetCreatorVersion();
  void SetCreatorVersion(const wchar_t* text);

  // The Keyword texts of Keywords, in order; setting replaces them all.
  CCA_ObjArrayTemplate<CCA_WString> GetKeywords();
  void SetKeywords(CCA_ObjArrayTemplate<CCA_WString>& keywords);

  // Custom data: CustomData elements of CustomDatas with a Name attribute and
  // the value as text; children of another name are also read, as a datum
  // named after the element with its "value" attribute.
  // -1 without CustomDatas, else its number of children.
  int CustomDatasCount();
  CCA_WString GetCustomData(CCA_WString name);
  // 1 with name and value set, 0 (outputs untouched) past the last child.
  int GetCustomData(int index, CCA_WString& name, CCA_WString& value);
  // Appends a datum even when the name is taken; an empty name does nothing.
  void AddCustomData(CCA_WString name, CCA_WString value);
  // Rewrites the first datum of that name or appends one; an empty name or
  // value does nothing.
  void SetCustomData(CCA_WString name, CCA_WString value);
  // Removes the first datum of that name.
  void RemoveCustomData(CCA_WString name);

private:
  CCA_WString GetChildText(const char* name);
  void SetChildText(const char* name, const wchar_t* text);
  ICA_XMLNode* FindOrAppend(const char* name);

  ICA_XMLNode* m_pElement;
};

#endif
