/*
 * Tests the hash maps and the block allocator that supplies their nodes. Entries live in nodes
 * taken from blocks of ten, hang in per-bucket chains, and go back to a free list when removed;
 * the table is built at need and grows when an insert finds as many entries as buckets. The tests
 * observe this through bucket and block counts, the unsorted walk order and the addresses of
 * values. Others make allocations fail to check that a map keeps its entries, or run a second
 * thread against a held map lock.
 */
#include <algorithm>
#include <chrono>
#include <climits>
#include <cstring>
#include <cstdint>
#include <future>
#include <map>
#include <string>
#include <utility>
#include <vector>

#include <gtest/gtest.h>

#include "base/core/CA_TestHooks.h"
#include "ofdkit/base/CCA_Plex.h"
#include "ofdkit/base/CCA_String.h"
#include "ofdkit/foundation/CCA_ArrayTemplate.h"
#include "ofdkit/foundation/CCA_Map.h"

namespace {

typedef CCA_Map<unsigned int, int> IntMap;
typedef CCA_ObjMapObj<CCA_String, CCA_String> StringMap;

// The entries in walk order.
template <class K, class V, class Map>
std::vector<std::pair<K, V>> Walk(const Map& map) {
  std::vector<std::pair<K, V>> entries;
  // GetNextAssoc fills key and value by reference and moves position on, reaching null after the
  // last entry. A map without entries starts at null.
  __CA_POSITION* position = map.GetStartPosition();
  while (position) {
    K key{};
    V value{};
    map.GetNextAssoc(position, key, value);
    entries.emplace_back(key, value);
  }
  return entries;
}

std::vector<unsigned int> WalkKeys(const IntMap& map) {
  std::vector<unsigned int> keys;
  for (const auto& entry : Walk<unsigned int, int>(map)) keys.push_back(entry.first);
  return keys;
}

std::vector<std::string> WalkKeys(const StringMap& map) {
  std::vector<std::string> keys;
  for (const auto& entry : Walk<CCA_String, CCA_String>(map)) keys.push_back(entry.first.ToStdString());
  return keys;
}

// Every key of `expected` is found with its value, and a walk meets each exactly once.
void ExpectHolds(const IntMap& map, const std::map<unsigned int, int>& expected) {
  // A failed ASSERT returns from this helper only; the calling test carries on.
  ASSERT_EQ(map.GetCount(), int(expected.size()));
  for (const auto& [key, value] : expected) {
    int found = -1;
    ASSERT_EQ(map.Lookup(key, found), 1) << "key " << key;
    ASSERT_EQ(found, value) << "key " << key;
  }
  std::vector<unsigned int> walked = WalkKeys(map);
  // Walk order follows the buckets, so the keys are sorted to match the ascending order of
  // std::map. A key met twice stays in the vector twice and makes the comparison fail.
  std::sort(walked.begin(), walked.end());
  std::vector<unsigned int> keys;
  for (const auto& entry : expected) keys.push_back(entry.first);
  EXPECT_EQ(walked, keys);
}

void* Pointer(uint64_t value) { return reinterpret_cast<void*>(uintptr_t(value)); }

TEST(MapTest, NewMapHoldsNothingAndReportsAbsenceWithoutAllocating) {
  IntMap map;
  StringMap strings;
  // With no allocation allowed, the calls below must answer from the bare map. A missed Lookup
  // leaves the caller's value as it was, while GetAssocAt writes the hash even when it finds no
  // node.
  CA_ScopedAllocationFailure noMemory(0);
  EXPECT_EQ(map.GetHashTableSizeForTest(), 17u);
  EXPECT_FALSE(map.HasHashTableForTest());
  EXPECT_EQ(map.GetCount(), 0);
  EXPECT_EQ(map.IsEmpty(), 1);
  EXPECT_EQ(map.GetStartPosition(), nullptr);
  int value = 5;
  EXPECT_EQ(map.Lookup(3, value), 0);
  EXPECT_EQ(value, 5);
  EXPECT_EQ(map.RemoveKey(3), 0);
  uint32_t hash = 0;
  EXPECT_EQ(map.GetAssocAt(3, hash), nullptr);
  EXPECT_EQ(hash, 3u);
  EXPECT_EQ(static_cast<const IntMap&>(map)[3], 0);
  EXPECT_EQ(static_cast<const StringMap&>(strings)[CCA_String()], "");
  EXPECT_FALSE(map.HasHashTableForTest());
  EXPECT_EQ(map.GetBlockCountForTest(), 0);
}

TEST(MapTest, NodesComeInBlocksOfTen) {
  IntMap map;
  map[1] = 10;
  EXPECT_TRUE(map.HasHashTableForTest());
  // The first insert builds the table and passes the starting count of 17 through
  // CalcHashTableSize.
  EXPECT_EQ(map.GetHashTableSizeForTest(), unsigned(CalcHashTableSize(17)));
  EXPECT_EQ(map.GetBlockCountForTest(), 1);
  for (unsigned int key = 2; key <= 10; ++key) map[key] = int(key);
  EXPECT_EQ(map.GetBlockCountForTest(), 1);
  map[11] = 11;
  EXPECT_EQ(map.GetBlockCountForTest(), 2);
  EXPECT_EQ(map.GetCount(), 11);
}

TEST(MapTest, TableGrowsExactlyWhenAnInsertFindsItFull) {
  IntMap map;
  std::map<unsigned int, int> expected;
  int& first = map[0];  // nodes never move, so this stays valid through every growth
  expected[0] = 0;
  // The keys are distinct nonzero multiples of 7, so each insert adds exactly one entry beside key
  // 0.
  for (unsigned int key = 1; key < 500; ++key) {
    unsigned int bucketsBefore = map.GetHashTableSizeForTest();
    int countBefore = map.GetCount();
    map[key * 7] = int(key);
    expected[key * 7] = int(key);
    // Growth is decided from the count before the insert. With 17 entries in 17 buckets, the 18th
    // insert asks for CalcHashTableSize(17 + 8); with 16 entries the table would stay as it is.
    unsigned int wanted = unsigned(countBefore) >= bucketsBefore
                              ? unsigned(CalcHashTableSize(countBefore + countBefore / 2))
                              : bucketsBefore;
    ASSERT_EQ(map.GetHashTableSizeForTest(), wanted) << "insert " << key;
    ASSERT_GT(map.GetHashTableSizeForTest(), unsigned(countBefore)) << "growth must always happen when full";
  }
  // Writes through the reference taken before the first growth. Had the node been moved or copied,
  // the map would still show 0 for this key.
  first = -1;
  expected[0] = -1;
  ExpectHolds(map, expected);
}

TEST(MapTest, RemovedNodesAreReusedBeforeFreshOnes) {
  IntMap map;
  std::map<unsigned int, int> expected;
  for (unsigned int key = 0; key < 15; ++key) expected[key] = map[key] = int(key) * 2;
  for (unsigned int key : {4u, 9u, 2u, 13u, 14u}) {
    ASSERT_EQ(map.RemoveKey(key), 1);
    expected.erase(key);
  }
  ASSERT_EQ(map.RemoveKey(4), 0);
  ASSERT_EQ(map.GetBlockCountForTest(), 2);
  for (unsigned int key = 100; key < 105; ++key) expected[key] = map[key] = int(key);
  EXPECT_EQ(map.GetBlockCountForTest(), 2) << "no fresh block while removed nodes wait";

  IntMap second;
  second[1] = 1;
  second[2] = 2;
  // A value's address identifies its node. Key 1 has to stay in the map, since removing the last
  // entry would free the block that slot points into. Keys 2 and 3 belong to different buckets, so
  // the free list serves the whole map.
  int* slot = &second[2];
  second.RemoveKey(2);
  EXPECT_EQ(&second[3], slot) << "the last removed node is the next handed out";

  // Crossing growths after the reuse: every live entry stays reachable once.
  for (unsigned int key = 200; key < 260; ++key) expected[key] = map[key] = int(key);
  ExpectHolds(map, expected);
}

TEST(MapTest, RemovingTheLastEntryFreesTableAndBlocks) {
  IntMap map;
  // The insert of key 17 finds 17 entries in 17 buckets and is the only one here that grows the
  // table.
  for (unsigned int key = 0; key < 18; ++key) map[key] = 1;
  unsigned int grown = map.GetHashTableSizeForTest();
  ASSERT_EQ(grown, unsigned(CalcHashTableSize(17 + 8)));
  for (unsigned int key = 0; key < 18; ++key) ASSERT_EQ(map.RemoveKey(key), 1);
  EXPECT_EQ(map.GetCount(), 0);
  EXPECT_FALSE(map.HasHashTableForTest());
  EXPECT_EQ(map.GetBlockCountForTest(), 0);
  EXPECT_EQ(map.GetHashTableSizeForTest(), grown) << "the grown bucket count stays";
  EXPECT_EQ(map.GetStartPosition(), nullptr);

  // Rebuilding the table passes the kept count through CalcHashTableSize again, so the bucket
  // count may rise although the map was empty. RemoveAll below keeps that new count too.
  map[5] = 5;
  EXPECT_EQ(map.GetHashTableSizeForTest(), unsigned(CalcHashTableSize(int(grown))));
  EXPECT_EQ(map.GetBlockCountForTest(), 1);

  map.RemoveAll();
  EXPECT_FALSE(map.HasHashTableForTest());
  EXPECT_EQ(map.GetBlockCountForTest(), 0);
  EXPECT_EQ(map.GetHashTableSizeForTest(), unsigned(CalcHashTableSize(int(grown))));
}

TEST(MapTest, WalkVisitsBucketsInOrderAndEachChainFromItsHead) {
  IntMap map;
  // Five entries never fill the first 17 buckets, so no growth reorders the chains.
  for (unsigned int key : {16u, 1u, 0u, 18u, 35u}) map[key] = int(key);
  // Buckets of 17: 0 -> {0}, 1 -> {35, 18, 1} newest first, 16 -> {16}.
  EXPECT_EQ(WalkKeys(map), (std::vector<unsigned int>{0, 35, 18, 1, 16}));
}

TEST(MapTest, GrowthRelinksByWalkingTheNodeBlocks) {
  // Growth relinks the older blocks (second newest down to the oldest), then
  // the newest one, pushing each node at the head of its chain. Three keys of
  // one future bucket, one in each block, show that order.
  const unsigned int target = unsigned(CalcHashTableSize(29 + 29 / 2));
  // Adding multiples of target keeps all three keys in bucket 5 of the grown table. As inserts 1,
  // 11 and 21, each one is the first node of its own block of ten.
  const unsigned int inBlock1 = 5, inBlock2 = 5 + target, inBlock3 = 5 + 2 * target;
  IntMap map;
  unsigned int filler = 1000;
  // Filler keys skip bucket 5 of the grown table, so the chain checked at the end holds just the
  // three marked keys. The counter moves on with each call, which keeps the fillers distinct.
  auto nextFiller = [&] {
    while (filler % target == 5) ++filler;
    return filler++;
  };
  for (int insert = 1; insert <= 30; ++insert) {
    unsigned int key = insert == 1 ? inBlock1 : insert == 11 ? inBlock2 : insert == 21 ? inBlock3 : nextFiller();
    // Insert 30 has to be the one that finds the table full, with 29 entries. By then all three
    // blocks are in use, so the relinking passes over each of them.
    if (insert == 30) {
      ASSERT_EQ(map.GetHashTableSizeForTest(), unsigned(CalcHashTableSize(17 + 8)));
    }
    map[key] = insert;
  }
  ASSERT_EQ(map.GetBlockCountForTest(), 3);
  ASSERT_EQ(map.GetHashTableSizeForTest(), target);
  std::vector<unsigned int> chain;
  for (unsigned int key : WalkKeys(map))
    if (key % target == 5) chain.push_back(key);
  // Relinking pushes block 2's key first, then block 1's in front of it, and block 3's last. Read
  // from the head, that gives blocks 3, 1, 2.
  EXPECT_EQ(chain, (std::vector<unsigned int>{inBlock3, inBlock1, inBlock2}));
}

TEST(MapTest, AssignmentAndCopyRebuildTheSameChains) {
  IntMap source;
  // Removals followed by new inserts put recycled nodes into the chains, so node order in the
  // blocks no longer matches insertion order.
  for (unsigned int key = 0; key < 60; ++key) source[key * 13] = int(key);
  for (unsigned int key = 0; key < 60; key += 3) source.RemoveKey(key * 13);
  for (unsigned int key = 0; key < 10; ++key) source[key * 17 + 1] = -int(key);

  IntMap assigned;
  assigned[99999] = 1;
  assigned = source;
  IntMap copied(source);
  for (const IntMap* copy : {&assigned, &copied}) {
    EXPECT_EQ(copy->GetHashTableSizeForTest(), source.GetHashTableSizeForTest());
    EXPECT_EQ(copy->GetCount(), source.GetCount());
    // The walks are compared unsorted on purpose. A copy that inserted entries at the chain heads
    // in walk order would reverse every chain of two or more, and only the order would reveal it.
    EXPECT_EQ((Walk<unsigned int, int>(*copy)), (Walk<unsigned int, int>(source)));
  }
  int ignored;
  EXPECT_EQ(assigned.Lookup(99999, ignored), 0);

  // Assigns the map to itself through a reference. An assignment that cleared its target before
  // reading the source would lose all entries.
  const IntMap& alias = assigned;
  assigned = alias;
  EXPECT_EQ((Walk<unsigned int, int>(assigned)), (Walk<unsigned int, int>(source)));

  StringMap strings;
  for (int i = 0; i < 40; ++i) {
    CCA_String key;
    key.Format("key%d", i);
    strings[key] = key + "-value";
  }
  StringMap stringCopy;
  stringCopy = strings;
  EXPECT_EQ(WalkKeys(stringCopy), WalkKeys(strings));
  EXPECT_EQ(stringCopy["key7"], "key7-value");

  IntMap empty;
  // A second argument of 0 sets the bucket count without building the table. Assigning from this
  // map must carry over the count, drop the old entries and leave the target without a table as
  // well.
  empty.InitHashTable(100, 0);
  assigned = empty;
  EXPECT_EQ(assigned.GetCount(), 0);
  EXPECT_FALSE(assigned.HasHashTableForTest());
  EXPECT_EQ(assigned.GetHashTableSizeForTest(), unsigned(CalcHashTableSize(100)));
}

TEST(MapTest, KeysHashAsDocumented) {
  CCA_Map<void*, int> pointers;
  uint32_t hash = 0;
  // Needs 64-bit pointers. The expected hashes fit the value combined by exclusive or with itself
  // shifted right by 31, then cut to 32 bits: 1 << 32 gives 0 and 2, and 1 << 31 gives 2147483648
  // and 1.
  pointers.GetAssocAt(Pointer(uint64_t(1) << 32), hash);
  EXPECT_EQ(hash, 2u);
  pointers.GetAssocAt(Pointer(uint64_t(1) << 31), hash);
  EXPECT_EQ(hash, 2147483649u);
  pointers[Pointer(uint64_t(1) << 31)] = 31;  // bucket 10 of 17
  pointers[Pointer(uint64_t(1) << 32)] = 32;  // bucket 2 of 17
  std::vector<int> order;
  for (const auto& entry : Walk<void*, int>(pointers)) order.push_back(entry.second);
  EXPECT_EQ(order, (std::vector<int>{32, 31}));

  CCA_Map<int, int> ints;
  // As an unsigned 32-bit number, -1 becomes 4294967295, which is 17 * 252645135. It therefore
  // lands in bucket 0 and is walked before key 1.
  ints.GetAssocAt(-1, hash);
  EXPECT_EQ(hash, 4294967295u);
  ints[1] = 1;
  ints[-1] = -1;  // bucket 0 of 17
  std::vector<int> keys;
  for (const auto& entry : Walk<int, int>(ints)) keys.push_back(entry.first);
  EXPECT_EQ(keys, (std::vector<int>{-1, 1}));

  StringMap strings;
  strings["text"] = "v";
  auto* node = strings.GetAssocAt("text", hash);
  ASSERT_NE(node, nullptr);
  EXPECT_EQ(hash, HashKey(CCA_String("text")));
  EXPECT_EQ(node->nHashValue, hash) << "string nodes keep their hash";
}

TEST(MapTest, StringMapsCompareExactlyAndConstLookupsNeverInsert) {
  StringMap map;
  map["Key"] = "upper";
  map.SetAt("key", "lower");
  EXPECT_EQ(map.GetCount(), 2);
  CCA_String value;
  ASSERT_EQ(map.Lookup("key", value), 1);
  EXPECT_EQ(value, "lower");
  // The const operator[] is chosen only through a const reference. On the map itself, asking for
  // "KEY" with operator[] would add an entry and change the count.
  const StringMap& constant = map;
  EXPECT_EQ(constant["Key"], "upper");
  EXPECT_EQ(constant["KEY"], "");
  EXPECT_EQ(map.GetCount(), 2);
  EXPECT_EQ(map.RemoveKey("KEY"), 0);
  EXPECT_EQ(map.RemoveKey("Key"), 1);
  EXPECT_EQ(map.GetCount(), 1);

  CCA_ObjMapObj<CCA_WString, CCA_WString> wide;
  wide[L"\u4e2d"] = L"middle";
  const auto& constWide = wide;
  EXPECT_EQ(constWide[L"\u4e2d"], L"middle");
  EXPECT_EQ(constWide[L"x"], L"");
  EXPECT_EQ(wide.GetCount(), 1);

  CCA_ObjMap<CCA_String, void*> pointers;
  int target = 0;
  pointers["here"] = &target;
  const auto& constPointers = pointers;
  EXPECT_EQ(constPointers["here"], &target);
  EXPECT_EQ(constPointers["absent"], nullptr);
  EXPECT_EQ(pointers.GetCount(), 1);

  CCA_MapObj<unsigned int, CCA_String> byId;
  byId[7] = "seven";
  byId[7] += "!";
  const auto& constById = byId;
  EXPECT_EQ(constById[7], "seven!");
}

TEST(MapTest, ArrayValuesAreOwnedAndCopiedWhole) {
  typedef CCA_MapObj<unsigned int, CCA_ArrayTemplate<unsigned int>> ArrayMap;
  ArrayMap map;
  for (unsigned int key = 0; key < 25; ++key)
    for (unsigned int i = 0; i <= key; ++i) map[key].Add(key * 100 + i);

  // The array starts with one value to show that Lookup replaces its contents: key 3 holds 300 to
  // 303, so the size must be 4, not 5.
  CCA_ArrayTemplate<unsigned int> out;
  out.Add(12345);
  ASSERT_EQ(map.Lookup(3, out), 1);
  ASSERT_EQ(out.GetSize(), 4);
  EXPECT_EQ(out[3], 303u);

  ArrayMap copy(map);
  copy[3].Add(9);
  EXPECT_EQ(map[3].GetSize(), 4) << "copies share no array";
  EXPECT_EQ(copy[24].GetSize(), 25);

  // Removes the 13 even keys from 0 to 24, leaving 12 odd ones for the walk.
  for (unsigned int key = 0; key < 25; key += 2) EXPECT_EQ(map.RemoveKey(key), 1);
  unsigned int key = 0;
  CCA_ArrayTemplate<unsigned int> value;
  __CA_POSITION* position = map.GetStartPosition();
  int visited = 0;
  while (position) {
    map.GetNextAssoc(position, key, value);
    ASSERT_EQ(value.GetSize(), int(key) + 1);
    ++visited;
  }
  EXPECT_EQ(visited, 12);
}

TEST(MapTest, RemovingEntriesDuringAWalk) {
  IntMap map;
  std::map<unsigned int, int> expected;
  // Since 101 is prime, multiplying by 17 modulo 101 gives 60 different keys in scattered order.
  for (unsigned int key = 0; key < 60; ++key) expected[key * 17 % 101] = map[key * 17 % 101] = int(key);

  // Remove every other entry as it is handed out.
  std::vector<unsigned int> visited;
  __CA_POSITION* position = map.GetStartPosition();
  unsigned int key;
  int value;
  bool remove = true;
  while (position) {
    map.GetNextAssoc(position, key, value);
    visited.push_back(key);
    // By now position has moved past the entry handed out, so removing that entry does not disturb
    // the walk. Removing the entry position points to would pull the node from under it.
    if (remove) {
      ASSERT_EQ(map.RemoveKey(key), 1);
      expected.erase(key);
    }
    remove = !remove;
  }
  EXPECT_EQ(visited.size(), 60u);
  ExpectHolds(map, expected);

  // Remove everything: the last removal empties the map and the walk ends.
  position = map.GetStartPosition();
  int steps = 0;
  while (position) {
    map.GetNextAssoc(position, key, value);
    // The walk needs no special case for the final removal, which frees the table and blocks:
    // position is already null by then.
    ASSERT_EQ(map.RemoveKey(key), 1);
    ++steps;
  }
  EXPECT_EQ(steps, 30);
  EXPECT_EQ(map.GetCount(), 0);
  EXPECT_FALSE(map.HasHashTableForTest());

  StringMap strings;
  for (int i = 0; i < 30; ++i) {
    CCA_String name;
    name.Format("n%d", i);
    strings[name] = name;
  }
  position = strings.GetStartPosition();
  CCA_String name, text;
  steps = 0;
  while (position) {
    strings.GetNextAssoc(position, name, text);
    ASSERT_EQ(name, text);
    ASSERT_EQ(strings.RemoveKey(name), 1);
    ++steps;
  }
  EXPECT_EQ(steps, 30);
  EXPECT_EQ(strings.GetBlockCountForTest(), 0);
}

TEST(MapTest, OutOfMemoryKeepsTheEntries) {
  IntMap full;  // one block used up: the next insert needs a new block
  std::map<unsigned int, int> expected;
  for (unsigned int key = 0; key < 10; ++key) expected[key] = full[key] = int(key) + 1;
  IntMap atGrowth;  // the next insert needs a bigger table, with nodes to spare
  std::map<unsigned int, int> expectedAtGrowth;
  // Seventeen entries fill the 17 buckets, while two blocks hold 20 nodes. Only the table lacks
  // room, unlike in the first map, where only the nodes do.
  for (unsigned int key = 0; key < 17; ++key) expectedAtGrowth[key] = atGrowth[key] = 1;
  IntMap empty;
  {
    CA_ScopedAllocationFailure noMemory(0);
    // A failed operator[] still returns a usable reference, to a default value outside the map. A
    // failed SetAt has no result to report, so the entry is simply not stored.
    EXPECT_EQ(full[50], 0);
    EXPECT_EQ(atGrowth[50], 0);
    EXPECT_EQ(empty[50], 0);
    full.SetAt(51, 7);
    atGrowth.SetAt(51, 7);
  }
  ExpectHolds(full, expected);
  EXPECT_EQ(full.GetBlockCountForTest(), 1);
  ExpectHolds(atGrowth, expectedAtGrowth);
  // The old table must stay in use when the bigger one cannot be had; replacing it first would
  // lose every chain.
  EXPECT_EQ(atGrowth.GetHashTableSizeForTest(), 17u);
  EXPECT_EQ(empty.GetCount(), 0);
  EXPECT_FALSE(empty.HasHashTableForTest());

  // With memory back, the same inserts succeed.
  atGrowth[50] = 2;
  expectedAtGrowth[50] = 2;
  ExpectHolds(atGrowth, expectedAtGrowth);
  EXPECT_GT(atGrowth.GetHashTableSizeForTest(), 17u);
  empty[50] = 3;
  EXPECT_EQ(empty.GetCount(), 1);
}

TEST(MapTest, FailedInsertsDoNotLeakIntoLaterLookups) {
  StringMap strings;
  CCA_String* fallback;
  {
    CA_ScopedAllocationFailure noMemory(0);
    // Keeps the address of the value handed out by the failed insert. It belongs to no entry, yet
    // it is read and written below after the guard has ended.
    fallback = &strings["a"];
  }
  EXPECT_EQ(*fallback, "");
  const CCA_String lost("lost");
  {
    CA_ScopedAllocationFailure noMemory(0);
    strings.SetAt("b", lost);
  }
  EXPECT_EQ(*fallback, "") << "SetAt must not store into the fallback";
  *fallback = "written through a failed operator[]";
  {
    CA_ScopedAllocationFailure noMemory(0);
    // The text just written through the fallback must be gone, so each failed operator[] has to
    // hand out an empty value again.
    EXPECT_EQ(strings["c"], "") << "a failed write must not show through a later failed lookup";
  }
  EXPECT_EQ(strings.GetCount(), 0);

  IntMap ints;
  int* intFallback;
  {
    CA_ScopedAllocationFailure noMemory(0);
    intFallback = &ints[1];
    // Reading the earlier fallback next shows whether SetAt stored 43 there. The 42 is then
    // written through a failed operator[], and the following failed lookup must give 0 again.
    ints.SetAt(2, 43);
    EXPECT_EQ(*intFallback, 0);
    ints[3] = 42;
    EXPECT_EQ(ints[4], 0);
  }

  CCA_MapObj<unsigned int, CCA_ArrayTemplate<unsigned int>> arrays;
  CCA_ArrayTemplate<unsigned int>* arrayFallback;
  {
    CA_ScopedAllocationFailure noMemory(0);
    arrayFallback = &arrays[1];
  }
  // Done outside the guard because Add needs memory of its own. The next failed lookup must still
  // return an array of size 0.
  arrayFallback->Add(5);
  {
    CA_ScopedAllocationFailure noMemory(0);
    EXPECT_EQ(arrays[2].GetSize(), 0);
  }
  EXPECT_EQ(arrays.GetCount(), 0);
}

TEST(MapTest, FailedAssignmentLeavesAnEmptyMap) {
  IntMap source;
  for (unsigned int key = 0; key < 30; ++key) source[key] = int(key);
  IntMap target;
  target[1000] = 1;
  {
    // Two allocations cover the table and the first ten entries, but 30 entries need three blocks.
    // The copy fails partway, and both the partial copy and the target's old entry must be gone.
    CA_ScopedAllocationFailure memoryForTableAndOneBlock(2);
    target = source;
  }
  EXPECT_EQ(target.GetCount(), 0);
  EXPECT_FALSE(target.HasHashTableForTest());
  EXPECT_EQ(target.GetBlockCountForTest(), 0);
  EXPECT_EQ(source.GetCount(), 30);
}

TEST(MapTest, InitHashTableSizesAnEmptyMapOnly) {
  IntMap sized;
  sized.InitHashTable(100);
  const unsigned int buckets = unsigned(CalcHashTableSize(100));
  EXPECT_EQ(sized.GetHashTableSizeForTest(), buckets);
  EXPECT_TRUE(sized.HasHashTableForTest());
  // The last of these inserts finds one entry fewer than there are buckets, just short of the
  // point where the table grows.
  for (unsigned int key = 0; key < buckets; ++key) sized[key] = 1;
  EXPECT_EQ(sized.GetHashTableSizeForTest(), buckets) << "no growth before the table is full";

  IntMap later;
  // Only the count is stored here. The first insert builds the table and passes that count through
  // CalcHashTableSize a second time, hence the nested call below.
  later.InitHashTable(100, 0);
  EXPECT_FALSE(later.HasHashTableForTest());
  later[1] = 1;
  EXPECT_EQ(later.GetHashTableSizeForTest(), unsigned(CalcHashTableSize(int(buckets))));

  // Entries are not relinked, so a map holding some is left alone.
  std::map<unsigned int, int> expected{{1, 1}, {2, 2}};
  IntMap filled;
  filled[1] = 1;
  filled[2] = 2;
  filled.InitHashTable(1000);
  EXPECT_EQ(filled.GetHashTableSizeForTest(), unsigned(CalcHashTableSize(17)));
  ExpectHolds(filled, expected);
}

TEST(MapTest, CalcHashTableSizeCoversEveryCountAndNeverShrinks) {
  // The counts are tried in ascending order, starting from the lowest int, so comparing with the
  // previous size checks that the result never falls. For INT_MAX the answer can only be INT_MAX
  // itself.
  int previous = CalcHashTableSize(INT_MIN);
  EXPECT_GE(previous, 17);
  std::vector<int> counts{-5, 0, 1, 16, 17, 18};
  for (int n = 19; n < 300000; n += 97) counts.push_back(n);
  for (int n : {INT_MAX / 2, INT_MAX - 100, INT_MAX - 1, INT_MAX}) counts.push_back(n);
  for (int n : counts) {
    int size = CalcHashTableSize(n);
    ASSERT_GE(size, n);
    ASSERT_GE(size, 17);
    ASSERT_GE(size, previous) << "n = " << n;
    previous = size;
  }
  // Repeats the request that a full table makes. A result no greater than count would leave the
  // table full after growing.
  for (int count = 17; count < 1000000; count = count * 3 / 2)
    ASSERT_GT(CalcHashTableSize(count + count / 2), count) << "a full table must be able to grow";
}

TEST(PlexTest, BlocksChainNewestFirstAndKeepNodesAligned) {
  CCA_Plex* chain = nullptr;
  // Create links the new block in at the head and updates chain, so chain points to the newest
  // block and pNext leads to older ones.
  CCA_Plex* first = CCA_Plex::Create(chain, 10, 24);
  ASSERT_NE(first, nullptr);
  CCA_Plex* second = CCA_Plex::Create(chain, 10, 24);
  ASSERT_NE(second, nullptr);
  EXPECT_EQ(chain, second);
  EXPECT_EQ(second->pNext, first);
  EXPECT_EQ(first->pNext, nullptr);
  EXPECT_EQ(reinterpret_cast<uintptr_t>(second->data()) % alignof(std::max_align_t), 0u);
  std::memset(second->data(), 0xab, 10 * 24);  // the whole block is usable
  {
    CA_ScopedAllocationFailure noMemory(0);
    EXPECT_EQ(CCA_Plex::Create(chain, 10, 24), nullptr);
  }
  EXPECT_EQ(chain, second);
  // One call on the newest block releases both, as the older one is reached through pNext.
  chain->FreeDataChain();
}

TEST(MapTest, OnlyEmptyingWaitsForTheMapLock) {
  StringMap map;
  for (int i = 0; i < 5; ++i) {
    CCA_String key;
    key.Format("%d", i);
    map[key] = key;
  }
  // Declared outside the locked scope because the destructor of a future from std::async waits for
  // its task. Inside, it would wait for RemoveAll while the lock is still held, and neither could
  // finish.
  std::future<void> clear;
  {
    CCA_MutexLock lock(map);
    // Runs on another thread, since a lock that its owner may take again would prove nothing on
    // this one. The removal leaves other entries behind, so it does not empty the map and must not
    // wait.
    auto edits = std::async(std::launch::async, [&map] {
      map["new"] = "value";
      CCA_String value;
      map.Lookup("1", value);
      map.RemoveKey("2");
    });
    ASSERT_EQ(edits.wait_for(std::chrono::seconds(10)), std::future_status::ready);
    // One entry added and one removed leave the count at five.
    EXPECT_EQ(map.GetCount(), 5);

    clear = std::async(std::launch::async, [&map] { map.RemoveAll(); });
    // Still unfinished after 100 milliseconds, RemoveAll is taken to be waiting for the lock. The
    // end of this scope releases it.
    EXPECT_EQ(clear.wait_for(std::chrono::milliseconds(100)), std::future_status::timeout);
  }
  clear.wait();
  EXPECT_EQ(map.GetCount(), 0);
}

}  // namespace
