/*
 * Builds small document packages in memory, opens them, and turns annotations into plain text that
 * tests can compare. PackageWith assembles the zip entries, LoadedAnnotations opens them and finds
 * the annotation page of page 3, and Describe writes an annotation's values in a fixed order.
 * Reopened does the same from saved bytes, for tests that write and read back. When opening fails,
 * the structs keep null pointers instead of reporting an error, so a test checks them before use.
 */
#include "AnnotationFixture.h"

#include <algorithm>
#include <cstdio>

#include "base/core/CA_ReleasePtr.h"
#include "ofdkit/annotations/COFD_Annotations.h"
#include "ofdkit/base/CCA_Context.h"
#include "ofdkit/base/CCA_StringConverter.h"
#include "ofdkit/base/CCA_XMLFactory.h"
#include "ofdkit/base/ICA_StreamReader.h"
#include "ofdkit/base/ICA_XMLDoc.h"
#include "ofdkit/content/COFD_PageBlock.h"
#include "ofdkit/document/COFD_Document.h"
#include "support/DocumentPackageFixture.h"
#include "support/PackageFixture.h"

namespace annot_test {

namespace {

std::string Narrow(const CCA_WString& text) { return CCA_StringConverter::unicode_to_local(text).c_str(); }

// "%g" drops trailing zeros and keeps six significant digits: 10 gives "10", 0.5 gives "0.5" and
// 123.4567 gives "123.457".
std::string Number(float value) {
  char text[32];
  std::snprintf(text, sizeof text, "%g", value);
  return text;
}

}  // namespace

std::string PageAnnotPart(const std::string& annots) { return ofdkit_test::OFDPart("PageAnnot", annots); }

std::vector<ofdkit_test::ZipFixtureEntry> PackageWith(const std::string& annots,
                                                      std::vector<ofdkit_test::ZipFixtureEntry> more,
                                                      const std::string& docBodyChildren) {
  // Only page 3 is given an entry in the default index below; pages 5 and 7 are there for tests
  // that need a page without annotations.
  std::string pages =
      "<ofd:Pages><ofd:Page ID=\"3\" BaseLoc=\"Pages/Page_0/Content.xml\"/>"
      "<ofd:Page ID=\"5\" BaseLoc=\"Pages/Page_1/Content.xml\"/>"
      "<ofd:Page ID=\"7\" BaseLoc=\"Pages/Page_2/Content.xml\"/></ofd:Pages>"
      "<ofd:Annotations>Annots/Annotations.xml</ofd:Annotations>";
  std::vector<ofdkit_test::ZipFixtureEntry> entries = {
      {"OFD.xml", ofdkit_test::OneDocOFDXml(docBodyChildren)},
      {"Doc_0/Document.xml", ofdkit_test::DocumentWith(pages)},
      {"Doc_0/Annots/Annotations.xml",
       ofdkit_test::OFDPart("Annotations",
                            "<ofd:Page PageID=\"3\"><ofd:FileLoc>Page_0/Annotation.xml</ofd:FileLoc></ofd:Page>")},
      {"Doc_0/Annots/Page_0/Annotation.xml", PageAnnotPart(annots)}};
  // An entry of the same name takes the place of the one above.
  for (ofdkit_test::ZipFixtureEntry& entry : more) {
    // The search covers what was appended so far as well, so of two entries with one name in
    // `more` the later one wins, and the package does not get two entries of that name.
    auto same = std::find_if(entries.begin(), entries.end(),
                             [&](const ofdkit_test::ZipFixtureEntry& e) { return e.name == entry.name; });
    if (same != entries.end())
      *same = std::move(entry);
    else
      entries.push_back(std::move(entry));
  }
  return entries;
}

LoadedAnnotations::LoadedAnnotations(const std::string& annots, std::vector<ofdkit_test::ZipFixtureEntry> more,
                                     const std::string& docBodyChildren, int version)
    : doc(PackageWith(annots, std::move(more), docBodyChildren), version) {
  // A package that did not open leaves `index` null, and `page` then keeps its null default. The
  // page belongs to the index of `doc`, which lives in the same struct.
  COFD_Annotations* index = doc.result == 0 ? doc->GetAnnotations(0) : nullptr;
  if (index && index->Load()) page = index->GetAnnotationPage(3);
}

std::string ElementXML(ICA_XMLNode* element) {
  CA_ReleasePtr<ICA_XMLDoc> doc(CCA_Context::Get()->GetXMLFactory()->CreateXMLDoc());
  // A clone is made the root of a temporary document, so the element itself stays in its own tree.
  ICA_XMLNode* copy = element ? element->Clone() : nullptr;
  if (!doc || !copy) {
    // The copy is released by hand only on this path, where it was not handed to a document.
    if (copy) copy->Release();
    return std::string();
  }
  doc->SetRoot(copy);
  return ofdkit_test::ReadAndRelease(CA_CreateReaderFromXMLDoc(doc.get()));
}

std::string Describe(const COFD_Annotation* a) {
  if (!a) return "null";
  std::string out = "kind " + std::to_string(a->GetType()) + " id " + std::to_string(a->GetID());
  out += " flags " + std::to_string(a->IsVisible()) + std::to_string(a->IsPrint()) + std::to_string(a->isNoZoom()) +
         std::to_string(a->isNoRotate()) + std::to_string(a->isReadOnly());
  out += " subtype " + std::string(a->GetAnnotSubType().c_str());
  out += "\ncreator " + Narrow(a->GetCreator()) + "\ndate " + Narrow(a->GetLastModDate());
  out += "\nremark " + Narrow(a->GetRemark()) + "\nvertices " + Narrow(a->GetAnnotVertices());
  std::vector<std::string> parameters;
  // GetParameters is not a const method, hence the cast; the loop only reads.
  auto& map = const_cast<COFD_Annotation*>(a)->GetParameters();
  __CA_POSITION* position = map.GetStartPosition();
  while (position) {
    CCA_String name, value;
    map.GetNextAssoc(position, name, value);
    parameters.push_back(std::string(name.c_str()) + "=" + value.c_str());
  }
  // The map's own order is not relied on: sorted, two annotations with equal parameters give equal
  // text.
  std::sort(parameters.begin(), parameters.end());
  for (const std::string& parameter : parameters) out += "\nparameter " + parameter;
  out += "\nrefs";
  CCA_ArrayTemplate<unsigned int> references = a->GetAnnoReference();
  for (int i = 0; i < references.GetSize(); ++i) out += " " + std::to_string(references[i]);
  CCA_GRect box = a->GetBoundary();
  out += "\nboundary " + Number(box.left) + " " + Number(box.top) + " " + Number(box.right) + " " + Number(box.bottom);
  // The whole section is left out without an appearance, which tells that case from an appearance
  // with an empty outline.
  if (a->GetAppearance()) out += "\nappearance\n" + Outline(a->GetAppearance());
  return out;
}

std::vector<std::string> DescribeAll(const COFD_AnnotationPage* page) {
  std::vector<std::string> out;
  // A null page gives an empty list, the same as a page without annotations.
  for (int i = 0; page && i < page->GetAnnotationCount(); ++i) out.push_back(Describe(page->GetAnnotation(i)));
  return out;
}

Reopened::Reopened(std::vector<uint8_t> saved, int version) : bytes(std::move(saved)) {
  // The buffer passed is the member, not the argument, so it lives as long as the package. Members
  // are destroyed in reverse order: document, then package, then bytes.
  if (bytes.empty() || package->LoadFromBuffer(bytes.data(), unsigned(bytes.size()), "") != 0) return;
  document.reset(package->LoadDocument(0, version));
  if (document && document->GetAnnotations(0)) document->GetAnnotations(0)->Load();
}

COFD_AnnotationPage* Reopened::Page(unsigned int pageID) {
  // Null covers three cases here: the document did not open, it has no index, or the index has no
  // page of that ID.
  COFD_Annotations* index = document ? document->GetAnnotations(0) : nullptr;
  return index ? index->GetAnnotationPage(pageID) : nullptr;
}

std::string Reopened::Read(const char* location) { return ofdkit_test::ReadPart(*package, location); }

}  // namespace annot_test
