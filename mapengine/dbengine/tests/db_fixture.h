// A small place database written by the tests: a system record owning the
// countries, countries owning their cities, and an extra record type whose
// file holds no live record. Options damage or compress one part of it.
#pragma once

#include "ce/bytes.h"
#include "dbengine/dbengine.h"
#include "dbwriter/db_writer.h"

#include <gtest/gtest.h>

#include <filesystem>
#include <string>
#include <system_error>
#include <vector>

namespace dbtest {

// Record and set numbers as callers see them.
constexpr int32_t kSystem = 10000, kCountry = 10001, kCity = 10002, kEmpty = 10003;
constexpr int32_t kCountries = 20000, kCities = 20001;
constexpr int32_t kCountryName = 1000, kCountryCode = 1001;
constexpr int32_t kCityName = 2000, kCityPop = 2001, kCityKey = 2002;

// Slot layout (bytes from the slot start).
constexpr int kCountryNameOff = 6, kCountryCodeOff = 22, kCountryCitiesOff = 26,
              kCountryMemberOff = 38;
constexpr int kCityNameOff = 6, kCityPopOff = 26, kCityMemberOff = 30;

struct City {
  std::string name;
  uint32_t population;
};

struct Options {
  std::string version = "V3.01";
  bool compressCities = false;
  dbw::CompressOptions compress;
  size_t truncateCities = 0;        // cut the city file to this many bytes
  uint32_t wrongOwnerCity = 0;      // city slot whose owner pointer is damaged
  bool wrongStoredAddress = false;  // second city stores another address
  bool cyclicCities = false;        // the last city links back to the first
  dbw::Bytes trailer;
};

struct Written {
  std::string dir;
  std::string base;  // directory + name, as d_open takes it
};

inline std::string TempDir() {
  const auto* info = ::testing::UnitTest::GetInstance()->current_test_info();
  std::string name = std::string(info->test_suite_name()) + "_" + info->name();
  for (char& c : name) {
    if (c == '/') c = '_';
  }
  auto dir = std::filesystem::temp_directory_path() / ("mapdb_" + name);
  std::filesystem::remove_all(dir);
  std::filesystem::create_directories(dir);
  return dir.string() + "/";
}

inline dbw::Bytes Text(const std::string& s, size_t n) {
  dbw::Bytes b(n, 0);
  for (size_t i = 0; i < s.size() && i < n; ++i) b[i] = static_cast<uint8_t>(s[i]);
  return b;
}

inline dbw::Dictionary PlacesDictionary(const std::string& prefix, const std::string& version) {
  dbw::Dictionary d;
  d.version = version;
  d.pageSize = 256;
  d.files = {{prefix + ".d01", 'c', 'd', 3, 64, 256, 0},
             {prefix + ".d02", 'c', 'd', 4, 48, 256, 0},
             {prefix + ".d03", 'c', 'd', 4, 16, 256, 0},
             {prefix + ".k01", 'c', 'k', 4, 32, 256, 0}};
  d.records = {{0, 18, 6, 0, -1, 0},  // system record, owns set 0
               {0, 50, 6, 0, 2, 0},   // country
               {1, 42, 6, 2, 3, 0},   // city
               {2, 10, 6, 5, 0, 0}};  // empty type
  dbw::FieldEntry cname{'n', 'c', 16, {16, 0, 0}, kCountryNameOff, 1, 0};
  dbw::FieldEntry ccode{'n', 'l', 4, {0, 0, 0}, kCountryCodeOff, 1, 0};
  dbw::FieldEntry tname{'d', 'c', 20, {20, 0, 0}, kCityNameOff, 2, 0};
  dbw::FieldEntry tpop{'n', 'l', 4, {0, 0, 0}, kCityPopOff, 2, 0};
  dbw::FieldEntry tkey{'d', 'k', 24, {0, 0, 0}, 0, 2, 0};
  d.fields = {cname, ccode, tname, tpop, tkey};
  d.sets = {{0, 0, 6, 0, 1, 0}, {0, 1, kCountryCitiesOff, 1, 1, 0}};
  d.members = {{1, kCountryMemberOff, 0, 0}, {2, kCityMemberOff, 0, 0}};
  d.keys = {{4, 2, 0, 0}, {4, 3, 20, 0}};
  return d;
}

// Writes the places database: countries "Alba" (cities given) and "Brin"
// (no city), a deleted country slot, and a deleted slot of the empty type.
inline Written WritePlaces(const std::string& dir, const std::string& name,
                           const std::vector<City>& cities, const Options& o = {}) {
  Written w{dir, dir + name};
  dbw::Dictionary d = PlacesDictionary(name, o.version);
  if (o.compressCities) {
    d.files[1].flags = 0x40 | (o.compress.variable ? 0x02 : 0);
    dbw::FileEntry index{name + ".i02",
                         'c',
                         'd',
                         o.compress.indexSlotsPerPage,
                         o.compress.indexSlotSize,
                         o.compress.indexPageSize,
                         0};
    d.files.insert(d.files.begin() + 2, index);
    for (auto& r : d.records) {
      if (r.file >= 2) ++r.file;
    }
  }
  d.trailer = o.trailer;
  EXPECT_TRUE(dbw::WriteFile(dir + name + ".dbd", dbw::EncodeDictionary(d)));

  dbw::SlotFile f0(3, 64, 256), f1(4, 48, 256), f2(4, 16, 256), k1(4, 32, 256);
  uint32_t sys = f0.Add();
  dbw::PutRecordHeader(f0.Slot(sys), 0, DbEncodeAddress(0, sys));
  uint32_t alba = f0.Add(), brin = f0.Add(), dead = f0.Add();
  uint32_t albaAddr = DbEncodeAddress(0, alba), brinAddr = DbEncodeAddress(0, brin);
  dbw::PutSetPointer(f0.Slot(sys), 6, 2, albaAddr, brinAddr);
  auto country = [&](uint32_t slot, const std::string& n, uint32_t code, uint32_t prev,
                     uint32_t next) {
    uint8_t* s = f0.Slot(slot);
    dbw::PutRecordHeader(s, 1, DbEncodeAddress(0, slot));
    auto t = Text(n, 16);
    std::copy(t.begin(), t.end(), s + kCountryNameOff);
    ce::put_le32(s + kCountryCodeOff, code);
    dbw::PutMemberPointer(s, kCountryMemberOff, DbEncodeAddress(0, sys), prev, next);
  };
  country(alba, "Alba", 7, 0, brinAddr);
  country(brin, "Brin", 9, albaAddr, 0);
  dbw::PutRecordHeader(f0.Slot(dead), 0x8001, DbEncodeAddress(0, dead));

  std::vector<uint32_t> addrs;
  for (size_t i = 0; i < cities.size(); ++i) addrs.push_back(DbEncodeAddress(1, f1.Add()));
  for (size_t i = 0; i < cities.size(); ++i) {
    uint32_t slot = addrs[i] & 0xFFFFFF;
    uint8_t* s = f1.Slot(slot);
    uint32_t stored = addrs[i];
    if (o.wrongStoredAddress && i == 1) stored = addrs[0];
    dbw::PutRecordHeader(s, 2, stored);
    auto t = Text(cities[i].name, 20);
    std::copy(t.begin(), t.end(), s + kCityNameOff);
    ce::put_le32(s + kCityPopOff, cities[i].population);
    uint32_t owner = slot == o.wrongOwnerCity ? brinAddr : albaAddr;
    dbw::PutMemberPointer(s, kCityMemberOff, owner, i ? addrs[i - 1] : 0,
                          i + 1 < addrs.size() ? addrs[i + 1] : (o.cyclicCities ? addrs[0] : 0));
  }
  dbw::PutSetPointer(f0.Slot(alba), kCountryCitiesOff, static_cast<uint32_t>(cities.size()),
                     addrs.empty() ? 0 : addrs.front(), addrs.empty() ? 0 : addrs.back());
  dbw::PutSetPointer(f0.Slot(brin), kCountryCitiesOff, 0, 0, 0);
  uint32_t gone = f2.Add();
  dbw::PutRecordHeader(f2.Slot(gone), 0x8003, DbEncodeAddress(2, gone));

  EXPECT_TRUE(dbw::WriteFile(dir + name + ".d01", f0.Image()));
  if (o.compressCities) {
    dbw::CompressedFile c = dbw::Compress(f1, o.compress);
    EXPECT_TRUE(dbw::WriteFile(dir + name + ".d02", c.data));
    EXPECT_TRUE(dbw::WriteFile(dir + name + ".i02", c.index));
  } else {
    dbw::Bytes image = f1.Image();
    if (o.truncateCities) image.resize(o.truncateCities);
    EXPECT_TRUE(dbw::WriteFile(dir + name + ".d02", image));
  }
  EXPECT_TRUE(dbw::WriteFile(dir + name + ".d03", f2.Image()));
  EXPECT_TRUE(dbw::WriteFile(dir + name + ".k01", k1.Image()));
  return w;
}

inline std::vector<City> SomeCities(int n) {
  std::vector<City> v;
  for (int i = 0; i < n; ++i) {
    v.push_back({"City" + std::to_string(i), static_cast<uint32_t>(1000 + i)});
  }
  return v;
}

// Records every report of the error callback.
struct Reports {
  static std::vector<std::pair<int32_t, std::string>>& List() {
    static std::vector<std::pair<int32_t, std::string>> list;
    return list;
  }
  static void Callback(int32_t code, const char* text) { List().emplace_back(code, text); }
};

// A fresh task reporting to Reports and a folder of its own per test; the
// task and its databases are closed at the end unless the test did so, and
// the folder is removed.
class TaskTest : public ::testing::Test {
 protected:
  void SetUp() override {
    Reports::List().clear();
    dir_ = TempDir();
    ASSERT_EQ(d_opentask(&task_, nullptr), 0);
    DbSetErrorCallback(task_, Reports::Callback);
  }
  void TearDown() override {
    if (task_) {
      d_close(task_);
      EXPECT_EQ(d_closetask(task_), 0);
    }
    std::error_code ignored;
    std::filesystem::remove_all(dir_, ignored);
  }
  std::string dir_;
  DbTask* task_ = nullptr;
};

}  // namespace dbtest
