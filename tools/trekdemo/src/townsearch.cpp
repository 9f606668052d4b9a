// The place search of the demo: the map engine's searches over the place
// databases the running engine's load opened - each loaded map a map
// database whose search groups are bound to their place tables. Groups
// with categories (points of interest) answer through the group search,
// the others through the place search; every hit carries its distance and,
// for a point of interest, its category and its row's fields as read from
// the database.
#include <algorithm>
#include <cstring>
#include <strings.h>
#include <memory>

#include "kx/maps/dbengine.h"
#include "kx/maps/mapset.h"
#include "kx/search/groupsearch.h"
#include "kx/search/mapsetsource.h"
#include "kx/search/search.h"
#include "kx/search/searchsource.h"
#include "kx/view/map_axes.h"
#include "trekdemo/runner.h"

namespace trekdemo {
namespace {

using namespace kxsearch;

// Any part of the name, rows of one name merged.
constexpr uint32_t kFlags = kxSearchAnywhere | kxSearchMergeRows;
constexpr float kRadiusKm = 10.0f;

PlaceHit HitOf(kxCSearchResult* r, kxDblPoint_t frame, double km) {
  PlaceHit h;
  h.name = r->GetName() != nullptr ? r->GetName() : "";
  h.at = {frame.x, kxLatitudeFromViewY(frame.y)};
  h.metres = km * 1000.0;
  return h;
}

// The category whose name is the text (any letter case), else -1.
int32_t CategoryNamed(kxCDbMultiGroupSearch** pois, const std::string& text) {
  for (int32_t c = 0; c < kxCDbMultiGroupSearch::GetSubcategoryCount(pois, -1); ++c) {
    char name[256] = {};
    if (kxCDbMultiGroupSearch::GetCategoryName(pois, name, c, -1) == kxSearchOk &&
        strncasecmp(name, text.c_str(), sizeof name) == 0)
      return c;
  }
  return -1;
}

// The points of interest of one map's group category: name, position,
// distance, the category's name and the row's first field (the address).
void SearchGroups(kxISearchMap* map, kxISearchDatabase* db, int32_t c, const std::string& text,
                  kxDblPoint_t position, int32_t most, std::vector<PlaceHit>* out) {
  kxCDbMultiGroupSearch* pois = nullptr;
  kxCDbMultiGroupSearch::Create(&pois, map);
  // A category's name ("Food") lists that category's points; any other
  // text is looked for in the points' names.
  const int32_t category = CategoryNamed(&pois, text);
  const char* name = category >= 0 ? "" : text.c_str();
  if (kxCDbMultiGroupSearch::SearchNear(&pois, position, category, -1, most, kRadiusKm, kFlags,
                                        name) == kxSearchOk) {
    kxCDbGroupSearch* s = nullptr;
    int32_t row = 0, d = 0;
    while (kxCDbMultiGroupSearch::GetResult(&pois, 1, &s, &row, &d) == kxSearchOk) {
      kxCGroupSearchResult* r = nullptr;
      if (s->GetResultById(row, &r) != kxSearchOk || r == nullptr) continue;
      kxDblPoint_t at{0, 0};
      r->GetPosition(&at);
      PlaceHit h = HitOf(r, at, r->GetDistance(&position, -1, nullptr));
      char category[256] = {};
      if (r->GetCategory() >= 0 && s->GetCategoryName(category, r->GetCategory(), -1) == kxSearchOk)
        h.category.assign(category, strnlen(category, sizeof category));
      kxISearchDatabase* own = s->GetMapDatabase() != nullptr ? s->GetMapDatabase() : db;
      const kxSearchCategory_t* record = own->Category(c);
      kxSearchRow_t fields;
      if (record != nullptr && record->table != nullptr && record->table->ReadRow(row, &fields) &&
          !fields.attributes.empty())
        h.address = fields.attributes.front().second;
      out->push_back(std::move(h));
    }
  }
  kxCDbMultiGroupSearch::Destroy(&pois);
}

// The places of one map's other category (streets, cities): name, the
// nearest point of the place and its distance.
void SearchPlaces(kxCDbMultiSearch** places, int32_t c, const std::string& text,
                  kxDblPoint_t position, int32_t most, std::vector<PlaceHit>* out) {
  if (kxCDbMultiSearch::SelectCategory(places, c) != kxSearchOk ||
      kxCDbMultiSearch::SearchNear(places, position, most, kRadiusKm, kFlags, text.c_str()) !=
          kxSearchOk)
    return;
  kxCSearchResult* r = nullptr;
  kxCDbSearch* s = nullptr;
  int32_t d = 0;
  while (kxCDbMultiSearch::GetResult(places, 1, &s, &r, &d) == kxSearchOk) {
    kxDblPoint_t nearest{0, 0};
    const float km = r->GetDistance(nullptr, -1, &nearest);
    out->push_back(HitOf(r, nearest, km));
  }
}

class MapPlaceSearch final : public IPlaceSearch {
 public:
  explicit MapPlaceSearch(kxCDbEngine* engine) : m_engine(engine) {}
  const char* Name() const override {
    return m_loaded ? "the place databases of the loaded maps"
                    : "no place database in the loaded maps";
  }
  std::vector<PlaceHit> Search(const std::string& text, GeoPoint near, size_t most) override {
    std::vector<PlaceHit> out;
    kxCMapSet* set = m_engine != nullptr ? m_engine->MapSet() : nullptr;
    m_loaded = set != nullptr && set->IsLoaded() && set->PlaceSearch() != nullptr;
    if (!m_loaded || most == 0) return out;
    kxCDbHandle* handle = m_engine->CreateHandle(0);
    if (handle == nullptr) return out;
    const int32_t limit = static_cast<int32_t>(std::min<size_t>(most, 100));
    const kxDblPoint_t position{near.lon, near.lat};
    {
      kxCMapSetSearchMaps maps(handle);
      for (int32_t m = 0; m < maps.MapCount(); ++m) {
        kxISearchMap* map = maps.Map(m);
        kxISearchDatabase* db = map != nullptr ? map->Database(0) : nullptr;
        if (db == nullptr || !db->HasSearchList()) continue;
        kxCDbMultiSearch* places = nullptr;
        kxCDbMultiSearch::Create(&places, map);
        for (int32_t c = 0; c < db->CategoryCount(); ++c) {
          if (kxCDbMultiSearch::IsGroupCategory(&places, c))
            SearchGroups(map, db, c, text, position, limit, &out);
          else
            SearchPlaces(&places, c, text, position, limit, &out);
        }
        kxCDbMultiSearch::Destroy(&places);
      }
    }
    // The map set's first handle stays until the maps are unloaded.
    m_engine->DestroyHandle(handle);
    std::stable_sort(out.begin(), out.end(),
                     [](const PlaceHit& a, const PlaceHit& b) { return a.metres < b.metres; });
    if (out.size() > most) out.resize(most);
    return out;
  }

 private:
  kxCDbEngine* m_engine;
  bool m_loaded = false;
};

}  // namespace

std::unique_ptr<IPlaceSearch> MakeMapPlaceSearch(kxCDbEngine* engine) {
  return std::make_unique<MapPlaceSearch>(engine);
}

}  // namespace trekdemo
