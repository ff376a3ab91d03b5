/*
 * Turns a document's viewer preferences into members and back into XML. The constructor reads the
 * child elements of a given node, the setters change single values and raise m_bModified, and
 * MakeXMLNode builds a fresh element from the current state. The string tables serve both
 * directions: a value's position in its table is its number in the enum, so reading searches for
 * the text and writing indexes by the value.
 */
#include "ofdkit/document/COFD_VPreferences.h"

#include "foundation/OFD_XMLHelpers.h"
#include "ofdkit/base/CCA_Context.h"
#include "ofdkit/base/CCA_String.h"
#include "ofdkit/base/CCA_XMLFactory.h"
#include "ofdkit/base/ICA_XMLNode.h"
#include "ofdkit/document/COFD_Document.h"
#include "ofdkit/foundation/OFD_TextConversions.h"
#include "ofdkit/package/COFD_Package.h"

namespace {

// Texts by value; null where nothing is written.
const char* const kPageModes[] = {nullptr,        "UseLayers",     "UseOutlines", "UseThumbs",
                                  "UseAttachs",   "UseCustomTags", "FullScreen",  "UseBookmarks"};
// The order must follow the enum's numbers: "TwoPageL" is read as 2, and 2 is written as
// "TwoPageL". Moving an entry would change the meaning of both.
const char* const kPageLayouts[] = {"OnePage", nullptr, "TwoPageL", "TwoColumnL", "TwoPageR", "TwoColumnR"};
const char* const kTabDisplays[] = {"DocTitle", "FileName"};
const char* const kZoomModes[] = {nullptr, "FitWidth", "FitPage", "FitHeight", "FitRect"};

// Null slots are skipped before the comparison, so a value without a text can't be matched.
// Unknown text gives the caller's fallback.
template <int N>
int IndexOf(const char* const (&names)[N], const CCA_String& text, int otherwise) {
  for (int i = 0; i < N; ++i)
    if (names[i] && text == names[i]) return i;
  return otherwise;
}

// Null means two things here, a value outside the table or one with an empty slot; MakeXMLNode
// leaves the element out for both.
template <int N>
const char* NameOf(const char* const (&names)[N], int value) {
  return value >= 0 && value < N ? names[value] : nullptr;
}

void AddChild(ICA_XMLNode* parent, const char* name, const char* text) {
  if (ICA_XMLNode* child = OFD_AppendElement(parent, name)) child->SetText(text);
}

}  // namespace

// Members are filled directly and not through the setters, so loading leaves m_bModified at 0. A
// missing element keeps the default set in the initializer list.
COFD_VPreferences::COFD_VPreferences(ICA_XMLNode* element, COFD_Document* document)
    : m_PageMode(VPre_PageMode_None),
      m_PageLayout(VPre_PageLayout_Default),
      m_TabDisplay(VPre_TabDisplay_FileName),
      m_bHideToolbar(0),
      m_bHideMenubar(0),
      m_bHideWindowUI(0),
      m_ZoomMode(VPre_ZoomMode_Default),
      m_fZoom(0),
      m_bModified(0),
      m_pDocument(document) {
  if (!element) return;
  ICA_XMLNode* child = element->GetElement("PageMode");
  if (child) m_PageMode = VPre_PageMode(IndexOf(kPageModes, child->GetText(), VPre_PageMode_None));
  child = element->GetElement("PageLayout");
  if (child) m_PageLayout = VPre_PageLayout(IndexOf(kPageLayouts, child->GetText(), VPre_PageLayout_Default));
  child = element->GetElement("TabDisplay");
  if (child) m_TabDisplay = VPre_TabDisplay(IndexOf(kTabDisplays, child->GetText(), VPre_TabDisplay_FileName));
  child = element->GetElement("ZoomMode");
  if (child) m_ZoomMode = VPre_ZoomMode(IndexOf(kZoomModes, child->GetText(), VPre_ZoomMode_Default));

  // Only HideWindowUI is trimmed before it is tested.
  const struct {
    const char* name;
    int* member;
    bool trim;
  } flags[] = {{"HideToolbar", &m_bHideToolbar, false},
               {"HideMenubar", &m_bHideMenubar, false},
               {"HideWindowUI", &m_bHideWindowUI, true}};
  for (const auto& flag : flags) {
    child = element->GetElement(flag.name);
    if (!child) continue;
    CCA_String text = child->GetText();
    if (flag.trim) text.Trim();
    // Bad text is recorded on the package, but reading goes on and the flag becomes 0. An empty
    // element also gives 0, without an error.
    if (!text.IsEmpty() && !OFD_CheckBoolValidity(text) && m_pDocument && m_pDocument->GetPackage())
      m_pDocument->GetPackage()->AddErrorCode(OFD_PARSE_BOOLEAN);
    *flag.member = text.EqualNoCase("true") || text == "1" ? 1 : 0;
  }
  child = element->GetElement("Zoom");
  if (child) m_fZoom = child->GetText().GetFloat();
}

// Like the other setters, this marks the object modified even when the value is unchanged, and
// does no range check.
void COFD_VPreferences::SetPageMode(VPre_PageMode mode) {
  m_PageMode = mode;
  m_bModified = 1;
}

void COFD_VPreferences::SetPageLayout(VPre_PageLayout layout) {
  m_PageLayout = layout;
  m_bModified = 1;
}

void COFD_VPreferences::SetTabDisplay(VPre_TabDisplay display) {
  m_TabDisplay = display;
  m_bModified = 1;
}

void COFD_VPreferences::SetZoomMode(VPre_ZoomMode mode) {
  m_ZoomMode = mode;
  m_bModified = 1;
}

void COFD_VPreferences::SetZoom(float zoom) {
  m_fZoom = zoom;
  m_bModified = 1;
}

void COFD_VPreferences::SetHideToolbar(int hide) {
  m_bHideToolbar = hide;
  m_bModified = 1;
}

void COFD_VPreferences::SetHideMenubar(int hide) {
  m_bHideMenubar = hide;
  m_bModified = 1;
}

void COFD_VPreferences::SetHideWindowUI(int hide) {
  m_bHideWindowUI = hide;
  m_bModified = 1;
}

// The caller receives the new node; the parent is only passed to SetParent, and no append to it is
// made here. Being const, the method leaves m_bModified as it was.
ICA_XMLNode* COFD_VPreferences::MakeXMLNode(ICA_XMLNode* parent) const {
  ICA_XMLNode* node = CCA_Context::Get()->GetXMLFactory()->CreateXMLNode("VPreferences");
  if (!node) return nullptr;
  if (parent) node->SetParent(parent);
  if (const char* text = NameOf(kPageModes, m_PageMode)) AddChild(node, "PageMode", text);
  if (const char* text = NameOf(kPageLayouts, m_PageLayout)) AddChild(node, "PageLayout", text);
  if (const char* text = NameOf(kTabDisplays, m_TabDisplay)) AddChild(node, "TabDisplay", text);
  // Unlike the named modes, the three flags are written in either state.
  AddChild(node, "HideToolbar", m_bHideToolbar ? "true" : "false");
  AddChild(node, "HideMenubar", m_bHideMenubar ? "true" : "false");
  AddChild(node, "HideWindowUI", m_bHideWindowUI ? "true" : "false");
  if (const char* text = NameOf(kZoomModes, m_ZoomMode)) AddChild(node, "ZoomMode", text);
  CCA_String zoom;
  // "%f" gives six decimals, so 1.5 becomes "1.500000", and a zoom of 0 is written too.
  zoom.Format("%f", m_fZoom);
  AddChild(node, "Zoom", zoom);
  return node;
}
