#ifndef OFDKIT_CONTENT_COFD_MULTIMEDIA_H
#define OFDKIT_CONTENT_COFD_MULTIMEDIA_H

#include "ofdkit/base/CCA_GRect.h"
#include "ofdkit/base/CCA_MutexObject.h"
#include "ofdkit/base/CCA_String.h"
#include "ofdkit/content/COFD_Res.h"

class CCA_Dib;
class ICA_StreamReader;

enum OFD_MultiMediaType : int {
  OFD_MULTIMEDIA_IMAGE = 1,
  OFD_MULTIMEDIA_AUDIO = 2,
  OFD_MULTIMEDIA_VIDEO = 3,
};

// A multimedia resource (element "MultiMedia"): an image, audio or video
// stream of the package. Images decode through the base library into
// bitmaps that the document's image cache shares among all who draw them.
//
// Loaded and created media belong to their container's cache. Stand-alone
// media (CreateForStamp, Clone) have no element and ID 0 and belong to the
// caller; an image object holding stand-alone media with the Format "esl"
// frees it with itself.
class OFDKIT_API COFD_MultiMedia : public COFD_Resource {
public:
  // The media of a MultiMedia element, parsed; null only when memory runs out.
  static COFD_MultiMedia* Load(COFD_ResourceContainer* container, ICA_XMLNode* element);
  // A new MultiMedia element with the next ID (a runtime ID and
  // Runtime="true" for runtime) in a document resource file of a document or
  // a page resource file of a page, and the container's object for it; null
  // when no file can take it. It is an image without Format or MediaFile.
  static COFD_MultiMedia* Create(COFD_ResourceContainer* container, int runtime);
  // Stand-alone image media of a seal or stamp: no element, ID 0, the
  // container only to reach the package; every text empty.
  static COFD_MultiMedia* CreateForStamp(COFD_ResourceContainer* container);
  ~COFD_MultiMedia();
  // A copy sharing the element would claim a resource the container already
  // holds an object for; duplicates go through Clone.
  COFD_MultiMedia(const COFD_MultiMedia&) = delete;
  COFD_MultiMedia& operator=(const COFD_MultiMedia&) = delete;

  // Stand-alone media of the same container with the same type, Format,
  // MediaFile, signed-value location and seal image format; null when memory
  // runs out. Gives each copy of an image object media of its own.
  COFD_MultiMedia* Clone() const;

  OFD_MultiMediaType GetMMType() const { return m_MMType; }
  // As written in the element.
  const CCA_String& GetFormat() const { return m_Format; }
  // The absolute location of the stream; empty for none.
  CCA_String GetMediaFile() const { return m_MediaFile; }
  CCA_String GetSignedVMediaFile() const { return m_SignedVMediaFile; }
  CCA_String& GetSealImageFormat() { return m_SealImageFormat; }

  // The setters store the value and write it into the element at once (a
  // stand-alone media only stores it). Type is written "Image", "Audio" or
  // "Video"; another value is stored but not written.
  void SetMMType(OFD_MultiMediaType type);
  // An empty text removes the attribute.
  void SetFormat(const CCA_String& format);
  // Written relative to the element's resource directory into the MediaFile
  // child (made when missing); a location that gives no relative text
  // removes every MediaFile child.
  void SetMediaFile(const CCA_String& location);
  // Kept in memory only.
  void SetSignedVMediaFile(const CCA_String& location) { m_SignedVMediaFile = location; }
  void SetSealImageFormat(const CCA_String& format) { m_SealImageFormat = format; }

  // A reader over the stream, which the caller releases; null when there is
  // no MediaFile or the package lacks the stream (error bit 0x80).
  ICA_StreamReader* LoadStream() const;

  // The decoded image at its full size, from the document's image cache when
  // it holds it, else decoded and offered to the cache; the size asked for
  // and the clip do not change what is decoded. status: 0 complete, 1 not an
  // image or an unsupported format, 2 missing, corrupt or truncated (a partial
  // bitmap may come back; it is not cached), 3 too large. Give the bitmap
  // back with CloseImage, cached or not.
  const CCA_Dib* LoadImageW(CCA_Size size, CCA_Rect clip, int& status);
  // Hands a bitmap of LoadImageW back: a cached one loses a reference, any
  // other is freed. Nothing for media that are not images.
  void CloseImage(const CCA_Dib* dib);

protected:
  COFD_MultiMedia(COFD_ResourceContainer* container, ICA_XMLNode* element);
  // False when memory ran out for a text the element holds.
  bool _Load();

private:
  // The image format the stream's bytes tell, else the one the Format text names.
  int FormatOf(ICA_StreamReader* stream) const;

  // Held while one thread decodes, so that others wait for its bitmap.
  CCA_MutexObject m_MediaLock;
  OFD_MultiMediaType m_MMType;
  CCA_String m_Format;
  CCA_String m_MediaFile;
  CCA_String m_SignedVMediaFile;
  CCA_String m_SealImageFormat;
};

#endif
