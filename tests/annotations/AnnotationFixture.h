#ifndef OFDKIT_TESTS_ANNOTATIONS_ANNOTATIONFIXTURE_H
#define OFDKIT_TESTS_ANNOTATIONS_ANNOTATIONFIXTURE_H

#include <cstdint>
#include <memory>
#include <string>
#include <vector>

#include "ofdkit/annotations/COFD_Annotation.h"
#include "ofdkit/annotations/COFD_AnnotationPage.h"
#include "ofdkit/package/COFD_Package.h"
#include "support/DocumentPackageFixture.h"
#include "support/PageObjectOutline.h"
#include "support/ZipFixture.h"

class COFD_PageBlock;
class ICA_XMLNode;

namespace annot_test {

// Where the fixture packages keep the annotations of their first page (ID 3).
constexpr char kPageAnnotLoc[] = "/Doc_0/Annots/Page_0/Annotation.xml";
constexpr char kIndexLoc[] = "/Doc_0/Annots/Annotations.xml";

// An annotation part holding the Annot elements.
std::string PageAnnotPart(const std::string& annots);
// One document in /Doc_0 with pages 3, 5 and 7 and an index that names the
// annotation part of page 3, which holds the Annot elements; the DocBody
// holds docBodyChildren after its DocRoot. An entry of `more` replaces the one
// of its name.
std::vector<ofdkit_test::ZipFixtureEntry> PackageWith(const std::string& annots,
                                                      std::vector<ofdkit_test::ZipFixtureEntry> more = {},
                                                      const std::string& docBodyChildren = "");

// A fixture package opened, with the annotation page of page 3 read through
// the document's index.
struct LoadedAnnotations {
  ofdkit_test::LoadedOFDDocument doc;
  COFD_AnnotationPage* page = nullptr;

  explicit LoadedAnnotations(const std::string& annots, std::vector<ofdkit_test::ZipFixtureEntry> more = {},
                             const std::string& docBodyChildren = "", int version = -1);
  // The annotation at the index of page 3, or null.
  COFD_Annotation* operator[](int index) const { return page ? page->GetAnnotation(index) : nullptr; }
};

// The element and everything in it as written into a part.
std::string ElementXML(ICA_XMLNode* element);
using ofdkit_test::Outline;
// Every value of the annotation as one text: kind, ID, flags, Subtype,
// remark, vertices, parameters by name, references, boundary and the
// appearance's outline.
std::string Describe(const COFD_Annotation* annotation);
// Describe of each annotation of the page, in list order.
std::vector<std::string> DescribeAll(const COFD_AnnotationPage* page);

// A package opened from saved bytes, which it keeps, with its first
// document loaded and the document's annotation index read.
struct Reopened {
  std::vector<uint8_t> bytes;
  std::unique_ptr<COFD_Package> package{new COFD_Package};
  std::unique_ptr<COFD_Document> document;

  explicit Reopened(std::vector<uint8_t> saved, int version = -1);
  // The first annotation page of the page ID, or null.
  COFD_AnnotationPage* Page(unsigned int pageID);
  // The part's bytes; empty when it is missing.
  std::string Read(const char* location);
};

}  // namespace annot_test

#endif
