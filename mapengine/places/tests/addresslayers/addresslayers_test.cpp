// Place layers of address search: the state list, gplaces.ini with its sort
// rules, the place database's records, names and coordinates, and the
// cursor moves of the layers.
#include <gtest/gtest.h>

#include <memory>
#include <string>
#include <vector>

#include "ce/bytes.h"
#include "dbengine/db_file_hooks.h"
#include "dbengine/dbengine.h"
#include "dbwriter/db_writer.h"
#include "dbwriter/placedb_writer.h"
#include "kx/configfile.h"
#include "kx/fileservice.h"
#include "kx/imagepath.h"
#include "kx/places/addresslayers.h"
#include "kx/places/placename.h"
#include "kxtest/enginefiles.h"
#include "kxtest/mapfiles.h"

namespace {

typedef std::vector<kxtest::IniSection> Sections;

constexpr const char* kImage = "\\Maps\\Places.imi";
constexpr const char* kFolder = "\\\\.\\\\Maps\\Places.imi|";

// The database engine keeps the record it is given: one that outlives every
// test.
bool InstallDbHooks() {
  static kxFileHooks_t hooks{};
  kxGetEngineFileHooks(&hooks);
  return kxDbInstallHooks(&hooks);
}

// Zip/city rows of the place database: postcode, names (own names split by
// 0x04), alternative names.
struct ZipRow {
  uint32_t postcode;
  std::string names, alternates;
};

// The default rows, in name order of their first names.
const std::vector<ZipRow> kRows = {{12345,
                                    "Alba\x04"
                                    "Alba Nord",
                                    "Old Alba"},
                                   {22, "Berg", ""},
                                   {33, "Cala",
                                    "Cal\x04"
                                    "Calla"},
                                   {44, "Dorn", ""}};

// Record types 10000..10003 in files 0..3: zip/city rows of four words and
// their 248-byte text records, places (10002) with a name reference and,
// with `coordinates`, two floats, and the zip index (10003) naming rows.
// Place r refers to `refs[r - 1]`; zip index record z to `zipIndex[z - 1]`.
void AddPlaceDatabase(std::vector<kxtest::ImageMember>& members, bool coordinates,
                      std::vector<uint32_t> refs, std::vector<uint32_t> zipIndex = {2},
                      const std::vector<ZipRow>& rows = kRows) {
  dbw::PlaceTextStore texts;
  std::vector<std::array<uint32_t, 4>> words;
  for (const ZipRow& r : rows)
    words.push_back({r.postcode, texts.Add(r.names), texts.Add(r.alternates), texts.Add("")});
  dbw::Dictionary d;
  d.files = {{"pl.d00", 'c', 'd', 4, 32, 256, 0},
             {"pl.d01", 'c', 'd', 3, 256, 1024, 0},
             {"pl.d02", 'c', 'd', 4, 32, 256, 0},
             {"pl.d03", 'c', 'd', 4, 32, 256, 0}};
  const int16_t placeFields = coordinates ? 3 : 1;
  d.records = {{0, 22, 6, 0, 4, 0},
               {1, 254, 6, 4, 1, 0},
               {2, 18, 6, 5, placeFields, 0},
               {3, 10, 6, static_cast<int16_t>(5 + placeFields), 1, 0}};
  for (int16_t i = 0; i < 4; ++i)
    d.fields.push_back({'n', 'l', 4, {0, 0, 0}, static_cast<int16_t>(6 + 4 * i), 0, 0});
  d.fields.push_back({'n', 'c', 248, {248, 0, 0}, 6, 1, 0});
  d.fields.push_back({'n', 'l', 4, {0, 0, 0}, 6, 2, 0});
  if (coordinates) {
    d.fields.push_back({'n', 'f', 4, {0, 0, 0}, 10, 2, 0});
    d.fields.push_back({'n', 'f', 4, {0, 0, 0}, 14, 2, 0});
  }
  d.fields.push_back({'n', 'l', 4, {0, 0, 0}, 6, 3, 0});
  d.names = {"ZIP", "TEXT", "PLACE", "ZIPIDX", "Z0", "Z1", "Z2", "Z3", "T"};
  d.names.insert(d.names.end(), {"PN", "PX", "PY"});
  d.names.resize(d.names.size() - (coordinates ? 0 : 2));
  d.names.push_back("ZN");

  auto add = [&](const std::string& name, dbw::SlotFile& f, uint16_t type,
                 const std::vector<uint8_t>& data) {
    uint32_t slot = f.Add();
    dbw::PutRecordHeader(f.Slot(slot), type, DbEncodeAddress(type, slot));
    std::copy(data.begin(), data.end(), f.Slot(slot) + 6);
    (void)name;
  };
  dbw::SlotFile zips(4, 32, 256), text(3, 256, 1024), places(4, 32, 256), index(4, 32, 256);
  for (const auto& w : words) {
    std::vector<uint8_t> b(16);
    for (int i = 0; i < 4; ++i) ce::put_le32(&b[4 * i], w[static_cast<size_t>(i)]);
    add("zip", zips, 0, b);
  }
  const dbw::Bytes& tb = texts.bytes();
  for (size_t at = 0; at < tb.size(); at += 248) {
    std::vector<uint8_t> b(248, 0);
    std::copy(tb.begin() + static_cast<std::ptrdiff_t>(at),
              tb.begin() + static_cast<std::ptrdiff_t>(std::min(tb.size(), at + 248)), b.begin());
    add("text", text, 1, b);
  }
  for (size_t i = 0; i < refs.size(); ++i) {
    std::vector<uint8_t> b(12);
    ce::put_le32(&b[0], refs[i]);
    ce::put_le_f32(&b[4], 1.5f * static_cast<float>(i + 1));
    ce::put_le_f32(&b[8], -2.0f);
    add("place", places, 2, b);
  }
  for (uint32_t z : zipIndex) {
    std::vector<uint8_t> b(4);
    ce::put_le32(&b[0], z);
    add("index", index, 3, b);
  }
  const std::vector<std::pair<std::string, dbw::SlotFile*>> files = {
      {"pl.d00", &zips}, {"pl.d01", &text}, {"pl.d02", &places}, {"pl.d03", &index}};
  dbw::Bytes dict = dbw::EncodeDictionary(d);
  members.push_back({"pl.dbd", kxtest::Bytes(dict.begin(), dict.end())});
  for (const auto& [name, f] : files) {
    dbw::Bytes b = f->Image();
    members.push_back({name, kxtest::Bytes(b.begin(), b.end())});
  }
}

// The first own names of rows 1..3 (index bits 0), then row 3's second
// alternative name (index bits 1), then row 1's second own name.
const std::vector<uint32_t> kRefs = {1, 2, 3, 0x80000000u | 1u << 24 | 3, 1u << 24 | 1};

class PlacesTest : public kxtest::EngineFilesTest {
 protected:
  void SetUp() override {
    EngineFilesTest::SetUp();
    ASSERT_TRUE(InstallDbHooks());
    orders = recorder.Orders();
  }
  // The plain-file hooks again for the place database tests after these.
  void TearDown() override {
    kxDbInstallHooks(nullptr);
    EngineFilesTest::TearDown();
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
  void WriteIni(const std::string& path, const Sections& s) {
    root.Write(path, kxtest::BuildIni(s));
  }
  kxtest::DeviceRoot root;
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
  AddPlaceDatabase(members, true, kRefs);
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
  EXPECT_EQ(t->PlaceCount(), 5u);
  EXPECT_EQ(t->ZipIndexCount(), 1u);
  EXPECT_TRUE(t->HasCoordinates());
  EXPECT_EQ(t->ZipRule(), 0);
  EXPECT_EQ(t->ZipOrder(), 2);
  EXPECT_EQ(recorder.names, (std::vector<std::string>{"SWEDISH"}));
  EXPECT_EQ(t->StateId("New Land"), 1004);
  uint32_t ref = 0;
  ASSERT_TRUE(t->NameReference(4, &ref));
  EXPECT_EQ(ref, 0x81000003u);
  EXPECT_FALSE(t->NameReference(6, &ref));
  EXPECT_FALSE(t->NameReference(0, &ref));
  double xy[2];
  ASSERT_TRUE(t->Coordinates(2, xy));
  EXPECT_EQ(xy[0], 3.0);
  EXPECT_EQ(xy[1], -2.0);
  uint32_t nameRecord = 0;
  ASSERT_TRUE(t->ZipNameRecord(1, &nameRecord));
  EXPECT_EQ(nameRecord, 2u);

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
  EXPECT_EQ(ref, 3u);
  char name[46];
  EXPECT_EQ(c->PlaceName(4, 0, name, sizeof name), 1);
  EXPECT_STREQ(name, "Calla") << "the clone reads names through its own task";
  EXPECT_EQ(c->StateId("New Land"), 1004);
  EXPECT_EQ(kxCPlaceLayers().Clone(nullptr), nullptr);
}

TEST_F(PlacesTest, SortRulesAndRefusedNames) {
  AddPlaceDatabase(members, false, {1});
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
  AddPlaceDatabase(members, false, {1});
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

// Names by place record and zip index record: own or alternative name of
// the reference's index, the zip index's name record in place of the
// reference's, the first name for the name-of form.
TEST_F(PlacesTest, PlaceNamesComeFromTheZipAndCityRows) {
  AddPlaceDatabase(members, false, kRefs, {2, 0});  // zip index 2 names no row
  AddIni("gplaces.ini", Gplaces({{"ZIPSTR_RULE", "USA"}, {"PLACE_TABLE_USE_ZIP_INDEX", "1"}}));
  AddIni("states.ini", {{"STATES", {{"QTY", "1"}, {"0", "A 1"}}}});
  Mount();
  kxCPlaceTable t(std::string(kFolder) + "gplaces.ini", 0, &orders);
  ASSERT_TRUE(t.Open(nullptr));
  ASSERT_EQ(t.ZipIndexCount(), 2u);

  struct Case {
    uint32_t record, zip;
    const char* name;
    bool own, indexed;
    uint32_t nameRecord;
  };
  const Case cases[] = {
      {1, 0, "Alba", true, false, 1},  {2, 0, "Berg", true, false, 2},
      {4, 0, "Calla", false, true, 3}, {5, 0, "Alba Nord", true, true, 1},
      {1, 1, "Berg", true, false, 2},  // the zip index's row replaces the reference's
      {1, 3, "Alba", true, false, 1},  // no such zip index record: the reference's row
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(std::to_string(c.record) + "/" + std::to_string(c.zip));
    char name[46] = "x";
    bool own = !c.own, indexed = !c.indexed;
    uint32_t nameRecord = 0;
    ASSERT_EQ(t.PlaceName(c.record, c.zip, name, sizeof name, &own, &indexed, &nameRecord), 1);
    EXPECT_STREQ(name, c.name);
    EXPECT_EQ(own, c.own);
    EXPECT_EQ(indexed, c.indexed);
    EXPECT_EQ(nameRecord, c.nameRecord);
  }
  char name[46] = "x";
  EXPECT_EQ(t.PlaceName(6, 0, name, sizeof name), 0) << "beyond the count";
  EXPECT_STREQ(name, "");
  char one[1] = {'x'};
  EXPECT_EQ(t.PlaceName(1, 0, one, 1), 1);
  EXPECT_EQ(one[0], 0) << "a buffer of length 1 takes an empty text";
  char four[4];
  EXPECT_EQ(t.PlaceName(5, 0, four, sizeof four), 1);
  EXPECT_STREQ(four, "Alb");

  EXPECT_EQ(t.NameOf(4, 0, name, sizeof name), 1);
  EXPECT_STREQ(name, "Cala") << "the first name of the record";
  EXPECT_EQ(t.NameOf(4, 1, name, sizeof name), 1);
  EXPECT_STREQ(name, "Berg");
  EXPECT_EQ(t.NameOf(4, 3, name, sizeof name), 0) << "no such zip index record";
  EXPECT_EQ(t.PlaceName(1, 2, name, sizeof name), 0) << "its name record 0 does not exist";

  PlaceNameRecord row;
  ASSERT_TRUE(t.NameRecord(1, &row));
  EXPECT_EQ(row.postcode, "12345");
  EXPECT_STREQ(row.GetAlternateName(-1), "Old Alba");
  EXPECT_FALSE(t.NameRecord(5, &row));
}

// The layer's moves over the name cursor and the zip cursor: seek by name
// (a prefix, in the table's collation), by key, first, last, next and
// previous from the layer's own position.
TEST_F(PlacesTest, LayerCursorMoves) {
  // Place records in name order.
  AddPlaceDatabase(members, false, {1, 1u << 24 | 1, 2, 3, 4}, {4, 1, 3});
  AddIni("gplaces.ini", Gplaces({{"PLACE_TABLE_USE_ZIP_INDEX", "1"}}));
  AddIni("states.ini", {{"STATES", {{"QTY", "1"}, {"0", "A 1"}}}});
  Mount();
  auto layers = kxCPlaceLayers::Build({{std::string(kFolder) + "map.ini", 0, 1}}, nullptr, &orders);
  kxCPlaceLayer* layer = layers->Layer(0);
  ASSERT_NE(layer, nullptr);
  ASSERT_TRUE(layer->IsOpen());
  uint32_t at[2];
  char name[46];
  auto where = [&]() {
    layer->CopyPosition(at);
    layer->CurrentName(name, sizeof name);
    return std::string(name) + "@" + std::to_string(at[0]) + "/" + std::to_string(at[1]);
  };

  uint32_t record = 0;
  ASSERT_TRUE(layer->SeekName("cal", &record)) << "case folded";
  EXPECT_EQ(record, 4u);
  EXPECT_EQ(where(), "Cala@4/3");
  EXPECT_TRUE(layer->SeekName("Alba N"));
  EXPECT_EQ(where(), "Alba Nord@2/1");
  EXPECT_FALSE(layer->SeekName("Bz"));
  EXPECT_EQ(where(), "Alba Nord@2/1") << "a failed move keeps the position";
  EXPECT_TRUE(layer->Next());
  EXPECT_EQ(where(), "Berg@3/2");
  EXPECT_TRUE(layer->Previous());
  EXPECT_TRUE(layer->Previous());
  EXPECT_EQ(where(), "Alba@1/1");
  EXPECT_FALSE(layer->Previous());
  EXPECT_TRUE(layer->Last());
  EXPECT_EQ(where(), "Dorn@5/4");
  EXPECT_FALSE(layer->Next());
  EXPECT_TRUE(layer->SeekKey(3));
  EXPECT_EQ(where(), "Berg@3/2");
  EXPECT_FALSE(layer->SeekKey(6));
  EXPECT_FALSE(layer->Table()->Moved()) << "each move's flag is taken over";

  // The zip cursor: records named by their rows, seek and step the same way.
  ASSERT_TRUE(layer->SelectZipCursor(true));
  EXPECT_TRUE(layer->Table()->ZipCursorSelected());
  EXPECT_EQ(where(), "Dorn@1/4");
  EXPECT_TRUE(layer->Next());
  EXPECT_EQ(where(), "Alba@2/1");
  ASSERT_TRUE(layer->SelectZipCursor(false));
  EXPECT_EQ(where(), "Alba@1/1");

  // Another session's clone moves on its own.
  auto clones = layers->Clone(nullptr);
  kxCPlaceLayer* other = clones->Layer(0);
  ASSERT_TRUE(other->Last());
  other->CopyPosition(at);
  EXPECT_EQ(at[0], 5u);
  layer->CopyPosition(at);
  EXPECT_EQ(at[0], 1u);
}

TEST_F(PlacesTest, ZipCursorNeedsTheZipIndexAndAnOpenTable) {
  AddPlaceDatabase(members, false, {1, 2});
  AddIni("gplaces.ini", Gplaces({}));
  AddIni("states.ini", {{"STATES", {{"QTY", "1"}, {"0", "A 1"}}}});
  Mount();
  auto layers = kxCPlaceLayers::Build({{std::string(kFolder) + "map.ini", 0, 1}}, nullptr, &orders);
  kxCPlaceLayer* layer = layers->Layer(0);
  ASSERT_NE(layer, nullptr);
  EXPECT_FALSE(layer->SelectZipCursor(true)) << "no zip index";
  EXPECT_TRUE(layer->First());
  kxCPlaceLayer closed(
      std::make_unique<kxCPlaceTable>(std::string(kFolder) + "none.ini", 0, &orders));
  EXPECT_FALSE(closed.First());
  EXPECT_FALSE(closed.SeekName("A"));
  EXPECT_FALSE(closed.SelectZipCursor(false));
}

}  // namespace
