#ifndef OFDKIT_CONTENT_COFD_KEPTOBJECT_H
#define OFDKIT_CONTENT_COFD_KEPTOBJECT_H

#include "ofdkit/content/COFD_PageObject.h"

class ICA_XMLDoc;
class ICA_XMLNode;

// A child of block content that no built kind reads (a kind not read yet, or
// an element no kind has): kept in its place as the element it was read
// from, so that writing the block puts it back as it was. Its kind code is 0
// and its ID that of the element; everything else stays at the start values.
//
// The element stays valid for as long as the object or a copy of it lives:
// the object holds the element's XML document (a copy of its own for an
// element in no document), whatever becomes of the part's other holders.
class COFD_KeptObject final : public COFD_PageObject {
public:
  // Null when memory runs out.
  static COFD_KeptObject* Load(ICA_XMLNode* element);

  // Shares the element with the source.
  COFD_PageObject* Clone() const override;
  // The common part as COFD_PageObject::Copy gives it, and the source's
  // element.
  void Copy(const COFD_KeptObject& source);

  ICA_XMLNode* GetElement() const { return m_pElement; }
  // Appends a copy of the element, as read, to the parent, declaring the
  // namespaces it took from elements that the parent's tree does not hold;
  // null when memory runs out.
  ICA_XMLNode* WriteToNode(ICA_XMLNode* parent) const;

private:
  explicit COFD_KeptObject(int runtime);
  ~COFD_KeptObject() override;
  // Holds the element (see the class comment); 0 when memory runs out.
  int Keep(ICA_XMLNode* element);
  void Drop();

  ICA_XMLNode* m_pElement;
  // The document holding the element, one of whose holders this object is.
  ICA_XMLDoc* m_pDoc;
};

#endif
