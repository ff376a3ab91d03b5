#include "ofdkit/document/COFD_Attachments.h"

#include <cstdint>
#include <memory>

#include "base/core/CA_ReleasePtr.h"
#include "document/OFD_PartClaims.h"
#include "document/OFD_PartSafety.h"
#include "foundation/OFD_XMLHelpers.h"
#include "ofdkit/base/CCA_Context.h"
#include "ofdkit/base/CCA_StringConverter.h"
#include "ofdkit/base/CCA_XMLFactory.h"
#include "ofdkit/base/ICA_StreamReader.h"
#include "ofdkit/base/ICA_XMLDoc.h"
#include "ofdkit/document/COFD_Document.h"
#include "ofdkit/foundation/OFD_LocationText.h"
#include "ofdkit/package/COFD_Package.h"
#include "package/OFD_PartIO.h"

namespace {

// Numbered names stop here; a folder holding them all takes no more files.
const int kMaxNumberedName = 999999;

}  // namespace

COFD_Attachment::COFD_Attachment(ICA_XMLNode* element) : m_pElement(element) {}

unsigned int COFD_Attachment::GetID() const {
  if (!m_pElement) return 0;
  return OFD_GetIDAttr(m_pElement, "ID");
}

CCA_WString COFD_Attachment::GetName() const {
  if (!m_pElement) return CCA_WString();
  CCA_WString name = m_pElement->GetAttrValueW("Name");
  if (!name.IsEmpty()) return name;
  CCA_String location = GetFileLoc();
  for (const char* prefix : {"Attachments/", "Attachs/"}) {
    CCA_String start(prefix);
    if (location.Left(start.GetLength()) == start)
      return CCA_StringConverter::local_to_unicode(location.Mid(start.GetLength()));
  }
  return CCA_WString();
}

void COFD_Attachment::SetName(const wchar_t* name) {
  if (m_pElement) m_pElement->SetAttrValueW("Name", name ? name : L"");
}

CCA_WString COFD_Attachment::GetFormat() const {
  if (!m_pElement) return CCA_WString();
  CCA_WString format = m_pElement->GetAttrValueW("Format");
  if (!format.IsEmpty()) return format;
  CCA_String location = GetFileLoc();
  int dot = location.ReverseFind('.');
  return dot < 0 ? CCA_WString() : CCA_StringConverter::local_to_unicode(location.Mid(dot + 1));
}

void COFD_Attachment::SetFormat(const wchar_t* format) {
  if (m_pElement) m_pElement->SetAttrValueW("Format", format ? format : L"");
}

CCA_String COFD_Attachment::GetDate() const {
  if (!m_pElement) return CCA_String();
  CCA_String date = m_pElement->GetAttrValue("CreationDate");
  return date.IsEmpty() ? m_pElement->GetAttrValue("Date") : date;
}

void COFD_Attachment::SetDate(const char* date) {
  if (m_pElement) m_pElement->SetAttrValue("CreationDate", date ? date : "");
}

CCA_String COFD_Attachment::GetModDate() const {
  return m_pElement ? m_pElement->GetAttrValue("ModDate") : CCA_String();
}

void COFD_Attachment::SetModDate(const char* date) {
  if (m_pElement) m_pElement->SetAttrValue("ModDate", date ? date : "");
}

float COFD_Attachment::GetSize() const { return m_pElement ? m_pElement->GetAttrFloat("Size", 0) : 0; }

void COFD_Attachment::SetSize(float size) {
  if (m_pElement) m_pElement->SetAttrFloat("Size", size);
}

int COFD_Attachment::GetVisible() const { return !m_pElement || m_pElement->GetAttrBoolean("Visible", true) ? 1 : 0; }

void COFD_Attachment::SetVisible(int visible) {
  if (m_pElement) m_pElement->SetAttrBoolean("Visible", visible != 0);
}

CCA_WString COFD_Attachment::GetUsage() const {
  CCA_WString usage = m_pElement ? m_pElement->GetAttrValueW("Usage") : CCA_WString();
  return usage.IsEmpty() ? CCA_WString(L"none") : usage;
}

void COFD_Attachment::SetUsage(const wchar_t* usage) {
  if (!m_pElement || !usage || CCA_WString(usage).EqualNoCase(L"none")) return;
  m_pElement->SetAttrValueW("Usage", usage);
}

CCA_String COFD_Attachment::GetFileLoc() const {
  ICA_XMLNode* file = m_pElement ? m_pElement->GetElement("FileLoc") : nullptr;
  return file ? file->GetText() : CCA_String();
}

void COFD_Attachment::SetFileLoc(COFD_Document* document, const char* location) {
  if (!m_pElement) return;
  ICA_XMLNode* file = OFD_FindOrAppendElement(m_pElement, "FileLoc");
  if (!file) return;
  COFD_Attachments* list = document ? document->GetAttachments() : nullptr;
  if (list && location) file->SetText(OFD_LocFullToRelative(OFD_GetFileDir(list->GetFileLoc()), location));
}

int COFD_Attachment::SetFile(COFD_Document* document, const char* name, const char* extension, ICA_StreamReader* reader,
                             int dataOption) {
  COFD_Package* package = document ? document->GetPackage() : nullptr;
  // Each of the caller's names stays one file name in Attachs/, and so does
  // the two joined by the dot.
  CCA_String stem, suffix;
  if (!package || !reader || !OFD_OneFileName(name, stem) || !OFD_OneFileName(extension, suffix)) return 0;
  CCA_String joined = stem + "." + suffix;
  if (joined == "." || joined == "..") return 0;
  CCA_String directory = document->GetDocDir();
  CCA_String location;
  location.Format("%s/Attachs/%s.%s", directory.c_str(), stem.c_str(), suffix.c_str());
  for (int counter = 1; package->ExistStream(location); ++counter) {
    if (counter > kMaxNumberedName) return 0;
    location.Format("%s/Attachs/%s%06d.%s", directory.c_str(), stem.c_str(), counter, suffix.c_str());
  }
  CCA_String stored = package->SetRawStream(document, location, reader, 0, dataOption, 0, CA_ZIP_DEFLATE);
  if (stored.IsEmpty()) return 0;
  document->AddRevisionLoc(stored);
  SetFileLoc(document, stored);
  return 1;
}

COFD_Attachments::COFD_Attachments(COFD_Document* document, ICA_XMLNode* reference)
    : m_pRoot(nullptr), m_bLoaded(0), m_pDocument(document), m_pReference(reference), m_pXMLDoc(nullptr) {}

COFD_Attachments::~COFD_Attachments() {
  for (int i = 0; i < m_Attachments.GetSize(); ++i) delete m_Attachments[i];
  if (m_pXMLDoc) m_pXMLDoc->Release();
}

int COFD_Attachments::Load() {
  if (!m_pDocument || !m_pReference) return 0;
  if (m_bLoaded) return 1;
  CCA_MutexLock lock(m_Attachments);
  m_FileLoc = OFD_LocRelativeToFull(m_pDocument->GetDocDir(), m_pReference->GetText());
  COFD_Package* package = m_pDocument->GetPackage();
  if (!OFD_PartClaims::Claim(m_pDocument, m_FileLoc, OFD_PARTKIND_ATTACHMENTS)) {
    if (package) package->AddErrorCode(OFD_PARSE_PARTMISSING);
    return 0;
  }
  CA_ReleasePtr<ICA_XMLDoc> doc =
      OFD_ReadPart(package, m_pDocument, m_FileLoc, OFD_PARTCHECK_MISSING | OFD_PARTCHECK_NAMESPACE);
  if (!doc) return 0;
  m_pXMLDoc = doc.release();
  m_pRoot = m_pXMLDoc->GetRoot();
  // Each attachment owns its file, which RemoveAttachment deletes: an entry
  // naming a file that an earlier entry named, the attachments part or a part
  // of another kind is left out with bit 128, and the part keeps its element.
  OFD_PartClaims files(m_pDocument, OFD_PARTKIND_ATTACHMENT);
  CCA_String partDir = OFD_GetFileDir(m_FileLoc);
  // One pass over the children keeps loading linear in the number of entries.
  const int count = m_pRoot->CountChildren();
  for (int i = 0; i < count; ++i) {
    ICA_XMLNode* child = m_pRoot->GetChild(i);
    if (!child || child->GetTag() != "Attachment") continue;
    CCA_String file = COFD_Attachment(child).GetFileLoc();
    if (!file.IsEmpty() && files.Take(OFD_LocRelativeToFull(partDir, file)) != OFD_PartClaims::OFD_CLAIM_NEW) {
      if (package) package->AddErrorCode(OFD_PARSE_PARTMISSING);
      continue;
    }
    COFD_Attachment* attachment = new COFD_Attachment(child);
    if (attachment && m_Attachments.Add(attachment) < 0) delete attachment;
  }
  m_bLoaded = 1;
  return 1;
}

COFD_Attachment* COFD_Attachments::GetAttachment(int index) const {
  return index >= 0 && index < m_Attachments.GetSize() ? m_Attachments[index] : nullptr;
}

COFD_Attachment* COFD_Attachments::AddAttachment() {
  if (!m_bLoaded || !m_pRoot) return nullptr;
  CA_ReleasePtr<ICA_XMLNode> element(CCA_Context::Get()->GetXMLFactory()->CreateXMLNode("Attachment"));
  std::unique_ptr<COFD_Attachment> attachment(element ? new COFD_Attachment(element.get()) : nullptr);
  if (!attachment || !m_pRoot->ReserveChildren(1) || !m_Attachments.Reserve(m_Attachments.GetSize() + 1))
    return nullptr;
  ICA_XMLNode* added = element.release();
  m_pRoot->AppendChild(added);
  m_Attachments.Add(attachment.get());
  added->SetAttrInteger("ID", m_pDocument->MakeIDForNextIndirectObject());
  return attachment.release();
}

bool COFD_Attachments::IsFileNamed(const CCA_String& location) const {
  const CCA_String partDir = OFD_GetFileDir(m_FileLoc);
  const int count = m_pRoot ? m_pRoot->CountChildren() : 0;
  for (int i = 0; i < count; ++i) {
    ICA_XMLNode* child = m_pRoot->GetChild(i);
    if (!child || child->GetTag() != "Attachment") continue;
    CCA_String file = COFD_Attachment(child).GetFileLoc();
    if (!file.IsEmpty() && OFD_SameEntry(OFD_LocRelativeToFull(partDir, file), location)) return true;
  }
  return false;
}

void COFD_Attachments::RemoveAttachment(int index) {
  if (index < 0 || index >= m_Attachments.GetSize()) return;
  COFD_Attachment* attachment = m_Attachments[index];
  CCA_String file = attachment->GetFileLoc();
  CCA_String location = OFD_LocRelativeToFull(OFD_GetFileDir(m_FileLoc), file);
  // The entry's own element: other children of the root stay.
  if (m_pRoot && attachment->GetXMLNode()) m_pRoot->RemoveChild(attachment->GetXMLNode());
  m_Attachments.RemoveAt(index);
  // The file goes only when it is one of the document's own that no other
  // entry names, whatever the FileLoc text says.
  if (!file.IsEmpty() && !IsFileNamed(location) &&
      OFD_MayRemoveDocumentPart(m_pDocument, location, OFD_PARTKIND_ATTACHMENT))
    m_pDocument->GetPackage()->RemoveStream(m_pDocument, location, 1);
  delete attachment;
}

int COFD_Attachments::IsModified() const { return m_pXMLDoc && m_pXMLDoc->IsModified() ? 1 : 0; }

void COFD_Attachments::FlushToPackage() {
  if (!m_pXMLDoc || !m_pXMLDoc->IsModified() || !m_pDocument) return;
  OFD_WritePart(m_pDocument->GetPackage(), m_pDocument, m_FileLoc, m_pXMLDoc);
}
