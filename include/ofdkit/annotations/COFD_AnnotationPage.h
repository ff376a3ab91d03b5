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
  // Writes a modified page first (FlushToDocument), then releases its
  // annotations and the parsed part.
  virtual ~COFD_AnnotationPage();
  // Copies would release the same XML document twice.
  COFD_AnnotationPage(const COFD_AnnotationPage&) = delete;
  COFD_AnnotationPage& operator=(const COFD_AnnotationPage&) = delete;

  // Reads the part once, making one annotation per Annot child in part
  // order, of the class its Type names. A page that could not be read stays
  // unloaded and empty and is tried again by the next call.
  void Load();
  int IsLoaded() const { return m_bLoaded; }

  // The list, which owns its annotations.
  int GetAnnotationCount() const { return m_Annotations.GetSize(); }
  // Null outside 0 .. count - 1.
  COFD_Annotation* GetAnnotation(int index) const;
  // -1 for null or an annotation not in this list.
  int GetAnnotationIndex(const COFD_Annotation* annotation) const;
  // Appends the annotation, which the page then owns and which refers to it;
  // a persistent one marks the page modified. 0, with the annotation left
  // with the caller, for null, an annotation already in the list, a
  // persistent one offered to a runtime page, or no memory.
  int AddAnnotation(COFD_Annotation* annotation);
  // The same before the index (-1 appends); an index outside 0 .. count is
  // refused too.
  int InsertAnnotation(int index, COFD_Annotation* annotation);
  // Takes the annotation out of the list without freeing it: it goes back
  // to the caller, on no page. 0 when nothing was removed.
  int RemoveAnnotation(int index);
  int RemoveAnnotation(COFD_Annotation* annotation);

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
  // Writes the list back: the Annot children of the element are made anew
  // from the annotations that are not runtime (other children stay), and the
  // page's own part is stored when its XML changed, at the versioned location
  // when the document is loaded at a later version; the part is removed when
  // the list is empty. Memory running out while the elements are made leaves
  // the XML as it was and the page modified.
  void FlushToDocument();

protected:
  // Reads the Annot children of the element; 0 when memory ran out (the
  // list is then empty again).
  int _Load();

private:
  // The annotation goes back to its holder.
  void TakeOut(int index);
  // The Annot children made anew; 0, with the element as it was, when memory
  // runs out.
  int RebuildElement();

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
