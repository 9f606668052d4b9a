// The active track killed at random points while fixes come in, stops and
// periodic saves write its file: each time the track loads again, every
// point a returned save held is there, in order.
#include <gtest/gtest.h>

#include <cmath>
#include <random>

#include "cetest/deviceroot.h"
#include "cetest/killtest.h"
#include "track/ovnactivetrack.h"

namespace {

constexpr int kKills = 50;

// Point n of the test's one long drive.
double LatitudeOf(int n) { return 10.0 + n * 0.001; }

ovnPVTData_t Fix(int n) {
  ovnPVTData_t p;
  p.m_Position.m_dLatitude = LatitudeOf(n);
  p.m_Position.m_dLongitude = 7.0;
  p.m_Position.m_dAltitude = 250.0;
  p.m_fSpeed = 1.0f;
  p.m_Time.m_nGPSWeek = 1523;
  p.m_Time.m_nGPSSeconds = static_cast<uint32_t>(n);
  return p;
}

ovnTrackSettings_t EveryFix() {
  ovnTrackSettings_t s;
  s.m_nMode = 11;
  s.m_nRecording = 1;
  return s;
}

TEST(ActiveTrackCrashTest, SavedPointsSurviveKillsAtRandomPoints) {
  cetest::TempDeviceRoot root{"acttrk_kill"};
  std::mt19937 rng(67);
  int saved = 0;  // points every returned save held, over all rounds
  for (int round = 0; round < kKills; ++round) {
    const cetest::KillRun run = cetest::RunAndKillAnywhere(rng, 4, 3000, [&](auto report) {
      ovnCActiveTrack track(EveryFix(), OVN_ACTIVE_TRACK_CAPACITY, nullptr);
      int n = track.GetPointCount();
      for (int stop = 0; stop < 20; ++stop) {
        for (int k = 0; k < 1 + stop % 6; ++k) track.SetPVT(Fix(n++));
        // A stop writes the file; the point count is what it returned with.
        if (track.SetRecording(0) == 0) report(track.GetPointCount());
        track.SetRecording(1);
      }
    });
    ASSERT_TRUE(cetest::EndedAsStopped(run)) << run.status;
    for (int32_t v : run.reported) saved = std::max(saved, static_cast<int>(v));
    ovnCActiveTrack track(EveryFix(), OVN_ACTIVE_TRACK_CAPACITY, nullptr);
    const int have = track.GetPointCount();
    ASSERT_GE(have, saved) << "round " << round << ": saved points were lost";
    for (int i = 0; i < have; ++i)
      ASSERT_NEAR(track.GetPoint(static_cast<uint16_t>(i))->m_fLatitude, LatitudeOf(i), 2e-4)
          << "round " << round << ", point " << i;
    saved = have;
  }
}

}  // namespace
