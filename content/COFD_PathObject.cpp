/*
 * Represents a path with its outline, fill rule and switches for stroking and filling, on top of
 * the common page object state. Loading first decides whether the element can be held as a path or
 * must be kept as it is, then reads the common part, the path's own attributes and the outline
 * text. Creating, loading and cloning return either an object with both colours or a complete
 * copy, or null. Copying itself gives no result, so cloning compares the two objects afterwards.
 */
#include "ofdkit/content/COFD_PathObject.h"

#include <cstring>
#include <utility>

#include "content/COFD_DrawParamLayer.h"
#include "content/COFD_KeptObject.h"
#include "content/OFD_PageObjectHold.h"
#include "content/OFD_PageObjectKinds.h"
#include "content/OFD_PageObjectTree.h"
#include "foundation/OFD_TextScan.h"
#include "foundation/OFD_XMLHelpers.h"
#include "ofdkit/base/CA_Memory.h"
#include "ofdkit/base/ICA_XMLNode.h"
#include "ofdkit/content/COFD_Color.h"
#include "ofdkit/document/COFD_ResourceContainer.h"
#include "ofdkit/foundation/OFD_PathText.h"

// A negative answer is a failure and gives null; zero means the element is kept as a
// COFD_KeptObject instead of being turned into a path.
COFD_PageObject* OFD_LoadPathObject(COFD_ResourceContainer* container, ICA_XMLNode* element, ICA_XMLNode* inherited) {
  COFD_DrawParamLayer::Cache cache;
  int hold = OFD_CanHoldObject(cache, container, element, inherited, OFD_PAGEOBJECT_PATH);
  if (hold < 0) return nullptr;
  if (hold == 0) return COFD_KeptObject::Load(element);
  return COFD_PathObject::Load(container, element, inherited);
}

// Either colour may come back null, which Create checks for.
COFD_PathObject::COFD_PathObject(int runtime) : COFD_PathObject(runtime, WithoutColors()) {
  m_pStrokeColor = COFD_Color::Black();
  m_pFillColor = COFD_Color::Transparent();
}

// Used by Load, so that start colours are not built just to be replaced by those of the element.
COFD_PathObject::COFD_PathObject(int runtime, WithoutColors)
    : COFD_PageObject(OFD_PAGEOBJECT_PATH, runtime), m_bStroke(1), m_bFill(0), m_Rule(OFD_PATHFILLRULE_NONZERO) {}

COFD_PathObject::COFD_PathObject(const COFD_PathObject& source) : COFD_PathObject(0) { Copy(source); }

COFD_PathObject::~COFD_PathObject() = default;

COFD_PathObject* COFD_PathObject::Create(COFD_ResourceContainer* container, int runtime) {
  COFD_PathObject* object = OFD_CreatePageObject<COFD_PathObject>(container, runtime);
  // Without both colours the object is given up rather than returned incomplete.
  if (object && (!object->m_pFillColor || !object->m_pStrokeColor)) {
    object->Release();
    return nullptr;
  }
  return object;
}

COFD_PathObject* COFD_PathObject::Load(COFD_ResourceContainer* container, ICA_XMLNode* element,
                                       ICA_XMLNode* inherited) {
  if (!element) return nullptr;
  COFD_PathObject* object = new COFD_PathObject(0, WithoutColors());
  if (!object) return nullptr;
  // The start colours only where the element and its draw parameters give none.
  if (object->_Load(container, element, inherited)) {
    if (!object->m_pStrokeColor) object->m_pStrokeColor = COFD_Color::Black();
    if (!object->m_pFillColor) object->m_pFillColor = COFD_Color::Transparent();
    if (object->m_pFillColor && object->m_pStrokeColor) return object;
  }
  object->Release();
  return nullptr;
}

// The order of kRead fixes the bits tested below: Stroke is 16, Fill 17 and Rule 18.
int COFD_PathObject::_Load(COFD_ResourceContainer* container, ICA_XMLNode* element, ICA_XMLNode* inherited) {
  static const char* const kRead[] = {"Stroke", "Fill", "Rule", nullptr};
  const unsigned int attrs = ScanAttrs(element, kRead);
  if (!COFD_PageObject::_Load(container, element, inherited, attrs)) return 0;
  if (attrs & (1u << 16)) m_bStroke = element->GetAttrBoolean("Stroke", true) ? 1 : 0;
  if (attrs & (1u << 17)) m_bFill = element->GetAttrBoolean("Fill", false) ? 1 : 0;
  const char* rule = attrs & (1u << 18) ? element->FindAttr("Rule") : nullptr;
  // The match is exact; any other text leaves the nonzero rule in place.
  if (rule && std::strcmp(rule, "Even-Odd") == 0) m_Rule = OFD_PATHFILLRULE_EVENODD;
  if (ICA_XMLNode* data = element->CountChildren() > 0 ? element->GetElement("AbbreviatedData") : nullptr) {
    CCA_String text = data->GetText();
    // A text that memory ran out for comes back empty, and allocating fails
    // then too.
    if (text.IsEmpty()) {
      // An element with no text also reads as empty, so a one-byte allocation tells the two cases
      // apart.
      void* probe = CA_AllocMemory(1);
      if (!probe) return 0;
      CA_FreeMemory(probe);
    }
    CCA_Path path;
    // Parsed into a local path, so a failed parse leaves m_Path untouched. Text that does not
    // parse fails the load unless it is blank, which just means no outline.
    if (OFD_StringToPath(text.c_str(), path)) {
      if (!path.IsEmpty()) m_Path = std::move(path);
    } else if (*OFD_SkipBlanks(text.c_str())) {
      return 0;
    }
  }
  // Comes last because it depends on what the common load stored.
  return KeepUnreadGraphicAttrs(element, kRead, attrs);
}

// Created with the same runtime state, as Copy would otherwise skip the common part. A missing
// colour or a differing point count means memory ran out, and the clone is dropped.
COFD_PageObject* COFD_PathObject::Clone() const {
  COFD_PathObject* clone = new COFD_PathObject(m_bRuntime);
  if (!clone) return nullptr;
  clone->Copy(*this);
  if (!clone->HasCommonPartOf(*this) || clone->m_Path.GetPointCount() != m_Path.GetPointCount()) {
    clone->Release();
    return nullptr;
  }
  return clone;
}

// When the runtime states differ, the switches, rule and outline are still copied, while this
// object keeps its own ID, colours and unread attributes.
void COFD_PathObject::Copy(const COFD_PathObject& source) {
  if (&source == this) return;
  if (IsRuntime() == source.IsRuntime()) {
    COFD_PageObject::Copy(source);
    CopyUnreadAttrs(source);
  }
  m_bStroke = source.m_bStroke;
  m_bFill = source.m_bFill;
  m_Rule = source.m_Rule;
  m_Path.Copy(source.m_Path);
}
