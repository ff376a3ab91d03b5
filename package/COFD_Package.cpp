#include "ofdkit/package/COFD_Package.h"

#include <sys/stat.h>

#include <climits>
#include <cstdio>
#include <cstring>
#include <new>

#include "foundation/OFD_MapHelpers.h"
#include "foundation/OFD_XMLHelpers.h"
#include "ofdkit/base/CA_Memory.h"
#include "ofdkit/base/CA_Util.h"
#include "ofdkit/base/CCA_BinaryBuf.h"
#include "ofdkit/base/CCA_GRect.h"
#include "ofdkit/base/CCA_Context.h"
#include "ofdkit/base/CCA_StringConverter.h"
#include "ofdkit/base/CCA_XMLFactory.h"
#include "ofdkit/base/ICA_StreamReader.h"
#include "ofdkit/base/ICA_StreamWriter.h"
#include "ofdkit/base/ICA_XMLDoc.h"
#include "ofdkit/document/COFD_CommonData.h"
#include "ofdkit/document/COFD_Document.h"
#include "ofdkit/document/COFD_Version.h"
#include "ofdkit/foundation/OFD_LocationText.h"
#include "ofdkit/package/COFD_NetLoaderMgr.h"
#include "ofdkit/package/IOFD_DocReader.h"
#include "ofdkit/security/COFD_Encrypt.h"
#include "ofdkit/security/COFD_EncryptList.h"
#include "ofdkit/security/COFD_Entry.h"
#include "package/COFD_NetLoader.h"
#include "package/COFD_SaveFile.h"
#include "security/CA_SecurityInternal.h"
#include "foundation/OFD_TextScan.h"

OFD_CreatePdfReaderFunc COFD_Package::m_CreatePdfReaderFunc = nullptr;
OFD_NetSyncLoadFunc COFD_Package::m_NetSyncLoadFunc = nullptr;
OFD_OECDecryptFunc COFD_Package::m_OECDecryptFunc = nullptr;
OFD_LogFunc COFD_Package::m_LogFunc = nullptr;

namespace {

// An empty zip is its 22-byte end record alone; nothing that small is a package.
const int64_t kSmallestPackage = 22;
const size_t kSignatureWindow = 0x100000;

CA_FileType SignatureAt(const uint8_t* p) {
  if (p[0] == 0x25 && p[1] == 0x50 && p[2] == 0x44 && p[3] == 0x46) return CA_FILETYPE_PDF;
  if (p[0] == 0x50 && p[1] == 0x4B &&
      ((p[2] == 0x03 && p[3] == 0x04) || (p[2] == 0x05 && p[3] == 0x06) || (p[2] == 0x07 && p[3] == 0x08)))
    return CA_FILETYPE_OFD;
  return CA_FILETYPE_UNKNOWN;
}

CA_FileType DetectFileType(ICA_StreamReader* stream, int64_t size) {
  uint8_t head[4];
  if (!stream->SetPosition(0) || stream->ReadBlock(head, sizeof head) != sizeof head) return CA_FILETYPE_UNKNOWN;
  CA_FileType type = SignatureAt(head);
  if (type != CA_FILETYPE_UNKNOWN) return type;
  // Data before the signature (a self-extractor stub, a mail header) is allowed
  // within the first MiB.
  size_t window = size < (int64_t)kSignatureWindow ? (size_t)size : kSignatureWindow;
  uint8_t* buffer = static_cast<uint8_t*>(CA_AllocMemory(window));
  if (!buffer) return CA_FILETYPE_UNKNOWN;
  if (stream->SetPosition(0) && stream->ReadBlock(buffer, window) == window) {
    for (size_t offset = 0; offset + 4 <= window && type == CA_FILETYPE_UNKNOWN; ++offset)
      type = SignatureAt(buffer + offset);
  }
  CA_FreeMemory(buffer);
  return type;
}

// Locations are only ever lookup keys of the zip models: no part is extracted
// to the file system, so entry names with ".." segments or absolute forms
// cannot reach outside the package. Leading dots, separators and blanks are
// skipped; inner separators stay as written.
const char* NormaliseLocation(const char* location) {
  while (*location) {
    unsigned char c = (unsigned char)*location;
    if (c != '.' && c != '/' && c != '\\' && !OFD_IsBlank(c)) break;
    ++location;
  }
  return location;
}

CCA_String WithLeadingSlash(const char* normalised) { return CCA_String("/") + normalised; }

CCA_ZipFactory* ZipFactory() { return CCA_Context::Get()->GetZipFactory(); }

// The entry of that name, given the data; a new entry (with the method) when
// the name is not there yet. Null, with the model unchanged, on failure.
ICA_ZipEntry* PutEntry(ICA_Zip* zip, const char* name, ICA_StreamReader* data, int dataOption, int method) {
  ICA_ZipEntry* entry = zip->GetEntry(name);
  if (entry) return entry->SetData(data, dataOption) ? entry : nullptr;
  entry = ZipFactory()->CreateZipEntry();
  if (!entry) return nullptr;
  entry->SetMethod(method);
  entry->SetName(name);
  if (!entry->SetData(data, dataOption) || !zip->AddEntry(entry)) {
    entry->Release();
    return nullptr;
  }
  return entry;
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
    bool match = strncmp(name.c_str(), directory, length) == 0;
    if (!match) {
      CCA_String lowerName(name);
      lowerName.MakeLower();
      match = strncmp(lowerName.c_str(), lowered.c_str(), length) == 0;
    }
    if (!match) continue;
    found = true;
    if (!out) break;
    out->Add(WithLeadingSlash(name));
  }
  return found;
}

// Packages larger than this are written straight to a file; smaller ones are
// assembled in memory first.
const uint64_t kSaveThroughFileSize = 0x10000000;
const size_t kSaveMemoryWriterSize = 0x400000;

CCA_XMLFactory* XMLFactory() { return CCA_Context::Get()->GetXMLFactory(); }

void Log(const char* text) {
  if (COFD_Package::m_LogFunc) COFD_Package::m_LogFunc(text);
}

CCA_String LogPath(const CCA_WString& path) { return CCA_StringConverter::unicode_to_local(path.c_str()); }

// Whether two paths name one file, whatever their spelling.
bool IsSameFile(const wchar_t* a, const wchar_t* b) {
  CCA_String first = CA_PathToNative(a);
  CCA_String second = CA_PathToNative(b);
  if (first.IsEmpty() || second.IsEmpty()) return false;
  struct stat one, other;
  return ::stat(first.c_str(), &one) == 0 && ::stat(second.c_str(), &other) == 0 && one.st_dev == other.st_dev &&
         one.st_ino == other.st_ino;
}

void RemoveIfEmpty(ICA_XMLNode* parent, const char* name) {
  ICA_XMLNode* child = parent->GetElement(name);
  if (child && child->GetTextW().IsEmpty()) parent->RemoveChild(child);
}

// The type of the file at a native or wide path.
template <class Char>
CA_FileType CheckFileTypeAt(const Char* path, int option) {
  if (!path || !*path) return CA_FILETYPE_UNKNOWN;
  ICA_StreamReader* stream = ICA_StreamReader::CreateFileStreamReader(path, option);
  if (!stream) return CA_FILETYPE_UNKNOWN;
  CA_FileType type = COFD_Package::CheckFileType(stream);
  stream->Release();
  return type;
}

}  // namespace

COFD_Package::COFD_Package()
    : m_pRootNode(nullptr),
      m_bStreamNotOwned(0),
      m_pStreamReader(nullptr),
      m_pZipParser(nullptr),
      m_pStreamWriter(nullptr),
      m_bOwnsWriter(1),
      m_pZipCreator(nullptr),
      m_pZip(nullptr),
      m_pXMLDoc(nullptr),
      m_bModified(0),
      m_FileType(CA_FILETYPE_UNKNOWN),
      m_bReadOnly(0),
      m_bZQTarnel(0),
      m_pNetHandle(nullptr),
      m_pDocReader(nullptr),
      m_pGetOECPlugin(nullptr),
      m_bValidPeriod(1),
      m_nErrorCode(0),
      m_pEncryptList(nullptr),
      m_pZipRuntime(nullptr),
      m_bNewOutputCurrent(0) {}

COFD_Package::~COFD_Package() {
  // A package without OFD.xml (PDF input, or parked at -6 or -7) keeps its
  // document array for the host's own ClosePackage, but its zip goes now.
  if (m_pXMLDoc)
    ClosePackage();
  else
    ReleaseContent();
  delete m_pDocReader;
  ReleaseOpenedState();
}

CA_FileType COFD_Package::CheckFileType(ICA_StreamReader* stream) {
  if (!stream) return CA_FILETYPE_UNKNOWN;
  int64_t size = stream->GetSize();
  if (size <= kSmallestPackage) return CA_FILETYPE_UNKNOWN;
  int64_t position = stream->GetPosition();
  CA_FileType type = DetectFileType(stream, size);
  stream->SetPosition(position);
  return type;
}

CA_FileType COFD_Package::CheckFileType(const char* path, int option) { return CheckFileTypeAt(path, option); }

CA_FileType COFD_Package::CheckFileType(const wchar_t* path, int option) { return CheckFileTypeAt(path, option); }

int COFD_Package::MakeDocReader() {
  m_bReadOnly = m_pZipCreator ? 0 : 1;
  IOFD_DocReader* reader = m_CreatePdfReaderFunc();
  if (!reader) return 0;
  if (m_pDocReader != reader) delete m_pDocReader;
  m_pDocReader = reader;
  return 1;
}

int COFD_Package::LoadFromFile(const char* path, const char* option, int flag) {
  if (!path || !*path) return -1;
  CCA_WString widePath = CCA_StringConverter::local_to_unicode(path);
  return LoadFromFile(widePath.c_str(), option, flag);
}

int COFD_Package::LoadFromFile(const wchar_t* path, const char* option, int flag) {
  if (!path || !*path) return -1;
  m_wsFilePath = path;
  ICA_StreamReader* stream = ICA_StreamReader::CreateFileStreamReader(path, flag);
  if (!stream) return -1;
  m_FileType = CheckFileType(stream);
  if (m_FileType == CA_FILETYPE_OFD) return LoadFromStream(stream, 1);
  if (m_FileType == CA_FILETYPE_PDF && m_CreatePdfReaderFunc) {
    if (!MakeDocReader()) {
      stream->Release();
      return -2;
    }
    if (flag) return m_pDocReader->LoadFromStream(this, stream, 1, option);
    stream->Release();
    return m_pDocReader->LoadFromFile(this, path, option);
  }
  stream->Release();
  return -2;
}

int COFD_Package::LoadFromBuffer(const unsigned char* data, unsigned int size, const char* option) {
  if (!data || !size) return -1;
  ICA_StreamReader* stream = ICA_StreamReader::CreateMemoryStreamReader(data, size, false);
  if (!stream) return -1;
  m_FileType = CheckFileType(stream);
  if (m_FileType == CA_FILETYPE_OFD) return LoadFromStream(stream, 1);
  stream->Release();
  if (m_FileType == CA_FILETYPE_PDF && m_CreatePdfReaderFunc) {
    if (!MakeDocReader()) return -2;
    return m_pDocReader->LoadFromBuffer(this, data, size, option);
  }
  return -2;
}

int COFD_Package::LoadFromStream(ICA_StreamReader* stream, int ownStream) {
  if (!stream) return -1;
  if (m_FileType == CA_FILETYPE_UNKNOWN) m_FileType = CheckFileType(stream);
  if (m_FileType == CA_FILETYPE_PDF && m_CreatePdfReaderFunc) {
    if (!MakeDocReader()) {
      if (ownStream) stream->Release();
      return -2;
    }
    return m_pDocReader->LoadFromStream(this, stream, ownStream, nullptr);
  }
  if (m_FileType != CA_FILETYPE_OFD) {
    if (ownStream) stream->Release();
    return -2;
  }
  // The stream handed in may be the one already open; closing must not release it.
  if (m_pStreamReader == stream) m_pStreamReader = nullptr;
  CloseOpenedPackage();

  m_pStreamReader = stream;
  m_bStreamNotOwned = ownStream ? 0 : 1;
  m_DocLocs.RemoveAll();
  m_pZipParser = ZipFactory()->CreateZipParser();
  if (!m_pZipParser) return -1;
  if (m_pZipParser->Parse(stream) != 0) {
    ClosePackage();
    return -1;
  }
  m_pZip = m_pZipParser->GetZip();
  if (!m_pZip) {
    ClosePackage();
    return -2;
  }
  if (ExistStream("/Envelope.xml") && ExistStream("/_Content.dat")) {
    m_FileType = CA_FILETYPE_ENVELOPE;
    return -6;
  }
  if (LoadEncryptListXml() == 0) return -7;
  return ReadOFDXml(1);
}

int COFD_Package::LoadEncryptStream() {
  if (m_pXMLDoc) return 0;
  return ReadOFDXml(1);
}

int COFD_Package::LoadFromNetStream(const void* handle) {
  if (!handle) return -1;
  // What was open goes first, and with it an earlier network loader.
  CloseOpenedPackage();
  COFD_NetLoaderMgr* manager = COFD_NetLoaderMgr::GetNetLoaderMgr();
  COFD_NetLoader* loader = new (std::nothrow) COFD_NetLoader(this, m_NetSyncLoadFunc, handle);
  if (!manager || !loader) {
    delete loader;
    return -2;
  }
  m_pNetHandle = handle;
  manager->AddNetLoaderHand(this, loader);
  m_bReadOnly = 1;
  LoadEncryptListXml();
  m_DocLocs.RemoveAll();
  return ReadOFDXml(0);
}

void COFD_Package::SetNetMaxCacheSize(unsigned int size) {
  if (COFD_NetLoader* loader = GetNetLoader()) loader->SetMaxCacheSize(size);
}

uint64_t COFD_Package::GetNetActualCacheSize() {
  COFD_NetLoader* loader = GetNetLoader();
  return loader ? loader->GetActualCacheSize() : 0;
}

COFD_NetLoader* COFD_Package::GetNetLoader() const {
  if (!m_pNetHandle) return nullptr;
  COFD_NetLoaderMgr* manager = COFD_NetLoaderMgr::GetNetLoaderMgr();
  return manager ? manager->GetNetLoader(const_cast<COFD_Package*>(this)) : nullptr;
}

int COFD_Package::ReadOFDXml(int checkNamespace) {
  m_pXMLDoc = LoadXMLDoc(nullptr, "/OFD.xml", 1);
  if (!m_pXMLDoc) AddErrorCode(OFD_PARSE_PARTMISSING);
  m_pRootNode = m_pXMLDoc ? m_pXMLDoc->GetRoot() : nullptr;
  if (m_pRootNode && checkNamespace && !OFD_IsOFDElement(m_pRootNode)) AddErrorCode(OFD_PARSE_NAMESPACE);
  int count = m_pRootNode ? m_pRootNode->CountElements("DocBody") : 0;
  if (!m_pRootNode || (count > 0 && !m_DocLocs.SetSize(count))) {
    ClosePackage();
    return -2;
  }
  return 0;
}

int COFD_Package::LoadEncryptListXml() {
  if (m_pEncryptList) return -1;
  if (m_pNetHandle) {
    COFD_NetLoader* loader = GetNetLoader();
    CCA_BinaryBuf bytes;
    if (!loader || !loader->LoadData("EncryptList.xml", bytes) || bytes.IsEmpty()) return -1;
  } else {
    ICA_ZipEntry* entry = m_pZip ? m_pZip->GetEntry("EncryptList.xml") : nullptr;
    if (!entry || entry->IsExcluded()) return -1;
  }
  m_pEncryptList = COFD_EncryptList::Create(this);
  if (!m_pEncryptList) return -1;
  m_pEncryptList->Load();
  return 0;
}

COFD_Document* COFD_Package::LoadDocument(int index, int version) {
  if (index < 0 || index >= GetDocumentCount() || !m_pRootNode) return nullptr;
  ICA_XMLNode* docBody = m_pRootNode->GetElement("DocBody", index);
  if (!docBody) return nullptr;
  COFD_Document* document = new COFD_Document;
  if (!document) return nullptr;
  document->SetZQTarnel(m_bZQTarnel);
  document->LoadDocument(this, docBody, version);
  if (m_pDocReader) m_pDocReader->OnDocumentLoaded(document);
  if (document->GetPageCount() == 0) {
    delete document;
    return nullptr;
  }
  return document;
}

void COFD_Package::ClosePackage() {
  // Documents may still write their parts while they go, so the zip stays until after.
  for (int i = 0; i < m_DocumentArray.GetSize(); ++i) delete static_cast<COFD_Document*>(m_DocumentArray[i]);
  m_DocumentArray.RemoveAll();
  if (m_pXMLDoc && m_pXMLDoc->IsModified()) FlushToPackage();
  ReleaseContent();
}

void COFD_Package::ReleaseContent() {
  if (m_pXMLDoc) {
    m_pXMLDoc->Release();
    m_pXMLDoc = nullptr;
  }
  m_pRootNode = nullptr;
  if (m_pZipParser) {
    m_pZipParser->Release();
    m_pZipParser = nullptr;
    m_pZip = nullptr;
  } else if (m_pZip) {
    m_pZip->Release();
    m_pZip = nullptr;
  }
  if (m_pStreamReader) {
    if (!m_bStreamNotOwned) m_pStreamReader->Release();
    m_pStreamReader = nullptr;
  }
  if (m_pStreamWriter) {
    if (m_bOwnsWriter) m_pStreamWriter->Release();
    m_pStreamWriter = nullptr;
  }
  if (m_pZipCreator) {
    m_pZipCreator->Release();
    m_pZipCreator = nullptr;
  }
  m_bNewOutputCurrent = 0;
  if (m_pZipRuntime) {
    m_pZipRuntime->Release();
    m_pZipRuntime = nullptr;
  }
}

void COFD_Package::CloseOpenedPackage() {
  // Whatever was open (OFD.xml, or only its zip when it was parked at -6 or
  // -7) goes, and so do its encryption list, version lists and network
  // registration, which would otherwise route the next package's parts.
  if (m_pXMLDoc || m_pZipParser || m_pZip) {
    ClosePackage();
    m_bModified = 0;
  }
  ReleaseOpenedState();
}

void COFD_Package::ReleaseOpenedState() {
  __CA_POSITION* position = m_VersionsMap.GetStartPosition();
  while (position) {
    ICA_XMLNode* docBody = nullptr;
    COFD_Versions* versions = nullptr;
    m_VersionsMap.GetNextAssoc(position, docBody, versions);
    if (!versions) continue;
    for (int i = 0; i < versions->GetSize(); ++i) delete (*versions)[i];
    delete versions;
  }
  m_VersionsMap.RemoveAll();
  delete m_pEncryptList;
  m_pEncryptList = nullptr;
  if (m_pNetHandle) {
    if (COFD_NetLoaderMgr* manager = COFD_NetLoaderMgr::GetNetLoaderMgr()) manager->RemoveNetLoaderHand(this);
    m_pNetHandle = nullptr;
  }
}

COFD_Versions* COFD_Package::GetOFDVersions(ICA_XMLNode* docBody) {
  if (!docBody || !m_pXMLDoc) return nullptr;
  COFD_Versions* versions = nullptr;
  if (m_VersionsMap.Lookup(docBody, versions)) return versions;
  return _AddVersions(docBody);
}

COFD_Versions* COFD_Package::_AddVersions(ICA_XMLNode* docBody) {
  COFD_Versions* versions = nullptr;
  if (m_VersionsMap.Lookup(docBody, versions)) return versions;
  versions = new (std::nothrow) COFD_Versions;
  if (!versions) return nullptr;
  if (!OFD_SetAtChecked(m_VersionsMap, docBody, versions)) {
    delete versions;
    return nullptr;
  }
  return versions;
}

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
  const char* name = NormaliseLocation(location);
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
  ICA_StreamReader* stream = LoadRawStream(document, location, 1);
  if (!stream) return nullptr;
  ICA_XMLDoc* doc = XMLFactory()->ParseXMLDoc(stream, option);
  stream->Release();
  return doc;
}

CCA_String COFD_Package::SetRawStream(COFD_Document* document, const char* location, ICA_StreamReader* data,
                                      int flushNow, int dataOption, int versioned, CA_ZIPCompressMethod method) {
  if (!location || !data) return CCA_String();
  const char* name = NormaliseLocation(location);
  if (!*name) return CCA_String();
  if (IsRuntimLoc(name)) return SetRawStreamRuntime(name, data).IsEmpty() ? CCA_String() : WithLeadingSlash(name);
  if (IsEncryptLoc(location)) return SetRawStreamEncrypt(location, data) ? WithLeadingSlash(name) : CCA_String();
  // Network and PDF-backed packages, and a package whose save failed, have no zip to write into.
  if (!m_pZip) return CCA_String();
  CCA_String target(name);
  if (document && versioned) {
    document->AutoAddVersion();
    if (!document->IsLoadedOriginalVersion()) target = document->MakeVersionLoc(target, nullptr);
  }
  ICA_ZipEntry* entry = PutEntry(m_pZip, target.c_str(), data, dataOption, method);
  if (!entry) return CCA_String();
  m_bNewOutputCurrent = 0;
  // The data is let go only once it is out; otherwise the final write still has it.
  if (m_pZipCreator && flushNow && m_pZipCreator->WriteEntry(entry)) entry->SetRawData(nullptr, 0, 0, 0);
  m_bModified = 1;
  return WithLeadingSlash(target.c_str());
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
    storedPath = directory + "/" + NormaliseLocation(location);
  }
  // The encrypted bytes go to the zip model as they are; a stored location that
  // would be routed through encryption again is refused.
  if (!*NormaliseLocation(storedPath.c_str()) || IsEncryptLoc(storedPath.c_str())) return 0;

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
  const char* name = NormaliseLocation(location);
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
  const char* name = NormaliseLocation(stored.c_str());
  return *name ? ExistStreamPlain(name) : 0;
}

int COFD_Package::ContainsDir(const char* directory) {
  if (!directory) return 0;
  if (IsRuntimLoc(directory)) return ContainsDirRuntime(directory);
  const char* name = NormaliseLocation(directory);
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
  const char* name = NormaliseLocation(directory);
  // A network package has no zip of its own to list.
  if (m_pNetHandle || !*name || !m_pZip) return;
  ListDir(m_pZip, name, &out);
}

void COFD_Package::RetrieveAllLocationsForDirRuntime(const char* directory, CCA_ObjArrayTemplate<CCA_String>& out) {
  if (!directory || !*directory) return;
  ICA_Zip* zip = GetZipRuntime();
  if (zip) ListDir(zip, directory, &out);
}

void COFD_Package::RemoveStream(COFD_Document* document, const char* location, int encryptedToo) {
  if (!location) return;
  const char* name = NormaliseLocation(location);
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

ICA_XMLNode* COFD_Package::GetDocument(int index) {
  if (!m_pRootNode || index < 0) return nullptr;
  return m_pRootNode->GetElement("DocBody", index);
}

int COFD_Package::GetDocumentIndex(ICA_XMLNode* docBody) {
  if (!m_pRootNode || !docBody) return -1;
  int count = GetDocumentCount();
  for (int i = 0; i < count; ++i)
    if (m_pRootNode->GetElement("DocBody", i) == docBody) return i;
  return -1;
}

CCA_String& COFD_Package::GetDocLoc(ICA_XMLNode* docBody) {
  int index = GetDocumentIndex(docBody);
  if (index < 0) {
    m_EmptyDocLoc.Empty();
    return m_EmptyDocLoc;
  }
  CCA_String& location = m_DocLocs[index];
  if (location.IsEmpty()) {
    if (ICA_XMLNode* docRoot = docBody->GetElement("DocRoot")) {
      CCA_String full = OFD_LocRelativeToFull("/", docRoot->GetText().c_str());
      if (!full.IsEmpty()) location = full;
    }
  }
  return location;
}

CCA_String COFD_Package::MakeLocForNextDocument() {
  int count = GetDocumentCount();
  for (int k = count;; ++k) {
    CCA_String candidate;
    candidate.Format("/Doc_%d/Document.xml", k);
    // Out of memory the text stays empty, and so would every location asked
    // for: the search would never end.
    if (candidate.IsEmpty()) return candidate;
    bool taken = false;
    for (int i = count - 1; i >= 0 && !taken; --i) {
      ICA_XMLNode* docBody = GetDocument(i);
      taken = docBody && GetDocLoc(docBody) == candidate;
    }
    if (!taken) return candidate;
  }
}

void COFD_Package::CreateDocForLoc(CCA_String& location) {
  ICA_XMLDoc* doc = XMLFactory()->CreateXMLDoc();
  ICA_XMLNode* root = XMLFactory()->CreateXMLNode("Document", OFD_NAMESPACE_URI, "ofd");
  if (!doc || !root) {
    if (doc) doc->Release();
    if (root) root->Release();
    return;
  }
  doc->SetRoot(root);
  ICA_StreamReader* reader = nullptr;
  ICA_XMLNode* commonData = OFD_AppendElement(root, "CommonData");
  if (commonData) {
    COFD_CommonData common(commonData);
    CCA_GRect a4(0, 0, 210, 297);
    common.SetPageArea(OFD_PAGEBOX_PHYSICAL, a4);
    CCA_GRect written;
    if (common.GetPageBox(OFD_PAGEBOX_PHYSICAL, written) && OFD_AppendElement(root, "Pages"))
      reader = CA_CreateReaderFromXMLDoc(doc);
  }
  doc->Release();
  if (!reader) return;
  SetRawStream(nullptr, location.c_str(), reader, 0, 0, 0, CA_ZIP_DEFLATE);
  reader->Release();
}

ICA_XMLNode* COFD_Package::InsertDocument(int index) {
  int count = GetDocumentCount();
  // Without a zip model (a network package) no Document.xml can be stored,
  // and the existence test below would ask the host for it instead.
  if (!m_pRootNode || !m_pZip || index < -1 || index > count) return nullptr;
  // Only the documents already there take part in choosing the location.
  CCA_String location = MakeLocForNextDocument();
  if (location.IsEmpty()) return nullptr;
  ICA_XMLNode* docBody = XMLFactory()->CreateXMLNode("DocBody");
  if (!docBody) return nullptr;
  CCA_String relative = OFD_LocFullToRelative("/", location.c_str());
  ICA_XMLNode* docRoot = OFD_AppendElement(docBody, "DocRoot");
  if (docRoot) docRoot->SetText(relative.c_str());
  // The root takes the DocBody last, once its Document.xml is stored and the
  // list holds it: taking an element out again needs memory a failed step
  // may have lacked. A DocBody whose part could not be stored would name a
  // missing part.
  if (!docRoot || relative.IsEmpty() || docRoot->GetText().Compare(relative) != 0) {
    docBody->Release();
    return nullptr;
  }
  CreateDocForLoc(location);
  if (!ExistStream(location.c_str())) {
    docBody->Release();
    return nullptr;
  }
  // Before the DocBody now at the index, so that the counted DocBody
  // elements stay the first ones; at the end when there is none.
  int position = index < 0 ? count : index;
  ICA_XMLNode* next = m_pRootNode->GetElement("DocBody", position);
  int childPosition = next ? m_pRootNode->GetChildIndex(next) : -1;
  bool listed = m_DocLocs.InsertAt(position, location);
  if (!listed || !(childPosition >= 0 ? m_pRootNode->InsertChild(childPosition, docBody)
                                      : m_pRootNode->AppendChild(docBody))) {
    if (listed) m_DocLocs.RemoveAt(position);
    RemoveStream(nullptr, location.c_str(), 1);
    docBody->Release();
    return nullptr;
  }
  return docBody;
}

void COFD_Package::RemoveDocument(int index) {
  if (!m_pRootNode || index < 0 || index >= GetDocumentCount()) return;
  ICA_XMLNode* docBody = m_pRootNode->GetElement("DocBody", index);
  if (!docBody) return;
  CCA_String location = m_DocLocs[index];
  if (!location.IsEmpty()) RemoveStream(nullptr, location.c_str(), 1);
  m_pRootNode->RemoveChild(docBody);
  m_DocLocs.RemoveAt(index);
}

void COFD_Package::RemoveDocument(ICA_XMLNode* docBody) {
  if (!docBody) return;
  int index = GetDocumentIndex(docBody);
  if (index >= 0) RemoveDocument(index);
}

void COFD_Package::CreateNewPackage(ICA_StreamWriter* writer) {
  ResetForNewPackage();
  if (writer) {
    ICA_ZipCreator* creator = ZipFactory()->CreateZipCreator(writer);
    if (!creator) return;
    m_pStreamWriter = writer;
    m_pZipCreator = creator;
    m_bOwnsWriter = 0;
  }
  CreateNewContent();
}

void COFD_Package::CreateNewPackage(const wchar_t* path) {
  ResetForNewPackage();
  if (path) {
    CCA_WString trimmed(path);
    trimmed.Trim();
    CCA_WString tail = trimmed.Right(3);
    if (tail == L"pdf" || tail == L"PDF") {
      // The host's PDF file: remembered, never opened for writing. Such a
      // package has no output of its own; SaveAs gives it one.
      m_wsPDFFilePath = path;
      m_wsFilePath = trimmed.Left(trimmed.GetLength() - 4) + L".ofd";
    } else {
      m_wsFilePath = trimmed;
      ICA_StreamWriter* writer = ICA_StreamWriter::CreateFileStreamWriter(path, 0);
      if (!writer) return;
      ICA_ZipCreator* creator = ZipFactory()->CreateZipCreator(writer);
      if (!creator) {
        writer->Release();
        return;
      }
      m_pStreamWriter = writer;
      m_pZipCreator = creator;
      m_bOwnsWriter = 1;
    }
  }
  CreateNewContent();
}

void COFD_Package::ResetForNewPackage() {
  CloseOpenedPackage();
  m_wsPDFFilePath.Empty();
  m_DocLocs.RemoveAll();
  m_bModified = 0;
}

void COFD_Package::CreateNewContent() {
  m_pZip = ZipFactory()->CreateZip();
  m_pXMLDoc = XMLFactory()->CreateXMLDoc();
  ICA_XMLNode* root = XMLFactory()->CreateXMLNode("OFD", OFD_NAMESPACE_URI, "ofd");
  if (!m_pZip || !m_pXMLDoc || !root) {
    if (root) root->Release();
    ReleaseContent();
    return;
  }
  m_pXMLDoc->SetRoot(root);
  m_pRootNode = root;
  root->SetAttrValue("DocType", "OFD");
  root->SetAttrValue("Version", "1.0");
  ICA_StreamReader* reader = CA_CreateReaderFromXMLDoc(m_pXMLDoc);
  if (!reader) return;
  if (!SetRawStream(nullptr, "/OFD.xml", reader, 0, 0, 0, CA_ZIP_DEFLATE).IsEmpty()) m_pXMLDoc->SetModified(0);
  reader->Release();
}

CCA_WString COFD_Package::GetVersion() {
  return m_pRootNode ? m_pRootNode->GetAttrValueW("Version") : CCA_WString();
}

void COFD_Package::SetVersion(const wchar_t* version) {
  if (m_pRootNode && version) m_pRootNode->SetAttrValueW("Version", version);
}

CCA_WString COFD_Package::GetDocType() {
  return m_pRootNode ? m_pRootNode->GetAttrValueW("DocType") : CCA_WString();
}

void COFD_Package::SetDocType(const wchar_t* docType) {
  if (m_pRootNode && docType) m_pRootNode->SetAttrValueW("DocType", docType);
}

COFD_EncryptList* COFD_Package::CreateEncryptList() {
  if (!m_pEncryptList) m_pEncryptList = COFD_EncryptList::Create(this);
  return m_pEncryptList;
}

void COFD_Package::DestoryEncryptList() {
  delete m_pEncryptList;
  m_pEncryptList = nullptr;
}

void COFD_Package::TidyDocInfo() {
  ICA_XMLNode* docBody = m_pRootNode ? m_pRootNode->GetElement("DocBody") : nullptr;
  ICA_XMLNode* docInfo = docBody ? docBody->GetElement("DocInfo") : nullptr;
  if (!docInfo) return;
  static const char* const kTextChildren[] = {"Title",        "Author",  "Subject",  "Abstract",
                                              "CreationDate", "ModDate", "DocUsage", "Cover"};
  for (const char* name : kTextChildren) RemoveIfEmpty(docInfo, name);
  ICA_XMLNode* keywords = docInfo->GetElement("Keywords");
  if (keywords && keywords->CountElements("Keyword") == 0) docInfo->RemoveChild(keywords);
  RemoveIfEmpty(docInfo, "Creator");
  RemoveIfEmpty(docInfo, "CreatorVersion");
}

// The package's modified flag stays: the zip model now holds changes that
// only a save carries into the file.
void COFD_Package::FlushToPackage() {
  if (m_pXMLDoc && m_pXMLDoc->IsModified()) {
    TidyDocInfo();
    if (ICA_StreamReader* reader = CA_CreateReaderFromXMLDoc(m_pXMLDoc)) {
      CCA_String stored = SetRawStream(nullptr, "/OFD.xml", reader, 0, 0, 0, CA_ZIP_DEFLATE);
      reader->Release();
      if (!stored.IsEmpty()) m_pXMLDoc->SetModified(0);
    }
  }
  if (m_pEncryptList && m_pEncryptList->IsModified()) m_pEncryptList->FlushToPackage();
}

int COFD_Package::IsModified() {
  if (m_pXMLDoc && m_pXMLDoc->IsModified()) return 1;
  if (m_pEncryptList && m_pEncryptList->IsModified()) return 1;
  return m_bModified;
}

void COFD_Package::SetModified(int modified) {
  m_bModified = modified;
  if (m_pXMLDoc) m_pXMLDoc->SetModified(modified);
}

uint64_t COFD_Package::_GetZipSize() {
  uint64_t total = 0;
  if (!m_pZip) return 0;
  for (__CA_POSITION* position = m_pZip->GetStartPosition(); position;) {
    CCA_String name;
    ICA_ZipEntry* entry = m_pZip->GetNextEntry(position, name);
    ICA_StreamReader* held = entry ? entry->GetDataStream() : nullptr;
    if (held) total += (uint64_t)held->GetSize();
  }
  return total;
}

int COFD_Package::SaveToStream(ICA_StreamWriter* writer) {
  if (!writer || !m_pZip) return 0;
  if (m_pXMLDoc && m_pXMLDoc->IsModified()) FlushToPackage();
  if (m_pEncryptList && m_pEncryptList->IsModified()) m_pEncryptList->FlushToPackage();
  ICA_ZipCreator* creator = ZipFactory()->CreateZipCreator(writer);
  if (!creator) return 0;
  // Without its central directory the output is no zip.
  int result = creator->WriteZip(m_pZip, m_pStreamReader, 0, 0) && creator->Finish() ? 1 : 0;
  creator->Release();
  return result;
}

int COFD_Package::SaveToFile(const char* path) {
  if (!path || !*path) return 0;
  COFD_SaveFile output;
  if (!output.Open(path) || !SaveToStream(output.GetWriter())) return 0;
  return output.Commit() ? 1 : 0;
}

int COFD_Package::SaveToFile(const wchar_t* path) {
  if (!path || !*path) return 0;
  CCA_String native = CA_PathToNative(path);
  int result = native.IsEmpty() ? 0 : SaveToFile(native.c_str());
  if (result) m_bModified = 0;
  return result;
}

int COFD_Package::WriteNewPackage() {
  // Later changes to OFD.xml belong in the output as much as the parts do.
  if ((m_pXMLDoc && m_pXMLDoc->IsModified()) || (m_pEncryptList && m_pEncryptList->IsModified())) FlushToPackage();
  // The output is written once: its central directory is out, and parts
  // written at once have given their data up. Nothing changed since: done.
  if (m_bNewOutputCurrent) return 1;
  if (!m_pZipCreator->WriteZip(m_pZip, m_pStreamReader, 0, 0) || !m_pZipCreator->Finish()) return 0;
  m_bNewOutputCurrent = 1;
  return 1;
}

int COFD_Package::ReopenFrom(const CCA_WString& path, const CCA_WString& logPath) {
  ICA_StreamReader* stream = ICA_StreamReader::CreateFileStreamReader(path.c_str(), 0);
  if (!stream) return 0;
  ICA_ZipParser* parser = ZipFactory()->CreateZipParser();
  if (!parser || parser->Parse(stream) != 0 || !parser->GetZip()) {
    if (parser) parser->Release();
    stream->Release();
    return 0;
  }
  if (m_pZipParser)
    m_pZipParser->Release();
  else if (m_pZip)
    m_pZip->Release();
  if (m_pStreamReader && !m_bStreamNotOwned) m_pStreamReader->Release();
  m_pStreamReader = stream;
  m_bStreamNotOwned = 0;
  m_pZipParser = parser;
  m_pZip = parser->GetZip();
  if (m_LogFunc) {
    CCA_String text("COFD_Package::Save()-Reload package:: m_pStreamReader m_wsFilePath=");
    text += LogPath(logPath);
    text.AppendFormat(",m_pStreamReadersize=%lu", (unsigned long)stream->GetSize());
    Log(text.c_str());
  }
  return 1;
}

// The new zip goes to a temporary file beside the package file, which takes
// the package file's place only once complete; only then is the old source
// let go. Until that point a failure leaves the file and the package as they
// were.
int COFD_Package::Save() {
  Log("COFD_Package::Save() begin");
  if (m_bReadOnly || m_bStreamNotOwned || m_pNetHandle) return 0;
  if (m_wsFilePath.IsEmpty() && !m_pZipCreator) return 0;
  // A PDF-backed new package has no file of its own to write until SaveAs.
  if (!m_wsPDFFilePath.IsEmpty() && !m_pZipParser) return 1;
  if (m_pZipCreator) return WriteNewPackage();
  if (!m_pZip) return 0;
  CCA_String target = CA_PathToNative(m_wsFilePath.c_str());
  if (target.IsEmpty()) return 0;

  COFD_SaveFile output;
  bool large = (m_pStreamReader && (uint64_t)m_pStreamReader->GetSize() > kSaveThroughFileSize) ||
               _GetZipSize() > kSaveThroughFileSize;
  bool throughFile = large && output.Open(target.c_str());
  if (large && !throughFile) std::printf("Create temp file(%s) failed!\n", output.GetTempPath().c_str());
  ICA_StreamWriter* memory = nullptr;
  if (!throughFile) {
    memory = ICA_StreamWriter::CreateMemoryStreamWriter(kSaveMemoryWriterSize);
    if (!memory) return 0;
  }

  Log("COFD_Package::Save() before SaveToStrem");
  if (!SaveToStream(throughFile ? output.GetWriter() : memory)) {
    if (memory) memory->Release();
    return 0;
  }
  Log("COFD_Package::Save() after SaveToStrem");

  if (throughFile) {
    if (!output.Commit()) return 0;
    if (m_LogFunc) {
      CCA_String text("COFD_Package::Save()-CopyFile::tmpFile =");
      text += output.GetTempPath() + ",m_wsFilePath=" + LogPath(m_wsFilePath);
      Log(text.c_str());
    }
  } else {
    if (!output.Open(target.c_str())) {
      memory->Release();
      return 0;
    }
    int64_t size = memory->GetSize();
    if (m_LogFunc) {
      CCA_String text("COFD_Package::Save()-WriteZip::pFileStreamWriter m_wsFilePath =");
      text += LogPath(m_wsFilePath);
      text.AppendFormat(",pStreamWriter size=%lu", (unsigned long)size);
      Log(text.c_str());
    }
    bool written = output.GetWriter()->WriteBlock(memory->GetBuffer(), (size_t)size) && output.Commit();
    memory->Release();
    if (!written) return 0;
  }

  if (!ReopenFrom(m_wsFilePath, m_wsFilePath)) return 0;
  m_bModified = 0;
  Log("COFD_Package::Save() end");
  return 1;
}

int COFD_Package::SaveAs(const wchar_t* path) {
  if (!path || !*path) return 0;
  if (m_wsFilePath == path || (!m_wsFilePath.IsEmpty() && IsSameFile(path, m_wsFilePath.c_str()))) return Save();
  if (m_pZipCreator) {
    if (!Save()) return 0;
    int copied = 0;
    if (const uint8_t* buffer = m_pStreamWriter->GetBuffer()) {
      CCA_String native = CA_PathToNative(path);
      COFD_SaveFile output;
      copied = !native.IsEmpty() && output.Open(native.c_str()) &&
               output.GetWriter()->WriteBlock(buffer, (size_t)m_pStreamWriter->GetSize()) && output.Commit();
    } else {
      copied = CA_CopyFile(m_pStreamWriter->GetFilePath().c_str(), path) ? 1 : 0;
    }
    if (!copied) return 0;
    if (m_bOwnsWriter) m_pStreamWriter->Release();
    m_pStreamWriter = nullptr;
    m_pZipCreator->Release();
    m_pZipCreator = nullptr;
    m_bNewOutputCurrent = 0;
  } else if (!SaveToFile(path)) {
    return 0;
  }
  if (!ReopenFrom(CCA_WString(path), m_wsFilePath)) return 0;
  m_bModified = 0;
  m_wsFilePath = path;
  return 1;
}

int COFD_Package::SaveToPDF() { return m_DocumentArray.GetSize() > 0 ? 1 : 0; }
