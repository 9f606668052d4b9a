// What the place search reads of a map database: its search list (each
// category a place table with the map layers that carry its places), the
// rows of a place table, the map objects of a layer met by a rectangle or
// route-corridor query, and the media items of places. The map engine's
// databases answer through these interfaces; tests hand in their own.
//
// Map objects come in the layer's map units (latitude up) with the layer's
// unit transform; the searches turn them into their own frame
// (longitude, -latitude) only through kx/view/map_axes.h. A database and
// everything it hands out belong to the thread that searches it.
#pragma once

#include <cstdint>
#include <memory>
#include <string>
#include <utility>
#include <vector>

#include "kx/geometry/geometry.h"
#include "kx/names/collation.h"
#include "kx/places/placetable.h"

class kxCMultimediaReader;

namespace kxsearch {

// Record types of map objects as the searches measure them.
enum : uint8_t {
  kxRecordPointA = 11,
  kxRecordArea = 12,
  kxRecordLine = 13,
  kxRecordPointB = 15,
  kxRecordPoi = 16,
  kxRecordLineB = 17,
  kxRecordLineC = 18,
  kxRecordLineD = 19,
};

// A record id whose top byte is this names a row (low 24 bits).
constexpr uint32_t kxRowRecordTag = kxRowReferenceTag;
constexpr uint32_t kxNoRecordId = 0xFFFFFFFFu;

// A map object as a query hands it out.
struct kxSearchObject_t {
  uint32_t ref[3] = {0xFFFFFFFFu, 0xFFFFFFFFu, 0xFFFFFFFFu};
  uint8_t recordType = 0;
  bool decoded = true;
  uint32_t recordId = kxNoRecordId;           // name reference, or kxRowRecordTag | row
  uint8_t category = 255, subcategory = 255;  // codes of a point of interest
  std::string name;                           // name a point of interest carries ("" none)
  std::vector<kxIntPoint_t> shape;            // map units; one point for point objects
  uint16_t along = 0;  // corridor queries: distance along the route (the cursor's unit)
};

// A piece of the route ahead (map-unit end points) as the corridor builder
// collects them.
struct kxRoutePiece_t {
  kxIntPoint_t from, to;
  uint16_t along = 0;  // distance along the route at `from`
};

struct kxCorridorQuery_t {
  const kxRoutePiece_t* pieces = nullptr;
  int32_t pieceCount = 0;
  int32_t widthMetres = 0;
  const std::pair<uint8_t, uint8_t>* codes = nullptr;  // (category, subcategory) codes; null: all
  int32_t codeCount = 0;
};

class kxISearchCursor {
 public:
  virtual ~kxISearchCursor() = default;
  // The next object; false when the cursor ran dry.
  virtual bool Next(kxSearchObject_t* out) = 0;
};

// A cursor over objects gathered beforehand, handed out in their order.
class kxCVectorSearchCursor final : public kxISearchCursor {
 public:
  explicit kxCVectorSearchCursor(std::vector<kxSearchObject_t> objects)
      : m_objects(std::move(objects)) {}
  bool Next(kxSearchObject_t* out) override {
    if (m_next >= m_objects.size()) return false;
    *out = std::move(m_objects[m_next++]);
    return true;
  }

 private:
  std::vector<kxSearchObject_t> m_objects;
  size_t m_next = 0;
};

class kxISearchLayer {
 public:
  virtual ~kxISearchLayer() = default;
  // degrees = unit * scale + origin; null when the layer has none.
  virtual const kxUnitTransform_t* Transform() const = 0;
  // Objects whose bounds meet the box (degrees, latitude up); null when the
  // layer holds no data there.
  virtual std::unique_ptr<kxISearchCursor> QueryBox(const kxDblBox_t& box) = 0;
  // Objects near the route pieces; only those of the listed code pairs.
  virtual std::unique_ptr<kxISearchCursor> QueryCorridor(const kxCorridorQuery_t& query) = 0;
  // The layer carries points of interest of this category code.
  virtual bool HoldsCategoryCode(uint8_t code) const = 0;
  // The layer directory's flag byte of the layer.
  virtual uint8_t Flags() const { return 0; }
};

// One row of a place table read into memory.
struct kxSearchRow_t {
  std::string name;
  uint32_t recordKey = 0xFFFFFFFFu;
  uint8_t category = 255, subcategory = 255;
  std::vector<kxOccurrence_t> occurrences;
  std::vector<std::pair<std::string, std::string>> attributes;  // name, value
};

class kxISearchTable {
 public:
  virtual ~kxISearchTable() = default;
  virtual int32_t RowCount() = 0;
  virtual const kxCCollation& Collation() = 0;
  // Rows 1..RowCount(); false when the row cannot be read.
  virtual bool ReadRow(int32_t row, kxSearchRow_t* out) = 0;
  // The name a name reference points at (at most 45 characters).
  virtual bool ReadName(uint32_t reference, std::string* out) = 0;
  // The row of a hit from its record id and object; codes 255 match any.
  virtual bool FindRow(uint32_t recordId, const uint32_t object[3], uint8_t category,
                       uint8_t subcategory, int32_t* row) = 0;

  // Group tables: rows carry category and subcategory codes.
  virtual bool HasCategories() { return false; }
  virtual int32_t CategoryCount() { return 0; }
  virtual int32_t SubcategoryCount(int32_t category) { return (void)category, 0; }
  virtual uint8_t CategoryCode(int32_t category) { return (void)category, 255; }
  virtual uint8_t SubcategoryCode(int32_t category, int32_t subcategory) {
    return (void)category, (void)subcategory, 255;
  }
  virtual std::string CategoryName(int32_t category, int32_t subcategory) {
    return (void)category, (void)subcategory, std::string();
  }
  // 0xFFFF: none.
  virtual uint16_t Symbol(int32_t category, int32_t subcategory) {
    return (void)category, (void)subcategory, 0xFFFF;
  }
  // First and last row of a category's run (rows sorted by name inside it).
  virtual bool CategoryRows(int32_t category, int32_t* first, int32_t* last) {
    return (void)category, (void)first, (void)last, false;
  }
  virtual const kxCCollation& CategoryCollation(int32_t category) {
    return (void)category, Collation();
  }
};

// A category record of the search list.
struct kxSearchCategory_t {
  std::string name;
  kxISearchTable* table = nullptr;
  std::vector<kxISearchLayer*> layers;
  bool street = false;       // marked as the street category
  bool noNameIndex = false;  // names are not sorted: test each one
};

class kxISearchDatabase {
 public:
  virtual ~kxISearchDatabase() = default;
  // False when the database has no search list.
  virtual bool HasSearchList() = 0;
  virtual int32_t CategoryCount() = 0;
  virtual const kxSearchCategory_t* Category(int32_t index) = 0;
  // Index of the list's street entry, -1 none.
  virtual int32_t StreetEntry() { return -1; }
  // The map object of a reference (or an occurrence), with its layer.
  virtual bool LocateObject(const uint32_t ref[3], kxSearchObject_t* out,
                            kxISearchLayer** layer) = 0;
  virtual bool LocateOccurrence(const kxOccurrence_t& occurrence, kxSearchObject_t* out,
                                kxISearchLayer** layer) = 0;
  // The media item a place names (the caller owns it); null when none.
  virtual kxCMultimediaReader* GetMediaItem(const char* reference) {
    return (void)reference, nullptr;
  }
  // Running number of the database among the loaded ones.
  virtual int32_t Number() { return 0; }
  // Bounds in degrees, latitude up.
  virtual kxDblBox_t Bounds() { return {-180, 180, -90, 90}; }
};

class kxISearchMap {
 public:
  virtual ~kxISearchMap() = default;
  virtual int32_t DatabaseCount() = 0;
  virtual kxISearchDatabase* Database(int32_t index) = 0;
  // 2: a street map.
  virtual int32_t Kind() { return 2; }
};

class kxISearchMapCollection {
 public:
  virtual ~kxISearchMapCollection() = default;
  virtual int32_t MapCount() = 0;
  virtual kxISearchMap* Map(int32_t index) = 0;
};

}  // namespace kxsearch
