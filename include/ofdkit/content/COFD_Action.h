#ifndef OFDKIT_CONTENT_COFD_ACTION_H
#define OFDKIT_CONTENT_COFD_ACTION_H

#include "ofdkit/base/CCA_Object.h"
#include "ofdkit/base/CCA_Path.h"
#include "ofdkit/base/CCA_String.h"

class COFD_ResourceContainer;
class ICA_XMLNode;

// Kind codes of actions; each kind class sets its own.
enum OFD_ActionType : int {
  OFD_ACTION_GOTO = 1,
  OFD_ACTION_URI = 2,
  OFD_ACTION_SOUND = 3,
  OFD_ACTION_MOVIE = 4,
  OFD_ACTION_GOTOA = 5,
  OFD_ACTION_SCRIPT = 6,
  OFD_ACTION_GOTO3DVIEW = 7,
  OFD_ACTION_RESTFORM = 8,
  OFD_ACTION_SUBMITFORM = 9,
  OFD_ACTION_GOTOVIEW = 10,
};

// The Event attribute: "DO", "PO", "CLICK", "DBCLICK", "RELEASE", "CHANGE",
// "ENTER", "LEAVE".
enum OFD_ActionEventType : int {
  OFD_ACTIONEVENT_DO = 1,
  OFD_ACTIONEVENT_PO = 2,
  OFD_ACTIONEVENT_CLICK = 3,
  OFD_ACTIONEVENT_DBCLICK = 4,
  OFD_ACTIONEVENT_RELEASE = 5,
  OFD_ACTIONEVENT_CHANGE = 6,
  OFD_ACTIONEVENT_ENTER = 7,
  OFD_ACTIONEVENT_LEAVE = 8,
};

// The Type of a Goto action's Dest: "XYZ", "Fit", "FitH", "FitV", "FitR".
enum OFD_ActionGotoType : int {
  OFD_ACTIONGOTO_XYZ = 0,
  OFD_ACTIONGOTO_FIT = 1,
  OFD_ACTIONGOTO_FITH = 2,
  OFD_ACTIONGOTO_FITV = 3,
  OFD_ACTIONGOTO_FITR = 4,
};

// The Operator of a Movie action; play is written as no attribute.
enum OFD_ActionMovieOperator : int {
  OFD_ACTIONMOVIE_PLAY = 0,
  OFD_ACTIONMOVIE_STOP = 1,
  OFD_ACTIONMOVIE_PAUSE = 2,
  OFD_ACTIONMOVIE_RESUME = 3,
};

// What a viewer does when an event happens: the common part of the kinds
// below. There is no virtual destructor: Release destroys an action by its
// type code. The library only keeps actions; it never performs them.
class OFDKIT_API COFD_Action : public CCA_Object {
public:
  OFD_ActionType GetType() const { return m_Type; }
  OFD_ActionEventType GetEventType() const { return m_EventType; }
  void SetEventType(OFD_ActionEventType type);
  // Changes made through the reference do not mark the action modified.
  CCA_Path& GetRegion() { return m_Region; }
  const CCA_Path& GetRegion() const { return m_Region; }
  void SetRegion(const CCA_Path& region);
  int IsModified() const { return m_bModified; }
  void SetModified(int modified) { m_bModified = modified; }

  // Destroys the action as the kind its type code names and frees it.
  void Release();
  // A new, unmodified action of the same kind; null when memory runs out.
  virtual COFD_Action* Clone() const = 0;

protected:
  explicit COFD_Action(OFD_ActionType type);
  COFD_Action(const COFD_Action& other) = default;
  COFD_Action& operator=(const COFD_Action& other) = default;
  ~COFD_Action() = default;

  // The Event attribute and the Region child of an Action element.
  void Load(COFD_ResourceContainer* container, ICA_XMLNode* action);
  // Type, event and region; not the modified flag.
  void Copy(const COFD_Action& other);

  OFD_ActionType m_Type;
  OFD_ActionEventType m_EventType;
  CCA_Path m_Region;
  int m_bModified;
};

// "Goto": a destination in the document or a named bookmark.
class OFDKIT_API COFD_ActionGoto final : public COFD_Action {
public:
  COFD_ActionGoto();
  COFD_ActionGoto(const COFD_ActionGoto& other) = default;
  COFD_ActionGoto& operator=(const COFD_ActionGoto& other) = default;
  ~COFD_ActionGoto() = default;
  COFD_Action* Clone() const override;
  // Reads the Event and Region of the Action element, then the Goto element.
  void Load(COFD_ResourceContainer* container, ICA_XMLNode* action, ICA_XMLNode* kind);

  OFD_ActionGotoType GetGotoType() const { return m_GotoType; }
  void SetGotoType(OFD_ActionGotoType type) { m_GotoType = type; }
  float GetLeft() const { return m_fLeft; }
  void SetLeft(float value) { m_fLeft = value; }
  float GetTop() const { return m_fTop; }
  void SetTop(float value) { m_fTop = value; }
  float GetRight() const { return m_fRight; }
  void SetRight(float value) { m_fRight = value; }
  float GetBottom() const { return m_fBottom; }
  void SetBottom(float value) { m_fBottom = value; }
  float GetZoom() const { return m_fZoom; }
  void SetZoom(float value) { m_fZoom = value; }
  int GetPageNum() const { return m_nPageNum; }
  void SetPageNum(int value) { m_nPageNum = value; }
  unsigned int GetPageID() const { return m_dwPageID; }
  void SetPageID(unsigned int value) { m_dwPageID = value; }
  CCA_String GetBookmarkName() const { return m_BookmarkName; }
  void SetBookmarkName(CCA_String name) { m_BookmarkName = name; }

private:
  OFD_ActionGotoType m_GotoType;
  float m_fLeft;
  float m_fTop;
  float m_fRight;
  float m_fBottom;
  float m_fZoom;
  int m_nPageNum;
  unsigned int m_dwPageID;
  CCA_String m_BookmarkName;
};

// "URI": a link to open. URIType lives only in memory: it is neither read nor
// written.
class OFDKIT_API COFD_ActionURI final : public COFD_Action {
public:
  COFD_ActionURI();
  COFD_ActionURI(const COFD_ActionURI& other) = default;
  COFD_ActionURI& operator=(const COFD_ActionURI& other) = default;
  ~COFD_ActionURI() = default;
  // Goes through the copy constructor, so the clone carries URIType too.
  COFD_Action* Clone() const override;
  void Load(COFD_ResourceContainer* container, ICA_XMLNode* action, ICA_XMLNode* kind);

  const wchar_t* GetURI() const { return m_wsURI.c_str(); }
  void SetURI(const wchar_t* uri) { m_wsURI = uri; }
  const wchar_t* GetBase() const { return m_wsBase.c_str(); }
  void SetBase(const wchar_t* base) { m_wsBase = base; }
  CCA_WString GetURIType() const { return m_wsURIType; }
  void SetURIType(CCA_WString type) { m_wsURIType = type; }

private:
  CCA_WString m_wsURIType;
  CCA_WString m_wsURI;
  CCA_WString m_wsBase;
};

// "Sound": plays a multimedia resource.
class OFDKIT_API COFD_ActionSound final : public COFD_Action {
public:
  COFD_ActionSound();
  COFD_ActionSound(const COFD_ActionSound& other) = default;
  COFD_ActionSound& operator=(const COFD_ActionSound& other) = default;
  ~COFD_ActionSound() = default;
  COFD_Action* Clone() const override;
  void Load(COFD_ResourceContainer* container, ICA_XMLNode* action, ICA_XMLNode* kind);

  unsigned int GetResourceID() const { return m_dwResourceID; }
  void SetResourceID(unsigned int id) { m_dwResourceID = id; }
  int GetVolume() const { return m_nVolume; }
  void SetVolume(int volume) { m_nVolume = volume; }
  int IsRepeat() const { return m_bRepeat; }
  void SetRepeat(int repeat) { m_bRepeat = repeat; }
  int IsSynchronous() const { return m_bSynchronous; }
  void SetSynchronous(int synchronous) { m_bSynchronous = synchronous; }

private:
  unsigned int m_dwResourceID;
  int m_nVolume;
  int m_bRepeat;
  int m_bSynchronous;
};

// "Movie": plays, stops, pauses or resumes a multimedia resource.
class OFDKIT_API COFD_ActionMovie final : public COFD_Action {
public:
  COFD_ActionMovie();
  COFD_ActionMovie(const COFD_ActionMovie& other) = default;
  COFD_ActionMovie& operator=(const COFD_ActionMovie& other) = default;
  ~COFD_ActionMovie() = default;
  COFD_Action* Clone() const override;
  void Load(COFD_ResourceContainer* container, ICA_XMLNode* action, ICA_XMLNode* kind);

  unsigned int GetResourceID() const { return m_dwResourceID; }
  void SetResourceID(unsigned int id) { m_dwResourceID = id; }
  OFD_ActionMovieOperator GetOperator() const { return m_Operator; }
  void SetOperator(OFD_ActionMovieOperator op) { m_Operator = op; }

private:
  unsigned int m_dwResourceID;
  OFD_ActionMovieOperator m_Operator;
};

// "GotoA": opens an attachment by its ID.
class OFDKIT_API COFD_ActionGotoA final : public COFD_Action {
public:
  COFD_ActionGotoA();
  COFD_ActionGotoA(const COFD_ActionGotoA& other) = default;
  COFD_ActionGotoA& operator=(const COFD_ActionGotoA& other) = default;
  ~COFD_ActionGotoA() = default;
  COFD_Action* Clone() const override;
  void Load(COFD_ResourceContainer* container, ICA_XMLNode* action, ICA_XMLNode* kind);

  unsigned int GetAttachID() const { return m_dwAttachID; }
  void SetAttachID(unsigned int id) { m_dwAttachID = id; }
  int GetNewWindow() const { return m_bNewWindow; }
  void SetNewWindow(int newWindow) { m_bNewWindow = newWindow; }

private:
  unsigned int m_dwAttachID;
  int m_bNewWindow;
};

// "Script": a script of the given type, as the element's text.
class OFDKIT_API COFD_ActionScript final : public COFD_Action {
public:
  COFD_ActionScript();
  COFD_ActionScript(const COFD_ActionScript& other) = default;
  COFD_ActionScript& operator=(const COFD_ActionScript& other) = default;
  ~COFD_ActionScript() = default;
  COFD_Action* Clone() const override;
  void Load(COFD_ResourceContainer* container, ICA_XMLNode* action, ICA_XMLNode* kind);

  // Hides COFD_Action::GetType, as the kind's own Type attribute.
  CCA_String GetType() const { return m_ScriptType; }
  void SetType(CCA_String type) { m_ScriptType = type; }
  CCA_WString GetScript() const { return m_wsScript; }
  void SetScript(CCA_WString script) { m_wsScript = script; }

private:
  CCA_String m_ScriptType;
  CCA_WString m_wsScript;
};

// "GoTo3DView": a view of a 3D resource.
class OFDKIT_API COFD_ActionGoTo3DView final : public COFD_Action {
public:
  COFD_ActionGoTo3DView();
  COFD_ActionGoTo3DView(const COFD_ActionGoTo3DView& other) = default;
  COFD_ActionGoTo3DView& operator=(const COFD_ActionGoTo3DView& other) = default;
  ~COFD_ActionGoTo3DView() = default;
  COFD_Action* Clone() const override;
  void Load(COFD_ResourceContainer* container, ICA_XMLNode* action, ICA_XMLNode* kind);

  unsigned int GetResourceID() const { return m_dwResourceID; }
  void SetResourceID(unsigned int id) { m_dwResourceID = id; }
  unsigned int GetFormObjectID() const { return m_dwFormObjectID; }
  void SetFormObjectID(unsigned int id) { m_dwFormObjectID = id; }
  // Hides COFD_Action::GetType, as the kind's own Type attribute.
  CCA_String GetType() const { return m_ViewType; }
  void SetType(CCA_String type) { m_ViewType = type; }
  CCA_WString GetValue() const { return m_wsValue; }
  void SetValue(CCA_WString value) { m_wsValue = value; }

private:
  unsigned int m_dwResourceID;
  unsigned int m_dwFormObjectID;
  CCA_String m_ViewType;
  CCA_WString m_wsValue;
};

// Resets a form. Read from a "RestForm" or "ResetForm" element, written as
// "ResetForm".
class OFDKIT_API COFD_ActionRestForm final : public COFD_Action {
public:
  COFD_ActionRestForm();
  COFD_ActionRestForm(const COFD_ActionRestForm& other) = default;
  COFD_ActionRestForm& operator=(const COFD_ActionRestForm& other) = default;
  ~COFD_ActionRestForm() = default;
  COFD_Action* Clone() const override;
  void Load(COFD_ResourceContainer* container, ICA_XMLNode* action, ICA_XMLNode* kind);
};

// "SubmitForm": submits a form.
class OFDKIT_API COFD_ActionSubmitForm final : public COFD_Action {
public:
  COFD_ActionSubmitForm();
  COFD_ActionSubmitForm(const COFD_ActionSubmitForm& other) = default;
  COFD_ActionSubmitForm& operator=(const COFD_ActionSubmitForm& other) = default;
  ~COFD_ActionSubmitForm() = default;
  COFD_Action* Clone() const override;
  void Load(COFD_ResourceContainer* container, ICA_XMLNode* action, ICA_XMLNode* kind);
};

// "GoToView": a stored view.
class OFDKIT_API COFD_ActionGoToView final : public COFD_Action {
public:
  COFD_ActionGoToView();
  COFD_ActionGoToView(const COFD_ActionGoToView& other) = default;
  COFD_ActionGoToView& operator=(const COFD_ActionGoToView& other) = default;
  ~COFD_ActionGoToView() = default;
  COFD_Action* Clone() const override;
  void Load(COFD_ResourceContainer* container, ICA_XMLNode* action, ICA_XMLNode* kind);

  unsigned int GetResourceID() const { return m_dwResourceID; }
  void SetResourceID(unsigned int id) { m_dwResourceID = id; }
  // Hides COFD_Action::GetType, as the kind's own Type attribute.
  CCA_String GetType() const { return m_ViewType; }
  void SetType(CCA_String type) { m_ViewType = type; }

private:
  unsigned int m_dwResourceID;
  CCA_String m_ViewType;
};

#endif
