// Place tables whose rows carry a two-sided house-number range in an address
// column: the range expands into the row's texts, answers house-number
// questions and names its own zip/city row.
#include <gtest/gtest.h>

#include <algorithm>
#include <cstring>
#include <filesystem>
#include <memory>
#include <string>
#include <vector>

#include "dbwriter/placedb_writer.h"
#include "kx/places/externaldb.h"
#include "kxtest/casefolder.h"

namespace {

std::string TempDir() { return kxtest::CaseFolder("placeaddr_").string() + "/"; }

dbw::Bytes Le(uint32_t v, size_t n) {
  dbw::Bytes b(n, 0);
  for (size_t i = 0; i < n; ++i) b[i] = static_cast<uint8_t>(v >> (8 * i));
  return b;
}

void PutBe(dbw::Bytes* out, uint32_t v, int bytes) {
  for (int i = bytes - 1; i >= 0; --i) out->push_back(static_cast<uint8_t>(v >> (8 * i)));
}

using dbw::RangeWord;
uint32_t PackedPosition(uint32_t position) { return dbw::PackedStreamPosition(position); }

constexpr uint8_t kOneWord = 0, kTwoWords = 1, kZipKey = 2, kNote = 3;  // type indexes

// Streets with columns: zip link, attribute link, address link, a code.
// Rows: MAIN ST (two range attributes and the range's own zip key), OAK AVE
// (one packed word, split by parity), ELM RD (no range), FIR LN (one
// two-word mixed range, falling), ASH CT (a stream position past the end).
std::string WriteStreets(const std::string& dir, bool fourFields) {
  dbw::PlaceDbWriter w;
  dbw::PlaceLayerGroup streets;
  streets.columns = {{'l', 4, 4}, {'l', 4, 4}, {'l', 4, 4}, {'c', 4, 0}};

  dbw::PlaceAttributeGroup attrs;
  uint32_t lRange = attrs.texts.Add("Range");
  uint32_t lZip = attrs.texts.Add("Zip");
  uint32_t lNote = attrs.texts.Add("Surface");
  uint32_t paved = attrs.texts.Add("Paved");
  attrs.types = {{lRange, 0xA400}, {lRange, 0xB800}, {lZip, 0xC200}, {lNote, 0x1400}};
  dbw::Bytes own = {kNote};
  PutBe(&own, paved, 4);
  own.push_back(0xFF);
  const uint32_t surface = attrs.values.AddBytes(own);
  dbw::Bytes two = {kOneWord};
  PutBe(&two, RangeWord(2, 20, 0), 4);
  two.push_back(kOneWord);
  PutBe(&two, RangeWord(1, 19, 1), 4);
  two.push_back(kZipKey);
  PutBe(&two, 2, 2);
  two.push_back(0xFF);
  const uint32_t sides = attrs.values.AddBytes(two);
  dbw::Bytes mixed = {kTwoWords};
  PutBe(&mixed, 8u | (1u << 29) | (2u << 30), 4);  // falls by 8, mixed
  PutBe(&mixed, 108, 4);
  mixed.push_back(0xFF);
  const uint32_t falling = attrs.values.AddBytes(mixed);

  auto row = [&](const char* name, uint32_t zip, uint32_t address, const char* code) {
    dbw::PlaceIndexRow r{streets.texts.Add(name), 0, 0, 0, {}};
    dbw::Bytes c(4, 0);
    std::copy(code, code + std::strlen(code), c.begin());
    r.columns = {Le(zip, 4), Le(surface, 4), Le(address, 4), c};
    return r;
  };
  streets.rows = {
      row("MAIN ST", 1, PackedPosition(sides), "MAIN"),
      row("OAK AVE", 1, RangeWord(10, 30, 0), "OAK"), row("ELM RD", 2, 0xFFFFFFFFu, "ELM"),
      row("FIR LN", 2, PackedPosition(falling), "FIR"), row("ASH CT", 1, 0x807FFFFFu, "ASH")};
  w.AddPlaceLayer(streets);

  dbw::PlaceZipGroup zip;
  zip.fourFields = fourFields;
  uint32_t spring = zip.texts.Add("SPRINGFIELD");
  uint32_t alt = zip.texts.Add("ALT");
  uint32_t fourth = zip.texts.Add("FOURTH");
  uint32_t other = zip.texts.Add("OTHERTOWN");
  zip.rows = {{501, spring, alt, fourth}, {502, other, alt, fourth}};
  w.AddZip(zip);
  w.AddAttributes(attrs);
  EXPECT_TRUE(w.Write(dir, "streets"));
  return dir + "streets";
}

struct Fixture {
  explicit Fixture(const std::string& names, bool shareAttributeColumn = false) {
    source.config.zip.table = 1;
    source.config.zip.links = {{0, 0}};
    source.config.zipRule = 0;
    source.config.marine.table = 2;
    source.config.marine.links = {{0, 1}};
    source.config.extendedAddress.links = {{0, shareAttributeColumn ? uint16_t{1} : uint16_t{2}}};
    groups[0].dbIndex = 0;
    groups[0].placeTable = 0;
    groups[0].layerId = 3;
    layers[0] = {0, 0};
    edb = std::make_unique<ExternalDBase>(names.c_str(), layers, 1, groups, 1, &source, nullptr);
  }
  kxPlaceDbSource_t source;
  kxCPlaceLayerGroup groups[1];
  kxPlaceLayerRef_t layers[1];
  std::unique_ptr<ExternalDBase> edb;
};

std::vector<std::string> Columns(MainLayRecord* t, int32_t row) {
  char name[44];
  std::vector<std::string> out;
  EXPECT_TRUE(t->ReadRow(row, name, nullptr, true)) << row;
  for (int32_t c = 0; c < t->ColumnCount(); ++c) {
    const char* s = t->GetColumnText(c);
    out.push_back(s ? s : "<null>");
  }
  return out;
}

TEST(AddressRangeLink, RowsExpandTheirRangeIntoTexts) {
  std::string dir = TempDir();
  Fixture f(WriteStreets(dir, true));
  ASSERT_TRUE(f.edb->IsValidate());
  MainLayRecord* t = f.edb->GetPlaceTable(0);
  ASSERT_TRUE(t->HasAddressRanges());
  EXPECT_TRUE(f.groups[0].hasAddressRanges);
  // Zip texts (4), the attribute, the range (10), the code.
  const std::vector<std::string> empty10(10, "");
  struct Case {
    int32_t row;
    std::vector<std::string> range;
  } cases[] = {
      // The range's own zip/city row (2) wins over the row's (1).
      {1, {"Even", "2", "20", "Odd", "1", "19", "OTHERTOWN", "OTHERTOWN", "00502", "ALT"}},
      // One word: the row's zip key is the range's zip/city row.
      {2, {"Even", "10", "30", "Odd", "11", "29", "SPRINGFIELD", "SPRINGFIELD", "00501", "ALT"}},
      {3, empty10},
      {4, {"Mixed", "108", "100", "Mixed", "108", "100", "", "", "", ""}},
      {5, empty10},  // its list lies past the stream: no range, nothing read
  };
  for (const Case& c : cases) {
    std::vector<std::string> cols = Columns(t, c.row);
    ASSERT_EQ(cols.size(), 16u) << c.row;
    EXPECT_EQ(cols[4], "Paved") << c.row;
    EXPECT_EQ(std::vector<std::string>(cols.begin() + 5, cols.begin() + 15), c.range) << c.row;
    EXPECT_EQ(t->HasNoHouseNumbers(), c.range[1].empty()) << c.row;
  }
  EXPECT_EQ(Columns(t, 1)[15], "MAIN");
  EXPECT_EQ(Columns(t, 1)[0], "SPRINGFIELD");
}

TEST(AddressRangeLink, HouseNumbersAreMatchedOnEitherSide) {
  std::string dir = TempDir();
  Fixture f(WriteStreets(dir, true));
  ASSERT_TRUE(f.edb->IsValidate());
  MainLayRecord* t = f.edb->GetPlaceTable(0);
  char name[44];
  // The kind is the side: 0 the first, 1 the second, 2 both (mixed, equal).
  struct Case {
    int32_t row;
    const char* number;
    bool found;
    double fraction;
    int32_t side;
  } cases[] = {
      {1, "8", true, 6.0 / 18, 0}, {1, "7", true, 6.0 / 18, 1},   {1, "21", false, 0, -1},
      {1, "7A", false, 0, -1},     {2, "29", true, 18.0 / 18, 1}, {4, "104", true, 0.5, 2},
      {3, "1", false, 0, -1},
  };
  for (const Case& c : cases) {
    ASSERT_TRUE(t->ReadRow(c.row, name, nullptr, true));
    int32_t kind = -1;
    double fraction = -1;
    EXPECT_EQ(t->HouseNumberInRange(c.number, &kind, &fraction), c.found) << c.number;
    if (c.found) {
      EXPECT_EQ(kind, c.side) << c.number;
      EXPECT_NEAR(fraction, c.fraction, 1e-9) << c.number;
    }
  }

  // Lowest and highest number over both sides: side 2's 1 and side 1's 20.
  ASSERT_TRUE(t->ReadRow(1, name, nullptr, true));
  EXPECT_STREQ(t->GetColumnText(t->LowestColumn()), "1");
  EXPECT_STREQ(t->GetColumnText(t->HighestColumn()), "20");
  ASSERT_TRUE(t->ReadRow(4, name, nullptr, true));
  EXPECT_STREQ(t->GetColumnText(t->LowestColumn()), "100");
  EXPECT_STREQ(t->GetColumnText(t->HighestColumn()), "108");

  kxAddressSides_t sides;
  ASSERT_TRUE(t->ReadRow(1, name, nullptr, true));
  ASSERT_TRUE(t->GetAddressTexts(&sides));
  EXPECT_EQ(sides.source, 1);
  EXPECT_FALSE(sides.noRanges);
  EXPECT_EQ(sides.side[0].texts[0], "2");
  EXPECT_EQ(sides.side[1].texts[1], "19");
  EXPECT_EQ(sides.side[1].texts[2], "SPRINGFIELD");  // the row's own zip/city texts
  EXPECT_EQ(sides.side[1].texts[5], "FOURTH");
  ASSERT_TRUE(t->ReadRow(3, name, nullptr, true));
  ASSERT_TRUE(t->GetAddressTexts(&sides));
  EXPECT_TRUE(sides.noRanges);
  EXPECT_EQ(sides.side[0].texts[0], "");
}

TEST(AddressRangeLink, SecondZipKeyComesFromTheRangeAttributes) {
  std::string dir = TempDir();
  Fixture f(WriteStreets(dir, false));
  ASSERT_TRUE(f.edb->IsValidate());
  MainLayRecord* t = f.edb->GetPlaceTable(0);
  struct Case {
    int32_t row, key, second;
  } cases[] = {{1, 1, 2}, {2, 1, 0}, {3, 2, 0}, {4, 2, 0}};
  for (const Case& c : cases) {
    int32_t key = -1, second = -1;
    ASSERT_TRUE(t->GetZipRowKey(c.row, &key, &second)) << c.row;
    EXPECT_EQ(key, c.key) << c.row;
    EXPECT_EQ(second, c.second) << c.row;
  }
  // Two-field zip form: the range takes 8 texts, the zip link 2.
  std::vector<std::string> cols = Columns(t, 1);
  ASSERT_EQ(cols.size(), 12u);
  EXPECT_EQ(cols[2], "Paved");
  EXPECT_EQ(
      std::vector<std::string>(cols.begin() + 3, cols.begin() + 11),
      (std::vector<std::string>{"Even", "2", "20", "Odd", "1", "19", "OTHERTOWN", "OTHERTOWN"}));
  EXPECT_EQ(cols[11], "MAIN");
}

// The address column may be the attribute column itself: the row's
// attribute texts go, the range stays; a clone reads the same ranges.
TEST(AddressRangeLink, SharedAttributeColumnAndClones) {
  std::string dir = TempDir();
  const std::string names = WriteStreets(dir, true);
  Fixture shared(names, true);
  ASSERT_TRUE(shared.edb->IsValidate());
  MainLayRecord* t = shared.edb->GetPlaceTable(0);
  ASSERT_TRUE(t->HasAddressRanges());
  std::vector<std::string> cols = Columns(t, 1);
  ASSERT_EQ(cols.size(), 16u);
  EXPECT_EQ(std::count(cols.begin(), cols.end(), "Paved"), 0);

  Fixture f(names);
  ASSERT_TRUE(f.edb->IsValidate());
  std::unique_ptr<ExternalDBase> clone(f.edb->Clone(nullptr));
  ASSERT_TRUE(clone);
  MainLayRecord* c = clone->GetPlaceTable(0);
  ASSERT_TRUE(c->HasAddressRanges());
  f.edb.reset();
  EXPECT_EQ(Columns(c, 2)[9], "11");
  int32_t kind = 0;
  double fraction = 0;
  EXPECT_TRUE(c->HouseNumberInRange("20", &kind, &fraction));
  EXPECT_NEAR(fraction, 0.5, 1e-9);
}

}  // namespace
