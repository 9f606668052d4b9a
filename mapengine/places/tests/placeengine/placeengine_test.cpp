// The place engine in map loading: a map image whose maps name place
// databases (stored in the image beside them) loads with the databases
// open, the search groups bound to their place tables and every handle's
// place part cloned from them.
#include <gtest/gtest.h>

#include <algorithm>
#include <array>
#include <cmath>
#include <string>
#include <vector>

#include "ce/bytes.h"
#include "dbwriter/placedb_writer.h"
#include "kx/catalog/catalog.h"
#include "kx/draw/registrydraw.h"
#include "kx/draw/viewcontext.h"
#include "kx/enginelock.h"
#include "kx/imagepath.h"
#include "kx/mapconfig/custom_icons.h"
#include "kx/mapconfig/styles.h"
#include "kx/maps/dbhandle.h"
#include "kx/maps/mapset.h"
#include "kx/layers/nametree.h"
#include "kx/places/externaldb.h"
#include "kx/places/maprecord.h"
#include "kx/places/placecategories.h"
#include "kx/places/placeengine.h"
#include "kx/places/media.h"
#include "kx/places/phoneme.h"
#include "kx/places/placehandle.h"
#include "kx/places/recordset.h"
#include "kx/platformsvc.h"
#include "kx/records/cell_index.h"
#include "kx/search/mapsetsource.h"
#include "kx/search/quicksearch.h"
#include "kxtest/maplayers.h"
#include "kxtest/mapfiles.h"
#include "kxtest/mediafiles.h"
#include "kxtest/networkmap.h"
#include "kxtest/poicategories.h"

namespace {

using kxtest::Bytes;
constexpr const char* kImage = "\\Maps\\Places.imi";
constexpr double kUnit = 1e-5;

// A two-point line whose label names a text of the place table.
Bytes LineRecord(int32_t x, int32_t y, uint32_t reference) {
  Bytes body;
  body.push_back(static_cast<uint8_t>(reference >> 24));
  body.push_back(0);
  ce::append_le16(body, 2);
  ce::append_le32(body, static_cast<uint32_t>(x));
  ce::append_le32(body, static_cast<uint32_t>(y));
  body.push_back(90);
  body.push_back(0);
  ce::append_le16(body, static_cast<uint16_t>(reference & 0xFFFF));
  ce::append_le16(body, static_cast<uint16_t>((reference >> 16) & 0xFF));
  Bytes r;
  ce::append_le16(r, static_cast<uint16_t>(20 + body.size()));
  ce::append_le16(r, 0);
  for (int32_t v : {x, y, x + 90, y}) ce::append_le32(r, static_cast<uint32_t>(v));
  r.insert(r.end(), body.begin(), body.end());
  return r;
}

// A map of one street layer over its own place database: the streets'
// rows in name order, each naming its line.
struct MapOfStreets {
  std::string name;  // map "x": x.ini, layer x0, database "xdb"
  int16_t layerId;
  std::vector<std::string> streets;
  // Phoneme rows (object identifier, text) in key text order: a phoneme
  // database "xph" with one table for the place table.
  std::vector<std::pair<uint32_t, std::string>> phonemes = {};
  std::string relation = "1 0 0";
};

class PlaceEngineLoad : public ::testing::Test {
 protected:
  void SetUp() override {
    kxEngineLockTableFreeStandalone();
    kxEngineLockTableClear();
    set = kxCMapSet::Create(kxEngineConfig_t{}, nullptr, 0);
    ASSERT_NE(set, nullptr);
    set->SetPlaceEngine(kxCPlaceEngine::Instance());
  }
  void TearDown() override {
    kxCMapSet::Delete(set);
    ImageMount::Shutdown();
    kxCPathTable::Clear();
    kxCPlatformServices::Release();
  }

  void Write(const std::vector<MapOfStreets>& maps) {
    std::vector<kxtest::ImageMember> members;
    for (const MapOfStreets& m : maps) AddStreets(m, &members);
    std::vector<std::string> names;
    for (const MapOfStreets& m : maps) names.push_back(m.name);
    Mount(std::move(members), names);
  }

  // The members of one map of streets: its database, layer and ini.
  static void AddStreets(const MapOfStreets& m, std::vector<kxtest::ImageMember>* out) {
    std::vector<kxtest::ImageMember>& members = *out;
    const uint32_t cell = kxCellNumber(0, 0, 0, false);
    dbw::PlaceLayerGroup table;
    table.columns = {{'l', 4, 4}};
    std::vector<Bytes> records;
    int16_t record = 1;
    for (const std::string& s : m.streets) {
      const uint32_t ref = table.texts.Add(s);
      table.rows.push_back(
          dbw::PlaceIndexRow{ref, static_cast<int32_t>(cell), record++, 0, {Bytes(4, 0)}});
      const int32_t y = 5000000 + 10 * static_cast<int32_t>(records.size());
      records.push_back(LineRecord(1000000, y, ref));
    }
    dbw::PlaceDbWriter w;
    w.AddPlaceLayer(table);
    kxtest::AddMembers(&members, w.Files(m.name + "db"));
    kxtest::AddPlainLayer(&members, m.name + "0", m.layerId, 13, records, cell, nullptr, kUnit);
    std::vector<kxtest::IniSection> sections = {{"LAYERS",
                                                 {{"NUMBER", "1"},
                                                  {"0", "n0 " + m.name + "0"},
                                                  {"DB_NAME", m.name + "db"},
                                                  {"DB_REF", "0"}}},
                                                {"GROUPS", {{"ADDRESS_GROUP", "0"}}},
                                                {"LIMITRECTANGLE", {{"BOUNDRECT", "9 11 49 51"}}},
                                                {"MAP_INFO", {{"BND_BOX", "9 11 49 51"}}}};
    if (!m.phonemes.empty()) {
      dbw::PlaceDbWriter ph;
      dbw::PlaceZipGroup rows;
      rows.fourFields = false;
      for (const auto& [object, text] : m.phonemes)
        rows.rows.push_back({object, rows.texts.Add(text), 0, 0});
      ph.AddZip(rows);
      kxtest::AddMembers(&members, ph.Files(m.name + "ph"));
      sections.push_back(
          {"PHONEMAS", {{"PH_DB", m.name + "ph"}, {"GRP_REL", m.relation}, {"LANGUAGE", "47"}}});
    }
    const std::string ini = kxtest::BuildIni(sections);
    members.push_back({m.name + ".ini", Bytes(ini.begin(), ini.end())});
  }

  // Maps of one contour line layer each (extended layer lines: the layer's
  // symbol makes it a topographic layer), all with layer id 100; each map's
  // place rows name its lines, whose own label texts are the names. The
  // rows' texts say something else, so a read of them shows.
  void WriteContours(const std::vector<std::pair<std::string, std::vector<std::string>>>& maps) {
    std::vector<kxtest::ImageMember> members;
    std::vector<std::string> names;
    const std::string levels = "1 3 2 3 3 4 1 4 2 4 3 5 1 5 2 5 3 6 1 6 2 6 3 7 1 7 2 7 3 8";
    for (const auto& [name, labels] : maps) {
      dbw::PlaceLayerGroup table;
      std::vector<Bytes> records;
      for (size_t i = 0; i < labels.size(); ++i) {
        const int32_t y = 5000000 + 10 * static_cast<int32_t>(i);
        records.push_back(
            kxtest::NetworkLineRecord({{1000000, y}, {1000090, y}}, -1, 0, labels[i]));
        // Object: block 0, record i + 1.
        table.rows.push_back(dbw::PlaceIndexRow{table.texts.Add("ROW TEXT " + std::to_string(i)),
                                                static_cast<int32_t>(i + 1),
                                                0,
                                                0,
                                                {}});
      }
      dbw::PlaceDbWriter w;
      w.AddPlaceLayer(table);
      kxtest::AddMembers(&members, w.Files(name + "db"));
      kxtest::AddPlainLayer(&members, name + "0", 100, 13, records, 0, nullptr, kUnit);
      const std::string ini =
          kxtest::BuildIni({{"LAYERS",
                             {{"NUMBER", "1"},
                              {"0", "c0 " + name + "0 20 1 0 " + levels + " BROWN TOPO_THIN"},
                              {"DB_NAME", name + "db"},
                              {"DB_REF", "0"}}},
                            {"GROUPS", {{"ADDRESS_GROUP", "0"}}},
                            {"LIMITRECTANGLE", {{"BOUNDRECT", "9 11 49 51"}}},
                            {"MAP_INFO", {{"BND_BOX", "9 11 49 51"}}}});
      members.push_back({name + ".ini", Bytes(ini.begin(), ini.end())});
      names.push_back(name);
    }
    Mount(std::move(members), names);
  }

  // The databases' files are members of the image beside the maps.
  void Mount(const std::vector<kxtest::ImageMember>& members,
             const std::vector<std::string>& maps) {
    root.Write(kImage, kxtest::BuildMapImage(members));
    ASSERT_GE(ImageMount::Mount(kImage), 0);
    count = 0;
    for (const std::string& m : maps) entries[count++].Set((m + ".ini").c_str(), "", kImage);
  }

  // The name of row `row` of the place table a handle sees for group g.
  static std::string RowName(kxCDbHandle* handle, const kxGroupInfo_t& g, int32_t row) {
    kxCPlaceHandlePart* part = kxCPlaceHandlePart::Of(handle);
    ExternalDBase* db = part ? part->Database() : nullptr;
    MainLayRecord* table = db ? db->GetPlaceTable(g.dbRef) : nullptr;
    char name[64] = {};
    if (!table || !table->GetName(row, name, sizeof name, false, false)) return "";
    return name;
  }

  static constexpr const char* kLevels =
      "1 3 2 3 3 4 1 4 2 4 3 5 1 5 2 5 3 6 1 6 2 6 3 7 1 7 2 7 3 8";
  // The icon town: roads carrying the place database "towndb" (the
  // transport-and-lights record set), a layer of points of interest and
  // "tpoi.ini" with the category icons and the given custom icon keys;
  // `more` are further sections of "town.ini".
  static void AddIconTown(std::vector<kxtest::ImageMember>* members,
                          const kxtest::IniSection& customIcons,
                          const std::vector<kxtest::IniSection>& more = {}) {
    dbw::PlaceDbWriter w;
    w.AddRecordSet(kxtest::TransportAndLights("FIELD", 1, "PIER"));
    kxtest::AddMembers(members, w.Files("towndb"));
    const std::string levels = kLevels;
    const double degrees[4] = {10.0, 10.0009, 50.0, 50.0001};
    kxtest::AddPlainLayer(members, "town0", 100, 13, {LineRecord(1000000, 5000000, 0)}, 0, degrees,
                          kUnit);
    kxtest::AddPlainLayer(members, "town1", 200, 16, {}, 0, degrees, kUnit);
    std::vector<kxtest::IniSection> town = {
        {"LAYERS",
         {{"NUMBER", "1"},
          {"0", "roads town0 20 1 -1 " + levels + " WHITE EUR_STREET_LINE"},
          {"DB_NAME", "towndb"}}},
        {"POI", {{"POI_CONFIG", "tpoi.ini"}}}};
    town.insert(town.end(), more.begin(), more.end());
    town.push_back({"LIMITRECTANGLE", {{"BOUNDRECT", "9 11 49 51"}}});
    town.push_back({"MAP_INFO", {{"BND_BOX", "9 11 49 51"}}});
    const std::string ini = kxtest::BuildIni(town);
    members->push_back({"town.ini", Bytes(ini.begin(), ini.end())});
    const std::string poiIni =
        kxtest::BuildIni({{"LAYERS",
                           {{"NUMBER", "1"},
                            {"0", "pois town1 20 1 -1 " + levels + " WHITE ICON_POINT"},
                            {"POI_CATSCAT2ICON", "3 1 -1 AIRPORTS 1 2 MARINA 2 0 LIGHT_HOUSE"}}},
                          customIcons});
    members->push_back({"tpoi.ini", Bytes(poiIni.begin(), poiIni.end())});
  }

  // The drawing's icon of a point of interest, through the object holder
  // of the drawing over the loaded registry (as a layer pass asks).
  struct PoiIcons {
    explicit PoiIcons(kxCMapSet* set)
        : layers(set->Registry(), set->Catalog(), nullptr, nullptr),
          context("icons", set->Registry()->m_pView, set->Catalog()) {
      context.AttachLayers(&layers, &layers, layers.Maps(), layers.MapCount());
      holder = std::make_unique<kxCObjectHolder>(context.Preparation(), &layers, nullptr);
    }
    int32_t Of(uint16_t map, uint8_t category, uint8_t sub) {
      kxDrawObject_t o;
      o.kind = 16;
      o.map = map;
      o.category[0] = category;
      o.category[1] = sub;
      return holder->Prepare(o) ? holder->icon : -2;
    }
    kxCRegistryDrawLayers layers;
    kxCMapViewContext context;
    std::unique_ptr<kxCObjectHolder> holder;
  };

  kxtest::DeviceRoot root;
  kxCMapSet* set = nullptr;
  kxMapEntry_t entries[4];
  uint16_t count = 0;
};

TEST_F(PlaceEngineLoad, ALoadOpensThePlaceDatabasesForEveryHandle) {
  Write({{"town", 100, {"BAD", "BADEN", "BATH"}}});
  if (HasFatalFailure()) return;
  ASSERT_EQ(set->Load(entries, count), kxCMapSet::kLoadOk);
  kxCMapCatalog* catalog = set->Catalog();
  ASSERT_EQ(catalog->GroupCount(), 1);
  const kxGroupInfo_t& streets = catalog->Groups()[0];
  EXPECT_EQ(streets.dbIndex, 0);
  EXPECT_EQ(streets.dbRef, 0);
  const kxMapInfo_t* info = catalog->GetMapInfo(0);
  ASSERT_NE(info->searchGroups, nullptr);
  EXPECT_EQ(info->searchGroups->groups, (std::vector<uint16_t>{0}));
  EXPECT_EQ(info->searchGroups->addressGroup, 0);
  EXPECT_TRUE(set->HasGroupDatabase());

  const auto* databases = dynamic_cast<kxCPlaceDatabases*>(set->Registry()->m_pExternalDbs);
  ASSERT_NE(databases, nullptr);
  ASSERT_NE(databases->Database(), nullptr);
  ASSERT_NE(databases->GroupDescriptor(0), nullptr);
  EXPECT_EQ(databases->GroupDescriptor(0)->layerId, 100) << "the rows name objects of layer 100";
  const auto* search = dynamic_cast<kxCPlaceSearchGroups*>(set->PlaceSearch());
  ASSERT_NE(search, nullptr);
  ASSERT_EQ(search->Groups().size(), 1u);
  EXPECT_EQ(search->Groups()[0].placeTable, 0);
  EXPECT_EQ(set->Registry()->m_pPlaceLayer, nullptr) << "no gplaces.ini beside the map";

  // The first handle (sharing), a deep one and one with private databases
  // all read the streets through their own place part.
  kxCDbHandle* first = set->CreateHandle(0);
  kxCDbHandle* deep = set->CreateHandle(0);
  kxCDbHandle* own = set->CreateHandle(2);
  ASSERT_TRUE(first && deep && own);
  for (kxCDbHandle* h : {first, deep, own}) {
    ASSERT_NE(kxCPlaceHandlePart::Of(h), nullptr);
    EXPECT_TRUE(kxCPlaceHandlePart::Of(h)->IsClone()) << "cloned from the loaded databases";
    EXPECT_EQ(RowName(h, streets, 1), "BAD");
    EXPECT_EQ(RowName(h, streets, 3), "BATH");
  }
  const auto* copy = dynamic_cast<kxCPlaceDatabases*>(own->Registry()->m_pExternalDbs);
  ASSERT_NE(copy, nullptr);
  EXPECT_NE(copy, databases);
  ASSERT_NE(copy->Database(), nullptr);
  EXPECT_TRUE(copy->Database()->IsClone());

  // Unloading closes the parts and takes the part maker away.
  set->Unload(true);
  EXPECT_EQ(kxCDbHandle::InstallPartMaker(nullptr), nullptr);
}

// The searches over a handle find the streets through the place table the
// load bound to the map's search group, nearest first.
TEST_F(PlaceEngineLoad, TheSearchesOverAHandleFindTheLoadedPlaces) {
  Write({{"town", 100, {"BAD", "BADEN", "BATH", "HIGH STREET"}}});
  if (HasFatalFailure()) return;
  ASSERT_EQ(set->Load(entries, count), kxCMapSet::kLoadOk);
  kxCDbHandle* handle = set->CreateHandle(0);
  ASSERT_NE(handle, nullptr);
  kxsearch::kxCMapSetSearchMaps maps(handle);
  ASSERT_EQ(maps.MapCount(), 1);
  kxsearch::kxISearchDatabase* db = maps.Map(0)->Database(0);
  ASSERT_EQ(db->CategoryCount(), 1);
  EXPECT_EQ(db->StreetEntry(), 0);
  ASSERT_NE(db->Category(0)->table, nullptr);
  EXPECT_EQ(db->Category(0)->table->RowCount(), 4);
  // Streets run north of (50, 10) in row order, 0.0001 degree apart.
  const auto hits = kxsearch::kxSearchPlacesNear(&maps, "ba", 50.0, 10.0, 10, 5.0f);
  std::vector<std::string> names;
  for (const auto& h : hits) names.push_back(h.name);
  EXPECT_EQ(names, (std::vector<std::string>{"BAD", "BADEN", "BATH"}));
  ASSERT_FALSE(hits.empty());
  EXPECT_NEAR(hits[0].latitude, 50.0, 1e-4);
  EXPECT_NEAR(hits[0].longitude, 10.0, 1e-3);
}

// Two maps, two databases: the second database's tables come after the
// first's, and each map's group names its own.
TEST_F(PlaceEngineLoad, PlaceTablesOfSeveralDatabasesAreNumberedInTurn) {
  Write({{"north", 100, {"ALPHA", "BETA"}}, {"south", 101, {"GAMMA", "DELTA", "EPSILON"}}});
  if (HasFatalFailure()) return;
  ASSERT_EQ(set->Load(entries, count), kxCMapSet::kLoadOk);
  kxCMapCatalog* catalog = set->Catalog();
  ASSERT_EQ(catalog->GroupCount(), 2);
  const kxGroupInfo_t& north = catalog->Groups()[0];
  const kxGroupInfo_t& south = catalog->Groups()[1];
  EXPECT_EQ(north.dbIndex, 0);
  EXPECT_EQ(south.dbIndex, 1);
  EXPECT_EQ(north.dbRef, 0);
  EXPECT_EQ(south.dbRef, 1) << "table 0 of the second database";
  kxCDbHandle* first = set->CreateHandle(0);
  kxCDbHandle* second = set->CreateHandle(0);
  ASSERT_TRUE(first && second);
  for (kxCDbHandle* h : {first, second}) {
    EXPECT_EQ(RowName(h, north, 2), "BETA");
    EXPECT_EQ(RowName(h, south, 1), "GAMMA");
    EXPECT_EQ(RowName(h, south, 3), "EPSILON");
  }
  // A second load numbers them the same way again.
  ASSERT_EQ(set->Load(entries, count), kxCMapSet::kLoadOk);
  kxCDbHandle* again = set->CreateHandle(0);
  ASSERT_NE(again, nullptr);
  EXPECT_EQ(set->Catalog()->Groups()[1].dbRef, 1);
  EXPECT_EQ(RowName(again, set->Catalog()->Groups()[1], 2), "DELTA");
}

// A map's phoneme database maps its place table onto a phoneme table; a
// map before it without one keeps the numbering. Every handle reads the
// phoneme texts by object identifier through its own clone.
TEST_F(PlaceEngineLoad, PhonemeTextsOfTheLoadedMapsReachEveryHandle) {
  Write({{"north", 100, {"ALPHA", "BETA"}},
         {"south", 101, {"GAMMA", "DELTA"}, {{0x0A, "gama"}, {0xABCDEF, "delta fon"}}}});
  if (HasFatalFailure()) return;
  ASSERT_EQ(set->Load(entries, count), kxCMapSet::kLoadOk);
  ASSERT_NE(set->PlaceSearch(), nullptr);
  ASSERT_NE(kxCPhonemeDatabase::Of(set->Registry()), nullptr);
  const int32_t south = set->Catalog()->Groups()[1].dbRef;
  const int32_t north = set->Catalog()->Groups()[0].dbRef;
  kxCDbHandle* first = set->CreateHandle(0);
  kxCDbHandle* deep = set->CreateHandle(0);
  kxCDbHandle* own = set->CreateHandle(2);
  ASSERT_TRUE(first && deep && own);
  for (kxCDbHandle* h : {first, deep, own}) {
    kxCPlaceHandlePart* part = kxCPlaceHandlePart::Of(h);
    ASSERT_NE(part, nullptr);
    ASSERT_NE(part->Phonemes(), nullptr);
    EXPECT_NE(part->Phonemes(), kxCPhonemeDatabase::Of(set->Registry())) << "a clone";
    const int64_t address = part->PhonemeTextAddress(south, 0xABCDEF);
    ASSERT_GE(address, 0);
    char text[64] = {};
    ASSERT_TRUE(part->PhonemeText(south, static_cast<uint32_t>(address), text, sizeof text));
    EXPECT_STREQ(text, "delta fon");
    EXPECT_EQ(part->PhonemeTextAddress(south, 0x0B), -1);
    EXPECT_EQ(part->PhonemeTextAddress(north, 0x0A), -1) << "north has no phoneme table";
  }
  set->Unload(true);
}

// Layer identifiers repeat across maps: each map's relation maps its own
// database's place tables.
TEST_F(PlaceEngineLoad, PhonemesOfMapsWithTheSameLayerIdStayWithTheirMap) {
  Write({{"north", 100, {"ALPHA"}}, {"south", 100, {"GAMMA"}, {{0x0A, "gama"}}}});
  if (HasFatalFailure()) return;
  ASSERT_EQ(set->Load(entries, count), kxCMapSet::kLoadOk);
  ASSERT_NE(kxCPhonemeDatabase::Of(set->Registry()), nullptr);
  kxCDbHandle* handle = set->CreateHandle(0);
  ASSERT_NE(handle, nullptr);
  kxCPlaceHandlePart* part = kxCPlaceHandlePart::Of(handle);
  ASSERT_NE(part, nullptr);
  const int32_t north = set->Catalog()->Groups()[0].dbRef;
  const int32_t south = set->Catalog()->Groups()[1].dbRef;
  EXPECT_GE(part->PhonemeTextAddress(south, 0x0A), 0);
  EXPECT_EQ(part->PhonemeTextAddress(north, 0x0A), -1);
  set->Unload(true);
}

// A relation that does not fit the map's place tables fails the place
// search; without a relation naming a table the maps load without
// phoneme texts.
TEST_F(PlaceEngineLoad, PhonemeRelationsThatDoNotFitLeaveNoPhonemes) {
  const struct {
    const char* legend;
    const char* relation;
    bool search;
  } cases[] = {{"place table index beyond the map's tables", "1 1 0", false},
               {"no pair names a phoneme table", "0", true}};
  for (const auto& c : cases) {
    SCOPED_TRACE(c.legend);
    Write({{"south", 101, {"GAMMA"}, {{0x0A, "gama"}}, c.relation}});
    if (HasFatalFailure()) return;
    ASSERT_EQ(set->Load(entries, count), kxCMapSet::kLoadOk);
    EXPECT_EQ(set->PlaceSearch() != nullptr, c.search);
    EXPECT_EQ(kxCPhonemeDatabase::Of(set->Registry()), nullptr);
    set->Unload(true);
    ImageMount::Shutdown();
  }
}

// Topographic place rows are named by their map objects. Both maps' layers
// have id 100: each database must read its own map's layer, on the loaded
// registry and on every handle (each through its own layer table).
TEST_F(PlaceEngineLoad, TopographicRowsAreNamedByTheirOwnMapsObjects) {
  WriteContours({{"north", {"NORTH 100 M", "NORTH 200 M"}},
                 {"south", {"SOUTH 300 M", "SOUTH 400 M", "SOUTH 500 M"}}});
  if (HasFatalFailure()) return;
  ASSERT_EQ(set->Load(entries, count), kxCMapSet::kLoadOk);
  kxCMapCatalog* catalog = set->Catalog();
  ASSERT_EQ(catalog->GroupCount(), 2);
  const kxGroupInfo_t& north = catalog->Groups()[0];
  const kxGroupInfo_t& south = catalog->Groups()[1];
  EXPECT_TRUE(north.marineOrTopographic);
  EXPECT_TRUE(south.marineOrTopographic);
  const auto* databases = dynamic_cast<kxCPlaceDatabases*>(set->Registry()->m_pExternalDbs);
  ASSERT_TRUE(databases && databases->Database());
  ASSERT_NE(databases->GroupDescriptor(1), nullptr);
  EXPECT_TRUE(databases->GroupDescriptor(1)->marineOrTopographic);

  auto name = [](ExternalDBase* db, const kxGroupInfo_t& g, int32_t row) {
    MainLayRecord* table = db ? db->GetPlaceTable(g.dbRef) : nullptr;
    char text[64] = {};
    if (!table || !table->GetName(row, text, sizeof text, false, false)) return std::string();
    return std::string(text);
  };
  kxCDbHandle* first = set->CreateHandle(0);
  kxCDbHandle* deep = set->CreateHandle(0);
  kxCDbHandle* own = set->CreateHandle(2);
  ASSERT_TRUE(first && deep && own);
  std::vector<ExternalDBase*> dbs{databases->Database()};
  for (kxCDbHandle* h : {first, deep, own}) {
    ASSERT_NE(kxCPlaceHandlePart::Of(h), nullptr);
    dbs.push_back(kxCPlaceHandlePart::Of(h)->Database());
  }
  for (size_t i = 0; i < dbs.size(); ++i) {
    SCOPED_TRACE(i);
    EXPECT_EQ(name(dbs[i], north, 1), "NORTH 100 M");
    EXPECT_EQ(name(dbs[i], north, 2), "NORTH 200 M");
    EXPECT_EQ(name(dbs[i], south, 1), "SOUTH 300 M");
    EXPECT_EQ(name(dbs[i], south, 3), "SOUTH 500 M");
  }
  // A handle's part keeps naming after the handle it was cloned from goes.
  ASSERT_TRUE(set->DestroyHandle(deep));
  EXPECT_EQ(RowName(first, south, 2), "SOUTH 400 M");
  EXPECT_EQ(RowName(own, north, 2), "NORTH 200 M");
}

// A map whose POI file gives icons by category and subcategory (symbol
// names) and custom icons: the drawing's icon of a POI category is the
// custom icon where the map gives one, else the symbol of its category
// symbol table. Categories: 1 "Transport" (subcategories 1 air, 2 sea),
// 2 "Lights" (1 harbour).
TEST_F(PlaceEngineLoad, PoiIconsOfTheConfigurationReachTheDrawing) {
  std::vector<kxtest::ImageMember> members;
  AddIconTown(&members,
              {"CUSTOM_ICONS", {{"ASSOC", "1 2 255 2:17"}, {"SYM_ASSOC", "1 MARINA 3:5"}}});
  Mount(std::move(members), {"town"});
  if (HasFatalFailure()) return;
  ASSERT_EQ(set->Load(entries, count), kxCMapSet::kLoadOk);

  kxCMapCatalog* catalog = set->Catalog();
  const kxMapInfo_t* info = catalog->GetMapInfo(0);
  ASSERT_NE(info->symbolTable, nullptr) << "the category symbol table's icons";
  ASSERT_NE(info->customIcons, nullptr);
  PoiIcons icons(set);
  const int32_t airports = kxLookupSymbolName("AIRPORTS");
  const int32_t lighthouse = kxLookupSymbolName("LIGHT_HOUSE");
  struct {
    uint8_t category, sub;
    int32_t icon;
  } cases[] = {
      {1, 255, airports},    // the category and all its subcategories
      {1, 1, airports},      //
      {1, 2, 3 << 22 | 5},   // custom by symbol name (MARINA's pair)
      {2, 0, 2 << 22 | 17},  // custom by category, over LIGHT_HOUSE
      {2, 1, 2 << 22 | 17},  // a subcategory without its own: the category's
      {3, 255, -1},          // no such category
      {0, 255, -1},
  };
  for (const auto& c : cases)
    EXPECT_EQ(icons.Of(0, c.category, c.sub), c.icon) << int(c.category) << "/" << int(c.sub);
  EXPECT_NE(lighthouse, 0);
  // Without the custom icons the symbol table's stands.
  void* custom = catalog->GetMapInfo(0)->customIcons;
  catalog->GetMapInfo(0)->customIcons = nullptr;
  EXPECT_EQ(icons.Of(0, 2, 255), lighthouse);
  catalog->GetMapInfo(0)->customIcons = custom;
  EXPECT_EQ(icons.Of(1, 2, 255), -1) << "no such map";
}

// Two maps, two databases: the first of place layers only, the second
// with a record set (the map's POI index) of categories 1 "Transport" (2
// subcategories), 2 "Lights" (1) and 3 "Food" (3). The category lists read
// from the loaded registry give database 0 no list and database 1 its
// categories' subcategory counts; the category filter built from them has
// an empty row 0 and row 1 with every listed category and subcategory
// shown. The lists outlive the databases.
TEST_F(PlaceEngineLoad, CategoryListsOfTheLoadedDatabasesBuildTheCategoryFilter) {
  std::vector<kxtest::ImageMember> members;
  AddStreets({"town", 100, {"BAD", "BATH"}}, &members);
  dbw::PlaceRecordSetGroup poi;
  const std::vector<std::pair<std::string, std::vector<std::string>>> categories = {
      {"Transport", {"Air", "Sea"}}, {"Lights", {"Harbour"}}, {"Food", {"Cafe", "Bar", "Inn"}}};
  for (size_t c = 0; c < categories.size(); ++c) {
    dbw::PlaceRecordSetGroup::Category category;
    category.name = categories[c].first;
    category.code = static_cast<uint8_t>(c + 1);
    for (size_t k = 0; k < categories[c].second.size(); ++k)
      category.subcategories.push_back(
          {static_cast<uint8_t>(k + 1), categories[c].second[k], {}, 0});
    category.count = 1;
    category.first = category.last = static_cast<uint32_t>(c + 1);
    poi.categories.push_back(category);
    poi.rows.push_back({poi.AddRowTexts("PLACE " + std::to_string(c)), static_cast<uint32_t>(c + 1),
                        0, static_cast<uint8_t>(c + 1), 1});
  }
  dbw::PlaceDbWriter w;
  w.AddRecordSet(poi);
  kxtest::AddMembers(&members, w.Files("poisdb"));
  const double degrees[4] = {10.0, 10.0009, 50.0, 50.0001};
  kxtest::AddPlainLayer(&members, "pois0", 200, 13, {LineRecord(1000000, 5000000, 0)}, 0, degrees,
                        kUnit);
  const std::string ini = kxtest::BuildIni(
      {{"LAYERS", {{"NUMBER", "1"}, {"0", "p0 pois0"}, {"DB_NAME", "poisdb"}, {"POI_INDEX", "0"}}},
       {"LIMITRECTANGLE", {{"BOUNDRECT", "9 11 49 51"}}},
       {"MAP_INFO", {{"BND_BOX", "9 11 49 51"}}}});
  members.push_back({"pois.ini", Bytes(ini.begin(), ini.end())});
  Mount(std::move(members), {"town", "pois"});
  if (HasFatalFailure()) return;
  ASSERT_EQ(set->Load(entries, count), kxCMapSet::kLoadOk);
  ASSERT_EQ(set->Catalog()->Layers()[1].dbIndex, 1) << "the second map's database";

  const kxCPlaceCategorySource lists(set->Registry());
  ASSERT_EQ(lists.DatabaseCount(), 2);
  EXPECT_EQ(lists.CategoryCount(0), -1) << "place layers only";
  EXPECT_EQ(lists.CategoryCount(1), 3);
  EXPECT_EQ(lists.CategoryCount(2), -1) << "no such database";
  struct {
    int32_t category, subcategories;
  } counts[] = {{1, 2}, {2, 1}, {3, 3}, {0, 0}, {4, 0}};
  for (const auto& c : counts)
    EXPECT_EQ(lists.SubcategoryCount(1, c.category), c.subcategories) << "category " << c.category;

  kxCCategoryFilter filter(nullptr);
  filter.Build(&lists);
  EXPECT_FALSE(filter.Test(0, 1, 1)) << "row 0 is empty";
  EXPECT_EQ(filter.GetCategory(0, 0), 0);
  struct {
    int32_t category, subcategory;
    bool shown;
  } tests[] = {{1, 1, true},  {1, 2, true}, {1, 3, false}, {2, 1, true},
               {2, 2, false}, {3, 3, true}, {3, 4, false}, {4, 1, false}};
  for (const auto& t : tests)
    EXPECT_EQ(filter.Test(1, t.category, t.subcategory), t.shown)
        << t.category << "/" << t.subcategory;

  set->Unload(true);
  EXPECT_EQ(lists.SubcategoryCount(1, 3), 3) << "read when made";
  EXPECT_EQ(kxCPlaceCategorySource(static_cast<const ExternalDBase*>(nullptr)).DatabaseCount(), 0);
}

// The loaded POI database's category names and field labels are the
// pools' copies. Loading again keeps them; the set's teardown empties the
// pools, and a new set reads the same names afresh.
TEST_F(PlaceEngineLoad, CategoryNamesAndLabelsArePooledUntilTheSetsTeardown) {
  std::vector<kxtest::ImageMember> members;
  AddStreets({"town", 100, {"BAD"}}, &members);
  dbw::PlaceRecordSetGroup poi;
  dbw::PlaceRecordSetGroup::Category food;
  food.name = "Food";
  food.code = 1;
  food.count = 1;
  food.first = food.last = 1;
  food.labels = {{"Name", 0}, {"Phone", 1}};
  food.subcategories = {{1, "Cafe", {}, 0}};
  poi.categories = {food};
  poi.rows = {{poi.AddRowTexts("PLACE", {"555-1"}), 1, 0, 1, 1}};
  dbw::PlaceDbWriter w;
  w.AddRecordSet(poi);
  kxtest::AddMembers(&members, w.Files("poisdb"));
  const double degrees[4] = {10.0, 10.0009, 50.0, 50.0001};
  kxtest::AddPlainLayer(&members, "pois0", 200, 13, {LineRecord(1000000, 5000000, 0)}, 0, degrees,
                        kUnit);
  const std::string ini = kxtest::BuildIni(
      {{"LAYERS", {{"NUMBER", "1"}, {"0", "p0 pois0"}, {"DB_NAME", "poisdb"}, {"POI_INDEX", "0"}}},
       {"LIMITRECTANGLE", {{"BOUNDRECT", "9 11 49 51"}}},
       {"MAP_INFO", {{"BND_BOX", "9 11 49 51"}}}});
  members.push_back({"pois.ini", Bytes(ini.begin(), ini.end())});
  Mount(std::move(members), {"town", "pois"});
  if (HasFatalFailure()) return;

  // The loaded record set's category 0 and the label of its row's field.
  struct Read {
    const char* category = nullptr;
    const char* label = nullptr;
  };
  auto read = [&]() {
    Read r;
    const auto* places = dynamic_cast<const kxCPlaceDatabases*>(set->Registry()->m_pExternalDbs);
    const ExternalDBase* databases = places != nullptr ? places->Database() : nullptr;
    for (uint16_t t = 0; databases != nullptr && t < databases->PlaceTableCount(); ++t) {
      MainLayRecord* table = databases->GetPlaceTable(t);
      PlaceRecordSet* records = table != nullptr ? table->RecordSet() : nullptr;
      if (records == nullptr || records->CategoryCount() == 0) continue;
      char name[44];
      if (!table->ReadRow(1, name, nullptr, true) || records->GetLabel(1) == nullptr) continue;
      r.category = records->GetCategory(0)->name;
      r.label = records->GetLabel(1)->text;
    }
    return r;
  };
  const kxCStringPool& categories = kxPlaceRegistries::Pool(kxPlaceRegistries::kCategoryNames);
  const kxCStringPool& labels = kxPlaceRegistries::Pool(kxPlaceRegistries::kFieldLabels);

  ASSERT_EQ(set->Load(entries, count), kxCMapSet::kLoadOk);
  const Read first = read();
  ASSERT_NE(first.category, nullptr);
  EXPECT_STREQ(first.category, "Food");
  EXPECT_STREQ(first.label, "Phone");
  EXPECT_EQ(first.category, kxPlaceRegistries::Intern(kxPlaceRegistries::kCategoryNames, "Food"));
  EXPECT_EQ(first.label, kxPlaceRegistries::Intern(kxPlaceRegistries::kFieldLabels, "Phone"));

  ASSERT_EQ(set->Load(entries, count), kxCMapSet::kLoadOk);
  const Read again = read();
  EXPECT_EQ(again.category, first.category) << "a load again is no teardown";
  EXPECT_EQ(again.label, first.label);

  kxCMapSet::Delete(set);
  EXPECT_EQ(categories.Tree(), nullptr) << "emptied at the teardown";
  EXPECT_EQ(labels.Tree(), nullptr);

  set = kxCMapSet::Create(kxEngineConfig_t{}, nullptr, 0);
  ASSERT_NE(set, nullptr);
  set->SetPlaceEngine(kxCPlaceEngine::Instance());
  ASSERT_EQ(set->Load(entries, count), kxCMapSet::kLoadOk);
  const Read fresh = read();
  ASSERT_NE(fresh.category, nullptr);
  EXPECT_STREQ(fresh.category, "Food");
  EXPECT_STREQ(fresh.label, "Phone");
  EXPECT_NE(categories.Tree(), nullptr);
}

// A map with a multimedia file of its own whose POI file names an icon file
// with two more: the icon file's files join the map's after its own, and
// its icon references count their sources from there. Loading again, or
// after a load of a map without place databases, gives the same numbers:
// nothing of an earlier load stays.
TEST_F(PlaceEngineLoad, AnIconFilesMultimediaFilesFollowTheMapsOwn) {
  std::vector<kxtest::ImageMember> members;
  AddIconTown(&members, {"CUSTOM_ICONS", {{"EXT_INIFILE", "icons.ini"}}},
              {{"MULTIMEDIA_DATA", {{"0", "own.mmd"}}}});
  const std::string levels = kLevels;
  // The same map without place databases.
  const std::string plainIni = kxtest::BuildIni(
      {{"LAYERS",
        {{"NUMBER", "1"}, {"0", "roads town0 20 1 -1 " + levels + " WHITE EUR_STREET_LINE"}}},
       {"MULTIMEDIA_DATA", {{"0", "own.mmd"}}},
       {"LIMITRECTANGLE", {{"BOUNDRECT", "9 11 49 51"}}},
       {"MAP_INFO", {{"BND_BOX", "9 11 49 51"}}}});
  members.push_back({"plain.ini", Bytes(plainIni.begin(), plainIni.end())});
  // Category 1 takes the icon file's second file, MARINA its first;
  // category 2's text names no icon.
  const std::string iconIni = kxtest::BuildIni(
      {{"MULTIMEDIA_DATA", {{"0", "ic0.mmd"}, {"1", "ic1.mmd"}}},
       {"CUSTOM_ICONS", {{"ASSOC", "2 1 255 1:4 2 255 7"}, {"SYM_ASSOC", "1 MARINA 0:4"}}}});
  members.push_back({"icons.ini", Bytes(iconIni.begin(), iconIni.end())});
  members.push_back({"own.mmd", kxtest::MediaFileV1({{100, "BMP ", "own", 0, 0}})});
  members.push_back({"ic0.mmd", kxtest::MediaFileV1({{200, "BMP ", "ic0", 0, 0}})});
  members.push_back({"ic1.mmd", kxtest::MediaFileV1({{201, "BMP ", "ic1", 0, 0}})});
  Mount(std::move(members), {"town", "plain"});
  if (HasFatalFailure()) return;

  // Registers its media files but opens no databases.
  ASSERT_EQ(set->Load(&entries[1], 1), kxCMapSet::kLoadOk);
  ASSERT_EQ(set->Registry()->m_pExternalDbs, nullptr);

  const int32_t lighthouse = kxLookupSymbolName("LIGHT_HOUSE");
  for (int32_t load = 0; load < 2; ++load) {
    SCOPED_TRACE(load);
    ASSERT_EQ(set->Load(entries, 1), kxCMapSet::kLoadOk);
    PoiIcons icons(set);
    auto* databases = dynamic_cast<kxCPlaceDatabases*>(set->Registry()->m_pExternalDbs);
    ASSERT_NE(databases, nullptr);
    kxMediaFileTable* media = databases->Media();
    ASSERT_NE(media, nullptr);
    ASSERT_EQ(media->rows.size(), 1u);
    ASSERT_EQ(media->rows[0].size(), 3u) << "the map's file, then the icon file's two";
    auto valueOf = [&](int32_t icon) -> int64_t {
      std::unique_ptr<kxCMultimediaReader> item(GetMediaItemById(media, 0, icon));
      return item ? item->GetValue() : -1;
    };
    struct {
      uint8_t category, sub;
      int32_t icon;
      int64_t value;  // of the icon's media item
    } cases[] = {
        {1, 255, 2 << 22 | 4, 201},  // "1:4": the icon file's second
        {1, 1, 2 << 22 | 4, 201},    // the category's
        {1, 2, 1 << 22 | 4, 200},    // MARINA's "0:4": the icon file's first
        {2, 255, lighthouse, -1},    // no custom icon: the symbol's
    };
    for (const auto& c : cases) {
      EXPECT_EQ(icons.Of(0, c.category, c.sub), c.icon) << int(c.category) << "/" << int(c.sub);
      if (c.value >= 0) {
        EXPECT_EQ(valueOf(c.icon), c.value);
      }
    }
    EXPECT_EQ(valueOf(4), 100) << "the map's own file stays first";
  }
}

TEST_F(PlaceEngineLoad, ADatabaseThatDoesNotOpenLeavesTheMapsWithoutPlaces) {
  Write({{"town", 100, {"BAD"}}});
  if (HasFatalFailure()) return;
  // The configuration names a database the image does not hold.
  ImageMount::Shutdown();
  const std::string ini = kxtest::BuildIni(
      {{"LAYERS", {{"NUMBER", "1"}, {"0", "n0 town0"}, {"DB_NAME", "missing"}, {"DB_REF", "0"}}},
       {"LIMITRECTANGLE", {{"BOUNDRECT", "9 11 49 51"}}},
       {"MAP_INFO", {{"BND_BOX", "9 11 49 51"}}}});
  std::vector<kxtest::ImageMember> members;
  const double degrees[4] = {0, 10 * kUnit, 0, 10 * kUnit};
  const Bytes lay =
      kxtest::LayerHeader(100, 13, degrees, std::array<int32_t, 4>{0, 0, 10, 10}.data(), kUnit);
  members.push_back({"town0.lay", lay});
  members.push_back({"town0.clt", Bytes(8, 0)});
  members.push_back({"town.ini", Bytes(ini.begin(), ini.end())});
  root.Write(kImage, kxtest::BuildMapImage(members));
  ASSERT_GE(ImageMount::Mount(kImage), 0);
  ASSERT_EQ(set->Load(entries, count), kxCMapSet::kLoadOk);
  EXPECT_EQ(set->Registry()->m_pExternalDbs, nullptr);
  EXPECT_EQ(set->PlaceSearch(), nullptr);
  EXPECT_FALSE(set->HasGroupDatabase());
  kxCDbHandle* h = set->CreateHandle(0);
  ASSERT_NE(h, nullptr);
  EXPECT_EQ(kxCPlaceHandlePart::Of(h), nullptr);
}

TEST(PlaceEngineInstall, MapSetsMadeAfterwardsTakeTheEnginesPlaceEngine) {
  kxEngineLockTableFreeStandalone();
  kxEngineLockTableClear();
  kxUseEnginePlaces(true);
  kxCMapSet* with = kxCMapSet::Create(kxEngineConfig_t{}, nullptr, 0);
  ASSERT_NE(with, nullptr);
  EXPECT_EQ(with->PlaceEngine(), kxCPlaceEngine::Instance());
  kxCMapSet::Delete(with);
  kxUseEnginePlaces(false);
  kxCMapSet* without = kxCMapSet::Create(kxEngineConfig_t{}, nullptr, 0);
  ASSERT_NE(without, nullptr);
  EXPECT_EQ(without->PlaceEngine(), nullptr);
  kxCMapSet::Delete(without);
  kxCPlatformServices::Release();
}

}  // namespace
