// Name range selection over a sorted place table: the binary searches and
// the range kinds.
#include <gtest/gtest.h>

#include <filesystem>
#include <memory>
#include <string>
#include <vector>

#include "dbwriter/placedb_writer.h"
#include "kx/places/externaldb.h"
#include "kx/places/namerange.h"
#include "kxtest/casefolder.h"

namespace {

std::string TempDir() { return kxtest::CaseFolder("namerange_").string() + "/"; }

const std::vector<std::string> kNames = {"ALDER", "BIRCH", "BIRCH", "BIRCHWOOD", "CEDAR", "ELM"};

struct Db {
  Db() {
    std::string dir = TempDir();
    dbw::PlaceDbWriter w;
    dbw::PlaceZipGroup zip;
    zip.fourFields = false;
    for (const char* z : {"ASHBY", "BRAMPTON", "BRANDON", "CARLOW"}) {
      zip.rows.push_back({0, zip.texts.Add(z), 0, 0});
    }
    w.AddZip(zip);
    dbw::PlaceLayerGroup g;
    g.columns = {{'l', 4, 4}};  // the zip/city link
    for (const std::string& n : kNames) {
      g.rows.push_back({g.texts.Add(n), 1, 0, 0, {dbw::Bytes{1, 0, 0, 0}}});
    }
    w.AddPlaceLayer(g);
    EXPECT_TRUE(w.Write(dir, "names"));
    source.config.zip.table = 0;
    source.config.zip.links = {{0, 0}};
    group.dbIndex = 0;
    group.placeTable = 0;
    group.collationKind = 2;
    layer = {0, 0};
    edb = std::make_unique<ExternalDBase>((dir + "names").c_str(), &layer, 1, &group, 1, &source,
                                          nullptr);
  }
  kxPlaceDbSource_t source;
  kxCPlaceLayerGroup group;
  kxPlaceLayerRef_t layer;
  std::unique_ptr<ExternalDBase> edb;
};

TEST(kxFindRows, FirstAndLastRowsOfAPrefix) {
  Db db;
  ASSERT_TRUE(db.edb->IsValidate());
  MainLayRecord* t = db.edb->GetPlaceTable(0);
  kxCTableNameComparator prefix(t, true);
  const struct {
    const char* key;
    int32_t first, firstStatus, last, lastStatus;
  } cases[] = {
      // The last row is the one before the first row above the key.
      {"BIRCH", 2, 1, 4, 2},  // prefix of BIRCHWOOD too
      {"AA", 1, 2, -1, 0},    // below every row: the first row, greater
      {"ZZ", 7, 3, -1, 0},    // above every row: last + 1, beyond
      {"CEDAR", 5, 1, 5, 2}, {"D", 6, 2, 5, 2}, {"ELM", 6, 1, 6, 1},  // the last row itself
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.key);
    int32_t status = 0, row = 0;
    ASSERT_TRUE(kxFindFirstRow(c.key, 1, 6, &prefix, &status, &row));
    EXPECT_EQ(row, c.first);
    EXPECT_EQ(status, c.firstStatus);
    bool found = kxFindLastRow(c.key, 1, 6, &prefix, &status, &row);
    EXPECT_EQ(found, c.last != -1);
    if (found) {
      EXPECT_EQ(row, c.last);
      EXPECT_EQ(status, c.lastStatus);
    }
  }
  int32_t status = 0, row = 0;
  ASSERT_TRUE(kxFindFirstRow("", 3, 6, &prefix, &status, &row));
  EXPECT_EQ(row, 3);
  EXPECT_EQ(status, 2);
}

TEST(kxCNameRange, SelectsRangesByKind) {
  Db db;
  ASSERT_TRUE(db.edb->IsValidate());
  kxCNameRange range;
  range.table = db.edb->GetPlaceTable(0);
  ASSERT_TRUE(range.Select(-1, -1, 1, "BIRCH"));
  EXPECT_EQ(range.first, 2);
  EXPECT_EQ(range.last, 4);
  EXPECT_FALSE(range.Select(-1, -1, 1, "BX"));  // no name begins with it
  EXPECT_EQ(range.first, -1);
  ASSERT_TRUE(range.Select(-1, -1, 2, "B"));
  EXPECT_EQ(range.first, 2);
  EXPECT_EQ(range.last, 4);
  ASSERT_TRUE(range.Select(2, -1, 3, nullptr));  // the same name as row 2
  EXPECT_EQ(range.last, 3);
  ASSERT_TRUE(range.Select(-1, -1, 5, "BRA"));  // zip/city rows
  EXPECT_EQ(range.first, 2);
  EXPECT_EQ(range.last, 3);
  EXPECT_FALSE(range.Select(-1, -1, 5, "D"));
}

}  // namespace
