#ifndef OFDKIT_CONTENT_COFD_CLIPS_H
#define OFDKIT_CONTENT_COFD_CLIPS_H

#include "ofdkit/base/CCA_Matrix.h"
#include "ofdkit/base/CCA_Object.h"
#include "ofdkit/foundation/CCA_ArrayTemplate.h"

class COFD_PathObject;
class COFD_ResourceContainer;
class COFD_TextObject;
class ICA_XMLNode;

// One Area of a clip region: an outline given by a path object, a text
// object or both, under the area's own CTM. The area owns its objects, which
// have ID 0: they are no objects of the page and are never found by ID.
class OFDKIT_API COFD_ClipArea : public CCA_Object {
public:
  // The unit CTM, no path and no text.
  COFD_ClipArea();
  // The same as Clone into a new area.
  COFD_ClipArea(const COFD_ClipArea& source);
  COFD_ClipArea& operator=(const COFD_ClipArea&) = delete;
  ~COFD_ClipArea();

  // A new area with the CTM and clones of the path and the text (ID 0).
  // Null when no area can be made, or an outline cannot be cloned.
  COFD_ClipArea* Clone() const;
  // The CTM, and clones (ID 0) of the source's path and text in place of
  // this area's; an outline the source lacks stays as the area has it.
  void Copy(const COFD_ClipArea& source);

  CCA_Matrix GetCTM() const { return m_CTM; }
  void SetCTM(const CCA_Matrix& ctm) { m_CTM = ctm; }
  COFD_PathObject* GetPath() const { return m_pPath; }
  // Frees the path held before, takes the one given (null allowed) and sets
  // its ID to 0; given the path it holds already, it keeps it.
  void SetPath(COFD_PathObject* path);
  COFD_TextObject* GetText() const { return m_pText; }
  // The same for the text outline.
  void SetText(COFD_TextObject* text);

  // Reads an Area element: its CTM, its Path child as a path object and its
  // Text child as a text object, both under the area's DrawParam. 0 when
  // memory ran out.
  int Load(COFD_ResourceContainer* container, ICA_XMLNode* element);

private:
  CCA_Matrix m_CTM;
  COFD_PathObject* m_pPath;
  COFD_TextObject* m_pText;
};

// One Clip of a clip list: the union of its areas, in document order. The
// region owns its areas.
class OFDKIT_API COFD_ClipRegion : public CCA_Object {
public:
  COFD_ClipRegion();
  // An empty region, then Copy.
  COFD_ClipRegion(const COFD_ClipRegion& source);
  COFD_ClipRegion& operator=(const COFD_ClipRegion&) = delete;
  ~COFD_ClipRegion();

  // Appends the area, which the region then owns. 0 when refused, and the
  // caller keeps it: null, an area the region holds already, or no memory.
  int AddArea(COFD_ClipArea* area);
  // Null outside 0 .. count - 1.
  COFD_ClipArea* GetArea(int index) const;
  int GetAreaCount() const { return m_Areas.GetSize(); }
  // Deletes the area and closes the gap; an area the region does not hold
  // is left alone.
  void RemoveArea(COFD_ClipArea* area);
  void RemoveAllAreas();

  // A new region holding clones of the areas; null when it cannot be made
  // whole.
  COFD_ClipRegion* Clone() const;
  // Clones of the source's areas in place of this region's, in order;
  // copying stops at the first area that cannot be cloned. The source may be
  // this region.
  void Copy(const COFD_ClipRegion& source);

  // Appends the areas of a Clip element that hold a path or a text. 0 when
  // memory ran out (the areas read before stay).
  int Load(COFD_ResourceContainer* container, ICA_XMLNode* element);

private:
  CCA_ArrayTemplate<COFD_ClipArea*> m_Areas;
};

// The clip list of a page object (its Clips element): regions in document
// order, each clipping on its own, and whether they take the object's CTM.
// The list owns its regions.
class OFDKIT_API COFD_Clips : public CCA_Object {
public:
  // No regions, TransFlag 1.
  COFD_Clips();
  // An empty list with TransFlag 1, then Copy.
  COFD_Clips(const COFD_Clips& source);
  COFD_Clips& operator=(const COFD_Clips&) = delete;
  ~COFD_Clips();

  // Appends the region, which the list then owns. 0 when refused, and the
  // caller keeps it: null, a region the list holds already, or no memory.
  int AddClip(COFD_ClipRegion* region);
  // Null outside 0 .. count - 1.
  COFD_ClipRegion* GetClip(int index) const;
  int GetClipCount() const { return m_Clips.GetSize(); }
  // Deletes the region with its areas and closes the gap; a region the list
  // does not hold is left alone.
  void RemoveClip(COFD_ClipRegion* region);
  void RemoveAllClips();

  // 1 when the regions are transformed with the object's CTM.
  int GetTransFlag() const { return m_bTransFlag; }
  void SetTransFlag(int transFlag) { m_bTransFlag = transFlag; }

  // A new list (TransFlag copied) holding clones of the regions; null when it
  // cannot be made whole.
  COFD_Clips* Clone() const;
  // The source's TransFlag, and copies of its regions in place of this
  // list's; copying stops at the first region that cannot be made. The source
  // may be this list.
  void Copy(const COFD_Clips& source);

  // Reads a Clips element: TransFlag (default true), then its Clip children,
  // each region that holds an area appended. 0 when memory ran out (the
  // regions read before stay).
  int Load(COFD_ResourceContainer* container, ICA_XMLNode* element);

private:
  CCA_ArrayTemplate<COFD_ClipRegion*> m_Clips;
  int m_bTransFlag;
};

#endif
