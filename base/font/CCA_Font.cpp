/*
 * Keeps at most one open face per font and puts m_Lock around loading it and querying it. Each
 * load gets the engine from Library, opens a face and passes the result to Adopt, which replaces
 * the old one. Without a face, queries answer zero or an empty name.
 */
#include "ofdkit/base/CCA_Font.h"

#include "base/font/CA_FontEngine.h"
#include "base/font/CA_FontMatch.h"
#include "base/font/CA_FontNames.h"
#include "ofdkit/base/CCA_FontMgr.h"
#include "ofdkit/base/ICA_StreamReader.h"

CCA_Font::CCA_Font(CCA_FontMgr* fontMgr) : m_pFontMgr(fontMgr), m_pLibrary(nullptr), m_pFace(nullptr) {}

CCA_Font::~CCA_Font() {
  CA_CloseFontFace(m_pFace);
  CA_FreeFontLibrary(m_pLibrary);
}

CA_FontLibrary* CCA_Font::Library() {
  if (m_pLibrary) return m_pLibrary;
  // The manager's engine is held from its first use on, so that the font
  // never reaches back to a manager that may have gone since.
  if (!m_pFontMgr) {
    // The maker's hold on a new engine serves as this font's own, so the count is raised only for
    // the manager's engine.
    m_pLibrary = CA_NewFontLibrary();
  } else if ((m_pLibrary = m_pFontMgr->GetLibrary())) {
    m_pLibrary->holders.fetch_add(1, std::memory_order_relaxed);
  }
  return m_pLibrary;
}

// The old face is closed even when face is null, so a failed load leaves the font unloaded.
int CCA_Font::Adopt(CA_FontFace* face) {
  CA_CloseFontFace(m_pFace);
  m_pFace = face;
  return face ? 1 : 0;
}

int CCA_Font::LoadFromStream(ICA_StreamReader* reader, int takeOver) {
  std::lock_guard<std::mutex> guard(m_Lock);
  CA_FontLibrary* library = Library();
  // CA_OpenFontProgram will not run to release the reader, so a reader handed over is let go here.
  if (!library && reader && takeOver) reader->Release();
  return Adopt(library ? CA_OpenFontProgram(library, reader, takeOver) : nullptr);
}

int CCA_Font::LoadFaceFile(const char* path, int index) {
  std::lock_guard<std::mutex> guard(m_Lock);
  CA_FontLibrary* library = Library();
  return Adopt(library ? CA_OpenFontFile(library, path, index) : nullptr);
}

// Matching needs no font state and runs without m_Lock. LoadFaceFile locks the mutex itself, and
// holding it across that call would deadlock because std::mutex is not recursive.
int CCA_Font::LoadFont(const wchar_t* fontName, const wchar_t* familyName, int charset, int weight, int italic) {
  CCA_String path;
  int index = 0;
  if (!CA_MatchInstalledFace(fontName, familyName, charset, weight, italic, path, index)) {
    std::lock_guard<std::mutex> guard(m_Lock);
    return Adopt(nullptr);
  }
  return LoadFaceFile(path, index);
}

int CCA_Font::IsLoaded() {
  std::lock_guard<std::mutex> guard(m_Lock);
  return m_pFace ? 1 : 0;
}

unsigned int CCA_Font::GlyphIndexFromCharCode(unsigned int code) {
  std::lock_guard<std::mutex> guard(m_Lock);
  return CA_FaceGlyphIndex(m_pFace, code);
}

float CCA_Font::GetGlyphWidth(unsigned int glyph) {
  std::lock_guard<std::mutex> guard(m_Lock);
  return CA_FaceGlyphWidth(m_pFace, glyph);
}

CCA_WString CCA_Font::GetFullName(int language) {
  std::lock_guard<std::mutex> guard(m_Lock);
  return m_pFace ? CA_FaceFullName(m_pFace->face, language) : CCA_WString();
}
