#ifndef OFDKIT_PACKAGE_OFD_PARTIO_H
#define OFDKIT_PACKAGE_OFD_PARTIO_H

#include "base/core/CA_ReleasePtr.h"
#include "ofdkit/base/CCA_String.h"
#include "ofdkit/base/ICA_XMLDoc.h"

class COFD_Document;
class COFD_Package;

// Reading, making and writing the XML parts of a package: every part reader
// and writer of the library goes through these three, so that what each
// reader records is stated by its flags at the call.

// The zip entry name that a location reads: the location without its leading
// dots, separators and blanks; inner separators stay as written. Two locations
// name the same part exactly when these agree. Locations are only ever lookup
// keys of the zip models: no part is extracted to the file system, so names
// with ".." segments or absolute forms cannot reach outside the package.
const char* OFD_PartEntryName(const char* location);

// Which error bits OFD_ReadPart records in the package.
enum OFD_PartCheck : int {
  // Bit 128 when the part is missing or does not parse.
  OFD_PARTCHECK_MISSING = 0x1,
  // Bit 1 when the root element is not in the OFD namespace under "ofd".
  OFD_PARTCHECK_NAMESPACE = 0x2,
};

// The parsed part at the location (decrypted when it lies in an encryption
// section), read on behalf of the document (null for package-level parts);
// null when the package is null, the part is missing or it does not parse. A
// document it gives always has its root element. `checks` is a combination of
// OFD_PartCheck.
CA_ReleasePtr<ICA_XMLDoc> OFD_ReadPart(COFD_Package* package, COFD_Document* document, const char* location,
                                       int checks);

// A new document whose root is an element of that name in the OFD namespace
// under "ofd", marked unmodified; root receives the element. Null when memory
// runs out.
CA_ReleasePtr<ICA_XMLDoc> OFD_NewPart(const char* rootName, ICA_XMLNode** root = nullptr);

// Serialises the document and stores it at the location (deflated, through
// COFD_Package::SetRawStream with the document, flushNow and versioned); the
// location stored, empty when nothing was stored. The document's modified
// mark is cleared only when the part was stored, so that a later flush tries
// again.
CCA_String OFD_WritePart(COFD_Package* package, COFD_Document* document, const char* location, ICA_XMLDoc* doc,
                         int flushNow = 0, int versioned = 0);

// A part stored ahead of an add (see foundation/OFD_ReserveCommit.h): removed
// from the package again when the add gives up, unless Keep() is called.
class OFD_PartReservation {
public:
  OFD_PartReservation(COFD_Package* package, COFD_Document* document, const CCA_String& stored)
      : m_pPackage(package), m_pDocument(document), m_Stored(stored), m_bKept(false) {}
  ~OFD_PartReservation();
  OFD_PartReservation(const OFD_PartReservation&) = delete;
  OFD_PartReservation& operator=(const OFD_PartReservation&) = delete;

  void Keep() { m_bKept = true; }

private:
  COFD_Package* m_pPackage;
  COFD_Document* m_pDocument;
  CCA_String m_Stored;
  bool m_bKept;
};

#endif
