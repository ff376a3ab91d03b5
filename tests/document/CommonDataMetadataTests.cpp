// The CommonData and DocInfo wrappers: reads at each call, setters that make
// missing children, and the two forms of custom data.
#include <gtest/gtest.h>

#include <string>

#include "ofdkit/base/CCA_Context.h"
#include "ofdkit/base/CCA_XMLFactory.h"
#include "ofdkit/base/ICA_XMLDoc.h"
#include "ofdkit/document/COFD_CommonData.h"
#include "ofdkit/document/COFD_Metadata.h"

namespace {

// A parsed element and its document, released at the end.
struct Parsed {
  // Holds the reference that the destructor releases. It may be null, in which case root() returns
  // null as well. Wrappers get plain node pointers into this document, so it has to outlive them.
  ICA_XMLDoc* doc;
  explicit Parsed(const std::string& xml)
      : doc(CCA_Context::Get()->GetXMLFactory()->ParseXMLDoc(xml.data(), xml.size())) {}
  ~Parsed() {
    if (doc) doc->Release();
  }
  ICA_XMLNode* root() const { return doc ? doc->GetRoot() : nullptr; }
};

// Declares the ofd prefix on the outer element, so the body can use it freely. An empty body still
// gives a valid element without children.
std::string Wrap(const char* tag, const std::string& body) {
  return std::string("<ofd:") + tag + " xmlns:ofd=\"http://www.ofdspec.org/2016\">" + body + "</ofd:" + tag + ">";
}

// Lists the tags without their prefix, in document order and separated by single spaces, so one
// comparison checks both which children exist and where they stand.
std::string ChildTags(ICA_XMLNode* node) {
  std::string tags;
  for (int i = 0; i < node->CountChildren(); ++i) tags += (i ? " " : "") + node->GetChild(i)->GetTag().ToStdString();
  return tags;
}

}  // namespace

TEST(CommonData, MaxUnitID) {
  Parsed withIt(Wrap("CommonData", "<ofd:MaxUnitID>57</ofd:MaxUnitID>"));
  COFD_CommonData present(withIt.root());
  EXPECT_EQ(present.GetMaxUnitID(), 57);
  present.SetMaxUnitID(90);
  EXPECT_EQ(present.GetMaxUnitID(), 90);
  // Looks past the wrapper at the element itself: the setter rewrote the text that was there.
  EXPECT_EQ(withIt.root()->GetElement("MaxUnitID")->GetText(), "90");

  // A missing MaxUnitID reads 0 and is made as the first child.
  Parsed without(Wrap("CommonData", "<ofd:PageArea/><ofd:PublicRes>P.xml</ofd:PublicRes>"));
  COFD_CommonData absent(without.root());
  EXPECT_EQ(absent.GetMaxUnitID(), 0);
  // Clears the document's flag first, so that the check at the end can be put down to SetMaxUnitID
  // alone.
  without.doc->SetModified(0);
  absent.SetMaxUnitID(12);
  EXPECT_EQ(ChildTags(without.root()), "MaxUnitID PageArea PublicRes");
  EXPECT_EQ(absent.GetMaxUnitID(), 12);
  EXPECT_TRUE(without.doc->IsModified());
}

TEST(CommonData, PageBoxes) {
  Parsed parsed(Wrap("CommonData", "<ofd:PageArea><ofd:PhysicalBox>0 0 210 297</ofd:PhysicalBox>"
                                   "<ofd:CropBox>1 2 3 4</ofd:CropBox></ofd:PageArea>"));
  COFD_CommonData data(parsed.root());
  CCA_GRect box;
  EXPECT_EQ(data.GetPageBox(OFD_PAGEBOX_CROP, box), 1);
  // A box is stored as x, y, width and height: "1 2 3 4" has width 3 and height 4, not the 2 by 2
  // that two corners would give.
  EXPECT_FLOAT_EQ(box.Width(), 3);
  EXPECT_FLOAT_EQ(box.Height(), 4);
  // An unknown box type reads the PhysicalBox.
  EXPECT_EQ(data.GetPageBox(OFD_PageBoxType(7), box), 1);
  EXPECT_FLOAT_EQ(box.Width(), 210);
  // A known box type without an element returns 0. The fallback to PhysicalBox is for unknown
  // types.
  EXPECT_EQ(data.GetPageBox(OFD_PAGEBOX_BLEED, box), 0);

  // Setting a box on CommonData without PageArea makes both elements.
  Parsed bare(Wrap("CommonData", "<ofd:MaxUnitID>1</ofd:MaxUnitID>"));
  COFD_CommonData empty(bare.root());
  // Reading without a PageArea fails and makes nothing; creating elements is left to the setter.
  EXPECT_EQ(empty.GetPageBox(OFD_PAGEBOX_CROP, box), 0);
  empty.SetPageArea(OFD_PAGEBOX_CROP, CCA_GRect(0, 0, 100, 50));
  ICA_XMLNode* area = bare.root()->GetElement("PageArea");
  ASSERT_NE(area, nullptr);
  EXPECT_EQ(ChildTags(bare.root()), "MaxUnitID PageArea");
  EXPECT_EQ(ChildTags(area), "CropBox");
  EXPECT_EQ(area->GetElement("CropBox")->GetText(), "0 0 100 50");
  // A second call for the same box rewrites the CropBox in place, so PageArea still has one child
  // and the width reads 10.
  empty.SetPageArea(OFD_PAGEBOX_CROP, CCA_GRect(0, 0, 10, 5));
  EXPECT_EQ(ChildTags(area), "CropBox");
  ASSERT_EQ(empty.GetPageBox(OFD_PAGEBOX_CROP, box), 1);
  EXPECT_FLOAT_EQ(box.Width(), 10);
}

TEST(CommonData, ResourceAndTemplateLists) {
  Parsed parsed(Wrap("CommonData", "<ofd:PublicRes>A.xml</ofd:PublicRes><ofd:DocumentRes>D.xml</ofd:DocumentRes>"
                                   "<ofd:PublicRes>B.xml</ofd:PublicRes><ofd:TemplatePage ID=\"3\"/>"
                                   "<ofd:DefaultCS>4</ofd:DefaultCS>"));
  COFD_CommonData data(parsed.root());
  EXPECT_EQ(data.GetPublicResCount(), 2);
  // The index counts elements of the same name. B.xml is the third child of CommonData, but the
  // second PublicRes, so it is found at 1.
  EXPECT_EQ(data.GetPublicRes(1), "B.xml");
  // Bad indexes give an empty string for the resource lists and null for template pages; neither
  // is an error.
  EXPECT_EQ(data.GetPublicRes(2), "");
  EXPECT_EQ(data.GetPublicRes(-1), "");
  EXPECT_EQ(data.GetDocumentResCount(), 1);
  EXPECT_EQ(data.GetDocumentRes(0), "D.xml");
  EXPECT_EQ(data.GetDocumentRes(1), "");
  EXPECT_EQ(data.GetTemplatePageCount(), 1);
  ASSERT_NE(data.GetTemplatePage(0), nullptr);
  EXPECT_EQ(data.GetTemplatePage(0)->GetAttrInteger("ID"), 3);
  EXPECT_EQ(data.GetTemplatePage(1), nullptr);
  EXPECT_EQ(data.GetDefaultCS(), nullptr);
}

TEST(Metadata, TextFieldsReadAndWriteTheirElements) {
  Parsed parsed(Wrap("DocInfo", "<ofd:Title>Old</ofd:Title><ofd:CustomDatas/>"));
  COFD_Metadata metadata(parsed.root());
  EXPECT_EQ(metadata.GetTitle(), L"Old");
  EXPECT_EQ(metadata.GetAuthor(), L"");
  // Pairs each getter and setter with the element it works on, so one loop covers all text fields.
  // The tags are not always the method names: CreateDate uses CreationDate and ModifyDate uses
  // ModDate.
  struct Field {
    CCA_WString (COFD_Metadata::*get)();
    void (COFD_Metadata::*set)(const wchar_t*);
    const char* tag;
  } fields[] = {
      {&COFD_Metadata::GetDocID, &COFD_Metadata::SetDocID, "DocID"},
      {&COFD_Metadata::GetTitle, &COFD_Metadata::SetTitle, "Title"},
      {&COFD_Metadata::GetAuthor, &COFD_Metadata::SetAuthor, "Author"},
      {&COFD_Metadata::GetSubject, &COFD_Metadata::SetSubject, "Subject"},
      {&COFD_Metadata::GetAbstract, &COFD_Metadata::SetAbstract, "Abstract"},
      {&COFD_Metadata::GetCreateDate, &COFD_Metadata::SetCreateDate, "CreationDate"},
      {&COFD_Metadata::GetModifyDate, &COFD_Metadata::SetModifyDate, "ModDate"},
      {&COFD_Metadata::GetDocUsage, &COFD_Metadata::SetDocUsage, "DocUsage"},
      {&COFD_Metadata::GetCover, &COFD_Metadata::SetCover, "Cover"},
      {&COFD_Metadata::GetCreator, &COFD_Metadata::SetCreator, "Creator"},
      {&COFD_Metadata::GetCreatorVersion, &COFD_Metadata::SetCreatorVersion, "CreatorVersion"},
  };
  for (const Field& field : fields) {
    // The tag is part of the value, so a getter that read another field's element would return the
    // wrong text. The non-ASCII character checks that wide text survives storing and reading.
    std::wstring value = L"v\x4e2d-" + std::wstring(field.tag, field.tag + strlen(field.tag));
    (metadata.*field.set)(value.c_str());
    EXPECT_EQ((metadata.*field.get)(), CCA_WString(value.c_str())) << field.tag;
    ASSERT_NE(parsed.root()->GetElement(field.tag), nullptr) << field.tag;
    // Exactly one element must exist after setting. This matters for Title, which DocInfo had
    // before the loop.
    EXPECT_EQ(parsed.root()->CountElements(field.tag), 1) << field.tag;
  }
  // New elements go after what DocInfo held, CustomDatas included; Title was
  // rewritten in place.
  EXPECT_EQ(ChildTags(parsed.root()),
            "Title CustomDatas DocID Author Subject Abstract CreationDate ModDate DocUsage Cover Creator "
            "CreatorVersion");
}

TEST(Metadata, Keywords) {
  Parsed parsed(Wrap("DocInfo", "<ofd:Keywords><ofd:Keyword>a</ofd:Keyword><ofd:Other>x</ofd:Other>"
                                "<ofd:Keyword>b</ofd:Keyword></ofd:Keywords>"));
  COFD_Metadata metadata(parsed.root());
  CCA_ObjArrayTemplate<CCA_WString> keywords = metadata.GetKeywords();
  // Of the three children the one named Other is passed over, so two keywords are read in document
  // order.
  ASSERT_EQ(keywords.GetSize(), 2);
  EXPECT_EQ(keywords[0], L"a");
  EXPECT_EQ(keywords[1], L"b");
  CCA_ObjArrayTemplate<CCA_WString> replaced;
  replaced.Add(L"z");
  metadata.SetKeywords(replaced);
  // Setting keywords replaces all that Keywords held, including the child that is not a Keyword.
  EXPECT_EQ(ChildTags(parsed.root()->GetElement("Keywords")), "Keyword");
  EXPECT_EQ(metadata.GetKeywords()[0], L"z");
  CCA_ObjArrayTemplate<CCA_WString> none;
  // An empty array empties the Keywords element but does not remove it. Reading gives no keywords
  // in that case, just as it does when the element is missing.
  metadata.SetKeywords(none);
  EXPECT_EQ(metadata.GetKeywords().GetSize(), 0);
  EXPECT_NE(parsed.root()->GetElement("Keywords"), nullptr);

  Parsed bare(Wrap("DocInfo", ""));
  EXPECT_EQ(COFD_Metadata(bare.root()).GetKeywords().GetSize(), 0);
}

TEST(Metadata, CustomDataOfBothForms) {
  Parsed parsed(Wrap("DocInfo", "<ofd:CustomDatas><ofd:CustomData Name=\"a\">1</ofd:CustomData>"
                                "<ofd:b value=\"2\"/></ofd:CustomDatas>"));
  COFD_Metadata metadata(parsed.root());
  EXPECT_EQ(metadata.CustomDatasCount(), 2);
  // The first form keeps the name in a Name attribute and the value as text. In the second the
  // element's own tag is the name and its value attribute holds the value. Lookups by name and by
  // index handle both.
  EXPECT_EQ(metadata.GetCustomData(CCA_WString(L"a")), L"1");
  EXPECT_EQ(metadata.GetCustomData(CCA_WString(L"b")), L"2");
  EXPECT_EQ(metadata.GetCustomData(CCA_WString(L"c")), L"");
  struct ByIndex {
    int index;
    int result;
    const wchar_t* name;
    const wchar_t* value;
  } cases[] = {{0, 1, L"a", L"1"}, {1, 1, L"b", L"2"}, {2, 0, L"keep", L"keep"}, {-1, 0, L"keep", L"keep"}};
  for (const ByIndex& c : cases) {
    // Preset again for each row, so the failing rows for 2 and -1 show that a bad index leaves
    // both outputs as they were.
    CCA_WString name(L"keep");
    CCA_WString value(L"keep");
    EXPECT_EQ(metadata.GetCustomData(c.index, name, value), c.result) << c.index;
    EXPECT_EQ(name, c.name) << c.index;
    EXPECT_EQ(value, c.value) << c.index;
  }
}

TEST(Metadata, CustomDataEdits) {
  Parsed parsed(Wrap("DocInfo", "<ofd:Title>T</ofd:Title>"));
  COFD_Metadata metadata(parsed.root());
  // The count tells two cases apart: -1 when there is no CustomDatas element, and 0 when there is
  // an empty one.
  EXPECT_EQ(metadata.CustomDatasCount(), -1);
  CCA_WString name;
  CCA_WString value;
  EXPECT_EQ(metadata.GetCustomData(0, name, value), 0);
  // Empty names and values write nothing.
  metadata.AddCustomData(L"", L"x");
  metadata.SetCustomData(L"k", L"");
  metadata.SetCustomData(L"", L"x");
  // Still -1, so the refused calls did not even make the CustomDatas element.
  EXPECT_EQ(metadata.CustomDatasCount(), -1);

  // The first accepted call makes CustomDatas and its entry. The next one finds "k" and replaces
  // its value, so the count stays 1.
  metadata.SetCustomData(L"k", L"1");
  EXPECT_EQ(metadata.CustomDatasCount(), 1);
  metadata.SetCustomData(L"k", L"2");
  EXPECT_EQ(metadata.CustomDatasCount(), 1);
  EXPECT_EQ(metadata.GetCustomData(CCA_WString(L"k")), L"2");
  // An empty value neither clears nor removes an existing entry; RemoveCustomData is the way to
  // drop it.
  metadata.SetCustomData(L"k", L"");
  EXPECT_EQ(metadata.GetCustomData(CCA_WString(L"k")), L"2");

  // AddCustomData does not look for the name, unlike SetCustomData, so "k" and two entries named
  // "d" make three.
  metadata.AddCustomData(L"d", L"first");
  metadata.AddCustomData(L"d", L"second");
  EXPECT_EQ(metadata.CustomDatasCount(), 3);
  // Takes out just the first entry of that name, so the second one becomes the value found for
  // "d".
  metadata.RemoveCustomData(L"d");
  EXPECT_EQ(metadata.CustomDatasCount(), 2);
  EXPECT_EQ(metadata.GetCustomData(CCA_WString(L"d")), L"second");
  metadata.RemoveCustomData(L"absent");
  EXPECT_EQ(metadata.CustomDatasCount(), 2);

  Parsed empty(Wrap("DocInfo", "<ofd:CustomDatas/>"));
  EXPECT_EQ(COFD_Metadata(empty.root()).CustomDatasCount(), 0);
}
