#ifndef OFDKIT_DOCUMENT_COFD_DEST_H
#define OFDKIT_DOCUMENT_COFD_DEST_H

#include "ofdkit/base/CCA_Object.h"

class COFD_Document;
class ICA_XMLNode;

// The Type of a destination.
enum Dest_Type : int {
  Dest_XYZ = 0,
  Dest_Fit = 1,
  Dest_FitH = 2,
  Dest_FitV = 3,
  Dest_FitR = 4,
};

// A destination: a page of the document with a view (a point and zoom, or a
// fit mode), read from and written as a Dest element.
class OFDKIT_API COFD_Dest : public CCA_Object {
public:
  // Reads the element's attributes when one is given; with a document, the
  // page index is found from the PageID.
  COFD_Dest(COFD_Document* document, ICA_XMLNode* element);
  COFD_Dest(const COFD_Dest& other) = default;
  // A copy of every field, bound to the given document.
  COFD_Dest(COFD_Document* document, const COFD_Dest& other);
  COFD_Dest& operator=(const COFD_Dest& other) = default;

  Dest_Type GetType() const { return m_Type; }
  unsigned int GetPageID() const { return m_dwPageID; }
  float GetLeft() const { return m_fLeft; }
  float GetTop() const { return m_fTop; }
  float GetRight() const { return m_fRight; }
  float GetBottom() const { return m_fBottom; }
  float GetZoom() const { return m_fZoom; }
  // The target's position in the document's page list; -1 when none is known.
  int GetPageIndex() const { return m_nPageIndex; }
  COFD_Document* GetDocument() const { return m_pDocument; }
  int IsModified() const { return m_bModified; }

  // Each marks the destination modified.
  void SetType(Dest_Type type);
  void SetPageID(unsigned int id);
  void SetLeft(float value);
  void SetTop(float value);
  void SetRight(float value);
  void SetBottom(float value);
  void SetZoom(float zoom);
  void SetPageIndex(int index);
  void SetModified(int modified) { m_bModified = modified; }

  // A new Dest element; the parent (when given) becomes its parent without
  // taking it as a child. A destination without PageID but with a page
  // index takes the ID of that page first. Type and PageID are always
  // written, Left, Top, Right and Bottom when their magnitude is above 0.001,
  // Zoom when it is more than 0.001 away from 1. Null when it cannot be made.
  ICA_XMLNode* MakeXMLNode(ICA_XMLNode* parent);

private:
  Dest_Type m_Type;
  unsigned int m_dwPageID;
  float m_fLeft;
  float m_fTop;
  float m_fRight;
  float m_fBottom;
  float m_fZoom;
  int m_nPageIndex;
  COFD_Document* m_pDocument;
  int m_bModified;
};

#endif
