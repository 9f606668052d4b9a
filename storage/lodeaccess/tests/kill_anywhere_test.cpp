// Databases created on new volumes, the writer killed at random points
// (inside the volume's first write-out as often as between calls): every
// create that returned is there at the next mount.
#include <random>

#include "cetest/killtest.h"
#include "uda_test_util.h"

namespace {

using namespace udatest;

constexpr int kKills = 50;

class KillAnywhereTest : public VolumeTest {};

std::u16string DbName(int32_t n) { return u"Db" + ce::from_utf8(std::to_string(n)); }

TEST_F(KillAnywhereTest, DatabasesCreatedOnNewVolumesSurvive) {
  std::mt19937 rng(67);
  int withCreates = 0;
  for (int round = 0; round < kKills; ++round) {
    const std::string name = "k" + std::to_string(round) + ".vol";
    const std::u16string path = Path(name);
    const cetest::KillRun run = cetest::RunAndKillAnywhere(rng, 3, 4000, [&](auto report) {
      CEGUID g{};
      if (!UdaMountEx(nullptr, &g, path.c_str(), nullptr, kOpenAlways)) ::_exit(4);
      for (int32_t n = 0; n < 40; ++n)
        if (CreateDb(&g, DbName(n), {{u"A", CEVT_I4}}, {{1}})) report(n);
    });
    ASSERT_TRUE(cetest::EndedAsStopped(run)) << run.status;
    if (run.reported.empty()) continue;
    ++withCreates;
    CEGUID g = Mount(name, kOpenExisting);
    HANDLE s = Keep(UdaCreateSession(&g));
    for (int32_t n : run.reported) {
      CEOID db = 0;
      std::u16string wanted = DbName(n);
      HANDLE h = UdaOpenDatabase(s, &g, &db, wanted.data(), nullptr, 0, nullptr);
      ASSERT_NE(h, INVALID_HANDLE_VALUE) << "round " << round << ": lost database " << n;
      UdaCloseHandle(h);
    }
    CloseAll();
    Unmount(g);
  }
  EXPECT_GE(withCreates, kKills / 4) << "too few rounds created anything before the kill";
}

}  // namespace
