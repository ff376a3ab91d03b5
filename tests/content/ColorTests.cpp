// Colours: every Value form read against the colour spaces of a document,
// the conversions, the stock makers, and copying.
#include <gtest/gtest.h>

#include <cstring>
#include <memory>
#include <string>

#include "ResourceFixture.h"
#include "ofdkit/base/ICA_XMLNode.h"

using res_test::Element;
using res_test::LoadedDocument;
using res_test::ResourcePackage;

namespace {

// The tests below pick a space by these IDs, so renumbering one breaks their rows. IDs 10 to 12
// are the plain types, 13 and 14 carry palettes, and 15 to 17 have component depths other than 8.
// ID 99 must stay unused, because one row relies on it naming nothing.
const char kSpaces[] =
    "<ofd:ColorSpaces>"
    "<ofd:ColorSpace ID=\"10\" Type=\"RGB\"/>"
    "<ofd:ColorSpace ID=\"11\" Type=\"CMYK\"/>"
    "<ofd:ColorSpace ID=\"12\" Type=\"GRAY\"/>"
    "<ofd:ColorSpace ID=\"13\" Type=\"RGB\"><ofd:Palette><ofd:CV>255 0 0</ofd:CV><ofd:CV>0 255 0</ofd:CV>"
    "</ofd:Palette></ofd:ColorSpace>"
    "<ofd:ColorSpace ID=\"14\" Type=\"CMYK\"><ofd:Palette><ofd:CV>0 255 255 0</ofd:CV></ofd:Palette></ofd:ColorSpace>"
    "<ofd:ColorSpace ID=\"15\" Type=\"GRAY\" BitsPerComponent=\"1\"/>"
    "<ofd:ColorSpace ID=\"16\" Type=\"RGB\" BitsPerComponent=\"16\"/>"
    "<ofd:ColorSpace ID=\"17\" Type=\"RGB\" BitsPerComponent=\"1\"/>"
    "</ofd:ColorSpaces>";

struct ColorCase {
  const char* xml;
  // Packed as 0xBBGGRR with red in the lowest byte, the order GetColor returns: pure red is
  // 0x0000FF and "1 2 3" is 0x030201.
  unsigned int color;
  unsigned int alpha;
  // Separate from the result of Load, which is 1 even for a value that has too few numbers or one
  // out of range. Only this flag tells such a colour from a good one.
  int valid;
  // The space's type, and its ID where it is a resource (0: stand-alone).
  int type;
  unsigned int spaceID;
};

// The caller owns the returned colour but not its space, so the container, or whoever owns the
// fallback, has to outlive any use of that space.
std::unique_ptr<COFD_Color> Read(COFD_ResourceContainer* container, const std::string& xml,
                                 COFD_ColorSpace* fallback = nullptr) {
  // The element goes out of scope on return, so whatever the colour keeps from it, such as a
  // Pattern child, must survive without it.
  Element element(xml);
  std::unique_ptr<COFD_Color> color(new COFD_Color);
  // EXPECT rather than ASSERT, because the fatal form returns without a value and cannot be used
  // in a function that returns one.
  EXPECT_EQ(color->Load(container, element.get(), fallback), 1) << xml;
  return color;
}

}  // namespace

// All rows read against one document, so the first bracketed gray row brings the stock gray space
// into being and the next one finds it again, both under ID 101.
TEST(ColorLoad, ValueFormsInTheDocumentsSpaces) {
  LoadedDocument loaded(ResourcePackage(kSpaces, ""));
  ASSERT_EQ(loaded.result, 0);
  // CMYK turns into RGB as 255 - min(255, ink + K). For "0 128 0 200", red and blue are 255 - 200
  // = 55 (0x37), and green is 0 because 128 + 200 passes 255. Scaling from 16 bits truncates:
  // 32768 * 255 / 65535 is 127.5 and gives 0x7F. Too many numbers clear the valid flag but keep
  // the first three, while too few, or one above the depth's limit, leave the colour 0. A palette
  // index past the end also gives 0 yet stays valid, and a missing Index means entry 0.
  const ColorCase cases[] = {
      // No ColorSpace and no DefaultCS: the default RGB space.
      {"<C Value=\"255 0 0\"/>", 0x0000FF, 255, 1, OFD_COLORSPACE_RGB, 0},
      {"<C Value=\"[AR 128 0 255 0]\"/>", 0x00FF00, 128, 1, OFD_COLORSPACE_RGB, 0},
      {"<C ColorSpace=\"11\" Value=\"[R 0 0 255]\"/>", 0xFF0000, 255, 1, OFD_COLORSPACE_RGB, 0},
      {"<C Value=\"  [ G 200 ] \"/>", 0xC8C8C8, 255, 1, OFD_COLORSPACE_GRAY, 101},
      {"<C Value=\"[AG 64 200]\"/>", 0xC8C8C8, 64, 1, OFD_COLORSPACE_GRAY, 101},
      // Neither AR, AG, R nor G: the numbers in the colour's own space.
      {"<C ColorSpace=\"10\" Value=\"[255 0 0]\"/>", 0x0000FF, 255, 1, OFD_COLORSPACE_RGB, 10},
      {"<C ColorSpace=\"10\" Value=\"255 0\"/>", 0, 255, 0, OFD_COLORSPACE_RGB, 10},
      {"<C ColorSpace=\"10\" Value=\"1 2 3 4\"/>", 0x030201, 255, 0, OFD_COLORSPACE_RGB, 10},
      {"<C ColorSpace=\"10\" Value=\"300 0 0\"/>", 0, 255, 0, OFD_COLORSPACE_RGB, 10},
      {"<C ColorSpace=\"10\" Value=\"#FF #80 0\"/>", 0x0080FF, 255, 1, OFD_COLORSPACE_RGB, 10},
      {"<C ColorSpace=\"11\" Value=\"0 0 0 255\"/>", 0x000000, 255, 1, OFD_COLORSPACE_CMYK, 11},
      {"<C ColorSpace=\"11\" Value=\"255 0 0 0\"/>", 0xFFFF00, 255, 1, OFD_COLORSPACE_CMYK, 11},
      {"<C ColorSpace=\"11\" Value=\"0 128 0 200\"/>", 0x370037, 255, 1, OFD_COLORSPACE_CMYK, 11},
      {"<C ColorSpace=\"12\" Value=\"17\"/>", 0x111111, 255, 1, OFD_COLORSPACE_GRAY, 12},
      // A palette space reads Index and ignores Value.
      {"<C ColorSpace=\"13\" Index=\"1\" Value=\"9 9 9\"/>", 0x00FF00, 255, 1, OFD_COLORSPACE_RGB, 13},
      {"<C ColorSpace=\"13\" Index=\"2\"/>", 0, 255, 1, OFD_COLORSPACE_RGB, 13},
      {"<C ColorSpace=\"14\"/>", 0x0000FF, 255, 1, OFD_COLORSPACE_CMYK, 14},
      // Depths below 8 are limited as written and scaled to 0..255.
      {"<C ColorSpace=\"15\" Value=\"1\"/>", 0xFFFFFF, 255, 1, OFD_COLORSPACE_GRAY, 15},
      {"<C ColorSpace=\"15\" Value=\"2\"/>", 0, 255, 0, OFD_COLORSPACE_GRAY, 15},
      {"<C ColorSpace=\"17\" Value=\"1 0 1\"/>", 0xFF00FF, 255, 1, OFD_COLORSPACE_RGB, 17},
      {"<C ColorSpace=\"16\" Value=\"65535 0 32768\"/>", 0x7F00FF, 255, 1, OFD_COLORSPACE_RGB, 16},
      // Alpha is clamped to a byte.
      {"<C ColorSpace=\"10\" Value=\"1 2 3\" Alpha=\"300\"/>", 0x030201, 255, 1, OFD_COLORSPACE_RGB, 10},
      {"<C ColorSpace=\"10\" Value=\"1 2 3\" Alpha=\"-4\"/>", 0x030201, 0, 1, OFD_COLORSPACE_RGB, 10},
      {"<C Value=\"[AR 10 1 2 3]\" Alpha=\"20\"/>", 0x030201, 20, 1, OFD_COLORSPACE_RGB, 0},
      // An ID that names no colour space falls back on the default space.
      {"<C ColorSpace=\"99\" Value=\"0 0 9\"/>", 0x090000, 255, 1, OFD_COLORSPACE_RGB, 0},
  };
  for (const ColorCase& c : cases) {
    std::unique_ptr<COFD_Color> color = Read(loaded.get(), c.xml);
    // Fatal, because the type and ID checks below go through this pointer.
    ASSERT_NE(color->GetColorSpace(), nullptr) << c.xml;
    EXPECT_EQ(color->GetColor(), c.color) << c.xml;
    EXPECT_EQ(color->GetAlpha(), c.alpha) << c.xml;
    EXPECT_EQ(color->IsValidity(), c.valid) << c.xml;
    EXPECT_EQ(color->GetColorSpace()->GetCSType(), c.type) << c.xml;
    EXPECT_EQ(color->GetColorSpace()->GetID(), c.spaceID) << c.xml;
  }
  // GetArgb puts alpha in the top byte and red next, the reverse of GetColor's byte order, so the
  // red that GetColor gives as 0x0000FF is 0xFFFF0000 here.
  EXPECT_EQ(Read(loaded.get(), "<C Value=\"255 0 0\"/>")->GetArgb(), 0xFFFF0000u);
  // Bracketed RGB values share the document's stand-alone stock RGB space.
  EXPECT_EQ(Read(loaded.get(), "<C Value=\"[R 1 2 3]\"/>")->GetColorSpace(), loaded->GetStockCS(OFD_COLORSPACE_RGB));
}

TEST(ColorLoad, BracketedGrayAddsOneResourceForAllItsColours) {
  LoadedDocument loaded(ResourcePackage(kSpaces, ""));
  // Counted before the first bracketed gray value is read, since that read is what adds the
  // resource.
  int resources = loaded->GetResourceCount();
  // The temporary colour dies at the end of this statement. The pointer stays usable because the
  // space does not belong to the colour.
  COFD_ColorSpace* first = Read(loaded.get(), "<C Value=\"[G 1]\"/>")->GetColorSpace();
  COFD_ColorSpace* second = Read(loaded.get(), "<C Value=\"[AG 1 2]\"/>")->GetColorSpace();
  EXPECT_EQ(first, second);
  EXPECT_EQ(first, loaded->GetStockCS(OFD_COLORSPACE_GRAY));
  EXPECT_EQ(loaded->GetResourceCount(), resources + 1);
  // The stock space is an ordinary resource of the public file.
  ICA_XMLNode* element = loaded->GetResource(first->GetID());
  ASSERT_NE(element, nullptr);
  EXPECT_EQ(element->GetAttrValue("Type"), "GRAY");
  // Looking the space up by its ID has to give the same object, not a second one built from the
  // element.
  EXPECT_EQ(loaded->LoadColorSpaceByID(first->GetID()), first);
}

// The two fallbacks are tried apart: the first document has no DefaultCS, and the read from the
// second passes no fallback space.
TEST(ColorLoad, SpaceFallsBackOnTheGivenSpaceThenDefaultCS) {
  LoadedDocument plain(ResourcePackage(kSpaces, ""));
  COFD_ColorSpace* gray = plain->LoadColorSpaceByID(12);
  ASSERT_NE(gray, nullptr);
  // One number is a full value only in a gray space, where 9 fills all three channels. The default
  // RGB space would need three.
  EXPECT_EQ(Read(plain.get(), "<C Value=\"9\"/>", gray)->GetColor(), 0x090909u);
  // An ID that is found wins over the fallback.
  EXPECT_EQ(Read(plain.get(), "<C ColorSpace=\"11\" Value=\"0 0 0 255\"/>", gray)->GetColorSpace()->GetID(), 11u);

  LoadedDocument withDefault(ResourcePackage(kSpaces, "", "<ofd:DefaultCS>11</ofd:DefaultCS>"));
  std::unique_ptr<COFD_Color> color = Read(withDefault.get(), "<C Value=\"0 0 0 255\"/>");
  EXPECT_EQ(color->GetColorSpace()->GetID(), 11u);
  // The colour alone would not prove the space: an RGB reading would keep the first three zeros
  // and give 0 as well. The ID and the valid flag tell the two apart, since four numbers are
  // invalid in RGB.
  EXPECT_EQ(color->GetColor(), 0u);
  EXPECT_EQ(color->IsValidity(), 1);
}

TEST(ColorLoad, PatternAndShadingChildrenAreKeptUnread) {
  LoadedDocument loaded(ResourcePackage(kSpaces, ""));
  std::unique_ptr<COFD_Color> color =
      Read(loaded.get(), "<C ColorSpace=\"10\" Value=\"255 0 0\" Alpha=\"10\"><Pattern Width=\"5\"/></C>");
  // Neither the value nor Alpha is read for a pattern colour.
  EXPECT_EQ(color->GetAlpha(), 255);
  EXPECT_EQ(color->GetColor(), 0u);
  // The space is still resolved for a pattern colour, although its value is skipped.
  EXPECT_EQ(color->GetColorSpace()->GetID(), 10u);
  std::unique_ptr<COFD_Color> shading = Read(loaded.get(), "<C Value=\"1 1 1\"><AxialShd/></C>");
  // Reading the value would have given 0x010101, so 0 shows that a shading child stops it just as
  // a pattern does.
  EXPECT_EQ(shading->GetColor(), 0u);
}

TEST(ColorLoad, NullElementReadsNothing) {
  COFD_Color color;
  EXPECT_EQ(color.Load(nullptr, nullptr, nullptr), 0);
  EXPECT_EQ(color.GetColorSpace(), nullptr);
  EXPECT_EQ(color.IsValidity(), 0);
  // Without a container, bracketed GRAY has no stock space to go to.
  Element gray("<C Value=\"[G 5]\"/>");
  // Load still returns 1, as there was an element to read. The missing space shows only in the
  // valid flag.
  EXPECT_EQ(color.Load(nullptr, gray.get(), nullptr), 1);
  EXPECT_EQ(color.IsValidity(), 0);
  Element rgb("<C Value=\"[R 5 6 7]\"/>");
  // The same object is loaded again, so a good read must also set the flag that the failed one
  // left at 0. Bracketed RGB manages without a container.
  EXPECT_EQ(color.Load(nullptr, rgb.get(), nullptr), 1);
  EXPECT_EQ(color.GetColor(), 0x070605u);
  EXPECT_EQ(color.IsValidity(), 1);
}

TEST(ColorConversions, SettersAndGettersByType) {
  // The colours below only borrow these spaces, so the owners are declared first and are destroyed
  // last.
  std::unique_ptr<COFD_ColorSpace> gray(COFD_ColorSpace::Create(OFD_COLORSPACE_GRAY));
  std::unique_ptr<COFD_ColorSpace> rgb(COFD_ColorSpace::Create(OFD_COLORSPACE_RGB));
  std::unique_ptr<COFD_ColorSpace> cmyk(COFD_ColorSpace::Create(OFD_COLORSPACE_CMYK));
  // The member set is packed like GetColor's result, and cmyk holds C in the top byte and K in the
  // lowest. Setting a CMYK colour takes K as the smallest ink without subtracting it from the
  // others, so a round trip can darken: 0x336699 gives inks 66 99 CC and K 66, and reading back
  // gives red 255 - (0x66 + 0x66) = 0x33 with green and blue at 0. Gray weighs the channels, so
  // full red becomes 76, and its CMYK form is K alone, 255 - 76 = 0xB3.
  struct Case {
    COFD_ColorSpace* space;
    unsigned int set;
    unsigned char components[4];
    unsigned int color;
    unsigned int cmyk;
  } cases[] = {
      {cmyk.get(), 0x0000FF, {0, 255, 255, 0}, 0x0000FF, 0x00FFFF00},
      {cmyk.get(), 0x336699, {0x66, 0x99, 0xCC, 0x66}, 0x000033, 0x6699CC66},
      {gray.get(), 0xFFFFFF, {255, 0, 0, 0}, 0xFFFFFF, 0x00000000},
      {gray.get(), 0x0000FF, {76, 0, 0, 0}, 0x4C4C4C, 0x000000B3},
      {rgb.get(), 0x336699, {0x99, 0x66, 0x33, 0}, 0x336699, 0x6699CC66},
  };
  for (const Case& c : cases) {
    COFD_Color color;
    color.SetColorSpace(c.space);
    color.SetColor(c.set);
    // Only as many components as the space has are compared. The trailing zeros in the gray and
    // RGB rows are padding.
    int n = c.space->GetComponentCount();
    for (int i = 0; i < n; ++i) EXPECT_EQ(color.GetComponents()[i], c.components[i]) << c.set << " " << i;
    EXPECT_EQ(color.GetColor(), c.color) << std::hex << c.set;
    EXPECT_EQ(color.GetCMYK(), c.cmyk) << std::hex << c.set;
  }

  COFD_Color color;
  color.SetColorSpace(rgb.get());
  color.SetArgb(0x80112233);
  EXPECT_EQ(color.GetAlpha(), 0x80);
  EXPECT_EQ(color.GetArgb(), 0x80112233u);
  // CMYK bytes are stored as they are given, in any space.
  color.SetCMYK(0x01020304);
  EXPECT_EQ(color.GetColor(), 0x030201u);
  // The index shares the component storage.
  color.SetIndex(5);
  int index = 5;
  EXPECT_EQ(std::memcmp(color.GetComponents(), &index, 4), 0);
  EXPECT_EQ(color.GetIndex(), 5);
  // Without a space nothing converts.
  COFD_Color bare;
  bare.SetColor(0x123456);
  EXPECT_EQ(bare.GetColor(), 0u);
  EXPECT_EQ(bare.IsValidity(), 0);
}

TEST(ColorMakers, EachCallMakesANewColourInTheDefaultSpace) {
  std::unique_ptr<COFD_Color> black(COFD_Color::Black());
  std::unique_ptr<COFD_Color> again(COFD_Color::Black());
  ASSERT_NE(black, nullptr);
  EXPECT_NE(black.get(), again.get());
  // Kept as a plain pointer so that it can still be compared after the colour it came from is
  // deleted below.
  COFD_ColorSpace* space = black->GetColorSpace();
  EXPECT_EQ(again->GetColorSpace(), space);
  black.reset();
  // The default space outlives the colours made in it.
  EXPECT_EQ(again->GetColorSpace()->GetCSType(), OFD_COLORSPACE_RGB);
  EXPECT_EQ(again->GetArgb(), 0xFF000000u);
  // Each maker hands its caller a new object to delete. Transparent is 0 in all four bytes, so its
  // alpha is 0 too, while the others are opaque.
  struct {
    COFD_Color* (*make)();
    unsigned int argb;
  } makers[] = {{COFD_Color::Blue, 0xFF0000FF},
                {COFD_Color::Green, 0xFF00FF00},
                {COFD_Color::Red, 0xFFFF0000},
                {COFD_Color::Transparent, 0}};
  for (const auto& maker : makers) {
    std::unique_ptr<COFD_Color> color(maker.make());
    EXPECT_EQ(color->GetArgb(), maker.argb);
    EXPECT_EQ(color->GetColorSpace(), space);
  }
  std::unique_ptr<COFD_Color> made(COFD_Color::CreateFromARGB(0x7F102030));
  // The argument is in ARGB order and GetColor answers with red lowest, so 10 20 30 comes back as
  // 30 20 10.
  EXPECT_EQ(made->GetColor(), 0x302010u);
  EXPECT_EQ(made->GetAlpha(), 0x7F);
}

TEST(ColorCopy, CopiesAreDeepAndKeepTheirSpace) {
  LoadedDocument loaded(ResourcePackage(kSpaces, ""));
  std::unique_ptr<COFD_Color> pattern =
      Read(loaded.get(), "<C ColorSpace=\"13\" Index=\"1\"><Pattern Width=\"5\"/></C>");
  std::unique_ptr<COFD_Color> clone(pattern->Clone());
  pattern.reset();
  // The clone's kept pattern is its own: the source is gone.
  EXPECT_EQ(clone->GetColorSpace()->GetID(), 13u);

  // A stand-alone CMYK space is kept; a stand-alone plain RGB one becomes the
  // default space, which outlives any document.
  std::unique_ptr<COFD_ColorSpace> cmyk(COFD_ColorSpace::Create(OFD_COLORSPACE_CMYK));
  // Source and copy both point at the space above without owning it, so it has to be declared
  // before them.
  COFD_Color source;
  source.SetColorSpace(cmyk.get());
  source.SetCMYK(0xFF000000);
  source.SetAlpha(7);
  COFD_Color copied(source);
  EXPECT_EQ(copied.GetColorSpace(), cmyk.get());
  // Full cyan takes all the red away and leaves green and blue at 255, which is 0xFFFF00 with red
  // lowest.
  EXPECT_EQ(copied.GetColor(), 0xFFFF00u);
  EXPECT_EQ(copied.GetAlpha(), 7);
  std::unique_ptr<COFD_Color> stockRGB = Read(loaded.get(), "<C Value=\"[R 1 2 3]\"/>");
  COFD_Color assigned;
  assigned = *stockRGB;
  std::unique_ptr<COFD_Color> black(COFD_Color::Black());
  // The source's space was the document's stock RGB, so the assignment has swapped the space while
  // keeping the components.
  EXPECT_EQ(assigned.GetColorSpace(), black->GetColorSpace());
  EXPECT_EQ(assigned.GetColor(), 0x030201u);
  // The valid flag is not copied; a clone starts valid.
  std::unique_ptr<COFD_Color> invalid = Read(loaded.get(), "<C ColorSpace=\"10\" Value=\"1\"/>");
  // The source is invalid because RGB needs three numbers and got one. The temporary owner deletes
  // the clone once the check is done.
  EXPECT_EQ(std::unique_ptr<COFD_Color>(invalid->Clone())->IsValidity(), 1);
  COFD_Color none;
  // Copying from itself and from null only has to return without crashing; nothing is asserted
  // about the result.
  none.Copy(&none);
  none.Copy(nullptr);
  COFD_Color fromBare;
  fromBare.Copy(&none);
  // A colour copied from one that was never given a space still ends up with the default RGB space
  // rather than none.
  EXPECT_EQ(fromBare.GetColorSpace(), black->GetColorSpace());
}
