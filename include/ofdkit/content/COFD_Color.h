#ifndef OFDKIT_CONTENT_COFD_COLOR_H
#define OFDKIT_CONTENT_COFD_COLOR_H

#include "ofdkit/base/CCA_Object.h"

class COFD_ColorSpace;
class COFD_Pattern;
class COFD_ResourceContainer;
class COFD_Shading;
class ICA_XMLNode;

// A colour value: a colour space (never owned), either component bytes or a
// palette index in one 4-byte storage, an alpha, and a valid flag. GetColor
// gives 0x00BBGGRR, GetArgb 0xAARRGGBB, GetCMYK C << 24 | M << 16 | Y << 8 | K.
// Components are stored on the 0..255 scale whatever the space's depth.
//
// A colour may paint with a pattern or a shading, which it owns; a colour
// read with one has no value or alpha of its own.
class OFDKIT_API COFD_Color : public CCA_Object {
public:
  // No space, value 0, alpha 255, valid.
  COFD_Color();
  // Both make a deep copy, as Copy does.
  COFD_Color(const COFD_Color& other);
  COFD_Color& operator=(const COFD_Color& other);
  ~COFD_Color();

  // Reads a colour element into this colour. Its space is the ColorSpace ID
  // looked up through the container, else the fallback, else the document's
  // DefaultCS, else the process-wide default RGB space. "[AR a r g b]" and
  // "[R r g b]" are in the document's stock RGB space, "[AG a v]" and
  // "[G v]" in its stock GRAY space, other bracketed values in the colour's
  // own space. Alpha is clamped to 0..255. A Value with the wrong number of
  // components, or one past the space's depth, leaves the colour invalid.
  // A Pattern, AxialShd, RadialShd, GouraudShd or LaGouraudShd child (the
  // first there, in that order) is read instead of the value; the shading
  // takes the colour's space. Patterns nested too deep through their cells,
  // or that memory ran out for, leave the colour without one. 0 for a null
  // element, else 1.
  int Load(COFD_ResourceContainer* container, ICA_XMLNode* element, COFD_ColorSpace* fallback);

  // New caller-owned colours in the default RGB space, alpha the top byte.
  static COFD_Color* CreateFromARGB(unsigned int argb);
  static COFD_Color* Black() { return CreateFromARGB(0xFF000000u); }
  static COFD_Color* Blue() { return CreateFromARGB(0xFF0000FFu); }
  static COFD_Color* Green() { return CreateFromARGB(0xFF00FF00u); }
  static COFD_Color* Red() { return CreateFromARGB(0xFFFF0000u); }
  static COFD_Color* Transparent() { return CreateFromARGB(0); }

  // A new caller-owned copy; null when memory runs out.
  COFD_Color* Clone() const;
  // Takes over the source's space (a missing space, or a plain stand-alone
  // RGB one, becomes the default RGB space, which outlives every document),
  // alpha, value and clones of its pattern and shading; the valid flag stays.
  void Copy(const COFD_Color* source);

  // A palette colour converts its entry; an RGB or CMYK space with a profile
  // converts through it, falling back on the plain formulas.
  unsigned int GetColor() const;
  unsigned int GetArgb() const;
  unsigned int GetCMYK() const;
  // Each stores components in the colour's own space.
  void SetColor(unsigned int rgb);
  void SetArgb(unsigned int argb);
  void SetCMYK(unsigned int cmyk);
  // 1 when the colour has a space and its Value read as a full one.
  int IsValidity() const;

  COFD_ColorSpace* GetColorSpace() const { return m_pColorSpace; }
  void SetColorSpace(COFD_ColorSpace* colorSpace) { m_pColorSpace = colorSpace; }
  const unsigned char* GetComponents() const { return m_Value; }
  // Copies four bytes; null does nothing.
  void SetComponents(const unsigned char* components);
  // The same storage as the components, read as a signed 32-bit number.
  int GetIndex() const;
  void SetIndex(int index);
  unsigned char GetAlpha() const { return m_nAlpha; }
  void SetAlpha(unsigned char alpha) { m_nAlpha = alpha; }
  COFD_Pattern* GetPattern() const { return m_pPattern; }
  // Each frees what the colour held before and takes the one given (null
  // allowed).
  void SetPattern(COFD_Pattern* pattern);
  COFD_Shading* GetShading() const { return m_pShading; }
  void SetShading(COFD_Shading* shading);

private:
  friend class COFD_ContentSerialize;
  // Parses the text's components (alpha first when withAlpha) into the value
  // in the colour's space; any count but the space's leaves it invalid.
  void ParseValue(const char* text, bool withAlpha);
  // A Value starting with "[": its prefix may name a stock space.
  void ParseBracketed(COFD_ResourceContainer* container, const char* text);
  // Reads the pattern or shading child, when there is one.
  bool LoadPaint(COFD_ResourceContainer* container, ICA_XMLNode* element);

  COFD_ColorSpace* m_pColorSpace;
  unsigned char m_Value[4];
  int m_bHasValue;
  unsigned char m_nAlpha;
  int m_bValid;
  COFD_Pattern* m_pPattern;
  COFD_Shading* m_pShading;
};

#endif
