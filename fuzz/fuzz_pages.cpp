// Opens a package from the input and loads every page of every document: the
// stage-one scan, the box lookups, the display matrix and the geometry
// setters; then the template pages and a round of page-list edits. Outside
// templates whose BaseLoc starts with "g" come from a fixed one-page package.
#include <climits>
#include <cstddef>
#include <cstdint>
#include <string>
#include <vector>

#include "FuzzParts.h"
#include "ofdkit/base/ICA_XMLDoc.h"
#include "ofdkit/content/COFD_Page.h"
#include "ofdkit/content/COFD_TemplatePage.h"
#include "ofdkit/document/COFD_Document.h"
#include "ofdkit/package/COFD_Package.h"

namespace {

const std::vector<uint8_t>& OutsidePackage() {
  // Built by the lambda on the first call and kept for the life of the process, so the returned
  // reference stays valid from one input to the next.
  static const std::vector<uint8_t> bytes = [] {
    const std::string ns = "xmlns:ofd=\"http://www.ofdspec.org/2016\"";
    return fuzzparts::StoredZip({
        {"OFD.xml",
         "<ofd:OFD " + ns +
             " Version=\"1.0\"><ofd:DocBody><ofd:DocRoot>D/Document.xml</ofd:DocRoot></ofd:DocBody></ofd:OFD>"},
        {"D/Document.xml",
         "<ofd:Document " + ns + "><ofd:Pages><ofd:Page ID=\"1\" BaseLoc=\"P.xml\"/></ofd:Pages></ofd:Document>"},
        {"D/P.xml",
         "<ofd:Page " + ns + "><ofd:Area><ofd:PhysicalBox>0 0 30 40</ofd:PhysicalBox></ofd:Area></ofd:Page>"},
    });
  }();
  return bytes;
}

COFD_Package* OpenOutside(const wchar_t* baseLoc, const wchar_t*) {
  // Null is tested before the first character is read; "g.ofd" goes on to get a package, "a.ofd"
  // gets null.
  if (!baseLoc || baseLoc[0] != L'g') return nullptr;
  COFD_Package* package = new COFD_Package;
  const std::vector<uint8_t>& bytes = OutsidePackage();
  if (package->LoadFromBuffer(bytes.data(), unsigned(bytes.size()), "") != 0) {
    // A package that fails to open is deleted here, so the caller gets an opened one or null.
    delete package;
    return nullptr;
  }
  return package;
}

void Geometry(COFD_Page* page) {
  CCA_GRect box;
  for (int type = 0; type < 6; ++type) page->GetPageBox(OFD_PageBoxType(type), box);
  // Besides the quarter turns this tries a negative angle and whatever rotation the page itself
  // reports.
  for (int rotate : {0, 90, 180, 270, -90, page->GetPageRotation()}) page->GetDisplayMatrix(0, 0, 800, 600, rotate);
  page->GetAppBox();
  page->GetCropBox();
  page->IsModified();
}

void Walk(COFD_Document* document) {
  for (int i = 0; i < document->GetPageCount() && i < 64; ++i) {
    COFD_Page* page = document->LoadPage(i);
    if (!page) continue;
    Geometry(page);
    if (i == 0) {
      // The sum is not wrapped: a page at 270 is set to 360, and the second Geometry call runs on
      // that value and the new boxes.
      page->SetPageRotation(page->GetPageRotation() + 90);
      page->SetPageArea(OFD_PAGEBOX_CROP, CCA_GRect(0, 0, 10, 10));
      page->SetPageArea(OFD_PAGEBOX_PHYSICAL, CCA_GRect(0, 0, 100, 100));
      Geometry(page);
      page->FlushToPackage(0);
    }
    delete page;
  }
  for (int i = 0; i < document->GetTemplateCount() && i < 16; ++i) {
    if (COFD_TemplatePage* templatePage = document->GetTemplate(i)) {
      Geometry(templatePage);
      document->GetTemplateByID(int(templatePage->GetTemplateID()));
    }
  }
  int count = document->GetPageCount();
  // Needs two pages, so that the swap has two different ends; by now every page loaded above has
  // been deleted.
  if (count > 1) {
    document->SwapPage(0, count - 1);
    document->MovePage(0, -1);
  }
  // Adding comes first, so that a document without pages can still have one for RemovePage to
  // take.
  document->AddPage();
  document->RemovePage(0);
  document->InsertTemplate(0);
  document->RemoveTemplate(document->GetTemplateCount() - 1);
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  if (size > UINT_MAX) return 0;
  // Set before any document is loaded, so the hook is already in place when templates are looked
  // up.
  COFD_Document::SetOutTPLPackageFunc(OpenOutside);
  COFD_Package package;
  if (package.LoadFromBuffer(data, unsigned(size), "") != 0 || !package.GetXMLDoc()) return 0;
  ICA_XMLNode* root = package.GetXMLDoc()->GetRoot();
  for (int i = 0; root && i < package.GetDocumentCount() && i < 8; ++i) {
    // Local to one pass, so it is destroyed before the next document loads and before the package
    // it was loaded from.
    COFD_Document document;
    if (document.LoadDocument(&package, root->GetElement("DocBody", i), -1) != 0) continue;
    Walk(&document);
  }
  return 0;
}
