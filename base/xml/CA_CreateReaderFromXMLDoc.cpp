#include "base/xml/CCA_XMLDocument.h"
#include "base/xml/CCA_XMLWriter.h"
#include "ofdkit/base/ICA_StreamReader.h"

ICA_StreamReader* CA_CreateReaderFromXMLDoc(ICA_XMLDoc* doc) {
  CCA_XMLBuffer out;
  if (!CCA_XMLWriter::Write(static_cast<CCA_XMLDocument*>(doc), out)) return nullptr;
  size_t size = out.Size();
  auto* data = reinterpret_cast<uint8_t*>(out.Detach());
  // The reader takes the block over, and frees it itself if it cannot be made.
  return ICA_StreamReader::CreateMemoryStreamReader(data, size, true);
}
