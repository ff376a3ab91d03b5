#include "ContentFixture.h"

#include "content/COFD_KeptObject.h"
#include "ofdkit/base/ICA_StreamWriter.h"

namespace content_test {

std::string Outline(const COFD_PageBlock* block, int depth) {
  std::string out;
  for (int i = 0; block && i < block->GetPageObjectCount(); ++i) {
    const COFD_PageObject* object = block->GetPageObject(i);
    std::string tag = "?";
    if (object->GetType() == OFD_PAGEOBJECT_PAGEBLOCK)
      tag = "PageBlock";
    else if (auto* kept = dynamic_cast<const COFD_KeptObject*>(object))
      tag = kept->GetElement()->GetTag().c_str();
    out += std::to_string(depth) + " " + tag + " " + std::to_string(object->GetID()) + "\n";
    if (object->GetType() == OFD_PAGEOBJECT_PAGEBLOCK)
      out += Outline(static_cast<const COFD_PageBlock*>(object), depth + 1);
  }
  return out;
}

std::string Outline(const COFD_Page* page) {
  std::string out;
  for (int i = 0; i < page->GetLayerCount(); ++i) {
    const COFD_Layer* layer = page->GetLayer(i);
    out += "LAYER " + std::to_string(layer->GetID()) + " " + std::to_string(layer->GetZOrderType()) + " " +
           std::to_string(layer->GetDrawParam()) + "\n" + Outline(layer);
  }
  return out;
}

Reopened::Reopened(COFD_Package* saved) {
  ICA_StreamWriter* writer = ICA_StreamWriter::CreateMemoryStreamWriter();
  if (saved->SaveToStream(writer)) bytes.assign(writer->GetBuffer(), writer->GetBuffer() + writer->GetSize());
  writer->Release();
  if (bytes.empty() || package->LoadFromBuffer(bytes.data(), unsigned(bytes.size()), "") != 0) return;
  document.reset(package->LoadDocument(0, -1));
}

std::unique_ptr<COFD_Page> Reopened::ParsedPage(int index) {
  std::unique_ptr<COFD_Page> page(document ? document->LoadPage(index) : nullptr);
  if (page) page->ParseContents();
  return page;
}

std::unique_ptr<page_test::TestPage> ParsedPage(COFD_Document* document, int index) {
  std::unique_ptr<page_test::TestPage> page(new page_test::TestPage);
  if (page->LoadPage(document, document->GetPage(index)) != 1) return nullptr;
  page->ParseContents();
  return page;
}

}  // namespace content_test
