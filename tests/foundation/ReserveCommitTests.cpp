/*
 * Checks that a map entry made through a reservation lasts once Keep() is called and is otherwise
 * undone: a new key goes again, an existing key gets its old value back. The inner braces matter,
 * because leaving them ends the reservation before the map is inspected.
 */
#include <gtest/gtest.h>

#include "base/core/CA_TestHooks.h"
#include "foundation/OFD_ReserveCommit.h"
#include "ofdkit/foundation/CCA_Map.h"

namespace {

TEST(MapEntryReservation, AnEntryNotKeptGoesAgain) {
  CCA_ObjMap<CCA_String, int> map;
  map.SetAt("kept", 1);
  {
    OFD_MapEntryReservation entry(map, CCA_String("new"), 2);
    ASSERT_TRUE(entry);
    EXPECT_EQ(map.GetCount(), 2);
  }
  EXPECT_EQ(map.GetCount(), 1);
  int value = 0;
  EXPECT_FALSE(map.Lookup("new", value));
  {
    OFD_MapEntryReservation entry(map, CCA_String("new"), 3);
    entry.Keep();
  }
  ASSERT_TRUE(map.Lookup("new", value));
  EXPECT_EQ(value, 3);
}

TEST(MapEntryReservation, AKeyThatWasThereGetsItsValueBack) {
  CCA_Map<unsigned int, int> map;
  map.SetAt(7u, 70);
  {
    OFD_MapEntryReservation entry(map, 7u, -1);
    ASSERT_TRUE(entry);
    EXPECT_EQ(map[7u], -1);
  }
  EXPECT_EQ(map.GetCount(), 1);
  EXPECT_EQ(map[7u], 70);
}

TEST(MapEntryReservation, AnEntryThatCannotBeMadeIsNoReservation) {
  CCA_Map<unsigned int, int> map;
  {
    // With a budget of 0 the first allocation already fails, so the reservation tests false and
    // the map stays empty.
    CA_ScopedAllocationFailure noMemory(0);
    OFD_MapEntryReservation entry(map, 1u, 5);
    EXPECT_FALSE(entry);
  }
  EXPECT_EQ(map.GetCount(), 0);
}

}  // namespace
