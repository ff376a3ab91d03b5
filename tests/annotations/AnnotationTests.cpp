// The annotation object: the Annot element as read and as written, the kind
// classes, copies, the marking rule and the parameters.
#include <functional>
#include <string>
#include <typeindex>
#include <vector>

#include <gtest/gtest.h>

#include "AnnotationFixture.h"
#include "base/core/CA_ReleasePtr.h"
#include "content/OFD_PageObjectTree.h"
#include "ofdkit/annotations/COFD_Annotation.h"
#include "ofdkit/annotations/COFD_AnnotationPage.h"
#include "ofdkit/content/COFD_PageBlock.h"
#include "ofdkit/document/COFD_Document.h"

using annot_test::Describe;
using annot_test::ElementXML;
using annot_test::LoadedAnnotations;

namespace {

// Print and NoRotate are left out on purpose of the checks on defaults, and the boundary stands on
// the Appearance alone. The second parameter has a name and value outside ASCII, so text encoding
// is covered on both the read and the write path.
const char kLinkAnnot[] =
    "<ofd:Annot Type=\"Link\" ID=\"12\" Creator=\"Tester\" LastModDate=\"2024-05-06\" Visible=\"false\" "
    "NoZoom=\"true\" ReadOnly=\"false\" Subtype=\"x\"><ofd:Remark>Look here</ofd:Remark>"
    "<ofd:Parameters><ofd:Parameter Name=\"Colour\">red</ofd:Parameter>"
    "<ofd:Parameter Name=\"作者\">张三</ofd:Parameter></ofd:Parameters>"
    "<ofd:AnnoReference ObjectRef=\"5\"/><ofd:AnnoReference ObjectRef=\"7\"/><ofd:AnnoReference ObjectRef=\"9\"/>"
    "<ofd:Appearance Boundary=\"10 20 30 40\"><ofd:PathObject ID=\"13\" Boundary=\"0 0 30 40\">"
    "<ofd:AbbreviatedData>M 0 0 L 30 40</ofd:AbbreviatedData></ofd:PathObject></ofd:Appearance></ofd:Annot>";

// Tags come without their prefix, in element order and with repeats, so both the order of the
// children and the number of references can be compared at once.
std::vector<std::string> ChildTags(ICA_XMLNode* element) {
  std::vector<std::string> tags;
  for (int i = 0; i < element->CountChildren(); ++i) tags.push_back(element->GetChild(i)->GetTag().c_str());
  return tags;
}

// Attribute order is kept, so a comparison with this list fails on a moved attribute as well as on
// a missing or an added one.
std::vector<std::string> AttrNames(ICA_XMLNode* element) {
  std::vector<std::string> names;
  for (int i = 0; i < element->CountAttrs(); ++i) names.push_back(element->GetAttrName(i).c_str());
  return names;
}

// Writes the page back as a flush of a changed page does and gives the part.
std::string FlushedPart(COFD_AnnotationPage* page, ofdkit_test::LoadedOFDDocument& doc) {
  // The mark is set by hand because a page that was merely read has none. The text returned is
  // what the package then holds at the page's location, not the element in memory.
  page->SetModified(1);
  page->FlushToDocument();
  return doc.opened.Read(page->GetAnnotLoc());
}

// Create is a static function of each kind class with its own return type. This wrapper gives them
// one signature, so that a table can hold them as plain function pointers; the 0 asks for a
// persistent annotation.
template <class Kind>
COFD_Annotation* Make(COFD_Document* document) {
  return Kind::Create(document, 0);
}

}  // namespace

TEST(Annotation, AnnotElementIsReadAndWrittenBack) {
  LoadedAnnotations loaded(kLinkAnnot);
  ASSERT_NE(loaded.page, nullptr);
  ASSERT_EQ(loaded.page->GetAnnotationCount(), 1);
  COFD_Annotation* link = loaded[0];
  EXPECT_EQ(link->GetType(), OFD_ANNOTTYPE_LINK);
  EXPECT_NE(dynamic_cast<COFD_AnnotationLink*>(link), nullptr);
  EXPECT_EQ(link->GetID(), 12u);
  EXPECT_EQ(link->GetAnnotPage(), loaded.page);
  EXPECT_EQ(link->IsRuntime(), 0);
  EXPECT_EQ(link->GetCreator(), L"Tester");
  EXPECT_EQ(link->GetLastModDate(), L"2024-05-06");
  EXPECT_EQ(link->IsVisible(), 0);
  // Print is missing from the element and counts as 1, while the missing NoRotate two lines on
  // counts as 0. The defaults differ from flag to flag.
  EXPECT_EQ(link->IsPrint(), 1);
  EXPECT_EQ(link->isNoZoom(), 1);
  EXPECT_EQ(link->isNoRotate(), 0);
  EXPECT_EQ(link->isReadOnly(), 0);
  EXPECT_EQ(link->GetAnnotSubType(), "x");
  EXPECT_EQ(link->GetRemark(), L"Look here");
  EXPECT_EQ(link->GetParameters().GetCount(), 2);
  EXPECT_EQ(link->GetParameter("Colour"), "red");
  EXPECT_EQ(link->GetParameter("作者"), "张三");
  // A missing parameter gives an empty string, so this getter cannot tell it from a parameter
  // whose value is empty.
  EXPECT_EQ(link->GetParameter("Missing"), "");
  CCA_ArrayTemplate<unsigned int> references = link->GetAnnoReference();
  ASSERT_EQ(references.GetSize(), 3);
  EXPECT_EQ(references[0], 5u);
  EXPECT_EQ(references[1], 7u);
  EXPECT_EQ(references[2], 9u);
  // The Annot has no Boundary of its own, so the box comes from the Appearance. Its "10 20 30 40"
  // is position and size: right is 10 + 30 = 40 and bottom is 20 + 40 = 60.
  CCA_GRect box = link->GetBoundary();
  EXPECT_EQ(box.left, 10);
  EXPECT_EQ(box.top, 20);
  EXPECT_EQ(box.right, 40);
  EXPECT_EQ(box.bottom, 60);
  ASSERT_NE(link->GetAppearance(), nullptr);
  // The Appearance element has no ID and so the block reports 0. In the outline below, a line
  // gives the depth, the tag and the ID of one object.
  EXPECT_EQ(link->GetAppearance()->GetID(), 0u);
  EXPECT_EQ(annot_test::Outline(link->GetAppearance()), "0 PathObject 13\n");

  // The caller gets the element to release, while the annotation's own node pointer refers to that
  // same element until then.
  CA_ReleasePtr<ICA_XMLNode> written(link->MakeAnnotationNode());
  ASSERT_TRUE(written);
  EXPECT_EQ(link->GetAnnotationNode(), written.get());
  EXPECT_EQ(written->GetQualifiedName(), "ofd:Annot");
  // The attributes keep the order in which they were read. Print and NoRotate are not added,
  // although their getters give values, so a flag at its default does not creep into the file.
  EXPECT_EQ(AttrNames(written.get()), (std::vector<std::string>{"Type", "ID", "Creator", "LastModDate", "Visible",
                                                                "NoZoom", "ReadOnly", "Subtype"}));
  EXPECT_EQ(written->GetAttrValue("Type"), "Link");
  EXPECT_EQ(written->GetAttrValue("ID"), "12");
  EXPECT_EQ(written->GetAttrValue("Visible"), "false");
  EXPECT_EQ(written->GetAttrValue("NoZoom"), "true");
  EXPECT_EQ(written->GetAttrValue("ReadOnly"), "false");
  EXPECT_EQ(written->GetAttrValue("Subtype"), "x");
  EXPECT_EQ(ChildTags(written.get()), (std::vector<std::string>{"Remark", "Parameters", "AnnoReference",
                                                                "AnnoReference", "AnnoReference", "Appearance"}));
  EXPECT_EQ(written->GetElement("Remark")->GetTextW(), L"Look here");
  ICA_XMLNode* parameters = written->GetElement("Parameters");
  ASSERT_EQ(parameters->CountElements("Parameter"), 2);
  EXPECT_EQ(parameters->GetElement("Parameter", 0)->GetAttrValue("Name"), "Colour");
  EXPECT_EQ(parameters->GetElement("Parameter", 1)->GetAttrValue("Name"), "作者");
  EXPECT_EQ(parameters->GetElement("Parameter", 1)->GetText(), "张三");
  EXPECT_EQ(written->GetElement("AnnoReference", 2)->GetAttrValue("ObjectRef"), "9");
  ICA_XMLNode* appearance = written->GetElement("Appearance");
  EXPECT_EQ(appearance->GetAttrValue("Boundary"), "10 20 30 40");
  EXPECT_EQ(appearance->GetElement("PathObject")->GetAttrValue("ID"), "13");
  // The element is released before the page is flushed, so the written part cannot depend on the
  // one made for the checks above.
  written.reset();

  // Written into its part, read again and written again: the same values,
  // then the same bytes.
  std::string first = FlushedPart(loaded.page, loaded.doc);
  // A second page object reads the same location from the same document, so it sees what the flush
  // stored and not the first page's annotations.
  COFD_AnnotationPage reread(loaded.doc.get(), CCA_String(annot_test::kPageAnnotLoc), 3, 0);
  reread.Load();
  ASSERT_EQ(reread.GetAnnotationCount(), 1);
  EXPECT_EQ(Describe(reread.GetAnnotation(0)), Describe(loaded[0]));
  // Writing what was just read back has to reproduce the part byte for byte. Otherwise a file
  // would keep changing with every save, even without an edit.
  EXPECT_EQ(FlushedPart(&reread, loaded.doc), first);
}

TEST(Annotation, FreshAnnotationWritesOnlyTypeIDAndSubtype) {
  // The page has no annotations here. The fixture serves only as the document that gives out IDs.
  LoadedAnnotations loaded("");
  ASSERT_NE(loaded.page, nullptr);
  CA_ReleasePtr<COFD_AnnotationLink> link(COFD_AnnotationLink::Create(loaded.doc.get()));
  ASSERT_TRUE(link);
  EXPECT_NE(link->GetID(), 0u);
  EXPECT_EQ(link->GetAnnotPage(), nullptr);
  EXPECT_EQ(link->GetAnnotSubType(), "None");
  // The value 2 is neither off nor on. The getter returns it as it was set, but the element made
  // next has no NoZoom attribute for it.
  link->SetNoZoom(2);
  EXPECT_EQ(link->isNoZoom(), 2);
  CA_ReleasePtr<ICA_XMLNode> written(link->MakeAnnotationNode());
  ASSERT_TRUE(written);
  // Creator, dates, flags, boundary and the rest were not set and leave no trace. The subtype is
  // the exception: it starts as "None" and is written as such.
  EXPECT_EQ(AttrNames(written.get()), (std::vector<std::string>{"Type", "ID", "Subtype"}));
  EXPECT_EQ(written->GetAttrValue("ID"), std::to_string(link->GetID()).c_str());
  EXPECT_EQ(written->GetAttrValue("Subtype"), "None");
  EXPECT_EQ(written->CountChildren(), 0);

  // Runtime annotations count apart from the persistent IDs.
  CA_ReleasePtr<COFD_AnnotationLink> runtime(COFD_AnnotationLink::Create(loaded.doc.get(), 1));
  ASSERT_TRUE(runtime);
  EXPECT_EQ(runtime->IsRuntime(), 1);
  // Runtime IDs start far above the persistent ones, so making a runtime annotation does not use
  // up an ID that would end up in the file.
  EXPECT_GT(runtime->GetID(), 1000000u);
  // A link needs a document to be created; without one the result is null and there is nothing to
  // release.
  EXPECT_EQ(COFD_AnnotationLink::Create(nullptr), nullptr);
}

TEST(Annotation, EveryTypeTextLoadsItsKind) {
  struct Case {
    const char* text;
    OFD_AnnotationType type;
    // A type_index can be stored in a table and compared, which a type_info reference cannot do as
    // easily. Equality means exactly this class, so an object of a derived class would not pass.
    std::type_index kind;
  };
  // The texts are matched with their case: "Link" gives a link, "link" does not. An unmatched text
  // is no error; the annotation is still loaded, as the unknown kind.
  const std::vector<Case> cases = {
      {"UnKnown", OFD_ANNOTTYPE_UNKNOWN, typeid(COFD_AnnotationUnKnown)},
      {"Link", OFD_ANNOTTYPE_LINK, typeid(COFD_AnnotationLink)},
      {"Path", OFD_ANNOTTYPE_PATH, typeid(COFD_AnnotationPath)},
      {"Highlight", OFD_ANNOTTYPE_HIGHLIGHT, typeid(COFD_AnnotationHighlight)},
      {"Stamp", OFD_ANNOTTYPE_STAMP, typeid(COFD_AnnotationStamp)},
      {"Watermark", OFD_ANNOTTYPE_WATERMARK, typeid(COFD_AnnotationWatermark)},
      {"Underline", OFD_ANNOTTYPE_UNDERLINE, typeid(COFD_AnnotationUnderline)},
      {"Strikeout", OFD_ANNOTTYPE_STRIKEOUT, typeid(COFD_AnnotationStrikeout)},
      {"Squiggly", OFD_ANNOTTYPE_SQUIGGLY, typeid(COFD_AnnotationSquiggly)},
      {"PreSeal", OFD_ANNOTTYPE_PRESEAL, typeid(COFD_AnnotationPreSeal)},
      {"Pencil", OFD_ANNOTTYPE_PENCIL, typeid(COFD_AnnotationPencil)},
      {"Form", OFD_ANNOTTYPE_FORM, typeid(COFD_AnnotationForm)},
      {"Caret", OFD_ANNOTTYPE_CARET, typeid(COFD_AnnotationCaret)},
      {"Mask", OFD_ANNOTTYPE_MASK, typeid(COFD_AnnotationMask)},
      {"FreeText", OFD_ANNOTTYPE_FREETEXT, typeid(COFD_AnnotationFreeText)},
      {"Signaturepen", OFD_ANNOTTYPE_SIGNATUREPEN, typeid(COFD_AnnotationSignaturePen)},
      // A seal's place is a signature part; here it is an annotation of no
      // known kind, like other producers' names.
      {"Seal", OFD_ANNOTTYPE_UNKNOWN, typeid(COFD_AnnotationUnKnown)},
      {"link", OFD_ANNOTTYPE_UNKNOWN, typeid(COFD_AnnotationUnKnown)},
      {"Bogus", OFD_ANNOTTYPE_UNKNOWN, typeid(COFD_AnnotationUnKnown)},
  };
  // IDs run from 20 in table order. Checking them in the loop shows that no annotation was skipped
  // or moved, even among those with unknown types.
  std::string annots;
  for (size_t i = 0; i < cases.size(); ++i)
    annots += "<ofd:Annot Type=\"" + std::string(cases[i].text) + "\" ID=\"" + std::to_string(20 + i) + "\"/>";
  LoadedAnnotations loaded(annots);
  ASSERT_NE(loaded.page, nullptr);
  ASSERT_EQ(size_t(loaded.page->GetAnnotationCount()), cases.size());
  for (size_t i = 0; i < cases.size(); ++i) {
    SCOPED_TRACE(cases[i].text);
    COFD_Annotation* annotation = loaded[int(i)];
    EXPECT_EQ(annotation->GetType(), cases[i].type);
    // The object is dereferenced inside typeid, so this gives the class it was really made as and
    // not the common class of the pointer.
    EXPECT_EQ(std::type_index(typeid(*annotation)), cases[i].kind);
    EXPECT_EQ(annotation->GetID(), 20 + i);
  }
  // Each is written with the text it was read with, unknown ones included.
  loaded.page->SetModified(1);
  // The flush rebuilds the page's XML, and the elements are then found by position. "Bogus" and
  // "link" have to come back as they were, although their type code is the same as that of
  // "UnKnown".
  loaded.page->FlushToDocument();
  ICA_XMLNode* root = loaded.page->GetXMLNode();
  ASSERT_EQ(size_t(root->CountElements("Annot")), cases.size());
  for (size_t i = 0; i < cases.size(); ++i)
    EXPECT_EQ(root->GetElement("Annot", int(i))->GetAttrValue("Type"), cases[i].text);
}

TEST(Annotation, EachKindIsCreatedWithItsTypeText) {
  struct Case {
    COFD_Annotation* (*make)(COFD_Document*);
    OFD_AnnotationType type;
    const char* text;
  };
  const std::vector<Case> cases = {
      {&Make<COFD_AnnotationUnKnown>, OFD_ANNOTTYPE_UNKNOWN, "UnKnown"},
      {&Make<COFD_AnnotationLink>, OFD_ANNOTTYPE_LINK, "Link"},
      {&Make<COFD_AnnotationPath>, OFD_ANNOTTYPE_PATH, "Path"},
      {&Make<COFD_AnnotationHighlight>, OFD_ANNOTTYPE_HIGHLIGHT, "Highlight"},
      {&Make<COFD_AnnotationStamp>, OFD_ANNOTTYPE_STAMP, "Stamp"},
      {&Make<COFD_AnnotationWatermark>, OFD_ANNOTTYPE_WATERMARK, "Watermark"},
      {&Make<COFD_AnnotationUnderline>, OFD_ANNOTTYPE_UNDERLINE, "Underline"},
      {&Make<COFD_AnnotationStrikeout>, OFD_ANNOTTYPE_STRIKEOUT, "Strikeout"},
      {&Make<COFD_AnnotationSquiggly>, OFD_ANNOTTYPE_SQUIGGLY, "Squiggly"},
      {&Make<COFD_AnnotationPreSeal>, OFD_ANNOTTYPE_PRESEAL, "PreSeal"},
      {&Make<COFD_AnnotationSignaturePen>, OFD_ANNOTTYPE_SIGNATUREPEN, "Signaturepen"},
      {&Make<COFD_AnnotationPencil>, OFD_ANNOTTYPE_PENCIL, "Pencil"},
      {&Make<COFD_AnnotationForm>, OFD_ANNOTTYPE_FORM, "Form"},
      {&Make<COFD_AnnotationCaret>, OFD_ANNOTTYPE_CARET, "Caret"},
      {&Make<COFD_AnnotationMask>, OFD_ANNOTTYPE_MASK, "Mask"},
      {&Make<COFD_AnnotationFreeText>, OFD_ANNOTTYPE_FREETEXT, "FreeText"},
  };
  // An empty page is enough, because these annotations are made against the document and are not
  // put on a page.
  LoadedAnnotations loaded("");
  ASSERT_EQ(loaded.doc.result, 0);
  for (const Case& c : cases) {
    SCOPED_TRACE(c.text);
    CA_ReleasePtr<COFD_Annotation> annotation(c.make(loaded.doc.get()));
    ASSERT_TRUE(annotation);
    EXPECT_EQ(annotation->GetType(), c.type);
    CA_ReleasePtr<ICA_XMLNode> written(annotation->MakeAnnotationNode());
    ASSERT_TRUE(written);
    EXPECT_EQ(written->GetAttrValue("Type"), c.text);
    // A clone made through the common class takes the kind class of the code.
    CA_ReleasePtr<COFD_Annotation> clone(annotation->COFD_Annotation::Clone());
    // A call qualified with the class name does not go to an override, so the clone comes from the
    // common code. That code has just the type code to choose a class by, and picking the wrong
    // one would show in the comparison below.
    ASSERT_TRUE(clone);
    EXPECT_EQ(std::type_index(typeid(*clone)), std::type_index(typeid(*annotation)));
  }
}

// A type code that is refused gives 0 and changes neither the type nor the page's mark. The Seal
// code is among them here: this object is not a seal, so it must not claim to be one.
TEST(Annotation, SetTypeKeepsCodesTheLayoutCanHold) {
  LoadedAnnotations loaded("<ofd:Annot Type=\"Seal\" ID=\"4\"/>");
  ASSERT_NE(loaded.page, nullptr);
  COFD_Annotation* unknown = loaded[0];
  ASSERT_NE(unknown, nullptr);
  EXPECT_EQ(unknown->SetType(OFD_ANNOTTYPE_SEAL), 0);
  EXPECT_EQ(unknown->SetType(OFD_AnnotationType(17)), 0);
  EXPECT_EQ(unknown->SetType(OFD_AnnotationType(-1)), 0);
  EXPECT_EQ(unknown->GetType(), OFD_ANNOTTYPE_UNKNOWN);
  EXPECT_EQ(loaded.page->IsModified(), 0);

  // Changing the code does not change the object's C++ class, which stays the unknown kind. From
  // here on the text belonging to the new code is written, and the "Seal" read from the file is
  // given up.
  EXPECT_EQ(unknown->SetType(OFD_ANNOTTYPE_PATH), 1);
  EXPECT_EQ(loaded.page->IsModified(), 1);
  CA_ReleasePtr<ICA_XMLNode> path(unknown->MakeAnnotationNode());
  EXPECT_EQ(path->GetAttrValue("Type"), "Path");
  // Back to no kind, it has no producer's name left to write.
  EXPECT_EQ(unknown->SetType(OFD_ANNOTTYPE_UNKNOWN), 1);
  CA_ReleasePtr<ICA_XMLNode> none(unknown->MakeAnnotationNode());
  EXPECT_EQ(none->GetAttrValue("Type"), "UnKnown");
}

TEST(Annotation, VerticesAttributeWinsAndIsWrittenAsParameter) {
  // Three sources of vertices: the first annotation has both the attribute and the parameter, the
  // second has just the parameter, and the third gets them from the setter. The attribute "1 2 3
  // 4" has to win over the parameter "9 9".
  LoadedAnnotations loaded(
      "<ofd:Annot Type=\"Path\" ID=\"1\" Vertices=\"1 2 3 4\"><ofd:Parameters>"
      "<ofd:Parameter Name=\"Vertices\">9 9</ofd:Parameter></ofd:Parameters></ofd:Annot>"
      "<ofd:Annot Type=\"Path\" ID=\"2\"><ofd:Parameters>"
      "<ofd:Parameter Name=\"Vertices\">5 6</ofd:Parameter></ofd:Parameters></ofd:Annot>"
      "<ofd:Annot Type=\"Path\" ID=\"3\"/>");
  ASSERT_NE(loaded.page, nullptr);
  ASSERT_EQ(loaded.page->GetAnnotationCount(), 3);
  EXPECT_EQ(loaded[0]->GetAnnotVertices(), L"1 2 3 4");
  EXPECT_EQ(loaded[1]->GetAnnotVertices(), L"5 6");
  loaded[2]->SetAnnotVertices(L"1 2 3 4");
  EXPECT_EQ(loaded.page->IsModified(), 1);

  // Index 0 took its vertices from the attribute and index 2 from the setter. Both must end up
  // with a single parameter, so for index 0 the old "9 9" is replaced and not kept beside the new
  // one.
  for (int i : {0, 2}) {
    SCOPED_TRACE(i);
    CA_ReleasePtr<ICA_XMLNode> written(loaded[i]->MakeAnnotationNode());
    ASSERT_TRUE(written);
    EXPECT_FALSE(written->HasAttr("Vertices"));
    ICA_XMLNode* parameters = written->GetElement("Parameters");
    ASSERT_NE(parameters, nullptr);
    ASSERT_EQ(parameters->CountElements("Parameter"), 1);
    EXPECT_EQ(parameters->GetElement("Parameter")->GetAttrValue("Name"), "Vertices");
    EXPECT_EQ(parameters->GetElement("Parameter")->GetText(), "1 2 3 4");
  }
  // No mark is set by hand here, because SetAnnotVertices has already marked the page as changed.
  loaded.page->FlushToDocument();
  COFD_AnnotationPage reread(loaded.doc.get(), CCA_String(annot_test::kPageAnnotLoc), 3, 0);
  reread.Load();
  ASSERT_EQ(reread.GetAnnotationCount(), 3);
  EXPECT_EQ(reread.GetAnnotation(0)->GetAnnotVertices(), L"1 2 3 4");
  EXPECT_EQ(reread.GetAnnotation(2)->GetAnnotVertices(), L"1 2 3 4");
}

// A highlight lies over the page content, so its objects are given the darken blend mode, which
// lets dark text show through. The mode goes to nested objects as well as to the outer ones.
TEST(Annotation, HighlightDarkensItsAppearance) {
  const std::string appearance =
      "<ofd:Appearance Boundary=\"0 0 10 10\"><ofd:PathObject ID=\"8\"/><ofd:PageBlock ID=\"9\">"
      "<ofd:PathObject ID=\"10\"/></ofd:PageBlock></ofd:Appearance>";
  // Both annotations have the same appearance, so the difference in blend mode can only come from
  // their type.
  LoadedAnnotations loaded("<ofd:Annot Type=\"Highlight\" ID=\"1\">" + appearance +
                           "</ofd:Annot><ofd:Annot Type=\"Underline\" ID=\"2\">" + appearance + "</ofd:Annot>");
  ASSERT_NE(loaded.page, nullptr);
  ASSERT_EQ(loaded.page->GetAnnotationCount(), 2);
  struct Case {
    int index;
    CA_BlendMode mode;
    // Tells whether the objects count as having no blend mode of their own: 0 for the highlight,
    // where one was set, and 1 for the underline, which was left as read.
    int absent;
  };
  for (const Case& c : {Case{0, CA_BLENDMODE_DARKEN, 0}, Case{1, CA_BLENDMODE_NORMAL, 1}}) {
    SCOPED_TRACE(c.index);
    COFD_PageBlock* block = loaded[c.index]->GetAppearance();
    ASSERT_NE(block, nullptr);
    int seen = 0;
    // Returning true lets the walk go on to the next object.
    OFD_WalkPageObjects(block, [&](COFD_PageObject* object) {
      EXPECT_EQ(object->GetBlendMode(), c.mode) << object->GetID();
      EXPECT_EQ(object->BlendModeIsAbsent(), c.absent) << object->GetID();
      ++seen;
      return true;
    });
    // The block itself is visited too: the appearance, object 8, block 9 and object 10 inside it
    // make 4. Without this count a walk that stopped early would pass.
    EXPECT_EQ(seen, 4);
  }
}

TEST(Annotation, CopyMergesParametersAndKeepsItsOwnPage) {
  LoadedAnnotations loaded(
      "<ofd:Annot Type=\"Link\" ID=\"1\"><ofd:Parameters><ofd:Parameter Name=\"A\">a</ofd:Parameter>"
      "<ofd:Parameter Name=\"B\">b</ofd:Parameter></ofd:Parameters></ofd:Annot>");
  ASSERT_NE(loaded.page, nullptr);
  COFD_Annotation* target = loaded[0];
  ASSERT_NE(target, nullptr);
  // The source is of another kind than the target and shares one parameter name with it, B. That
  // shows both the change of type and how a clash of names is settled.
  CA_ReleasePtr<COFD_AnnotationHighlight> source(COFD_AnnotationHighlight::Create(loaded.doc.get()));
  ASSERT_TRUE(source);
  source->SetParameter("B", "b2");
  source->SetParameter("C", "c");
  source->SetRemark(L"copied");
  source->SetBoundary(CCA_GRect(1, 2, 3, 4));
  source->SetAnnotSubType("Sub");

  // Parameters are merged: A stays, B takes the source's value and C is added, which makes 3. The
  // type code becomes Highlight although the object is still of the link class. The ID and the
  // page remain the target's own, and that page is marked as changed.
  target->Copy(*source);
  EXPECT_EQ(target->GetType(), OFD_ANNOTTYPE_HIGHLIGHT);
  EXPECT_EQ(target->GetID(), 1u);
  EXPECT_EQ(target->GetAnnotPage(), loaded.page);
  EXPECT_EQ(loaded.page->IsModified(), 1);
  EXPECT_EQ(target->GetParameters().GetCount(), 3);
  EXPECT_EQ(target->GetParameter("A"), "a");
  EXPECT_EQ(target->GetParameter("B"), "b2");
  EXPECT_EQ(target->GetParameter("C"), "c");
  EXPECT_EQ(target->GetRemark(), L"copied");
  EXPECT_EQ(target->GetAnnotSubType(), "Sub");
  // The rectangle was given as corners 1, 2, 3, 4, so its right edge is 3 and not 1 + 3.
  EXPECT_EQ(target->GetBoundary().right, 3);

  // A copy between a runtime and a persistent annotation changes nothing.
  CA_ReleasePtr<COFD_AnnotationLink> runtime(COFD_AnnotationLink::Create(loaded.doc.get(), 1));
  ASSERT_TRUE(runtime);
  runtime->SetRemark(L"runtime");
  runtime->SetParameter("D", "d");
  // The state is recorded and the mark cleared first, because the copy before this one left the
  // page marked. A mark seen after the refused copy would then be its own.
  std::string before = Describe(target);
  loaded.page->SetModified(0);
  target->Copy(*runtime);
  EXPECT_EQ(Describe(target), before);
  EXPECT_EQ(loaded.page->IsModified(), 0);
  // The refusal holds the other way round too: the runtime annotation keeps its remark and does
  // not take "copied".
  runtime->Copy(*target);
  EXPECT_EQ(runtime->GetRemark(), L"runtime");

  // A clone starts on no page, without element or ID.
  CA_ReleasePtr<COFD_Annotation> clone(target->Clone());
  ASSERT_TRUE(clone);
  EXPECT_EQ(clone->GetAnnotPage(), nullptr);
  EXPECT_EQ(clone->GetAnnotationNode(), nullptr);
  EXPECT_EQ(clone->GetID(), 0u);
  // The refused copy left the target alone, so the text recorded before it still describes the
  // target. The comparison starts at " flags"; what stands ahead of it is left out.
  EXPECT_EQ(Describe(clone.get()).substr(Describe(clone.get()).find(" flags")), before.substr(before.find(" flags")));
}

TEST(Annotation, CopyOutlivesItsSource) {
  // The fixture is held by a pointer so that it can be destroyed in the middle of the test, while
  // the clone and the copy live on.
  std::unique_ptr<LoadedAnnotations> loaded(new LoadedAnnotations(
      "<ofd:Annot Type=\"Stamp\" ID=\"1\" Foreign=\"kept\"><ofd:Remark>r</ofd:Remark>"
      "<ofd:Extra Note=\"n\"><ofd:Deeper/></ofd:Extra>"
      "<ofd:Appearance Boundary=\"1 1 5 5\"><ofd:PageBlock><ofd:PathObject ID=\"6\"/></ofd:PageBlock>"
      "</ofd:Appearance></ofd:Annot>"));
  ASSERT_NE(loaded->page, nullptr);
  COFD_Annotation* source = (*loaded)[0];
  ASSERT_NE(source, nullptr);
  // The Type text "Stamp" loads this class, which makes the cast to it valid.
  CA_ReleasePtr<COFD_AnnotationStamp> clone(static_cast<COFD_AnnotationStamp*>(source)->Clone());
  CA_ReleasePtr<COFD_AnnotationStamp> copy(COFD_AnnotationStamp::Create(loaded->doc.get()));
  ASSERT_TRUE(clone);
  ASSERT_TRUE(copy);
  copy->Copy(*static_cast<COFD_AnnotationStamp*>(source));
  // The expected text is taken while the source still exists, so the later comparison shows
  // whether the clone lost something along with it.
  const std::string expected = ElementXML(CA_ReleasePtr<ICA_XMLNode>(clone->MakeAnnotationNode()).get());
  // Document, page and source go here. A survivor that had merely borrowed the appearance, the
  // unknown attribute or the Extra element from them would be left with dangling pointers in the
  // loop below.
  loaded.reset();

  for (COFD_AnnotationStamp* survivor : {clone.get(), copy.get()}) {
    ASSERT_NE(survivor->GetAppearance(), nullptr);
    // The inner block was read without an ID and shows 0. Its path object keeps ID 6 and its place
    // one level down.
    EXPECT_EQ(annot_test::Outline(survivor->GetAppearance()), "0 PageBlock 0\n1 PathObject 6\n");
    CA_ReleasePtr<ICA_XMLNode> written(survivor->MakeAnnotationNode());
    ASSERT_TRUE(written);
    EXPECT_EQ(written->GetAttrValue("Foreign"), "kept");
    ICA_XMLNode* extra = written->GetElement("Extra");
    ASSERT_NE(extra, nullptr);
    EXPECT_EQ(extra->GetAttrValue("Note"), "n");
    EXPECT_NE(extra->GetElement("Deeper"), nullptr);
  }
  std::string cloneXML = ElementXML(CA_ReleasePtr<ICA_XMLNode>(clone->MakeAnnotationNode()).get());
  EXPECT_EQ(cloneXML, expected);
}

TEST(Annotation, SettersMarkAPersistentPageOnly) {
  using Edit = std::function<void(COFD_Annotation*)>;
  // One edit per setter, run below on three different annotations. Edits that are expected to
  // succeed check their own result. A new setter that should mark the page belongs in this table.
  const std::vector<std::pair<const char*, Edit>> edits = {
      {"Creator", [](COFD_Annotation* a) { a->SetCreator(L"c"); }},
      {"LastModDate", [](COFD_Annotation* a) { a->SetLastModDate(L"d"); }},
      {"Remark", [](COFD_Annotation* a) { a->SetRemark(L"r"); }},
      {"Visible", [](COFD_Annotation* a) { a->SetVisible(0); }},
      {"Print", [](COFD_Annotation* a) { a->SetPrint(0); }},
      {"NoZoom", [](COFD_Annotation* a) { a->SetNoZoom(1); }},
      {"NoRotate", [](COFD_Annotation* a) { a->SetNoRotate(1); }},
      {"ReadOnly", [](COFD_Annotation* a) { a->SetReadOnly(0); }},
      {"Boundary", [](COFD_Annotation* a) { a->SetBoundary(CCA_GRect(0, 0, 1, 1)); }},
      {"AnnoReference", [](COFD_Annotation* a) { a->SetAnnoReference(CCA_ArrayTemplate<unsigned int>()); }},
      {"Appearance", [](COFD_Annotation* a) { a->SetAppearance(nullptr); }},
      {"Parameter", [](COFD_Annotation* a) { a->SetParameter("P", "v"); }},
      {"RemoveParameter", [](COFD_Annotation* a) { EXPECT_EQ(a->RemoveParameter("Q"), 1); }},
      {"Subtype", [](COFD_Annotation* a) { a->SetAnnotSubType("S"); }},
      {"Vertices", [](COFD_Annotation* a) { a->SetAnnotVertices(L"1 2"); }},
      {"Type", [](COFD_Annotation* a) { EXPECT_EQ(a->SetType(OFD_ANNOTTYPE_CARET), 1); }},
  };
  LoadedAnnotations loaded(
      "<ofd:Annot Type=\"Link\" ID=\"1\"><ofd:Parameters><ofd:Parameter Name=\"Q\">q</ofd:Parameter>"
      "</ofd:Parameters></ofd:Annot>");
  ASSERT_NE(loaded.page, nullptr);
  // The last argument makes this a runtime page; it has an empty location.
  COFD_AnnotationPage runtimePage(loaded.doc.get(), CCA_String(), 3, 1);
  runtimePage.Load();
  // Two runtime annotations are needed: one on the runtime page and one on the persistent page.
  // The second shows that the annotation's own runtime state decides, not just that of its page.
  COFD_Annotation* onRuntimePage = COFD_AnnotationLink::Create(loaded.doc.get(), 1);
  ASSERT_EQ(runtimePage.AddAnnotation(onRuntimePage), 1);
  COFD_Annotation* runtimeOnPage = COFD_AnnotationLink::Create(loaded.doc.get(), 1);
  ASSERT_EQ(loaded.page->AddAnnotation(runtimeOnPage), 1);
  // Adding a runtime annotation to a persistent page must not mark it either, since that would
  // cause a save without anything to store.
  EXPECT_EQ(loaded.page->IsModified(), 0);

  for (const auto& edit : edits) {
    SCOPED_TRACE(edit.first);
    // The mark is cleared ahead of each edit. Otherwise one left by the edit before would make a
    // setter that marks nothing look right.
    loaded.page->SetModified(0);
    // Put back what the removal takes.
    loaded[0]->GetParameters().SetAt("Q", "q");
    edit.second(loaded[0]);
    // A mark does not need a changed value: setting an empty reference list on a link that was
    // read without references marks the page all the same.
    EXPECT_EQ(loaded.page->IsModified(), 1);
    loaded.page->SetModified(0);
    // The map is filled directly and not with SetParameter, because direct edits leave the mark
    // alone. RemoveParameter then finds "Q" on this annotation too and returns 1 as the edit
    // expects.
    runtimeOnPage->GetParameters().SetAt("Q", "q");
    edit.second(runtimeOnPage);
    EXPECT_EQ(loaded.page->IsModified(), 0);
    onRuntimePage->GetParameters().SetAt("Q", "q");
    edit.second(onRuntimePage);
    EXPECT_EQ(runtimePage.IsModified(), 0);
  }

  // Removing a name that is not there is no change.
  EXPECT_EQ(loaded[0]->RemoveParameter("Absent"), 0);
  EXPECT_EQ(loaded.page->IsModified(), 0);
  // Direct edits of the map mark nothing.
  loaded[0]->GetParameters().SetAt("Direct", "x");
  EXPECT_EQ(loaded.page->IsModified(), 0);
  EXPECT_EQ(loaded[0]->GetParameter("Direct"), "x");
}

TEST(Annotation, ParametersAreWrittenInNameOrderWhateverTheirHistory) {
  // Names read in one order and in its reverse give the same element.
  std::vector<std::string> names;
  // Since 7 and 40 have no common factor, i * 7 % 40 gives each number from 0 to 39 once, in
  // scattered order: N0, N7, N14 and so on, with N2 at i = 6. No name is repeated, so no value
  // overwrites another.
  for (int i = 0; i < 40; ++i) names.push_back("N" + std::to_string(i * 7 % 40));
  auto annot = [](const std::vector<std::string>& order) {
    std::string parameters;
    for (const std::string& name : order)
      parameters += "<ofd:Parameter Name=\"" + name + "\">" + name + "</ofd:Parameter>";
    return "<ofd:Annot Type=\"Link\" ID=\"1\"><ofd:Parameters>" + parameters + "</ofd:Parameters></ofd:Annot>";
  };
  // The reversed list puts the same names into the map in the opposite order. If writing followed
  // insertion order or the map's inner layout, the two elements could differ.
  std::vector<std::string> reversed(names.rbegin(), names.rend());
  LoadedAnnotations forward(annot(names));
  LoadedAnnotations backward(annot(reversed));
  ASSERT_NE(forward.page, nullptr);
  ASSERT_NE(backward.page, nullptr);
  std::string written = ElementXML(CA_ReleasePtr<ICA_XMLNode>(forward[0]->MakeAnnotationNode()).get());
  EXPECT_EQ(ElementXML(CA_ReleasePtr<ICA_XMLNode>(backward[0]->MakeAnnotationNode()).get()), written);
  // The closing quote is part of the search text, so looking for N1 does not stop at N10. A
  // missing name makes find return the largest value, which then fails one of the two comparisons.
  EXPECT_LT(written.find("\"N0\""), written.find("\"N1\""));
  EXPECT_LT(written.find("\"N1\""), written.find("\"N10\""));
}

TEST(Annotation, BoundaryWithoutAppearanceStaysOnTheAnnot) {
  // In order: a boundary on the Annot alone, on both, on the Appearance alone, on the Annot with
  // an Appearance that has none, and two with a text that would not survive being formatted anew.
  LoadedAnnotations loaded(
      "<ofd:Annot Type=\"Link\" ID=\"1\" Boundary=\"10 20 30 40\"/>"
      "<ofd:Annot Type=\"Link\" ID=\"2\" Boundary=\"1 1 1 1\"><ofd:Appearance Boundary=\"5 5 5 5\"/></ofd:Annot>"
      "<ofd:Annot Type=\"Link\" ID=\"3\"><ofd:Appearance Boundary=\"5 5 5 5\"/></ofd:Annot>"
      "<ofd:Annot Type=\"Link\" ID=\"4\" Boundary=\"1 2 3 4\"><ofd:Appearance/></ofd:Annot>"
      "<ofd:Annot Type=\"Link\" ID=\"5\" Boundary=\"0.123456 2.0 3 4\"/>"
      "<ofd:Annot Type=\"Link\" ID=\"6\" Boundary=\"0.123456 2.0 3 4\"/>");
  ASSERT_NE(loaded.page, nullptr);
  ASSERT_EQ(loaded.page->GetAnnotationCount(), 6);
  // While the boundary is what was read it keeps its text, every digit;
  // once changed it is written anew.
  loaded[5]->SetBoundary(CCA_GRect(0.5f, 2, 3.5f, 6));
  // With a boundary on both elements the Appearance wins, so left is 5 and not 1.
  EXPECT_EQ(loaded[1]->GetBoundary().left, 5);
  // The Appearance has no boundary, so that of the Annot is used: right is 1 + 3 = 4. When written
  // it moves to the Appearance and leaves the Annot.
  EXPECT_EQ(loaded[3]->GetBoundary().right, 4);
  // Cleared, the boundary the appearance was read with goes too.
  loaded[2]->SetBoundary(CCA_GRect());

  struct Case {
    int index;
    // An empty text stands for a missing attribute, as GetAttrValue gives "" for it. For the
    // Appearance, null means that the element itself must not be there.
    const char* onAnnot;
    const char* onAppearance;
  };
  for (const Case& c : {Case{0, "10 20 30 40", nullptr}, Case{1, "", "5 5 5 5"}, Case{2, "", ""},
                        Case{3, "", "1 2 3 4"}, Case{4, "0.123456 2.0 3 4", nullptr}, Case{5, "0.5 2 3 4", nullptr}}) {
    SCOPED_TRACE(c.index);
    CA_ReleasePtr<ICA_XMLNode> written(loaded[c.index]->MakeAnnotationNode());
    ASSERT_TRUE(written);
    EXPECT_EQ(written->GetAttrValue("Boundary"), c.onAnnot);
    ICA_XMLNode* appearance = written->GetElement("Appearance");
    // A boundary alone must not bring an empty Appearance into being. Without one in the source,
    // the boundary goes on the Annot.
    EXPECT_EQ(appearance != nullptr, c.onAppearance != nullptr);
    if (appearance) {
      EXPECT_EQ(appearance->GetAttrValue("Boundary"), c.onAppearance);
    }
  }

  // A link's hot area survives its first save.
  loaded.page->SetModified(1);
  loaded.page->FlushToDocument();
  COFD_AnnotationPage reread(loaded.doc.get(), CCA_String(annot_test::kPageAnnotLoc), 3, 0);
  reread.Load();
  ASSERT_EQ(reread.GetAnnotationCount(), 6);
  // Compared after a full save and reload, the moved, cleared and changed boundaries have to mean
  // the same as in memory, whichever element now carries them.
  for (int i = 0; i < 6; ++i) EXPECT_EQ(Describe(reread.GetAnnotation(i)), Describe(loaded[i])) << i;
}
