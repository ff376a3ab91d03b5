#ifndef OFDKIT_CONTENT_COFD_LAYER_H
#define OFDKIT_CONTENT_COFD_LAYER_H

#include "ofdkit/content/COFD_Page.h"
#include "ofdkit/content/COFD_PageBlock.h"

// One Layer of a page's Content: a page block with a z-order (its Type) and
// a display flag that lives only in memory. Its DrawParam is the draw
// parameters its objects inherit. Layers belong to their page.
class OFDKIT_API COFD_Layer : public COFD_PageBlock {
public:
  explicit COFD_Layer(int runtime = 0);
  // A layer that is not runtime, copied from the source as Copy does.
  COFD_Layer(const COFD_Layer& source);
  COFD_Layer& operator=(const COFD_Layer&) = delete;

  // A new empty Body layer with the document's next ID (a runtime ID for a
  // runtime layer), on no page; null when the container has no document or
  // memory runs out.
  static COFD_Layer* Create(COFD_ResourceContainer* container, int runtime = 0);
  // A new layer read from a Layer element: DrawParam, the block part (its
  // objects inherit the DrawParam resource) and Type ("Foreground",
  // "Background", anything else Body). Null when memory runs out.
  static COFD_Layer* Load(COFD_ResourceContainer* container, ICA_XMLNode* element);

  OFD_ZOrderType GetZOrderType() const { return m_ZOrderType; }
  void SetZOrderType(OFD_ZOrderType type) { m_ZOrderType = type; }
  int IsDisplay() const { return m_bDisplay; }
  void SetDisplay(int display) { m_bDisplay = display; }

  // A layer with display flag 1.
  COFD_PageObject* Clone() const override;
  // The block part, then the source's z-order; the display flag stays.
  void Copy(const COFD_Layer& source);

protected:
  ~COFD_Layer() override;
  // 0 when memory ran out.
  int _Load(COFD_ResourceContainer* container, ICA_XMLNode* element);

  OFD_ZOrderType m_ZOrderType;
  int m_bDisplay;
};

#endif
