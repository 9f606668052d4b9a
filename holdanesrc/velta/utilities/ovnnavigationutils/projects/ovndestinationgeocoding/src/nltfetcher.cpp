// Next-letter queries of the keyboard; see geocoding/nltfetcher.h.
#include "geocoding/nltfetcher.h"

#include <cstring>

#include "fetcherutil.h"
#include "geocoding/destinationselection.h"
#include "geocoding/speller.h"

namespace {
// Answers which letters can follow the text typed so far, for roads, cities, cross roads and
// points of interest. FetchNames picks a fetch method by request kind; each one checks the request
// and owner, prepares its speller, queries it and adds one next-letter place to the list. Spellers
// are created on first use and kept between calls. Direction 0 opens or binds the source, and
// other directions query whatever was opened before, so a sequence of requests has to begin with
// direction 0.
constexpr uint32_t kNoList = OVN_PLACE_NO_NAME_LIST;
}  // namespace

ovnCNLTFetcher::ovnCNLTFetcher() = default;
ovnCNLTFetcher::~ovnCNLTFetcher() = default;

// A threshold of -1, or no owner, switches the test off. With a threshold of 10, 9 matches answer
// true and 10 answer false; callers turn true into OVN_PLACE_TOO_MANY.
bool ovnCNLTFetcher::Few(uint16_t matches) const {
  const int32_t t = m_pOwner != nullptr ? m_pOwner->GetMatchThreshold() : -1;
  return t != -1 && matches < t;
}

// Works on an upper-case copy, so the request's own text stays unchanged. The match count is
// reported even when there is no list to fill.
uint32_t ovnCNLTFetcher::Query(ovnCSpeller* speller, const char* text, PlaceOutput* list,
                               uint16_t* matches) {
  char upper[OVN_REQUEST_TEXT_SIZE];
  ovnfetch::CopyCut(upper, sizeof upper, text);
  ovnCPlaceNameResolver::UpperCase(upper);
  uint8_t chars[256] = {};
  ovnSpellResult_t r;
  // The speller writes its letters through this pointer, so it has to be set before the call.
  r.m_pChars = chars;
  speller->GetNextChars(upper, &r);
  *matches = r.m_nMatches;
  if (list != nullptr) {
    // One byte larger than the letter buffer and zeroed, so the letters stay terminated even if
    // all 256 are filled.
    char letters[257] = {};
    std::memcpy(letters, chars, static_cast<size_t>(r.m_nCount));
    // The place holds the match count in one byte. It is capped, because 300 would otherwise wrap
    // to 44; it becomes 255 instead.
    list->Add(
        new ovnCNextLetterPlace(letters, r.m_bFromIndex ? 0 : 1,
                                static_cast<uint8_t>(r.m_nMatches > 255 ? 255 : r.m_nMatches)));
  }
  return OVN_PLACE_DONE;
}

uint32_t ovnCNLTFetcher::FetchNames(ovnBCRequest* request, PlaceOutput* list) {
  if (request == nullptr) return OVN_PLACE_BAD_REQUEST;
  switch (request->GetKind()) {
    case 3: return FetchRoadNames(request, list, nullptr);
    case 4:
    case 5:
      // Bit 2 of the sources selects the cities of the parent road: sources 3 go that way, sources
      // 1 search all cities.
      return (request->GetSources() & 2) ? FetchCityNamesOfRoad(request, list, nullptr)
                                         : FetchCityNames(request, list, nullptr);
    case 9: return FetchCrossRoadNames(request, list, nullptr);
    case 11: return FetchPOINames(request, list, nullptr);
    // Other kinds succeed without adding anything to the list.
    default: return OVN_PLACE_DONE;
  }
}

uint32_t ovnCNLTFetcher::FetchRoadNames(ovnBCRequest* request, PlaceOutput* list, int32_t* count) {
  if (request == nullptr || request->GetKind() != OVN_REQUEST_ROADS) return OVN_PLACE_BAD_REQUEST;
  if (m_pOwner == nullptr) return OVN_PLACE_NOT_MADE;
  if (m_pOwner->GetDBHandle() == nullptr || m_pOwner->GetImageDatabase() == nullptr)
    return OVN_PLACE_NO_SEARCH;
  if (!m_pRoads) m_pRoads = std::make_unique<ovnCSpeller>();
  // Only the first request of a sequence opens the index; later ones rely on the speller still
  // being open on it.
  if (request->GetDirection() == 0) {
    uint32_t rc = 0;
    if (m_pOwner->GetSearchImage()) {
      // A search on the map image fails here when there is none, whereas FetchCityNames falls back
      // to the default index.
      if (m_pOwner->GetMapImage() == nullptr) return OVN_PLACE_NOT_MADE;
      rc = m_pRoads->OpenPlaceFile(1, m_pOwner->GetDBHandle(), m_pOwner->GetMapImage());
    } else {
      rc = m_pRoads->OpenDefault(1, m_pOwner->GetDBHandle(), m_pOwner->GetImageDatabase());
    }
    if (rc != 0) return kNoList;
  }
  uint16_t matches = 0;
  Query(m_pRoads.get(), request->GetText(), list, &matches);
  if (count != nullptr) *count = matches;
  // The list and the count are already filled at this point, so the caller gets the letters with
  // either answer.
  return Few(matches) ? OVN_PLACE_TOO_MANY : OVN_PLACE_DONE;
}

uint32_t ovnCNLTFetcher::FetchCityNames(ovnBCRequest* request, PlaceOutput* list, int32_t* count) {
  if (request == nullptr || (request->GetKind() != 4 && request->GetKind() != 5))
    return OVN_PLACE_BAD_REQUEST;
  if (m_pOwner == nullptr) return OVN_PLACE_NOT_MADE;
  if (m_pOwner->GetDBHandle() == nullptr || m_pOwner->GetImageDatabase() == nullptr)
    return OVN_PLACE_NO_SEARCH;
  // FetchCityNamesOfRoad uses this same speller, so whichever of the two last ran with direction 0
  // decides what later requests read.
  if (!m_pCities) m_pCities = std::make_unique<ovnCSpeller>();
  if (request->GetDirection() == 0) {
    uint32_t rc = 0;
    if (m_pOwner->GetSearchImage() && m_pOwner->GetMapImage() != nullptr) {
      rc = m_pCities->OpenPlaceFile(4, m_pOwner->GetDBHandle(), m_pOwner->GetMapImage());
    } else {
      rc = m_pCities->OpenDefault(4, m_pOwner->GetDBHandle(), m_pOwner->GetImageDatabase());
    }
    if (rc != 0) return kNoList;
  }
  uint16_t matches = 0;
  Query(m_pCities.get(), request->GetText(), list, &matches);
  if (count != nullptr) *count = matches;
  // Few matches are still reported as done when the typed text begins a name known to the
  // resolver.
  return Few(matches) && !m_pOwner->GetResolver().IsNamePrefix(request->GetText())
             ? OVN_PLACE_TOO_MANY
             : OVN_PLACE_DONE;
}

uint32_t ovnCNLTFetcher::FetchCityNamesOfRoad(ovnBCRequest* request, PlaceOutput* list,
                                              int32_t* count) {
  // A null request leaves the road null too, and the later test of the road comes first in its
  // condition, so the request is not read in that case.
  auto* road = request != nullptr ? dynamic_cast<ovnCRoadPlace*>(request->GetParent()) : nullptr;
  if (m_pOwner == nullptr) return OVN_PLACE_NOT_MADE;
  if (m_pOwner->GetDBHandle() == nullptr || m_pOwner->GetImageDatabase() == nullptr)
    return OVN_PLACE_NO_SEARCH;
  if (road == nullptr || (request->GetKind() != 4 && request->GetKind() != 5))
    return OVN_PLACE_BAD_REQUEST;
  ovnCPlaceNameResolver& resolver = m_pOwner->GetResolver();
  ovnCPlaceDBFetcher& db = m_pOwner->GetDBFetcher();
  // Every return from here on has to go through this helper, otherwise the resolver's cache
  // outlives the request.
  auto finish = [&](uint32_t rc) {
    resolver.ClearCache();
    return rc;
  };
  int32_t area = road->GetAreaId();
  if (area == -1) return finish(OVN_PLACE_BAD_REQUEST);
  // Passes the area by pointer so that it can be replaced with the map image's own, which is why
  // it runs before the resolver loads and the speller opens with that area.
  if (m_pOwner->GetSearchImage() && db.MapImageArea(&area) != OVN_PLACE_DONE)
    return finish(OVN_PLACE_NOT_MADE);
  if (!resolver.IsLoaded()) resolver.Load(m_pOwner, &area);
  if (road->GetNameForm() == 2) {
    const auto& o = ovnfetch::OptionsOf<ovnCCityRequest, ovnCityRequestOptions_t>(request);
    // Index matching is forced on just for the translation and then set to what the request's
    // options say, not to the value it had before.
    db.SetIndexMatchOption(true, nullptr);
    db.TranslateArea(&area);
    db.SetIndexMatchOption(o.indexMatchOption != 0, nullptr);
  }
  if (!m_pCities) m_pCities = std::make_unique<ovnCSpeller>();
  if (request->GetDirection() == 0) {
    // Opening is not enough: the speller must also report mode 8. Otherwise mode 7 is tried, and
    // the name-prefix test further down is switched off for it.
    if (m_pCities->Open(8, m_pOwner->GetDBHandle(), area, m_pOwner->GetImageDatabase()) != 0 ||
        m_pCities->GetMode() != 8) {
      m_bAreaMode8 = false;
      if (m_pCities->Open(7, m_pOwner->GetDBHandle(), area, m_pOwner->GetImageDatabase()) != 0)
        return finish(kNoList);
    }
  }
  uint16_t matches = 0;
  Query(m_pCities.get(), request->GetText(), list, &matches);
  if (count != nullptr) *count = matches;
  const bool prefix = m_bAreaMode8 && resolver.IsNamePrefix(request->GetText());
  return finish(Few(matches) && !prefix ? OVN_PLACE_TOO_MANY : OVN_PLACE_DONE);
}

uint32_t ovnCNLTFetcher::FetchCrossRoadNames(ovnBCRequest* request, PlaceOutput* list,
                                             int32_t* count) {
  if (request == nullptr || request->GetKind() != OVN_REQUEST_CROSS_ROADS)
    return OVN_PLACE_BAD_REQUEST;
  if (m_pOwner == nullptr) return OVN_PLACE_NOT_MADE;
  if (m_pOwner->GetDBHandle() == nullptr || m_pOwner->GetImageDatabase() == nullptr)
    return OVN_PLACE_NO_SEARCH;
  // Two kinds of parent are accepted: a road in a city supplies one or two area ids, a cross road
  // supplies its record key. Only the first area id is required; the second is passed on as it is.
  int32_t key[2] = {-1, -1};
  int32_t roadKey = -1;
  bool street = false;
  if (auto* city = dynamic_cast<ovnCRoadCityPlace*>(request->GetParent())) {
    if (city->GetAreaId() == -1) return OVN_PLACE_BAD_REQUEST;
    key[0] = city->GetAreaId();
    key[1] = city->GetSecondAreaId();
    street = true;
  } else if (auto* cross = dynamic_cast<ovnCCrossRoadPlace*>(request->GetParent())) {
    roadKey = cross->GetRoadKey1();
  } else {
    return OVN_PLACE_BAD_REQUEST;
  }
  if (count != nullptr) *count = 0;
  ovnCPlaceDBFetcher& db = m_pOwner->GetDBFetcher();
  const int32_t direction = request->GetDirection();
  // The image database is handed over only at the start of a sequence; later requests pass null
  // and work on the list already there.
  if (db.EnsureCrossRoadList(direction == 0 ? m_pOwner->GetImageDatabase() : nullptr) !=
      OVN_PLACE_DONE)
    return OVN_PLACE_NO_SEARCH;
  ovnCCrossRoadList* crossList = db.GetCrossRoadList();
  if (!m_pCrossRoads) m_pCrossRoads = std::make_unique<ovnCSpeller>();
  if (direction == 0) {
    // The list must be built before it is bound, since the speller takes its names from it.
    if (street) {
      crossList->BuildForStreet(key);
    } else {
      crossList->BuildForRecord(roadKey);
    }
    if (m_pCrossRoads->BindCrossStreets(crossList) != 0) return kNoList;
  }
  uint16_t matches = 0;
  Query(m_pCrossRoads.get(), request->GetText(), list, &matches);
  if (count != nullptr) *count += matches;
  return Few(matches) && !m_pOwner->GetResolver().IsNamePrefix(request->GetText())
             ? OVN_PLACE_TOO_MANY
             : OVN_PLACE_DONE;
}

uint32_t ovnCNLTFetcher::FetchPOINames(ovnBCRequest* request, PlaceOutput* list, int32_t* count) {
  if (request == nullptr || request->GetKind() != OVN_REQUEST_POIS) return OVN_PLACE_BAD_REQUEST;
  if (m_pOwner == nullptr) return OVN_PLACE_NOT_MADE;
  if (m_pOwner->GetDBHandle() == nullptr || m_pOwner->GetImageDatabase() == nullptr)
    return OVN_PLACE_NO_SEARCH;
  // These values remain when the parent is neither a category nor a point of interest; such a
  // parent is not an error.
  int32_t category = 0, subcategory = -1;
  if (const auto* c = dynamic_cast<const ovnCCategoryPlace*>(request->GetParent())) {
    category = c->GetCategory();
    subcategory = c->GetSubcategory();
  } else if (const auto* p = dynamic_cast<const ovnCPOIPlace*>(request->GetParent())) {
    category = p->GetCategory();
    subcategory = p->GetSubcategory();
  }
  if (!m_pPOIs) m_pPOIs = std::make_unique<ovnCSpeller>();
  if (request->GetDirection() == 0 &&
      m_pPOIs->OpenDefault(5, m_pOwner->GetDBHandle(), m_pOwner->GetImageDatabase()) != 0)
    return kNoList;
  char upper[OVN_REQUEST_TEXT_SIZE];
  ovnfetch::CopyCut(upper, sizeof upper, request->GetText());
  ovnCPlaceNameResolver::UpperCase(upper);
  uint8_t chars[256] = {};
  ovnSpellResult_t r;
  r.m_pChars = chars;
  m_pPOIs->GetNextPOIChars(upper, &r, category, subcategory);
  if (count != nullptr) *count = r.m_nMatches;
  // Unlike in the other fetch methods, the threshold is tested before the list is filled, so too
  // few matches leave the list untouched while the count is already set.
  if (Few(r.m_nMatches)) return OVN_PLACE_TOO_MANY;
  if (list != nullptr) {
    char letters[257] = {};
    std::memcpy(letters, chars, static_cast<size_t>(r.m_nCount));
    list->Add(
        new ovnCNextLetterPlace(letters, r.m_bFromIndex ? 0 : 1,
                                static_cast<uint8_t>(r.m_nMatches > 255 ? 255 : r.m_nMatches)));
  }
  return OVN_PLACE_DONE;
}
