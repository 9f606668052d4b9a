// The searches over place databases written by the test writer: a name
// search over a place table, and the address of a point of interest from
// the nearest street read through the place record reader.
#include <gtest/gtest.h>

#include <filesystem>
#include <memory>
#include <string>
#include <vector>

#include "dbwriter/placedb_writer.h"
#include "kx/places/accessors.h"
#include "kx/places/externaldb.h"
#include "kx/places/placereader.h"
#include "kx/search/groupsearch.h"
#include "kx/search/mapsetsource.h"
#include "kx/search/placesource.h"
#include "kxtest/casefolder.h"
#include "memsource.h"

namespace {

using namespace kxsearch;
using memsrc::KmLat;

// Ends in a slash because the database name is appended directly.
std::string TempDir() { return kxtest::CaseFolder("search_").string() + "/"; }

// Four bytes, lowest first, as the 4-byte columns are written: 20 becomes 14 00 00 00 in hex.
dbw::Bytes Le(uint32_t v) {
  dbw::Bytes b(4, 0);
  for (size_t i = 0; i < 4; ++i) b[i] = static_cast<uint8_t>(v >> (8 * i));
  return b;
}

// Streets in name order: 1 BAD, 2 BADEN, 3 BATH, 4 HIGH STREET (2-20),
// 5 MILL LANE (0-0); the zip/city rows 1 Bath (Somerset), 2 Bristol (Avon).
struct StreetDb {
  // Writes the database to disk and opens it again, so the tests read through the real readers.
  // The write must come before the open, and the configuration before edb is built from it.
  StreetDb() {
    dbw::PlaceZipGroup zip;
    const uint32_t bath = zip.texts.Add("BATH");
    const uint32_t bristol = zip.texts.Add("BRISTOL");
    const uint32_t somerset = zip.texts.Add("SOMERSET");
    const uint32_t avon = zip.texts.Add("AVON");
    const uint32_t zero = zip.texts.Add("0");
    zip.rows = {{1001, bath, somerset, zero}, {2001, bristol, avon, zero}};
    dbw::PlaceLayerGroup streets;
    // One column for each of the three values a street row carries: zip row, low and high house
    // number. Changing one side means changing the other.
    streets.columns = {{'l', 4, 4}, {'l', 4, 4}, {'l', 4, 4}};
    struct Row {
      const char* name;
      // zip is a row number in zip.rows counted from 1, so BAD belongs to Bristol and the other
      // streets to Bath.
      uint32_t zip, low, high;
    } rows[] = {{"BAD", 2, 1, 5},
                {"BADEN", 1, 2, 8},
                {"BATH", 1, 1, 3},
                {"HIGH STREET", 1, 2, 20},
                {"MILL LANE", 1, 0, 0}};
    // Object numbers run from 10 and differ from the row numbers: HIGH STREET is row 4 but object
    // 13.
    int32_t object = 10;
    for (const Row& r : rows) {
      streets.rows.push_back(dbw::PlaceIndexRow{
          streets.texts.Add(r.name), object++, 0, 0, {Le(r.zip), Le(r.low), Le(r.high)}});
    }
    dbw::PlaceDbWriter w;
    w.AddZip(zip);
    w.AddPlaceLayer(streets);
    const std::string dir = TempDir();
    // EXPECT, because the ASSERT macros return from the function and cannot be used in a
    // constructor. Tests check IsValidate themselves where they need to stop.
    EXPECT_TRUE(w.Write(dir, "streets"));
    source.config.zip.table = 0;
    source.config.zip.links = {{0, 0}};
    source.simpleAddresses = {{0, 4, 5}};
    group.dbIndex = 0;
    group.placeTable = 0;
    group.layerId = 3;
    group.collationKind = kxCCollation::kNoCase;
    edb = std::make_unique<ExternalDBase>((dir + "streets").c_str(), &layer, 1, &group, 1, &source,
                                          nullptr);
    list = std::make_unique<kxCPlaceLayerList>(edb.get(), std::vector<int16_t>{0});
    places = std::make_unique<kxCPlaceDatabase>(edb.get(), list.get(),
                                                std::vector<kxCPlaceLayerGroup*>{&group});
    table = std::make_unique<kxCPlaceTableSource>(edb->GetPlaceTable(0));
  }
  // Members are destroyed in reverse order, so table, places, list and edb go before the layer,
  // source and group whose addresses were passed on. Keep that order, and do not move the object
  // once built.
  kxPlaceLayerRef_t layer{0, 0};
  kxPlaceDbSource_t source;
  kxCPlaceLayerGroup group;
  std::unique_ptr<ExternalDBase> edb;
  std::unique_ptr<kxCPlaceLayerList> list;
  std::unique_ptr<kxCPlaceDatabase> places;
  std::unique_ptr<kxCPlaceTableSource> table;
};

TEST(kxCPlaceTableSource, NameSearchOverAWrittenPlaceTable) {
  StreetDb s;
  ASSERT_TRUE(s.edb->IsValidate());
  memsrc::MemDatabase db;
  db.categories = {{"Streets", s.table.get(), {}, true, false}};
  kxCDbSearch search(&db);
  ASSERT_EQ(search.SelectCategory(0), 0u);
  // Before any search the whole table counts, not just the rows that match.
  EXPECT_EQ(search.GetRowCount(), 5);
  ASSERT_EQ(search.SearchByName("Ba", 0), 0u);
  std::vector<std::string> names;
  std::vector<uint32_t> statuses;
  // 1 steps forward, 0 repeats the current result, 2 steps back, 4 goes to the last and 3 to the
  // first. The fourth step passes the end, yet the 0 after it still gives BATH, so reaching the
  // end keeps the position.
  for (int32_t d : {1, 1, 1, 1, 0, 2, 4, 3}) {
    kxCSearchResult* r = nullptr;
    statuses.push_back(search.GetResult(d, &r));
    // The dash keeps both lists the same length when a step gives no result.
    names.push_back(statuses.back() == 0 ? r->GetName() : "-");
  }
  EXPECT_EQ(names, (std::vector<std::string>{"BAD", "BADEN", "BATH", "-", "BATH", "BADEN", "BATH",
                                             "BAD"}));
  EXPECT_EQ(statuses, (std::vector<uint32_t>{0, 0, 0, kxSearchEnd, 0, 0, 0, 0}));
  // A name without matches fails in the search call itself, not at the first GetResult.
  EXPECT_EQ(search.SearchByName("Bz", 0), kxSearchNotReady);
}

TEST(kxCPlaceStreetReader, EntryZipTextsAndHouseNumbers) {
  StreetDb s;
  kxCPlaceStreetReader reader(kxCPlaceRecordReader::Create(s.places.get(), 0));
  ASSERT_TRUE(reader.IsValid());
  std::string name, zip[4], left, right;
  // The later calls work on the entry read last, so ReadEntry has to come first.
  ASSERT_TRUE(reader.ReadEntry(4, &name));
  EXPECT_EQ(name, "HIGH STREET");
  ASSERT_TRUE(reader.ReadZipTexts(zip));
  // HIGH STREET names zip row 1, whose second field is the city.
  EXPECT_EQ(zip[1], "BATH");
  // 12 lies within the street's range 2 to 20, and 30 lies outside it.
  EXPECT_TRUE(reader.FindsHouseNumber("12"));
  EXPECT_FALSE(reader.FindsHouseNumber("30"));
  ASSERT_TRUE(reader.ReadEntry(5, &name));
  ASSERT_TRUE(reader.ReadRangeFirstTexts(&left, &right));
  EXPECT_EQ(left, "0") << "a street without ranges";
}

// A point of interest with house number 12 by the written HIGH STREET (a
// line 0.05 km east) and BATH (0.2 km west).
TEST(kxCGroupSearchResult, AddressThroughThePlaceRecordReader) {
  StreetDb s;
  constexpr double kLon = -2.36, kLat = 51.38;
  // Degrees of longitude for one km, about 0.0143 here: 0.05 km is 0.000715 degrees, or some 71
  // map units, and 0.2 km is 286.
  const double kmLon = 1 / (111.12 * 0.6293203910498375);  // cos 51
  memsrc::MemLayer roads(9);
  // Both lines run north to south for 0.01 degrees either side of kLat, so the distance from a
  // point beside them is purely east to west. The low digits of the record id are the street's
  // row, 4 for HIGH STREET and 3 for BATH.
  roads.AddLine({{kLon + 0.05 * kmLon, kLat - 0.01}, {kLon + 0.05 * kmLon, kLat + 0.01}},
                0xF8000004u);
  roads.AddLine({{kLon - 0.2 * kmLon, kLat - 0.01}, {kLon - 0.2 * kmLon, kLat + 0.01}},
                0xF8000003u);
  memsrc::MemDatabase streetDb;
  streetDb.categories = {{"Streets", s.table.get(), {&roads}, true, false}};
  // Index 0 of the categories set above; the default of -1 would leave the database without a
  // street entry.
  streetDb.street = 0;  // the search list's street entry
  streetDb.layers = {&roads};
  memsrc::MemMap streetMap;
  streetMap.databases = {&streetDb};
  struct Maps : kxISearchMapCollection {
    int32_t MapCount() override { return 1; }
    kxISearchMap* Map(int32_t) override { return map; }
    kxISearchMap* map = nullptr;
  } maps;
  maps.map = &streetMap;
  // Tells the readers which place database and layer belong to a search database, and refuses any
  // other. It captures by reference, so s and streetDb must outlive readers.
  kxCPlaceStreetReaders readers([&](kxISearchDatabase* db, kxCPlaceDatabase** out, int32_t* layer) {
    if (db != &streetDb) return false;
    *out = s.places.get();
    *layer = 0;
    return true;
  });

  memsrc::MemTable poiTable;
  memsrc::MemLayer pois(5);
  poiTable.categories = {{"Food", 1, 1, 2, 0xFFFF, {}}};
  // Row and point name each other: the row holds object index 0, and the point's record id holds
  // row 1. The index is given before the point exists, so rows and points must be added in the
  // same order.
  poiTable.AddRow("Cafe", {pois.OccurrenceOf(0)}, {{"HouseNo", "12"}}, 1, 255);
  pois.AddPoint(kLon, kLat, 0xF8000001u, kxRecordPoi, 1, 255);
  poiTable.AddRow("Deli", {pois.OccurrenceOf(1)}, {}, 1, 255);
  // Deli lies on the longitude of the BATH line and 0.25 km from HIGH STREET, so BATH is its
  // nearest street. It has no HouseNo attribute.
  pois.AddPoint(kLon - 0.2 * kmLon, kLat + KmLat(0.05), 0xF8000002u, kxRecordPoi, 1, 255);
  memsrc::MemDatabase poiDb;
  poiDb.categories = {{"POI", &poiTable, {&pois}, false, false}};
  poiDb.layers = {&pois};

  kxCDbGroupSearch search(&poiDb, &maps, &readers);
  kxCGroupSearchResult* r = nullptr;
  ASSERT_EQ(search.GetResultById(1, &r), 0u);
  kxAddress_t a;
  ASSERT_EQ(r->GetAddress(&a, 0), 0u);
  // The number comes from the row's HouseNo attribute, the street from the nearest line and the
  // city from that street's zip row.
  EXPECT_STREQ(a.text[0], "12");
  EXPECT_STREQ(a.text[1], "HIGH STREET");
  EXPECT_STREQ(a.text[2], "BATH");
  char text[181];
  ASSERT_EQ(search.GetResultById(2, &r), 0u);
  ASSERT_EQ(r->GetAddressText(text, 0), 0u);
  // The first BATH is the street and the second the city, with no number before them. rfind at
  // position 0 tests just the start of the text; what follows is left open.
  EXPECT_EQ(std::string(text).rfind("BATH, BATH", 0), 0u) << text;
}

// A record set of points of interest: "Food" (code 3; Coffee 1, Diners 2)
// rows 1-3 with phone and roaster texts, "Fuel" (code 1; Pumps 1) row 4.
// Each row names object 11 + row - 1 of layer 4.
struct PoiSet {
  // The category ranges, the first-letter rows, the texts and the rows below describe the same
  // four places and must agree; a row added to one has to be added to all.
  PoiSet() {
    dbw::PlaceRecordSetGroup g;
    dbw::PlaceRecordSetGroup::Category food;
    food.name = "Food";
    food.code = 3;
    food.count = 3;
    food.first = 1;
    food.last = 3;
    // The slot is the letter's distance from A plus 12: C is 2 + 12 = 14, D is 15 and P is 27. The
    // value is the first row whose name starts with that letter.
    food.firstRows[14] = 1;  // 'C'
    food.firstRows[15] = 2;  // 'D'
    food.labels = {{"Name", 0}, {"Phone", 1}};
    // Given with code 2 before code 1 on purpose of the check below, which expects them back in
    // code order.
    food.subcategories = {{2, "Diners", {}, 802}, {1, "Coffee", {{"Roaster", 1}}, 801}};
    dbw::PlaceRecordSetGroup::Category fuel;
    fuel.name = "Fuel";
    fuel.code = 1;
    fuel.count = 1;
    fuel.first = 4;
    fuel.last = 4;
    fuel.firstRows[27] = 4;  // 'P'
    fuel.subcategories = {{1, "Pumps", {}, 0}};
    g.categories = {food, fuel};
    // The texts follow the labels: first the category's Phone, then Coffee's own Roaster. The
    // diners have no second label and so pass one text.
    const uint32_t cafe = g.AddRowTexts("CAFE", {"555-1", "BEANS CO"});
    const uint32_t diner1 = g.AddRowTexts("DINER", {"555-2"});
    const uint32_t diner2 = g.AddRowTexts("DINER", {"555-3"});
    const uint32_t pump = g.AddRowTexts("PUMP");
    // Name reference, object, 0, category code and subcategory code. The rows must lie in category
    // order, as a category is stored as a run of rows.
    g.rows = {
        {cafe, 11, 0, 3, 1}, {diner1, 12, 0, 3, 2}, {diner2, 13, 0, 3, 2}, {pump, 14, 0, 1, 1}};
    dbw::PlaceDbWriter w;
    w.AddRecordSet(g);
    const std::string dir = TempDir();
    EXPECT_TRUE(w.Write(dir, "poi"));
    source.recordSetLayer = 0;
    group.dbIndex = 0;
    group.placeTable = 0;
    group.layerId = 4;
    group.collationKind = kxCCollation::kNoCase;
    group.SetMembers({0, 1}, {5, 6});
    edb = std::make_unique<ExternalDBase>((dir + "poi").c_str(), &layer, 1, &group, 1, &source,
                                          nullptr);
    table = std::make_unique<kxCRecordSetTableSource>(edb->GetPlaceTable(0));
  }
  // As in StreetDb, edb and table come last and are destroyed before the members whose addresses
  // edb was given.
  kxPlaceDbSource_t source;
  kxCPlaceLayerGroup group;
  kxPlaceLayerRef_t layer{0, 0};
  std::unique_ptr<ExternalDBase> edb;
  std::unique_ptr<kxCRecordSetTableSource> table;
};

TEST(kxCRecordSetTableSource, RowsCategoriesAndLookUpsOfAWrittenRecordSet) {
  PoiSet p;
  ASSERT_TRUE(p.edb->IsValidate());
  kxCRecordSetTableSource& t = *p.table;
  EXPECT_EQ(t.RowCount(), 4);
  ASSERT_TRUE(t.HasCategories());
  ASSERT_EQ(t.CategoryCount(), 2);
  EXPECT_EQ(t.CategoryName(0, -1), "Food");
  EXPECT_EQ(t.CategoryCode(1), 1);
  ASSERT_EQ(t.SubcategoryCount(0), 2);
  EXPECT_EQ(t.SubcategoryCode(0, 0), 1);  // in code order
  EXPECT_EQ(t.CategoryName(0, 0), "Coffee");
  // Food has subcategories 0 and 1, so 2 gives an empty name; an unknown category gives code 255.
  EXPECT_EQ(t.CategoryName(0, 2), "");
  EXPECT_EQ(t.SubcategoryCode(2, 0), 255);
  int32_t first = 0, last = 0;
  ASSERT_TRUE(t.CategoryRows(1, &first, &last));
  EXPECT_EQ(std::make_pair(first, last), std::make_pair(4, 4));

  kxSearchRow_t row;
  ASSERT_TRUE(t.ReadRow(1, &row));
  EXPECT_EQ(row.name, "CAFE");
  // These are codes, not indexes: Food has index 0 but code 3.
  EXPECT_EQ(std::make_pair(row.category, row.subcategory), std::make_pair(uint8_t{3}, uint8_t{1}));
  ASSERT_EQ(row.occurrences.size(), 1u);
  EXPECT_EQ(row.occurrences[0].layerId, 4);
  EXPECT_EQ(row.occurrences[0].object, 11u);
  // The attribute names are the labels of the category followed by those of the subcategory.
  EXPECT_EQ(row.attributes, (std::vector<std::pair<std::string, std::string>>{
                                {"Phone", "555-1"}, {"Roaster", "BEANS CO"}}));
  EXPECT_FALSE(t.ReadRow(5, &row));
  EXPECT_FALSE(t.ReadRow(0, &row));

  // Rows by reference: a row tag, a name address, an object in its
  // category's run; the second DINER only by its own object.
  std::string name;
  EXPECT_TRUE(t.ReadName(kxRowRecordTag | 4, &name));
  EXPECT_EQ(name, "PUMP");
  // row keeps row 3 from here on, and the cases below use its key.
  ASSERT_TRUE(t.ReadRow(3, &row));
  EXPECT_TRUE(t.ReadName(row.recordKey, &name));
  EXPECT_EQ(name, "DINER");
  struct Case {
    uint32_t recordId, object;
    uint8_t category, subcategory;
    int32_t row;  // 0: not found
  } cases[] = {{kxRowRecordTag | 2, 0, 255, 255, 2},
               {kxRowRecordTag | 9, 0, 255, 255, 0},
               {row.recordKey, 13, 255, 255, 3},
               {row.recordKey, 12, 255, 255, 0},
               {0, 13, 3, 2, 3},
               {0, 13, 1, 255, 0},
               {0, 14, 255, 255, 4},
               {0, 13, 3, 1, 0}};
  // A tagged id decides by row number, so 9 finds nothing. The key of row 3 needs its own object:
  // 13 fits, 12 belongs to the other DINER. Without an id the object is sought in the given
  // category, where 255 accepts any; object 13 is thus missed under Fuel and under Coffee.
  for (const Case& c : cases) {
    const uint32_t object[3] = {4, c.object, 0};
    int32_t found = 0;
    EXPECT_EQ(t.FindRow(c.recordId, object, c.category, c.subcategory, &found), c.row != 0)
        << c.recordId << " " << c.object;
    // The row number is compared just where a row is expected; its value after a failure is left
    // open.
    if (c.row) {
      EXPECT_EQ(found, c.row);
    }
  }
  // A place table that is no record set has no rows here.
  kxCRecordSetTableSource none(nullptr);
  // A null table behaves as an empty one.
  EXPECT_EQ(none.RowCount(), 0);
  EXPECT_FALSE(none.HasCategories());
}

TEST(kxCRecordSetTableSource, GroupSearchByCategoryNameAndNearAPosition) {
  PoiSet p;
  memsrc::MemLayer pois(4);
  // Objects 0-10 lie far away and name no place; 11-14 are the rows'.
  for (int i = 0; i < 11; ++i) pois.AddPoint(20, 10, kxNoRecordId);
  // Distances north of the search position, negative for south, in row order.
  const double km[] = {1.0, -2.0, 4.0, -0.5};
  const uint8_t codes[][2] = {{3, 1}, {3, 2}, {3, 2}, {1, 1}};
  for (int r = 0; r < 4; ++r)
    pois.AddPoint(-3.0, 51.4 + KmLat(km[r]), kxRowRecordTag | static_cast<uint32_t>(r + 1),
                  kxRecordPoi, codes[r][0], codes[r][1]);
  // The codes the layer reports as held: 1 for Fuel and 3 for Food.
  pois.codes = {1, 3};
  memsrc::MemDatabase db;
  db.categories = {{"Points of interest", p.table.get(), {&pois}, false, false}};
  db.layers = {&pois};
  kxCDbGroupSearch s(&db);
  ASSERT_TRUE(s.IsReady());
  EXPECT_EQ(s.GetPoiCount(-1, -1), 4);
  EXPECT_EQ(s.GetPoiCount(0, -1), 3);
  char name[64];
  // Index 1 is Diners because Coffee, with the lower code, comes first.
  ASSERT_EQ(s.GetCategoryName(name, 0, 1), 0u);
  EXPECT_STREQ(name, "Diners");

  // Reads forward until a status other than 0, so the search is left at its end afterwards.
  auto names = [&s]() {
    std::vector<std::string> out;
    kxCGroupSearchResult* r = nullptr;
    while (s.GetResult(1, &r) == 0) out.push_back(r->GetName());
    return out;
  };
  ASSERT_EQ(s.SearchByName(0, -1, "d", 0), 0u);
  EXPECT_EQ(names(), (std::vector<std::string>{"DINER", "DINER"}));
  ASSERT_EQ(s.SearchNear({-3.0, 51.4}, -1, -1, 10, 5.0f, kxSearchMergeRows, nullptr), 0u);
  // Sorted by distance whatever the direction: 0.5, 1, 2 and 4 km. Name or row order would put
  // CAFE first.
  EXPECT_EQ(names(), (std::vector<std::string>{"PUMP", "CAFE", "DINER", "DINER"}));
  ASSERT_EQ(s.SearchNear({-3.0, 51.4}, 0, 1, 10, 5.0f, kxSearchMergeRows, nullptr), 0u);
  EXPECT_EQ(names(), (std::vector<std::string>{"DINER", "DINER"}));
  kxCGroupSearchResult* r = nullptr;
  // Goes back to the first result after names() has run to the end. That is row 2, 2 km away,
  // ahead of row 3 at 4 km, and the phone number tells the two diners apart.
  ASSERT_EQ(s.GetResult(3, &r), 0u);
  EXPECT_STREQ(r->FindAttribute("Phone"), "555-2");
  kxDblPoint_t at{0, 0};
  r->GetPosition(&at);
  // 51.4 - 2 / 111.12 is about 51.382, so y is about -51.382. The tolerance leaves room for
  // rounding to the 1e-5 degree grid.
  EXPECT_NEAR(at.y, -(51.4 + KmLat(-2.0)), 1e-4);  // frame: minus the latitude
}

}  // namespace
