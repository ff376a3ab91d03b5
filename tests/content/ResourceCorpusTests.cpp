// Every draw parameter and colour space of the real files loads by ID with
// the values an independent reading of the XML (tests/data/resource_facts.py)
// gives, and reading them leaves every resource file unmodified.
#include <gtest/gtest.h>

#include <cstdio>
#include <map>
#include <memory>
#include <sstream>
#include <string>
#include <vector>

#include "ResourceFixture.h"
#include "ofdkit/base/ICA_XMLDoc.h"
#include "ofdkit/package/COFD_Package.h"
#include "support/TestSupport.h"

namespace {

// The members follow the order of the fields on a CS line.
struct SpaceFacts {
  unsigned id;
  int type, bits, palette;
  std::string profile;
};

// The last three stay as text. A "-" is kept as read, because DashText and Argb give the same sign
// for no dashes and no colour.
struct DrawParamFacts {
  unsigned id;
  float width;
  int join, cap;
  float offset, miter;
  std::string dashes, fill, stroke;
};

struct DocumentFacts {
  std::vector<SpaceFacts> spaces;
  std::vector<DrawParamFacts> drawParams;
};

// Lines build on each other: FILE picks the file, DOC opens a document in it, and CS and DP add to
// the document opened last. A line that comes before the one it depends on is skipped.
std::map<std::string, std::vector<DocumentFacts>> ReadFacts(const std::vector<std::string>& files) {
  std::map<std::string, std::vector<DocumentFacts>> facts;
  std::vector<DocumentFacts>* file = nullptr;
  for (const std::string& line : ofdkit_test::FactLines("resource_facts.py", files)) {
    std::istringstream in(line);
    std::string kind;
    in >> kind;
    if (kind == "FILE") {
      std::string path;
      // Takes the rest of the line, so a path with blanks in it stays whole.
      std::getline(in >> std::ws, path);
      // The pointer stays valid while more files are added, since inserting into a std::map does
      // not move its elements.
      file = &facts[path];
    } else if (kind == "DOC" && file) {
      file->emplace_back();
    } else if (kind == "CS" && file && !file->empty()) {
      SpaceFacts s;
      in >> s.id >> s.type >> s.bits >> s.palette >> s.profile;
      // A blank-separated field cannot be empty, so "-" stands for no profile and is turned back
      // into the empty string that GetProfile is compared with.
      if (s.profile == "-") s.profile.clear();
      file->back().spaces.push_back(s);
    } else if (kind == "DP" && file && !file->empty()) {
      DrawParamFacts d;
      in >> d.id >> d.width >> d.join >> d.cap >> d.offset >> d.miter >> d.dashes >> d.fill >> d.stroke;
      file->back().drawParams.push_back(d);
    }
  }
  return facts;
}

// Gives the dashes in the script's spelling, joined by commas without blanks so that they read
// back as one field. Dashes of 2.5 and 3 give "2.5,3".
std::string DashText(COFD_DrawParam* drawParam) {
  CCA_ArrayTemplate<float>& dashes = drawParam->GetDashPattern();
  std::string text;
  for (int i = 0; i < dashes.GetSize(); ++i) {
    char number[32];
    std::snprintf(number, sizeof number, "%.4f", dashes[i]);
    std::string value = number;
    // Trailing zeros go first, then a bare point: "3.0000" becomes "3." and then "3". The point
    // stops the erasing, so "0.0000" ends as "0" and not as nothing.
    value.erase(value.find_last_not_of('0') + 1);
    if (value.back() == '.') value.pop_back();
    text += (i ? "," : "") + value;
  }
  return text.empty() ? "-" : text;
}

// Eight hex digits with alpha first, so opaque red is "FFFF0000".
std::string Argb(const COFD_Color* color) {
  if (!color) return "-";
  char text[16];
  std::snprintf(text, sizeof text, "%08X", color->GetArgb());
  return text;
}

}  // namespace

TEST(ResourceCorpus, DrawParamsAndColorSpacesLoadAsTheirXMLSays) {
  OFDKIT_REQUIRE_CORPUS();
  std::vector<std::string> files = ofdkit_test::CorpusFiles();
  ASSERT_FALSE(files.empty());
  std::map<std::string, std::vector<DocumentFacts>> facts = ReadFacts(files);
  if (facts.empty()) FAIL() << "python3 could not run tests/data/resource_facts.py";
  int spaces = 0;
  int drawParams = 0;
  for (const std::string& path : files) {
    SCOPED_TRACE(path);
    // Each corpus file needs its FILE line; without this check the lookup below would quietly
    // insert an empty list.
    ASSERT_EQ(facts.count(path), 1u);
    COFD_Package package;
    ASSERT_EQ(package.LoadFromFile(path.c_str(), "", 0), 0);
    const std::vector<DocumentFacts>& documents = facts[path];
    // The DocBody at index i is checked against the DOC line at index i, so equal counts also keep
    // documents[i] in range.
    ASSERT_EQ(package.GetDocumentCount(), int(documents.size()));
    for (int i = 0; i < package.GetDocumentCount(); ++i) {
      // Declared after the package and inside the loop, so each document is destroyed before the
      // package it was loaded from.
      res_test::TestDocument document;
      ASSERT_EQ(document.LoadDocument(&package, package.GetXMLDoc()->GetRoot()->GetElement("DocBody", i), -1), 0);
      for (const SpaceFacts& expected : documents[i].spaces) {
        COFD_ColorSpace* space = document.LoadColorSpaceByID(expected.id);
        ASSERT_NE(space, nullptr) << expected.id;
        EXPECT_EQ(space->GetCSType(), expected.type) << expected.id;
        EXPECT_EQ(space->GetBitsPerComponent(), expected.bits) << expected.id;
        EXPECT_EQ(space->GetPaletteCount(), expected.palette) << expected.id;
        EXPECT_EQ(space->GetProfile().ToStdString(), expected.profile) << expected.id;
        ++spaces;
      }
      for (const DrawParamFacts& expected : documents[i].drawParams) {
        COFD_DrawParam* drawParam = document.LoadDrawParamByID(expected.id);
        ASSERT_NE(drawParam, nullptr) << expected.id;
        EXPECT_NEAR(drawParam->GetLineWidth(), expected.width, 1e-4) << expected.id;
        EXPECT_EQ(drawParam->GetLineJoin(), expected.join) << expected.id;
        EXPECT_EQ(drawParam->GetLineCap(), expected.cap) << expected.id;
        EXPECT_NEAR(drawParam->GetDashOffset(), expected.offset, 1e-4) << expected.id;
        EXPECT_NEAR(drawParam->GetMiterLimit(), expected.miter, 1e-4) << expected.id;
        EXPECT_EQ(DashText(drawParam), expected.dashes) << expected.id;
        EXPECT_EQ(Argb(drawParam->GetFillColor()), expected.fill) << expected.id;
        EXPECT_EQ(Argb(drawParam->GetStrokeColor()), expected.stroke) << expected.id;
        ++drawParams;
      }
      // Asked only after all the lookups of this document, so that a load by ID which marks a
      // resource file as changed is noticed.
      EXPECT_EQ(document.IsResourcesModified(), 0);
    }
  }
  // The corpus holds draw parameters in five files and one colour space.
  EXPECT_GE(drawParams, 6);
  // Keeps the test from passing without having compared a single colour space.
  EXPECT_GE(spaces, 1);
}
