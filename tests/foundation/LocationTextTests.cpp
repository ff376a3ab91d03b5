/*
 * Checks the text functions that join a location to a base directory, express a full location
 * relative to a base, cut off the file name, and put a revision number into a file name. Most
 * tests run a table of inputs and expected texts, with null and empty inputs among them. One test
 * feeds the relative form back into the join and expects the starting location again.
 */
#include <gtest/gtest.h>

#include <string>

#include "ofdkit/foundation/OFD_LocationText.h"

namespace {

// One row of a table. Base and location may be null in the tables that test null input; the
// round-trip test leaves expected null and compares with location instead.
struct LocCase {
  const char* base;
  const char* location;
  const char* expected;
};

TEST(LocationText, RelativeToFull) {
  // Parent steps stop at the root: from "/Doc_0/Pages/Page_0", four steps up use three to remove
  // the directories and the fourth has no effect, giving "/a.png". An empty location returns the
  // base unchanged, while "C:" becomes empty only after the join has begun and so leaves a
  // trailing slash.
  const LocCase cases[] = {
      {"/Doc_0", "Pages/Page_0/Content.xml", "/Doc_0/Pages/Page_0/Content.xml"},
      {"/Doc_0", "./Res/a.png", "/Doc_0/Res/a.png"},
      {"/Doc_0", "Res\\a.png", "/Doc_0/Res/a.png"},
      {"/Doc_0", "C:/Res/a.png", "/Doc_0/Res/a.png"},
      {"/Doc_0", "", "/Doc_0"},
      {"/Doc_0", nullptr, "/Doc_0"},
      {"", "a.xml", "/a.xml"},
      {nullptr, "a.xml", "/a.xml"},
      {nullptr, nullptr, "/"},
      {"/", "Doc_0/OFD.xml", "/Doc_0/OFD.xml"},
      {"/Doc_0/", "a.xml", "/Doc_0/a.xml"},
      // Absolute locations are taken as they are.
      {"/Doc_0", "/Doc_1/x/../y.xml", "/Doc_1/x/../y.xml"},
      {"/Doc_0/Pages/Page_0", "../../Res/a.png", "/Doc_0/Res/a.png"},
      {"/Doc_0/Pages/Page_0", "../../../../a.png", "/a.png"},
      {"/Doc_0", "a/b/..", "/Doc_0/a"},
      {"/Doc_0", "a//b.xml", "/Doc_0/a/b.xml"},
      // One pass over "//" and "/./" each.
      {"/Doc_0", "a///b.xml", "/Doc_0/a//b.xml"},
      {"/Doc_0", "a/././b.xml", "/Doc_0/a/./b.xml"},
      // Only a whole ".." component is a parent step.
      {"/Doc_0", "..data/a.xml", "/Doc_0/..data/a.xml"},
      {"/Doc_0", "x/..data", "/Doc_0/x/..data"},
      {"/Doc_0", "x/...", "/Doc_0/x/..."},
      {"/Doc_0", "x/../..data/../y", "/Doc_0/y"},
      // Drive prefixes repeat; "C:" alone leaves nothing to join.
      {"/Doc_0", "C:D:a.xml", "/Doc_0/a.xml"},
      {"/Doc_0", "C:", "/Doc_0/"},
  };
  for (const LocCase& c : cases) {
    // Building a std::string from a null pointer is undefined, so null inputs are replaced by a
    // printable word.
    SCOPED_TRACE(std::string(c.base ? c.base : "(null)") + " + " + (c.location ? c.location : "(null)"));
    EXPECT_STREQ(OFD_LocRelativeToFull(c.base, c.location).c_str(), c.expected);
  }
}

// The 20000 steps down and 20000 steps up cancel out, leaving a.xml directly under the base. With
// about 100000 characters of input, the cost or stack depth per step matters here.
TEST(LocationText, RelativeToFullResolvesLongChainsOfSteps) {
  std::string location;
  for (int i = 0; i < 20000; ++i) location += "d/";
  for (int i = 0; i < 20000; ++i) location += "../";
  location += "a.xml";
  EXPECT_STREQ(OFD_LocRelativeToFull("/Doc_0", location.c_str()).c_str(), "/Doc_0/a.xml");
}

TEST(LocationText, FullToRelative) {
  // Shared leading directories are dropped, and each directory left over in the base becomes one
  // "../". From "/Doc_0/Pages/Page_0" to "/Doc_0/Res/a.png", only Doc_0 is shared, so two steps up
  // come before "Res/a.png".
  const LocCase cases[] = {
      {"/Doc_0", "/Doc_0/Pages/Page_0/Content.xml", "Pages/Page_0/Content.xml"},
      {"/Doc_0/Pages/Page_0", "/Doc_0/Res/a.png", "../../Res/a.png"},
      {"/Doc_0/Pages", "/Other/x.xml", "../../Other/x.xml"},
      {"/", "/Doc_0/Document.xml", "Doc_0/Document.xml"},
      {"/Doc_0/", "/Doc_0/Document.xml", "Document.xml"},
      {"/Doc_0/", "/Other/x.xml", "../Other/x.xml"},
      // Directory names are matched whole.
      {"/Doc_1", "/Doc_10/Document.xml", "../Doc_10/Document.xml"},
      // A relative location gives nothing; a relative base gives the location.
      {"/Doc_0", "Pages/Page_0/Content.xml", ""},
      {"/Doc_0", nullptr, ""},
      {"Doc_0", "/Doc_0/a.xml", "/Doc_0/a.xml"},
      {nullptr, "/Doc_0/a.xml", "/Doc_0/a.xml"},
  };
  for (const LocCase& c : cases) {
    SCOPED_TRACE(std::string(c.base ? c.base : "(null)") + " -> " + (c.location ? c.location : "(null)"));
    EXPECT_STREQ(OFD_LocFullToRelative(c.base, c.location).c_str(), c.expected);
  }
}

TEST(LocationText, FullToRelativeRoundTripsThroughRelativeToFull) {
  // These locations are already in normal form. A location with "." or ".." components might not
  // come back letter for letter.
  const LocCase cases[] = {
      {"/Doc_0/Pages/Page_0", "/Doc_0/Res/a.png", nullptr},
      {"/Doc_0", "/Doc_0/Pages/Page_0/Content.xml", nullptr},
      {"/Doc_1", "/Doc_10/Document.xml", nullptr},
      {"/", "/OFD.xml", nullptr},
  };
  for (const LocCase& c : cases) {
    SCOPED_TRACE(std::string(c.base) + " -> " + c.location);
    CCA_String relative = OFD_LocFullToRelative(c.base, c.location);
    EXPECT_STREQ(OFD_LocRelativeToFull(c.base, relative).c_str(), c.location);
  }
}

TEST(LocationText, FileDir) {
  // A bare file name gives "/", yet "Doc_0/Document.xml" gives "Doc_0" without a leading slash.
  // Empty and null locations give an empty text, not the root.
  const struct {
    const char* location;
    const char* expected;
  } cases[] = {
      {"/Doc_0/Document.xml", "/Doc_0"},
      {"/Doc_0/Pages/Page_0/Content.xml", "/Doc_0/Pages/Page_0"},
      {"Document.xml", "/"},
      {"/OFD.xml", "/"},
      {"Doc_0/Document.xml", "Doc_0"},
      {"", ""},
      {nullptr, ""},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.location ? c.location : "(null)");
    EXPECT_STREQ(OFD_GetFileDir(c.location).c_str(), c.expected);
  }
}

TEST(LocationText, RevisionLoc) {
  // A number after the last underscore of the file name is replaced, and revision 0 removes it.
  // Underscores in directories do not count: "Page_0/Content.xml" at revision 3 keeps Page_0 and
  // becomes "Page_0/Content_3.xml".
  const struct {
    const char* location;
    unsigned int revision;
    const char* expected;
  } cases[] = {
      {"/Doc_0/Document.xml", 2, "/Doc_0/Document_2.xml"},
      {"/Doc_0/Document_2.xml", 5, "/Doc_0/Document_5.xml"},
      {"/Doc_0/Document.xml", 0, "/Doc_0/Document.xml"},
      {"/Doc_0/Pages/Page_0/Content_3.xml", 0, "/Doc_0/Pages/Page_0/Content.xml"},
      {"/Doc_0/Pages/Page_0/Content.xml", 3, "/Doc_0/Pages/Page_0/Content_3.xml"},
      {"/Doc_0/Res/image_12.png", 3, "/Doc_0/Res/image_3.png"},
      // The extension is always preceded by '.'.
      {"/Doc_0/Res/data", 1, "/Doc_0/Res/data_1."},
      {"/Doc_0/Res/data_4", 0, "/Doc_0/Res/data."},
      // Revisions print unsigned.
      {"/a/b.xml", 3000000000u, "/a/b_3000000000.xml"},
      {"", 4, ""},
      {nullptr, 4, ""},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(std::string(c.location ? c.location : "(null)") + " @" + std::to_string(c.revision));
    EXPECT_STREQ(OFD_MakeRevisionLoc(c.location, c.revision).c_str(), c.expected);
  }
}

}  // namespace
