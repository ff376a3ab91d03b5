// Every multimedia resource of the real files loads by ID as an independent
// reading of the XML and the stream headers says (tests/data/media_facts.py),
// and every image decodes through LoadImageW at the size its header declares:
// JBIG2 is unsupported unless built in. Reading writes no resource file.
#include <gtest/gtest.h>

#include <algorithm>
#include <cctype>
#include <map>
#include <sstream>
#include <string>
#include <vector>

#include "ResourceFixture.h"
#include "ofdkit/base/CA_Image.h"
#include "ofdkit/base/CCA_Dib.h"
#include "ofdkit/base/ICA_XMLDoc.h"
#include "ofdkit/content/COFD_MultiMedia.h"
#include "ofdkit/package/COFD_Package.h"
#include "support/TestSupport.h"

namespace {

// The values expected for one media. A width of zero or less marks an image without a known size,
// which the test accepts only for JBIG2.
struct MediaFacts {
  unsigned id;
  int type;
  std::string format, location;
  int width, height;
};

// Reads lines of the form "FILE path", "DOC" and "MM id type format location width height" into
// path, then document, then media, each in the order printed.
std::map<std::string, std::vector<std::vector<MediaFacts>>> ReadFacts(const std::vector<std::string>& files) {
  std::map<std::string, std::vector<std::vector<MediaFacts>>> facts;
  // Points into the map. Inserting into a std::map does not move its other values, so the pointer
  // stays good until the next FILE line.
  std::vector<std::vector<MediaFacts>>* file = nullptr;
  for (const std::string& line : ofdkit_test::FactLines("media_facts.py", files)) {
    std::istringstream in(line);
    std::string kind;
    in >> kind;
    if (kind == "FILE") {
      std::string path;
      // The rest of the line is taken whole, since a path may hold spaces.
      std::getline(in >> std::ws, path);
      file = &facts[path];
    } else if (kind == "DOC" && file) {
      file->emplace_back();
    } else if (kind == "MM" && file && !file->empty()) {
      MediaFacts m;
      in >> m.id >> m.type >> m.format >> m.location >> m.width >> m.height;
      // The dash holds the place of an empty field. Without it the stream extraction would skip
      // the gap and shift the later fields.
      if (m.format == "-") m.format.clear();
      if (m.location == "-") m.location.clear();
      file->back().push_back(m);
    }
  }
  return facts;
}

bool IsJbig2(std::string format) {
  // The parameter is unsigned because std::tolower is undefined for negative values other than
  // EOF.
  std::transform(format.begin(), format.end(), format.begin(), [](unsigned char c) { return char(std::tolower(c)); });
  return format == "jb2" || format == "jbig2";
}

}  // namespace

TEST(MultiMediaCorpus, EveryImageLoadsThroughItsMedia) {
  OFDKIT_REQUIRE_CORPUS();
  std::vector<std::string> files = ofdkit_test::CorpusFiles();
  ASSERT_FALSE(files.empty());
  auto facts = ReadFacts(files);
  if (facts.empty()) FAIL() << "python3 could not run tests/data/media_facts.py";
  int decoded = 0;
  int jbig2 = 0;
  for (const std::string& path : files) {
    SCOPED_TRACE(path);
    ASSERT_EQ(facts.count(path), 1u);
    COFD_Package package;
    ASSERT_EQ(package.LoadFromFile(path.c_str(), "", 0), 0);
    const auto& documents = facts[path];
    // Checked before the loop, which indexes the facts by document number.
    ASSERT_EQ(package.GetDocumentCount(), int(documents.size()));
    for (int i = 0; i < package.GetDocumentCount(); ++i) {
      res_test::TestDocument document;
      ASSERT_EQ(document.LoadDocument(&package, package.GetXMLDoc()->GetRoot()->GetElement("DocBody", i), -1), 0);
      for (const MediaFacts& expected : documents[i]) {
        SCOPED_TRACE(expected.id);
        COFD_MultiMedia* media = document.LoadMultiMediaByID(expected.id);
        ASSERT_NE(media, nullptr);
        EXPECT_EQ(media->GetMMType(), expected.type);
        EXPECT_EQ(media->GetFormat().ToStdString(), expected.format);
        EXPECT_EQ(media->GetMediaFile().ToStdString(), expected.location);
        // Sound and video are compared by their attributes only.
        if (expected.type != OFD_MULTIMEDIA_IMAGE) continue;
        // Starts at a value that is neither status expected below, so LoadImageW has to set it.
        int status = -1;
        const CCA_Dib* dib = media->LoadImageW(CCA_Size(), CCA_Rect(), status);
        if (expected.width > 0) {
          EXPECT_EQ(status, CA_IMAGE_DECODED);
          ASSERT_NE(dib, nullptr);
          EXPECT_EQ(dib->GetWidth(), expected.width);
          EXPECT_EQ(dib->GetHeight(), expected.height);
          ++decoded;
        } else {
          // The corpus holds PNG and JPEG images besides one JBIG2 stream.
          ASSERT_TRUE(IsJbig2(expected.format)) << expected.location;
#ifndef OFDKIT_WITH_JBIG2
          EXPECT_EQ(status, CA_IMAGE_UNSUPPORTED);
          EXPECT_EQ(dib, nullptr);
#endif
          // Counted in either build, although the outcome is checked only where JBIG2 is not built
          // in.
          ++jbig2;
        }
        media->CloseImage(dib);
      }
      // Asked after the document's media have been loaded and decoded, so a setter run by mistake
      // while reading would show.
      EXPECT_EQ(document.IsResourcesModified(), 0);
    }
  }
  // A lower bound, so the test cannot pass just because the facts listed no images.
  EXPECT_GE(decoded, 20);
  EXPECT_EQ(jbig2, 1);
}
