#ifndef OFDKIT_ANNOTATIONS_COFD_ANNOTATIONPAGE_H
#define OFDKIT_ANNOTATIONS_COFD_ANNOTATIONPAGE_H

#include "ofdkit/base/CCA_String.h"
#include "ofdkit/foundation/CCA_ArrayTemplate.h"
#include "ofdkit/foundation/COFD_DOMElement.h"

class COFD_Annotation;
class COFD_Document;
class ICA_XMLDoc;
class ICA_XMLNode;

// The annotations that one annotation part holds for one document or template
// page. Three sorts exist: a page with a part of its own (made with a
// location, read by Load), an inline page (a Page element of the index part
// holding the Annot elements itself) and a runtime page (no part, no element,
// memory only). The element of the COFD_DOMElement base is the element whose
// Annot children are the annotations: the part's PageAnnot root, the first
// Page of a part rooted at Annotations, or the inline Page element.
class OFDKIT_API COFD_AnnotationPage : public COFD_DOMElement {
public:
  // An inline page over a Page element of the index part.
  COFD_AnnotationPage(COFD_Document* document, ICA_XMLNode* element, unsigned int pageID, int runtime);
  // A page with a part at an absolute location; with an empty location and
  // runtime 1, a runtime page.
  COFD_AnnotationPage(COFD_Document* document, CCA_String location, unsigned int pageID, int runtime);
  // Releases the parsed part without writing it.
  virtual ~COFD_AnnotationPage();
  // Copies would release the same XML document twice.
  COFD_AnnotationPage(const COFD_AnnotationPage&) = delete;
  COFD_AnnotationPage& operator=(const COFD_AnnotationPage&) = delete;

  // Reads the part once; a page that could not be read stays unloaded and is
  // tried again by the next call.
  void Load();
  int IsLoaded() const { return m_bLoaded; }

  unsigned int GetPage() const { return m_nPageID; }
  COFD_Document* GetDocument() const { return m_pDocument; }
  CCA_String GetAnnotLoc() const { return m_AnnotLoc; }
  ICA_XMLDoc* GetXMLDoc() const { return m_pXMLDoc; }
  int IsRuntime() const { return m_bRuntime; }

  int IsModified() const;
  // Ignored on a runtime page.
  void SetModified(int modified);
  // 1 when the page has no document, or (not being a runtime page) neither
  // its part exists nor it has an element.
  int IsInvalid() const;
  // Stores the page's own part when its XML is marked changed, at the
  // versioned location when the document is loaded at a later version.
  void FlushToDocument();

private:
  COFD_Document* m_pDocument;
  unsigned int m_nPageID;
  ICA_XMLDoc* m_pXMLDoc;
  CCA_String m_AnnotLoc;
  // The annotation objects, in part order; owned. Their array's critical
  // section is the page's lock.
  CCA_ArrayTemplate<COFD_Annotation*> m_Annotations;
  int m_bModified;
  int m_bLoaded;
  int m_bRuntime;
};

#endif
