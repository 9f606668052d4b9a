// The external place database over a database written by the test writer:
// place tables, zip/city rows, attributes, clones on other threads.
#include <gtest/gtest.h>

#include <algorithm>

#include <filesystem>
#include <string>
#include <thread>
#include <vector>

#include "ce/bytes.h"
#include "dbwriter/placedb_writer.h"
#include "kx/enginefile.h"
#include "kx/filehooks.h"
#include "kx/fileservice.h"
#include "kx/layers/fastcache.h"
#include "kx/mapconfig/valuelists.h"
#include "kx/places/externaldb.h"
#include "kx/places/placename.h"
#include "kxtest/casefolder.h"
#include "kxtest/mapfiles.h"

namespace {

std::string TempDir() { return kxtest::CaseFolder("placedb_").string() + "/"; }

dbw::Bytes Le(uint32_t v, size_t n) {
  dbw::Bytes b(n, 0);
  for (size_t i = 0; i < n; ++i) b[i] = static_cast<uint8_t>(v >> (8 * i));
  return b;
}

dbw::Bytes LeDouble(double d) {
  dbw::Bytes b(8);
  ce::put_le_f64(b.data(), d);
  return b;
}

// Attribute type codes: class << 12 | size << 8 | unit << 4 | scale.
constexpr uint16_t kEnum3 = 0x0003;    // enumeration of three entries
constexpr uint16_t kDepth = 0x4222;    // class 4, 2 bytes, meters, tenths
constexpr uint16_t kNote = 0x1400;     // string reference
constexpr uint16_t kSpeed = 0x7484;    // class 7, 4 bytes, knots, /1000
constexpr uint16_t kOddSize = 0x2300;  // class 2 with a 3-byte size
constexpr uint16_t kOddUnit = 0x21C7;  // class 2, unit 12, scale 7
constexpr uint16_t kZipKey = 0xC200;   // class 12, 2 bytes: a zip/city key
constexpr uint16_t kPacked = 0xF000;   // class 15: a packed data block

struct Db {
  std::string names;
  uint32_t straddle = 0;  // value list whose value crosses a record end
  uint32_t odd = 0;       // list holding a value of an unknown size
  uint32_t specials = 0;  // enumeration 254, 255, 3
  uint32_t oddUnit = 0;
  uint32_t zipKey = 0;
  uint32_t packed = 0;  // a packed block between two other attributes
};

// Layer 0 "cities": ALBA (one occurrence), BRIN x2 (one with a list of
// three), CORA (no occurrence), and a zip link, an attribute link and
// three plain columns. Zip group four-field, attribute group, then layer 1.
Db WriteDatabase(const std::string& dir, const std::string& name, bool damaged = false) {
  Db db;
  dbw::PlaceDbWriter w;
  dbw::PlaceLayerGroup cities;
  cities.columns = {{'l', 4, 4}, {'c', 6, 0}, {'l', 4, 4}, {'s', 2, 0}, {'F', 8, 0}};
  std::array<uint32_t, 39> letters{};
  letters[12] = 1;  // 'A'
  letters[13] = 2;  // 'B'
  letters[14] = 4;  // 'C'
  cities.texts.SetLetterIndex(letters);
  uint32_t alba = cities.texts.Add("ALBA");
  uint32_t brin1 = cities.texts.Add("BRIN");
  uint32_t brin2 = cities.texts.Add("BRIN");
  uint32_t cora = cities.texts.Add("CORA");
  cities.occurrences = {{100, 1}, {101, 2}, {102, 3}};

  dbw::PlaceAttributeGroup attrs;
  uint32_t lSurface = attrs.texts.Add("Surface");
  attrs.texts.Add("Sand");
  attrs.texts.Add("Rock");
  attrs.texts.Add("Mud");
  uint32_t lDepth = attrs.texts.Add("Depth");
  uint32_t lNote = attrs.texts.Add("Note");
  uint32_t note = attrs.texts.Add("Shallow water");
  uint32_t lSpeed = attrs.texts.Add("Speed");
  uint32_t lOdd = attrs.texts.Add("Odd");
  uint32_t lOddUnit = attrs.texts.Add("Plain");
  uint32_t lZipKey = attrs.texts.Add("Zip key");
  uint32_t lPacked = attrs.texts.Add("Picture");
  attrs.types = {{lSurface, kEnum3}, {lDepth, kDepth},     {lNote, kNote},     {lSpeed, kSpeed},
                 {lOdd, kOddSize},   {lOddUnit, kOddUnit}, {lZipKey, kZipKey}, {lPacked, kPacked}};
  uint32_t list1 = attrs.values.AddBytes({0, 1, 1, 0x01, 0x2C, 2, static_cast<uint8_t>(note >> 24),
                                          0, 0, static_cast<uint8_t>(note & 0xFF), 0xFF});
  // Pad so that the speed value of the next list runs over the record end.
  uint32_t used = static_cast<uint32_t>(attrs.values.bytes().size());
  attrs.values.AddBytes(dbw::Bytes(248 - used - 3, 0xEE));
  db.straddle = attrs.values.AddBytes({3, 0x00, 0x00, 0x30, 0x39, 0xFF});  // 12345 / 1000 kt
  db.odd = attrs.values.AddBytes({4, 1, 2, 3, 0xFF});
  db.specials = attrs.values.AddBytes({0, 254, 0, 255, 1, 0xFF, 0xFE, 0, 3, 0xFF});
  db.oddUnit = attrs.values.AddBytes({5, 42, 0xFF});
  db.zipKey = attrs.values.AddBytes({3, 0x00, 0x00, 0x00, 0x01, 6, 0x01, 0xF5, 0xFF});
  db.packed = attrs.values.AddBytes({5,   42, 7, 0x00, 0x03, 'a', 'b', 'c',  0x00, 0x02, 'x',
                                     'y', 7,  0, 0,    0,    0,   6,   0x01, 0xF5, 0xFF});

  auto row = [&](uint32_t name, int32_t word, int16_t count, uint8_t kind, uint32_t zip,
                 const std::string& code, uint32_t attr, int16_t s, double f) {
    dbw::PlaceIndexRow r{name, word, count, kind, {}};
    dbw::Bytes c(6, 0);
    std::copy(code.begin(), code.end(), c.begin());
    r.columns = {Le(zip, 4), c, Le(attr, 4), Le(static_cast<uint16_t>(s), 2), LeDouble(f)};
    return r;
  };
  cities.rows = {row(alba, 7, 0, 1, 1, "AL0001", list1, -5, 1.5),
                 row(brin1, 8, 2, 2, 2, "BRNONE", db.specials, 7, 0.25),
                 row(brin2, static_cast<int32_t>(0x80000001u), damaged ? -3 : 3, 2, 1, "BR",
                     db.straddle, 0, 0),
                 row(cora, 0, 0, 1, 99, "CO", 0xFF, 1, 2)};
  w.AddPlaceLayer(cities);

  dbw::PlaceZipGroup zip;
  uint32_t spring = zip.texts.Add("SPRINGFIELD\x04SPRINGS");
  uint32_t alt = zip.texts.Add("ALT");
  uint32_t fourth = zip.texts.Add("FOURTH");
  uint32_t other = zip.texts.Add("OTHERTOWN");
  uint32_t code = zip.texts.Add("AB12 3CD");
  // A packed text address: offset in bits 23-30, record in bits 0-22.
  uint32_t packed = 0x80000000u | ((code >> 24) << 23) | (code & 0x7FFFFFu);
  zip.rows = {{501, spring, alt, fourth}, {packed, other, alt, fourth}, {0xFFFFFFFFu, other, 0, 0}};
  if (damaged) zip.rows.push_back({7, (250u << 24) | 1u, alt, fourth});  // offset beyond 248
  w.AddZip(zip);
  w.AddAttributes(attrs);

  dbw::PlaceLayerGroup streets;
  uint32_t main = streets.texts.Add("MAIN ST");
  // A byte 1 ends the part of a stored name that is shown.
  uint32_t oak = streets.texts.Add("OAK\x01LANE");
  streets.rows = {{main, 55, 0, 0, {}}, {oak, 56, 0, 0, {}}};
  streets.occurrences = {};
  w.AddPlaceLayer(streets);
  EXPECT_TRUE(w.Write(dir, name));
  db.names = dir + name;
  return db;
}

kxPlaceDbSource_t Source() {
  kxPlaceDbSource_t s;
  s.config.zip.table = 1;
  s.config.zip.links = {{0, 0}};
  s.config.marine.table = 2;
  s.config.marine.links = {{0, 2}};
  s.config.zipRule = 0;  // "USA": five-digit postcodes
  return s;
}

struct Fixture {
  explicit Fixture(const Db& db) : source(Source()) {
    groups[0].dbIndex = 0;
    groups[0].placeTable = 0;
    groups[0].layerId = 7;
    groups[0].SetMembers({0, 1, 2}, {10, 20, 30});
    groups[1].dbIndex = 0;
    groups[1].placeTable = 1;
    groups[1].layerId = 7;
    layers[0] = {0, 0};
    layers[1] = {1, 0};
    edb = std::make_unique<ExternalDBase>(db.names.c_str(), layers, 2, groups, 2, &source, nullptr);
  }
  kxPlaceDbSource_t source;
  kxCPlaceLayerGroup groups[2];
  kxPlaceLayerRef_t layers[2];
  std::unique_ptr<ExternalDBase> edb;
};

struct RowRead {
  std::string name;
  std::vector<uint32_t> objects;
  std::vector<std::string> columns;
};

RowRead ReadAll(MainLayRecord* t, int32_t row) {
  RowRead r;
  char name[44];
  std::vector<kxOccurrence_t> occ;
  EXPECT_TRUE(t->ReadRow(row, name, &occ, true)) << row;
  r.name = name;
  for (const auto& o : occ) r.objects.push_back(o.object);
  for (int32_t c = 0; c < t->ColumnCount(); ++c) {
    const char* s = t->GetColumnText(c);
    r.columns.push_back(s ? s : "<null>");
  }
  return r;
}

TEST(ExternalDBase, OpensTheGroupsAndReadsRowsNamesAndOccurrences) {
  std::string dir = TempDir();
  Db db = WriteDatabase(dir, "places");
  Fixture f(db);
  ASSERT_TRUE(f.edb->IsValidate());
  ASSERT_EQ(f.edb->PlaceTableCount(), 2);
  MainLayRecord* cities = f.edb->GetPlaceTable(0);
  ASSERT_EQ(cities->RowCount(), 4);
  EXPECT_EQ(cities->layerId, 7);

  char name[44];
  std::vector<kxOccurrence_t> occ;
  ASSERT_TRUE(cities->ReadRow(1, name, &occ, false));
  EXPECT_STREQ(name, "ALBA");
  EXPECT_EQ(static_cast<uint8_t>(name[42]), 1);
  EXPECT_EQ(static_cast<uint8_t>(name[43]), 0xFF);
  ASSERT_EQ(occ.size(), 1u);
  EXPECT_EQ(occ[0].object, 7u);
  EXPECT_EQ(occ[0].part, 0);
  EXPECT_EQ(occ[0].layerId, 7);
  EXPECT_EQ(occ[0].kindClass, 10);  // no code pairs: every code answers member 0

  ASSERT_TRUE(cities->ReadRow(3, name, &occ, false));
  EXPECT_STREQ(name, "BRIN");
  ASSERT_EQ(occ.size(), 3u);
  EXPECT_EQ(occ[1].object, 101u);
  EXPECT_EQ(occ[2].part, 3);

  ASSERT_TRUE(cities->ReadRow(4, name, &occ, false));
  EXPECT_STREQ(name, "CORA");
  EXPECT_TRUE(occ.empty());  // occurrence word and count both 0

  for (int32_t bad : {0, 5}) EXPECT_FALSE(cities->ReadRow(bad, name, &occ, false)) << bad;

  kxPlaceEntry_t e;
  ASSERT_TRUE(cities->ReadRowRecord(3, &e));
  EXPECT_EQ(e.occurrences, 3);
  ASSERT_TRUE(cities->ReadRowRecord(4, &e));
  EXPECT_EQ(e.occurrences, 0);

  MainLayRecord* streets = f.edb->GetPlaceTable(1);
  ASSERT_TRUE(streets->ReadRow(1, name, &occ, false));
  EXPECT_STREQ(name, "MAIN ST");
  ASSERT_TRUE(streets->ReadRow(2, name, &occ, false));
  EXPECT_STREQ(name, "OAK");
}

// The second value of a row's kind is its code pair's value; a kind past
// the pairs is its own value.
TEST(ExternalDBase, NameAndKindGiveTheKindsCodePairValue) {
  std::string dir = TempDir();
  Db db = WriteDatabase(dir, "places");
  Fixture f(db);
  ASSERT_TRUE(f.edb->IsValidate());
  f.groups[0].pairs = {{0, 40, -1, 0}, {1, 41, -1, 0}};
  MainLayRecord* cities = f.edb->GetPlaceTable(0);
  struct Case {
    int32_t row;
    const char* name;
    int16_t value;
  } cases[] = {{1, "ALBA", 41}, {3, "BRIN", 2}};
  for (const Case& c : cases) {
    char name[44] = {};
    int16_t kindClass = 0, value = 0;
    ASSERT_TRUE(cities->ReadNameAndKind(c.row, name, &kindClass, &value)) << c.row;
    EXPECT_STREQ(name, c.name);
    EXPECT_EQ(value, c.value) << c.name;
  }
}

TEST(ExternalDBase, ColumnTextsExpandTheZipAndAttributeLinks) {
  std::string dir = TempDir();
  Fixture f(WriteDatabase(dir, "places"));
  ASSERT_TRUE(f.edb->IsValidate());
  MainLayRecord* cities = f.edb->GetPlaceTable(0);
  RowRead alba = ReadAll(cities, 1);
  // zip name, postcode, third, fourth | code | attributes ... | short | double
  std::vector<std::string> want = {"SPRINGFIELD", "00501", "ALT",           "FOURTH", "AL0001",
                                   "Rock",        "30 m",  "Shallow water", "-5",     "1.500000"};
  EXPECT_EQ(alba.columns, want);
  EXPECT_EQ(cities->GetColumnText(static_cast<int32_t>(want.size())), nullptr);

  // An enumeration index beyond the entries fails its decode and keeps an
  // empty text.
  RowRead brin = ReadAll(cities, 2);
  std::vector<std::string> want2 = {
      "OTHERTOWN",          "AB12 3CD", "ALT", "FOURTH", "BRNONE",  "Unknown",
      "Data not available", "Unknown",  "",    "7",      "0.250000"};
  EXPECT_EQ(brin.columns, want2);

  // A zip key with no row leaves the zip texts empty.
  RowRead cora = ReadAll(cities, 4);
  ASSERT_GE(cora.columns.size(), 5u);
  EXPECT_EQ(cora.columns[0], "");
  EXPECT_EQ(cora.columns[4], "CO");
}

// A letter index that names no first row spans the whole table for every
// class, so the names are still found.
TEST(ExternalDBase, AnEmptyLetterIndexSpansTheWholeTable) {
  const std::string dir = TempDir();
  dbw::PlaceDbWriter w;
  dbw::PlaceLayerGroup towns;
  towns.texts.SetLetterIndex({});
  for (const char* n : {"ALBA", "BRIN", "CORA"})
    towns.rows.push_back({towns.texts.Add(n), 1, 0, 0, {}});
  w.AddPlaceLayer(towns);
  ASSERT_TRUE(w.Write(dir, "towns"));
  kxPlaceDbSource_t source;
  kxCPlaceLayerGroup group;
  group.dbIndex = 0;
  group.layerId = 7;
  ExternalDBase edb((dir + "towns").c_str(), nullptr, 0, &group, 1, &source, nullptr);
  ASSERT_TRUE(edb.IsValidate());
  MainLayRecord* t = edb.GetPlaceTable(0);
  ASSERT_NE(t, nullptr);
  kxLetterRange_t r[kxLetterClassCount];
  ASSERT_TRUE(t->GetLetterRanges(r));
  for (const kxLetterRange_t& range : r) {
    EXPECT_EQ(range.first, 1u);
    EXPECT_EQ(range.last, 3u);
  }
  int32_t status = 0;
  ASSERT_TRUE(t->FindName("BRIN", &status));
  EXPECT_EQ(status, kxCNameIndex::kEqual);
  EXPECT_EQ(t->CurrentRow(), 2);
}

TEST(ExternalDBase, LetterRangesAndTheNameIndex) {
  std::string dir = TempDir();
  Fixture f(WriteDatabase(dir, "places"));
  ASSERT_TRUE(f.edb->IsValidate());
  MainLayRecord* cities = f.edb->GetPlaceTable(0);
  kxLetterRange_t r[kxLetterClassCount];
  ASSERT_TRUE(cities->GetLetterRanges(r));
  EXPECT_EQ(r[12].first, 1u);
  EXPECT_EQ(r[12].last, 1u);
  EXPECT_EQ(r[13].first, 2u);
  EXPECT_EQ(r[13].last, 3u);
  EXPECT_EQ(r[14].first, 4u);
  EXPECT_EQ(r[14].last, 4u);
  EXPECT_EQ(r[20].first, 0u);

  int32_t status = 0;
  ASSERT_TRUE(cities->FindName("BRIN", &status));
  EXPECT_EQ(status, kxCNameIndex::kEqual);
  EXPECT_EQ(cities->CurrentRow(), 2);
  char name[44];
  EXPECT_FALSE(cities->ReadRow(2, name, nullptr, false));  // positioned: reads wait
  cities->ReleasePosition();
  EXPECT_TRUE(cities->ReadRow(2, name, nullptr, false));

  // The second BRIN row owns objects 100..102; the first object 8.
  kxPlaceEntry_t e;
  ASSERT_TRUE(cities->ReadRowRecord(3, &e));
  int32_t row = 0;
  ASSERT_TRUE(cities->FindRowOfObject(e.name, -1, 101, 2, &row));
  EXPECT_EQ(row, 3);
  EXPECT_FALSE(cities->FindRowOfObject(e.name, -1, 999, 0, &row));
  EXPECT_TRUE(cities->FindRowOfObject(kxRowReferenceTag | 4, -1, 0, 0, &row));
  EXPECT_EQ(row, 4);
}

TEST(ExternalDBase, ZipCityRowsGiveTheirTextsAndPostcodes) {
  std::string dir = TempDir();
  Fixture f(WriteDatabase(dir, "places"));
  ASSERT_TRUE(f.edb->IsValidate());
  ZipCityTbl* zip = f.edb->GetZipTable(0);
  ASSERT_EQ(zip->RowCount(), 3);
  PlaceNameRecord r;
  ASSERT_TRUE(zip->GetName(1, &r));
  EXPECT_STREQ(r.GetMainName(-1), "SPRINGFIELD");
  EXPECT_STREQ(r.GetMainName(0), "SPRINGS");
  EXPECT_EQ(r.GetMainName(1), nullptr);
  EXPECT_EQ(r.postcode, "00501");
  ASSERT_TRUE(zip->GetName(2, &r));
  EXPECT_EQ(r.postcode, "AB12 3CD");
  EXPECT_EQ(r.postcodeIsText, 1u);
  // w0 = -1 in the four-field form unpacks to no text address.
  EXPECT_FALSE(zip->GetName(3, &r));
  EXPECT_FALSE(zip->GetName(4, &r));

  kxZipPostcodeResolver resolver(zip);
  std::string town;
  ASSERT_TRUE(resolver.Resolve(2, &town));
  EXPECT_EQ(town, "OTHERTOWN");
  EXPECT_FALSE(resolver.Resolve(9, &town));
}

TEST(ExternalDBase, PlaceTablesPassTheirZipLinkThrough) {
  std::string dir = TempDir();
  Fixture f(WriteDatabase(dir, "places"));
  ASSERT_TRUE(f.edb->IsValidate());
  ZipCityTbl* zip = f.edb->GetZipTable(0);
  MainLayRecord* cities = f.edb->GetPlaceTable(0);
  EXPECT_EQ(cities->GetZipCount(), zip->RowCount());
  PlaceNameRecord r;
  ASSERT_TRUE(cities->GetZipName(1, &r));
  EXPECT_STREQ(r.GetMainName(-1), "SPRINGFIELD");
  EXPECT_EQ(cities->GetZipSortOrder(), zip->sortOrder);
  EXPECT_EQ(&cities->GetZipCollation(), &zip->collation);

  // Row 1 links zip row 1; zero words read as -1.
  uint32_t want[4];
  ASSERT_TRUE(zip->ReadRecord(1, want));
  for (uint32_t& w : want)
    if (w == 0) w = 0xFFFFFFFFu;
  uint32_t got[4] = {}, second[4] = {};
  ASSERT_TRUE(cities->ReadZipRecord(1, got));
  EXPECT_TRUE(std::equal(got, got + 4, want));
  ASSERT_TRUE(cities->ReadZipRecords(1, got, second));
  EXPECT_TRUE(std::equal(got, got + 4, want));
  for (uint32_t w : second) EXPECT_EQ(w, 0xFFFFFFFFu) << "no address range key";
  // Row 4's zip key names no zip row.
  EXPECT_FALSE(cities->ReadZipRecord(4, got));

  // A table without a zip link.
  MainLayRecord* streets = f.edb->GetPlaceTable(1);
  EXPECT_EQ(streets->GetZipCount(), 0);
  EXPECT_FALSE(streets->GetZipName(1, &r));
  EXPECT_FALSE(streets->ReadZipRecord(1, got));
  EXPECT_EQ(&streets->GetZipCollation(), &kxCCollation::GetDefault());
}

TEST(ExternalDBase, AttributeTextsWithUnitsAndSpecialValues) {
  std::string dir = TempDir();
  Db db = WriteDatabase(dir, "places");
  Fixture f(db);
  ASSERT_TRUE(f.edb->IsValidate());
  AddFieldsDiversity* a = f.edb->GetAddFields(0);
  ASSERT_TRUE(a->IsReady());
  EXPECT_EQ(a->GetTypeCode(1), kDepth);
  EXPECT_EQ(a->GetTypeCode(8), -1);

  ASSERT_TRUE(a->ReadAttributes(db.straddle));  // crosses into the next stream record
  ASSERT_EQ(a->ItemCount(), 1);
  EXPECT_STREQ(a->GetLabel(0), "Speed");
  EXPECT_STREQ(a->GetValueText(0), "12.345 kt");

  // Index 3 of a three-entry enumeration: "No value" and a failed decode.
  EXPECT_FALSE(a->ReadAttributes(db.specials));
  EXPECT_EQ(a->ItemCount(), 4);
  EXPECT_STREQ(a->GetValueText(3), "");

  // Unit code 12 counts as none, scale 7 divides by 1.
  ASSERT_TRUE(a->ReadAttributes(db.oddUnit));
  EXPECT_STREQ(a->GetValueText(0), "42");

  char text[90];
  ASSERT_TRUE(a->GetAttributeText(db.specials, 4, text, sizeof text));
  EXPECT_STREQ(text, "Unknown");
  ASSERT_TRUE(a->GetAttributeText(db.straddle, 2, text, sizeof text));
  EXPECT_STREQ(text, "");  // no attribute of that class
}

// With the map's fast cache selected the attribute group takes one entry
// (behind the place layer's and the zip table's): its words give the type
// count, the text stream's and the value stream's record counts.
TEST(ExternalDBase, TheFastCacheEntryCountsTheAttributeStreamsAndTypes) {
  static kxFileHooks_t hooks{};
  kxGetEngineFileHooks(&hooks);
  kxCEngineFile::InstallHooks(&hooks);
  ASSERT_TRUE(kxSetFileHooks(&hooks));
  std::string dir = TempDir();
  const Db db = WriteDatabase(dir, "places");
  auto entry = [](uint32_t w0, uint32_t w1, uint32_t w2) {
    std::vector<uint8_t> e;
    for (uint32_t w : {w0, w1, w2}) ce::append_le32(e, w);
    e.resize(kxFastDbRecordSize, 0);  // byte 12 is 0: types from the database
    return e;
  };
  struct Case {
    const char* what;
    uint32_t types, texts, values;
    bool straddleReads;
    int32_t firstType;
  } cases[] = {
      {"the cache's counts match", 8, 1000, 1000, true, kEnum3},
      {"one value record: the value running on is not read", 8, 1000, 1, false, kEnum3},
      {"no types cached: none, and ready", 0, 1000, 1000, false, -1},
  };
  for (const Case& c : cases) {
    kxtest::DeviceRoot root;
    std::vector<uint8_t> cache = entry(4, 0, 0);  // the cities
    for (const std::vector<uint8_t>& e : {entry(3, 0, 0), entry(c.types, c.texts, c.values)})
      cache.insert(cache.end(), e.begin(), e.end());
    root.Write("\\maps\\fast_db.dta", cache);
    FastCaches fc;
    ASSERT_TRUE(fc.Load("\\maps\\", {}));
    fc.Lock();
    fc.Select(0, kxFastDatabases);
    Fixture f(db);
    fc.Select(0xFFFF, kxFastDatabases);
    fc.Unlock();
    ASSERT_TRUE(f.edb->IsValidate()) << c.what;
    AddFieldsDiversity* a = f.edb->GetAddFields(0);
    ASSERT_TRUE(a->IsReady()) << c.what;
    EXPECT_EQ(a->GetTypeCode(0), c.firstType) << c.what;
    EXPECT_EQ(a->ReadAttributes(db.straddle), c.straddleReads) << c.what;
  }
}

// A packed data block (class 15) becomes the item's data object and no
// text; the attributes behind it are read from the right place.
TEST(ExternalDBase, PackedDataBlocksBecomeTheItemsDataObject) {
  std::string dir = TempDir();
  Db db = WriteDatabase(dir, "places");
  Fixture f(db);
  ASSERT_TRUE(f.edb->IsValidate());
  AddFieldsDiversity* a = f.edb->GetAddFields(0);
  ASSERT_TRUE(a->ReadAttributes(db.packed));
  ASSERT_EQ(a->ItemCount(), 4);
  const std::string texts[4] = {a->GetValueText(0), a->GetValueText(1), a->GetValueText(2),
                                a->GetValueText(3)};
  EXPECT_EQ(texts[0], "42");
  EXPECT_EQ(texts[1], "") << "a packed block has no text";
  const AddFieldsDiversity::Item* item = a->GetItem(1);
  ASSERT_NE(item, nullptr);
  ASSERT_NE(item->data, nullptr);
  EXPECT_EQ(item->data->buffers[0], (std::vector<uint8_t>{'a', 'b', 'c'}));
  EXPECT_EQ(item->data->buffers[1], (std::vector<uint8_t>{'x', 'y'}));
  ASSERT_NE(a->GetItem(2), nullptr);
  ASSERT_NE(a->GetItem(2)->data, nullptr);
  EXPECT_TRUE(a->GetItem(2)->data->buffers[0].empty()) << "two empty buffers";
  EXPECT_EQ(a->GetItem(0)->data, nullptr) << "other classes hold none";
  char text[90];
  ASSERT_TRUE(a->GetAttributeText(db.packed, 12, text, sizeof text))
      << "the walk passes the blocks";
  EXPECT_EQ(ce::get_le16(reinterpret_cast<uint8_t*>(text)), 501) << "read after both blocks";
}

// The address range decoder reads a row's attribute list as range
// attributes: the zip/city key of class 12 among them.
TEST(ExternalDBase, AttributeListsFeedTheAddressRangeAttributes) {
  std::string dir = TempDir();
  Db db = WriteDatabase(dir, "places");
  Fixture f(db);
  ASSERT_TRUE(f.edb->IsValidate());
  AddFieldsDiversity* a = f.edb->GetAddFields(0);
  std::vector<kxRangeAttribute> list;
  ASSERT_TRUE(a->ReadRangeAttributes(db.zipKey, &list));
  ASSERT_EQ(list.size(), 2u);
  EXPECT_EQ(list[1].code, kZipKey);
  EXPECT_EQ(list[1].postcode, 501u);
  char key[8];
  ASSERT_TRUE(a->GetAttributeText(db.zipKey, 12, key, sizeof key));
  EXPECT_EQ(ce::get_le16(reinterpret_cast<uint8_t*>(key)), 501);  // delivered little-endian

  kxZipPostcodeResolver resolver(f.edb->GetZipTable(0));
  std::string town;
  ASSERT_TRUE(resolver.Resolve(list[1].postcode % 500, &town));
  EXPECT_EQ(town, "SPRINGFIELD");
}

// A value size the classes do not know (3 here) must
// fail its decode instead of reading past the 8-byte value buffer.
TEST(ExternalDBase, AttributeOfUnknownSizeFailsItsDecode) {
  std::string dir = TempDir();
  Db db = WriteDatabase(dir, "places");
  Fixture f(db);
  ASSERT_TRUE(f.edb->IsValidate());
  AddFieldsDiversity* a = f.edb->GetAddFields(0);
  EXPECT_FALSE(a->ReadAttributes(db.odd));
  char text[90];
  EXPECT_FALSE(a->GetAttributeText(db.odd, 2, text, sizeof text));
  EXPECT_STREQ(text, "");
}

// Map data is outside input: a negative occurrence count and a text offset
// of 248 or more are refused, not used as a size or an index.
TEST(ExternalDBase, DamagedCountsAndTextOffsetsAreRefused) {
  std::string dir = TempDir();
  Fixture f(WriteDatabase(dir, "places", true));
  ASSERT_TRUE(f.edb->IsValidate());
  MainLayRecord* cities = f.edb->GetPlaceTable(0);
  char name[44];
  std::vector<kxOccurrence_t> occ;
  EXPECT_FALSE(cities->ReadRow(3, name, &occ, false));
  kxPlaceEntry_t e;
  EXPECT_FALSE(cities->ReadRowRecord(3, &e));
  EXPECT_TRUE(cities->ReadRow(1, name, &occ, false));  // the table stays usable
  PlaceNameRecord r;
  EXPECT_FALSE(f.edb->GetZipTable(0)->GetName(4, &r));
  char text[16];
  EXPECT_FALSE(f.edb->GetZipTable(0)->ReadText((248u << 24) | 1u, text, sizeof text));
}

TEST(ExternalDBase, CloneOnAnotherThreadReadsTheSameRowsAndOutlivesItsSource) {
  std::string dir = TempDir();
  Fixture f(WriteDatabase(dir, "places"));
  ASSERT_TRUE(f.edb->IsValidate());
  std::vector<RowRead> first;
  for (int32_t r = 1; r <= 4; ++r) first.push_back(ReadAll(f.edb->GetPlaceTable(0), r));

  std::unique_ptr<ExternalDBase> clone;
  std::vector<RowRead> second;
  std::thread t([&] {
    clone.reset(f.edb->Clone(nullptr));
    if (!clone || !clone->IsValidate()) return;
    for (int32_t r = 1; r <= 4; ++r) second.push_back(ReadAll(clone->GetPlaceTable(0), r));
  });
  t.join();
  ASSERT_TRUE(clone && clone->IsValidate());
  EXPECT_TRUE(clone->IsClone());
  ASSERT_EQ(second.size(), first.size());
  for (size_t i = 0; i < first.size(); ++i) {
    SCOPED_TRACE(i);
    EXPECT_EQ(second[i].name, first[i].name);
    EXPECT_EQ(second[i].objects, first[i].objects);
    EXPECT_EQ(second[i].columns, first[i].columns);
  }
  // Closing the source leaves the clone working, and the other way round.
  std::unique_ptr<ExternalDBase> again(clone->Clone(nullptr));
  f.edb.reset();
  EXPECT_EQ(ReadAll(clone->GetPlaceTable(0), 3).objects, first[2].objects);
  clone.reset();
  ASSERT_TRUE(again && again->IsValidate());
  EXPECT_EQ(ReadAll(again->GetPlaceTable(0), 1).columns, first[0].columns);
}

TEST(ExternalDBase, FailuresReportTheirMessages) {
  static std::vector<std::string> messages;
  messages.clear();
  kxSetMessageHook([](const char* text, void*) { messages.emplace_back(text); }, nullptr);
  std::string dir = TempDir();
  kxPlaceDbSource_t s;
  ExternalDBase missing((dir + "nothing").c_str(), nullptr, 0, nullptr, 0, &s, nullptr);
  EXPECT_FALSE(missing.IsValidate());
  EXPECT_EQ(missing.Clone(nullptr), nullptr);
  kxClearMessageHook();
  ASSERT_GE(messages.size(), 2u);
  EXPECT_EQ(messages[messages.size() - 2], "d_open() failed !");
  EXPECT_EQ(messages.back(), "ExternalDBase::Clone() failed due to IsValidate() failure.");
}

TEST(ExternalDBase, PlaceTableNumbersBecomeGlobalAcrossDatabases) {
  std::string dir = TempDir();
  Db a = WriteDatabase(dir, "east");
  Db b = WriteDatabase(dir, "west");
  kxPlaceDbSource_t sources[2] = {Source(), Source()};
  kxCPlaceLayerGroup groups[3];
  groups[0].dbIndex = 1;
  groups[0].placeTable = 0;
  groups[1].dbIndex = 5;  // out of range: unchanged
  groups[1].placeTable = 1;
  groups[2].dbIndex = 1;
  groups[2].placeTable = -1;
  kxPlaceLayerRef_t layers[1] = {{1, 1}};
  std::string names = a.names + ";" + b.names;
  ExternalDBase edb(names.c_str(), layers, 1, groups, 3, sources, nullptr);
  ASSERT_TRUE(edb.IsValidate());
  EXPECT_EQ(edb.PlaceTableCount(), 4);
  EXPECT_EQ(groups[0].placeTable, 2);
  EXPECT_EQ(groups[1].placeTable, 1);
  EXPECT_EQ(groups[2].placeTable, -1);
  EXPECT_EQ(layers[0].placeTable, 3);
  char name[44];
  ASSERT_TRUE(edb.GetPlaceTable(3)->ReadRow(1, name, nullptr, false));
  EXPECT_STREQ(name, "MAIN ST");
  EXPECT_EQ(edb.GetPlaceTable(2)->Descriptor(), &groups[0]);
}

}  // namespace
