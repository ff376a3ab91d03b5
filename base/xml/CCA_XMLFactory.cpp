/*
 * Hands parsing and creation to the parser, document and element classes, keeping no state between
 * calls.
 */
#include "ofdkit/base/CCA_XMLFactory.h"

#include "base/xml/CCA_XMLDocument.h"
#include "base/xml/CCA_XMLParser.h"
#include "ofdkit/base/ICA_StreamReader.h"

ICA_XMLDoc* CCA_XMLFactory::ParseXMLDoc(ICA_StreamReader* stream, int option) {
  // A stream without in-memory data is first read whole; a short read gives null.
  return CCA_XMLParser::ParseStream(stream);
}

ICA_XMLDoc* CCA_XMLFactory::ParseXMLDoc(const void* data, size_t size, int option) {
  return CCA_XMLParser::Parse(static_cast<const uint8_t*>(data), size);
}

ICA_XMLDoc* CCA_XMLFactory::CreateXMLDoc() { return CCA_XMLDocument::New(); }

ICA_XMLNode* CCA_XMLFactory::CreateXMLNode(const char* name, const char* namespaceURI, const char* prefix) {
  // Starts as a free top, so the caller releases it unless a tree takes it.
  return CCA_XMLElement::New(name, namespaceURI, prefix);
}
