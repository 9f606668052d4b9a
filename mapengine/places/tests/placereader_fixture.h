// A street layer written by the test writer, with the zip/city rows of its
// streets, opened as one handle's place database.
#pragma once

#include <gtest/gtest.h>

#include <cstring>
#include <filesystem>
#include <memory>
#include <string>
#include <vector>

#include "dbwriter/placedb_writer.h"
#include "kx/places/accessors.h"
#include "kx/places/externaldb.h"
#include "kx/places/placereader.h"
#include "kxtest/casefolder.h"

namespace placetest {

inline std::string TempDir() { return kxtest::CaseFolder("placereader_").string() + "/"; }

inline dbw::Bytes Le(uint32_t v) {
  dbw::Bytes b(4, 0);
  for (size_t i = 0; i < 4; ++i) b[i] = static_cast<uint8_t>(v >> (8 * i));
  return b;
}

// Points: the object number times 1000 plus the fraction in thousandths.
class LineGeometry : public kxIPlaceGeometry {
 public:
  bool PointAtFraction(const kxOccurrence_t& o, double fraction, kxPlacePoint_t* out) override {
    out->x = static_cast<int32_t>(o.object) * 1000 + static_cast<int32_t>(fraction * 1000 + 0.5);
    out->y = static_cast<int32_t>(o.object);
    out->valid = 1;
    return true;
  }
  bool FallbackPoint(const kxOccurrence_t&, kxPlacePoint_t*) override { return false; }
};

// Zip/city rows: 1 Bath BA1, 2 Bath BA2 (same words but the postcode),
// 3 Bristol, 4 Bath again (another alternate text).
// Streets, in name order:
//   1 BAD (Bristol)        2 BADEN (Bath BA1)    3 BATH ROAD (Bath BA1)
//   4 HIGH STREET 2-20 BA1 5 HIGH STREET 2-40 BA2 6 HIGH STREET 1-99 BA1
//   7 HIGH STREET 11-19 BA1 8 HIGH STREET 1-9 Bristol
//   9 MILL LANE 0-0 (Bath BA1, 300 occurrences)
struct StreetDb {
  StreetDb() {
    dbw::PlaceZipGroup zip;
    uint32_t bath = zip.texts.Add("BATH");
    uint32_t bristol = zip.texts.Add("BRISTOL");
    uint32_t county = zip.texts.Add("SOMERSET");
    uint32_t county2 = zip.texts.Add("AVON");
    uint32_t layerText = zip.texts.Add("0");
    zip.rows = {{1001, bath, county, layerText},
                {1002, bath, county, layerText},
                {2001, bristol, county2, layerText},
                {1003, bath, county2, layerText}};
    dbw::PlaceLayerGroup streets;
    streets.columns = {{'l', 4, 4}, {'l', 4, 4}, {'l', 4, 4}};
    struct Row {
      const char* name;
      uint32_t zip, low, high;
      int32_t object;
    };
    const Row rows[] = {{"BAD", 3, 1, 5, 10},           {"BADEN", 1, 2, 8, 11},
                        {"BATH ROAD", 1, 1, 3, 12},     {"HIGH STREET", 1, 2, 20, 13},
                        {"HIGH STREET", 2, 2, 40, 14},  {"HIGH STREET", 1, 1, 99, 15},
                        {"HIGH STREET", 1, 11, 19, 16}, {"HIGH STREET", 3, 1, 9, 17},
                        {"MILL LANE", 1, 0, 0, 0}};
    uint32_t previous = 0;
    std::string previousName;
    for (const Row& r : rows) {
      // Rows of one name share its text.
      uint32_t name = r.name == previousName ? previous : streets.texts.Add(r.name);
      previous = name;
      previousName = r.name;
      dbw::PlaceIndexRow row{name, r.object, 0, 0, {Le(r.zip), Le(r.low), Le(r.high)}};
      if (r.object == 0) {
        row.occurrenceWord = static_cast<int32_t>(0x80000001u);
        row.occurrenceCount = 300;
      }
      streets.rows.push_back(row);
    }
    for (uint32_t i = 0; i < 300; ++i) streets.occurrences.push_back({500 + i, 0});
    dbw::PlaceDbWriter w;
    w.AddZip(zip);
    w.AddPlaceLayer(streets);
    dir = TempDir();
    EXPECT_TRUE(w.Write(dir, "streets"));

    source.config.zip.table = 0;
    source.config.zip.links = {{0, 0}};
    // Text columns: the zip link's four texts, then the two numbers.
    source.simpleAddresses = {{0, 4, 5}};
    group.dbIndex = 0;
    group.placeTable = 0;
    group.layerId = 3;
    layer = {0, 0};
    edb = std::make_unique<ExternalDBase>((dir + "streets").c_str(), &layerRef, 1, &group, 1,
                                          &source, nullptr);
    list = std::make_unique<kxCPlaceLayerList>(edb.get(), std::vector<int16_t>{0});
    list->SetGeometry(&geometry);
    database = std::make_unique<kxCPlaceDatabase>(
        edb.get(), list.get(), std::vector<kxCPlaceLayerGroup*>{&group}, &geometry);
  }
  kxPlaceLayerRef_t layer;
  kxPlaceLayerRef_t& layerRef = layer;
  std::string dir;
  kxPlaceDbSource_t source;
  kxCPlaceLayerGroup group;
  LineGeometry geometry;
  std::unique_ptr<ExternalDBase> edb;
  std::unique_ptr<kxCPlaceLayerList> list;
  std::unique_ptr<kxCPlaceDatabase> database;
};

using ReaderPtr = std::unique_ptr<kxCPlaceRecordReader, void (*)(kxCPlaceRecordReader*)>;
inline ReaderPtr MakeReader(StreetDb& db, int32_t layer = 0) {
  return ReaderPtr(kxCPlaceRecordReader::Create(db.database.get(), layer),
                   kxCPlaceRecordReader::Destroy);
}

}  // namespace placetest
