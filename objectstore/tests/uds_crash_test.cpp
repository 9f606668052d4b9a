// An object-store writer stopped at random points (killed with SIGKILL, or
// by a power cut that undoes what no sync made durable): transactions
// through UDSOpen's store, some committed and some rolled back. After each
// stop the store opens, holds every object whose commit returned success and
// none that was rolled back.
#include <gtest/gtest.h>
#include <unistd.h>

#include <ce/utf.h>

#include <filesystem>
#include <fstream>
#include <random>
#include <set>
#include <string>
#include <vector>

#include "cetest/killtest.h"
#include "layoututil.h"
#include "oqlutil.h"
#include "ovnoqlquery.h"
#include "ovnudsapi.h"
#include "ovnudsopen.h"

namespace {

// Each round runs a writer that is stopped part way, then reopens the same volume and reads the
// whole table back. The writer reports a value only once its commit has returned success, and the
// reported values gather in one set over all rounds, so later rounds also check what earlier ones
// stored. The sign of a stored value tells its fate: committed ones are zero or more, rolled-back
// ones negative. The suite runs once for each kind of stop.
constexpr int32_t kWaypoint = 1001;
constexpr int kKills = 50;

class UdsCrash : public ::testing::TestWithParam<cetest::Stop> {
 protected:
  void SetUp() override {
    // The process id keeps test processes that run side by side apart; clearing the directory
    // first removes anything an earlier run left under the same name.
    dir_ = std::filesystem::temp_directory_path() / ("udscrash_" + std::to_string(::getpid()));
    std::filesystem::remove_all(dir_);
    std::filesystem::create_directories(dir_);
    lw::Layout l;
    l.name = u"Crash";
    l.tables = {
        {kWaypoint, u"Waypoint", {{u"Name", 1, 0, 31}, {u"Lat", 2, 0, 5}}, {}, 0, 0, u"", u""}};
    const std::vector<uint8_t> bytes = lw::Write(l);
    std::ofstream(dir_ / "crash.lay", std::ios::binary)
        .write(reinterpret_cast<const char*>(bytes.data()),
               static_cast<std::streamsize>(bytes.size()));
    const std::u16string base = ce::from_utf8(dir_.string()) + u"/";
    volume_ = base + u"crash.vol";
    layout_ = base + u"crash.lay";
  }
  void TearDown() override { std::filesystem::remove_all(dir_); }

  // Returns the code instead of asserting, because the writer calls it too and has to answer a
  // failure with an exit code. On failure the caller's pointer is not touched.
  int32_t Open(ovnCUDSObjectPtr<ovnCUDSStore>& store) {
    ovnCUDSInit p;
    p.m_strVolumeFile = volume_.c_str();
    p.m_strLayoutFile = layout_.c_str();
    ovnCUDSStore* raw = nullptr;
    int32_t rc = UDSOpen(&p, &raw);
    if (rc == 0) store.Attach(raw);
    return rc;
  }
  // Field 2 of every waypoint in the store.
  std::multiset<int32_t> Values(ovnCUDSStore* store) {
    // A multiset keeps duplicates, so a count of exactly 1 catches an object stored twice as well
    // as a lost one. If the rowset does not open, the result is empty and the reported values show
    // up as missing.
    std::multiset<int32_t> out;
    ovnCUDSObjectPtr<ovnCOQLQuery> all(ovnCOQLQuery::Create());
    all->SetQueryText(u"");
    ovnCUDSObjectPtr<ovnCUDSRowset> rs;
    if (store->GetContext()->OpenRowset(kWaypoint, all, rs.Receive()) != 0) return out;
    for (int32_t s = rs->MoveFirst(); s == 0; s = rs->MoveNext()) {
      ovnCUDSRecordPtr r;
      rs->GetRecord(r.Receive());
      // The field is a double, but the cast back loses nothing: the largest value written is 49 *
      // 100000 + 999 = 4900999, which a double holds exactly.
      out.insert(static_cast<int32_t>(r->GetField(2)->VariantGetAs<double>()));
    }
    return out;
  }

  std::filesystem::path dir_;
  std::u16string volume_, layout_;
};

// One new waypoint per transaction; every other transaction is rolled back
// and carries a negative value.
TEST_P(UdsCrash, CommittedObjectsSurviveAndRolledBackOnesNeverAppear) {
  {
    // Opens the store once before any stop, in a scope of its own so that it is released before
    // the first writer opens the same volume.
    ovnCUDSObjectPtr<ovnCUDSStore> store;
    ASSERT_EQ(0, Open(store));
  }
  std::mt19937 rng(32);
  std::set<int32_t> all;
  for (int round = 0; round < kKills; ++round) {
    cetest::KillRun run = cetest::RunAndStop(GetParam(), rng, 6, 40, [&](auto report) {
      ovnCUDSObjectPtr<ovnCUDSStore> store;
      // Each failing step has its own exit code, which the assertion on the run's status can
      // print. _exit ends the process without running destructors or exit handlers.
      if (Open(store) != 0) ::_exit(4);
      ovnCUDSContext* ctx = store->GetContext();
      for (int32_t i = 0; i < 1000; ++i) {
        // i stays below 1000, so values of different rounds never meet. Round 3 with i = 7 gives
        // 300007; 7 is odd, so it is rolled back and stored as -300008.
        const int32_t value = round * 100000 + i;
        const bool commit = i % 2 == 0;
        ovnCUDSLocalTrans trans(ctx, true);
        ovnCUDSObject* made = nullptr;
        if (ctx->InternalCreateObject(kWaypoint, &made) != 0) ::_exit(5);
        ovnCUDSRecordPtr r;
        r.Attach(static_cast<ovnCUDSRecord*>(made));
        r->SetField(1, VText(u"Crash"));
        r->SetField(2, VDouble(commit ? value : -1 - value));
        if (r->Write() != 0) ::_exit(6);
        // The report must follow a successful End. A stop between the two leaves a committed value
        // that was never reported, which is why the checks below demand every reported value but
        // accept other non-negative ones.
        if (trans.End(commit) == 0 && commit) report(value);
      }
    });
    ASSERT_TRUE(cetest::EndedAsStopped(run)) << run.status;
    all.insert(run.reported.begin(), run.reported.end());

    ovnCUDSObjectPtr<ovnCUDSStore> store;
    ASSERT_EQ(0, Open(store)) << "round " << round;
    const std::multiset<int32_t> present = Values(store);
    for (int32_t v : all) ASSERT_EQ(1u, present.count(v)) << "round " << round << ": " << v;
    for (int32_t v : present) ASSERT_GE(v, 0) << "round " << round << ": a rollback reappeared";
  }
}

INSTANTIATE_TEST_SUITE_P(Stops, UdsCrash,
                         ::testing::Values(cetest::Stop::Kill, cetest::Stop::PowerCut),
                         [](const auto& info) { return cetest::StopName(info.param); });

}  // namespace
