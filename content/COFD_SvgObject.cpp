#include "ofdkit/content/COFD_SvgObject.h"

#include "content/COFD_KeptObject.h"
#include "content/OFD_HeldElements.h"
#include "content/OFD_PageObjectKinds.h"
#include "content/OFD_PageObjectTree.h"

COFD_PageObject* OFD_LoadSvgObject(COFD_ResourceContainer* container, ICA_XMLNode* element, ICA_XMLNode* inherited) {
  COFD_DrawParamLayer::Cache cache;
  const int hold = OFD_CanHoldGraphicUnit(cache, container, element, inherited, kOFDNoKindChildren);
  if (hold < 0) return nullptr;
  if (hold == 0) return COFD_KeptObject::Load(element);
  return COFD_SvgObject::Load(container, element, inherited);
}

COFD_SvgObject::COFD_SvgObject(int runtime) : COFD_PageObject(OFD_PAGEOBJECT_SVG, runtime), m_pSvgStream(nullptr) {}

COFD_SvgObject::COFD_SvgObject(const COFD_SvgObject& source) : COFD_SvgObject(0) { Copy(source); }

COFD_SvgObject::~COFD_SvgObject() = default;

COFD_SvgObject* COFD_SvgObject::Create(COFD_ResourceContainer* container, int runtime) {
  return OFD_CreatePageObject<COFD_SvgObject>(container, runtime);
}

COFD_SvgObject* COFD_SvgObject::Load(COFD_ResourceContainer* container, ICA_XMLNode* element,
                                     ICA_XMLNode* inherited) {
  if (!element) return nullptr;
  COFD_SvgObject* object = new COFD_SvgObject(0);
  if (!object) return nullptr;
  const unsigned int attrs = ScanAttrs(element, nullptr);
  if (!object->COFD_PageObject::_Load(container, element, inherited, attrs) ||
      !object->KeepUnreadGraphicAttrs(element, nullptr, attrs)) {
    object->Release();
    return nullptr;
  }
  return object;
}

COFD_PageObject* COFD_SvgObject::Clone() const {
  COFD_SvgObject* clone = new COFD_SvgObject(m_bRuntime);
  if (!clone) return nullptr;
  clone->Copy(*this);
  if (!clone->HasCommonPartOf(*this)) {
    clone->Release();
    return nullptr;
  }
  return clone;
}

void COFD_SvgObject::Copy(const COFD_SvgObject& source) {
  if (&source == this) return;
  if (IsRuntime() == source.IsRuntime()) {
    COFD_PageObject::Copy(source);
    CopyUnreadAttrs(source);
  }
  m_pSvgStream = source.m_pSvgStream;
}
