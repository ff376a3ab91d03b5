// View preferences: reading the VPreferences element, error bit 4, writing a
// new element, the modified flag.
#include <gtest/gtest.h>

#include <clocale>
#include <string>

#include "base/XMLTestSupport.h"
#include "ofdkit/base/CCA_Context.h"
#include "ofdkit/base/CCA_XMLFactory.h"
#include "ofdkit/document/COFD_Document.h"
#include "ofdkit/document/COFD_VPreferences.h"
#include "ofdkit/package/COFD_Package.h"

using xml_test::Body;
using xml_test::DocPtr;
using xml_test::Parse;

namespace {

// The wrapper declares the ofd prefix, so the children can use it without a declaration of their
// own. The preferences read nodes of this tree, so keep the returned document while the root is in
// use.
DocPtr ParsePreferences(const std::string& children) {
  return Parse("<ofd:VPreferences xmlns:ofd=\"http://www.ofdspec.org/2016\">" + children + "</ofd:VPreferences>");
}

// The preferences written as the root of a document, serialised.
std::string Written(const COFD_VPreferences& preferences) {
  DocPtr doc(CCA_Context::Get()->GetXMLFactory()->CreateXMLDoc());
  ICA_XMLNode* root =
      CCA_Context::Get()->GetXMLFactory()->CreateXMLNode("Document", "http://www.ofdspec.org/2016", "ofd");
  doc->SetRoot(root);
  ICA_XMLNode* node = preferences.MakeXMLNode(root);
  // A missing node becomes a text that no expected XML equals, so the comparison fails readably
  // instead of appending null.
  if (!node) return "<null>";
  // The parent is only the namespace parent; the caller appends.
  EXPECT_EQ(root->CountChildren(), 0);
  root->AppendChild(node);
  std::string body = Body(doc.get());
  // The root's two tags are cut off by length, not searched for. This holds only while Body starts
  // with exactly this opening tag. The prefix is declared there, which is why the expected texts
  // carry no xmlns.
  const std::string open = "<ofd:Document xmlns:ofd=\"http://www.ofdspec.org/2016\">";
  return body.substr(open.size(), body.size() - open.size() - std::string("</ofd:Document>").size());
}

// Binds a document to a package so that parse errors can be read from the package's error code.
// The package is declared first and is therefore destroyed last, after the document that was given
// its address.
struct BoundDocument {
  COFD_Package package;
  COFD_Document document;
  BoundDocument() { document.SetPackage(&package); }
};

}  // namespace

// A null node means that there is no element to read, and each getter must then give its default
// without the object counting as modified.
TEST(VPreferences, DefaultsWithoutElement) {
  COFD_VPreferences preferences(nullptr, nullptr);
  EXPECT_EQ(preferences.GetPageMode(), VPre_PageMode_None);
  EXPECT_EQ(preferences.GetPageLayout(), VPre_PageLayout_Default);
  EXPECT_EQ(preferences.GetTabDisplay(), VPre_TabDisplay_FileName);
  EXPECT_EQ(preferences.GetZoomMode(), VPre_ZoomMode_Default);
  EXPECT_EQ(preferences.GetZoom(), 0);
  EXPECT_EQ(preferences.IsModified(), 0);
  // PageMode, PageLayout and ZoomMode have no text for their defaults and are left out.
  // TabDisplay, the three flags and Zoom are written even when nothing was set.
  EXPECT_EQ(Written(preferences),
            "<ofd:VPreferences><ofd:TabDisplay>FileName</ofd:TabDisplay><ofd:HideToolbar>false</ofd:HideToolbar>"
            "<ofd:HideMenubar>false</ofd:HideMenubar><ofd:HideWindowUI>false</ofd:HideWindowUI>"
            "<ofd:Zoom>0.000000</ofd:Zoom></ofd:VPreferences>");
}

TEST(VPreferences, ReadingTexts) {
  // Zoom stands before the Hide flags here, unlike in the written order, so reading must go by
  // element name and not by position.
  DocPtr doc = ParsePreferences(
      "<ofd:PageMode>UseBookmarks</ofd:PageMode><ofd:PageLayout>TwoColumnR</ofd:PageLayout>"
      "<ofd:TabDisplay>DocTitle</ofd:TabDisplay><ofd:ZoomMode>FitRect</ofd:ZoomMode><ofd:Zoom>1.25</ofd:Zoom>"
      "<ofd:HideToolbar>1</ofd:HideToolbar><ofd:HideMenubar>TRUE</ofd:HideMenubar>"
      "<ofd:HideWindowUI>false</ofd:HideWindowUI>");
  BoundDocument bound;
  COFD_VPreferences preferences(doc->GetRoot(), &bound.document);
  EXPECT_EQ(preferences.GetPageMode(), VPre_PageMode_UseBookmarks);
  EXPECT_EQ(preferences.GetPageLayout(), VPre_PageLayout_TwoColumnR);
  EXPECT_EQ(preferences.GetTabDisplay(), VPre_TabDisplay_DocTitle);
  EXPECT_EQ(preferences.GetZoomMode(), VPre_ZoomMode_FitRect);
  EXPECT_FLOAT_EQ(preferences.GetZoom(), 1.25f);
  EXPECT_EQ(preferences.IsHideToolbar(), 1);
  // Capitals are a true text but not an exact one.
  EXPECT_EQ(preferences.IsHideMenubar(), 1);
  // Compared for equality, not masked, so the other texts of this element may not raise a further
  // error bit.
  EXPECT_EQ(bound.package.GetErrorCode(), OFD_PARSE_BOOLEAN);
  EXPECT_EQ(preferences.IsHideWindowUI(), 0);
  EXPECT_EQ(preferences.IsModified(), 0);
}

TEST(VPreferences, UnknownTextsAndBlanks) {
  // "usebookmarks" and "fitpage" differ from the known texts in case alone. Matching is exact, so
  // they fall back to the defaults just as "Spread" does.
  DocPtr doc = ParsePreferences(
      "<ofd:PageMode>usebookmarks</ofd:PageMode><ofd:PageLayout>Spread</ofd:PageLayout>"
      "<ofd:TabDisplay>Other</ofd:TabDisplay><ofd:ZoomMode>fitpage</ofd:ZoomMode>");
  COFD_VPreferences preferences(doc->GetRoot(), nullptr);
  EXPECT_EQ(preferences.GetPageMode(), VPre_PageMode_None);
  EXPECT_EQ(preferences.GetPageLayout(), VPre_PageLayout_Default);
  EXPECT_EQ(preferences.GetTabDisplay(), VPre_TabDisplay_FileName);
  EXPECT_EQ(preferences.GetZoomMode(), VPre_ZoomMode_Default);
  // An unknown text is not kept for writing: "Spread" was read as the default layout, which has no
  // element.
  EXPECT_EQ(Written(preferences).find("PageLayout"), std::string::npos);

  // A blank before "true" spoils HideToolbar, while HideWindowUI is trimmed.
  DocPtr blanks =
      ParsePreferences("<ofd:HideToolbar> true</ofd:HideToolbar><ofd:HideWindowUI> true</ofd:HideWindowUI>");
  BoundDocument toolbar;
  COFD_VPreferences first(blanks->GetRoot(), &toolbar.document);
  EXPECT_EQ(first.IsHideToolbar(), 0);
  EXPECT_EQ(first.IsHideWindowUI(), 1);
  EXPECT_EQ(toolbar.package.GetErrorCode(), OFD_PARSE_BOOLEAN);

  // Without the HideToolbar element the code stays 0, so the bit above came from that element. An
  // empty HideMenubar raises no error either.
  DocPtr window = ParsePreferences("<ofd:HideWindowUI> true</ofd:HideWindowUI><ofd:HideMenubar></ofd:HideMenubar>");
  BoundDocument clean;
  COFD_VPreferences second(window->GetRoot(), &clean.document);
  EXPECT_EQ(second.IsHideWindowUI(), 1);
  EXPECT_EQ(clean.package.GetErrorCode(), 0);
}

TEST(VPreferences, SettersMarkAndWriteBack) {
  COFD_VPreferences preferences(nullptr, nullptr);
  // FileName is already the value, yet the setter marks the object: it does not compare old with
  // new.
  preferences.SetTabDisplay(VPre_TabDisplay_FileName);
  EXPECT_EQ(preferences.IsModified(), 1);
  // Cleared so that the next check proves that SetZoomMode sets the flag by itself.
  preferences.SetModified(0);
  preferences.SetZoomMode(VPre_ZoomMode_FitPage);
  EXPECT_EQ(preferences.IsModified(), 1);
  preferences.SetZoom(1.5f);
  preferences.SetPageMode(VPre_PageMode_FullScreen);
  preferences.SetPageLayout(VPre_PageLayout_OnePage);
  preferences.SetTabDisplay(VPre_TabDisplay_DocTitle);
  preferences.SetHideToolbar(1);
  preferences.SetHideMenubar(1);
  preferences.SetHideWindowUI(1);
  const std::string written = Written(preferences);
  // The writer fixes the element order. ZoomMode was set before PageMode but is written near the
  // end.
  EXPECT_EQ(written,
            "<ofd:VPreferences><ofd:PageMode>FullScreen</ofd:PageMode><ofd:PageLayout>OnePage</ofd:PageLayout>"
            "<ofd:TabDisplay>DocTitle</ofd:TabDisplay><ofd:HideToolbar>true</ofd:HideToolbar>"
            "<ofd:HideMenubar>true</ofd:HideMenubar><ofd:HideWindowUI>true</ofd:HideWindowUI>"
            "<ofd:ZoomMode>FitPage</ofd:ZoomMode><ofd:Zoom>1.500000</ofd:Zoom></ofd:VPreferences>");

  // What is written reads back the same.
  DocPtr doc = Parse("<ofd:Document xmlns:ofd=\"http://www.ofdspec.org/2016\">" + written + "</ofd:Document>");
  // The element is looked up by its name without the prefix, below a root that declares the
  // namespace.
  COFD_VPreferences back(doc->GetRoot()->GetElement("VPreferences"), nullptr);
  EXPECT_EQ(Written(back), written);

  // Values outside the tables write nothing.
  preferences.SetPageMode(VPre_PageMode(9));
  preferences.SetTabDisplay(VPre_TabDisplay(5));
  // Going back to the default removes the ZoomMode element, while Zoom keeps its 1.5 and is still
  // written.
  preferences.SetZoomMode(VPre_ZoomMode_Default);
  EXPECT_EQ(Written(preferences),
            "<ofd:VPreferences><ofd:PageLayout>OnePage</ofd:PageLayout><ofd:HideToolbar>true</ofd:HideToolbar>"
            "<ofd:HideMenubar>true</ofd:HideMenubar><ofd:HideWindowUI>true</ofd:HideWindowUI>"
            "<ofd:Zoom>1.500000</ofd:Zoom></ofd:VPreferences>");
}

// A host that switched the process to a comma locale still gets "%f" with a
// point, which reads back.
TEST(VPreferences, ZoomIsWrittenWithAPointUnderACommaLocale) {
  bool comma = false;
  // Locale names vary between systems, so several spellings are tried until one gives a comma.
  for (const char* name : {"de_DE.UTF-8", "de_DE.utf8", "fr_FR.UTF-8", "ru_RU.UTF-8"}) {
    // setlocale returns null and changes nothing when the locale is missing, so the decimal point
    // is looked at only after a successful switch.
    comma = std::setlocale(LC_ALL, name) && std::string(std::localeconv()->decimal_point) == ",";
    if (comma) break;
  }
  if (!comma) {
    // The loop may have switched to a locale that uses a point, so the process goes back to "C"
    // before the test is skipped.
    std::setlocale(LC_ALL, "C");
    GTEST_SKIP() << "no comma locale is installed";
  }
  COFD_VPreferences preferences(nullptr, nullptr);
  preferences.SetZoomMode(VPre_ZoomMode_FitPage);
  preferences.SetZoom(1.5f);
  // Serialised while the comma locale is still active; after the next line the test would prove
  // nothing.
  const std::string written = Written(preferences);
  // Restored before the checks, so a failure cannot leave the comma locale to later tests. Reading
  // back therefore happens under "C".
  std::setlocale(LC_ALL, "C");
  EXPECT_EQ(written,
            "<ofd:VPreferences><ofd:TabDisplay>FileName</ofd:TabDisplay><ofd:HideToolbar>false</ofd:HideToolbar>"
            "<ofd:HideMenubar>false</ofd:HideMenubar><ofd:HideWindowUI>false</ofd:HideWindowUI>"
            "<ofd:ZoomMode>FitPage</ofd:ZoomMode><ofd:Zoom>1.500000</ofd:Zoom></ofd:VPreferences>");
  DocPtr doc = Parse("<ofd:Document xmlns:ofd=\"http://www.ofdspec.org/2016\">" + written + "</ofd:Document>");
  EXPECT_FLOAT_EQ(COFD_VPreferences(doc->GetRoot()->GetElement("VPreferences"), nullptr).GetZoom(), 1.5f);
}
