#ifndef OFDKIT_ANNOTATIONS_COFD_ANNOTATIONSEAL_H
#define OFDKIT_ANNOTATIONS_COFD_ANNOTATIONSEAL_H

#include "ofdkit/annotations/COFD_Annotation.h"
#include "ofdkit/base/CCA_GRect.h"
#include "ofdkit/base/CCA_String.h"

class COFD_Document;
class ICA_XMLNode;

// Where on which pages a signature shows its seal: one StampAnnot element of
// a signature part. Of the common fields it uses the ID, the page IDs
// (AnnoReference), the box on the page (Boundary) and the appearance; it adds
// a clip box in its own coordinates (origin at the Boundary's top-left
// corner), the PageRef text and the form of its ID. Seals live in their
// signature's stamp list and are on no annotation page, so their setters mark
// nothing: a change reaches the package when the signature writes its part.
class OFDKIT_API COFD_AnnotationSeal : public COFD_Annotation {
public:
  // A new seal with ID 0 (the signature gives it one), no page IDs and a zero
  // clip, numeric ID form. A document without signature list gets an empty
  // one. Null when memory runs out.
  static COFD_AnnotationSeal* Create(COFD_Document* document, int runtime = 0);
  // A new persistent seal read from a StampAnnot element (null: the
  // defaults), with the absolute locations of its signature's seal file and
  // signed-value file (empty for none), which its appearance shows: one image
  // of the seal file over the Boundary, clipped to the Clip box when the
  // element gives one. A Stamp child's ID, Boundary and Clip take the place
  // of the element's own. Null only when memory runs out.
  static COFD_AnnotationSeal* Load(COFD_Document* document, CCA_String sealLoc, CCA_String signedValueLoc,
                                   ICA_XMLNode* element);
  ~COFD_AnnotationSeal() override;

  // A new StampAnnot element, not placed anywhere: PageRef (when there are
  // page IDs), ID, Boundary, Clip (unless all zero), and what the reader kept
  // of the element it was read from. A text read is written again while it
  // still gives the value held, so an unchanged seal is written as it was;
  // a PageRef that no longer gives the page IDs is made from them. Null when
  // it cannot be made.
  ICA_XMLNode* MakeAnnotationNode();
  // A new caller-owned seal of the same runtime value holding what Copy
  // takes, the ID and its form; null when memory runs out.
  COFD_AnnotationSeal* Clone() const;
  // The common Copy, then the clip and the PageRef text.
  void Copy(const COFD_AnnotationSeal& source) { COFD_Annotation::Copy(source); }
  using COFD_Annotation::Copy;

  CCA_GRect GetClip() const { return m_Clip; }
  void SetClip(const CCA_GRect& clip);
  // 1: the ID is written "s%03u".
  int IsStringID() const { return m_bStringID; }
  void SetStringID(int stringID) { m_bStringID = stringID ? 1 : 0; }
  // Takes the text and the page IDs it gives in place of AnnoReference.
  void SetPageRef(const CCA_String& pageRef);

protected:
  explicit COFD_AnnotationSeal(int runtime = 0);

  // 0 when memory ran out.
  int _Load(COFD_Document* document, const CCA_String& sealLoc, const CCA_String& signedValueLoc,
            ICA_XMLNode* element);

private:
  friend class COFD_Annotation;

  // What Copy takes beyond the common part.
  void CopySealPart(const COFD_AnnotationSeal& source);
  // The ID, Boundary and Clip of a StampAnnot or of its Stamp child.
  void ReadPlacement(const ICA_XMLNode* element);
  // The image of the seal file over the Boundary, clipped when the Clip
  // text was not empty and the Boundary has width and height; none when
  // memory runs out.
  void MakeAppearance(COFD_Document* document, const CCA_String& sealLoc, const CCA_String& signedValueLoc);
  CCA_String PageRefText() const;
  CCA_String IDText() const;
  CCA_String ClipText() const;

  CCA_GRect m_Clip;
  CCA_String m_PageRef;
  int m_bStringID;
  // The ID and Clip texts read and the values they gave.
  CCA_String m_IDText;
  CCA_String m_ClipText;
  CCA_GRect m_ClipRead;
};

#endif
