/*
 * Reads one signature part into memory and derives from its parameters and references whether it
 * protects OFD.xml and the signature list. COFD_Signatures creates the object and sets its
 * document, ID and directory before it calls _Load, because locations are resolved against
 * m_SignDir and the stamps are loaded with m_pDocument. The document version that the signature
 * belongs to is worked out later, on the first request, and then remembered.
 */
#include "ofdkit/security/COFD_Signature.h"

#include "ofdkit/annotations/COFD_AnnotationSeal.h"
#include "ofdkit/base/CCA_StringConverter.h"
#include "ofdkit/base/ICA_XMLNode.h"
#include "ofdkit/document/COFD_Document.h"
#include "ofdkit/document/COFD_Version.h"
#include "ofdkit/foundation/OFD_LocationText.h"
#include "ofdkit/package/COFD_Package.h"

namespace {

CCA_String ToLocal(const CCA_WString& text) { return CCA_StringConverter::unicode_to_local(text.c_str()); }

// The location with exactly one leading "/".
CCA_String WithOneSlash(const CCA_String& location) {
  // Doc_0/a, /Doc_0/a and //Doc_0/a all become /Doc_0/a.
  CCA_String trimmed = location;
  trimmed.TrimLeft('/');
  return "/" + trimmed;
}

}  // namespace

// A version index of -1 means not yet worked out and makes GetDocumentVersionIndex start the
// search. MD5 stays the check method when the part has no References element.
COFD_Signature::COFD_Signature()
    : m_pDocument(nullptr),
      m_nID(0),
      m_wsType(L"Seal"),
      m_wsCheckMethod(L"MD5"),
      m_bModified(0),
      m_bLockSign(0),
      m_bProtectedOFDXML(0),
      m_bProtectedSignsXML(0),
      m_nDocumentVersionIndex(-1),
      m_bInLoadedVersion(1),
      m_nRelative(0xFFFFFFFFu),
      m_bStringID(0) {}

COFD_Signature::~COFD_Signature() {
  for (int i = 0; i < m_StampAnnots.GetSize(); ++i)
    if (m_StampAnnots[i]) m_StampAnnots[i]->Release();
}

COFD_AnnotationSeal* COFD_Signature::GetStampAnnot(int index) const {
  return index >= 0 && index < m_StampAnnots.GetSize() ? m_StampAnnots[index] : nullptr;
}

// An empty location stays empty and does not turn into "/", so callers can still test for it.
CCA_String COFD_Signature::GetBaseLoc() const {
  if (m_BaseLoc.IsEmpty() || m_BaseLoc[0] == '/') return m_BaseLoc;
  return "/" + m_BaseLoc;
}

// Returns the location of a matching reference, not its check value. The match is by substring, so
// Doc_0 finds /Doc_0/Document.xml; when several locations contain the text, the order of the map
// decides which one is returned.
CCA_String COFD_Signature::GetCheckValueRef(CCA_String text) const {
  __CA_POSITION* position = m_References.GetStartPosition();
  while (position) {
    CCA_String key, value;
    m_References.GetNextAssoc(position, key, value);
    if (key.Find(text) >= 0) return key;
  }
  return CCA_String();
}

CCA_String COFD_Signature::GetParameter(CCA_String name) const {
  CCA_String value;
  m_Parameters.Lookup(name, value);
  return value;
}

// Fails only when SignedInfo is missing; the other elements are optional and leave their fields as
// they were. sigsLoc is the location of the list, needed to recognise a reference to it, and
// pageIDsLeft is a budget that the caller shares among all its signatures.
int COFD_Signature::_Load(ICA_XMLNode* root, const CCA_String& sigsLoc, int& pageIDsLeft) {
  if (ICA_XMLNode* signedValue = root->GetElement("SignedValue"))
    m_SignedValueLoc = OFD_LocRelativeToFull(m_SignDir, signedValue->GetText());
  ICA_XMLNode* signedInfo = root->GetElement("SignedInfo");
  if (!signedInfo) return 0;
  if (ICA_XMLNode* provider = signedInfo->GetElement("Provider")) {
    m_wsProviderName = provider->GetAttrValueW("ProviderName");
    m_wsCompany = provider->GetAttrValueW("Company");
    m_wsVersion = provider->GetAttrValueW("Version");
    // The writer puts the data into an ExtendData child; older parts hold it
    // as the Provider's own text.
    ICA_XMLNode* extendData = provider->GetElement("ExtendData");
    m_ExtendData = extendData ? extendData->GetText() : provider->GetText();
  }
  if (ICA_XMLNode* dateTime = signedInfo->GetElement("SignatureDateTime")) m_wsSignatureDateTime = dateTime->GetTextW();
  if (ICA_XMLNode* method = signedInfo->GetElement("SignatureMethod")) m_wsSignatureMethod = method->GetTextW();
  bool lockMark = false;
  if (ICA_XMLNode* parameters = signedInfo->GetElement("Parameters")) {
    int count = parameters->CountElements("Parameter");
    for (int i = 0; i < count; ++i) {
      ICA_XMLNode* parameter = parameters->GetChild(i);
      if (!parameter) break;
      m_Parameters.SetAt(ToLocal(parameter->GetAttrValueW("Name")), ToLocal(parameter->GetTextW()));
    }
    CCA_String protectType;
    // This parameter locks the signature by itself, even if no reference names the list.
    lockMark = m_Parameters.Lookup("ProtectType", protectType) && protectType == "Type1";
  }
  if (ICA_XMLNode* references = signedInfo->GetElement("References")) {
    CCA_WString checkMethod = references->GetAttrValueW("CheckMethod");
    // A CheckMethod made of blanks is thereby treated like a missing one and falls back to MD5.
    checkMethod.TrimRight();
    m_wsCheckMethod = checkMethod.IsEmpty() ? CCA_WString(L"MD5") : checkMethod;
    m_References.RemoveAll();
    CCA_String sigsRef = WithOneSlash(sigsLoc);
    for (int i = 0; i < references->CountChildren(); ++i) {
      ICA_XMLNode* reference = references->GetChild(i);
      ICA_XMLNode* checkValue = reference->GetElement("CheckValue");
      if (reference->GetTag() != "Reference" || !checkValue) continue;
      CCA_String fileRef = reference->GetAttrValue("FileRef");
      m_References.SetAt(fileRef, checkValue->GetText());
      // Case is ignored, but the slash counts: sigsRef has exactly one in front, and FileRef is
      // compared as written.
      if (fileRef.EqualNoCase(sigsRef)) {
        lockMark = true;
        m_bProtectedSignsXML = 1;
      }
      if (fileRef.EqualNoCase("/OFD.xml")) m_bProtectedOFDXML = 1;
    }
  }
  // The lock implies both protections, so this must follow the loop over the references. A
  // reference to /OFD.xml alone sets just m_bProtectedOFDXML and does not lock.
  if (lockMark) m_bLockSign = m_bProtectedOFDXML = m_bProtectedSignsXML = 1;
  // The seal location has to be known before the stamps are loaded, as it is passed to each of
  // them.
  if (ICA_XMLNode* seal = signedInfo->GetElement("Seal"))
    if (ICA_XMLNode* baseLoc = seal->GetElement("BaseLoc")) m_SealBaseLoc = OFD_LocRelativeToFull(m_SignDir, baseLoc->GetText());
  _LoadStampAnnots(signedInfo, pageIDsLeft);
  return 1;
}

void COFD_Signature::_LoadStampAnnots(ICA_XMLNode* signedInfo, int& pageIDsLeft) {
  // Room for all stamps is made first, so that adding a loaded seal below does not have to grow
  // the array.
  if (!m_StampAnnots.Reserve(signedInfo->CountElements("StampAnnot"))) return;
  COFD_Package* package = m_pDocument ? m_pDocument->GetPackage() : nullptr;
  for (int i = 0; i < signedInfo->CountChildren(); ++i) {
    ICA_XMLNode* element = signedInfo->GetChild(i);
    if (element->GetTag() != "StampAnnot") continue;
    // Each PageRef is bounded, but a part can hold any number of them.
    if (pageIDsLeft <= 0) {
      if (package) package->AddErrorCode(OFD_PARSE_PARTMISSING);
      return;
    }
    COFD_AnnotationSeal* seal = COFD_AnnotationSeal::Load(m_pDocument, m_SealBaseLoc, m_SignedValueLoc, element);
    if (!seal) return;
    // The budget is tested before a stamp is loaded and reduced afterwards, so it can drop below
    // zero. With 10 left, a stamp with 15 references is kept and leaves -5, and the next stamp is
    // refused.
    pageIDsLeft -= seal->GetAnnoReference().GetSize();
    m_StampAnnots.Add(seal);
  }
}

// COFD_Signatures includes this in its highest ID, so stamps and signatures draw on one range of
// numbers. Without stamps the result is 0.
unsigned int COFD_Signature::GetMaxStampAnnotID() const {
  unsigned int maximum = 0;
  for (int i = 0; i < m_StampAnnots.GetSize(); ++i)
    if (m_StampAnnots[i] && m_StampAnnots[i]->GetID() > maximum) maximum = m_StampAnnots[i]->GetID();
  return maximum;
}

int COFD_Signature::GetDocumentVersionIndex() {
  if (!m_pDocument) return 0;
  // Checked and built in one step under the document lock: signatures are
  // asked from several threads.
  CCA_MutexLock lock(m_pDocument);
  if (m_nDocumentVersionIndex < 0) MakeDocumentVersionIndex();
  return m_nDocumentVersionIndex;
}

// GetDocumentVersionIndex calls this with the document locked. The index is set to 0 first, so a
// search without a hit is remembered too and not repeated. Otherwise the first version whose
// DocRoot is among the references wins, and its own GetIndex is stored rather than the loop
// position.
void COFD_Signature::MakeDocumentVersionIndex() {
  m_nDocumentVersionIndex = 0;
  if (!m_pDocument) return;
  for (int i = 0; i < m_pDocument->GetVersionCount(); ++i) {
    COFD_Version* version = m_pDocument->GetVersion(i);
    CCA_String value;
    if (version && m_References.Lookup(version->GetDocRoot(), value)) {
      m_nDocumentVersionIndex = version->GetIndex();
      return;
    }
  }
}
