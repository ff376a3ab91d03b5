#ifndef OFDKIT_BASE_XML_CCA_XMLWRITER_H
#define OFDKIT_BASE_XML_CCA_XMLWRITER_H

#include "base/xml/CCA_XMLBuffer.h"

class CCA_XMLDocument;

// Serialises a document as UTF-8 with the XML declaration: attributes in
// order, no added white space, text escaped, CDATA elements as CDATA sections,
// and characters that XML 1.0 cannot hold dropped. Elements created without a
// prefix are written with the prefix they inherit, and an "ofd" prefix used
// with no declaration in scope is declared with the OFD namespace.
class CCA_XMLWriter {
public:
  // False when the document has no root or memory runs out.
  static bool Write(const CCA_XMLDocument* document, CCA_XMLBuffer& out);
};

#endif
