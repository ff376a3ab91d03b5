/*
 * Writes a list of actions as XML, one Action element each, with an optional event and region and
 * a child named after the kind of action. WriteActionsInfoToNode creates that child and hands it
 * to the writer for the kind, which adds its attributes or text. Many values that equal the
 * reader's usual default are left out, though some identifiers and flags are written whatever they
 * hold. The writers do nothing when given a null action or element.
 */
#include "ofdkit/content/COFD_ContentSerialize.h"

#include <cmath>

#include "content/OFD_ActionNames.h"
#include "foundation/OFD_PathTextInternal.h"
#include "foundation/OFD_XMLHelpers.h"
#include "ofdkit/base/CCA_StringConverter.h"
#include "ofdkit/content/COFD_Actions.h"

namespace {

// NaN is written as 0, so it is left out like 0 and a second write matches
// the first.
void SetFloatUnlessZero(ICA_XMLNode* node, const char* name, float value) {
  // Negative zero compares equal to 0 and is left out too.
  if (value != 0 && !std::isnan(value)) node->SetAttrFloat(name, value);
}

}  // namespace

COFD_ContentSerialize::COFD_ContentSerialize() : m_bSaveOptimize(0), m_wsVersion(L"1.3") {}

COFD_ContentSerialize::COFD_ContentSerialize(const COFD_ContentSerialize& other) = default;

COFD_ContentSerialize& COFD_ContentSerialize::operator=(const COFD_ContentSerialize& other) = default;

COFD_ContentSerialize::~COFD_ContentSerialize() = default;

// Appends to what element already holds, in list order. Null entries are passed over, and a
// failure on one action does not stop the ones after it.
void COFD_ContentSerialize::WriteActionsInfoToNode(COFD_Actions* actions, ICA_XMLNode* element) {
  if (!actions || !element) return;
  for (int i = 0; i < actions->GetActionCount(); ++i) {
    COFD_Action* action = actions->GetAction(i);
    if (!action) continue;
    ICA_XMLNode* node = OFD_AppendElement(element, "Action");
    if (!node) continue;
    // An event value without a name in the table gives an Action with no Event attribute instead
    // of a made-up one.
    if (const char* event = OFD_NameOfValue(kOFDActionEventNames, action->GetEventType()))
      node->SetAttrValue("Event", event);
    // A region of lone points has no Area to write, and an empty Region
    // element would read back as no region at all: none is appended then.
    if (!action->GetRegion().IsEmpty()) OFD_AppendRegion(node, action->GetRegion());
    // The region is already in place here, so it comes before the kind element. A kind without a
    // name leaves an Action that has no kind child.
    const char* kindName = OFD_NameOfValue(kOFDActionKindNames, action->GetType());
    ICA_XMLNode* kind = kindName ? OFD_AppendElement(node, kindName) : nullptr;
    if (!kind) continue;
    // The casts are unchecked and rely on GetType matching the object's real class; a new kind
    // needs its name in the table as well as a case here.
    switch (action->GetType()) {
      case OFD_ACTION_GOTO: WriteGotoActionToNode(static_cast<COFD_ActionGoto*>(action), kind); break;
      case OFD_ACTION_URI: WriteURIActionToNode(static_cast<COFD_ActionURI*>(action), kind); break;
      case OFD_ACTION_SOUND: WriteSoundActionToNode(static_cast<COFD_ActionSound*>(action), kind); break;
      case OFD_ACTION_MOVIE: WriteMovieActionToNode(static_cast<COFD_ActionMovie*>(action), kind); break;
      case OFD_ACTION_GOTOA: WriteGotoAActionToNode(static_cast<COFD_ActionGotoA*>(action), kind); break;
      case OFD_ACTION_SCRIPT: WriteScriptActionToNode(static_cast<COFD_ActionScript*>(action), kind); break;
      case OFD_ACTION_GOTO3DVIEW:
        WriteGoTo3DViewActionToNode(static_cast<COFD_ActionGoTo3DView*>(action), kind);
        break;
      case OFD_ACTION_GOTOVIEW: WriteGoToViewActionToNode(static_cast<COFD_ActionGoToView*>(action), kind); break;
      // These two kinds are written as their bare element, with no attributes.
      case OFD_ACTION_RESTFORM:
      case OFD_ACTION_SUBMITFORM: break;
    }
  }
}

// Writes either a Bookmark or a Dest, never both: a bookmark name that converts to text wins, and
// the page and coordinates are then not written.
void COFD_ContentSerialize::WriteGotoActionToNode(COFD_ActionGoto* action, ICA_XMLNode* element) {
  if (!action || !element) return;
  // A name that gives no Unicode text (bytes invalid in the local code page)
  // would be written empty and lose the destination: the Dest is written.
  CCA_WString bookmarkName = CCA_StringConverter::local_to_unicode(action->GetBookmarkName());
  if (!bookmarkName.IsEmpty()) {
    ICA_XMLNode* bookmark = OFD_AppendElement(element, "Bookmark");
    if (bookmark) bookmark->SetAttrValueW("Name", bookmarkName);
    return;
  }
  ICA_XMLNode* dest = OFD_AppendElement(element, "Dest");
  if (!dest) return;
  if (const char* type = OFD_NameOfValue(kOFDDestTypeNames, action->GetGotoType())) dest->SetAttrValue("Type", type);
  // Zeros are omitted throughout the destination: Left 0, Top 120 and Zoom 0 on page number 0
  // leave Top as the one number written.
  if (action->GetPageNum() != 0) dest->SetAttrInteger("PageNum", action->GetPageNum());
  SetFloatUnlessZero(dest, "Left", action->GetLeft());
  SetFloatUnlessZero(dest, "Top", action->GetTop());
  SetFloatUnlessZero(dest, "Right", action->GetRight());
  SetFloatUnlessZero(dest, "Bottom", action->GetBottom());
  SetFloatUnlessZero(dest, "Zoom", action->GetZoom());
  if (action->GetPageID() != 0) dest->SetAttrInteger("PageID", action->GetPageID());
}

void COFD_ContentSerialize::WriteURIActionToNode(COFD_ActionURI* action, ICA_XMLNode* element) {
  if (!action || !element) return;
  // URI is written even when empty, while Base appears only when it has text. GetBase must return
  // a valid string, since its first character is read directly.
  element->SetAttrValueW("URI", action->GetURI());
  if (*action->GetBase()) element->SetAttrValueW("Base", action->GetBase());
}

void COFD_ContentSerialize::WriteSoundActionToNode(COFD_ActionSound* action, ICA_XMLNode* element) {
  if (!action || !element) return;
  element->SetAttrInteger("ResourceID", action->GetResourceID());
  // A volume of 100 is implied by the missing attribute, so 0 is written out and stays distinct
  // from it. Repeat and Synchronous likewise appear only when true.
  if (action->GetVolume() != 100) element->SetAttrInteger("Volume", action->GetVolume());
  if (action->IsRepeat()) element->SetAttrBoolean("Repeat", true);
  if (action->IsSynchronous()) element->SetAttrBoolean("Synchronous", true);
}

void COFD_ContentSerialize::WriteMovieActionToNode(COFD_ActionMovie* action, ICA_XMLNode* element) {
  if (!action || !element) return;
  element->SetAttrInteger("ResourceID", action->GetResourceID());
  // An operator without a name is left out, and the element then carries the resource alone.
  if (const char* op = OFD_NameOfValue(kOFDMovieOperatorNames, action->GetOperator()))
    element->SetAttrValue("Operator", op);
}

void COFD_ContentSerialize::WriteGotoAActionToNode(COFD_ActionGotoA* action, ICA_XMLNode* element) {
  if (!action || !element) return;
  element->SetAttrInteger("AttachID", action->GetAttachID());
  // Written for false as well, unlike the flags of a sound action. The comparison turns whatever
  // non-zero value is stored into true.
  element->SetAttrBoolean("NewWindow", action->GetNewWindow() != 0);
}

void COFD_ContentSerialize::WriteScriptActionToNode(COFD_ActionScript* action, ICA_XMLNode* element) {
  if (!action || !element) return;
  CCA_String type = action->GetType();
  if (!type.IsEmpty()) element->SetAttrValue("Type", type);
  // The script is the text of the element itself, not an attribute, and an empty one leaves the
  // element without text.
  CCA_WString script = action->GetScript();
  if (!script.IsEmpty()) element->SetTextW(script);
}

void COFD_ContentSerialize::WriteGoTo3DViewActionToNode(COFD_ActionGoTo3DView* action, ICA_XMLNode* element) {
  if (!action || !element) return;
  // An ID of 0 stands for no reference and is left out, here and for the form object.
  if (action->GetResourceID() != 0) element->SetAttrInteger("ResourceID", action->GetResourceID());
  if (action->GetFormObjectID() != 0) element->SetAttrInteger("FormObjectID", action->GetFormObjectID());
  CCA_WString value = action->GetValue();
  if (!value.IsEmpty()) element->SetTextW(value);
  CCA_String type = action->GetType();
  if (!type.IsEmpty()) element->SetAttrValue("Type", type);
}

void COFD_ContentSerialize::WriteGoToViewActionToNode(COFD_ActionGoToView* action, ICA_XMLNode* element) {
  if (!action || !element) return;
  if (action->GetResourceID() != 0) element->SetAttrInteger("ResourceID", action->GetResourceID());
  CCA_String type = action->GetType();
  if (!type.IsEmpty()) element->SetAttrValue("Type", type);
}
