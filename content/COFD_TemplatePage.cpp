/*
 * Reads a page template's own attributes on top of the ordinary page load, and writes the template
 * back on a flush. The setters change the field and the page body's attribute together, so the
 * flush has only BaseLoc left to bring up to date there. A flush goes from the nested templates to
 * this page's changed lists, then the resources, and last the XML document, whose location ends up
 * in BaseLoc.
 */
#include "ofdkit/content/COFD_TemplatePage.h"

#include "document/OFD_DocumentInternal.h"
#include "ofdkit/base/ICA_XMLDoc.h"
#include "ofdkit/content/COFD_Actions.h"
#include "ofdkit/document/COFD_Document.h"
#include "ofdkit/foundation/OFD_LocationText.h"
#include "foundation/OFD_RecursionGuard.h"
#include "foundation/OFD_XMLHelpers.h"
#include "content/OFD_ContentNames.h"

namespace {

// A template that uses itself, directly or through others, would recurse
// without end.
using TemplateFlushLevel = OFD_RecursionGuard<struct TemplateFlushTag, 16>;

}  // namespace

COFD_TemplatePage::COFD_TemplatePage()
    : m_bDisplay(1), m_ZOrder(OFD_ZORDER_BACKGROUND), m_dwTemplateID(0) {}

COFD_TemplatePage::~COFD_TemplatePage() = default;

int COFD_TemplatePage::LoadPage(COFD_Document* document, ICA_XMLNode* templateElement, unsigned int id) {
  return LoadListedTemplate(document, templateElement, id, CCA_String(), CCA_String());
}

int COFD_TemplatePage::LoadListedTemplate(COFD_Document* document, ICA_XMLNode* templateElement, unsigned int id,
                                          const CCA_String& listedFrom, const CCA_String& listed) {
  // A page that fails to load leaves the template's ID, name and z-order untouched.
  if (!LoadListedPage(document, templateElement, id, listedFrom, listed)) return 0;
  m_dwTemplateID = OFD_GetIDAttr(templateElement, "ID");
  m_wsName = templateElement->GetAttrValueW("Name");
  // Background, like any other text, leaves the z-order as it is.
  OFD_ZOrderType zOrder = OFD_ZORDER_BACKGROUND;
  if (OFD_ValueOfName(kOFDZOrderNames, templateElement->FindAttr("ZOrder"), zOrder) && zOrder != OFD_ZORDER_BACKGROUND)
    m_ZOrder = zOrder;
  m_BaseLocType = templateElement->GetAttrValue("BaseLocType");
  return 1;
}

void COFD_TemplatePage::SetZOrder(OFD_ZOrderType zOrder) {
  m_ZOrder = zOrder;
  // Without a page body only the field changes.
  if (m_pPageBody) m_pPageBody->SetAttrValue("ZOrder", OFD_ZOrderName(zOrder));
}

void COFD_TemplatePage::SetName(const CCA_WString& name) {
  m_wsName = name;
  if (m_pPageBody) m_pPageBody->SetAttrValueW("Name", name);
}

void COFD_TemplatePage::SetBaseLocType(const CCA_String& baseLocType) {
  m_BaseLocType = baseLocType;
  if (m_pPageBody) m_pPageBody->SetAttrValue("BaseLocType", baseLocType);
}

void COFD_TemplatePage::FlushToPackage(int) {
  {
    TemplateFlushLevel level;
    // A refused level skips this template's own writing too, not just the descent. The guard's
    // scope closes before that writing starts, so a level is held only while nested templates are
    // flushed.
    if (!level.IsEntered()) return;
    for (int i = 0; i < m_TemplatePages.GetSize(); ++i)
      if (m_TemplatePages[i]) m_TemplatePages[i]->FlushToPackage(0);
  }
  // What is to be written from the lists needs the lists whole and the XML
  // loaded, also after a large template gave its XML back.
  bool rewrite = m_bContentModified || m_bTemplatesModified || (m_pActions && m_pActions->IsModified());
  if (rewrite && !m_bParsed) ParseContents();
  if (rewrite) EnsurePageXMLLoaded();
  // The flag stays set when there is no element or the parse result is not 1, so a later flush
  // tries again.
  if (m_bTemplatesModified && m_pElement && m_nParseResult == 1) {
    WriteTemplateElements();
    m_bTemplatesModified = 0;
  }

  FlushResources(0);

  // Cleared only once the content element is written; after a failure the change stays pending.
  if (m_bContentModified && WriteContentElement()) m_bContentModified = 0;
  if (m_pElement && m_pActions && m_pActions->IsModified()) WriteActionsElement();

  // Tested after the element writes above, so their changes are already in the XML when it is
  // written out.
  if (m_pXMLDoc && m_pXMLDoc->IsModified() && m_pDocument) {
    // Only the document's own templates have a location to write to.
    CCA_String written = WriteContentXML(m_pDocument->GetTemplateLoc(this), 0);
    // An empty result means there is no written location to record, and BaseLoc keeps its old
    // value.
    if (!written.IsEmpty() && m_pPageBody) {
      CCA_String baseLoc = OFD_LocFullToRelative(OFD_DirOrRoot(m_pDocument->GetDocDir()), written);
      // Set only when the text differs, so an unchanged location leaves the page body untouched.
      if (m_pPageBody->GetAttrValue("BaseLoc").Compare(baseLoc) != 0) m_pPageBody->SetAttrValue("BaseLoc", baseLoc);
    }
  }
}
