// Writers of the storage access API stopped at random points, killed with
// SIGKILL or by a power cut (the platform's model undoes every write, rename
// and removal no sync made durable); after each stop the volume mounts and
// holds every reported write.
#include <random>
#include <set>

#include "cetest/killtest.h"
#include "uda_test_util.h"

namespace {

using namespace udatest;

constexpr int kKills = 50;

using cetest::Stop;

class CrashTest : public VolumeTest, public ::testing::WithParamInterface<Stop> {
 protected:
  // Every value the child reported before it was stopped (or ended).
  template <typename Work>
  std::set<int32_t> RunAndStop(std::mt19937& rng, int reports, Work work) {
    cetest::KillRun run = cetest::RunAndStop(GetParam(), rng, reports, 40, work);
    EXPECT_TRUE(cetest::EndedAsStopped(run)) << run.status;
    return std::set<int32_t>(run.reported.begin(), run.reported.end());
  }

  // Every I4 value of column 1 in the database.
  std::set<int32_t> Values(CEGUID& g, HANDLE session, CEOID oid) {
    std::set<int32_t> out;
    HANDLE h = Keep(UdaOpenDatabase(session, &g, &oid, nullptr, nullptr, 0, nullptr));
    if (h == INVALID_HANDLE_VALUE || h == nullptr) return out;
    if (UdaSeekDatabase(h, CEDB_SEEK_BEGINNING, 0, 0, nullptr) == 0) return out;
    for (int n = 0; n < 100000; ++n) {
      Record r(g, h);
      if (r.oid == 0) break;
      if (const CEPROPVAL* p = r.Get(1)) out.insert(p->val.lVal);
      if (UdaSeekDatabase(h, CEDB_SEEK_CURRENT, 1, 0, nullptr) == 0) break;
    }
    return out;
  }
};

// An existing volume written with transactions of a few records each, with a
// database created and dropped inside some of them. Each kill leaves a
// journal behind at some step; the next mount must play back only a hot one.
TEST_P(CrashTest, CommittedRecordsOfAnExistingVolumeSurvive) {
  CEGUID g = Mount("v.vol");
  CEOID db = CreateDb(&g, u"Log", {{u"A", CEVT_I4}});
  ASSERT_NE(0u, db);
  Unmount(g);
  const std::string file = Host("v.vol");
  std::mt19937 rng(20);
  std::set<int32_t> all;
  for (int round = 0; round < kKills; ++round) {
    std::set<int32_t> acked = RunAndStop(rng, 6, [&](auto report) {
      CEGUID cg{};
      std::u16string p = ce::from_utf8(file);
      if (!UdaMountEx(nullptr, &cg, p.c_str(), nullptr, kOpenExisting)) ::_exit(4);
      HANDLE s = UdaCreateSession(&cg);
      CEOID oid = db;
      HANDLE h = UdaOpenDatabase(s, &cg, &oid, nullptr, nullptr, 0, nullptr);
      for (int32_t i = 0; i < 400; ++i) {
        const int32_t base = round * 100000 + i * 4;
        if (!UdaBeginTransaction(s, 1)) ::_exit(5);
        if (i % 3 == 0) {
          CEOID tmp = CreateDb(&cg, u"Tmp" + ce::from_utf8(std::to_string(i)), {{u"B", CEVT_I4}});
          if (tmp != 0 && i % 2 == 0) UdaDeleteDatabase(&cg, tmp);
        }
        for (int32_t k = 0; k < 3; ++k) {
          CEPROPVAL v = I4(1, base + k);
          if (UdaWriteRecordProps(h, 0, 1, &v) == 0) ::_exit(6);
        }
        if (UdaEndTransaction(s, TRUE))
          for (int32_t k = 0; k < 3; ++k) report(base + k);
        // Rolled back: must never appear.
        if (!UdaBeginTransaction(s, 1)) ::_exit(7);
        CEPROPVAL v = I4(1, -1 - base);
        UdaWriteRecordProps(h, 0, 1, &v);
        UdaEndTransaction(s, FALSE);
      }
    });
    all.insert(acked.begin(), acked.end());
    g = Mount("v.vol", kOpenExisting);
    HANDLE s = Keep(UdaCreateSession(&g));
    std::set<int32_t> present = Values(g, s, db);
    for (int32_t v : all) ASSERT_TRUE(present.count(v)) << "round " << round << ": lost " << v;
    for (int32_t v : present) ASSERT_GE(v, 0) << "round " << round << ": a rollback reappeared";
    CloseAll();
    Unmount(g);
  }
  if (GetParam() == Stop::Kill) {
    EXPECT_GE(all.size(), static_cast<size_t>(kKills)) << "the writer reported too little";
  }
}

// A new volume each round: a commit, a flush or a plain write must put it on
// disk before its call returns.
TEST_P(CrashTest, NewVolumesHoldWhatTheirCallsReported) {
  std::mt19937 rng(21);
  for (int round = 0; round < kKills; ++round) {
    const std::string name = "n" + std::to_string(round) + ".vol";
    const std::string file = Host(name);
    std::set<int32_t> acked = RunAndStop(rng, 4, [&](auto report) {
      CEGUID cg{};
      std::u16string p = ce::from_utf8(file);
      if (!UdaMountEx(nullptr, &cg, p.c_str(), nullptr, kOpenAlways)) ::_exit(4);
      CEOID db = CreateDb(&cg, u"Log", {{u"A", CEVT_I4}});
      HANDLE s = UdaCreateSession(&cg);
      HANDLE h = UdaOpenDatabase(s, &cg, &db, nullptr, nullptr, 0, nullptr);
      for (int32_t i = 0; i < 400; ++i) {
        CEPROPVAL v = I4(1, i);
        switch ((round + i) % 3) {
          case 0:  // inside a transaction
            if (!UdaBeginTransaction(s, 1)) ::_exit(5);
            if (UdaWriteRecordProps(h, 0, 1, &v) == 0) ::_exit(6);
            if (UdaEndTransaction(s, TRUE)) report(i);
            break;
          case 1:  // a plain write
            if (UdaWriteRecordProps(h, 0, 1, &v) != 0) report(i);
            break;
          default:  // a flush after the write
            if (UdaWriteRecordProps(h, 0, 1, &v) != 0 && UdaFlush(&cg)) report(i);
            break;
        }
      }
    });
    if (acked.empty()) continue;
    CEGUID g = Mount(name, kOpenExisting);
    HANDLE s = Keep(UdaCreateSession(&g));
    CEOID db = 0;
    HANDLE h = Keep(UdaOpenDatabase(s, &g, &db, const_cast<LPWSTR>(u"Log"), nullptr, 0, nullptr));
    ASSERT_NE(h, INVALID_HANDLE_VALUE) << "round " << round << ": " << GetLastError();
    std::set<int32_t> present;
    if (UdaSeekDatabase(h, CEDB_SEEK_BEGINNING, 0, 0, nullptr) != 0) {
      for (int n = 0; n < 100000; ++n) {
        Record r(g, h);
        if (r.oid == 0) break;
        if (const CEPROPVAL* p = r.Get(1)) present.insert(p->val.lVal);
        if (UdaSeekDatabase(h, CEDB_SEEK_CURRENT, 1, 0, nullptr) == 0) break;
      }
    }
    for (int32_t v : acked) ASSERT_TRUE(present.count(v)) << "round " << round << ": lost " << v;
    CloseAll();
    Unmount(g);
  }
}

INSTANTIATE_TEST_SUITE_P(Stops, CrashTest, ::testing::Values(Stop::Kill, Stop::PowerCut),
                         [](const auto& info) { return cetest::StopName(info.param); });

}  // namespace
