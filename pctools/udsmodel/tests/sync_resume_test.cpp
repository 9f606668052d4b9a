// Pairing that both stores keep: a round trip with the stores' roles
// swapped copies nothing back, and an import killed at a random point
// (SIGKILL of a child that syncs) leaves stores that the next import
// completes with every waypoint once.
#include <gtest/gtest.h>
#include <signal.h>
#include <sys/wait.h>
#include <unistd.h>

#include <ce/files.h>
#include <ce/utf.h>

#include <algorithm>
#include <chrono>
#include <filesystem>
#include <map>
#include <random>
#include <string>
#include <thread>

#include <uds/test/userlayout.h>

#include "udsmodel/udssync.h"

namespace {

namespace fs = std::filesystem;
using Clock = std::chrono::steady_clock;

constexpr uint32_t kImportFlags = ovnCUdsSynchCtxt::kSynchWayPoints |
                                  ovnCUdsSynchCtxt::kSynchRoutes | ovnCUdsSynchCtxt::kSynchTracks |
                                  ovnCUdsSynchCtxt::kSynchGeoCaches;

std::string Narrow(const ovnstring_t& s) { return s.c_str() ? ce::to_utf8(s.c_str()) : ""; }

class SyncResume : public ::testing::Test {
 protected:
  void SetUp() override {
    const auto* info = ::testing::UnitTest::GetInstance()->current_test_info();
    root_ = fs::temp_directory_path() /
            (std::string("udsresume_") + info->name() + "_" + std::to_string(::getpid()));
    fs::remove_all(root_);
    saved_ = ce::device_root();
    ce::set_device_root(root_.string());
  }
  void TearDown() override {
    ce::set_device_root(saved_);
    std::error_code ec;
    fs::remove_all(root_, ec);
  }
  // Fresh folders \A and \B (the latter "the device") with `count`
  // waypoints in B.
  void Fresh(int count) {
    std::error_code ec;
    fs::remove_all(root_ / "A", ec);
    fs::remove_all(root_ / "B", ec);
    ASSERT_TRUE(lw::WriteUserLayout(root_ / "A", "uds.bin"));
    ASSERT_TRUE(lw::WriteUserLayout(root_ / "B", "uds.bin"));
    ovnCUdsStore b;
    Open(b, u"\\B");
    for (int i = 0; i < count; ++i) {
      const std::u16string name = ce::from_utf8("WP" + std::to_string(1000 + i));
      auto point = b.CreateOrThrow<ovnCUdsGeoPoint>();
      point.SetPositionOrThrow(50 + i * 0.01, 8 + i * 0.01);
      auto wp = b.CreateOrThrow<ovnCUdsWayPoint>();
      ASSERT_TRUE(wp.Name().Set(name.c_str()));
      wp.Position().SetOrThrow(point);
      wp.WriteOrThrow();
    }
    b.FlushOrThrow();
    b.Close();
  }
  static void Open(ovnCUdsStore& store, const char16_t* folder) {
    store.OpenLocal(folder, u"user1.uds", u"uds.bin", 0, 0, u"", false, u"", u"");
  }
  // Copies `from` into `into` (mode 2: B is the source); the count copied.
  static int32_t Import(const char16_t* into, const char16_t* from) {
    ovnCUdsStore local, partner;
    Open(local, into);
    Open(partner, from);
    ovnCUdsSynchCtxt ctx;
    if (!ctx.Attach(&local, &partner)) return -1;
    const bool ok = ctx.Run(2, kImportFlags);
    const int32_t copied = ctx.GetProcessedCount();
    ctx.Finish(ok);
    local.Close();
    partner.Close();
    return ok ? copied : -1;
  }
  // Each waypoint name and how often the store holds it.
  static std::map<std::string, int> Names(const char16_t* folder) {
    std::map<std::string, int> out;
    ovnCUdsStore store;
    Open(store, folder);
    auto all = store.GetWayPoints();
    while (all.MoveNextOrThrow()) ++out[Narrow(all.GetCurrentOrThrow().Name().Get())];
    store.Close();
    return out;
  }

  fs::path root_;
  std::string saved_;
};

// Found on the first try of a device -> PC -> device trip: the second
// import, with the stores' roles swapped, brought the device's own waypoint
// back as a second copy.
TEST_F(SyncResume, ARoundTripWithTheRolesSwappedCopiesNothingBack) {
  Fresh(3);
  ASSERT_EQ(3, Import(u"\\A", u"\\B"));  // device -> PC
  // PC -> device: the device's store imports the PC's.
  EXPECT_EQ(0, Import(u"\\B", u"\\A"));
  const std::map<std::string, int> once = {{"WP1000", 1}, {"WP1001", 1}, {"WP1002", 1}};
  EXPECT_EQ(once, Names(u"\\B"));
  EXPECT_EQ(once, Names(u"\\A"));
  // A waypoint new on the PC travels to the device once, and back nowhere.
  {
    ovnCUdsStore a;
    Open(a, u"\\A");
    auto point = a.CreateOrThrow<ovnCUdsGeoPoint>();
    point.SetPositionOrThrow(1, 2);
    auto wp = a.CreateOrThrow<ovnCUdsWayPoint>();
    ASSERT_TRUE(wp.Name().Set(u"PCNEW"));
    wp.Position().SetOrThrow(point);
    wp.WriteOrThrow();
    a.FlushOrThrow();
    a.Close();
  }
  EXPECT_EQ(1, Import(u"\\B", u"\\A"));
  EXPECT_EQ(0, Import(u"\\A", u"\\B"));
  EXPECT_EQ(0, Import(u"\\B", u"\\A"));
  EXPECT_EQ(1, Names(u"\\A").at("PCNEW"));
  EXPECT_EQ(1, Names(u"\\B").at("PCNEW"));
  EXPECT_EQ(4u, Names(u"\\A").size());
  EXPECT_EQ(4u, Names(u"\\B").size());
}

// Found when imports were killed on fresh stores (7 of 25 doubled 1 to 4
// waypoints): a copy was stored at once while its pair reached the sync
// logs only at the loop's commit.
TEST_F(SyncResume, AnImportKilledAtARandomPointIsCompletedByTheNextOneWithoutDoubles) {
  constexpr int kWaypoints = 40;
  constexpr int kTrials = 25;
  // How long a whole import takes here, in a child as the trials run it.
  auto runChild = [&]() -> pid_t {
    const pid_t pid = ::fork();
    if (pid == 0) {
      int rc = 1;
      try {
        rc = Import(u"\\A", u"\\B") == kWaypoints ? 0 : 1;
      } catch (...) {
      }
      ::_exit(rc);
    }
    return pid;
  };
  // Waits at most `limit` for the child; false (and the child killed) past it.
  auto reap = [](pid_t pid, std::chrono::seconds limit, int* status) {
    const auto end = Clock::now() + limit;
    while (Clock::now() < end) {
      if (::waitpid(pid, status, WNOHANG) == pid) return true;
      std::this_thread::sleep_for(std::chrono::milliseconds(2));
    }
    ::kill(pid, SIGKILL);
    ::waitpid(pid, status, 0);
    return false;
  };
  Fresh(kWaypoints);
  const auto start = Clock::now();
  const pid_t whole = runChild();
  ASSERT_GT(whole, 0);
  int status = 0;
  ASSERT_TRUE(reap(whole, std::chrono::seconds(120), &status));
  ASSERT_TRUE(WIFEXITED(status) && WEXITSTATUS(status) == 0);
  const auto span = std::chrono::duration_cast<std::chrono::microseconds>(Clock::now() - start);

  std::mt19937 random(137);
  // The kills are drawn from a window that each trial's outcome narrows: a
  // kill that left nothing copied was too early, one that left everything
  // too late. Under load the import's pace differs from the measured run,
  // so the trials go on (to a bound) until three kills fell inside the copy.
  int64_t early = 0, late = span.count() * 11 / 10;
  int cutMidway = 0;
  for (int trial = 0; trial < kTrials || (cutMidway < 3 && trial < 4 * kTrials); ++trial) {
    SCOPED_TRACE("trial " + std::to_string(trial));
    if (late - early < 200) early = 0, late = span.count() * 2;
    const int64_t delay = std::uniform_int_distribution<int64_t>(early, late)(random);
    Fresh(kWaypoints);
    const pid_t pid = runChild();
    ASSERT_GT(pid, 0);
    std::this_thread::sleep_for(std::chrono::microseconds(delay));
    ::kill(pid, SIGKILL);
    ASSERT_TRUE(reap(pid, std::chrono::seconds(30), &status));
    // Both stores open after the kill; the PC's holds no waypoint twice.
    const std::map<std::string, int> before = Names(u"\\A");
    for (const auto& [name, n] : before) EXPECT_EQ(1, n) << name;
    if (!before.empty() && before.size() < kWaypoints) ++cutMidway;
    if (before.empty()) early = std::max(early, delay);
    if (before.size() >= kWaypoints) late = std::min(late, delay);
    // The next import completes the copy: each waypoint once, none lost.
    ASSERT_GE(Import(u"\\A", u"\\B"), 0);
    const std::map<std::string, int> after = Names(u"\\A");
    EXPECT_EQ(Names(u"\\B"), after);
    EXPECT_EQ(static_cast<size_t>(kWaypoints), after.size());
    EXPECT_EQ(0, Import(u"\\A", u"\\B"));
  }
  RecordProperty("cut_midway", cutMidway);
  // The kills fell inside the copy often enough to mean something.
  EXPECT_GE(cutMidway, 3);
}

}  // namespace
