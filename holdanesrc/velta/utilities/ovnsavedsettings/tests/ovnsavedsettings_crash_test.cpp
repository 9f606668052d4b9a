// A saved-settings writer stopped at random points (killed with SIGKILL, or
// by a power cut that undoes what no sync made durable), between and
// inside writes and compactions: the next load succeeds and holds every
// setting whose write returned success.
#include <gtest/gtest.h>

#include <cstring>
#include <map>
#include <random>

#include "cetest/killtest.h"
#include "ovnsavedsettingsutility.h"
#include "ovntest/sstestfile.h"

namespace {

const char16_t* kPath = u"\\HDD\\USER\\S.DAT";
constexpr int kKills = 50;
constexpr int kSlots = 30;
constexpr uint32_t kFirstId = 0x0D000100;

ovnDataBlob Value(uint32_t id, int32_t value) {
  // Lengths vary, so records of one setting differ in size.
  uint8_t bytes[4 + 16] = {};
  std::memcpy(bytes, &value, sizeof value);
  ovnDataBlob v;
  v.m_ID = id;
  v.SetValue(bytes, static_cast<uint32_t>(4 + value % 17 % 16));
  return v;
}

int32_t Read(ovnCSavedSettingsUtility& u, uint32_t id) {
  ovnDataBlob* v = nullptr;
  if (u.GetValue(id, &v) != 0 || v == nullptr || v->m_nLength < 4) return -1;
  int32_t out = 0;
  std::memcpy(&out, v->m_pValue, sizeof out);
  return out;
}

class SavedSettingsCrash : public ::testing::TestWithParam<cetest::Stop> {};

TEST_P(SavedSettingsCrash, EveryWrittenSettingLoadsAfterAStop) {
  sstest::DeviceRoot root;
  std::mt19937 rng(31);
  std::map<uint32_t, int32_t> last;  // id -> last reported value
  for (int round = 0; round < kKills; ++round) {
    cetest::KillRun run = cetest::RunAndStop(GetParam(), rng, 10, 8, [&](auto report) {
      ovnCSavedSettingsUtility u(kPath, false);
      if (u.Load() != 0) ::_exit(4);
      for (int32_t i = 0; i < 3000; ++i) {
        const int32_t value = round * 100000 + i;
        ovnDataBlob v = Value(kFirstId + static_cast<uint32_t>(i % kSlots), value);
        if (u.StoreSetting(&v) == 0 && u.WriteChanges() == 0) report(value);
        if (i % 6 == 5 && u.CompactStorage() != 0) ::_exit(5);
      }
    });
    ASSERT_TRUE(cetest::EndedAsStopped(run)) << run.status;
    for (int32_t v : run.reported) last[kFirstId + static_cast<uint32_t>(v % 100000 % kSlots)] = v;

    ovnCSavedSettingsUtility u(kPath, false);
    ASSERT_EQ(0, u.Load()) << "round " << round;
    for (auto& [id, want] : last) {
      const int32_t got = Read(u, id);
      // A later write may have landed just before the kill, unreported.
      ASSERT_GE(got, want) << "round " << round << ": setting " << std::hex << id;
      want = got;
    }
  }
}

INSTANTIATE_TEST_SUITE_P(Stops, SavedSettingsCrash,
                         ::testing::Values(cetest::Stop::Kill, cetest::Stop::PowerCut),
                         [](const auto& info) { return cetest::StopName(info.param); });

}  // namespace
