#ifndef OFDKIT_CONTENT_COFD_VIEWPORT_H
#define OFDKIT_CONTENT_COFD_VIEWPORT_H

#include "ofdkit/base/CCA_GRect.h"
#include "ofdkit/base/CCA_Object.h"
#include "ofdkit/base/CCA_String.h"
#include "ofdkit/foundation/CCA_ArrayTemplate.h"

class COFD_Layer;
class COFD_Measure;
class COFD_Page;
class ICA_XMLNode;

// A named rectangle of a page (a Viewport of the content's Area/Viewports)
// that refers to some of the page's layers and may carry a measure, which
// makes the viewport a map when it is a geographic one. The page owns its
// viewports; a viewport owns its measure, never the layers it refers to.
//
// What a viewport does not read is kept as read and written back with it: a
// Measure of a kind that is not read (an RL one, say), foreign attributes and
// children, and the whole element of a Viewport without a Boundary.
class OFDKIT_API COFD_Viewport : public CCA_Object {
public:
  // A viewport of the page with that boundary; it takes the measure over
  // (null for none). No name, no layer references.
  COFD_Viewport(COFD_Page* page, COFD_Measure* measure, const CCA_GRect& boundary);
  // A viewport of the page read from a Viewport element: its Boundary, Name,
  // Measure and LayerRefIDs, the IDs matched against the page's layers (IDs
  // naming no layer are not referenced). An element without a Boundary reads
  // as an empty viewport.
  COFD_Viewport(COFD_Page* page, ICA_XMLNode* element);
  // Deletes the measure; the referenced layers stay with the page.
  virtual ~COFD_Viewport();
  COFD_Viewport(const COFD_Viewport&) = delete;
  COFD_Viewport& operator=(const COFD_Viewport&) = delete;

  // Refers to a layer of the viewport's page; null, and a layer that is not
  // on that page (any layer while the viewport is on no page), are ignored.
  void AddLayerRef(COFD_Layer* layer);
  const CCA_ArrayTemplate<COFD_Layer*>& GetLayers() const { return m_Layers; }
  // Appends the IDs of the referenced layers, in order, to what ids holds.
  void GetLayerIDs(CCA_ArrayTemplate<unsigned int>& ids) const;

  COFD_Page* GetPage() const { return m_pPage; }
  const CCA_GRect& GetBoundary() const { return m_Boundary; }
  COFD_Measure* GetMeasure() const { return m_pMeasure; }
  const CCA_WString& GetName() const { return m_Name; }
  // Null is ignored.
  void SetName(const wchar_t* name);

  // 1 when the point lies in the boundary as CCA_GRect::PtInRect counts.
  int CheckPtInViewport(double x, double y) const;

  // A new viewport on no page and without layer references, owned by the
  // caller: the boundary given (this one's for null), the name, the measure
  // cloned for that boundary and what was kept as read. Null when the
  // measure cannot be cloned or memory runs out.
  virtual COFD_Viewport* Clone(const CCA_GRect* boundary) const;

  // The geographic measure's answers (COFD_GEOMeasure); 0, the values
  // untouched, without one.
  int GetAltitude(double& x, double& y, double& altitude) const;
  int GetGeogCSPoint(double& x, double& y) const;

protected:
  void SetPage(COFD_Page* page) { m_pPage = page; }
  // 0 when memory ran out before the element was read or kept whole.
  int _Load(ICA_XMLNode* element);

private:
  friend class COFD_Page;

  // Keeps the attributes and children that _Load did not read (it met `own`
  // of the viewport's own attributes); the measure's element, when one was
  // read from it, counts as read. 0 when memory ran out.
  int KeepUnread(ICA_XMLNode* element, int own, ICA_XMLNode* measure);
  // Takes the references of the page's layers that the IDs name; 0 when
  // memory ran out.
  int TakeLayerRefs(const char* text);
  // The references to the layer go; 1 when there were any.
  int RemoveLayerRef(const COFD_Layer* layer);
  // Keeps only the references to layers of the viewport's page.
  void DropForeignLayerRefs();
  // Whether the viewport or its measure changed since it was read or written.
  int IsModified() const;
  void SetModified(int modified);
  // A new detached Viewport element holding the viewport; null when memory
  // ran out before it was made whole.
  ICA_XMLNode* MakeXMLNode() const;

  COFD_Page* m_pPage;
  COFD_Measure* m_pMeasure;
  CCA_GRect m_Boundary;
  CCA_ArrayTemplate<COFD_Layer*> m_Layers;
  CCA_WString m_Name;
  // 1 when read from an element without a Boundary: it is written back as
  // read, with a name or references given since.
  int m_bNoBoundary;
  int m_bModified;
  // A detached element holding what was not read; null when nothing. Its
  // children stood before the measure's element when their index is below
  // m_nChildrenBeforeMeasure.
  ICA_XMLNode* m_pUnread;
  int m_nChildrenBeforeMeasure;
};

#endif
