// Action lists: reading the Actions element, writing it back through the
// content writer, list editing, modified state and cloning.
#include <gtest/gtest.h>

#include <algorithm>
#include <cfloat>
#include <cmath>
#include <cstring>
#include <limits>
#include <map>
#include <sstream>
#include <string>
#include <vector>

#include "base/XMLTestSupport.h"
#include "base/ZipTestSupport.h"
#include "base/core/CA_TestHooks.h"
#include "ofdkit/base/CCA_Context.h"
#include "ofdkit/base/CCA_XMLFactory.h"
#include "ofdkit/content/COFD_Actions.h"
#include "ofdkit/content/COFD_ContentSerialize.h"
#include "ofdkit/package/COFD_Package.h"
#include "support/ActionsDescription.h"
#include "support/PackageFixture.h"
#include "support/TestSupport.h"

using xml_test::Body;
using xml_test::DocPtr;
using xml_test::Parse;

namespace {

// This text goes both into the wrapper ParseActions builds and into the opening tag Written
// searches for, so it must match the serialiser's output to the byte: name, quotes and the single
// space before it.
const std::string kNs = "xmlns:ofd=\"http://www.ofdspec.org/2016\"";

// The children are pasted in as they stand, so they must be well-formed XML with the ofd prefix on
// their names and with markup characters in values already escaped, as in "a &lt; b".
DocPtr ParseActions(const std::string& children) {
  return Parse("<ofd:Actions " + kNs + ">" + children + "</ofd:Actions>");
}

// The list written into a fresh Actions root, serialised without the
// declaration.
std::string Written(COFD_Actions& actions) {
  CCA_XMLFactory* factory = CCA_Context::Get()->GetXMLFactory();
  DocPtr doc(factory->CreateXMLDoc());
  // The local name, namespace and prefix given here make the serialiser open the root with the tag
  // that the search below expects. Changing one of them means changing kNs too.
  doc->SetRoot(factory->CreateXMLNode("Actions", "http://www.ofdspec.org/2016", "ofd"));
  COFD_ContentSerialize writer;
  writer.WriteActionsInfoToNode(&actions, doc->GetRoot());
  std::string body = Body(doc.get());
  const std::string open = "<ofd:Actions " + kNs + ">";
  // The first opening tag and the last closing tag bound the children. The cut begins open.size()
  // characters after start, and its length is what remains up to end. If either tag is absent the
  // whole body is returned, so a failing comparison shows the real text instead of a cut made from
  // npos.
  size_t start = body.find(open);
  size_t end = body.rfind("</ofd:Actions>");
  if (start == std::string::npos || end == std::string::npos) return body;
  return body.substr(start + open.size(), end - start - open.size());
}

// The list written, read back from that text and written again: the second
// list must hold the same actions and give the same bytes. The first text.
std::string WrittenAndReadBack(COFD_Actions& first) {
  const std::string written = Written(first);
  DocPtr again = ParseActions(written);
  // EXPECT is used with a plain return because gtest's ASSERT macros return without a value and so
  // cannot stand in a function that returns a string.
  EXPECT_TRUE(again);
  if (!again) return written;
  COFD_Actions second;
  EXPECT_EQ(second.Load(nullptr, again->GetRoot()), 1);
  // The text alone would not show a value read wrongly but written alike, so the two models are
  // compared as well. The joined kRoundTrip list passes through here with a Goto whose Dest is not
  // written beside its Bookmark, so the description has to come out equal there too.
  EXPECT_EQ(ofdkit_test::DescribeActions(second), ofdkit_test::DescribeActions(first));
  EXPECT_EQ(Written(second), written);
  return written;
}

// The kinds in list order, as plain ints so that a whole list can be compared in one expectation.
// It relies on each index below the count holding an action, as the result of GetAction is
// dereferenced at once.
std::vector<int> TypesOf(COFD_Actions& actions) {
  std::vector<int> types;
  for (int i = 0; i < actions.GetActionCount(); ++i) types.push_back(actions.GetAction(i)->GetType());
  return types;
}

}  // namespace

// Five children give four actions. The one holding only Unknown adds nothing and leaves no gap, so
// the fifth child is found at index 3 and index 4 is already past the end.
TEST(ActionsRead, KindIsTheFirstKnownElementAndUnknownActionsAreSkipped) {
  DocPtr doc = ParseActions(
      "<ofd:Action Event=\"CLICK\"><ofd:URI URI=\"u\"/><ofd:Goto><ofd:Dest PageID=\"5\"/></ofd:Goto></ofd:Action>"
      "<ofd:Action><ofd:Unknown/></ofd:Action>"
      "<ofd:Other><ofd:SubmitForm/></ofd:Other>"
      "<ofd:Action><ofd:RestForm/></ofd:Action>"
      "<ofd:Action><ofd:ResetForm/></ofd:Action>");
  ASSERT_TRUE(doc);
  COFD_Actions actions;
  ASSERT_EQ(actions.Load(nullptr, doc->GetRoot()), 1);
  // The Goto wins over the URI standing before it; any child name is an Action.
  EXPECT_EQ(TypesOf(actions), (std::vector<int>{OFD_ACTION_GOTO, OFD_ACTION_SUBMITFORM, OFD_ACTION_RESTFORM,
                                                OFD_ACTION_RESTFORM}));
  // The cast relies on the kind at index 0, which the comparison above establishes.
  auto* go = static_cast<COFD_ActionGoto*>(actions.GetAction(0));
  EXPECT_EQ(go->GetPageID(), 5u);
  EXPECT_EQ(go->GetEventType(), OFD_ACTIONEVENT_CLICK);
  // Loading fills fields and appends to the list, yet it must not count as a modification.
  EXPECT_EQ(actions.IsModified(), 0);
  EXPECT_EQ(actions.GetAction(4), nullptr);
  EXPECT_EQ(actions.GetAction(-1), nullptr);
}

// Event texts are matched with their case: "CLICK" is an event, while "click" falls back to DO
// just like nonsense or a missing attribute.
TEST(ActionsRead, EventTexts) {
  const struct {
    const char* attribute;
    OFD_ActionEventType expected;
  } cases[] = {
      {"", OFD_ACTIONEVENT_DO},
      {" Event=\"DO\"", OFD_ACTIONEVENT_DO},
      {" Event=\"PO\"", OFD_ACTIONEVENT_PO},
      {" Event=\"DBCLICK\"", OFD_ACTIONEVENT_DBCLICK},
      {" Event=\"LEAVE\"", OFD_ACTIONEVENT_LEAVE},
      {" Event=\"click\"", OFD_ACTIONEVENT_DO},
      {" Event=\"NONSENSE\"", OFD_ACTIONEVENT_DO},
  };
  for (const auto& c : cases) {
    // The attribute text follows the tag name directly, which is why each non-empty case begins
    // with a space.
    DocPtr doc = ParseActions(std::string("<ofd:Action") + c.attribute + "><ofd:SubmitForm/></ofd:Action>");
    COFD_Actions actions;
    actions.Load(nullptr, doc->GetRoot());
    ASSERT_EQ(actions.GetActionCount(), 1) << c.attribute;
    EXPECT_EQ(actions.GetAction(0)->GetEventType(), c.expected) << c.attribute;
  }
}

TEST(ActionsRead, LoadingIntoAnActionKeepsWhatTheElementDoesNotSay) {
  // Attributes are read with the action's current values as defaults, and
  // the default texts "DO", "XYZ" and "Play" leave the field as it is.
  DocPtr doc = ParseActions(
      "<ofd:Action Event=\"DO\"><ofd:Goto><ofd:Dest Type=\"XYZ\" Top=\"4\"/></ofd:Goto></ofd:Action>"
      "<ofd:Action><ofd:Movie Operator=\"Play\"/></ofd:Action>"
      "<ofd:Action><ofd:Sound/></ofd:Action>");
  ICA_XMLNode* root = doc->GetRoot();
  COFD_ActionGoto go;
  // The values set before loading differ from those of a new action, so a field that was left
  // alone can be told from one that was reset. A new Goto has event DO and type XYZ, which would
  // hide a reset; PO and FITH do not.
  go.SetEventType(OFD_ACTIONEVENT_PO);
  go.SetGotoType(OFD_ACTIONGOTO_FITH);
  go.SetLeft(2);
  go.SetPageID(6);
  go.SetBookmarkName("kept");
  // Load takes the Action element, which carries Event, and then the kind element with the fields
  // of that kind. Here Top is the one value the file really gives, so it alone changes, from its
  // default to 4.
  go.Load(nullptr, root->GetChild(0), root->GetChild(0)->GetElement("Goto"));
  EXPECT_EQ(go.GetEventType(), OFD_ACTIONEVENT_PO);
  EXPECT_EQ(go.GetGotoType(), OFD_ACTIONGOTO_FITH);
  EXPECT_EQ(go.GetLeft(), 2);
  EXPECT_EQ(go.GetTop(), 4);
  EXPECT_EQ(go.GetPageID(), 6u);
  EXPECT_EQ(go.GetBookmarkName(), "kept");
  COFD_ActionMovie movie;
  movie.SetOperator(OFD_ACTIONMOVIE_RESUME);
  movie.Load(nullptr, root->GetChild(1), root->GetChild(1)->GetElement("Movie"));
  EXPECT_EQ(movie.GetOperator(), OFD_ACTIONMOVIE_RESUME);
  // Volume and Repeat keep their values; Synchronous is false when absent.
  COFD_ActionSound sound;
  sound.SetVolume(30);
  sound.SetRepeat(1);
  // Set to true beforehand so that the missing attribute visibly turns it off, while Volume and
  // Repeat beside it stay at 30 and 1.
  sound.SetSynchronous(1);
  sound.Load(nullptr, root->GetChild(2), root->GetChild(2)->GetElement("Sound"));
  EXPECT_EQ(sound.GetVolume(), 30);
  EXPECT_EQ(sound.IsRepeat(), 1);
  EXPECT_EQ(sound.IsSynchronous(), 0);
}

TEST(ActionsRead, KindFields) {
  DocPtr doc = ParseActions(
      "<ofd:Action><ofd:Region><ofd:Area Start=\"0 0\"><ofd:Line Point1=\"10 0\"/><ofd:Line Point1=\"10 10\"/>"
      "</ofd:Area></ofd:Region>"
      "<ofd:Goto><ofd:Dest Type=\"FitR\" Left=\"1.5\" Top=\"2\" Right=\"3\" Bottom=\"4\" Zoom=\"2.5\" PageNum=\"7\""
      " PageID=\"4294967295\"/><ofd:Bookmark Name=\"\xE7\x9B\xAE\xE5\xBD\x95\"/></ofd:Goto></ofd:Action>"
      "<ofd:Action><ofd:Goto><ofd:Dest Type=\"XYZ\"/></ofd:Goto></ofd:Action>"
      "<ofd:Action><ofd:URI URI=\"http://a/b\" Base=\"http://a/\"/></ofd:Action>"
      "<ofd:Action><ofd:Sound ResourceID=\"12\" Volume=\"30\" Repeat=\"true\" Synchronous=\"1\"/></ofd:Action>"
      "<ofd:Action><ofd:Sound/></ofd:Action>"
      "<ofd:Action><ofd:Movie ResourceID=\"9\" Operator=\"Pause\"/></ofd:Action>"
      "<ofd:Action><ofd:Movie Operator=\"Play\"/></ofd:Action>"
      "<ofd:Action><ofd:GotoA AttachID=\"3\"/></ofd:Action>"
      "<ofd:Action><ofd:Script Type=\"JS\">run();</ofd:Script></ofd:Action>"
      "<ofd:Action><ofd:GoTo3DView ResourceID=\"4\" FormObjectID=\"6\" Type=\"v\">view</ofd:GoTo3DView></ofd:Action>"
      "<ofd:Action><ofd:GoToView ResourceID=\"8\" Type=\"t\"/></ofd:Action>");
  COFD_Actions actions;
  ASSERT_EQ(actions.Load(nullptr, doc->GetRoot()), 1);
  // This must stop the test on a mismatch, because the code below takes actions by index, casts
  // them and dereferences them.
  ASSERT_EQ(actions.GetActionCount(), 11);

  auto* go = static_cast<COFD_ActionGoto*>(actions.GetAction(0));
  EXPECT_EQ(go->GetGotoType(), OFD_ACTIONGOTO_FITR);
  EXPECT_FLOAT_EQ(go->GetLeft(), 1.5f);
  EXPECT_FLOAT_EQ(go->GetTop(), 2);
  EXPECT_FLOAT_EQ(go->GetRight(), 3);
  EXPECT_FLOAT_EQ(go->GetBottom(), 4);
  EXPECT_FLOAT_EQ(go->GetZoom(), 2.5f);
  EXPECT_EQ(go->GetPageNum(), 7);
  // 4294967295 is the largest 32-bit unsigned value. Reading the ID through a signed 32-bit number
  // could not give it back.
  EXPECT_EQ(go->GetPageID(), 4294967295u);
  EXPECT_EQ(go->GetBookmarkName(), "\xE7\x9B\xAE\xE5\xBD\x95");
  // The Start point and the two Line ends make three points: (0,0), (10,0) and (10,10). The Region
  // is a sibling of the Goto element and belongs to the action as a whole.
  EXPECT_EQ(go->GetRegion().GetPointCount(), 3);
  EXPECT_EQ(static_cast<COFD_ActionGoto*>(actions.GetAction(1))->GetGotoType(), OFD_ACTIONGOTO_XYZ);

  auto* uri = static_cast<COFD_ActionURI*>(actions.GetAction(2));
  EXPECT_STREQ(uri->GetURI(), L"http://a/b");
  EXPECT_STREQ(uri->GetBase(), L"http://a/");

  auto* sound = static_cast<COFD_ActionSound*>(actions.GetAction(3));
  EXPECT_EQ(sound->GetResourceID(), 12u);
  EXPECT_EQ(sound->GetVolume(), 30);
  EXPECT_EQ(sound->IsRepeat(), 1);
  EXPECT_EQ(sound->IsSynchronous(), 1);
  auto* quiet = static_cast<COFD_ActionSound*>(actions.GetAction(4));
  // No attributes are given for this sound, so these are the starting values of a new one: full
  // volume and no repeat.
  EXPECT_EQ(quiet->GetVolume(), 100);
  EXPECT_EQ(quiet->IsRepeat(), 0);

  auto* movie = static_cast<COFD_ActionMovie*>(actions.GetAction(5));
  EXPECT_EQ(movie->GetResourceID(), 9u);
  EXPECT_EQ(movie->GetOperator(), OFD_ACTIONMOVIE_PAUSE);
  EXPECT_EQ(static_cast<COFD_ActionMovie*>(actions.GetAction(6))->GetOperator(), OFD_ACTIONMOVIE_PLAY);

  // A new GotoA opens a new window; one read without NewWindow does not.
  auto* attach = static_cast<COFD_ActionGotoA*>(actions.GetAction(7));
  EXPECT_EQ(attach->GetAttachID(), 3u);
  EXPECT_EQ(attach->GetNewWindow(), 0);
  EXPECT_EQ(COFD_ActionGotoA().GetNewWindow(), 1);

  auto* script = static_cast<COFD_ActionScript*>(actions.GetAction(8));
  EXPECT_EQ(script->GetType(), "JS");
  EXPECT_EQ(script->GetScript(), L"run();");
  // On a script, GetType returns the text of the Type attribute and hides the base class method
  // that returns the kind. The cast to COFD_Action is what reaches the kind number; the two view
  // actions have the same pair of names.
  EXPECT_EQ(static_cast<COFD_Action*>(script)->GetType(), OFD_ACTION_SCRIPT);

  auto* view3d = static_cast<COFD_ActionGoTo3DView*>(actions.GetAction(9));
  EXPECT_EQ(view3d->GetResourceID(), 4u);
  EXPECT_EQ(view3d->GetFormObjectID(), 6u);
  EXPECT_EQ(view3d->GetType(), "v");
  EXPECT_EQ(view3d->GetValue(), L"view");

  auto* view = static_cast<COFD_ActionGoToView*>(actions.GetAction(10));
  EXPECT_EQ(view->GetResourceID(), 8u);
  EXPECT_EQ(view->GetType(), "t");
}

TEST(ActionsRead, LoadingTwiceDoublesTheList) {
  DocPtr doc = ParseActions("<ofd:Action><ofd:URI URI=\"a\"/></ofd:Action><ofd:Action><ofd:SubmitForm/></ofd:Action>");
  COFD_Actions actions;
  actions.Load(nullptr, doc->GetRoot());
  // Load appends to what the list holds and does not clear it first. A caller who wants to replace
  // the contents needs a fresh list.
  actions.Load(nullptr, doc->GetRoot());
  EXPECT_EQ(TypesOf(actions),
            (std::vector<int>{OFD_ACTION_URI, OFD_ACTION_SUBMITFORM, OFD_ACTION_URI, OFD_ACTION_SUBMITFORM}));
  // A null element is refused with 0, where a successful load gives 1.
  EXPECT_EQ(actions.Load(nullptr, nullptr), 0);
}

TEST(ActionsRead, RunningOutOfMemoryKeepsThoseReadBefore) {
  DocPtr doc = ParseActions(
      "<ofd:Action><ofd:URI URI=\"a\"/></ofd:Action><ofd:Action><ofd:Script>x</ofd:Script></ofd:Action>"
      "<ofd:Action><ofd:Goto><ofd:Bookmark Name=\"b\"/></ofd:Goto></ofd:Action>");
  const std::vector<int> all{OFD_ACTION_URI, OFD_ACTION_SCRIPT, OFD_ACTION_GOTO};
  bool sawShortList = false;
  // Each round allows a larger allocation budget, so the failure moves through the load from its
  // very first allocation onwards. The loop ends at the first budget large enough for the whole
  // load.
  for (long budget = 0; budget < 200; ++budget) {
    COFD_Actions actions;
    int result;
    {
      // The inner block ends the failing state before TypesOf runs. Otherwise the vector built by
      // the test itself could run out of memory and the result would say nothing about Load.
      CA_ScopedAllocationFailure failing(budget);
      result = actions.Load(nullptr, doc->GetRoot());
    }
    std::vector<int> types = TypesOf(actions);
    // The three-argument std::equal below reads as many elements from all as types holds, so a
    // longer list must stop the test here.
    ASSERT_LE(types.size(), all.size());
    // Whatever was read has to be a prefix of the full list: an action that failed may be missing
    // from the end, but none may be skipped in the middle with later ones kept.
    EXPECT_TRUE(std::equal(types.begin(), types.end(), all.begin())) << budget;
    if (result == 1) {
      // A result of 1 promises a complete list, so a load that lost an action and still reported
      // success fails here.
      EXPECT_EQ(types, all);
      break;
    }
    sawShortList = true;
  }
  // Shows that at least one round really ran short. If allocation failures stopped taking effect,
  // the first round would succeed and the checks above would prove nothing.
  EXPECT_TRUE(sawShortList);
}

// One Action as a file may hold it and the form the writer gives it; null for
// an Action that is skipped.
struct RoundTripCase {
  // Exactly one Action element, since the rows are also joined into a single Actions element and
  // counted.
  const char* read;
  const char* written;
};

// The FLT_MAX text SetAttrFloat writes.
#define FLT_MAX_TEXT "340282350000000000000000000000000000000"

// Each row is used alone and then joined with the others in this order. Read values may come in
// any attribute order; the written side has the writer's fixed order with defaults left out. In
// the row of non-numbers, nan becomes 0 and so disappears as a default, while 1e39 is beyond the
// largest float, about 3.4e38, and is written as that largest value. The macro exists because
// adjacent string literals join at compile time, which a constant variable cannot do.
const RoundTripCase kRoundTrip[] = {
    // The first kind element in the reading order decides the kind.
    {"<ofd:Action><ofd:URI URI=\"u\"/><ofd:Goto><ofd:Dest PageID=\"5\"/></ofd:Goto></ofd:Action>",
     "<ofd:Action Event=\"DO\"><ofd:Goto><ofd:Dest Type=\"XYZ\" PageID=\"5\"/></ofd:Goto></ofd:Action>"},
    // An unknown event text, like none, is DO, and DO is written.
    {"<ofd:Action Event=\"FOO\"><ofd:SubmitForm/></ofd:Action>",
     "<ofd:Action Event=\"DO\"><ofd:SubmitForm/></ofd:Action>"},
    {"<ofd:Action><ofd:SubmitForm/></ofd:Action>", "<ofd:Action Event=\"DO\"><ofd:SubmitForm/></ofd:Action>"},
    {"<ofd:Action Event=\"RELEASE\"><ofd:SubmitForm/></ofd:Action>",
     "<ofd:Action Event=\"RELEASE\"><ofd:SubmitForm/></ofd:Action>"},
    // Coordinates of 0 are left out whatever the goto type.
    {"<ofd:Action><ofd:Goto><ofd:Dest Type=\"XYZ\" Left=\"0\" Top=\"0\" Zoom=\"0\" PageNum=\"0\" PageID=\"7\"/>"
     "</ofd:Goto></ofd:Action>",
     "<ofd:Action Event=\"DO\"><ofd:Goto><ofd:Dest Type=\"XYZ\" PageID=\"7\"/></ofd:Goto></ofd:Action>"},
    {"<ofd:Action Event=\"PO\"><ofd:Goto><ofd:Dest PageID=\"9\" Zoom=\"1.25\" Bottom=\"-3\" Right=\"0.5\" "
     "Top=\"297\" Left=\"12.75\" PageNum=\"4\" Type=\"FitR\"/></ofd:Goto></ofd:Action>",
     "<ofd:Action Event=\"PO\"><ofd:Goto><ofd:Dest Type=\"FitR\" PageNum=\"4\" Left=\"12.75\" Top=\"297\" "
     "Right=\"0.5\" Bottom=\"-3\" Zoom=\"1.25\" PageID=\"9\"/></ofd:Goto></ofd:Action>"},
    // An unknown Dest type is XYZ; an empty Goto is a Dest of defaults.
    {"<ofd:Action><ofd:Goto><ofd:Dest Type=\"fit\" PageID=\"2\"/></ofd:Goto></ofd:Action>",
     "<ofd:Action Event=\"DO\"><ofd:Goto><ofd:Dest Type=\"XYZ\" PageID=\"2\"/></ofd:Goto></ofd:Action>"},
    {"<ofd:Action><ofd:Goto/></ofd:Action>",
     "<ofd:Action Event=\"DO\"><ofd:Goto><ofd:Dest Type=\"XYZ\"/></ofd:Goto></ofd:Action>"},
    // Non-numbers in a file are written as numbers other readers take.
    {"<ofd:Action><ofd:Goto><ofd:Dest Type=\"Fit\" Left=\"nan\" Top=\"INF\" Right=\"-inf\" Zoom=\"1e39\"/>"
     "</ofd:Goto></ofd:Action>",
     "<ofd:Action Event=\"DO\"><ofd:Goto><ofd:Dest Type=\"Fit\" Top=\"" FLT_MAX_TEXT "\" Right=\"-" FLT_MAX_TEXT
     "\" Zoom=\"" FLT_MAX_TEXT "\"/></ofd:Goto></ofd:Action>"},
    // The format holds a Bookmark or a Dest: the Bookmark is written alone.
    {"<ofd:Action><ofd:Goto><ofd:Dest Type=\"FitH\" Top=\"10\" PageID=\"3\"/><ofd:Bookmark Name=\"\xE7\x9B\xAE\"/>"
     "</ofd:Goto></ofd:Action>",
     "<ofd:Action Event=\"DO\"><ofd:Goto><ofd:Bookmark Name=\"\xE7\x9B\xAE\"/></ofd:Goto></ofd:Action>"},
    {"<ofd:Action><ofd:URI/></ofd:Action>", "<ofd:Action Event=\"DO\"><ofd:URI URI=\"\"/></ofd:Action>"},
    {"<ofd:Action><ofd:URI Base=\"http://a/\" URI=\"b?x=1&amp;y=&lt;2&gt;\"/></ofd:Action>",
     "<ofd:Action Event=\"DO\"><ofd:URI URI=\"b?x=1&amp;y=&lt;2&gt;\" Base=\"http://a/\"/></ofd:Action>"},
    {"<ofd:Action><ofd:Sound ResourceID=\"5\" Volume=\"100\" Repeat=\"false\" Synchronous=\"0\"/></ofd:Action>",
     "<ofd:Action Event=\"DO\"><ofd:Sound ResourceID=\"5\"/></ofd:Action>"},
    {"<ofd:Action><ofd:Sound Synchronous=\"TRUE\"/></ofd:Action>",
     "<ofd:Action Event=\"DO\"><ofd:Sound ResourceID=\"0\" Synchronous=\"true\"/></ofd:Action>"},
    {"<ofd:Action><ofd:Sound ResourceID=\"6\" Volume=\"0\" Repeat=\"1\"/></ofd:Action>",
     "<ofd:Action Event=\"DO\"><ofd:Sound ResourceID=\"6\" Volume=\"0\" Repeat=\"true\"/></ofd:Action>"},
    {"<ofd:Action><ofd:Movie ResourceID=\"4\" Operator=\"Play\"/></ofd:Action>",
     "<ofd:Action Event=\"DO\"><ofd:Movie ResourceID=\"4\"/></ofd:Action>"},
    {"<ofd:Action><ofd:Movie ResourceID=\"4\" Operator=\"Stop\"/></ofd:Action>",
     "<ofd:Action Event=\"DO\"><ofd:Movie ResourceID=\"4\" Operator=\"Stop\"/></ofd:Action>"},
    // Without NewWindow a GotoA stays in its window, and says so when written.
    {"<ofd:Action><ofd:GotoA AttachID=\"3\"/></ofd:Action>",
     "<ofd:Action Event=\"DO\"><ofd:GotoA AttachID=\"3\" NewWindow=\"false\"/></ofd:Action>"},
    {"<ofd:Action><ofd:GotoA AttachID=\"8\" NewWindow=\"true\"/></ofd:Action>",
     "<ofd:Action Event=\"DO\"><ofd:GotoA AttachID=\"8\" NewWindow=\"true\"/></ofd:Action>"},
    {"<ofd:Action><ofd:Script Type=\"JS\">if (a &lt; b) go();</ofd:Script></ofd:Action>",
     "<ofd:Action Event=\"DO\"><ofd:Script Type=\"JS\">if (a &lt; b) go();</ofd:Script></ofd:Action>"},
    {"<ofd:Action><ofd:Script/></ofd:Action>", "<ofd:Action Event=\"DO\"><ofd:Script/></ofd:Action>"},
    {"<ofd:Action><ofd:GoTo3DView Type=\"t\" FormObjectID=\"6\" ResourceID=\"2\">v</ofd:GoTo3DView></ofd:Action>",
     "<ofd:Action Event=\"DO\"><ofd:GoTo3DView ResourceID=\"2\" FormObjectID=\"6\" Type=\"t\">v</ofd:GoTo3DView>"
     "</ofd:Action>"},
    {"<ofd:Action><ofd:GoTo3DView/></ofd:Action>", "<ofd:Action Event=\"DO\"><ofd:GoTo3DView/></ofd:Action>"},
    // Both spellings of the reset form read; one is written, and reads back.
    {"<ofd:Action Event=\"CHANGE\"><ofd:RestForm/></ofd:Action>",
     "<ofd:Action Event=\"CHANGE\"><ofd:ResetForm/></ofd:Action>"},
    {"<ofd:Action><ofd:ResetForm/></ofd:Action>", "<ofd:Action Event=\"DO\"><ofd:ResetForm/></ofd:Action>"},
    {"<ofd:Action><ofd:GoToView ResourceID=\"11\" Type=\"x\"/></ofd:Action>",
     "<ofd:Action Event=\"DO\"><ofd:GoToView ResourceID=\"11\" Type=\"x\"/></ofd:Action>"},
    // The Region goes before the kind element, wherever the file had it.
    {"<ofd:Action Event=\"CLICK\"><ofd:GoToView/><ofd:Region><ofd:Area Start=\"1 2\"><ofd:Line Point1=\"10 2\"/>"
     "<ofd:Line Point1=\"10 20\"/></ofd:Area></ofd:Region></ofd:Action>",
     "<ofd:Action Event=\"CLICK\"><ofd:Region><ofd:Area Start=\"1 2\"><ofd:Line Point1=\"10 2\"/>"
     "<ofd:Line Point1=\"10 20\"/></ofd:Area></ofd:Region><ofd:GoToView/></ofd:Action>"},
    {"<ofd:Action><ofd:Region/><ofd:Unknown/></ofd:Action>", nullptr},
    {"<ofd:Action Event=\"CLICK\"/>", nullptr},
};

#undef FLT_MAX_TEXT

TEST(ActionsRoundTrip, EveryKindIsReadWrittenAndReadBackTheSame) {
  std::string source;
  std::string expected;
  // Rows with a null written form are skipped on reading, so only the others count towards the
  // size of the loaded list.
  size_t kept = 0;
  for (const RoundTripCase& c : kRoundTrip) {
    source += c.read;
    if (c.written) {
      expected += c.written;
      ++kept;
    }
  }
  DocPtr doc = ParseActions(source);
  ASSERT_TRUE(doc);
  COFD_Actions first;
  ASSERT_EQ(first.Load(nullptr, doc->GetRoot()), 1);
  // A mismatch ends the test here, before the rows are tried one by one.
  ASSERT_EQ((size_t)first.GetActionCount(), kept);

  // Each row on its own, so a difference names its row.
  for (const RoundTripCase& c : kRoundTrip) {
    DocPtr one = ParseActions(c.read);
    COFD_Actions actions;
    actions.Load(nullptr, one->GetRoot());
    // A null written form cannot be compared as text. Such a row must instead leave the list
    // empty, which shows that the Action was skipped and not kept in some default form.
    if (c.written)
      EXPECT_EQ(Written(actions), c.written) << c.read;
    else
      EXPECT_EQ(actions.GetActionCount(), 0) << c.read;
  }
  // The joined list must give the rows' texts in their order with nothing between them, and must
  // survive a second reading and writing.
  EXPECT_EQ(WrittenAndReadBack(first), expected);
}

TEST(ActionsRoundTrip, ReadValuesTheWrittenFormLeavesOut) {
  // What the written texts above cannot show: both children of a Goto are
  // read, defaults of a GotoA and a Sound, and non-numbers kept finite on
  // the way out.
  DocPtr doc = ParseActions(
      "<ofd:Action><ofd:Goto><ofd:Dest Type=\"FitH\" Top=\"10\" PageID=\"3\"/><ofd:Bookmark Name=\"m\"/></ofd:Goto>"
      "</ofd:Action><ofd:Action><ofd:GotoA/></ofd:Action><ofd:Action><ofd:Sound/></ofd:Action>"
      "<ofd:Action><ofd:Goto><ofd:Dest Left=\"nan\" Top=\"inf\"/></ofd:Goto></ofd:Action>");
  COFD_Actions actions;
  actions.Load(nullptr, doc->GetRoot());
  ASSERT_EQ(actions.GetActionCount(), 4);
  // In memory the Goto holds both its bookmark name and its destination. Only writing has to
  // choose between them.
  auto* go = static_cast<COFD_ActionGoto*>(actions.GetAction(0));
  EXPECT_EQ(go->GetBookmarkName(), "m");
  EXPECT_EQ(go->GetGotoType(), OFD_ACTIONGOTO_FITH);
  EXPECT_EQ(go->GetTop(), 10);
  EXPECT_EQ(go->GetPageID(), 3u);
  EXPECT_EQ(static_cast<COFD_ActionGotoA*>(actions.GetAction(1))->GetNewWindow(), 0);
  EXPECT_EQ(COFD_ActionGotoA().GetNewWindow(), 1);
  EXPECT_EQ(static_cast<COFD_ActionSound*>(actions.GetAction(2))->GetVolume(), 100);

  DocPtr again = ParseActions(Written(actions));
  COFD_Actions back;
  back.Load(nullptr, again->GetRoot());
  ASSERT_EQ(back.GetActionCount(), 4);
  auto* bookmark = static_cast<COFD_ActionGoto*>(back.GetAction(0));
  EXPECT_EQ(bookmark->GetBookmarkName(), "m");
  // The page was 3 in the first list. With a bookmark present the Dest is not written, so the
  // action read back has a new action's page of 0.
  EXPECT_EQ(bookmark->GetPageID(), 0u);
  auto* finite = static_cast<COFD_ActionGoto*>(back.GetAction(3));
  // The nan became 0, was left out as a default and reads back as 0. The infinity was written as
  // the largest float and reads back as exactly that value.
  EXPECT_EQ(finite->GetLeft(), 0);
  EXPECT_EQ(finite->GetTop(), FLT_MAX);
}

TEST(ActionsWrite, HostValuesTheFormatCannotHoldAreWrittenReadably) {
  const float nan = std::numeric_limits<float>::quiet_NaN();
  const float inf = std::numeric_limits<float>::infinity();
  COFD_Actions actions;
  // Outside 1 .. 8 an event has no text.
  auto* submit = new COFD_ActionSubmitForm;
  // The cast makes a value that no named event has, as a host could by mistake. The action must
  // still be written, just without an Event attribute.
  submit->SetEventType(OFD_ActionEventType(9));
  // The list takes the action over, so none of the actions made with new in this test is deleted
  // here.
  actions.AddAction(submit);
  auto* go = new COFD_ActionGoto;
  go->SetLeft(nan);
  go->SetTop(-inf);
  go->SetZoom(inf);
  go->SetPageID(4);
  actions.AddAction(go);
  // Bytes that are no text in the local code page cannot name a bookmark:
  // the destination is written in its place.
  auto* lost = new COFD_ActionGoto;
  // Neither of these two bytes can occur in UTF-8 text, so the name cannot be turned into an
  // attribute value. It is not empty in memory, though, so a check for emptiness alone would
  // choose the Bookmark form.
  lost->SetBookmarkName("\xFF\xFE");
  lost->SetGotoType(OFD_ACTIONGOTO_FITV);
  lost->SetPageID(7);
  actions.AddAction(lost);
  CCA_Path region;
  // Each point has one coordinate that is no finite number. The nan start becomes 0, and the
  // infinities become the largest float with their sign kept.
  region.MoveTo(nan, 0);
  region.LineTo(inf, 1);
  region.LineTo(1, -inf);
  auto* uri = new COFD_ActionURI;
  uri->SetRegion(region);
  actions.AddAction(uri);

  const std::string written = Written(actions);
  // The largest float appears in two spellings. Attributes use the rounded 34028235 followed by
  // zeros, while path points spell the exact value in full. Both read back as FLT_MAX, so a change
  // in either number writer shows up here. Left is missing because its nan was written as 0, which
  // is a default.
  EXPECT_EQ(written,
            "<ofd:Action><ofd:SubmitForm/></ofd:Action>"
            "<ofd:Action Event=\"DO\"><ofd:Goto><ofd:Dest Type=\"XYZ\" Top=\"-340282350000000000000000000000000000000\""
            " Zoom=\"340282350000000000000000000000000000000\" PageID=\"4\"/></ofd:Goto></ofd:Action>"
            "<ofd:Action Event=\"DO\"><ofd:Goto><ofd:Dest Type=\"FitV\" PageID=\"7\"/></ofd:Goto></ofd:Action>"
            "<ofd:Action Event=\"DO\"><ofd:Region><ofd:Area Start=\"0 0\">"
            "<ofd:Line Point1=\"340282346638528859811704183484516925440 1\"/>"
            "<ofd:Line Point1=\"1 -340282346638528859811704183484516925440\"/></ofd:Area></ofd:Region>"
            "<ofd:URI URI=\"\"/></ofd:Action>");
  EXPECT_EQ(written.find("nan"), std::string::npos);
  EXPECT_EQ(written.find("inf"), std::string::npos);

  DocPtr doc = ParseActions(written);
  COFD_Actions back;
  back.Load(nullptr, doc->GetRoot());
  ASSERT_EQ(back.GetActionCount(), 4);
  // The event does not survive the trip: 9 was written as no attribute, and an action without one
  // reads as DO.
  EXPECT_EQ(back.GetAction(0)->GetEventType(), OFD_ACTIONEVENT_DO);
  auto* finite = static_cast<COFD_ActionGoto*>(back.GetAction(1));
  EXPECT_EQ(finite->GetLeft(), 0);
  EXPECT_EQ(finite->GetTop(), -FLT_MAX);
  EXPECT_EQ(finite->GetZoom(), FLT_MAX);
  auto* kept = static_cast<COFD_ActionGoto*>(back.GetAction(2));
  EXPECT_EQ(kept->GetPageID(), 7u);
  EXPECT_EQ(kept->GetGotoType(), OFD_ACTIONGOTO_FITV);
  // The bookmark name is gone, but its page and goto type came through, so the link still has a
  // target.
  EXPECT_TRUE(kept->GetBookmarkName().IsEmpty());
  const CCA_Path& area = back.GetAction(3)->GetRegion();
  // Reading must not bring back a non-number from the spelled-out coordinates, whichever of the
  // two axes it stood on.
  for (int i = 0; i < area.GetPointCount(); ++i) {
    EXPECT_TRUE(std::isfinite(area.GetPoint(i).x)) << i;
    EXPECT_TRUE(std::isfinite(area.GetPoint(i).y)) << i;
  }
}

TEST(ActionsWrite, RoundTripKeepsTheWrittenForm) {
  // Each text is already in the form the writer gives, so reading and writing
  // it again must give it back unchanged.
  const char* cases[] = {
      "<ofd:Action Event=\"DO\"><ofd:Goto><ofd:Dest Type=\"XYZ\"/></ofd:Goto></ofd:Action>",
      "<ofd:Action Event=\"PO\"><ofd:Goto><ofd:Dest Type=\"FitH\" PageNum=\"2\" Left=\"1.5\" Top=\"20\" "
      "Zoom=\"2\" PageID=\"17\"/></ofd:Goto></ofd:Action>",
      "<ofd:Action Event=\"CLICK\"><ofd:Goto><ofd:Bookmark Name=\"mark\"/></ofd:Goto></ofd:Action>",
      "<ofd:Action Event=\"DO\"><ofd:URI URI=\"\"/></ofd:Action>",
      "<ofd:Action Event=\"DO\"><ofd:URI URI=\"http://x\" Base=\"http://\"/></ofd:Action>",
      "<ofd:Action Event=\"DO\"><ofd:Sound ResourceID=\"0\"/></ofd:Action>",
      "<ofd:Action Event=\"DO\"><ofd:Sound ResourceID=\"3\" Volume=\"50\" Repeat=\"true\" "
      "Synchronous=\"true\"/></ofd:Action>",
      "<ofd:Action Event=\"DO\"><ofd:Movie ResourceID=\"4\"/></ofd:Action>",
      "<ofd:Action Event=\"DO\"><ofd:Movie ResourceID=\"4\" Operator=\"Resume\"/></ofd:Action>",
      "<ofd:Action Event=\"DO\"><ofd:GotoA AttachID=\"0\" NewWindow=\"false\"/></ofd:Action>",
      "<ofd:Action Event=\"DO\"><ofd:GotoA AttachID=\"9\" NewWindow=\"true\"/></ofd:Action>",
      "<ofd:Action Event=\"DO\"><ofd:Script Type=\"JS\">go()</ofd:Script></ofd:Action>",
      "<ofd:Action Event=\"DO\"><ofd:Script/></ofd:Action>",
      "<ofd:Action Event=\"DO\"><ofd:GoTo3DView ResourceID=\"1\" FormObjectID=\"2\" Type=\"t\">v</ofd:GoTo3DView>"
      "</ofd:Action>",
      "<ofd:Action Event=\"DO\"><ofd:ResetForm/></ofd:Action>",
      "<ofd:Action Event=\"ENTER\"><ofd:SubmitForm/></ofd:Action>",
      "<ofd:Action Event=\"DO\"><ofd:GoToView ResourceID=\"5\" Type=\"x\"/></ofd:Action>",
      "<ofd:Action Event=\"DO\"><ofd:GoToView/></ofd:Action>",
      "<ofd:Action Event=\"DO\"><ofd:Region><ofd:Area Start=\"0 0\"><ofd:Line Point1=\"10 0\"/>"
      "<ofd:Line Point1=\"10 10\"/></ofd:Area></ofd:Region><ofd:SubmitForm/></ofd:Action>",
  };
  for (const char* text : cases) {
    DocPtr doc = ParseActions(text);
    ASSERT_TRUE(doc) << text;
    COFD_Actions actions;
    actions.Load(nullptr, doc->GetRoot());
    ASSERT_EQ(actions.GetActionCount(), 1) << text;
    // The comparison is to the byte, so it also fixes which defaults are written. Sound, Movie and
    // GotoA give their ID even when it is 0, while Dest, GoTo3DView and GoToView leave a zero ID
    // out.
    EXPECT_EQ(Written(actions), text);
  }
}

TEST(ActionsWrite, DefaultsAndPrecedence) {
  COFD_Actions actions;
  // A bookmark name wins over the destination.
  auto* go = new COFD_ActionGoto;
  go->SetBookmarkName("b");
  go->SetPageID(3);
  go->SetGotoType(OFD_ACTIONGOTO_FIT);
  actions.AddAction(go);
  // Unknown goto types and events write no attribute; a read-as-unknown
  // event text reads back as DO.
  auto* odd = new COFD_ActionGoto;
  // Both values are outside the named ones: the goto type is too high and the event is below 1.
  odd->SetGotoType(OFD_ActionGotoType(9));
  odd->SetEventType(OFD_ActionEventType(0));
  actions.AddAction(odd);
  auto* movie = new COFD_ActionMovie;
  // An operator without a name is written like the default, Play, as no attribute. After reading,
  // the two can no longer be told apart.
  movie->SetOperator(OFD_ActionMovieOperator(7));
  actions.AddAction(movie);
  // A new GotoA writes its NewWindow default.
  actions.AddAction(new COFD_ActionGotoA);
  // Compare the bare Dest of the second action with the Dest of an ordinary new Goto, which is
  // written with Type="XYZ". An unknown type is left out and not replaced by the default text.
  EXPECT_EQ(Written(actions),
            "<ofd:Action Event=\"DO\"><ofd:Goto><ofd:Bookmark Name=\"b\"/></ofd:Goto></ofd:Action>"
            "<ofd:Action><ofd:Goto><ofd:Dest/></ofd:Goto></ofd:Action>"
            "<ofd:Action Event=\"DO\"><ofd:Movie ResourceID=\"0\"/></ofd:Action>"
            "<ofd:Action Event=\"DO\"><ofd:GotoA AttachID=\"0\" NewWindow=\"true\"/></ofd:Action>");
}

TEST(ActionsWrite, RegionWithoutAreasIsLeftOut) {
  // An Area without usable segments reads as a lone point, which has no Area
  // to write; the action is written as one without a region.
  DocPtr doc = ParseActions(
      "<ofd:Action><ofd:Region><ofd:Area Start=\"0 0\"><ofd:Unknown/></ofd:Area></ofd:Region><ofd:SubmitForm/>"
      "</ofd:Action>");
  COFD_Actions actions;
  actions.Load(nullptr, doc->GetRoot());
  ASSERT_EQ(actions.GetActionCount(), 1);
  // The region holds the Start point and so is not empty, although it has no segment. Testing the
  // path for emptiness would therefore not tell the writer to leave the Region out.
  EXPECT_FALSE(actions.GetAction(0)->GetRegion().IsEmpty());
  EXPECT_EQ(Written(actions), "<ofd:Action Event=\"DO\"><ofd:SubmitForm/></ofd:Action>");
}

TEST(ActionsWrite, NothingForNullArguments) {
  COFD_ContentSerialize writer;
  // First both arguments are null, then only the node. Neither call may touch memory through them.
  writer.WriteActionsInfoToNode(nullptr, nullptr);
  COFD_Actions actions;
  actions.AddAction(new COFD_ActionSubmitForm);
  writer.WriteActionsInfoToNode(&actions, nullptr);
  // The list still writes in full afterwards, so a call without a target did not use up or change
  // its actions.
  EXPECT_EQ(Written(actions), "<ofd:Action Event=\"DO\"><ofd:SubmitForm/></ofd:Action>");
}

TEST(ActionsList, AddInsertRemove) {
  COFD_Actions actions;
  EXPECT_EQ(actions.AddAction(new COFD_ActionURI), 1);
  EXPECT_EQ(actions.InsertAction(0, new COFD_ActionSound), 1);
  // Index -1 means at the end. The list grows from URI to Sound, URI and then to Sound, URI,
  // Movie.
  EXPECT_EQ(actions.InsertAction(-1, new COFD_ActionMovie), 1);
  // An index equal to the count is still valid and appends: there are three actions here, so 3 is
  // the position after the last.
  EXPECT_EQ(actions.InsertAction(3, new COFD_ActionScript), 1);
  // Out of range: the action is taken over and released (the sanitizer
  // reports a leak otherwise).
  EXPECT_EQ(actions.InsertAction(5, new COFD_ActionGotoA), 0);
  EXPECT_EQ(actions.InsertAction(-2, new COFD_ActionGotoA), 0);
  EXPECT_EQ(actions.AddAction(nullptr), 0);
  EXPECT_EQ(TypesOf(actions),
            (std::vector<int>{OFD_ACTION_SOUND, OFD_ACTION_URI, OFD_ACTION_MOVIE, OFD_ACTION_SCRIPT}));
  // This takes out the URI and leaves three actions. Index 4 is then out of range, and -1 does not
  // mean the last action here as it does for inserting; both calls change nothing.
  actions.RemoveAction(1);
  actions.RemoveAction(4);
  actions.RemoveAction(-1);
  EXPECT_EQ(TypesOf(actions), (std::vector<int>{OFD_ACTION_SOUND, OFD_ACTION_MOVIE, OFD_ACTION_SCRIPT}));
  EXPECT_EQ(actions.GetAction(3), nullptr);
  EXPECT_EQ(actions.IsModified(), 1);
  // A refused insert marks the list too.
  actions.SetModified(0);
  EXPECT_EQ(actions.InsertAction(9, new COFD_ActionURI), 0);
  EXPECT_EQ(actions.IsModified(), 1);
  actions.SetModified(0);
  // A removal that finds no action leaves the flag clear, unlike the refused insert just above.
  actions.RemoveAction(3);
  EXPECT_EQ(actions.IsModified(), 0);
}

TEST(ActionsList, AnActionThatCannotBeStoredIsReleased) {
  // The sanitizer reports the actions as leaked if they are not released.
  COFD_Actions actions;
  // Both actions are made before the failing block, so that the allocation that fails is the
  // list's own and not the one for the action.
  COFD_Action* first = new COFD_ActionScript;
  COFD_Action* second = new COFD_ActionGoto;
  {
    CA_ScopedAllocationFailure failing(0);
    EXPECT_EQ(actions.AddAction(first), 0);
    EXPECT_EQ(actions.InsertAction(-1, second), 0);
  }
  EXPECT_EQ(actions.GetActionCount(), 0);
  // The list counts as modified although nothing was stored, in line with a refused insert.
  EXPECT_EQ(actions.IsModified(), 1);
  // Once memory is available again the same list works as before, so the failed calls left it
  // consistent.
  EXPECT_EQ(actions.AddAction(new COFD_ActionURI), 1);
  EXPECT_EQ(TypesOf(actions), std::vector<int>{OFD_ACTION_URI});
}

TEST(ActionsList, ModifiedState) {
  DocPtr doc = ParseActions("<ofd:Action><ofd:URI URI=\"a\"/></ofd:Action><ofd:Action><ofd:SubmitForm/></ofd:Action>");
  COFD_Actions actions;
  actions.Load(nullptr, doc->GetRoot());
  EXPECT_EQ(actions.IsModified(), 0);
  // Kind setters leave the flag alone.
  static_cast<COFD_ActionURI*>(actions.GetAction(0))->SetURI(L"b");
  EXPECT_EQ(actions.IsModified(), 0);
  CCA_Path region;
  region.AppendRect(0, 0, 1, 1);
  // The region is set on the action alone, with no call on the list, and the list still has to
  // report the change.
  actions.GetAction(1)->SetRegion(region);
  EXPECT_EQ(actions.IsModified(), 1);
  // Clearing the list clears its actions too. Otherwise the flag left on the second action would
  // mark the list again at the next query.
  actions.SetModified(0);
  EXPECT_EQ(actions.GetAction(1)->IsModified(), 0);
  EXPECT_EQ(actions.IsModified(), 0);
  actions.GetAction(0)->SetEventType(OFD_ACTIONEVENT_PO);
  EXPECT_EQ(actions.IsModified(), 1);
  // The list stays marked once an action marked it.
  actions.GetAction(0)->SetModified(0);
  EXPECT_EQ(actions.IsModified(), 1);
  // A region set after the list was cleared marks it again.
  actions.SetModified(0);
  // The other action is checked to be clear just below, so the mark on the list can only come from
  // this region.
  actions.GetAction(0)->SetRegion(region);
  EXPECT_EQ(actions.GetAction(1)->IsModified(), 0);
  EXPECT_EQ(actions.IsModified(), 1);
}

TEST(ActionsList, CloneIsDeepAndUnmodified) {
  DocPtr doc = ParseActions(
      "<ofd:Action Event=\"PO\"><ofd:Region><ofd:Area Start=\"0 0\"><ofd:Line Point1=\"1 0\"/></ofd:Area>"
      "</ofd:Region><ofd:Goto><ofd:Bookmark Name=\"n\"/></ofd:Goto></ofd:Action>"
      "<ofd:Action><ofd:URI URI=\"u\" Base=\"b\"/></ofd:Action>"
      "<ofd:Action><ofd:GoTo3DView ResourceID=\"2\" Type=\"t\">v</ofd:GoTo3DView></ofd:Action>");
  COFD_Actions actions;
  actions.Load(nullptr, doc->GetRoot());
  // The parsed text gives only the URI and its base, so the type is set by hand and compared on
  // its own further down.
  static_cast<COFD_ActionURI*>(actions.GetAction(1))->SetURIType(L"web");
  // Setting the event marks the original as modified. The copy's clear flags below are thus a
  // result of cloning and not simply carried over from a clean original.
  actions.GetAction(2)->SetEventType(OFD_ACTIONEVENT_LEAVE);
  std::string before = Written(actions);

  COFD_Actions* copy = actions.Clone();
  ASSERT_NE(copy, nullptr);
  ASSERT_EQ(TypesOf(*copy), TypesOf(actions));
  for (int i = 0; i < copy->GetActionCount(); ++i) {
    // Different addresses show that the copy has actions of its own. With shared ones, each list
    // would release the same action.
    EXPECT_NE(copy->GetAction(i), actions.GetAction(i));
    EXPECT_EQ(copy->GetAction(i)->IsModified(), 0);
  }
  EXPECT_EQ(copy->IsModified(), 0);
  EXPECT_EQ(Written(*copy), before);
  EXPECT_EQ(static_cast<COFD_ActionURI*>(copy->GetAction(1))->GetURIType(), L"web");
  // Changing the copy leaves the original alone.
  static_cast<COFD_ActionGoto*>(copy->GetAction(0))->SetBookmarkName("other");
  // GetRegion gives access to the path held by the action itself, so clearing it changes the copy
  // in place. A region shared between the copies would vanish from the original's text as well.
  copy->GetAction(0)->GetRegion().Clear();
  EXPECT_EQ(Written(actions), before);
  // The caller owns the cloned list, and deleting it also disposes of the actions it holds.
  delete copy;
}

TEST(ActionsList, CloneOfEveryKindKeepsItsType) {
  // The order of this array carries meaning: the kinds must stand in the order of their numbers
  // without a gap, as the loop expects each to be one higher than the last. A new kind goes at the
  // place its number gives it.
  COFD_Action* kinds[] = {new COFD_ActionGoto,        new COFD_ActionURI,      new COFD_ActionSound,
                          new COFD_ActionMovie,       new COFD_ActionGotoA,    new COFD_ActionScript,
                          new COFD_ActionGoTo3DView,  new COFD_ActionRestForm, new COFD_ActionSubmitForm,
                          new COFD_ActionGoToView};
  int expected = OFD_ACTION_GOTO;
  for (COFD_Action* action : kinds) {
    EXPECT_EQ(action->GetType(), expected);
    COFD_Action* copy = action->Clone();
    ASSERT_NE(copy, nullptr);
    EXPECT_EQ(copy->GetType(), expected);
    // These actions were never added to a list, so nothing else frees them. The original and the
    // copy are released separately, each by its own call.
    copy->Release();
    action->Release();
    ++expected;
  }
}

namespace {

// Every Actions element under the node, in document order.
void CollectActions(ICA_XMLNode* node, std::vector<ICA_XMLNode*>& found) {
  // Only the children are tested, not the node passed in. An Actions element is recorded and not
  // searched further, so a list nested inside another one would not be reported.
  for (int i = 0; i < node->CountChildren(); ++i) {
    ICA_XMLNode* child = node->GetChild(i);
    if (child->GetTag() == "Actions")
      found.push_back(child);
    else
      CollectActions(child, found);
  }
}

}  // namespace

TEST(ActionsCorpus, LinkAnnotationsReadAndWriteBackUnchanged) {
  OFDKIT_REQUIRE_CORPUS();
  const std::string path = ofdkit_test::CorpusDir() + "/c007.ofd";
  COFD_Package package;
  // Loading a package reports success as 0, whereas loading an action list reports it as 1.
  ASSERT_EQ(package.LoadFromFile(path.c_str(), "", 0), 0);
  // Counted in the files: one Goto action per Actions element, 26 and 27 of them.
  const struct {
    const char* part;
    size_t lists;
  } parts[] = {{"/Doc_0/Pages/Page_1/Annotation.xml", 26}, {"/Doc_0/Pages/Page_2/Annotation.xml", 27}};
  for (const auto& p : parts) {
    // The raw text is kept beside the parsed document, since the expected form is cut from it and
    // not made by the serialiser.
    std::string raw = ofdkit_test::ReadAndRelease(package.LoadRawStream(nullptr, p.part, 1));
    DocPtr doc = Parse(raw);
    ASSERT_TRUE(doc) << p.part;
    std::vector<ICA_XMLNode*> elements;
    CollectActions(doc->GetRoot(), elements);
    // The loop below walks the elements and the raw text side by side, so the two have to start
    // from the known number of lists.
    ASSERT_EQ(elements.size(), p.lists) << p.part;
    // The files write their actions in the writer's own form, so the texts
    // between the Actions tags must come back as they are.
    size_t at = 0;
    for (ICA_XMLNode* element : elements) {
      // The search goes on from the previous closing tag. Both the elements and the tags are in
      // document order, so the text found belongs to the element at hand.
      size_t open = raw.find("<ofd:Actions>", at);
      size_t close = raw.find("</ofd:Actions>", open);
      // This covers a missing opening tag too: a search that starts at npos finds nothing, so
      // close is npos as well.
      ASSERT_NE(close, std::string::npos);
      // The opening tag "<ofd:Actions>" is 13 characters long, so the text starts 13 after open
      // and is 13 shorter than the distance to close.
      std::string source = raw.substr(open + 13, close - open - 13);
      at = close;
      COFD_Actions actions;
      ASSERT_EQ(actions.Load(nullptr, element), 1);
      ASSERT_EQ(actions.GetActionCount(), 1);
      EXPECT_EQ(actions.GetAction(0)->GetType(), OFD_ACTION_GOTO);
      EXPECT_EQ(actions.GetAction(0)->GetEventType(), OFD_ACTIONEVENT_CLICK);
      EXPECT_NE(static_cast<COFD_ActionGoto*>(actions.GetAction(0))->GetPageID(), 0u);
      EXPECT_EQ(Written(actions), source) << p.part;
    }
  }
}

namespace {

// One Action of a real file as Python's ElementTree reads it: its part, the
// ordinal of its Actions element in the part, its first child's name, Event,
// and its Dest's Type, Left, Top and PageID ("-" for an absent one).
const char* kActionFacts = R"PY(
import sys, zipfile, re
import xml.etree.ElementTree as ET
for path in sys.argv[1:]:
    z = zipfile.ZipFile(path)
    for i in z.infolist():
        if i.is_dir() or not i.filename.lower().endswith('.xml'):
            continue
        data = re.sub(rb'<(/?):', rb'<\1x', z.read(i))
        data = re.sub(rb'xmlns:=(["\'])[^"\']*\1', rb'xmlns:x="urn:x"', data)
        local = lambda e: e.tag.rsplit('}', 1)[-1]
        lists = [e for e in ET.fromstring(data).iter() if local(e) == 'Actions']
        for n, actions in enumerate(lists):
            for action in actions:
                kind = action[0] if len(action) else None
                dest = next((e for e in action.iter() if local(e) == 'Dest'), None)
                get = lambda e, a: e.get(a, '-') if e is not None else '-'
                print(path.rsplit('/', 1)[-1], '/' + i.filename, n, local(kind) if kind is not None else '-',
                      action.get('Event', '-'), get(dest, 'Type'), get(dest, 'Left'), get(dest, 'Top'),
                      get(dest, 'PageID'), sep='\t')
)PY";

struct ActionFact {
  // Counted from 0 within one part, so that an action can be matched to its list as well as to its
  // place in the part.
  int list;
  // Kept as the text in the file, with "-" for an absent attribute. A missing PageID can thus be
  // told from one that is 0.
  std::string kind, event, type, left, top, pageID;
};

// File -> part -> its Actions' facts in document order.
std::map<std::string, std::map<std::string, std::vector<ActionFact>>> ActionFacts(
    const std::vector<std::string>& files) {
  std::map<std::string, std::map<std::string, std::vector<ActionFact>>> facts;
  const std::string script = ofdkit_test::MakeTempDir() + "/action_facts.py";
  // The length comes from strlen, so the terminating zero byte is not written into the script.
  if (!ofdkit_test::WriteFileBytes(script, std::vector<uint8_t>(kActionFacts, kActionFacts + strlen(kActionFacts))))
    return facts;
  std::string command = "python3 " + ofdkit_test::ShellQuote(script);
  for (const std::string& file : files) command += " " + ofdkit_test::ShellQuote(file);
  std::string output;
  // Any failure, such as a missing interpreter or a file the script cannot read, gives an empty
  // map, which makes the caller skip its test.
  if (ofdkit_test::RunCommand(command, &output) != 0) return facts;
  std::istringstream lines(output);
  for (std::string line; std::getline(lines, line);) {
    std::vector<std::string> f;
    std::istringstream in(line);
    for (std::string field; std::getline(in, field, '\t');) f.push_back(field);
    // Fields 0 to 8 are used below, so a line that does not split into exactly nine is passed
    // over.
    if (f.size() != 9) continue;
    // The outer key is the file's name without its directory, and the inner one is the part with a
    // leading slash. Appending keeps the order of the script's output, which is document order.
    facts[f[0]][f[1]].push_back({std::stoi(f[2]), f[3], f[4], f[5], f[6], f[7], f[8]});
  }
  return facts;
}

// Every XML part of a package, by name, through the library's zip reader.
std::map<std::string, std::string> XMLParts(const std::string& path) {
  std::map<std::string, std::string> parts;
  ziptest::ParsedZip zip(ofdkit_test::ReadFileBytes(path));
  if (zip.Result() != 0) return parts;
  // The loop has no step of its own: GetNextEntry moves the position on and fills in the name, and
  // a null position ends the loop.
  for (__CA_POSITION* position = zip.Zip()->GetStartPosition(); position;) {
    CCA_String name;
    ICA_ZipEntry* entry = zip.Zip()->GetNextEntry(position, name);
    std::string lower = name.ToStdString();
    std::transform(lower.begin(), lower.end(), lower.begin(), ::tolower);
    // The lowered copy serves only this test of the ending. The length check comes first because
    // size() - 4 would wrap round for a shorter name. The key keeps the entry's own case and gains
    // a slash, which is the form the script prints.
    if (entry && lower.size() > 4 && lower.compare(lower.size() - 4, 4, ".xml") == 0)
      parts["/" + name.ToStdString()] = ziptest::ToString(ziptest::EntryData(entry));
  }
  return parts;
}

// Both spellings of the reset form map to 8. A name outside the table gives 0, which is not the
// number of any listed kind, so the comparison with a loaded action fails.
int KindOf(const std::string& name) {
  static const std::map<std::string, int> kinds = {
      {"Goto", 1},       {"URI", 2},      {"Sound", 3},      {"Movie", 4},      {"GotoA", 5},    {"Script", 6},
      {"GoTo3DView", 7}, {"RestForm", 8}, {"ResetForm", 8}, {"SubmitForm", 9}, {"GoToView", 10}};
  auto found = kinds.find(name);
  return found == kinds.end() ? 0 : found->second;
}

// Texts other than these, and none, are XYZ.
int GotoTypeOf(const std::string& text) {
  static const char* const types[] = {"Fit", "FitH", "FitV", "FitR"};
  // The number is the position plus one, so the order of the table matters: "Fit" gives 1 and
  // "FitR" gives 4, with 0 left for XYZ.
  for (int i = 0; i < 4; ++i)
    if (text == types[i]) return i + 1;
  return 0;
}

// Texts other than these, and none, are DO.
int EventOf(const std::string& text) {
  static const char* const events[] = {"PO", "CLICK", "DBCLICK", "RELEASE", "CHANGE", "ENTER", "LEAVE"};
  // Positions start at 0 and DO is 1, so the number is the position plus two: "PO" gives 2 and
  // "LEAVE", the seventh text, gives 8.
  for (int i = 0; i < 7; ++i)
    if (text == events[i]) return i + 2;
  return 1;
}

}  // namespace

TEST(ActionsCorpus, EveryActionsElementReadsWritesAndReadsBackTheSame) {
  OFDKIT_REQUIRE_CORPUS();
  const std::vector<std::string> files = ofdkit_test::CorpusFiles();
  // The expected values come from a separate XML reader, so a mistake in the library's own parsing
  // cannot confirm itself.
  const auto facts = ActionFacts(files);
  if (facts.empty()) GTEST_SKIP() << "python3 could not read the corpus";
  size_t lists = 0;
  size_t actionCount = 0;
  for (const std::string& file : files) {
    const std::string base = file.substr(file.rfind('/') + 1);
    const auto fileFacts = facts.find(base);
    for (const auto& part : XMLParts(file)) {
      DocPtr doc = Parse(part.second);
      // A part that does not parse is passed over here. If the script found actions in it, the
      // totals at the end no longer agree.
      if (!doc) continue;
      std::vector<ICA_XMLNode*> elements;
      CollectActions(doc->GetRoot(), elements);
      std::vector<ActionFact> expected;
      // Parts without actions have no entry in the facts and keep an empty list, so an action
      // loaded from such a part fails at once.
      if (fileFacts != facts.end() && fileFacts->second.count(part.first)) expected = fileFacts->second.at(part.first);
      // The facts of a part form one flat sequence, so this index runs on from one Actions element
      // to the next and is not reset for each.
      size_t next = 0;
      for (size_t n = 0; n < elements.size(); ++n) {
        SCOPED_TRACE(base + part.first + " Actions #" + std::to_string(n));
        COFD_Actions first;
        ASSERT_EQ(first.Load(nullptr, elements[n]), 1);
        for (int i = 0; i < first.GetActionCount(); ++i, ++next) {
          // Has to stop the test before the fact is indexed, in case the library reads more
          // actions than the script found.
          ASSERT_LT(next, expected.size());
          const ActionFact& fact = expected[next];
          // Catches an action counted under the wrong element, which the flat index alone could
          // not show.
          ASSERT_EQ(fact.list, (int)n);
          const COFD_Action* action = first.GetAction(i);
          EXPECT_EQ(action->GetType(), KindOf(fact.kind));
          EXPECT_EQ(action->GetEventType(), EventOf(fact.event));
          // A Goto without a Dest, such as one to a bookmark, has "-" for its page and nothing
          // further to compare.
          if (action->GetType() == OFD_ACTION_GOTO && fact.pageID != "-") {
            const auto* go = static_cast<const COFD_ActionGoto*>(action);
            EXPECT_EQ(std::to_string(go->GetPageID()), fact.pageID);
            // The file's text is converted to float before comparing, since that is the precision
            // the action holds. An absent coordinate must read as 0.
            EXPECT_EQ(go->GetLeft(), fact.left == "-" ? 0 : std::stof(fact.left));
            EXPECT_EQ(go->GetTop(), fact.top == "-" ? 0 : std::stof(fact.top));
            EXPECT_EQ(go->GetGotoType(), GotoTypeOf(fact.type));
          }
        }
        WrittenAndReadBack(first);
        ++lists;
        actionCount += (size_t)first.GetActionCount();
      }
      // The reverse of the range check inside the loop: facts left over mean that the library
      // dropped an action the script saw.
      EXPECT_EQ(next, expected.size()) << base << part.first;
    }
  }
  size_t factCount = 0;
  size_t factLists = 0;
  for (const auto& file : facts) {
    for (const auto& part : file.second) {
      factCount += part.second.size();
      // Lists are numbered from 0 in order, so the last fact's number plus one is the count for
      // the part: a last number of 25 means 26 lists. Calling back() needs a non-empty vector,
      // which holds because an entry is made only when a fact is added to it.
      factLists += (size_t)part.second.back().list + 1;
    }
  }
  // The totals cover what the loop cannot see for itself, such as a whole part missing from the
  // library's view of the zip.
  EXPECT_EQ(actionCount, factCount);
  EXPECT_EQ(lists, factLists);
}
