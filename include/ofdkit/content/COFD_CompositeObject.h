#ifndef OFDKIT_CONTENT_COFD_COMPOSITEOBJECT_H
#define OFDKIT_CONTENT_COFD_COMPOSITEOBJECT_H

#include "ofdkit/content/COFD_PageObject.h"

class COFD_CompositeGraphicUnit;
class COFD_ResourceContainer;
class ICA_XMLNode;

// A CompositeObject: draws a composite graphic unit, a resource of its
// container, which the object does not own. A ResourceID that names no unit
// is kept and written back.
class OFDKIT_API COFD_CompositeObject : public COFD_PageObject {
public:
  explicit COFD_CompositeObject(int runtime = 0);
  // An object that is not runtime, copied from the source as Copy does.
  COFD_CompositeObject(const COFD_CompositeObject& source);
  COFD_CompositeObject& operator=(const COFD_CompositeObject&) = delete;

  // A new composite object with the document's next ID (a runtime ID for a
  // runtime object), on no page; null when the container has no document or
  // memory runs out.
  static COFD_CompositeObject* Create(COFD_ResourceContainer* container, int runtime = 0);
  // A new object read from a composite element: the graphic-unit
  // attributes, its draw parameters over those of `inherited` (may be null),
  // actions and clips, then its unit: the one registered under ResourceID
  // (a unit still loading included), else the unit loaded for it. Units
  // nested more than 32 deep are not loaded: the object keeps the ID only.
  // The object belongs to the caller and is on no page. Null when memory
  // runs out.
  static COFD_CompositeObject* Load(COFD_ResourceContainer* container, ICA_XMLNode* element, ICA_XMLNode* inherited);

  // Null when memory runs out.
  COFD_PageObject* Clone() const override;
  // The common part as COFD_PageObject::Copy gives it, then the unit
  // (shared) and its ID whatever the runtime values.
  void Copy(const COFD_CompositeObject& source);

  COFD_CompositeGraphicUnit* GetCompositeGraphicUnit() const { return m_pUnit; }
  // Sets the unit; a unit also gives its ID.
  void SetCompositeGraphicUnit(COFD_CompositeGraphicUnit* unit);
  // Stores the ID only.
  void SetCompositeGraphicUnitID(unsigned int id) { m_dwResourceID = id; }
  // The unit's ID when a unit is set, else the stored one.
  unsigned int GetCompositeGraphicUnitID() const;

protected:
  ~COFD_CompositeObject() override;
  // 0 when memory ran out.
  int _Load(COFD_ResourceContainer* container, ICA_XMLNode* element, ICA_XMLNode* inherited);

  unsigned int m_dwResourceID;
  COFD_CompositeGraphicUnit* m_pUnit;
};

#endif
