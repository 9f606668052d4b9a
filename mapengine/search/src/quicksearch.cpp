// Text search near a position over every map database, merged by distance.
#include "kx/search/quicksearch.h"

#include <algorithm>

#include "kx/search/groupsearch.h"
#include "kx/view/map_axes.h"

namespace kxsearch {

namespace {

// In kxMatchName the first of these flags accepts the text at any place in a name, so "hof" finds
// "Bahnhof".
constexpr uint32_t kFlags = kxSearchAnywhere | kxSearchMergeRows;

// Fills what both kinds of result have in common; the caller adds category, map and database. The
// frame's y is a view coordinate and has to be converted to latitude, while x is used as longitude
// directly.
kxSearchHitInfo_t Info(kxCSearchResult* r, kxDblPoint_t frame, float km) {
  kxSearchHitInfo_t h;
  h.name = r->GetName() ? r->GetName() : "";
  h.distanceKm = km;
  h.longitude = frame.x;
  h.latitude = kxLatitudeFromViewY(frame.y);
  return h;
}

}  // namespace

std::vector<kxSearchHitInfo_t> kxSearchPlacesNear(kxISearchMapCollection* maps, const char* text,
                                                  double latitude, double longitude,
                                                  int32_t maximum, float radiusKm) {
  std::vector<kxSearchHitInfo_t> hits;
  // A null collection or a maximum below 1 gives an empty list, which also keeps the cast to
  // size_t at the end from seeing a negative number.
  if (!maps || maximum < 1) return hits;
  // x comes first in the point, so longitude precedes latitude, the reverse of the parameter
  // order.
  const kxDblPoint_t position{longitude, latitude};
  const char* name = text && *text ? text : nullptr;
  for (int32_t m = 0; m < maps->MapCount(); ++m) {
    kxISearchMap* map = maps->Map(m);
    if (!map || map->DatabaseCount() < 1) continue;
    kxISearchDatabase* first = map->Database(0);
    // The first database supplies the category list for the whole map. If it has none, the count
    // is 0 and the map adds no hits.
    const int32_t categories = first && first->HasSearchList() ? first->CategoryCount() : 0;
    kxCDbMultiSearch* places = nullptr;
    kxCDbMultiSearch::Create(&places, map);
    for (int32_t c = 0; c < categories; ++c) {
      const kxSearchCategory_t* record = first->Category(c);
      const std::string category = record ? record->name : "";
      if (kxCDbMultiSearch::IsGroupCategory(&places, c)) {
        kxCDbMultiGroupSearch* pois = nullptr;
        kxCDbMultiGroupSearch::Create(&pois, map);
        kxCDbMultiGroupSearch::SearchNear(&pois, position, -1, -1, maximum, radiusKm, kFlags, name);
        kxCDbGroupSearch* s = nullptr;
        int32_t row = 0, d = 0;
        while (kxCDbMultiGroupSearch::GetResult(&pois, 1, &s, &row, &d) == 0) {
          kxCGroupSearchResult* r = nullptr;
          // Skipping a result can't stall the loop, as the next one is fetched in the loop
          // condition.
          if (s->GetResultById(row, &r) != 0) continue;
          kxDblPoint_t at{0, 0};
          r->GetPosition(&at);
          kxSearchHitInfo_t h = Info(r, at, r->GetDistance(&position, -1, nullptr));
          h.category = category;
          h.map = m;
          h.database = d;
          h.poi = true;
          hits.push_back(std::move(h));
        }
        // Must precede the continue, which skips the rest of the body. The group search lives for
        // one category, whereas places is reused for all categories of the map and destroyed after
        // them.
        kxCDbMultiGroupSearch::Destroy(&pois);
        continue;
      }
      if (kxCDbMultiSearch::SelectCategory(&places, c) != 0) continue;
      kxCDbMultiSearch::SearchNear(&places, position, maximum, radiusKm, kFlags, name);
      kxCSearchResult* r = nullptr;
      kxCDbSearch* s = nullptr;
      int32_t d = 0;
      while (kxCDbMultiSearch::GetResult(&places, 1, &s, &r, &d) == 0) {
        kxDblPoint_t nearest{0, 0};
        // Has to run before Info, because this call also fills in the nearest point that Info
        // turns into coordinates.
        const float km = r->GetDistance(nullptr, -1, &nearest);
        kxSearchHitInfo_t h = Info(r, nearest, km);
        h.category = category;
        h.map = m;
        h.database = d;
        hits.push_back(std::move(h));
      }
    }
    kxCDbMultiSearch::Destroy(&places);
  }
  // The limit was given to each search separately, so two categories with 10 hits each yield 20
  // for a maximum of 10. Sorting before the cut keeps the nearest 10. Equal distances stay in the
  // order of maps and categories.
  std::stable_sort(hits.begin(), hits.end(),
                   [](const kxSearchHitInfo_t& a, const kxSearchHitInfo_t& b) {
                     return a.distanceKm < b.distanceKm;
                   });
  if (hits.size() > static_cast<size_t>(maximum)) hits.resize(static_cast<size_t>(maximum));
  return hits;
}

}  // namespace kxsearch
