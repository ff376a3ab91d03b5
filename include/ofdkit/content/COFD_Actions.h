#ifndef OFDKIT_CONTENT_COFD_ACTIONS_H
#define OFDKIT_CONTENT_COFD_ACTIONS_H

#include "ofdkit/base/CCA_Object.h"
#include "ofdkit/content/COFD_Action.h"
#include "ofdkit/foundation/CCA_ArrayTemplate.h"

class COFD_ResourceContainer;
class ICA_XMLNode;

// One owner's action list (the document, a page, a page object, an outline
// item, a form field), in document order. The list owns its actions.
class OFDKIT_API COFD_Actions : public CCA_Object {
public:
  COFD_Actions();
  ~COFD_Actions();
  // A list is duplicated only through Clone.
  COFD_Actions(const COFD_Actions&) = delete;
  COFD_Actions& operator=(const COFD_Actions&) = delete;

  // Appends one action per child of an Actions element that names a known
  // kind; the container is accepted and not consulted. 0 for a null element
  // or when memory ran out (the actions read before stay), else 1. The list's
  // modified flag is left alone.
  int Load(COFD_ResourceContainer* container, ICA_XMLNode* actions);

  int GetActionCount() const { return m_Actions.GetSize(); }
  // Null outside 0 .. count - 1; the list keeps ownership.
  COFD_Action* GetAction(int index) const;
  // Both take the action over in every case: one that cannot be stored (no
  // memory, an index outside 0 .. count, other than -1 for the end) is
  // released and 0 returned. A null action is ignored. Either marks the list
  // modified, whatever the result.
  int AddAction(COFD_Action* action);
  int InsertAction(int index, COFD_Action* action);
  // Releases the action at the index; nothing outside 0 .. count - 1.
  void RemoveAction(int index);

  // 1 when the list or any of its actions is marked; a marked action marks
  // the list.
  int IsModified();
  // Stores the value in the list and in every action.
  void SetModified(int modified);

  // A new, unmodified list of clones that the caller owns; copying stops at
  // the first action that cannot be cloned or stored. Null when no list can
  // be made.
  COFD_Actions* Clone() const;

private:
  CCA_ArrayTemplate<COFD_Action*> m_Actions;
  int m_bModified;
};

#endif
