/*
 * Holds the actions of an OFD document: a base class with the type, triggering event, region and
 * modified flag, and one subclass for each action type. Each subclass's Load first has the base
 * read the Action element, then takes its own fields from the kind element below it; with a null
 * kind those fields stay as they were. The type given to the constructor later decides how Release
 * destroys the object, so it must match the real class. Loading leaves the modified flag alone,
 * while the setters here raise it.
 */
#include "ofdkit/content/COFD_Action.h"

#include <cstdint>

#include "content/OFD_ActionNames.h"
#include "ofdkit/base/CCA_StringConverter.h"
#include "ofdkit/base/ICA_XMLNode.h"
#include "ofdkit/foundation/OFD_PathText.h"
#include "foundation/OFD_XMLHelpers.h"

namespace {

// Copies through the concrete class's copy constructor, so the subclass fields come along. The
// flag is copied too and then cleared, so a clone starts unmodified whatever the state of its
// source.
template <class Kind>
COFD_Action* CloneOf(const Kind& action) {
  Kind* copy = new Kind(action);
  if (copy) copy->SetModified(0);
  return copy;
}

}  // namespace

COFD_Action::COFD_Action(OFD_ActionType type) : m_Type(type), m_EventType(OFD_ACTIONEVENT_DO), m_bModified(0) {}

// The flag goes up even if the new value equals the old one. COFD_Actions::IsModified picks it up
// from the action.
void COFD_Action::SetEventType(OFD_ActionEventType type) {
  m_EventType = type;
  m_bModified = 1;
}

void COFD_Action::SetRegion(const CCA_Path& region) {
  m_Region = region;
  m_bModified = 1;
}

// Deletes through the concrete type, so the subclass's own members are destroyed. The object must
// have been made with new and must not be used afterwards. A new action type needs a case here,
// because a type without one frees nothing.
void COFD_Action::Release() {
  switch (m_Type) {
    case OFD_ACTION_GOTO: delete static_cast<COFD_ActionGoto*>(this); break;
    case OFD_ACTION_URI: delete static_cast<COFD_ActionURI*>(this); break;
    case OFD_ACTION_SOUND: delete static_cast<COFD_ActionSound*>(this); break;
    case OFD_ACTION_MOVIE: delete static_cast<COFD_ActionMovie*>(this); break;
    case OFD_ACTION_GOTOA: delete static_cast<COFD_ActionGotoA*>(this); break;
    case OFD_ACTION_SCRIPT: delete static_cast<COFD_ActionScript*>(this); break;
    case OFD_ACTION_GOTO3DVIEW: delete static_cast<COFD_ActionGoTo3DView*>(this); break;
    case OFD_ACTION_RESTFORM: delete static_cast<COFD_ActionRestForm*>(this); break;
    case OFD_ACTION_SUBMITFORM: delete static_cast<COFD_ActionSubmitForm*>(this); break;
    case OFD_ACTION_GOTOVIEW: delete static_cast<COFD_ActionGoToView*>(this); break;
  }
}

void COFD_Action::Load(COFD_ResourceContainer* container, ICA_XMLNode* action) {
  if (!action) return;
  // "DO" is the default and leaves the event as it is, like an unknown text.
  OFD_ActionEventType event = m_EventType;
  if (OFD_ValueOfName(kOFDActionEventNames, action->FindAttr("Event"), event) && event != OFD_ACTIONEVENT_DO)
    m_EventType = event;
  // The region is optional; without the element the current one is kept.
  ICA_XMLNode* region = action->GetElement("Region");
  if (region) OFD_XMLNodeToRegion(region, m_Region);
}

// Takes over the type as well, so both objects should be of the same class: Release casts by
// m_Type and would otherwise delete as the wrong one. The modified flag is not copied.
void COFD_Action::Copy(const COFD_Action& other) {
  m_Type = other.m_Type;
  m_EventType = other.m_EventType;
  m_Region = other.m_Region;
}

// These values also serve as the defaults of Load, which passes each field's current value as the
// fallback for a missing attribute.
COFD_ActionGoto::COFD_ActionGoto()
    : COFD_Action(OFD_ACTION_GOTO),
      m_GotoType(OFD_ACTIONGOTO_XYZ),
      m_fLeft(0),
      m_fTop(0),
      m_fRight(0),
      m_fBottom(0),
      m_fZoom(0),
      m_nPageNum(0),
      m_dwPageID(0) {}

COFD_Action* COFD_ActionGoto::Clone() const { return CloneOf(*this); }

// Dest and Bookmark are looked up independently, so an action may have both, either or neither
// filled in.
void COFD_ActionGoto::Load(COFD_ResourceContainer* container, ICA_XMLNode* action, ICA_XMLNode* kind) {
  COFD_Action::Load(container, action);
  if (!kind) return;
  ICA_XMLNode* dest = kind->GetElement("Dest");
  if (dest) {
    // So is "XYZ" for the goto type.
    OFD_ActionGotoType type = m_GotoType;
    if (OFD_ValueOfName(kOFDDestTypeNames, dest->FindAttr("Type"), type) && type != OFD_ACTIONGOTO_XYZ)
      m_GotoType = type;
    // A missing attribute keeps the present value: on a new object, a Dest with only Top="50"
    // gives top 50 and leaves left, right, bottom and zoom at 0.
    m_fLeft = dest->GetAttrFloat("Left", m_fLeft);
    m_fTop = dest->GetAttrFloat("Top", m_fTop);
    m_fRight = dest->GetAttrFloat("Right", m_fRight);
    m_fBottom = dest->GetAttrFloat("Bottom", m_fBottom);
    m_fZoom = dest->GetAttrFloat("Zoom", m_fZoom);
    m_nPageNum = dest->GetAttrInteger("PageNum", m_nPageNum);
    m_dwPageID = OFD_GetIDAttr(dest, "PageID", m_dwPageID);
  }
  ICA_XMLNode* bookmark = kind->GetElement("Bookmark");
  // The name is read as wide text but stored in the local encoding, so it must be converted back
  // before it is compared with wide strings.
  if (bookmark) m_BookmarkName = CCA_StringConverter::unicode_to_local(bookmark->GetAttrValueW("Name"));
}

COFD_ActionURI::COFD_ActionURI() : COFD_Action(OFD_ACTION_URI) {}

COFD_Action* COFD_ActionURI::Clone() const { return CloneOf(*this); }

// Unlike the numbers of a goto action, both strings are replaced outright, with no fallback to
// their earlier values.
void COFD_ActionURI::Load(COFD_ResourceContainer* container, ICA_XMLNode* action, ICA_XMLNode* kind) {
  COFD_Action::Load(container, action);
  if (!kind) return;
  m_wsURI = kind->GetAttrValueW("URI");
  m_wsBase = kind->GetAttrValueW("Base");
}

// A new sound action plays at volume 100, once and not synchronously, until Load or a caller
// changes it.
COFD_ActionSound::COFD_ActionSound()
    : COFD_Action(OFD_ACTION_SOUND), m_dwResourceID(0), m_nVolume(100), m_bRepeat(0), m_bSynchronous(0) {}

COFD_Action* COFD_ActionSound::Clone() const { return CloneOf(*this); }

void COFD_ActionSound::Load(COFD_ResourceContainer* container, ICA_XMLNode* action, ICA_XMLNode* kind) {
  COFD_Action::Load(container, action);
  if (!kind) return;
  m_dwResourceID = OFD_GetIDAttr(kind, "ResourceID");
  m_nVolume = kind->GetAttrInteger("Volume", m_nVolume);
  // The flags are ints holding 0 or 1, hence the conversions both ways. A missing Repeat keeps the
  // current setting, while a missing Synchronous resets its flag to 0.
  m_bRepeat = kind->GetAttrBoolean("Repeat", m_bRepeat != 0) ? 1 : 0;
  m_bSynchronous = kind->GetAttrBoolean("Synchronous", false) ? 1 : 0;
}

COFD_ActionMovie::COFD_ActionMovie()
    : COFD_Action(OFD_ACTION_MOVIE), m_dwResourceID(0), m_Operator(OFD_ACTIONMOVIE_PLAY) {}

COFD_Action* COFD_ActionMovie::Clone() const { return CloneOf(*this); }

void COFD_ActionMovie::Load(COFD_ResourceContainer* container, ICA_XMLNode* action, ICA_XMLNode* kind) {
  COFD_Action::Load(container, action);
  if (!kind) return;
  m_dwResourceID = OFD_GetIDAttr(kind, "ResourceID");
  // The result is not checked, as the operator is optional; on a new object it is PLAY before this
  // call.
  OFD_ValueOfName(kOFDMovieOperatorNames, kind->FindAttr("Operator"), m_Operator);
}

COFD_ActionGotoA::COFD_ActionGotoA() : COFD_Action(OFD_ACTION_GOTOA), m_dwAttachID(0), m_bNewWindow(1) {}

COFD_Action* COFD_ActionGotoA::Clone() const { return CloneOf(*this); }

void COFD_ActionGotoA::Load(COFD_ResourceContainer* container, ICA_XMLNode* action, ICA_XMLNode* kind) {
  COFD_Action::Load(container, action);
  if (!kind) return;
  m_dwAttachID = OFD_GetIDAttr(kind, "AttachID");
  m_bNewWindow = kind->GetAttrBoolean("NewWindow", false) ? 1 : 0;
}

COFD_ActionScript::COFD_ActionScript() : COFD_Action(OFD_ACTION_SCRIPT) {}

COFD_Action* COFD_ActionScript::Clone() const { return CloneOf(*this); }

// The script itself is the text inside the kind element; only its type is an attribute.
void COFD_ActionScript::Load(COFD_ResourceContainer* container, ICA_XMLNode* action, ICA_XMLNode* kind) {
  COFD_Action::Load(container, action);
  if (!kind) return;
  m_ScriptType = kind->GetAttrValue("Type");
  m_wsScript = kind->GetTextW();
}

COFD_ActionGoTo3DView::COFD_ActionGoTo3DView()
    : COFD_Action(OFD_ACTION_GOTO3DVIEW), m_dwResourceID(0), m_dwFormObjectID(0) {}

COFD_Action* COFD_ActionGoTo3DView::Clone() const { return CloneOf(*this); }

// The value comes from the element's text, while the type and the two IDs are attributes.
void COFD_ActionGoTo3DView::Load(COFD_ResourceContainer* container, ICA_XMLNode* action, ICA_XMLNode* kind) {
  COFD_Action::Load(container, action);
  if (!kind) return;
  m_dwResourceID = OFD_GetIDAttr(kind, "ResourceID");
  m_dwFormObjectID = OFD_GetIDAttr(kind, "FormObjectID");
  m_ViewType = kind->GetAttrValue("Type");
  m_wsValue = kind->GetTextW();
}

COFD_ActionRestForm::COFD_ActionRestForm() : COFD_Action(OFD_ACTION_RESTFORM) {}

COFD_Action* COFD_ActionRestForm::Clone() const { return CloneOf(*this); }

// Reads only the event and region, through the base. The kind parameter keeps the signature that
// LoadKind calls for every class.
void COFD_ActionRestForm::Load(COFD_ResourceContainer* container, ICA_XMLNode* action, ICA_XMLNode* kind) {
  COFD_Action::Load(container, action);
}

COFD_ActionSubmitForm::COFD_ActionSubmitForm() : COFD_Action(OFD_ACTION_SUBMITFORM) {}

COFD_Action* COFD_ActionSubmitForm::Clone() const { return CloneOf(*this); }

// As with COFD_ActionRestForm, nothing is read from the kind element.
void COFD_ActionSubmitForm::Load(COFD_ResourceContainer* container, ICA_XMLNode* action, ICA_XMLNode* kind) {
  COFD_Action::Load(container, action);
}

COFD_ActionGoToView::COFD_ActionGoToView() : COFD_Action(OFD_ACTION_GOTOVIEW), m_dwResourceID(0) {}

COFD_Action* COFD_ActionGoToView::Clone() const { return CloneOf(*this); }

// Reads a resource and a view type like the 3D view, but no element text.
void COFD_ActionGoToView::Load(COFD_ResourceContainer* container, ICA_XMLNode* action, ICA_XMLNode* kind) {
  COFD_Action::Load(container, action);
  if (!kind) return;
  m_dwResourceID = OFD_GetIDAttr(kind, "ResourceID");
  m_ViewType = kind->GetAttrValue("Type");
}
