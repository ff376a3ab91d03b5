// Parsing: names and namespaces, text, encodings, malformed input and bounds.
#include <chrono>
#include <string>
#include <vector>

#include <gtest/gtest.h>

#include "base/core/CA_TestHooks.h"
#include "base/xml/CCA_XMLParser.h"
#include "XMLTestSupport.h"
#include "ofdkit/base/CCA_StringConverter.h"
#include "ofdkit/base/ICA_StreamReader.h"

using namespace xml_test;

namespace {

// A document and the four names expected of its root. An undeclared prefix is no error: it gives
// an empty uri.
struct RootCase {
  const char* xml;
  const char* tag;
  const char* prefix;
  const char* qualified;
  const char* uri;
};

TEST(XMLParse, RootNamesAndNamespaces) {
  // The default namespace does not reach a prefixed name, so ofd:OFD under xmlns="urn:default" has
  // no uri. The prefix xml is bound without a declaration. In ":eInvoice" the prefix is empty, yet
  // the qualified name keeps its colon, unlike the plain "OFD".
  const RootCase cases[] = {
      {"<ofd:OFD xmlns:ofd=\"http://www.ofdspec.org/2016\"/>", "OFD", "ofd", "ofd:OFD", kOFD},
      {"<OFD xmlns=\"http://www.ofdspec.org/2016\"/>", "OFD", "", "OFD", kOFD},
      {"<x:OFD xmlns:x=\"http://www.ofdspec.org/2016\"/>", "OFD", "x", "x:OFD", kOFD},
      {"<ofd:OFD xmlns:ofd=\"http://www.ofdspec.org\"/>", "OFD", "ofd", "ofd:OFD", "http://www.ofdspec.org"},
      {"<ofd:OFD/>", "OFD", "ofd", "ofd:OFD", ""},
      {"<ofd:OFD xmlns=\"urn:default\"/>", "OFD", "ofd", "ofd:OFD", ""},
      {"<:eInvoice xmlns:=\"\"><Item/></:eInvoice>", "eInvoice", "", ":eInvoice", ""},
      {"<xml:a/>", "a", "xml", "xml:a", "http://www.w3.org/XML/1998/namespace"},
  };
  for (const RootCase& c : cases) {
    SCOPED_TRACE(c.xml);
    DocPtr doc = Parse(c.xml);
    ASSERT_TRUE(doc);
    ICA_XMLNode* root = doc->GetRoot();
    ASSERT_TRUE(root);
    EXPECT_EQ(Str(root->GetTag()), c.tag);
    EXPECT_EQ(Str(root->GetPrefix()), c.prefix);
    EXPECT_EQ(Str(root->GetQualifiedName()), c.qualified);
    EXPECT_EQ(Str(root->GetNamespaceURI()), c.uri);
    EXPECT_EQ(root->GetXMLDoc(), doc.get());
    EXPECT_EQ(root->GetParent(), nullptr);
  }
}

TEST(XMLParse, NamespacesResolveThroughAncestors) {
  DocPtr doc = Parse(
      "<r xmlns=\"urn:d\" xmlns:a=\"urn:a\">"
      "<a:x><a:y xmlns:a=\"urn:inner\"/><z/></a:x>"
      "<q:u/></r>");
  ASSERT_TRUE(doc);
  ICA_XMLNode* r = doc->GetRoot();
  ICA_XMLNode* x = r->GetChild(0);
  EXPECT_EQ(Str(r->GetNamespaceURI()), "urn:d");
  EXPECT_EQ(Str(x->GetNamespaceURI()), "urn:a");
  EXPECT_EQ(Str(x->GetChild(0)->GetNamespaceURI()), "urn:inner");
  // The element z has no prefix, so it takes the default declared on r, although its parent x lies
  // in urn:a.
  EXPECT_EQ(Str(x->GetChild(1)->GetNamespaceURI()), "urn:d");
  EXPECT_EQ(Str(r->GetChild(1)->GetNamespaceURI()), "");  // undeclared prefix
  // Declarations stay ordinary attributes, in document order.
  ASSERT_EQ(r->CountAttrs(), 2);
  EXPECT_EQ(Str(r->GetAttrName(0)), "xmlns");
  EXPECT_EQ(Str(r->GetAttrName(1)), "xmlns:a");
}

TEST(XMLParse, CustomTagPartWithEmptyPrefixLoads) {
  // Real custom-tag parts use an empty prefix that namespace-aware parsers reject.
  DocPtr doc = Parse(
      "<?xml version=\"1.0\" encoding=\"UTF-8\"?>\n"
      "<:eInvoice xmlns:=\"\"><\xE5\x8F\x91\xE7\xA5\xA8><ObjectRef PageRef=\"1\">72</ObjectRef>"
      "</\xE5\x8F\x91\xE7\xA5\xA8></:eInvoice>");
  ASSERT_TRUE(doc);
  ICA_XMLNode* root = doc->GetRoot();
  EXPECT_EQ(Str(root->GetQualifiedName()), ":eInvoice");
  ICA_XMLNode* item = root->GetElement("\xE5\x8F\x91\xE7\xA5\xA8");
  ASSERT_TRUE(item);
  ICA_XMLNode* ref = item->GetElement("ObjectRef");
  ASSERT_TRUE(ref);
  EXPECT_EQ(ref->GetAttrInteger("PageRef"), 1);
  EXPECT_EQ(Str(ref->GetText()), "72");
  // The round trip must keep both the leading colon and the attribute named "xmlns:", or the part
  // would come back with other names.
  EXPECT_EQ(Body(doc.get()),
            "<:eInvoice xmlns:=\"\"><\xE5\x8F\x91\xE7\xA5\xA8><ObjectRef PageRef=\"1\">72</ObjectRef>"
            "</\xE5\x8F\x91\xE7\xA5\xA8></:eInvoice>");
}

TEST(XMLParse, ChildrenByIndexAndName) {
  DocPtr doc = Parse(
      "<ofd:Page xmlns:ofd=\"u\" xmlns:x=\"v\"><ofd:Area/><ofd:Content/><x:Content/><Content/>"
      "<ofd:Content/></ofd:Page>");
  ASSERT_TRUE(doc);
  ICA_XMLNode* page = doc->GetRoot();
  ASSERT_EQ(page->CountChildren(), 5);
  // GetChildIndex must undo GetChild for each child; an element that is no child, such as the page
  // itself, gives -1.
  for (int i = 0; i < 5; ++i) EXPECT_EQ(page->GetChildIndex(page->GetChild(i)), i);
  EXPECT_EQ(page->GetChild(5), nullptr);
  EXPECT_EQ(page->GetChild(-1), nullptr);
  EXPECT_EQ(page->GetChildIndex(page), -1);
  // Without a colon the local name matches; with one, the qualified name.
  EXPECT_EQ(page->CountElements("Content"), 4);
  EXPECT_EQ(page->CountElements("ofd:Content"), 2);
  EXPECT_EQ(page->CountElements("x:Content"), 1);
  EXPECT_EQ(page->CountElements("y:Content"), 0);
  // The index counts matches, not children. "Content" matches children 1, 2, 3 and 4, so match 2
  // is child 3; "ofd:Content" matches children 1 and 4, so match 1 is child 4.
  EXPECT_EQ(page->GetElement("Content", 2), page->GetChild(3));
  EXPECT_EQ(page->GetElement("ofd:Content", 1), page->GetChild(4));
  EXPECT_EQ(page->GetElement("Content", 4), nullptr);
  EXPECT_EQ(page->GetElement("Missing"), nullptr);
  EXPECT_EQ(page->GetElement(nullptr), nullptr);
}

TEST(XMLParse, TextIsKeptVerbatimForLeaves) {
  DocPtr doc = Parse(
      "<r>\n  <a> </a>\n  <b>x &amp; &lt;y&gt; &#x4E2D;</b>\n"
      "  <c><![CDATA[<raw> & ]]]]><![CDATA[> ]]></c>\n"
      "  <d>two\n lines\n</d><!-- dropped --><?pi dropped?>\n"
      "  <e>before<f/>after</e>\n</r>");
  ASSERT_TRUE(doc);
  ICA_XMLNode* r = doc->GetRoot();
  // The comment and the processing instruction leave no nodes behind, so only a to e are counted.
  ASSERT_EQ(r->CountChildren(), 5);
  EXPECT_EQ(Str(r->GetText()), "");  // white space between elements
  EXPECT_EQ(Str(r->GetElement("a")->GetText()), " ");
  EXPECT_EQ(Str(r->GetElement("b")->GetText()), "x & <y> \xE4\xB8\xAD");
  EXPECT_EQ(r->GetElement("b")->GetTextW(), CCA_WString(L"x & <y> \x4E2D"));
  EXPECT_EQ(r->GetElement("b")->GetNodeType(), CA_XMLNODE_ELEMENT);
  ICA_XMLNode* c = r->GetElement("c");
  // The characters "]]>" cannot stand inside one CDATA section, so the input splits them over two:
  // the first holds "<raw> & ]]" and the second "> ". The parser has to join both without a gap.
  EXPECT_EQ(Str(c->GetText()), "<raw> & ]]> ");
  // An element whose text came in CDATA sections says so through its type, while b, whose markup
  // characters came from references, stays a plain element.
  EXPECT_EQ(c->GetNodeType(), CA_XMLNODE_CDATA);
  EXPECT_EQ(Str(r->GetElement("d")->GetText()), "two\n lines\n");
  // Mixed content keeps its text runs (but not their placement).
  EXPECT_EQ(Str(r->GetElement("e")->GetText()), "beforeafter");
  EXPECT_EQ(r->GetElement("e")->CountChildren(), 1);
}

TEST(XMLParse, EntitiesOfTheInternalSubsetExpand) {
  DocPtr doc = Parse("<!DOCTYPE r [<!ENTITY who \"world\"><!ATTLIST r v CDATA \"d\">]><r>hello &who;</r>");
  ASSERT_TRUE(doc);
  EXPECT_EQ(Str(doc->GetRoot()->GetText()), "hello world");
  // The tag itself has no v; the value is the default from the ATTLIST declaration.
  EXPECT_EQ(Str(doc->GetRoot()->GetAttrValue("v")), "d");
}

// Encodes a UTF-8 text as UTF-16 of the given byte order. The byte order mark is put in front by
// hand, so that a case can leave it out and make the parser tell the order from the text. Neither
// mark contains a NUL, so both survive the conversion from a C string.
std::string Utf16(const std::string& utf8, bool bigEndian, bool bom) {
  CCA_String out;
  EXPECT_TRUE(CCA_StringConverter::Transcode("UTF-8", bigEndian ? "UTF-16BE" : "UTF-16LE", utf8.data(), utf8.size(),
                                             out));
  std::string bytes = bom ? (bigEndian ? "\xFE\xFF" : "\xFF\xFE") : "";
  return bytes + out.ToStdString();
}

// Serves the GBK and gb2312 cases as well, since GB18030 extends both of those encodings.
std::string Gb18030(const std::string& utf8) {
  CCA_String out;
  EXPECT_TRUE(CCA_StringConverter::Transcode("UTF-8", "GB18030", utf8.data(), utf8.size(), out));
  return out.ToStdString();
}

TEST(XMLParse, Encodings) {
  const std::string text = "\xE5\x8F\x91\xE7\xA5\xA8 \xE2\x82\xAC";  // CJK and the euro sign
  const std::string body = "<ofd:Doc xmlns:ofd=\"u\" Title=\"" + text + "\">" + text + "</ofd:Doc>";
  const std::string utf8Decl = "<?xml version=\"1.0\" encoding=\"UTF-8\"?>";
  const std::string utf16Decl = "<?xml version=\"1.0\" encoding=\"UTF-16\"?>";
  struct Case {
    const char* label;
    std::string bytes;
  };
  // A byte order mark wins over the declaration, as the cases with a GBK or UTF-8 label behind a
  // mark show. Without a mark, UTF-16 has to be recognised by its first character: "<" is 3C 00 in
  // little-endian and 00 3C in big-endian order. The euro sign is not in GB2312, so the gb2312
  // case passes only if that label is read as a larger set.
  const Case cases[] = {
      {"UTF-8", utf8Decl + body},
      {"UTF-8 without declaration", body},
      {"UTF-8 with BOM", "\xEF\xBB\xBF" + utf8Decl + body},
      {"UTF-8 BOM overrides a GBK declaration", "\xEF\xBB\xBF<?xml version=\"1.0\" encoding=\"GBK\"?>" + body},
      {"UTF-16LE with BOM", Utf16(utf16Decl + body, false, true)},
      {"UTF-16BE with BOM", Utf16(utf16Decl + body, true, true)},
      {"UTF-16LE without BOM", Utf16(utf16Decl + body, false, false)},
      {"UTF-16BE without BOM", Utf16(body, true, false)},
      {"UTF-16LE BOM declaring UTF-8", Utf16(utf8Decl + body, false, true)},
      {"GBK", Gb18030("<?xml version=\"1.0\" encoding=\"GBK\"?>" + body)},
      {"gb2312", Gb18030("<?xml version='1.0' encoding = 'gb2312' ?>" + body)},
      {"GB18030", Gb18030("<?xml version=\"1.0\" encoding=\"GB18030\" standalone=\"yes\"?>" + body)},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.label);
    DocPtr doc = Parse(c.bytes);
    ASSERT_TRUE(doc);
    // Whatever the input encoding, the tree holds UTF-8, so one expected text serves all the
    // cases.
    EXPECT_EQ(Str(doc->GetRoot()->GetText()), text);
    EXPECT_EQ(Str(doc->GetRoot()->GetAttrValue("Title")), text);
    EXPECT_EQ(Str(doc->GetRoot()->GetNamespaceURI()), "u");
  }
}

TEST(XMLParse, Latin1IsTranscoded) {
  DocPtr doc = Parse("<?xml version=\"1.0\" encoding=\"ISO-8859-1\"?><a v=\"caf\xE9\">\xE9t\xE9</a>");
  ASSERT_TRUE(doc);
  // Each byte E9 becomes the two bytes C3 A9, in text as in attribute values.
  EXPECT_EQ(Str(doc->GetRoot()->GetText()), "\xC3\xA9t\xC3\xA9");
  EXPECT_EQ(Str(doc->GetRoot()->GetAttrValue("v")), "caf\xC3\xA9");
}

TEST(XMLParse, NameRulesDoNotDependOnTheEncoding) {
  // U+00BA is no name character for the UTF-8 reader; a part in another
  // encoding must not get it through, or its written form would not read back.
  const std::string utf8 = "<a xmlns\xC2\xBAofd=\"x\"/>";
  EXPECT_FALSE(Parse(utf8));
  EXPECT_FALSE(Parse(Utf16(utf8, false, true)));
  EXPECT_FALSE(Parse(Utf16(utf8, true, false)));
  EXPECT_FALSE(Parse("<?xml version=\"1.0\" encoding=\"ISO-8859-1\"?><a xmlns\xBAofd=\"x\"/>"));
}

TEST(XMLParse, MalformedPartsGiveNull) {
  // Bytes with a NUL inside need an explicit length, or the string would end there: "<a>", the NUL
  // and "</a>" make 8. The reference &#1; is refused because XML 1.0 allows no such control
  // character, even when written as a number.
  const std::string cases[] = {
      "",
      "   ",
      "plain text",
      "<a>",
      "<a></b>",
      "<a/><b/>",
      "<a x=\"1\" x=\"2\"/>",
      "<a>&undefined;</a>",
      "<a>&#1;</a>",
      "<a b=c/>",
      std::string("<a>\0</a>", 8),
      "<a>\xFF\xFE</a>",
      "<?xml version=\"1.0\" encoding=\"GBK\"?><a>\x81</a>",      // truncated GBK sequence
      "<?xml version=\"1.0\" encoding=\"x-unknown\"?><a/>",
      "<?xml version=\"1.0\" encoding=\"UTF-16\"?><a/>",  // says UTF-16, is not
      std::string("\xFF\xFE<\0a\0", 6),                          // UTF-16 cut short
  };
  for (const std::string& bytes : cases) {
    SCOPED_TRACE(bytes);
    EXPECT_FALSE(Parse(bytes));
  }
  CCA_XMLFactory factory;
  // A null pointer is refused even when the size claims there are bytes behind it.
  EXPECT_EQ(factory.ParseXMLDoc(nullptr, 10), nullptr);
  // External entities are never fetched: the reference is skipped.
  DocPtr external = Parse("<!DOCTYPE a [<!ENTITY ext SYSTEM \"file:///etc/hostname\">]><a>[&ext;]</a>");
  ASSERT_TRUE(external);
  EXPECT_EQ(Str(external->GetRoot()->GetText()), "[]");
  EXPECT_EQ(factory.ParseXMLDoc(static_cast<ICA_StreamReader*>(nullptr)), nullptr);
}

// Gives depth elements, one inside the other: for 2, "<e><e></e></e>".
std::string Nested(int depth) {
  std::string text;
  for (int i = 0; i < depth; ++i) text += "<e>";
  for (int i = 0; i < depth; ++i) text += "</e>";
  return text;
}

TEST(XMLParse, DepthIsBounded) {
  // The limit counts elements with the root included: a chain of exactly kMaxDepth loads, and one
  // more is refused.
  const int limit = (int)CCA_XMLParser::kMaxDepth;
  DocPtr deepest = Parse(Nested(limit));
  ASSERT_TRUE(deepest);
  // Starts at 1 for the root and adds one for each step down, so it can be compared with the limit
  // directly.
  int depth = 1;
  for (ICA_XMLNode* node = deepest->GetRoot(); node->CountChildren(); node = node->GetChild(0)) ++depth;
  EXPECT_EQ(depth, limit);
  EXPECT_FALSE(Parse(Nested(limit + 1)));
  EXPECT_FALSE(Parse(Nested(100000)));
}

TEST(XMLParse, EntityExpansionBombIsRefused) {
  std::string bomb = "<?xml version=\"1.0\"?><!DOCTYPE lolz [<!ENTITY lol0 \"lollollollollollollollollollol\">";
  // Each entity names the one before it ten times, so lol9 stands for 10^9 copies of lol0's text,
  // out of less than a kilobyte of input.
  for (int i = 1; i <= 9; ++i) {
    bomb += "<!ENTITY lol" + std::to_string(i) + " \"";
    for (int j = 0; j < 10; ++j) bomb += "&lol" + std::to_string(i - 1) + ";";
    bomb += "\">";
  }
  bomb += "]><lolz>&lol9;</lolz>";
  auto start = std::chrono::steady_clock::now();
  EXPECT_FALSE(Parse(bomb));
  // Gigabytes of expansion would take far longer than this; the refusal is early.
  EXPECT_LT(std::chrono::steady_clock::now() - start, std::chrono::seconds(20));
  // The same in attribute values.
  size_t at = bomb.find("<lolz>");
  // Keeps the prolog with its entities, which is all that stands before the root tag, and puts the
  // reference in an attribute instead.
  std::string attrBomb = bomb.substr(0, at) + "<lolz a=\"&lol9;\"/>";
  EXPECT_FALSE(Parse(attrBomb));
}

TEST(XMLParse, FromStreams) {
  const std::string text = "<ofd:OFD xmlns:ofd=\"http://www.ofdspec.org/2016\"><ofd:DocBody/></ofd:OFD>";
  CCA_XMLFactory factory;
  ICA_StreamReader* memory =
      ICA_StreamReader::CreateMemoryStreamReader(reinterpret_cast<const uint8_t*>(text.data()), text.size());
  ASSERT_TRUE(memory);
  DocPtr fromMemory(factory.ParseXMLDoc(memory, 1));
  // The caller still owns the reader after parsing, and the document must not need it any more:
  // the tree is read only after this release.
  memory->Release();
  ASSERT_TRUE(fromMemory);
  EXPECT_EQ(fromMemory->GetRoot()->CountElements("DocBody"), 1);

  // A reader that does not hold its bytes in memory and hands them out in pieces.
  class Trickle : public ICA_StreamReader {
  public:
    explicit Trickle(std::string bytes) : m_Bytes(std::move(bytes)) {}
    // Deletes itself, so an instance has to be made with new.
    void Release() override { delete this; }
    int64_t GetSize() override { return (int64_t)m_Bytes.size(); }
    // The sequential calls, from here to ReadBlock, deliver nothing. The parse can succeed only
    // through GetSize and ReadBlockAt.
    int64_t GetPosition() override { return 0; }
    bool SetPosition(int64_t) override { return false; }
    size_t ReadBlock(void*, size_t) override { return 0; }
    size_t ReadBlockAt(void* buffer, int64_t offset, size_t size) override {
      // Ends the data for offsets outside it, and so keeps the subtraction below from wrapping.
      if (offset < 0 || (size_t)offset >= m_Bytes.size()) return 0;
      // Gives at most 7 bytes a call: ten bytes left come as 7 and then 3. A parser that took the
      // first short read for the end would lose the rest.
      size_t n = std::min<size_t>({size, 7, m_Bytes.size() - (size_t)offset});
      std::memcpy(buffer, m_Bytes.data() + offset, n);
      return n;
    }

  private:
    std::string m_Bytes;
  };
  auto* trickle = new Trickle(text);
  DocPtr fromPieces(factory.ParseXMLDoc(trickle, 1));
  trickle->Release();
  ASSERT_TRUE(fromPieces);
  // Both readers carry the same text, so the way it was delivered must not show in the result.
  EXPECT_EQ(Write(fromPieces.get()), Write(fromMemory.get()));

  ICA_StreamReader* empty = ICA_StreamReader::CreateMemoryStreamReader(nullptr, 0);
  // An empty reader is a valid object; it is the parse of nothing that gives null.
  ASSERT_TRUE(empty);
  EXPECT_EQ(factory.ParseXMLDoc(empty, 1), nullptr);
  empty->Release();
}

TEST(XMLParse, AllocationFailuresGiveNullWithoutLeaks) {
  const std::string text =
      "<ofd:Page xmlns:ofd=\"u\"><ofd:Area><ofd:PhysicalBox>0 0 210 297</ofd:PhysicalBox></ofd:Area>"
      "<ofd:Content><ofd:Layer ID=\"2\"><ofd:TextObject ID=\"3\" Boundary=\"1 2 3 4\" Font=\"5\" Size=\"3\">"
      "<ofd:TextCode X=\"0\" Y=\"3\">mixed <![CDATA[text]]></ofd:TextCode></ofd:TextObject></ofd:Layer>"
      "</ofd:Content></ofd:Page>";
  DocPtr reference = Parse(text);
  ASSERT_TRUE(reference);
  const std::string expected = Write(reference.get());
  int failures = 0;
  // Each round lets one more allocation succeed than the last, so the failure wanders through the
  // parse step by step.
  for (long allowed = 0; allowed < 200; ++allowed) {
    DocPtr doc;
    {
      // The limit covers the parse alone. It ends with this block, so the Write below has memory
      // again.
      CA_ScopedAllocationFailure failAfter(allowed);
      doc = Parse(text);
    }
    if (!doc) {
      ++failures;
      continue;
    }
    // A parse is whole or null: a document that lacks a part because memory ran out must not be
    // returned.
    EXPECT_EQ(Write(doc.get()), expected) << "after " << allowed << " allocations";
  }
  EXPECT_GT(failures, 0);
  EXPECT_LT(failures, 200);  // the budget reaches a whole parse, so its output is compared
}

}  // namespace
