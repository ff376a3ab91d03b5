/*
 * Turns a tree of page objects into text that tests can compare, one line per object, with nested
 * blocks following their parent one level deeper.
 */
#include "support/PageObjectOutline.h"

#include "content/COFD_KeptObject.h"
#include "ofdkit/content/COFD_PageBlock.h"

namespace ofdkit_test {

std::string TagOf(const COFD_PageObject* object) {
  static const char* const kTags[] = {"?",           "ImageObject",     "PathObject", "TextObject",
                                      "VideoObject", "CompositeObject", "SvgObject",  "PageBlock"};
  // Checked before the type, because a kept object reports the tag of its own element, not a table
  // name.
  if (auto* kept = dynamic_cast<const COFD_KeptObject*>(object)) return kept->GetElement()->GetTag().c_str();
  int type = object->GetType();
  return type >= 0 && type <= 7 ? kTags[type] : "?";
}

std::string Outline(const COFD_PageBlock* block, int depth) {
  std::string out;
  // A null block gives an empty outline.
  for (int i = 0; block && i < block->GetPageObjectCount(); ++i) {
    const COFD_PageObject* object = block->GetPageObject(i);
    out += std::to_string(depth) + " " + TagOf(object) + " " + std::to_string(object->GetID()) + "\n";
    if (object->GetType() == OFD_PAGEOBJECT_PAGEBLOCK)
      out += Outline(static_cast<const COFD_PageBlock*>(object), depth + 1);
  }
  return out;
}

}  // namespace ofdkit_test
