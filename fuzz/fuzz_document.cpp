// Opens a package from the input and loads every document of it, then walks
// what loading built: pages, resources by ID, versions, and a new resource
// file with a stream beside it.
#include <climits>
#include <cstddef>
#include <cstdint>

#include "ofdkit/base/ICA_StreamReader.h"
#include "ofdkit/content/COFD_Res.h"
#include "ofdkit/document/COFD_Document.h"
#include "ofdkit/document/COFD_Metadata.h"
#include "ofdkit/document/COFD_Version.h"
#include "ofdkit/package/COFD_Package.h"

namespace {

// The results of most calls here are dropped; the point is to run the code on whatever the input
// made the loader build.
void Walk(COFD_Document* document) {
  for (int i = 0; i < document->GetPageCount(); ++i) document->GetPageIndex(document->GetPage(i));
  // The loop header has no step of its own: GetNextResource moves the position on, and a null
  // position ends the walk.
  for (__CA_POSITION* position = document->GetFirstResourcePosition(); position;) {
    unsigned int id = 0;
    ICA_XMLNode* element = nullptr;
    document->GetNextResource(position, id, element);
    // The font load is tried for each resource ID, whatever element the resource has.
    document->LoadFontByID(id);
  }
  for (int i = 0; i < document->GetVersionCount(); ++i) {
    COFD_Version* version = document->GetVersion(i);
    document->MakeVersionLoc(version->GetDocRoot(), version);
  }
  if (COFD_Metadata* metadata = document->GetMetadata()) {
    CCA_WString name;
    CCA_WString value;
    // The body is empty because the call in the condition does the work. It stops at the first
    // index that gives no entry, or after 64.
    for (int i = 0; i < 64 && metadata->GetCustomData(i, name, value); ++i) {
    }
  }
  document->MakeIDForNextIndirectObject();
  document->MakeRuntimeIDForNextIndirectObject();
  if (COFD_Res* res = document->PrepareResToAdd(0, 0, 0)) {
    static const unsigned char kBytes[] = {1, 2, 3};
    if (ICA_StreamReader* data = ICA_StreamReader::CreateMemoryStreamReader(kBytes, sizeof kBytes)) {
      res->AddImagePng_AN(data, CA_ZIP_STORED);
      // The reader is released only after the add has used it.
      data->Release();
    }
    document->ReleaseResource(res);
  }
  document->ReleaseResource(0);
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  if (size > UINT_MAX) return 0;
  COFD_Package package;
  if (package.LoadFromBuffer(data, unsigned(size), "") != 0) return 0;
  for (int i = 0; i < package.GetDocumentCount() && i < 8; ++i) {
    // Runs with version arguments -1, 0 and 1, loading a separate document each time.
    for (int version = -1; version < 2; ++version) {
      COFD_Document* document = package.LoadDocument(i, version);
      if (!document) continue;
      Walk(document);
      // The caller owns the loaded document and deletes it before the next load and while the
      // package still exists.
      delete document;
    }
  }
  return 0;
}
