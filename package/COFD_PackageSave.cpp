/*
 * Builds new packages and writes packages out as zip archives. Changes gather in the OFD.xml
 * document and the encryption list; a flush moves them into the zip model, and a zip creator then
 * writes that model to a stream. A package made with its own output is finished through the
 * creator it was given, while a package read from a file is written to a replacement file. After a
 * replacement, or after SaveAs, the package is reopened from the result, so its reader and zip
 * model match what is on disk.
 */
#include "ofdkit/package/COFD_Package.h"

#include <cstdio>

#include "base/util/CA_FileInternal.h"
#include "ofdkit/base/CA_Util.h"
#include "ofdkit/base/CCA_StringConverter.h"
#include "ofdkit/base/ICA_StreamReader.h"
#include "ofdkit/base/ICA_StreamWriter.h"
#include "ofdkit/base/ICA_XMLDoc.h"
#include "ofdkit/security/COFD_EncryptList.h"
#include "package/COFD_SaveFile.h"
#include "package/OFD_PackageInternal.h"
#include "package/OFD_PartIO.h"
#include "base/core/CA_ReleasePtr.h"

namespace {

// Packages larger than this are written straight to a file; smaller ones are
// assembled in memory first.
const uint64_t kSaveThroughFileSize = 0x10000000;
const size_t kSaveMemoryWriterSize = 0x400000;

// Does nothing while no log function is set. Callers that build longer texts test m_LogFunc first,
// to spare the string work.
void Log(const char* text) {
  if (COFD_Package::m_LogFunc) COFD_Package::m_LogFunc(text);
}

CCA_String LogPath(const CCA_WString& path) { return CCA_StringConverter::unicode_to_local(path.c_str()); }

// Whether two paths are spellings of one name of a file. Another hard link
// is another name: saving to it must write there, not over the first.
bool IsSamePath(const wchar_t* a, const wchar_t* b) {
  // A path that cannot be converted comes back empty and counts as different, so two failed
  // conversions do not match each other.
  CCA_String first = CA_PathToNative(a);
  CCA_String second = CA_PathToNative(b);
  return !first.IsEmpty() && !second.IsEmpty() && CA_IsSamePath(first.c_str(), second.c_str());
}

void RemoveIfEmpty(ICA_XMLNode* parent, const char* name) {
  ICA_XMLNode* child = parent->GetElement(name);
  if (child && child->GetTextW().IsEmpty()) parent->RemoveChild(child);
}

}  // namespace

// The writer stays the caller's: m_bOwnsWriter is 0, so SaveAs drops the pointer without releasing
// it. The members are set only once the creator exists; when that fails the package stays without
// content.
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
      // The last four characters give way to the new extension: for "a.pdf" the length is 5,
      // Left(1) keeps "a", and the name becomes "a.ofd".
      m_wsFilePath = trimmed.Left(trimmed.GetLength() - 4) + L".ofd";
    } else {
      m_wsFilePath = trimmed;
      CA_ReleasePtr<ICA_StreamWriter> writer(ICA_StreamWriter::CreateFileStreamWriter(path, 0));
      ICA_ZipCreator* creator = writer ? ZipFactory()->CreateZipCreator(writer.get()) : nullptr;
      if (!creator) return;
      // The writer is handed over only after the creator was made; on the early return above, the
      // holder still releases it.
      m_pStreamWriter = writer.release();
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
  ICA_XMLNode* root = nullptr;
  CA_ReleasePtr<ICA_XMLDoc> doc = OFD_NewPart("OFD", &root);
  if (!m_pZip || !doc) {
    ReleaseContent();
    return;
  }
  // The document owns its root element, so m_pRootNode is a borrowed pointer that is valid only as
  // long as m_pXMLDoc.
  m_pXMLDoc = doc.release();
  m_pRootNode = root;
  root->SetAttrValue("DocType", "OFD");
  root->SetAttrValue("Version", "1.0");
  OFD_WritePart(this, nullptr, "/OFD.xml", m_pXMLDoc);
}

// Drops optional elements without content. FlushToPackage calls it just before serialising, so the
// empty elements are not written to OFD.xml.
void COFD_Package::TidyDocInfo() {
  ICA_XMLNode* docBody = m_pRootNode ? m_pRootNode->GetElement("DocBody") : nullptr;
  ICA_XMLNode* docInfo = docBody ? docBody->GetElement("DocInfo") : nullptr;
  if (!docInfo) return;
  static const char* const kTextChildren[] = {"Title",        "Author",  "Subject",  "Abstract",
                                              "CreationDate", "ModDate", "DocUsage", "Cover"};
  for (const char* name : kTextChildren) RemoveIfEmpty(docInfo, name);
  // Keywords is a container, so it is judged by its Keyword children and not by its own text.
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
    OFD_WritePart(this, nullptr, "/OFD.xml", m_pXMLDoc);
  }
  if (m_pEncryptList && m_pEncryptList->IsModified()) m_pEncryptList->FlushToPackage();
}

// Three marks count: the OFD.xml document's, the encryption list's and the package's own flag. The
// first two show changes not yet in the zip model, the last one changes not yet saved.
int COFD_Package::IsModified() {
  if (m_pXMLDoc && m_pXMLDoc->IsModified()) return 1;
  if (m_pEncryptList && m_pEncryptList->IsModified()) return 1;
  return m_bModified;
}

// Sets the package flag and the mark of OFD.xml. The encryption list keeps its own mark, which
// IsModified still reports.
void COFD_Package::SetModified(int modified) {
  m_bModified = modified;
  if (m_pXMLDoc) m_pXMLDoc->SetModified(modified);
}

// Adds up the data streams held by the entries; an entry without one counts as nothing. Save
// compares the sum with its threshold next to the size of the source stream.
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
  // FlushToPackage above already covers the list when OFD.xml changed; this handles the case where
  // only the list did.
  if (m_pEncryptList && m_pEncryptList->IsModified()) m_pEncryptList->FlushToPackage();
  // The creator lives for this call only, and the writer stays with the caller. WriteZip is also
  // given the current source stream, which therefore has to stay open until the writing is done.
  CA_ReleasePtr<ICA_ZipCreator> creator(ZipFactory()->CreateZipCreator(writer));
  if (!creator) return 0;
  // Without its central directory the output is no zip.
  return creator->WriteZip(m_pZip, m_pStreamReader, 0, 0) && creator->Finish() ? 1 : 0;
}

int COFD_Package::SaveToFile(const char* path) {
  if (!path || !*path) return 0;
  // On each early return the destructor deletes the temporary file, so the target keeps its old
  // content.
  COFD_SaveFile output;
  if (!output.Open(path) || !SaveToStream(output.GetWriter())) return 0;
  return output.Commit() ? 1 : 0;
}

// Clears the package flag on success; the narrow overload it calls leaves the flag alone.
int COFD_Package::SaveToFile(const wchar_t* path) {
  if (!path || !*path) return 0;
  CCA_String native = CA_PathToNative(path);
  int result = native.IsEmpty() ? 0 : SaveToFile(native.c_str());
  if (result) m_bModified = 0;
  return result;
}

// Needs m_pZipCreator, which Save checks before calling.
int COFD_Package::WriteNewPackage() {
  // Later changes to OFD.xml belong in the output as much as the parts do.
  if ((m_pXMLDoc && m_pXMLDoc->IsModified()) || (m_pEncryptList && m_pEncryptList->IsModified())) FlushToPackage();
  // The output is written once: its central directory is out, and parts
  // written at once have given their data up. Nothing changed since: done.
  if (m_bNewOutputCurrent) return 1;
  if (!m_pZipCreator->WriteZip(m_pZip, m_pStreamReader, 0, 0) || !m_pZipCreator->Finish()) return 0;
  // Set only after both steps succeeded, so a failed attempt is not taken for a finished output.
  m_bNewOutputCurrent = 1;
  return 1;
}

// Opens and parses the new file in local holders first, so a failure returns 0 with the members
// unchanged. The path for the log is separate because SaveAs still carries the old name at this
// point.
int COFD_Package::ReopenFrom(const CCA_WString& path, const CCA_WString& logPath) {
  CA_ReleasePtr<ICA_StreamReader> stream(ICA_StreamReader::CreateFileStreamReader(path.c_str(), 0));
  if (!stream) return 0;
  CA_ReleasePtr<ICA_ZipParser> parser(ZipFactory()->CreateZipParser());
  if (!parser || parser->Parse(stream.get()) != 0 || !parser->GetZip()) return 0;
  // A zip that came from a parser belongs to that parser and goes with it; only a zip made without
  // a parser is released directly.
  if (m_pZipParser)
    m_pZipParser->Release();
  else if (m_pZip)
    m_pZip->Release();
  // A borrowed stream is left to its owner. The new one is always owned, hence the flag reset
  // below.
  if (m_pStreamReader && !m_bStreamNotOwned) m_pStreamReader->Release();
  m_pStreamReader = stream.release();
  m_bStreamNotOwned = 0;
  m_pZipParser = parser.release();
  m_pZip = m_pZipParser->GetZip();
  if (m_LogFunc) {
    CCA_String text("COFD_Package::Save()-Reload package:: m_pStreamReader m_wsFilePath=");
    text += LogPath(logPath);
    text.AppendFormat(",m_pStreamReadersize=%lu", (unsigned long)m_pStreamReader->GetSize());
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
  // A package with its own output is completed in place, without a temporary file or a reopening.
  if (m_pZipCreator) return WriteNewPackage();
  if (!m_pZip) return 0;
  CCA_String target = CA_PathToNative(m_wsFilePath.c_str());
  if (target.IsEmpty()) return 0;

  COFD_SaveFile output;
  // Each size is compared by itself, not their sum: a 200 MiB source with 100 MiB of held data
  // still goes through memory, since neither exceeds 256 MiB.
  bool large = (m_pStreamReader && (uint64_t)m_pStreamReader->GetSize() > kSaveThroughFileSize) ||
               _GetZipSize() > kSaveThroughFileSize;
  // When the temporary file cannot be made, the zip is assembled in memory and Open is tried once
  // more afterwards.
  bool throughFile = large && output.Open(target.c_str());
  if (large && !throughFile) std::printf("Create temp file(%s) failed!\n", output.GetTempPath().c_str());
  CA_ReleasePtr<ICA_StreamWriter> memory;
  if (!throughFile) {
    memory.reset(ICA_StreamWriter::CreateMemoryStreamWriter(kSaveMemoryWriterSize));
    if (!memory) return 0;
  }

  Log("COFD_Package::Save() before SaveToStrem");
  if (!SaveToStream(throughFile ? output.GetWriter() : memory.get())) return 0;
  Log("COFD_Package::Save() after SaveToStrem");

  if (throughFile) {
    if (!output.Commit()) return 0;
    if (m_LogFunc) {
      CCA_String text("COFD_Package::Save()-CopyFile::tmpFile =");
      text += output.GetTempPath() + ",m_wsFilePath=" + LogPath(m_wsFilePath);
      Log(text.c_str());
    }
  } else {
    // The temporary file is created only now, when the zip in memory is complete.
    if (!output.Open(target.c_str())) return 0;
    int64_t size = memory->GetSize();
    if (m_LogFunc) {
      CCA_String text("COFD_Package::Save()-WriteZip::pFileStreamWriter m_wsFilePath =");
      text += LogPath(m_wsFilePath);
      text.AppendFormat(",pStreamWriter size=%lu", (unsigned long)size);
      Log(text.c_str());
    }
    if (!output.GetWriter()->WriteBlock(memory->GetBuffer(), (size_t)size) || !output.Commit()) return 0;
  }

  // The old reader belongs to the content just replaced, so the package has to move to the new
  // file. If that fails, the result is 0 with the new file already in place and m_bModified
  // unchanged.
  if (!ReopenFrom(m_wsFilePath, m_wsFilePath)) return 0;
  m_bModified = 0;
  Log("COFD_Package::Save() end");
  return 1;
}

int COFD_Package::SaveAs(const wchar_t* path) {
  if (!path || !*path) return 0;
  if (m_wsFilePath == path || (!m_wsFilePath.IsEmpty() && IsSamePath(path, m_wsFilePath.c_str()))) return Save();
  if (m_pZipCreator) {
    if (!Save()) return 0;
    int copied = 0;
    // A writer that exposes a buffer is written out from memory; for one without a buffer, the
    // file it wrote is copied by path.
    if (const uint8_t* buffer = m_pStreamWriter->GetBuffer()) {
      CCA_String native = CA_PathToNative(path);
      COFD_SaveFile output;
      copied = !native.IsEmpty() && output.Open(native.c_str()) &&
               output.GetWriter()->WriteBlock(buffer, (size_t)m_pStreamWriter->GetSize()) && output.Commit();
    } else {
      copied = CA_CopyFile(m_pStreamWriter->GetFilePath().c_str(), path) ? 1 : 0;
    }
    if (!copied) return 0;
    // From here on the package has no output of its own, so later saves take the replacement route
    // in Save.
    if (m_bOwnsWriter) m_pStreamWriter->Release();
    m_pStreamWriter = nullptr;
    m_pZipCreator->Release();
    m_pZipCreator = nullptr;
    m_bNewOutputCurrent = 0;
  } else if (!SaveToFile(path)) {
    return 0;
  }
  // The new name is taken over only after the reopening succeeded. The parser set here also lets a
  // PDF-backed package pass the early return in Save from now on.
  if (!ReopenFrom(CCA_WString(path), m_wsFilePath)) return 0;
  m_bModified = 0;
  m_wsFilePath = path;
  return 1;
}

int COFD_Package::SaveToPDF() { return m_DocumentArray.GetSize() > 0 ? 1 : 0; }
