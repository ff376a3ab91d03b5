// Colour spaces: parsing, palettes, profiles converted through the colour
// library, creation in a document, and removal with shared profiles.
#include <gtest/gtest.h>
#include <lcms2.h>

#include <memory>
#include <string>
#include <thread>
#include <vector>

#include "ResourceFixture.h"
#include "ofdkit/base/ICA_XMLDoc.h"
#include "ofdkit/base/ICA_XMLNode.h"
#include "ofdkit/package/COFD_Package.h"

using res_test::Element;
using res_test::LoadedDocument;
using res_test::ResourcePackage;
using res_test::ZipFixtureEntry;

namespace {

// An RGB profile with the sRGB primaries and D65 white but linear curves, so
// that a linear mid grey comes out much lighter in sRGB.
std::string LinearRGBProfile() {
  cmsCIExyY white = {0.3127, 0.3290, 1.0};
  cmsCIExyYTRIPLE primaries = {{0.64, 0.33, 1.0}, {0.30, 0.60, 1.0}, {0.15, 0.06, 1.0}};
  // A gamma of 1.0 is the identity curve. The same curve stands for all three channels, so it is
  // freed once, after the profile has been built from it.
  cmsToneCurve* linear = cmsBuildGamma(nullptr, 1.0);
  cmsToneCurve* curves[3] = {linear, linear, linear};
  cmsHPROFILE profile = cmsCreateRGBProfile(&white, &primaries, curves);
  cmsFreeToneCurve(linear);
  cmsUInt32Number size = 0;
  std::string bytes;
  // Called without a buffer, the library just reports the size needed; the second call fills the
  // buffer of that size.
  if (profile && cmsSaveProfileToMem(profile, nullptr, &size)) {
    bytes.resize(size);
    // A failed save yields an empty string rather than a block of zero bytes.
    if (!cmsSaveProfileToMem(profile, &bytes[0], &size)) bytes.clear();
  }
  if (profile) cmsCloseProfile(profile);
  return bytes;
}

// Both profiles sit in the resource folder, so the spaces can name them by bare file name, such as
// "linear.icc".
std::vector<ZipFixtureEntry> ProfilePackage(const std::string& spaces) {
  std::vector<ZipFixtureEntry> entries = ResourcePackage("<ofd:ColorSpaces>" + spaces + "</ofd:ColorSpaces>", "");
  entries.push_back({"Doc_0/Res/linear.icc", LinearRGBProfile()});
  entries.push_back({"Doc_0/Res/broken.icc", "not a colour profile at all"});
  return entries;
}

COFD_Color GrayIn(COFD_ColorSpace* space, unsigned char level) {
  COFD_Color color;
  color.SetColorSpace(space);
  // Four equal bytes are enough for the widest space here, CMYK, and for spaces with fewer
  // components the rest is spare.
  unsigned char components[4] = {level, level, level, level};
  color.SetComponents(components);
  return color;
}

void ExpectNear(unsigned int rgb, int level, const char* what) {
  // Checks the three low bytes one by one. The expected colour is a grey, so channel order does
  // not matter, and a difference of up to 2 leaves room for rounding in the conversion.
  for (int shift = 0; shift < 24; shift += 8) EXPECT_NEAR(int((rgb >> shift) & 0xFF), level, 2) << what;
}

}  // namespace

TEST(ColorSpaceLoad, TypeDepthAndPalette) {
  LoadedDocument loaded(ResourcePackage(
      "<ofd:ColorSpaces>"
      "<ofd:ColorSpace ID=\"1\" Type=\"cmyk\"/><ofd:ColorSpace ID=\"2\" Type=\"Lab\" BitsPerComponent=\"16\"/>"
      "<ofd:ColorSpace ID=\"3\"/><ofd:ColorSpace ID=\"4\" Type=\"gRaY\"/>"
      "<ofd:ColorSpace ID=\"5\" Type=\"GRAY\"><ofd:Palette><ofd:CV>128</ofd:CV><ofd:CV>7 8</ofd:CV><ofd:CV/>"
      "<ofd:CV>300</ofd:CV></ofd:Palette></ofd:ColorSpace>"
      "<ofd:ColorSpace ID=\"6\" Type=\"RGB\"><ofd:Palette><ofd:CV>255 0 0</ofd:CV><ofd:CV>1 2</ofd:CV>"
      "<ofd:CV>1.9 2.5 -3</ofd:CV></ofd:Palette></ofd:ColorSpace>"
      "<ofd:ColorSpace ID=\"7\" Type=\"CMYK\"><ofd:Palette><ofd:CV>0 0 0 255</ofd:CV><ofd:CV>1 2 3 4 5</ofd:CV>"
      "</ofd:Palette></ofd:ColorSpace>"
      "</ofd:ColorSpaces>"
      "<ofd:Fonts><ofd:Font ID=\"8\" FontName=\"A\"/></ofd:Fonts>",
      ""));
  ASSERT_EQ(loaded.result, 0);
  struct Case {
    unsigned int id;
    int type;
    int bits;
    int components;
    std::vector<unsigned int> palette;
  } cases[] = {
      {1, OFD_COLORSPACE_CMYK, 8, 4, {}},
      {2, OFD_COLORSPACE_RGB, 16, 3, {}},
      {3, OFD_COLORSPACE_RGB, 8, 3, {}},
      {4, OFD_COLORSPACE_GRAY, 8, 1, {}},
      // Short CVs give 0; numbers are truncated and clamped to a byte.
      {5, OFD_COLORSPACE_GRAY, 8, 1, {0x808080, 0x070707, 0, 0xFFFFFF}},
      {6, OFD_COLORSPACE_RGB, 8, 3, {0x0000FF, 0, 0x000201}},
      {7, OFD_COLORSPACE_CMYK, 8, 4, {0x000000FF, 0x01020304}},
  };
  for (const Case& c : cases) {
    // Loading by ID goes through the document, which keeps the object, so the test does not delete
    // it.
    COFD_ColorSpace* space = loaded->LoadColorSpaceByID(c.id);
    ASSERT_NE(space, nullptr) << c.id;
    EXPECT_EQ(space->GetID(), c.id);
    EXPECT_EQ(space->GetType(), OFD_RESOURCE_COLORSPACE);
    EXPECT_EQ(space->GetResourceContrainer(), loaded.get());
    // Type names match in any case, as "gRaY" and "cmyk" show. An unknown name such as "Lab" and a
    // missing Type both give RGB.
    EXPECT_EQ(space->GetCSType(), c.type) << c.id;
    EXPECT_EQ(space->GetBitsPerComponent(), c.bits) << c.id;
    EXPECT_EQ(space->GetComponentCount(), c.components) << c.id;
    ASSERT_EQ(space->GetPaletteCount(), int(c.palette.size())) << c.id;
    // RGB entries keep red in the low byte, so "255 0 0" is 0x0000FF. GRAY repeats its first
    // number, so "7 8" is 0x070707, and 300 is clamped to 255. CMYK puts the first number in the
    // high byte and drops a fifth: "1 2 3 4 5" is 0x01020304. "1.9 2.5 -3" becomes 1, 2, 0, hence
    // 0x000201.
    for (size_t i = 0; i < c.palette.size(); ++i) EXPECT_EQ(space->GetColor(int(i)), c.palette[i]) << c.id;
    // Without palette entries the raw pointer is null, so callers must check it or the count
    // first.
    EXPECT_EQ(space->GetColorRef() != nullptr, !c.palette.empty());
  }
  // Only ColorSpace elements make colour spaces, and nothing is cached for others.
  ICA_XMLNode* font = loaded->GetResource(8);
  EXPECT_EQ(loaded->LoadColorSpace(font), nullptr);
  EXPECT_EQ(loaded->LoadColorSpaceByID(8), nullptr);
  // The second call returns the same object, so changes made through one pointer are seen through
  // the other.
  EXPECT_EQ(loaded->LoadColorSpaceByID(1), loaded->LoadColorSpaceByID(1));
  // Loading, including the failed loads above, must not mark the resources as changed.
  EXPECT_EQ(loaded->IsResourcesModified(), 0);
}

TEST(ColorSpaceSetters, PalettesWriteTheirCVs) {
  LoadedDocument loaded(ResourcePackage(
      "<ofd:ColorSpaces><ofd:ColorSpace ID=\"1\" Type=\"RGB\"/><ofd:ColorSpace ID=\"2\" Type=\"CMYK\"/>"
      "<ofd:ColorSpace ID=\"3\" Type=\"GRAY\"><ofd:Palette><ofd:CV>1</ofd:CV></ofd:Palette></ofd:ColorSpace>"
      "</ofd:ColorSpaces>",
      ""));
  // Red is in the low byte, so these are pure red and pure green.
  const unsigned int colors[] = {0x0000FF, 0x00FF00};
  struct Case {
    unsigned int id;
    std::vector<std::string> texts;
  } cases[] = {
      {1, {"255 0 0", "0 255 0"}},
      {2, {"0 255 255 0", "255 0 255 0"}},
      {3, {"76", "150"}},
  };
  for (const Case& c : cases) {
    COFD_ColorSpace* space = loaded->LoadColorSpaceByID(c.id);
    // The input colours are RGB whatever the type of the space, and are converted to its
    // components. Red becomes "0 255 255 0" in CMYK. In GRAY, red and green become 76 and 150,
    // which match 0.299 and 0.587 of 255, rounded.
    space->SetPalettes(colors, 2);
    ICA_XMLNode* element = loaded->GetResource(c.id);
    // Space 3 already had a palette, so a count of one shows that the old element is replaced and
    // not joined by a second.
    ASSERT_EQ(element->CountElements("Palette"), 1) << c.id;
    ICA_XMLNode* palette = element->GetElement("Palette");
    ASSERT_EQ(palette->CountChildren(), 2) << c.id;
    for (int i = 0; i < 2; ++i) EXPECT_EQ(palette->GetChild(i)->GetText(), c.texts[i]) << c.id;
    // The palette in memory is what reading the written one gives.
    std::unique_ptr<COFD_ColorSpace> reread(COFD_ColorSpace::Load(loaded.get(), element));
    ASSERT_EQ(reread->GetPaletteCount(), 2);
    // For GRAY the conversion loses the hue: red is written as 76, so memory must hold 0x4C4C4C as
    // a reader would get it, and not the red passed in.
    for (int i = 0; i < 2; ++i) EXPECT_EQ(space->GetColor(i), reread->GetColor(i)) << c.id;
  }
  EXPECT_EQ(loaded->IsResourcesModified(), 1);
  COFD_ColorSpace* gray = loaded->LoadColorSpaceByID(3);
  // A negative count, or null colours with a positive count, leaves the palette as it is. A count
  // of 0 is a valid request that clears it and takes the Palette element away.
  gray->SetPalettes(colors, -1);
  gray->SetPalettes(nullptr, 2);
  EXPECT_EQ(gray->GetPaletteCount(), 2);
  gray->SetPalettes(colors, 0);
  EXPECT_EQ(gray->GetPaletteCount(), 0);
  EXPECT_EQ(loaded->GetResource(3)->GetElement("Palette"), nullptr);

  COFD_ColorSpace* rgb = loaded->LoadColorSpaceByID(1);
  rgb->SetCSType(OFD_COLORSPACE_CMYK);
  rgb->SetBitsPerComponent(8);
  EXPECT_EQ(loaded->GetResource(1)->GetAttrValue("Type"), "CMYK");
  EXPECT_EQ(loaded->GetResource(1)->GetAttrValue("BitsPerComponent"), "8");
  // A type outside the known ones is kept in memory with 0 components, while the attribute is
  // written as RGB. Object and element therefore differ until a known type is set.
  rgb->SetCSType(OFD_ColorSpaceType(9));
  EXPECT_EQ(rgb->GetCSType(), 9);
  EXPECT_EQ(rgb->GetComponentCount(), 0);
  EXPECT_EQ(loaded->GetResource(1)->GetAttrValue("Type"), "RGB");
}

TEST(ColorSpaceSetters, ProfileIsWrittenRelativeToTheResourceFolder) {
  LoadedDocument loaded(
      ResourcePackage("<ofd:ColorSpaces><ofd:ColorSpace ID=\"1\" Profile=\"a.icc\"/>"
                      "</ofd:ColorSpaces>",
                      ""));
  COFD_ColorSpace* space = loaded->LoadColorSpaceByID(1);
  // The getter gives the absolute package location, while the attribute holds text relative to the
  // resource folder /Doc_0/Res.
  EXPECT_EQ(space->GetProfile(), "/Doc_0/Res/a.icc");
  space->SetProfile("/Doc_0/Res/icc/b.icc");
  EXPECT_EQ(space->GetProfile(), "/Doc_0/Res/icc/b.icc");
  EXPECT_EQ(loaded->GetResource(1)->GetAttrValue("Profile"), "icc/b.icc");
  space->SetProfile("/Doc_0/c.icc");
  // The file lies one level above the resource folder, so the relative text has to climb with
  // "..".
  EXPECT_EQ(loaded->GetResource(1)->GetAttrValue("Profile"), "../c.icc");
  // A location that is not absolute gives no relative text.
  space->SetProfile("relative.icc");
  // The attribute is removed, so the earlier "../c.icc" does not stay behind and point at the
  // wrong profile.
  EXPECT_FALSE(loaded->GetResource(1)->HasAttr("Profile"));
  space->SetProfile("");
  EXPECT_TRUE(space->GetProfile().IsEmpty());
}

TEST(ColorSpaceStandAlone, SettersKeepToMembersAndCopiesAreStandAlone) {
  // No document holds a space created this way, so the caller must delete it. The setters below
  // have no element to write to and change just the members.
  std::unique_ptr<COFD_ColorSpace> space(COFD_ColorSpace::Create(OFD_COLORSPACE_CMYK));
  EXPECT_EQ(space->GetXMLNode(), nullptr);
  EXPECT_EQ(space->GetID(), 0u);
  EXPECT_EQ(space->GetResourceContrainer(), nullptr);
  EXPECT_EQ(space->GetBitsPerComponent(), 8);
  EXPECT_EQ(space->IsRuntime(), 0);
  const unsigned int colors[] = {0x0000FF};
  space->SetPalettes(colors, 1);
  space->SetBitsPerComponent(4);
  space->SetProfile("/p.icc");
  // Red turns into C 0, M 255, Y 255, K 0, packed with C in the high byte: 0x00FFFF00.
  EXPECT_EQ(space->GetColor(0), 0x00FFFF00u);
  std::unique_ptr<COFD_ColorSpace> clone(space->Clone());
  EXPECT_EQ(clone->GetCSType(), OFD_COLORSPACE_CMYK);
  EXPECT_EQ(clone->GetBitsPerComponent(), 4);
  EXPECT_EQ(clone->GetProfile(), "/p.icc");
  ASSERT_EQ(clone->GetPaletteCount(), 1);
  EXPECT_EQ(clone->GetColor(0), 0x00FFFF00u);
  // Without a container there is no package to read a profile from.
  unsigned int rgb = 0;
  EXPECT_EQ(clone->GetProfileColor(OFD_PROFILE_INPUT_RGB_8, 0, rgb), 0);

  LoadedDocument loaded(
      ResourcePackage("<ofd:ColorSpaces><ofd:ColorSpace ID=\"1\" Runtime=\"true\"/>"
                      "</ofd:ColorSpaces>",
                      ""));
  COFD_ColorSpace* target = loaded->LoadColorSpaceByID(1);
  EXPECT_EQ(target->IsRuntime(), 1);
  // The contents are taken over, but the target keeps its own ID and element. Taking the source's,
  // 0 and null, would cut it off from its document.
  target->Copy(space.get());
  EXPECT_EQ(target->GetID(), 1u);
  EXPECT_EQ(target->GetXMLNode(), loaded->GetResource(1));
  EXPECT_EQ(target->GetCSType(), OFD_COLORSPACE_CMYK);
  EXPECT_EQ(target->GetPaletteCount(), 1);
  // Copy changes the object only.
  EXPECT_FALSE(loaded->GetResource(1)->HasAttr("Type"));
}

TEST(ColorSpaceProfile, ColoursConvertThroughTheProfile) {
  LoadedDocument loaded(
      ProfilePackage("<ofd:ColorSpace ID=\"1\" Type=\"RGB\" Profile=\"linear.icc\"/>"
                     "<ofd:ColorSpace ID=\"2\" Type=\"CMYK\" Profile=\"linear.icc\"/>"
                     "<ofd:ColorSpace ID=\"3\" Type=\"RGB\" Profile=\"missing.icc\"/>"
                     "<ofd:ColorSpace ID=\"4\" Type=\"RGB\" Profile=\"broken.icc\"/>"));
  ASSERT_EQ(loaded.result, 0);
  ASSERT_EQ(loaded.ErrorBits(), 0);
  COFD_ColorSpace* linear = loaded->LoadColorSpaceByID(1);
  // Linear 128 is 0.502 of full scale, and the sRGB curve lifts that to about 0.737, which is 188.
  // Without the profile the result would stay 128, so this value shows that the conversion ran.
  ExpectNear(GrayIn(linear, 128).GetColor(), 188, "linear grey 128");
  // Black and white are fixed points of the curve, so these two are compared exactly.
  EXPECT_EQ(GrayIn(linear, 0).GetColor(), 0u);
  EXPECT_EQ(GrayIn(linear, 255).GetColor(), 0xFFFFFFu);
  unsigned int rgb = 0;
  EXPECT_EQ(linear->GetProfileColor(OFD_PROFILE_INPUT_RGB_8, 0x808080, rgb), 1);
  ExpectNear(rgb, 188, "direct conversion");
  // A format the profile does not take, or one wider than four bytes, fails.
  EXPECT_EQ(linear->GetProfileColor(OFD_PROFILE_INPUT_KYMC_8, 0, rgb), 0);
  // The colour arrives in one unsigned int. Three 16-bit channels need 6 bytes and three floats
  // need 12, so reading them would run past it.
  EXPECT_EQ(linear->GetProfileColor(TYPE_RGB_16, 0, rgb), 0);
  EXPECT_EQ(linear->GetProfileColor(TYPE_RGB_FLT, 0, rgb), 0);
  // A CMYK space whose profile is not a CMYK one falls back on the formula.
  COFD_Color cmyk;
  cmyk.SetColorSpace(loaded->LoadColorSpaceByID(2));
  // C is in the high byte, so this is full cyan. The formula gives red 0, green 255, blue 255,
  // which is 0xFFFF00 with red in the low byte.
  cmyk.SetCMYK(0xFF000000);
  EXPECT_EQ(cmyk.GetColor(), 0xFFFF00u);
  // A profile the colour library cannot open: the formula, nothing recorded.
  EXPECT_EQ(GrayIn(loaded->LoadColorSpaceByID(4), 128).GetColor(), 0x808080u);
  // This has to come before space 3 is used, because its missing profile is what sets an error
  // bit.
  EXPECT_EQ(loaded.ErrorBits(), 0);
  // A missing one: the formula, and bit 0x80 at every attempt.
  EXPECT_EQ(GrayIn(loaded->LoadColorSpaceByID(3), 128).GetColor(), 0x808080u);
  EXPECT_EQ(loaded.ErrorBits(), OFD_PARSE_PARTMISSING);

  // A new profile location drops the transforms made from the old one.
  linear->SetProfile("/Doc_0/Res/missing.icc");
  // A stale transform would still give 188 here; the plain 0x80 shows that the new, missing
  // location is what counts.
  EXPECT_EQ(GrayIn(linear, 128).GetColor(), 0x808080u);
  linear->SetProfile("/Doc_0/Res/linear.icc");
  ExpectNear(GrayIn(linear, 128).GetColor(), 188, "profile set again");
  // Once it has been read the profile no longer needs its part.
  loaded.package()->RemoveStream(loaded.get(), "/Doc_0/Res/linear.icc", 1);
  ExpectNear(GrayIn(linear, 128).GetColor(), 188, "kept profile");
}

TEST(ColorSpaceProfile, ThreadsShareOneSpace) {
  LoadedDocument loaded(ProfilePackage("<ofd:ColorSpace ID=\"1\" Type=\"RGB\" Profile=\"linear.icc\"/>"));
  COFD_ColorSpace* linear = loaded->LoadColorSpaceByID(1);
  // Sized before the threads start, so the elements do not move, and each thread writes its own
  // slot without a lock.
  std::vector<unsigned int> results(4);
  std::vector<std::thread> threads;
  for (size_t t = 0; t < results.size(); ++t)
    threads.emplace_back([&, t] {
      unsigned int last = 0;
      // No colour is converted before the threads start, so the first use of the profile also
      // happens here and may come from several threads at once.
      for (int i = 0; i < 200; ++i) last = GrayIn(linear, 128).GetColor();
      results[t] = last;
    });
  // The results are read after the join, and the checks run on the main thread.
  for (std::thread& thread : threads) thread.join();
  for (unsigned int result : results) ExpectNear(result, 188, "threaded");
}

TEST(ColorSpaceCreate, NewSpacesGoToAPublicResourceFile) {
  LoadedDocument loaded(ResourcePackage("", ""));
  ASSERT_EQ(loaded->GetResDocCount(), 0);
  // The document has no resource file yet, so creating the space must also create the file that
  // holds it.
  COFD_ColorSpace* space = COFD_ColorSpace::Create(loaded.get(), 0);
  ASSERT_NE(space, nullptr);
  EXPECT_EQ(space->GetID(), 101u);
  EXPECT_EQ(space->GetCSType(), OFD_COLORSPACE_RGB);
  // The new space can be found by its ID at once, as the same object and without a reload.
  EXPECT_EQ(loaded->LoadColorSpaceByID(101), space);
  ASSERT_EQ(loaded->GetResDocCount(), 1);
  EXPECT_EQ(loaded->GetResDoc(0)->GetResLoc(), "/Doc_0/PublicRes.xml");
  // Changed after creation, so the part read back below must hold the current state of the element
  // and not the one it was created with.
  space->SetCSType(OFD_COLORSPACE_GRAY);
  // The part is parsed from the package, so the changes have to be flushed to it first.
  loaded->GetResDoc(0)->FlushToPackage(1);
  ofdkit_test::XMLDocPtr part = res_test::ParsePart(loaded.package(), "/Doc_0/PublicRes.xml");
  ASSERT_NE(part, nullptr);
  ICA_XMLNode* written = part->GetRoot()->GetElement("ColorSpaces")->GetElement("ColorSpace");
  ASSERT_NE(written, nullptr);
  EXPECT_EQ(written->GetAttrValue("ID"), "101");
  EXPECT_EQ(written->GetAttrValue("Type"), "GRAY");
  // Stock GRAY and CMYK spaces are such resources too; stock RGB is stand-alone.
  EXPECT_EQ(loaded->GetStockCS(OFD_COLORSPACE_GRAY)->GetID(), 102u);
  EXPECT_EQ(loaded->GetStockCS(OFD_COLORSPACE_CMYK)->GetCSType(), OFD_COLORSPACE_CMYK);
  EXPECT_EQ(loaded->GetStockCS(OFD_COLORSPACE_RGB)->GetID(), 0u);
  EXPECT_EQ(loaded->GetStockCS(OFD_COLORSPACE_RGB), loaded->GetStockCS(OFD_COLORSPACE_RGB));
  // A type without a stock space gives null, so callers must check the result.
  EXPECT_EQ(loaded->GetStockCS(OFD_ColorSpaceType(4)), nullptr);
}

TEST(ColorSpaceRemove, ProfilesStayWhileAnotherSpaceNamesThem) {
  LoadedDocument loaded(
      ProfilePackage("<ofd:ColorSpace ID=\"1\" Profile=\"linear.icc\"/>"
                     "<ofd:ColorSpace ID=\"2\" Profile=\"linear.icc\"/>"
                     "<ofd:ColorSpace ID=\"3\" Profile=\"../Res/linear.icc\"/>"
                     "<ofd:ColorSpace ID=\"4\" Profile=\"broken.icc\"/>"));
  COFD_Package* package = loaded.package();
  COFD_Res* res = loaded->GetResDoc(0);
  COFD_ColorSpace* first = loaded->LoadColorSpaceByID(1);
  COFD_ColorSpace* second = loaded->LoadColorSpaceByID(2);
  // The result is 1 while another space names the same profile, which is when the part must stay.
  ASSERT_EQ(loaded->FindColorSpaceFile(first), 1);
  // Removal takes two steps. The resource file goes first, as it needs the space object to find
  // the element and the profile; the document then drops its loaded object, and the pointer is not
  // used afterwards.
  res->RemoveColorSpace(first);
  loaded->RemoveColorSpace(first);
  EXPECT_EQ(package->ExistStream("/Doc_0/Res/linear.icc"), 1);
  // The element can still be looked up by ID, but it is detached from its tree, so a null parent
  // is the sign of removal.
  EXPECT_EQ(loaded->GetResource(1)->GetParent(), nullptr);
  // Space 3 is not loaded, yet it names the profile too.
  res->RemoveColorSpace(second);
  loaded->RemoveColorSpace(second);
  EXPECT_EQ(package->ExistStream("/Doc_0/Res/linear.icc"), 1);
  COFD_ColorSpace* third = loaded->LoadColorSpaceByID(3);
  // Its text is "../Res/linear.icc", yet it resolves to the same location as the others. With
  // those two gone nothing else names the profile, so the result is 0 and the removal below
  // deletes the part.
  EXPECT_EQ(loaded->FindColorSpaceFile(third), 0);
  res->RemoveColorSpace(third);
  loaded->RemoveColorSpace(third);
  EXPECT_EQ(package->ExistStream("/Doc_0/Res/linear.icc"), 0);
  // The last space leaves, and its group with it.
  COFD_ColorSpace* fourth = loaded->LoadColorSpaceByID(4);
  res->RemoveColorSpace(fourth);
  // The resource file's step alone removes the profile part; the document has not been told about
  // this space.
  EXPECT_EQ(package->ExistStream("/Doc_0/Res/broken.icc"), 0);
  EXPECT_EQ(res->GetRootNode()->GetElement("ColorSpaces"), nullptr);
  // A space the cache does not hold is left to its owner.
  std::unique_ptr<COFD_ColorSpace> alone(COFD_ColorSpace::Create(OFD_COLORSPACE_RGB));
  // The unique_ptr still owns this space, so the document must not free it, or it would be freed
  // twice.
  loaded->RemoveColorSpace(alone.get());
  res->RemoveColorSpace(nullptr);
  EXPECT_EQ(loaded->FindColorSpaceFile(alone.get()), 0);
}

TEST(ColorSpaceRemove, StockSpacesAreMadeAgainAfterTheirFileGoes) {
  LoadedDocument loaded(ResourcePackage("", ""));
  COFD_ColorSpace* gray = loaded->GetStockCS(OFD_COLORSPACE_GRAY);
  ASSERT_NE(gray, nullptr);
  // The stock grey space lives in this resource file, so releasing the file ends it as well, and
  // the old pointer is not used from here on.
  ASSERT_EQ(loaded->ReleaseResource(0), 1);
  // The document must have forgotten its stock pointer, or it would hand out a space whose file is
  // gone.
  COFD_ColorSpace* again = loaded->GetStockCS(OFD_COLORSPACE_GRAY);
  ASSERT_NE(again, nullptr);
  EXPECT_EQ(again->GetCSType(), OFD_COLORSPACE_GRAY);
  // The remade space is a full resource again, found under its own new ID.
  EXPECT_EQ(loaded->LoadColorSpaceByID(again->GetID()), again);
}
