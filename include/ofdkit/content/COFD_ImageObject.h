#ifndef OFDKIT_CONTENT_COFD_IMAGEOBJECT_H
#define OFDKIT_CONTENT_COFD_IMAGEOBJECT_H

#include "ofdkit/base/CCA_String.h"
#include "ofdkit/content/COFD_Border.h"
#include "ofdkit/content/COFD_PageObject.h"

class COFD_MultiMedia;
class COFD_ResourceContainer;
class ICA_XMLNode;

// An ImageObject: a multimedia image drawn into the object's box, with an
// optional substitution image, a mask and a border. The media belong to
// their container, except stand-alone "esl" image media (a seal image made
// for the object, COFD_MultiMedia::CreateForStamp), which the object owns:
// each copy and clone gets a copy of its own, and the object frees it.
class OFDKIT_API COFD_ImageObject : public COFD_PageObject {
public:
  explicit COFD_ImageObject(int runtime = 0);
  // An object that is not runtime, copied from the source as Copy does.
  COFD_ImageObject(const COFD_ImageObject& source);
  COFD_ImageObject& operator=(const COFD_ImageObject&) = delete;

  // A new image object with the document's next ID (a runtime ID for a
  // runtime object), on no page; null when the container has no document or
  // memory runs out.
  static COFD_ImageObject* Create(COFD_ResourceContainer* container, int runtime = 0);
  // A new object read from an image element: the graphic-unit attributes,
  // its draw parameters over those of `inherited` (may be null), actions and
  // clips, then the ResourceID, Substitution and ImageMask media and the
  // Border. An ID that names no media, and any other attribute no reader
  // takes, is kept for the writer. The object belongs to the caller and is
  // on no page. Null when memory runs out.
  static COFD_ImageObject* Load(COFD_ResourceContainer* container, ICA_XMLNode* element, ICA_XMLNode* inherited);

  // Null when memory runs out.
  COFD_PageObject* Clone() const override;
  // The common part as COFD_PageObject::Copy gives it, then the media (a
  // copy of owned "esl" media), the border and HasBorder whatever the
  // runtime values.
  void Copy(const COFD_ImageObject& source);

  COFD_MultiMedia* GetMultiMedia() const { return m_pImage; }
  // Stores the pointer; owned "esl" media held before, and not given again,
  // is freed.
  void SetMultiMedia(COFD_MultiMedia* media);
  COFD_MultiMedia* GetSubstitution() const { return m_pSubstitution; }
  void SetSubstitution(COFD_MultiMedia* media) { m_pSubstitution = media; }
  COFD_MultiMedia* GetImageMask() const { return m_pImageMask; }
  void SetImageMask(COFD_MultiMedia* media) { m_pImageMask = media; }
  COFD_Border& GetBorder() { return m_Border; }
  const COFD_Border& GetBorder() const { return m_Border; }
  // Copies the border (its colour cloned) and sets HasBorder.
  void SetBorder(const COFD_Border& border);
  // 1 once a Border was read or set: only then is one written.
  int HasBorder() const { return m_bHasBorder; }

protected:
  COFD_ImageObject(OFD_PageObjType type, int runtime);
  ~COFD_ImageObject() override;
  // Reads the image part; `kindRead` names the attributes a derived kind
  // reads beside it (null-terminated, at most 11). 0 when memory ran out.
  int _Load(COFD_ResourceContainer* container, ICA_XMLNode* element, ICA_XMLNode* inherited,
            const char* const* kindRead = nullptr);
  // Whether a copy from the source holds everything the source owns.
  bool HasImagePartOf(const COFD_ImageObject& source) const;
  // Whether the object owns the media as its image.
  static bool IsOwnedMedia(const COFD_MultiMedia* media);

  COFD_MultiMedia* m_pImage;
  COFD_MultiMedia* m_pSubstitution;
  COFD_MultiMedia* m_pImageMask;
  COFD_Border m_Border;
  int m_bHasBorder;
};

// A VideoObject: an image object whose media is a video, with a Title.
class OFDKIT_API COFD_VideoObject : public COFD_ImageObject {
public:
  explicit COFD_VideoObject(int runtime = 0);
  // An object that is not runtime, copied from the source as Copy does.
  COFD_VideoObject(const COFD_VideoObject& source);
  COFD_VideoObject& operator=(const COFD_VideoObject&) = delete;

  // As COFD_ImageObject::Create, for a video object.
  static COFD_VideoObject* Create(COFD_ResourceContainer* container, int runtime = 0);
  // The image part as COFD_ImageObject::Load reads it, then Title.
  static COFD_VideoObject* Load(COFD_ResourceContainer* container, ICA_XMLNode* element, ICA_XMLNode* inherited);

  // Null when memory runs out.
  COFD_PageObject* Clone() const override;
  // The image part as COFD_ImageObject::Copy gives it, then the Title.
  void Copy(const COFD_VideoObject& source);

  CCA_WString GetTitle() const { return m_wsTitle; }
  void SetTitle(const wchar_t* title) { m_wsTitle = title ? title : L""; }

  // 0 when memory ran out.
  int _Load(COFD_ResourceContainer* container, ICA_XMLNode* element, ICA_XMLNode* inherited);

protected:
  ~COFD_VideoObject() override;

  CCA_WString m_wsTitle;
};

#endif
