// The one place where element names of block content meet the readers of the
// object kinds. A kind joins by its row here and its case in
// COFD_ContentSerialize::WritePageObjectToNode; its reader and writer live in
// its own files.
#include "content/OFD_PageObjectKinds.h"

#include <cstring>

#include "content/COFD_KeptObject.h"
#include "ofdkit/base/ICA_XMLNode.h"
#include "ofdkit/content/COFD_PageBlock.h"

namespace {

typedef COFD_PageObject* (*OFD_PageObjectLoader)(COFD_ResourceContainer*, ICA_XMLNode*, ICA_XMLNode*);

COFD_PageObject* LoadBlock(COFD_ResourceContainer* container, ICA_XMLNode* element, ICA_XMLNode* inherited) {
  return COFD_PageBlock::Load(container, element, inherited);
}

struct OFD_PageObjectKind {
  const char* name;
  OFD_PageObjectLoader load;
};

constexpr OFD_PageObjectKind kKinds[] = {
    {"TextObject", &OFD_LoadTextObject},           {"PathObject", &OFD_LoadPathObject},
    {"ImageObject", &OFD_LoadImageObject},         {"VideoObject", &OFD_LoadVideoObject},
    {"SvgObject", &OFD_LoadSvgObject},             {"CompositeObject", &OFD_LoadCompositeObject},
    {"PageBlock", &LoadBlock},
};

}  // namespace

COFD_PageObject* OFD_LoadPageObject(COFD_ResourceContainer* container, ICA_XMLNode* element, ICA_XMLNode* inherited) {
  if (!element) return nullptr;
  CCA_String tag = element->GetTag();
  for (const OFD_PageObjectKind& kind : kKinds)
    if (std::strcmp(tag.c_str(), kind.name) == 0) return kind.load(container, element, inherited);
  return COFD_KeptObject::Load(element);
}
