// The map's fast cache of place tables: a record set takes its block of
// entries (categories from the cache), and the place table bound after it
// takes the entry behind that block.
#include <gtest/gtest.h>

#include <filesystem>
#include <memory>
#include <string>

#include "ce/bytes.h"
#include "dbwriter/placedb_writer.h"
#include "kx/enginefile.h"
#include "kx/fileservice.h"
#include "kx/filehooks.h"
#include "kx/layers/fastcache.h"
#include "kx/places/externaldb.h"
#include "kx/places/placelayer.h"
#include "kx/places/placetable.h"
#include "kx/places/recordset.h"
#include "kxtest/casefolder.h"
#include "kxtest/mapfiles.h"

namespace {

using Bytes = std::vector<uint8_t>;

std::string TempDir() { return kxtest::CaseFolder("placefast_").string() + "/"; }

// A record set ("Food" code 3: two rows; "Fuel" code 1: one row) and then
// a place layer of three rows.
std::string WriteDatabase(const std::string& dir) {
  dbw::PlaceRecordSetGroup g;
  dbw::PlaceRecordSetGroup::Category food;
  food.name = "Food";
  food.code = 3;
  food.count = 2;
  food.first = 1;
  food.last = 2;
  food.subcategories = {{1, "Coffee", {}, 801}};
  dbw::PlaceRecordSetGroup::Category fuel;
  fuel.name = "Fuel";
  fuel.code = 1;
  fuel.count = 1;
  fuel.first = 3;
  fuel.last = 3;
  fuel.subcategories = {{1, "Pumps", {}, 0}};
  g.categories = {food, fuel};
  const uint32_t cafe = g.AddRowTexts("CAFE");
  const uint32_t diner = g.AddRowTexts("DINER");
  const uint32_t pump = g.AddRowTexts("PUMP");
  g.rows = {{cafe, 11, 0, 3, 1}, {diner, 12, 0, 3, 1}, {pump, 14, 0, 1, 1}};

  dbw::PlaceLayerGroup layer;
  for (const char* n : {"ASH", "BIRCH", "CEDAR"}) {
    layer.rows.push_back({layer.texts.Add(n), 0, 0, 0, {}});
  }
  dbw::PlaceDbWriter w;
  w.AddRecordSet(g);
  w.AddPlaceLayer(layer);
  EXPECT_TRUE(w.Write(dir, "poi"));
  return dir + "poi";
}

// One 164-byte entry holding the words from its start.
Bytes Entry(std::initializer_list<uint32_t> words) {
  Bytes e;
  for (uint32_t w : words) ce::append_le32(e, w);
  e.resize(kxFastDbRecordSize, 0);
  return e;
}

// The record set's block: n entries, the category count, row count and
// one 40-byte item per category from byte 24.
Bytes Block(uint32_t entries, uint32_t categories,
            std::initializer_list<std::pair<uint8_t, const char*>> items) {
  Bytes b;
  for (uint32_t w : {entries, categories, uint32_t{3}, 0u, 0u, 0u}) ce::append_le32(b, w);
  for (const auto& [code, name] : items) {
    Bytes item(40, 0);
    item[4] = code;
    std::memcpy(&item[5], name, std::strlen(name));
    b.insert(b.end(), item.begin(), item.end());
  }
  b.resize(std::max<size_t>(1, entries) * kxFastDbRecordSize, 0);
  return b;
}

class PlaceFastCache : public ::testing::Test {
 protected:
  void SetUp() override {
    // Installed by pointer: kept for the whole run. The global table too,
    // which a map set torn down earlier in the run leaves pointing into it.
    static kxFileHooks_t hooks{};
    kxGetEngineFileHooks(&hooks);
    kxCEngineFile::InstallHooks(&hooks);
    ASSERT_TRUE(kxSetFileHooks(&hooks));
    source.recordSetLayer = 0;
    groups[0].dbIndex = 0;
    groups[0].placeTable = 0;
    groups[0].layerId = 4;
    groups[1].dbIndex = 0;
    groups[1].placeTable = 1;
    groups[1].layerId = 5;
  }
  // The database opened while the cache is selected.
  std::unique_ptr<ExternalDBase> Open(const Bytes& cache) {
    root.Write("\\maps\\fast_db.dta", cache);
    FastCaches fc;
    EXPECT_TRUE(fc.Load("\\maps\\", {}));
    fc.Lock();
    fc.Select(0, kxFastDatabases);
    auto edb =
        std::make_unique<ExternalDBase>(names.c_str(), layers, 2, groups, 2, &source, nullptr);
    fc.Select(0xFFFF, kxFastDatabases);
    fc.Unlock();
    return edb;
  }

  kxtest::DeviceRoot root;
  std::string names = WriteDatabase(TempDir());
  kxPlaceDbSource_t source;
  kxCPlaceLayerGroup groups[2];
  kxPlaceLayerRef_t layers[2] = {{0, 0}, {1, 0}};
};

TEST_F(PlaceFastCache, RecordSetTakesItsBlockAndTheNextTableTheEntryBehindIt) {
  // Two entries of categories, then the layer's entry claiming two rows.
  Bytes cache = Block(2, 2, {{3, "Food"}, {1, "Fuel"}});
  const Bytes next = Entry({2});
  cache.insert(cache.end(), next.begin(), next.end());
  auto edb = Open(cache);
  ASSERT_TRUE(edb->IsValidate());
  EXPECT_EQ(edb->GetPlaceTable(1)->RowCount(), 2) << "the entry behind the block";
  PlaceRecordSet* set = edb->GetPlaceTable(0)->RecordSet();
  ASSERT_NE(set, nullptr);
  ASSERT_EQ(set->CategoryCount(), 2);
  EXPECT_STREQ(set->GetCategory(0)->name, "Food");
  EXPECT_EQ(set->GetCategory(1)->code, 1);
  EXPECT_EQ(set->GetCategory(0)->last, 2u) << "the rest from the database";
  EXPECT_EQ(groups[0].CategoryMap().size(), 0u);  // no CAT_DISTRIBUTION
  char name[44];
  ASSERT_TRUE(edb->GetPlaceTable(0)->ReadRow(3, name, nullptr, false));
  EXPECT_STREQ(name, "PUMP");
}

TEST_F(PlaceFastCache, CategoryCountCappedByTheCacheAndBadBlocksRefused) {
  struct Case {
    const char* what;
    Bytes block;
    int32_t categories;
    int32_t nextRows;  // the layer's row count afterwards
  } cases[] = {
      // The cache counts one category: the load stops there, loaded.
      {"one", Block(1, 1, {{3, "Food"}}), 1, 2},
      // No cached categories: one entry, the database's count.
      {"none", Block(0, 0, {}), 2, 2},
      // Five items do not fit one entry's 140 bytes: read from the database.
      {"overlong", Block(1, 5, {{3, "A"}, {1, "B"}, {2, "C"}}), 2, 2},
  };
  for (const Case& c : cases) {
    Bytes cache = c.block;
    const Bytes next = Entry({2});
    cache.insert(cache.end(), next.begin(), next.end());
    auto edb = Open(cache);
    ASSERT_TRUE(edb->IsValidate()) << c.what;
    EXPECT_EQ(edb->GetPlaceTable(0)->RecordSet()->CategoryCount(), c.categories) << c.what;
    EXPECT_EQ(edb->GetPlaceTable(1)->RowCount(), c.nextRows) << c.what;
  }

  // A block claiming more entries than the cache holds takes what is there
  // and counts no categories; the layer finds no entry and counts its own.
  Bytes claim = Block(1, 2, {{3, "Food"}, {1, "Fuel"}});
  ce::put_le32(claim.data(), 9);
  auto edb = Open(claim);
  ASSERT_TRUE(edb->IsValidate());
  EXPECT_EQ(edb->GetPlaceTable(0)->RecordSet()->CategoryCount(), 2);
  EXPECT_EQ(edb->GetPlaceTable(1)->RowCount(), 3);
}

}  // namespace

namespace {

// The databases of a handle opened after the map load find the published
// set and select their entries themselves, by the layer identifier of each
// database (here 5, the last layer naming it).
TEST_F(PlaceFastCache, ADatabaseSelectsItsEntriesFromThePublishedSet) {
  Bytes cache = Block(2, 2, {{3, "Food"}, {1, "Fuel"}});
  const Bytes next = Entry({2});
  cache.insert(cache.end(), next.begin(), next.end());
  root.Write("\\maps\\db1.dta", cache);
  kxFastCachePaths second;
  second.path[kxFastDatabases] = "\\maps\\db1.dta";
  struct Case {
    const char* legend;
    std::vector<std::pair<int32_t, uint16_t>> layerMaps;
    int32_t rows;
  } cases[] = {
      {"the layer is map 1's, which names the cache", {{4, 0}, {5, 1}}, 2},
      {"the layer is map 0's, which names none", {{5, 0}}, 3},
      {"no map has the layer", {{7, 1}}, 3},
  };
  for (const Case& c : cases) {
    FastCaches fc;
    ASSERT_TRUE(fc.Load("\\elsewhere\\", {kxFastCachePaths{}, second}));
    fc.SetLayerMaps(c.layerMaps);
    fc.Publish();
    EXPECT_EQ(&fc, FastCaches::Current());
    auto edb =
        std::make_unique<ExternalDBase>(names.c_str(), layers, 2, groups, 2, &source, nullptr);
    ASSERT_TRUE(edb->IsValidate()) << c.legend;
    EXPECT_EQ(c.rows, edb->GetPlaceTable(1)->RowCount()) << c.legend;
    EXPECT_EQ(nullptr, kxFastCacheTake(kxFastDbRecordSize)) << c.legend << ": released after";
  }
  EXPECT_EQ(nullptr, FastCaches::Current()) << "a set that goes is no longer published";
  auto edb = std::make_unique<ExternalDBase>(names.c_str(), layers, 2, groups, 2, &source, nullptr);
  EXPECT_EQ(3, edb->GetPlaceTable(1)->RowCount()) << "without a set the tables count";
}

}  // namespace
