#ifndef OFDKIT_CONTENT_COFD_DRAWPARAMLAYER_H
#define OFDKIT_CONTENT_COFD_DRAWPARAMLAYER_H

#include "ofdkit/content/COFD_DrawParam.h"
#include "ofdkit/content/COFD_PageObject.h"
#include "ofdkit/foundation/CCA_ArrayTemplate.h"

class COFD_Color;
class COFD_ResourceContainer;
class ICA_XMLNode;

// What one layer of draw parameters gives a page object: the line values and
// colours an element sets, and, for an element with a Relative chain, what
// the nearest element of the chain sets for each value the element leaves
// alone. A page object takes the layer of its block's DrawParam, then the
// layer of its own DrawParam, then its own attributes, each over the one
// before; the writer leaves out what the first two give. Reader and writer
// take their layers from here, so that what is left out reads back the same.
//
// A layer that takes values from another refers to them: the other must
// outlive it.
class COFD_DrawParamLayer : public CCA_Object {
public:
  // The values a layer sets.
  enum : unsigned {
    kLineWidth = 1,
    kJoin = 2,
    kCap = 4,
    kDashOffset = 8,
    kDashPattern = 16,
    kMiterLimit = 32,
    kFill = 64,
    kStroke = 128,
  };

  // Folded layers live in the thread's cache while one of these is open: the
  // outermost holds it, those opened inside share it, and each element's
  // chain is walked once in its life. Readers and writers of content open one
  // for as long as they use the layers it gives.
  class Cache {
  public:
    Cache();
    ~Cache();
    Cache(const Cache&) = delete;
    Cache& operator=(const Cache&) = delete;

    // The layer of a draw-parameter element with its Relative chain, whose
    // IDs the container looks up; the chain ends at an ID it has met. Null
    // for a null element. 0 when memory ran out.
    int Find(COFD_ResourceContainer* container, ICA_XMLNode* element, const COFD_DrawParamLayer*& layer);

  private:
    struct Store;
    // The store of the outermost cache open on this thread.
    static thread_local Store* t_pActive;
    Store* m_pStore;
    bool m_bOwner;
  };

  COFD_DrawParamLayer();
  ~COFD_DrawParamLayer();
  COFD_DrawParamLayer(const COFD_DrawParamLayer&) = delete;
  COFD_DrawParamLayer& operator=(const COFD_DrawParamLayer&) = delete;

  // Reads the values the element itself sets, its Relative aside: LineWidth
  // when above -0.0001, Join, Cap, DashOffset, a DashPattern with a dash
  // longer than 0.0001, MiterLimit, and FillColor and StrokeColor children
  // that are valid colours. `present` says which of the six attributes, by
  // the bits of their values, the element may have at all (a reader that
  // has looked at its attributes already). 0 when memory ran out.
  int ReadOwn(COFD_ResourceContainer* container, ICA_XMLNode* element, unsigned int present = ~0u);
  // Takes the values this layer does not set from a farther one.
  void Inherit(const COFD_DrawParamLayer* farther);

  // What reading the object back gives before its own attributes: its kind's
  // start values under the layers of the inherited and of its own DrawParam
  // as the page finds them. 0 when that cannot be told: an ID is set but
  // there is no page to look it up in, or memory ran out. The base must not
  // outlive the cache.
  static int ReadBackBase(Cache& cache, const COFD_PageObject* object, COFD_Page* page, unsigned int inherited,
                          COFD_DrawParamLayer& base);

  unsigned int GetSet() const { return m_Set; }
  float GetLineWidth() const { return m_fLineWidth; }
  OFD_LineJoinType GetLineJoin() const { return m_Join; }
  OFD_LineCapType GetLineCap() const { return m_Cap; }
  float GetDashOffset() const { return m_fDashOffset; }
  float GetMiterLimit() const { return m_fMiterLimit; }
  // Null while the layer sets none.
  const CCA_ArrayTemplate<float>* GetDashPattern() const { return m_pDashPattern; }
  const COFD_Color* GetFillColor() const { return m_Fill.color; }
  const COFD_Color* GetStrokeColor() const { return m_Stroke.color; }
  // Whether the colour holds a pattern or a shading.
  bool IsFillPaint() const { return m_Fill.paint; }
  bool IsStrokePaint() const { return m_Stroke.paint; }
  // The colour read by ReadOwn, handed to the caller; null when the layer's
  // colour came from elsewhere.
  COFD_Color* TakeOwnFill();
  COFD_Color* TakeOwnStroke();

private:
  struct ColorSlot {
    const COFD_Color* color = nullptr;
    bool paint = false;
    COFD_Color* own = nullptr;
  };
  // A layer setting everything to the start values of the kind, as its
  // constructor gives them.
  static const COFD_DrawParamLayer& Start(OFD_PageObjType type);
  static int ReadColor(COFD_ResourceContainer* container, ICA_XMLNode* element, const char* name, ColorSlot& slot);
  static COFD_Color* Take(ColorSlot& slot);

  unsigned int m_Set;
  float m_fLineWidth;
  OFD_LineJoinType m_Join;
  OFD_LineCapType m_Cap;
  float m_fDashOffset;
  float m_fMiterLimit;
  const CCA_ArrayTemplate<float>* m_pDashPattern;
  CCA_ArrayTemplate<float> m_OwnDashPattern;
  ColorSlot m_Fill;
  ColorSlot m_Stroke;
  // The container a cached layer was folded for, and the next layer of the
  // same element.
  COFD_ResourceContainer* m_pContainer;
  COFD_DrawParamLayer* m_pNextOfElement;

  friend class Cache;
};

#endif
