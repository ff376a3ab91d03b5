// Builds a package around four pieces of the input, split at lines "%%": the
// index part, the children of the Pages element (AnnotLoc attributes among
// them), the children of a signature's SignedInfo (its StampAnnot elements)
// and a list of edits, one byte each, that add and remove annotation pages.
// After the edits the document is written and read again: an index part that
// was rewritten names each page once and only parts that exist, and every
// page the index held is found again. Every stamp of the signature is written, read
// back to the same values and written again to the same element.
#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <memory>
#include <set>
#include <string>
#include <vector>

#include "FuzzParts.h"
#include "base/core/CA_ReleasePtr.h"
#include "ofdkit/annotations/COFD_Annotation.h"
#include "ofdkit/annotations/COFD_AnnotationPage.h"
#include "ofdkit/annotations/COFD_AnnotationSeal.h"
#include "ofdkit/annotations/COFD_Annotations.h"
#include "ofdkit/base/ICA_StreamReader.h"
#include "ofdkit/base/ICA_XMLDoc.h"
#include "ofdkit/base/ICA_XMLNode.h"
#include "ofdkit/foundation/OFD_LocationText.h"
#include "ofdkit/foundation/OFD_NumberText.h"
#include "ofdkit/security/COFD_Signature.h"
#include "ofdkit/security/COFD_Signatures.h"

namespace {

const char kNS[] = " xmlns:ofd=\"http://www.ofdspec.org/2016\"";
const char kIndexLoc[] = "/Doc_0/Annots/Annotations.xml";
// The page and template IDs the edits and the checks visit.
const unsigned int kIDs[] = {3, 5, 7, 20, 99};
constexpr size_t kMaxEdits = 64;

std::vector<std::string> Pieces(const std::string& input) {
  std::vector<std::string> pieces;
  size_t start = 0;
  for (size_t mark; pieces.size() < 3 && (mark = input.find("\n%%\n", start)) != std::string::npos; start = mark + 4)
    pieces.push_back(input.substr(start, mark - start));
  pieces.push_back(input.substr(start));
  pieces.resize(4);
  return pieces;
}

std::string Part(const std::string& root, const std::string& children) {
  return "<?xml version=\"1.0\" encoding=\"UTF-8\"?><ofd:" + root + kNS + ">" + children + "</ofd:" + root + ">";
}

std::vector<uint8_t> MakePackage(const std::vector<std::string>& pieces) {
  const std::string annot = Part("PageAnnot", "<ofd:Annot ID=\"50\" Type=\"Link\" Boundary=\"1 1 2 2\"/>");
  return fuzzparts::StoredZip({
      {"OFD.xml", Part("OFD", "<ofd:DocBody><ofd:DocRoot>Doc_0/Document.xml</ofd:DocRoot>"
                              "<ofd:Signatures>Doc_0/Signs/Signatures.xml</ofd:Signatures></ofd:DocBody>")},
      {"Doc_0/Document.xml",
       Part("Document", "<ofd:CommonData><ofd:MaxUnitID>100</ofd:MaxUnitID>"
                        "<ofd:TemplatePage ID=\"20\" BaseLoc=\"Tpl/T20/Content.xml\"/></ofd:CommonData>"
                        "<ofd:Pages>" + pieces[1] + "</ofd:Pages><ofd:Annotations>Annots/Annotations.xml</ofd:Annotations>")},
      {"Doc_0/Tpl/T20/Content.xml", Part("Page", "")},
      {"Doc_0/Annots/Annotations.xml", pieces[0]},
      {"Doc_0/Annots/Page_0/Annotation.xml", annot},
      {"Doc_0/Annots/Page_1/Annotation.xml", annot},
      {"Doc_0/Annots/A.xml", annot},
      {"Doc_0/Pages/Page_4/Annotation.xml", annot},
      {"Doc_0/Signs/Signatures.xml",
       Part("Signatures", "<ofd:MaxSignId>1</ofd:MaxSignId><ofd:Signature ID=\"1\" BaseLoc=\"Sign_0/Signature.xml\"/>")},
      {"Doc_0/Signs/Sign_0/Signature.xml",
       Part("Signature", "<ofd:SignedInfo>" + pieces[2] +
                             "<ofd:Seal><ofd:BaseLoc>Seal.esl</ofd:BaseLoc></ofd:Seal></ofd:SignedInfo>"
                             "<ofd:SignedValue>SignedValue.dat</ofd:SignedValue>")},
  });
}

void Edit(COFD_Document* document, COFD_Annotations* index, uint8_t op) {
  unsigned int id = kIDs[(op >> 3) % (sizeof kIDs / sizeof kIDs[0])];
  CCA_ArrayTemplate<COFD_AnnotationPage*> pages = index->GetAnnotationPageAll(id);
  COFD_AnnotationPage* page = pages.GetSize() ? pages[(op >> 6) % pages.GetSize()] : nullptr;
  switch (op & 7) {
    case 0:
    case 1:
      index->AddAnnotationPage(id, op & 1);
      break;
    case 2:
      index->RemoveAnnotationPage(id);
      break;
    case 3:
      index->RemoveAnnotationPage(page);
      break;
    case 4:
      if (page) {
        CA_ReleasePtr<COFD_AnnotationLink> link(COFD_AnnotationLink::Create(document, page->IsRuntime()));
        if (link && page->AddAnnotation(link.get())) link.release();
      }
      break;
    case 5:
      // An emptied page loses its part at the next flush.
      while (page && page->GetAnnotationCount() > 0) {
        COFD_Annotation* annotation = page->GetAnnotation(0);
        page->RemoveAnnotation(annotation);
        annotation->Release();
      }
      break;
    case 6:
      index->FlushToDocument();
      break;
    default:
      document->FlushToPackage();
      break;
  }
}

// Every page the index holds for the visited IDs that a reader of the part
// finds again: its location, or "inline" for a page kept in the index part.
std::multiset<std::string> Held(COFD_Document* document, COFD_Annotations* index) {
  std::multiset<std::string> held;
  COFD_Package* package = document->GetPackage();
  for (unsigned int id : kIDs) {
    CCA_ArrayTemplate<COFD_AnnotationPage*> pages = index->GetAnnotationPageAll(id);
    for (int i = 0; i < pages.GetSize(); ++i) {
      if (pages[i]->IsRuntime()) continue;
      CCA_String location = pages[i]->GetAnnotLoc();
      if (location.IsEmpty()) {
        held.insert(std::to_string(id) + " inline");
      } else if (package->ExistStream(location)) {
        held.insert(std::to_string(id) + " " + location.c_str());
      }
    }
  }
  return held;
}

std::string PartBytes(COFD_Package& package) {
  CA_ReleasePtr<ICA_StreamReader> reader(package.LoadRawStream(nullptr, kIndexLoc, 1));
  std::string bytes(reader ? size_t(reader->GetSize()) : 0, '\0');
  if (!bytes.empty()) bytes.resize(reader->ReadBlockAt(&bytes[0], 0, bytes.size()));
  return bytes;
}

// The index part names no part twice and none that is missing.
void CheckListing(COFD_Package& package) {
  CA_ReleasePtr<ICA_XMLDoc> doc(package.LoadXMLDoc(nullptr, kIndexLoc, 1));
  ICA_XMLNode* root = doc ? doc->GetRoot() : nullptr;
  std::set<std::string> named;
  for (int i = 0; root && i < root->CountElements("Page"); ++i) {
    ICA_XMLNode* page = root->GetElement("Page", i);
    for (int j = 0; j < page->CountElements("FileLoc"); ++j) {
      CCA_String location = OFD_LocRelativeToFull("/Doc_0/Annots", page->GetElement("FileLoc", j)->GetText());
      if (!package.ExistStream(location) || !named.insert(location.c_str()).second) std::abort();
    }
  }
}

struct SealValues {
  unsigned int id;
  int stringID;
  std::vector<unsigned int> pages;
  std::string boundary;
  std::string clip;
  bool operator!=(const SealValues& o) const {
    return id != o.id || stringID != o.stringID || pages != o.pages || boundary != o.boundary || clip != o.clip;
  }
};

SealValues ValuesOf(const COFD_AnnotationSeal* seal) {
  SealValues values{seal->GetID(), seal->IsStringID(), {}, OFD_RectToString(seal->GetBoundary()).c_str(),
                    OFD_RectToString(seal->GetClip()).c_str()};
  CCA_ArrayTemplate<unsigned int> pages = seal->GetAnnoReference();
  for (int i = 0; i < pages.GetSize(); ++i) values.pages.push_back(pages[i]);
  return values;
}

std::string Attributes(const ICA_XMLNode* element) {
  std::string out;
  for (int i = 0; i < element->CountAttrs(); ++i)
    out += std::string(element->GetAttrName(i).c_str()) + "=" + element->GetAttrValueAt(i).c_str() + ";";
  return out + std::to_string(element->CountChildren());
}

void CheckSeals(COFD_Document* document) {
  COFD_Signatures* list = document->GetSignatures();
  COFD_Signature* signature = list ? list->GetSignature(0) : nullptr;
  for (int i = 0; signature && i < signature->GetStampAnnotCount(); ++i) {
    COFD_AnnotationSeal* seal = signature->GetStampAnnot(i);
    CA_ReleasePtr<ICA_XMLNode> element(seal->MakeAnnotationNode());
    if (!element) continue;
    CA_ReleasePtr<COFD_AnnotationSeal> again(
        COFD_AnnotationSeal::Load(document, signature->GetSealBaseLoc(), signature->GetSignedValueLoc(), element.get()));
    if (!again) continue;
    // The boundary text is written as read, so it reads back to the same box.
    if (ValuesOf(seal) != ValuesOf(again.get())) std::abort();
    CA_ReleasePtr<ICA_XMLNode> second(again->MakeAnnotationNode());
    if (second && Attributes(second.get()) != Attributes(element.get())) std::abort();
  }
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  if (size > (1u << 20)) return 0;
  std::vector<std::string> pieces = Pieces(std::string(reinterpret_cast<const char*>(data), size));
  std::vector<uint8_t> zip = MakePackage(pieces);
  COFD_Package package;
  if (package.LoadFromBuffer(zip.data(), unsigned(zip.size()), "") != 0) return 0;
  std::multiset<std::string> held;
  std::string before = PartBytes(package);
  {
    std::unique_ptr<COFD_Document> document(package.LoadDocument(0, -1));
    if (!document) return 0;
    CheckSeals(document.get());
    COFD_Annotations* index = document->GetAnnotations(0);
    if (!index || !index->Load()) return 0;
    const std::string& edits = pieces[3];
    for (size_t i = 0; i < edits.size() && i < kMaxEdits; ++i) Edit(document.get(), index, uint8_t(edits[i]));
    document->FlushToPackage();
    held = Held(document.get(), index);
  }
  std::unique_ptr<COFD_Document> reread(package.LoadDocument(0, -1));
  if (!reread) return 0;
  COFD_Annotations* index = reread->GetAnnotations(0);
  if (index && index->Load()) {
    // A part that was not rewritten is the input's own, which may name
    // anything.
    if (PartBytes(package) != before) CheckListing(package);
    std::multiset<std::string> found = Held(reread.get(), index);
    for (const std::string& page : held)
      if (found.count(page) != held.count(page)) std::abort();
  } else if (!held.empty()) {
    std::abort();
  }
  return 0;
}
