#ifndef OFDKIT_BASE_XML_CCA_XMLPARSER_H
#define OFDKIT_BASE_XML_CCA_XMLPARSER_H

#include <cstddef>
#include <cstdint>

class CCA_XMLDocument;
class ICA_StreamReader;

// Builds a document from the bytes of an XML part with expat, namespace
// processing off (names are split and resolved by the DOM itself).
//
// Encodings: UTF-8 (with or without a BOM), UTF-16 (with a BOM, or starting
// with '<'), and a declared ISO-8859-1, GB2312, GBK or GB18030; all but UTF-8
// are transcoded to UTF-8 first. Parts declaring any other encoding are
// refused. Entity expansion keeps expat's protections.
class CCA_XMLParser {
public:
  // Parts above this size are refused.
  static constexpr size_t kMaxPartSize = (size_t)256 << 20;
  // Deeper nesting is refused, so recursive readers of the tree stay safe.
  static constexpr uint32_t kMaxDepth = 256;

  // Null when the bytes are not a well-formed document or break a bound. The
  // salt seeds expat's name hashing; 0 draws a random one for this parse.
  static CCA_XMLDocument* Parse(const uint8_t* data, size_t size, unsigned long salt = 0);
  // The whole stream parsed, as CCA_XMLFactory::ParseXMLDoc does.
  static CCA_XMLDocument* ParseStream(ICA_StreamReader* stream, unsigned long salt = 0);
};

// A random, nonzero salt for the parts of one package; 0 when none can be had.
unsigned long CA_XMLNewHashSalt();

#endif
