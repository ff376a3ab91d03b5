// Prints what the library knows about an OFD package: its file type, the
// result of opening it, the parse-error bits, its documents and its parts.
// Without a file argument it reads the sample package built with the
// examples. With --save-as PATH it then saves the package to PATH (SaveAs).
//
//   ofdinfo [file.ofd] [--save-as PATH]
#include <cstdio>
#include <cstring>

#include "ofdkit/ofdkit.h"

namespace {

const char* FileTypeName(CA_FileType type) {
  switch (type) {
    case CA_FILETYPE_OFD:
      return "OFD package";
    case CA_FILETYPE_ENVELOPE:
      return "encrypted envelope";
    case CA_FILETYPE_PDF:
      return "PDF";
    default:
      return "not recognised";
  }
}

const char* OpenResultText(int result) {
  switch (result) {
    case 0:
      return "opened";
    case -1:
      return "no input, or not a readable zip";
    case -2:
      return "not an OFD package, or OFD.xml missing or unreadable";
    case -6:
      return "encrypted envelope, not opened";
    case -7:
      return "encrypted sections: a decryption plug-in is needed";
    default:
      return "result of the host reader";
  }
}

}  // namespace

int main(int argc, char** argv) {
  const char* path = OFDINFO_SAMPLE;
  const char* saveAs = nullptr;
  for (int i = 1; i < argc; ++i) {
    if (std::strcmp(argv[i], "--save-as") == 0) {
      if (++i == argc) {
        std::fprintf(stderr, "usage: %s [file.ofd] [--save-as PATH]\n", argv[0]);
        return 2;
      }
      saveAs = argv[i];
    } else {
      path = argv[i];
    }
  }
  std::printf("ofdkit %s\n", OFDKIT_GetVersion());
  std::printf("file: %s\n", path);
  CA_FileType type = COFD_Package::CheckFileType(path, 0);
  std::printf("file type: %d (%s)\n", type, FileTypeName(type));

  COFD_Package package;
  int result = package.LoadFromFile(path, "", 0);
  std::printf("open result: %d (%s)\n", result, OpenResultText(result));
  std::printf("error bits: 0x%x\n", package.GetErrorCode());
  std::printf("documents (DocBody): %d\n", package.GetDocumentCount());

  ICA_Zip* zip = package.GetZip();
  if (zip) {
    std::printf("parts: %d\n", zip->GetEntryCount());
    for (__CA_POSITION* position = zip->GetStartPosition(); position;) {
      CCA_String name;
      ICA_ZipEntry* entry = zip->GetNextEntry(position, name);
      if (!entry) continue;
      std::printf("  /%-48s %10llu bytes%s\n", name.c_str(), (unsigned long long)entry->GetLength(),
                  entry->IsExcluded() ? " (no data)" : "");
    }
  }
  if (result != 0) return 1;
  if (saveAs) {
    CCA_WString target = CCA_StringConverter::local_to_unicode(saveAs);
    int saved = package.SaveAs(target.c_str());
    std::printf("save as %s: %s\n", saveAs, saved ? "saved" : "failed");
    if (!saved) return 1;
  }
  return 0;
}
