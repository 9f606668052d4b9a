// Backlight levels over the "BAK1:" double and speaker volume over wave-out
// device 0, with the tables of brightness.dat.
#include "shell/backlightvolume.h"

#include <gtest/gtest.h>

#include <ce/backlight.h>
#include <ce/mmsystem.h>

#include "shell/shelldatafile.h"
#include "shellfixture.h"

namespace {

class Backlight : public shelltest::ShellRoot {
 protected:
  void SetUp() override {
    ce::backlight::set_present(true);
    ce::audio::set_present(true);
  }
  void TearDown() override {
    ce::backlight::set_present(true);
    ce::audio::set_present(true);
  }
  const std::string levels_ = "Windows/Hubdeck/brightness.dat";
};

TEST_F(Backlight, PercentsMapToTableLevelsAndBack) {
  Put(levels_, "Dimming=5,20\r\nNoDimming=10,50,90,200\r\nOther=1\r\n");
  ShellDataFile store;
  CBacklightVolume b(store);
  EXPECT_EQ(b.NoDimmingTable(), (std::vector<uint8_t>{10, 50, 90, 200}));
  EXPECT_EQ(b.DimmingTable(), (std::vector<uint8_t>{5, 20}));
  const struct {
    uint32_t percent, dimming, level;
  } sets[] = {{0, 0, 10}, {50, 0, 90}, {100, 0, 200}, {33, 0, 50}, {49, 1, 5}, {50, 1, 20}};
  for (const auto& s : sets) {
    SCOPED_TRACE(s.percent);
    b.SetBrightnessPercent(s.percent, s.dimming);
    EXPECT_EQ(ce::backlight::level(), s.level);
  }
  b.SetBrightnessPercent(101, 0);
  EXPECT_EQ(ce::backlight::level(), 20u) << "above 100 changes nothing";

  ce::backlight::set_level(60);
  EXPECT_EQ(b.GetBrightnessPercent(), 66);
  EXPECT_EQ(b.GetLevelIndex(), 2u);
  store.Set(25, uint8_t{1});  // dimming table for the read-back
  ce::backlight::set_level(20);
  EXPECT_EQ(b.GetBrightnessPercent(), 100);
  ce::backlight::set_level(250);
  EXPECT_EQ(b.GetLevelIndex(), 4u) << "every entry lower: the count";
  EXPECT_EQ(b.GetBrightnessPercent(), 100);
}

TEST_F(Backlight, FileEdgesLowBytesLongListsAndMissingKeys) {
  std::string many = "NoDimming=300";  // 120 levels in one line of 251 characters
  for (int i = 1; i < 120; ++i) many += "," + std::to_string(i % 10);
  Put(levels_, many + "\n");
  ShellDataFile store;
  CBacklightVolume b(store);
  ASSERT_EQ(b.NoDimmingTable().size(), 100u);
  EXPECT_EQ(b.NoDimmingTable()[0], 44) << "300 keeps its low byte";
  EXPECT_EQ(b.NoDimmingTable()[99], 9);
  EXPECT_TRUE(b.DimmingTable().empty());
  ce::backlight::set_level(7);
  b.SetBrightnessPercent(50, 1);
  EXPECT_EQ(ce::backlight::level(), 7u) << "an empty table sets nothing";

  std::filesystem::remove(Host(levels_));
  CBacklightVolume none(store);
  EXPECT_EQ(none.NoDimmingTable(), std::vector<uint8_t>{100});
  none.SetBrightnessPercent(0, 0);
  EXPECT_EQ(ce::backlight::level(), 100u);
  EXPECT_EQ(none.GetBrightnessPercent(), 100);
}

TEST_F(Backlight, StepsWrapOrStopAndStoreThroughTheSetter) {
  Put(levels_, "NoDimming=10,50,90\n");
  ShellDataFile store;
  CBacklightVolume b(store);
  std::vector<int32_t> stored;
  b.SetBrightnessSetter([&](int32_t p) { stored.push_back(p); });
  ce::backlight::set_level(90);
  b.NextLevel(true, true);
  EXPECT_EQ(ce::backlight::level(), 10u);
  b.NextLevel(false, true);
  EXPECT_EQ(ce::backlight::level(), 50u);
  ce::backlight::set_level(90);
  b.NextLevel(false, false);
  EXPECT_EQ(ce::backlight::level(), 90u);
  b.SetLevelIndex(1, true);
  EXPECT_EQ(ce::backlight::level(), 50u);
  b.SetLevelIndex(7, false);
  EXPECT_EQ(ce::backlight::level(), 50u) << "past the table: no change";
  EXPECT_EQ(stored, (std::vector<int32_t>{0, 50}));
}

TEST_F(Backlight, VolumeAndMissingDevices) {
  ShellDataFile store;
  CBacklightVolume b(store);
  b.SetVolumePercent(50);
  EXPECT_EQ(ce::audio::volume(), 32767u);
  EXPECT_EQ(b.GetVolumePercent(), 50);
  b.SetVolumePercent(100);
  EXPECT_EQ(ce::audio::volume(), 0xFFFFu) << "the low 16 bits, the high ones 0";
  EXPECT_EQ(b.GetVolumePercent(), 100);

  ce::audio::set_present(false);
  b.SetVolumePercent(10);
  EXPECT_EQ(b.GetVolumePercent(), 0);
  ce::audio::set_present(true);
  EXPECT_EQ(ce::audio::volume(), 0xFFFFu);

  ce::backlight::set_level(33);
  ce::backlight::set_present(false);
  b.SetBrightnessPercent(0, 0);
  b.NextLevel(true, true);
  EXPECT_EQ(b.GetBrightnessPercent(), 0);
  EXPECT_EQ(b.GetLevelIndex(), 0u);
  ce::backlight::set_present(true);
  EXPECT_EQ(ce::backlight::level(), 33u);
}

// Requests the tables or the 16-bit volume cannot hold leave the device as is
// or at its limit.
TEST_F(Backlight, OutOfRangeRequestsStayInBounds) {
  Put(levels_, "Dimming=5,6\n");
  ShellDataFile store;
  CBacklightVolume b(store);
  std::vector<int32_t> stored;
  b.SetBrightnessSetter([&](int32_t p) { stored.push_back(p); });
  ce::backlight::set_level(33);
  b.NextLevel(true, true);
  b.NextLevel(true, false);
  EXPECT_EQ(ce::backlight::level(), 33u) << "no no-dimming levels to step through";
  EXPECT_TRUE(stored.empty());

  b.SetVolumePercent(150);
  EXPECT_EQ(ce::audio::volume(), 0xFFFFu) << "full scale, nothing in the high 16 bits";
}

}  // namespace
