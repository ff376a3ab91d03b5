// Seal annotations: what a StampAnnot element gives, what the writer makes of
// it, copies, and the common operations on the seal's code.
#include <algorithm>
#include <cstdio>
#include <map>
#include <memory>
#include <string>
#include <vector>

#include <gtest/gtest.h>

#include "AnnotationFixture.h"
#include "base/core/CA_ReleasePtr.h"
#include "base/core/CA_TestHooks.h"
#include "ofdkit/annotations/COFD_AnnotationSeal.h"
#include "ofdkit/base/CCA_Context.h"
#include "ofdkit/base/CCA_XMLFactory.h"
#include "ofdkit/base/ICA_XMLDoc.h"
#include "ofdkit/base/ICA_XMLNode.h"
#include "ofdkit/content/COFD_Clips.h"
#include "ofdkit/content/COFD_ImageObject.h"
#include "ofdkit/content/COFD_MultiMedia.h"
#include "ofdkit/content/COFD_PageBlock.h"
#include "ofdkit/content/COFD_PathObject.h"
#include "ofdkit/content/OFD_BlendMode.h"
#include "ofdkit/foundation/OFD_NumberText.h"
#include "ofdkit/package/COFD_Package.h"
#include "ofdkit/security/COFD_Signature.h"
#include "ofdkit/security/COFD_Signatures.h"
#include "support/DocumentPackageFixture.h"
#include "support/TestSupport.h"

using annot_test::ElementXML;
using ofdkit_test::DocumentWith;
using ofdkit_test::LoadedOFDDocument;
using ofdkit_test::OneDocOFDXml;

namespace {

using SealPtr = CA_ReleasePtr<COFD_AnnotationSeal>;
using NodePtr = CA_ReleasePtr<ICA_XMLNode>;

// A seal read from a StampAnnot of a SignedInfo, with the given attributes
// and children, without document.
SealPtr SealOf(const std::string& attributes, const std::string& children = "", const char* sealLoc = "",
              const char* valueLoc = "") {
  // The attributes string is pasted right after the tag name, so it has to start with a space. The
  // ofd prefix is declared on the SignedInfo root, which lets the children passed in use it as
  // well.
  std::string text = "<ofd:SignedInfo xmlns:ofd=\"http://www.ofdspec.org/2016\"><ofd:StampAnnot" + attributes + ">" +
                     children + "</ofd:StampAnnot></ofd:SignedInfo>";
  // The parsed document is released when this function returns, so the seal handed back has to
  // hold whatever it needs from the element itself.
  CA_ReleasePtr<ICA_XMLDoc> doc(CCA_Context::Get()->GetXMLFactory()->ParseXMLDoc(text.data(), text.size()));
  ICA_XMLNode* element = doc && doc->GetRoot() ? doc->GetRoot()->GetElement("StampAnnot") : nullptr;
  // EXPECT is used because ASSERT macros work only in functions returning void. The null return
  // below then lets the caller's own ASSERT_TRUE stop the test.
  EXPECT_NE(element, nullptr) << text;
  if (!element) return nullptr;
  return SealPtr(COFD_AnnotationSeal::Load(nullptr, sealLoc, valueLoc, element));
}

// The IDs are copied in the order the seal gives them, so a descending range shows up as such:
// "5-3" comes out as 5, 4, 3.
std::vector<unsigned int> Pages(const COFD_Annotation* seal) {
  std::vector<unsigned int> out;
  CCA_ArrayTemplate<unsigned int> ids = seal->GetAnnoReference();
  for (int i = 0; i < ids.GetSize(); ++i) out.push_back(ids[i]);
  return out;
}

// The written element's attribute, or "-" when it is not there.
std::string Written(COFD_Annotation* seal, const char* name) {
  // A new element is made on each call, so the answer shows the seal as it stands at that moment,
  // after whatever setters have run. The "-" keeps a missing attribute apart from one with an
  // empty text.
  NodePtr element(seal->MakeAnnotationNode());
  if (!element) return "no element";
  return element->HasAttr(name) ? element->GetAttrValue(name).c_str() : "-";
}

// The text has the form of a Boundary attribute, left, top, width and height, and not the four
// corners that Corners prints further down.
std::string Box(const CCA_GRect& box) { return OFD_RectToString(box).c_str(); }

// The element's attributes as written in a tag, namespace declarations left out.
std::string Attributes(const ICA_XMLNode* element) {
  // Attributes come out in element order with a leading space, the same form SealOf takes, so
  // input and output compare as plain strings. Values are not escaped, so this suits only texts
  // without quotes or markup characters.
  std::string out;
  for (int i = 0; i < element->CountAttrs(); ++i) {
    std::string name = element->GetAttrName(i).c_str();
    if (name.compare(0, 5, "xmlns") != 0) out += " " + name + "=\"" + element->GetAttrValueAt(i).c_str() + "\"";
  }
  return out;
}

}  // namespace

// An ID has a number and a form, plain or with a leading "s". The text read is written back as
// long as it still gives both, which is why "s5" and "002" come out unpadded and unstripped.
TEST(AnnotationSeal, IDForms) {
  struct Case {
    const char* text;
    unsigned int id;
    int stringID;
    const char* written;
  };
  const Case cases[] = {
      {"s005", 5, 1, "s005"}, {"s1234", 1234, 1, "s1234"}, {"12", 12, 0, "12"}, {"s000", 0, 1, "s000"},
      {"002", 2, 0, "002"},   {"s5", 5, 1, "s5"},          {"", 0, 0, "0"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.text);
    // For the empty text the ID attribute is left out altogether. Such a seal has ID 0 in plain
    // form and is written with ID="0".
    SealPtr seal = SealOf(std::string(" Boundary=\"0 0 1 1\"") + (*c.text ? std::string(" ID=\"") + c.text + "\"" : ""));
    ASSERT_TRUE(seal);
    EXPECT_EQ(seal->GetID(), c.id);
    EXPECT_EQ(seal->IsStringID(), c.stringID);
    EXPECT_EQ(Written(seal.get(), "ID"), c.written);
  }
  // A text that no longer gives the ID or its form is made anew.
  SealPtr seal = SealOf(" ID=\"s005\"");
  ASSERT_TRUE(seal);
  // The text "s005" gives 5 and not 7, so a new one is made in the form still set: an "s" and the
  // number padded to three digits, "s007".
  seal->SetID(7);
  EXPECT_EQ(Written(seal.get(), "ID"), "s007");
  seal->SetStringID(0);
  EXPECT_EQ(Written(seal.get(), "ID"), "7");
  // The number is 5 again, as in the text first read, but the form is now plain. The result has to
  // be "5"; seeing "s005" here would mean the old text was reused on the number alone.
  seal->SetID(5);
  EXPECT_EQ(Written(seal.get(), "ID"), "5");
}

TEST(AnnotationSeal, PageReferences) {
  struct Case {
    const char* text;
    std::vector<unsigned int> pages;
    const char* written;
  };
  // A range may run downwards and keeps that direction when expanded. An empty PageRef gives no
  // pages and is not written back as an empty attribute.
  const std::vector<Case> cases = {
      {"1,3-5", {1, 3, 4, 5}, "1,3-5"}, {"5-3", {5, 4, 3}, "5-3"}, {"9", {9}, "9"}, {"", {}, "-"}};
  for (const Case& c : cases) {
    SCOPED_TRACE(c.text);
    SealPtr seal = SealOf(std::string(" ID=\"1\" PageRef=\"") + c.text + "\"");
    ASSERT_TRUE(seal);
    EXPECT_EQ(Pages(seal.get()), c.pages);
    EXPECT_EQ(Written(seal.get(), "PageRef"), c.written);
  }

  SealPtr seal = SealOf(" ID=\"1\" PageRef=\"1,3-5\"");
  ASSERT_TRUE(seal);
  // Page IDs set by the common setter make the text.
  CCA_ArrayTemplate<unsigned int> ids;
  // The two IDs replace the text "1,3-5" that was read. They are joined with a comma, giving
  // "2,9".
  ids.Add(2);
  ids.Add(9);
  seal->SetAnnoReference(ids);
  EXPECT_EQ(Written(seal.get(), "PageRef"), "2,9");
  // Setting the text updates the page IDs too, and the text itself is what gets written: "7-8"
  // stays a range and does not become "7,8".
  seal->SetPageRef("7-8");
  EXPECT_EQ(Pages(seal.get()), (std::vector<unsigned int>{7, 8}));
  EXPECT_EQ(Written(seal.get(), "PageRef"), "7-8");
  // Without page IDs there is no text to write, so the attribute disappears instead of staying
  // behind with the old "7-8".
  seal->SetAnnoReference(CCA_ArrayTemplate<unsigned int>());
  EXPECT_EQ(Written(seal.get(), "PageRef"), "-");

  // A range from a hostile part expands no further than the reader's limit.
  SealPtr wide = SealOf(" PageRef=\"1-4000000000\"");
  // The upper end 4000000000 still fits a 32-bit unsigned value, so it is the limit on the
  // expanded list that stops it. The cut applies to the IDs alone; the text is written back whole.
  ASSERT_TRUE(wide);
  EXPECT_LE(wide->GetAnnoReference().GetSize(), OFD_MAX_EXPANDED_VALUES);
  EXPECT_EQ(Written(wide.get(), "PageRef"), "1-4000000000");
}

// Boundary and Clip may stand on the StampAnnot or on a Stamp child. Boundary is written even when
// it is all zero, while a zero clip counts as no clip and gets no attribute.
TEST(AnnotationSeal, BoundaryAndClip) {
  struct Case {
    const char* name;
    std::string attributes;
    std::string children;
    unsigned int id;
    const char* boundary;
    const char* clip;
    const char* writtenClip;
  };
  // A Stamp child replaces the element's own values as a set and does not fill in from them.
  // Without an ID on the child the seal has ID 0 although the element says 4, and without a Clip
  // on the child the element's "0 0 1 1" is dropped.
  const std::vector<Case> cases = {
      {"boundary and clip", " ID=\"4\" Boundary=\"10 10 40 20\" Clip=\"0 0 20 20\"", "", 4, "10 10 40 20",
       "0 0 20 20", "0 0 20 20"},
      {"a zero clip", " ID=\"4\" Boundary=\"10 10 40 20\" Clip=\"0 0 0 0\"", "", 4, "10 10 40 20", "0 0 0 0", "-"},
      {"no clip", " ID=\"4\" Boundary=\"10 10 40 20\"", "", 4, "10 10 40 20", "0 0 0 0", "-"},
      {"Stamp child without clip", " ID=\"4\" Boundary=\"1 1 2 2\" Clip=\"0 0 1 1\"",
       "<ofd:Stamp ID=\"6\" Boundary=\"10 10 40 20\"/>", 6, "10 10 40 20", "0 0 0 0", "-"},
      {"Stamp child without ID", " ID=\"4\" Boundary=\"1 1 2 2\"", "<ofd:Stamp Boundary=\"3 3 4 4\" Clip=\"1 1 2 2\"/>",
       0, "3 3 4 4", "1 1 2 2", "1 1 2 2"},
      {"nothing", "", "", 0, "0 0 0 0", "0 0 0 0", "-"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    SealPtr seal = SealOf(c.attributes, c.children);
    ASSERT_TRUE(seal);
    EXPECT_EQ(seal->GetID(), c.id);
    EXPECT_EQ(Box(seal->GetBoundary()), c.boundary);
    EXPECT_EQ(Box(seal->GetClip()), c.clip);
    EXPECT_EQ(Written(seal.get(), "Boundary"), c.boundary);
    EXPECT_EQ(Written(seal.get(), "Clip"), c.writtenClip);
    // The Stamp child's values are written on the element itself.
    NodePtr element(seal->MakeAnnotationNode());
    ASSERT_TRUE(element);
    EXPECT_EQ(element->GetElement("Stamp"), nullptr);
  }
  // The texts as read are written while they give the values held.
  SealPtr seal = SealOf(" ID=\"1\" Boundary=\"87.00 140.00 45.00 45.00\" Clip=\"0 0 6.667 40\"");
  ASSERT_TRUE(seal);
  EXPECT_EQ(Written(seal.get(), "Boundary"), "87.00 140.00 45.00 45.00");
  EXPECT_EQ(Written(seal.get(), "Clip"), "0 0 6.667 40");
  // The rectangle is built from corners and written as position and size. Corners 1, 2, 4, 6 give
  // width 4 - 1 = 3 and height 6 - 2 = 4, hence "1 2 3 4". The text read before no longer matches
  // and is dropped.
  seal->SetBoundary(CCA_GRect(1, 2, 4, 6));
  seal->SetClip(CCA_GRect(0, 0, 2, 2));
  EXPECT_EQ(Written(seal.get(), "Boundary"), "1 2 3 4");
  EXPECT_EQ(Written(seal.get(), "Clip"), "0 0 2 2");
}

// What the reader does not take stays, and an unchanged seal is written as
// it was read.
TEST(AnnotationSeal, WrittenAsRead) {
  // The order of the attributes is part of the check, because Attributes lists them as the element
  // holds them. PageRef ahead of ID therefore has to come out that way again, with Extra still
  // last.
  const std::string attributes =
      " PageRef=\"1,3-5\" ID=\"s002\" Boundary=\"202 40 40 40\" Clip=\"0 0 8 40\" Extra=\"kept\"";
  const std::string children = "<ofd:Note>text</ofd:Note>";
  SealPtr seal = SealOf(attributes, children);
  ASSERT_TRUE(seal);
  NodePtr element(seal->MakeAnnotationNode());
  ASSERT_TRUE(element);
  EXPECT_EQ(element->GetPrefix(), "ofd");
  EXPECT_EQ(element->GetTag(), "StampAnnot");
  EXPECT_EQ(Attributes(element.get()), attributes);
  ASSERT_EQ(element->CountChildren(), 1);
  EXPECT_EQ(element->GetElement("Note")->GetText(), "text");
}

TEST(AnnotationSeal, ClonesAndCopies) {
  SealPtr source = SealOf(" PageRef=\"1,3-5\" ID=\"s005\" Boundary=\"202 40 40 40\" Clip=\"0 0 8 40\"");
  ASSERT_TRUE(source);
  source->SetParameter("name", "value");
  // The temporary pointer keeps the element until the whole statement is done and then releases
  // it; by then its XML has been copied into the string.
  const std::string written = ElementXML(NodePtr(source->MakeAnnotationNode()).get());

  // A clone is written with its source's attributes, through either class.
  SealPtr clone(source->Clone());
  ASSERT_TRUE(clone);
  EXPECT_EQ(clone->GetID(), 5u);
  EXPECT_EQ(clone->IsStringID(), 1);
  EXPECT_EQ(clone->GetParameter("name"), "value");
  EXPECT_EQ(ElementXML(NodePtr(clone->MakeAnnotationNode()).get()), written);
  // Cloning through a pointer to the common class still has to give a seal. The type code alone
  // would not show that, so the written element is compared too.
  const COFD_Annotation* common = source.get();
  CA_ReleasePtr<COFD_Annotation> commonClone(common->Clone());
  ASSERT_TRUE(commonClone);
  EXPECT_EQ(commonClone->GetType(), OFD_ANNOTTYPE_SEAL);
  EXPECT_EQ(ElementXML(NodePtr(commonClone->MakeAnnotationNode()).get()), written);

  // A copy takes the placement and page IDs but keeps its own ID.
  SealPtr target = SealOf(" ID=\"9\" Boundary=\"1 1 1 1\"");
  ASSERT_TRUE(target);
  // The target starts with another boundary, no clip and no page text. All three are taken over
  // with their texts, while ID 9 stays, so the two seals remain distinct.
  target->Copy(*source);
  EXPECT_EQ(target->GetID(), 9u);
  EXPECT_EQ(Box(target->GetClip()), "0 0 8 40");
  EXPECT_EQ(Written(target.get(), "PageRef"), "1,3-5");
  EXPECT_EQ(Written(target.get(), "Boundary"), "202 40 40 40");
  // Through the common class too.
  SealPtr other = SealOf(" ID=\"9\"");
  ASSERT_TRUE(other);
  static_cast<COFD_Annotation*>(other.get())->Copy(*source);
  EXPECT_EQ(Box(other->GetClip()), "0 0 8 40");

  // A runtime seal and a persistent one do not copy each other.
  SealPtr runtime(COFD_AnnotationSeal::Create(nullptr, 1));
  // The second argument makes this a runtime seal. The source was loaded as a persistent one, so
  // Copy has to leave the clip at zero instead of taking "0 0 8 40".
  ASSERT_TRUE(runtime);
  runtime->Copy(*source);
  EXPECT_EQ(Box(runtime->GetClip()), "0 0 0 0");
  EXPECT_EQ(runtime->IsRuntime(), 1);
}

// Memory running out while a seal is read or written gives null, never a
// seal or an element holding part of what was there.
TEST(AnnotationSeal, ReadingAndWritingWithoutMemory) {
  // The element mixes what the reader takes with an unknown attribute and an unknown child, and
  // adds a Stamp child that overrides the placement. A failure can thus strike while any of these
  // parts is being kept.
  const std::string text =
      "<ofd:SignedInfo xmlns:ofd=\"http://www.ofdspec.org/2016\"><ofd:StampAnnot PageRef=\"1,3-5\" ID=\"s002\" "
      "Boundary=\"202 40 40 40\" Clip=\"0 0 8 40\" Extra=\"kept\"><ofd:Note>text</ofd:Note>"
      "<ofd:Stamp ID=\"s003\" Boundary=\"1 2 3 4\" Clip=\"0 0 1 1\"/></ofd:StampAnnot></ofd:SignedInfo>";
  CA_ReleasePtr<ICA_XMLDoc> doc(CCA_Context::Get()->GetXMLFactory()->ParseXMLDoc(text.data(), text.size()));
  ASSERT_TRUE(doc && doc->GetRoot());
  ICA_XMLNode* element = doc->GetRoot()->GetElement("StampAnnot");
  ASSERT_NE(element, nullptr);
  // This seal is loaded with memory to spare. Its written form is the measure for both loops
  // below.
  SealPtr whole(COFD_AnnotationSeal::Load(nullptr, "", "", element));
  ASSERT_TRUE(whole);
  const std::string expected = ElementXML(NodePtr(whole->MakeAnnotationNode()).get());
  // This guards the measure itself: an empty or cut-off expected text would make the comparisons
  // below worthless.
  ASSERT_NE(expected.find("PageRef=\"1,3-5\""), std::string::npos);

  bool sawFailure = false;
  // The budget grows by one per round, so the failure moves through the load. Null is accepted on
  // the way; the first seal that does come back has to be written exactly as expected, which rules
  // out one with a part quietly missing.
  for (long budget = 0;; ++budget) {
    // The loop has no end condition of its own, so this bound fails the test if loading does not
    // succeed at some budget below 1000.
    ASSERT_LT(budget, 1000);
    SealPtr seal;
    {
      // The inner block ends the failure mode before the result is looked at. Writing the seal and
      // comparing the strings need memory themselves.
      CA_ScopedAllocationFailure failing(budget);
      seal.reset(COFD_AnnotationSeal::Load(nullptr, "", "", element));
    }
    if (!seal) {
      sawFailure = true;
      continue;
    }
    EXPECT_EQ(ElementXML(NodePtr(seal->MakeAnnotationNode()).get()), expected) << budget;
    break;
  }
  // At least one round has to have failed, or the injected failure had no effect and the loop
  // proved nothing.
  EXPECT_TRUE(sawFailure);

  sawFailure = false;
  for (long budget = 0;; ++budget) {
    ASSERT_LT(budget, 1000);
    NodePtr written;
    {
      CA_ScopedAllocationFailure failing(budget);
      // The same seal is written in each round, so a write that fails half way must also leave it
      // intact: a later round still has to give the full element.
      written.reset(whole->MakeAnnotationNode());
    }
    if (!written) {
      sawFailure = true;
      continue;
    }
    EXPECT_EQ(ElementXML(written.get()), expected) << budget;
    break;
  }
  EXPECT_TRUE(sawFailure);
}

TEST(AnnotationSeal, CommonOperationsTakeTheSealCode) {
  // A seal can be created without a document and then has ID 0. That differs from a link
  // annotation, whose Create gives null when there is no document.
  SealPtr seal(COFD_AnnotationSeal::Create(nullptr));
  ASSERT_TRUE(seal);
  EXPECT_EQ(seal->GetType(), OFD_ANNOTTYPE_SEAL);
  EXPECT_EQ(seal->GetID(), 0u);
  EXPECT_EQ(seal->IsStringID(), 0);
  COFD_Annotation* common = seal.get();
  EXPECT_EQ(common->SetType(OFD_ANNOTTYPE_SEAL), 1);
  // A seal refuses other type codes with 0 and keeps its own. Accepting its own code again counts
  // as success.
  EXPECT_EQ(common->SetType(OFD_ANNOTTYPE_LINK), 0);
  EXPECT_EQ(seal->GetType(), OFD_ANNOTTYPE_SEAL);
  NodePtr element(common->MakeAnnotationNode());
  ASSERT_TRUE(element);
  EXPECT_EQ(element->GetTag(), "StampAnnot");
  EXPECT_EQ(element->GetAttrValue("ID"), "0");
  EXPECT_EQ(element->GetAttrValue("Boundary"), "0 0 0 0");
  EXPECT_FALSE(element->HasAttr("PageRef"));
  EXPECT_FALSE(element->HasAttr("Clip"));
  EXPECT_FALSE(element->HasAttr("Type"));
  // Released through the common class, as a signature does.
  common->Release();
  // The seal is already gone through the common pointer. The owning pointer has to let go of it
  // here, or its destructor would release it a second time.
  seal.release();
}

namespace {

// These are true corners, left, top, right and bottom, unlike the text of Box. With %g a float
// such as 0.2f prints as 0.2, so results can be compared with short literals.
std::string Corners(const CCA_GRect& box) {
  char text[96];
  std::snprintf(text, sizeof text, "%g %g %g %g", box.left, box.top, box.right, box.bottom);
  return text;
}

std::string Matrix(const CCA_Matrix& m) {
  char text[128];
  std::snprintf(text, sizeof text, "%g %g %g %g %g %g", m.a, m.b, m.c, m.d, m.e, m.f);
  return text;
}

// The image a seal shows: its block's one object, null otherwise.
const COFD_ImageObject* ImageOf(const COFD_Annotation* seal) {
  // The object's type code is checked before the cast, so another kind of object gives null and
  // not a wrongly typed pointer. The pointer is borrowed from the seal's block, and no caller
  // releases it.
  const COFD_PageBlock* block = seal->GetAppearance();
  if (!block || block->GetPageObjectCount() != 1) return nullptr;
  const COFD_PageObject* object = block->GetPageObject(0);
  return object && object->GetType() == OFD_PAGEOBJECT_IMAGE ? static_cast<const COFD_ImageObject*>(object) : nullptr;
}

}  // namespace

// A seal shows its signature's seal file over its box: one image whose unit
// square maps onto the box, clipped to the Clip box when a Clip text is there.
TEST(AnnotationSeal, AppearanceShowsTheSealFile) {
  struct Case {
    const char* name;
    std::string attributes;
    std::string children;
    // The image's box starts at 0 0 whatever the seal's position, because only the size is carried
    // over: "10 10 40 20" gives "0 0 40 20". The matrix then scales the unit square by that width
    // and height.
    const char* imageBoundary;
    const char* ctm;
    // Corners of the clip path's boundary and of its rectangle; null for an
    // unclipped image.
    const char* clipBoundary;
    const char* clipRect;
  };
  // Clip paths are given as fractions of the box. For box 50 by 40 and clip "10 20 30 10" the
  // edges are 10/50 = 0.2, 20/40 = 0.5, 40/50 = 0.8 and 30/40 = 0.75. The path's rectangle is
  // relative to that boundary, so it runs from 0 0 to 0.6 0.25. A box without width or height
  // allows no such division and gets no clip.
  const std::vector<Case> cases = {
      {"boundary and clip", " Boundary=\"10 10 40 20\" Clip=\"0 0 20 20\"", "", "0 0 40 20", "40 0 0 20 0 0",
       "0 0 0.5 1", "0 0 0.5 1"},
      {"a clip off the corner", " Boundary=\"0 0 50 40\" Clip=\"10 20 30 10\"", "", "0 0 50 40", "50 0 0 40 0 0",
       "0.2 0.5 0.8 0.75", "0 0 0.6 0.25"},
      {"no clip", " Boundary=\"10 10 40 20\"", "", "0 0 40 20", "40 0 0 20 0 0", nullptr, nullptr},
      {"Stamp child without clip", " Boundary=\"1 1 2 2\" Clip=\"0 0 1 1\"",
       "<ofd:Stamp ID=\"6\" Boundary=\"10 10 40 20\"/>", "0 0 40 20", "40 0 0 20 0 0", nullptr, nullptr},
      {"no width", " Boundary=\"10 10 0 20\" Clip=\"0 0 20 20\"", "", "0 0 0 20", "0 0 0 20 0 0", nullptr, nullptr},
      {"no height", " Boundary=\"10 10 40 0\" Clip=\"0 0 20 20\"", "", "0 0 40 0", "40 0 0 0 0 0", nullptr, nullptr},
  };
  const char kSealLoc[] = "/Doc_0/Signs/Sign_0/Seal.esl";
  const char kValueLoc[] = "/Doc_0/Signs/Sign_0/SignedValue.dat";
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    SealPtr seal = SealOf(c.attributes, c.children, kSealLoc, kValueLoc);
    ASSERT_TRUE(seal);
    const COFD_ImageObject* image = ImageOf(seal.get());
    ASSERT_NE(image, nullptr);
    EXPECT_EQ(Corners(image->GetBoundary()), c.imageBoundary);
    EXPECT_EQ(Matrix(image->GetCTM()), c.ctm);
    // Darken keeps the darker of two colours, so page content stays visible through the light
    // parts of a seal.
    EXPECT_EQ(image->GetBlendMode(), CA_BLENDMODE_DARKEN);
    const COFD_MultiMedia* media = image->GetMultiMedia();
    ASSERT_NE(media, nullptr);
    EXPECT_EQ(media->GetMMType(), OFD_MULTIMEDIA_IMAGE);
    EXPECT_EQ(media->GetFormat(), "esl");
    EXPECT_EQ(media->GetMediaFile(), kSealLoc);
    EXPECT_EQ(media->GetSignedVMediaFile(), kValueLoc);
    const COFD_Clips* clips = image->GetClips();
    if (!c.clipBoundary) {
      EXPECT_EQ(clips, nullptr);
      continue;
    }
    ASSERT_NE(clips, nullptr);
    ASSERT_EQ(clips->GetClipCount(), 1);
    ASSERT_EQ(clips->GetClip(0)->GetAreaCount(), 1);
    const COFD_PathObject* path = clips->GetClip(0)->GetArea(0)->GetPath();
    ASSERT_NE(path, nullptr);
    EXPECT_EQ(path->IsFill(), 1);
    EXPECT_EQ(path->IsStroke(), 0);
    EXPECT_EQ(path->GetRule(), OFD_PATHFILLRULE_EVENODD);
    EXPECT_EQ(Corners(path->GetBoundary()), c.clipBoundary);
    CCA_GRect rect;
    // IsRect fills the rectangle it is given, so its result has to be asserted before the corners
    // are read.
    ASSERT_TRUE(path->GetPath().IsRect(&rect));
    EXPECT_EQ(Corners(rect), c.clipRect);
  }
  // Seals without seal file show an image without media file; a clone shows
  // media of its own.
  SealPtr bare = SealOf(" Boundary=\"10 10 40 20\"");
  ASSERT_TRUE(bare);
  ASSERT_NE(ImageOf(bare.get()), nullptr);
  EXPECT_EQ(ImageOf(bare.get())->GetMultiMedia()->GetMediaFile(), "");
  SealPtr seal = SealOf(" Boundary=\"10 10 40 20\" Clip=\"0 0 20 20\"", "", kSealLoc, kValueLoc);
  ASSERT_TRUE(seal);
  SealPtr clone(seal->Clone());
  ASSERT_TRUE(clone);
  const COFD_ImageObject* copied = ImageOf(clone.get());
  ASSERT_NE(copied, nullptr);
  // Both seals are alive here, so different addresses mean two separate media objects and not one
  // address used twice.
  EXPECT_NE(copied->GetMultiMedia(), ImageOf(seal.get())->GetMultiMedia());
  EXPECT_EQ(copied->GetMultiMedia()->GetMediaFile(), kSealLoc);
  EXPECT_NE(copied->GetClips(), nullptr);
}

TEST(AnnotationSeal, CreateGivesTheDocumentASignatureList) {
  LoadedOFDDocument doc({{"OFD.xml", OneDocOFDXml()},
                         {"Doc_0/Document.xml",
                          DocumentWith("<ofd:Pages><ofd:Page ID=\"3\" BaseLoc=\"Pages/Page_0/Content.xml\"/></ofd:Pages>")}});
  ASSERT_EQ(doc.result, 0);
  // The package holds no signature part, so the list found after Create can only have come from
  // that call.
  ASSERT_EQ(doc->GetSignatures(), nullptr);
  SealPtr seal(COFD_AnnotationSeal::Create(doc.get()));
  ASSERT_TRUE(seal);
  ASSERT_NE(doc->GetSignatures(), nullptr);
  EXPECT_EQ(doc->GetSignatures()->CountSignatures(), 0);
  // The first list is remembered because a second Create has to reuse it. Building another would
  // replace the list that code may already point to.
  COFD_Signatures* list = doc->GetSignatures();
  SealPtr second(COFD_AnnotationSeal::Create(doc.get()));
  EXPECT_EQ(doc->GetSignatures(), list);
}

namespace {

// One StampAnnot as seal_facts.py reads it.
struct SealFact {
  std::string signature;
  int index = 0;
  unsigned int id = 0;
  int stringID = 0;
  std::string pages;
  // Box and clip hold corners, left, top, right and bottom, as ExpectBox compares them.
  double box[4] = {0, 0, 0, 0};
  double clip[4] = {0, 0, 0, 0};
  bool clipText = false;
  std::string sealLoc;
  std::string valueLoc;
};

// Empty fields are kept: "a", two tabs and "b" give three fields. Dropping them would shift later
// fields and break the count of 17 that SealFacts relies on when, say, the page list is empty.
std::vector<std::string> Fields(const std::string& line) {
  std::vector<std::string> fields;
  size_t start = 0;
  for (size_t tab; (tab = line.find('\t', start)) != std::string::npos; start = tab + 1)
    fields.push_back(line.substr(start, tab - start));
  fields.push_back(line.substr(start));
  return fields;
}

std::map<std::string, std::vector<SealFact>> SealFacts(const std::vector<std::string>& files) {
  std::map<std::string, std::vector<SealFact>> facts;
  // The pointer stays good while further files are added, since inserting into a std::map does not
  // move its existing entries.
  std::vector<SealFact>* file = nullptr;
  for (const std::string& line : ofdkit_test::FactLines("seal_facts.py", files)) {
    std::vector<std::string> f = Fields(line);
    // A FILE line makes an entry even if no SEAL line follows. An empty map therefore means that
    // the script gave no usable output at all, which the corpus test reports as a failure.
    if (f.size() == 2 && f[0] == "FILE") file = &facts[f[1]];
    // A stamp line has 17 fields: the tag, five for signature, index, ID, form and pages, four for
    // the box, four for the clip, then the clip flag and two locations. Lines of another shape, or
    // ahead of the first FILE line, are skipped.
    if (f.size() != 17 || f[0] != "SEAL" || !file) continue;
    SealFact fact;
    fact.signature = f[1];
    fact.index = std::stoi(f[2]);
    fact.id = unsigned(std::stoul(f[3]));
    fact.stringID = std::stoi(f[4]);
    fact.pages = f[5];
    for (int i = 0; i < 4; ++i) {
      fact.box[i] = std::stod(f[6 + i]);
      fact.clip[i] = std::stod(f[10 + i]);
    }
    fact.clipText = f[14] == "1";
    fact.sealLoc = f[15];
    fact.valueLoc = f[16];
    file->push_back(fact);
  }
  return facts;
}

// Pages are compared expanded, so "1,3-5" becomes "1,3,4,5" and the way the range was written does
// not matter.
std::string PageList(const COFD_Annotation* seal) {
  std::string out;
  for (unsigned int id : Pages(seal)) out += (out.empty() ? "" : ",") + std::to_string(id);
  return out;
}

// Taking the array by reference to its full size makes the compiler refuse one that does not have
// four values. The tolerance allows for rounding between the two readings.
void ExpectBox(const CCA_GRect& box, const double (&want)[4]) {
  EXPECT_NEAR(box.left, want[0], 1e-3);
  EXPECT_NEAR(box.top, want[1], 1e-3);
  EXPECT_NEAR(box.right, want[2], 1e-3);
  EXPECT_NEAR(box.bottom, want[3], 1e-3);
}

void ExpectFact(const COFD_AnnotationSeal* seal, const SealFact& fact) {
  EXPECT_EQ(seal->GetID(), fact.id);
  EXPECT_EQ(seal->IsStringID(), fact.stringID);
  EXPECT_EQ(PageList(seal), fact.pages);
  ExpectBox(seal->GetBoundary(), fact.box);
  ExpectBox(seal->GetClip(), fact.clip);
}

}  // namespace

// Every stamp of the signed files becomes a seal holding what an independent
// reading of its Signature.xml gives, and the element written for it reads
// back to the same values.
TEST(AnnotationSealCorpus, StampsEqualAnIndependentReading) {
  OFDKIT_REQUIRE_CORPUS();
  std::vector<std::string> files = ofdkit_test::CorpusFiles();
  std::map<std::string, std::vector<SealFact>> facts = SealFacts(files);
  if (facts.empty()) FAIL() << "tests/data/seal_facts.py could not be run";
  // Stamps per file, by bare name. A corpus file not listed here must have none, so adding a
  // stamped file means adding its count here and to the total at the end.
  const std::map<std::string, size_t> stamped = {{"c006.ofd", 5}, {"c010.ofd", 6}, {"c021.ofd", 2}, {"c041.ofd", 1},
                                                 {"c050.ofd", 1}, {"c077.ofd", 6}, {"c078.ofd", 1}};
  size_t seals = 0;
  for (const std::string& file : files) {
    std::string name = file.substr(file.rfind('/') + 1);
    SCOPED_TRACE(name);
    // Facts are keyed by the full path. Looking up a file the script did not report gives an empty
    // list, which then fails the count below if stamps were expected.
    const std::vector<SealFact>& fileFacts = facts[file];
    auto want = stamped.find(name);
    EXPECT_EQ(fileFacts.size(), want == stamped.end() ? 0u : want->second);
    if (fileFacts.empty()) continue;
    COFD_Package package;
    ASSERT_EQ(package.LoadFromFile(file.c_str(), "", 0), 0);
    // Declared after the package, the document is destroyed before it.
    std::unique_ptr<COFD_Document> document(package.LoadDocument(0, -1));
    ASSERT_NE(document, nullptr);
    COFD_Signatures* list = document->GetSignatures();
    ASSERT_NE(list, nullptr);
    size_t matched = 0;
    for (int s = 0; s < list->CountSignatures(); ++s) {
      COFD_Signature* signature = list->GetSignature(s);
      ASSERT_NE(signature, nullptr);
      for (int i = 0; i < signature->GetStampAnnotCount(); ++i) {
        SCOPED_TRACE(std::string(signature->GetBaseLoc().c_str()) + " " + std::to_string(i));
        COFD_AnnotationSeal* seal = signature->GetStampAnnot(i);
        ASSERT_NE(seal, nullptr);
        // Facts are matched by the signature's location and the stamp's index within it, so the
        // order of the script's lines does not matter.
        auto fact = std::find_if(fileFacts.begin(), fileFacts.end(), [&](const SealFact& f) {
          return f.signature == signature->GetBaseLoc().c_str() && f.index == i;
        });
        ASSERT_NE(fact, fileFacts.end());
        ++matched;
        ExpectFact(seal, *fact);
        const COFD_ImageObject* image = ImageOf(seal);
        ASSERT_NE(image, nullptr);
        EXPECT_EQ(image->GetMultiMedia()->GetMediaFile(), fact->sealLoc.c_str());
        EXPECT_EQ(image->GetClips() != nullptr, fact->clipText);
        NodePtr element(seal->MakeAnnotationNode());
        ASSERT_TRUE(element);
        // The element just written is loaded with the same two locations and compared with the
        // same fact, so an error in writing cannot hide behind a correct first reading.
        SealPtr again(COFD_AnnotationSeal::Load(document.get(), fact->sealLoc.c_str(), fact->valueLoc.c_str(),
                                                element.get()));
        ASSERT_TRUE(again);
        ExpectFact(again.get(), *fact);
      }
    }
    // The search above catches a seal without a fact; this count catches a fact for which no seal
    // was loaded.
    EXPECT_EQ(matched, fileFacts.size());
    seals += matched;
  }
  // The sum of the table: 5 + 6 + 2 + 1 + 1 + 6 + 1 = 22. It also fails when one of those files is
  // absent from the corpus.
  EXPECT_EQ(seals, 22u);
}
