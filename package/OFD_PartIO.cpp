/*
 * Moves XML documents in and out of a package. Reading loads a part and records the requested
 * error bits in the package; writing serialises a document and hands it to SetRawStream. A
 * reservation removes a stored part again unless it is kept.
 */
#include "package/OFD_PartIO.h"

#include "foundation/OFD_TextScan.h"
#include "foundation/OFD_XMLHelpers.h"
#include "ofdkit/base/CCA_XMLFactory.h"
#include "ofdkit/base/ICA_StreamReader.h"
#include "ofdkit/package/COFD_Package.h"
#include "package/OFD_PackageInternal.h"

// The result points into the argument and lives no longer than it. "/./Doc_0/a.xml" gives
// "Doc_0/a.xml"; a location of nothing but skipped characters gives an empty string.
const char* OFD_PartEntryName(const char* location) {
  while (*location) {
    unsigned char c = (unsigned char)*location;
    if (c != '.' && c != '/' && c != '\\' && !OFD_IsBlank(c)) break;
    ++location;
  }
  return location;
}

CA_ReleasePtr<ICA_XMLDoc> OFD_ReadPart(COFD_Package* package, COFD_Document* document, const char* location,
                                       int checks) {
  if (!package) return nullptr;
  CA_ReleasePtr<ICA_XMLDoc> doc(package->LoadXMLDoc(document, location, 1));
  // A document without root is as good as one that did not parse.
  if (!doc || !doc->GetRoot()) {
    if (checks & OFD_PARTCHECK_MISSING) package->AddErrorCode(OFD_PARSE_PARTMISSING);
    return nullptr;
  }
  if ((checks & OFD_PARTCHECK_NAMESPACE) && !OFD_IsOFDElement(doc->GetRoot()))
    package->AddErrorCode(OFD_PARSE_NAMESPACE);
  return doc;
}

CA_ReleasePtr<ICA_XMLDoc> OFD_NewPart(const char* rootName, ICA_XMLNode** root) {
  CA_ReleasePtr<ICA_XMLDoc> doc(XMLFactory()->CreateXMLDoc());
  if (!doc) return nullptr;
  ICA_XMLNode* node = XMLFactory()->CreateXMLNode(rootName, OFD_NAMESPACE_URI, "ofd");
  if (!node) return nullptr;
  doc->SetRoot(node);
  // Cleared after the root is set, so that building the document does not count as a change.
  doc->SetModified(0);
  if (root) *root = node;
  return doc;
}

CCA_String OFD_WritePart(COFD_Package* package, COFD_Document* document, const char* location, ICA_XMLDoc* doc,
                         int flushNow, int versioned) {
  if (!package || !doc) return CCA_String();
  CA_ReleasePtr<ICA_StreamReader> reader(CA_CreateReaderFromXMLDoc(doc));
  if (!reader) return CCA_String();
  CCA_String stored = package->SetRawStream(document, location, reader.get(), flushNow, 0, versioned, CA_ZIP_DEFLATE);
  if (!stored.IsEmpty()) doc->SetModified(0);
  return stored;
}

OFD_PartReservation::~OFD_PartReservation() {
  // An empty location means nothing was stored, so there is nothing to take back.
  if (!m_bKept && m_pPackage && !m_Stored.IsEmpty()) m_pPackage->RemoveStream(m_pDocument, m_Stored, 1);
}
