// Buffer stream bounds and seeking; the three lock classes.
#include <gtest/gtest.h>

#include <thread>
#include <vector>

#include "ovnstream.h"
#include "ovnsync.h"
#include "ovnvariantalloc.h"

namespace {

TEST(StreamOnBuffer, ReadAndWriteStopAtTheEnd) {
  std::vector<uint8_t> block(100);
  for (int i = 0; i < 100; ++i) block[i] = static_cast<uint8_t>(i);
  ovnCStreamOnBuffer s(block.data(), 100);
  // Position 95 of 100 leaves five bytes, so the ten-byte read succeeds with a count of 5. The
  // next read, at the end, also returns 0 with a count of 0: a reader has to watch the count, not
  // the status, to notice the end.
  s.Seek(ovnSeekBegin, 95, nullptr);
  uint8_t got[10] = {};
  uint32_t n = 99;
  EXPECT_EQ(s.Read(got, 10, &n), 0);
  EXPECT_EQ(n, 5u);
  EXPECT_EQ(got[0], 95);
  EXPECT_EQ(s.GetPosition(), 100u);
  EXPECT_EQ(s.Read(got, 10, &n), 0);
  EXPECT_EQ(n, 0u);

  // Three bytes before the end is position 97, so 1, 2 and 3 land in 97 to 99 and the other five
  // are dropped without an error status.
  s.Seek(ovnSeekEnd, -3, nullptr);
  const uint8_t src[8] = {1, 2, 3, 4, 5, 6, 7, 8};
  EXPECT_EQ(s.Write(src, 8, &n), 0);
  EXPECT_EQ(n, 3u);
  EXPECT_EQ(block[99], 3);
  EXPECT_EQ(s.Write(src, 8, nullptr), 0);  // null count pointer is fine
}

TEST(StreamOnBuffer, SeekClampsAndDoesNotWritePosition) {
  std::vector<uint8_t> block(100);
  ovnCStreamOnBuffer s(block.data(), 100);
  struct Row {
    const char* legend;
    int32_t origin;
    int32_t offset;
    uint32_t want;
  };
  // The rows share one stream and depend on their order: the unknown origin expects 100 only
  // because the row before it left the position there.
  const Row rows[] = {
      {"from end -10", 2, -10, 90},
      {"current -500 clamps to 0", 1, -500, 0},
      {"begin 1000 clamps to size", 0, 1000, 100},
      {"unknown origin leaves it", 7, 5, 100},
      {"begin negative clamps to 0", 0, -1, 0},
  };
  for (const Row& r : rows) {
    SCOPED_TRACE(r.legend);
    // No row can produce -12345 as a position, so finding it intact shows that Seek stored nothing
    // through the pointer.
    int32_t out = -12345;
    EXPECT_EQ(s.Seek(static_cast<ovnSeekOrigin>(r.origin), r.offset, &out), 0);
    EXPECT_EQ(s.GetPosition(), r.want);
    EXPECT_EQ(out, -12345);
  }
  EXPECT_EQ(s.SetSize(10), -65537);
  EXPECT_EQ(s.GetSize(), 100u);
}

TEST(StreamOnBuffer, SetBufferRewindsAndCopiesShareTheBlock) {
  uint8_t a[8] = {}, b[4] = {9, 9, 9, 9};
  ovnCStreamOnBuffer s(a, 8);
  s.Seek(ovnSeekBegin, 5, nullptr);
  // The copy takes over position 5 along with the block, which is why its single byte turns up in
  // a[5].
  ovnCStreamOnBuffer copy(s);
  const uint8_t one = 1;
  copy.Write(&one, 1, nullptr);
  EXPECT_EQ(a[5], 1);
  s.SetBuffer(b, 4);
  EXPECT_EQ(s.GetPosition(), 0u);
  EXPECT_EQ(s.GetSize(), 4u);
}

TEST(Locks, CritSecRefusesUntilInitialisedAndIsReentrant) {
  ovnCCritSec cs(false);
  EXPECT_FALSE(cs.Lock(-1));
  EXPECT_FALSE(cs.Unlock());
  EXPECT_TRUE(cs.Initialize());
  EXPECT_FALSE(cs.Initialize());
  EXPECT_TRUE(cs.Lock(-1));
  EXPECT_TRUE(cs.Lock(-1));
  EXPECT_TRUE(cs.Unlock());
  EXPECT_TRUE(cs.Unlock());
  EXPECT_TRUE(cs.Delete());
  EXPECT_FALSE(cs.Delete());
}

TEST(Locks, SpinLockOnlyHolderFrees) {
  ovnCSpinLock lock;
  ASSERT_TRUE(lock.Lock(-1));
  const uint32_t me = ovnCurrentThreadId();
  EXPECT_EQ(lock.GetOwner(), me);
  // Unlock returns true on the foreign thread although it frees nothing; only GetOwner reveals
  // that the lock is still held.
  std::thread other([&] { EXPECT_TRUE(lock.Unlock()); });
  other.join();
  EXPECT_EQ(lock.GetOwner(), me);
  EXPECT_TRUE(lock.Unlock());
  EXPECT_EQ(lock.GetOwner(), 0u);
}

}  // namespace

namespace {

// The counter is a plain int, so 4 threads times 2000 steps reach 8000 only if no increment is
// lost. The threads capture the locals by reference and must be joined before the function
// returns.
void CountUnder(ovnCSyncObject& lock) {
  int32_t counter = 0;
  std::vector<std::thread> threads;
  for (int t = 0; t < 4; ++t) {
    threads.emplace_back([&] {
      for (int i = 0; i < 2000; ++i) {
        ovnCSyncHolder hold(lock, true);
        ++counter;
      }
    });
  }
  for (auto& t : threads) t.join();
  EXPECT_EQ(counter, 8000);
}

TEST(Locks, BothLocksExcludeOtherThreads) {
  ovnCSpinLock spin;
  CountUnder(spin);
  ovnCCritSec section(true);
  CountUnder(section);
}

TEST(Locks, HolderReleasesOnce) {
  ovnCSpinLock lock;
  {
    ovnCSyncHolder hold(lock, true);
    EXPECT_TRUE(hold.IsHeld());
    EXPECT_FALSE(hold.Lock(-1));  // already held
    EXPECT_TRUE(hold.Unlock());
    EXPECT_TRUE(hold.Unlock());
    EXPECT_EQ(lock.GetOwner(), 0u);
    // The same thread takes the lock directly here, so an extra unlock from the holder's
    // destructor would really free it and the owner check after the block would fail.
    EXPECT_TRUE(lock.Lock(-1));  // someone else's hold must survive the holder
  }
  EXPECT_NE(lock.GetOwner(), 0u);
  lock.Unlock();
  ovnCCritSec dead(false);
  ovnCSyncHolder refused(dead, true);
  EXPECT_FALSE(refused.IsHeld());
}

TEST(VariantAlloc, SizesAndNarrowWideCopies) {
  void* p = ovnCVariantAlloc::alloc_unit(3, 16);
  ASSERT_NE(p, nullptr);
  memset(p, 0xAB, 48);  // all 48 bytes usable (ASan checks the bound)
  ovnCVariantAlloc::deallocate(p);
  // 0x40000000 times 4 is 2 to the power 32, which wraps to 0 in 32 bits; the product has to be
  // refused, not allocated as a tiny block.
  EXPECT_EQ(ovnCVariantAlloc::alloc_unit(0x40000000, 4), nullptr);  // overflow
  EXPECT_EQ(ovnCVariantAlloc::allocate(0), nullptr);

  char16_t* w = CVariantConv::to_unicode("K\xF6ln");
  ASSERT_NE(w, nullptr);
  EXPECT_EQ(std::u16string(w), u"K\u00F6ln");
  char* a = CVariantConv::to_ansi(w);
  EXPECT_STREQ(a, "K\xF6ln");
  // Both conversion results belong to the caller and go back through the allocator's own
  // deallocate.
  ovnCVariantAlloc::deallocate(w);
  ovnCVariantAlloc::deallocate(a);
  EXPECT_EQ(CVariantConv::to_unicode(nullptr), nullptr);
}

TEST(ConvertHelper, CopiesLiveUntilTheHelperGoes) {
  ovnCConvertHelper conv;
  const char* narrow = "abc";
  // Text already in the wanted width comes back as the same pointer, so it lives only as long as
  // the caller's string.
  EXPECT_EQ(conv.ToAnsi(narrow), narrow);
  EXPECT_EQ(conv.ToAnsi(static_cast<const char16_t*>(nullptr)), nullptr);
  char16_t* one = conv.ToUnicode("one");
  char16_t* two = conv.ToUnicode("two");
  ASSERT_NE(one, two);
  EXPECT_EQ(std::u16string(one), u"one");
  EXPECT_EQ(std::u16string(two), u"two");
  EXPECT_STREQ(conv.ToAnsi(u"x\u00E9"), "x\xE9");
  const char16_t* wide = u"w";
  EXPECT_EQ(conv.ToUnicode(wide), wide);
}

}  // namespace
