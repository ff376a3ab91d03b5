/*
 * Gives fixed answers for signing and verifying: the arguments are ignored and the results are
 * -100 and -101.
 */
#include "ofdkit/package/IOFD_DocReader.h"

IOFD_DocReader::~IOFD_DocReader() = default;

int IOFD_DocReader::AddSignature(COFD_Signature*, COFD_Page*, CCA_BinaryBuf&, IOFDSigner*, const wchar_t*) {
  return -100;
}

int IOFD_DocReader::VerifySignature(COFD_Annotation*, COFD_Page*, CCA_BinaryBuf*, int*) { return -101; }
