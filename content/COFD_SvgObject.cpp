/*
 * Creates, loads, clones and copies SVG page objects. A load first works out whether the element
 * can be held as this type and passes the answer on with it.
 */
#include "ofdkit/content/COFD_SvgObject.h"

#include "content/OFD_PageObjectHold.h"
#include "content/OFD_PageObjectKinds.h"
#include "content/OFD_PageObjectTree.h"

COFD_PageObject* OFD_LoadSvgObject(COFD_ResourceContainer* container, ICA_XMLNode* element, ICA_XMLNode* inherited) {
  COFD_DrawParamLayer::Cache cache;
  const int hold = OFD_CanHoldObject(cache, container, element, inherited, OFD_PAGEOBJECT_SVG);
  return OFD_LoadHeld<COFD_SvgObject>(hold, container, element, inherited);
}

COFD_SvgObject::COFD_SvgObject(int runtime) : COFD_PageObject(OFD_PAGEOBJECT_SVG, runtime), m_pSvgStream(nullptr) {}

// Starts as non-runtime, so from a runtime source Copy takes over the stream pointer and nothing
// else.
COFD_SvgObject::COFD_SvgObject(const COFD_SvgObject& source) : COFD_SvgObject(0) { Copy(source); }

COFD_SvgObject::~COFD_SvgObject() = default;

COFD_SvgObject* COFD_SvgObject::Create(COFD_ResourceContainer* container, int runtime) {
  return OFD_CreatePageObject<COFD_SvgObject>(container, runtime);
}

COFD_SvgObject* COFD_SvgObject::Load(COFD_ResourceContainer* container, ICA_XMLNode* element, ICA_XMLNode* inherited) {
  return LoadKind<COFD_SvgObject>(element, [&](COFD_SvgObject& object) {
    // This kind names no attributes of its own; the same null list goes to both calls, so the bits
    // and the list agree.
    const unsigned int attrs = ScanAttrs(element, nullptr);
    return object.COFD_PageObject::_Load(container, element, inherited, attrs) &&
           object.KeepUnreadGraphicAttrs(element, nullptr, attrs);
  });
}

COFD_PageObject* COFD_SvgObject::Clone() const {
  // Copy returns no status, so the clone's common part is compared with the source afterwards.
  return CloneKind(*this, [this](const COFD_SvgObject& clone) { return clone.HasCommonPartOf(*this); });
}

void COFD_SvgObject::Copy(const COFD_SvgObject& source) {
  if (&source == this) return;
  // Between a runtime and a non-runtime object, the common part and the unread attributes stay as
  // they were.
  if (IsRuntime() == source.IsRuntime()) {
    COFD_PageObject::Copy(source);
    CopyUnreadAttrs(source);
  }
  m_pSvgStream = source.m_pSvgStream;
}
