// Which point-of-interest categories of each loaded map an activity
// profile shows, kept as one saved setting per profile (0x0D01106A,
// 0x0D01106B, 0x0D01106E, 0x0D01106F, 0x0D011070 for profiles 0-4).
// UI thread.
//
// Stored value (little-endian):
//   0       4   magic 0x12340001
//   4       ... one entry per map, in the filter's map order:
//                 2  name field length N (name + NUL, rounded up to 8)
//                 2  count C of shown categories
//                 N  the map name, NUL, zero padding
//                 2C the shown category indices, ascending
//   end - 4 4   terminator 0, 0
#pragma once

#include <cstdint>
#include <string>
#include <string_view>
#include <vector>

#include "ovndataids.h"

// A loaded map and its first-level place categories.
struct MapCategories {
  std::string name;
  std::vector<uint16_t> categories;
};

class PlacesFilter {
 public:
  static constexpr uint32_t kMagic = 0x12340001;
  // The setting of profile 0-4; 0 outside.
  static ovnDataID_t SettingOf(int profile);

  // Every category of every map off; the first map current.
  PlacesFilter(ovnDataID_t settingId, const std::vector<MapCategories>& maps);

  bool SelectMap(size_t index);
  bool SelectMapByName(std::string_view name);
  size_t CurrentMap() const { return m_current; }
  size_t MapCount() const { return m_maps.size(); }
  // 0 without maps or for a category the current map does not list.
  uint8_t IsCategoryEnabled(uint16_t category) const;
  bool SetCategoryEnabled(uint16_t category, uint8_t on);
  uint16_t GetCategoryCount() const;
  uint16_t GetEnabledCount() const;

  // The stored form; empty when it would pass 65535 bytes.
  std::vector<uint8_t> Serialize() const;
  // Stores the value (write mode `flag`); false when there is no value to
  // store or the saved settings refuse it. Nothing is stored on failure.
  bool Save(uint8_t flag) const;
  // Switches on the stored categories; true when nothing is stored.
  bool Load();
  // Sets the flags a stored value lists, entry by entry; false at the
  // first entry that names no loaded map, lists a category the map lacks
  // or runs past the value (the entries before it stay applied).
  bool Deserialize(const uint8_t* value, size_t length);

 private:
  struct Flag {
    uint16_t category;
    uint8_t on;
  };
  struct Entry {
    std::string name;
    std::vector<Flag> flags;  // ascending by category, each once
  };
  // The flag of `category` in `e`; null when the map does not list it.
  static Flag* Find(Entry& e, uint16_t category);
  static const Flag* Find(const Entry& e, uint16_t category);
  ovnDataID_t m_setting;
  std::vector<Entry> m_maps;
  size_t m_current = 0;
};
