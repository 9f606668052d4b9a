// In-memory map databases for the search tests: place tables whose rows are
// kept in name order, layers of map objects on a 1e-5 degree grid, and maps
// of several databases. Object references are (layer, object index, 0).
#pragma once

#include <algorithm>
#include <cmath>
#include <memory>
#include <string>
#include <utility>
#include <vector>

#include "kx/search/searchsource.h"

namespace memsrc {

using namespace kxsearch;

constexpr double kUnit = 1e-5;  // degrees per map unit

// Rounds to the nearest unit, since a quotient such as 51.38 / 1e-5 may come out just below the
// whole number and a plain cast would then lose a unit. Longitude -2.36 becomes -236000.
inline kxIntPoint_t Unit(double lon, double lat) {
  return {static_cast<int32_t>(std::lround(lon / kUnit)),
          static_cast<int32_t>(std::lround(lat / kUnit))};
}
// Degrees of latitude for km north (the searches' 111.12 km a degree).
inline double KmLat(double km) { return km / 111.12; }

// Tests fill this by position, as in {"Food", 3, 1, 3, 0xFFFF, {}}, so the order of the fields
// must stay. The rows first to last are numbered from 1 and both belong to the category.
struct MemCategory {
  std::string name;
  uint8_t code = 0;
  int32_t first = 0, last = 0;
  uint16_t symbol = 0xFFFF;
  struct Sub {
    std::string name;
    uint8_t code;
    uint16_t symbol = 0xFFFF;
  };
  std::vector<Sub> subs;
};

// Rows are numbered from 1 for callers but stored from 0, while categories and subcategories are
// numbered from 0 on both sides. Nothing is sorted here; the order of the AddRow calls is the
// order of the table.
class MemTable : public kxISearchTable {
 public:
  explicit MemTable(uint16_t collationKind = kxCCollation::kNoCase) {
    m_collation.Select(collationKind);
  }
  // Rows must be added in name order (inside each category for groups).
  int32_t AddRow(const std::string& name, std::vector<kxOccurrence_t> occurrences = {},
                 std::vector<std::pair<std::string, std::string>> attributes = {},
                 uint8_t category = 255, uint8_t subcategory = 255) {
    kxSearchRow_t r;
    r.name = name;
    // Taken before the row is stored, so the first row gets 0x100 and the third 0x102. Keys are
    // thus distinct and not 0, which FindRow reads as having no record id.
    r.recordKey = 0x100u + static_cast<uint32_t>(rows.size());
    r.category = category;
    r.subcategory = subcategory;
    r.occurrences = std::move(occurrences);
    r.attributes = std::move(attributes);
    rows.push_back(std::move(r));
    // The size after the insertion is the new row's number, counted from 1.
    return static_cast<int32_t>(rows.size());
  }
  int32_t RowCount() override { return static_cast<int32_t>(rows.size()); }
  const kxCCollation& Collation() override { return m_collation; }
  bool ReadRow(int32_t row, kxSearchRow_t* out) override {
    if (row < 1 || row > RowCount()) return false;
    *out = rows[static_cast<size_t>(row - 1)];
    return true;
  }
  // The reference is a row's recordKey, not its row number.
  bool ReadName(uint32_t reference, std::string* out) override {
    for (const auto& r : rows) {
      if (r.recordKey == reference) {
        *out = r.name;
        return true;
      }
    }
    return false;
  }
  // A nonzero record id is compared with the keys alone; with id 0 the layer and object number
  // decide. The two category arguments and object[2] are ignored, and the first matching row wins.
  bool FindRow(uint32_t recordId, const uint32_t object[3], uint8_t, uint8_t,
               int32_t* row) override {
    for (size_t i = 0; i < rows.size(); ++i) {
      if (recordId && rows[i].recordKey == recordId) {
        *row = static_cast<int32_t>(i + 1);
        return true;
      }
      for (const auto& o : rows[i].occurrences) {
        if (!recordId && static_cast<uint32_t>(o.layerId) == object[0] && o.object == object[1]) {
          *row = static_cast<int32_t>(i + 1);
          return true;
        }
      }
    }
    return false;
  }
  bool HasCategories() override { return !categories.empty(); }
  int32_t CategoryCount() override { return static_cast<int32_t>(categories.size()); }
  int32_t SubcategoryCount(int32_t c) override {
    return Valid(c) ? static_cast<int32_t>(categories[static_cast<size_t>(c)].subs.size()) : 0;
  }
  uint8_t CategoryCode(int32_t c) override {
    return Valid(c) ? categories[static_cast<size_t>(c)].code : 255;
  }
  uint8_t SubcategoryCode(int32_t c, int32_t s) override {
    // A negative subcategory is refused here, while in CategoryName and Symbol it stands for the
    // category itself.
    if (!Valid(c) || s < 0 || s >= SubcategoryCount(c)) return 255;
    return categories[static_cast<size_t>(c)].subs[static_cast<size_t>(s)].code;
  }
  std::string CategoryName(int32_t c, int32_t s) override {
    if (!Valid(c)) return "";
    if (s < 0) return categories[static_cast<size_t>(c)].name;
    if (s >= SubcategoryCount(c)) return "";
    return categories[static_cast<size_t>(c)].subs[static_cast<size_t>(s)].name;
  }
  uint16_t Symbol(int32_t c, int32_t s) override {
    if (!Valid(c)) return 0xFFFF;
    if (s < 0) return categories[static_cast<size_t>(c)].symbol;
    if (s >= SubcategoryCount(c)) return 0xFFFF;
    return categories[static_cast<size_t>(c)].subs[static_cast<size_t>(s)].symbol;
  }
  // Leaves first and last untouched when the category does not exist.
  bool CategoryRows(int32_t c, int32_t* first, int32_t* last) override {
    if (!Valid(c)) return false;
    *first = categories[static_cast<size_t>(c)].first;
    *last = categories[static_cast<size_t>(c)].last;
    return true;
  }

  std::vector<kxSearchRow_t> rows;
  std::vector<MemCategory> categories;

 private:
  bool Valid(int32_t c) const { return c >= 0 && c < static_cast<int32_t>(categories.size()); }
  kxCCollation m_collation;
};

// An object's number is its index in the vector, and its reference repeats the layer id and that
// index. Objects must therefore not be removed or reordered once rows or references name them.
class MemLayer : public kxISearchLayer {
 public:
  explicit MemLayer(int16_t id) : id(id) {}
  // A point of interest or place point at (lon, lat); its record id names a
  // row of the table (0xF8 tag) unless a reference is given.
  kxSearchObject_t& AddPoint(double lon, double lat, uint32_t recordId, uint8_t type = kxRecordPoi,
                             uint8_t category = 255, uint8_t subcategory = 255,
                             const std::string& name = "") {
    kxSearchObject_t o;
    o.ref[0] = static_cast<uint32_t>(id);
    // The size before the insertion is the index the object is about to get.
    o.ref[1] = static_cast<uint32_t>(objects.size());
    o.ref[2] = 0;
    o.recordType = type;
    o.recordId = recordId;
    o.category = category;
    o.subcategory = subcategory;
    o.name = name;
    o.shape = {Unit(lon, lat)};
    objects.push_back(o);
    // The reference holds until the next AddPoint or AddLine, which may move the vector's storage.
    return objects.back();
  }
  kxSearchObject_t& AddLine(std::vector<std::pair<double, double>> points, uint32_t recordId,
                            uint8_t type = kxRecordLine) {
    kxSearchObject_t o;
    o.ref[0] = static_cast<uint32_t>(id);
    o.ref[1] = static_cast<uint32_t>(objects.size());
    o.ref[2] = 0;
    o.recordType = type;
    o.recordId = recordId;
    for (auto& p : points) o.shape.push_back(Unit(p.first, p.second));
    objects.push_back(o);
    return objects.back();
  }
  // The index is not checked, so a row can name an object before it is added, as the address test
  // does with its points.
  kxOccurrence_t OccurrenceOf(size_t i) const {
    kxOccurrence_t o;
    o.layerId = id;
    o.object = static_cast<uint32_t>(i);
    return o;
  }

  const kxUnitTransform_t* Transform() const override { return &transform; }
  // Compares bounding boxes, edges included, so a slanting line can be a hit although no part of
  // it enters the box: a line from (0, 0) to (10, 10) is found by a small box around (9, 1).
  std::unique_ptr<kxISearchCursor> QueryBox(const kxDblBox_t& box) override {
    ++queries;
    std::vector<kxSearchObject_t> hits;
    for (const auto& o : objects) {
      // The limits start inverted, so the first point replaces them all; an object without points
      // keeps them and matches no ordinary box.
      double x0 = 1e9, x1 = -1e9, y0 = 1e9, y1 = -1e9;
      for (const auto& u : o.shape) {
        x0 = std::min(x0, u.x * kUnit);
        x1 = std::max(x1, u.x * kUnit);
        y0 = std::min(y0, u.y * kUnit);
        y1 = std::max(y1, u.y * kUnit);
      }
      if (x0 <= box.xmax && x1 >= box.xmin && y0 <= box.ymax && y1 >= box.ymin) hits.push_back(o);
    }
    // No hits give a null cursor rather than an empty one, so callers must test for it.
    if (hits.empty()) return nullptr;
    return std::make_unique<kxCVectorSearchCursor>(std::move(hits));
  }
  // A simplified corridor: it measures from the object's first point to the start of a piece, not
  // to the line between pieces. Tests must place their objects near piece starts.
  std::unique_ptr<kxISearchCursor> QueryCorridor(const kxCorridorQuery_t& q) override {
    std::vector<kxSearchObject_t> hits;
    for (const auto& o : objects) {
      // A null list means no filter, but a list with a count of 0 rejects all objects. A second
      // code of 255 accepts any subcategory of that category.
      if (q.codes) {
        bool listed = false;
        for (int32_t i = 0; i < q.codeCount; ++i) {
          listed |= q.codes[i].first == o.category &&
                    (q.codes[i].second == 255 || q.codes[i].second == o.subcategory);
        }
        if (!listed) continue;
      }
      // Within the width (metres, on the 1e-5 degree grid ~1.1 m a unit)
      // of a piece's start point; along is that piece's.
      for (int32_t i = 0; i < q.pieceCount; ++i) {
        const auto& p = q.pieces[i];
        // One unit is 1e-5 * 111120 m = 1.1112 m. The same factor serves x, with no narrowing by
        // latitude, so 100 units count as 111.12 m in either direction.
        const double dx = (o.shape[0].x - p.from.x) * 1.1112,
                     dy = (o.shape[0].y - p.from.y) * 1.1112;
        if (std::sqrt(dx * dx + dy * dy) <= q.widthMetres) {
          // Works on a copy, so that the distance along one route does not stay in the stored
          // object.
          kxSearchObject_t hit = o;
          // Adds the distance from the piece's start, cut to whole metres: a piece at 500 and an
          // object 111.12 m away give 611.
          hit.along =
              static_cast<uint16_t>(p.along + static_cast<uint16_t>(std::sqrt(dx * dx + dy * dy)));
          hits.push_back(hit);
          // The first piece within the width wins even if a later one is nearer, which keeps an
          // object from being returned twice.
          break;
        }
      }
    }
    if (hits.empty()) return nullptr;
    return std::make_unique<kxCVectorSearchCursor>(std::move(hits));
  }
  // Answers from the list the test fills in, not from the objects, so the two must be kept in step
  // by hand.
  bool HoldsCategoryCode(uint8_t code) const override {
    return std::find(codes.begin(), codes.end(), code) != codes.end();
  }
  uint8_t Flags() const override { return flags; }

  int16_t id;
  kxUnitTransform_t transform{kUnit, kUnit, 0, 0};
  std::vector<kxSearchObject_t> objects;
  std::vector<uint8_t> codes;
  uint8_t flags = 0;
  int32_t queries = 0;
};

// Owns neither its layers nor the tables and layers its categories point to; the test must keep
// them alive.
class MemDatabase : public kxISearchDatabase {
 public:
  bool HasSearchList() override { return hasList; }
  int32_t CategoryCount() override { return static_cast<int32_t>(categories.size()); }
  const kxSearchCategory_t* Category(int32_t i) override {
    if (i < 0 || i >= CategoryCount()) return nullptr;
    // Points into the vector, so changing the categories can invalidate it.
    return &categories[static_cast<size_t>(i)];
  }
  int32_t StreetEntry() override { return street; }
  // Searches the layers member alone: a layer named just in a category is not found. An index past
  // the layer's last object fails instead of reading beyond it.
  bool LocateObject(const uint32_t ref[3], kxSearchObject_t* out, kxISearchLayer** layer) override {
    for (auto* l : layers) {
      if (static_cast<uint32_t>(l->id) == ref[0] && ref[1] < l->objects.size()) {
        *out = l->objects[ref[1]];
        *layer = l;
        return true;
      }
    }
    return false;
  }
  bool LocateOccurrence(const kxOccurrence_t& o, kxSearchObject_t* out,
                        kxISearchLayer** layer) override {
    // Goes through LocateObject, so an occurrence and a reference to the same object give the same
    // result.
    const uint32_t ref[3] = {static_cast<uint32_t>(o.layerId), o.object, 0};
    return LocateObject(ref, out, layer);
  }
  int32_t Number() override { return number; }
  kxDblBox_t Bounds() override { return bounds; }

  bool hasList = true;
  std::vector<kxSearchCategory_t> categories;
  std::vector<MemLayer*> layers;
  // An index into categories; -1 means that there is no street entry.
  int32_t street = -1;
  int32_t number = 0;
  // Both longitudes first, then both latitudes: the whole world.
  kxDblBox_t bounds{-180, 180, -90, 90};
};

class MemMap : public kxISearchMap {
 public:
  int32_t DatabaseCount() override { return static_cast<int32_t>(databases.size()); }
  kxISearchDatabase* Database(int32_t i) override {
    return i >= 0 && i < DatabaseCount() ? databases[static_cast<size_t>(i)] : nullptr;
  }
  int32_t Kind() override { return kind; }
  std::vector<MemDatabase*> databases;
  int32_t kind = 2;
};

}  // namespace memsrc
