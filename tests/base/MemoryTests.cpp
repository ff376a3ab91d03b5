/*
 * Exercises the allocation functions, the object base class and the mutex through their public
 * calls. The out-of-memory cases hold a scoped failure object in an inner block, so normal
 * allocation is back when the block closes and the rest of the test can show recovery. The mutex
 * cases run contenders on other threads and use timed waits to tell a blocked thread from one that
 * got through.
 */
#include <gtest/gtest.h>

#include <atomic>
#include <chrono>
#include <cstdlib>
#include <cstring>
#include <future>
#include <new>
#include <thread>
#include <vector>

#include "base/core/CA_TestHooks.h"
#include "ofdkit/base/CA_Memory.h"
#include "ofdkit/base/CCA_MutexObject.h"
#include "ofdkit/base/CCA_Object.h"

namespace {

TEST(MemoryTest, AllocationHookFailsAfterTheGivenCountAndResets) {
  {
    CA_ScopedAllocationFailure fail(2);
    void* first = CA_AllocMemory(16);
    void* second = CA_AllocMemory(16);
    EXPECT_NE(first, nullptr);
    EXPECT_NE(second, nullptr);
    // With a count of 2 the third request fails, and so does the fourth, though it asks for one
    // byte: once the count is used up, failure persists whatever the size.
    EXPECT_EQ(CA_AllocMemory(16), nullptr);
    EXPECT_EQ(CA_AllocMemory(1), nullptr);
    CA_FreeMemory(first);
    CA_FreeMemory(second);
  }
  void* after = CA_AllocMemory(16);
  EXPECT_NE(after, nullptr);
  CA_FreeMemory(after);
}

TEST(MemoryTest, FailedReallocKeepsTheOldBlock) {
  auto* block = static_cast<char*>(CA_AllocMemory(8));
  ASSERT_NE(block, nullptr);
  // Seven letters and the terminator fill the 8 bytes exactly, so the later string comparisons
  // also prove that the terminator survived.
  std::memcpy(block, "content", 8);
  {
    CA_ScopedAllocationFailure fail(0);
    EXPECT_EQ(CA_ReallocMemory(block, 1 << 20), nullptr);
  }
  EXPECT_STREQ(block, "content");
  // Success ends the life of the old pointer, so from here only the new one is read and freed.
  auto* grown = static_cast<char*>(CA_ReallocMemory(block, 1 << 20));
  ASSERT_NE(grown, nullptr);
  EXPECT_STREQ(grown, "content");
  CA_FreeMemory(grown);
  CA_FreeMemory(nullptr);
}

TEST(MemoryTest, ZeroSizedAllocationsAreUsableBlocks) {
  void* block = CA_AllocMemory(0);
  EXPECT_NE(block, nullptr);
  // Resizing to zero must hand back a block, not act as a free that yields null.
  block = CA_ReallocMemory(block, 0);
  EXPECT_NE(block, nullptr);
  CA_FreeMemory(block);
}

struct Counted : CCA_Object {
  static int constructed;
  int value[4] = {1, 2, 3, 4};
  Counted() { ++constructed; }
};
int Counted::constructed = 0;

TEST(ObjectTest, NewYieldsNullWhenMemoryRunsOut) {
  Counted::constructed = 0;
  {
    CA_ScopedAllocationFailure fail(0);
    Counted* one = new Counted;
    Counted* many = new Counted[3];
    EXPECT_EQ(one, nullptr);
    EXPECT_EQ(many, nullptr);
  }
  // A null from a non-throwing operator new makes the new expression skip the constructor, so
  // neither the single object nor the array may have counted.
  EXPECT_EQ(Counted::constructed, 0);
  Counted* one = new Counted;
  ASSERT_NE(one, nullptr);
  EXPECT_EQ(one->value[3], 4);
  delete one;
  Counted* many = new Counted[3];
  ASSERT_NE(many, nullptr);
  // One single object plus three array elements.
  EXPECT_EQ(Counted::constructed, 4);
  delete[] many;
}

// Waits for a task a short while; true when it finished.
bool FinishesSoon(std::future<void>& task) {
  return task.wait_for(std::chrono::seconds(5)) == std::future_status::ready;
}

TEST(MutexTest, IsReentrantAndExcludesOtherThreads) {
  CCA_MutexObject mutex;
  mutex.Lock();
  mutex.Lock();
  std::atomic<bool> acquired{false};
  auto other = std::async(std::launch::async, [&] {
    CCA_MutexLock lock(mutex);
    acquired = true;
  });
  mutex.Unlock();
  // Still held once: the other thread must wait.
  EXPECT_NE(other.wait_for(std::chrono::milliseconds(100)), std::future_status::ready);
  EXPECT_FALSE(acquired);
  // The second unlock matches the second lock. It must come before the future is destroyed,
  // because a future from std::async waits for its task.
  mutex.Unlock();
  EXPECT_TRUE(FinishesSoon(other));
  EXPECT_TRUE(acquired);
}

TEST(MutexTest, SerialisesUpdates) {
  CCA_MutexObject mutex;
  // A plain long, so the total of 160000 depends on the mutex alone. Each round locks twice, by
  // pointer and by reference, to cover nesting under contention.
  long counter = 0;
  std::vector<std::thread> threads;
  for (int t = 0; t < 8; ++t)
    threads.emplace_back([&] {
      for (int i = 0; i < 20000; ++i) {
        CCA_MutexLock lock(&mutex);
        CCA_MutexLock again(mutex);
        ++counter;
      }
    });
  for (auto& thread : threads) thread.join();
  EXPECT_EQ(counter, 8 * 20000);
}

// Holders that keep the lock past the waiters' spinning and take it again at
// once: a sleeper must be woken even when the same thread holds it next.
TEST(MutexTest, SleepersWakeWhenTheHolderTakesItAgain) {
  CCA_MutexObject mutex;
  long counter = 0;
  auto task = std::async(std::launch::async, [&] {
    std::vector<std::thread> threads;
    for (int t = 0; t < 4; ++t)
      threads.emplace_back([&] {
        for (int i = 0; i < 3000; ++i) {
          CCA_MutexLock lock(mutex);
          // The volatile counter keeps the compiler from dropping this empty delay loop.
          for (volatile int spin = 0; spin < 2000; spin = spin + 1) {}
          ++counter;
        }
      });
    for (auto& thread : threads) thread.join();
  });
  ASSERT_EQ(task.wait_for(std::chrono::seconds(120)), std::future_status::ready) << "a waiter was never woken";
  EXPECT_EQ(counter, 4 * 3000);
}

struct Owner {
  CCA_MutexObject lock;
  int data = 0;
};

TEST(MutexTest, CopiedOwnerGetsAFreshLock) {
  Owner original;
  original.lock.Lock();
  // Copied and assigned while the original is held, so a copy that took over the held state would
  // block the task below.
  Owner copy = original;
  Owner assigned;
  assigned = original;
  auto task = std::async(std::launch::async, [&] {
    CCA_MutexLock first(copy.lock);
    CCA_MutexLock second(assigned.lock);
  });
  bool finished = FinishesSoon(task);
  // Released before the result is checked: if a copy did share this lock, the task can now finish
  // and the wait at the end returns.
  original.lock.Unlock();
  EXPECT_TRUE(finished) << "a copy shares the original's lock";
  task.wait();
}

TEST(MutexTest, OwnerSurvivesBytewiseMove) {
  void* block = std::malloc(sizeof(Owner));
  ASSERT_NE(block, nullptr);
  auto* owner = new (block) Owner;
  owner->lock.Lock();
  owner->lock.Unlock();
  // Growing 64-fold makes a new address likely; realloc carries over the bytes without running a
  // constructor. The mutex has been used but is not held at this point.
  void* moved = std::realloc(block, sizeof(Owner) * 64);
  ASSERT_NE(moved, nullptr);
  owner = static_cast<Owner*>(moved);
  auto task = std::async(std::launch::async, [&] { CCA_MutexLock lock(owner->lock); });
  EXPECT_TRUE(FinishesSoon(task));
  // Placement new needs an explicit destructor call before the raw block is freed.
  owner->~Owner();
  std::free(moved);
}

}  // namespace
