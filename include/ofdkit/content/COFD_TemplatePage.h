#ifndef OFDKIT_CONTENT_COFD_TEMPLATEPAGE_H
#define OFDKIT_CONTENT_COFD_TEMPLATEPAGE_H

#include "ofdkit/base/CCA_String.h"
#include "ofdkit/content/COFD_Page.h"

// A template page: a page whose element is a TemplatePage element of
// Document.xml's CommonData, with a name, a BaseLocType, a z-order and a
// display flag of its own. Template pages are made, loaded and owned by the
// document and shared by every page that uses them.
class OFDKIT_API COFD_TemplatePage : public COFD_Page {
public:
  COFD_TemplatePage();
  ~COFD_TemplatePage() override;

  // COFD_Page::LoadPage, then the template's ID, Name, ZOrder and BaseLocType
  // from the element. 0 when the page did not load.
  int LoadPage(COFD_Document* document, ICA_XMLNode* templateElement, unsigned int id = 0xFFFFFFFFu);

  unsigned int GetTemplateID() const { return m_dwTemplateID; }
  CCA_WString GetName() const { return m_wsName; }
  CCA_String GetBaseLocType() const { return m_BaseLocType; }
  OFD_ZOrderType GetZOrder() const { return m_ZOrder; }
  int IsDisplay() const { return m_bDisplay; }
  void SetDisplay(int display) { m_bDisplay = display; }

  // Each stores the value and writes it at once on the TemplatePage element
  // (nothing is written for a template without element).
  void SetZOrder(OFD_ZOrderType zOrder);
  void SetName(const CCA_WString& name);
  void SetBaseLocType(const CCA_String& baseLocType);

  // Flushes the templates this template uses, writes what changed in its
  // lists as COFD_Page::FlushToPackage does, flushes its resource files, then
  // writes a modified content XML to the template's location.
  void FlushToPackage(int flushNow) override;

protected:
  friend class COFD_Document;
  // LoadPage with the location of the document's template list (see
  // COFD_Page::LoadListedPage).
  int LoadListedTemplate(COFD_Document* document, ICA_XMLNode* templateElement, unsigned int id,
                         const CCA_String& listedFrom, const CCA_String& listed);

  CCA_WString m_wsName;
  CCA_String m_BaseLocType;
  int m_bDisplay;
  OFD_ZOrderType m_ZOrder;
  unsigned int m_dwTemplateID;
};

#endif
