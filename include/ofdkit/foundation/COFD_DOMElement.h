#ifndef OFDKIT_FOUNDATION_COFD_DOMELEMENT_H
#define OFDKIT_FOUNDATION_COFD_DOMELEMENT_H

#include "ofdkit/base/CCA_Object.h"
#include "ofdkit/base/ICA_XMLNode.h"

// Base of the objects that stand for one XML element. The element belongs to
// its XML document, not to the wrapper: copies share it and destroying the
// wrapper leaves it alone.
class OFDKIT_API COFD_DOMElement : public CCA_Object {
public:
  explicit COFD_DOMElement(ICA_XMLNode* element) : m_pElement(element) {}
  COFD_DOMElement(const COFD_DOMElement&) = default;
  COFD_DOMElement(COFD_DOMElement&&) = default;
  COFD_DOMElement& operator=(const COFD_DOMElement&) = default;
  COFD_DOMElement& operator=(COFD_DOMElement&&) = default;

  ICA_XMLNode* GetXMLNode() const { return m_pElement; }
  operator ICA_XMLNode*() const { return m_pElement; }

protected:
  ICA_XMLNode* m_pElement;
};

#endif
