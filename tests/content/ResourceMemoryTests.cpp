// Resources when memory runs out at each allocation in turn: nothing
// crashes or leaks, what is made is whole or absent, and the line values of
// a chain come out right whatever its loaded links lost.
#include <gtest/gtest.h>

#include <memory>
#include <string>

#include "ResourceFixture.h"
#include "base/core/CA_TestHooks.h"
#include "ofdkit/content/COFD_MultiMedia.h"
#include "ofdkit/base/ICA_StreamReader.h"
#include "ofdkit/base/ICA_XMLDoc.h"
#include "ofdkit/base/ICA_XMLNode.h"
#include "ofdkit/content/COFD_Font.h"
#include "support/PackageFixture.h"

using res_test::LoadedDocument;
using res_test::ResourcePackage;

namespace {

// Entry 1 of the palette, "255 0 0 0", is full cyan. Draw parameter 10 below picks it with
// Index="1", so its fill colour depends on this space loading too.
const char kSpaces[] =
    "<ofd:ColorSpaces><ofd:ColorSpace ID=\"2\" Type=\"CMYK\"><ofd:Palette><ofd:CV>0 0 0 255</ofd:CV>"
    "<ofd:CV>255 0 0 0</ofd:CV></ofd:Palette></ofd:ColorSpace></ofd:ColorSpaces>";
// The chain runs 13 to 12 to 11 to 10, and each link but 13 adds something of its own: width, dash
// and fill from 10, cap and stroke from 11, miter limit from 12. A lost link therefore shows in
// the values read from the far end.
const char kParams[] =
    "<ofd:DrawParams>"
    "<ofd:DrawParam ID=\"10\" LineWidth=\"2\" DashPattern=\"3 1\"><ofd:FillColor ColorSpace=\"2\" Index=\"1\"/>"
    "</ofd:DrawParam>"
    "<ofd:DrawParam ID=\"11\" Relative=\"10\" Cap=\"Round\"><ofd:StrokeColor Value=\"[G 9]\"/></ofd:DrawParam>"
    "<ofd:DrawParam ID=\"12\" Relative=\"11\" MiterLimit=\"3\"/>"
    "<ofd:DrawParam ID=\"13\" Relative=\"12\"/>"
    "</ofd:DrawParams>";

void ExpectFullChain(COFD_DrawParam* drawParam, long budget) {
  // An ASSERT in a helper returns from the helper only, so the calling test goes on after a null.
  ASSERT_NE(drawParam, nullptr) << budget;
  EXPECT_FLOAT_EQ(drawParam->GetLineWidth(), 2) << budget;
  EXPECT_EQ(drawParam->GetLineCap(), OFD_LINECAP_ROUND) << budget;
  EXPECT_FLOAT_EQ(drawParam->GetMiterLimit(), 3) << budget;
}

}  // namespace

TEST(ResourceMemory, ChainsLoadWholeOnceMemoryIsBack) {
  bool whole = false;
  // Each round loads a new document, so nothing cached under one budget helps the next. The loop
  // ends at the first budget that gives a whole chain; the limit only keeps a load that never gets
  // there from running on.
  for (long budget = 0; budget < 20000 && !whole; ++budget) {
    LoadedDocument loaded(ResourcePackage(kSpaces, kParams));
    ASSERT_EQ(loaded.result, 0);
    COFD_DrawParam* drawParam;
    {
      // The inner braces end the failure before the checks, which allocate freely again.
      CA_ScopedAllocationFailure failing(budget);
      drawParam = loaded->LoadDrawParamByID(12);
    }
    // Parameter 12 has no fill, stroke or dash itself, so finding all three proves that 11 and 10
    // were both reached.
    whole = drawParam && drawParam->GetFillColor() && drawParam->GetStrokeColor() &&
            drawParam->GetDashPattern().GetSize() == 2;
    if (drawParam) { EXPECT_EQ(drawParam->GetID(), 12u) << budget; }
    // Whatever the failed load left cached, a later descendant gets the
    // chain's line values.
    ExpectFullChain(loaded->LoadDrawParamByID(13), budget);
  }
  ASSERT_TRUE(whole);
  LoadedDocument loaded(ResourcePackage(kSpaces, kParams));
  COFD_DrawParam* drawParam = loaded->LoadDrawParamByID(13);
  // The budget of -1 marks the run in which no allocation was made to fail.
  ExpectFullChain(drawParam, -1);
  EXPECT_EQ(drawParam->GetDashPattern().GetSize(), 2);
  // GetColor keeps blue in the high byte: cyan is red 0, green 255, blue 255, which gives
  // 0xFFFF00.
  EXPECT_EQ(drawParam->GetFillColor()->GetColor(), 0xFFFF00u);
  EXPECT_EQ(drawParam->GetStrokeColor()->GetColor(), 0x090909u);
}

TEST(ResourceMemory, CreatedResourcesAreWholeOrAbsent) {
  bool made = false;
  for (long budget = 0; budget < 20000 && !made; ++budget) {
    LoadedDocument loaded(ResourcePackage("", ""));
    int indexed = loaded->GetResourceCount();
    COFD_DrawParam* drawParam;
    COFD_ColorSpace* gray;
    COFD_ColorSpace* space;
    {
      CA_ScopedAllocationFailure failing(budget);
      drawParam = COFD_DrawParam::Create(loaded.get(), 0);
      gray = loaded->GetStockCS(OFD_COLORSPACE_GRAY);
      space = COFD_ColorSpace::Create(loaded.get(), 1);
      // A space may exist while its palette could not be stored, so the entry count is part of the
      // test for a finished round below.
      if (space) {
        const unsigned int colors[] = {0x0000FF, 0x00FF00, 0xFF0000};
        space->SetPalettes(colors, 3);
      }
      if (drawParam) drawParam->SetFillColor(COFD_Color::Red());
    }
    if (drawParam) {
      ICA_XMLNode* element = drawParam->GetXMLNode();
      ASSERT_NE(element, nullptr) << budget;
      EXPECT_NE(element->GetParent(), nullptr) << budget;
      // A draw parameter that was handed out must have its element in a tree and be found under
      // its ID, not be half registered.
      EXPECT_EQ(loaded->LoadDrawParamByID(drawParam->GetID()), drawParam) << budget;
    }
    if (gray) { EXPECT_EQ(gray->GetCSType(), OFD_COLORSPACE_GRAY) << budget; }
    // The stock space is made once memory is back, and only once.
    COFD_ColorSpace* again = loaded->GetStockCS(OFD_COLORSPACE_GRAY);
    ASSERT_NE(again, nullptr) << budget;
    if (gray) { EXPECT_EQ(again, gray) << budget; }
    // At most the draw parameter, the gray space and the second space are added; asking for gray
    // again must not push the count past that.
    EXPECT_LE(loaded->GetResourceCount(), indexed + 3) << budget;
    made = drawParam && gray && space && space->GetPaletteCount() == 3 && drawParam->GetFillColor();
  }
  EXPECT_TRUE(made);
}

// A create that runs out of memory leaves the resource files it would have
// joined and the container's index as they were.
TEST(ResourceMemory, AFailedCreateLeavesFilesAndIndexAsTheyWere) {
  // Lambdas without captures convert to plain function pointers, which lets four Create functions
  // with different return types share one table.
  struct Kind {
    const char* name;
    bool (*create)(COFD_ResourceContainer*, int runtime);
  } kinds[] = {
      {"colour space",
       [](COFD_ResourceContainer* c, int runtime) { return COFD_ColorSpace::Create(c, runtime) != nullptr; }},
      {"draw parameter",
       [](COFD_ResourceContainer* c, int runtime) { return COFD_DrawParam::Create(c, runtime) != nullptr; }},
      {"font", [](COFD_ResourceContainer* c, int runtime) { return COFD_Font::Create(c, runtime) != nullptr; }},
      {"multimedia",
       [](COFD_ResourceContainer* c, int runtime) { return COFD_MultiMedia::Create(c, runtime) != nullptr; }},
  };
  for (const Kind& kind : kinds) {
    for (int runtime = 0; runtime <= 1; ++runtime) {
      SCOPED_TRACE(std::string(kind.name) + (runtime ? " runtime" : ""));
      bool made = false;
      int failures = 0;
      for (long budget = 0; budget < 20000 && !made; ++budget) {
        LoadedDocument loaded(ResourcePackage(kSpaces, kParams));
        // Runtime resources go to an in-memory file, made by the first one.
        if (runtime) { ASSERT_TRUE(kind.create(loaded.get(), 1)); }
        // The text opens with the resource count and then holds the file count and each file's
        // XML, so one string comparison covers the index and the contents.
        auto snapshot = [&] {
          std::string text =
              std::to_string(loaded->GetResourceCount()) + " " + std::to_string(loaded->GetResDocCount());
          for (int i = 0; i < loaded->GetResDocCount(); ++i)
            text += "\n" + ofdkit_test::ReadAndRelease(CA_CreateReaderFromXMLDoc(loaded->GetResDoc(i)->GetXMLDoc()));
          return text;
        };
        const std::string before = snapshot();
        {
          CA_ScopedAllocationFailure failing(budget);
          made = kind.create(loaded.get(), runtime);
        }
        if (made) {
          // std::stoi stops at the space after the first number, so it reads just the resource
          // count from the snapshot.
          EXPECT_EQ(loaded->GetResourceCount(), std::stoi(before) + 1) << budget;
        } else {
          ++failures;
          EXPECT_EQ(snapshot(), before) << budget;
        }
      }
      EXPECT_TRUE(made);
      // Without at least one failed round the comparison with the snapshot would never have run.
      EXPECT_GT(failures, 0);
    }
  }
}
