#ifndef OFDKIT_SECURITY_COFD_SIGNATURE_H
#define OFDKIT_SECURITY_COFD_SIGNATURE_H

#include "ofdkit/base/CCA_BinaryBuf.h"
#include "ofdkit/base/CCA_Object.h"
#include "ofdkit/base/CCA_String.h"
#include "ofdkit/foundation/CCA_ArrayTemplate.h"
#include "ofdkit/foundation/CCA_Map.h"

class COFD_AnnotationSeal;
class COFD_Document;
class ICA_XMLNode;

// One signature of a document: the object form of its Signature.xml with the
// seal file and the signed-value file that belong to it.
class OFDKIT_API COFD_Signature : public CCA_Object {
  friend class COFD_Signatures;

public:
  ~COFD_Signature();
  // The signature owns its stamps and byte buffers; a copy would free them twice.
  COFD_Signature(const COFD_Signature&) = delete;
  COFD_Signature& operator=(const COFD_Signature&) = delete;

  COFD_Document* GetDocument() const { return m_pDocument; }
  unsigned int GetID() const { return m_nID; }
  // "Seal" or "Sign".
  CCA_WString GetType() const { return m_wsType; }
  // The location of Signature.xml, with a leading "/".
  CCA_String GetBaseLoc() const;
  CCA_WString GetProviderName() const { return m_wsProviderName; }
  CCA_WString GetCompany() const { return m_wsCompany; }
  CCA_WString GetVersion() const { return m_wsVersion; }
  CCA_WString GetSignatureDateTime() const { return m_wsSignatureDateTime; }
  CCA_WString GetSignatureMethod() const { return m_wsSignatureMethod; }
  CCA_String GetSealBaseLoc() const { return m_SealBaseLoc; }
  CCA_WString GetCheckMethod() const { return m_wsCheckMethod; }
  // FileRef (as stored) to CheckValue.
  const CCA_ObjMapObj<CCA_String, CCA_String>& GetReferences() const { return m_References; }
  // The first FileRef, in map order, that contains the text; empty when none does.
  CCA_String GetCheckValueRef(CCA_String text) const;
  CCA_String GetSignedValueLoc() const { return m_SignedValueLoc; }
  CCA_String GetSignDir() const { return m_SignDir; }
  int IsModified() const { return m_bModified; }
  void SetModified(int modified) { m_bModified = modified; }
  int IsLockSign() const { return m_bLockSign; }
  int IsProtectedOFDXML() const { return m_bProtectedOFDXML; }
  int IsProtectedSignsXML() const { return m_bProtectedSignsXML; }
  CCA_String GetPDFDigestValue() const { return m_PDFDigestValue; }
  // The Index of the first document version whose DocRoot is among the
  // references, 0 when there is none; worked out on the first call and kept.
  int GetDocumentVersionIndex();
  int IsInLoadedVersion() const { return m_bInLoadedVersion; }
  // The value, or an empty text.
  CCA_String GetParameter(CCA_String name) const;
  CCA_String GetExtendData() const { return m_ExtendData; }
  unsigned int GetRelative() const { return m_nRelative; }
  int IsStringID() const { return m_bStringID; }
  // The stamp slots: the seals the signature shows on pages, read from its
  // StampAnnot elements in document order and owned by the signature.
  int GetStampAnnotCount() const { return m_StampAnnots.GetSize(); }
  // Null for an empty slot or an index out of range.
  COFD_AnnotationSeal* GetStampAnnot(int index) const;

protected:
  COFD_Signature();
  // Reads a parsed Signature.xml; 0 (the signature is dropped) without a
  // SignedInfo element. sigsLoc is the list's location, for lock detection.
  // pageIDsLeft: how many more page IDs the stamps of the list may expand
  // to; once none are left the remaining stamps are not read (bit 128).
  int _Load(ICA_XMLNode* root, const CCA_String& sigsLoc, int& pageIDsLeft);
  void MakeDocumentVersionIndex();
  // The seals of the StampAnnot children of SignedInfo, in order.
  void _LoadStampAnnots(ICA_XMLNode* signedInfo, int& pageIDsLeft);
  // The highest stamp ID, or 0.
  unsigned int GetMaxStampAnnotID() const;

private:
  COFD_Document* m_pDocument;
  unsigned int m_nID;
  CCA_WString m_wsType;
  CCA_String m_BaseLoc;
  CCA_WString m_wsProviderName;
  CCA_WString m_wsCompany;
  CCA_WString m_wsVersion;
  CCA_WString m_wsSignatureDateTime;
  CCA_WString m_wsSignatureMethod;
  CCA_String m_SealBaseLoc;
  CCA_WString m_wsCheckMethod;
  CCA_ObjMapObj<CCA_String, CCA_String> m_References;
  // Owned; slots may be null.
  CCA_ArrayTemplate<COFD_AnnotationSeal*> m_StampAnnots;
  CCA_String m_SignedValueLoc;
  CCA_String m_SignDir;
  CCA_BinaryBuf m_SealData;
  CCA_BinaryBuf m_DocumentDigest;
  CCA_BinaryBuf m_SignedValue;
  int m_bModified;
  int m_bLockSign;
  int m_bProtectedOFDXML;
  int m_bProtectedSignsXML;
  CCA_String m_PDFDigestValue;
  int m_nDocumentVersionIndex;
  int m_bInLoadedVersion;
  CCA_ObjMapObj<CCA_String, CCA_String> m_Parameters;
  CCA_String m_ExtendData;
  unsigned int m_nRelative;
  int m_bStringID;
};

#endif
