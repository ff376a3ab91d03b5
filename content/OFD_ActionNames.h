#ifndef OFDKIT_CONTENT_OFD_ACTIONNAMES_H
#define OFDKIT_CONTENT_OFD_ACTIONNAMES_H

#include "foundation/OFD_NameTable.h"
#include "ofdkit/content/COFD_Action.h"

// The texts of actions; the Type of a Goto action's Dest is kOFDDestTypeNames.

inline constexpr OFD_NameEntry<OFD_ActionEventType> kOFDActionEventNames[] = {
    {"DO", OFD_ACTIONEVENT_DO},           {"PO", OFD_ACTIONEVENT_PO},         {"CLICK", OFD_ACTIONEVENT_CLICK},
    {"DBCLICK", OFD_ACTIONEVENT_DBCLICK}, {"RELEASE", OFD_ACTIONEVENT_RELEASE}, {"CHANGE", OFD_ACTIONEVENT_CHANGE},
    {"ENTER", OFD_ACTIONEVENT_ENTER},     {"LEAVE", OFD_ACTIONEVENT_LEAVE},
};
// Play has no text of its own: it is written as no attribute.
inline constexpr OFD_NameEntry<OFD_ActionMovieOperator> kOFDMovieOperatorNames[] = {
    {"Stop", OFD_ACTIONMOVIE_STOP},
    {"Pause", OFD_ACTIONMOVIE_PAUSE},
    {"Resume", OFD_ACTIONMOVIE_RESUME},
};

// The kind elements in the order that decides an Action's kind; the reset
// form is recognised under both of its spellings and written under the first.
inline constexpr OFD_NameEntry<OFD_ActionType> kOFDActionKindNames[] = {
    {"Goto", OFD_ACTION_GOTO},
    {"URI", OFD_ACTION_URI},
    {"Sound", OFD_ACTION_SOUND},
    {"Movie", OFD_ACTION_MOVIE},
    {"GotoA", OFD_ACTION_GOTOA},
    {"Script", OFD_ACTION_SCRIPT},
    {"GoTo3DView", OFD_ACTION_GOTO3DVIEW},
    {"ResetForm", OFD_ACTION_RESTFORM},
    {"RestForm", OFD_ACTION_RESTFORM},
    {"SubmitForm", OFD_ACTION_SUBMITFORM},
    {"GoToView", OFD_ACTION_GOTOVIEW},
};

#endif
