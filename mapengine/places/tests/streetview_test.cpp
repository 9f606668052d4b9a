// Street view, city view and the place-table city list over the street
// layer of the test writer, with the cities and street rows of its record
// set held in memory.
#include <gtest/gtest.h>

#include <cstring>
#include <map>
#include <memory>
#include <string>
#include <utility>
#include <vector>

#include "kx/places/phoneme.h"
#include "kx/places/placename.h"
#include "kx/places/streetview.h"
#include "placereader_fixture.h"

namespace {

using placetest::MakeReader;
using placetest::StreetDb;

// The tests run the street view, the city cursor and the city list over tables held in memory, so
// each expected number can be traced to a literal here. A City is one record of CityTable, which
// stands for both the configuration's cities and those a Streets object carries. Streets serves
// groups of rows, and a group's key is a city's linked number. MakeStreets builds the shared data,
// and a test hands it to a database with SetStreetRecords before it makes a reader.
struct City {
  std::string text, alternate;
  int32_t linked;
  int32_t flag1 = 1;  // 0: flag A
  int32_t alternateNumber = 0;
  PlaceNameRecord names;
};

// Record numbers run from 1 to RecordCount(), so record n sits at records[n - 1] and 0 is refused
// like any number out of range. The vector is never reordered: SetOrder only notes the order it
// was given, which lets a test check what the cursor asked for.
class CityTable : public kxICityTable {
 public:
  bool available = true;
  std::vector<City> records;  // primary order
  int32_t order = 0;
  int32_t orderSwitches = 0;

  bool IsAvailable() override { return available; }
  int32_t Order() override { return order; }
  void SetOrder(int32_t o) override {
    order = o;
    ++orderSwitches;
  }
  int32_t RecordCount() override { return static_cast<int32_t>(records.size()); }
  bool ReadKey(int32_t n, int32_t key[2]) override {
    if (n < 1 || n > RecordCount()) return false;
    key[0] = n;
    key[1] = n;
    return true;
  }
  bool ReadText(int32_t n, char* text, int32_t* linked, int32_t* flag1, int32_t* flag2) override {
    if (n < 1 || n > RecordCount()) return false;
    const City& c = records[static_cast<size_t>(n - 1)];
    // The size 46 is the caller's buffer: 45 characters and the terminator. Longer text is cut,
    // not overrun.
    std::snprintf(text, 46, "%s", c.text.c_str());
    *linked = c.linked;
    *flag1 = c.flag1;
    *flag2 = 0;
    return true;
  }
  bool ReadAlternateText(int32_t n, char* text) override {
    if (n < 1 || n > RecordCount()) return false;
    std::snprintf(text, 46, "%s", records[static_cast<size_t>(n - 1)].alternate.c_str());
    return true;
  }
  // The point is derived from the record number, so a test can tell which record was read: record
  // 2 gives (20, -20).
  bool ReadPoint(int32_t primary, kxPlacePoint_t* out) override {
    if (primary < 1 || primary > RecordCount()) return false;
    out->x = primary * 10;
    out->y = -primary * 10;
    out->valid = 1;
    return true;
  }
  const kxCCollation& Collation() override { return kxCCollation::GetDefault(); }
  int32_t TableFlag() override { return 1; }
  // Looks up by linked number, not by record number; the two differ for BRISTOL in MakeStreets,
  // which is record 2 with linked number 3. The first match wins.
  bool ReadNameRecord(int32_t linked, PlaceNameRecord* out) override {
    for (const City& c : records) {
      if (c.linked == linked) {
        *out = c.names;
        return true;
      }
    }
    return false;
  }
};

// One row covers count house number entries starting at entry, so {6, 2, 100} stands for entries 6
// and 7. Several rows may share one street key.
struct StreetRow {
  int32_t entry, count, street;
  std::string text;
};

class Streets : public kxIStreetRecords {
 public:
  std::vector<StreetRow> rows;  // rows from 1
  // Group key to {first row, number of rows}.
  std::map<int32_t, std::pair<int32_t, int32_t>> groups;
  // Street key, not row number, to the street's extra text.
  std::map<int32_t, std::string> extra;
  bool hasExtra = true;
  CityTable cities;

  bool IsAvailable() override { return true; }
  // An unknown group returns false, while a known group without rows returns true with a count of
  // 0. SearchCity is expected to tell the two apart.
  bool GetGroupRun(int32_t group, int32_t* first, int32_t* count) override {
    auto it = groups.find(group);
    if (it == groups.end()) return false;
    *first = it->second.first;
    *count = it->second.second;
    return true;
  }
  bool ReadRow(int32_t row, int32_t* entry, int32_t* count) override {
    if (row < 1 || row > static_cast<int32_t>(rows.size())) return false;
    *entry = rows[static_cast<size_t>(row - 1)].entry;
    *count = rows[static_cast<size_t>(row - 1)].count;
    return true;
  }
  // key[1] is the street key, the same for each row of one street; key[0] is the row itself.
  bool ReadKey(int32_t row, int32_t key[2]) override {
    if (row < 1 || row > static_cast<int32_t>(rows.size())) return false;
    key[0] = row;
    key[1] = rows[static_cast<size_t>(row - 1)].street;
    return true;
  }
  bool ReadText(int32_t row, char* text) override {
    if (row < 1 || row > static_cast<int32_t>(rows.size())) return false;
    std::snprintf(text, 46, "%s", rows[static_cast<size_t>(row - 1)].text.c_str());
    return true;
  }
  // Has three outcomes: false when there is no extra text table at all, true with found unset when
  // the street has no text, and true with found set when text was written. On the first two, text
  // is left untouched.
  bool ReadExtraText(int32_t key, char* text, bool* found) override {
    if (!hasExtra) return false;
    auto it = extra.find(key);
    *found = it != extra.end();
    if (*found) std::snprintf(text, 181, "%s", it->second.c_str());
    return true;
  }
  // The pointer leads into this object, so a copy of Streets hands out its own city table and the
  // pointer is stale once the object is gone.
  kxICityTable* Cities() override { return &cities; }
};

PlaceNameRecord Names(const char* main, const char* fourth) {
  PlaceNameRecord r;
  r.main = main;
  r.fourth = fourth;
  return r;
}

// Bath's streets: three rows of HIGH STREET (entries 4, 5, 6) and MILL
// LANE (entry 9); Bristol's run is empty.
Streets MakeStreets() {
  Streets s;
  s.rows = {{4, 1, 100, "HIGH STREET"},
            {5, 1, 100, "HIGH STREET"},
            {6, 2, 100, "HIGH STREET"},
            {9, 1, 200, "MILL LANE"}};
  // City 1 owns rows 1 to 4. City 3 starts at row 5, one past the last row, with a count of 0.
  s.groups = {{1, {1, 4}}, {3, {5, 0}}};
  // Key 200 is MILL LANE; HIGH STREET, key 100, is left without a text on purpose of the lookups
  // that expect none.
  s.extra = {{200, "Closed on Sundays"}};
  // The cities of the street layer's record set, linked to its zip/city rows.
  s.cities.records = {{"BATH", "", 1, 1, 0, Names("BATH", "0")},
                      {"BRISTOL", "", 3, 1, 0, Names("BRISTOL", "0")}};
  return s;
}

TEST(kxCStreetView, CityRunsNamesAndStreets) {
  StreetDb db;
  Streets streets = MakeStreets();
  db.database->SetStreetRecords(0, &streets);
  auto r = MakeReader(db);
  ASSERT_TRUE(r->HasRecordSet());
  kxCStreetView* view = r->GetStreetView();
  ASSERT_NE(view, nullptr);
  EXPECT_TRUE(view->IsAvailable());

  // The argument is the group key: 3 has an empty run, 7 has no run and 1 has four rows, which
  // gives three different results.
  EXPECT_EQ(view->SearchCity(3, nullptr), 2);  // a run without rows
  EXPECT_EQ(view->Count(), 0);
  EXPECT_EQ(view->SearchCity(7, nullptr), kxStatusNotFound);
  ASSERT_EQ(view->SearchCity(1, nullptr), 0);
  EXPECT_EQ(view->Count(), 4);

  std::pair<int32_t, int32_t> pair;
  char text[46];
  // The pair is {first row, number of rows}. Rows 1 to 3 share a street key and come back as one
  // street, (1, 3); false starts the walk and true moves it on.
  ASSERT_EQ(view->NextStreet(false, &pair, text), 0);
  EXPECT_EQ(pair, std::make_pair(1, 3));
  EXPECT_STREQ(text, "HIGH STREET");
  ASSERT_EQ(view->NextStreet(true, &pair, text), 0);
  EXPECT_EQ(pair, std::make_pair(4, 1));
  EXPECT_STREQ(text, "MILL LANE");
  EXPECT_EQ(view->NextStreet(true, &pair, text), kxStatusEnd);

  // The prefix narrows the city's run to row 4, whose entry is 9. A prefix without a match must
  // also leave the count at 0, not at the previous search's 1.
  ASSERT_EQ(view->SearchCity(1, "MI"), 0);
  EXPECT_EQ(view->Count(), 1);
  int32_t entry = 0, count = 0;
  ASSERT_EQ(view->Next(false, &entry, &count), 0);
  EXPECT_EQ(entry, 9);
  EXPECT_EQ(view->Next(true, &entry, &count), kxStatusEnd);
  EXPECT_EQ(view->SearchCity(1, "ZZ"), kxStatusNotFound);
  EXPECT_EQ(view->Count(), 0);

  // A split search of street names under the exactness flags.
  kxSplitName_t split{};
  std::snprintf(split.base, sizeof split.base, "HIGH");
  EXPECT_EQ(view->SearchSplit(1, split, 0), 0);
  ASSERT_EQ(view->Next(false, &entry, &count), 0);
  EXPECT_EQ(entry, 4);
  EXPECT_EQ(view->SearchSplit(1, split, 0x100), 2);  // the whole base must match

  std::pair<int32_t, int32_t> rows[4];
  int32_t copied = 0;
  // A street of three rows does not fit two slots: the result is 1 and the two rows that fit are
  // still copied. With four slots the result is 0.
  EXPECT_EQ(view->ListRows({1, 3}, rows, 2, &copied), 1);
  EXPECT_EQ(copied, 2);
  EXPECT_EQ(rows[1], std::make_pair(5, 1));
  EXPECT_EQ(view->ListRows({1, 3}, rows, 4, &copied), 0);
  // Sums the rows' entry counts, 1 + 1 + 2, and not the three rows.
  EXPECT_EQ(view->TotalCount({1, 3}), 4);

  char extra[181];
  // Row 4 leads to street key 200, which has a text. Row 1 leads to key 100, which has none and
  // ends with kxStatusEnd; a missing table gives kxStatusNotSupported instead.
  ASSERT_EQ(view->GetRowExtraText({4, 1}, extra), 0);
  EXPECT_STREQ(extra, "Closed on Sundays");
  EXPECT_EQ(view->GetRowExtraText({1, 3}, extra), kxStatusEnd);
  streets.hasExtra = false;
  EXPECT_EQ(view->GetRowExtraText({4, 1}, extra), kxStatusNotSupported);
}

// With the handle's phoneme databases, a place table's phoneme table is its
// streets' extra text table: a street's key finds its phoneme text; a street
// without one has none, whatever the street records hold.
TEST(kxCStreetView, ExtraTextsComeFromThePlaceTablesPhonemeTable) {
  StreetDb db;
  Streets streets = MakeStreets();
  db.database->SetStreetRecords(0, &streets);
  dbw::PlaceDbWriter w;
  dbw::PlaceZipGroup table;
  table.fourFields = false;
  // Keys 0x64 (HIGH STREET) and 0x12C, in key text order.
  table.rows = {{100, table.texts.Add("hai striit"), 0, 0}, {300, table.texts.Add("x"), 0, 0}};
  w.AddZip(table);
  ASSERT_TRUE(w.Write(db.dir, "streetph"));
  kxCPhonemeDb phonemes;
  ASSERT_TRUE(phonemes.AddDatabase(*db.edb, (db.dir + "streetph").c_str(), 3, "1 0 0", 40));
  ASSERT_TRUE(phonemes.Open(nullptr));
  auto r = MakeReader(db);
  kxCStreetView* view = r->GetStreetView();
  ASSERT_NE(view, nullptr);

  char extra[181];
  // From here the phoneme table answers in place of the street records, until the null pointer
  // below hands the lookups back to them.
  db.database->SetPhonemes(&phonemes);
  ASSERT_EQ(view->GetRowExtraText({1, 3}, extra), 0);
  EXPECT_STREQ(extra, "hai striit");
  // MILL LANE's key 200 is not in the phoneme table, and the text the street records hold for it
  // must not be used as a fallback.
  EXPECT_EQ(view->GetRowExtraText({4, 1}, extra), kxStatusEnd);
  EXPECT_EQ(view->GetRowExtraText({9, 1}, extra), kxStatusNotFound);  // no such row
  db.database->SetPhonemes(nullptr);
  ASSERT_EQ(view->GetRowExtraText({4, 1}, extra), 0);
  EXPECT_STREQ(extra, "Closed on Sundays");
}

TEST(kxCStreetView, HouseNumbersOfAChosenStreet) {
  StreetDb db;
  Streets streets = MakeStreets();
  db.database->SetStreetRecords(0, &streets);
  auto r = MakeReader(db);
  kxCStreetView* view = r->GetStreetView();
  ASSERT_NE(view, nullptr);
  // Entries 4 (2-20, postcode 1001), 5 (2-40, 1002), 6 and 7 (1-99 and
  // 11-19, 1001): row 3 counts two entries.
  kxPlacePoint_t p;
  int32_t entry = 0;
  // 12 lies in 2-20 and 2-40, whose postcodes differ, and the result is 1. 15 lies in 1-99 and
  // 11-19, which share a postcode, and the result is 0 with the narrower range's entry, 7. That
  // entry is reached only through row 3's count of 2.
  EXPECT_EQ(view->FindHouseNumber({1, 3}, "12", &p, &entry), 1);
  ASSERT_EQ(view->FindHouseNumber({1, 3}, "15", &p, &entry), 0);
  EXPECT_EQ(entry, 7);
  kxLocatedHouse_t places[3];
  int32_t count = 0;
  ASSERT_EQ(view->ListHouseNumberPlaces({1, 3}, "12", 3, places, &count), 0);
  EXPECT_EQ(count, 2);
  char low[46], high[46];
  // The bounds span all the street's entries; here both come from entry 6, 1-99.
  ASSERT_EQ(view->GetHouseNumberBounds({1, 3}, low, high), 0);
  EXPECT_STREQ(low, "1");
  EXPECT_STREQ(high, "99");
  EXPECT_EQ(view->GetSideParity({1, 3}, "30"), 3);
  // MILL LANE has no ranges: the middle of its first object.
  ASSERT_EQ(view->FindHouseNumber({4, 1}, "3", &p, &entry), 2);
  EXPECT_EQ(entry, 9);
}

TEST(kxCCityCursor, FindsRunsAndStepsThroughThem) {
  CityTable cities;
  // The names are in ascending order, so the ones sharing a prefix stand next to each other: "BA"
  // covers records 1 to 3 and stops before BRISTOL.
  for (const char* name : {"BAD", "BADEN", "BATH", "BRISTOL"}) {
    City city;
    city.text = name;
    // The size is read before the push, so the linked number equals the record number, 1 to 4.
    city.linked = static_cast<int32_t>(cities.records.size()) + 1;
    cities.records.push_back(city);
  }
  // Index 1 is record 2, BADEN. Flag A is the inverse of flag1, so it reads 1 for this record and
  // 0 for record 3.
  cities.records[1].flag1 = 0;
  kxCCityCursor c(&cities);
  int32_t count = 0;
  ASSERT_EQ(c.Find("BA", &count), 0);
  EXPECT_EQ(count, 3);
  std::vector<std::string> seen;
  int32_t linked = -1, record = -1;
  while (c.Step(1, &linked, &record) == 0) seen.push_back(c.GetText(record));
  EXPECT_EQ(seen, (std::vector<std::string>{"BAD", "BADEN", "BATH"}));
  EXPECT_EQ(c.GetFlagA(2), 1);
  EXPECT_EQ(c.GetFlagA(3), 0);
  // "C" sorts after the last record, and the expected status is a failed read, not
  // kxStatusNotFound.
  EXPECT_EQ(c.Find("C", &count), kxStatusReadFailed);
  // SetMode returns the mode it replaces, and the table's order follows the new one.
  EXPECT_EQ(c.SetMode(1), 0);
  EXPECT_EQ(cities.order, 1);
  EXPECT_EQ(c.SetMode(0), 1);
  EXPECT_EQ(cities.order, 0);
  cities.available = false;
  EXPECT_EQ(c.Find("BA", &count), kxStatusNotSupported);
}

TEST(kxCPlaceCityList, KeepsSevenReadersAndFreesTheDroppedOneOnceUnused) {
  StreetDb db;
  Streets streets = MakeStreets();
  db.database->SetStreetRecords(0, &streets);
  // Eight place layers over the same street table.
  kxCPlaceDatabase eight(db.edb.get(), db.list.get(),
                         std::vector<kxCPlaceLayerGroup*>(8, &db.group), &db.geometry);
  eight.SetStreetRecords(0, &streets);
  kxCPlaceCityList list(&eight, &streets.cities);

  // A weak pointer shows when the reader is freed without keeping it alive; the shared pointer to
  // layer 1's reader does keep that one alive.
  std::weak_ptr<kxCPlaceRecordReader> first = list.ReaderOf(0);
  std::shared_ptr<kxCPlaceRecordReader> held = list.ReaderOf(1);
  for (int32_t layer = 2; layer < 7; ++layer) list.ReaderOf(layer);
  EXPECT_EQ(list.CachedReaders(), 7u);
  // Asking again for a cached layer moves it to the front, so the order from newest is now 2, 6,
  // 5, 4, 3, 1, 0 and layer 0 is next to go.
  kxCPlaceRecordReader* third = list.ReaderOf(2).get();
  EXPECT_EQ(list.CachedLayer(0), 2);  // moved to the front, not made again
  EXPECT_EQ(list.ReaderOf(2).get(), third);

  // An eighth layer drops the least recently used one (layer 0).
  list.ReaderOf(7);
  EXPECT_EQ(list.CachedReaders(), 7u);
  EXPECT_TRUE(first.expired());
  for (size_t i = 0; i < list.CachedReaders(); ++i) EXPECT_NE(list.CachedLayer(i), 0);
  // A reader the caller still holds outlives its place in the cache.
  for (int32_t layer = 3; layer < 8; ++layer) list.ReaderOf(layer);
  list.ReaderOf(0);
  list.ReaderOf(2);
  for (size_t i = 0; i < list.CachedReaders(); ++i) EXPECT_NE(list.CachedLayer(i), 1);
  ASSERT_TRUE(held->IsValid());
  EXPECT_EQ(held->FindName("HIGH STREET", 0), 4);
}

TEST(kxCPlaceCityList, ResolvesACityToTheReaderOfItsLayer) {
  StreetDb db;
  Streets streets = MakeStreets();
  db.database->SetStreetRecords(0, &streets);
  // The configuration's cities: BATH names layer 0, YORK a layer without
  // house numbers.
  CityTable configured;
  // The fourth name holds the layer number as text: "0" for BATH, "5" for YORK.
  configured.records = {{"BATH", "", 1, 1, 0, Names("BATH", "0")},
                        {"YORK", "", 2, 1, 0, Names("YORK", "5")}};
  kxCPlaceCityList list(db.database.get(), &configured);
  std::shared_ptr<kxCPlaceRecordReader> reader;
  int32_t city = 0;
  ASSERT_EQ(list.ResolveCity(1, &reader, &city), 0);
  ASSERT_TRUE(reader);
  EXPECT_EQ(city, 1);
  char fourth[46], main[46], alternate[46];
  ASSERT_EQ(list.GetTexts(1, fourth, main, alternate), 0);
  EXPECT_STREQ(main, "BATH");
  EXPECT_STREQ(fourth, "0");
  // The outputs still hold BATH's reader and city, so this also checks that a failure clears them.
  EXPECT_EQ(list.ResolveCity(2, &reader, &city), kxStatusNotSupported);
  EXPECT_FALSE(reader);
  EXPECT_EQ(city, -1);
  kxPlacePoint_t p;
  // The position comes from the configured table, so YORK has one although it resolves to no
  // reader.
  ASSERT_EQ(list.GetPosition(2, &p), 0);
  EXPECT_EQ(p.x, 20);
  EXPECT_EQ(list.GetPosition(-1, &p), kxStatusReadFailed);

  // A layer whose table keeps no cities: no reader to resolve to.
  kxCPlaceDatabase bare(db.edb.get(), db.list.get(), {&db.group}, &db.geometry);
  kxCPlaceCityList none(&bare, &configured);
  EXPECT_EQ(none.ResolveCity(1, &reader, &city), kxStatusNotSupported);
}

}  // namespace
