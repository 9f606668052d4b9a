// Engine OS services: mutex table, engine lock table, readers-writer lock,
// log writer, clock and the database engine's memory services.
#include <gtest/gtest.h>

#include <atomic>
#include <cstring>
#include <thread>

#include "kx/enginelock.h"
#include "kx/heap.h"
#include "kx/ossvc.h"
#include "kx/platformsvc.h"
#include "kxtest/mapfiles.h"

namespace {

TEST(kxCMutexTable, HundredSlotsLowestFreeFirst) {
  // The table is static and gets its mutexes through this service, so it is set before the first
  // Create.
  kxCMutexTable::SetService(kxCPlatformServices::Sync());
  int32_t got[100];
  for (int32_t i = 0; i < 100; ++i) got[i] = kxCMutexTable::Create();
  EXPECT_EQ(got[0], 0);
  EXPECT_EQ(got[99], 99);
  // All 100 slots are taken, so the next request fails with -1. Once slot 37 is given back, it is
  // the lowest free one.
  EXPECT_EQ(kxCMutexTable::Create(), -1);
  kxCMutexTable::Destroy(37);
  EXPECT_EQ(kxCMutexTable::Create(), 37);
  // Numbers outside 0 to 99 are ignored, so locking with the -1 of a failed Create does nothing.
  kxCMutexTable::Lock(100);
  kxCMutexTable::Lock(-1);
  kxCMutexTable::Lock(5);
  kxCMutexTable::Lock(5);  // re-entrant
  kxCMutexTable::Unlock(5);
  kxCMutexTable::Unlock(5);
  // The table is shared by the whole process; left full, it would have no slot for the tests that
  // follow.
  kxCMutexTable::Clear();
}

TEST(EngineLockTable, BuiltOverTheMutexTableAndFreedAgain) {
  // Another test may have left a standalone lock table behind, and this one must build its own
  // over the mutex table.
  kxEngineLockTableFreeStandalone();
  kxCMutexTable::SetService(kxCPlatformServices::Sync());
  ASSERT_TRUE(EngineLockTableInit());
  EXPECT_TRUE(kxEngineLockTableInitialised());
  // Locks 0 to 6 share one recursive mutex: 6 inside 4 must not block.
  EngineLock(4);
  EngineLock(6);
  EngineUnlock(6);
  EngineUnlock(4);
  std::atomic<int> inside{0};
  EngineLock(14);
  std::thread t([&] {
    EngineLock(14);
    inside = 1;
    EngineUnlock(14);
  });
  // The pause merely gives the thread a chance to run. The check holds whether or not it has
  // started, because lock 14 is held here until the unlock below.
  Sleep(0);
  EXPECT_EQ(inside.load(), 0);
  EngineUnlock(14);
  // The join must come after the unlock, or both threads would wait for each other.
  t.join();
  EXPECT_EQ(inside.load(), 1);
  EngineLockTableFree();
  EXPECT_FALSE(kxEngineLockTableInitialised());
  EngineLock(6);  // does nothing now
  EngineUnlock(6);
  kxCMutexTable::Clear();
}

TEST(kxCRWLock, SharedHoldsAreCountedPerThreadAndReleaseTheWriter) {
  kxCRWLock l;
  l.LockShared();
  l.LockShared();
  EXPECT_EQ(l.TotalShared(), 2);
  std::atomic<bool> wrote{false};
  std::thread writer([&] {
    l.LockExclusive();
    wrote = true;
    l.UnlockExclusive();
  });
  l.UnlockShared();
  EXPECT_EQ(l.TotalShared(), 1);
  // The second release matches the second LockShared and lets the writer in. With a hold left
  // over, the join would not return.
  l.UnlockShared();
  writer.join();
  EXPECT_TRUE(wrote.load());
  EXPECT_EQ(l.TotalShared(), 0);
  // The writer may take shared holds itself.
  l.LockExclusive();
  l.LockShared();
  l.UnlockShared();
  l.UnlockExclusive();
}

TEST(kxCThreadOwner, TracksTheCallingThread) {
  kxCThreadOwner o;
  EXPECT_FALSE(o.IsOwned());
  o.SetMine();
  EXPECT_TRUE(o.IsMine());
  // Starts as true, so a false afterwards must have been written by the other thread, which is
  // joined before the value is read.
  bool other = true;
  std::thread([&] { other = o.IsMine(); }).join();
  EXPECT_FALSE(other);
  o.Clear();
  EXPECT_FALSE(o.IsOwned());
}

TEST(kxCLogService, AppendsTextsWithoutLineEnds) {
  kxtest::DeviceRoot root;
  EXPECT_EQ(kxCLogService::Write("first %s "), 0);  // no memory card folder yet
  // Writing any file creates the \SDMMC folder, which is what the log writer was waiting for.
  root.Write("\\SDMMC\\keep", std::string());
  EXPECT_EQ(kxCLogService::Write("first %s "), 1);
  EXPECT_EQ(kxCLogService::Write("second"), 1);
  // The text from the failed first call is not caught up later, and "%s" arrives unchanged, so
  // texts are not treated as format strings.
  EXPECT_EQ(root.Read("\\SDMMC\\SarvikLog.txt"), "first %s second");
}

TEST(kxCClockService, SecondsFromTicks) {
  // A tick is a millisecond: (3500 - 1000) / 1000 = 2.5.
  EXPECT_DOUBLE_EQ(kxCClockService::GetElapsedSeconds(1000, 3500), 2.5);
  EXPECT_DOUBLE_EQ(kxCClockService::TicksToSeconds(250), 0.25);
}

TEST(DbMemAlloc, ModesCopyTextsAndBlocks) {
  // Mode 3 takes the length from the text, so the size may be 0. Mode 4 copies as many bytes as
  // the size says, mode 2 returns zeroed memory, and the unknown mode 9 gives null.
  char* t = static_cast<char*>(DbMemAlloc(0, 3, "abc"));
  ASSERT_NE(t, nullptr);
  EXPECT_STREQ(t, "abc");
  DbMemFree(t);
  const uint8_t src[4] = {1, 2, 3, 4};
  auto* c = static_cast<uint8_t*>(DbMemAlloc(4, 4, src));
  ASSERT_NE(c, nullptr);
  EXPECT_EQ(std::memcmp(c, src, 4), 0);
  DbMemFree(c);
  auto* z = static_cast<uint8_t*>(DbMemAlloc(8, 2));
  ASSERT_NE(z, nullptr);
  EXPECT_EQ(z[7], 0);
  DbMemFree(z);
  EXPECT_EQ(DbMemAlloc(8, 9), nullptr);
  kxCMutexTable::SetService(kxCPlatformServices::Sync());
  DbStartup();
  int32_t m = DbTaskMutex();
  EXPECT_GE(m, 0);
  // Startups are counted: after two of them the first shutdown keeps the same mutex, and the
  // second one drops it, leaving -1.
  DbStartup();
  DbShutdown();
  EXPECT_EQ(DbTaskMutex(), m);
  DbShutdown();
  EXPECT_EQ(DbTaskMutex(), -1);
}

}  // namespace
