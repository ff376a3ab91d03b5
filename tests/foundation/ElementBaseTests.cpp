/*
 * Checks two small base classes, a wrapper holding one element pointer and a holder of a numeric
 * ID, alone and then joined in one derived class. Compile-time checks require that neither has
 * virtual functions and that both derive from CCA_Object. The tests then copy, move and delete
 * objects whose element pointers are made-up addresses, so code that read or freed an element
 * would touch invalid memory.
 */
#include <cstdint>
#include <type_traits>
#include <utility>

#include <gtest/gtest.h>

#include "base/core/CA_TestHooks.h"
#include "ofdkit/foundation/COFD_Base.h"
#include "ofdkit/foundation/COFD_DOMElement.h"

namespace {

static_assert(!std::is_polymorphic<COFD_DOMElement>::value, "no virtual functions");
static_assert(!std::is_polymorphic<COFD_Base>::value, "no virtual functions");
static_assert(std::is_base_of<CCA_Object, COFD_DOMElement>::value, "made with the object allocator");
static_assert(std::is_base_of<CCA_Object, COFD_Base>::value, "made with the object allocator");

// Shaped like the library's pages: an element wrapper with an ID.
class PageLike : public COFD_DOMElement, public COFD_Base {
public:
  explicit PageLike(ICA_XMLNode* element) : COFD_DOMElement(element) {}
};

// Elements are only compared by address here, never touched.
ICA_XMLNode* FakeElement(int n) { return reinterpret_cast<ICA_XMLNode*>(uintptr_t(0x10000 + n * 64)); }

TEST(ElementBaseTest, WrapperSharesItsElement) {
  COFD_DOMElement none(nullptr);
  EXPECT_EQ(none.GetXMLNode(), nullptr);
  EXPECT_EQ(static_cast<ICA_XMLNode*>(none), nullptr);

  COFD_DOMElement a(FakeElement(1));
  COFD_DOMElement b(FakeElement(2));
  ICA_XMLNode* converted = a;
  EXPECT_EQ(converted, FakeElement(1));
  b = a;
  EXPECT_EQ(b.GetXMLNode(), FakeElement(1));
  EXPECT_EQ(a.GetXMLNode(), FakeElement(1));
  COFD_DOMElement c(FakeElement(3));
  // Only the target is checked after the move; what b holds afterwards is left open.
  c = std::move(b);
  EXPECT_EQ(c.GetXMLNode(), FakeElement(1));
  a = none;
  EXPECT_EQ(a.GetXMLNode(), nullptr);
}

TEST(ElementBaseTest, IdStartsAtZeroAndIsCopied) {
  COFD_Base object;
  EXPECT_EQ(object.GetID(), 0u);
  object.SetID(7);
  EXPECT_EQ(object.GetID(), 7u);
  COFD_Base other;
  other = object;
  EXPECT_EQ(other.GetID(), 7u);
  COFD_Base moved;
  // The largest 32-bit unsigned value, which a narrower ID field could not give back.
  object.SetID(4294967295u);
  moved = std::move(object);
  EXPECT_EQ(moved.GetID(), 4294967295u);
}

TEST(ElementBaseTest, ObjectsWithBothBasesComeFromTheObjectAllocator) {
  PageLike* page = new PageLike(FakeElement(5));
  ASSERT_NE(page, nullptr);
  page->SetID(12);
  EXPECT_EQ(page->GetXMLNode(), FakeElement(5));
  EXPECT_EQ(page->GetID(), 12u);
  delete page;  // leaves the element alone: nothing to free there

  // The guard starts after the first object is done with. While it lives, new has to return null
  // instead of throwing.
  CA_ScopedAllocationFailure noMemory(0);
  EXPECT_EQ(new PageLike(FakeElement(6)), nullptr);
}

}  // namespace
