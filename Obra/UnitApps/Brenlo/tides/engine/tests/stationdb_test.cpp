// The station database read from a marine map image built by the test
// writers, with Brandywine Shoal's public harmonic constants.
#include <gtest/gtest.h>

#include <algorithm>
#include <cstring>

#include "ce/bytes.h"
#include "kx/enginefile.h"
#include "kx/enginelock.h"
#include "kx/fileservice.h"
#include "kx/imagepath.h"
#include "kxtest/mapfiles.h"
#include "tides/stationdb.h"
#include "tidetest/stationwriter.h"

using tidetest::Bytes;
using tidetest::StationSpec;

namespace {
// Writes a small marine map image holding nav.blu and nav.bl3, opens the station file out of it
// through the engine's file layer, and compares the database's answers with the specs and the
// harmonic record they were built from. The fixture does this before each of its tests and keeps
// the nav.blu bytes, so a test can patch them, write the image again and reopen. Queries obey the
// station filter stored in the database, which is why the fixture tests set it first. The last two
// tests use no image and read station files from memory buffers, to check refusals, float decoding
// and station lists.
const char* kImage = "\\SDMMC\\Maps\\Marine.imi";

// Station 1 Brandywine (tide, reference), 2 Lewes (tide, subordinate of 1),
// 3 brandywine current (current), 4 Cape May (tide, reference, no data).
std::vector<StationSpec> Stations(const tidetest::HarmonicStation& h) {
  // The content of these bytes plays no part: the tests look at Lewes's entry and its reference
  // offset, not at the data behind it.
  Bytes sub(28, 0);
  // A station's number is its place in the returned vector, counted from 1. Moving an entry
  // changes the expected numbers in the tests, Lewes's reference number and the lists written to
  // nav.bl3.
  StationSpec a{"Brandywine Shoal Light",     38.9867, -75.1133, 17, 0, 0, 0, 1,
                tidetest::HarmonicTideData(h)};
  StationSpec b{"Lewes", 38.7817, -75.12, 17, 1, 120, -40, 0, sub};
  // The first ten letters equal Brandywine Shoal's except for their case. The name search test
  // depends on this pair.
  StationSpec c{"BRANDYWINE Range current", 38.95, -75.2, 25, 0, 0, 0, 0, Bytes(44, 0)};
  StationSpec d{"Cape May", 38.968, -74.96, 17, 0, 0, 0, 0, {}};
  return {a, b, c, d};
}

// gtest makes a new fixture for each test, so a patched image or a changed filter does not carry
// over. The database is opened on a pointer to file; file is declared before db and is therefore
// destroyed after it.
class StationDbTest : public ::testing::Test {
 protected:
  // The lock table and the hooks are set up before the first Open, which goes through the engine's
  // file layer. A failed ASSERT in here skips the test body but still runs TearDown.
  void SetUp() override {
    kxEngineLockTableInitStandalone();
    kxGetEngineFileHooks(&hooks);
    kxCEngineFile::InstallHooks(&hooks);
    harmonic = tidetest::ReadBrandywine(TIDE_TESTDATA);
    // A station record with no constituents would let the loops over them pass without comparing
    // anything, so a short read of the test data ends the test here.
    ASSERT_GE(harmonic.constituents.size(), 30u);
    blu = tidetest::BuildNavBlu(Stations(harmonic), tidetest::RepeatedTable(harmonic, 2016, 1));
    // The station numbers are split by kind: list 6 names the current station 3, list 5 the tide
    // stations 1, 2 and 4.
    Bytes bl3 = tidetest::BuildNavBl3({{6, {3}}, {5, {1, 2, 4}}});
    root.Write(kImage, kxtest::BuildMapImage({{"nav.blu", blu}, {"nav.bl3", bl3}}));
    ASSERT_TRUE(file.Open("nav.blu", kImage));
    db.Reset();
    ASSERT_EQ(db.Open(&file), kTideOk);
  }
  // The file is closed before the mount under it is shut down; the test that rewrites the image
  // keeps the same order.
  void TearDown() override {
    file.Close();
    ImageMount::Shutdown();
  }

  kxtest::DeviceRoot root;
  // A member and not a local of SetUp, so the pointer handed to InstallHooks stays valid for the
  // whole test.
  kxFileHooks_t hooks{};
  tidetest::HarmonicStation harmonic;
  // The nav.blu bytes as written into the image, kept as the unpatched source for the position
  // test.
  Bytes blu;
  ImageStationFile file;
  TideStationDb db;
};

// A station must pass both halves of the filter. Kind tide drops station 3, and asking for
// subordinates then leaves Lewes alone, the one tide station with a reference.
TEST_F(StationDbTest, ListsStationsByKindAndReference) {
  struct Case {
    int32_t kind, reference;
    std::vector<int32_t> expected;
  } cases[] = {
      {kKindTide, kAllStations, {1, 2, 4}},   {kKindTide, kReferencesOnly, {1, 4}},
      {kKindTide, kSubordinatesOnly, {2}},    {kKindCurrent, kAllStations, {3}},
      {kKindAny, kAllStations, {1, 2, 3, 4}},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(testing::Message() << c.kind << "/" << c.reference);
    ASSERT_EQ(db.SetStationFilter(c.kind, c.reference), kTideOk);
    int32_t numbers[8], count = 0;
    ASSERT_EQ(db.ListStations(&count, numbers, 8), kTideOk);
    EXPECT_EQ(std::vector<int32_t>(numbers, numbers + count), c.expected);
  }
  // The list stops at its capacity and says so.
  db.SetStationFilter(kKindAny, kAllStations);
  // Four stations match and two fit. The count gives the entries written, not the number of
  // matches.
  int32_t two[2], count = 0;
  EXPECT_EQ(db.ListStations(&count, two, 2), kTideListFull);
  EXPECT_EQ(count, 2);
}

// Found by the sanitizer: the record's 16-bit offsets were added to the
// 32-bit index position in 32 bits, so a position at a limit wrapped to
// the other side. Lewes's offsets are +120 east, -40 north.
TEST_F(StationDbTest, AnOwnPositionNearTheLimitsStaysAtThem) {
  // Works out the indexed position the writer stored for Lewes: the projected place less the
  // record's offsets, so that adding 120 and -40 leads back to it.
  ProjectedPosition indexed;
  ProjectPosition({38.7817, -75.12}, &indexed);
  indexed.x -= 120, indexed.y += 40;
  Bytes key;
  // The index keeps x and then y as little-endian 32-bit words, so these eight bytes find the
  // record. Shifting the unsigned form gives the plain two's complement bytes for negative values
  // too.
  for (int32_t v : {indexed.x, indexed.y})
    for (int i = 0; i < 4; ++i) key.push_back(uint8_t(uint32_t(v) >> (8 * i)));
  const auto at = std::search(blu.begin(), blu.end(), key.begin(), key.end());
  // Without a match the patch below would write past the end of the buffer.
  ASSERT_NE(at, blu.end());
  const size_t offset = size_t(at - blu.begin());
  // In the first case x would end 115 above INT32_MAX (-5 + 120) and y 35 below INT32_MIN (5 -
  // 40), so both are held at the limit. The second case lands exactly on the limits. The third
  // starts on them and moves inwards, where the offsets apply in full.
  const struct {
    int32_t x, y, ownX, ownY;
  } cases[] = {
      {INT32_MAX - 5, INT32_MIN + 5, INT32_MAX, INT32_MIN},
      {INT32_MAX - 120, INT32_MIN + 40, INT32_MAX, INT32_MIN},
      {INT32_MIN, INT32_MAX, INT32_MIN + 120, INT32_MAX - 40},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(testing::Message() << c.x << ", " << c.y);
    Bytes patched = blu;
    for (int i = 0; i < 4; ++i) {
      patched[offset + i] = uint8_t(uint32_t(c.x) >> (8 * i));
      patched[offset + 4 + i] = uint8_t(uint32_t(c.y) >> (8 * i));
    }
    // The file and the mount are released before the image is rewritten, so that the next Open
    // reads the patched bytes and not what an earlier mount still holds.
    file.Close();
    ImageMount::Shutdown();
    Bytes bl3 = tidetest::BuildNavBl3({{6, {3}}, {5, {1, 2, 4}}});
    root.Write(kImage, kxtest::BuildMapImage({{"nav.blu", patched}, {"nav.bl3", bl3}}));
    ASSERT_TRUE(file.Open("nav.blu", kImage));
    db.Reset();
    ASSERT_EQ(db.Open(&file), kTideOk);
    db.SetStationFilter(kKindAny, kAllStations);
    ProjectedPosition base, own;
    // Reading the indexed position back first shows that the patch reached Lewes's record; only
    // then does the own position say something about the limits.
    ASSERT_EQ(db.GetStationPosition(2, &base), kTideOk);
    EXPECT_EQ(base.x, c.x);
    EXPECT_EQ(base.y, c.y);
    ASSERT_EQ(db.GetStationOwnPosition(2, &own), kTideOk);
    EXPECT_EQ(own.x, c.ownX);
    EXPECT_EQ(own.y, c.ownY);
  }
}

TEST_F(StationDbTest, NamesPositionsReferencesAndNameSearch) {
  db.SetStationFilter(kKindAny, kAllStations);
  char name[81];
  ASSERT_EQ(db.GetStationName(2, name, sizeof name), kTideOk);
  EXPECT_STREQ(name, "Lewes");
  // Five bytes take four letters and the closing NUL, so a long name is cut and still terminated.
  char shortName[5];
  db.GetStationName(1, shortName, sizeof shortName);
  EXPECT_STREQ(shortName, "Bran");

  // Positions come back through the projection within a metre; the own
  // position adds the record's offsets.
  ProjectedPosition p;
  ASSERT_EQ(db.GetStationOwnPosition(2, &p), kTideOk);
  GeoPosition g;
  UnprojectPosition(p, &g);
  EXPECT_NEAR(g.latitude, 38.7817, 1e-5);
  EXPECT_NEAR(g.longitude, -75.12, 1e-5);
  ProjectedPosition base;
  db.GetStationPosition(2, &base);
  EXPECT_EQ(p.x - base.x, 120);
  EXPECT_EQ(p.y - base.y, -40);

  int32_t ref = 0;
  EXPECT_EQ(db.GetReferenceStation(2, &ref), kTideOk);
  EXPECT_EQ(ref, 1);
  // Brandywine's spec has reference 0, which is answered with a status of its own and not with a
  // station number.
  EXPECT_EQ(db.GetReferenceStation(1, &ref), kTideIsReference);

  // Prefix search ignores case; the walk back from where the binary search
  // landed ("Brandywine Shoal") stops at "BRANDYWINE Range", whose bytes
  // differ in case, so a short prefix lists the later entry only.
  int32_t numbers[8], count = 0, start = 0;
  // A longer prefix tells the two Brandywine names apart: "brandywine r" fits station 3 alone,
  // since station 1 has an S in that place.
  struct Search {
    const char* name;
    std::vector<int32_t> expected;
  } searches[] = {{"bRaNdY", {1}}, {"brandywine r", {3}}, {"LEW", {2}}, {"cape may", {4}}};
  for (const Search& s : searches) {
    SCOPED_TRACE(s.name);
    EXPECT_EQ(db.FindStationsByName(s.name, 0, &start, true, &count, numbers, 8), kTideOk);
    EXPECT_EQ(std::vector<int32_t>(numbers, numbers + count), s.expected);
  }
  EXPECT_EQ(db.FindStationsByName("Zzz", 0, &start, true, &count, numbers, 8), kTideNameNotFound);
  // One letter more than the 80 that the name buffer above can hold. Such a prefix is answered as
  // not found.
  std::string tooLong(81, 'a');
  EXPECT_EQ(db.FindStationsByName(tooLong.c_str(), 0, &start, true, &count, numbers, 8),
            kTideNameNotFound);
  // With more matches than room the status says full, and the count stays at the one entry
  // written.
  EXPECT_EQ(db.FindStationsByName("", 0, &start, true, &count, numbers, 1), kTideResultFull);
  EXPECT_EQ(count, 1);

  // Nearest stations to Lewes: Lewes itself, then the current, ...
  ProjectedPosition lewes;
  ProjectPosition({38.7817, -75.12}, &lewes);
  // Here the capacity means how many stations are wanted: two of the four are returned with
  // kTideOk, not with a full status.
  ASSERT_EQ(db.FindNearestStations(lewes, &count, numbers, 2), kTideOk);
  ASSERT_EQ(count, 2);
  EXPECT_EQ(numbers[0], 2);
}

// Follows the whole lookup chain: the id of a data set, the station's offset in that set, the
// entry at the offset, and then the entry's data.
TEST_F(StationDbTest, BrandywineConstantsAndConstituentBlocksAreThePublicValues) {
  db.SetStationFilter(kKindTide, kAllStations);
  uint16_t id = 0;
  ASSERT_EQ(db.GetDataSetId(13, &id), kTideOk);
  uint32_t entryOffset = 0;
  ASSERT_EQ(db.GetStationConstantsOffset(1, id, &entryOffset), kTideOk);
  ConstantsEntry e;
  ASSERT_EQ(db.GetConstantsEntry(id, entryOffset, &e), kTideOk);
  EXPECT_EQ(e.flags & 3, 1);  // feet
  EXPECT_EQ(e.referenceOffset, 0u);
  // The constituents start after 36 bytes and take 8 each, a float amplitude and a float phase.
  // Thirty of them would give 36 + 240 = 276 bytes.
  EXPECT_EQ(e.dataLength, 36 + 8 * harmonic.constituents.size());
  // Even 151 constituents, a count refused further down, would take only 1244 bytes.
  uint8_t data[1536];
  uint32_t position = 0, read = 0;
  ASSERT_EQ(db.ReadConstantsData(id, entryOffset, &position, data, sizeof data, &read), kTideOk);
  EXPECT_EQ(read, e.dataLength);
  // The file stores a float, so the datum is narrowed in the same way before the exact comparison.
  EXPECT_EQ(DecodeStationFloat(data + 32), float(harmonic.datum));
  for (size_t i = 0; i < harmonic.constituents.size(); ++i) {
    SCOPED_TRACE(harmonic.constituents[i]);
    // Constituent 2, for example, has its amplitude at byte 52 and its phase at byte 56. No
    // arithmetic touches the values, so they must match exactly.
    EXPECT_EQ(DecodeStationFloat(data + 36 + 8 * i), harmonic.amplitudes[i]);
    EXPECT_EQ(DecodeStationFloat(data + 40 + 8 * i), harmonic.phases[i]);
    // Station constituent i is table constituent i + 1.
    uint8_t block[12];
    ASSERT_EQ(db.ReadConstituentBlock(uint16_t(i + 1), block, sizeof block, &read), kTideOk);
    ASSERT_EQ(read, 12u);
    EXPECT_EQ(DecodeStationFloat(block), harmonic.speeds[i]);
    EXPECT_EQ(DecodeStationFloat(block + 4), harmonic.arguments[i]);
    EXPECT_EQ(DecodeStationFloat(block + 8), harmonic.factors[i]);
  }
  // M2 is there with its published values.
  auto m2 = std::find(harmonic.constituents.begin(), harmonic.constituents.end(), "M2");
  ASSERT_NE(m2, harmonic.constituents.end());
  EXPECT_FLOAT_EQ(harmonic.amplitudes[size_t(m2 - harmonic.constituents.begin())], 2.37f);
  uint8_t head[12];
  ASSERT_EQ(db.ReadConstituentBlock(0, head, sizeof head, &read), kTideOk);
  // Block 0 is the table's head and not a constituent: the year is its first word, and byte 8
  // holds the number of constituents.
  EXPECT_EQ(ce::get_le32(head), 2016u);
  EXPECT_EQ(head[8], harmonic.constituents.size());
  EXPECT_EQ(db.ReadConstituentBlock(999, head, sizeof head, &read), kTideNoDataSet);

  // The subordinate points at Brandywine's entry.
  uint32_t subOffset = 0;
  ASSERT_EQ(db.GetStationConstantsOffset(2, id, &subOffset), kTideOk);
  ConstantsEntry sub;
  ASSERT_EQ(db.GetConstantsEntry(id, subOffset, &sub), kTideOk);
  EXPECT_EQ(sub.referenceOffset, entryOffset);
  EXPECT_EQ(db.GetConstantsEntry(id, 6, &sub), kTideConstantsRange);

  // Counts from the data length: Brandywine's own, then lengths a broken
  // file could carry.
  int32_t constituents = 0;
  ASSERT_EQ(db.GetConstituentCount(e, false, &constituents), kTideOk);
  EXPECT_EQ(size_t(constituents), harmonic.constituents.size());
  // The count follows from the length: a tide entry has 36 + 8n bytes, a current entry 44 + 8n
  // with one axis or 48 + 16n with two. So 1244 gives 1208 / 8 = 151, and 68 or 96 bytes of
  // current data both give 3. One constituent more than the table holds has a separate status.
  struct Count {
    uint16_t flags, length;
    bool current;
    uint32_t status;
    int32_t count;
  } counts[] = {
      {0, 36, false, kTideOk, 0},
      {0, 1244, false, kTideTooManyConstituents, 0},  // 151
      {0, uint16_t(36 + 8 * (harmonic.constituents.size() + 1)), false, kTideTooManyForTable, 0},
      {0, 44 + 8 * 3, true, kTideOk, 3},      // one axis
      {0x04, 48 + 16 * 3, true, kTideOk, 3},  // two axes
      {0x50, 100, false, kTideBadStationType, 0},
      {0x80, 100, false, kTideOk, 0},  // tabulated: none
  };
  for (const Count& c : counts) {
    SCOPED_TRACE(testing::Message() << c.flags << "/" << c.length);
    ConstantsEntry t;
    t.flags = c.flags;
    t.dataLength = c.length;
    EXPECT_EQ(db.GetConstituentCount(t, c.current, &constituents), c.status);
    // The variable still holds the result of the case before, so the 0 expected after the two-axis
    // case left 3 shows that a refusal clears it.
    EXPECT_EQ(constituents, c.count);
  }
}

TEST(StationFile, RefusalsOfBrokenFiles) {
  std::vector<StationSpec> one = {{"A", 10, 10, 17, 0, 0, 0, 0, Bytes(40, 0)}};
  tidetest::ConstituentTableSpec table;
  Bytes good = tidetest::BuildNavBlu(one, table);
  struct Case {
    const char* legend;
    Bytes file;
    uint32_t status;
  };
  // Each case names the status it must end in, which tells the checks apart. The 70-byte file
  // still passes the magic and the header and fails at the directory.
  Bytes noMagic = good;
  noMagic[4] = 0;
  tidetest::NavBluOptions badHeader;
  badHeader.headerLength = 57;
  tidetest::NavBluOptions eight;
  eight.directoryEntries = 8;
  tidetest::NavBluOptions headerless;
  headerless.headerless = true;
  Case cases[] = {
      {"good", good, kTideOk},
      {"no magic", noMagic, kTideNotStationFile},
      {"header length 57", tidetest::BuildNavBlu(one, table, badHeader), kTideBadHeader},
      {"8 directory entries", tidetest::BuildNavBlu(one, table, eight), kTideBadDirectory},
      {"second magic, directory at 0", tidetest::BuildNavBlu(one, table, headerless), kTideOk},
      {"truncated", Bytes(good.begin(), good.begin() + 70), kTideBadDirectory},
      {"empty", Bytes(), kTideNotStationFile},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.legend);
    BufferStationFile f(c.file);
    TideStationDb db;
    db.Reset();
    EXPECT_EQ(db.Open(&f), c.status);
  }
}

TEST(StationFile, FloatsAndStationLists) {
  // Returns the bits because comparing floats would hide the sign of a zero and would fail for a
  // NaN.
  auto decode = [](uint32_t bits) {
    uint8_t b[4] = {uint8_t(bits), uint8_t(bits >> 8), uint8_t(bits >> 16), uint8_t(bits >> 24)};
    float f = DecodeStationFloat(b);
    uint32_t out;
    std::memcpy(&out, &f, 4);
    return out;
  };
  EXPECT_EQ(decode(0x7F800001u), kAbsentBits);  // exponent field 255
  EXPECT_EQ(decode(0x00000123u), 0u);           // exponent field 0
  EXPECT_EQ(decode(0x4F800000u), kAbsentBits);  // 2^32
  EXPECT_EQ(decode(0x2F800000u), kAbsentBits);  // below 2^-31 (field 95)
  // The exponent field is biased by 127, so field 96 means 2^(96 - 127) = 2^-31, the smallest
  // power kept. One field lower becomes absent, while field 0 becomes plain zero.
  EXPECT_EQ(decode(0x30000000u), 0x30000000u);  // 2^-31 itself
  EXPECT_EQ(decode(0x3FC00000u), 0x3FC00000u);  // 1.5
  EXPECT_EQ(decode(0xC0490FDBu), 0xC0490FDBu);  // -pi

  // More than the 512 entries a list read returns. The rest is dropped and the status is still
  // kTideOk.
  std::vector<int32_t> many(600);
  for (int i = 0; i < 600; ++i) many[size_t(i)] = i + 1;
  for (bool big : {false, true}) {
    SCOPED_TRACE(big);
    BufferStationFile f(tidetest::BuildNavBl3({{6, {3, 9}}, {5, many}}, big));
    // One vector serves all the reads. Size 512 with 512 as its last element shows that the second
    // list replaced 3 and 9 and was not appended to them.
    std::vector<int32_t> numbers;
    EXPECT_EQ(ReadStationList(&f, 6, &numbers), kTideOk);
    EXPECT_EQ(numbers, (std::vector<int32_t>{3, 9}));
    EXPECT_EQ(ReadStationList(&f, 5, &numbers), kTideOk);
    EXPECT_EQ(numbers.size(), 512u);
    EXPECT_EQ(numbers[511], 512);
    EXPECT_EQ(ReadStationList(&f, 4, &numbers), kTideNothingFound);
  }
}

}  // namespace
