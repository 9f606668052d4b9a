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
#include <vector>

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
  // Runs a sync of `mode` between \A (local) and \B; the count the last
  // pass copied, -1 on failure.
  static int32_t Sync(int32_t mode) {
    ovnCUdsStore local, partner;
    Open(local, u"\\A");
    Open(partner, u"\\B");
    ovnCUdsSynchCtxt ctx;
    if (!ctx.Attach(&local, &partner)) return -1;
    const bool ok = ctx.Run(mode, kImportFlags);
    const int32_t copied = ctx.GetProcessedCount();
    ctx.Finish(ok);
    local.Close();
    partner.Close();
    return ok ? copied : -1;
  }
  // Fresh folders with objects of every kind the sync copies on both
  // sides: waypoints named `prefix` and a number, a route through some of
  // them, a track and, on \B, geocaches.
  static void FreshStore(const char16_t* folder, const std::string& prefix, int waypoints,
                         int geocaches) {
    ovnCUdsStore store;
    Open(store, folder);
    std::vector<ovnCUdsWayPoint> made;
    auto waypoint = [&](const std::string& name, double lat) {
      auto point = store.CreateOrThrow<ovnCUdsGeoPoint>();
      point.SetPositionOrThrow(lat, 8.5);
      auto wp = store.CreateOrThrow<ovnCUdsWayPoint>();
      EXPECT_TRUE(wp.Name().Set(ce::from_utf8(name).c_str()));
      wp.Position().SetOrThrow(point);
      wp.WriteOrThrow();
      return wp;
    };
    for (int i = 0; i < waypoints; ++i)
      made.push_back(waypoint(prefix + std::to_string(10 + i), 50 + i * 0.01));
    for (int i = 0; i < geocaches; ++i) {
      const std::string id = "GC" + prefix + std::to_string(i);
      auto cache = store.CreateOrThrow<ovnCUdsGeoCache>();
      EXPECT_TRUE(cache.CacheID().Set(ce::from_utf8(id).c_str()));
      cache.WayPoint().SetOrThrow(waypoint(id, 40 + i * 0.01));
      cache.WriteOrThrow();
    }
    auto route = store.CreateOrThrow<ovnCUdsRoute>();
    EXPECT_TRUE(route.Name().Set(ce::from_utf8(prefix + " route").c_str()));
    route.WriteOrThrow();
    for (const std::vector<int>& legs : {std::vector<int>{2, 0, 1}, std::vector<int>{3}}) {
      auto segment = store.CreateOrThrow<ovnCUdsRouteSegment>();
      segment.Route().SetOrThrow(route);
      segment.WriteOrThrow();
      auto cursor = segment.GetListCursor();
      for (int n : legs) {
        auto via = store.CreateOrThrow<ovnCUdsViaPoint>();
        via.Entry().SetEntryOrThrow(made.at(n));
        via.Position().SetOrThrow(made.at(n).Position().Get());
        EXPECT_TRUE(via.Kind().Set({3}));
        via.WriteOrThrow();
        cursor.AppendOrThrow(via);
      }
    }
    auto track = store.CreateOrThrow<ovnCUdsTrack>();
    EXPECT_TRUE(track.Name().Set(ce::from_utf8(prefix + " track").c_str()));
    track.WriteOrThrow();
    for (int s = 0; s < 2; ++s) {
      auto segment = store.CreateOrThrow<ovnCUdsTrackSegment>();
      segment.Track().SetOrThrow(track);
      segment.WriteOrThrow();
      for (int i = 0; i < 6; ++i) {
        auto point = store.CreateOrThrow<ovnCUdsTrackPoint>();
        EXPECT_TRUE(point.Long(1).Set(s * 100 + i));
        EXPECT_TRUE(point.Real(2).Set(45 + i * 1e-3));
        EXPECT_TRUE(point.Real(3).Set(7.0));
        point.Ref<ovnCUdsTrackSegment>(101901).SetOrThrow(segment);
        point.WriteOrThrow();
      }
    }
    store.FlushOrThrow();
    store.Close();
  }
  // What the store holds, one line an object with its parts, and how often:
  // "wp NAME", "gc ID on NAME", "route NAME: a b c | d", "track NAME: 6 6".
  static std::map<std::string, int> Contents(const char16_t* folder) {
    std::map<std::string, int> out;
    ovnCUdsStore store;
    Open(store, folder);
    auto wps = store.GetWayPoints();
    while (wps.MoveNextOrThrow()) ++out["wp " + Narrow(wps.GetCurrentOrThrow().Name().Get())];
    auto caches = store.GetGeoCaches();
    while (caches.MoveNextOrThrow()) {
      auto cache = caches.GetCurrentOrThrow();
      auto wp = cache.WayPoint().Get();
      ++out["gc " + Narrow(cache.CacheID().Get()) + " on " +
            (wp.IsNull() ? std::string("-") : Narrow(wp.Name().Get()))];
    }
    auto routes = store.GetRoutes();
    while (routes.MoveNextOrThrow()) {
      auto route = routes.GetCurrentOrThrow();
      std::string line = "route " + Narrow(route.Name().Get()) + ":";
      auto segments = route.Segments();
      for (int n = 0; segments.MoveNextOrThrow(); ++n) {
        if (n) line += " |";
        auto cursor = segments.GetCurrentOrThrow().GetListCursor();
        while (cursor.MoveNext() == 0) {
          auto entry = cursor.CurrentOrThrow<ovnCUdsViaPoint>().Entry().Get();
          line += " " + (entry.IsNull() ? std::string("?")
                                        : Narrow(entry.GetWayPoint().Get().Name().Get()));
        }
      }
      ++out[line];
    }
    auto tracks = store.GetTracks();
    while (tracks.MoveNextOrThrow()) {
      auto track = tracks.GetCurrentOrThrow();
      std::string line = "track " + Narrow(track.Name().Get()) + ":";
      auto segments = track.Segments();
      while (segments.MoveNextOrThrow()) {
        int points = 0;
        auto all = segments.GetCurrentOrThrow().Points();
        while (all.MoveNextOrThrow()) ++points;
        line += " " + std::to_string(points);
      }
      ++out[line];
    }
    store.Close();
    return out;
  }
  static size_t Total(const std::map<std::string, int>& contents) {
    size_t n = 0;
    for (const auto& [line, count] : contents) n += count;
    return n;
  }
  // Waits at most `limit` for the child; false (and the child killed) past it.
  static bool ReapWithin(pid_t pid, std::chrono::seconds limit, int* status) {
    const auto end = Clock::now() + limit;
    while (Clock::now() < end) {
      if (::waitpid(pid, status, WNOHANG) == pid) return true;
      std::this_thread::sleep_for(std::chrono::milliseconds(2));
    }
    ::kill(pid, SIGKILL);
    ::waitpid(pid, status, 0);
    return false;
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

// The round trip with every kind the sync copies: each store ends with the
// other's objects once and its own not again, whichever store imports.
TEST_F(SyncResume, ARoundTripOfEveryKindWithTheRolesSwappedCopiesNothingBack) {
  ASSERT_TRUE(lw::WriteUserLayout(root_ / "A", "uds.bin"));
  ASSERT_TRUE(lw::WriteUserLayout(root_ / "B", "uds.bin"));
  FreshStore(u"\\A", "P", 4, 0);
  FreshStore(u"\\B", "D", 4, 2);
  const std::map<std::string, int> pc = Contents(u"\\A"), device = Contents(u"\\B");
  std::map<std::string, int> both = pc;
  both.insert(device.begin(), device.end());
  ASSERT_EQ(Total(pc) + Total(device), Total(both));
  ASSERT_GT(Import(u"\\A", u"\\B"), 0);  // device -> PC
  EXPECT_EQ(both, Contents(u"\\A"));
  ASSERT_GT(Import(u"\\B", u"\\A"), 0);  // the PC's own go to the device
  EXPECT_EQ(both, Contents(u"\\B"));
  for (int round = 0; round < 2; ++round) {
    SCOPED_TRACE("round " + std::to_string(round));
    EXPECT_EQ(0, Import(u"\\A", u"\\B"));
    EXPECT_EQ(0, Import(u"\\B", u"\\A"));
  }
  EXPECT_EQ(both, Contents(u"\\A"));
  EXPECT_EQ(both, Contents(u"\\B"));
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

// A two-way sync (the PC's objects to the device, then the device's to the
// PC) of waypoints, geocaches, routes and tracks, killed at a random point:
// both stores open, hold nothing twice, and the next sync completes both
// with every object once and every route on its own waypoints.
TEST_F(SyncResume, ATwoWaySyncOfEveryKindKilledAtARandomPointIsCompletedByTheNextOne) {
  constexpr int kTrials = 25;
  const auto freshBoth = [this] {
    std::error_code ec;
    fs::remove_all(root_ / "A", ec);
    fs::remove_all(root_ / "B", ec);
    ASSERT_TRUE(lw::WriteUserLayout(root_ / "A", "uds.bin"));
    ASSERT_TRUE(lw::WriteUserLayout(root_ / "B", "uds.bin"));
    FreshStore(u"\\A", "P", 10, 0);
    FreshStore(u"\\B", "D", 10, 3);
  };
  const auto runChild = []() -> pid_t {
    const pid_t pid = ::fork();
    if (pid == 0) {
      int rc = 1;
      try {
        rc = Sync(3) >= 0 ? 0 : 1;
      } catch (...) {
      }
      ::_exit(rc);
    }
    return pid;
  };
  // The stores as a whole sync leaves them, and how long it takes here.
  freshBoth();
  const size_t before = Total(Contents(u"\\A")) + Total(Contents(u"\\B"));
  const auto start = Clock::now();
  const pid_t whole = runChild();
  ASSERT_GT(whole, 0);
  int status = 0;
  ASSERT_TRUE(ReapWithin(whole, std::chrono::seconds(120), &status));
  ASSERT_TRUE(WIFEXITED(status) && WEXITSTATUS(status) == 0);
  const auto span = std::chrono::duration_cast<std::chrono::microseconds>(Clock::now() - start);
  const std::map<std::string, int> synced = Contents(u"\\A");
  ASSERT_EQ(synced, Contents(u"\\B"));
  for (const auto& [line, n] : synced) EXPECT_EQ(1, n) << line;
  EXPECT_EQ(1, synced.count("route P route: P12 P10 P11 | P13"));
  EXPECT_EQ(1, synced.count("route D route: D12 D10 D11 | D13"));
  EXPECT_EQ(1, synced.count("track D track: 6 6"));
  EXPECT_EQ(1, synced.count("gc GCD2 on GCD2"));
  const size_t after = 2 * Total(synced);
  ASSERT_GT(after, before);

  std::mt19937 random(1370);
  // The kill window narrows as in the import's trials above.
  int64_t early = 0, late = span.count() * 11 / 10;
  int cutMidway = 0;
  for (int trial = 0; trial < kTrials || (cutMidway < 3 && trial < 4 * kTrials); ++trial) {
    SCOPED_TRACE("trial " + std::to_string(trial));
    if (late - early < 200) early = 0, late = span.count() * 2;
    const int64_t delay = std::uniform_int_distribution<int64_t>(early, late)(random);
    freshBoth();
    const pid_t pid = runChild();
    ASSERT_GT(pid, 0);
    std::this_thread::sleep_for(std::chrono::microseconds(delay));
    ::kill(pid, SIGKILL);
    ASSERT_TRUE(ReapWithin(pid, std::chrono::seconds(30), &status));
    // Both stores open after the kill and hold nothing twice.
    const std::map<std::string, int> a = Contents(u"\\A"), b = Contents(u"\\B");
    for (const auto* side : {&a, &b})
      for (const auto& [line, n] : *side) EXPECT_EQ(1, n) << line;
    const size_t held = Total(a) + Total(b);
    if (held > before && held < after) ++cutMidway;
    if (held <= before) early = std::max(early, delay);
    if (held >= after) late = std::min(late, delay);
    // The next sync completes both; one more in either direction copies
    // nothing.
    ASSERT_GE(Sync(3), 0);
    EXPECT_EQ(synced, Contents(u"\\A"));
    EXPECT_EQ(synced, Contents(u"\\B"));
    EXPECT_EQ(0, Sync(1));
    EXPECT_EQ(0, Sync(2));
    if (HasFailure()) break;
  }
  RecordProperty("cut_midway", cutMidway);
  EXPECT_GE(cutMidway, 3);
}

}  // namespace
