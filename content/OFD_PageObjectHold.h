#ifndef OFDKIT_CONTENT_OFD_PAGEOBJECTHOLD_H
#define OFDKIT_CONTENT_OFD_PAGEOBJECTHOLD_H

#include "content/COFD_DrawParamLayer.h"
#include "content/COFD_KeptObject.h"
#include "ofdkit/content/COFD_PageObject.h"

class COFD_ResourceContainer;
class ICA_XMLNode;

// Whether the element of a path, text, image, video, SVG or composite
// object (by `kind`) can be read into its object and written back as it was
// read: no child, attribute or colour that the object does not hold (a
// foreign or second child, a pattern or shading its draw parameters give, an
// action the list does not read whole, a clip outline that is neither path
// nor text, a TextCode or CGTransform with more than the reader takes, a
// Border with more than the border holds). 1 yes, 0 no (the element is then
// kept as read), -1 when memory ran out.
int OFD_CanHoldObject(COFD_DrawParamLayer::Cache& cache, COFD_ResourceContainer* container, ICA_XMLNode* element,
                      ICA_XMLNode* inherited, OFD_PageObjType kind);

// What block content gets for the element by what the hold test gave: the
// kind's object for 1, the element kept as read for 0, null for -1.
template <class T>
COFD_PageObject* OFD_LoadHeld(int hold, COFD_ResourceContainer* container, ICA_XMLNode* element,
                              ICA_XMLNode* inherited) {
  if (hold < 0) return nullptr;
  if (hold == 0) return COFD_KeptObject::Load(element);
  return T::Load(container, element, inherited);
}

#endif
