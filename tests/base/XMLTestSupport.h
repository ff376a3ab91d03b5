/*
 * Turns strings into documents and documents back into strings, so that the XML tests can compare
 * plain text. Parse hands out a DocPtr, which releases the document when it goes. Write casts to
 * CCA_XMLDocument unchecked, so it must be given documents of that class.
 */
#ifndef OFDKIT_TESTS_BASE_XMLTESTSUPPORT_H
#define OFDKIT_TESTS_BASE_XMLTESTSUPPORT_H

#include <memory>
#include <string>

#include "base/core/CA_ReleasePtr.h"
#include "base/xml/CCA_XMLBuffer.h"
#include "base/xml/CCA_XMLDocument.h"
#include "base/xml/CCA_XMLWriter.h"
#include "ofdkit/base/CCA_XMLFactory.h"

namespace xml_test {

constexpr const char* kOFD = "http://www.ofdspec.org/2016";

using DocPtr = CA_ReleasePtr<ICA_XMLDoc>;
using NodePtr = CA_ReleasePtr<ICA_XMLNode>;

inline DocPtr Parse(const std::string& bytes) {
  CCA_XMLFactory factory;
  return DocPtr(factory.ParseXMLDoc(bytes.data(), bytes.size()));
}

// The serialised text, or "<failed>".
inline std::string Write(ICA_XMLDoc* doc) {
  CCA_XMLBuffer out;
  if (!CCA_XMLWriter::Write(static_cast<CCA_XMLDocument*>(doc), out)) return "<failed>";
  return std::string(out.Data(), out.Size());
}

// The serialised text without the XML declaration line.
inline std::string Body(ICA_XMLDoc* doc) {
  std::string text = Write(doc);
  // Skips three characters, "?>" and the newline; a text without them, such as "<failed>", comes
  // back whole.
  size_t end = text.find("?>\n");
  return end == std::string::npos ? text : text.substr(end + 3);
}

inline std::string Str(const CCA_String& text) { return text.ToStdString(); }

}  // namespace xml_test

#endif
