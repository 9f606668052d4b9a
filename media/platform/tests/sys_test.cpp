// The platform layer's pools, formatting, conversions and synchronisation.
#include "media/sys.h"

#include <gtest/gtest.h>

#include <atomic>
#include <cstring>
#include <string>
#include <vector>

namespace {

// Pool header words in front of a payload.
int32_t header_size(void* payload) { return static_cast<int32_t*>(payload)[-2]; }
int32_t header_used(void* payload) { return static_cast<int32_t*>(payload)[-1]; }

struct PoolArea {
  alignas(8) uint8_t bytes[1024];
  SysPool pool = SysPoolFormat(bytes, sizeof bytes);
};

TEST(SysPool, ZeroBytesGiveNullAndOneByteTakesAWord) {
  PoolArea a;
  ASSERT_NE(a.pool, nullptr);
  EXPECT_EQ(SysMemAlloc(a.pool, 0), nullptr);
  void* one = SysMemAlloc(a.pool, 1);
  ASSERT_NE(one, nullptr);
  EXPECT_EQ(header_size(one), 4);
  EXPECT_EQ(header_used(one), 1);
  EXPECT_EQ(SysPoolBlockAlloc(nullptr, 16), nullptr);
}

TEST(SysPool, AFreeBlockWithLessThan32BytesToSpareIsHandedOutWhole) {
  PoolArea a;
  void* first = SysMemAlloc(a.pool, 100);
  void* guard = SysMemAlloc(a.pool, 8);
  ASSERT_TRUE(first && guard);
  SysMemFree(a.pool, first);
  // 100 - 64 - 8 = 28 left: under 32, so no split.
  void* again = SysMemAlloc(a.pool, 64);
  EXPECT_EQ(again, first);
  EXPECT_EQ(header_size(again), 100);
  SysMemFree(a.pool, again);
  // 100 - 60 - 8 = 32 left: split.
  void* split = SysMemAlloc(a.pool, 60);
  EXPECT_EQ(header_size(split), 60);
  void* rest = SysMemAlloc(a.pool, 32);
  EXPECT_EQ(rest, static_cast<uint8_t*>(split) + 60 + 8);
}

TEST(SysPool, FreeingTheMiddleOfThreeFreeNeighboursLeavesOneBlock) {
  PoolArea a;
  void* b1 = SysMemAlloc(a.pool, 40);
  void* b2 = SysMemAlloc(a.pool, 40);
  void* b3 = SysMemAlloc(a.pool, 40);
  void* tail = SysMemAlloc(a.pool, 4);
  ASSERT_TRUE(b1 && b2 && b3 && tail);
  SysMemFree(a.pool, b1);
  SysMemFree(a.pool, b3);
  SysMemFree(a.pool, b2);
  EXPECT_EQ(header_used(b1), 0);
  EXPECT_EQ(header_size(b1), 40 * 3 + 8 * 2);
  // The whole span serves one request again; a block not in the pool is ignored.
  int32_t stranger[4];
  SysMemFree(a.pool, stranger);
  EXPECT_EQ(SysMemAlloc(a.pool, 136), b1);
}

TEST(SysText, FormattersStopAtTheDestinationSize) {
  char narrow[8];
  std::memset(narrow, 'x', sizeof narrow);
  EXPECT_EQ(SysSprintf(narrow, 6, "%s-%d", "abc", 12345), -1);
  EXPECT_STREQ(narrow, "abc-1");
  EXPECT_EQ(narrow[6], 'x');
  EXPECT_EQ(SysSprintf(narrow, sizeof narrow, "%d", 42), 2);
  EXPECT_STREQ(narrow, "42");
  // A text exactly as long as the destination has no room for its end.
  std::memset(narrow, 'x', sizeof narrow);
  EXPECT_EQ(SysSprintf(narrow, 5, "%s", "abcde"), -1);
  EXPECT_STREQ(narrow, "abcd");
  EXPECT_EQ(narrow[5], 'x');
  EXPECT_EQ(SysSprintf(narrow, 5, "%s", "abcd"), 4);
  EXPECT_STREQ(narrow, "abcd");

  WCHAR wide[6];
  EXPECT_EQ(SysSwprintf(wide, 6, u"%s %08X", u"T", 0x1234u), -1);
  EXPECT_EQ(std::u16string(wide), u"T 000");
  EXPECT_EQ(SysSwprintf(wide, 6, u"%ld", -42), 3);
  EXPECT_EQ(std::u16string(wide), u"-42");
}

TEST(SysText, VersionTextJoinsNumbersAndDate) {
  WCHAR out[32];
  EXPECT_EQ(SysFormatVersion(1, 0, 0, u"Nov 20 2007", out, 32), kSysOk);
  EXPECT_EQ(std::u16string(out), u"1.0.0.Nov 20 2007");
  EXPECT_EQ(SysFormatVersion(1, 5, 0, u"", out, 32), kSysOk);
  EXPECT_EQ(std::u16string(out), u"1.5.0");
  EXPECT_EQ(SysFormatVersion(1, 5, 0, u"07172006", out, 10), kSysOk);
  EXPECT_EQ(std::u16string(out), u"1.5.0.071");
  EXPECT_EQ(SysFormatVersion(1, 5, 123, u"x", out, 6), kSysBufTooSmall);
  EXPECT_EQ(SysFormatVersion(1, 5, 0, nullptr, out, 32), kSysBadArg);
}

TEST(SysText, ConversionSelectorsPickTheCodePage) {
  WCHAR wide[8] = {u'z', u'z', 0};
  EXPECT_EQ(SysMbToWide(2, "ab", 2, wide, 8), 0);
  EXPECT_EQ(wide[0], u'z');
  char latin[] = "\xE9t\xE9";
  EXPECT_EQ(SysMbToWide(0, latin, 3, wide, 8), 3);
  EXPECT_EQ(wide[0], u'\u00E9');
  char back[8] = {};
  EXPECT_EQ(SysWideToMb(0, wide, 3, back, 8), 3);
  EXPECT_EQ(std::string(back, 3), std::string(latin, 3));
  EXPECT_EQ(SysWideToMb(7, wide, 3, back, 8), 0);
}

TEST(SysText, NarrowBytesWidenWithoutSignExtension) {
  WCHAR wide[8];
  EXPECT_EQ(SysNarrowToWide("a\xE9\xFF", wide, 8), 4);
  EXPECT_EQ(wide[1], u'\u00E9');  // not 0xFFE9
  EXPECT_EQ(wide[2], u'\u00FF');
  EXPECT_EQ(SysNarrowToWide("abcdef", wide, 4), 4);
  EXPECT_EQ(std::u16string(wide), u"abc");
  char narrow[8];
  EXPECT_EQ(SysWideToNarrow(u"x\u01E9", narrow, 8), 3);
  EXPECT_EQ(static_cast<unsigned char>(narrow[1]), 0xE9);
}

TEST(SysSync, NullHandlesAreRefusedWithoutWaiting) {
  EXPECT_EQ(SysMutexLock(nullptr), kSysBadArg);
  EXPECT_EQ(SysMutexUnlock(nullptr), kSysBadArg);
  EXPECT_EQ(SysMutexDestroy(nullptr), kSysOk);
  EXPECT_EQ(SysEventWait(nullptr, 0xFFFFFFFFu), kSysBadArg);
  EXPECT_EQ(SysEventSet(nullptr), kSysBadArg);
  EXPECT_EQ(SysEventClose(nullptr), kSysBadArg);
  EXPECT_EQ(SysThreadResume(nullptr), kSysBadArg);
  EXPECT_EQ(SysThreadCreate(nullptr, nullptr), nullptr);
}

TEST(SysSync, EventsAndAThreadThatStartsOnlyWhenResumed) {
  SysEvent manual = SysEventCreate(TRUE);
  ASSERT_NE(manual, nullptr);
  EXPECT_EQ(SysEventWait(manual, 0), kSysFail);
  EXPECT_EQ(SysEventSet(manual), kSysOk);
  EXPECT_EQ(SysEventWait(manual, 0), kSysOk);
  EXPECT_EQ(SysEventWait(manual, 0), kSysOk);
  EXPECT_EQ(SysEventReset(manual), kSysOk);
  EXPECT_EQ(SysEventWait(manual, 0), kSysFail);

  struct Shared {
    std::atomic<int32_t> ran{0};
    SysEvent done;
  } s{{0}, SysEventCreate(FALSE)};
  SysThread t = SysThreadCreate(
      [](void* p) -> DWORD {
        auto* sh = static_cast<Shared*>(p);
        sh->ran.store(1);
        SysEventSet(sh->done);
        return 0;
      },
      &s);
  ASSERT_NE(t, nullptr);
  EXPECT_EQ(SysEventWait(s.done, 20), kSysFail);
  EXPECT_EQ(s.ran.load(), 0);
  EXPECT_EQ(SysThreadResume(t), kSysOk);
  EXPECT_EQ(SysEventWait(s.done, 5000), kSysOk);
  EXPECT_EQ(s.ran.load(), 1);
  EXPECT_EQ(SysThreadClose(t), kSysOk);
  EXPECT_EQ(SysEventClose(s.done), kSysOk);
  EXPECT_EQ(SysEventClose(manual), kSysOk);

  SysMutex m = SysMutexCreate();
  ASSERT_NE(m, nullptr);
  EXPECT_EQ(SysMutexLock(m), kSysOk);
  EXPECT_EQ(SysMutexUnlock(m), kSysOk);
  EXPECT_EQ(SysMutexDestroy(m), kSysOk);
}

}  // namespace
