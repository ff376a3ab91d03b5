// Prints what the library knows about an OFD package: its file type, the
// result of opening it, the parse-error bits, its parts and, per document,
// its pages, MaxUnitID, DocInfo fields, resource files and the error bits
// its loading left. Without a file argument it reads the sample package built
// with the examples. With --save-as PATH it then saves the package to PATH
// (SaveAs). With --images it lists each image resource of a document: the
// format its bytes tell and its Format text, the size it decodes to and the
// decoding status. With --text it parses each page and prints its text runs
// (each TextCode of every text object, in drawing order) with where they
// start and the glyphs drawn.
//
//   ofdinfo [file.ofd] [--images] [--text] [--save-as PATH]
#include <algorithm>
#include <cstdio>
#include <cstring>
#include <string>
#include <vector>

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

void PrintText(const char* label, const CCA_WString& text) {
  if (!text.IsEmpty()) std::printf("    %-15s %s\n", label, CCA_StringConverter::unicode_to_local(text).c_str());
}

std::string Local(const CCA_WString& text) { return CCA_StringConverter::unicode_to_local(text).ToStdString(); }

// One line per run: the object's ID, font and size, where the run starts,
// its text and how many glyphs it draws.
void PrintTextObject(const COFD_TextObject& text) {
  const COFD_Font* font = text.GetFont();
  std::string fontName = font ? std::to_string(font->GetID()) + " " + Local(font->GetFontName())
                              : "none (Font \"" + text.GetFontText().ToStdString() + "\")";
  const CCA_ObjArrayTemplate<OFD_TextCode>& codes = text.GetTextCodeArray();
  for (int i = 0; i < codes.GetSize(); ++i) {
    const OFD_TextCode& code = codes[i];
    std::printf("      text %u, font %s, size %g: at %g %g \"%s\"\n", text.GetID(), fontName.c_str(),
                text.GetFontSize(), code.X.GetSize() ? code.X[0] : 0.0f, code.Y.GetSize() ? code.Y[0] : 0.0f,
                Local(code.text).c_str());
  }
  if (codes.GetSize() == 0 && text.GetCharInfoArray().GetSize() > 0) {
    CCA_WString characters;
    for (int i = 0; i < text.GetCharInfoArray().GetSize(); ++i)
      if (unsigned int unicode = text.GetCharInfoArray()[i].unicode) characters += wchar_t(unicode);
    std::printf("      text %u, font %s, size %g: \"%s\"\n", text.GetID(), fontName.c_str(), text.GetFontSize(),
                Local(characters).c_str());
  }
  std::printf("        %d glyphs\n", text.GetCharInfoArray().GetSize());
}

// The text objects of a block and the blocks inside it, in drawing order.
void PrintTextObjects(const COFD_PageBlock& block) {
  for (int i = 0; i < block.GetPageObjectCount(); ++i) {
    const COFD_PageObject* object = block.GetPageObject(i);
    if (!object) continue;
    if (object->GetType() == OFD_PAGEOBJECT_TEXT) PrintTextObject(*static_cast<const COFD_TextObject*>(object));
    if (object->GetType() == OFD_PAGEOBJECT_PAGEBLOCK) PrintTextObjects(*static_cast<const COFD_PageBlock*>(object));
  }
}

// One line per page: its ID, content location, size and rotation, from the
// stage-one load; with text, the page is parsed and its text runs follow.
void PrintPages(COFD_Document& document, bool text) {
  for (int i = 0; i < document.GetPageCount(); ++i) {
    COFD_Page* page = document.LoadPage(i);
    if (!page) {
      std::printf("    page %d: not loaded\n", i);
      continue;
    }
    std::printf("    page %d: ID %u, %s, %g x %g mm, rotation %d\n", i, page->GetID(), page->GetPageBaseLoc().c_str(),
                page->GetPageWidth(), page->GetPageHeight(), page->GetPageRotation());
    if (text) {
      if (page->ParseContents() != 1) std::printf("      content not parsed\n");
      for (int k = 0; k < page->GetLayerCount(); ++k) PrintTextObjects(*page->GetLayer(k));
    }
    delete page;
  }
}

const char* ImageFormatName(int format) {
  static const char* const kNames[] = {"unknown", "BMP",  "GIF",  "JPEG", "JPEG 2000", "JBIG2",
                                       "PNG",     "TIFF", "WebP", "ICO",  "seal (esl)"};
  return format >= 0 && format < int(sizeof kNames / sizeof kNames[0]) ? kNames[format] : "unknown";
}

const char* ImageStatusText(int status) {
  switch (status) {
    case CA_IMAGE_DECODED:
      return "complete";
    case CA_IMAGE_UNSUPPORTED:
      return "unsupported format";
    case CA_IMAGE_CORRUPT:
      return "missing, corrupt or truncated";
    case CA_IMAGE_TOO_LARGE:
      return "too large";
    default:
      return "?";
  }
}

// The image media of the document's resource files, by ID, each decoded
// through the document's image cache.
void PrintImages(COFD_Document& document) {
  std::vector<COFD_MultiMedia*> images;
  for (__CA_POSITION* position = document.GetFirstResourcePosition(); position;) {
    unsigned int id = 0;
    ICA_XMLNode* element = nullptr;
    document.GetNextResource(position, id, element);
    if (!element || element->GetTag() != "MultiMedia") continue;
    COFD_MultiMedia* media = document.LoadMultiMedia(element);
    if (media && media->GetMMType() == OFD_MULTIMEDIA_IMAGE) images.push_back(media);
  }
  std::sort(images.begin(), images.end(),
            [](const COFD_MultiMedia* a, const COFD_MultiMedia* b) { return a->GetID() < b->GetID(); });
  std::printf("  images: %d\n", int(images.size()));
  for (COFD_MultiMedia* media : images) {
    int format = CA_IMAGE_UNKNOWN;
    if (ICA_StreamReader* stream = media->LoadStream()) {
      format = CA_GetImageFormat(stream);
      stream->Release();
    }
    std::string written = media->GetFormat().IsEmpty() ? "" : " (Format \"" + media->GetFormat().ToStdString() + "\")";
    int status = -1;
    const CCA_Dib* dib = media->LoadImageW(CCA_Size(), CCA_Rect(), status);
    std::printf("    ID %u %s: %s%s, ", media->GetID(), media->GetMediaFile().c_str(),
                format == CA_IMAGE_UNKNOWN && !written.empty() ? "not told by its bytes" : ImageFormatName(format),
                written.c_str());
    if (dib)
      std::printf("%d x %d", dib->GetWidth(), dib->GetHeight());
    else
      std::printf("not decoded");
    std::printf(", status %d (%s)\n", status, ImageStatusText(status));
    media->CloseImage(dib);
  }
}

void PrintDocument(COFD_Package& package, int index, bool images, bool text) {
  std::printf("document %d:\n", index);
  int bitsBefore = package.GetErrorCode();
  COFD_Document* document = package.LoadDocument(index, -1);
  if (!document) {
    std::printf("  not loaded (no Document.xml, or no pages)\n");
    std::printf("  error bits: 0x%x (new: 0x%x)\n", package.GetErrorCode(), package.GetErrorCode() & ~bitsBefore);
    return;
  }
  std::printf("  directory: %s\n", document->GetDocDir().c_str());
  std::printf("  pages: %d\n", document->GetPageCount());
  PrintPages(*document, text);
  std::printf("  templates: %d\n", document->GetTemplateCount());
  std::printf("  MaxUnitID: %u\n", document->GetMaxUnitID());
  std::printf("  versions: %d\n", document->GetVersionCount());
  if (COFD_Metadata* metadata = document->GetMetadata()) {
    std::printf("  DocInfo:\n");
    PrintText("DocID", metadata->GetDocID());
    PrintText("Title", metadata->GetTitle());
    PrintText("Author", metadata->GetAuthor());
    PrintText("Subject", metadata->GetSubject());
    PrintText("Abstract", metadata->GetAbstract());
    PrintText("CreationDate", metadata->GetCreateDate());
    PrintText("ModDate", metadata->GetModifyDate());
    PrintText("DocUsage", metadata->GetDocUsage());
    PrintText("Cover", metadata->GetCover());
    PrintText("Creator", metadata->GetCreator());
    PrintText("CreatorVersion", metadata->GetCreatorVersion());
    CCA_ObjArrayTemplate<CCA_WString> keywords = metadata->GetKeywords();
    for (int i = 0; i < keywords.GetSize(); ++i) PrintText("Keyword", keywords[i]);
    CCA_WString name;
    CCA_WString value;
    for (int i = 0; metadata->GetCustomData(i, name, value); ++i)
      std::printf("    custom datum    %s = %s\n", CCA_StringConverter::unicode_to_local(name).c_str(),
                  CCA_StringConverter::unicode_to_local(value).c_str());
  } else {
    std::printf("  DocInfo: none\n");
  }
  std::printf("  resource files: %d\n", document->GetResDocCount());
  for (int i = 0; i < document->GetResDocCount(); ++i)
    if (COFD_Res* res = document->GetResDoc(i)) std::printf("    %s\n", res->GetResLoc().c_str());
  std::printf("  resources by ID: %d\n", document->GetResourceCount());
  if (images) PrintImages(*document);
  std::printf("  error bits: 0x%x (new: 0x%x)\n", package.GetErrorCode(), package.GetErrorCode() & ~bitsBefore);
  delete document;
}

}  // namespace

int main(int argc, char** argv) {
  const char* path = OFDINFO_SAMPLE;
  const char* saveAs = nullptr;
  bool images = false;
  bool text = false;
  for (int i = 1; i < argc; ++i) {
    if (std::strcmp(argv[i], "--save-as") == 0) {
      if (++i == argc) {
        std::fprintf(stderr, "usage: %s [file.ofd] [--images] [--text] [--save-as PATH]\n", argv[0]);
        return 2;
      }
      saveAs = argv[i];
    } else if (std::strcmp(argv[i], "--images") == 0) {
      images = true;
    } else if (std::strcmp(argv[i], "--text") == 0) {
      text = true;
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
  for (int i = 0; i < package.GetDocumentCount(); ++i) PrintDocument(package, i, images, text);
  if (saveAs) {
    CCA_WString target = CCA_StringConverter::local_to_unicode(saveAs);
    int saved = package.SaveAs(target.c_str());
    std::printf("save as %s: %s\n", saveAs, saved ? "saved" : "failed");
    if (!saved) return 1;
  }
  return 0;
}
