// Parses the input as an XML part, walks what was built, serialises it and
// parses the output again: what the writer produces must parse, and must
// write back byte for byte the same (so nothing is lost or changed on a
// second save). A copy of the root must write the same as the original.
#include <cstdlib>
#include <cstring>

#include "base/xml/CCA_XMLBuffer.h"
#include "base/xml/CCA_XMLDocument.h"
#include "base/xml/CCA_XMLParser.h"
#include "base/xml/CCA_XMLWriter.h"
#include "ofdkit/base/CCA_XMLFactory.h"
#include "ofdkit/base/ICA_StreamReader.h"

namespace {

void Walk(ICA_XMLNode* node) {
  // Tree reads the rest of the library relies on; the values do not matter.
  node->GetNamespaceURI();
  node->GetTextW();
  node->GetElement(node->GetQualifiedName().c_str());
  for (int i = 0; i < node->CountAttrs(); ++i) {
    CCA_String name = node->GetAttrName(i);
    node->GetAttrInteger64(name.c_str());
    node->GetAttrFloat(name.c_str());
    node->GetAttrBoolean(name.c_str());
  }
  for (int i = 0; i < node->CountChildren(); ++i) {
    ICA_XMLNode* child = node->GetChild(i);
    if (node->GetChildIndex(child) != i || child->GetParent() != node) std::abort();
    Walk(child);  // parsing bounds the depth
  }
}

bool Serialise(ICA_XMLDoc* doc, CCA_XMLBuffer& out) {
  return CCA_XMLWriter::Write(static_cast<CCA_XMLDocument*>(doc), out);
}

bool Same(const CCA_XMLBuffer& a, const CCA_XMLBuffer& b) {
  return a.Size() == b.Size() && std::memcmp(a.Data(), b.Data(), a.Size()) == 0;
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  CCA_XMLFactory factory;
  ICA_XMLDoc* doc = factory.ParseXMLDoc(data, size);
  if (!doc) return 0;
  Walk(doc->GetRoot());

  CCA_XMLBuffer first;
  if (!Serialise(doc, first)) std::abort();
  // Entity expansion can make the text larger than a part may be.
  if (first.Size() <= CCA_XMLParser::kMaxPartSize) {
    ICA_XMLDoc* again = factory.ParseXMLDoc(first.Data(), first.Size());
    if (!again) std::abort();
    CCA_XMLBuffer second;
    if (!Serialise(again, second) || !Same(first, second)) std::abort();
    again->Release();
  }

  ICA_XMLDoc* copy = factory.CreateXMLDoc();
  copy->SetRoot(doc->GetRoot()->Clone());
  CCA_XMLBuffer copied;
  if (!Serialise(copy, copied) || !Same(first, copied)) std::abort();
  copy->Release();

  ICA_StreamReader* reader = CA_CreateReaderFromXMLDoc(doc);
  if (!reader || reader->GetSize() != (int64_t)first.Size()) std::abort();
  reader->Release();
  doc->Release();
  return 0;
}
