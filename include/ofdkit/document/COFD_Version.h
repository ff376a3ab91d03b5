#ifndef OFDKIT_DOCUMENT_COFD_VERSION_H
#define OFDKIT_DOCUMENT_COFD_VERSION_H

#include "ofdkit/base/CCA_Object.h"
#include "ofdkit/base/CCA_String.h"
#include "ofdkit/foundation/CCA_ArrayTemplate.h"
#include "ofdkit/foundation/CCA_Map.h"

class COFD_Document;
class ICA_XMLNode;

// One version of a document: a Version element of its DocBody in OFD.xml.
// Index, ID, Current and BaseLoc live only in that element.
class OFDKIT_API COFD_Version : public CCA_Object {
public:
  COFD_Version(COFD_Document* document, ICA_XMLNode* node);

  ICA_XMLNode* GetXMLNode() const { return m_pVersionNode; }
  COFD_Document* GetDocument() const { return m_pDocument; }
  void SetDocument(COFD_Document* document) { m_pDocument = document; }
  // 0 (the original) when the element has no Index.
  int GetIndex() const;
  void SetIndex(int index);

private:
  ICA_XMLNode* m_pVersionNode;
  COFD_Document* m_pDocument;
  int m_bParsed;
  int m_bModified;
  CCA_WString m_wsVersion;
  CCA_WString m_wsName;
  CCA_WString m_wsCreationDate;
  CCA_String m_DocRoot;
  CCA_ObjMap<CCA_String, unsigned int> m_FileMap;
  unsigned int m_nMaxRecordID;
};

// The version list of one DocBody, owned by the package and shared by every
// document loaded from that DocBody. The versions are deleted by the package.
class OFDKIT_API COFD_Versions : public CCA_ArrayTemplate<COFD_Version*> {
public:
  COFD_Versions();

  int GetMaxIndex() const { return m_nMaxIndex; }
  void SetMaxIndex(int index) { m_nMaxIndex = index; }
  unsigned int GetMaxFileID() const { return m_nMaxFileID; }
  void SetMaxFileID(unsigned int id) { m_nMaxFileID = id; }

private:
  int m_nMaxIndex;
  unsigned int m_nMaxFileID;
};

#endif
