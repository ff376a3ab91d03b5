#ifndef OFDKIT_CONTENT_COFD_COMPOSITEGRAPHICUNIT_H
#define OFDKIT_CONTENT_COFD_COMPOSITEGRAPHICUNIT_H

#include "ofdkit/content/COFD_Res.h"

class COFD_MultiMedia;
class COFD_PageBlock;
class COFD_ResourceContainer;
class ICA_XMLNode;

// A composite graphic unit (element "CompositeGraphicUnit"): reusable page
// content of its own size, drawn by the composite objects that name it. It
// owns its content; the thumbnail and substitution images are media of the
// container. Loaded and created units belong to their container's cache.
class OFDKIT_API COFD_CompositeGraphicUnit : public COFD_Resource {
public:
  // A unit constructed on the element and parsed; null only when memory runs
  // out. The container's LoadCompositeGraphicUnit is the caching form.
  static COFD_CompositeGraphicUnit* Load(COFD_ResourceContainer* container, ICA_XMLNode* element);
  // A new CompositeGraphicUnit element with the next ID (a runtime ID and
  // Runtime="true" for runtime) in a document resource file, or in the file
  // given (which must be one of the container's), and the container's
  // object for it; null when no file can take it.
  static COFD_CompositeGraphicUnit* Create(COFD_ResourceContainer* container, int runtime = 0);
  static COFD_CompositeGraphicUnit* Create(COFD_ResourceContainer* container, COFD_Res* file, int runtime = 0);
  // Nothing parsed yet: ID 0, no content or media.
  COFD_CompositeGraphicUnit(COFD_ResourceContainer* container, ICA_XMLNode* element);
  ~COFD_CompositeGraphicUnit();
  COFD_CompositeGraphicUnit(const COFD_CompositeGraphicUnit&) = delete;
  COFD_CompositeGraphicUnit& operator=(const COFD_CompositeGraphicUnit&) = delete;

  // Parses the element: ID, Width, Height, the Thumbnail and Substitution
  // media by ID (null for an ID that names none) and, when there is a
  // Content child, the content in place of the current one (none when it
  // cannot be read). 0 when memory ran out.
  int _Load();

  float GetWidth() const { return m_fWidth; }
  float GetHeight() const { return m_fHeight; }
  COFD_MultiMedia* GetThumbnail() const { return m_pThumbnail; }
  COFD_MultiMedia* GetSubstitution() const { return m_pSubstitution; }
  COFD_PageBlock* GetContent() const { return m_pContent; }

  // The setters store the value and write it into the element at once.
  void SetWidth(float width);
  void SetHeight(float height);
  // A media writes its ID into the child (made when missing); null removes
  // every such child.
  void SetThumbnail(COFD_MultiMedia* media);
  void SetSubstitution(COFD_MultiMedia* media);
  // Frees the content held before and takes the block (null allowed); the
  // Content children give way to one written from the block. When memory
  // runs out for that element nothing changes and the caller keeps the
  // block (GetContent tells).
  void SetContent(COFD_PageBlock* block);

private:
  void SetMediaChild(const char* name, COFD_MultiMedia* media, COFD_MultiMedia*& slot);

  float m_fWidth;
  float m_fHeight;
  COFD_MultiMedia* m_pThumbnail;
  COFD_MultiMedia* m_pSubstitution;
  COFD_PageBlock* m_pContent;
};

#endif
