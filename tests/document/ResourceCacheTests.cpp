// The owning cache that resource containers keep their loaded objects in.
#include <gtest/gtest.h>

#include <atomic>
#include <thread>
#include <vector>

#include "base/core/CA_TestHooks.h"
#include "document/OFD_ResourceCache.h"
#include "ofdkit/base/CCA_Context.h"
#include "ofdkit/base/CCA_XMLFactory.h"
#include "ofdkit/base/ICA_XMLNode.h"

namespace {

// Counts live Counted objects, so a test can tell an object that was freed from one merely taken
// out of the cache.
std::atomic<int> g_alive{0};

struct Counted {
  explicit Counted(int value) : value(value) { ++g_alive; }
  ~Counted() { --g_alive; }
  int value;
};

// Owns the XML nodes used as cache keys. Tests declare it before the cache, so the cache is
// destroyed first, while its keys are still alive.
struct Elements {
  std::vector<ICA_XMLNode*> nodes;
  explicit Elements(int count) {
    for (int i = 0; i < count; ++i) nodes.push_back(CCA_Context::Get()->GetXMLFactory()->CreateXMLNode("ColorSpace"));
  }
  ~Elements() {
    for (ICA_XMLNode* node : nodes) node->Release();
  }
  ICA_XMLNode* operator[](int i) const { return nodes[i]; }
};

class ResourceCacheTest : public ::testing::Test {
protected:
  void SetUp() override { g_alive = 0; }
  // By now the test's local cache is destroyed: a count above zero is a leak, one below zero a
  // double destruction.
  void TearDown() override { EXPECT_EQ(g_alive, 0); }
};

TEST_F(ResourceCacheTest, MakesOneObjectPerElementAndRetriesAfterAFailedMake) {
  Elements elements(2);
  OFD_ResourceCache<Counted> cache;
  int makes = 0;
  // Builds a maker that counts its run and, for a negative value, returns null as a failed make.
  auto make = [&](int value) {
    return [&makes, value] {
      ++makes;
      return value < 0 ? nullptr : new Counted(value);
    };
  };
  EXPECT_EQ(cache.FindOrMake(elements[0], make(-1)), nullptr);
  EXPECT_EQ(cache.Find(elements[0]), nullptr);
  Counted* first = cache.FindOrMake(elements[0], make(1));
  ASSERT_NE(first, nullptr);
  EXPECT_EQ(cache.FindOrMake(elements[0], make(2)), first);
  EXPECT_EQ(cache.Find(elements[0]), first);
  EXPECT_EQ(first->value, 1);
  // make(-1) and make(1) ran; make(2) did not, as the element already had its object.
  EXPECT_EQ(makes, 2);
  EXPECT_EQ(cache.FindOrMake(nullptr, make(3)), nullptr);
  EXPECT_EQ(makes, 2);
  EXPECT_NE(cache.FindOrMake(elements[1], make(4)), first);
  EXPECT_EQ(g_alive, 2);
}

TEST_F(ResourceCacheTest, RemovedObjectsLiveUntilTheCacheIsCleared) {
  Elements elements(3);
  OFD_ResourceCache<Counted> cache;
  Counted* objects[3];
  for (int i = 0; i < 3; ++i) objects[i] = cache.FindOrMake(elements[i], [i] { return new Counted(i); });
  // Stands outside the cache but counts in g_alive, so the totals below are one higher than the
  // cache's own objects.
  Counted stranger(9);
  EXPECT_EQ(cache.Remove(&stranger), 0);
  EXPECT_EQ(cache.Remove(objects[1]), 1);
  EXPECT_EQ(cache.Remove(objects[1]), 0);
  EXPECT_EQ(cache.Find(elements[1]), nullptr);
  cache.RemoveElement(elements[0]);
  cache.RemoveElement(elements[0]);
  EXPECT_EQ(cache.Find(elements[0]), nullptr);
  // Objects 0 and 1 are parked and left out of the count; the one for elements[2] remains.
  EXPECT_EQ(cache.GetCount(), 1);
  // Taken out, not freed: whoever got them earlier may still read them.
  EXPECT_EQ(g_alive, 4);
  EXPECT_EQ(objects[0]->value, 0);
  EXPECT_EQ(objects[1]->value, 1);
  // The element makes a new object; the parked one stays parked.
  Counted* again = cache.FindOrMake(elements[1], [] { return new Counted(11); });
  ASSERT_NE(again, nullptr);
  EXPECT_NE(again, objects[1]);
  // Removal goes by object: elements[1] has an entry again, but it holds the new object, so the
  // old pointer must not take it out.
  EXPECT_EQ(cache.Remove(objects[1]), 0);
  EXPECT_EQ(g_alive, 5);
  cache.Clear();
  EXPECT_EQ(cache.GetCount(), 0);
  EXPECT_EQ(g_alive, 1);
  // The destructor frees what is left, parked objects too.
  OFD_ResourceCache<Counted>* owned = new OFD_ResourceCache<Counted>;
  // One object gets parked and one stays mapped, so the delete must free both kinds.
  Counted* parked = owned->FindOrMake(elements[0], [] { return new Counted(5); });
  owned->FindOrMake(elements[1], [] { return new Counted(6); });
  EXPECT_EQ(owned->Remove(parked), 1);
  delete owned;
  EXPECT_EQ(g_alive, 1);
}

TEST_F(ResourceCacheTest, RemovalNeedsNoMemory) {
  static constexpr int kCount = 6;
  Elements elements(kCount);
  OFD_ResourceCache<Counted> cache;
  Counted* objects[kCount] = {};
  for (int i = 0; i < kCount - 2; ++i) objects[i] = cache.FindOrMake(elements[i], [i] { return new Counted(i); });
  // Last, a maker that makes another object of the cache on the way: room
  // for both is there once both are in.
  objects[kCount - 2] = cache.FindOrMake(elements[kCount - 2], [&] {
    // The inner call runs while the outer one is still in its maker, so FindOrMake has to allow
    // re-entry on the same thread.
    objects[kCount - 1] = cache.FindOrMake(elements[kCount - 1], [] { return new Counted(kCount - 1); });
    return new Counted(kCount - 2);
  });
  for (Counted* object : objects) ASSERT_NE(object, nullptr);
  {
    CA_ScopedAllocationFailure noMemory(0);
    // Parking an object may not allocate here, so its room has to be set aside when the object
    // goes in.
    for (int i = 0; i < kCount; ++i) {
      if (i % 2) {
        cache.RemoveElement(elements[i]);
      } else {
        EXPECT_EQ(cache.Remove(objects[i]), 1);
      }
    }
  }
  EXPECT_EQ(cache.GetCount(), 0);
  EXPECT_EQ(g_alive, kCount);
  for (int i = 0; i < kCount; ++i) EXPECT_EQ(objects[i]->value, i);
}

TEST_F(ResourceCacheTest, FreesWithTheFunctionOfTheMaking) {
  // Static, so the captureless lambda below can reach it; it keeps its value between runs, hence
  // the reset.
  static int released;
  released = 0;
  Elements elements(1);
  OFD_ResourceCache<Counted> cache;
  cache.FindOrMake(
      elements[0], [] { return new Counted(1); },
      [](Counted* object) {
        ++released;
        delete object;
      });
  cache.Clear();
  EXPECT_EQ(released, 1);
}

TEST_F(ResourceCacheTest, AnObjectThatCannotBeStoredIsFreed) {
  Elements elements(1);
  OFD_ResourceCache<Counted> cache;
  Counted* object = nullptr;
  {
    // The maker's own allocation is not counted; the map's first entry is.
    CA_ScopedAllocationFailure noMemory(0);
    // The making succeeds and the storing fails. The caller gets null and cannot free the object,
    // so the cache must; TearDown would count a leftover.
    object = cache.FindOrMake(elements[0], [] { return new Counted(1); });
  }
  EXPECT_EQ(object, nullptr);
  EXPECT_EQ(cache.GetCount(), 0);
  EXPECT_NE(cache.FindOrMake(elements[0], [] { return new Counted(2); }), nullptr);
}

TEST_F(ResourceCacheTest, ThreadsAskingForOneElementGetOneObject) {
  Elements elements(1);
  OFD_ResourceCache<Counted> cache;
  std::atomic<int> makes{0};
  // Sized up front, so each thread writes its own slot and no lock is needed.
  std::vector<Counted*> seen(8, nullptr);
  std::vector<std::thread> threads;
  for (int t = 0; t < 8; ++t)
    threads.emplace_back([&, t] {
      seen[t] = cache.FindOrMake(elements[0], [&] {
        ++makes;
        // Widens the time in which a second thread could start another making.
        std::this_thread::yield();
        return new Counted(t);
      });
    });
  for (std::thread& thread : threads) thread.join();
  EXPECT_EQ(makes, 1);
  for (Counted* object : seen) EXPECT_EQ(object, seen[0]);
}

TEST_F(ResourceCacheTest, AnyVisitsUntilTheVisitorAgrees) {
  Elements elements(3);
  OFD_ResourceCache<Counted> cache;
  for (int i = 0; i < 3; ++i) cache.FindOrMake(elements[i], [i] { return new Counted(i * 10); });
  int visited = 0;
  // The visiting order is not assumed: the value 10 may come first, second or third, hence the
  // upper bound of 3.
  EXPECT_TRUE(cache.Any([&](ICA_XMLNode*, Counted* object) {
    ++visited;
    return object->value == 10;
  }));
  EXPECT_LE(visited, 3);
  EXPECT_FALSE(cache.Any([](ICA_XMLNode*, Counted* object) { return object->value == 5; }));
}

}  // namespace
