#ifndef OFDKIT_CONTENT_OFD_ACTIONNAMES_H
#define OFDKIT_CONTENT_OFD_ACTIONNAMES_H

#include "ofdkit/content/COFD_Action.h"

// The texts of actions, one table each for reading and writing, so that what
// is written is always read back as the same value.

// By OFD_ActionEventType - 1.
inline constexpr const char* kOFDActionEventNames[] = {"DO",     "PO",     "CLICK", "DBCLICK",
                                                       "RELEASE", "CHANGE", "ENTER", "LEAVE"};
// By OFD_ActionGotoType; the Type of every Dest element.
inline constexpr const char* kOFDDestTypeNames[] = {"XYZ", "Fit", "FitH", "FitV", "FitR"};
// By OFD_ActionMovieOperator.
inline constexpr const char* kOFDMovieOperatorNames[] = {"Play", "Stop", "Pause", "Resume"};

// The kind elements in the order that decides an Action's kind; the reset
// form is recognised under both of its spellings and written under the first.
struct OFD_ActionKindName {
  const char* name;
  OFD_ActionType type;
};
inline constexpr OFD_ActionKindName kOFDActionKindNames[] = {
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
