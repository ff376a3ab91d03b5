#ifndef OFDKIT_CONTENT_OFD_HELDELEMENTS_H
#define OFDKIT_CONTENT_OFD_HELDELEMENTS_H

#include "content/COFD_DrawParamLayer.h"
#include "content/COFD_KeptObject.h"

class COFD_ResourceContainer;
class ICA_XMLNode;

// The children a kind reads beside those every kind has: their names (at
// most 11), each allowed once, and whether one of them can be written back
// as it was read.
struct OFD_KindChildren {
  const char* const* names;
  int count;
  bool (*held)(const ICA_XMLNode* child);
};

// A path's AbbreviatedData, bare.
extern const OFD_KindChildren kOFDPathChildren;
// None: the kinds that read only what every kind has.
extern const OFD_KindChildren kOFDNoKindChildren;

// Whether a graphic unit's element can be read into its kind and written
// back as it was read: no child the kind does not read, none twice, no
// colour the object cannot hold (a pattern or shading its draw parameters
// give, more than one of its own), no action the list does not read
// whole, no Text outline among its clips. Attributes need no test: what the
// readers do not take is kept. 1 held, 0 not, -1 when memory ran out.
int OFD_CanHoldGraphicUnit(COFD_DrawParamLayer::Cache& cache, COFD_ResourceContainer* container, ICA_XMLNode* element,
                           ICA_XMLNode* inherited, const OFD_KindChildren& kind);

// What block content gets for the element by what the hold test gave: the
// kind's object for 1, the element kept as read for 0, null for -1.
template <class T>
COFD_PageObject* OFD_LoadHeld(int hold, COFD_ResourceContainer* container, ICA_XMLNode* element,
                              ICA_XMLNode* inherited) {
  if (hold < 0) return nullptr;
  if (hold == 0) return COFD_KeptObject::Load(element);
  return T::Load(container, element, inherited);
}

// Whether every attribute of the element has one of the names.
bool OFD_AttrsAmong(const ICA_XMLNode* element, const char* const* names, int count);

// Whether a colour element holds a plain colour: the colour attributes and
// no child.
bool OFD_IsPlainColorElement(const ICA_XMLNode* element);
// Whether a FillColor or StrokeColor reads whole: the colour attributes and
// at most its own pattern or shading (then without Alpha).
bool OFD_IsHeldColorElement(const ICA_XMLNode* element);

#endif
