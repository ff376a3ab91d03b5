/*
 * Describes a media resource by type, format and file location, and gives access to its stream or
 * decoded bitmap. The location is held as a full package path but written to the XML relative to
 * the resource directory, so loading and setting convert in opposite directions. Setters update
 * the fields and, when there is an element, the XML with them. Bitmaps are shared through the
 * document's image cache: LoadImageW looks there before decoding, and CloseImage hands them back.
 */
#include "ofdkit/content/COFD_MultiMedia.h"

#include "base/core/CA_ReleasePtr.h"
#include "content/OFD_ResourceCreate.h"
#include "document/OFD_DocumentInternal.h"
#include "foundation/OFD_NameTable.h"
#include "foundation/OFD_XMLHelpers.h"
#include "ofdkit/base/CA_Image.h"
#include "ofdkit/base/CCA_Dib.h"
#include "ofdkit/base/ICA_StreamReader.h"
#include "ofdkit/document/COFD_Document.h"
#include "ofdkit/document/COFD_ResourceContainer.h"
#include "ofdkit/foundation/OFD_LocationText.h"
#include "ofdkit/package/COFD_Package.h"

namespace {

// Type texts, in exact case; "Sound" is another name for audio.
constexpr OFD_NameEntry<int> kMultiMediaTypeNames[] = {
    {"Image", OFD_MULTIMEDIA_IMAGE},
    {"Audio", OFD_MULTIMEDIA_AUDIO},
    {"Sound", OFD_MULTIMEDIA_AUDIO},
    {"Video", OFD_MULTIMEDIA_VIDEO},
};

}  // namespace

// Image is the type that stands when the element's Type text is not in the table.
COFD_MultiMedia::COFD_MultiMedia(COFD_ResourceContainer* container, ICA_XMLNode* element)
    : COFD_Resource(OFD_RESOURCE_MULTIMEDIA, container, element), m_MMType(OFD_MULTIMEDIA_IMAGE) {}

COFD_MultiMedia::~COFD_MultiMedia() = default;

COFD_MultiMedia* COFD_MultiMedia::Load(COFD_ResourceContainer* container, ICA_XMLNode* element) {
  if (!element) return nullptr;
  COFD_MultiMedia* media = new COFD_MultiMedia(container, element);
  // Media that lost a text for want of memory would stay cached without it.
  if (media && !media->_Load()) {
    delete media;
    return nullptr;
  }
  return media;
}

COFD_MultiMedia* COFD_MultiMedia::Create(COFD_ResourceContainer* container, int runtime) {
  return CreateResource<COFD_MultiMedia>(container, OFD_RESOURCE_MULTIMEDIA, runtime,
                                         &COFD_ResourceContainer::LoadMultiMedia,
                                         &COFD_ResourceContainer::RemoveMultiMedia);
}

// Media made here has no XML element, so its setters change the fields alone.
COFD_MultiMedia* COFD_MultiMedia::CreateForStamp(COFD_ResourceContainer* container) {
  return new COFD_MultiMedia(container, nullptr);
}

// The copy shares the container but has no element, and the ID is not carried over. Later changes
// to the copy therefore leave the original's XML alone.
COFD_MultiMedia* COFD_MultiMedia::Clone() const {
  COFD_MultiMedia* media = CreateForStamp(m_pContainer);
  if (!media) return nullptr;
  media->m_MMType = m_MMType;
  media->m_Format = m_Format;
  media->m_MediaFile = m_MediaFile;
  media->m_SignedVMediaFile = m_SignedVMediaFile;
  media->m_SealImageFormat = m_SealImageFormat;
  return media;
}

bool COFD_MultiMedia::_Load() {
  ICA_XMLNode* element = m_pElement;
  m_dwID = OFD_GetIDAttr(element, "ID");
  COFD_Document* document = m_pContainer ? m_pContainer->GetDocument() : nullptr;
  if (document && !m_bRuntime) document->FixMaxUnitID(m_dwID);

  OFD_ValueOfName(kMultiMediaTypeNames, element->FindAttr("Type"), m_MMType);
  const char* format = element->FindAttr("Format");
  if (format && *format) {
    m_Format = format;
    // The source text was not empty, so an empty copy means that memory ran out.
    if (m_Format.IsEmpty()) return false;
  }
  // An empty MediaFile names no stream, not the resource directory.
  ICA_XMLNode* mediaFile = element->GetElement("MediaFile");
  CCA_String text = mediaFile ? mediaFile->GetText() : CCA_String();
  // Media without a file or a container still loads; it just has no location, and LoadStream will
  // find nothing for it.
  if (text.IsEmpty() || !m_pContainer) return true;
  m_MediaFile = OFD_LocRelativeToFull(m_pContainer->GetResourceDir(element), text);
  return !m_MediaFile.IsEmpty();
}

void COFD_MultiMedia::SetMMType(OFD_MultiMediaType type) {
  m_MMType = type;
  const char* name = OFD_NameOfValue(kMultiMediaTypeNames, type);
  // A type without a name changes the field but leaves the Type attribute as it was.
  if (m_pElement && name) m_pElement->SetAttrValue("Type", name);
}

void COFD_MultiMedia::SetFormat(const CCA_String& format) {
  m_Format = format;
  if (!m_pElement) return;
  if (format.IsEmpty())
    m_pElement->RemoveAttr("Format");
  else
    m_pElement->SetAttrValue("Format", format);
}

void COFD_MultiMedia::SetMediaFile(const CCA_String& location) {
  m_MediaFile = location;
  if (!m_pElement) return;
  CCA_String directory = m_pContainer ? m_pContainer->GetResourceDir(m_pElement) : CCA_String();
  // The location given is a full path, while the element holds one relative to the resource
  // directory. If no relative path results, as when the media is to have no file, the MediaFile
  // element is removed rather than left empty.
  CCA_String relative = OFD_LocFullToRelative(OFD_DirOrRoot(directory), location);
  if (relative.IsEmpty()) {
    OFD_RemoveElements(m_pElement, "MediaFile");
    return;
  }
  if (ICA_XMLNode* child = OFD_FindOrAppendElement(m_pElement, "MediaFile")) child->SetText(relative);
}

// The caller must release the stream. Without a package the result is null and no error is
// recorded; with one, an empty location and a part that cannot be loaded are both recorded as a
// missing part.
ICA_StreamReader* COFD_MultiMedia::LoadStream() const {
  COFD_Document* document = m_pContainer ? m_pContainer->GetDocument() : nullptr;
  COFD_Package* package = document ? document->GetPackage() : nullptr;
  if (!package) return nullptr;
  ICA_StreamReader* stream = m_MediaFile.IsEmpty() ? nullptr : package->LoadRawStream(document, m_MediaFile, 1);
  if (!stream) package->AddErrorCode(OFD_PARSE_PARTMISSING);
  return stream;
}

int COFD_MultiMedia::FormatOf(ICA_StreamReader* stream) const {
  // The bytes decide first, and the declared format is consulted only when they are not
  // recognised. A wrong Format text thus does no harm to a picture whose data is recognised.
  int format = CA_GetImageFormat(stream);
  if (format != CA_IMAGE_UNKNOWN) return format;
  CCA_String text = m_Format;
  // Lower-cased on a local copy for the lookup, so "PNG" is sought as "png" while m_Format keeps
  // its spelling. If this fails too, the format stays unknown.
  text.MakeLower();
  OFD_ValueOfName(kOFDImageFormatNames, text.c_str(), format);
  return format;
}

const CCA_Dib* COFD_MultiMedia::LoadImageW(CCA_Size size, CCA_Rect clip, int& status) {
  // Status is set ahead of each early return: unsupported for media that is no image, corrupt when
  // the document or the stream is missing. After that the decoder sets it.
  status = CA_IMAGE_UNSUPPORTED;
  if (m_MMType != OFD_MULTIMEDIA_IMAGE) return nullptr;
  status = CA_IMAGE_CORRUPT;
  COFD_Document* document = m_pContainer ? m_pContainer->GetDocument() : nullptr;
  if (!document) return nullptr;
  // Looked up before taking the lock, so that a cached bitmap need not wait for another size being
  // decoded.
  if (const CCA_Dib* cached = document->GetCachedImage(this, size)) {
    status = CA_IMAGE_DECODED;
    return cached;
  }
  // Threads asking at once wait here and then find the first one's bitmap.
  CCA_MutexLock lock(m_MediaLock);
  if (const CCA_Dib* cached = document->GetCachedImage(this, size)) {
    status = CA_IMAGE_DECODED;
    return cached;
  }
  CA_ReleasePtr<ICA_StreamReader> stream(LoadStream());
  if (!stream) return nullptr;
  // A compressed part is inflated once for the sniff and the decoder both,
  // rather than a prefix for the sniff and then all of it again.
  stream->GetData();
  CCA_Dib* dib = CA_LoadBitmapFromStream(stream.get(), FormatOf(stream.get()), size, clip, status);
  stream.reset();
  // The decoder gave the full size; recorded so, the bitmap serves any request.
  if (dib && status == CA_IMAGE_DECODED) document->AddCachedImage(this, dib, size);
  return dib;
}

// Counterpart of LoadImageW. With a document the bitmap goes back through its cache, as other
// callers may hold the same one, so callers must not delete it themselves. The type must still be
// image at this point, or the call does nothing.
void COFD_MultiMedia::CloseImage(const CCA_Dib* dib) {
  if (!dib || m_MMType != OFD_MULTIMEDIA_IMAGE) return;
  if (COFD_Document* document = m_pContainer ? m_pContainer->GetDocument() : nullptr)
    document->CloseCachedImage(dib);
  else
    delete dib;
}
