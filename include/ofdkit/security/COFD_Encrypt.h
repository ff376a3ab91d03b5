#ifndef OFDKIT_SECURITY_COFD_ENCRYPT_H
#define OFDKIT_SECURITY_COFD_ENCRYPT_H

#include "ofdkit/base/CCA_Object.h"
#include "ofdkit/base/CCA_String.h"
#include "ofdkit/foundation/CCA_ArrayTemplate.h"

class COFD_EncryptInfo;
class COFD_EncryptList;
class COFD_Entry;
class COFD_ExtendedData;
class COFD_OECPlugin;
class COFD_Package;
class ICA_StreamReader;
class ICA_XMLNode;

enum OFD_Encrypt_Type {
  OFD_ENCRYPT_NONE = 0,
  OFD_ENCRYPT_BLOCKENCRYPT = 1,
  OFD_ENCRYPT_AUTHORITYSERVER = 2,
  OFD_ENCRYPT_SM = 3,
};

// One encryption section (an Encrypt element of EncryptList.xml): its entries,
// its encryption info, the location of its extended data and the directory
// under which its parts' encrypted bytes are stored. Parts are encrypted and
// decrypted through the host's plug-in; the stored form is the deflated part
// as the plug-in encrypted it.
class OFDKIT_API COFD_Encrypt : public CCA_Object {
public:
  // New sections are not added to the list; COFD_EncryptList::AddEncrypt does that.
  static COFD_Encrypt* Create(COFD_EncryptList* list);
  static COFD_Encrypt* Load(COFD_EncryptList* list, ICA_XMLNode* node);
  ~COFD_Encrypt();
  COFD_Encrypt(const COFD_Encrypt&) = delete;
  COFD_Encrypt& operator=(const COFD_Encrypt&) = delete;

  OFD_Encrypt_Type GetType() const { return m_Type; }
  void SetType(OFD_Encrypt_Type type);
  COFD_EncryptInfo* GetEncryptInfo() const { return m_pEncryptInfo; }
  // Takes the new info over; the previous one is not deleted. Marks the list changed.
  void SetEncryptInfo(COFD_EncryptInfo* info);
  COFD_EncryptList* GetEncryptList() const { return m_pEncryptList; }

  int GetEntryCount() const { return m_Entries.GetSize(); }
  COFD_Entry* GetEntry(int index) const { return m_Entries.GetAt(index); }
  // Takes the entry over; 0 (entry not taken) when the list cannot grow.
  int AddEntry(COFD_Entry* entry);
  // With removeStored set, the entry's stored part goes too.
  void RemoveEntry(int index, int removeStored);
  // 1 when an entry's Path equals the location, ignoring case.
  int IsEncrypt(CCA_String location) const;
  CCA_String GetEpath(CCA_String location) const;
  // The section directory; a free "/Doc_<d>_Sec_<n>" is chosen and kept on
  // first use. Empty when none is free.
  CCA_String GetEncryptDir(int documentIndex);

  COFD_ExtendedData* GetExtendedData() const { return m_pExtendedData; }
  // Takes the extended data over and places it at directory + "/ExtendedData.xml".
  void SetExtendedData(COFD_ExtendedData* data, const CCA_String& directory);
  int IsExtendedDataExit() const { return m_bExtendedDataExit; }

  int IsXMLModified() const { return m_bXMLModified; }
  void SetXMLModified(int modified) { m_bXMLModified = modified; }
  // A new Encrypt element given the list's root as parent (not appended).
  ICA_XMLNode* MakeEncryptNode() const;

  // Attaches the host's plug-in; reads are decrypted only once this was called.
  void SetOECPlugin(COFD_OECPlugin* plugin, void* context);
  int IsInitOEC() const { return m_bInitOEC; }
  // Deflates the entry's bytes, encrypts them and stores them at its EPath;
  // the entry's bytes are released. 0 on success, -1 or the plug-in's code.
  int EncryptEntry(COFD_Entry* entry);
  // The plain bytes of a part as a new reader owned by the caller, or null.
  // useStored 0: location is a Path looked up in the entries; 1: it is the
  // stored location itself.
  ICA_StreamReader* DecryptData(CCA_String location, int useStored);

protected:
  explicit COFD_Encrypt(COFD_EncryptList* list);
  void _Load(ICA_XMLNode* node);

private:
  COFD_Package* GetPackage() const;

  int m_bXMLModified;
  COFD_EncryptInfo* m_pEncryptInfo;
  CCA_ArrayTemplate<COFD_Entry*> m_Entries;
  COFD_EncryptList* m_pEncryptList;
  COFD_OECPlugin* m_pOECPlugin;
  void* m_pOECContext;
  int m_bInitOEC;
  OFD_Encrypt_Type m_Type;
  COFD_ExtendedData* m_pExtendedData;
  int m_bExtendedDataExit;
  CCA_String m_EncryptDir;
};

#endif
