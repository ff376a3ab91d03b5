// Action lists: reading the Actions element, writing it back through the
// content writer, list editing, modified state and cloning.
#include <gtest/gtest.h>

#include <algorithm>
#include <string>
#include <vector>

#include "base/XMLTestSupport.h"
#include "base/core/CA_TestHooks.h"
#include "ofdkit/base/CCA_Context.h"
#include "ofdkit/base/CCA_XMLFactory.h"
#include "ofdkit/content/COFD_Actions.h"
#include "ofdkit/content/COFD_ContentSerialize.h"
#include "ofdkit/package/COFD_Package.h"
#include "support/PackageFixture.h"
#include "support/TestSupport.h"

using xml_test::Body;
using xml_test::DocPtr;
using xml_test::Parse;

namespace {

const std::string kNs = "xmlns:ofd=\"http://www.ofdspec.org/2016\"";

DocPtr ParseActions(const std::string& children) {
  return Parse("<ofd:Actions " + kNs + ">" + children + "</ofd:Actions>");
}

// The list written into a fresh Actions root, serialised without the
// declaration.
std::string Written(COFD_Actions& actions) {
  CCA_XMLFactory* factory = CCA_Context::Get()->GetXMLFactory();
  DocPtr doc(factory->CreateXMLDoc());
  doc->SetRoot(factory->CreateXMLNode("Actions", "http://www.ofdspec.org/2016", "ofd"));
  COFD_ContentSerialize writer;
  writer.WriteActionsInfoToNode(&actions, doc->GetRoot());
  std::string body = Body(doc.get());
  const std::string open = "<ofd:Actions " + kNs + ">";
  size_t start = body.find(open);
  size_t end = body.rfind("</ofd:Actions>");
  if (start == std::string::npos || end == std::string::npos) return body;
  return body.substr(start + open.size(), end - start - open.size());
}

std::vector<int> TypesOf(COFD_Actions& actions) {
  std::vector<int> types;
  for (int i = 0; i < actions.GetActionCount(); ++i) types.push_back(actions.GetAction(i)->GetType());
  return types;
}

}  // namespace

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
  auto* go = static_cast<COFD_ActionGoto*>(actions.GetAction(0));
  EXPECT_EQ(go->GetPageID(), 5u);
  EXPECT_EQ(go->GetEventType(), OFD_ACTIONEVENT_CLICK);
  EXPECT_EQ(actions.IsModified(), 0);
  EXPECT_EQ(actions.GetAction(4), nullptr);
  EXPECT_EQ(actions.GetAction(-1), nullptr);
}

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
    DocPtr doc = ParseActions(std::string("<ofd:Action") + c.attribute + "><ofd:SubmitForm/></ofd:Action>");
    COFD_Actions actions;
    actions.Load(nullptr, doc->GetRoot());
    ASSERT_EQ(actions.GetActionCount(), 1) << c.attribute;
    EXPECT_EQ(actions.GetAction(0)->GetEventType(), c.expected) << c.attribute;
  }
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
  ASSERT_EQ(actions.GetActionCount(), 11);

  auto* go = static_cast<COFD_ActionGoto*>(actions.GetAction(0));
  EXPECT_EQ(go->GetGotoType(), OFD_ACTIONGOTO_FITR);
  EXPECT_FLOAT_EQ(go->GetLeft(), 1.5f);
  EXPECT_FLOAT_EQ(go->GetTop(), 2);
  EXPECT_FLOAT_EQ(go->GetRight(), 3);
  EXPECT_FLOAT_EQ(go->GetBottom(), 4);
  EXPECT_FLOAT_EQ(go->GetZoom(), 2.5f);
  EXPECT_EQ(go->GetPageNum(), 7);
  EXPECT_EQ(go->GetPageID(), 4294967295u);
  EXPECT_EQ(go->GetBookmarkName(), "\xE7\x9B\xAE\xE5\xBD\x95");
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
  actions.Load(nullptr, doc->GetRoot());
  EXPECT_EQ(TypesOf(actions),
            (std::vector<int>{OFD_ACTION_URI, OFD_ACTION_SUBMITFORM, OFD_ACTION_URI, OFD_ACTION_SUBMITFORM}));
  EXPECT_EQ(actions.Load(nullptr, nullptr), 0);
}

TEST(ActionsRead, RunningOutOfMemoryKeepsThoseReadBefore) {
  DocPtr doc = ParseActions(
      "<ofd:Action><ofd:URI URI=\"a\"/></ofd:Action><ofd:Action><ofd:Script>x</ofd:Script></ofd:Action>"
      "<ofd:Action><ofd:Goto><ofd:Bookmark Name=\"b\"/></ofd:Goto></ofd:Action>");
  const std::vector<int> all{OFD_ACTION_URI, OFD_ACTION_SCRIPT, OFD_ACTION_GOTO};
  bool sawShortList = false;
  for (long budget = 0; budget < 200; ++budget) {
    COFD_Actions actions;
    int result;
    {
      CA_ScopedAllocationFailure failing(budget);
      result = actions.Load(nullptr, doc->GetRoot());
    }
    std::vector<int> types = TypesOf(actions);
    ASSERT_LE(types.size(), all.size());
    EXPECT_TRUE(std::equal(types.begin(), types.end(), all.begin())) << budget;
    if (result == 1) {
      EXPECT_EQ(types, all);
      break;
    }
    sawShortList = true;
  }
  EXPECT_TRUE(sawShortList);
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
  odd->SetGotoType(OFD_ActionGotoType(9));
  odd->SetEventType(OFD_ActionEventType(0));
  actions.AddAction(odd);
  auto* movie = new COFD_ActionMovie;
  movie->SetOperator(OFD_ActionMovieOperator(7));
  actions.AddAction(movie);
  // A new GotoA writes its NewWindow default.
  actions.AddAction(new COFD_ActionGotoA);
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
  EXPECT_FALSE(actions.GetAction(0)->GetRegion().IsEmpty());
  EXPECT_EQ(Written(actions), "<ofd:Action Event=\"DO\"><ofd:SubmitForm/></ofd:Action>");
}

TEST(ActionsWrite, NothingForNullArguments) {
  COFD_ContentSerialize writer;
  writer.WriteActionsInfoToNode(nullptr, nullptr);
  COFD_Actions actions;
  actions.AddAction(new COFD_ActionSubmitForm);
  writer.WriteActionsInfoToNode(&actions, nullptr);
  EXPECT_EQ(Written(actions), "<ofd:Action Event=\"DO\"><ofd:SubmitForm/></ofd:Action>");
}

TEST(ActionsList, AddInsertRemove) {
  COFD_Actions actions;
  EXPECT_EQ(actions.AddAction(new COFD_ActionURI), 1);
  EXPECT_EQ(actions.InsertAction(0, new COFD_ActionSound), 1);
  EXPECT_EQ(actions.InsertAction(-1, new COFD_ActionMovie), 1);
  EXPECT_EQ(actions.InsertAction(3, new COFD_ActionScript), 1);
  // Out of range: the action is taken over and released (the sanitizer
  // reports a leak otherwise).
  EXPECT_EQ(actions.InsertAction(5, new COFD_ActionGotoA), 0);
  EXPECT_EQ(actions.InsertAction(-2, new COFD_ActionGotoA), 0);
  EXPECT_EQ(actions.AddAction(nullptr), 0);
  EXPECT_EQ(TypesOf(actions),
            (std::vector<int>{OFD_ACTION_SOUND, OFD_ACTION_URI, OFD_ACTION_MOVIE, OFD_ACTION_SCRIPT}));
  actions.RemoveAction(1);
  actions.RemoveAction(4);
  actions.RemoveAction(-1);
  EXPECT_EQ(TypesOf(actions), (std::vector<int>{OFD_ACTION_SOUND, OFD_ACTION_MOVIE, OFD_ACTION_SCRIPT}));
  EXPECT_EQ(actions.IsModified(), 1);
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
  actions.GetAction(1)->SetRegion(region);
  EXPECT_EQ(actions.IsModified(), 1);
  actions.SetModified(0);
  EXPECT_EQ(actions.GetAction(1)->IsModified(), 0);
  EXPECT_EQ(actions.IsModified(), 0);
  actions.GetAction(0)->SetEventType(OFD_ACTIONEVENT_PO);
  EXPECT_EQ(actions.IsModified(), 1);
  // The list stays marked once an action marked it.
  actions.GetAction(0)->SetModified(0);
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
  static_cast<COFD_ActionURI*>(actions.GetAction(1))->SetURIType(L"web");
  actions.GetAction(2)->SetEventType(OFD_ACTIONEVENT_LEAVE);
  std::string before = Written(actions);

  COFD_Actions* copy = actions.Clone();
  ASSERT_NE(copy, nullptr);
  ASSERT_EQ(TypesOf(*copy), TypesOf(actions));
  for (int i = 0; i < copy->GetActionCount(); ++i) {
    EXPECT_NE(copy->GetAction(i), actions.GetAction(i));
    EXPECT_EQ(copy->GetAction(i)->IsModified(), 0);
  }
  EXPECT_EQ(copy->IsModified(), 0);
  EXPECT_EQ(Written(*copy), before);
  EXPECT_EQ(static_cast<COFD_ActionURI*>(copy->GetAction(1))->GetURIType(), L"web");
  // Changing the copy leaves the original alone.
  static_cast<COFD_ActionGoto*>(copy->GetAction(0))->SetBookmarkName("other");
  copy->GetAction(0)->GetRegion().Clear();
  EXPECT_EQ(Written(actions), before);
  delete copy;
}

TEST(ActionsList, CloneOfEveryKindKeepsItsType) {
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
    copy->Release();
    action->Release();
    ++expected;
  }
}

namespace {

// Every Actions element under the node, in document order.
void CollectActions(ICA_XMLNode* node, std::vector<ICA_XMLNode*>& found) {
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
  ASSERT_EQ(package.LoadFromFile(path.c_str(), "", 0), 0);
  // Counted in the files: one Goto action per Actions element, 26 and 27 of them.
  const struct {
    const char* part;
    size_t lists;
  } parts[] = {{"/Doc_0/Pages/Page_1/Annotation.xml", 26}, {"/Doc_0/Pages/Page_2/Annotation.xml", 27}};
  for (const auto& p : parts) {
    std::string raw = ofdkit_test::ReadAndRelease(package.LoadRawStream(nullptr, p.part, 1));
    DocPtr doc = Parse(raw);
    ASSERT_TRUE(doc) << p.part;
    std::vector<ICA_XMLNode*> elements;
    CollectActions(doc->GetRoot(), elements);
    ASSERT_EQ(elements.size(), p.lists) << p.part;
    // The files write their actions in the writer's own form, so the texts
    // between the Actions tags must come back as they are.
    size_t at = 0;
    for (ICA_XMLNode* element : elements) {
      size_t open = raw.find("<ofd:Actions>", at);
      size_t close = raw.find("</ofd:Actions>", open);
      ASSERT_NE(close, std::string::npos);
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
