// Text objects and the embedded fonts they are measured with. An input that
// is a zip is opened as a package (the real files seed the run); any other is
// a TextObject element, then "\n--\n", then a font program, put in a package
// of one page whose font 1 embeds that program. Every text object of every
// page, nested ones included, is written, read back (the same characters and
// glyphs must come back) and written again (the same element must come out),
// set from its characters with SetTextString and registered in its font.
// Steps are printed with four decimals and positions kept as floats, whose
// precision passes that beyond 512: there only the glyphs must come back.
#include <climits>
#include <cmath>
#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <memory>
#include <string>
#include <vector>

#include "FuzzParts.h"
#include "base/core/CA_ReleasePtr.h"
#include "ofdkit/base/CCA_Context.h"
#include "ofdkit/base/CCA_XMLFactory.h"
#include "ofdkit/base/ICA_StreamReader.h"
#include "ofdkit/base/ICA_XMLDoc.h"
#include "ofdkit/content/COFD_ContentSerialize.h"
#include "ofdkit/content/COFD_Layer.h"
#include "ofdkit/content/COFD_Page.h"
#include "ofdkit/content/COFD_TextObject.h"
#include "ofdkit/document/COFD_Document.h"
#include "ofdkit/package/COFD_Package.h"

namespace {

constexpr int kMaxTexts = 256;
const char kNamespace[] = "xmlns:ofd=\"http://www.ofdspec.org/2016\"";

// A package of one page holding the text, with the program as font 1.
std::vector<uint8_t> MakePackage(const std::string& text, const std::string& program) {
  const std::string head = std::string("<?xml version=\"1.0\" encoding=\"UTF-8\"?>");
  return fuzzparts::StoredZip({
      {"OFD.xml", head + "<ofd:OFD " + kNamespace +
                      " Version=\"1.0\" DocType=\"OFD\"><ofd:DocBody>"
                      "<ofd:DocRoot>Doc_0/Document.xml</ofd:DocRoot></ofd:DocBody></ofd:OFD>"},
      {"Doc_0/Document.xml", head + "<ofd:Document " + kNamespace +
                                 "><ofd:CommonData><ofd:MaxUnitID>100</ofd:MaxUnitID>"
                                 "<ofd:PublicRes>PublicRes.xml</ofd:PublicRes></ofd:CommonData><ofd:Pages>"
                                 "<ofd:Page ID=\"2\" BaseLoc=\"Page_0/Content.xml\"/></ofd:Pages></ofd:Document>"},
      {"Doc_0/PublicRes.xml", head + "<ofd:Res " + kNamespace +
                                  " BaseLoc=\"Res\"><ofd:Fonts><ofd:Font ID=\"1\" FontName=\"F\">"
                                  "<ofd:FontFile>font_1.ttf</ofd:FontFile></ofd:Font></ofd:Fonts></ofd:Res>"},
      {"Doc_0/Res/font_1.ttf", program},
      {"Doc_0/Page_0/Content.xml", head + "<ofd:Page " + kNamespace + "><ofd:Content><ofd:Layer ID=\"3\">" + text +
                                       "</ofd:Layer></ofd:Content></ofd:Page>"},
  });
}

CA_ReleasePtr<ICA_XMLNode> Write(COFD_TextObject* text) {
  CA_ReleasePtr<ICA_XMLNode> element(CCA_Context::Get()->GetXMLFactory()->CreateXMLNode("TextObject"));
  if (element) COFD_ContentSerialize().WriteTextObjectToNode(text, element.get(), 0);
  return element;
}

std::string Written(ICA_XMLNode* element) {
  CA_ReleasePtr<ICA_XMLDoc> doc(CCA_Context::Get()->GetXMLFactory()->CreateXMLDoc());
  ICA_XMLNode* copy = element->Clone();
  doc->SetRoot(copy);
  ICA_StreamReader* reader = CA_CreateReaderFromXMLDoc(doc.get());
  std::string bytes;
  if (reader) {
    bytes.resize(size_t(reader->GetSize()));
    if (!bytes.empty()) reader->ReadBlockAt(&bytes[0], 0, bytes.size());
    reader->Release();
  }
  return bytes;
}

// Whether the records' positions lie where floats are finer than the steps
// written.
bool WithinPrintedPrecision(const COFD_TextObject& text) {
  const CCA_ObjArrayTemplate<OFD_TextCode>& codes = text.GetTextCodeArray();
  for (int i = 0; i < codes.GetSize(); ++i)
    for (const CCA_ArrayTemplate<float>* positions : {&codes[i].X, &codes[i].Y})
      for (int k = 0; k < positions->GetSize(); ++k)
        if (!(std::fabs((*positions)[k]) < 512)) return false;
  return true;
}

bool SameGlyphs(const COFD_TextObject& a, const COFD_TextObject& b) {
  const CCA_ObjArrayTemplate<OFD_CharInfo>& x = a.GetCharInfoArray();
  const CCA_ObjArrayTemplate<OFD_CharInfo>& y = b.GetCharInfoArray();
  if (x.GetSize() != y.GetSize()) return false;
  for (int i = 0; i < x.GetSize(); ++i)
    if (x[i].unicode != y[i].unicode || x[i].glyph != y[i].glyph) return false;
  return true;
}

void Exercise(COFD_Page* page, COFD_TextObject* text) {
  CA_ReleasePtr<ICA_XMLNode> first = Write(text);
  struct Release {
    void operator()(COFD_TextObject* object) const { object->Release(); }
  };
  std::unique_ptr<COFD_TextObject, Release> again(COFD_TextObject::Load(page, first.get(), nullptr));
  if (!again || !SameGlyphs(*text, *again)) std::abort();
  CA_ReleasePtr<ICA_XMLNode> second = Write(again.get());
  if (WithinPrintedPrecision(*text) && Written(first.get()) != Written(second.get())) std::abort();

  CCA_WString characters;
  for (int i = 0; i < text->GetCharInfoArray().GetSize(); ++i)
    if (unsigned int unicode = text->GetCharInfoArray()[i].unicode) characters += wchar_t(unicode);
  again->SetTextString(characters.c_str(), characters.GetLength());
  again->RegisterInFont();
}

void ExerciseBlock(COFD_Page* page, COFD_PageBlock* block, int& budget) {
  for (int i = 0; i < block->GetPageObjectCount() && budget > 0; ++i) {
    COFD_PageObject* object = block->GetPageObject(i);
    if (object->GetType() == OFD_PAGEOBJECT_TEXT) {
      --budget;
      Exercise(page, static_cast<COFD_TextObject*>(object));
    } else if (object->GetType() == OFD_PAGEOBJECT_PAGEBLOCK) {
      ExerciseBlock(page, static_cast<COFD_PageBlock*>(object), budget);
    }
  }
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  if (size > UINT_MAX) return 0;
  std::vector<uint8_t> made;
  if (size < 2 || data[0] != 'P' || data[1] != 'K') {
    std::string input(reinterpret_cast<const char*>(data), size);
    size_t cut = input.find("\n--\n");
    made = MakePackage(input.substr(0, cut), cut == std::string::npos ? std::string() : input.substr(cut + 4));
    data = made.data();
    size = made.size();
  }
  COFD_Package package;
  if (package.LoadFromBuffer(data, unsigned(size), "") != 0 || !package.GetXMLDoc()) return 0;
  for (int d = 0; d < package.GetDocumentCount() && d < 4; ++d) {
    std::unique_ptr<COFD_Document> document(package.LoadDocument(d, -1));
    if (!document) continue;
    int budget = kMaxTexts;
    for (int i = 0; i < document->GetPageCount() && i < 32 && budget > 0; ++i) {
      std::unique_ptr<COFD_Page> page(document->LoadPage(i));
      if (!page || page->ParseContents() != 1) continue;
      for (int k = 0; k < page->GetLayerCount(); ++k) ExerciseBlock(page.get(), page->GetLayer(k), budget);
      page->RegisterTextInFont();
    }
  }
  return 0;
}
