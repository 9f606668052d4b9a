// The waypoint store killed at random points while waypoints go in, each in
// its own transaction: every waypoint whose commit returned is found by name
// when the store opens again.
#include <ce/utf.h>

#include <random>

#include "cetest/killtest.h"
#include "ovnudsapi.h"
#include "userstorefixture.h"

namespace {

// Stores waypoints in a child process that is killed at a random moment, then opens the same store
// in the parent and looks up every waypoint reported so far, round after round on one growing
// store. The child reports a number after its commit has returned, so a reported waypoint must be
// found, while the one being written at the kill may or may not be there.
constexpr int kKills = 50;

class WaypointCrash : public UserStoreTest {
 protected:
  void CloseStore() {
    ctx_.Close();
    ctx_ = UdsContextPtr();
    master_.Close();
    master_ = UdsContextPtr();
  }
  void OpenStore(UdsContextPtr& master, UdsContextPtr& ctx) {
    master.OpenOrThrow(u"\\HDD\\USER", u"user1.uds", u"user.lay", 0, 0, u"", false, u"", u"");
    master.CloneOrThrow(ctx);
  }
};

std::u16string NameOf(int32_t n) { return u"Cairn " + ce::from_utf8(std::to_string(n)); }

TEST_F(WaypointCrash, CommittedWaypointsSurviveKillsAtRandomPoints) {
  // The fixture's own handles are closed first, so the parent does not hold the store open while
  // the child writes.
  CloseStore();
  std::mt19937 rng(67);
  std::vector<int32_t> committed;
  int32_t next = 0;
  for (int round = 0; round < kKills; ++round) {
    const int32_t first = next;
    const cetest::KillRun run = cetest::RunAndKillAnywhere(rng, 3, 5000, [&](auto report) {
      try {
        UdsContextPtr master, ctx;
        OpenStore(master, ctx);
        for (int32_t n = first; n < first + 30; ++n) {
          WaypointDetails details;
          details.comment = u"kill test";
          WaypointRecord wp;
          ctx.BeginTransOrThrow();
          StoreNewWaypoint(details, ctx, NameOf(n).c_str(), {n * 1000, 4500000}, u"Flag, Blue", wp);
          ctx.CommitOrThrow();
          report(n);
        }
      } catch (...) {
        ::_exit(5);
      }
    });
    ASSERT_TRUE(cetest::EndedAsStopped(run)) << run.status;
    committed.insert(committed.end(), run.reported.begin(), run.reported.end());
    // Moves on by the full 30 even after an early kill, so a name that was committed but not
    // reported is not used again.
    next = first + 30;
    UdsContextPtr master, ctx;
    ASSERT_NO_THROW(OpenStore(master, ctx)) << "round " << round;
    for (int32_t n : committed)
      ASSERT_FALSE(FindWaypointByName(ctx, NameOf(n).c_str()).IsNull())
          << "round " << round << ": lost waypoint " << n;
    ctx.Close();
    master.Close();
  }
  EXPECT_FALSE(committed.empty());
}

}  // namespace
