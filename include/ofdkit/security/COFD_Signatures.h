#ifndef OFDKIT_SECURITY_COFD_SIGNATURES_H
#define OFDKIT_SECURITY_COFD_SIGNATURES_H

#include "ofdkit/base/CCA_Object.h"
#include "ofdkit/base/CCA_String.h"
#include "ofdkit/foundation/CCA_ArrayTemplate.h"

class COFD_Document;
class COFD_Signature;
class ICA_XMLDoc;
class ICA_XMLNode;

// The document's signature list (Signatures.xml): its signatures, the counter
// that signature and stamp-annotation IDs come from, and the numbering of new
// signature folders.
class OFDKIT_API COFD_Signatures : public CCA_Object {
public:
  // The list named by the DocBody's Signatures element; null when there is
  // none, when the part is missing (error bit 128) or has no root.
  static COFD_Signatures* Load(COFD_Document* document);
  // A new, empty Signatures.xml at the DocBody's Signatures location or, when
  // that is empty, at "<doc dir>/Signs/Signatures.xml" ("<doc dir>/Signatures.xml"
  // with flat set), registered and loaded; null on failure.
  static COFD_Signatures* Create(COFD_Document* document, int flat);
  // Writes the list first when it is still marked changed.
  ~COFD_Signatures();
  // Copies would delete the same signatures and XML document twice.
  COFD_Signatures(const COFD_Signatures&) = delete;
  COFD_Signatures& operator=(const COFD_Signatures&) = delete;

  COFD_Document* GetDocument() const { return m_pDocument; }
  // Slots, null ones (signatures outside the loaded version) included.
  int CountSignatures() const { return m_Signatures.GetSize(); }
  // Null for a null slot or an index out of range.
  COFD_Signature* GetSignature(int index) const;
  CCA_String GetSigsLoc() const { return m_SigsLoc; }
  ICA_XMLNode* GetRootElement() const { return m_pRoot; }

  int IsModified() const;
  void SetModified(int modified);
  int IsStringID() const { return m_bStringID; }
  void SetStringID(int stringID) { m_bStringID = stringID; }
  void SetSignDirIndex(unsigned int index) { m_nSignDirIndex = index; }
  unsigned int GetMaxSignId() const { return m_nMaxSignId; }
  // Advances the counter past the sign-folder floor and returns it; 0 when
  // no ID is left.
  unsigned int GetNextSignID();

  // When Signatures.xml is marked changed, rewrites it from the list, or
  // removes it and the DocBody's Signatures element when the list is empty.
  void FlushToDocument();

protected:
  COFD_Signatures();
  int _Load(COFD_Document* document);
  // Reads the list part at the location, whatever the DocBody names.
  int _LoadFrom(COFD_Document* document, const CCA_String& location);
  int _Create(COFD_Document* document, int flat);
  // 1 when the location belongs to the loaded document version (always
  // without a loaded version).
  int _IsInLoadedVersion(const CCA_String& location) const;

private:
  // The ID text in the list's form: "s%03u" in string-ID mode, else "%u".
  CCA_String FormatID(unsigned int id) const;

  COFD_Document* m_pDocument;
  ICA_XMLDoc* m_pXMLDoc;
  CCA_String m_SigsLoc;
  ICA_XMLNode* m_pRoot;
  unsigned int m_nMaxSignId;
  unsigned int m_nSignDirIndex;
  // One slot per Signature element as read, then per added signature; owned.
  CCA_ArrayTemplate<COFD_Signature*> m_Signatures;
  int m_bStringID;
  // The Signature element each slot was read from, so that a rewrite keeps
  // the elements of signatures outside the loaded version.
  CCA_ArrayTemplate<ICA_XMLNode*> m_SignatureNodes;
};

#endif
