#ifndef OFDKIT_SECURITY_COFD_ENTRY_H
#define OFDKIT_SECURITY_COFD_ENTRY_H

#include "ofdkit/base/CCA_BinaryBuf.h"
#include "ofdkit/base/CCA_Object.h"

class COFD_Package;
class ICA_XMLNode;

// One encrypted part of a section: Path, the location as callers name it, and
// EPath, where its encrypted bytes are stored. Between a write and its
// encryption the entry holds the plain bytes.
class OFDKIT_API COFD_Entry : public CCA_Object {
public:
  static COFD_Entry* Create(COFD_Package* package);
  // Reads an Entry element: Path and EPath made absolute.
  static COFD_Entry* Load(COFD_Package* package, ICA_XMLNode* node);

  CCA_String GetPath() const { return m_Path; }
  void SetPath(CCA_String path) { m_Path = path; }
  CCA_String GetEPath() const { return m_EPath; }
  void SetEPath(CCA_String path) { m_EPath = path; }
  COFD_Package* GetPackage() const { return m_pPackage; }

  // Replaces the held bytes with a copy; 0 (bytes unchanged) when memory runs out.
  int SetSrcData(const unsigned char* data, int size);
  // Appends the held bytes to out; 0 when memory runs out.
  int GetSrcData(CCA_BinaryBuf& out) const;
  void ReleaseSrcData() { m_SrcData.DeleteBuffer(); }

  // A new detached Entry element; null when it cannot be made.
  ICA_XMLNode* MakeEntryNode() const;

protected:
  explicit COFD_Entry(COFD_Package* package) : m_pPackage(package) {}
  void _Load(ICA_XMLNode* node);

private:
  // Encrypts straight from the held bytes, without another copy of them.
  friend class COFD_Encrypt;

  CCA_String m_Path;
  CCA_String m_EPath;
  CCA_BinaryBuf m_SrcData;
  COFD_Package* m_pPackage;
};

#endif
