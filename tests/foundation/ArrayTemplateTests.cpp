/*
 * Checks the growth, element lifetime, copying, failure handling and locking of the array
 * templates: CCA_ArrayTemplate for plain values and CCA_ObjArrayTemplate for objects. One table of
 * growth cases drives two tests, so that resizing and reserving are held to the same capacity
 * rule. Tracked counts its constructions and destructions in static members, which the fixture
 * resets before each of its tests and balances afterwards. TestRecord adds nested strings, arrays
 * and locks that must survive being moved. Scoped allocation failures show what an operation does
 * without memory, or that it needs none.
 */
#include <chrono>
#include <future>
#include <string>
#include <vector>

#include <gtest/gtest.h>

#include "base/core/CA_TestHooks.h"
#include "ofdkit/base/CCA_GRect.h"
#include "ofdkit/base/CCA_String.h"
#include "ofdkit/foundation/CCA_ArrayTemplate.h"

namespace {

// Counts constructions, assignments and destructions, and logs the values of
// destroyed elements in order.
struct Tracked {
  int value = 0;
  Tracked() { ++constructed; }
  Tracked(int v) : value(v) { ++constructed; }
  // Declaring a copy constructor means that no move constructor is generated, so handing over a
  // temporary is counted as a copy too.
  Tracked(const Tracked& other) : value(other.value) { ++constructed; }
  Tracked& operator=(const Tracked& other) {
    value = other.value;
    ++assigned;
    return *this;
  }
  ~Tracked() {
    ++destroyed;
    destroyedValues.push_back(value);
  }

  // Objects alive right now, temporaries and locals included, not just those inside an array.
  static int Live() { return constructed - destroyed; }
  static void Reset() {
    constructed = assigned = destroyed = 0;
    destroyedValues.clear();
  }
  static inline int constructed = 0;
  static inline int assigned = 0;
  static inline int destroyed = 0;
  static inline std::vector<int> destroyedValues;
};

class TrackedArrayTest : public ::testing::Test {
protected:
  void SetUp() override { Tracked::Reset(); }
  // Runs after the test body's locals are gone. A positive balance means elements that were never
  // destroyed, a negative one elements destroyed more than once.
  void TearDown() override { EXPECT_EQ(Tracked::Live(), 0) << "elements leaked or destroyed twice"; }
};

template <class Array>
std::vector<int> Values(const Array& array) {
  std::vector<int> values;
  for (int i = 0; i < array.GetSize(); ++i) values.push_back(int(array[i]));
  return values;
}

std::vector<int> TrackedValues(const CCA_ObjArrayTemplate<Tracked>& array) {
  std::vector<int> values;
  for (int i = 0; i < array.GetSize(); ++i) values.push_back(array[i].value);
  return values;
}

std::vector<std::string> Texts(const CCA_ObjArrayTemplate<CCA_String>& array) {
  std::vector<std::string> texts;
  for (int i = 0; i < array.GetSize(); ++i) texts.push_back(array[i].ToStdString());
  return texts;
}

// Holds 1 to count. The room is taken with one SetSize on an empty array, so capacity equals size
// and the next element has to grow the storage; several tests depend on that.
CCA_ArrayTemplate<int> Numbered(int count) {
  CCA_ArrayTemplate<int> array;
  EXPECT_EQ(array.SetSize(count), 1);
  for (int i = 0; i < count; ++i) array[i] = i + 1;
  return array;
}

struct GrowthCase {
  const char* name;
  int initialSize;  // reached with one SetSize on an empty array, so capacity == size
  // In these cases -1 leaves the array on its automatic step, while a positive value fixes the
  // step.
  int growBy;
  int targetSize;  // initialSize + 1 is reached with Add
  int expectedCapacity;
};

// Found by GoogleTest through its argument type, so failures show the case name and not the raw
// bytes of the struct.
void PrintTo(const GrowthCase& c, std::ostream* os) { *os << c.name; }

class ArrayGrowthTest : public ::testing::TestWithParam<GrowthCase> {};

TEST_P(ArrayGrowthTest, CapacityFollowsTheGrowthRule) {
  const GrowthCase& c = GetParam();
  CCA_ArrayTemplate<int> array;
  // SetSize is skipped for cases that start empty, so the capacity check below also proves that a
  // new array holds no storage.
  if (c.initialSize > 0) {
    ASSERT_EQ(array.SetSize(c.initialSize, c.growBy), 1);
  }
  ASSERT_EQ(array.GetCapacityForTest(), c.initialSize);
  for (int i = 0; i < c.initialSize; ++i) array[i] = i;

  if (c.targetSize == c.initialSize + 1) {
    // Add returns the index of the new element, which is the size before the call.
    EXPECT_EQ(array.Add(-7), c.initialSize);
    EXPECT_EQ(array[c.initialSize], -7);
  } else {
    ASSERT_EQ(array.SetSize(c.targetSize), 1);
  }
  EXPECT_EQ(array.GetSize(), c.targetSize);
  EXPECT_EQ(array.GetCapacityForTest(), c.expectedCapacity);
  for (int i = 0; i < c.initialSize; ++i) ASSERT_EQ(array[i], i) << "element lost in growth";
  for (int i = c.initialSize + 1; i < c.targetSize; ++i) ASSERT_EQ(array[i], 0) << "new slot not zero";
}

// The automatic step is an eighth of the size, at least 4 and at most 1024: 100 / 8 = 12 gives
// 112, 8 / 8 = 1 is raised to 4 and gives 12, 10000 / 8 = 1250 is cut to 1024 and gives 11024. If
// old capacity plus step is still too small, exactly the requested size is allocated: 20 + 16 = 36
// falls short of 50, so 50. The first allocation is exact as well.
INSTANTIATE_TEST_SUITE_P(
    Examples, ArrayGrowthTest,
    ::testing::Values(GrowthCase{"FirstAllocationIsExact", 0, -1, 7, 7},
                      GrowthCase{"FirstAddAllocatesOneSlot", 0, -1, 1, 1},
                      GrowthCase{"HundredGrowsToHundredTwelve", 100, -1, 101, 112},
                      GrowthCase{"SizeEightStepsByFour", 8, -1, 9, 12},
                      GrowthCase{"SmallSizesStepByAtLeastFour", 3, -1, 4, 7},
                      GrowthCase{"StepCappedAt1024", 10000, -1, 10001, 11024},
                      GrowthCase{"ExplicitStepSixteenFromTwenty", 20, 16, 21, 36},
                      GrowthCase{"LargeRequestAllocatedExactly", 20, -1, 100, 100},
                      GrowthCase{"LargeRequestBeyondExplicitStep", 20, 16, 50, 50}),
    [](const ::testing::TestParamInfo<GrowthCase>& info) { return std::string(info.param.name); });

// Reserve grows the room as adding would, leaves the size, and makes the adds
// it reserved for work without memory.
TEST_P(ArrayGrowthTest, ReserveTakesTheRoomAddingWouldAndThenNeedsNoMemory) {
  const GrowthCase& c = GetParam();
  CCA_ArrayTemplate<int> array;
  if (c.initialSize > 0) {
    ASSERT_EQ(array.SetSize(c.initialSize, c.growBy), 1);
  }
  for (int i = 0; i < c.initialSize; ++i) array[i] = i;
  ASSERT_EQ(array.Reserve(c.targetSize), 1);
  EXPECT_EQ(array.GetSize(), c.initialSize);
  EXPECT_EQ(array.GetCapacityForTest(), c.expectedCapacity);
  // From here on an allocation fails, so each insertion has to find its room in what Reserve took.
  CA_ScopedAllocationFailure noMemory(0);
  // Inserting at the front shifts all existing elements each time, which shows that the shift
  // works without memory as well.
  for (int i = c.initialSize; i < c.targetSize; ++i) ASSERT_EQ(array.InsertAt(0, -i), 1) << i;
  EXPECT_EQ(array.GetSize(), c.targetSize);
  // The old elements now sit behind the new ones. Growing from 3 to 4, the old element 0 is found
  // at index 1.
  for (int i = 0; i < c.initialSize; ++i) ASSERT_EQ(array[c.targetSize - c.initialSize + i], i);
  EXPECT_EQ(array.Reserve(c.targetSize), 1) << "room already there";
}

TEST(ArrayTemplateTest, AFailedReserveLeavesTheArrayAsItWas) {
  CCA_ObjArrayTemplate<CCA_String> texts;
  ASSERT_EQ(texts.Add(CCA_String("a")), 0);
  int capacity = texts.GetCapacityForTest();
  {
    CA_ScopedAllocationFailure noMemory(0);
    // The request has to exceed the present capacity; a smaller one would succeed without
    // allocating.
    EXPECT_EQ(texts.Reserve(capacity + 10), 0);
  }
  EXPECT_EQ(texts.GetCapacityForTest(), capacity);
  EXPECT_EQ(Texts(texts), std::vector<std::string>{"a"});
  // Zero and negative requests are met already and count as success, not as errors.
  EXPECT_EQ(texts.Reserve(0), 1);
  EXPECT_EQ(texts.Reserve(-3), 1);
}

TEST(ArrayTemplateTest, NonPositiveSizeOnEmptyArrayAllocatesNothing) {
  CCA_ArrayTemplate<int> array;
  // With allocation failing, the results of 1 below prove that none was attempted. A negative size
  // is treated like 0.
  CA_ScopedAllocationFailure noMemory(0);
  EXPECT_EQ(array.SetSize(0), 1);
  EXPECT_EQ(array.SetSize(-5), 1);
  EXPECT_EQ(array.GetSize(), 0);
  EXPECT_EQ(array.GetCapacityForTest(), 0);
  EXPECT_EQ(array.GetData(), nullptr);
}

TEST(ArrayTemplateTest, ShrinkKeepsCapacityAndRegrownSlotsAreNew) {
  CCA_ArrayTemplate<int> plain = Numbered(5);
  ASSERT_EQ(plain.SetSize(2), 1);
  EXPECT_EQ(plain.GetCapacityForTest(), 5);
  ASSERT_EQ(plain.SetSize(5), 1);
  // The old 3, 4 and 5 are still within the capacity after the shrink, yet they must not come
  // back: slots taken into use again are cleared.
  EXPECT_EQ(Values(plain), (std::vector<int>{1, 2, 0, 0, 0}));

  CCA_ObjArrayTemplate<CCA_String> strings;
  for (const char* text : {"a", "b", "c", "d", "e"}) strings.Add(text);
  ASSERT_EQ(strings.SetSize(2), 1);
  // The first Add allocates one slot and the second grows it by 4, so five strings fill a capacity
  // of 5 exactly.
  EXPECT_EQ(strings.GetCapacityForTest(), 5);
  ASSERT_EQ(strings.SetSize(5), 1);
  EXPECT_EQ(Texts(strings), (std::vector<std::string>{"a", "b", "", "", ""}));
}

TEST(ArrayTemplateTest, NewSlotsOfAllPlainKindsAreZero) {
  CCA_ArrayTemplate<void*> pointers;
  ASSERT_EQ(pointers.SetSize(3), 1);
  for (int i = 0; i < 3; ++i) EXPECT_EQ(pointers[i], nullptr);

  CCA_ArrayTemplate<CCA_GPoint> points;
  ASSERT_EQ(points.SetSize(2), 1);
  points[1] = CCA_GPoint(3, 4);
  // The point is dropped and its slot taken back without a new allocation, so the zero must come
  // from clearing the slot and not from fresh memory.
  ASSERT_EQ(points.SetSize(1), 1);
  ASSERT_EQ(points.SetSize(2), 1);
  EXPECT_EQ(points[1], CCA_GPoint(0, 0));

  CCA_ObjArrayTemplate<CCA_GRect> rects;
  ASSERT_EQ(rects.SetSize(2), 1);
  EXPECT_TRUE(rects[1].IsRectNull());
}

TEST(ArrayTemplateTest, GrowStepIsSetFirstAndKeptUntilReplaced) {
  CCA_ArrayTemplate<int> array;
  ASSERT_EQ(array.SetSize(0, 16), 1);  // set even when nothing is allocated
  EXPECT_EQ(array.GetGrowByForTest(), 16);
  ASSERT_EQ(array.SetSize(20), 1);
  EXPECT_EQ(array.GetCapacityForTest(), 20);  // first allocation ignores the step
  ASSERT_EQ(array.SetSize(21), 1);
  // The step given at size 0 is still in force: 20 + 16 = 36.
  EXPECT_EQ(array.GetCapacityForTest(), 36);

  // The size still fits the capacity, so this call changes only the size and the step. A step of 0
  // switches back to the automatic rule.
  ASSERT_EQ(array.SetSize(36, 0), 1);
  EXPECT_EQ(array.GetGrowByForTest(), 0);
  ASSERT_EQ(array.SetSize(37), 1);
  EXPECT_EQ(array.GetCapacityForTest(), 40);  // automatic: 36 / 8 = 4

  // Unlike shrinking, RemoveAll gives the storage back. The grow step stays, as the 5 below shows.
  array.RemoveAll();
  EXPECT_EQ(array.GetCapacityForTest(), 0);
  EXPECT_EQ(array.GetData(), nullptr);
  ASSERT_EQ(array.SetSize(1, 5), 1);
  array.RemoveAll();
  EXPECT_EQ(array.GetGrowByForTest(), 5);
}

TEST(ArrayTemplateTest, InsertAndRemoveKeepTheOrder) {
  CCA_ArrayTemplate<int> array = Numbered(3);
  // Index -1 means the end, as does an index equal to the size. The two calls append 4 and 5, then
  // 0 goes in front and 99 lands between 2 and 3.
  EXPECT_EQ(array.InsertAt(-1, 4), 1);
  EXPECT_EQ(array.InsertAt(array.GetSize(), 5), 1);
  EXPECT_EQ(array.InsertAt(0, 0), 1);
  EXPECT_EQ(array.InsertAt(3, 99), 1);
  EXPECT_EQ(Values(array), (std::vector<int>{0, 1, 2, 99, 3, 4, 5}));

  int capacity = array.GetCapacityForTest();
  // The order of the removals matters, because each one shifts the indexes behind it: 99 goes
  // first, then the leading 0, then the 5 at the end.
  array.RemoveAt(3);
  array.RemoveAt(0);
  array.RemoveAt(array.GetSize() - 1);
  EXPECT_EQ(Values(array), (std::vector<int>{1, 2, 3, 4}));
  EXPECT_EQ(array.GetCapacityForTest(), capacity) << "removal never shrinks the storage";
  EXPECT_EQ(array.GetAt(2), 3);
  array.SetAt(2, 30);
  EXPECT_EQ(array[2], 30);
}

TEST_F(TrackedArrayTest, ElementsAreConstructedAssignedAndDestroyedInOrder) {
  {
    const Tracked six(6);
    CCA_ObjArrayTemplate<Tracked> array;
    for (int i = 1; i <= 5; ++i) ASSERT_EQ(array.Add(Tracked(i)), i - 1);
    // Five elements and `six`; the temporaries given to Add have already been destroyed.
    EXPECT_EQ(Tracked::Live(), 6);

    // Growth moves the elements without copying or destroying them.
    int constructedBefore = Tracked::constructed;
    int destroyedBefore = Tracked::destroyed;
    ASSERT_EQ(array.SetSize(8), 1);
    EXPECT_EQ(Tracked::destroyed, destroyedBefore);
    // Five elements fill the capacity of 5, so this call has to reallocate. Even so, only the
    // three new slots run a constructor, which shows that the old elements are carried over as raw
    // memory.
    EXPECT_EQ(Tracked::constructed - constructedBefore, 3);
    EXPECT_EQ(TrackedValues(array), (std::vector<int>{1, 2, 3, 4, 5, 0, 0, 0}));

    // Shrinking destroys the dropped elements from the last to the first.
    for (int i = 5; i < 8; ++i) array[i].value = 10 + i;
    Tracked::destroyedValues.clear();
    ASSERT_EQ(array.SetSize(5), 1);
    EXPECT_EQ(Tracked::destroyedValues, (std::vector<int>{17, 16, 15}));

    // RemoveAt destroys exactly the removed element; the next Add assigns into
    // a freshly constructed one.
    Tracked::destroyedValues.clear();
    array.RemoveAt(4);
    EXPECT_EQ(Tracked::destroyedValues, (std::vector<int>{5}));
    constructedBefore = Tracked::constructed;
    int assignedBefore = Tracked::assigned;
    EXPECT_EQ(array.Add(six), 4);
    // One construction and one assignment: the slot is default-constructed first and the value is
    // then assigned to it. An element type therefore needs both a default constructor and an
    // assignment operator.
    EXPECT_EQ(Tracked::constructed - constructedBefore, 1);
    EXPECT_EQ(Tracked::assigned - assignedBefore, 1);

    ASSERT_EQ(array.InsertAt(0, Tracked(0)), 1);
    EXPECT_EQ(TrackedValues(array), (std::vector<int>{0, 1, 2, 3, 4, 6}));
    EXPECT_EQ(Tracked::Live(), 7);  // six elements and `six`

    Tracked::destroyedValues.clear();
    array.RemoveAll();
    // All six elements go from the last to the first, the same order as for shrinking.
    EXPECT_EQ(Tracked::destroyedValues, (std::vector<int>{6, 4, 3, 2, 1, 0}));
    EXPECT_EQ(array.GetData(), nullptr);

    for (int i = 1; i <= 3; ++i) array.Add(Tracked(i));
    Tracked::destroyedValues.clear();
  }
  // The destructor destroys from the last element to the first (then `six`).
  EXPECT_EQ(Tracked::destroyedValues, (std::vector<int>{3, 2, 1, 6}));
}

TEST(ArrayTemplateTest, AddingOrInsertingOwnElementSurvivesGrowth) {
  CCA_ArrayTemplate<int> numbers = Numbered(4);
  ASSERT_EQ(numbers.GetCapacityForTest(), 4);
  // The argument refers to storage that this call has to replace, because the array is full. The
  // value must be taken before the old block is released.
  EXPECT_EQ(numbers.Add(numbers[0]), 4);
  EXPECT_EQ(numbers[4], 1);

  CCA_ObjArrayTemplate<CCA_String> strings;
  ASSERT_EQ(strings.SetSize(2), 1);
  strings[0] = "first";
  strings[1] = "second";
  EXPECT_EQ(strings.Add(strings[1]), 2);
  // Filled up to its capacity, so that the insertion below must grow. Its argument is then a
  // reference to an element that is both moved to new storage and shifted by one.
  ASSERT_EQ(strings.SetSize(strings.GetCapacityForTest()), 1);
  strings[strings.GetSize() - 1] = "last";
  EXPECT_EQ(strings.InsertAt(0, strings[strings.GetSize() - 1]), 1);
  EXPECT_EQ(strings[0], "last");
  EXPECT_EQ(strings[1], "first");
  // The second "second" is the copy that Add made, pushed from index 2 to 3 by the insertion.
  EXPECT_EQ(strings[3], "second");
}

TEST(ArrayTemplateTest, CopyMakesAnIndependentArrayWithTheGrowStep) {
  CCA_ObjArrayTemplate<CCA_String> source;
  ASSERT_EQ(source.SetSize(0, 8), 1);
  for (const char* text : {"x", "y", "z"}) source.Add(text);

  CCA_ObjArrayTemplate<CCA_String> target;
  for (const char* text : {"1", "2", "3", "4", "5"}) target.Add(text);
  // The target already has five elements and its own step; both are replaced by the source's.
  target = source;
  EXPECT_EQ(Texts(target), (std::vector<std::string>{"x", "y", "z"}));
  EXPECT_EQ(target.GetGrowByForTest(), 8);
  target[0] = "changed";
  EXPECT_EQ(source[0], "x");

  CCA_ObjArrayTemplate<CCA_String> copied(source);
  EXPECT_EQ(Texts(copied), Texts(source));
  // The source has spare room from its step of 8 (1, then 1 + 8 = 9), but the copy takes only the
  // 3 slots in use.
  EXPECT_EQ(copied.GetCapacityForTest(), 3) << "a copy allocates exactly the source's size";

  const CCA_ObjArrayTemplate<CCA_String>& alias = target;
  // Assigning an array to itself through another name must leave it alone. Clearing the target
  // before copying would lose the contents.
  target = alias;
  EXPECT_EQ(Texts(target), (std::vector<std::string>{"changed", "y", "z"}));

  CCA_ObjArrayTemplate<CCA_String> empty;
  ASSERT_EQ(empty.SetSize(0, 3), 1);
  // Copying an empty array releases the target's storage, yet its grow step is still taken over.
  target.Copy(empty);
  EXPECT_EQ(target.GetSize(), 0);
  EXPECT_EQ(target.GetData(), nullptr);
  EXPECT_EQ(target.GetGrowByForTest(), 3);
}

TEST(ArrayTemplateTest, AppendAddsCopiesAfterOwnElements) {
  CCA_ArrayTemplate<float> a;
  a.Add(1.5f);
  CCA_ArrayTemplate<float> b;
  b.Add(2.5f);
  b.Add(3.5f);
  a.Append(b);
  ASSERT_EQ(a.GetSize(), 3);
  EXPECT_EQ(a[2], 3.5f);
  // Appending an array to itself has to add just the three elements it had at the start, although
  // its size and storage change meanwhile. Index 3 repeats index 0.
  a.Append(a);
  ASSERT_EQ(a.GetSize(), 6);
  EXPECT_EQ(a[3], 1.5f);
  EXPECT_EQ(a[5], 3.5f);

  CCA_ObjArrayTemplate<CCA_WString> words;
  words.Add(L"one");
  // Doubles each time: 1, 2, then 4.
  words.Append(words);
  words.Append(words);
  ASSERT_EQ(words.GetSize(), 4);
  EXPECT_EQ(words[3], L"one");
}

TEST(ArrayTemplateTest, OutOfMemoryLeavesThePlainArrayAsItWas) {
  CCA_ArrayTemplate<int> full = Numbered(100);
  CCA_ArrayTemplate<int> empty;
  CCA_ArrayTemplate<int> other = Numbered(200);
  const int* data = full.GetData();
  {
    CA_ScopedAllocationFailure noMemory(0);
    // Add reports failure with -1, because 0 is a valid index. InsertAt and SetSize report it with
    // 0. Append and Copy return nothing, so their failure shows only in the unchanged contents
    // checked below.
    EXPECT_EQ(full.Add(101), -1);
    EXPECT_EQ(full.InsertAt(0, 0), 0);
    EXPECT_EQ(full.InsertAt(-1, 0), 0);
    full.Append(other);
    full.Copy(other);
    EXPECT_EQ(full.SetSize(150, 16), 0);
    EXPECT_EQ(empty.SetSize(4), 0);
    EXPECT_EQ(empty.Add(1), -1);
    // A constructor has no result to return either: a copy that gets no memory is simply an empty
    // array.
    CCA_ArrayTemplate<int> copied(other);
    EXPECT_EQ(copied.GetSize(), 0);
    EXPECT_EQ(copied.GetData(), nullptr);
  }
  // The same address as before, so the old block was neither released nor replaced by the failed
  // calls.
  EXPECT_EQ(full.GetData(), data);
  EXPECT_EQ(full.GetSize(), 100);
  EXPECT_EQ(full.GetCapacityForTest(), 100);
  EXPECT_EQ(Values(full), Values(Numbered(100)));
  EXPECT_EQ(full.GetGrowByForTest(), 16) << "the step is replaced before the allocation";
  EXPECT_EQ(empty.GetSize(), 0);
  EXPECT_EQ(empty.GetData(), nullptr);

  // Spare capacity needs no memory.
  ASSERT_EQ(full.SetSize(90), 1);
  CA_ScopedAllocationFailure noMemory(0);
  // Size 90 in a capacity of 100 leaves room for both calls, although allocation fails.
  EXPECT_EQ(full.Add(7), 90);
  EXPECT_EQ(full.InsertAt(0, 8), 1);
  EXPECT_EQ(full[0], 8);
}

TEST_F(TrackedArrayTest, OutOfMemoryLeavesTheObjectArrayAsItWas) {
  CCA_ObjArrayTemplate<Tracked> array;
  for (int i = 1; i <= 5; ++i) array.Add(Tracked(i));
  ASSERT_EQ(array.GetCapacityForTest(), 5);  // 1 exact, then 1 + 4
  int live = Tracked::Live();
  {
    CA_ScopedAllocationFailure noMemory(0);
    // The temporary is built and destroyed whatever Add does, so an unchanged live count means
    // that the failed call left no half-added element behind.
    EXPECT_EQ(array.Add(Tracked(6)), -1);
    EXPECT_EQ(array.InsertAt(2, Tracked(6)), 0);
  }
  EXPECT_EQ(Tracked::Live(), live);
  EXPECT_EQ(TrackedValues(array), (std::vector<int>{1, 2, 3, 4, 5}));
}

// A record like the library's text records: numbers, strings and an array.
struct TestRecord {
  int number = 0;
  CCA_String name;
  CCA_WString wide;
  CCA_ArrayTemplate<int> codes;

  static TestRecord Make(int n) {
    TestRecord record;
    record.number = n;
    record.name.Format("name-%d", n);
    record.wide = CCA_WString(std::to_wstring(n));
    // The number of codes varies with n, so neighbouring records differ in length. For n = 7 there
    // is one code, 700; for n = 1000 there are 1000 % 7 + 1 = 7, from 100000 to 100006.
    for (int i = 0; i < n % 7 + 1; ++i) record.codes.Add(n * 100 + i);
    return record;
  }
  // Builds the record for n again and compares all four fields, so a record damaged in just one of
  // them is noticed.
  bool Is(int n) const {
    TestRecord expected = Make(n);
    return number == n && name == expected.name && wide == expected.wide &&
           Values(codes) == Values(expected.codes);
  }
};

void ExpectRecords(const CCA_ObjArrayTemplate<TestRecord>& array, const std::vector<int>& ids) {
  // ASSERT_EQ leaves only this function. The calling test goes on, with the failure recorded.
  ASSERT_EQ(array.GetSize(), int(ids.size()));
  for (size_t i = 0; i < ids.size(); ++i) ASSERT_TRUE(array[int(i)].Is(ids[i])) << "record " << i;
}

TEST(ArrayTemplateTest, RecordsWithStringsAndArraysSurviveGrowthInsertionRemovalAndCopy) {
  CCA_ObjArrayTemplate<TestRecord> records;
  std::vector<int> ids;
  // 300 additions run through many reallocations, so early records are moved again and again.
  for (int n = 1; n <= 300; ++n) {
    ASSERT_EQ(records.Add(TestRecord::Make(n)), n - 1);
    ids.push_back(n);
    // Use the records' own locks, so that growth has to move made locks too.
    CCA_MutexLock lock(records[n - 1].codes);
  }
  ExpectRecords(records, ids);

  ASSERT_EQ(records.InsertAt(0, TestRecord::Make(1000)), 1);
  // The vector of ids mirrors each insertion and removal on the array, so the final comparison
  // covers the order as well as the contents.
  ids.insert(ids.begin(), 1000);
  ASSERT_EQ(records.InsertAt(150, TestRecord::Make(1001)), 1);
  ids.insert(ids.begin() + 150, 1001);
  records.RemoveAt(10);
  ids.erase(ids.begin() + 10);
  records.RemoveAt(records.GetSize() - 1);
  ids.pop_back();
  ExpectRecords(records, ids);

  ASSERT_EQ(records.SetSize(records.GetSize() + 2), 1);
  // New slots hold default-constructed records, not leftovers of records that were removed
  // earlier.
  EXPECT_EQ(records[records.GetSize() - 1].number, 0);
  EXPECT_TRUE(records[records.GetSize() - 1].name.IsEmpty());
  EXPECT_EQ(records[records.GetSize() - 1].codes.GetSize(), 0);
  ASSERT_EQ(records.SetSize(int(ids.size())), 1);

  CCA_ObjArrayTemplate<TestRecord> copy(records);
  ExpectRecords(copy, ids);
  // The changes reach into a nested array and a string, where storage shared with the source would
  // show. Record 0 is the one inserted at the front with 1000.
  copy[0].codes.Add(5);
  copy[0].name = "changed";
  EXPECT_TRUE(records[0].Is(1000)) << "the copy shares nothing with its source";

  CCA_ObjArrayTemplate<TestRecord> assigned;
  // Gives the target a record beforehand, so the assignment has to destroy old contents and not
  // just fill an empty array.
  assigned.Add(TestRecord::Make(7));
  assigned = records;
  ExpectRecords(assigned, ids);

  // The moved locks still work.
  for (int i = 0; i < records.GetSize(); i += 50) {
    CCA_MutexLock lock(records[i].codes);
    ASSERT_EQ(records[i].codes.SetSize(records[i].codes.GetSize() + 1), 1);
  }
}

TEST(ArrayTemplateTest, OwnerHoldingTheLockMayResizeAgain) {
  CCA_ObjArrayTemplate<CCA_String> array;
  // The array serves as its own lock. Resizing takes that lock again on the same thread, so it
  // must be recursive; otherwise the first Add would hang.
  CCA_MutexLock lock(array);
  EXPECT_EQ(array.Add("a"), 0);
  EXPECT_EQ(array.SetSize(3), 1);
  array.RemoveAll();
  EXPECT_EQ(array.GetSize(), 0);
}

TEST(ArrayTemplateTest, OnlyResizingWaitsForTheArrayLock) {
  CCA_ArrayTemplate<int> array = Numbered(8);
  // Declared outside the block on purpose. The future of an std::async task waits for it when
  // destroyed, and inside the block that would happen before the lock is released, while the task
  // waits for that very lock.
  std::future<void> resize;
  {
    CCA_MutexLock lock(array);
    // Element access and removal take no lock.
    auto access = std::async(std::launch::async, [&array] {
      array.SetAt(0, array.GetAt(1) + array[2]);
      array.RemoveAt(7);
    });
    // The result must be ready while this thread still holds the lock, which shows that the other
    // thread did not wait for it. Element 0 becomes 2 + 3 = 5.
    ASSERT_EQ(access.wait_for(std::chrono::seconds(10)), std::future_status::ready);
    EXPECT_EQ(array[0], 5);

    resize = std::async(std::launch::async, [&array] { array.SetSize(100); });
    // After 100 milliseconds the resize must still be waiting. It can finish only once the block
    // ends and the lock is released, and the size of 100 below shows that it then does.
    EXPECT_EQ(resize.wait_for(std::chrono::milliseconds(100)), std::future_status::timeout);
  }
  resize.wait();
  EXPECT_EQ(array.GetSize(), 100);
}

}  // namespace
