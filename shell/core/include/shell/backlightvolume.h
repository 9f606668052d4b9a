// Brightness and volume percentages turned into device values: the
// backlight driver "BAK1:" gets raw levels from the tables of
// "/Hubdeck/brightness.dat", the speaker (wave-out device 0) a 16-bit
// volume. Every device call opens and closes its device. The tables are
// read once, at construction, and never change: no lock is needed.
//
// brightness.dat: 8-bit text lines "Key=level,level,..." with the keys
// "Dimming" and "NoDimming" (case-sensitive); levels dark to bright, each
// stored as its low byte, at most 100 a table. Without the file both tables
// are one entry of 100.
#pragma once

#include <cstdint>
#include <functional>
#include <string>
#include <vector>

class ShellDataFile;

class CBacklightVolume {
 public:
  static constexpr uint32_t kMaxLevels = 100;

  explicit CBacklightVolume(ShellDataFile& store);
  void Load();

  // Percent 0-100 (above 100 does nothing) through the dimming table when
  // dimming is not 0, else the no-dimming one.
  void SetBrightnessPercent(uint32_t percent, uint32_t dimming);
  // The driver's level as a percentage of the table setting 25 selects; 100
  // when the level is above every entry or the table has one entry; 0
  // without the driver.
  int32_t GetBrightnessPercent();
  // Position of the driver's level in the no-dimming table (the count when
  // every entry is lower); 0 without the driver.
  uint32_t GetLevelIndex();
  void SetLevelIndex(uint32_t position, bool store);
  void NextLevel(bool store, bool wrap);
  void SetVolumePercent(uint32_t percent);
  int32_t GetVolumePercent();

  // The settings model's brightness setter, which SetLevelIndex and
  // NextLevel call to store the new percentage.
  void SetBrightnessSetter(std::function<void(int32_t)> setter) {
    setBrightness_ = std::move(setter);
  }
  const std::vector<uint8_t>& DimmingTable() const { return dimming_; }
  const std::vector<uint8_t>& NoDimmingTable() const { return noDimming_; }
  const std::u16string& Path() const { return path_; }

 private:
  void StorePercent();

  ShellDataFile& store_;
  std::vector<uint8_t> dimming_;
  std::vector<uint8_t> noDimming_;
  std::u16string path_;
  std::function<void(int32_t)> setBrightness_;
};
