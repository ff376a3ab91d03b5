// The form elements of Document.xml and of the DocBody, and the form update
// of a page, checked after save and reopen where the package changes.
#include <gtest/gtest.h>

#include <memory>
#include <string>

#include "DocumentFixture.h"
#include "WriteBackFixture.h"
#include "base/XMLTestSupport.h"
#include "ofdkit/base/ICA_XMLDoc.h"
#include "ofdkit/document/COFD_Document.h"
#include "support/DocumentPackageFixture.h"

using doc_test::DocumentXml;
using doc_test::OFDXml;
using ofdkit_test::OFDPart;

namespace {

// One page, with a form page when withForm is set.
std::vector<ofdkit_test::ZipFixtureEntry> FormsPackage(bool withForm) {
  // Without a form page Forms.xml is empty and Form_0.xml is still in the package, but nothing
  // names it.
  return {{"OFD.xml", OFDXml("<ofd:DocRoot>Doc_0/Document.xml</ofd:DocRoot>")},
          {"Doc_0/Document.xml", DocumentXml("<ofd:CommonData><ofd:MaxUnitID>10</ofd:MaxUnitID></ofd:CommonData>" +
                                             doc_test::PagesXml({1}) + "<ofd:Forms>Forms/Forms.xml</ofd:Forms>")},
          {"Doc_0/Pages/Page_0/Content.xml", OFDPart("Page", "<ofd:Content><ofd:Layer ID=\"5\"/></ofd:Content>")},
          {"Doc_0/Forms/Forms.xml",
           OFDPart("Forms", withForm ? "<ofd:Page PageID=\"1\"><ofd:FileLoc>Form_0.xml</ofd:FileLoc></ofd:Page>" : "")},
          {"Doc_0/Forms/Form_0.xml", OFDPart("PageForm", "")}};
}

// Joins the texts in document order, each followed by a blank, so one comparison checks number,
// order and content. The expected strings therefore end in a blank.
std::string TextsOf(ICA_XMLNode* parent, const char* name) {
  std::string texts;
  for (int i = 0; i < parent->CountElements(name); ++i) texts += std::string(parent->GetElement(name, i)->GetText().c_str()) + " ";
  return texts;
}

}  // namespace

// Adding puts a Forms element at the end, while removing takes the first one, not the one added
// last. The null location adds nothing.
TEST(DocumentForms, PageFormNodesAreAppendedAndTheFirstRemoved) {
  doc_test::LoadedDocument loaded(FormsPackage(true));
  ASSERT_EQ(loaded.result, 0);
  loaded->AddPageFormNode("/Doc_0/Forms/Second.xml");
  loaded->AddPageFormNode("/Doc_0/Third.xml");
  loaded->AddPageFormNode(nullptr);
  ICA_XMLNode* root = loaded->GetXMLNode();
  // Paths are stored relative to the folder of Document.xml, so /Doc_0/Third.xml becomes
  // Third.xml.
  EXPECT_EQ(TextsOf(root, "Forms"), "Forms/Forms.xml Forms/Second.xml Third.xml ");
  EXPECT_EQ(root->GetChild(root->CountChildren() - 1)->GetText(), "Third.xml");
  loaded->RemovePageFormNode();
  EXPECT_EQ(TextsOf(root, "Forms"), "Forms/Second.xml Third.xml ");
  // The document goes before the package is saved, so that its pending changes are in the saved
  // bytes.
  loaded.document.reset();
  doc_test::ReopenedPackage saved(doc_test::SavedBytes(*loaded.package()));
  xml_test::DocPtr document = xml_test::Parse(saved.Read("/Doc_0/Document.xml"));
  ASSERT_NE(document, nullptr);
  EXPECT_EQ(TextsOf(document->GetRoot(), "Forms"), "Forms/Second.xml Third.xml ");
}

// The Form element of the DocBody is separate from the Forms of Document.xml: the package already
// has Forms, yet GetFormW returns null until MakeForm has run.
TEST(DocumentForms, MakeFormNamesANewPartInTheDocBody) {
  doc_test::LoadedDocument loaded(FormsPackage(true));
  ASSERT_EQ(loaded.result, 0);
  EXPECT_EQ(loaded->GetFormW(), nullptr);
  ICA_XMLNode* form = loaded->MakeForm();
  ASSERT_NE(form, nullptr);
  EXPECT_EQ(loaded->GetFormW(), form);
  EXPECT_EQ(form->GetText(), "/Doc_0/Form.xml");
  EXPECT_EQ(loaded->GetDocBody()->CountElements("Form"), 1);
  // Again: the DocBody keeps one Form, which names a new part; the first
  // part stays as it was.
  loaded.package()->RemoveStream(nullptr, "/Doc_0/Form.xml", 1);
  // Puts foreign content under the name used first. The next MakeForm has to step aside to
  // Form_1.xml, and the text read back after the save proves that this part was not overwritten.
  ofdkit_test::WritePart(*loaded.package(), "/Doc_0/Form.xml", "kept");
  // The same element is returned with its text changed, so a pointer held by a caller now names
  // the new part.
  EXPECT_EQ(loaded->MakeForm(), form);
  EXPECT_EQ(form->GetText(), "/Doc_0/Form_1.xml");
  EXPECT_EQ(loaded->GetDocBody()->CountElements("Form"), 1);
  CCA_String written;
  // The returned XML document belongs to the caller, hence the owning pointer; the path actually
  // used comes back in written.
  xml_test::DocPtr made(loaded->CreateFormForLoc("/Doc_0/Forms/Other.xml", written));
  ASSERT_NE(made, nullptr);
  EXPECT_EQ(written, "/Doc_0/Forms/Other.xml");
  EXPECT_EQ(made->GetRoot()->GetTag(), "Form");
  // An empty location gives no document.
  EXPECT_EQ(loaded->CreateFormForLoc("", written), nullptr);
  loaded.document.reset();
  doc_test::ReopenedPackage saved(doc_test::SavedBytes(*loaded.package()));
  EXPECT_EQ(saved.Read("/Doc_0/Form.xml"), "kept");
  xml_test::DocPtr part = xml_test::Parse(saved.Read("/Doc_0/Form_1.xml"));
  ASSERT_NE(part, nullptr);
  EXPECT_EQ(part->GetRoot()->GetQualifiedName(), "ofd:Form");
  EXPECT_NE(saved.Read("/OFD.xml").find("<ofd:Form>/Doc_0/Form_1.xml</ofd:Form>"), std::string::npos);
  EXPECT_NE(saved.Read("/Doc_0/Forms/Other.xml").find("ofd:Form"), std::string::npos);
}

// Both packages start with one layer in the page content. A page listed in Forms.xml gains a
// second layer, and a page that is not listed keeps its single one.
TEST(DocumentForms, UpdateFormAddsALayerOnlyToAFormPage) {
  for (bool withForm : {true, false}) {
    doc_test::LoadedDocument loaded(FormsPackage(withForm));
    ASSERT_EQ(loaded.result, 0);
    CCA_Map<const char*, DataValue*> values;
    loaded->UpdateForm(0, values);
    // The package has one page, so index 5 is out of range and must neither fail nor add another
    // layer.
    loaded->UpdateForm(5, values);
    // Read while the document is still alive and without a flush, so UpdateForm itself must have
    // written the page content to the package.
    xml_test::DocPtr content = xml_test::Parse(ofdkit_test::ReadPart(*loaded.package(), "/Doc_0/Pages/Page_0/Content.xml"));
    ASSERT_NE(content, nullptr);
    ICA_XMLNode* layers = content->GetRoot()->GetElement("Content");
    ASSERT_NE(layers, nullptr);
    EXPECT_EQ(layers->CountElements("Layer"), withForm ? 2 : 1) << withForm;
    // The form part has no children and no values were given, so the added layer stays empty.
    if (withForm) { EXPECT_EQ(layers->GetElement("Layer", 1)->CountChildren(), 0); }
  }
}
