#ifndef OFDKIT_FORMS_COFD_FORMS_H
#define OFDKIT_FORMS_COFD_FORMS_H

#include "ofdkit/base/CCA_Object.h"
#include "ofdkit/base/CCA_String.h"
#include "ofdkit/foundation/CCA_ArrayTemplate.h"
#include "ofdkit/foundation/CCA_Map.h"

class COFD_Document;
class COFD_FormPage;
class COFD_PageNumberStyle;
class COFD_TableStyle;
class COFD_XBRL;
class ICA_XMLDoc;
class ICA_XMLNode;

// The document's form index (Forms.xml): one form page per document page ID,
// with the document-wide table styles, page-number styles, the page-number
// style in force and an optional XBRL tree.
class OFDKIT_API COFD_Forms : public CCA_Object {
public:
  // An unloaded index for the absolute location of Forms.xml; reads nothing.
  COFD_Forms(CCA_String location, COFD_Document* document);
  // Deletes the form pages without writing them, then releases Forms.xml.
  ~COFD_Forms();
  // Copies would share and delete the same pages and XML document.
  COFD_Forms(const COFD_Forms&) = delete;
  COFD_Forms& operator=(const COFD_Forms&) = delete;

  // Reads Forms.xml once: 1 when it was read and has a root (also after a
  // namespace complaint), 0 without document or location, or when the part
  // cannot be read; 1 at once when loaded already.
  int Load();
  int IsLoaded() const { return m_bLoaded; }
  COFD_Document* Document() const { return m_pDocument; }
  CCA_String GetFormsLoc() const { return m_FormsLoc; }
  ICA_XMLNode* GetRootElement() const { return m_pRootNode; }

  // The page registered for a document page ID, or null; loads nothing.
  COFD_FormPage* GetFormPage(unsigned int pageID) const;
  int CountFormPage() const { return m_FormPages.GetCount(); }

  int PageNumberStyleID() const { return m_nPageNumberStyleID; }
  void SetPageNumberStyleID(int id) { m_nPageNumberStyleID = id; }
  // The XBRL data tree, or null.
  COFD_XBRL* XBRL() const { return m_pXBRL; }

  // 1 when Forms.xml or a form page is marked changed.
  int IsModified() const;
  // When Forms.xml is marked changed, rebuilds its Page entries (or removes
  // the part when no page is left); then writes every changed form page.
  void FlushToDocument();

private:
  ICA_XMLNode* m_pRootNode;
  int m_bLoaded;
  COFD_Document* m_pDocument;
  ICA_XMLDoc* m_pXMLDoc;
  CCA_String m_FormsLoc;
  // Page ID to form page; owns the pages.
  CCA_Map<unsigned int, COFD_FormPage*> m_FormPages;
  CCA_ArrayTemplate<COFD_TableStyle*> m_TableStyles;
  CCA_ArrayTemplate<COFD_PageNumberStyle*> m_PageNumberStyles;
  int m_nPageNumberStyleID;
  COFD_XBRL* m_pXBRL;
};

#endif
