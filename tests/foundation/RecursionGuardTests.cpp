#include <gtest/gtest.h>

#include <string>
#include <thread>

#include "foundation/OFD_RecursionGuard.h"

namespace {

using DepthLevel = OFD_RecursionGuard<struct DepthTag, 3>;
using OtherLevel = OFD_RecursionGuard<struct OtherTag, 3>;
using NamedLevel = OFD_RecursionGuard<struct NamedTag, 8, std::string>;

// How deep a recursion gets that goes one level further while its guard lets it.
int Descend() {
  DepthLevel level;
  if (!level.IsEntered()) return 0;
  return 1 + Descend();
}

TEST(RecursionGuard, StopsAtTheDepthLimitAndUnwinds) {
  EXPECT_EQ(Descend(), 3);
  EXPECT_EQ(DepthLevel::Depth(), 0);
  EXPECT_EQ(Descend(), 3);
}

TEST(RecursionGuard, EachTagCountsItsOwnLevels) {
  DepthLevel first;
  DepthLevel second;
  OtherLevel other;
  EXPECT_TRUE(other.IsEntered());
  EXPECT_EQ(DepthLevel::Depth(), 2);
  EXPECT_EQ(OtherLevel::Depth(), 1);
  DepthLevel third;
  DepthLevel fourth;
  EXPECT_TRUE(third.IsEntered());
  EXPECT_FALSE(fourth.IsEntered());
  EXPECT_EQ(DepthLevel::Depth(), 3);
}

// A chain of names where each name leads to the next one of the text, "a" to
// "b" and so on, and the last back to a name given: the walk counts the levels
// it entered before it met a name again.
int Walk(const std::string& chain, size_t at) {
  std::string name(1, chain[at % chain.size()]);
  NamedLevel level(name);
  if (!level.IsEntered()) return 0;
  return 1 + Walk(chain, at + 1);
}

TEST(RecursionGuard, AKeyedLevelEndsACycleAtItsFirstRepeat) {
  EXPECT_EQ(Walk("abc", 0), 3);
  EXPECT_EQ(Walk("a", 0), 1);
  // Without a repeat the depth limit still holds.
  EXPECT_EQ(Walk("abcdefghijk", 0), 8);
  EXPECT_EQ(NamedLevel::Depth(), 0);
}

TEST(RecursionGuard, KeysAreComparedByValueAndFreedWithTheirLevel) {
  std::string name("x");
  {
    NamedLevel level(name);
    ASSERT_TRUE(level.IsEntered());
    EXPECT_TRUE(NamedLevel::IsOpen(std::string("x")));
    std::string same("x");
    NamedLevel again(same);
    EXPECT_FALSE(again.IsEntered());
    EXPECT_EQ(NamedLevel::Depth(), 1);
  }
  EXPECT_FALSE(NamedLevel::IsOpen(name));
  NamedLevel after(name);
  EXPECT_TRUE(after.IsEntered());
}

TEST(RecursionGuard, ThreadsCountApart) {
  DepthLevel first;
  DepthLevel second;
  DepthLevel third;
  int depthThere = -1;
  int reached = -1;
  std::thread other([&] {
    depthThere = DepthLevel::Depth();
    reached = Descend();
  });
  other.join();
  EXPECT_EQ(depthThere, 0);
  EXPECT_EQ(reached, 3);
  EXPECT_EQ(DepthLevel::Depth(), 3);
}

}  // namespace
