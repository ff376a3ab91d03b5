// The colour writer: the plain form, what reference colours leave out, depths
// other than 8, kept patterns and shadings, and stable round trips.
#include <gtest/gtest.h>

#include <memory>
#include <string>

#include "ResourceFixture.h"
#include "ofdkit/base/CCA_Context.h"
#include "ofdkit/base/CCA_XMLFactory.h"
#include "ofdkit/base/ICA_XMLNode.h"
#include "ofdkit/content/COFD_ContentSerialize.h"

using res_test::Element;
using res_test::LoadedDocument;
using res_test::ReadColor;
using res_test::ResourcePackage;

namespace {

const char kSpaces[] =
    "<ofd:ColorSpaces>"
    "<ofd:ColorSpace ID=\"3\" Type=\"RGB\"/>"
    "<ofd:ColorSpace ID=\"4\" Type=\"RGB\"><ofd:Palette><ofd:CV>1 2 3</ofd:CV><ofd:CV>4 5 6</ofd:CV>"
    "</ofd:Palette></ofd:ColorSpace>"
    "<ofd:ColorSpace ID=\"5\" Type=\"RGB\" BitsPerComponent=\"16\"/>"
    "<ofd:ColorSpace ID=\"6\" Type=\"RGB\" BitsPerComponent=\"1\"/>"
    "<ofd:ColorSpace ID=\"7\" Type=\"CMYK\" BitsPerComponent=\"4\"/>"
    "<ofd:ColorSpace ID=\"8\" Type=\"GRAY\" BitsPerComponent=\"2\"/>"
    "</ofd:ColorSpaces>";

// An element written with the writer, as "Name=value ..." in attribute
// order, then the tags of its children.
std::string Written(COFD_Color* color, COFD_Color* reference1 = nullptr, COFD_Color* reference2 = nullptr) {
  ICA_XMLNode* element = CCA_Context::Get()->GetXMLFactory()->CreateXMLNode("FillColor");
  COFD_ContentSerialize().WriteColorInfoToNode(color, element, 1, reference1, reference2);
  std::string out;
  for (int i = 0; i < element->CountAttrs(); ++i)
    out += (out.empty() ? "" : " ") + element->GetAttrName(i).ToStdString() + "=" +
           element->GetAttrValueAt(i).ToStdString();
  for (int i = 0; i < element->CountChildren(); ++i)
    out += (out.empty() ? "<" : " <") + element->GetChild(i)->GetTag().ToStdString() + ">";
  element->Release();
  return out;
}

}  // namespace

TEST(ColorWriter, PlainForm) {
  LoadedDocument loaded(ResourcePackage(kSpaces, ""));
  struct Case {
    const char* read;
    const char* written;
  } cases[] = {
      {"<C ColorSpace=\"3\" Value=\"255 0 0\"/>", "Value=255 0 0 ColorSpace=3"},
      {"<C ColorSpace=\"3\" Value=\"1 2 3\" Alpha=\"128\"/>", "Value=1 2 3 ColorSpace=3 Alpha=128"},
      {"<C ColorSpace=\"4\" Index=\"1\" Value=\"7 7 7\"/>", "Index=1 ColorSpace=4"},
      // Values at their depth, as they were written.
      {"<C ColorSpace=\"5\" Value=\"65535 0 257\"/>", "Value=65535 0 257 ColorSpace=5"},
      {"<C ColorSpace=\"6\" Value=\"1 0 1\"/>", "Value=1 0 1 ColorSpace=6"},
      {"<C ColorSpace=\"7\" Value=\"15 0 7 1\"/>", "Value=15 0 7 1 ColorSpace=7"},
      {"<C ColorSpace=\"8\" Value=\"2\"/>", "Value=2 ColorSpace=8"},
      // A space without an ID is not named.
      {"<C Value=\"[AR 10 1 2 3]\"/>", "Value=1 2 3 Alpha=10"},
      // The pattern or shading a colour was read with is written back.
      {"<C ColorSpace=\"3\" Value=\"1 2 3\"><Pattern Width=\"4\"><CellContent/></Pattern></C>",
       "Value=0 0 0 ColorSpace=3 <Pattern>"},
      {"<C Value=\"1 2 3\"><RadialShd EndRadius=\"2\"/></C>", "Value=0 0 0 <RadialShd>"},
  };
  for (const Case& c : cases) EXPECT_EQ(Written(ReadColor(loaded.get(), c.read).get()), c.written) << c.read;

  // Components set in memory are written at the space's depth.
  COFD_Color deep;
  deep.SetColorSpace(loaded->LoadColorSpaceByID(5));
  deep.SetColor(0x0080FF);
  EXPECT_EQ(Written(&deep), "Value=65535 32896 0 ColorSpace=5");
  COFD_Color shallow;
  shallow.SetColorSpace(loaded->LoadColorSpaceByID(6));
  shallow.SetColor(0x40C0FF);
  EXPECT_EQ(Written(&shallow), "Value=1 1 0 ColorSpace=6");
  // A space of no known type gives an empty Value.
  std::unique_ptr<COFD_ColorSpace> odd(COFD_ColorSpace::Create(OFD_ColorSpaceType(7)));
  COFD_Color oddColor;
  oddColor.SetColorSpace(odd.get());
  EXPECT_EQ(Written(&oddColor), "Value=");
  COFD_Color bare;
  bare.SetAlpha(3);
  EXPECT_EQ(Written(&bare), "Alpha=3");
  COFD_ContentSerialize().WriteColorInfoToNode(nullptr, nullptr, 1, nullptr, nullptr);
}

TEST(ColorWriter, ReferencesLeaveOutWhatTheyGive) {
  LoadedDocument loaded(ResourcePackage(kSpaces, ""));
  std::unique_ptr<COFD_Color> red = ReadColor(loaded.get(), "<C ColorSpace=\"3\" Value=\"255 0 0\"/>");
  std::unique_ptr<COFD_Color> sameRed = ReadColor(loaded.get(), "<C ColorSpace=\"3\" Value=\"255 0 0\"/>");
  std::unique_ptr<COFD_Color> halfRed =
      ReadColor(loaded.get(), "<C ColorSpace=\"3\" Value=\"255 0 0\" Alpha=\"128\"/>");
  std::unique_ptr<COFD_Color> defaultRed = ReadColor(loaded.get(), "<C Value=\"255 0 0\"/>");
  std::unique_ptr<COFD_Color> blue = ReadColor(loaded.get(), "<C ColorSpace=\"3\" Value=\"0 0 255\"/>");
  std::unique_ptr<COFD_Color> index0 = ReadColor(loaded.get(), "<C ColorSpace=\"4\" Index=\"0\"/>");
  std::unique_ptr<COFD_Color> index1 = ReadColor(loaded.get(), "<C ColorSpace=\"4\" Index=\"1\"/>");
  std::unique_ptr<COFD_Color> pattern = ReadColor(loaded.get(), "<C ColorSpace=\"3\"><Pattern/></C>");
  std::unique_ptr<COFD_Color> shading = ReadColor(loaded.get(), "<C ColorSpace=\"3\"><AxialShd/></C>");

  EXPECT_EQ(Written(red.get(), sameRed.get()), "");
  EXPECT_EQ(Written(red.get(), nullptr, sameRed.get()), "");
  EXPECT_EQ(Written(halfRed.get(), red.get()), "Alpha=128");
  EXPECT_EQ(Written(red.get(), defaultRed.get()), "ColorSpace=3");
  EXPECT_EQ(Written(red.get(), blue.get()), "Value=255 0 0");
  EXPECT_EQ(Written(index1.get(), index0.get()), "Index=1");
  EXPECT_EQ(Written(index0.get(), index0.get()), "");
  // With both references the object's own draw parameters decide: what
  // equals them is left out, what equals only the inherited ones is not.
  EXPECT_EQ(Written(red.get(), sameRed.get(), blue.get()), "");
  EXPECT_EQ(Written(red.get(), blue.get(), sameRed.get()), "Value=255 0 0");
  // A pattern or shading is written unless the reference has one of its kind.
  EXPECT_EQ(Written(pattern.get(), red.get()), "Value=0 0 0 <Pattern>");
  EXPECT_EQ(Written(pattern.get(), pattern.get()), "");
  EXPECT_EQ(Written(pattern.get(), shading.get()), "<Pattern>");
  EXPECT_EQ(Written(shading.get(), pattern.get()), "<AxialShd>");
  // A reference without a space leaves the value to be written.
  COFD_Color bare;
  EXPECT_EQ(Written(red.get(), &bare), "Value=255 0 0 ColorSpace=3");
}

TEST(ColorWriter, ReadingWhatWasWrittenGivesTheSameColour) {
  LoadedDocument loaded(ResourcePackage(kSpaces, ""));
  const char* const colors[] = {
      "<C ColorSpace=\"5\" Value=\"65535 0 0\"/>",
      "<C ColorSpace=\"5\" Value=\"1000 20000 65534\"/>",
      "<C ColorSpace=\"6\" Value=\"1 0 1\"/>",
      "<C ColorSpace=\"7\" Value=\"15 3 7 1\"/>",
      "<C ColorSpace=\"8\" Value=\"1\"/>",
      "<C ColorSpace=\"4\" Index=\"1\" Alpha=\"0\"/>",
      "<C ColorSpace=\"3\" Value=\"[G 128]\"/>",
      "<C ColorSpace=\"3\"><LaGouraudShd><Point X=\"1\"/></LaGouraudShd></C>",
  };
  for (const char* xml : colors) {
    std::unique_ptr<COFD_Color> first = ReadColor(loaded.get(), xml);
    ICA_XMLNode* element = CCA_Context::Get()->GetXMLFactory()->CreateXMLNode("C");
    COFD_ContentSerialize().WriteColorInfoToNode(first.get(), element, 0, nullptr, nullptr);
    COFD_Color second;
    second.Load(loaded.get(), element, nullptr);
    EXPECT_EQ(second.GetColorSpace(), first->GetColorSpace()) << xml;
    EXPECT_EQ(second.GetColor(), first->GetColor()) << xml;
    EXPECT_EQ(second.GetAlpha(), first->GetAlpha()) << xml;
    EXPECT_EQ(second.IsValidity(), 1) << xml;
    EXPECT_EQ(Written(&second), Written(first.get())) << xml;
    element->Release();
  }
  // A 16-bit full red stays red.
  std::unique_ptr<COFD_Color> red = ReadColor(loaded.get(), colors[0]);
  EXPECT_EQ(red->GetColor(), 0x0000FFu);
}
