#ifndef OFDKIT_CONTENT_COFD_SVGOBJECT_H
#define OFDKIT_CONTENT_COFD_SVGOBJECT_H

#include "ofdkit/content/COFD_PageObject.h"

class COFD_ResourceContainer;
class ICA_StreamReader;
class ICA_XMLNode;

// An SvgObject: only its graphic-unit attributes are read and written.
class OFDKIT_API COFD_SvgObject : public COFD_PageObject {
public:
  explicit COFD_SvgObject(int runtime = 0);
  // An object that is not runtime, copied from the source as Copy does.
  COFD_SvgObject(const COFD_SvgObject& source);
  COFD_SvgObject& operator=(const COFD_SvgObject&) = delete;

  // A new SVG object with the document's next ID (a runtime ID for a
  // runtime object), on no page; null when the container has no document or
  // memory runs out.
  static COFD_SvgObject* Create(COFD_ResourceContainer* container, int runtime = 0);
  // A new object read from an SVG element: the graphic-unit attributes, its
  // draw parameters over those of `inherited` (may be null), actions and
  // clips; other attributes are kept for the writer. The object belongs to
  // the caller and is on no page. Null when memory runs out.
  static COFD_SvgObject* Load(COFD_ResourceContainer* container, ICA_XMLNode* element, ICA_XMLNode* inherited);

  // Null when memory runs out.
  COFD_PageObject* Clone() const override;
  // The common part as COFD_PageObject::Copy gives it, and the stream.
  void Copy(const COFD_SvgObject& source);

  // Nothing sets a stream: always null.
  ICA_StreamReader* GetSvgStream() const { return m_pSvgStream; }

protected:
  ~COFD_SvgObject() override;

  ICA_StreamReader* m_pSvgStream;
};

#endif
