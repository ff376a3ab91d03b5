/*
 * Pairs two package locations with a buffer of source bytes and moves the locations to and from an
 * Entry element. They are passed through OFD_RootedLocation on reading and OFD_UnrootedLocation on
 * writing, so memory and XML use different forms. The bytes never enter the XML.
 */
#include "ofdkit/security/COFD_Entry.h"

#include "ofdkit/base/CCA_Context.h"
#include "ofdkit/base/CCA_XMLFactory.h"
#include "ofdkit/base/ICA_XMLNode.h"
#include "foundation/OFD_LocationHelpers.h"

COFD_Entry* COFD_Entry::Create(COFD_Package* package) { return new COFD_Entry(package); }

COFD_Entry* COFD_Entry::Load(COFD_Package* package, ICA_XMLNode* node) {
  COFD_Entry* entry = new COFD_Entry(package);
  if (entry) entry->_Load(node);
  return entry;
}

void COFD_Entry::_Load(ICA_XMLNode* node) {
  if (!node) return;
  m_Path = OFD_RootedLocation(node->GetAttrValue("Path"));
  m_EPath = OFD_RootedLocation(node->GetAttrValue("EPath"));
}

int COFD_Entry::SetSrcData(const unsigned char* data, int size) {
  // Null data is accepted only with size 0, which stands for empty content.
  if (size < 0 || (size > 0 && !data)) return 0;
  return m_SrcData.CopyData(data, (size_t)size) ? 1 : 0;
}

// The bytes are appended, so what out already holds stays in front of them.
int COFD_Entry::GetSrcData(CCA_BinaryBuf& out) const {
  return out.AppendBlock(m_SrcData.GetBuffer(), m_SrcData.GetSize()) ? 1 : 0;
}

ICA_XMLNode* COFD_Entry::MakeEntryNode() const {
  ICA_XMLNode* node = CCA_Context::Get()->GetXMLFactory()->CreateXMLNode("Entry");
  if (!node) return nullptr;
  if (!m_Path.IsEmpty()) node->SetAttrValue("Path", OFD_UnrootedLocation(m_Path));
  if (!m_EPath.IsEmpty()) node->SetAttrValue("EPath", OFD_UnrootedLocation(m_EPath));
  return node;
}
