#ifndef OFDKIT_BASE_CCA_XMLFACTORY_H
#define OFDKIT_BASE_CCA_XMLFACTORY_H

#include "ofdkit/base/ICA_XMLDoc.h"

class ICA_StreamReader;

// Makes XML documents and elements. A part that does not parse gives null, as
// does one over 256 MiB or nested deeper than 256 elements.
class OFDKIT_API CCA_XMLFactory {
public:
  // option is passed through by callers (1 everywhere); it does not change parsing.
  ICA_XMLDoc* ParseXMLDoc(ICA_StreamReader* stream, int option = 1);
  ICA_XMLDoc* ParseXMLDoc(const void* data, size_t size, int option = 1);
  // An empty document (no root).
  ICA_XMLDoc* CreateXMLDoc();
  // A detached element in no document; a prefix with a uri declares it.
  ICA_XMLNode* CreateXMLNode(const char* name, const char* namespaceURI = nullptr, const char* prefix = nullptr);
};

#endif
