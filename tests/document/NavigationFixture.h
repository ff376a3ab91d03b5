#ifndef OFDKIT_TESTS_DOCUMENT_NAVIGATIONFIXTURE_H
#define OFDKIT_TESTS_DOCUMENT_NAVIGATIONFIXTURE_H

#include <functional>
#include <memory>
#include <string>
#include <vector>

#include "ofdkit/document/COFD_Document.h"
#include "ofdkit/package/COFD_Package.h"
#include "support/ZipFixture.h"

namespace nav_test {

using ofdkit_test::ZipFixtureEntry;

// The IDs of the three pages of ThreePagePackage.
constexpr unsigned kPageIDs[] = {11, 12, 13};

// One document in /Doc_0 (MaxUnitID 20) with the pages of kPageIDs and their
// content parts; Document.xml holds the given children after Pages.
std::vector<ZipFixtureEntry> ThreePagePackage(const std::string& documentChildren = "",
                                              std::vector<ZipFixtureEntry> more = {});

// The entries written to a zip file of their own in a fresh folder; its path.
std::string WritePackageFile(const std::vector<ZipFixtureEntry>& entries);

// Opens the file, hands the index-th document to `edit`, destroys the
// document (which writes it back) and saves the package over its file.
// False, with the reason added to the test's failures, when a step fails.
bool EditAndSave(const std::string& path, int document, const std::function<void(COFD_Document*)>& edit);

// A package opened from a file, with one of its documents loaded.
struct Reopened {
  COFD_Package package;
  std::unique_ptr<COFD_Document> document;
  Reopened(const std::string& path, int index);
  int ErrorBits() { return package.GetErrorCode(); }
};

}  // namespace nav_test

#endif
