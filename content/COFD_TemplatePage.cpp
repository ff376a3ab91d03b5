#include "ofdkit/content/COFD_TemplatePage.h"

#include "document/OFD_DocumentInternal.h"
#include "ofdkit/base/ICA_XMLDoc.h"
#include "ofdkit/document/COFD_Document.h"
#include "ofdkit/foundation/OFD_LocationText.h"
#include "foundation/OFD_RecursionGuard.h"
#include "foundation/OFD_XMLHelpers.h"

namespace {

// A template that uses itself, directly or through others, would recurse
// without end.
using TemplateFlushLevel = OFD_RecursionGuard<struct TemplateFlushTag, 16>;

const char* ZOrderName(OFD_ZOrderType zOrder) {
  switch (zOrder) {
    case OFD_ZORDER_BODY:
      return "Body";
    case OFD_ZORDER_FOREGROUND:
      return "Foreground";
    default:
      return "Background";
  }
}

}  // namespace

COFD_TemplatePage::COFD_TemplatePage()
    : m_bDisplay(1), m_ZOrder(OFD_ZORDER_BACKGROUND), m_dwTemplateID(0) {}

COFD_TemplatePage::~COFD_TemplatePage() = default;

int COFD_TemplatePage::LoadPage(COFD_Document* document, ICA_XMLNode* templateElement, unsigned int id) {
  return LoadListedTemplate(document, templateElement, id, CCA_String(), CCA_String());
}

int COFD_TemplatePage::LoadListedTemplate(COFD_Document* document, ICA_XMLNode* templateElement, unsigned int id,
                                          const CCA_String& listedFrom, const CCA_String& listed) {
  if (!LoadListedPage(document, templateElement, id, listedFrom, listed)) return 0;
  m_dwTemplateID = OFD_GetIDAttr(templateElement, "ID");
  m_wsName = templateElement->GetAttrValueW("Name");
  CCA_String zOrder = templateElement->GetAttrValue("ZOrder");
  if (zOrder.Compare("Body") == 0)
    m_ZOrder = OFD_ZORDER_BODY;
  else if (zOrder.Compare("Foreground") == 0)
    m_ZOrder = OFD_ZORDER_FOREGROUND;
  m_BaseLocType = templateElement->GetAttrValue("BaseLocType");
  return 1;
}

void COFD_TemplatePage::SetZOrder(OFD_ZOrderType zOrder) {
  m_ZOrder = zOrder;
  if (m_pPageBody) m_pPageBody->SetAttrValue("ZOrder", ZOrderName(zOrder));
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
    if (!level.IsEntered()) return;
    for (int i = 0; i < m_TemplatePages.GetSize(); ++i)
      if (m_TemplatePages[i]) m_TemplatePages[i]->FlushToPackage(0);
  }

  FlushResources(0);

  if (m_pXMLDoc && m_pXMLDoc->IsModified() && m_pDocument) {
    // Only the document's own templates have a location to write to.
    CCA_String written = WriteContentXML(m_pDocument->GetTemplateLoc(this), 0);
    if (!written.IsEmpty() && m_pPageBody) {
      CCA_String baseLoc = OFD_LocFullToRelative(OFD_DirOrRoot(m_pDocument->GetDocDir()), written);
      if (m_pPageBody->GetAttrValue("BaseLoc").Compare(baseLoc) != 0) m_pPageBody->SetAttrValue("BaseLoc", baseLoc);
    }
  }
  m_bContentModified = 0;
}
