// Opens a package from the input, gives each of its first documents a page,
// a title and a version, destroys them and saves the package to memory. The
// saved package must open; its documents, loaded and destroyed without
// edits, must write nothing, and saving it again must give the same bytes.
#include <climits>
#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <memory>
#include <vector>

#include "FuzzParts.h"
#include "ofdkit/document/COFD_Document.h"
#include "ofdkit/document/COFD_Metadata.h"
#include "ofdkit/package/COFD_Package.h"

namespace {

constexpr int kDocuments = 4;

void Edit(COFD_Package& package) {
  for (int i = 0; i < package.GetDocumentCount() && i < kDocuments; ++i) {
    std::unique_ptr<COFD_Document> document(package.LoadDocument(i, -1));
    if (!document) continue;
    document->AddPage();
    if (COFD_Metadata* metadata = document->CreateMetadata()) metadata->SetTitle(L"fuzz");
    document->AddVersion();
  }
}

// Our own output opens, and loading it changes nothing.
std::vector<uint8_t> ReloadAndSave(const std::vector<uint8_t>& bytes) {
  COFD_Package package;
  if (package.LoadFromBuffer(bytes.data(), unsigned(bytes.size()), "") != 0) std::abort();
  for (int i = 0; i < package.GetDocumentCount() && i < kDocuments; ++i) {
    std::unique_ptr<COFD_Document> document(package.LoadDocument(i, -1));
    if (document && document->IsModified()) std::abort();
  }
  if (package.IsModified()) std::abort();
  std::vector<uint8_t> again = fuzzparts::SavedBytes(package);
  if (again.empty()) std::abort();
  return again;
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  if (size > UINT_MAX) return 0;
  std::vector<uint8_t> saved;
  {
    COFD_Package package;
    if (package.LoadFromBuffer(data, unsigned(size), "") != 0) return 0;
    Edit(package);
    saved = fuzzparts::SavedBytes(package);
  }
  if (saved.empty()) return 0;
  if (ReloadAndSave(saved) != saved) std::abort();
  return 0;
}
