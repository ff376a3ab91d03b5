#include "ofdkit/base/CCA_XMLFactory.h"

#include "base/xml/CCA_XMLDocument.h"
#include "base/xml/CCA_XMLParser.h"
#include "ofdkit/base/ICA_StreamReader.h"

ICA_XMLDoc* CCA_XMLFactory::ParseXMLDoc(ICA_StreamReader* stream, int option) {
  if (!stream) return nullptr;
  int64_t size = stream->GetSize();
  if (size <= 0 || (uint64_t)size > CCA_XMLParser::kMaxPartSize) return nullptr;
  if (const uint8_t* data = stream->GetData()) return CCA_XMLParser::Parse(data, (size_t)size);
  auto* bytes = static_cast<uint8_t*>(CA_AllocMemory((size_t)size));
  if (!bytes) return nullptr;
  size_t done = 0;
  while (done < (size_t)size) {
    size_t read = stream->ReadBlockAt(bytes + done, (int64_t)done, (size_t)size - done);
    if (!read) break;
    done += read;
  }
  ICA_XMLDoc* document = done == (size_t)size ? CCA_XMLParser::Parse(bytes, done) : nullptr;
  CA_FreeMemory(bytes);
  return document;
}

ICA_XMLDoc* CCA_XMLFactory::ParseXMLDoc(const void* data, size_t size, int option) {
  return CCA_XMLParser::Parse(static_cast<const uint8_t*>(data), size);
}

ICA_XMLDoc* CCA_XMLFactory::CreateXMLDoc() { return CCA_XMLDocument::New(); }

ICA_XMLNode* CCA_XMLFactory::CreateXMLNode(const char* name, const char* namespaceURI, const char* prefix) {
  return CCA_XMLElement::New(name, namespaceURI, prefix);
}
