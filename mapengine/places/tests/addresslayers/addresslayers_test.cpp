// Place layers: the state list, gplaces.ini with its sort rules, and the
// place database's records, names and coordinates.
#include <gtest/gtest.h>

#include "ce/bytes.h"
#include "routing_db.h"
#include "kx/imagepath.h"
#include "kx/routing/places.h"
#include "routing_fixture.h"

namespace {

using rtest::Sections;

constexpr const char* kImage = "\\Maps\\Places.imi";
constexpr const char* kFolder = "\\\\.\\\\Maps\\Places.imi|";

// Record types 10000..10003 in files 0..3; places (10002) carry a name
// reference and, with `coordinates`, two floats.
void AddPlaceDatabase(std::vector<kxtest::ImageMember>& members, bool coordinates,
                      uint32_t placeCount) {
  dbw::Dictionary d;
  for (int f = 0; f < 4; ++f)
    d.files.push_back({"pl.d0" + std::to_string(f), 'c', 'd', 4, 32, 256, 0});
  int16_t placeFields = coordinates ? 3 : 1;
  d.records = {{0, 10, 6, 0, 1, 0},
               {1, 10, 6, 1, 1, 0},
               {2, 18, 6, 2, placeFields, 0},
               {3, 10, 6, static_cast<int16_t>(2 + placeFields), 1, 0}};
  d.fields = {{'n', 'l', 4, {0, 0, 0}, 6, 0, 0},
              {'n', 'l', 4, {0, 0, 0}, 6, 1, 0},
              {'n', 'l', 4, {0, 0, 0}, 6, 2, 0}};
  if (coordinates) {
    d.fields.push_back({'n', 'f', 4, {0, 0, 0}, 10, 2, 0});
    d.fields.push_back({'n', 'f', 4, {0, 0, 0}, 14, 2, 0});
  }
  d.fields.push_back({'n', 'l', 4, {0, 0, 0}, 6, 3, 0});
  d.names = {"ZIP", "CITY", "PLACE", "ZIPIDX", "Z", "C", "PN", "PX", "PY", "ZN"};
  std::vector<rtest::DbFile> files;
  for (int f = 0; f < 4; ++f) {
    dbw::SlotFile s(4, 32, 256);
    uint32_t n = f == 2 ? placeCount : 1;
    for (uint32_t i = 0; i < n; ++i) {
      uint32_t slot = s.Add();
      dbw::PutRecordHeader(s.Slot(slot), static_cast<uint16_t>(f), DbEncodeAddress(f, slot));
      ce::put_le32(s.Slot(slot) + 6, f == 2 ? 0x81000000u | (100 + slot) : 40 + slot);
      if (f == 2) {
        ce::put_le_f32(s.Slot(slot) + 10, 1.5f * slot);
        ce::put_le_f32(s.Slot(slot) + 14, -2.0f);
      }
    }
    files.push_back({"pl.d0" + std::to_string(f), s});
  }
  rtest::AddDatabase(members, "pl", d, files);
}

class PlacesTest : public rtest::RoutingFilesTest {
 protected:
  void SetUp() override {
    RoutingFilesTest::SetUp();
    ASSERT_TRUE(rtest::InstallDbHooks());
    orders = recorder.Orders();
  }
  void AddIni(const std::string& name, const Sections& s) {
    std::string text = kxtest::BuildIni(s);
    members.push_back({name, kxtest::Bytes(text.begin(), text.end())});
  }
  void Mount() {
    root.Write(kImage, kxtest::BuildMapImage(members));
    ASSERT_GE(ImageMount::Mount(kImage), 0);
  }
  Sections Gplaces(std::vector<std::pair<std::string, std::string>> db) {
    db.insert(db.begin(), {"NAME", "pl"});
    return {{"STATE_CONFIG_FILE", {{"NAME", "states.ini"}}}, {"VARDO_DB", db}};
  }
  std::vector<kxtest::ImageMember> members;
  kxRecordingSortOrders recorder;
  kxPlaceSortOrders orders;
};

TEST_F(PlacesTest, StateLines) {
  WriteIni("\\Maps\\s1.ini",
           {{"STATES",
             {{"QTY", "4"}, {"0", "w1 w2 36"}, {"1", "Alba  2"}, {"2", "Solo"}, {"3", "Late 9"}}}});
  kxCStateList list;
  ASSERT_TRUE(list.Load("\\Maps\\s1.ini", 100));
  EXPECT_EQ(list.StateId("w1 w2"), 136);
  EXPECT_EQ(list.StateId("Alba"), 102);
  EXPECT_EQ(list.StateId("Late"), -1);  // the one-word line ended the list
  EXPECT_EQ(list.StateId("alba"), -1);
  EXPECT_EQ(list.Count(), 2u);

  WriteIni("\\Maps\\s0.ini", {{"STATES", {{"QTY", "0"}, {"0", "a 1"}}}});
  kxCStateList none;
  EXPECT_FALSE(none.Load("\\Maps\\s0.ini", 0));
  EXPECT_EQ(none.StateId("a"), -1);
  EXPECT_FALSE(none.Load("\\Maps\\nofile.ini", 0));
}

TEST_F(PlacesTest, OpensThePlaceDatabaseBesideTheFirstMap) {
  AddPlaceDatabase(members, true, 3);
  AddIni("gplaces.ini", Gplaces({{"ZIP_TABLE_SORT", "SWEDISH"},
                                 {"ZIPSTR_RULE", "USA"},
                                 {"ZIP_TABLE_SORT_ORDER", "CI ST SE ZI"},
                                 {"PLACE_TABLE_USE_ZIP_INDEX", "1"}}));
  AddIni("states.ini", {{"STATES", {{"QTY", "1"}, {"0", "New Land 4"}}}});
  Mount();
  std::string map = std::string(kFolder) + "map.ini";
  auto layers = kxCPlaceLayers::Build({{map, 1000, 1}, {map, 0, 0}}, nullptr, &orders);
  ASSERT_EQ(layers->Count(), 2u);
  EXPECT_EQ(layers->At(1), nullptr);  // a source without maps
  kxCPlaceTable* t = layers->At(0);
  ASSERT_NE(t, nullptr);
  EXPECT_TRUE(t->IsOpen());
  EXPECT_EQ(t->PlaceCount(), 3u);
  EXPECT_EQ(t->ZipIndexCount(), 1u);
  EXPECT_TRUE(t->HasCoordinates());
  EXPECT_EQ(t->ZipRule(), 0);
  EXPECT_EQ(t->ZipOrder(), 2);
  EXPECT_EQ(recorder.names, (std::vector<std::string>{"SWEDISH"}));
  EXPECT_EQ(t->StateId("New Land"), 1004);
  uint32_t ref = 0;
  ASSERT_TRUE(t->NameReference(2, &ref));
  EXPECT_EQ(ref, 0x81000000u | 102);
  EXPECT_FALSE(t->NameReference(4, &ref));
  EXPECT_FALSE(t->NameReference(0, &ref));
  double xy[2];
  ASSERT_TRUE(t->Coordinates(2, xy));
  EXPECT_EQ(xy[0], 3.0);
  EXPECT_EQ(xy[1], -2.0);
  uint32_t nameRecord = 0;
  ASSERT_TRUE(t->ZipNameRecord(1, &nameRecord));
  EXPECT_EQ(nameRecord, 41u);

  // A clone for another session reads through its own task and shares the
  // state list; it keeps working after the source is gone.
  auto clones = layers->Clone(nullptr);
  ASSERT_NE(clones, nullptr);
  ASSERT_EQ(clones->Count(), 2u);
  EXPECT_EQ(clones->At(1), nullptr);
  kxCPlaceTable* c = clones->At(0);
  ASSERT_NE(c, nullptr);
  EXPECT_EQ(c->States(), t->States());
  layers.reset();
  ASSERT_TRUE(c->NameReference(3, &ref));
  EXPECT_EQ(ref, 0x81000000u | 103);
  EXPECT_EQ(c->StateId("New Land"), 1004);
  EXPECT_EQ(kxCPlaceLayers().Clone(nullptr), nullptr);
}

TEST_F(PlacesTest, SortRulesAndRefusedNames) {
  AddPlaceDatabase(members, false, 1);
  AddIni("states.ini", {{"STATES", {{"QTY", "1"}, {"0", "A 1"}}}});
  AddIni("g1.ini", Gplaces({{"ZIP_TABLE_SORT", "#order.srt"}}));
  AddIni("g2.ini", Gplaces({{"ZIP_TABLE_SORT", "#..\\order.srt"}}));
  AddIni("g3.ini", Gplaces({{"ZIP_TABLE_SORT", "CASE"}}));
  AddIni("g4.ini",
         {{"STATE_CONFIG_FILE", {{"NAME", "..\\states.ini"}}}, {"VARDO_DB", {{"NAME", "pl"}}}});
  Mount();
  recorder.fileAnswer = 5;
  kxCPlaceTable g1(std::string(kFolder) + "g1.ini", 0, &orders);
  ASSERT_TRUE(g1.Open(nullptr));
  EXPECT_EQ(g1.Collation(), 5);
  EXPECT_FALSE(g1.HasCoordinates());
  double xy[2] = {7, 7};
  EXPECT_FALSE(g1.Coordinates(1, xy));
  EXPECT_EQ(xy[0], 0.0);
  EXPECT_EQ(g1.ZipIndexCount(), 0u);
  ASSERT_EQ(recorder.files.size(), 1u);
  EXPECT_EQ(recorder.files[0], std::string(kFolder) + "order.srt");

  kxCPlaceTable g2(std::string(kFolder) + "g2.ini", 0, &orders);
  ASSERT_TRUE(g2.Open(nullptr));
  EXPECT_EQ(recorder.files.size(), 1u);  // the parent folder is refused
  EXPECT_EQ(g2.Collation(), 0);

  kxCPlaceTable g3(std::string(kFolder) + "g3.ini", 0, &orders);
  ASSERT_TRUE(g3.Open(nullptr));
  EXPECT_EQ(g3.Collation(), 0);  // CASE is taken as NO_CASE

  kxCPlaceTable g4(std::string(kFolder) + "g4.ini", 0, &orders);
  EXPECT_FALSE(g4.Open(nullptr));
}

// The engine's own collations: built-in names by name, a sort order file
// of the map's image loaded as a new kind.
TEST_F(PlacesTest, EngineSortOrdersAnswerBuiltInNamesAndLoadFiles) {
  AddPlaceDatabase(members, false, 1);
  AddIni("states.ini", {{"STATES", {{"QTY", "1"}, {"0", "A 1"}}}});
  AddIni("g1.ini", Gplaces({{"ZIP_TABLE_SORT", "COMPOSITE_KEY"}}));
  AddIni("g2.ini", Gplaces({{"ZIP_TABLE_SORT", "#engine.srt"}}));
  // One section: a flag byte and 256 first-level weights.
  kxtest::Bytes order(257);
  order[0] = 1;
  for (int c = 0; c < 256; ++c) order[1 + c] = static_cast<uint8_t>(c);
  members.push_back({"engine.srt", order});
  Mount();
  const kxPlaceSortOrders engine = kxEngineSortOrders();
  EXPECT_EQ(engine.byName("CASE", 7), 2);
  EXPECT_EQ(engine.byName("NO_CASE", 7), 0);
  EXPECT_EQ(engine.byName("", 7), 7);
  EXPECT_EQ(engine.fromFile(nullptr), -1);

  kxCPlaceTable g1(std::string(kFolder) + "g1.ini", 0, &engine);
  ASSERT_TRUE(g1.Open(nullptr));
  EXPECT_EQ(g1.Collation(), 1);
  kxCPlaceTable g2(std::string(kFolder) + "g2.ini", 0, &engine);
  ASSERT_TRUE(g2.Open(nullptr));
  EXPECT_GE(g2.Collation(), 3) << "a loaded sort order gets a kind of its own";
  // Tables and layers built without sort orders take the engine's.
  kxCPlaceTable plain(std::string(kFolder) + "g1.ini", 0, nullptr);
  ASSERT_TRUE(plain.Open(nullptr));
  EXPECT_EQ(plain.Collation(), 1);
}

}  // namespace
