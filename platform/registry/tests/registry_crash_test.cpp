// A registry writer stopped at random points (killed with SIGKILL, or by a
// power cut that undoes what no sync made durable): every value whose
// set call returned success is in the hive that the next start loads, the
// hive is never left damaged, and no temporary file piles up.
#include <gtest/gtest.h>

#include <filesystem>
#include <map>
#include <random>
#include <string>

#include "ce/files.h"
#include "ce/registry.h"
#include "cetest/killtest.h"

namespace fs = std::filesystem;

namespace {

constexpr int kKills = 50;
constexpr int kSlots = 40;

std::u16string SlotName(int slot) {
  std::string s = "v" + std::to_string(slot);
  return std::u16string(s.begin(), s.end());
}

class RegistryCrash : public ::testing::TestWithParam<cetest::Stop> {
 protected:
  void SetUp() override {
    root_ = fs::path(::testing::TempDir()) / ("regcrash_" + std::to_string(::getpid())) / "device";
    fs::remove_all(root_.parent_path());
    fs::create_directories(root_);
    ce::set_device_root(root_.string());
    ASSERT_EQ(ce::registry_reload(), (LONG)ERROR_SUCCESS);
  }
  void TearDown() override { fs::remove_all(root_.parent_path()); }
  fs::path root_;
};

// Values are round * 100000 + i, written to slot i % kSlots; a key is created
// and deleted beside them now and then, so the hive changes shape as well.
TEST_P(RegistryCrash, EveryReportedValueIsInTheHiveAfterAStop) {
  std::mt19937 rng(30);
  std::map<int, int32_t> last;  // slot -> last reported value
  for (int round = 0; round < kKills; ++round) {
    cetest::KillRun run = cetest::RunAndStop(GetParam(), rng, 8, 8, [&](auto report) {
      if (ce::registry_reload() != ERROR_SUCCESS) ::_exit(4);
      HKEY key = nullptr;
      DWORD disposition = 0;
      if (RegCreateKeyExW(HKEY_LOCAL_MACHINE, u"Crash", 0, nullptr, 0, 0, nullptr, &key,
                          &disposition) != ERROR_SUCCESS)
        ::_exit(5);
      for (int32_t i = 0; i < 2000; ++i) {
        const int32_t value = round * 100000 + i;
        const DWORD data = static_cast<DWORD>(value);
        if (i % 7 == 0) {
          HKEY sub = nullptr;
          if (RegCreateKeyExW(key, u"Scratch", 0, nullptr, 0, 0, nullptr, &sub, &disposition) ==
              ERROR_SUCCESS) {
            RegCloseKey(sub);
            RegDeleteKeyW(key, u"Scratch");
          }
        }
        if (RegSetValueExW(key, SlotName(i % kSlots).c_str(), 0, REG_DWORD,
                           reinterpret_cast<const BYTE*>(&data), sizeof data) == ERROR_SUCCESS &&
            RegFlushKey(key) == ERROR_SUCCESS)
          report(value);
      }
    });
    ASSERT_TRUE(cetest::EndedAsStopped(run)) << run.status;
    for (int32_t v : run.reported) last[(v % 100000) % kSlots] = v;

    ASSERT_EQ((LONG)ERROR_SUCCESS, ce::registry_reload()) << "round " << round;
    HKEY key = nullptr;
    ASSERT_EQ((LONG)ERROR_SUCCESS, RegOpenKeyExW(HKEY_LOCAL_MACHINE, u"Crash", 0, 0, &key));
    for (const auto& [slot, want] : last) {
      DWORD data = 0, size = sizeof data, type = 0;
      ASSERT_EQ((LONG)ERROR_SUCCESS, RegQueryValueExW(key, SlotName(slot).c_str(), nullptr, &type,
                                                      reinterpret_cast<BYTE*>(&data), &size))
          << "round " << round << ": slot " << slot;
      // The kill may come after a later write landed but before its report.
      EXPECT_GE(static_cast<int32_t>(data), want) << "round " << round << ": slot " << slot;
      last[slot] = static_cast<int32_t>(data);
    }
    RegCloseKey(key);
  }
  int temporaries = 0;
  for (const auto& e : fs::recursive_directory_iterator(root_))
    if (e.path().filename().string().find(".~tmp") != std::string::npos) ++temporaries;
  EXPECT_LE(temporaries, 1) << "a start removes what killed writers left";
}

INSTANTIATE_TEST_SUITE_P(Stops, RegistryCrash,
                         ::testing::Values(cetest::Stop::Kill, cetest::Stop::PowerCut),
                         [](const auto& info) { return cetest::StopName(info.param); });

}  // namespace
