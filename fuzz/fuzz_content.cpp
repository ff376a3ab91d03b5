// Opens a package from the input and, for every page of its documents,
// parses the content, writes it back from the layers, parses what was
// written (the same layers and objects must come back) and writes it again
// (the same bytes must come out).
#include <climits>
#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <memory>
#include <string>

#include "FuzzParts.h"
#include "content/COFD_KeptObject.h"
#include "ofdkit/base/CCA_StringConverter.h"
#include "ofdkit/base/ICA_StreamReader.h"
#include "ofdkit/base/ICA_XMLDoc.h"
#include "ofdkit/content/COFD_Layer.h"
#include "ofdkit/content/COFD_Page.h"
#include "ofdkit/document/COFD_Document.h"
#include "ofdkit/package/COFD_Package.h"

namespace {

void Outline(const COFD_PageBlock* block, int depth, std::string& out) {
  for (int i = 0; i < block->GetPageObjectCount(); ++i) {
    const COFD_PageObject* object = block->GetPageObject(i);
    out += std::to_string(depth) + " " + std::to_string(object->GetType()) + " " + std::to_string(object->GetID());
    if (auto* kept = dynamic_cast<const COFD_KeptObject*>(object))
      out += " " + std::string(kept->GetElement()->GetTag());
    out += "\n";
    if (object->GetType() == OFD_PAGEOBJECT_PAGEBLOCK)
      Outline(static_cast<const COFD_PageBlock*>(object), depth + 1, out);
  }
}

std::string Outline(const COFD_Page* page) {
  std::string out;
  for (int i = 0; i < page->GetLayerCount(); ++i) {
    const COFD_Layer* layer = page->GetLayer(i);
    out += "L " + std::to_string(layer->GetID()) + " " + std::to_string(layer->GetZOrderType()) + " " +
           std::to_string(layer->GetDrawParam()) + " " +
           std::string(CCA_StringConverter::unicode_to_local(layer->GetName())) + "\n";
    Outline(layer, 0, out);
  }
  return out;
}

// Parses the page at the index, writes it back and gives its outline and the
// bytes written; false when it does not parse.
bool WriteBack(COFD_Document* document, int index, std::string& outline, std::string& bytes) {
  std::unique_ptr<COFD_Page> page(document->LoadPage(index));
  if (!page || page->ParseContents() != 1) return false;
  outline = Outline(page.get());
  page->SetContentModified(1);
  page->FlushToPackage(0);
  bytes = fuzzparts::ReadPart(document, page->GetPageBaseLoc());
  return true;
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  if (size > UINT_MAX) return 0;
  COFD_Package package;
  if (package.LoadFromBuffer(data, unsigned(size), "") != 0 || !package.GetXMLDoc()) return 0;
  ICA_XMLNode* root = package.GetXMLDoc()->GetRoot();
  for (int d = 0; root && d < package.GetDocumentCount() && d < 8; ++d) {
    COFD_Document document;
    if (document.LoadDocument(&package, root->GetElement("DocBody", d), -1) != 0) continue;
    for (int i = 0; i < document.GetPageCount() && i < 64; ++i) {
      std::string outline, bytes;
      if (!WriteBack(&document, i, outline, bytes)) continue;
      std::string again, rewritten;
      if (!WriteBack(&document, i, again, rewritten) || again != outline || rewritten != bytes) std::abort();
    }
  }
  return 0;
}
