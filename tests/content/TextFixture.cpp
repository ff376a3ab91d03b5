/*
 * Builds the in-memory OFD package the text tests load, and carries text objects between XML and
 * their loaded form. ReadText parses a snippet through Elements and hands its root to the loader;
 * WriteText runs the serializer the other way into a fresh element. SameCharInfos compares the
 * char infos of two such objects and calls Describe on both lists when they differ. The context's
 * XML factory does the parsing and creates the elements.
 */
#include "TextFixture.h"

#include <gtest/gtest.h>

#include <cmath>
#include <cstdio>

#include "ofdkit/base/CCA_Context.h"
#include "ofdkit/base/CCA_XMLFactory.h"
#include "ofdkit/base/ICA_XMLDoc.h"
#include "ofdkit/content/COFD_ContentSerialize.h"

namespace text_test {

using ofdkit_test::OFDPart;

std::vector<ofdkit_test::ZipFixtureEntry> TextPackage(const std::string& pageContent) {
  // pageContent is pasted unescaped into the single layer, so it must be well-formed and use the
  // ofd prefix. Font files resolve against the BaseLoc of the resource file: font_2.ttf is found
  // at Doc_0/Res/font_2.ttf, while gone.ttf has no entry here on purpose.
  std::vector<ofdkit_test::ZipFixtureEntry> entries = {
      {"OFD.xml", ofdkit_test::OneDocOFDXml()},
      {"Doc_0/Document.xml",
       OFDPart("Document",
               "<ofd:CommonData><ofd:MaxUnitID>100</ofd:MaxUnitID>"
               "<ofd:PageArea><ofd:PhysicalBox>0 0 210 297</ofd:PhysicalBox></ofd:PageArea>"
               "<ofd:PublicRes>PublicRes.xml</ofd:PublicRes></ofd:CommonData>"
               "<ofd:Pages><ofd:Page ID=\"1\" BaseLoc=\"Pages/Page_0/Content.xml\"/></ofd:Pages>")},
      {"Doc_0/PublicRes.xml",
       OFDPart("Res",
               "<ofd:Fonts>"
               "<ofd:Font ID=\"2\" FontName=\"DejaVu Sans\"><ofd:FontFile>font_2.ttf</ofd:FontFile></ofd:Font>"
               "<ofd:Font ID=\"3\" FontName=\"Broken\"><ofd:FontFile>font_3.ttf</ofd:FontFile></ofd:Font>"
               "<ofd:Font ID=\"4\" FontName=\"DejaVu Sans\"><ofd:FontFile>gone.ttf</ofd:FontFile></ofd:Font>"
               "<ofd:Font ID=\"F1\" FontName=\"DejaVu Sans\"/>"
               "<ofd:Font ID=\"0\" FontName=\"DejaVu Sans\"/>"
               "</ofd:Fonts>",
               " BaseLoc=\"Res\"")},
      {"Doc_0/Res/font_2.ttf", ofdkit_test::DejaVuFont("DejaVuSans.ttf")},
      {"Doc_0/Res/font_3.ttf", std::string(2000, 'x')},
      {"Doc_0/Pages/Page_0/Content.xml",
       OFDPart("Page", "<ofd:Content><ofd:Layer ID=\"10\">" + pageContent + "</ofd:Layer></ofd:Content>")},
  };
  return entries;
}

uint32_t TextDocument::Glyph(uint32_t code) const {
  auto found = program.facts.unicodeMap.find(code);
  return found == program.facts.unicodeMap.end() ? 0 : found->second;
}

Elements::Elements(const std::string& xml) {
  std::string text = xml;
  // The first start tag declares the prefix.
  size_t end = text.find_first_of(" />", 1);
  // The search starts past the opening bracket and stops at the end of the tag name. For
  // <ofd:TextObject ID="20"> that is index 15, so the declaration lands before the first
  // attribute.
  if (end != std::string::npos) text.insert(end, std::string(" xmlns:ofd=\"") + ofdkit_test::kOFDNamespace + "\"");
  m_Doc.reset(CCA_Context::Get()->GetXMLFactory()->ParseXMLDoc(text.data(), text.size()));
}

ICA_XMLNode* Elements::Root() const { return m_Doc ? m_Doc->GetRoot() : nullptr; }

TextPtr ReadText(COFD_ResourceContainer* container, const std::string& textObject) {
  Elements elements(textObject);
  // This records a failure without leaving the function, so Load still runs. The parsed document
  // ends with this function, so the returned object must not depend on its nodes.
  EXPECT_NE(elements.Root(), nullptr) << textObject;
  return TextPtr(COFD_TextObject::Load(container, elements.Root(), nullptr));
}

CA_ReleasePtr<ICA_XMLNode> WriteText(COFD_TextObject* text, int saveOptimize) {
  CA_ReleasePtr<ICA_XMLNode> element(CCA_Context::Get()->GetXMLFactory()->CreateXMLNode("TextObject"));
  COFD_ContentSerialize writer;
  writer.SetSaveOptimize(saveOptimize);
  writer.WriteTextObjectToNode(text, element.get(), 0);
  return element;
}

std::string Describe(const CCA_ObjArrayTemplate<OFD_CharInfo>& infos) {
  std::string out;
  char line[96];
  for (int i = 0; i < infos.GetSize(); ++i) {
    std::snprintf(line, sizeof line, "%u %x %.3f %.3f\n", infos[i].unicode, infos[i].glyph, infos[i].x, infos[i].y);
    out += line;
  }
  return out;
}

testing::AssertionResult SameCharInfos(const CCA_ObjArrayTemplate<OFD_CharInfo>& expected,
                                       const CCA_ObjArrayTemplate<OFD_CharInfo>& actual) {
  bool same = expected.GetSize() == actual.GetSize();
  // The size check comes first because it keeps the loop from indexing past a shorter actual list.
  // Glyphs are compared with their flag bits, so a marked glyph differs from the same plain one.
  for (int i = 0; same && i < expected.GetSize(); ++i)
    same = expected[i].unicode == actual[i].unicode && expected[i].glyph == actual[i].glyph &&
           std::fabs(expected[i].x - actual[i].x) <= 1e-3 && std::fabs(expected[i].y - actual[i].y) <= 1e-3;
  if (same) return testing::AssertionSuccess();
  return testing::AssertionFailure() << "expected\n" << Describe(expected) << "actual\n" << Describe(actual);
}

}  // namespace text_test
