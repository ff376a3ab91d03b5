/*
 * Keeps an ordered list of actions that it owns, and fills it from XML. Load walks the children,
 * lets FindKind decide what each one is, has LoadAction create the matching object and appends it.
 * Actions are given up through Release, whether on removal, on destruction or when the list cannot
 * take them. The list counts as modified through its own flag or that of one of its actions.
 */
#include "ofdkit/content/COFD_Actions.h"

#include <climits>
#include <cstdint>


#include "content/OFD_ActionNames.h"
#include "ofdkit/base/ICA_XMLNode.h"

namespace {

// Works on the concrete class because the Load taking a kind element is declared by each subclass
// for itself.
template <class Kind>
COFD_Action* LoadKind(COFD_ResourceContainer* container, ICA_XMLNode* action, ICA_XMLNode* kind) {
  Kind* object = new Kind;
  if (object) object->Load(container, action, kind);
  return object;
}

// Null when memory runs out.
COFD_Action* LoadAction(COFD_ResourceContainer* container, ICA_XMLNode* action, OFD_ActionType type,
                        ICA_XMLNode* kind) {
  // Each type that the kind table can yield needs a case here: a null result makes
  // COFD_Actions::Load stop and return 0.
  switch (type) {
    case OFD_ACTION_GOTO: return LoadKind<COFD_ActionGoto>(container, action, kind);
    case OFD_ACTION_URI: return LoadKind<COFD_ActionURI>(container, action, kind);
    case OFD_ACTION_SOUND: return LoadKind<COFD_ActionSound>(container, action, kind);
    case OFD_ACTION_MOVIE: return LoadKind<COFD_ActionMovie>(container, action, kind);
    case OFD_ACTION_GOTOA: return LoadKind<COFD_ActionGotoA>(container, action, kind);
    case OFD_ACTION_SCRIPT: return LoadKind<COFD_ActionScript>(container, action, kind);
    case OFD_ACTION_GOTO3DVIEW: return LoadKind<COFD_ActionGoTo3DView>(container, action, kind);
    case OFD_ACTION_RESTFORM: return LoadKind<COFD_ActionRestForm>(container, action, kind);
    case OFD_ACTION_SUBMITFORM: return LoadKind<COFD_ActionSubmitForm>(container, action, kind);
    case OFD_ACTION_GOTOVIEW: return LoadKind<COFD_ActionGoToView>(container, action, kind);
  }
  return nullptr;
}

// The kind element of an Action: the first child of the kind that comes
// first in the kind table, as looking each kind up in turn finds it, in one
// walk over the children; null when there is none.
ICA_XMLNode* FindKind(ICA_XMLNode* action, OFD_ActionType* type) {
  constexpr size_t kKinds = sizeof kOFDActionKindNames / sizeof kOFDActionKindNames[0];
  ICA_XMLNode* found = nullptr;
  // Starts one past the table, meaning nothing found yet. Position 0 cannot be beaten, so reaching
  // it ends the walk.
  size_t best = kKinds;
  const int children = action->CountChildren();
  for (int i = 0; i < children && best > 0; ++i) {
    ICA_XMLNode* child = action->GetChild(i);
    if (!child) continue;
    const CCA_String tag = child->GetTag();
    // Only positions before the best so far are tried, so a later child wins only with an earlier
    // kind, and the first of two equal kinds stays. With children at table positions 3, 1 and 1,
    // the second replaces the first, and the third is compared with position 0 alone.
    for (size_t k = 0; k < best; ++k) {
      if (tag.Compare(kOFDActionKindNames[k].name) == 0) {
        best = k;
        found = child;
        break;
      }
    }
  }
  // Written only on success, when best is a valid index; otherwise the caller's value stays.
  if (found) *type = kOFDActionKindNames[best].value;
  return found;
}

}  // namespace

COFD_Actions::COFD_Actions() : m_bModified(0) {}

COFD_Actions::~COFD_Actions() {
  for (int i = 0; i < m_Actions.GetSize(); ++i)
    if (m_Actions[i]) m_Actions[i]->Release();
}

// Appends to what the list already holds. Returns 0 for a null element, or when an action cannot
// be created or added; those loaded before that point stay in the list.
int COFD_Actions::Load(COFD_ResourceContainer* container, ICA_XMLNode* actions) {
  if (!actions) return 0;
  const int count = actions->CountChildren();
  // Room for every child at once; without it the list grows step by step.
  if (count > 0 && int64_t(m_Actions.GetSize()) + count <= INT_MAX) m_Actions.Reserve(m_Actions.GetSize() + count);
  for (int i = 0; i < count; ++i) {
    ICA_XMLNode* action = actions->GetChild(i);
    if (!action) continue;
    OFD_ActionType type = OFD_ACTION_GOTO;
    ICA_XMLNode* kind = FindKind(action, &type);
    // A child with no known kind is passed over and does not make the load fail.
    if (!kind) continue;
    COFD_Action* object = LoadAction(container, action, type, kind);
    if (!object) return 0;
    // The list owns the object only once Add succeeds, so until then it has to be released here.
    if (m_Actions.Add(object) < 0) {
      object->Release();
      return 0;
    }
  }
  return 1;
}

// Null for an index out of range. The action still belongs to the list, so the caller must not
// release it.
COFD_Action* COFD_Actions::GetAction(int index) const {
  return index >= 0 && index < m_Actions.GetSize() ? m_Actions[index] : nullptr;
}

// Relies on InsertAt taking -1 as the end of the list.
int COFD_Actions::AddAction(COFD_Action* action) { return InsertAction(-1, action); }

// Takes ownership of the action whatever the outcome: if the index is bad or the insertion fails
// it is released, so the caller must not touch it after a 0. With three actions the valid indexes
// are -1 to 3.
int COFD_Actions::InsertAction(int index, COFD_Action* action) {
  m_bModified = 1;
  if (!action) return 0;
  if (index < -1 || index > m_Actions.GetSize() || !m_Actions.InsertAt(index, action)) {
    action->Release();
    return 0;
  }
  return 1;
}

void COFD_Actions::RemoveAction(int index) {
  if (index < 0 || index >= m_Actions.GetSize()) return;
  COFD_Action* action = m_Actions[index];
  // Taken out before it is released, so the list never holds a dead pointer. An index out of range
  // changes nothing, not even the flag.
  m_Actions.RemoveAt(index);
  if (action) action->Release();
  m_bModified = 1;
}

// A modified action raises the list's own flag too, so the answer stays 1 until SetModified(0),
// even if that action is reset or removed.
int COFD_Actions::IsModified() {
  if (m_bModified) return 1;
  for (int i = 0; i < m_Actions.GetSize(); ++i) {
    if (m_Actions[i] && m_Actions[i]->IsModified()) {
      m_bModified = 1;
      return 1;
    }
  }
  return 0;
}

// Passed on to the actions as well: clearing only the list's flag would let IsModified find an old
// one and raise it again.
void COFD_Actions::SetModified(int modified) {
  m_bModified = modified;
  for (int i = 0; i < m_Actions.GetSize(); ++i)
    if (m_Actions[i]) m_Actions[i]->SetModified(modified);
}

// A deep copy: the new list owns clones, so either list can be released without touching the
// other. It starts unmodified, since each clone's flag is cleared when it is made.
COFD_Actions* COFD_Actions::Clone() const {
  COFD_Actions* copy = new COFD_Actions;
  if (!copy) return nullptr;
  for (int i = 0; i < m_Actions.GetSize(); ++i) {
    COFD_Action* action = m_Actions[i] ? m_Actions[i]->Clone() : nullptr;
    if (!action) break;
    if (copy->m_Actions.Add(action) < 0) {
      action->Release();
      break;
    }
  }
  return copy;
}
