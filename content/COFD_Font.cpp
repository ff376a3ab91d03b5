/*
 * Reads a font resource from its XML element and writes changes made through the setters back to
 * it. Glyph data comes later: the first request for a font object opens the embedded stream or
 * selects a face by name, and the result is kept for later calls. The object is its own mutex,
 * guarding the two font pointers, the actual name and the code and glyph maps. The attribute
 * setters take no lock.
 */
#include "ofdkit/content/COFD_Font.h"

#include <cstdio>

#include "content/OFD_ResourceCreate.h"
#include "foundation/OFD_MapHelpers.h"
#include "foundation/OFD_XMLHelpers.h"
#include "ofdkit/base/CCA_Font.h"
#include "ofdkit/base/CCA_StringConverter.h"
#include "ofdkit/base/CCA_WMFont.h"
#include "ofdkit/base/ICA_StreamReader.h"
#include "ofdkit/base/IWMFontMgr.h"
#include "ofdkit/document/COFD_Document.h"
#include "ofdkit/foundation/OFD_LocationText.h"
#include "ofdkit/package/COFD_Package.h"

namespace {

// CharSet texts by OFD_FontCharset value.
const char* const kCharsetNames[] = {nullptr, "symbol", "prc", "big5", "shift-jis", "wansung", "johab"};

// Case is ignored, so "PRC" matches entry 2 and returns value 2. The loop starts past entry 0,
// which is null and must not be compared. Missing or unknown text gives NONE.
OFD_FontCharset CharsetOf(const CCA_String& text) {
  for (int i = OFD_FONTCHARSET_SYMBOL; i <= OFD_FONTCHARSET_JOHAB; ++i)
    if (text.CompareNoCase(kCharsetNames[i]) == 0) return OFD_FontCharset(i);
  return OFD_FONTCHARSET_NONE;
}

// The charset the base layer's face selection is asked for.
int SelectionCharset(OFD_FontCharset charset) {
  switch (charset) {
    case OFD_FONTCHARSET_SYMBOL:
      return CA_FONTCHARSET_SYMBOL;
    case OFD_FONTCHARSET_PRC:
      return CA_FONTCHARSET_GB;
    case OFD_FONTCHARSET_BIG5:
      return CA_FONTCHARSET_BIG5;
    case OFD_FONTCHARSET_SHIFTJIS:
      return CA_FONTCHARSET_SHIFTJIS;
    case OFD_FONTCHARSET_WANSUNG:
      return CA_FONTCHARSET_HANGUL;
    case OFD_FONTCHARSET_JOHAB:
      return CA_FONTCHARSET_JOHAB;
    default:
      return CA_FONTCHARSET_DEFAULT;
  }
}

// The zh-CN language, in which a font's actual name is asked for.
constexpr int kActualNameLanguage = 2052;

}  // namespace

COFD_WMFont::~COFD_WMFont() = default;

COFD_Font::COFD_Font(COFD_ResourceContainer* container, ICA_XMLNode* element)
    : COFD_Resource(OFD_RESOURCE_FONT, container, element),
      m_bCharModified(0),
      m_Charset(OFD_FONTCHARSET_NONE),
      m_bItalic(0),
      m_bBold(0),
      m_bSerif(0),
      m_bFixedWidth(0),
      m_pFontData(nullptr),
      m_pWMFontData(nullptr) {}

// The font owns both objects, including one handed in through SetFontData.
COFD_Font::~COFD_Font() {
  delete m_pFontData.load();
  delete m_pWMFontData;
}

// A null element is no failure: _Load returns at once and the font keeps its constructor defaults.
COFD_Font* COFD_Font::Load(COFD_ResourceContainer* container, ICA_XMLNode* element) {
  COFD_Font* font = new COFD_Font(container, element);
  if (!font) return nullptr;
  font->_Load();
  return font;
}

COFD_Font* COFD_Font::Create(COFD_ResourceContainer* container, int runtime) {
  return CreateResource<COFD_Font>(container, OFD_RESOURCE_FONT, runtime, &COFD_ResourceContainer::LoadFont,
                                   &COFD_ResourceContainer::RemoveFont);
}

void COFD_Font::_Load() {
  if (!m_pElement) return;
  m_dwID = OFD_GetIDAttr(m_pElement, "ID");
  COFD_Document* document = m_pContainer ? m_pContainer->GetDocument() : nullptr;
  // A runtime font leaves the document's highest ID alone.
  if (document && !m_bRuntime) document->FixMaxUnitID(m_dwID);
  m_FontName = m_pElement->GetAttrValueW("FontName");
  m_FamilyName = m_pElement->GetAttrValueW("FamilyName");
  m_Charset = CharsetOf(m_pElement->GetAttrValue("CharSet"));
  m_bItalic = m_pElement->GetAttrBoolean("Italic", false) ? 1 : 0;
  m_bBold = m_pElement->GetAttrBoolean("Bold", false) ? 1 : 0;
  m_bSerif = m_pElement->GetAttrBoolean("Serif", false) ? 1 : 0;
  m_bFixedWidth = m_pElement->GetAttrBoolean("FixedWidth", false) ? 1 : 0;
  // Producers name the style in the font name too ("Arial,Bold").
  CCA_WString lower = m_FontName;
  lower.MakeLower();
  // The position must be above 0, so a name has to stand before the comma: "arial,bold" finds
  // ",bold" at 5. A match can only turn a style on, never clear one the attributes set.
  if (lower.Find(L",italic") > 0) m_bItalic = 1;
  if (lower.Find(L",bold") > 0) m_bBold = 1;
  if (ICA_XMLNode* file = m_pElement->GetElement("FontFile")) {
    CCA_String text = file->GetText();
    text.Trim();
    // An empty FontFile names no stream; resolved, it would name the folder.
    CCA_String directory = m_pContainer ? m_pContainer->GetResourceDir(m_pElement) : CCA_String();
    if (!text.IsEmpty()) m_FontFile = OFD_LocRelativeToFull(directory, text);
  }
}

// Double-checked: the acquire load pairs with the release store, so a thread that sees the pointer
// without locking also sees the finished font. The second load under the lock keeps two waiting
// threads from both building one. A null result is tried again on the next call.
ICA_Font* COFD_Font::GetFontData() {
  if (ICA_Font* font = m_pFontData.load(std::memory_order_acquire)) return font;
  CCA_MutexLock lock(*this);
  ICA_Font* font = m_pFontData.load(std::memory_order_relaxed);
  if (!font) {
    font = ReloadFontData();
    m_pFontData.store(font, std::memory_order_release);
  }
  return font;
}

ICA_Font* COFD_Font::ReloadFontData() {
  ICA_StreamReader* reader = LoadFontFileStream();
  COFD_Document* document = m_pContainer ? m_pContainer->GetDocument() : nullptr;
  // The document's font manager is passed on only when there is an embedded stream to load.
  CCA_FontMgr* fontMgr = reader && document ? document->GetFontMgr() : nullptr;
  IWMFontMgr* wmFontMgr = document ? document->GetWMFontMgr() : nullptr;
  CCA_WString hostPath;
  CCA_WString hostFace;
  bool hostManaged = wmFontMgr && wmFontMgr->QueryFont(m_FontName, hostPath, hostFace);
  ICA_Font* font = nullptr;
  // Three cases: a plain font when the host manager does not know the name, a host font around the
  // embedded stream when it does, and a host font by name alone when there is no stream.
  if (!hostManaged)
    font = new CCA_Font(fontMgr);
  else if (reader)
    font = new CCA_WMFontForEmbed(wmFontMgr, nullptr, fontMgr);
  else
    font = new CCA_WMFont(wmFontMgr, fontMgr);
  if (!font) {
    // No font exists to take the reader over, so it is released here.
    if (reader) reader->Release();
    return nullptr;
  }
  if (reader) {
    // The 1 leaves the reader with the font, hence no release afterwards. A font whose stream
    // fails to load is still returned, so GetFontData keeps it and does not try the stream again.
    if (!font->LoadFromStream(reader, 1)) {
      std::printf("load embed font failed, %u\n", GetID());
      return font;
    }
    // A host-managed font goes on to select its face by name even after its stream has loaded.
    if (!hostManaged) return font;
  }
  if (!font->LoadFont(m_FontName, m_FamilyName, SelectionCharset(m_Charset), m_bBold ? 700 : 400, m_bItalic)) {
    CCA_String local = CCA_StringConverter::unicode_to_local(m_FontName.c_str(), m_FontName.GetLength());
    std::printf("load embed font failed, %u, %s\n", GetID(), local.c_str());
  }
  return font;
}

// This pointer is not atomic, so even the check for an existing font needs the lock.
ICA_Font* COFD_Font::GetWMFontData() {
  CCA_MutexLock lock(*this);
  if (!m_pWMFontData) m_pWMFontData = ReloadWMFontData();
  return m_pWMFontData;
}

ICA_Font* COFD_Font::ReloadWMFontData() {
  if (!m_pContainer || !m_pContainer->IsUseWMFonts() || !m_pContainer->GetWMFont()) return nullptr;
  CCA_WString path;
  m_pContainer->GetWMFont()->GetFontFilePath(path, m_FontName);
  if (path.IsEmpty()) return nullptr;
  ICA_StreamReader* reader = ICA_StreamReader::CreateFileStreamReader(path.c_str());
  if (!reader) return nullptr;
  ICA_Font* font = new CCA_Font(nullptr);
  // With 0 the reader stays with this method, which releases it below.
  if (font) font->LoadFromStream(reader, 0);
  reader->Release();
  return font;
}

// GetFontData may lock this object again while the lock here is held, so the mutex must let one
// thread enter twice. An empty name is not kept as an answer: the next call asks the font again.
CCA_WString& COFD_Font::GetActualName() {
  CCA_MutexLock lock(*this);
  if (!m_ActualName.IsEmpty()) return m_ActualName;
  if (ICA_Font* font = GetFontData()) {
    CCA_WString name = font->GetFullName(kActualNameLanguage);
    if (!name.IsEmpty()) m_ActualName = name;
  }
  return m_ActualName;
}

// The caller takes over the reader. A font without a file or a package gives null quietly; a named
// file that cannot be opened is also recorded as an error on the package.
ICA_StreamReader* COFD_Font::LoadFontFileStream() {
  if (m_FontFile.IsEmpty()) return nullptr;
  COFD_Document* document = m_pContainer ? m_pContainer->GetDocument() : nullptr;
  COFD_Package* package = document ? document->GetPackage() : nullptr;
  if (!package) return nullptr;
  ICA_StreamReader* reader = package->LoadRawStream(document, m_FontFile, 1);
  if (!reader) package->AddErrorCode(OFD_PARSE_PARTMISSING);
  return reader;
}

// The map serves as a set, its values all 0. The modified flag is raised only when a new code was
// really stored, so repeats and failed insertions leave it as it was.
void COFD_Font::AddCharCode(unsigned int code) {
  // Pages parsed on several threads register into one font.
  CCA_MutexLock lock(*this);
  unsigned short value = 0;
  if (m_CharCodeMap.Lookup(code, value)) return;
  if (OFD_SetAtChecked(m_CharCodeMap, code, (unsigned short)0)) m_bCharModified = 1;
}

void COFD_Font::AddGlyphIndex(int index) {
  CCA_MutexLock lock(*this);
  unsigned short value = 0;
  if (m_GlyphIndexMap.Lookup(index, value)) return;
  if (OFD_SetAtChecked(m_GlyphIndexMap, index, (unsigned short)0)) m_bCharModified = 1;
}

// A null name counts as empty, and an empty one removes the attribute instead of writing a blank.
void COFD_Font::SetName(CCA_WString& member, const char* attribute, const wchar_t* name) {
  member = name ? name : L"";
  if (!m_pElement) return;
  if (member.IsEmpty())
    m_pElement->RemoveAttr(attribute);
  else
    m_pElement->SetAttrValueW(attribute, member);
}

void COFD_Font::SetFontName(const wchar_t* name) { SetName(m_FontName, "FontName", name); }
void COFD_Font::SetFamilyName(const wchar_t* name) { SetName(m_FamilyName, "FamilyName", name); }

void COFD_Font::SetCharset(OFD_FontCharset charset) {
  m_Charset = charset;
  if (!m_pElement) return;
  // The range check keeps the index inside the name table and off its null entry; NONE therefore
  // drops the attribute, which _Load reads back as NONE.
  if (charset >= OFD_FONTCHARSET_SYMBOL && charset <= OFD_FONTCHARSET_JOHAB)
    m_pElement->SetAttrValue("CharSet", kCharsetNames[charset]);
  else
    m_pElement->RemoveAttr("CharSet");
}

// Zero removes the attribute, since _Load takes a missing one as false.
void COFD_Font::SetFlag(int& member, const char* attribute, int value) {
  member = value;
  if (!m_pElement) return;
  if (value)
    m_pElement->SetAttrBoolean(attribute, true);
  else
    m_pElement->RemoveAttr(attribute);
}

void COFD_Font::SetItalic(int italic) { SetFlag(m_bItalic, "Italic", italic); }
void COFD_Font::SetBold(int bold) { SetFlag(m_bBold, "Bold", bold); }
void COFD_Font::SetSerif(int serif) { SetFlag(m_bSerif, "Serif", serif); }
void COFD_Font::SetFixedWidth(int fixedWidth) { SetFlag(m_bFixedWidth, "FixedWidth", fixedWidth); }

// The member holds the full location while the element gets one relative to its resource folder,
// the reverse of what _Load does. When no relative form results, every FontFile child is removed.
void COFD_Font::SetFontFile(const CCA_String& location) {
  if (location == m_FontFile) return;
  m_FontFile = location;
  if (!m_pElement) return;
  CCA_String directory = m_pContainer ? m_pContainer->GetResourceDir(m_pElement) : CCA_String();
  CCA_String relative = OFD_LocFullToRelative(directory, location);
  if (!relative.IsEmpty()) {
    ICA_XMLNode* file = m_pElement->GetElement("FontFile");
    if (!file) file = OFD_AppendElement(m_pElement, "FontFile");
    if (file) file->SetText(relative);
    return;
  }
  while (ICA_XMLNode* file = m_pElement->GetElement("FontFile"))
    if (!m_pElement->RemoveChild(file)) break;
}

// Takes ownership of the font and deletes the one before, so pointers from earlier GetFontData
// calls become invalid. Passing the current font again changes nothing; passing null makes the
// next GetFontData build a new one.
void COFD_Font::SetFontData(ICA_Font* font) {
  CCA_MutexLock lock(*this);
  ICA_Font* old = m_pFontData.exchange(font, std::memory_order_acq_rel);
  if (old != font) delete old;
}
