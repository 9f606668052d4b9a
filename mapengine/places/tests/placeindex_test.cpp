// The place index of a database: places by name and by zip/city name, their
// names, values and coordinates, the end-marker record.
#include <gtest/gtest.h>

#include <filesystem>
#include <memory>
#include <string>

#include "dbwriter/placedb_writer.h"
#include "kx/places/externaldb.h"
#include "kxtest/casefolder.h"

namespace {

// Writes a small place database to disk, opens it through ExternalDBase and checks what its
// PlaceIndexTbl reads back. Write lays out the zip/city rows, index names, places and mappings,
// and Source builds the configuration that tells the reader how they are linked. The tests then
// look places up by number and by name, in place-name order and in zip/city order. Numbers of
// rows, places, names and mappings start at 1, and the expected values follow from the order of
// the records in Write, so reordering those changes the expectations.
std::string TempDir() { return kxtest::CaseFolder("placeindex_").string() + "/"; }

constexpr uint32_t kAlternate = 0x80000000u;
// The variant sits in the top byte of a place's first word and the zip/city row in the low bits,
// so Variant(1) | 3 is 0x01000003. A variant of 128 or more would run into the kAlternate bit.
uint32_t Variant(uint32_t v) { return v << 24; }

// Zip/city rows OAKTON (also OAK HILL), BIRCHWOOD, ASHFORD (alternates ASH,
// ASHE); places in name order ASHE, ASHFORD, BIRCHWOOD, OAK HILL, OAKTON and
// an end marker; mappings in zip/city name order; one place layer linked to
// the zip table.
std::string Write(const std::string& dir, bool mapping) {
  dbw::PlaceZipGroup zip;
  uint32_t oakton = zip.texts.Add("OAKTON\x04OAK HILL");
  uint32_t birch = zip.texts.Add("BIRCHWOOD");
  uint32_t ash = zip.texts.Add("ASHFORD");
  // The literal is split because a hex escape takes every hex digit after it: written in one
  // piece, \x04A would be the single character 'J' and the text would become "ASHJSHE".
  // "OAKTON\x04OAK HILL" needs no split, as 'O' is no hex digit.
  uint32_t alts = zip.texts.Add(
      "ASH\x04"
      "ASHE");
  uint32_t none = zip.texts.Add("");
  zip.rows = {{501, oakton, none, none}, {20, birch, none, none}, {30, ash, alts, none}};
  zip.withPlaceIndex = true;
  dbw::PlaceIndexPart& p = zip.placeIndex;
  // The flagged name carries its own text; the unflagged one is a reference, which resolves to
  // "ELM ST" in the linked place layer.
  p.names = {{kAlternate, p.texts.Add("PLACE TEXT")}, {0, 1}};
  // Each place stores a reference instead of its name. This one means row 3, alternate text,
  // variant 1: in "ASH\x04ASHE" variant 0 is ASH and variant 1 is ASHE. Without kAlternate the
  // variant picks from the main text, so Variant(1) | 1 below gives OAK HILL.
  p.places = {{kAlternate | Variant(1) | 3, 11, 12, 1.5f, 2.5f},
              {3, 21, 22, 3.0f, 4.0f},
              {2, 31, 32, 5.0f, 6.0f},
              {Variant(1) | 1, 41, 42, 7.0f, 8.0f},
              {1, 51, 52, 9.0f, 10.0f},
              {0xFFFFFFFFu, 3, 0, 0, 0}};
  p.mapping = mapping;
  // Pairs of zip/city row and place number, sorted by the row's main name: ASHFORD is row 3 and
  // place 2, BIRCHWOOD row 2 and place 3, OAKTON row 1 and place 5. The alternate names have no
  // mapping.
  p.mappings = {{3, 2}, {2, 3}, {1, 5}};
  dbw::PlaceLayerGroup streets;
  dbw::Bytes key(4, 0);
  // The link column holds a one-based zip/city row, low byte first; 2 is BIRCHWOOD.
  key[0] = 2;
  streets.columns = {{'l', 4, 4}};
  streets.rows = {{streets.texts.Add("ELM ST"), 5, 0, 0, {key}}};
  dbw::PlaceDbWriter w;
  w.AddZip(zip);
  w.AddPlaceLayer(streets);
  // EXPECT rather than ASSERT, since ASSERT macros return without a value and so need a void
  // function.
  EXPECT_TRUE(w.Write(dir, "towns"));
  return dir + "towns";
}

kxPlaceDbSource_t Source(bool mapping) {
  kxPlaceDbSource_t s;
  s.config.zip.table = 0;
  s.config.zip.links = {{0, 0}};
  s.config.zipUsesPlaceIndex = true;
  // Pass the same flag as to Write, so that the configuration agrees with the mappings in the
  // file.
  s.config.placeUsesZipIndex = mapping;
  return s;
}

TEST(PlaceIndexTbl, PlacesByNameWithTheirNamesAndCoordinates) {
  std::string names = Write(TempDir(), true);
  kxPlaceDbSource_t source = Source(true);
  ExternalDBase edb(names.c_str(), nullptr, 0, nullptr, 0, &source, nullptr);
  ASSERT_TRUE(edb.IsValidate());
  EXPECT_EQ(edb.PlaceTableCount(), 1);
  PlaceIndexTbl* index = edb.GetPlaceIndex(0);
  ASSERT_TRUE(index->IsReady());
  EXPECT_TRUE(index->HasEndMarker());
  EXPECT_EQ(index->PlaceCount(), 5u);
  EXPECT_EQ(index->NameCount(), 2u);

  const char* expected[] = {"ASHE", "ASHFORD", "BIRCHWOOD", "OAK HILL", "OAKTON"};
  char name[64];
  for (uint32_t n = 1; n <= 5; ++n) {
    SCOPED_TRACE(n);
    ASSERT_TRUE(index->GetPlaceName({n, 0}, name, sizeof name));
    EXPECT_STREQ(name, expected[n - 1]);
  }
  // Both start as the opposite of the expected result, so an output left unwritten fails the
  // checks.
  bool main = true, variant = false;
  int32_t row = 0;
  ASSERT_TRUE(index->GetPlaceName({1, 0}, name, sizeof name, &main, &row, &variant));
  EXPECT_FALSE(main);
  EXPECT_TRUE(variant);
  EXPECT_EQ(row, 3);
  // Place 4 is OAK HILL, but the zip/city name is the main name of its row.
  ASSERT_TRUE(index->GetZipCityName({4, 0}, name, sizeof name));
  EXPECT_STREQ(name, "OAKTON");

  int32_t status = 0;
  ASSERT_TRUE(index->Find("OAK HILL", &status));
  EXPECT_EQ(status, kxCNameIndex::kEqual);
  EXPECT_EQ(index->Position().first, 4u);
  // A key without an exact match still succeeds: the index stops at the next name, BIRCHWOOD, and
  // reports it through the status.
  ASSERT_TRUE(index->Find("BIRCH", &status));
  EXPECT_EQ(status, kxCNameIndex::kAfterKey);
  EXPECT_EQ(index->Position().first, 3u);
  ASSERT_TRUE(index->Next());
  EXPECT_EQ(index->Position().first, 4u);

  kxPlaceIndexPlace_t place;
  ASSERT_TRUE(index->ReadPlace(2, &place));
  EXPECT_EQ(place.value1, 21);
  EXPECT_TRUE(place.hasCoordinates);
  EXPECT_DOUBLE_EQ(place.y, 4.0);
  // The marker can be read as record 6 although PlaceCount is 5. The struct still holds place 2,
  // so the read has to reset hasCoordinates.
  ASSERT_TRUE(index->ReadPlace(6, &place));  // the end marker, without coordinates
  EXPECT_EQ(place.zipRef, 0xFFFFFFFFu);
  EXPECT_FALSE(place.hasCoordinates);
  EXPECT_FALSE(index->ReadPlace(7, &place));

  ASSERT_TRUE(index->ReadIndexName(1, name, 42, 0));
  EXPECT_STREQ(name, "PLACE TEXT");
  ASSERT_TRUE(index->ReadIndexName(2, name, 42, 0));
  EXPECT_STREQ(name, "ELM ST");  // row 1 of the linked place table
}

TEST(PlaceIndexTbl, FieldsCoordinatesNameReferencesAndSeek) {
  std::string names = Write(TempDir(), true);
  kxPlaceDbSource_t source = Source(true);
  ExternalDBase edb(names.c_str(), nullptr, 0, nullptr, 0, &source, nullptr);
  ASSERT_TRUE(edb.IsValidate());
  PlaceIndexTbl* index = edb.GetPlaceIndex(0);
  ASSERT_TRUE(index->IsReady());

  int32_t first = 0, second = 0;
  ASSERT_TRUE(index->ReadPlaceFields(3, &first, &second));
  EXPECT_EQ(first, 31);
  EXPECT_EQ(second, 32);
  ASSERT_TRUE(index->ReadPlaceFields(4, &first, nullptr));
  EXPECT_EQ(first, 41);
  EXPECT_FALSE(index->ReadPlaceFields(7, &first, &second));

  double xy[2] = {};
  ASSERT_TRUE(index->GetCoordinates({5, 0}, xy));
  EXPECT_DOUBLE_EQ(xy[0], 9.0);
  EXPECT_DOUBLE_EQ(xy[1], 10.0);
  EXPECT_FALSE(index->GetCoordinates({6, 0}, xy)) << "the end marker is no place";
  EXPECT_FALSE(index->GetCoordinates({0, 0}, xy));

  uint32_t row = 9;
  int32_t part = 0;
  // Yields the two words of the second name entry, {0, 1}, unresolved. Starting row at 9 shows
  // that the 0 was written.
  ASSERT_TRUE(index->GetNameRef(2, &row, &part));
  EXPECT_EQ(row, 0u);
  EXPECT_EQ(part, 1);
  EXPECT_FALSE(index->GetNameRef(3, &row, &part));

  for (uint16_t kind : {uint16_t{1}, uint16_t{2}}) {
    index->SetCollation(kind);
    EXPECT_EQ(index->GetCollation().Kind(), kind) << "the current index's";
  }
  ASSERT_TRUE(index->Seek({3, 0}));
  EXPECT_EQ(index->Position().first, 3u);
  ASSERT_TRUE(index->Next());
  EXPECT_EQ(index->Position().first, 4u);
  EXPECT_FALSE(index->Seek({9, 0})) << "outside the places";
  EXPECT_FALSE(index->Next()) << "a failed seek leaves it unpositioned";
}

TEST(PlaceIndexTbl, ZipOrderWalksTheMappings) {
  std::string names = Write(TempDir(), true);
  kxPlaceDbSource_t source = Source(true);
  ExternalDBase edb(names.c_str(), nullptr, 0, nullptr, 0, &source, nullptr);
  ASSERT_TRUE(edb.IsValidate());
  PlaceIndexTbl* index = edb.GetPlaceIndex(0);
  ASSERT_TRUE(index->SelectZipOrder());
  int32_t status = 0;
  ASSERT_TRUE(index->Find("OAKTON", &status));
  EXPECT_EQ(status, kxCNameIndex::kEqual);
  EXPECT_EQ(index->Position().first, 5u);
  // The second part of the position is the mapping's number: OAKTON is the third mapping and leads
  // to place 5.
  EXPECT_EQ(index->Position().second, 3u);
  char name[64];
  ASSERT_TRUE(index->GetZipCityName(index->Position(), name, sizeof name));
  EXPECT_STREQ(name, "OAKTON");
  ASSERT_TRUE(index->First());
  EXPECT_EQ(index->Position().first, 2u);
  index->ClearPositioned();

  // The clone reads the same places on its own task.
  std::unique_ptr<ExternalDBase> clone(edb.Clone(nullptr));
  ASSERT_TRUE(clone && clone->IsValidate());
  ASSERT_TRUE(clone->GetPlaceIndex(0)->GetPlaceName({3, 0}, name, sizeof name));
  EXPECT_STREQ(name, "BIRCHWOOD");
  ASSERT_TRUE(clone->GetPlaceIndex(0)->ReadIndexName(2, name, 42, 0));
  EXPECT_STREQ(name, "ELM ST");
}

TEST(PlaceIndexTbl, WithoutMappingsTheZipOrderIsRefused) {
  std::string names = Write(TempDir(), false);
  kxPlaceDbSource_t source = Source(false);
  ExternalDBase edb(names.c_str(), nullptr, 0, nullptr, 0, &source, nullptr);
  ASSERT_TRUE(edb.IsValidate());
  PlaceIndexTbl* index = edb.GetPlaceIndex(0);
  EXPECT_FALSE(index->HasZipOrder());
  EXPECT_FALSE(index->SelectZipOrder());
  int32_t status = 0;
  // The refused selection must leave the index usable in its earlier order, where ASHFORD is the
  // second place.
  ASSERT_TRUE(index->Find("ASHFORD", &status));  // still the place-name order
  EXPECT_EQ(index->Position().first, 2u);
}

}  // namespace
