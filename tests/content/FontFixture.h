#ifndef OFDKIT_TESTS_CONTENT_FONTFIXTURE_H
#define OFDKIT_TESTS_CONTENT_FONTFIXTURE_H

#include <gtest/gtest.h>

#include <memory>
#include <string>

#include "ofdkit/base/ICA_Font.h"
#include "ofdkit/content/COFD_Font.h"
#include "ofdkit/document/COFD_ResourceContainer.h"

namespace font_test {

// A resource element by ID, through the container's public lookup.
inline ICA_XMLNode* ResourceOf(COFD_ResourceContainer* container, unsigned int id) {
  return container->GetResource(id);
}

struct FontDelete {
  void operator()(COFD_Font* font) const { delete font; }
};
using FontPtr = std::unique_ptr<COFD_Font, FontDelete>;

// The font's object, made now, with what making it printed.
inline ICA_Font* FontDataPrinting(COFD_Font& font, std::string& printed) {
  testing::internal::CaptureStdout();
  ICA_Font* data = font.GetFontData();
  printed = testing::internal::GetCapturedStdout();
  return data;
}

}  // namespace font_test

#endif
