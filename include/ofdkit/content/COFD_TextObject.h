#ifndef OFDKIT_CONTENT_COFD_TEXTOBJECT_H
#define OFDKIT_CONTENT_COFD_TEXTOBJECT_H

#include "ofdkit/base/CCA_String.h"
#include "ofdkit/content/COFD_PageObject.h"
#include "ofdkit/foundation/CCA_ArrayTemplate.h"

class COFD_Font;
class COFD_ResourceContainer;
class ICA_XMLNode;

// A glyph substitution of a text run: CodeCount characters from CodePosition
// on are drawn with the GlyphCount glyphs of Glyphs ("fi" as one glyph).
// CodePosition -1 names no position.
struct OFDKIT_API OFD_CGTransform {
  int CodePosition = -1;
  int CodeCount = 0;
  int GlyphCount = 0;
  CCA_ArrayTemplate<int> Glyphs;
};

// One TextCode: its text (code points) and the absolute position of each
// character, X[0] and Y[0] being where the run starts, with the glyph
// substitutions that apply to it. Copies are deep.
struct OFDKIT_API OFD_TextCode {
  CCA_WString text;
  CCA_ArrayTemplate<float> X;
  CCA_ArrayTemplate<float> Y;
  CCA_ObjArrayTemplate<OFD_CGTransform> CGTransforms;
};

// One drawn glyph. unicode is 0 for a glyph that stands for no character;
// glyph has OFD_CHARINFO_CGGLYPH set when it comes from a CGTransform.
struct OFDKIT_API OFD_CharInfo {
  unsigned int unicode = 0;
  unsigned int glyph = 0;
  float x = 0;
  float y = 0;
};

constexpr unsigned int OFD_CHARINFO_CGGLYPH = 0x80000000u;

// A TextObject: runs of text in one font, kept both as the TextCode records
// they were read or given as and as the list of drawn glyphs (char infos)
// built from them with the font's character map and advances. A text whose
// font does not resolve keeps its records and positions, with glyph 0.
//
// The font belongs to its resource container. The three text setters mark
// the page content modified (not for a runtime object); the other setters
// only store.
class OFDKIT_API COFD_TextObject : public COFD_PageObject {
public:
  // Fills in black, does not stroke, Size 14, Weight 400, MiterLimit 3.528.
  explicit COFD_TextObject(int runtime = 0);
  // A text object that is not runtime, copied from the source as Copy does.
  COFD_TextObject(const COFD_TextObject& source);
  COFD_TextObject& operator=(const COFD_TextObject&) = delete;

  // A new text object with the document's next ID (a runtime ID for a runtime
  // object), on no page; null when the container has no document or memory
  // runs out.
  static COFD_TextObject* Create(COFD_ResourceContainer* container, int runtime = 0);
  // A new text object read from a TextObject element (or a clip area's Text);
  // `inherited` is the draw-parameter element it inherits (may be null). It
  // belongs to the caller and is on no page. Null when memory runs out.
  static COFD_TextObject* Load(COFD_ResourceContainer* container, ICA_XMLNode* element, ICA_XMLNode* inherited);

  COFD_PageObject* Clone() const override;
  // The common part as COFD_PageObject::Copy gives it, then, whatever the
  // runtime values, the font (shared), the text attributes, the char infos
  // and deep copies of the records.
  void Copy(const COFD_TextObject& source);

  COFD_Font* GetFont() const { return m_pFont; }
  void SetFont(COFD_Font* font);
  float GetFontSize() const { return m_fFontSize; }
  void SetFontSize(float size) { m_fFontSize = size; }
  int isStroke() const { return m_bStroke; }
  void SetStroke(int stroke) { m_bStroke = stroke; }
  int isFill() const { return m_bFill; }
  void SetFill(int fill) { m_bFill = fill; }
  float GetHScale() const { return m_fHScale; }
  void SetHScale(float scale) { m_fHScale = scale; }
  int GetReadDirection() const { return m_nReadDirection; }
  void SetReadDirection(int direction) { m_nReadDirection = direction; }
  int GetCharDirection() const { return m_nCharDirection; }
  void SetCharDirection(int direction) { m_nCharDirection = direction; }
  int GetWeight() const { return m_nWeight; }
  void SetWeight(int weight) { m_nWeight = weight; }
  int isItalic() const { return m_bItalic; }
  void SetItalic(int italic) { m_bItalic = italic; }
  CCA_ObjArrayTemplate<OFD_CharInfo>& GetCharInfoArray() { return m_CharInfos; }
  const CCA_ObjArrayTemplate<OFD_CharInfo>& GetCharInfoArray() const { return m_CharInfos; }
  CCA_ObjArrayTemplate<OFD_TextCode>& GetTextCodeArray() { return m_TextCodes; }
  const CCA_ObjArrayTemplate<OFD_TextCode>& GetTextCodeArray() const { return m_TextCodes; }
  // The Font attribute as read when it named no font with a numeric ID (an ID
  // no resource has, a text ID): written back as it stood. SetFont drops it.
  CCA_String GetFontText() const { return m_FontText; }

  // Each returns 1, or 0 when memory ran out and the object is as it was.
  //
  // Char infos of a plain string (length -1: up to the NUL), one per
  // character, from x 0 on by the advances; the records are dropped, so the
  // writer writes the new text from the char infos. Without a font every
  // glyph is 0 and placed at 0.
  int SetTextString(const wchar_t* text, int length);
  // The records replaced by copies of these, and the char infos rebuilt from
  // them.
  int SetTextCodeArray(const CCA_ObjArrayTemplate<OFD_TextCode>& codes);
  // The char infos replaced by these; the records are dropped, and the writer
  // then writes one TextCode from the char infos.
  int SetCharInfoArray(const CCA_ObjArrayTemplate<OFD_CharInfo>& infos);
  // Registers each drawn character with the font, or its glyph when it stands
  // for no character and was not taken from a CGTransform. Nothing without a
  // font.
  void RegisterInFont();

protected:
  ~COFD_TextObject() override;
  // Reads the element; 0 when memory ran out.
  int _Load(COFD_ResourceContainer* container, ICA_XMLNode* element, ICA_XMLNode* inherited);
  // An object without its start colours, for a reader that gives them after
  // its own.
  struct WithoutColors {};
  COFD_TextObject(int runtime, WithoutColors);
  // Appends the char infos of one record; 0 when memory ran out (some may
  // have been appended).
  int BuildCharInfoArray(const OFD_TextCode& code) { return AppendCharInfos(code, m_CharInfos); }

private:
  // The char infos of the record appended to `infos`, glyphs and advances
  // from the font's data (0 without).
  int AppendCharInfos(const OFD_TextCode& code, CCA_ObjArrayTemplate<OFD_CharInfo>& infos);
  // The text attributes (those `attrs`, as ScanAttrs gave it, says the
  // element has), Font, TextCode and CGTransform children.
  int LoadTextPart(COFD_ResourceContainer* container, ICA_XMLNode* element, unsigned int attrs);
  // Sets the page's content-modified flag for a text edit.
  void MarkPage();

  COFD_Font* m_pFont;
  float m_fFontSize;
  int m_bStroke;
  int m_bFill;
  float m_fHScale;
  int m_nReadDirection;
  int m_nCharDirection;
  int m_nWeight;
  int m_bItalic;
  CCA_ObjArrayTemplate<OFD_CharInfo> m_CharInfos;
  CCA_ObjArrayTemplate<OFD_TextCode> m_TextCodes;
  CCA_String m_FontText;
};

#endif
