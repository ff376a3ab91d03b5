#include "ofdkit/content/COFD_TextObject.h"

#include <climits>
#include <cmath>
#include <cstring>
#include <cwchar>

#include "content/COFD_DrawParamLayer.h"
#include "content/COFD_KeptObject.h"
#include "content/OFD_PageObjectHold.h"
#include "content/OFD_PageObjectKinds.h"
#include "content/OFD_PageObjectTree.h"
#include "foundation/OFD_TextScan.h"
#include "foundation/OFD_XMLHelpers.h"
#include "ofdkit/base/CA_Memory.h"
#include "ofdkit/base/CCA_StringConverter.h"
#include "ofdkit/base/ICA_Font.h"
#include "ofdkit/base/ICA_XMLNode.h"
#include "ofdkit/content/COFD_Color.h"
#include "ofdkit/content/COFD_Font.h"
#include "ofdkit/content/COFD_Page.h"
#include "ofdkit/document/COFD_ResourceContainer.h"
#include "ofdkit/foundation/OFD_NumberText.h"
#include "ofdkit/foundation/OFD_TextConversions.h"

namespace {

constexpr float kTextMiterLimit = 3.528f;

// Texts come back empty when memory runs out, and allocating fails then too:
// an empty text read where one may stand tells which it was.
bool OutOfMemory() {
  void* probe = CA_AllocMemory(1);
  if (!probe) return true;
  CA_FreeMemory(probe);
  return false;
}

// Producers count positions in UTF-16 units, as their platforms store text:
// a code point above U+FFFF counts two.
int UTF16Length(const CCA_WString& text) {
  int length = text.GetLength();
  for (int i = 0; i < text.GetLength(); ++i)
    if (unsigned(text[i]) > 0xFFFF) ++length;
  return length;
}

bool CopyCGTransform(const OFD_CGTransform& from, OFD_CGTransform& to) {
  to.CodePosition = from.CodePosition;
  to.CodeCount = from.CodeCount;
  to.GlyphCount = from.GlyphCount;
  to.Glyphs.Copy(from.Glyphs);
  return to.Glyphs.GetSize() == from.Glyphs.GetSize();
}

// A deep copy that tells whether it is whole (memory may run out midway).
bool CopyTextCode(const OFD_TextCode& from, OFD_TextCode& to) {
  to.text = from.text;
  to.X.Copy(from.X);
  to.Y.Copy(from.Y);
  if (to.text.GetLength() != from.text.GetLength() || to.X.GetSize() != from.X.GetSize() ||
      to.Y.GetSize() != from.Y.GetSize() || !to.CGTransforms.SetSize(from.CGTransforms.GetSize()))
    return false;
  for (int i = 0; i < from.CGTransforms.GetSize(); ++i)
    if (!CopyCGTransform(from.CGTransforms[i], to.CGTransforms[i])) return false;
  return true;
}

bool CopyTextCodes(const CCA_ObjArrayTemplate<OFD_TextCode>& from, CCA_ObjArrayTemplate<OFD_TextCode>& to) {
  if (!to.SetSize(from.GetSize())) return false;
  for (int i = 0; i < from.GetSize(); ++i)
    if (!CopyTextCode(from[i], to[i])) return false;
  return true;
}

bool CopyCharInfos(const CCA_ObjArrayTemplate<OFD_CharInfo>& from, CCA_ObjArrayTemplate<OFD_CharInfo>& to) {
  to.Copy(from);
  return to.GetSize() == from.GetSize();
}

// The first substitution that starts at the position. One that consumes no
// character would hold the walk at its place forever, so it counts as none.
const OFD_CGTransform* TransformAt(const OFD_TextCode& code, int position) {
  for (int i = 0; i < code.CGTransforms.GetSize(); ++i) {
    const OFD_CGTransform& transform = code.CGTransforms[i];
    if (transform.CodePosition == position && transform.CodeCount >= 1) return &transform;
  }
  return nullptr;
}

// 1 for a TextCode, 2 for a CGTransform, 0 for another child.
int TextChildKind(ICA_XMLNode* child) {
  if (!child) return 0;
  CCA_String tag = child->GetTag();
  return tag.Compare("TextCode") == 0 ? 1 : tag.Compare("CGTransform") == 0 ? 2 : 0;
}

// The glyphs of a TextObject: its CGTransform and TextCode children in the
// order they apply. Producers that follow the standard's layout write every
// TextCode first and then every CGTransform; those are paired by rank. Read
// in document order, the children are walked in place.
struct TextChildren {
  ICA_XMLNode* element = nullptr;
  int count = 0;
  CCA_ArrayTemplate<ICA_XMLNode*> order;
  int codes = 0;
  bool interleaved = false;

  bool Read(ICA_XMLNode* parent) {
    element = parent;
    count = element->CountChildren();
    int transforms = 0;
    int lastCode = -1;
    int firstTransform = -1;
    for (int i = 0; i < count; ++i) {
      int kind = TextChildKind(element->GetChild(i));
      if (kind == 1) {
        ++codes;
        lastCode = i;
      } else if (kind == 2 && !transforms++) {
        firstTransform = i;
      }
    }
    interleaved = transforms > 0 && codes > 0 && lastCode < firstTransform;
    if (!interleaved) return true;
    // Every TextCode comes before every CGTransform here: the k-th of each
    // pair up, and the transforms past the last pair go with it.
    CCA_ArrayTemplate<ICA_XMLNode*> byKind[2];
    if (!order.Reserve(transforms + codes) || !byKind[0].Reserve(codes) || !byKind[1].Reserve(transforms))
      return false;
    for (int i = 0; i < count; ++i)
      if (int kind = TextChildKind(element->GetChild(i))) byKind[kind - 1].Add(element->GetChild(i));
    const int pairs = transforms < codes ? transforms : codes;
    for (int k = 0; k < pairs; ++k) {
      order.Add(byKind[1][k]);
      if (k == pairs - 1)
        for (int t = pairs; t < transforms; ++t) order.Add(byKind[1][t]);
      order.Add(byKind[0][k]);
    }
    for (int k = pairs; k < codes; ++k) order.Add(byKind[0][k]);
    return true;
  }

  int Size() const { return interleaved ? order.GetSize() : count; }
  // The i-th child to read and its kind; 0 for one that is neither.
  int At(int i, ICA_XMLNode*& node) const {
    node = interleaved ? order[i] : element->GetChild(i);
    return TextChildKind(node);
  }
};

// The positions of a run along one axis: `start`, then the running sums of
// its DeltaX or DeltaY list, "g" runs expanded and a short list padded with
// its last value to one value per character after the first. Values past the
// characters place nothing; runs may not make more of them than the text of
// the attribute spells, so a short text cannot ask for millions. The sums are
// made in the array the list is read into, which is sized once.
bool ReadPositions(ICA_XMLNode* code, const char* name, int characters, float start,
                   CCA_ArrayTemplate<float>& positions) {
  const char* text = code->FindAttr(name);
  const bool listed = text && *text;
  CCA_ArrayTemplate<float> values = listed ? OFD_StringToArray(text, 1) : CCA_ArrayTemplate<float>();
  if (listed && values.GetSize() == 0 && OutOfMemory()) return false;
  const int wanted = characters - 1;
  if (listed && values.GetSize() > wanted + int(std::strlen(text))) values.SetSize(wanted + int(std::strlen(text)));
  const int read = values.GetSize();
  const int deltas = read == 0 || read >= wanted ? read : wanted;
  if (!values.SetSize(deltas + 1)) return false;
  float* slots = values.GetData();
  const float last = read ? slots[read - 1] : 0;
  for (int i = deltas; i >= 1; --i) slots[i] = i - 1 < read ? slots[i - 1] : last;
  double sum = start;
  slots[0] = start;
  for (int i = 1; i <= deltas; ++i) {
    sum += slots[i];
    slots[i] = float(sum);
  }
  positions.Swap(values);
  return true;
}

// A CGTransform as read: 1; 0 when it takes no part (no position, no
// character, no glyph); -1 when memory ran out.
int ReadTransform(ICA_XMLNode* node, bool interleaved, int consumed, OFD_CGTransform& transform) {
  int position = node->GetAttrInteger("CodePosition", 0);
  if (position == -1) return 0;
  // Paired by rank, a position counts from the start of its own TextCode.
  if (interleaved) position -= consumed < position ? consumed : position;
  int count = node->GetAttrInteger("CodeCount", 1);
  if (count < 1) return 0;
  ICA_XMLNode* glyphs = node->GetElement("Glyphs");
  if (!glyphs) return 0;
  // Read as any number list is (a float per token), straight into the glyph
  // array rather than through a list of floats.
  const CCA_String text = glyphs->GetText();
  const char* p = OFD_SkipBlanks(text.c_str());
  int values = 0;
  for (const char* q = p; *q; q = OFD_SkipBlanks(OFD_SkipToken(q))) ++values;
  if (values == 0) return 0;
  if (!transform.Glyphs.SetSize(values)) return -1;
  for (int i = 0; i < values; ++i) {
    double scanned = 0;
    p = OFD_SkipBlanks(OFD_SkipToken(OFD_ScanDecimal(p, &scanned)));
    const float value = OFD_ToFloat(scanned);
    // Truncated, saturating at the int range.
    transform.Glyphs[i] = std::isnan(value)         ? 0
                          : value >= float(INT_MAX) ? INT_MAX
                          : value <= float(INT_MIN) ? INT_MIN
                                                    : int(value);
  }
  transform.CodePosition = position;
  transform.CodeCount = count;
  transform.GlyphCount = values;
  return 1;
}

}  // namespace

COFD_PageObject* OFD_LoadTextObject(COFD_ResourceContainer* container, ICA_XMLNode* element, ICA_XMLNode* inherited) {
  COFD_DrawParamLayer::Cache cache;
  int hold = OFD_CanHoldObject(cache, container, element, inherited, OFD_PAGEOBJECT_TEXT);
  if (hold < 0) return nullptr;
  if (hold == 0) return COFD_KeptObject::Load(element);
  return COFD_TextObject::Load(container, element, inherited);
}

COFD_TextObject::COFD_TextObject(int runtime) : COFD_TextObject(runtime, WithoutColors()) {
  m_pFillColor = COFD_Color::Black();
  m_pStrokeColor = COFD_Color::Transparent();
}

COFD_TextObject::COFD_TextObject(int runtime, WithoutColors)
    : COFD_PageObject(OFD_PAGEOBJECT_TEXT, runtime),
      m_pFont(nullptr),
      m_fFontSize(14),
      m_bStroke(0),
      m_bFill(1),
      m_fHScale(1),
      m_nReadDirection(0),
      m_nCharDirection(0),
      m_nWeight(400),
      m_bItalic(0) {
  m_fMiterLimit = kTextMiterLimit;
}

COFD_TextObject::COFD_TextObject(const COFD_TextObject& source) : COFD_TextObject(0) { Copy(source); }

COFD_TextObject::~COFD_TextObject() = default;

COFD_TextObject* COFD_TextObject::Create(COFD_ResourceContainer* container, int runtime) {
  COFD_TextObject* text = OFD_CreatePageObject<COFD_TextObject>(container, runtime);
  // Its start colours are part of what a new text is.
  if (text && (!text->m_pFillColor || !text->m_pStrokeColor)) {
    text->Release();
    return nullptr;
  }
  return text;
}

COFD_TextObject* COFD_TextObject::Load(COFD_ResourceContainer* container, ICA_XMLNode* element,
                                       ICA_XMLNode* inherited) {
  if (!element) return nullptr;
  COFD_TextObject* text = new COFD_TextObject(0, WithoutColors());
  if (!text) return nullptr;
  // The start colours only where the element and its draw parameters give none.
  if (text->_Load(container, element, inherited)) {
    if (!text->m_pFillColor) text->m_pFillColor = COFD_Color::Black();
    if (!text->m_pStrokeColor) text->m_pStrokeColor = COFD_Color::Transparent();
    if (text->m_pFillColor && text->m_pStrokeColor) return text;
  }
  text->Release();
  return nullptr;
}

namespace {

// The text attributes, in the order of their bits above 16 in what
// COFD_PageObject::ScanAttrs gives.
const char* const kTextRead[] = {"Font",   "Size",          "Stroke",        "Fill",   "HScale",
                                 "Italic", "ReadDirection", "CharDirection", "Weight", nullptr};
enum : unsigned int {
  kHasFont = 1u << 16,
  kHasSize = 1u << 17,
  kHasStroke = 1u << 18,
  kHasFill = 1u << 19,
  kHasHScale = 1u << 20,
  kHasItalic = 1u << 21,
  kHasReadDirection = 1u << 22,
  kHasCharDirection = 1u << 23,
  kHasWeight = 1u << 24,
  kHasLineWidth = 1u << 9,
};

}  // namespace

int COFD_TextObject::_Load(COFD_ResourceContainer* container, ICA_XMLNode* element, ICA_XMLNode* inherited) {
  const unsigned int attrs = ScanAttrs(element, kTextRead);
  if (!COFD_PageObject::_Load(container, element, inherited, attrs) || !LoadTextPart(container, element, attrs))
    return 0;
  return KeepUnreadGraphicAttrs(element, kTextRead, attrs);
}

int COFD_TextObject::LoadTextPart(COFD_ResourceContainer* container, ICA_XMLNode* element, unsigned int attrs) {
  m_fFontSize = attrs & kHasSize ? element->GetAttrFloat("Size", 1) : 1;
  m_bStroke = attrs & kHasStroke && element->GetAttrBoolean("Stroke", false) ? 1 : 0;
  m_bFill = !(attrs & kHasFill) || element->GetAttrBoolean("Fill", true) ? 1 : 0;
  m_fHScale = attrs & kHasHScale ? element->GetAttrFloat("HScale", 1) : 1;
  m_nReadDirection = attrs & kHasReadDirection ? element->GetAttrInteger("ReadDirection", 0) : 0;
  m_nCharDirection = attrs & kHasCharDirection ? element->GetAttrInteger("CharDirection", 0) : 0;
  m_nWeight = attrs & kHasWeight ? element->GetAttrInteger("Weight", 400) : 400;
  if (m_nWeight < 100 || m_nWeight > 900) m_nWeight = 400;
  m_bItalic = attrs & kHasItalic && element->GetAttrBoolean("Italic", false) ? 1 : 0;
  // Producers draw bold by stroking hairline outlines.
  if (m_bStroke && std::fabs(m_fFontSize - 1) < 0.001f && !(attrs & kHasLineWidth)) {
    m_bStroke = 0;
    m_nWeight = 700;
  }

  if (const char* text = attrs & kHasFont ? element->FindAttr("Font") : nullptr) {
    unsigned int id = OFD_GetIDAttr(element, "Font");
    COFD_Font* font = container && id ? container->LoadFontByID(id) : nullptr;
    if (!font && container) font = container->LoadFontByID(CCA_String(text));
    m_pFont = font;
    // What names no font by number is written back as it stands.
    if (!font || font->GetID() == 0) {
      m_FontText = text;
      if (m_FontText.GetLength() != int(std::strlen(text))) return 0;
    }
  }

  TextChildren children;
  // Records grown one by one would be copied whole at each step. They are
  // built in arrays of their own and swapped in, so the object's arrays never
  // make a lock they do not need.
  CCA_ObjArrayTemplate<OFD_TextCode> codes;
  if (!children.Read(element) || !codes.Reserve(children.codes)) return 0;
  CCA_ObjArrayTemplate<OFD_CGTransform> pending;
  float x = 0;
  float y = 0;
  int consumed = 0;
  int characterCount = 0;
  for (int i = 0; i < children.Size(); ++i) {
    ICA_XMLNode* node = nullptr;
    const int kind = children.At(i, node);
    if (kind == 0) continue;
    if (kind == 2) {
      OFD_CGTransform transform;
      int read = ReadTransform(node, children.interleaved, consumed, transform);
      if (read == 0) continue;
      // Sized rather than assigned an empty record, which would make the
      // new record's locks for nothing.
      if (read < 0 || !pending.SetSize(pending.GetSize() + 1)) return 0;
      OFD_CGTransform& stored = pending[pending.GetSize() - 1];
      stored.CodePosition = transform.CodePosition;
      stored.CodeCount = transform.CodeCount;
      stored.GlyphCount = transform.GlyphCount;
      stored.Glyphs.Swap(transform.Glyphs);
      continue;
    }
    CCA_WString text = node->GetTextW();
    text.TrimLeft(L"\r\n\t");
    text.TrimRight(L"\r\n\t");
    text = OFD_ReplaceHexStr(text);
    // An escape of U+0000 draws nothing and could not be written back.
    text.Remove(L'\0');
    if (text.IsEmpty()) {
      if (OutOfMemory()) return 0;
      pending.RemoveAll();
      continue;
    }
    int characters = UTF16Length(text);
    if (children.interleaved) consumed += characters;
    if (node->HasAttr("X"))
      x = node->GetAttrFloat("X");
    else if (node->HasAttr("x"))
      x = node->GetAttrFloat("x");
    if (node->HasAttr("Y"))
      y = node->GetAttrFloat("Y");
    else if (node->HasAttr("y"))
      y = node->GetAttrFloat("y");
    CCA_ArrayTemplate<float> xs;
    CCA_ArrayTemplate<float> ys;
    if (!ReadPositions(node, "DeltaX", characters, x, xs) || !ReadPositions(node, "DeltaY", characters, y, ys) ||
        !codes.SetSize(codes.GetSize() + 1))
      return 0;
    // The record moves into its place without a copy that could fail.
    OFD_TextCode& stored = codes[codes.GetSize() - 1];
    stored.text = text;
    stored.X.Swap(xs);
    stored.Y.Swap(ys);
    stored.CGTransforms.Swap(pending);
    characterCount += stored.text.GetLength();
  }
  // The char infos once every record is read, in an array sized once: one
  // per character, more only where substitutions draw extra glyphs.
  CCA_ObjArrayTemplate<OFD_CharInfo> infos;
  if (!infos.Reserve(characterCount)) return 0;
  for (int i = 0; i < codes.GetSize(); ++i)
    if (!AppendCharInfos(codes[i], infos)) return 0;
  m_TextCodes.Swap(codes);
  m_CharInfos.Swap(infos);
  return 1;
}

int COFD_TextObject::AppendCharInfos(const OFD_TextCode& code, CCA_ObjArrayTemplate<OFD_CharInfo>& infos) {
  if (code.text.IsEmpty()) return 1;
  // Texts hold code points already unless surrogate pairs came in.
  CCA_WString converted;
  const CCA_WString* points = &code.text;
  for (int i = 0; i < code.text.GetLength(); ++i) {
    if (unsigned(code.text[i]) - 0xD800u >= 0x800u) continue;
    converted = CCA_StringConverter::unicode_to_ucs4(code.text.c_str(), code.text.GetLength());
    if (converted.IsEmpty()) return 0;
    points = &converted;
    break;
  }
  ICA_Font* font = m_pFont ? m_pFont->GetFontData() : nullptr;
  const int count = points->GetLength();
  if (!infos.Reserve(infos.GetSize() + count)) return 0;
  const int xCount = code.X.GetSize();
  const int yCount = code.Y.GetSize();
  float x = xCount ? code.X[0] : 0;
  float y = yCount ? code.Y[0] : 0;
  int next = 1;
  // Past an X list of two or more values each glyph goes its advance beyond
  // the one before; a single X places every glyph there.
  auto advance = [&](unsigned int glyph) {
    if (next < yCount) y = code.Y[next];
    if (next < xCount)
      x = code.X[next];
    else if (xCount >= 2 && font)
      x += font->GetGlyphWidth(glyph & ~OFD_CHARINFO_CGGLYPH) * m_fFontSize / 1000;
    ++next;
  };
  auto append = [&infos](unsigned int unicode, unsigned int glyph, float atX, float atY) {
    OFD_CharInfo info;
    info.unicode = unicode;
    info.glyph = glyph;
    info.x = atX;
    info.y = atY;
    return infos.Add(info) >= 0;
  };
  int position = 0;
  while (position < count) {
    const OFD_CGTransform* transform = TransformAt(code, position);
    if (!transform) {
      unsigned int unicode = unsigned((*points)[position++]);
      unsigned int glyph = font ? font->GlyphIndexFromCharCode(unicode) : 0;
      if (!append(unicode, glyph, x, y)) return 0;
      advance(glyph);
      continue;
    }
    const int characters = transform->CodeCount < count - position ? transform->CodeCount : count - position;
    // Glyphs beyond both the characters and the listed values would all be
    // the font's glyph for no character; a count that asks for them is cut.
    const int listed = transform->Glyphs.GetSize();
    int glyphs = transform->GlyphCount < 0 ? 0 : transform->GlyphCount;
    const int most = characters > listed ? characters : listed;
    if (glyphs > most) glyphs = most;
    const int entries = characters > glyphs ? characters : glyphs;
    for (int k = 0; k < entries && position < count; ++k) {
      float atX = x;
      float atY = y;
      unsigned int unicode = k < characters ? unsigned((*points)[position++]) : 0;
      if (k >= glyphs) continue;
      int value = k < listed ? transform->Glyphs[k] : -1;
      unsigned int glyph = value >= 0 ? unsigned(value) : font ? font->GlyphIndexFromCharCode(unicode) : 0;
      if (!append(unicode, glyph | OFD_CHARINFO_CGGLYPH, atX, atY)) return 0;
      advance(glyph);
    }
  }
  return 1;
}

COFD_PageObject* COFD_TextObject::Clone() const {
  COFD_TextObject* clone = new COFD_TextObject(m_bRuntime);
  if (!clone) return nullptr;
  clone->Copy(*this);
  // A copy that memory cut short would be a different text.
  if (!clone->HasCommonPartOf(*this) || clone->m_TextCodes.GetSize() != m_TextCodes.GetSize() ||
      clone->m_CharInfos.GetSize() != m_CharInfos.GetSize()) {
    clone->Release();
    return nullptr;
  }
  return clone;
}

void COFD_TextObject::Copy(const COFD_TextObject& source) {
  if (&source == this) return;
  CCA_ObjArrayTemplate<OFD_TextCode> codes;
  CCA_ObjArrayTemplate<OFD_CharInfo> infos;
  CCA_String fontText = source.m_FontText;
  bool whole = CopyTextCodes(source.m_TextCodes, codes) && CopyCharInfos(source.m_CharInfos, infos) &&
               fontText.GetLength() == source.m_FontText.GetLength();
  if (IsRuntime() == source.IsRuntime()) {
    COFD_PageObject::Copy(source);
    CopyUnreadAttrs(source);
  }
  m_pFont = source.m_pFont;
  m_fFontSize = source.m_fFontSize;
  m_bStroke = source.m_bStroke;
  m_bFill = source.m_bFill;
  m_fHScale = source.m_fHScale;
  m_nReadDirection = source.m_nReadDirection;
  m_nCharDirection = source.m_nCharDirection;
  m_nWeight = source.m_nWeight;
  m_bItalic = source.m_bItalic;
  if (!whole) return;
  m_FontText = fontText;
  m_TextCodes.Swap(codes);
  m_CharInfos.Swap(infos);
}

void COFD_TextObject::SetFont(COFD_Font* font) {
  m_pFont = font;
  m_FontText.Empty();
}

void COFD_TextObject::MarkPage() {
  if (m_pPage && !(m_dwFlags & OFD_PAGEOBJECTFLAG_RUNTIME)) m_pPage->SetContentModified(1);
}

int COFD_TextObject::SetTextString(const wchar_t* text, int length) {
  if (length == -1) length = text ? int(std::wcslen(text)) : 0;
  if ((!text || length <= 0) && m_CharInfos.GetSize() == 0) return 1;
  CCA_ObjArrayTemplate<OFD_CharInfo> infos;
  // Without a font the text is kept as read texts are: glyph 0, all at 0.
  ICA_Font* font = m_pFont ? m_pFont->GetFontData() : nullptr;
  if (text && length > 0) {
    CCA_WString points = CCA_StringConverter::unicode_to_ucs4(text, length);
    if (points.IsEmpty() || !infos.Reserve(points.GetLength())) return 0;
    float x = 0;
    for (int i = 0; i < points.GetLength(); ++i) {
      OFD_CharInfo info;
      info.unicode = unsigned(points[i]);
      info.glyph = font ? font->GlyphIndexFromCharCode(info.unicode) : 0;
      info.x = x;
      infos.Add(info);
      if (font) x += font->GetGlyphWidth(info.glyph) * m_fFontSize * m_fHScale / 1000;
    }
  }
  // Records left in place would be written instead of the new text.
  m_CharInfos.Swap(infos);
  m_TextCodes.RemoveAll();
  MarkPage();
  return 1;
}

int COFD_TextObject::SetTextCodeArray(const CCA_ObjArrayTemplate<OFD_TextCode>& codes) {
  CCA_ObjArrayTemplate<OFD_TextCode> copies;
  CCA_ObjArrayTemplate<OFD_CharInfo> infos;
  if (!CopyTextCodes(codes, copies)) return 0;
  for (int i = 0; i < copies.GetSize(); ++i)
    if (!AppendCharInfos(copies[i], infos)) return 0;
  m_TextCodes.Swap(copies);
  m_CharInfos.Swap(infos);
  MarkPage();
  return 1;
}

int COFD_TextObject::SetCharInfoArray(const CCA_ObjArrayTemplate<OFD_CharInfo>& infos) {
  CCA_ObjArrayTemplate<OFD_CharInfo> copies;
  if (!CopyCharInfos(infos, copies)) return 0;
  m_CharInfos.Swap(copies);
  m_TextCodes.RemoveAll();
  MarkPage();
  return 1;
}

void COFD_TextObject::RegisterInFont() {
  if (!m_pFont) return;
  for (int i = 0; i < m_CharInfos.GetSize(); ++i) {
    const OFD_CharInfo& info = m_CharInfos[i];
    if (info.unicode)
      m_pFont->AddCharCode(info.unicode);
    else if (int(info.glyph) > 0)
      m_pFont->AddGlyphIndex(int(info.glyph));
  }
}
