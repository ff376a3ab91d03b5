#include "ofdkit/package/COFD_Package.h"

#include <climits>
#include <cstring>
#include <new>

#include "ofdkit/base/CA_Memory.h"
#include "ofdkit/base/CCA_Context.h"
#include "ofdkit/base/CCA_StringConverter.h"
#include "ofdkit/base/CCA_XMLFactory.h"
#include "ofdkit/base/ICA_StreamReader.h"
#include "ofdkit/base/ICA_StreamWriter.h"
#include "ofdkit/base/ICA_XMLDoc.h"
#include "ofdkit/document/COFD_Document.h"
#include "ofdkit/document/COFD_Version.h"
#include "ofdkit/package/IOFD_DocReader.h"
#include "ofdkit/security/COFD_Encrypt.h"
#include "ofdkit/security/COFD_EncryptList.h"
#include "ofdkit/security/COFD_Entry.h"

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

bool IsBlank(unsigned char c) { return c == ' ' || (c >= '\t' && c <= '\r'); }

// Locations are only ever lookup keys of the zip models: no part is extracted
// to the file system, so entry names with ".." segments or absolute forms
// cannot reach outside the package. Leading dots, separators and blanks are
// skipped; inner separators stay as written.
const char* NormaliseLocation(const char* location) {
  while (*location) {
    unsigned char c = (unsigned char)*location;
    if (c != '.' && c != '/' && c != '\\' && !IsBlank(c)) break;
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

CA_FileType COFD_Package::CheckFileType(const char* path, int option) {
  if (!path || !*path) return CA_FILETYPE_UNKNOWN;
  ICA_StreamReader* stream = ICA_StreamReader::CreateFileStreamReader(path, option);
  if (!stream) return CA_FILETYPE_UNKNOWN;
  CA_FileType type = CheckFileType(stream);
  stream->Release();
  return type;
}

CA_FileType COFD_Package::CheckFileType(const wchar_t* path, int option) {
  if (!path || !*path) return CA_FILETYPE_UNKNOWN;
  ICA_StreamReader* stream = ICA_StreamReader::CreateFileStreamReader(path, option);
  if (!stream) return CA_FILETYPE_UNKNOWN;
  CA_FileType type = CheckFileType(stream);
  stream->Release();
  return type;
}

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
  // Whatever the first package left open (OFD.xml, or only its zip when it was
  // parked at -6 or -7) goes, and so do its encryption list, version lists and
  // network registration, which would otherwise route the new package's parts.
  if (m_pXMLDoc || m_pZipParser || m_pZip) {
    ClosePackage();
    m_bModified = 0;
  }
  ReleaseOpenedState();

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
  return ReadOFDXml();
}

int COFD_Package::LoadEncryptStream() {
  if (m_pXMLDoc) return 0;
  return ReadOFDXml();
}

int COFD_Package::ReadOFDXml() {
  ICA_StreamReader* stream = LoadRawStream(nullptr, "/OFD.xml", 1);
  if (!stream) {
    AddErrorCode(OFD_PARSE_PARTMISSING);
    ClosePackage();
    return -2;
  }
  m_pXMLDoc = CCA_Context::Get()->GetXMLFactory()->ParseXMLDoc(stream, 1);
  stream->Release();
  if (!m_pXMLDoc) {
    AddErrorCode(OFD_PARSE_PARTMISSING);
    ClosePackage();
    return -2;
  }
  m_pRootNode = m_pXMLDoc->GetRoot();
  if (!m_pRootNode) {
    ClosePackage();
    return -2;
  }
  if (m_pRootNode->GetNamespaceURI() != OFD_NAMESPACE_URI || m_pRootNode->GetPrefix() != "ofd")
    AddErrorCode(OFD_PARSE_NAMESPACE);
  int count = m_pRootNode->CountElements("DocBody");
  if (count > 0 && !m_DocLocs.SetSize(count)) {
    ClosePackage();
    return -2;
  }
  return 0;
}

int COFD_Package::LoadEncryptListXml() {
  if (m_pEncryptList) return -1;
  // A network package has no zip of its own; its parts come through its loader.
  if (m_pNetHandle) return -1;
  if (!m_pZip) return -1;
  ICA_ZipEntry* entry = m_pZip->GetEntry("EncryptList.xml");
  if (!entry || entry->IsExcluded()) return -1;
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
  if (m_pZipRuntime) {
    m_pZipRuntime->Release();
    m_pZipRuntime = nullptr;
  }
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
  m_pNetHandle = nullptr;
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
  m_VersionsMap.SetAt(docBody, versions);
  COFD_Versions* stored = nullptr;
  if (!m_VersionsMap.Lookup(docBody, stored)) {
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
  // A network package has no zip of its own; its parts come through its loader.
  if (m_pNetHandle || !m_pZip) return nullptr;
  ICA_ZipEntry* entry = m_pZip->GetEntry(name);
  if (!entry || entry->IsExcluded()) return nullptr;
  CCA_MutexLock lock(document);
  return entry->GetDataReader();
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
  ICA_XMLDoc* doc = CCA_Context::Get()->GetXMLFactory()->ParseXMLDoc(stream, option);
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
  int oldIndex = -1;
  for (int i = 0; i < current->GetEntryCount() && oldIndex < 0; ++i) {
    COFD_Entry* entry = current->GetEntry(i);
    if (entry && entry->GetPath().EqualNoCase(location)) oldIndex = i;
  }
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
  CCA_BinaryBuf bytes;
  if (!bytes.SetSize((size_t)size) || data->ReadBlockAt(bytes.GetBuffer(), position, (size_t)size) != (size_t)size)
    return 0;
  COFD_Entry* entry = COFD_Entry::Create(this);
  if (!entry) return 0;
  entry->SetPath(path);
  entry->SetEPath(storedPath);
  int stored = entry->SetSrcData(bytes.GetBuffer(), (int)size);
  bytes.DeleteBuffer();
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
  // A network package has no zip of its own; its parts come through its loader.
  if (m_pNetHandle || !m_pZip) return 0;
  return m_pZip->GetEntry(name) ? 1 : 0;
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
  if (!current) return -1;
  for (int i = 0; i < current->GetEntryCount(); ++i) {
    COFD_Entry* entry = current->GetEntry(i);
    if (!entry || !entry->GetPath().EqualNoCase(location)) continue;
    CCA_String stored = entry->GetEPath();
    const char* name = NormaliseLocation(stored.c_str());
    return *name && m_pZip && m_pZip->GetEntry(name) ? 1 : 0;
  }
  return -1;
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
  if (!current) return 0;
  for (int i = 0; i < current->GetEntryCount(); ++i) {
    COFD_Entry* entry = current->GetEntry(i);
    if (entry && entry->GetPath().EqualNoCase(location)) {
      current->RemoveEntry(i, 1);
      return 1;
    }
  }
  return 0;
}
