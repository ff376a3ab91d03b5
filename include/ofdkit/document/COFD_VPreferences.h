#ifndef OFDKIT_DOCUMENT_COFD_VPREFERENCES_H
#define OFDKIT_DOCUMENT_COFD_VPREFERENCES_H

#include "ofdkit/base/CCA_Object.h"

class COFD_Document;
class ICA_XMLNode;

// PageMode texts; none is written for VPre_PageMode_None.
enum VPre_PageMode : int {
  VPre_PageMode_None = 0,
  VPre_PageMode_UseLayers = 1,
  VPre_PageMode_UseOutlines = 2,
  VPre_PageMode_UseThumbs = 3,
  VPre_PageMode_UseAttachs = 4,
  VPre_PageMode_UseCustomTags = 5,
  VPre_PageMode_FullScreen = 6,
  VPre_PageMode_UseBookmarks = 7,
};

// PageLayout texts; none is written for the default layout.
enum VPre_PageLayout : int {
  VPre_PageLayout_OnePage = 0,
  VPre_PageLayout_Default = 1,
  VPre_PageLayout_TwoPageL = 2,
  VPre_PageLayout_TwoColumnL = 3,
  VPre_PageLayout_TwoPageR = 4,
  VPre_PageLayout_TwoColumnR = 5,
};

enum VPre_TabDisplay : int {
  VPre_TabDisplay_DocTitle = 0,
  VPre_TabDisplay_FileName = 1,
};

// ZoomMode texts; none is written for the default mode.
enum VPre_ZoomMode : int {
  VPre_ZoomMode_Default = 0,
  VPre_ZoomMode_FitWidth = 1,
  VPre_ZoomMode_FitPage = 2,
  VPre_ZoomMode_FitHeight = 3,
  VPre_ZoomMode_FitRect = 4,
};

// A document's view preferences, read from its VPreferences element once, at
// construction; the document writes them back through MakeXMLNode when they
// are marked modified.
class OFDKIT_API COFD_VPreferences : public CCA_Object {
public:
  // The element may be null (the defaults); the document records invalid
  // boolean texts (error bit 4) in its package and may be null.
  COFD_VPreferences(ICA_XMLNode* element, COFD_Document* document);
  COFD_VPreferences(const COFD_VPreferences& other) = default;
  COFD_VPreferences& operator=(const COFD_VPreferences& other) = default;

  VPre_PageMode GetPageMode() const { return m_PageMode; }
  VPre_PageLayout GetPageLayout() const { return m_PageLayout; }
  VPre_TabDisplay GetTabDisplay() const { return m_TabDisplay; }
  VPre_ZoomMode GetZoomMode() const { return m_ZoomMode; }
  float GetZoom() const { return m_fZoom; }
  int IsHideToolbar() const { return m_bHideToolbar; }
  int IsHideMenubar() const { return m_bHideMenubar; }
  int IsHideWindowUI() const { return m_bHideWindowUI; }
  int IsModified() const { return m_bModified; }

  // Each marks the preferences modified, also for the value already held.
  void SetPageMode(VPre_PageMode mode);
  void SetPageLayout(VPre_PageLayout layout);
  void SetTabDisplay(VPre_TabDisplay display);
  void SetZoomMode(VPre_ZoomMode mode);
  void SetZoom(float zoom);
  void SetHideToolbar(int hide);
  void SetHideMenubar(int hide);
  void SetHideWindowUI(int hide);
  void SetModified(int modified) { m_bModified = modified; }

  // A new VPreferences element holding the preferences; the parent (when
  // given) becomes its parent without taking it as a child. Null when it
  // cannot be made.
  ICA_XMLNode* MakeXMLNode(ICA_XMLNode* parent) const;

private:
  VPre_PageMode m_PageMode;
  VPre_PageLayout m_PageLayout;
  VPre_TabDisplay m_TabDisplay;
  int m_bHideToolbar;
  int m_bHideMenubar;
  int m_bHideWindowUI;
  VPre_ZoomMode m_ZoomMode;
  float m_fZoom;
  int m_bModified;
  COFD_Document* m_pDocument;
};

#endif
