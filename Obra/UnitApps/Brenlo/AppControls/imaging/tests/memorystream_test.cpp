// The memory stream of the map screens: capacities by grow step, sizes
// after writes over old data, seeks from each origin kept inside the data,
// detaching and truncating, and a refused allocation leaving it as it was.
#include "imaging/memorystream.h"

#include <gtest/gtest.h>

#include <cstring>
#include <memory>
#include <vector>

namespace {

// Drives the memory stream through writes, seeks, detaching and refused allocations, and after
// each compares size, capacity, position and contents. Each test starts from a fresh stream,
// usually filled from this array. Its values equal their indexes, so a byte read back tells the
// offset it came from.
const uint8_t kTen[10] = {0, 1, 2, 3, 4, 5, 6, 7, 8, 9};

// Capacity is the needed size rounded up to a multiple of the step: 12 and 5 bytes at step 16 need
// 17 and get 32. At step 10 three writes of 3 fit in 10, and the fourth, reaching 12, moves it to
// 20.
TEST(CMemoryStream, CapacityGrowsByTheStep) {
  const struct {
    int32_t step;
    std::vector<int32_t> writes;
    int32_t capacity, size;
  } cases[] = {
      {1, {12}, 12, 12},     {1, {12, 3}, 15, 15},       {16, {12}, 16, 12},
      {16, {12, 5}, 32, 17}, {10, {3, 3, 3, 3}, 20, 12},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(testing::Message() << "step " << c.step);
    CMemoryStream s;
    s.SetGrowStep(c.step);
    std::vector<uint8_t> all;
    for (int32_t n : c.writes) {
      std::vector<uint8_t> b(static_cast<size_t>(n));
      // The values run on from one write to the next, so bytes lost or misplaced while the buffer
      // grows show in the final comparison.
      for (auto& x : b) x = static_cast<uint8_t>(all.size() + (&x - b.data()));
      int32_t written = -1;
      ASSERT_TRUE(s.Write(b.data(), n, &written));
      EXPECT_EQ(written, n);
      all.insert(all.end(), b.begin(), b.end());
    }
    EXPECT_EQ(s.Capacity(), c.capacity);
    EXPECT_EQ(s.GetSize(), c.size);
    EXPECT_EQ(std::vector<uint8_t>(s.Data(), s.Data() + s.GetSize()), all);
  }
}

TEST(CMemoryStream, WritingOverOldDataKeepsTheSize) {
  CMemoryStream s;
  ASSERT_TRUE(s.Write(kTen, 10, nullptr));
  EXPECT_EQ(s.Seek(0, 0), 0);
  const uint8_t two[2] = {0xAA, 0xBB};
  ASSERT_TRUE(s.Write(two, 2, nullptr));
  EXPECT_EQ(s.GetSize(), 10);
  EXPECT_EQ(s.Data()[1], 0xBB);
  EXPECT_EQ(s.Data()[2], 2);
  ASSERT_TRUE(s.PutByte(0xCC));
  EXPECT_EQ(s.Offset(), 3);
  uint8_t b = 0;
  ASSERT_TRUE(s.GetByte(&b));
  // Reading and writing share one position: after the byte put at 2, the next read returns the old
  // byte 3.
  EXPECT_EQ(b, 3);
}

// Origin 0 counts from the start, 1 from the position, and 2 backwards from the end: offset 2
// there gives 8, and -3 would give 13 and stops at 10. An unknown origin such as 7 leaves the
// position alone.
TEST(CMemoryStream, SeeksFromEachOriginStayInsideTheData) {
  const struct {
    int32_t from, offset, origin, want;
  } cases[] = {
      {5, 2, 2, 8},
      {5, 3, 0, 3},
      {5, 2, 1, 7},
      {5, 0, 2, 10},
      {5, 4, 7, 5},
      // Past either end the position stops there.
      {5, 11, 0, 10},
      {5, -1, 0, 0},
      {5, 9, 1, 10},
      {5, -8, 1, 0},
      {5, 12, 2, 0},
      {5, -3, 2, 10},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(testing::Message() << c.offset << " from origin " << c.origin);
    CMemoryStream s;
    s.Write(kTen, 10, nullptr);
    s.Seek(c.from, 0);
    EXPECT_EQ(s.Seek(c.offset, c.origin), c.want);
    EXPECT_EQ(s.Offset(), c.want);
    // A read or write there stays inside the buffer (ASan watches).
    uint8_t out[4];
    int32_t read = -1;
    ASSERT_TRUE(s.Read(out, 4, &read));
    // A read near the end succeeds with fewer bytes: 2 of 4 at position 8, none at 10. The
    // single-byte read below fails there instead.
    EXPECT_EQ(read, std::min(4, 10 - c.want));
  }
  CMemoryStream s;
  s.Write(kTen, 10, nullptr);
  s.Seek(10, 0);
  EXPECT_TRUE(s.AtEnd());
  uint8_t b;
  EXPECT_FALSE(s.GetByte(&b));
}

TEST(CMemoryStream, DetachAllocateAndTruncate) {
  CMemoryStream s;
  s.Write(kTen, 10, nullptr);
  // Detach passes ownership to the caller, who releases the buffer with delete[]; the stream
  // starts over empty.
  std::unique_ptr<uint8_t[]> taken(s.Detach());
  ASSERT_NE(taken, nullptr);
  EXPECT_EQ(taken[9], 9);
  EXPECT_EQ(s.GetSize(), 0);
  EXPECT_EQ(s.Capacity(), 0);
  EXPECT_EQ(s.Data(), nullptr);
  int32_t read = -1;
  uint8_t out[2];
  EXPECT_TRUE(s.Read(out, 2, &read));
  EXPECT_EQ(read, 0);

  uint8_t* p = s.Allocate(32);
  ASSERT_NE(p, nullptr);
  EXPECT_EQ(s.Capacity(), 32);
  EXPECT_EQ(s.GetSize(), 0);
  s.Write(kTen, 10, nullptr);
  EXPECT_EQ(s.Data(), p) << "room was there";
  // Truncate answers the size before the call, and a larger size does not extend the data.
  EXPECT_EQ(s.Truncate(4), 10);
  EXPECT_EQ(s.GetSize(), 4);
  EXPECT_EQ(s.Offset(), 4) << "the position comes back inside the data";
  EXPECT_EQ(s.Truncate(8), 4);
  EXPECT_EQ(s.GetSize(), 4);
}

TEST(CMemoryStream, ARefusedAllocationLeavesTheStreamAsItWas) {
  CMemoryStream s;
  s.Write(kTen, 10, nullptr);
  const uint8_t* before = s.Data();
  s.Seek(6, 0);
  // Far more than any allocation the stream takes.
  const int32_t huge = 0x7FFFFFF0;
  // One byte is enough, because the write has to be refused before anything is copied from it.
  static const uint8_t big[1] = {0};
  int32_t written = -1;
  EXPECT_FALSE(s.Write(big, huge, &written));
  EXPECT_EQ(written, 0);
  EXPECT_FALSE(s.Reserve(huge));
  // Allocate must not drop the old buffer before it has the new one, or the checks below would
  // find the data gone.
  EXPECT_EQ(s.Allocate(huge), nullptr);
  EXPECT_EQ(s.Data(), before);
  EXPECT_EQ(s.GetSize(), 10);
  EXPECT_EQ(s.Capacity(), 10);
  EXPECT_EQ(s.Offset(), 6);
  EXPECT_EQ(s.Data()[9], 9);
}

}  // namespace
