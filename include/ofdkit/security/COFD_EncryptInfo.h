#ifndef OFDKIT_SECURITY_COFD_ENCRYPTINFO_H
#define OFDKIT_SECURITY_COFD_ENCRYPTINFO_H

#include "ofdkit/base/CCA_Object.h"
#include "ofdkit/base/CCA_String.h"
#include "ofdkit/foundation/CCA_Map.h"

class COFD_Encrypt;
class ICA_XMLNode;

// The EncryptInfo record of a section: provider, date, seed and parameters.
// The library keeps and writes these texts; it interprets none of them.
// Setters raise the owning section's XML-modified flag.
class OFDKIT_API COFD_EncryptInfo : public CCA_Object {
public:
  // A new info taking its ID from the section's list; not attached to the section.
  static COFD_EncryptInfo* Create(COFD_Encrypt* encrypt);
  static COFD_EncryptInfo* Load(COFD_Encrypt* encrypt, ICA_XMLNode* node);

  unsigned int GetID() const { return m_ID; }
  unsigned int GetBase() const { return m_Base; }
  CCA_String GetProviderName() const { return m_ProviderName; }
  CCA_String GetCompany() const { return m_Company; }
  CCA_String GetVersion() const { return m_Version; }
  CCA_String GetExtendData() const { return m_ExtendData; }
  CCA_WString GetEncryptDate() const { return m_EncryptDate; }
  CCA_String GetDecryptSeed() const { return m_DecryptSeed; }
  int IsEncryptedSeed() const { return m_bEncryptedSeed; }
  CCA_String GetParameter(CCA_String name) const;
  CCA_ObjMapObj<CCA_String, CCA_String>& GetParameters() { return m_Parameters; }

  void SetID(unsigned int id);
  void SetBase(unsigned int base);
  void SetProviderName(CCA_String name);
  void SetCompany(CCA_String company);
  void SetVersion(CCA_String version);
  void SetExtendData(CCA_String data);
  void SetEncryptDate(CCA_WString date);
  void SetDecryptSeed(CCA_String seed);
  void SetEncryptedSeed(int flag) { m_bEncryptedSeed = flag; }
  void SetParameter(CCA_String name, CCA_String value);
  // 1 when the name was present; the section is marked changed either way.
  int RemoveParameter(CCA_String name);
  void RemodeAllParameter() { m_Parameters.RemoveAll(); }

  // A new EncryptInfo element given the parent (not appended); null when it cannot be made.
  ICA_XMLNode* MakeEncryptInfoNode(ICA_XMLNode* parent) const;

protected:
  explicit COFD_EncryptInfo(COFD_Encrypt* encrypt);
  void _Load(ICA_XMLNode* node);

private:
  void MarkChanged();

  unsigned int m_ID;
  unsigned int m_Base;
  CCA_String m_ProviderName;
  CCA_String m_Company;
  CCA_String m_Version;
  CCA_String m_ExtendData;
  CCA_WString m_EncryptDate;
  CCA_ObjMapObj<CCA_String, CCA_String> m_Parameters;
  CCA_String m_DecryptSeed;
  int m_bEncryptedSeed;
  COFD_Encrypt* m_pEncrypt;
};

#endif
