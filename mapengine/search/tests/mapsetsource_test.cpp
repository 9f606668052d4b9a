// The searches over a loaded map set: a map image with a street layer whose
// lines carry the place table's name references as labels, a place
// database of those streets, the map set loaded from them and searched
// through a handle's layer cursors and place tables.
#include <gtest/gtest.h>

#include <algorithm>
#include <bit>
#include <climits>
#include <cmath>
#include <cstring>
#include <filesystem>
#include <string>
#include <vector>

#include "ce/bytes.h"
#include "dbwriter/placedb_writer.h"
#include "kx/catalog/catalog.h"
#include "kx/configfile.h"
#include "kx/enginelock.h"
#include "kx/heap.h"
#include "kx/imagepath.h"
#include "kx/layers/multimedia.h"
#include "kx/maps/mapset.h"
#include "kx/places/media.h"
#include "kx/places/placehandle.h"
#include "kx/platformsvc.h"
#include "kx/records/cell_index.h"
#include "kx/search/groupsearch.h"
#include "kx/search/mapsetsource.h"
#include "kx/search/quicksearch.h"
#include "kx/search/search.h"
#include "kxtest/casefolder.h"
#include "kxtest/mapfiles.h"
#include "kxtest/networkmap.h"
#include "memsource.h"

namespace {

using namespace kxsearch;
using kxtest::Bytes;
using memsrc::KmLat;

constexpr const char* kImage = "\\Maps\\Town.imi";
constexpr double kUnit = 1e-5;
constexpr double kLon = 10.0, kLat = 50.0;  // the search centre
constexpr int16_t kLayerId = 100;

int32_t Unit(double degrees) { return static_cast<int32_t>(std::lround(degrees / kUnit)); }

std::string TempDir() { return kxtest::CaseFolder("mapset_").string() + "/"; }

// Layer header (short form) on a 1e-5 degree grid from (0, 0).
Bytes LayerHeader(const float bounds[4], const int32_t units[4]) {
  Bytes h(88, 0);
  std::memcpy(h.data(), "MHGO", 4);
  ce::put_le32(&h[4], 1);
  ce::put_le16(&h[8], static_cast<uint16_t>(kLayerId));
  for (int i = 0; i < 4; ++i) ce::put_le_f32(&h[10 + 4 * i], bounds[i]);
  ce::put_le32(&h[28], 1);
  ce::put_le_f64(&h[32], kUnit);
  ce::put_le_f64(&h[40], kUnit);
  for (int i = 0; i < 4; ++i) ce::put_le32(&h[56 + 4 * i], static_cast<uint32_t>(units[i]));
  h[72] = 13;
  ce::put_le32(&h[82], 0xFFFFFFFFu);
  return h;
}

// A line record (type 13) of two points whose label names a text of the
// place table: the label code is the reference's top byte (the text's
// offset in its record), the label tail its low 24 bits.
Bytes LineRecord(int32_t x, int32_t y, int32_t dx, uint32_t reference) {
  Bytes body;
  body.push_back(static_cast<uint8_t>(reference >> 24));  // label code
  body.push_back(0);                                      // class
  ce::append_le16(body, 2);                               // two points, the first absolute
  ce::append_le32(body, static_cast<uint32_t>(x));
  ce::append_le32(body, static_cast<uint32_t>(y));
  body.push_back(static_cast<uint8_t>(static_cast<int8_t>(dx)));
  body.push_back(0);
  ce::append_le16(body, static_cast<uint16_t>(reference & 0xFFFF));
  ce::append_le16(body, static_cast<uint16_t>((reference >> 16) & 0xFF));
  Bytes r;
  ce::append_le16(r, static_cast<uint16_t>(20 + body.size()));
  ce::append_le16(r, 0);
  for (int32_t v : {x, y, x + dx, y}) ce::append_le32(r, static_cast<uint32_t>(v));
  r.insert(r.end(), body.begin(), body.end());
  return r;
}

// A street: a west-east line of 90 units, `km` north (negative: south) of
// the centre, labelled with a name reference.
struct Street {
  const char* name;
  double km;
};
// In name order; the table's rows follow it.
const Street kStreets[] = {{"BAD", 5.0}, {"BADEN", -3.0}, {"BATH", 0.5}, {"HIGH STREET", -1.0}};

class MapSetSearch : public ::testing::Test {
 protected:
  void SetUp() override {
    kxEngineLockTableFreeStandalone();
    kxEngineLockTableClear();
    // The engine heap is the run's (heap_environment.cpp).
    set = kxCMapSet::Create(kxEngineConfig_t{}, nullptr, 0);
    ASSERT_NE(set, nullptr);
    WritePlaces();
    WriteMap();
    ASSERT_EQ(set->Load(entries, 1), kxCMapSet::kLoadOk);
    AddSearchGroup();
    kxInstallPlaceDatabases(&places);
    handle = set->CreateHandle(0);
    ASSERT_NE(handle, nullptr);
    ASSERT_NE(kxCPlaceHandlePart::Of(handle), nullptr);
    ASSERT_NE(kxCPlaceHandlePart::Of(handle)->Database(), nullptr);
  }
  void TearDown() override {
    kxInstallPlaceDatabases(nullptr);
    kxCMapSet::Delete(set);
    ImageMount::Shutdown();
    kxCPathTable::Clear();
    kxCPlatformServices::Release();
  }

  // The streets' place table: rows in name order, each naming its line
  // (block of the level-0 cell, record n from 1) as its one occurrence.
  void WritePlaces() {
    dbw::PlaceLayerGroup streets;
    streets.columns = {{'l', 4, 4}};
    int16_t record = 1;  // records of a block count from 1
    for (const Street& s : kStreets) {
      const uint32_t ref = streets.texts.Add(s.name);
      refs.push_back(ref);
      streets.rows.push_back(
          dbw::PlaceIndexRow{ref, static_cast<int32_t>(kCell), record++, 0, {Bytes(4, 0)}});
    }
    dbw::PlaceDbWriter w;
    w.AddPlaceLayer(streets);
    const std::string dir = TempDir();
    ASSERT_TRUE(w.Write(dir, "streets"));
    layerRef = {0, 0};
    group.dbIndex = 0;
    group.placeTable = 0;
    group.layerId = kLayerId;
    group.collationKind = kxCCollation::kNoCase;
    places.names = dir + "streets";
    places.layers = &layerRef;
    places.layerCount = 1;
    places.descriptors = &group;
    places.descriptorCount = 1;
    places.sources = &source;
    places.layerTables = {0};
  }

  void WriteMap() {
    std::vector<Bytes> records;
    int32_t units[4] = {INT32_MAX, INT32_MAX, INT32_MIN, INT32_MIN};
    for (size_t i = 0; i < std::size(kStreets); ++i) {
      const int32_t y = Unit(kLat + KmLat(kStreets[i].km)), x = Unit(kLon);
      records.push_back(LineRecord(x, y, 90, refs[i]));
      units[0] = std::min(units[0], x), units[1] = std::min(units[1], y);
      units[2] = std::max(units[2], x + 90), units[3] = std::max(units[3], y);
    }
    const float bounds[4] = {
        static_cast<float>(units[0] * kUnit), static_cast<float>(units[2] * kUnit),
        static_cast<float>(units[1] * kUnit), static_cast<float>(units[3] * kUnit)};
    Bytes lay = LayerHeader(bounds, units);
    const Bytes block = kxtest::PlainBlock(records);
    Bytes clt;
    for (uint32_t n = 0; n <= kCell; ++n) {
      ce::append_le32(clt, n == kCell ? static_cast<uint32_t>(lay.size()) : 0);
      ce::append_le32(clt, n == kCell ? static_cast<uint32_t>(block.size()) : 0);
      ce::append_le32(clt, n);
    }
    lay.insert(lay.end(), block.begin(), block.end());
    char rect[128];
    std::snprintf(rect, sizeof rect, "%.5f %.5f %.5f %.5f", kLon - 1, kLon + 1, kLat - 1, kLat + 1);
    const std::string ini = kxtest::BuildIni({{"LAYERS", {{"NUMBER", "1"}, {"0", "n0 town0"}}},
                                              {"LIMITRECTANGLE", {{"BOUNDRECT", rect}}},
                                              {"MAP_INFO", {{"BND_BOX", rect}}}});
    root.Write(kImage, kxtest::BuildMapImage({{"town0.lay", lay},
                                              {"town0.clt", clt},
                                              {"town.ini", Bytes(ini.begin(), ini.end())}}));
    ASSERT_GE(ImageMount::Mount(kImage), 0);
    entries[0].Set("town.ini", "", kImage);
  }

  // The map's one search group: the streets, its address group, the place
  // table 0 over layer 0.
  void AddSearchGroup() {
    kxCMapCatalog* catalog = set->Catalog();
    ASSERT_TRUE(catalog->SetGroupCount(1));
    kxGroupInfo_t& g = catalog->Groups()[0];
    g.SetName("Streets");
    g.dbRef = 0;
    g.mapIndex = 0;
    g.number = 0;
    g.layers = {0};
    g.layerRefs = {0};
    kxMapInfo_t* info = catalog->GetMapInfo(0);
    info->firstGroup = 0;
    info->groupCount = 1;
    delete info->searchGroups;
    const uint16_t groups[] = {0};
    info->searchGroups = kxCSearchGroupList::FromGroups(groups, 1);
    info->searchGroups->addressGroup = 0;
  }

  static const uint32_t kCell;
  kxtest::DeviceRoot root;
  kxCMapSet* set = nullptr;
  kxCDbHandle* handle = nullptr;
  kxMapEntry_t entries[1];
  std::vector<uint32_t> refs;
  kxPlaceLayerRef_t layerRef{0, 0};
  kxCPlaceLayerGroup group;
  kxPlaceDbSource_t source;
  kxPlaceDatabaseSetup_t places;
};
const uint32_t MapSetSearch::kCell = kxCellNumber(0, 0, 0, false);

TEST_F(MapSetSearch, TheLoadedMapIsOneDatabaseWithTheGroupsSearchList) {
  kxCMapSetSearchMaps maps(handle);
  ASSERT_EQ(maps.MapCount(), 1);
  EXPECT_EQ(maps.Map(1), nullptr);
  kxISearchMap* map = maps.Map(0);
  ASSERT_EQ(map->DatabaseCount(), 1);
  EXPECT_EQ(map->Kind(), 2);
  kxISearchDatabase* db = map->Database(0);
  ASSERT_TRUE(db->HasSearchList());
  ASSERT_EQ(db->CategoryCount(), 1);
  EXPECT_EQ(db->StreetEntry(), 0);
  const kxSearchCategory_t* streets = db->Category(0);
  EXPECT_EQ(streets->name, "Streets");
  EXPECT_TRUE(streets->street);
  ASSERT_NE(streets->table, nullptr);
  EXPECT_EQ(streets->table->RowCount(), 4);
  ASSERT_EQ(streets->layers.size(), 1u);

  // The whole layer through its cursor: every line with its label.
  auto cursor = streets->layers[0]->QueryBox({kLon - 1, kLon + 1, kLat - 1, kLat + 1});
  ASSERT_NE(cursor, nullptr);
  std::vector<uint32_t> ids;
  kxSearchObject_t o;
  while (cursor->Next(&o)) {
    EXPECT_EQ(o.recordType, kxRecordLine);
    EXPECT_EQ(o.shape.size(), 2u);
    EXPECT_EQ(o.ref[0] & 0xFFFF, static_cast<uint32_t>(kLayerId));
    ids.push_back(o.recordId);
    // The occurrence of its row names the same object.
    const size_t i =
        static_cast<size_t>(std::find(refs.begin(), refs.end(), o.recordId) - refs.begin());
    ASSERT_LT(i, refs.size());
    kxOccurrence_t occurrence;
    occurrence.layerId = kLayerId;
    occurrence.object = kCell;
    occurrence.part = static_cast<int16_t>(i + 1);
    kxSearchObject_t located;
    kxISearchLayer* layer = nullptr;
    ASSERT_TRUE(db->LocateOccurrence(occurrence, &located, &layer));
    EXPECT_EQ(layer, streets->layers[0]);
    ASSERT_EQ(located.shape.size(), o.shape.size());
    for (size_t k = 0; k < o.shape.size(); ++k) {
      EXPECT_EQ(located.shape[k].x, o.shape[k].x);
      EXPECT_EQ(located.shape[k].y, o.shape[k].y);
    }
  }
  std::sort(ids.begin(), ids.end());
  std::vector<uint32_t> want = refs;
  std::sort(want.begin(), want.end());
  EXPECT_EQ(ids, want);
  // A box away from every line, and a reference of another map slot.
  EXPECT_EQ(streets->layers[0]->QueryBox({kLon + 0.5, kLon + 0.6, kLat, kLat + 0.1}), nullptr);
  const uint32_t elsewhere[3] = {1u << 16 | static_cast<uint16_t>(kLayerId), kCell, 0};
  kxISearchLayer* layer = nullptr;
  EXPECT_FALSE(db->LocateObject(elsewhere, &o, &layer));
}

TEST_F(MapSetSearch, NameSearchStepsTheWrittenRowsInTableOrder) {
  kxCMapSetSearchMaps maps(handle);
  kxCDbSearch search(maps.Map(0)->Database(0));
  ASSERT_TRUE(search.IsReady());
  ASSERT_EQ(search.SelectCategory(0), kxSearchOk);
  EXPECT_TRUE(search.IsStreetCategory(0));
  ASSERT_EQ(search.SearchByName("Ba", 0), kxSearchOk);
  std::vector<std::string> names;
  kxCSearchResult* r = nullptr;
  while (search.GetResult(1, &r) == kxSearchOk) names.push_back(r->GetName());
  EXPECT_EQ(names, (std::vector<std::string>{"BAD", "BADEN", "BATH"}));
  // The found place lies on its line: half a km north of the centre.
  ASSERT_EQ(search.GetResult(0, &r), kxSearchOk);
  const kxDblPoint_t centre{kLon, kLat};
  EXPECT_NEAR(r->GetDistance(&centre, -1, nullptr), 0.5, 0.02);
}

TEST_F(MapSetSearch, NearSearchWidensAndListsNorthAndSouthNearestFirst) {
  kxCMapSetSearchMaps maps(handle);
  struct Case {
    const char* name;
    std::vector<std::string> want;
    std::vector<double> km;
  } cases[] = {
      {nullptr, {"BATH", "HIGH STREET", "BADEN", "BAD"}, {0.5, 1.0, 3.0, 5.0}},
      {"ba", {"BATH", "BADEN", "BAD"}, {0.5, 3.0, 5.0}},
      {"street", {}, {}},  // prefix only
  };
  for (const Case& c : cases) {
    kxCDbMultiSearch* multi = nullptr;
    kxCDbMultiSearch::Create(&multi, maps.Map(0));
    ASSERT_EQ(kxCDbMultiSearch::SelectCategory(&multi, 0), kxSearchOk);
    EXPECT_EQ(
        kxCDbMultiSearch::SearchNear(&multi, {kLon, kLat}, 10, 0.0f, kxSearchMergeRows, c.name),
        kxSearchOk);
    std::vector<std::string> names;
    std::vector<double> km;
    kxCDbSearch* s = nullptr;
    kxCSearchResult* r = nullptr;
    int32_t d = -1;
    while (kxCDbMultiSearch::GetResult(&multi, 1, &s, &r, &d) == kxSearchOk) {
      names.push_back(r->GetName());
      km.push_back(r->GetDistance(nullptr, -1, nullptr));
      EXPECT_EQ(d, 0);
    }
    kxCDbMultiSearch::Destroy(&multi);
    EXPECT_EQ(names, c.want) << (c.name ? c.name : "(all)");
    ASSERT_EQ(km.size(), c.km.size());
    for (size_t i = 0; i < km.size(); ++i) EXPECT_NEAR(km[i], c.km[i], 0.05) << names[i];
  }

  // The one call for programs, over the same maps.
  const auto hits = kxSearchPlacesNear(&maps, "bad", kLat, kLon, 5);
  ASSERT_EQ(hits.size(), 2u);
  EXPECT_EQ(hits[0].name, "BADEN");
  EXPECT_EQ(hits[0].category, "Streets");
  EXPECT_LT(hits[0].latitude, kLat);  // south
  EXPECT_EQ(hits[1].name, "BAD");
  EXPECT_GT(hits[1].latitude, kLat);  // north
}

TEST_F(MapSetSearch, CorridorQueriesKeepObjectsWithinTheWidthOfAPiece) {
  kxCMapSetSearchMaps maps(handle);
  kxISearchLayer* layer = maps.Map(0)->Database(0)->Category(0)->layers[0];
  // One piece along BATH's latitude, from 100 units west of its start.
  const int32_t y = Unit(kLat + KmLat(0.5)), x = Unit(kLon);
  const kxRoutePiece_t piece{{x - 100, y}, {x + 200, y}, 10};
  const double unitMetres = kUnit * kxMetresPerDegree;
  struct Case {
    int32_t width;
    std::vector<std::string> want;
  } cases[] = {{100, {"BATH"}}, {1600, {"BATH", "HIGH STREET"}}, {10, {"BATH"}}};
  kxISearchTable* table = maps.Map(0)->Database(0)->Category(0)->table;
  for (const Case& c : cases) {
    kxCorridorQuery_t q;
    q.pieces = &piece;
    q.pieceCount = 1;
    q.widthMetres = c.width;
    auto cursor = layer->QueryCorridor(q);
    ASSERT_NE(cursor, nullptr) << c.width;
    std::vector<std::string> names;
    kxSearchObject_t o;
    while (cursor->Next(&o)) {
      std::string name;
      ASSERT_TRUE(table->ReadName(o.recordId, &name));
      names.push_back(name);
      if (name == "BATH") {
        // Its first point lies 100 units along the piece (longitude units
        // shrink with the cosine of the latitude).
        EXPECT_NEAR(o.along, 10 + 100 * unitMetres * std::cos(kLat * M_PI / 180), 1.5);
      }
    }
    std::sort(names.begin(), names.end());
    EXPECT_EQ(names, c.want) << c.width;
  }
  // Only the listed codes: lines carry none.
  const std::pair<uint8_t, uint8_t> codes[] = {{3, 255}};
  kxCorridorQuery_t q;
  q.pieces = &piece;
  q.pieceCount = 1;
  q.widthMetres = 1600;
  q.codes = codes;
  q.codeCount = 1;
  EXPECT_EQ(layer->QueryCorridor(q), nullptr);
  q.codes = nullptr;
  q.pieceCount = 0;
  EXPECT_EQ(layer->QueryCorridor(q), nullptr);
}

TEST_F(MapSetSearch, MediaItemsComeFromTheMapsMediaFiles) {
  // A kind-1 media file with one group (value 77) of one item.
  Bytes file;
  ce::append_le32(file, 1);
  ce::append_le16(file, 0);
  ce::append_le16(file, 1);
  ce::append_le32(file, 77);
  ce::append_le32(file, 5);
  ce::append_le32(file, 6);
  for (char c : std::string("JPEG")) file.push_back(static_cast<uint8_t>(c));
  file.push_back(3);
  for (char c : std::string("pic")) file.push_back(static_cast<uint8_t>(c));
  root.Write("\\Maps\\pics.mmf", file);
  root.Write("\\Maps\\media.ini", kxtest::BuildIni({{"MULTIMEDIA_DATA", {{"0", "pics.mmf"}}}}));
  ConfigFile config;
  ASSERT_TRUE(config.Open("\\Maps\\media.ini"));
  kxMediaFileTable media;
  ASSERT_EQ(LoadMapMediaFiles(&media, 0, &config), 0);

  kxCMapSetSearchMaps maps(handle, &media);
  kxISearchDatabase* db = maps.Map(0)->Database(0);
  std::unique_ptr<kxCMultimediaReader> item(db->GetMediaItem("0:4"));
  ASSERT_TRUE(item);
  EXPECT_EQ(item->GetValue(), 77u);
  for (const char* none : {"1:4", "", "x"}) EXPECT_EQ(db->GetMediaItem(none), nullptr) << none;
  EXPECT_EQ(db->GetMediaItem(nullptr), nullptr);
  kxCMapSetSearchMaps without(handle);
  EXPECT_EQ(without.Map(0)->Database(0)->GetMediaItem("0:4"), nullptr);
}

TEST_F(MapSetSearch, TheAddressGroupNamesAGroupNotAPositionInTheList) {
  kxCMapCatalog* catalog = set->Catalog();
  ASSERT_TRUE(catalog->SetGroupCount(2));
  for (uint16_t n : {0, 1}) {
    kxGroupInfo_t& g = catalog->Groups()[n];
    g.SetName(n == 0 ? "Streets" : "Towns");
    g.dbRef = 0;
    g.number = n;
    g.layers = {0};
  }
  kxMapInfo_t* info = catalog->GetMapInfo(0);
  info->groupCount = 2;
  info->searchGroups->groups = {1, 0};  // Towns first
  info->searchGroups->addressGroup = 0;
  kxCMapSetSearchMaps maps(handle);
  kxISearchDatabase* db = maps.Map(0)->Database(0);
  ASSERT_EQ(db->CategoryCount(), 2);
  EXPECT_EQ(db->Category(0)->name, "Towns");
  EXPECT_FALSE(db->Category(0)->street);
  EXPECT_TRUE(db->Category(1)->street);
  EXPECT_EQ(db->StreetEntry(), 1);
  kxCDbSearch search(db);
  EXPECT_FALSE(search.IsStreetCategory(0));
  EXPECT_TRUE(search.IsStreetCategory(1));
}

TEST_F(MapSetSearch, MapsWithoutSearchGroupsOrPlaceTablesAreNotReady) {
  kxCMapCatalog* catalog = set->Catalog();
  kxMapInfo_t* info = catalog->GetMapInfo(0);
  // A search group number beyond the catalogue's groups is left out.
  info->searchGroups->groups = {0, 7};
  {
    kxCMapSetSearchMaps maps(handle);
    EXPECT_EQ(maps.Map(0)->Database(0)->CategoryCount(), 1);
  }
  // A group naming no place table of the handle has no table to search.
  catalog->Groups()[0].dbRef = 3;
  {
    kxCMapSetSearchMaps maps(handle);
    kxCDbSearch search(maps.Map(0)->Database(0));
    EXPECT_EQ(maps.Map(0)->Database(0)->Category(0)->table, nullptr);
    ASSERT_EQ(search.SelectCategory(0), kxSearchOk);
    EXPECT_EQ(search.GetRowCount(), 0);
    EXPECT_NE(search.SearchByName("Ba", 0), kxSearchOk);
  }
  // Without a search group list the database has none.
  delete info->searchGroups;
  info->searchGroups = nullptr;
  kxCMapSetSearchMaps maps(handle);
  kxCDbSearch search(maps.Map(0)->Database(0));
  EXPECT_FALSE(search.IsReady());
  // An unloaded map set has no maps.
  set->Unload();
  kxCMapSetSearchMaps none(handle);
  EXPECT_EQ(none.MapCount(), 0);
}

}  // namespace
