// Template digests: the host's MD5 digest of each template's content part and
// of the image files its layers' images name, by template ID, for merging to
// find a template equal to one it brings.
#include <climits>

#include "base/core/CA_ReleasePtr.h"
#include "base/stream/CA_ReaderBytes.h"
#include "document/OFD_PartClaims.h"
#include "foundation/OFD_XMLHelpers.h"
#include "ofdkit/base/ICA_StreamReader.h"
#include "ofdkit/base/ICA_XMLNode.h"
#include "ofdkit/content/COFD_TemplatePage.h"
#include "ofdkit/document/COFD_Document.h"
#include "ofdkit/foundation/OFD_LocationText.h"
#include "ofdkit/package/COFD_Package.h"

OFD_GetOutTPLBufFunc COFD_Document::m_GetOutTPLBufFunc = nullptr;

namespace {

// Appends the digest of the part's bytes, as stored (decrypt 0) or plain;
// false when the part cannot be read.
bool AppendDigest(OFD_MD5DigestFunc digestOf, COFD_Document* document, const CCA_String& location, int decrypt,
                  CCA_String& digest) {
  COFD_Package* package = document ? document->GetPackage() : nullptr;
  CA_ReleasePtr<ICA_StreamReader> stream(package && !location.IsEmpty()
                                             ? package->LoadRawStream(document, location, decrypt)
                                             : nullptr);
  const int64_t size = stream ? stream->GetSize() : -1;
  if (size < 0 || size > INT_MAX) return false;
  CCA_BinaryBuf copy;
  static unsigned char none = 0;
  const uint8_t* data = size > 0 ? CA_ReaderBytes(stream.get(), 0, size_t(size), copy) : &none;
  if (!data) return false;
  digest += digestOf(const_cast<uint8_t*>(data), int(size));
  return true;
}

}  // namespace

CCA_String COFD_Document::MakeTemplatePageDigest(COFD_TemplatePage* page) {
  OFD_MD5DigestFunc digestOf = GetMD5DigestFunc();
  if (!digestOf || !page) return CCA_String();
  // An outside template's parts are those of its own document.
  COFD_Document* owner = page->GetDocument();
  CCA_String digest;
  if (!AppendDigest(digestOf, owner, page->GetPageBaseLoc(), 0, digest)) return CCA_String();
  // A template not parsed yet has no layers: its content alone counts.
  if (!page->IsParsed()) return digest;
  COFD_Page* content = page;
  content->EnsurePageXMLLoaded();
  ICA_XMLNode* root = content->GetXMLNode();
  ICA_XMLNode* layers = root ? root->GetElement("Content") : nullptr;
  for (int i = 0; layers && i < layers->CountChildren(); ++i) {
    ICA_XMLNode* layer = layers->GetChild(i);
    if (!layer || layer->GetTag().Compare("Layer") != 0) continue;
    for (int j = 0; j < layer->CountChildren(); ++j) {
      ICA_XMLNode* image = layer->GetChild(j);
      if (!image || image->GetTag().Compare("ImageObject") != 0) continue;
      ICA_XMLNode* media = page->GetResource(OFD_GetIDAttr(image, "ResourceID"));
      ICA_XMLNode* file = media ? media->GetElement("MediaFile") : nullptr;
      CCA_String text = file ? file->GetText() : CCA_String();
      if (!text.IsEmpty()) AppendDigest(digestOf, owner, OFD_LocRelativeToFull(page->GetResourceDir(media), text), 1, digest);
    }
  }
  return digest;
}

void COFD_Document::InitTemplatesMD5() {
  OFD_MD5DigestFunc digestOf = GetMD5DigestFunc();
  if (!digestOf || m_bTemplateDigestsReady) return;
  // Pages take templates under the document lock.
  CCA_MutexLock lock(this);
  for (__CA_POSITION* position = m_TemplateIDToPos.GetStartPosition(); position;) {
    unsigned int id = 0;
    int index = -1;
    m_TemplateIDToPos.GetNextAssoc(position, id, index);
    if (index < 0 || index >= m_Templates.GetSize()) continue;
    const TemplateEntry& entry = m_Templates[index];
    CCA_String digest;
    if (entry.page) {
      digest = MakeTemplatePageDigest(entry.page);
    } else {
      // A template not loaded yet is not parsed either, so its digest is that
      // of its content part, which needs no page; content the document reads
      // as another kind is no template.
      int kind = OFD_PartClaims::KindOf(this, entry.location);
      if (kind == 0 || kind == OFD_PARTKIND_CONTENT) AppendDigest(digestOf, this, entry.location, 0, digest);
    }
    if (!digest.IsEmpty()) AddTemplateMD5(id, digest);
  }
  m_bTemplateDigestsReady = 1;
}

void COFD_Document::AddTemplateMD5(unsigned int templateID, CCA_String digest) {
  m_TemplateDigests.SetAt(templateID, digest);
}

unsigned int COFD_Document::GetTemplateIDbyMD5(CCA_String digest) {
  for (__CA_POSITION* position = m_TemplateDigests.GetStartPosition(); position;) {
    unsigned int id = 0;
    CCA_String recorded;
    m_TemplateDigests.GetNextAssoc(position, id, recorded);
    if (recorded.Compare(digest) == 0) return id;
  }
  return 0;
}
