// The time zone list over files written from tzdata: the binary list with
// its two exchanged zones, the text list with the registry, the registry
// alone, applying a zone and the daylight switch.
#include "shell/timezonelist.h"

#include <gtest/gtest.h>

#include <ce/locale.h>
#include <ce/registry.h>
#include <ce/utf.h>

#include <filesystem>

#include "shell/shelldatafile.h"
#include "shell/shelltexts.h"
#include "shellfixture.h"
#include "tzlist/tzlist.h"

namespace {

// Builds zone lists from the host's tzdata and checks what TimeZoneList makes of them. SetUp fills
// zones_ once per test; the test then writes them out as the binary file, the text file or the
// registry seed, and Build takes the list from what it finds. Names come from the loaded text
// library, with a fallback where it has none. The settings store links the parts: setting 17 goes
// with the language, and Apply leaves the chosen index in setting 45.
std::string U8(const std::u16string& s) { return ce::to_utf8(s.c_str()); }

class TimeZones : public shelltest::ShellRoot {
 protected:
  void SetUp() override {
    if (!std::filesystem::exists("/usr/share/zoneinfo/Europe/Paris"))
      GTEST_SKIP() << "tzdata (the zoneinfo files) is not installed";
    std::string error;
    ASSERT_TRUE(tzlist::BuildZones("/usr/share/zoneinfo", zones_, error)) << error;
    // The tests rely on this count: index 32 is the last zone and 33 the first one refused.
    ASSERT_EQ(zones_.size(), 33u);
    saved_ = TIME_ZONE_INFORMATION{};
    GetTimeZoneInformation(&saved_);
  }
  void TearDown() override { SetTimeZoneInformation(&saved_); }
  // Keeps the first `records` records of the full file, so a smaller number gives a shorter but
  // well-formed list.
  void PutData(size_t records) {
    std::vector<uint8_t> bytes = tzlist::DataFile(zones_);
    bytes.resize(records * kTzRecordSize);
    Put("Windows/Hubdeck/ovnSHTzList.dat", std::string(bytes.begin(), bytes.end()));
  }
  // The seed file takes effect through the reload, so a list that needs the registry must be built
  // after this call.
  void PutSeed() {
    Put("Windows/Registry.seed", tzlist::RegistrySeed(zones_));
    ASSERT_EQ(ce::registry_reload(), ERROR_SUCCESS);
  }
  std::vector<tzlist::Built> zones_;
  TIME_ZONE_INFORMATION saved_;
};

TEST_F(TimeZones, BinaryListNamesFromTheLibraryAndTheTwoExchangedZones) {
  PutData(33);
  Put("Windows/Hubdeck/ovnSHTzList.dat.~tmpabcdef", "");  // ignored
  ShellDataFile store;
  ShellTextLoader texts;
  texts.Load(0);
  TimeZoneList list(store, texts);
  list.Build();
  ASSERT_EQ(list.Count(), 33u);
  TimeZoneEntry e;
  ASSERT_TRUE(list.GetEntry(14, e));
  EXPECT_EQ(U8(e.name), "Benelux, France, Germany, Italy, Norway, Spain, Sweden, Switzerland...");
  // Bias is in minutes and is added to local time to get UTC, so one hour east is -60;
  // DaylightBias takes off another hour in summer.
  EXPECT_EQ(e.zone.Bias, -60);
  EXPECT_EQ(e.zone.DaylightBias, -60);
  EXPECT_EQ(e.zone.DaylightDate.wMonth, 3);
  // Records 9 and 10 carry each other's zone; names stay with their index.
  ASSERT_TRUE(list.GetEntry(9, e));
  EXPECT_EQ(U8(e.name), "Argentina, Brazil");
  // The file holds 210 in record 9 and 180 in record 10. Names go by index, so without the
  // exchange Argentina and Brazil would get Newfoundland's three and a half hours.
  EXPECT_EQ(e.zone.Bias, 180);
  EXPECT_EQ(e.nameId, 9);
  ASSERT_TRUE(list.GetEntry(10, e));
  EXPECT_EQ(U8(e.name), "Newfoundland (Canada)");
  EXPECT_EQ(e.zone.Bias, 210);
  EXPECT_EQ(U8(e.shortName), "NST");
  ASSERT_TRUE(list.GetEntry(13, e));
  EXPECT_EQ(U8(e.name), "Ireland, Scotland, England, Portugal...") << "\"(GMT) \" cut too";
  EXPECT_FALSE(list.GetEntry(33, e));

  // French names after a language change; the same language twice builds once.
  store.Set(17, int32_t{1});
  // The library and setting 17 change together before Build, since a Build with the language
  // unchanged keeps the old list and its names.
  texts.Load(1);
  list.Build();
  ASSERT_TRUE(list.GetEntry(13, e));
  EXPECT_EQ(U8(e.name),
            "Irlande, \xC3\x89"
            "cosse, Angleterre, Portugal...");
  // A second reading would now find five records, so a count of 33 proves the file was not opened
  // for its contents again.
  PutData(5);
  list.Build();
  EXPECT_EQ(list.Count(), 33u) << "same language: the list stays";
}

TEST_F(TimeZones, ShortAndOddSizedFiles) {
  ShellDataFile store;
  ShellTextLoader texts;  // built-in table: no zone names
  const struct {
    size_t bytes;
    uint32_t count;
  } cases[] = {{204 * 10, 10}, {204 * 12 + 100, 12}, {100, 0}};
  for (const auto& c : cases) {
    SCOPED_TRACE(c.bytes);
    std::vector<uint8_t> bytes = tzlist::DataFile(zones_);
    bytes.resize(c.bytes);
    Put("Windows/Hubdeck/ovnSHTzList.dat", std::string(bytes.begin(), bytes.end()));
    // Each case needs a new list, because one already built would keep its entries while the
    // language stays the same.
    TimeZoneList list(store, texts);
    list.Build();
    EXPECT_EQ(list.Count(), c.count);
    TimeZoneEntry e;
    if (c.count == 0) continue;
    ASSERT_TRUE(list.GetEntry(0, e));
    EXPECT_EQ(U8(e.name), "N/A");
    if (c.count == 10) {
      ASSERT_TRUE(list.GetEntry(9, e));
      // The exchange needs index 10, so with ten records entry 9 keeps the 210 it has in the file.
      EXPECT_EQ(e.zone.Bias, 210) << "a list without an eleventh record exchanges nothing";
    }
  }
}

TEST_F(TimeZones, TextListWithTheRegistrysZones) {
  PutSeed();
  std::string text = tzlist::TextFile(zones_);
  text += "99 3 short-line\r\n";  // three fields: skipped
  text += "98\r\n";
  Put("Windows/Hubdeck/ovnSHTzList.txt", text);
  ShellDataFile store;
  ShellTextLoader texts;
  TimeZoneList list(store, texts);
  list.Build();
  // Both added lines are left out, otherwise the count would be 35.
  ASSERT_EQ(list.Count(), 33u);
  TimeZoneEntry e;
  ASSERT_TRUE(list.GetEntry(21, e));
  EXPECT_EQ(U8(e.name), "(GMT+05:30) Asia/Kolkata") << "fallback name of the line";
  EXPECT_EQ(e.zone.Bias, -330);
  EXPECT_EQ(U8(e.zone.StandardName), "IST");
  ASSERT_TRUE(list.GetEntry(10, e));
  // The exchange belongs to the binary file; done here as well, it would give entry 10 the 180 of
  // its neighbour.
  EXPECT_EQ(e.zone.Bias, 210) << "the registry's zones are in list order";

  texts.Load(0);
  store.Set(17, int32_t{0});
  TimeZoneList named(store, texts);
  named.Build();
  ASSERT_TRUE(named.GetEntry(21, e));
  EXPECT_EQ(U8(e.name), "India");
}

TEST_F(TimeZones, RegistryAloneAndNothingAtAll) {
  ShellDataFile store;
  ShellTextLoader texts;
  {
    TimeZoneList empty(store, texts);
    empty.Build();
    EXPECT_EQ(empty.Count(), 0u);
    EXPECT_FALSE(empty.Apply(0));
    TimeZoneEntry e;
    int32_t i = 0;
    EXPECT_FALSE(empty.Next(i, e));
  }
  PutSeed();
  TimeZoneList list(store, texts);
  list.Build();
  ASSERT_EQ(list.Count(), 33u);
  TimeZoneEntry e;
  ASSERT_TRUE(list.GetEntry(27, e));
  EXPECT_EQ(U8(e.name), "(GMT+09:00) Asia/Tokyo");
  EXPECT_EQ(e.zone.Bias, -540);
  EXPECT_EQ(U8(e.zone.StandardName), "JST");
}

TEST_F(TimeZones, ApplyKeepsTheInstantAndStoresTheIndex) {
  PutData(33);
  ShellDataFile store;
  ShellTextLoader texts;
  TimeZoneList list(store, texts);
  EXPECT_EQ(list.GetStoredIndex(), 1) << "absent setting";
  SYSTEMTIME before, after, local;
  GetSystemTime(&before);
  // A zone without daylight saving makes the 330 minutes checked below hold on any day of the
  // year.
  ASSERT_TRUE(list.Apply(21));  // India, +05:30, no daylight saving
  GetSystemTime(&after);
  GetLocalTime(&local);
  const int32_t beforeMin = before.wHour * 60 + before.wMinute;
  const int32_t afterMin = after.wHour * 60 + after.wMinute;
  // The minute may turn between the two readings, so 1 is allowed. Adding 1440 covers midnight:
  // from 1439 to 0 gives (0 - 1439 + 1 * 1440) % 1440 = 1.
  EXPECT_LE((afterMin - beforeMin + 1440) % 1440, 1) << "the UTC clock did not move";
  // Local time may already be on the next day: 20:00 UTC is 1200 and 01:30 is 90, and (90 - 1200 +
  // 1440) % 1440 = 330.
  EXPECT_EQ((local.wHour * 60 + local.wMinute - afterMin + 1440) % 1440, 330);
  int32_t stored = 0;
  EXPECT_EQ(store.Get(45, stored), 1);
  EXPECT_EQ(stored, 21);
  EXPECT_EQ(list.CurrentIndex(), 21);
  EXPECT_FALSE(list.Apply(33));
  EXPECT_EQ(list.CurrentIndex(), 21);

  int32_t i = 0;
  TimeZoneEntry e;
  // The index is both input and result, and the walk is a ring: back from 0 is 32, and forward
  // from 32 is 0.
  ASSERT_TRUE(list.Previous(i, e));
  EXPECT_EQ(i, 32);
  ASSERT_TRUE(list.Next(i, e));
  EXPECT_EQ(i, 0);
}

TEST_F(TimeZones, DaylightSwitchWritesAutoDstAndTellsTheSystem) {
  PutSeed();
  ShellDataFile store;
  ShellTextLoader texts;
  TimeZoneList list(store, texts);
  // Any non-zero flag is stored as 1, as 5 shows; the last 0 checks that the switch also goes off
  // again after being on.
  for (const auto& [flag, expected] : {std::pair{0u, 0u}, {5u, 1u}, {0u, 0u}}) {
    SCOPED_TRACE(flag);
    list.SetDaylight(flag);
    HKEY clock = nullptr;
    ASSERT_EQ(RegOpenKeyExW(HKEY_LOCAL_MACHINE, u"SOFTWARE\\MICROSOFT\\CLOCK", 0, KEY_READ, &clock),
              ERROR_SUCCESS);
    // 9 is neither expected value, so a read that leaves the variable alone cannot pass.
    DWORD value = 9, size = 4, type = 0;
    EXPECT_EQ(
        RegQueryValueExW(clock, u"AutoDST", nullptr, &type, reinterpret_cast<BYTE*>(&value), &size),
        ERROR_SUCCESS);
    RegCloseKey(clock);
    EXPECT_EQ(value, expected);
    EXPECT_EQ(ce::daylight_time(), expected);
  }
}

}  // namespace
