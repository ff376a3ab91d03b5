#ifndef OFDKIT_SECURITY_COFD_ENCRYPTLIST_H
#define OFDKIT_SECURITY_COFD_ENCRYPTLIST_H

#include "ofdkit/base/CCA_Object.h"
#include "ofdkit/base/CCA_String.h"
#include "ofdkit/foundation/CCA_ArrayTemplate.h"

class COFD_Encrypt;
class COFD_Package;
class ICA_XMLDoc;
class ICA_XMLNode;

// The package's "/EncryptList.xml": its encryption sections, the one in use
// (EncryptIndex) and whether writes of locations it does not list yet are
// encrypted as new entries (on by default).
class OFDKIT_API COFD_EncryptList : public CCA_Object {
public:
  // A new list with an empty EncryptList root; nothing is written until FlushToPackage.
  static COFD_EncryptList* Create(COFD_Package* package);
  ~COFD_EncryptList();
  COFD_EncryptList(const COFD_EncryptList&) = delete;
  COFD_EncryptList& operator=(const COFD_EncryptList&) = delete;

  // 0 loaded (or already loaded); 1 a section's extended data is missing
  // (loading stops there); 2 nothing to read.
  int Load();
  int IsLoaded() const { return m_bLoaded; }
  COFD_Package* GetPackage() const { return m_pPackage; }
  ICA_XMLNode* GetRoot() const { return m_pRoot; }

  int GetEncryptCount() const { return m_Encrypts.GetSize(); }
  COFD_Encrypt* GetEncrypt(int index) const { return m_Encrypts.GetAt(index); }
  // Takes the section over; 0 (not taken) when the list cannot grow.
  int AddEncrypt(COFD_Encrypt* encrypt);
  // Hands the section back to the caller; bad indexes are ignored.
  void RemoveEncrypt(int index);
  int GetEncryptIndex() const { return m_nEncryptIndex; }
  void SetEncryptIndex(int index) { m_nEncryptIndex = index; }
  int IsEncrytNewEntry() const { return m_bEncrytNewEntry; }
  void SetEncrytNewEntry(int flag) { m_bEncrytNewEntry = flag; }
  unsigned int GetNextEncryptInfoID() { return ++m_nIDCounter; }

  int IsModified() const;
  void SetModified(int modified) { m_bModified = modified; }
  // Rebuilds the part from the sections and stores it; 1 on success. On
  // failure the changes stay marked so that a later flush writes them.
  int FlushToPackage();

protected:
  COFD_EncryptList(const CCA_String& location, COFD_Package* package);

private:
  int _Create(const CCA_String& location, COFD_Package* package);

  ICA_XMLNode* m_pRoot;
  CCA_ArrayTemplate<COFD_Encrypt*> m_Encrypts;
  CCA_String m_Location;
  COFD_Package* m_pPackage;
  int m_bLoaded;
  ICA_XMLDoc* m_pXMLDoc;
  unsigned int m_nIDCounter;
  int m_bModified;
  int m_nEncryptIndex;
  int m_bEncrytNewEntry;
};

#endif
