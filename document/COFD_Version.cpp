#include "ofdkit/document/COFD_Version.h"

#include "ofdkit/base/ICA_XMLNode.h"

COFD_Version::COFD_Version(COFD_Document* document, ICA_XMLNode* node)
    : m_pVersionNode(node), m_pDocument(document), m_bParsed(0), m_bModified(0), m_nMaxRecordID(0) {}

int COFD_Version::GetIndex() const { return m_pVersionNode ? m_pVersionNode->GetAttrInteger("Index", 0) : 0; }

void COFD_Version::SetIndex(int index) {
  if (m_pVersionNode) m_pVersionNode->SetAttrInteger("Index", index);
}

COFD_Versions::COFD_Versions() : m_nMaxIndex(0), m_nMaxFileID(0) { SetSize(0, 8); }
