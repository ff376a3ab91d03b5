// The document's loaded fonts by name, and forgetting a loaded resource.
#include "document/OFD_ResourceCache.h"
#include "ofdkit/content/COFD_Font.h"
#include "ofdkit/document/COFD_Document.h"

namespace {

// The element the cache made the object from; null when it holds none.
template <class T>
ICA_XMLNode* ElementIn(const OFD_ResourceCache<T>& cache, const T* object) {
  ICA_XMLNode* found = nullptr;
  if (object)
    cache.Any([&](ICA_XMLNode* element, T* held) {
      if (held != object) return false;
      found = element;
      return true;
    });
  return found;
}

}  // namespace

COFD_Font* COFD_Document::GetFontFromFontName(CCA_WString name, int anyFont) {
  if (!LoadedCaches()) return nullptr;
  COFD_Font* found = nullptr;
  LoadedCaches()->fonts.Any([&](ICA_XMLNode*, COFD_Font* font) {
    if (font->GetFontName().Compare(name) != 0 || (!anyFont && !font->GetFontFile().IsEmpty())) return false;
    found = font;
    return true;
  });
  return found;
}

const CCA_Map<ICA_XMLNode*, COFD_Font*>* COFD_Document::GetFontMap() const {
  return LoadedCaches() ? &LoadedCaches()->fonts.GetObjects() : nullptr;
}

// Each forgets only an object of its own cache, so that a page's object of
// the same ID leaves the document's entry alone.
void COFD_Document::RemoveColorSpaceCache(COFD_ColorSpace* colorSpace) {
  ICA_XMLNode* element = LoadedCaches() ? ElementIn(LoadedCaches()->colorSpaces, colorSpace) : nullptr;
  if (!element) return;
  ForgetResElement(element);
  RemoveColorSpace(colorSpace);
}

void COFD_Document::RemoveDrawParamCache(COFD_DrawParam* drawParam) {
  ICA_XMLNode* element = LoadedCaches() ? ElementIn(LoadedCaches()->drawParams, drawParam) : nullptr;
  if (!element) return;
  ForgetResElement(element);
  RemoveDrawParam(drawParam);
}

void COFD_Document::RemoveFontCache(COFD_Font* font) {
  ICA_XMLNode* element = LoadedCaches() ? ElementIn(LoadedCaches()->fonts, font) : nullptr;
  if (!element) return;
  ForgetResElement(element);
  LoadedCaches()->fonts.RemoveElement(element);
}

void COFD_Document::RemoveMultiMediaCache(COFD_MultiMedia* media) {
  ICA_XMLNode* element = LoadedCaches() ? ElementIn(LoadedCaches()->multiMedias, media) : nullptr;
  if (!element) return;
  ForgetResElement(element);
  RemoveMultiMedia(media);
}

void COFD_Document::RemoveCompositeCache(COFD_CompositeGraphicUnit* unit) {
  ICA_XMLNode* element = LoadedCaches() ? ElementIn(LoadedCaches()->compositeUnits, unit) : nullptr;
  if (!element) return;
  ForgetResElement(element);
  LoadedCaches()->compositeUnits.RemoveElement(element);
}
