#ifndef OFDKIT_TESTS_DOCUMENT_WRITEBACKFIXTURE_H
#define OFDKIT_TESTS_DOCUMENT_WRITEBACKFIXTURE_H

#include <cstdint>
#include <memory>
#include <string>
#include <vector>

#include "ofdkit/document/COFD_Document.h"
#include "ofdkit/package/COFD_Package.h"
#include "support/ZipFixture.h"

namespace doc_test {

// The package as a save writes it, in memory; empty when saving failed.
std::vector<uint8_t> SavedBytes(COFD_Package& package);

// A package opened from saved bytes, which it keeps.
struct ReopenedPackage {
  std::vector<uint8_t> bytes;
  std::unique_ptr<COFD_Package> package{new COFD_Package};
  int result;

  explicit ReopenedPackage(std::vector<uint8_t> saved);
  COFD_Package* operator->() { return package.get(); }
  // The part's bytes; empty when it is missing.
  std::string Read(const char* location);
  // The document at the version's list position (-1: the current one).
  std::unique_ptr<COFD_Document> Load(int version = -1);
};

// A package of one document in /Doc_0 (MaxUnitID 10, one page of ID 1) whose
// Document.xml holds the given children after its Pages, and whose DocBody
// holds the given children after its DocRoot.
std::vector<ofdkit_test::ZipFixtureEntry> OnePagePackage(const std::string& documentChildren = "",
                                                         const std::string& docBodyChildren = "",
                                                         std::vector<ofdkit_test::ZipFixtureEntry> more = {});
// The same with every document-level part: outlines, actions, bookmarks,
// view preferences, and the annotation, attachment, custom-tag and extension
// parts (one entry each, with the files they name).
std::vector<ofdkit_test::ZipFixtureEntry> FullPackage();

}  // namespace doc_test

#endif
