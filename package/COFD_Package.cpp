/*
 * Opens a package from a file, a buffer, a stream or a network handle, and edits the list of
 * documents in its OFD.xml. A load detects the type, then hands PDF input to a reader made by the
 * host, or parses the zip and reads OFD.xml. Two results park the package with its zip open and
 * OFD.xml unread: -6 for an envelope, -7 for an encryption list. The locations in m_DocLocs run
 * parallel to the DocBody elements, so inserting and removing must change both at the same index.
 */
#include "ofdkit/package/COFD_Package.h"

#include <new>

#include "base/xml/CCA_XMLParser.h"
#include "foundation/OFD_MapHelpers.h"
#include "foundation/OFD_XMLHelpers.h"
#include "ofdkit/base/CA_Memory.h"
#include "ofdkit/base/CA_Util.h"
#include "ofdkit/base/CCA_BinaryBuf.h"
#include "ofdkit/base/CCA_GRect.h"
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
#include "ofdkit/security/COFD_EncryptList.h"
#include "package/COFD_NetLoader.h"
#include "package/OFD_PackageInternal.h"
#include "base/core/CA_ReleasePtr.h"
#include "package/OFD_PartIO.h"

// Host callbacks, shared by all packages. While m_CreatePdfReaderFunc is null, PDF input is
// refused with -2.
OFD_CreatePdfReaderFunc COFD_Package::m_CreatePdfReaderFunc = nullptr;
OFD_NetSyncLoadFunc COFD_Package::m_NetSyncLoadFunc = nullptr;
OFD_OECDecryptFunc COFD_Package::m_OECDecryptFunc = nullptr;
OFD_LogFunc COFD_Package::m_LogFunc = nullptr;

namespace {

// An empty zip is its 22-byte end record alone; nothing that small is a package.
const int64_t kSmallestPackage = 22;
const size_t kSignatureWindow = 0x100000;

// Reads four bytes, so the caller must have that many at p. Any zip marker counts as OFD here;
// whether the zip really holds a package shows later, when OFD.xml is read.
CA_FileType SignatureAt(const uint8_t* p) {
  if (p[0] == 0x25 && p[1] == 0x50 && p[2] == 0x44 && p[3] == 0x46) return CA_FILETYPE_PDF;
  if (p[0] == 0x50 && p[1] == 0x4B &&
      ((p[2] == 0x03 && p[3] == 0x04) || (p[2] == 0x05 && p[3] == 0x06) || (p[2] == 0x07 && p[3] == 0x08)))
    return CA_FILETYPE_OFD;
  return CA_FILETYPE_UNKNOWN;
}

CA_FileType DetectFileType(ICA_StreamReader* stream, int64_t size) {
  uint8_t head[4];
  // Most of the work is spared when the signature is at the very start: four bytes are read and no
  // window is allocated.
  if (!stream->SetPosition(0) || stream->ReadBlock(head, sizeof head) != sizeof head) return CA_FILETYPE_UNKNOWN;
  CA_FileType type = SignatureAt(head);
  if (type != CA_FILETYPE_UNKNOWN) return type;
  // Data before the signature (a self-extractor stub, a mail header) is allowed
  // within the first MiB.
  size_t window = size < (int64_t)kSignatureWindow ? (size_t)size : kSignatureWindow;
  uint8_t* buffer = static_cast<uint8_t*>(CA_AllocMemory(window));
  if (!buffer) return CA_FILETYPE_UNKNOWN;
  if (stream->SetPosition(0) && stream->ReadBlock(buffer, window) == window) {
    // The first signature found decides the type. The bound keeps all four bytes inside the
    // window: with 23 bytes the last offset tried is 19.
    for (size_t offset = 0; offset + 4 <= window && type == CA_FILETYPE_UNKNOWN; ++offset)
      type = SignatureAt(buffer + offset);
  }
  CA_FreeMemory(buffer);
  return type;
}

// The type of the file at a native or wide path.
template <class Char>
CA_FileType CheckFileTypeAt(const Char* path, int option) {
  if (!path || !*path) return CA_FILETYPE_UNKNOWN;
  CA_ReleasePtr<ICA_StreamReader> stream(ICA_StreamReader::CreateFileStreamReader(path, option));
  return stream ? COFD_Package::CheckFileType(stream.get()) : CA_FILETYPE_UNKNOWN;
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
      m_bNewOutputCurrent(0),
      m_nXMLHashSalt(0) {}

COFD_Package::~COFD_Package() {
  // A package without OFD.xml (PDF input, or parked at -6 or -7) keeps its
  // document array for the host's own ClosePackage, but its zip goes now.
  if (m_pXMLDoc)
    ClosePackage();
  else
    ReleaseContent();
  delete m_pDocReader;
  // The encryption list goes last, because documents deleted by ClosePackage may still write
  // parts, and SetRawStream consults the list to route them.
  ReleaseOpenedState();
}

CA_FileType COFD_Package::CheckFileType(ICA_StreamReader* stream) {
  if (!stream) return CA_FILETYPE_UNKNOWN;
  int64_t size = stream->GetSize();
  if (size <= kSmallestPackage) return CA_FILETYPE_UNKNOWN;
  int64_t position = stream->GetPosition();
  CA_FileType type = DetectFileType(stream, size);
  // Detection moves the stream, so the caller's position is put back.
  stream->SetPosition(position);
  return type;
}

CA_FileType COFD_Package::CheckFileType(const char* path, int option) { return CheckFileTypeAt(path, option); }

CA_FileType COFD_Package::CheckFileType(const wchar_t* path, int option) { return CheckFileTypeAt(path, option); }

// Calls m_CreatePdfReaderFunc without testing it, so callers check it first. When the host returns
// null, the reader held before stays in place.
int COFD_Package::MakeDocReader() {
  m_bReadOnly = m_pZipCreator ? 0 : 1;
  IOFD_DocReader* reader = m_CreatePdfReaderFunc();
  if (!reader) return 0;
  // The host may hand back the reader already held; deleting it then would leave m_pDocReader
  // dangling.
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
  CA_ReleasePtr<ICA_StreamReader> stream(ICA_StreamReader::CreateFileStreamReader(path, flag));
  if (!stream) return -1;
  m_FileType = CheckFileType(stream.get());
  // Ownership passes with the 1: LoadFromStream releases the stream itself when it refuses it.
  if (m_FileType == CA_FILETYPE_OFD) return LoadFromStream(stream.release(), 1);
  if (m_FileType != CA_FILETYPE_PDF || !m_CreatePdfReaderFunc || !MakeDocReader()) return -2;
  // With a nonzero flag the host reader takes over the stream already open. With 0 the stream is
  // closed first, and the reader opens the path itself.
  if (flag) return m_pDocReader->LoadFromStream(this, stream.release(), 1, option);
  stream.reset();
  return m_pDocReader->LoadFromFile(this, path, option);
}

int COFD_Package::LoadFromBuffer(const unsigned char* data, unsigned int size, const char* option) {
  if (!data || !size) return -1;
  CA_ReleasePtr<ICA_StreamReader> stream(ICA_StreamReader::CreateMemoryStreamReader(data, size, false));
  if (!stream) return -1;
  m_FileType = CheckFileType(stream.get());
  if (m_FileType == CA_FILETYPE_OFD) return LoadFromStream(stream.release(), 1);
  // The stream served to detect the type; the host reader is given the caller's own data and size
  // instead.
  stream.reset();
  if (m_FileType == CA_FILETYPE_PDF && m_CreatePdfReaderFunc) {
    if (!MakeDocReader()) return -2;
    return m_pDocReader->LoadFromBuffer(this, data, size, option);
  }
  return -2;
}

int COFD_Package::LoadFromStream(ICA_StreamReader* stream, int ownStream) {
  if (!stream) return -1;
  // A stream handed over goes on return unless the package or the host reader takes it.
  CA_ReleasePtr<ICA_StreamReader> owned(ownStream ? stream : nullptr);
  if (m_FileType == CA_FILETYPE_UNKNOWN) m_FileType = CheckFileType(stream);
  if (m_FileType == CA_FILETYPE_PDF && m_CreatePdfReaderFunc) {
    if (!MakeDocReader()) return -2;
    // Let go before the call, since the host reader receives the stream together with ownStream;
    // releasing it here as well would release it twice.
    owned.release();
    return m_pDocReader->LoadFromStream(this, stream, ownStream, nullptr);
  }
  if (m_FileType != CA_FILETYPE_OFD) return -2;
  // The stream handed in may be the one already open; closing must not release it.
  if (m_pStreamReader == stream) m_pStreamReader = nullptr;
  CloseOpenedPackage();

  m_pStreamReader = stream;
  owned.release();
  m_bStreamNotOwned = ownStream ? 0 : 1;
  // Renewed for each package opened and set before OFD.xml is read, because LoadXMLDoc passes it
  // to the parser.
  m_nXMLHashSalt = CA_XMLNewHashSalt();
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
  CCA_ObjArrayTemplate<CCA_String> unreadable;
  // Unreadable parts are recorded as an error code but do not stop the load.
  if (GetUnreadableParts(unreadable) > 0) AddErrorCode(OFD_PARSE_PARTUNREADABLE);
  // Both parts must be there. The test runs before the encryption list is loaded, so the two names
  // are looked up as plain zip entries.
  if (ExistStream("/Envelope.xml") && ExistStream("/_Content.dat")) {
    m_FileType = CA_FILETYPE_ENVELOPE;
    return -6;
  }
  // Here 0 means that a list was found, so the load stops with -7 and OFD.xml stays unread. A
  // package without a list gives -1 and goes on.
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
  // GetNetLoader needs both the handle and the registration below, and the reads that follow go
  // through it, so these steps come before them.
  m_pNetHandle = handle;
  m_nXMLHashSalt = CA_XMLNewHashSalt();
  manager->AddNetLoaderHand(this, loader);
  m_bReadOnly = 1;
  // The result is not used: unlike in LoadFromStream, finding an encryption list does not park a
  // network package at -7.
  LoadEncryptListXml();
  m_DocLocs.RemoveAll();
  return ReadOFDXml(0);
}

// The limit is kept in the loader, so a call before LoadFromNetStream has no effect, and a later
// network open starts with a new loader and its own limit.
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

// Reads OFD.xml and gives m_DocLocs one slot per DocBody, which GetDocLoc fills when first asked;
// three DocBody elements make three slots. A root without a DocBody is accepted. On failure the
// package is closed, so the zip does not stay open behind a -2.
int COFD_Package::ReadOFDXml(int checkNamespace) {
  int checks = OFD_PARTCHECK_MISSING | (checkNamespace ? OFD_PARTCHECK_NAMESPACE : 0);
  m_pXMLDoc = OFD_ReadPart(this, nullptr, "/OFD.xml", checks).release();
  m_pRootNode = m_pXMLDoc ? m_pXMLDoc->GetRoot() : nullptr;
  int count = m_pRootNode ? m_pRootNode->CountElements("DocBody") : 0;
  if (!m_pRootNode || (count > 0 && !m_DocLocs.SetSize(count))) {
    ClosePackage();
    return -2;
  }
  return 0;
}

// Returns 0 when a list was found and created, and -1 when there is none, when one is already held
// or when it cannot be created.
int COFD_Package::LoadEncryptListXml() {
  if (m_pEncryptList) return -1;
  if (m_pNetHandle) {
    COFD_NetLoader* loader = GetNetLoader();
    CCA_BinaryBuf bytes;
    // The fetch tests that the part exists and has data; the bytes are dropped here, while the
    // loader caches what it fetched.
    if (!loader || !loader->LoadData("EncryptList.xml", bytes) || bytes.IsEmpty()) return -1;
  } else {
    // An entry we cannot read still makes the package an encrypted one: a
    // save copies its bytes under a sound header, which any reader then reads.
    if (!m_pZip || !m_pZip->GetEntry("EncryptList.xml")) return -1;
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
  // Tested after the host reader has been told of the document. One without pages is deleted, and
  // the caller gets null.
  if (document->GetPageCount() == 0) {
    delete document;
    return nullptr;
  }
  return document;
}

// Closes the documents, OFD.xml and the zip, but leaves the encryption list, version lists and
// network registration, which ReleaseOpenedState drops.
void COFD_Package::ClosePackage() {
  // Documents may still write their parts while they go, so the zip stays until after.
  for (int i = 0; i < m_DocumentArray.GetSize(); ++i) delete static_cast<COFD_Document*>(m_DocumentArray[i]);
  m_DocumentArray.RemoveAll();
  // Changes to OFD.xml are flushed while the tree and the zip are both still there.
  if (m_pXMLDoc && m_pXMLDoc->IsModified()) FlushToPackage();
  ReleaseContent();
}

// Each pointer is cleared once released, so a second call finds nothing left to do. The root node
// belongs to OFD.xml and goes with it.
void COFD_Package::ReleaseContent() {
  if (m_pXMLDoc) {
    m_pXMLDoc->Release();
    m_pXMLDoc = nullptr;
  }
  m_pRootNode = nullptr;
  // A zip that came from the parser goes with the parser, so its pointer is just cleared. Without
  // a parser the package releases m_pZip itself. Both go before the stream they may read from.
  if (m_pZipParser) {
    m_pZipParser->Release();
    m_pZipParser = nullptr;
    m_pZip = nullptr;
  } else if (m_pZip) {
    m_pZip->Release();
    m_pZip = nullptr;
  }
  if (m_pStreamReader) {
    // A stream the caller kept (ownStream 0) is forgotten, not released.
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
    // Cleared after closing, because documents that write parts while they go set the flag again.
    m_bModified = 0;
  }
  ReleaseOpenedState();
}

void COFD_Package::ReleaseOpenedState() {
  // The keys may be DocBody nodes already freed with OFD.xml, so they must not be dereferenced
  // here. The map owns the lists, and each list owns its versions.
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

// The list is made empty on first request and stays the package's, so callers must not delete it.
// Null means no DocBody, no open OFD.xml or no memory.
COFD_Versions* COFD_Package::GetOFDVersions(ICA_XMLNode* docBody) {
  if (!docBody || !m_pXMLDoc) return nullptr;
  COFD_Versions* versions = nullptr;
  if (m_VersionsMap.Lookup(docBody, versions)) return versions;
  return _AddVersions(docBody);
}

COFD_Versions* COFD_Package::_AddVersions(ICA_XMLNode* docBody) {
  COFD_Versions* versions = nullptr;
  // A list already there is returned, since replacing it would leak it and strand the pointers
  // handed out earlier.
  if (m_VersionsMap.Lookup(docBody, versions)) return versions;
  versions = new (std::nothrow) COFD_Versions;
  if (!versions) return nullptr;
  if (!OFD_SetAtChecked(m_VersionsMap, docBody, versions)) {
    delete versions;
    return nullptr;
  }
  return versions;
}

ICA_XMLNode* COFD_Package::GetDocument(int index) {
  if (!m_pRootNode || index < 0) return nullptr;
  return m_pRootNode->GetElement("DocBody", index);
}

// Matches the node itself, not its content. The index found is also the one for m_DocLocs.
int COFD_Package::GetDocumentIndex(ICA_XMLNode* docBody) {
  if (!m_pRootNode || !docBody) return -1;
  int count = GetDocumentCount();
  for (int i = 0; i < count; ++i)
    if (m_pRootNode->GetElement("DocBody", i) == docBody) return i;
  return -1;
}

// The reference points into m_DocLocs, so inserting or removing a document may invalidate it or
// leave it naming another document. For an unknown DocBody a shared empty string is returned,
// emptied each time in case an earlier caller wrote to it.
CCA_String& COFD_Package::GetDocLoc(ICA_XMLNode* docBody) {
  int index = GetDocumentIndex(docBody);
  if (index < 0) {
    m_EmptyDocLoc.Empty();
    return m_EmptyDocLoc;
  }
  CCA_String& location = m_DocLocs[index];
  // Resolved from DocRoot once and then kept. A slot that stays empty is tried again on the next
  // call.
  if (location.IsEmpty()) {
    if (ICA_XMLNode* docRoot = docBody->GetElement("DocRoot")) {
      CCA_String full = OFD_LocRelativeToFull("/", docRoot->GetText().c_str());
      if (!full.IsEmpty()) location = full;
    }
  }
  return location;
}

// Numbering starts at the document count: with two documents /Doc_2/Document.xml is tried first,
// and if that is taken, /Doc_3/Document.xml.
CCA_String COFD_Package::MakeLocForNextDocument() {
  int count = GetDocumentCount();
  for (int k = count;; ++k) {
    CCA_String candidate;
    candidate.Format("/Doc_%d/Document.xml", k);
    // Out of memory the text stays empty, and so would every location asked
    // for: the search would never end.
    if (candidate.IsEmpty()) return candidate;
    // A Document.xml the package holds without a DocBody naming it is taken too.
    bool taken = ExistStream(candidate.c_str());
    for (int i = count - 1; i >= 0 && !taken; --i) {
      ICA_XMLNode* docBody = GetDocument(i);
      taken = docBody && GetDocLoc(docBody) == candidate;
    }
    if (!taken) return candidate;
  }
}

// Builds a minimal Document.xml with one A4 page box (210 by 297) and an empty Pages element.
// Failure is not reported; InsertDocument learns of it by testing whether the part exists.
void COFD_Package::CreateDocForLoc(CCA_String& location) {
  ICA_XMLNode* root = nullptr;
  CA_ReleasePtr<ICA_XMLDoc> doc = OFD_NewPart("Document", &root);
  ICA_XMLNode* commonData = doc ? OFD_AppendElement(root, "CommonData") : nullptr;
  if (!commonData) return;
  COFD_CommonData common(commonData);
  CCA_GRect a4(0, 0, 210, 297);
  common.SetPageArea(OFD_PAGEBOX_PHYSICAL, a4);
  CCA_GRect written;
  // The box is read back to confirm that it was set, so that a document without a page size is not
  // written.
  if (common.GetPageBox(OFD_PAGEBOX_PHYSICAL, written) && OFD_AppendElement(root, "Pages"))
    OFD_WritePart(this, nullptr, location, doc.get());
}

// An index of -1 or the document count appends. The returned node belongs to the OFD.xml tree.
// Null means that neither the tree nor m_DocLocs was changed.
ICA_XMLNode* COFD_Package::InsertDocument(int index) {
  int count = GetDocumentCount();
  // Without a zip model (a network package) no Document.xml can be stored,
  // and the existence test below would ask the host for it instead.
  if (!m_pRootNode || !m_pZip || index < -1 || index > count) return nullptr;
  // Only the documents already there take part in choosing the location.
  CCA_String location = MakeLocForNextDocument();
  if (location.IsEmpty()) return nullptr;
  CCA_String relative = OFD_LocFullToRelative("/", location.c_str());
  CA_ReleasePtr<ICA_XMLNode> docBody(XMLFactory()->CreateXMLNode("DocBody"));
  ICA_XMLNode* docRoot = docBody ? OFD_AppendElement(docBody.get(), "DocRoot") : nullptr;
  if (docRoot) docRoot->SetText(relative.c_str());
  // The text is read back to catch a failed SetText. Room in both lists is reserved before the
  // part is stored, so that the two inserts at the end keep them in step.
  if (!docRoot || relative.IsEmpty() || docRoot->GetText().Compare(relative) != 0 ||
      !m_pRootNode->ReserveChildren(1) || !m_DocLocs.Reserve(count + 1))
    return nullptr;
  // A DocBody whose part could not be stored would name a missing part.
  CreateDocForLoc(location);
  if (!ExistStream(location.c_str())) return nullptr;

  // Before the DocBody now at the index, so that the counted DocBody
  // elements stay the first ones; at the end when there is none.
  int position = index < 0 ? count : index;
  // With three documents, index 1 finds the second DocBody and the new one goes in front of it.
  // Index -1 gives position 3, where no DocBody is found, so the child index is -1 and the node is
  // appended.
  ICA_XMLNode* next = m_pRootNode->GetElement("DocBody", position);
  m_DocLocs.InsertAt(position, location);
  m_pRootNode->InsertChild(next ? m_pRootNode->GetChildIndex(next) : -1, docBody.get());
  return docBody.release();
}

void COFD_Package::RemoveDocument(int index) {
  if (!m_pRootNode || index < 0 || index >= GetDocumentCount()) return;
  ICA_XMLNode* docBody = m_pRootNode->GetElement("DocBody", index);
  if (!docBody) return;
  CCA_String location = m_DocLocs[index];
  // The 1 lets RemoveStream take the part out of the current encryption section when it is listed
  // there, instead of looking for a plain entry.
  if (!location.IsEmpty()) RemoveStream(nullptr, location.c_str(), 1);
  m_pRootNode->RemoveChild(docBody);
  // Later locations move down with their DocBody elements: after removing index 0, the former
  // index 1 is 0 in both.
  m_DocLocs.RemoveAt(index);
}

void COFD_Package::RemoveDocument(ICA_XMLNode* docBody) {
  if (!docBody) return;
  int index = GetDocumentIndex(docBody);
  if (index >= 0) RemoveDocument(index);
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

// A list already held is returned unchanged. An empty list encrypts nothing yet, as IsEncryptLoc
// asks for at least one section.
COFD_EncryptList* COFD_Package::CreateEncryptList() {
  if (!m_pEncryptList) m_pEncryptList = COFD_EncryptList::Create(this);
  return m_pEncryptList;
}

// Without the list, parts are read, written and looked up as plain ones again.
void COFD_Package::DestoryEncryptList() {
  delete m_pEncryptList;
  m_pEncryptList = nullptr;
}
