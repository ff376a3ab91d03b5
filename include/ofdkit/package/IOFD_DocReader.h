#ifndef OFDKIT_PACKAGE_IOFD_DOCREADER_H
#define OFDKIT_PACKAGE_IOFD_DOCREADER_H

#include "ofdkit/base/CCA_BinaryBuf.h"
#include "ofdkit/base/CCA_Object.h"

class COFD_Annotation;
class COFD_Document;
class COFD_Package;
class COFD_Page;
class COFD_Signature;
class ICA_StreamReader;
class IOFDSigner;

// Reader of non-OFD (PDF) input, implemented by the host and made by the hook
// COFD_Package::SetCreatePdfReaderFunc. The package owns the reader and deletes
// it through the virtual destructor; the slot order is part of the API.
class OFDKIT_API IOFD_DocReader : public CCA_Object {
public:
  IOFD_DocReader() {}
  IOFD_DocReader(const IOFD_DocReader&) {}
  IOFD_DocReader& operator=(const IOFD_DocReader&) { return *this; }
  virtual ~IOFD_DocReader();

  virtual int LoadFromFile(COFD_Package* package, const wchar_t* path, const char* option) = 0;
  // Never called by the library; kept so that the slots after it stay in place.
  virtual int Reserved() = 0;
  virtual int LoadFromBuffer(COFD_Package* package, const unsigned char* data, unsigned int size,
                             const char* option) = 0;
  // ownsStream nonzero: the reader takes the stream over and releases it.
  virtual int LoadFromStream(COFD_Package* package, ICA_StreamReader* stream, int ownsStream,
                             const char* option) = 0;
  // Called by COFD_Package::LoadDocument for every document it makes.
  virtual void OnDocumentLoaded(COFD_Document* document) = 0;
  // Called by COFD_Document::LoadPage for every page it makes.
  virtual void OnPageLoaded(COFD_Page* page, int index) = 0;
  // Offered to the host; the library calls neither. The defaults answer -100 and -101.
  virtual int AddSignature(COFD_Signature* signature, COFD_Page* page, CCA_BinaryBuf& signedValue,
                           IOFDSigner* signer, const wchar_t* option);
  virtual int VerifySignature(COFD_Annotation* stamp, COFD_Page* page, CCA_BinaryBuf* signedValue,
                              int* result);
};

#endif
