/*
 * Holds a colour as component bytes or a palette index in a colour space, with an alpha, or as a
 * pattern or shading read in place of the plain value. Load settles the space first, then looks
 * for a pattern or shading child, and only without one reads an index or value. The getters turn
 * the stored bytes into RGB, ARGB or CMYK by the type of the space. The index and the components
 * share the same four bytes, and m_bHasValue tells them apart. Pattern and shading are owned,
 * whereas the space is borrowed and must outlive the colour.
 */
#include "ofdkit/content/COFD_Color.h"

#include <algorithm>
#include <cstring>

#include "content/OFD_ColorConvert.h"
#include "content/OFD_PageObjectTree.h"
#include "foundation/OFD_TextScan.h"
#include "foundation/OFD_XMLHelpers.h"
#include "ofdkit/base/CCA_String.h"
#include "ofdkit/base/ICA_XMLNode.h"
#include "ofdkit/content/COFD_ColorSpace.h"
#include "ofdkit/content/COFD_Pattern.h"
#include "ofdkit/content/COFD_Shading.h"
#include "ofdkit/document/COFD_Document.h"
#include "ofdkit/document/COFD_ResourceContainer.h"
#include "ofdkit/foundation/CCA_ArrayTemplate.h"
#include "ofdkit/foundation/OFD_NumberText.h"

namespace {

// Made on first use and never freed: colours of every document fall back on
// it and may outlive them all.
COFD_ColorSpace* DefaultRGBSpace() {
  // Initialised once: if Create gives null, later calls get null too.
  static COFD_ColorSpace* const space = COFD_ColorSpace::Create(OFD_COLORSPACE_RGB);
  return space;
}

// A new shading of the kind in the space, read from the element; null when
// memory runs out.
template <class T>
COFD_Shading* LoadShading(COFD_ResourceContainer* container, ICA_XMLNode* element, COFD_ColorSpace* space) {
  T* shading = new T;
  if (!shading) return nullptr;
  // The space is the fallback of the segment colours, so it comes first.
  shading->SetColorSpace(space);
  if (shading->Load(container, element)) return shading;
  shading->Release();
  return nullptr;
}

// The shading children, in the order they are looked for after Pattern.
struct ShadingKind {
  const char* name;
  // Points to an instance of LoadShading, so another kind needs only its class and a row in the
  // table below.
  COFD_Shading* (*load)(COFD_ResourceContainer*, ICA_XMLNode*, COFD_ColorSpace*);
};
const ShadingKind kShadingKinds[] = {
    {"AxialShd", LoadShading<COFD_AxialShading>},
    {"RadialShd", LoadShading<COFD_RadialShading>},
    {"GouraudShd", LoadShading<COFD_GouraudShd>},
    {"LaGouraudShd", LoadShading<COFD_LaGouraudShd>},
};

// The document's shared space of a type; without a document the default RGB
// space stands in for the RGB one.
COFD_ColorSpace* StockSpace(COFD_ResourceContainer* container, OFD_ColorSpaceType type) {
  COFD_Document* document = container ? container->GetDocument() : nullptr;
  if (document) return document->GetStockCS(type);
  // Gray therefore has no space without a document, and ParseBracketed then marks the colour
  // invalid.
  return type == OFD_COLORSPACE_RGB ? DefaultRGBSpace() : nullptr;
}

// The CommonData DefaultCS of the container's document, looked up by ID.
COFD_ColorSpace* DocumentDefaultSpace(COFD_ResourceContainer* container) {
  COFD_Document* document = container ? container->GetDocument() : nullptr;
  ICA_XMLNode* commonData = document ? document->GetCommonData() : nullptr;
  ICA_XMLNode* defaultCS = commonData ? commonData->GetElement("DefaultCS") : nullptr;
  if (!defaultCS) return nullptr;
  int64_t id = defaultCS->GetText().GetInteger64();
  // The ID is narrowed to 32 bits below: without the upper limit 4294967297 would turn into 1 and
  // name another resource.
  if (id <= 0 || id > int64_t(0xFFFFFFFFu)) return nullptr;
  // The container cannot be null here, because DefaultCS was reached through its document.
  return container->LoadColorSpaceByID(unsigned(id));
}

// A stand-alone space that the default RGB space can stand for in a copy.
bool IsPlainRGB(COFD_ColorSpace* space) {
  // A palette, a profile or another depth would be lost if the default space took this one's
  // place.
  return space->GetID() == 0 && space->GetCSType() == OFD_COLORSPACE_RGB && space->GetPaletteCount() == 0 &&
         space->GetBitsPerComponent() == 8 && space->GetProfile().IsEmpty();
}

int ExpectedComponents(const COFD_ColorSpace* space) { return space ? space->GetComponentCount() : 0; }

}  // namespace

COFD_Color::COFD_Color()
    : m_pColorSpace(nullptr),
      m_Value{0, 0, 0, 0},
      m_bHasValue(0),
      m_nAlpha(255),
      m_bValid(1),
      m_pPattern(nullptr),
      m_pShading(nullptr) {}

COFD_Color::COFD_Color(const COFD_Color& other) : COFD_Color() { Copy(&other); }

COFD_Color& COFD_Color::operator=(const COFD_Color& other) {
  Copy(&other);
  return *this;
}

COFD_Color::~COFD_Color() {
  // Passing null frees what is held; the borrowed space is left alone.
  SetPattern(nullptr);
  SetShading(nullptr);
}

void COFD_Color::SetPattern(COFD_Pattern* pattern) {
  // The pattern already held must not be deleted and then kept.
  if (pattern == m_pPattern) return;
  delete m_pPattern;
  m_pPattern = pattern;
}

void COFD_Color::SetShading(COFD_Shading* shading) {
  if (shading == m_pShading) return;
  if (m_pShading) m_pShading->Release();
  m_pShading = shading;
}

COFD_Color* COFD_Color::CreateFromARGB(unsigned int argb) {
  COFD_Color* color = new COFD_Color;
  if (!color) return nullptr;
  // The space has to be set first, because SetColor does nothing without one.
  color->m_pColorSpace = DefaultRGBSpace();
  color->SetArgb(argb);
  return color;
}

COFD_Color* COFD_Color::Clone() const {
  COFD_Color* color = new COFD_Color;
  if (color) color->Copy(this);
  return color;
}

void COFD_Color::Copy(const COFD_Color* source) {
  if (!source || source == this) return;
  COFD_ColorSpace* space = source->m_pColorSpace;
  // A missing space or a plain RGB one becomes the shared default, so the copy does not depend on
  // how long a stand-alone space lives. Any other space is shared with the source.
  m_pColorSpace = !space || IsPlainRGB(space) ? DefaultRGBSpace() : space;
  m_nAlpha = source->m_nAlpha;
  m_bHasValue = source->m_bHasValue;
  std::memcpy(m_Value, source->m_Value, sizeof m_Value);
  // The source may lie inside this colour's pattern: the clones come first.
  COFD_Pattern* pattern = source->m_pPattern ? source->m_pPattern->Clone() : nullptr;
  COFD_Shading* shading = source->m_pShading ? source->m_pShading->Clone() : nullptr;
  SetPattern(pattern);
  SetShading(shading);
}

int COFD_Color::Load(COFD_ResourceContainer* container, ICA_XMLNode* element, COFD_ColorSpace* fallback) {
  if (!element) return 0;
  m_bValid = 1;
  SetPattern(nullptr);
  SetShading(nullptr);

  COFD_ColorSpace* space = nullptr;
  // The first space found wins: the ColorSpace ID, the caller's fallback, the document's
  // DefaultCS, then the default RGB. An ID that cannot be loaded falls through like a missing one.
  if (unsigned int id = OFD_GetIDAttr(element, "ColorSpace"))
    space = container ? container->LoadColorSpaceByID(id) : nullptr;
  if (!space) space = fallback;
  if (!space) space = DocumentDefaultSpace(container);
  if (!space) space = DefaultRGBSpace();
  // Set before LoadPaint, which hands it to shadings as their fallback.
  m_pColorSpace = space;

  // A pattern or shading child ends the load even if it could not be built; Index, Value and Alpha
  // are then not read.
  if (element->CountChildren() > 0 && LoadPaint(container, element)) return 1;

  if (space && space->GetPaletteCount() > 0) {
    SetIndex(element->GetAttrInteger("Index", 0));
  } else {
    const char* text = element->FindAttr("Value");
    // A missing Value is parsed as empty text, which has no components and so makes the colour
    // invalid in a space that expects some.
    if (!text) text = "";
    while (*text == ' ' || *text == '\t' || *text == '\r' || *text == '\n') ++text;
    if (*text == '[')
      ParseBracketed(container, text);
    else
      ParseValue(text, false);
  }

  // Read after the value, so the attribute overrides an alpha given inside brackets. Clamping
  // comes before the cast: 300 becomes 255, where the cast alone would give 44.
  if (element->FindAttr("Alpha"))
    m_nAlpha = (unsigned char)std::clamp<int64_t>(element->GetAttrInteger64("Alpha", m_nAlpha), 0, 255);
  return 1;
}

bool COFD_Color::LoadPaint(COFD_ResourceContainer* container, ICA_XMLNode* element) {
  if (ICA_XMLNode* child = element->GetElement("Pattern")) {
    // Cells that use their own content again end here.
    OFD_NestedContentLevel level;
    // True with no pattern set keeps Load from reading a plain value instead. The guard has to
    // stay alive while the pattern loads.
    if (!level.IsEntered()) return true;
    COFD_Pattern* pattern = new COFD_Pattern;
    if (pattern && !pattern->Load(container, child)) {
      delete pattern;
      pattern = nullptr;
    }
    SetPattern(pattern);
    return true;
  }
  // The first kind in table order wins. True means that a child was there, not that its shading
  // could be loaded.
  for (const ShadingKind& kind : kShadingKinds) {
    if (ICA_XMLNode* child = element->GetElement(kind.name)) {
      SetShading(kind.load(container, child, m_pColorSpace));
      return true;
    }
  }
  return false;
}

void COFD_Color::ParseBracketed(COFD_ResourceContainer* container, const char* text) {
  CCA_String value(text);
  // The trimming turns "[AR 128 255 0 0]" into "AR 128 255 0 0".
  value.TrimLeft('[');
  value.TrimRight(" \t\r\n]");
  value.TrimLeft();
  const char* inner = value.c_str();
  OFD_ColorSpaceType stock = OFD_COLORSPACE_RGB;
  int prefix = 0;
  bool withAlpha = false;
  // A prefix puts a stock space in place of the one Load chose, and a leading A means that the
  // alpha comes first. Text without a prefix is read in the space already set.
  if (std::strncmp(inner, "AR", 2) == 0) {
    prefix = 2;
    withAlpha = true;
  } else if (std::strncmp(inner, "AG", 2) == 0) {
    stock = OFD_COLORSPACE_GRAY;
    prefix = 2;
    withAlpha = true;
  } else if (inner[0] == 'R') {
    prefix = 1;
  } else if (inner[0] == 'G') {
    stock = OFD_COLORSPACE_GRAY;
    prefix = 1;
  }
  if (prefix == 0) {
    ParseValue(inner, false);
  } else if (COFD_ColorSpace* stockSpace = StockSpace(container, stock)) {
    m_pColorSpace = stockSpace;
    ParseValue(inner + prefix, withAlpha);
  } else {
    m_bValid = 0;
  }
}

// After the prefix of "AR 128 255 0 0" four components are found, matching the expected 3 + 1: the
// alpha becomes 128 and m_Value starts with 255, 0, 0.
void COFD_Color::ParseValue(const char* text, bool withAlpha) {
  const int expected = ExpectedComponents(m_pColorSpace) + (withAlpha ? 1 : 0);
  const int bits = m_pColorSpace ? m_pColorSpace->GetBitsPerComponent() : 8;
  // Alpha and four components at most are kept; the rest are only counted.
  unsigned char parsed[5] = {0, 0, 0, 0, 0};
  int count = 0;
  const int ok = OFD_ScanColorComponents(text, bits, [&](unsigned char component) {
    if (count < 5) parsed[count] = component;
    ++count;
  });
  std::memset(m_Value, 0, sizeof m_Value);
  // Surplus components still give a value: four numbers in an RGB space are stored, but the count
  // test below marks the colour invalid. Two numbers leave m_Value zeroed and are invalid as well.
  if (ok && count >= expected && count > 0) {
    int first = 0;
    if (withAlpha) m_nAlpha = parsed[first++];
    std::memcpy(m_Value, parsed + first, size_t(std::min(count - first, 4)));
    m_bHasValue = 1;
  }
  // A value cut short by a component past the depth is as wrong as a short one.
  if (!ok || count != expected) m_bValid = 0;
}

int COFD_Color::GetIndex() const {
  int index = 0;
  // The index lies in the bytes of m_Value; memcpy reads it without breaking alignment or aliasing
  // rules.
  std::memcpy(&index, m_Value, sizeof index);
  return index;
}

void COFD_Color::SetIndex(int index) { std::memcpy(m_Value, &index, sizeof index); }

void COFD_Color::SetComponents(const unsigned char* components) {
  if (!components) return;
  // Copies the full size of m_Value whatever the space needs, so the caller must supply four bytes
  // even for gray.
  std::memcpy(m_Value, components, sizeof m_Value);
  m_bHasValue = 1;
}

unsigned int COFD_Color::GetColor() const {
  COFD_ColorSpace* space = m_pColorSpace;
  if (!space) return 0;
  const OFD_ColorSpaceType type = space->GetCSType();
  // Without components the bytes are a palette index, and one outside the palette gives 0. Entries
  // of a CMYK space still need converting; others are returned as stored.
  if (!m_bHasValue) {
    const int index = GetIndex();
    if (index < 0 || index >= space->GetPaletteCount()) return 0;
    const unsigned int entry = space->GetColor(index);
    return type == OFD_COLORSPACE_CMYK ? OFD_CMYKToRGB(entry) : entry;
  }
  unsigned int converted = 0;
  switch (type) {
    case OFD_COLORSPACE_GRAY:
      // The gray level goes into all three bytes: 0x80 gives 0x808080.
      return m_Value[0] * 0x010101u;
    case OFD_COLORSPACE_RGB: {
      // Red sits in the low byte: components 255, 102, 51 give 0x3366FF. These bytes are the
      // result when the profile offers no colour.
      const unsigned int rgb = m_Value[0] | unsigned(m_Value[1]) << 8 | unsigned(m_Value[2]) << 16;
      return space->GetProfileColor(OFD_PROFILE_INPUT_RGB_8, rgb, converted) ? converted : rgb;
    }
    case OFD_COLORSPACE_CMYK: {
      // The first component goes into the high byte here, the reverse of the RGB order above.
      const unsigned int cmyk =
          unsigned(m_Value[0]) << 24 | unsigned(m_Value[1]) << 16 | unsigned(m_Value[2]) << 8 | m_Value[3];
      return space->GetProfileColor(OFD_PROFILE_INPUT_KYMC_8, cmyk, converted) ? converted : OFD_CMYKToRGB(cmyk);
    }
  }
  return 0;
}

unsigned int COFD_Color::GetArgb() const {
  const unsigned int rgb = GetColor();
  // Red and blue change places: 0x3366FF with alpha 255 becomes 0xFFFF6633.
  return unsigned(m_nAlpha) << 24 | (rgb & 0xFF) << 16 | (rgb & 0xFF00) | ((rgb >> 16) & 0xFF);
}

unsigned int COFD_Color::GetCMYK() const {
  COFD_ColorSpace* space = m_pColorSpace;
  if (space && !m_bHasValue) {
    const int index = GetIndex();
    if (index >= 0 && index < space->GetPaletteCount()) return space->GetColor(index);
  }
  switch (space ? space->GetCSType() : 0) {
    case OFD_COLORSPACE_GRAY:
      // Only the lowest byte, black, is used: gray 0x80 gives 0x7F.
      return 255u - m_Value[0];
    case OFD_COLORSPACE_RGB: {
      const unsigned r = m_Value[0], g = m_Value[1], b = m_Value[2];
      return (255 - r) << 24 | (255 - g) << 16 | (255 - b) << 8 | (255 - std::max({r, g, b}));
    }
    case OFD_COLORSPACE_CMYK:
      return unsigned(m_Value[0]) << 24 | unsigned(m_Value[1]) << 16 | unsigned(m_Value[2]) << 8 | m_Value[3];
  }
  // Without a usable space the result is full black ink alone, the same as for gray 0.
  return 255;
}

void COFD_Color::SetColor(unsigned int rgb) {
  // The flag is raised only after a conversion that worked, so a space type that cannot be
  // converted to does not claim a value.
  if (m_pColorSpace && OFD_RGBToComponents(m_pColorSpace->GetCSType(), rgb, m_Value)) m_bHasValue = 1;
}

void COFD_Color::SetArgb(unsigned int argb) {
  // The alpha is stored even when SetColor cannot convert the rest.
  m_nAlpha = (unsigned char)(argb >> 24);
  // Undoes the swap made by GetArgb: 0xFFFF6633 is passed on as 0x3366FF.
  SetColor(((argb >> 16) & 0xFF) | (argb & 0xFF00) | (argb & 0xFF) << 16);
}

void COFD_Color::SetCMYK(unsigned int cmyk) {
  const int type = m_pColorSpace ? m_pColorSpace->GetCSType() : 0;
  if (type != OFD_COLORSPACE_GRAY && type != OFD_COLORSPACE_RGB && type != OFD_COLORSPACE_CMYK) return;
  m_Value[0] = (unsigned char)(cmyk >> 24);
  m_Value[1] = (unsigned char)(cmyk >> 16);
  m_Value[2] = (unsigned char)(cmyk >> 8);
  m_Value[3] = (unsigned char)cmyk;
  m_bHasValue = 1;
}

int COFD_Color::IsValidity() const {
  // Components are held on the 0..255 scale at every depth and a Value past
  // its depth's limit was refused while reading, so no component is over the
  // limit here: the space and the valid flag decide.
  return m_pColorSpace && m_bValid ? 1 : 0;
}
