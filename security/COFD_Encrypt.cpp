/*
 * Keeps one encryption section of a package: its type, key information, extended data and the
 * entries that map a part's Path to the EPath where its encrypted bytes lie. A section is loaded
 * from an XML node and turned back into one by MakeEncryptNode. Encrypting deflates the data, runs
 * the plug-in and stores the result at the EPath; decrypting goes the opposite way and returns a
 * reader over the plain bytes. Both need SetOECPlugin to have been called with a plug-in and a
 * context.
 */
#include "ofdkit/security/COFD_Encrypt.h"

#include <climits>

#include "foundation/OFD_XMLHelpers.h"
#include "ofdkit/base/CA_Memory.h"
#include "ofdkit/base/CCA_CodecFactory.h"
#include "ofdkit/base/CCA_Context.h"
#include "ofdkit/base/CCA_StringConverter.h"
#include "ofdkit/base/CCA_XMLFactory.h"
#include "ofdkit/base/ICA_StreamReader.h"
#include "ofdkit/base/ICA_XMLNode.h"
#include "ofdkit/package/COFD_Package.h"
#include "ofdkit/security/COFD_EncryptInfo.h"
#include "ofdkit/security/COFD_EncryptList.h"
#include "ofdkit/security/COFD_Entry.h"
#include "ofdkit/security/COFD_ExtendedData.h"
#include "ofdkit/security/COFD_OECPlugin.h"
#include "base/stream/CA_ReaderBytes.h"
#include "foundation/OFD_LocationHelpers.h"
#include "security/CA_SecurityInternal.h"

namespace {

// Indexed by OFD_Encrypt_Type. The null slot is no usable name, so the code that reads or writes
// the type stays between OFD_ENCRYPT_BLOCKENCRYPT and OFD_ENCRYPT_SM.
const char* const kTypeNames[] = {nullptr, "BlockEncrypt", "AuthorityServer", "SM"};

// One plug-in operation: asked for the output length, then to fill a buffer of
// exactly that length. 0 with a CA_AllocMemory block in out, else the
// plug-in's code (or -1).
int RunPlugin(COFD_OECPlugin* plugin, void* context, bool encrypt, const uint8_t* input, int inputLength,
              uint8_t*& out, int& outLength) {
  out = nullptr;
  outLength = 0;
  int length = 0;
  int result = encrypt ? plugin->Encrypt(context, input, inputLength, nullptr, length)
                       : plugin->Decrypt(context, input, inputLength, nullptr, length);
  if (result != 0) return result;
  if (length <= 0) return -1;
  uint8_t* buffer = static_cast<uint8_t*>(CA_AllocMemory((size_t)length));
  if (!buffer) return -1;
  // The plug-in changes its length argument, so the allocated length is kept apart for the check
  // below. If 48 bytes were announced and 40 filled, the result is 40 bytes long; a claim of 64
  // ends in -1.
  int filled = length;
  result = encrypt ? plugin->Encrypt(context, input, inputLength, buffer, filled)
                   : plugin->Decrypt(context, input, inputLength, buffer, filled);
  // A plug-in that claims more than the buffer it was given is not believed.
  if (result == 0 && (filled < 0 || filled > length)) result = -1;
  if (result != 0) {
    CA_FreeMemory(buffer);
    return result;
  }
  out = buffer;
  outLength = filled;
  return 0;
}

}  // namespace

COFD_Encrypt::COFD_Encrypt(COFD_EncryptList* list)
    : m_bXMLModified(0),
      m_pEncryptInfo(nullptr),
      m_pEncryptList(list),
      m_pOECPlugin(nullptr),
      m_pOECContext(nullptr),
      m_bInitOEC(0),
      m_Type(OFD_ENCRYPT_NONE),
      m_pExtendedData(nullptr),
      m_bExtendedDataExit(1) {}

// The section owns its entries, key information and extended data. The list, the plug-in and its
// context are borrowed and stay alive.
COFD_Encrypt::~COFD_Encrypt() {
  for (int i = 0; i < m_Entries.GetSize(); ++i) delete m_Entries[i];
  delete m_pEncryptInfo;
  delete m_pExtendedData;
}

COFD_Encrypt* COFD_Encrypt::Create(COFD_EncryptList* list) { return new COFD_Encrypt(list); }

COFD_Encrypt* COFD_Encrypt::Load(COFD_EncryptList* list, ICA_XMLNode* node) {
  COFD_Encrypt* encrypt = new COFD_Encrypt(list);
  if (encrypt) encrypt->_Load(node);
  return encrypt;
}

COFD_Package* COFD_Encrypt::GetPackage() const { return m_pEncryptList ? m_pEncryptList->GetPackage() : nullptr; }

void COFD_Encrypt::_Load(ICA_XMLNode* node) {
  if (!node) return;
  CCA_String type = node->GetAttrValue("Type");
  // An unknown name matches nothing and leaves the type at OFD_ENCRYPT_NONE.
  for (int i = OFD_ENCRYPT_BLOCKENCRYPT; i <= OFD_ENCRYPT_SM; ++i)
    if (type.EqualNoCase(kTypeNames[i])) m_Type = (OFD_Encrypt_Type)i;
  ICA_XMLNode* infoNode = node->GetElement("EncryptInfo");
  // Without EncryptInfo the loading ends here: no entries are read, and m_bExtendedDataExit keeps
  // its initial 1.
  if (!infoNode) return;
  m_pEncryptInfo = COFD_EncryptInfo::Load(this, infoNode);
  if (ICA_XMLNode* entries = node->GetElement("Entries")) {
    for (int i = 0; i < entries->CountChildren(); ++i) {
      ICA_XMLNode* child = entries->GetChild(i);
      if (!child || child->GetTag() != "Entry") continue;
      COFD_Entry* entry = COFD_Entry::Load(GetPackage(), child);
      // Added directly and not through AddEntry, so that loading does not mark the section as
      // modified.
      if (entry && m_Entries.Add(entry) < 0) delete entry;
    }
  }
  // Stays 0 unless the section names an extended data part that exists in the package and its
  // object could be made.
  m_bExtendedDataExit = 0;
  ICA_XMLNode* extended = node->GetElement("ExtendedData");
  if (!extended) return;
  CCA_String text = CCA_StringConverter::unicode_to_local(extended->GetTextW().c_str());
  if (text.IsEmpty()) return;
  CCA_String location = OFD_RootedLocation(text);
  COFD_Package* package = GetPackage();
  if (!package || !package->ExistStream(location)) return;
  m_pExtendedData = COFD_ExtendedData::Create();
  if (!m_pExtendedData) return;
  m_pExtendedData->SetExtendedDataLoc(location);
  m_bExtendedDataExit = 1;
  // The section's directory is taken from the part's location: in "/Doc_0_Sec_0/ExtendedData.xml"
  // the last slash is at 12, which leaves "/Doc_0_Sec_0". GetEncryptDir then returns it without
  // searching.
  if (m_EncryptDir.IsEmpty()) {
    int slash = location.ReverseFind('/');
    if (slash >= 0) m_EncryptDir = location.Left(slash);
  }
}

void COFD_Encrypt::SetType(OFD_Encrypt_Type type) {
  m_Type = type;
  m_bXMLModified = 1;
}

// The destructor deletes the info, so the caller must not. The change is marked on the list, not
// in m_bXMLModified.
void COFD_Encrypt::SetEncryptInfo(COFD_EncryptInfo* info) {
  m_pEncryptInfo = info;
  if (m_pEncryptList) m_pEncryptList->SetModified(1);
}

// The section owns the entry only when this returns 1; on 0 it is still the caller's to delete.
int COFD_Encrypt::AddEntry(COFD_Entry* entry) {
  if (!entry || m_Entries.Add(entry) < 0) return 0;
  m_bXMLModified = 1;
  return 1;
}

// An index out of range is ignored. The stored bytes are removed only on request and when the
// entry has an EPath.
void COFD_Encrypt::RemoveEntry(int index, int removeStored) {
  if (index < 0 || index >= m_Entries.GetSize()) return;
  COFD_Entry* entry = m_Entries[index];
  m_Entries.RemoveAt(index);
  if (!entry) return;
  COFD_Package* package = GetPackage();
  CCA_String stored = entry->GetEPath();
  // Stored bytes are removed as a plain part: routing them through the
  // sections again would let a list whose entries name each other recurse.
  if (removeStored && !stored.IsEmpty() && package) package->RemoveStream(nullptr, stored, 0);
  delete entry;
  m_bXMLModified = 1;
}

int COFD_Encrypt::IsEncrypt(CCA_String location) const { return CA_FindEntry(this, location) >= 0 ? 1 : 0; }

// An empty result means that the section has no entry for the location, or that the entry has no
// EPath.
CCA_String COFD_Encrypt::GetEpath(CCA_String location) const {
  int index = CA_FindEntry(this, location);
  return index >= 0 ? m_Entries[index]->GetEPath() : CCA_String();
}

// The directory is chosen once and kept, so later calls return it whatever document index they
// pass.
CCA_String COFD_Encrypt::GetEncryptDir(int documentIndex) {
  if (!m_EncryptDir.IsEmpty()) return m_EncryptDir;
  COFD_Package* package = GetPackage();
  if (!package) return CCA_String();
  // The list cannot be null here, because GetPackage gets the package from it. Counting starts at
  // the number of sections: with document 0, two sections and "/Doc_0_Sec_2" already taken, the
  // result is "/Doc_0_Sec_3". If no name up to 9999 is free, it is empty.
  for (int n = m_pEncryptList->GetEncryptCount(); n <= 9999; ++n) {
    CCA_String directory;
    directory.Format("/Doc_%d_Sec_%d", documentIndex, n);
    if (!package->ContainsDir(directory)) {
      m_EncryptDir = directory;
      return directory;
    }
  }
  return CCA_String();
}

// The data is deleted with the section. Its location is fixed here as ExtendedData.xml inside the
// given directory.
void COFD_Encrypt::SetExtendedData(COFD_ExtendedData* data, const CCA_String& directory) {
  m_pExtendedData = data;
  if (data) data->SetExtendedDataLoc(directory + "/ExtendedData.xml");
}

// The caller owns the returned node. On a failure the partly built node is released and null
// returned, so no incomplete section gets out.
ICA_XMLNode* COFD_Encrypt::MakeEncryptNode() const {
  ICA_XMLNode* node = CCA_Context::Get()->GetXMLFactory()->CreateXMLNode("Encrypt");
  if (!node) return nullptr;
  if (m_pEncryptList) node->SetParent(m_pEncryptList->GetRoot());
  if (m_Type >= OFD_ENCRYPT_BLOCKENCRYPT && m_Type <= OFD_ENCRYPT_SM) node->SetAttrValue("Type", kTypeNames[m_Type]);
  ICA_XMLNode* extended = OFD_AppendElement(node, "ExtendedData");
  if (!extended) {
    node->Release();
    return nullptr;
  }
  // The element is written even without extended data, then with empty text. The location goes out
  // without its root; _Load puts the root back.
  extended->SetText(m_pExtendedData ? OFD_UnrootedLocation(m_pExtendedData->GetExtendedDataLoc()).c_str() : "");
  if (m_pEncryptInfo) {
    ICA_XMLNode* info = m_pEncryptInfo->MakeEncryptInfoNode(node);
    if (!info || !node->AppendChild(info)) {
      // A child that could not be appended is not part of the tree, so releasing the node would
      // not free it.
      if (info) info->Release();
      node->Release();
      return nullptr;
    }
  }
  if (m_Entries.GetSize() > 0) {
    ICA_XMLNode* entries = OFD_AppendElement(node, "Entries");
    if (!entries) {
      node->Release();
      return nullptr;
    }
    for (int i = 0; i < m_Entries.GetSize(); ++i) {
      COFD_Entry* entry = m_Entries.GetAt(i);
      if (!entry) continue;
      ICA_XMLNode* child = entry->MakeEntryNode();
      if (!child || !entries->AppendChild(child)) {
        if (child) child->Release();
        node->Release();
        return nullptr;
      }
    }
  }
  return node;
}

// Neither pointer is checked or owned here; EncryptEntry and DecryptData test both before use, and
// both objects must outlive those calls.
void COFD_Encrypt::SetOECPlugin(COFD_OECPlugin* plugin, void* context) {
  m_pOECPlugin = plugin;
  m_pOECContext = context;
  m_bInitOEC = 1;
}

// Returns 0 once the encrypted part is stored, the plug-in's own code when the plug-in fails, and
// -1 for other failures. An entry without data also gives -1, since compressed stays false.
int COFD_Encrypt::EncryptEntry(COFD_Entry* entry) {
  if (!entry || !m_pOECPlugin || !m_pOECContext) return -1;
  CCA_BinaryBuf packed;
  const CCA_BinaryBuf& plain = entry->m_SrcData;
  bool compressed = false;
  if (!plain.IsEmpty()) {
    // Compression has to come before encryption, because encrypted bytes hardly shrink;
    // DecryptData relies on this order.
    ICA_Encoder* encoder = CCA_Context::Get()->GetCodecFactory()->CreateFlateEncoder(CA_ZIP_DEFLATE);
    compressed = encoder && encoder->Encode(plain.GetBuffer(), plain.GetSize(), packed) == 1;
    if (encoder) encoder->Release();
  }
  // The plain bytes are let go whether or not the compression worked.
  entry->ReleaseSrcData();
  // The plug-in takes lengths as int, so larger data is refused before the cast.
  if (!compressed || packed.GetSize() > INT_MAX) return -1;
  uint8_t* sealed = nullptr;
  int sealedLength = 0;
  int result = RunPlugin(m_pOECPlugin, m_pOECContext, true, packed.GetBuffer(), (int)packed.GetSize(), sealed,
                         sealedLength);
  if (result != 0) return result;
  // The compressed copy is no longer needed, and freeing it now lowers the memory in use while the
  // part is stored.
  packed.DeleteBuffer();
  // The reader takes the buffer over, and frees it when it cannot be made.
  ICA_StreamReader* reader = ICA_StreamReader::CreateMemoryStreamReader(sealed, (size_t)sealedLength, true);
  if (!reader) return -1;
  COFD_Package* package = GetPackage();
  CCA_String written;
  if (package) written = package->SetRawStream(nullptr, entry->GetEPath(), reader, 0, 0, 0, CA_ZIP_DEFLATE);
  reader->Release();
  return written.IsEmpty() ? -1 : 0;
}

// With useStored the location is already that of the encrypted bytes; otherwise it is a Path and
// is looked up among the entries. The caller releases the returned reader, which is null on any
// failure.
ICA_StreamReader* COFD_Encrypt::DecryptData(CCA_String location, int useStored) {
  if (!m_pOECPlugin || !m_pOECContext) return nullptr;
  CCA_String stored = useStored ? location : GetEpath(location);
  COFD_Package* package = GetPackage();
  if (stored.IsEmpty() || !package) return nullptr;
  ICA_StreamReader* part = package->LoadRawStream(nullptr, stored, 0);
  if (!part) return nullptr;
  int64_t size = part->GetSize();
  CCA_BinaryBuf copy;
  // An empty part, or one too long for the plug-in's int length, leaves data null and ends as a
  // failure without calling the plug-in.
  const uint8_t* data = size > 0 && size <= INT_MAX ? CA_ReaderBytes(part, 0, (size_t)size, copy) : nullptr;
  uint8_t* packed = nullptr;
  int packedLength = 0;
  int result = data ? RunPlugin(m_pOECPlugin, m_pOECContext, false, data, (int)size, packed, packedLength) : -1;
  // Released only after the plug-in has run, because data was obtained from this reader.
  part->Release();
  if (result != 0) return nullptr;
  CCA_BinaryBuf plain;
  ICA_Decoder* decoder = CCA_Context::Get()->GetCodecFactory()->CreateFlateDecoder(CA_ZIP_DEFLATE);
  bool inflated = decoder && decoder->Decode(packed, (size_t)packedLength, plain) == 1;
  if (decoder) decoder->Release();
  CA_FreeMemory(packed);
  if (!inflated) return nullptr;
  // Read before Detach gives the buffer away; inside the call below, the order in which the
  // arguments are evaluated would not be fixed.
  size_t plainSize = plain.GetSize();
  return ICA_StreamReader::CreateMemoryStreamReader(plain.Detach(), plainSize, true);
}
