// Serialisation: prefixes and the OFD declaration, escaping, and the reader.
#include <string>

#include <gtest/gtest.h>

#include "base/core/CA_TestHooks.h"
#include "XMLTestSupport.h"
#include "ofdkit/base/ICA_StreamReader.h"

using namespace xml_test;

namespace {

TEST(XMLWrite, UnprefixedElementsTakeTheirParentsPrefix) {
  // Page loading scans the saved text for "<ofd:Area>", so an Area added by
  // name under an ofd root must come out prefixed.
  DocPtr doc = Parse("<?xml version=\"1.0\" encoding=\"UTF-8\"?>\n<ofd:Page xmlns:ofd=\"http://www.ofdspec.org/2016\"/>");
  ASSERT_TRUE(doc);
  CCA_XMLFactory factory;
  ICA_XMLNode* area = factory.CreateXMLNode("Area");
  area->SetParent(doc->GetRoot());
  doc->GetRoot()->AppendChild(area);
  ICA_XMLNode* box = factory.CreateXMLNode("PhysicalBox");
  box->SetParent(area);
  area->AppendChild(box);
  box->SetText("0 0 210 297");
  EXPECT_EQ(Str(area->GetPrefix()), "ofd");
  EXPECT_EQ(Str(area->GetQualifiedName()), "ofd:Area");
  EXPECT_EQ(Str(box->GetNamespaceURI()), kOFD);
  EXPECT_EQ(doc->GetRoot()->GetElement("ofd:Area"), area);
  EXPECT_EQ(Write(doc.get()),
            "<?xml version=\"1.0\" encoding=\"UTF-8\"?>\n"
            "<ofd:Page xmlns:ofd=\"http://www.ofdspec.org/2016\">"
            "<ofd:Area><ofd:PhysicalBox>0 0 210 297</ofd:PhysicalBox></ofd:Area></ofd:Page>");

  // Under a default-namespace root the same elements stay unprefixed, and an
  // explicit prefix is kept whatever the parent has.
  DocPtr plain = Parse("<Page xmlns=\"http://www.ofdspec.org/2016\"/>");
  ICA_XMLNode* plainArea = factory.CreateXMLNode("Area");
  plain->GetRoot()->AppendChild(plainArea);
  plainArea->AppendChild(factory.CreateXMLNode("x:Own"));
  EXPECT_EQ(Str(plainArea->GetNamespaceURI()), kOFD);
  EXPECT_EQ(Body(plain.get()), "<Page xmlns=\"http://www.ofdspec.org/2016\"><Area><x:Own/></Area></Page>");
}

TEST(XMLWrite, TheOFDPrefixIsDeclaredWhenNothingDeclaresIt) {
  CCA_XMLFactory factory;
  // A new part: the root made with the namespace declares it itself.
  DocPtr made(factory.CreateXMLDoc());
  made->SetRoot(factory.CreateXMLNode("Document", kOFD, "ofd"));
  made->GetRoot()->AppendChild(factory.CreateXMLNode("CommonData"));
  EXPECT_EQ(Body(made.get()),
            "<ofd:Document xmlns:ofd=\"http://www.ofdspec.org/2016\"><ofd:CommonData/></ofd:Document>");

  // A writer's top element gets the prefix alone; standing as a root, the
  // declaration is added once, at the top.
  DocPtr bare(factory.CreateXMLDoc());
  ICA_XMLNode* content = factory.CreateXMLNode("Content");
  content->SetNamespace("ofd", nullptr);
  ICA_XMLNode* layer = factory.CreateXMLNode("Layer");
  content->AppendChild(layer);
  layer->AppendChild(factory.CreateXMLNode("ofd:PathObject"));
  bare->SetRoot(content);
  const std::string body = Body(bare.get());
  EXPECT_EQ(body,
            "<ofd:Content xmlns:ofd=\"http://www.ofdspec.org/2016\"><ofd:Layer><ofd:PathObject/></ofd:Layer>"
            "</ofd:Content>");
  DocPtr reread = Parse(body);
  ASSERT_TRUE(reread);
  EXPECT_EQ(Str(reread->GetRoot()->GetChild(0)->GetNamespaceURI()), kOFD);

  // Appended under a root that declares it: no second declaration.
  DocPtr page = Parse("<ofd:Page xmlns:ofd=\"http://www.ofdspec.org\"/>");
  page->GetRoot()->AppendChild(bare->GetRoot());
  EXPECT_EQ(Body(page.get()),
            "<ofd:Page xmlns:ofd=\"http://www.ofdspec.org\"><ofd:Content><ofd:Layer><ofd:PathObject/></ofd:Layer>"
            "</ofd:Content></ofd:Page>");

  // Siblings each need their own declaration when no ancestor has one.
  DocPtr other = Parse("<r><ofd:a/><ofd:b/><c ofd:attr=\"1\"/></r>");
  EXPECT_EQ(Body(other.get()),
            "<r><ofd:a xmlns:ofd=\"http://www.ofdspec.org/2016\"/><ofd:b xmlns:ofd=\"http://www.ofdspec.org/2016\"/>"
            "<c xmlns:ofd=\"http://www.ofdspec.org/2016\" ofd:attr=\"1\"/></r>");
}

TEST(XMLWrite, EscapingRoundTrips) {
  CCA_XMLFactory factory;
  DocPtr doc(factory.CreateXMLDoc());
  ICA_XMLNode* root = factory.CreateXMLNode("r");
  doc->SetRoot(root);
  const std::string special = "a&b<c>d\"e'f\tg\nh\ri ]]> \xE4\xB8\xAD \xF0\x9F\x98\x80";
  root->SetAttrValue("v", special.c_str());
  ICA_XMLNode* text = factory.CreateXMLNode("t");
  root->AppendChild(text);
  text->SetText(special.c_str());
  ICA_XMLNode* cdata = factory.CreateXMLNode("c");
  root->AppendChild(cdata);
  cdata->SetNodeType(CA_XMLNODE_CDATA);
  cdata->SetText(("<![CDATA[ " + special + " ]]]]>").c_str());
  ICA_XMLNode* blank = factory.CreateXMLNode("b");
  root->AppendChild(blank);
  blank->SetText(" \n ");
  ICA_XMLNode* empty = factory.CreateXMLNode("e");
  root->AppendChild(empty);
  empty->SetNodeType(CA_XMLNODE_CDATA);

  const std::string written = Write(doc.get());
  DocPtr reread = Parse(written);
  ASSERT_TRUE(reread) << written;
  ICA_XMLNode* r = reread->GetRoot();
  EXPECT_EQ(Str(r->GetAttrValue("v")), special);
  EXPECT_EQ(Str(r->GetElement("t")->GetText()), special);
  EXPECT_EQ(r->GetElement("t")->GetNodeType(), CA_XMLNODE_ELEMENT);
  EXPECT_EQ(Str(r->GetElement("c")->GetText()), "<![CDATA[ " + special + " ]]]]>");
  EXPECT_EQ(r->GetElement("c")->GetNodeType(), CA_XMLNODE_CDATA);
  EXPECT_EQ(Str(r->GetElement("b")->GetText()), " \n ");
  EXPECT_EQ(r->GetElement("e")->GetNodeType(), CA_XMLNODE_CDATA);
  EXPECT_EQ(Write(reread.get()), written);
}

TEST(XMLWrite, CharactersXMLCannotHoldAreDropped) {
  CCA_XMLFactory factory;
  DocPtr doc(factory.CreateXMLDoc());
  ICA_XMLNode* root = factory.CreateXMLNode("r");
  doc->SetRoot(root);
  // Control characters, a byte that starts no sequence, a truncated and an
  // overlong sequence, an encoded surrogate, and U+FFFE.
  const char* dirty = "a\x01" "b\x1F" "c\xFF" "d\xE4\xB8" "e\xC0\xAF" "f\xED\xA0\x80" "g\xEF\xBF\xBE" "h";
  root->SetAttrValue("v", dirty);
  root->SetText(dirty);
  ICA_XMLNode* cdata = factory.CreateXMLNode("c");
  root->AppendChild(cdata);
  cdata->SetNodeType(CA_XMLNODE_CDATA);
  cdata->SetText("]]\x01>");  // a dropped character must not let "]]>" through
  const std::string written = Write(doc.get());
  DocPtr reread = Parse(written);
  ASSERT_TRUE(reread) << written;
  EXPECT_EQ(Str(reread->GetRoot()->GetAttrValue("v")), "abcdefgh");
  EXPECT_EQ(Str(reread->GetRoot()->GetText()), "abcdefgh");
  EXPECT_EQ(Str(reread->GetRoot()->GetElement("c")->GetText()), "]]>");
}

TEST(XMLWrite, ParsedPartsWriteBackTheSame) {
  const std::string compact =
      "<ofd:Document xmlns:ofd=\"http://www.ofdspec.org/2016\"><ofd:CommonData><ofd:MaxUnitID>12</ofd:MaxUnitID>"
      "<ofd:PageArea><ofd:PhysicalBox>0 0 210 297</ofd:PhysicalBox></ofd:PageArea></ofd:CommonData>"
      "<ofd:Pages><ofd:Page ID=\"1\" BaseLoc=\"Pages/Page_0/Content.xml\"/></ofd:Pages>"
      "<ofd:Attachments>a &amp; b</ofd:Attachments></ofd:Document>";
  DocPtr doc = Parse(compact);
  ASSERT_TRUE(doc);
  EXPECT_EQ(Body(doc.get()), compact);
  // Indentation between elements is not kept.
  std::string indented = compact;
  for (size_t at = 0; (at = indented.find("><", at)) != std::string::npos; at += 4) indented.replace(at, 2, ">\n  <");
  DocPtr pretty = Parse(indented);
  ASSERT_TRUE(pretty);
  EXPECT_EQ(Body(pretty.get()), compact);
}

TEST(XMLWrite, ReaderHoldsTheText) {
  DocPtr doc = Parse("<ofd:OFD xmlns:ofd=\"http://www.ofdspec.org/2016\" DocType=\"OFD\"/>");
  ASSERT_TRUE(doc);
  EXPECT_EQ(CA_CreateReaderFromXMLDoc(nullptr), nullptr);
  ICA_StreamReader* reader = CA_CreateReaderFromXMLDoc(doc.get());
  ASSERT_TRUE(reader);
  const std::string expected = Write(doc.get());
  ASSERT_EQ(reader->GetSize(), (int64_t)expected.size());
  ASSERT_TRUE(reader->GetData());
  EXPECT_EQ(std::string(reinterpret_cast<const char*>(reader->GetData()), expected.size()), expected);
  doc.reset();  // the reader owns its bytes
  CCA_XMLFactory factory;
  DocPtr reread(factory.ParseXMLDoc(reader, 1));
  reader->Release();
  ASSERT_TRUE(reread);
  EXPECT_EQ(Write(reread.get()), expected);

  DocPtr empty(factory.CreateXMLDoc());
  EXPECT_EQ(CA_CreateReaderFromXMLDoc(empty.get()), nullptr);
}

TEST(XMLWrite, AllocationFailuresGiveNull) {
  // Long enough that the output buffer has to grow on the way.
  DocPtr doc = Parse("<r a=\"1\"><b>" + std::string(2000, 't') + "</b><c/></r>");
  ASSERT_TRUE(doc);
  const std::string expected = Write(doc.get());
  int failures = 0;
  for (long allowed = 0; allowed < 8; ++allowed) {
    ICA_StreamReader* reader;
    {
      CA_ScopedAllocationFailure failAfter(allowed);
      reader = CA_CreateReaderFromXMLDoc(doc.get());
    }
    if (!reader) {
      ++failures;
      continue;
    }
    // A reader made in spite of a failure holds the whole text.
    ASSERT_TRUE(reader->GetData());
    EXPECT_EQ(std::string(reinterpret_cast<const char*>(reader->GetData()), (size_t)reader->GetSize()), expected)
        << "after " << allowed << " allocations";
    reader->Release();
  }
  EXPECT_GT(failures, 0);
  EXPECT_LT(failures, 8);
}

}  // namespace
