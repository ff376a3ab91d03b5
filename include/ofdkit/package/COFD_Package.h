#ifndef OFDKIT_PACKAGE_COFD_PACKAGE_H
#define OFDKIT_PACKAGE_COFD_PACKAGE_H

#include <cstdint>

#include "ofdkit/base/CCA_Object.h"
#include "ofdkit/base/CCA_String.h"
#include "ofdkit/base/CCA_ZipFactory.h"
#include "ofdkit/foundation/CCA_ArrayTemplate.h"
#include "ofdkit/foundation/CCA_Map.h"

class COFD_Document;
class COFD_Encrypt;
class COFD_EncryptList;
class COFD_GetOECPlugin;
class COFD_NetLoader;
class COFD_Versions;
class ICA_StreamReader;
class ICA_StreamWriter;
class ICA_XMLDoc;
class ICA_XMLNode;
class IOFD_DocReader;

// Parse-error bits accumulated by a package (COFD_Package::AddErrorCode).
enum OFD_PARSE_CODE {
  // A part's root element is not in the OFD namespace or its prefix is not "ofd".
  OFD_PARSE_NAMESPACE = 0x1,
  // A boolean attribute text is not exactly "true", "false", "1" or "0".
  OFD_PARSE_BOOLEAN = 0x4,
  // A part is missing or cannot be parsed, or is not read because a list
  // entry names it as a kind of part it is not (OFD.xml or Document.xml as a
  // resource file, a signature list as a signature) or names again a part that
  // only one entry may own (a signature, version, annotation, tag or
  // attachment file).
  OFD_PARSE_PARTMISSING = 0x80,
  // Set at opening: the zip holds entries whose data the package cannot read
  // (COFD_Package::GetUnreadableParts lists them).
  OFD_PARSE_PARTUNREADABLE = 0x100,
};

// Kind of input found when a package is opened.
enum CA_FileType {
  CA_FILETYPE_UNKNOWN = 0,
  CA_FILETYPE_OFD = 1,
  // A package holding "/Envelope.xml" and "/_Content.dat".
  CA_FILETYPE_ENVELOPE = 2,
  CA_FILETYPE_PDF = 3,
};

// Host hooks, process-wide, null until set.
typedef IOFD_DocReader* (*OFD_CreatePdfReaderFunc)();
// Loads one part of a network package: nonzero with a CA_AllocMemory buffer means success.
typedef int (*OFD_NetSyncLoadFunc)(const void* handle, const char* location, unsigned char*& data,
                                   unsigned int& size);
typedef int (*OFD_OECDecryptFunc)(const void* context, unsigned char* data, int size, unsigned char*& out,
                                  int& outSize);
typedef void (*OFD_LogFunc)(const char* text);

// An OFD package: file-type detection, opening (from files, memory, streams or
// a host-served network source), the part streams by location ("Runtime/"
// parts in memory, encryption sections through the host's plug-in), the
// DocBody list, new packages, saving and the parse-error bits.
class OFDKIT_API COFD_Package : public CCA_Object {
public:
  COFD_Package();
  ~COFD_Package();
  // Copies would share and release the same zip, streams and lists twice.
  COFD_Package(const COFD_Package&) = delete;
  COFD_Package& operator=(const COFD_Package&) = delete;

  static CA_FileType CheckFileType(ICA_StreamReader* stream);
  static CA_FileType CheckFileType(const char* path, int option);
  static CA_FileType CheckFileType(const wchar_t* path, int option);

  static void SetCreatePdfReaderFunc(OFD_CreatePdfReaderFunc func) { m_CreatePdfReaderFunc = func; }
  static void SetNetSyncLoadFunc(OFD_NetSyncLoadFunc func) { m_NetSyncLoadFunc = func; }
  static void SetOECDecryptFunc(OFD_OECDecryptFunc func) { m_OECDecryptFunc = func; }
  static void SetQVLog(OFD_LogFunc func) { m_LogFunc = func; }

  // Opening: 0 opened; -1 no input; -2 not an OFD package or no readable
  // OFD.xml; -6 encrypted envelope; -7 encryption list loaded: attach the
  // plug-in to the current section and call LoadEncryptStream. PDF input
  // gives the host reader's result.
  int LoadFromFile(const char* path, const char* option, int flag);
  int LoadFromFile(const wchar_t* path, const char* option, int flag);
  // The bytes are not copied and must outlive the package's use of them.
  int LoadFromBuffer(const unsigned char* data, unsigned int size, const char* option);
  // ownStream nonzero: the package releases the stream.
  int LoadFromStream(ICA_StreamReader* stream, int ownStream);
  int LoadEncryptStream();
  // Opens a package whose parts the host serves through m_NetSyncLoadFunc,
  // read-only: 0 opened, -1 null handle, -2 no readable OFD.xml. Whatever was
  // open before is closed first.
  int LoadFromNetStream(const void* handle);
  // The network cache's byte limit (0: none); nothing without a network loader.
  void SetNetMaxCacheSize(unsigned int size);
  // Bytes the network cache holds; 0 without a network loader.
  uint64_t GetNetActualCacheSize();

  // A new document for the index-th DocBody, owned by the caller; null when it
  // cannot be loaded or has no pages.
  COFD_Document* LoadDocument(int index, int version);
  void ClosePackage();

  // Part streams. Locations are absolute ("/Doc_0/Document.xml"); leading ".",
  // "/", "\" and blanks are skipped before a lookup.
  ICA_StreamReader* LoadRawStream(COFD_Document* document, const char* location, int decrypt);
  ICA_XMLDoc* LoadXMLDoc(COFD_Document* document, const char* location, int option);
  // The location written with a leading "/", or empty when nothing was written.
  // The reader is not taken over.
  CCA_String SetRawStream(COFD_Document* document, const char* location, ICA_StreamReader* data, int flushNow,
                          int dataOption, int versioned, CA_ZIPCompressMethod method);
  int ExistStream(const char* location);
  int ContainsDir(const char* directory);
  // Appends "/" + name for every entry whose name begins with the directory.
  void RetrieveAllLocationsForDir(const char* directory, CCA_ObjArrayTemplate<CCA_String>& out);
  void RemoveStream(COFD_Document* document, const char* location, int encryptedToo);
  // RemoveStream of each location, the plain parts in one pass over the zip.
  void RemoveStreams(COFD_Document* document, const CCA_ObjArrayTemplate<CCA_String>& locations, int encryptedToo);
  // Appends the location ("/" + entry name) of every zip entry whose data
  // this package cannot read, and returns their count: entries encrypted by
  // the zip itself, in an unknown method, with sizes no honest entry has,
  // behind a local header that disagrees with the central directory, or
  // whose bytes are missing from the file. Saving copies them as they are,
  // all but the last kind: while the package holds an entry whose bytes are
  // missing, every save returns 0 and writes nothing, until the host removes
  // the part (RemoveStream) or writes it anew (SetRawStream). With
  // missingOnly nonzero only that kind is listed.
  int GetUnreadableParts(CCA_ObjArrayTemplate<CCA_String>& locations, int missingOnly = 0) const;

  void AddErrorCode(OFD_PARSE_CODE code) { m_nErrorCode |= code; }
  int GetErrorCode() const { return m_nErrorCode; }

  // The DocBody list of OFD.xml. Document locations are full locations of
  // the documents' Document.xml.
  ICA_XMLNode* GetDocument(int index);
  // Index among the counted DocBody elements, or -1.
  int GetDocumentIndex(ICA_XMLNode* docBody);
  // The cached location of the DocBody's Document.xml, read from its DocRoot
  // when empty; an element that is not a counted DocBody gives an empty one.
  CCA_String& GetDocLoc(ICA_XMLNode* docBody);
  // A new DocBody at the index (-1 appends) with a new Document.xml of an A4
  // page area and no pages; null for an index outside -1 .. count.
  ICA_XMLNode* InsertDocument(int index);
  ICA_XMLNode* AddDocument() { return InsertDocument(-1); }
  // Removes the DocBody, and its Document.xml when its location is known.
  void RemoveDocument(int index);
  void RemoveDocument(ICA_XMLNode* docBody);

  // An empty package (OFD.xml only) written through the writer, which stays
  // the caller's, or to the path; a path ending in "pdf"/"PDF" names the
  // host's PDF file: it is only remembered (GetPDFFilePath), never opened,
  // and the file path becomes the same name with ".ofd".
  void CreateNewPackage(ICA_StreamWriter* writer);
  void CreateNewPackage(const wchar_t* path);

  // Attributes of the OFD.xml root; empty when absent.
  CCA_WString GetVersion();
  void SetVersion(const wchar_t* version);
  CCA_WString GetDocType();
  void SetDocType(const wchar_t* docType);

  // The package-owned version list of a DocBody, made on first request.
  COFD_Versions* GetOFDVersions(ICA_XMLNode* docBody);

  COFD_EncryptList* CreateEncryptList();
  COFD_EncryptList* GetEncryptList() const { return m_pEncryptList; }
  void DestoryEncryptList();

  // Writes a modified OFD.xml (its first DocInfo tidied) and encryption list
  // into the zip model.
  void FlushToPackage();
  int IsModified();
  void SetModified(int modified);
  // The whole zip to the writer; 1 when it was written completely.
  int SaveToStream(ICA_StreamWriter* writer);
  // The whole zip to another file, which is replaced only by a complete copy.
  // The wide form clears the modified flag when it succeeded.
  int SaveToFile(const char* path);
  int SaveToFile(const wchar_t* path);
  // Rewrites the package's own file and reopens it; 1 saved, 0 refused or
  // failed (the file and the open package are then as they were). A new
  // package writes its output once; a PDF-backed one writes nothing. Saves
  // of an opened package fail while it holds parts whose bytes are missing
  // (GetUnreadableParts), and when its file was rewritten by someone else
  // since it was opened: nothing is written over what they wrote.
  int Save();
  // Saves to the path and continues from there; the package's own file under
  // another spelling ("." or ".." segments, symbolic links) is saved in
  // place, while another hard link of it is a file like any other.
  int SaveAs(const wchar_t* path);
  // 1 when documents were put into the document array; nothing is written.
  int SaveToPDF();

  CCA_WString GetFilePath() const { return m_wsFilePath; }
  void SetFilePath(CCA_WString path) { m_wsFilePath = path; }
  CCA_WString GetPDFFilePath() const { return m_wsPDFFilePath; }
  CA_FileType GetFileType() const { return m_FileType; }
  int IsReadOnly() const { return m_bReadOnly; }
  void SetReadOnly(int readOnly) { m_bReadOnly = readOnly; }
  void SetZQTarnel(int flag) { m_bZQTarnel = flag; }
  IOFD_DocReader* GetDocReader() const { return m_pDocReader; }
  // COFD_Document pointers put here by the host; ClosePackage deletes them.
  CCA_ArrayTemplate<void*>& GetDocumentArray() { return m_DocumentArray; }
  int GetDocumentCount() const { return m_DocLocs.GetSize(); }
  ICA_XMLDoc* GetXMLDoc() const { return m_pXMLDoc; }
  ICA_Zip* GetZip() const { return m_pZip; }
  ICA_ZipParser* GetZipParser() const { return m_pZipParser; }
  CCA_ObjMapObj<CCA_String, CCA_String>& GetEncryptMap() { return m_EncryptMap; }
  void SetGetOECPlugin(COFD_GetOECPlugin* factory) { m_pGetOECPlugin = factory; }
  int IsValidPeriod() const { return m_bValidPeriod; }
  // 1 for a package opened with LoadFromNetStream.
  int IsNetPackage() const { return m_pNetHandle != nullptr; }

  static OFD_CreatePdfReaderFunc m_CreatePdfReaderFunc;
  static OFD_NetSyncLoadFunc m_NetSyncLoadFunc;
  static OFD_OECDecryptFunc m_OECDecryptFunc;
  static OFD_LogFunc m_LogFunc;

protected:
  // 0 when "/EncryptList.xml" was found and the list made now, else -1.
  int LoadEncryptListXml();
  COFD_Versions* _AddVersions(ICA_XMLNode* docBody);
  CCA_String MakeLocForNextDocument();
  void CreateDocForLoc(CCA_String& location);
  // Bytes of new entry data the zip model holds (compressed form).
  uint64_t _GetZipSize();

private:
  int ReadOFDXml(int checkNamespace);
  int MakeDocReader();
  void ReleaseContent();
  void ReleaseOpenedState();
  // Closes what is open before another package is opened or made.
  void CloseOpenedPackage();
  COFD_Encrypt* GetCurrentEncrypt() const;
  COFD_NetLoader* GetNetLoader() const;
  void ResetForNewPackage();
  // The empty zip model and OFD.xml of a new package.
  void CreateNewContent();
  void TidyDocInfo();
  int WriteNewPackage();
  // Opens the written file as the new source; the old one goes only then.
  int ReopenFrom(const CCA_WString& path, const CCA_WString& logPath);

  int IsRuntimLoc(const char* normalised) const;
  int IsEncryptLoc(const char* location) const;
  ICA_Zip* GetZipRuntime();
  ICA_StreamReader* LoadRawStreamRuntime(const char* location);
  ICA_StreamReader* LoadRawStreamNet(const char* location);
  CCA_String SetRawStreamRuntime(const char* location, ICA_StreamReader* data);
  int SetRawStreamEncrypt(const char* location, ICA_StreamReader* data);
  int ExistStreamRuntime(const char* location);
  int ExistStreamEncrypt(const char* location);
  // A part outside "Runtime/" and the sections: in the zip model, or through the network loader.
  int ExistStreamPlain(const char* location);
  int ContainsDirRuntime(const char* directory);
  int ContainsDirEncrypt(const char* directory);
  void RetrieveAllLocationsForDirRuntime(const char* directory, CCA_ObjArrayTemplate<CCA_String>& out);
  void RemoveStreamRuntime(const char* location);
  int RemoveStreamEncrypt(const char* location);

  ICA_XMLNode* m_pRootNode;
  int m_bStreamNotOwned;
  ICA_StreamReader* m_pStreamReader;
  ICA_ZipParser* m_pZipParser;
  CCA_WString m_wsFilePath;
  CCA_WString m_wsPDFFilePath;
  ICA_StreamWriter* m_pStreamWriter;
  int m_bOwnsWriter;
  ICA_ZipCreator* m_pZipCreator;
  ICA_Zip* m_pZip;
  ICA_XMLDoc* m_pXMLDoc;
  CCA_ObjArrayTemplate<CCA_String> m_DocLocs;
  int m_bModified;
  CCA_ArrayTemplate<void*> m_DocumentArray;
  CA_FileType m_FileType;
  int m_bReadOnly;
  int m_bZQTarnel;
  // Non-null only for a package opened from the network; selects network reads.
  const void* m_pNetHandle;
  IOFD_DocReader* m_pDocReader;
  COFD_GetOECPlugin* m_pGetOECPlugin;
  int m_bValidPeriod;
  CCA_ObjMapObj<CCA_String, CCA_String> m_EncryptMap;
  int m_nErrorCode;
  CCA_Map<ICA_XMLNode*, COFD_Versions*> m_VersionsMap;
  COFD_EncryptList* m_pEncryptList;
  ICA_Zip* m_pZipRuntime;
  // What GetDocLoc hands out for an element that is not a counted DocBody.
  CCA_String m_EmptyDocLoc;
  // 1 when a new package's output is complete and nothing changed since.
  int m_bNewOutputCurrent;
  // Seeds the XML parser's name hashing for this package's parts: random,
  // drawn at each open; 0 lets each parse draw its own.
  unsigned long m_nXMLHashSalt;
};

#endif
