#include "ofdkit/package/COFD_Package.h"

#include <climits>
#include <cstring>

#include "ofdkit/base/CA_Util.h"
#include "ofdkit/base/CCA_BinaryBuf.h"
#include "ofdkit/base/CCA_XMLFactory.h"
#include "ofdkit/base/ICA_StreamReader.h"
#include "ofdkit/base/ICA_XMLDoc.h"
#include "ofdkit/document/COFD_Document.h"
#include "ofdkit/security/COFD_Encrypt.h"
#include "ofdkit/security/COFD_EncryptList.h"
#include "ofdkit/security/COFD_Entry.h"
#include "package/COFD_NetLoader.h"
#include "package/OFD_PackageInternal.h"
#include "package/OFD_PartIO.h"
#include "base/core/CA_ReleasePtr.h"
#include "security/CA_SecurityInternal.h"
#include "base/stream/CA_ReaderBytes.h"
#include "base/xml/CCA_XMLDocument.h"
#include "base/xml/CCA_XMLParser.h"

namespace {

// Made in one buffer: every listed part takes one.
CCA_String WithLeadingSlash(const char* normalised) {
  const size_t length = strlen(normalised);
  if (length >= size_t(INT_MAX) - 1) return CCA_String();
  CCA_String text;
  char* buffer = text.GetBuffer(int(length + 1));
  if (!buffer) return CCA_String();
  buffer[0] = '/';
  std::memcpy(buffer + 1, normalised, length);
  text.ReleaseBuffer(int(length + 1));
  return text;
}

// The entry of that name, given the data; a new entry (with the method) when
// the name is not there yet. Null, with the model unchanged, on failure.
ICA_ZipEntry* PutEntry(ICA_Zip* zip, const char* name, ICA_StreamReader* data, int dataOption, int method) {
  ICA_ZipEntry* entry = zip->GetEntry(name);
  if (entry) return entry->SetData(data, dataOption) ? entry : nullptr;
  // The model takes the entry over once it adds it.
  CA_ReleasePtr<ICA_ZipEntry> made(ZipFactory()->CreateZipEntry());
  if (!made) return nullptr;
  made->SetMethod(method);
  made->SetName(name);
  if (!made->SetData(data, dataOption) || !zip->AddEntry(made.get())) return nullptr;
  return made.release();
}

char LowerASCII(char c) { return c >= 'A' && c <= 'Z' ? char(c - 'A' + 'a') : c; }

// strncmp of the text, its ASCII letters lowered, with a lowered prefix.
bool StartsWithLowered(const char* text, const char* lowered, size_t length) {
  for (size_t i = 0; i < length; ++i) {
    char c = LowerASCII(text[i]);
    if (c != lowered[i]) return false;
    if (!c) return true;
  }
  return true;
}

// Walks the entries whose names begin with the directory (case-sensitively,
// else ignoring case); empty entries and entries without data are left out.
// Appends "/" + name to out, or with no out stops at the first one.
bool ListDir(ICA_Zip* zip, const char* directory, CCA_ObjArrayTemplate<CCA_String>* out) {
  size_t length = strlen(directory);
  CCA_String lowered(directory);
  lowered.MakeLower();
  bool found = false;
  __CA_POSITION* position = zip->GetStartPosition();
  while (position) {
    CCA_String name;
    ICA_ZipEntry* entry = zip->GetNextEntry(position, name);
    if (entry && (entry->IsExcluded() || entry->GetLength() == 0)) continue;
    bool match = strncmp(name.c_str(), directory, length) == 0 || StartsWithLowered(name.c_str(), lowered.c_str(), length);
    if (!match) continue;
    found = true;
    if (!out) break;
    out->Add(WithLeadingSlash(name));
  }
  return found;
}
}  // namespace

COFD_Encrypt* COFD_Package::GetCurrentEncrypt() const {
  if (!m_pEncryptList) return nullptr;
  int index = m_pEncryptList->GetEncryptIndex();
  if (index < 0 || index >= m_pEncryptList->GetEncryptCount()) return nullptr;
  return m_pEncryptList->GetEncrypt(index);
}

int COFD_Package::IsRuntimLoc(const char* normalised) const { return strncmp(normalised, "Runtime/", 8) == 0; }

int COFD_Package::IsEncryptLoc(const char* location) const {
  if (!m_pEncryptList || m_pEncryptList->GetEncryptCount() <= 0) return 0;
  // The list itself and the parts stored in section folders stay plain.
  if (strstr(location, "EncryptList.xml") || strstr(location, "_Sec_")) return 0;
  COFD_Encrypt* current = GetCurrentEncrypt();
  if (current && current->IsEncrypt(location)) return 1;
  return m_pEncryptList->IsEncrytNewEntry() ? 1 : 0;
}

ICA_Zip* COFD_Package::GetZipRuntime() {
  if (!m_pZipRuntime) m_pZipRuntime = ZipFactory()->CreateZip();
  return m_pZipRuntime;
}

ICA_StreamReader* COFD_Package::LoadRawStream(COFD_Document* document, const char* location, int decrypt) {
  if (!location) return nullptr;
  const char* name = OFD_PartEntryName(location);
  if (!*name) return nullptr;
  if (IsRuntimLoc(name)) return LoadRawStreamRuntime(name);
  if (decrypt) {
    COFD_Encrypt* current = GetCurrentEncrypt();
    if (current && current->IsInitOEC() && current->IsEncrypt(location)) {
      CCA_MutexLock lock(document);
      return current->DecryptData(location, 0);
    }
  }
  if (m_pNetHandle) return LoadRawStreamNet(name);
  if (!m_pZip) return nullptr;
  ICA_ZipEntry* entry = m_pZip->GetEntry(name);
  if (!entry || entry->IsExcluded()) return nullptr;
  CCA_MutexLock lock(document);
  return entry->GetDataReader();
}

ICA_StreamReader* COFD_Package::LoadRawStreamNet(const char* location) {
  COFD_NetLoader* loader = GetNetLoader();
  CCA_BinaryBuf bytes;
  if (!loader || !loader->LoadData(location, bytes) || bytes.IsEmpty()) return nullptr;
  size_t size = bytes.GetSize();
  return ICA_StreamReader::CreateMemoryStreamReader(bytes.Detach(), size, true);
}

ICA_StreamReader* COFD_Package::LoadRawStreamRuntime(const char* location) {
  if (!location || !*location) return nullptr;
  ICA_Zip* zip = GetZipRuntime();
  ICA_ZipEntry* entry = zip ? zip->GetEntry(location) : nullptr;
  if (!entry || entry->IsExcluded()) return nullptr;
  return entry->GetDataReader();
}

ICA_XMLDoc* COFD_Package::LoadXMLDoc(COFD_Document* document, const char* location, int option) {
  CA_ReleasePtr<ICA_StreamReader> stream(LoadRawStream(document, location, 1));
  return stream ? CCA_XMLParser::ParseStream(stream.get(), m_nXMLHashSalt) : nullptr;
}

CCA_String COFD_Package::SetRawStream(COFD_Document* document, const char* location, ICA_StreamReader* data,
                                      int flushNow, int dataOption, int versioned, CA_ZIPCompressMethod method) {
  if (!location || !data) return CCA_String();
  const char* name = OFD_PartEntryName(location);
  if (!*name) return CCA_String();
  // The location reported is made before anything is stored: a part stored
  // under a location that could not be reported would be one no caller knows.
  CCA_String stored = WithLeadingSlash(name);
  if (stored.IsEmpty()) return CCA_String();
  if (IsRuntimLoc(name)) return SetRawStreamRuntime(name, data).IsEmpty() ? CCA_String() : stored;
  if (IsEncryptLoc(location)) return SetRawStreamEncrypt(location, data) ? stored : CCA_String();
  // Network and PDF-backed packages, and a package whose save failed, have no zip to write into.
  if (!m_pZip) return CCA_String();
  if (document && versioned) {
    document->AutoAddVersion();
    if (!document->IsLoadedOriginalVersion()) {
      CCA_String target = document->MakeVersionLoc(CCA_String(name), nullptr);
      stored = target.IsEmpty() ? CCA_String() : WithLeadingSlash(target.c_str());
      if (stored.IsEmpty()) return CCA_String();
    }
  }
  ICA_ZipEntry* entry = PutEntry(m_pZip, stored.c_str() + 1, data, dataOption, method);
  if (!entry) return CCA_String();
  m_bNewOutputCurrent = 0;
  // The data is let go only once it is out; otherwise the final write still has it.
  if (m_pZipCreator && flushNow && m_pZipCreator->WriteEntry(entry)) entry->SetRawData(nullptr, 0, 0, 0);
  m_bModified = 1;
  return stored;
}

CCA_String COFD_Package::SetRawStreamRuntime(const char* location, ICA_StreamReader* data) {
  if (!location || !*location) return CCA_String();
  ICA_Zip* zip = GetZipRuntime();
  if (!zip || !PutEntry(zip, location, data, 0, CA_ZIP_DEFLATE)) return CCA_String();
  return CCA_String(location);
}

int COFD_Package::SetRawStreamEncrypt(const char* location, ICA_StreamReader* data) {
  COFD_Encrypt* current = GetCurrentEncrypt();
  if (!current) return 0;
  int oldIndex = CA_FindEntry(current, location);
  CCA_String path, storedPath;
  if (oldIndex >= 0) {
    path = current->GetEntry(oldIndex)->GetPath();
    storedPath = current->GetEntry(oldIndex)->GetEPath();
  } else {
    if (!m_pEncryptList->IsEncrytNewEntry()) return 0;
    CCA_String directory = current->GetEncryptDir(0);
    if (directory.IsEmpty()) return 0;
    path = location;
    storedPath = directory + "/" + OFD_PartEntryName(location);
  }
  // The encrypted bytes go to the zip model as they are; a stored location that
  // would be routed through encryption again is refused.
  if (!*OFD_PartEntryName(storedPath.c_str()) || IsEncryptLoc(storedPath.c_str())) return 0;

  int64_t position = data->GetPosition();
  int64_t size = data->GetSize() - position;
  if (size < 0 || size > INT_MAX) return 0;
  CCA_BinaryBuf copy;
  const uint8_t* bytes = CA_ReaderBytes(data, position, (size_t)size, copy);
  if (!bytes) return 0;
  COFD_Entry* entry = COFD_Entry::Create(this);
  if (!entry) return 0;
  entry->SetPath(path);
  entry->SetEPath(storedPath);
  int stored = entry->SetSrcData(bytes, (int)size);
  copy.DeleteBuffer();
  int wasModified = current->IsXMLModified();
  if (!stored || !current->AddEntry(entry)) {
    delete entry;
    return 0;
  }
  // A failed encryption stores nothing; the section is left as it was, and so
  // are the bytes an earlier write stored.
  if (current->EncryptEntry(entry) != 0) {
    current->RemoveEntry(current->GetEntryCount() - 1, 0);
    current->SetXMLModified(wasModified);
    return 0;
  }
  if (oldIndex >= 0) current->RemoveEntry(oldIndex, 0);
  return 1;
}

int COFD_Package::ExistStream(const char* location) {
  if (!location) return 0;
  const char* name = OFD_PartEntryName(location);
  if (!*name) return 0;
  if (IsRuntimLoc(name)) return ExistStreamRuntime(name);
  if (IsEncryptLoc(location)) {
    int listed = ExistStreamEncrypt(location);
    if (listed >= 0) return listed;
  }
  return ExistStreamPlain(name);
}

int COFD_Package::ExistStreamPlain(const char* location) {
  if (m_pNetHandle) {
    COFD_NetLoader* loader = GetNetLoader();
    if (!loader) return 0;
    if (loader->IsCached(location)) return 1;
    CCA_BinaryBuf bytes;
    return loader->LoadData(location, bytes);
  }
  return m_pZip && m_pZip->GetEntry(location) ? 1 : 0;
}

int COFD_Package::ExistStreamRuntime(const char* location) {
  if (!location || !*location) return 0;
  ICA_Zip* zip = GetZipRuntime();
  return zip && zip->GetEntry(location) ? 1 : 0;
}

int COFD_Package::ExistStreamEncrypt(const char* location) {
  // -1 when the current section does not list the location: a part not
  // written since the package was encrypted is still where it always was.
  COFD_Encrypt* current = GetCurrentEncrypt();
  int index = current ? CA_FindEntry(current, location) : -1;
  if (index < 0) return -1;
  CCA_String stored = current->GetEntry(index)->GetEPath();
  const char* name = OFD_PartEntryName(stored.c_str());
  return *name ? ExistStreamPlain(name) : 0;
}

int COFD_Package::ContainsDir(const char* directory) {
  if (!directory) return 0;
  if (IsRuntimLoc(directory)) return ContainsDirRuntime(directory);
  const char* name = OFD_PartEntryName(directory);
  if (!m_pNetHandle && *name && m_pZip && ListDir(m_pZip, name, nullptr)) return 1;
  return ContainsDirEncrypt(directory);
}

int COFD_Package::ContainsDirRuntime(const char* directory) {
  CCA_ObjArrayTemplate<CCA_String> found;
  RetrieveAllLocationsForDirRuntime(directory, found);
  return found.GetSize() > 0 ? 1 : 0;
}

int COFD_Package::ContainsDirEncrypt(const char* directory) {
  if (!directory || !*directory) return 0;
  COFD_Encrypt* current = GetCurrentEncrypt();
  if (!current) return 0;
  for (int i = 0; i < current->GetEntryCount(); ++i) {
    COFD_Entry* entry = current->GetEntry(i);
    if (entry && entry->GetPath().Find(directory) >= 0) return 1;
  }
  return 0;
}

void COFD_Package::RetrieveAllLocationsForDir(const char* directory, CCA_ObjArrayTemplate<CCA_String>& out) {
  if (!directory) return;
  const char* name = OFD_PartEntryName(directory);
  // A network package has no zip of its own to list.
  if (m_pNetHandle || !*name || !m_pZip) return;
  ListDir(m_pZip, name, &out);
}

int COFD_Package::GetUnreadableParts(CCA_ObjArrayTemplate<CCA_String>& locations, int missingOnly) const {
  if (m_pNetHandle || !m_pZip) return 0;
  int count = 0;
  for (__CA_POSITION* position = m_pZip->GetStartPosition(); position;) {
    CCA_String name;
    ICA_ZipEntry* entry = m_pZip->GetNextEntry(position, name);
    if (!entry) continue;
    // Folders have no data to read, and are not parts.
    bool folder = !name.IsEmpty() && name[name.GetLength() - 1] == '/';
    bool listed = missingOnly ? entry->IsDataMissing() : entry->IsDataMissing() || (entry->IsExcluded() && !folder);
    if (!listed) continue;
    locations.Add(WithLeadingSlash(name));
    ++count;
  }
  return count;
}

void COFD_Package::RetrieveAllLocationsForDirRuntime(const char* directory, CCA_ObjArrayTemplate<CCA_String>& out) {
  if (!directory || !*directory) return;
  ICA_Zip* zip = GetZipRuntime();
  if (zip) ListDir(zip, directory, &out);
}

void COFD_Package::RemoveStream(COFD_Document* document, const char* location, int encryptedToo) {
  if (!location) return;
  const char* name = OFD_PartEntryName(location);
  if (!*name) return;
  if (IsRuntimLoc(name)) {
    RemoveStreamRuntime(name);
    return;
  }
  if (encryptedToo && IsEncryptLoc(location) && RemoveStreamEncrypt(location)) return;
  if (!m_pZip) return;
  m_pZip->RemoveEntry(name);
  m_bModified = 1;
  m_bNewOutputCurrent = 0;
}

void COFD_Package::RemoveStreams(COFD_Document* document, const CCA_ObjArrayTemplate<CCA_String>& locations,
                                 int encryptedToo) {
  CCA_ArrayTemplate<const char*> names;
  const bool together = m_pZip && names.Reserve(locations.GetSize());
  for (int i = 0; i < locations.GetSize(); ++i) {
    const char* location = locations[i].c_str();
    const char* name = OFD_PartEntryName(location);
    if (!*name) continue;
    if (together && !IsRuntimLoc(name) && !(encryptedToo && IsEncryptLoc(location)))
      names.Add(name);
    else
      RemoveStream(document, location, encryptedToo);
  }
  if (names.GetSize() == 0) return;
  m_pZip->RemoveEntries(names.GetData(), names.GetSize());
  m_bModified = 1;
  m_bNewOutputCurrent = 0;
}

void COFD_Package::RemoveStreamRuntime(const char* location) {
  if (!location || !*location) return;
  ICA_Zip* zip = GetZipRuntime();
  if (zip) zip->RemoveEntry(location);
}

int COFD_Package::RemoveStreamEncrypt(const char* location) {
  // 0 when the current section does not list the location: the plain part,
  // if there is one, is the one to remove.
  COFD_Encrypt* current = GetCurrentEncrypt();
  int index = current ? CA_FindEntry(current, location) : -1;
  if (index < 0) return 0;
  current->RemoveEntry(index, 1);
  return 1;
}
