// Address of a point of interest: from its attributes, else from the
// nearest street of a street map (0.1 then 0.3 km) read through a street
// reader that checks the house number against the street's ranges.
#include <gtest/gtest.h>

#include <cmath>
#include <map>
#include <set>
#include <string>

#include "kx/search/groupsearch.h"
#include "memsource.h"

namespace {

using namespace kxsearch;
using memsrc::KmLat;

// Checks how a point of interest gets its address, with maps, tables and street reader all faked
// in memory. Town holds a point layer, a street layer and the maps that carry the streets; a group
// search over it hands out results, whose address calls use the point's own attributes or look up
// a street through FakeReader. The fake streets are keyed by street table row, so table and reader
// must be filled together. The count of readers made shows whether a street lookup took place.
constexpr double kLon = -2.36, kLat = 51.38;
constexpr uint32_t kRow = 0xF8000000u;

// Degrees of longitude for km east at the searches' whole-degree cosine.
double KmLon(double km) { return km / (111.12 * std::cos(51.0 * M_PI / 180.0)); }

TEST(kxTrimWhitespace, TabsLineEndsAndSpacesOnBothEnds) {
  char a[] = " \t High Street\r\n";
  kxTrimWhitespace(a);
  EXPECT_STREQ(a, "High Street");
  char b[] = " \t\r\n";
  kxTrimWhitespace(b);
  EXPECT_STREQ(b, "");
}

TEST(kxComposeStreetName, PrefixBaseTypeAndSuffixInDisplayOrder) {
  char out[46];
  kxComposeStreetName("High\x09Street", out);
  EXPECT_STREQ(out, "High Street");
  // The literal is split because a hex escape takes in the hex digits that follow it: \x11
  // directly before Ext would swallow the E. The part after \x10 comes out in front and the part
  // after \x11 at the end, so N leads and Ext closes.
  kxComposeStreetName(
      "Main\x09St\x10"
      "N\x11"
      "Ext",
      out);
  EXPECT_STREQ(out, "N Main St Ext");
}

struct FakeReader : kxIStreetReader {
  struct Street {
    std::string name;
    std::set<std::string> numbers;
  };
  bool IsValid() override { return valid; }
  bool ReadEntry(int32_t row, std::string* name) override {
    auto it = streets.find(row);
    if (it == streets.end()) return false;
    // Remembers the row just read, as FindsHouseNumber answers for this street; a row not found
    // leaves the previous one in place.
    current = row;
    *name = it->second.name;
    return true;
  }
  // The expected addresses show texts[1] and then texts[0], as in "Bath, Somerset"; the other two
  // must stay out of them.
  bool ReadZipTexts(std::string texts[4]) override {
    texts[0] = "Somerset";
    texts[1] = "Bath";
    texts[2] = "BA1";
    texts[3] = "01225";
    return true;
  }
  bool FindsHouseNumber(const char* number) override {
    return streets[current].numbers.count(number) > 0;
  }
  bool ReadRangeFirstTexts(std::string* left, std::string* right) override {
    *left = "1";
    *right = "2";
    return true;
  }
  bool valid = true;
  std::map<int32_t, Street> streets;
  int32_t current = 0;
};

// Hands out the same reader at each call, so a test can change it between lookups, and counts the
// calls.
struct FakeReaders : kxIStreetReaderFactory {
  std::shared_ptr<kxIStreetReader> Make(kxISearchDatabase*) override {
    ++made;
    return reader;
  }
  std::shared_ptr<FakeReader> reader = std::make_shared<FakeReader>();
  int32_t made = 0;
};

struct Maps : kxISearchMapCollection {
  int32_t MapCount() override { return static_cast<int32_t>(maps.size()); }
  kxISearchMap* Map(int32_t i) override { return maps[static_cast<size_t>(i)]; }
  std::vector<kxISearchMap*> maps;
};

// Points of interest at the centre (three) and 0.5 km east (Mill); streets
// running north-south: High Street 0.05 km east, Old Road 0.08 km west and
// Mill Lane 0.7 km east (0.2 km from Mill). A map of kind 1 comes first.
struct Town {
  Town() : pois(5), roads(9) {
    poiTable.categories = {{"Food", 1, 1, 4, 0xFFFF, {{"Cafes", 1, 0xFFFF}}}};
    AddPoi("Cafe", {{"Address", "12, High Street"}, {"City", "Bath"}}, 0, 0);
    AddPoi("Deli", {{"HouseNo", "12"}}, 0, 0);
    AddPoi("Forge", {{"Address", "30, Somewhere"}, {"City", "Wells"}}, 0, 0);
    AddPoi("Mill", {}, 0, 0.5);
    // The databases and maps keep addresses of this Town's own members, so a Town must stay where
    // it was built and not be copied.
    poiDb.categories = {{"POI", &poiTable, {&pois}, false, false}};
    poiDb.layers = {&pois};

    AddStreet("High\x09Street", 0.05, {"12", "14"});
    AddStreet("Mill\x09Lane", 0.7, {});
    AddStreet("Old\x09Road", -0.08, {"30"});
    streetDb.categories = {{"Streets", &streetTable, {&roads}, true, false}};
    streetDb.street = 0;  // the search list's street entry
    streetDb.layers = {&roads};
    streetDb.bounds = {kLon - 1, kLon + 1, kLat - 1, kLat + 1};
    streetMap.databases = {&streetDb};
    otherMap.kind = 1;
    otherMap.databases = {&streetDb};
    maps.maps = {&otherMap, &streetMap};
  }
  void AddPoi(const std::string& name, std::vector<std::pair<std::string, std::string>> attributes,
              double kmNorth, double kmEast) {
    // The occurrence is taken before the point is added, while the layer's object count is still
    // the index the new point will get; with the steps swapped it would name one object too far.
    const int32_t row =
        poiTable.AddRow(name, {pois.OccurrenceOf(pois.objects.size())}, attributes, 1, 1);
    pois.AddPoint(kLon + KmLon(kmEast), kLat + KmLat(kmNorth), kRow | row, kxRecordPoi, 1, 1);
    poiTable.categories[0].last = row;
  }
  void AddStreet(const std::string& name, double kmEast, std::set<std::string> numbers) {
    const int32_t row = streetTable.AddRow(name, {roads.OccurrenceOf(roads.objects.size())});
    const double x = kLon + KmLon(kmEast);
    roads.AddLine({{x, kLat - 0.02}, {x, kLat + 0.02}}, kRow | row, kxRecordLine);
    readers.reader->streets[row] = {name, std::move(numbers)};
  }
  // The address text of POI row `row` under flags.
  uint32_t Text(int32_t row, uint32_t flags, std::string* out) {
    // A new search for each call, so no address, or lack of one, is carried over from an earlier
    // call.
    kxCDbGroupSearch s(&poiDb, &maps, &readers);
    kxCGroupSearchResult* r = nullptr;
    EXPECT_EQ(s.GetResultById(row, &r), 0u);
    char text[181];
    const uint32_t st = r->GetAddressText(text, flags);
    *out = text;
    return st;
  }

  memsrc::MemTable poiTable, streetTable;
  memsrc::MemLayer pois, roads;
  memsrc::MemDatabase poiDb, streetDb;
  memsrc::MemMap streetMap, otherMap;
  Maps maps;
  FakeReaders readers;
};

TEST(kxCGroupSearchResult, AddressFromAttributes) {
  Town t;
  kxCDbGroupSearch s(&t.poiDb, &t.maps, &t.readers);
  kxCGroupSearchResult* r = nullptr;
  ASSERT_EQ(s.GetResultById(1, &r), 0u);
  kxAddress_t a;
  ASSERT_EQ(r->GetAddress(&a, 0), 0u);
  EXPECT_STREQ(a.text[0], "12");
  EXPECT_STREQ(a.text[1], "High Street") << "the blank after the comma trimmed";
  EXPECT_STREQ(a.text[2], "Bath");
  EXPECT_STREQ(a.text[3], "");
  char text[181];
  ASSERT_EQ(r->GetAddressText(text, 0), 0u);
  EXPECT_STREQ(text, "12 High Street, Bath");
  EXPECT_EQ(t.readers.made, 0) << "no street search";
}

TEST(kxCGroupSearchResult, AddressFromTheNearestStreet) {
  Town t;
  // Deli has the number 12 but no street of its own. For Forge, 0x200 passes over its street and
  // city, yet its 30 still steers the choice: High Street at 0.05 km lacks it, Old Road at 0.08 km
  // has it. Mill's nearest street is 0.2 km off, out of reach at 0.1 km and found at 0.3 km; with
  // no house number the text starts with the street.
  struct Row {
    const char* legend;
    int32_t row;
    uint32_t flags;
    uint32_t status;
    const char* text;
  } rows[] = {
      {"attributes only, none there", 2, 0x100, kxSearchNoAddress, ""},
      {"house number in the nearest street's ranges", 2, 0, 0, "12 High Street, Bath, Somerset"},
      {"attributes skipped; a later street holds the number", 3, 0x200, 0,
       "30 Old Road, Bath, Somerset"},
      {"nothing within 0.1 km, a street within 0.3 km", 4, 0, 0, "Mill Lane, Bath, Somerset"},
  };
  for (const Row& r : rows) {
    SCOPED_TRACE(r.legend);
    std::string text;
    EXPECT_EQ(t.Text(r.row, r.flags, &text), r.status);
    EXPECT_EQ(text, r.text);
  }
}

TEST(kxCGroupSearchResult, NoReaderEndsTheLookupForGood) {
  Town t;
  t.readers.reader->valid = false;
  kxCDbGroupSearch s(&t.poiDb, &t.maps, &t.readers);
  kxCGroupSearchResult* r = nullptr;
  ASSERT_EQ(s.GetResultById(2, &r), 0u);
  char text[181];
  EXPECT_EQ(r->GetAddressText(text, 0), kxSearchNoAddress);
  // The reader works again, but the same result must not ask for one: its first failure stands and
  // the count stays at 1.
  t.readers.reader->valid = true;
  EXPECT_EQ(r->GetAddressText(text, 0), kxSearchNoAddress);
  EXPECT_EQ(t.readers.made, 1);
}

}  // namespace
