/*
 * Holds one target in a document: a page, four sides and a zoom. The values come from an XML
 * element or the setters, and MakeXMLNode writes them out as a new Dest element. The page is held
 * twice, as an ID and as an index: reading looks up the index from the ID, and writing fills a
 * missing ID from the index. The setters raise m_bModified, and nothing here lowers it again.
 */
#include "ofdkit/document/COFD_Dest.h"

#include <cmath>
#include <cstdint>

#include "ofdkit/base/CCA_Context.h"
#include "ofdkit/base/CCA_XMLFactory.h"
#include "ofdkit/base/ICA_XMLNode.h"
#include "ofdkit/document/COFD_Document.h"
#include "foundation/OFD_NameTable.h"
#include "foundation/OFD_XMLHelpers.h"

COFD_Dest::COFD_Dest(COFD_Document* document, ICA_XMLNode* element)
    : m_Type(Dest_XYZ),
      m_dwPageID(0),
      m_fLeft(0),
      m_fTop(0),
      m_fRight(0),
      m_fBottom(0),
      m_fZoom(1.0f),
      m_nPageIndex(-1),
      m_pDocument(document),
      m_bModified(0) {
  if (!element) return;
  OFD_ValueOfName(kOFDDestTypeNames, element->FindAttr("Type"), m_Type);
  m_dwPageID = OFD_GetIDAttr(element, "PageID");
  m_fLeft = element->GetAttrFloat("Left", 0);
  m_fTop = element->GetAttrFloat("Top", 0);
  m_fRight = element->GetAttrFloat("Right", 0);
  m_fBottom = element->GetAttrFloat("Bottom", 0);
  m_fZoom = element->GetAttrFloat("Zoom", 1.0f);
  // Without a document or a nonzero ID the index stays -1, which MakeXMLNode takes as no page.
  if (m_pDocument && m_dwPageID) m_nPageIndex = m_pDocument->GetPageIndexByID(m_dwPageID);
}

// The page ID and index are taken over as they are, not looked up again in the new document.
COFD_Dest::COFD_Dest(COFD_Document* document, const COFD_Dest& other) : COFD_Dest(other) { m_pDocument = document; }

void COFD_Dest::SetType(Dest_Type type) {
  m_Type = type;
  m_bModified = 1;
}

void COFD_Dest::SetPageID(unsigned int id) {
  m_dwPageID = id;
  m_bModified = 1;
}

void COFD_Dest::SetLeft(float value) {
  m_fLeft = value;
  m_bModified = 1;
}

void COFD_Dest::SetTop(float value) {
  m_fTop = value;
  m_bModified = 1;
}

void COFD_Dest::SetRight(float value) {
  m_fRight = value;
  m_bModified = 1;
}

void COFD_Dest::SetBottom(float value) {
  m_fBottom = value;
  m_bModified = 1;
}

void COFD_Dest::SetZoom(float zoom) {
  m_fZoom = zoom;
  m_bModified = 1;
}

// The index reaches the XML only while m_dwPageID is 0; a nonzero ID takes precedence.
void COFD_Dest::SetPageIndex(int index) {
  m_nPageIndex = index;
  m_bModified = 1;
}

ICA_XMLNode* COFD_Dest::MakeXMLNode(ICA_XMLNode* parent) {
  ICA_XMLNode* node = CCA_Context::Get()->GetXMLFactory()->CreateXMLNode("Dest");
  if (!node) return nullptr;
  if (parent) node->SetParent(parent);
  // A destination made by page position learns the page's ID here and keeps it.
  if (!m_dwPageID && m_pDocument && m_nPageIndex >= 0 && m_nPageIndex < m_pDocument->GetPageCount())
    m_dwPageID = (unsigned int)m_pDocument->GetPageID(m_nPageIndex);
  const char* type = OFD_NameOfValue(kOFDDestTypeNames, m_Type);
  node->SetAttrValue("Type", type ? type : "XYZ");
  node->SetAttrInteger("PageID", m_dwPageID);
  // A side left out reads back as 0, the constructor's default: -5 is written, 0.0005 is not.
  const struct {
    const char* name;
    float value;
  } sides[] = {{"Left", m_fLeft}, {"Top", m_fTop}, {"Right", m_fRight}, {"Bottom", m_fBottom}};
  // Negative sides are positions too, so only those near 0 are left out.
  for (const auto& side : sides)
    if (std::fabs(side.value) > 0.001f) node->SetAttrFloat(side.name, side.value);
  // A missing Zoom reads back as 1, so 1.0005 is dropped and returns as 1.
  if (std::fabs(m_fZoom - 1.0f) > 0.001f) node->SetAttrFloat("Zoom", m_fZoom);
  return node;
}
