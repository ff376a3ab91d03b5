/*
 * Exercises a linked list of untyped pointers whose nodes come from blocks of ten. The tests keep
 * the positions returned by AddTail, remove nodes through them, and compare a full walk with the
 * expected order. Block counts show when memory is taken and given back, and a scoped guard makes
 * allocations fail to check that the list survives.
 */
#include <cstdint>
#include <initializer_list>
#include <vector>

#include <gtest/gtest.h>

#include "base/core/CA_TestHooks.h"
#include "ofdkit/foundation/CCA_List.h"

namespace {

// GetNext returns the value at position and moves position on to the next node, or to null after
// the tail. An empty list starts at null and gives an empty vector.
std::vector<void*> Walk(const CCA_List& list) {
  std::vector<void*> values;
  __CA_POSITION* position = list.GetHeadPosition();
  while (position) values.push_back(list.GetNext(position));
  return values;
}

// Distinct, never dereferenced values.
void* Value(int n) { return reinterpret_cast<void*>(uintptr_t(0x1000 + n * 16)); }

std::vector<void*> Values(std::initializer_list<int> ns) {
  std::vector<void*> values;
  for (int n : ns) values.push_back(Value(n));
  return values;
}

TEST(ListTest, NewListHoldsNothing) {
  CCA_List list;
  EXPECT_EQ(list.GetCount(), 0);
  EXPECT_EQ(list.GetHeadPosition(), nullptr);
  EXPECT_EQ(list.GetBlockCountForTest(), 0);
}

TEST(ListTest, NodesComeInBlocksOfTenAndAreRecycled) {
  CCA_List list;
  std::vector<__CA_POSITION*> positions;
  for (int i = 0; i < 10; ++i) positions.push_back(list.AddTail(Value(i)));
  EXPECT_EQ(list.GetBlockCountForTest(), 1);
  list.AddTail(Value(10));
  EXPECT_EQ(list.GetBlockCountForTest(), 2);

  // Eleven of the twenty nodes in two blocks are in use, so nine fresh ones are left. The next add
  // must still take the node freed here.
  list.RemoveAt(positions[3]);
  EXPECT_EQ(list.AddTail(Value(11)), positions[3]) << "a removed node is reused first";
  EXPECT_EQ(list.GetBlockCountForTest(), 2);
  EXPECT_EQ(list.GetCount(), 11);
}

TEST(ListTest, WalkYieldsValuesInInsertionOrder) {
  CCA_List list;
  for (int i = 0; i < 25; ++i) list.AddTail(Value(i));
  std::vector<void*> expected;
  for (int i = 0; i < 25; ++i) expected.push_back(Value(i));
  EXPECT_EQ(Walk(list), expected);

  // GetNext hands out the value itself, for writing in place.
  __CA_POSITION* position = list.GetHeadPosition();
  list.GetNext(position) = Value(99);
  EXPECT_EQ(Walk(list)[0], Value(99));
}

TEST(ListTest, RemovingHeadTailAndMiddleKeepsTheLinks) {
  CCA_List list;
  std::vector<__CA_POSITION*> positions;
  for (int i = 0; i < 5; ++i) positions.push_back(list.AddTail(Value(i)));

  list.RemoveAt(positions[0]);
  EXPECT_EQ(Walk(list), Values({1, 2, 3, 4}));
  list.RemoveAt(positions[4]);
  EXPECT_EQ(Walk(list), Values({1, 2, 3}));
  list.RemoveAt(positions[2]);
  EXPECT_EQ(Walk(list), Values({1, 3}));
  EXPECT_EQ(list.GetCount(), 2);

  // The tail is right: new nodes follow it, and removing them again works.
  __CA_POSITION* added = list.AddTail(Value(5));
  EXPECT_EQ(Walk(list), Values({1, 3, 5}));
  // These two removals each take the current tail, leaving only Value(1). The add that follows
  // must therefore link behind positions[1], which is then removed as the head.
  list.RemoveAt(added);
  list.RemoveAt(positions[3]);
  list.AddTail(Value(6));
  EXPECT_EQ(Walk(list), Values({1, 6}));
  list.RemoveAt(positions[1]);
  EXPECT_EQ(Walk(list), Values({6}));
}

TEST(ListTest, EmptiedListGivesItsBlocksBack) {
  CCA_List list;
  std::vector<__CA_POSITION*> positions;
  for (int i = 0; i < 12; ++i) positions.push_back(list.AddTail(Value(i)));
  // The twelfth removal empties the list and releases both blocks, so no saved position may be
  // used after this loop.
  for (__CA_POSITION* position : positions) list.RemoveAt(position);
  EXPECT_EQ(list.GetCount(), 0);
  EXPECT_EQ(list.GetHeadPosition(), nullptr);
  EXPECT_EQ(list.GetBlockCountForTest(), 0);

  list.AddTail(Value(1));
  EXPECT_EQ(list.GetBlockCountForTest(), 1);
  EXPECT_EQ(Walk(list), Values({1}));

  list.RemoveAll();
  EXPECT_EQ(list.GetCount(), 0);
  EXPECT_EQ(list.GetBlockCountForTest(), 0);
  EXPECT_EQ(list.GetHeadPosition(), nullptr);
}

TEST(ListTest, AddTailWithoutMemoryLeavesTheListAlone) {
  CCA_List list;
  // Ten nodes use up the first block exactly. The add under the guard then needs a new block; with
  // a spare node it would not depend on memory.
  for (int i = 0; i < 10; ++i) list.AddTail(Value(i));
  {
    CA_ScopedAllocationFailure noMemory(0);
    EXPECT_EQ(list.AddTail(Value(10)), nullptr);
  }
  EXPECT_EQ(list.GetCount(), 10);
  EXPECT_EQ(Walk(list).size(), 10u);
  EXPECT_NE(list.AddTail(Value(10)), nullptr);
  EXPECT_EQ(Walk(list).back(), Value(10));

  CCA_List* made = new CCA_List(10);
  ASSERT_NE(made, nullptr);
  made->AddTail(Value(1));
  delete made;
  // Starts only now because the list above needed memory for itself and for its first node.
  CA_ScopedAllocationFailure noMemory(0);
  EXPECT_EQ(new CCA_List(10), nullptr) << "lists are made with the object allocator";
}

}  // namespace
