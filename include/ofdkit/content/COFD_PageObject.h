#ifndef OFDKIT_CONTENT_COFD_PAGEOBJECT_H
#define OFDKIT_CONTENT_COFD_PAGEOBJECT_H

#include "ofdkit/base/CCA_GRect.h"
#include "ofdkit/base/CCA_Matrix.h"
#include "ofdkit/base/CCA_String.h"
#include "ofdkit/content/COFD_DrawParam.h"
#include "ofdkit/content/OFD_BlendMode.h"
#include "ofdkit/foundation/CCA_ArrayTemplate.h"
#include "ofdkit/foundation/COFD_Base.h"

class COFD_Actions;
class COFD_Clips;
class COFD_Color;
class COFD_Page;
class COFD_ResourceContainer;
class ICA_XMLNode;

// Kind codes of page objects. Blocks and layers share PageBlock. An element
// that no built kind reads is kept as read in an object of code 0, which no
// kind has, so code that dispatches on the kind passes it by.
enum OFD_PageObjType : int {
  OFD_PAGEOBJECT_IMAGE = 1,
  OFD_PAGEOBJECT_PATH = 2,
  OFD_PAGEOBJECT_TEXT = 3,
  OFD_PAGEOBJECT_VIDEO = 4,
  OFD_PAGEOBJECT_COMPOSITE = 5,
  OFD_PAGEOBJECT_SVG = 6,
  OFD_PAGEOBJECT_PAGEBLOCK = 7,
};

// Flag bits of a page object.
enum OFD_PageObjectFlags : unsigned int {
  // The object lives only in memory: never written, marks nothing modified.
  OFD_PAGEOBJECTFLAG_RUNTIME = 1,
};

// One graphic unit of page content: what every kind shares (identity, the
// graphic-unit attributes, draw parameters, colours, clips, actions, the
// runtime mark). Objects are made by the readers, by each kind's Create and by
// Clone; they live in blocks and layers, which own them, and are destroyed
// with Release. The setters only store: the block operations mark the page
// modified, so an editor that changes an object calls
// COFD_Page::SetContentModified(1).
class OFDKIT_API COFD_PageObject : public COFD_Base {
public:
  // Destroys the object as what it is (a block with everything inside) and
  // frees it.
  void Release();
  // A new caller-owned deep copy of the same kind (colours, clips, actions and
  // the objects of a block included; resources are shared); null when memory
  // runs out, and always for the common part alone.
  virtual COFD_PageObject* Clone() const;
  // The common part of the source, when the two have the same runtime value
  // (IsRuntime); the copy keeps the source's ID and page.
  void Copy(const COFD_PageObject& source);

  OFD_PageObjType GetType() const { return m_Type; }
  // Release, the writer and every dispatch go by the kind code, so an object
  // keeps the code of its class: the call changes nothing.
  void SetType(OFD_PageObjType) {}
  CCA_WString GetName() const { return m_wsName; }
  void SetName(const wchar_t* name) { m_wsName = name ? name : L""; }
  int IsVisible() const { return m_bVisible; }
  void SetVisible(int visible) { m_bVisible = visible; }
  float GetLineWidth() const { return m_fLineWidth; }
  void SetLineWidth(float width) { m_fLineWidth = width; }
  OFD_LineCapType GetLineCap() const { return m_LineCap; }
  void SetLineCap(OFD_LineCapType cap) { m_LineCap = cap; }
  OFD_LineJoinType GetLineJoin() const { return m_LineJoin; }
  void SetLineJoin(OFD_LineJoinType join) { m_LineJoin = join; }
  float GetMiterLimit() const { return m_fMiterLimit; }
  void SetMiterLimit(float limit) { m_fMiterLimit = limit; }
  float GetDashOffset() const { return m_fDashOffset; }
  void SetDashOffset(float offset) { m_fDashOffset = offset; }
  CCA_ArrayTemplate<float>& GetDashPattern() { return m_DashPattern; }
  const CCA_ArrayTemplate<float>& GetDashPattern() const { return m_DashPattern; }
  // Copies the values.
  void SetDashPattern(const CCA_ArrayTemplate<float>& pattern) { m_DashPattern.Copy(pattern); }
  // The colours belong to the object. Each setter frees the colour held
  // before and takes the one given (null allowed); given the colour it holds
  // already, it keeps it.
  COFD_Color* GetFillColor() const { return m_pFillColor; }
  void SetFillColor(COFD_Color* color);
  COFD_Color* GetStrokeColor() const { return m_pStrokeColor; }
  void SetStrokeColor(COFD_Color* color);
  unsigned char GetAlpha() const { return m_nAlpha; }
  void SetAlpha(unsigned char alpha) { m_nAlpha = alpha; }
  // The object's clip list, owned by it; null when it has none.
  COFD_Clips* GetClips() const { return m_pClips; }
  // Frees the list held before, with its regions, and takes the one given
  // (null allowed); given the list it holds already, it keeps it.
  void SetClips(COFD_Clips* clips);
  // Left, top, right, bottom in the parent's space.
  CCA_GRect GetBoundary() const { return m_Boundary; }
  void SetBoundary(const CCA_GRect& boundary) { m_Boundary = boundary; }
  CCA_Matrix GetCTM() const { return m_CTM; }
  void SetCTM(const CCA_Matrix& ctm) { m_CTM = ctm; }
  // The object's actions, owned by it; null when it has none.
  COFD_Actions* GetActions() const { return m_pActions; }
  // Frees the list held before and takes the one given (null allowed); given
  // the list it holds already, it keeps it.
  void SetActions(COFD_Actions* actions);
  CA_BlendMode GetBlendMode() const { return m_BlendMode; }
  // Also on every object inside a block or layer.
  void SetBlendMode(CA_BlendMode mode);
  // 1 until a blend mode is read or set.
  int BlendModeIsAbsent() const { return m_bBlendModeAbsent; }
  unsigned int GetDrawParam() const { return m_dwDrawParam; }
  void SetDrawParam(unsigned int id) { m_dwDrawParam = id; }
  unsigned int GetFlags() const { return m_dwFlags; }
  // An object made as runtime keeps its runtime bit.
  void SetFlags(unsigned int flags);
  // The runtime value the object was made with.
  int IsRuntime() const { return m_bRuntime; }
  COFD_Page* GetPage() const { return m_pPage; }
  // Also on every object inside a block or layer.
  void SetPage(COFD_Page* page);

protected:
  COFD_PageObject(OFD_PageObjType type, int runtime);
  virtual ~COFD_PageObject();
  COFD_PageObject(const COFD_PageObject&) = delete;
  COFD_PageObject& operator=(const COFD_PageObject&) = delete;

  // Which attributes the element has, in one pass over them, so that the
  // readers ask only for those it has: bit i for the i-th of the attributes
  // every kind reads (ID, Name, Visible, CTM, Boundary, BlendMode, DrawParam,
  // Relative, Alpha, LineWidth, Join, Cap, DashOffset, DashPattern,
  // MiterLimit), bit 16 + k for the k-th of `kindRead` (null-terminated, at
  // most 15), bit 31 for any other.
  static unsigned int ScanAttrs(const ICA_XMLNode* element, const char* const* kindRead);
  // Reads what every kind has, before the kind's own part: ID, Name,
  // Visible, CTM, Boundary, BlendMode, the draw parameters, Alpha (clamped to
  // 0..255), Actions and Clips; `attrs` is what ScanAttrs gave, or every bit
  // when it was not asked. 0 when memory ran out.
  int _Load(COFD_ResourceContainer* container, ICA_XMLNode* element, ICA_XMLNode* inherited, unsigned int attrs = ~0u);
  // The draw parameters in their three layers, each over the one before: the
  // inherited DrawParam element, the object's own DrawParam, then the
  // element's own line attributes and colours (the element's Relative chain
  // beneath them). Each chain is walked once while a draw-parameter cache is
  // open, and an ID met again ends it. 0 when memory ran out.
  int _LoadDrawParam(COFD_ResourceContainer* container, ICA_XMLNode* element, ICA_XMLNode* inherited,
                     unsigned int attrs = ~0u);
  // KeepUnreadAttrs for a kind whose reader takes the common attributes and
  // those of `kindRead` (as for ScanAttrs); nothing to do unless `attrs`
  // holds another or one that read as none.
  int KeepUnreadGraphicAttrs(const ICA_XMLNode* element, const char* const* kindRead, unsigned int attrs = ~0u);
  // Whether a copy from the source holds everything the source owns (what
  // memory ran out for is missing).
  bool HasCommonPartOf(const COFD_PageObject& source) const;
  // The kinds' Load and Clone: a new object of the kind, not runtime, that
  // read(object) fills (0 when memory ran out); and a new one with the
  // source's runtime value copied from it, kept when whole(clone) says it
  // holds all of the source. Null when memory runs out.
  template <class T, class Read>
  static T* LoadKind(ICA_XMLNode* element, Read read) {
    if (!element) return nullptr;
    T* object = new T(0);
    if (object && !read(*object)) {
      object->Release();
      return nullptr;
    }
    return object;
  }
  template <class T, class Whole>
  static COFD_PageObject* CloneKind(const T& source, Whole whole) {
    T* clone = new T(source.IsRuntime());
    if (!clone) return nullptr;
    clone->Copy(source);
    if (!whole(*clone)) {
      clone->Release();
      return nullptr;
    }
    return clone;
  }

  // Attributes of the element the object was read from that no reader of its
  // kind takes, as name and value pairs, for the writer to put back; null when
  // there are none.
  CCA_ObjArrayTemplate<CCA_String>* GetUnreadAttrs() const { return m_pUnreadAttrs; }
  // Keeps every attribute of the element whose name is not among `read` (a
  // null-terminated list); 0 when memory ran out.
  int KeepUnreadAttrs(const ICA_XMLNode* element, const char* const* read);
  // The unread attributes of the source in place of this object's.
  int CopyUnreadAttrs(const COFD_PageObject& source);

  COFD_Page* m_pPage;
  OFD_PageObjType m_Type;
  CCA_WString m_wsName;
  int m_bVisible;
  float m_fLineWidth;
  OFD_LineCapType m_LineCap;
  OFD_LineJoinType m_LineJoin;
  float m_fMiterLimit;
  float m_fDashOffset;
  CCA_ArrayTemplate<float> m_DashPattern;
  COFD_Color* m_pFillColor;
  COFD_Color* m_pStrokeColor;
  unsigned char m_nAlpha;
  COFD_Clips* m_pClips;
  CCA_GRect m_Boundary;
  CCA_Matrix m_CTM;
  COFD_Actions* m_pActions;
  CA_BlendMode m_BlendMode;
  unsigned int m_dwDrawParam;
  unsigned int m_dwFlags;
  int m_bRuntime;
  int m_bBlendModeAbsent;
  CCA_ObjArrayTemplate<CCA_String>* m_pUnreadAttrs;

  friend class COFD_ContentSerialize;
};

#endif
