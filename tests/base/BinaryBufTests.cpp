/*
 * Exercises a growable byte buffer through appending, resizing, copying, moving, handing its block
 * over and running out of memory. Content checks turn the buffer into a std::string, while storage
 * checks compare GetBuffer() pointers to tell whether a call kept, passed on or dropped the block.
 * Several tests feed the buffer its own bytes, where growing or shifting could destroy the source
 * before it is read. The last test makes allocations fail inside a scope and compares the content
 * after that scope has ended.
 */
#include <gtest/gtest.h>

#include <cstring>
#include <string>

#include "base/core/CA_TestHooks.h"
#include "ofdkit/base/CA_Memory.h"
#include "ofdkit/base/CCA_BinaryBuf.h"

namespace {

std::string Bytes(const CCA_BinaryBuf& buf) {
  // The explicit length keeps zero bytes, which would otherwise end the string early.
  return std::string(reinterpret_cast<const char*>(buf.GetBuffer()), buf.GetSize());
}

TEST(BinaryBufTest, AppendsBlocksBytesAndStrings) {
  CCA_BinaryBuf buf;
  EXPECT_TRUE(buf.IsEmpty());
  EXPECT_TRUE(buf.AppendBlock("PK", 2));
  EXPECT_TRUE(buf.AppendByte(3));
  EXPECT_TRUE(buf.AppendString(CCA_String("\x04tail")));
  // A null block is accepted only with length 0; the refused call with length 4 must add nothing,
  // as the comparison below confirms.
  EXPECT_TRUE(buf.AppendBlock(nullptr, 0));
  EXPECT_FALSE(buf.AppendBlock(nullptr, 4));
  EXPECT_EQ(Bytes(buf), std::string("PK\x03\x04tail"));
  EXPECT_EQ(buf.ToString(), CCA_String("PK\x03\x04tail"));

  std::string expected = Bytes(buf);
  for (int i = 0; i < 10000; ++i) {
    // The cast wraps 255 to 0, so all byte values, zero included, pass through the append.
    ASSERT_TRUE(buf.AppendByte((uint8_t)i));
    expected.push_back((char)(uint8_t)i);
  }
  EXPECT_EQ(Bytes(buf), expected);
}

TEST(BinaryBufTest, AppendingItsOwnBytesSurvivesGrowth) {
  CCA_BinaryBuf buf;
  ASSERT_TRUE(buf.CopyData("abcd", 4));
  // The source is the buffer itself, so growth may move the block being read. Each pass doubles
  // the size: 4, 8, 16 and so on up to 256, which is 4 << 6.
  for (int i = 0; i < 6; ++i) ASSERT_TRUE(buf.AppendBlock(buf.GetBuffer(), buf.GetSize()));
  EXPECT_EQ(buf.GetSize(), 4u << 6);
  std::string expected;
  for (int i = 0; i < 64; ++i) expected += "abcd";
  EXPECT_EQ(Bytes(buf), expected);
  // Here the source starts inside the block: offsets 1 and 2 hold "bc".
  ASSERT_TRUE(buf.AppendBlock(buf.GetBuffer() + 1, 2));
  EXPECT_EQ(Bytes(buf), expected + "bc");
}

TEST(BinaryBufTest, SetSizeZeroFillsAndShrinkKeepsStorage) {
  CCA_BinaryBuf buf;
  ASSERT_TRUE(buf.CopyData("xyz", 3));
  ASSERT_TRUE(buf.SetSize(6));
  EXPECT_EQ(Bytes(buf), std::string("xyz\0\0\0", 6));
  const uint8_t* storage = buf.GetBuffer();
  ASSERT_TRUE(buf.SetSize(1));
  EXPECT_EQ(buf.GetBuffer(), storage);
  ASSERT_TRUE(buf.SetSize(4));
  // Bytes beyond the old size are zero again, not the stale ones.
  EXPECT_EQ(Bytes(buf), std::string("x\0\0\0", 4));
  buf.Clear();
  EXPECT_TRUE(buf.IsEmpty());
  EXPECT_EQ(buf.GetBuffer(), storage);
  buf.DeleteBuffer();
  EXPECT_EQ(buf.GetBuffer(), nullptr);
}

TEST(BinaryBufTest, CopyDataReplacesContentIncludingOverlap) {
  CCA_BinaryBuf buf;
  ASSERT_TRUE(buf.CopyData("0123456789", 10));
  // Source bytes 4 to 9 and destination bytes 0 to 5 overlap at 4 and 5.
  ASSERT_TRUE(buf.CopyData(buf.GetBuffer() + 4, 6));
  EXPECT_EQ(Bytes(buf), "456789");
  ASSERT_TRUE(buf.CopyData(nullptr, 0));
  EXPECT_TRUE(buf.IsEmpty());
  EXPECT_FALSE(buf.CopyData(nullptr, 3));
}

TEST(BinaryBufTest, CopiesAreIndependentAndMovesTransfer) {
  CCA_BinaryBuf original;
  ASSERT_TRUE(original.CopyData("data", 4));
  CCA_BinaryBuf copy(original);
  copy.GetBuffer()[0] = 'D';
  EXPECT_EQ(Bytes(original), "data");
  EXPECT_EQ(Bytes(copy), "Data");

  CCA_BinaryBuf assigned;
  assigned = original;
  // The reference makes the next line a self-assignment, which must not release the block before
  // copying from it.
  CCA_BinaryBuf& alias = assigned;
  assigned = alias;
  EXPECT_EQ(Bytes(assigned), "data");
  EXPECT_NE(assigned.GetBuffer(), original.GetBuffer());

  const uint8_t* storage = original.GetBuffer();
  CCA_BinaryBuf moved(std::move(original));
  EXPECT_EQ(moved.GetBuffer(), storage);
  EXPECT_TRUE(original.IsEmpty());
  EXPECT_EQ(original.GetBuffer(), nullptr);
  CCA_BinaryBuf target;
  ASSERT_TRUE(target.CopyData("old", 3));
  target = std::move(moved);
  EXPECT_EQ(Bytes(target), "data");
}

TEST(BinaryBufTest, DetachAndAttachHandOverTheBlock) {
  CCA_BinaryBuf buf;
  ASSERT_TRUE(buf.CopyData("owned", 5));
  // Detach passes ownership of the block out and Attach below takes it in, so the test itself
  // frees nothing.
  uint8_t* block = buf.Detach();
  EXPECT_TRUE(buf.IsEmpty());
  EXPECT_EQ(buf.GetBuffer(), nullptr);
  ASSERT_NE(block, nullptr);
  EXPECT_EQ(std::memcmp(block, "owned", 5), 0);

  CCA_BinaryBuf other;
  ASSERT_TRUE(other.CopyData("replaced", 8));
  other.Attach(block, 5);
  EXPECT_EQ(other.GetBuffer(), block);
  EXPECT_EQ(Bytes(other), "owned");
  // The attached block grows like one of its own.
  ASSERT_TRUE(other.AppendBlock("!", 1));
  EXPECT_EQ(Bytes(other), "owned!");
}

TEST(BinaryBufTest, OutOfMemoryLeavesTheBufferUnchanged) {
  CCA_BinaryBuf buf;
  ASSERT_TRUE(buf.CopyData("keep", 4));
  CCA_BinaryBuf big;
  ASSERT_TRUE(big.SetSize(1000));
  {
    CA_ScopedAllocationFailure fail(0);
    EXPECT_FALSE(buf.AppendBlock(big.GetBuffer(), 1000));
    EXPECT_FALSE(buf.SetSize(5000));
    EXPECT_FALSE(buf.Reserve(5000));
    EXPECT_FALSE(buf.CopyData(big.GetBuffer(), 1000));
    CCA_BinaryBuf target;
    ASSERT_TRUE(target.CopyData("", 0));
    // Assignment has no result to test here, so a failed copy shows as an empty target.
    target = big;
    EXPECT_TRUE(target.IsEmpty());
  }
  EXPECT_EQ(Bytes(buf), "keep");
  EXPECT_TRUE(buf.Reserve(5000));
  const uint8_t* storage = buf.GetBuffer();
  // 4 + 1000 bytes fit in the reserved 5000, so the block must stay where it is.
  ASSERT_TRUE(buf.AppendBlock(big.GetBuffer(), 1000));
  EXPECT_EQ(buf.GetBuffer(), storage);
  EXPECT_EQ(buf.GetSize(), 1004u);
}

}  // namespace
