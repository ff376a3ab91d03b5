/*
 * Manages the signature list of a document: finds the list part through the document body, reads
 * each entry with its own part, hands out IDs and writes the list back. m_Signatures and
 * m_SignatureNodes run in parallel with one slot per Signature element, and a null signature
 * beside a node stands for an entry that was not read but must survive a rewrite. Create stores an
 * empty part and then reads it through the same _LoadFrom as Load. The change flag is that of the
 * XML document, and a modified list is flushed on destruction.
 */
#include "ofdkit/security/COFD_Signatures.h"

#include <climits>

#include "base/core/CA_ReleasePtr.h"
#include "base/xml/CCA_XMLElement.h"
#include "document/OFD_PartClaims.h"
#include "foundation/OFD_XMLHelpers.h"
#include "ofdkit/base/ICA_XMLDoc.h"
#include "ofdkit/document/COFD_Document.h"
#include "ofdkit/document/COFD_Version.h"
#include "ofdkit/foundation/OFD_LocationText.h"
#include "ofdkit/foundation/OFD_NumberText.h"
#include "ofdkit/foundation/OFD_TextConversions.h"
#include "ofdkit/package/COFD_Package.h"
#include "ofdkit/security/COFD_Signature.h"
#include "package/OFD_PartIO.h"

COFD_Signatures::COFD_Signatures()
    : m_pDocument(nullptr), m_pXMLDoc(nullptr), m_pRoot(nullptr), m_nMaxSignId(0), m_nSignDirIndex(0), m_bStringID(0) {}

COFD_Signatures::~COFD_Signatures() {
  // The flush comes first because it needs the signatures and the XML document that are freed
  // below. It also uses m_pDocument, so a modified list must be destroyed before its document.
  if (IsModified()) FlushToDocument();
  for (int i = 0; i < m_Signatures.GetSize(); ++i) delete m_Signatures[i];
  m_Signatures.RemoveAll();
  if (m_pXMLDoc) m_pXMLDoc->Release();
}

COFD_Signatures* COFD_Signatures::Load(COFD_Document* document) {
  COFD_Signatures* list = new COFD_Signatures;
  if (list && !list->_Load(document)) {
    delete list;
    return nullptr;
  }
  return list;
}

COFD_Signatures* COFD_Signatures::Create(COFD_Document* document, int flat) {
  COFD_Signatures* list = new COFD_Signatures;
  if (list && !list->_Create(document, flat)) {
    delete list;
    return nullptr;
  }
  return list;
}

COFD_Signature* COFD_Signatures::GetSignature(int index) const {
  if (index < 0 || index >= m_Signatures.GetSize()) return nullptr;
  return m_Signatures[index];
}

int COFD_Signatures::IsModified() const { return m_pXMLDoc && m_pXMLDoc->IsModified() ? 1 : 0; }

void COFD_Signatures::SetModified(int modified) {
  if (m_pXMLDoc) m_pXMLDoc->SetModified(modified);
}

// Goes one past the larger of the two counters: 4 and 7 give 8. The result is stored at once, so
// the next call gives 9 even if 8 is never used. A return of 0 means the range is used up, since
// one more than UINT_MAX would wrap to 0.
unsigned int COFD_Signatures::GetNextSignID() {
  unsigned int base = m_nMaxSignId > m_nSignDirIndex ? m_nMaxSignId : m_nSignDirIndex;
  if (base == UINT_MAX) return 0;
  m_nMaxSignId = base + 1;
  return m_nMaxSignId;
}

CCA_String COFD_Signatures::FormatID(unsigned int id) const {
  CCA_String text;
  // With string IDs 7 becomes s007. Three digits are the minimum width, so 1234 becomes s1234.
  text.Format(m_bStringID ? "s%03u" : "%u", id);
  return text;
}

int COFD_Signatures::_IsInLoadedVersion(const CCA_String& location) const {
  COFD_Version* version = m_pDocument ? m_pDocument->GetLoadedVersion() : nullptr;
  // Without a loaded version there is nothing to filter by, and each location is accepted.
  if (!version) return 1;
  unsigned int id = 0;
  return version->GetFileMap().Lookup(location, id);
}

int COFD_Signatures::_Load(COFD_Document* document) {
  ICA_XMLNode* docBody = document ? document->GetDocBody() : nullptr;
  ICA_XMLNode* sigsNode = docBody ? docBody->GetElement("Signatures") : nullptr;
  if (!sigsNode) return 0;
  return _LoadFrom(document, OFD_LocRelativeToFull("/", sigsNode->GetText()));
}

// The document must not be null. Both callers make sure of this by returning early when they find
// no document body.
int COFD_Signatures::_LoadFrom(COFD_Document* document, const CCA_String& location) {
  m_pDocument = document;
  m_SigsLoc = location;
  COFD_Package* package = document->GetPackage();
  if (!package) return 0;
  // A list named where the document reads another part (OFD.xml,
  // Document.xml) is not read as one: its rewrite would replace that part.
  if (!OFD_PartClaims::Claim(document, m_SigsLoc, OFD_PARTKIND_SIGNATURES)) {
    package->AddErrorCode(OFD_PARSE_PARTMISSING);
    return 0;
  }
  CA_ReleasePtr<ICA_XMLDoc> doc = OFD_ReadPart(package, document, m_SigsLoc, OFD_PARTCHECK_MISSING);
  if (!doc) return 0;
  if (m_pXMLDoc) m_pXMLDoc->Release();
  m_pXMLDoc = doc.release();
  ICA_XMLNode* root = m_pXMLDoc->GetRoot();
  m_pRoot = root;

  int count = root->CountElements("Signature");
  // Both arrays get their full size at once, so an entry skipped below leaves its slot null and
  // the later ones keep their positions.
  if (!m_Signatures.SetSize(count) || !m_SignatureNodes.SetSize(count)) return 0;
  CCA_String sigsDir = OFD_GetFileDir(m_SigsLoc);
  unsigned int maximum = 0;
  // Each signature owns its Signature.xml: an entry naming one read already,
  // the list itself or a part of another kind is unreadable and keeps a null
  // slot, whose element a rewrite keeps as read.
  OFD_PartClaims parts(document, OFD_PARTKIND_SIGNATURE);
  // One budget serves the whole list; each _Load lowers it by the page references of its stamps.
  int pageIDsLeft = OFD_MAX_EXPANDED_VALUES;
  for (int child = 0, i = 0; child < root->CountChildren() && i < count; ++child) {
    ICA_XMLNode* element = root->GetChild(child);
    if (element->GetTag() != "Signature") continue;
    // The element is recorded and the slot taken before any test can skip the entry. Otherwise
    // FlushToDocument would find no element to keep for an unread signature, and the following
    // entries would move up.
    m_SignatureNodes[i] = element;
    int slot = i++;
    CCA_String baseLoc = OFD_LocRelativeToFull(sigsDir, element->GetAttrValue("BaseLoc"));
    // This test comes before the claim, so an entry outside the loaded version is passed over
    // without an error code and without claiming its part.
    if (!_IsInLoadedVersion(baseLoc)) continue;
    if (parts.Take(baseLoc) != OFD_PartClaims::OFD_CLAIM_NEW) {
      package->AddErrorCode(OFD_PARSE_PARTMISSING);
      continue;
    }
    COFD_Signature* signature = new COFD_Signature;
    if (!signature) continue;
    signature->m_pDocument = document;
    CCA_String idText = element->GetAttrValue("ID");
    signature->m_nID = OFD_StringSignID2DWORD(idText);
    signature->m_bStringID = !idText.IsEmpty() && idText[0] == 's' ? 1 : 0;
    signature->m_BaseLoc = baseLoc;
    signature->m_wsType = element->GetAttrValueW("Type", L"Seal");
    signature->m_nRelative = unsigned(element->GetAttrInteger64("Relative", 0));
    int slash = baseLoc.ReverseFind('/');
    // For /Doc_0/Signs/Sign_0/Signature.xml this is /Doc_0/Signs/Sign_0, without the last slash.
    // It must be set before _Load, which resolves the signed value and the seal against it.
    signature->m_SignDir = slash >= 0 ? baseLoc.Left(slash) : CCA_String();
    signature->m_bInLoadedVersion = 1;

    CA_ReleasePtr<ICA_XMLDoc> signatureDoc = OFD_ReadPart(package, document, baseLoc, OFD_PARTCHECK_MISSING);
    ICA_XMLNode* signatureRoot = signatureDoc ? signatureDoc->GetRoot() : nullptr;
    if (!signatureRoot || !signature->_Load(signatureRoot, m_SigsLoc, pageIDsLeft)) {
      // The slot stays null, so a signature that can't be read is treated like a skipped one and
      // its element is kept.
      delete signature;
      continue;
    }
    unsigned int stampID = signature->GetMaxStampAnnotID();
    m_Signatures[slot] = signature;
    if (signature->m_nID > maximum) maximum = signature->m_nID;
    if (stampID > maximum) maximum = stampID;
  }
  if (ICA_XMLNode* maxSignId = root->GetElement("MaxSignId")) {
    CCA_String text = maxSignId->GetText();
    unsigned int value = OFD_StringSignID2DWORD(text);
    // The larger value wins. A stored 3 with a highest ID of 5 gives 5, while a stored 9 gives 9,
    // so the numbers of signatures removed earlier are not used again.
    m_nMaxSignId = value > maximum ? value : maximum;
    // The form of MaxSignId, not that of the single entries, decides here how FormatID writes the
    // IDs.
    if (!text.IsEmpty() && text[0] == 's') m_bStringID = 1;
  } else {
    m_nMaxSignId = maximum;
  }
  return 1;
}

// Handles three states of the document body: a Signatures element with a location, which is
// reused; an empty one, which is given a location; and none, for which an element is made.
int COFD_Signatures::_Create(COFD_Document* document, int flat) {
  ICA_XMLNode* docBody = document ? document->GetDocBody() : nullptr;
  COFD_Package* package = document ? document->GetPackage() : nullptr;
  if (!docBody || !package) return 0;
  ICA_XMLNode* sigsNode = docBody->GetElement("Signatures");
  CCA_String location = sigsNode ? OFD_LocRelativeToFull("/", sigsNode->GetText()) : CCA_String();
  // A new Signatures element is made detached and joins only once the part
  // is stored and read: a failure leaves no element naming nothing.
  const bool named = sigsNode && !sigsNode->GetText().IsEmpty();
  CA_ReleasePtr<ICA_XMLNode> newNode;
  if (!named) {
    // With the document directory /Doc_0 this is /Doc_0/Signatures.xml when flat, otherwise
    // /Doc_0/Signs/Signatures.xml.
    location = document->GetDocDir() + (flat ? "/Signatures.xml" : "/Signs/Signatures.xml");
    if (!sigsNode) {
      newNode.reset(CCA_XMLElement::NewFor(docBody, "Signatures"));
      if (!newNode) return 0;
      newNode->SetText(location);
      // The text is read back to find out whether SetText worked. Room for the child is reserved
      // now, while giving up is still simple, so that the append at the end does not have to grow
      // the body.
      if (newNode->GetText() != location || !docBody->ReserveChildren(1)) return 0;
    }
  }
  ICA_XMLNode* root = nullptr;
  CA_ReleasePtr<ICA_XMLDoc> doc = OFD_NewPart("Signatures", &root);
  if (!doc || !OFD_AppendElement(root, "MaxSignId")) return 0;
  CCA_String stored = OFD_WritePart(package, nullptr, location, doc.get());
  // The tree just written is dropped because _LoadFrom reads the part back, which puts a created
  // list in the same state as a loaded one.
  doc.reset();
  if (stored.IsEmpty()) return 0;
  OFD_PartReservation part(package, nullptr, stored);
  // An empty element takes its text here: a failed text leaves it empty, and
  // emptying it again needs no memory.
  if (!named && sigsNode) {
    sigsNode->SetText(location);
    if (sigsNode->GetText() != location) return 0;
  }
  if (!_LoadFrom(document, location)) {
    if (sigsNode && !named) sigsNode->SetText("");
    return 0;
  }
  if (newNode) docBody->AppendChild(newNode.release());
  part.Keep();
  document->AddRevisionLoc(location);
  // OFD.xml now names the list.
  package->FlushToPackage();
  return 1;
}

void COFD_Signatures::FlushToDocument() {
  if (!IsModified() || !m_pRoot) return;
  COFD_Package* package = m_pDocument ? m_pDocument->GetPackage() : nullptr;
  m_pRoot->RemoveAllChildren();
  // A list without slots is not stored as an empty part: the part and the Signatures element in
  // the body both go. Null slots count towards the size, so a list of unread signatures is still
  // written.
  if (m_Signatures.GetSize() < 1) {
    if (package) package->RemoveStream(nullptr, m_SigsLoc, 1);
    m_pXMLDoc->SetModified(0);
    ICA_XMLNode* docBody = m_pDocument ? m_pDocument->GetDocBody() : nullptr;
    if (ICA_XMLNode* sigsNode = docBody ? docBody->GetElement("Signatures") : nullptr) docBody->RemoveChild(sigsNode);
    return;
  }
  // The counter never goes back, so an ID that the part has handed out is
  // not handed out again.
  unsigned int counter = m_nMaxSignId > 1 ? m_nMaxSignId : 1;
  // The element is placed first but gets its text after the loop, once the counter has taken in
  // the IDs of all written signatures.
  ICA_XMLNode* maxSignId = OFD_AppendElement(m_pRoot, "MaxSignId");
  CCA_String sigsDir = OFD_GetFileDir(m_SigsLoc);
  for (int i = 0; i < m_Signatures.GetSize(); ++i) {
    COFD_Signature* signature = m_Signatures[i];
    ICA_XMLNode* kept = i < m_SignatureNodes.GetSize() ? m_SignatureNodes[i] : nullptr;
    if (!signature) {
      // A signature outside the loaded version keeps its element as read.
      if (kept) m_pRoot->AppendChild(kept);
      continue;
    }
    ICA_XMLNode* element = OFD_AppendElement(m_pRoot, "Signature");
    if (!element) break;
    element->SetAttrValue("ID", FormatID(signature->GetID()));
    if (!signature->GetType().IsEmpty()) element->SetAttrValueW("Type", signature->GetType());
    // The location is made relative to the directory of the list, the reverse of what _LoadFrom
    // does on reading.
    element->SetAttrValue("BaseLoc", OFD_LocFullToRelative(sigsDir, signature->GetBaseLoc()));
    // The slot follows the new element, so both arrays go on describing the same entry after the
    // rewrite.
    if (i < m_SignatureNodes.GetSize()) m_SignatureNodes[i] = element;
    if (signature->GetID() > counter) counter = signature->GetID();
  }
  if (maxSignId) maxSignId->SetText(FormatID(counter));
  // Memory and part now agree, and GetNextSignID goes on from the number that was written.
  m_nMaxSignId = counter;
  OFD_WritePart(package, nullptr, m_SigsLoc, m_pXMLDoc);
  m_pXMLDoc->SetModified(0);
}
