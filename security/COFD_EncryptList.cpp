/*
 * Keeps the encryptions of a package and stores them as one XML part. Create starts an empty part,
 * while Load reads the part at m_Location and builds one COFD_Encrypt for each Encrypt element.
 * FlushToPackage rebuilds the children of the root from these objects, so the objects hold the
 * current state and the tree only carries it to the package.
 */
#include "ofdkit/security/COFD_EncryptList.h"

#include "base/core/CA_ReleasePtr.h"
#include "ofdkit/base/ICA_XMLDoc.h"
#include "ofdkit/package/COFD_Package.h"
#include "ofdkit/security/COFD_Encrypt.h"
#include "ofdkit/security/COFD_EncryptInfo.h"
#include "package/OFD_PartIO.h"

COFD_EncryptList::COFD_EncryptList(const CCA_String& location, COFD_Package* package)
    : m_pRoot(nullptr),
      m_Location(location),
      m_pPackage(package),
      m_bLoaded(0),
      m_pXMLDoc(nullptr),
      m_nIDCounter(0),
      m_bModified(0),
      m_nEncryptIndex(0),
      m_bEncrytNewEntry(1) {}

// Encrypts still in the array are deleted with the list. m_pRoot points into m_pXMLDoc and is not
// released separately.
COFD_EncryptList::~COFD_EncryptList() {
  for (int i = 0; i < m_Encrypts.GetSize(); ++i) delete m_Encrypts[i];
  if (m_pXMLDoc) m_pXMLDoc->Release();
}

COFD_EncryptList* COFD_EncryptList::Create(COFD_Package* package) {
  const CCA_String location("/EncryptList.xml");
  COFD_EncryptList* list = new COFD_EncryptList(location, package);
  if (list && !list->_Create(location, package)) {
    delete list;
    return nullptr;
  }
  return list;
}

int COFD_EncryptList::_Create(const CCA_String& location, COFD_Package* package) {
  m_Location = location;
  m_pPackage = package;
  m_pXMLDoc = OFD_NewPart("EncryptList", &m_pRoot).release();
  return m_pXMLDoc ? 1 : 0;
}

// Returns 0 when loaded now or earlier, 1 when an encrypt reports no extended data through
// IsExtendedDataExit, and 2 when something can't be read or stored.
int COFD_EncryptList::Load() {
  if (m_bLoaded) return 0;
  if (!m_pPackage || m_Location.IsEmpty()) return 2;
  CA_ReleasePtr<ICA_XMLDoc> doc = OFD_ReadPart(m_pPackage, nullptr, m_Location, 0);
  if (!doc) return 2;
  if (m_pXMLDoc) m_pXMLDoc->Release();
  m_pXMLDoc = doc.release();
  ICA_XMLNode* root = m_pXMLDoc->GetRoot();
  m_pRoot = root;
  for (int i = 0; i < root->CountChildren(); ++i) {
    ICA_XMLNode* child = root->GetChild(i);
    if (!child || child->GetTag() != "Encrypt") continue;
    COFD_Encrypt* encrypt = COFD_Encrypt::Load(this, child);
    if (!encrypt) return 2;
    if (!encrypt->IsExtendedDataExit()) {
      delete encrypt;
      return 1;
    }
    if (m_Encrypts.Add(encrypt) < 0) {
      delete encrypt;
      return 2;
    }
    COFD_EncryptInfo* info = encrypt->GetEncryptInfo();
    // The counter ends at the highest ID read: 3, 7 and 5 leave it at 7.
    if (info && info->GetID() > m_nIDCounter) m_nIDCounter = info->GetID();
  }
  m_bLoaded = 1;
  return 0;
}

// On success the list owns the encrypt and will delete it; on 0 it still belongs to the caller.
int COFD_EncryptList::AddEncrypt(COFD_Encrypt* encrypt) {
  if (!encrypt || m_Encrypts.Add(encrypt) < 0) return 0;
  m_bModified = 1;
  return 1;
}

void COFD_EncryptList::RemoveEncrypt(int index) {
  if (index < 0 || index >= m_Encrypts.GetSize()) return;
  m_Encrypts.RemoveAt(index);
  m_bModified = 1;
}

int COFD_EncryptList::IsModified() const {
  // Adding and removing entries sets the list's own flag, while changes inside an encrypt are
  // found only by asking each one.
  if (m_bModified || (m_pXMLDoc && m_pXMLDoc->IsModified())) return 1;
  for (int i = 0; i < m_Encrypts.GetSize(); ++i) {
    COFD_Encrypt* encrypt = m_Encrypts.GetAt(i);
    if (encrypt && encrypt->IsXMLModified()) return 1;
  }
  return 0;
}

int COFD_EncryptList::FlushToPackage() {
  if (!m_pRoot || !m_pPackage) return 0;
  m_pRoot->RemoveAllChildren();
  for (int i = 0; i < m_Encrypts.GetSize(); ++i) {
    COFD_Encrypt* encrypt = m_Encrypts.GetAt(i);
    if (!encrypt) continue;
    CA_ReleasePtr<ICA_XMLNode> node(encrypt->MakeEncryptNode());
    if (!node || !m_pRoot->AppendChild(node.get())) return 0;
    // The root owns the node once it is appended, so the holder must let go of it or it would be
    // released twice.
    node.release();
  }
  if (OFD_WritePart(m_pPackage, nullptr, m_Location, m_pXMLDoc).IsEmpty()) return 0;
  // The marks are cleared only after the part is stored, so a failed write leaves the list
  // modified and it can be flushed again.
  for (int i = 0; i < m_Encrypts.GetSize(); ++i)
    if (COFD_Encrypt* encrypt = m_Encrypts.GetAt(i)) encrypt->SetXMLModified(0);
  m_bModified = 0;
  return 1;
}
