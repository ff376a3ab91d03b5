#ifndef OFDKIT_FORMS_COFD_FORMPAGE_H
#define OFDKIT_FORMS_COFD_FORMPAGE_H

#include "ofdkit/base/CCA_Object.h"
#include "ofdkit/base/CCA_String.h"
#include "ofdkit/foundation/CCA_ArrayTemplate.h"

class COFD_Document;
class COFD_FormCustomDatas;
class COFD_FormCustomTags;
class COFD_FormField;
class COFD_FormGroup;
class COFD_TableField;
class ICA_XMLDoc;
class ICA_XMLNode;

// Where a form goes on when its content overflows: one of the NextPage,
// EndPage and BackPage children of a ContinuationPage element.
struct OFD_ContinuationPage {
  // 0 None, 1 SelfPage, 2 SelfDoc, 3 OutDoc.
  int Type = 0;
  unsigned int PageRef = 0;
  // NextPage and EndPage only.
  int AutoHide = 0;
  // EndPage only.
  int TailDataToEndTemplate = 0;
  // The element's text.
  CCA_WString Loc;
  // NextPage only.
  CCA_WString HomePageInstructions;
};

// The form of one document page: its content lives in a part of its own
// (Form.xml, root PageForm) or inline in a Page element of the form index.
// The page reads its content when it is constructed.
class OFDKIT_API COFD_FormPage : public CCA_Object {
public:
  // A page held inline in the index's Page element (belonging to Forms.xml).
  COFD_FormPage(COFD_Document* document, ICA_XMLNode* element, unsigned int pageID);
  // A page with a part of its own at an absolute location, read at once; a
  // part that cannot be read leaves the page empty (error bit 128).
  COFD_FormPage(COFD_Document* document, CCA_String location, unsigned int pageID);
  ~COFD_FormPage();
  // Copies would release the same XML document twice.
  COFD_FormPage(const COFD_FormPage&) = delete;
  COFD_FormPage& operator=(const COFD_FormPage&) = delete;

  COFD_Document* GetDocument() const { return m_pDocument; }
  unsigned int GetPage() const { return m_nPageID; }
  CCA_String GetFormLoc() const { return m_FormLoc; }
  ICA_XMLNode* GetRootElement() const { return m_pRootNode; }
  ICA_XMLDoc* GetXMLDoc() const { return m_pXMLDoc; }

  int IsModified() const;
  void SetModified(int modified) { m_bModified = modified; }

  // The form's custom tags and custom data, or null.
  COFD_FormCustomTags* GetFormCustomTags() const { return m_pCustomTags; }
  COFD_FormCustomDatas* GetFormCustomDatas() const { return m_pCustomDatas; }

  // The setters do not mark the page modified.
  OFD_ContinuationPage GetNextPage() const { return m_NextPage; }
  OFD_ContinuationPage GetEndPage() const { return m_EndPage; }
  OFD_ContinuationPage GetBackPage() const { return m_BackPage; }
  void SetNextPage(OFD_ContinuationPage page) { m_NextPage = page; }
  void SetEndPage(OFD_ContinuationPage page) { m_EndPage = page; }
  void SetBackPage(OFD_ContinuationPage page) { m_BackPage = page; }

  // Writes the page's state into its root element and stores its own part
  // when that is marked changed; a page without root writes nothing.
  void FlushToDocument();

protected:
  COFD_FormPage();
  void _Load();

private:
  void ReadRoot();

  ICA_XMLNode* m_pRootNode;
  COFD_Document* m_pDocument;
  unsigned int m_nPageID;
  CCA_String m_FormLoc;
  ICA_XMLDoc* m_pXMLDoc;
  int m_bModified;
  // Fields, groups, tables and custom lists are owned.
  CCA_ArrayTemplate<COFD_FormField*> m_FormFields;
  CCA_ArrayTemplate<COFD_FormGroup*> m_Groups;
  CCA_ArrayTemplate<COFD_TableField*> m_Tables;
  COFD_FormCustomTags* m_pCustomTags;
  COFD_FormCustomDatas* m_pCustomDatas;
  OFD_ContinuationPage m_NextPage;
  OFD_ContinuationPage m_EndPage;
  OFD_ContinuationPage m_BackPage;
};

#endif
