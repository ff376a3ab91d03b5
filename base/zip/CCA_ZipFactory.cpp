/*
 * Creates the concrete zip objects behind the abstract interfaces and anchors the interfaces'
 * destructors.
 */
#include "ofdkit/base/CCA_ZipFactory.h"

#include "base/zip/CA_ZipInternal.h"

ICA_ZipEntry::~ICA_ZipEntry() = default;
ICA_Zip::~ICA_Zip() = default;

// Null names are skipped and a null array removes nothing; the result sums what RemoveEntry
// returns for the rest.
int ICA_Zip::RemoveEntries(const char* const* names, int count) {
  int removed = 0;
  for (int i = 0; names && i < count; ++i) removed += names[i] ? RemoveEntry(names[i]) : 0;
  return removed;
}
ICA_ZipParser::~ICA_ZipParser() = default;
ICA_ZipCreator::~ICA_ZipCreator() = default;

ICA_ZipParser* CCA_ZipFactory::CreateZipParser() { return new CCA_ZipParserImpl; }

ICA_Zip* CCA_ZipFactory::CreateZip() { return new CCA_ZipImpl; }

ICA_ZipEntry* CCA_ZipFactory::CreateZipEntry() { return CCA_ZipEntryImpl::CreateNew(); }

// A null writer gives null, so no creator is ever built without one.
ICA_ZipCreator* CCA_ZipFactory::CreateZipCreator(ICA_StreamWriter* writer) {
  return writer ? new CCA_ZipCreatorImpl(writer) : nullptr;
}
