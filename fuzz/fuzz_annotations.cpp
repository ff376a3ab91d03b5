// Opens a package from the input and, for every annotation page its
// documents' indexes give for their pages, writes the page back, reads the
// part again and writes it once more. The part read again must hold what the
// page held after its write (the boundary, whose numbers the writer rounds,
// must read back the same from then on), and the second write must give the
// same bytes.
#include <climits>
#include <cstddef>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <map>
#include <memory>
#include <string>

#include "base/core/CA_ReleasePtr.h"
#include "ofdkit/annotations/COFD_Annotation.h"
#include "ofdkit/annotations/COFD_AnnotationPage.h"
#include "ofdkit/annotations/COFD_Annotations.h"
#include "ofdkit/base/CCA_StringConverter.h"
#include "ofdkit/base/ICA_StreamReader.h"
#include "ofdkit/content/COFD_PageBlock.h"
#include "ofdkit/document/COFD_Document.h"
#include "ofdkit/package/COFD_Package.h"

namespace {

constexpr int kDocuments = 2;
constexpr int kPages = 32;

void Put(std::string& out, const CCA_WString& text) {
  out += CCA_StringConverter::unicode_to_local(text).c_str();
  out += '|';
}

void PutBlock(std::string& out, const COFD_PageBlock* block) {
  out += '[';
  for (int i = 0; i < block->GetPageObjectCount(); ++i) {
    const COFD_PageObject* object = block->GetPageObject(i);
    out += std::to_string(object->GetType()) + ":" + std::to_string(object->GetID()) + " ";
  }
  out += ']';
}

// What an annotation holds, the boundary apart.
std::string Values(COFD_Annotation* a) {
  std::string out = std::to_string(a->GetType()) + " " + std::to_string(a->GetID()) + " " +
                    std::to_string(a->IsVisible()) + std::to_string(a->IsPrint()) + std::to_string(a->isNoZoom()) +
                    std::to_string(a->isNoRotate()) + std::to_string(a->isReadOnly()) + " " +
                    a->GetAnnotSubType().c_str() + "|";
  Put(out, a->GetCreator());
  Put(out, a->GetLastModDate());
  Put(out, a->GetRemark());
  Put(out, a->GetAnnotVertices());
  CCA_ArrayTemplate<unsigned int> references = a->GetAnnoReference();
  for (int i = 0; i < references.GetSize(); ++i) out += std::to_string(references[i]) + ",";
  // By name: the map's own order depends on the order of insertion.
  std::map<std::string, std::string> parameters;
  __CA_POSITION* position = a->GetParameters().GetStartPosition();
  while (position) {
    CCA_String name, value;
    a->GetParameters().GetNextAssoc(position, name, value);
    parameters[name.ToStdString()] = value.ToStdString();
  }
  for (const auto& entry : parameters) out += "{" + entry.first + "=" + entry.second + "}";
  if (a->GetAppearance()) PutBlock(out, a->GetAppearance());
  return out;
}

std::string Boundary(COFD_Annotation* a) {
  CCA_GRect box = a->GetBoundary();
  char text[160];
  std::snprintf(text, sizeof text, "%a %a %a %a", box.left, box.top, box.right, box.bottom);
  return text;
}

std::string PartBytes(COFD_Package& package, const CCA_String& location) {
  CA_ReleasePtr<ICA_StreamReader> reader(package.LoadRawStream(nullptr, location, 1));
  std::string bytes;
  if (!reader) return bytes;
  bytes.resize(size_t(reader->GetSize()));
  if (!bytes.empty() && reader->ReadBlockAt(&bytes[0], 0, bytes.size()) != bytes.size()) bytes.clear();
  return bytes;
}

// Writes the page and reads the part it wrote again; null when the part was
// not stored (nothing to check then).
std::unique_ptr<COFD_AnnotationPage> WriteAndReread(COFD_AnnotationPage* page, unsigned int pageID) {
  page->SetModified(1);
  page->FlushToDocument();
  COFD_Document* document = page->GetDocument();
  if (page->IsModified() || !document->GetPackage()->ExistStream(page->GetAnnotLoc())) return nullptr;
  std::unique_ptr<COFD_AnnotationPage> again(new COFD_AnnotationPage(document, page->GetAnnotLoc(), pageID, 0));
  again->Load();
  if (!again->IsLoaded() || again->GetAnnotationCount() != page->GetAnnotationCount()) std::abort();
  return again;
}

void CheckPage(COFD_AnnotationPage* page, unsigned int pageID) {
  if (page->GetAnnotLoc().IsEmpty() || page->GetAnnotationCount() == 0) return;
  std::unique_ptr<COFD_AnnotationPage> first = WriteAndReread(page, pageID);
  if (!first) return;
  COFD_Package& package = *page->GetDocument()->GetPackage();
  for (int i = 0; i < page->GetAnnotationCount(); ++i)
    if (Values(page->GetAnnotation(i)) != Values(first->GetAnnotation(i))) std::abort();
  std::string written = PartBytes(package, page->GetAnnotLoc());
  std::unique_ptr<COFD_AnnotationPage> second = WriteAndReread(first.get(), pageID);
  if (!second || PartBytes(package, page->GetAnnotLoc()) != written) std::abort();
  for (int i = 0; i < first->GetAnnotationCount(); ++i)
    if (Values(first->GetAnnotation(i)) != Values(second->GetAnnotation(i)) ||
        Boundary(first->GetAnnotation(i)) != Boundary(second->GetAnnotation(i)))
      std::abort();
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  if (size > UINT_MAX) return 0;
  COFD_Package package;
  if (package.LoadFromBuffer(data, unsigned(size), "") != 0) return 0;
  for (int d = 0; d < package.GetDocumentCount() && d < kDocuments; ++d) {
    std::unique_ptr<COFD_Document> document(package.LoadDocument(d, -1));
    COFD_Annotations* index = document ? document->GetAnnotations(0) : nullptr;
    if (!index || !index->Load()) continue;
    for (int p = 0; p < document->GetPageCount() && p < kPages; ++p) {
      unsigned int pageID = document->GetPageID(p);
      CCA_ArrayTemplate<COFD_AnnotationPage*> pages = index->GetAnnotationPageAll(pageID);
      for (int i = 0; i < pages.GetSize(); ++i) CheckPage(pages[i], pageID);
    }
  }
  return 0;
}
