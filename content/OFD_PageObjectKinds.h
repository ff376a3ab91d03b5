#ifndef OFDKIT_CONTENT_OFD_PAGEOBJECTKINDS_H
#define OFDKIT_CONTENT_OFD_PAGEOBJECTKINDS_H

class COFD_PageObject;
class COFD_ResourceContainer;
class ICA_XMLNode;

// The page object of one child element of block content, read by the kind its
// element name (without prefix) names, with `inherited` the draw-parameter
// element of the layer; an element that no built kind reads comes back kept
// as read (kind code 0). A new, caller-owned object on no page; null only
// when memory runs out.
COFD_PageObject* OFD_LoadPageObject(COFD_ResourceContainer* container, ICA_XMLNode* element, ICA_XMLNode* inherited);

// The readers of the kinds for block content, each in its kind's file, with
// the arguments above: the object read, or the element kept as read when it
// holds what the kind cannot write back yet; null when memory runs out.
COFD_PageObject* OFD_LoadPathObject(COFD_ResourceContainer* container, ICA_XMLNode* element, ICA_XMLNode* inherited);
COFD_PageObject* OFD_LoadTextObject(COFD_ResourceContainer* container, ICA_XMLNode* element, ICA_XMLNode* inherited);
COFD_PageObject* OFD_LoadImageObject(COFD_ResourceContainer* container, ICA_XMLNode* element, ICA_XMLNode* inherited);
COFD_PageObject* OFD_LoadVideoObject(COFD_ResourceContainer* container, ICA_XMLNode* element, ICA_XMLNode* inherited);
COFD_PageObject* OFD_LoadSvgObject(COFD_ResourceContainer* container, ICA_XMLNode* element, ICA_XMLNode* inherited);
COFD_PageObject* OFD_LoadCompositeObject(COFD_ResourceContainer* container, ICA_XMLNode* element,
                                         ICA_XMLNode* inherited);

#endif
