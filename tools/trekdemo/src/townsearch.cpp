// The place search of the demo: the map engine's place search over the
// place databases the running engine's load opened (each loaded map a map
// database, its search groups over their place tables); while the engine
// has none, over the town's points of interest as a map database's search
// list (one group table of the categories, a point layer on a 1e-5 degree
// grid).
#include <algorithm>
#include <cmath>
#include <memory>

#include "kx/maps/dbengine.h"
#include "kx/maps/mapset.h"
#include "kx/search/mapsetsource.h"
#include "kx/search/quicksearch.h"
#include "kx/search/searchsource.h"
#include "trekdemo/runner.h"

namespace trekdemo {
namespace {

using namespace kxsearch;

constexpr double kUnit = 1e-5;  // degrees a map unit
constexpr uint32_t kRowTag = 0xF8000000u;

class PoiLayer final : public kxISearchLayer {
 public:
  const kxUnitTransform_t* Transform() const override { return &transform; }
  std::unique_ptr<kxISearchCursor> QueryBox(const kxDblBox_t& box) override {
    std::vector<kxSearchObject_t> hits;
    for (const kxSearchObject_t& o : objects) {
      const double x = o.shape[0].x * kUnit, y = o.shape[0].y * kUnit;
      if (x >= box.xmin && x <= box.xmax && y >= box.ymin && y <= box.ymax) hits.push_back(o);
    }
    if (hits.empty()) return nullptr;
    return std::make_unique<kxCVectorSearchCursor>(std::move(hits));
  }
  std::unique_ptr<kxISearchCursor> QueryCorridor(const kxCorridorQuery_t&) override {
    return nullptr;  // the demo searches near a position only
  }
  bool HoldsCategoryCode(uint8_t code) const override {
    return std::find(codes.begin(), codes.end(), code) != codes.end();
  }

  kxUnitTransform_t transform{kUnit, kUnit, 0, 0};
  std::vector<kxSearchObject_t> objects;
  std::vector<uint8_t> codes;
};

struct Category {
  std::string name;
  uint8_t code;
  int32_t first, last;
};

// Rows in name order inside each category, categories in the town's order.
class GroupTable final : public kxISearchTable {
 public:
  GroupTable() { m_collation.Select(kxCCollation::kNoCase); }
  int32_t RowCount() override { return static_cast<int32_t>(rows.size()); }
  const kxCCollation& Collation() override { return m_collation; }
  bool ReadRow(int32_t row, kxSearchRow_t* out) override {
    if (row < 1 || row > RowCount()) return false;
    *out = rows[static_cast<size_t>(row - 1)];
    return true;
  }
  bool ReadName(uint32_t reference, std::string* out) override {
    for (const kxSearchRow_t& r : rows) {
      if (r.recordKey != reference) continue;
      *out = r.name;
      return true;
    }
    return false;
  }
  bool FindRow(uint32_t recordId, const uint32_t object[3], uint8_t, uint8_t,
               int32_t* row) override {
    for (size_t i = 0; i < rows.size(); ++i) {
      bool hit = recordId != 0 && rows[i].recordKey == recordId;
      for (const kxOccurrence_t& o : rows[i].occurrences)
        hit |=
            recordId == 0 && static_cast<uint32_t>(o.layerId) == object[0] && o.object == object[1];
      if (hit) {
        *row = static_cast<int32_t>(i + 1);
        return true;
      }
    }
    return false;
  }
  bool HasCategories() override { return true; }
  int32_t CategoryCount() override { return static_cast<int32_t>(categories.size()); }
  uint8_t CategoryCode(int32_t c) override { return Valid(c) ? categories[c].code : 255; }
  std::string CategoryName(int32_t c, int32_t s) override {
    return Valid(c) && s < 0 ? categories[c].name : std::string();
  }
  bool CategoryRows(int32_t c, int32_t* first, int32_t* last) override {
    if (!Valid(c)) return false;
    *first = categories[c].first;
    *last = categories[c].last;
    return true;
  }

  std::vector<kxSearchRow_t> rows;
  std::vector<Category> categories;

 private:
  bool Valid(int32_t c) const { return c >= 0 && c < static_cast<int32_t>(categories.size()); }
  kxCCollation m_collation;
};

class TownDatabase final : public kxISearchDatabase {
 public:
  bool HasSearchList() override { return true; }
  int32_t CategoryCount() override { return 1; }
  const kxSearchCategory_t* Category(int32_t i) override { return i == 0 ? &list : nullptr; }
  bool LocateObject(const uint32_t ref[3], kxSearchObject_t* out, kxISearchLayer** l) override {
    if (ref[0] != kLayerId || ref[1] >= layer.objects.size()) return false;
    *out = layer.objects[ref[1]];
    *l = &layer;
    return true;
  }
  bool LocateOccurrence(const kxOccurrence_t& o, kxSearchObject_t* out,
                        kxISearchLayer** l) override {
    const uint32_t ref[3] = {static_cast<uint32_t>(o.layerId), o.object, 0};
    return LocateObject(ref, out, l);
  }
  kxDblBox_t Bounds() override { return bounds; }

  static constexpr uint32_t kLayerId = 2;
  GroupTable table;
  PoiLayer layer;
  kxSearchCategory_t list;
  kxDblBox_t bounds{-180, 180, -90, 90};
};

class TownMaps final : public kxISearchMapCollection, public kxISearchMap {
 public:
  explicit TownMaps(const Town& town) {
    db.list.name = "Points of interest";
    db.list.table = &db.table;
    db.list.layers = {&db.layer};
    db.bounds = {town.west, town.east, town.south, town.north};
    for (size_t c = 0; c < town.categories.size(); ++c) {
      std::vector<const Poi*> pois;
      for (const Poi& p : town.pois)
        if (p.category == town.categories[c]) pois.push_back(&p);
      std::sort(pois.begin(), pois.end(),
                [](const Poi* a, const Poi* b) { return a->name < b->name; });
      const uint8_t code = static_cast<uint8_t>(c + 1);
      Category cat{town.categories[c], code, static_cast<int32_t>(db.table.rows.size()) + 1, 0};
      for (const Poi* p : pois) {
        const int32_t row = static_cast<int32_t>(db.table.rows.size()) + 1;
        kxOccurrence_t occurrence;
        occurrence.layerId = static_cast<int16_t>(TownDatabase::kLayerId);
        occurrence.object = static_cast<uint32_t>(db.layer.objects.size());
        kxSearchRow_t r;
        r.name = p->name;
        r.recordKey = 0x100u + static_cast<uint32_t>(row);
        r.category = code;
        r.occurrences = {occurrence};
        db.table.rows.push_back(r);
        kxSearchObject_t o;
        o.ref[0] = TownDatabase::kLayerId;
        o.ref[1] = occurrence.object;
        o.ref[2] = 0;
        o.recordType = kxRecordPoi;
        o.recordId = kRowTag | static_cast<uint32_t>(row);
        o.category = code;
        o.shape = {{static_cast<int32_t>(std::lround(p->at.lon / kUnit)),
                    static_cast<int32_t>(std::lround(p->at.lat / kUnit))}};
        db.layer.objects.push_back(o);
      }
      cat.last = static_cast<int32_t>(db.table.rows.size());
      db.table.categories.push_back(cat);
      db.layer.codes.push_back(code);
    }
  }
  int32_t MapCount() override { return 1; }
  kxISearchMap* Map(int32_t i) override { return i == 0 ? this : nullptr; }
  int32_t DatabaseCount() override { return 1; }
  kxISearchDatabase* Database(int32_t i) override { return i == 0 ? &db : nullptr; }

  TownDatabase db;
};

// The search over the engine's loaded maps through a handle of its own
// (made and dropped here, on the caller's thread); false when the engine
// runs no maps or their load opened no place database.
bool SearchLoadedMaps(const std::string& text, GeoPoint near, int32_t most,
                      std::vector<kxSearchHitInfo_t>* hits) {
  kxCDbEngine* engine = kxCDbEngine::Instance();
  kxCMapSet* set = engine != nullptr ? engine->MapSet() : nullptr;
  if (set == nullptr || !set->IsLoaded() || set->PlaceSearch() == nullptr) return false;
  kxCDbHandle* handle = engine->CreateHandle(0);
  if (handle == nullptr) return false;
  {
    kxCMapSetSearchMaps maps(handle);
    *hits = kxSearchPlacesNear(&maps, text.c_str(), near.lat, near.lon, most, 10.0f);
  }
  // The map set's first handle stays until the maps are unloaded.
  engine->DestroyHandle(handle);
  return true;
}

class MapPlaceSearch final : public IPlaceSearch {
 public:
  explicit MapPlaceSearch(const Town& town) : m_town(town), m_maps(town) {}
  const char* Name() const override {
    return m_loaded ? "the map engine's place search over the loaded maps' place databases"
                    : "the map engine's place search over the town model";
  }
  std::vector<PlaceHit> Search(const std::string& text, GeoPoint near, size_t most) override {
    std::vector<PlaceHit> out;
    const int32_t limit = static_cast<int32_t>(std::min<size_t>(most, 100));
    std::vector<kxSearchHitInfo_t> hits;
    m_loaded = SearchLoadedMaps(text, near, limit, &hits);
    if (!m_loaded)
      hits = kxSearchPlacesNear(&m_maps, text.c_str(), near.lat, near.lon, limit, 10.0f);
    for (const kxSearchHitInfo_t& h : hits) {
      PlaceHit p;
      p.name = h.name;
      p.at = {h.longitude, h.latitude};
      p.metres = h.distanceKm * 1000.0;
      for (const Poi& poi : m_town.pois)
        if (poi.name == h.name) p.category = poi.category;
      const StreetHit s = trekdemo::NearestStreet(m_town, p.at);
      if (s.street >= 0)
        p.address = std::to_string(s.houseNumber) + " " + m_town.streets[s.street].name;
      out.push_back(p);
    }
    return out;
  }

 private:
  const Town& m_town;
  TownMaps m_maps;
  bool m_loaded = false;  // the last search was over the loaded maps
};

}  // namespace

std::unique_ptr<IPlaceSearch> MakeMapPlaceSearch(const Town& town) {
  return std::make_unique<MapPlaceSearch>(town);
}

}  // namespace trekdemo
