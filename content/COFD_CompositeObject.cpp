/*
 * Places a composite graphic unit on a page by pointing at it through its resource ID. Loading
 * reads the common part of a page object, then looks the unit up in the container, loading it if
 * needed. The object holds both a unit pointer and a stored ID, and the ID is what remains when no
 * unit could be found. Readers should go through GetCompositeGraphicUnitID, since the stored ID
 * alone may lag behind the unit.
 */
#include "ofdkit/content/COFD_CompositeObject.h"

#include "content/OFD_PageObjectHold.h"
#include "content/OFD_PageObjectKinds.h"
#include "content/OFD_PageObjectTree.h"
#include "foundation/OFD_XMLHelpers.h"
#include "ofdkit/base/ICA_XMLNode.h"
#include "ofdkit/content/COFD_CompositeGraphicUnit.h"
#include "ofdkit/document/COFD_ResourceContainer.h"

COFD_PageObject* OFD_LoadCompositeObject(COFD_ResourceContainer* container, ICA_XMLNode* element,
                                         ICA_XMLNode* inherited) {
  COFD_DrawParamLayer::Cache cache;
  const int hold = OFD_CanHoldObject(cache, container, element, inherited, OFD_PAGEOBJECT_COMPOSITE);
  return OFD_LoadHeld<COFD_CompositeObject>(hold, container, element, inherited);
}

COFD_CompositeObject::COFD_CompositeObject(int runtime)
    : COFD_PageObject(OFD_PAGEOBJECT_COMPOSITE, runtime), m_dwResourceID(0), m_pUnit(nullptr) {}

COFD_CompositeObject::COFD_CompositeObject(const COFD_CompositeObject& source) : COFD_CompositeObject(0) {
  Copy(source);
}

COFD_CompositeObject::~COFD_CompositeObject() = default;

COFD_CompositeObject* COFD_CompositeObject::Create(COFD_ResourceContainer* container, int runtime) {
  return OFD_CreatePageObject<COFD_CompositeObject>(container, runtime);
}

COFD_CompositeObject* COFD_CompositeObject::Load(COFD_ResourceContainer* container, ICA_XMLNode* element,
                                                 ICA_XMLNode* inherited) {
  return LoadKind<COFD_CompositeObject>(
      element, [&](COFD_CompositeObject& object) { return object._Load(container, element, inherited); });
}

int COFD_CompositeObject::_Load(COFD_ResourceContainer* container, ICA_XMLNode* element, ICA_XMLNode* inherited) {
  static const char* const kRead[] = {"ResourceID", nullptr};
  const unsigned int attrs = ScanAttrs(element, kRead);
  if (!COFD_PageObject::_Load(container, element, inherited, attrs)) return 0;
  // Bit 16 of the scan stands for ResourceID, the first name in kRead; without it the ID is 0 and
  // no unit is looked for.
  const unsigned int id = attrs & (1u << 16) ? OFD_GetIDAttr(element, "ResourceID") : 0;
  if (id && container) {
    // A unit still loading is registered already: its own content finds it
    // there instead of loading it again.
    m_pUnit = container->GetCompositeCache(id);
    if (!m_pUnit) {
      // Stored before the attempt, so the reference survives when nesting is too deep or the unit
      // does not load. A cache hit skips this and leaves the stored ID at 0.
      m_dwResourceID = id;
      // Has to stay in scope during the load: the unit's content may hold composite objects that
      // come through here again, one level deeper.
      OFD_NestedContentLevel level;
      if (level.IsEntered()) m_pUnit = container->LoadCompositeGraphicUnitByID(id);
    }
  } else {
    m_dwResourceID = id;
  }
  // A ResourceID that reads as none stays as written.
  static const char* const kNone[] = {nullptr};
  const bool none = (attrs & (1u << 16)) && !id;
  return KeepUnreadGraphicAttrs(element, none ? kNone : kRead, none ? attrs | (1u << 31) : attrs);
}

COFD_PageObject* COFD_CompositeObject::Clone() const {
  return CloneKind(*this, [this](const COFD_CompositeObject& clone) { return clone.HasCommonPartOf(*this); });
}

// The common part and the unread attributes are copied only between objects of the same runtime
// kind; the unit and its ID are taken in either case.
void COFD_CompositeObject::Copy(const COFD_CompositeObject& source) {
  if (&source == this) return;
  if (IsRuntime() == source.IsRuntime()) {
    COFD_PageObject::Copy(source);
    CopyUnreadAttrs(source);
  }
  m_pUnit = source.m_pUnit;
  // Asks the getter rather than the member, because a source whose unit came from the cache has 0
  // stored.
  m_dwResourceID = source.GetCompositeGraphicUnitID();
}

// Null drops the pointer but keeps the stored ID: after setting a unit with ID 12 and then null,
// the object still reports 12.
void COFD_CompositeObject::SetCompositeGraphicUnit(COFD_CompositeGraphicUnit* unit) {
  m_pUnit = unit;
  if (unit) m_dwResourceID = unit->GetID();
}

unsigned int COFD_CompositeObject::GetCompositeGraphicUnitID() const {
  return m_pUnit ? m_pUnit->GetID() : m_dwResourceID;
}
