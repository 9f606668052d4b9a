// Place database fetcher: search objects, kind dispatch, roads, cross
// roads, postal ranges, addresses and the road name composition; see
// geocoding/placedbfetcher.h.
#include "geocoding/placedbfetcher.h"

#include <algorithm>
#include <cmath>
#include <cstdio>
#include <cstring>

#include "fetcherutil.h"
#include "geocoding/destinationselection.h"
#include "geocoding/poiattrdata.h"
#include "geocoding/speller.h"

using ovnfetch::Below;
using ovnfetch::CopyCut;
using ovnfetch::FirstCursor;
using ovnfetch::NextCursor;
using ovnfetch::OptionsOf;

namespace {

// The area identifiers of a city or state parent; false for other parents.
bool CityScope(const ovnBCPlace* parent, int32_t* area, int32_t* second, int32_t* road) {
  // On false the outputs are left as they were, so callers preset them to -1. A true result says
  // just that the parent has the right type: the area can still be -1 and has to be checked
  // separately.
  if (const auto* c = dynamic_cast<const ovnCCityPlace*>(parent)) {
    *area = c->GetAreaId();
    *second = c->GetSecondId();
    *road = -1;
    // This kind of parent yields no road identifier, so road is -1 here.
    return true;
  }
  if (const auto* c = dynamic_cast<const ovnCRoadCityPlace*>(parent)) {
    *area = c->GetAreaId();
    *second = c->GetSecondAreaId();
    *road = c->GetRoadId();
    return true;
  }
  return false;
}

// Maps the side of the street to a match quality: side 0 gives 0, side 1 gives 2, and other values
// give 1.
int32_t SideQuality(int32_t side) { return side == 0 ? 0 : side == 1 ? 2 : 1; }

}  // namespace

ovnCPlaceDBFetcher::ovnCPlaceDBFetcher() { ResetSearches(); }

ovnCPlaceDBFetcher::~ovnCPlaceDBFetcher() { ResetSearches(); }

// Drops the owner along with the searches, so Handle() returns null and the Ensure methods report
// no search until an owner is set again. m_pAreaSearch is a plain pointer that is merely
// forgotten, while the other searches are released.
void ovnCPlaceDBFetcher::ResetSearches() {
  m_bFetchNames = true;
  m_nCityStage = 0;
  m_szJoin[0] = 0;
  m_pOwner = nullptr;
  m_pAreaSearch = nullptr;
  m_POIContext = POIContext();
  m_pImageIndex.reset();
  m_pWordSearch.reset();
  m_pCrossList.reset();
  m_pDbPOISearch.reset();
  m_pImagePOISearch.reset();
  m_pDbGroupSearch.reset();
  m_pImageGroupSearch.reset();
  m_pAttrCreator.reset();
  m_pExitFinder.reset();
}

// Replaces just the searches that already exist, against the owner's current database or image;
// one that was never needed stays unmade. Each is reset first because its Ensure method builds
// only into an empty holder. The new objects have no search begun, so a request that continues an
// earlier one must start again with direction 0.
void ovnCPlaceDBFetcher::RebuildSearches() {
  // This pointer came out of the image index, which may be replaced below, so it is forgotten
  // before anything is rebuilt.
  m_pAreaSearch = nullptr;
  if (m_pWordSearch) {
    m_pWordSearch.reset();
    EnsureWordSearch();
  }
  if (m_pCrossList) {
    m_pCrossList.reset();
    EnsureCrossRoadList(nullptr);
  }
  if (m_pImagePOISearch) {
    m_pImagePOISearch.reset();
    EnsureImagePOISearch();
  }
  if (m_pDbPOISearch) {
    m_pDbPOISearch.reset();
    EnsureDatabasePOISearch();
  }
  if (m_pImageGroupSearch) {
    m_pImageGroupSearch.reset();
    EnsureImageGroupSearch();
  }
  if (m_pDbGroupSearch) {
    m_pDbGroupSearch.reset();
    EnsureDatabaseGroupSearch();
  }
  if (m_pImageIndex) {
    m_pImageIndex.reset();
    EnsureImageIndex();
  }
}

kxIPlaceNameFactory* ovnCPlaceDBFetcher::Names() const { return kxPlaceNames(Handle()); }

kxCDbHandle* ovnCPlaceDBFetcher::Handle() const {
  return m_pOwner != nullptr ? m_pOwner->GetDBHandle() : nullptr;
}

// A threshold of -1, also assumed without an owner, turns the check off. The comparison is strict:
// with a threshold of 50, 50 hits pass and 51 are too many.
bool ovnCPlaceDBFetcher::Threshold(int32_t count) const {
  const int32_t t = m_pOwner != nullptr ? m_pOwner->GetMatchThreshold() : -1;
  return t != -1 && t < count;
}

// Hands out one word search that is shared by the fetch methods and keeps its position between
// calls. A database other than the owner's replaces the search and becomes the owner's database;
// null or the same database keeps an existing search, and with it the hits that a continuing
// request still has to read.
uint32_t ovnCPlaceDBFetcher::EnsureWordSearch(kxCDbDatabase* database) {
  if (Handle() == nullptr) return OVN_PLACE_NO_SEARCH;
  kxIPlaceNameFactory* names = Names();
  // m_pOwner needs no test of its own here, because Handle() is null whenever the owner is.
  if (database != nullptr && database != m_pOwner->GetImageDatabase()) {
    m_pWordSearch.reset(names != nullptr ? names->NewWordSearch(database) : nullptr);
    m_pOwner->SetImageDatabase(database);
  } else if (!m_pWordSearch && names != nullptr) {
    m_pWordSearch.reset(names->NewWordSearch(m_pOwner->GetImageDatabase()));
  }
  return m_pWordSearch ? OVN_PLACE_DONE : OVN_PLACE_NO_SEARCH;
}

// Works like EnsureWordSearch, but keyed on the map image: a different image replaces the index
// and is recorded with the owner, otherwise the existing index is reused with its position.
uint32_t ovnCPlaceDBFetcher::EnsureImageIndex(kxCDbMapImage* image) {
  if (Handle() == nullptr) return OVN_PLACE_NO_SEARCH;
  kxIPlaceNameFactory* names = Names();
  if (image != nullptr && image != m_pOwner->GetMapImage()) {
    m_pImageIndex.reset(names != nullptr ? names->NewImageNameIndex(image) : nullptr);
    m_pOwner->SetImageOnly(image);
  } else if (!m_pImageIndex && names != nullptr) {
    m_pImageIndex.reset(names->NewImageNameIndex(m_pOwner->GetMapImage()));
  }
  return m_pImageIndex ? OVN_PLACE_DONE : OVN_PLACE_NO_SEARCH;
}

uint32_t ovnCPlaceDBFetcher::EnsureDatabasePOISearch(kxCDbDatabase* database) {
  if (Handle() == nullptr) return OVN_PLACE_NO_SEARCH;
  if (database != nullptr && database != m_pOwner->GetImageDatabase()) {
    m_pDbPOISearch.reset(kxNewGroupSearch(Handle(), database));
    // Recording the database with the owner makes the next call with the same one reuse this
    // search instead of building it again.
    m_pOwner->SetImageDatabase(database);
  } else if (!m_pDbPOISearch && m_pOwner->GetImageDatabase() != nullptr) {
    m_pDbPOISearch.reset(kxNewGroupSearch(Handle(), m_pOwner->GetImageDatabase()));
  }
  return m_pDbPOISearch ? OVN_PLACE_DONE : OVN_PLACE_NO_SEARCH;
}

// Takes no image argument, so it follows the owner's map image only when the search is first made.
// After a change of image the old search stays until it is reset or rebuilt.
uint32_t ovnCPlaceDBFetcher::EnsureImagePOISearch() {
  if (Handle() == nullptr || m_pOwner->GetMapImage() == nullptr) return OVN_PLACE_NO_SEARCH;
  if (!m_pImagePOISearch) {
    kxIPlaceNameFactory* names = Names();
    kxCDbMapSet* set = names != nullptr ? names->SetOfImage(m_pOwner->GetMapImage()) : nullptr;
    m_pImagePOISearch.reset(kxNewMultiGroupSearch(Handle(), set));
  }
  return m_pImagePOISearch ? OVN_PLACE_DONE : OVN_PLACE_NO_SEARCH;
}

uint32_t ovnCPlaceDBFetcher::EnsureDatabaseGroupSearch(kxCDbDatabase* database) {
  if (Handle() == nullptr) return OVN_PLACE_NO_SEARCH;
  kxIPlaceNameFactory* names = Names();
  if (database != nullptr && database != m_pOwner->GetImageDatabase()) {
    m_pDbGroupSearch.reset(names != nullptr ? names->NewGroupsSearch(database) : nullptr);
    m_pOwner->SetImageDatabase(database);
    return m_pDbGroupSearch ? OVN_PLACE_DONE : OVN_PLACE_NO_SEARCH;
  }
  if (!m_pDbGroupSearch && names != nullptr)
    m_pDbGroupSearch.reset(names->NewGroupsSearch(m_pOwner->GetImageDatabase()));
  // A search that exists but is not ready stays held, and the next call without a new database
  // asks it again rather than making another.
  return m_pDbGroupSearch && m_pDbGroupSearch->IsReady() ? OVN_PLACE_DONE : OVN_PLACE_NO_SEARCH;
}

uint32_t ovnCPlaceDBFetcher::EnsureImageGroupSearch() {
  if (Handle() == nullptr || m_pOwner->GetMapImage() == nullptr) return OVN_PLACE_NO_SEARCH;
  kxIPlaceNameFactory* names = Names();
  if (!m_pImageGroupSearch && names != nullptr)
    m_pImageGroupSearch.reset(names->NewImageGroupsSearch(m_pOwner->GetMapImage()));
  return m_pImageGroupSearch && m_pImageGroupSearch->IsReady() ? OVN_PLACE_DONE
                                                               : OVN_PLACE_NO_SEARCH;
}

// Unlike the other Ensure methods, a database that is not null builds a new list even if it is the
// one already in use. FetchCrossRoads relies on this: it passes the database to start afresh and
// null to keep the list it is stepping through.
uint32_t ovnCPlaceDBFetcher::EnsureCrossRoadList(kxCDbDatabase* database) {
  if (Handle() == nullptr) return OVN_PLACE_NO_SEARCH;
  if (database != nullptr) {
    m_pCrossList = std::make_unique<ovnCCrossRoadList>(Handle(), database);
    m_pOwner->SetImageDatabase(database);
  } else if (!m_pCrossList) {
    m_pCrossList = std::make_unique<ovnCCrossRoadList>(Handle(), m_pOwner->GetImageDatabase());
  }
  return m_pCrossList ? OVN_PLACE_DONE : OVN_PLACE_NO_SEARCH;
}

kxCDbNameBrowser* ovnCPlaceDBFetcher::GetNameBrowser(kxCDbDatabase* database) {
  if (EnsureWordSearch(database) != OVN_PLACE_DONE) return nullptr;
  return m_pWordSearch->GetNameBrowser();
}

// Chooses the method by request kind and, for kinds 3, 4, 5, 7 and 8, by the source bits. Bit 1
// wins over bit 2, so sources 3 takes the bit 1 route and never tries the other. With neither bit
// set, or for a kind not listed, the answer is done with nothing added and count untouched.
uint32_t ovnCPlaceDBFetcher::Fetch(ovnBCRequest* request, PlaceOutput* list, int32_t* count) {
  if (request == nullptr) return OVN_PLACE_BAD_REQUEST;
  const int32_t s = request->GetSources();
  switch (request->GetKind()) {
    case 3:
      return (s & 1)   ? FetchRoads(request, list, count)
             : (s & 2) ? FetchRoadsByIndex(request, list, count)
                       : OVN_PLACE_DONE;
    case 4:
    case 5:
      return (s & 1)   ? FetchCities(request, list, count)
             : (s & 2) ? FetchCitiesOfRoad(request, list, count)
                       : OVN_PLACE_DONE;
    case 7:
      return (s & 1)   ? FetchPostalRange(request, list, count)
             : (s & 2) ? FetchPostalRangeByIndex(request, list, count)
                       : OVN_PLACE_DONE;
    case 8:
      return (s & 1)   ? FetchAddress(request, list, count)
             : (s & 2) ? FetchAddressCandidates(request, list, count)
                       : OVN_PLACE_DONE;
    case 9: return FetchCrossRoads(request, list, count);
    case 10: return FetchPOICategories(request, list, count);
    case 11: return FetchPOIs(request, list, count);
    case 12: return FetchPOIDetail(request, list, count);
    case 15: return FetchGroups(request, list, count);
    case 16: return FetchGroupMembers(request, list, count);
    case 17: return FetchGroupDetail(request, list, count);
    case 19: return FetchPOIsAlongRoute(request, list, count);
    case 20: return FetchExits(request, list, count);
    case 21: return FetchExitCategories(request, list, count);
    case 22: return FetchExitServices(request, list, count);
    default: return OVN_PLACE_DONE;
  }
}

// The caller must have ensured the word search, as it is used here without a test. If the lookup
// fails, the place simply keeps no names and is still usable by its identifier.
void ovnCPlaceDBFetcher::ReadRoadNames(int32_t id, ovnCRoadPlace* place) {
  char t[4][KX_TEXT_SIZE] = {};
  if (m_pWordSearch->GetNameTexts(id, t[0], t[1], t[2], t[3]) != 0) return;
  // The texts do not arrive in the order of the setters: the first is name 2 and the second is
  // name 1.
  place->SetName2(t[0]);
  place->SetName1(t[1]);
  place->SetName3(t[2]);
  place->SetFullName(t[3]);
}

// Direction 0 begins a new search; other directions step on through the one left in m_pWordSearch.
// Any call in between that begins or replaces that search therefore changes what a continuing
// request reads.
uint32_t ovnCPlaceDBFetcher::FetchRoads(ovnBCRequest* request, PlaceOutput* list, int32_t* count) {
  if (request == nullptr || request->GetKind() != OVN_REQUEST_ROADS) return OVN_PLACE_BAD_REQUEST;
  if (EnsureWordSearch() != OVN_PLACE_DONE) return OVN_PLACE_NO_SEARCH;
  const auto& o = OptionsOf<ovnCRoadRequest, ovnRoadRequestOptions_t>(request);
  const int32_t direction = request->GetDirection();
  if (direction == 0) {
    int32_t area = -1, second = -1, road = -1;
    int32_t scope = -1;
    // A parent with a valid area fixes the scope directly. Without one the request text itself is
    // looked up to find a scope, and failing that there is nothing to search in.
    if (CityScope(request->GetParent(), &area, &second, &road) && area != -1) {
      scope = area;
    } else {
      scope = m_pWordSearch->Find(request->GetText(), 0);
      if (scope == -1) return OVN_PLACE_NO_SEARCH;
    }
    // An empty text is passed as null rather than as an empty string.
    const char* text = request->GetText()[0] != 0 ? request->GetText() : nullptr;
    if (m_pWordSearch->Begin(3, scope, o.nameMatchMode == 2 ? 24 : 0, 0, text, -1) != 0)
      return OVN_PLACE_DONE;
    // Counting is capped at 10000 and a negative result is taken as 0. Count is written before the
    // threshold test, so a caller told that there are too many still learns the number, although
    // no place is added.
    if (o.countFirst) {
      const int32_t n = std::max(m_pWordSearch->Count(10000), 0);
      if (count != nullptr) *count = n;
      if (Threshold(n)) return OVN_PLACE_TOO_MANY;
    }
  }
  if (list == nullptr) return OVN_PLACE_DONE;
  // The first step uses a cursor of its own and the later ones the following cursor, which is why
  // the change is made only after a hit has been read.
  int32_t cursor = FirstCursor(direction);
  kxWordResult_t result;
  for (int32_t n = 0; Below(n, request->GetMaximum()); ++n) {
    if (m_pWordSearch->Next(cursor, &result) != 0) break;
    cursor = NextCursor(direction);
    auto* place = new ovnCRoadPlace();
    if (m_bFetchNames) ReadRoadNames(result.id, place);
    place->SetRoadId(&result.id);
    list->Add(place);
  }
  return OVN_PLACE_DONE;
}

// Searches the name index instead of the word search proper, taking the index of the map image or
// that of the database as the owner's setting says. Each hit carries a road and an area, and the
// same road may turn up with several areas.
uint32_t ovnCPlaceDBFetcher::FetchRoadsByIndex(ovnBCRequest* request, PlaceOutput* list,
                                               int32_t* count) {
  if (request == nullptr || request->GetKind() != OVN_REQUEST_ROADS) return OVN_PLACE_BAD_REQUEST;
  if (m_pOwner == nullptr) return OVN_PLACE_NOT_MADE;
  const bool image = m_pOwner->GetSearchImage();
  kxCDbNameIndex* index = nullptr;
  if (image) {
    if (EnsureImageIndex() == OVN_PLACE_DONE) index = m_pImageIndex.get();
  } else if (EnsureWordSearch() == OVN_PLACE_DONE) {
    index = m_pWordSearch->GetNameIndex();
  }
  if (index == nullptr) return OVN_PLACE_NOT_MADE;
  const auto& o = OptionsOf<ovnCRoadRequest, ovnRoadRequestOptions_t>(request);
  const bool full = o.nameMatchMode == 1 || o.nameMatchMode == 2 || o.fullNames != 0;
  // The result is ignored on purpose of the flow: an index that does not support the option is
  // searched with whatever option it has.
  SetIndexMatchOption(full, index);
  const int32_t direction = request->GetDirection();
  if (direction == 0 && index->Begin(request->GetText(), 0) != 0) return OVN_PLACE_DONE;
  // Tested after Begin, so a request with no outputs still starts the search for a later
  // continuing one.
  if (list == nullptr && count == nullptr) return OVN_PLACE_DONE;
  int32_t cursor = FirstCursor(direction);
  int32_t n = 0;
  while (Below(n, request->GetMaximum())) {
    int32_t road = -1, area = -1;
    if (index->Next(cursor, &road, &area) != 0) break;
    cursor = NextCursor(direction);
    // Hits are counted before the filters, so count and maximum refer to hits read, not to places
    // added. With a maximum of 10 and 3 flagged hits that are not kept, the list grows by 7 and
    // count is 10. A null list runs the same loop just to count.
    ++n;
    const bool flagged = index->IsFlagged(area);
    if (flagged && o.keepFlagged == 0) continue;
    if (list == nullptr) continue;
    auto* place = new ovnCRoadPlace();
    place->SetFlagged(flagged ? 1 : 0);
    // Stays true when no position was asked for, so that only a failed position lookup can end the
    // loop below.
    bool positioned = true;
    if (o.withPosition) {
      double lon = 0, lat = 0;
      positioned = false;
      if (image) {
        if (index->GetAreaPosition(area, &lon, &lat) == 0) {
          positioned = true;
        } else {
          // The image index has no position for this area, so the area is mapped to the database
          // search behind it and asked for there. The mapped number stays in dbArea, because the
          // place must keep the image's own area number.
          kxCDbWordSearch* search = nullptr;
          int32_t dbArea = area;
          if (index->MapArea(area, &search, &dbArea) == 0 && search != nullptr &&
              search->GetNameIndex() != nullptr &&
              search->GetNameIndex()->GetAreaPosition(dbArea, &lon, &lat) == 0)
            positioned = true;
        }
      } else {
        positioned = index->GetAreaPosition(area, &lon, &lat) == 0;
      }
      if (positioned) place->SetPosition(lon, lat);
    }
    if (m_bFetchNames) {
      char t[4][KX_TEXT_SIZE] = {};
      int32_t rc = 0;
      if (image) {
        rc = index->GetRoadNames(road, t[0], t[1], t[2]);
        // The full name is a separate call on the image index and is made only for full matching;
        // otherwise the text stays empty.
        if (full) index->GetFullName(-1, t[3]);
      } else {
        rc = m_pWordSearch->GetNameTexts(road, t[0], t[1], t[2], t[3]);
      }
      if (rc == 0) {
        place->SetName2(t[0]);
        place->SetName1(t[1]);
        // The third name is set for flagged areas alone, though it is read for all hits.
        if (flagged) place->SetName3(t[2]);
        place->SetFullName(t[3]);
      }
    }
    place->SetAreaId(&area);
    place->SetNameForm(full ? 2 : 1);
    place->SetRoadId(&road);
    // Records which index the area number came from. An image area has to go through MapImageArea
    // before it can be used with a database search.
    place->SetThroughImage(image ? 1 : 0);
    list->Add(place);
    // A hit whose position cannot be found is still added and counted, but it is the last one.
    if (!positioned) break;
  }
  if (count != nullptr) *count = n;
  return OVN_PLACE_DONE;
}

// Lists each road once, although FetchRoads can return the same road for several hits. It collects
// identifiers through FetchRoads, sorts them and drops repeats, so the result is ordered by
// identifier and not by name or rank. Identifiers 7, 3, 7 become 3, 7.
uint32_t ovnCPlaceDBFetcher::FetchDistinctRoads(ovnBCRequest* request, PlaceOutput* list,
                                                int32_t* count) {
  if (request == nullptr || request->GetKind() != OVN_REQUEST_ROADS) return OVN_PLACE_BAD_REQUEST;
  if (EnsureWordSearch() != OVN_PLACE_DONE) return OVN_PLACE_NOT_MADE;
  ovnRoadRequestOptions_t options = OptionsOf<ovnCRoadRequest, ovnRoadRequestOptions_t>(request);
  options.countFirst = 0;
  // The caller's maximum is not handed on, since it applies to distinct roads and not to raw hits;
  // it is checked in the loop over the identifiers. Counting first is switched off so that the
  // threshold cannot stop the inner search.
  ovnCRoadRequest inner(request->GetSources(), request->GetDirection(), OVN_REQUEST_ROADS, -1,
                        request->GetText(), request->GetParent(), options);
  PlaceOutput found;
  const bool names = m_bFetchNames;
  // Names are read later for the roads that remain, which saves lookups for repeats. The flag is
  // put back straight after the call, before any return, because it is a member that the other
  // fetches read too.
  m_bFetchNames = false;
  const uint32_t rc = FetchRoads(&inner, &found, nullptr);
  m_bFetchNames = names;
  // With nothing found, the inner result is passed on and count is left untouched.
  if (found.GetCount() == 0 || ovnPlaceResultFailed(rc)) return rc;
  std::vector<uint32_t> ids;
  for (int32_t i = 0; i < found.GetCount(); ++i)
    ids.push_back(static_cast<uint32_t>(static_cast<ovnCRoadPlace*>(found.GetAt(i))->GetRoadId()));
  std::sort(ids.begin(), ids.end());
  ids.erase(std::unique(ids.begin(), ids.end()), ids.end());
  int32_t n = 0;
  for (uint32_t id : ids) {
    if (!Below(n, request->GetMaximum())) break;
    if (list != nullptr) {
      auto* place = new ovnCRoadPlace();
      const int32_t road = static_cast<int32_t>(id);
      if (m_bFetchNames) ReadRoadNames(road, place);
      place->SetRoadId(&road);
      list->Add(place);
    }
    ++n;
  }
  if (count != nullptr) *count = n;
  return OVN_PLACE_DONE;
}

// Lists the roads that cross a street, or those of an earlier cross road record. Direction 0
// builds the list and other directions read on from where the last call stopped.
uint32_t ovnCPlaceDBFetcher::FetchCrossRoads(ovnBCRequest* request, PlaceOutput* list,
                                             int32_t* count) {
  if (request == nullptr || request->GetKind() != OVN_REQUEST_CROSS_ROADS)
    return OVN_PLACE_BAD_REQUEST;
  if (request->GetMaximum() == 0) return OVN_PLACE_DONE;
  const int32_t direction = request->GetDirection();
  if (m_pOwner == nullptr) return OVN_PLACE_NO_SEARCH;
  // Passing the database forces a new list for a new search; null keeps the current list and its
  // position.
  if (EnsureCrossRoadList(direction == 0 ? m_pOwner->GetImageDatabase() : nullptr) !=
      OVN_PLACE_DONE)
    return OVN_PLACE_NO_SEARCH;
  const auto& o = OptionsOf<ovnCCrossRoadRequest, ovnCrossRoadRequestOptions_t>(request);
  ovnBCPlace* parent = request->GetParent();
  if (parent != nullptr) SetIndexMatchOption(o.indexMatchOption != 0, nullptr);
  // The first pair addresses the street for building the list. The second is stored in every place
  // returned, so that such a place can serve as the parent of a later request.
  int32_t key[2] = {-1, -1};
  int32_t keys[2] = {-1, -1};
  bool street = false;
  if (auto* city = dynamic_cast<ovnCRoadCityPlace*>(parent)) {
    if (EnsureWordSearch() != OVN_PLACE_DONE) return OVN_PLACE_NO_SEARCH;
    if (city->GetAreaId() == -1) return OVN_PLACE_BAD_REQUEST;
    key[0] = city->GetAreaId();
    key[1] = city->GetSecondAreaId();
    keys[0] = key[0];
    keys[1] = city->GetRoadId();
    street = true;
  } else if (auto* cross = dynamic_cast<ovnCCrossRoadPlace*>(parent)) {
    keys[0] = cross->GetRoadKey1();
    keys[1] = cross->GetRoadKey2();
  } else {
    return OVN_PLACE_BAD_REQUEST;
  }
  // Cleared once the parent is accepted. Only a first request that counts fills it again, so a
  // continuing request reports 0.
  if (count != nullptr) *count = 0;
  if (direction == 0) {
    const uint32_t built =
        street ? m_pCrossList->BuildForStreet(key) : m_pCrossList->BuildForRecord(keys[0]);
    if (built != 0) return OVN_PLACE_ENGINE_FAILED;
    if (o.countFirst) {
      if (count != nullptr) *count += m_pCrossList->GetCount();
      if (Threshold(m_pCrossList->GetCount())) return OVN_PLACE_TOO_MANY;
    }
  }
  if (list == nullptr) return OVN_PLACE_DONE;
  // Starting and following cursors are fixed here and do not depend on the direction.
  int32_t cursor = 3;
  ovnCrossRoadEntry_t entry;
  for (int32_t n = 0; Below(n, request->GetMaximum()); ++n) {
    if (m_pCrossList->GetResult(cursor, &entry) != 0) break;
    cursor = 1;
    auto* place = new ovnCCrossRoadPlace();
    if (m_bFetchNames) {
      char parts[KX_NAME_PARTS][KX_TEXT_SIZE];
      ovnSplitRawName(entry.m_szFullName, parts);
      char name[OVN_PLACE_NAME_SIZE] = {};
      ComposeName(9, parts, name, sizeof name);
      place->SetName(name);
    }
    // Positions are stored as whole hundred-thousandths of a degree: 1312345 becomes 13.12345.
    place->SetPosition(entry.m_Position.x * 1e-5, entry.m_Position.y * 1e-5);
    place->SetRoadKey1(&keys[0]);
    place->SetRoadKey2(&keys[1]);
    list->Add(place);
  }
  return OVN_PLACE_DONE;
}

uint32_t ovnCPlaceDBFetcher::FetchPostalRange(ovnBCRequest* request, PlaceOutput* list, int32_t*) {
  if (request == nullptr || request->GetKind() != OVN_REQUEST_POSTAL_RANGE)
    return OVN_PLACE_BAD_REQUEST;
  int32_t area = -1, second = -1, road = -1;
  // Both kinds of city parent are accepted, as the area alone identifies the range here.
  if (!CityScope(request->GetParent(), &area, &second, &road) || area == -1)
    return OVN_PLACE_BAD_REQUEST;
  if (EnsureWordSearch() != OVN_PLACE_DONE) return OVN_PLACE_NO_SEARCH;
  char low[KX_TEXT_SIZE] = {}, high[KX_TEXT_SIZE] = {};
  if (m_pWordSearch->GetPostalRange(area, low, high) != 0) return OVN_PLACE_ENGINE_FAILED;
  auto* place = new ovnCPostalRangePlace();
  place->SetRange(low, high);
  ovnAddOrDrop(list, place);
  return OVN_PLACE_DONE;
}

uint32_t ovnCPlaceDBFetcher::FetchPostalRangeByIndex(ovnBCRequest* request, PlaceOutput* list,
                                                     int32_t*) {
  if (request == nullptr || request->GetKind() != OVN_REQUEST_POSTAL_RANGE)
    return OVN_PLACE_BAD_REQUEST;
  // Only this parent type will do, because the name browser is addressed by a pair of area
  // identifiers.
  auto* city = dynamic_cast<ovnCRoadCityPlace*>(request->GetParent());
  if (city == nullptr || city->GetAreaId() == -1) return OVN_PLACE_BAD_REQUEST;
  if (EnsureWordSearch() != OVN_PLACE_DONE) return OVN_PLACE_NO_SEARCH;
  kxCDbNameBrowser* browser = m_pWordSearch->GetNameBrowser();
  if (browser == nullptr) return OVN_PLACE_NO_SEARCH;
  const int32_t key[2] = {city->GetAreaId(), city->GetSecondAreaId()};
  char low[KX_TEXT_SIZE] = {}, high[KX_TEXT_SIZE] = {};
  if (browser->GetPostalRange(key, low, high) != 0) return OVN_PLACE_ENGINE_FAILED;
  if (list != nullptr) {
    auto* place = new ovnCPostalRangePlace();
    place->SetRange(low, high);
    list->Add(place);
  }
  return OVN_PLACE_DONE;
}

uint32_t ovnCPlaceDBFetcher::FetchAddress(ovnBCRequest* request, PlaceOutput* list, int32_t*) {
  if (request == nullptr || request->GetKind() != OVN_REQUEST_ADDRESS) return OVN_PLACE_BAD_REQUEST;
  int32_t area = -1, second = -1, road = -1;
  if (!CityScope(request->GetParent(), &area, &second, &road) || area == -1)
    return OVN_PLACE_BAD_REQUEST;
  if (EnsureWordSearch() != OVN_PLACE_DONE) return OVN_PLACE_NO_SEARCH;
  double lon = 0, lat = 0;
  const int32_t found = m_pWordSearch->LookupAddress(area, request->GetText(), &lon, &lat);
  // Results 0 and 2 both count as found; any other ends the request before a place is made.
  if (found != 0 && found != 2) return OVN_PLACE_ENGINE_FAILED;
  kxAddressRangeTexts_t range;
  if (m_pWordSearch->GetAddressRange(area, &range) != 0) return OVN_PLACE_ENGINE_FAILED;
  auto* place = new ovnCAddressPlace();
  const int32_t side = m_pWordSearch->SideOf(area, request->GetText());
  place->SetMatchQuality(SideQuality(side));
  // Side 1 reads the second set of texts and any other side the first. So side 2 gives quality 1
  // together with the first set.
  const auto& half = range.texts[side == 1 ? 1 : 0];
  place->SetArea(half[0]);
  place->SetPostalCode(half[1]);
  place->SetRegion(half[2]);
  place->SetArea4(half[3]);
  place->SetHouseNumber(request->GetText());
  char raw[KX_TEXT_SIZE] = {};
  // The street name is optional: if it is missing, the address is still returned without one.
  if (m_pWordSearch->GetStreetRawName(area, raw) == 0 && raw[0] != 0) {
    char parts[KX_NAME_PARTS][KX_TEXT_SIZE];
    ovnSplitRawName(raw, parts);
    char street[OVN_PLACE_NAME_SIZE] = {};
    ComposeName(4, parts, street, sizeof street);
    place->SetStreet(street);
  }
  place->SetPosition(lon, lat);
  ovnAddOrDrop(list, place);
  return OVN_PLACE_DONE;
}

// Tries an exact address first, then up to ten candidates, then the nearest address found by the
// exact lookup. The return code tells the caller which case applied, so it has to be read along
// with the list.
uint32_t ovnCPlaceDBFetcher::FetchAddressCandidates(ovnBCRequest* request, PlaceOutput* list,
                                                    int32_t* count) {
  if (request == nullptr || request->GetKind() != OVN_REQUEST_ADDRESS) return OVN_PLACE_BAD_REQUEST;
  auto* city = dynamic_cast<ovnCRoadCityPlace*>(request->GetParent());
  if (city == nullptr || city->GetAreaId() == -1) return OVN_PLACE_BAD_REQUEST;
  if (EnsureWordSearch() != OVN_PLACE_DONE || m_pWordSearch->GetNameBrowser() == nullptr)
    return OVN_PLACE_NO_SEARCH;
  kxCDbNameBrowser* browser = m_pWordSearch->GetNameBrowser();
  const int32_t key[2] = {city->GetAreaId(), city->GetSecondAreaId()};
  double lon = 0, lat = 0;
  int32_t nearest = -1;
  // An exact match yields a place with nothing but its position, and count is not written.
  if (browser->LookupExact(key, request->GetText(), &lon, &lat, &nearest) == 2) {
    if (list != nullptr) {
      auto* place = new ovnCAddressPlace();
      place->SetPosition(lon, lat);
      list->Add(place);
    }
    return OVN_PLACE_EXACT_ADDRESS;
  }
  kxAddressCandidate_t candidates[10];
  const int32_t maximum = request->GetMaximum();
  int32_t n = 0;
  // The request is cut to the size of the array, so a maximum of 25 asks for 10. The returned
  // number is clamped as well, since it bounds the reads from the array below.
  browser->GetCandidates(key, request->GetText(), maximum <= 10 ? maximum : 10, candidates, &n);
  n = std::clamp(n, 0, 10);
  char raw[KX_TEXT_SIZE] = {};
  // Composed once and shared by all the places made below, as they lie on the same street. It
  // stays empty if the name cannot be read.
  char street[OVN_PLACE_NAME_SIZE] = {};
  if (browser->GetStreetName(key, raw) == 0 && raw[0] != 0) {
    char parts[KX_NAME_PARTS][KX_TEXT_SIZE];
    ovnSplitRawName(raw, parts);
    ComposeName(4, parts, street, sizeof street);
  }
  // Used for candidates and for the nearest address alike. The text order differs from
  // FetchAddress: here region comes first, then area, area 4 and postal code.
  auto make = [&](int32_t id, double x, double y, int32_t quality) {
    auto* place = new ovnCAddressPlace();
    char t[4][KX_TEXT_SIZE] = {};
    m_pWordSearch->GetNameTexts(id, t[0], t[1], t[2], t[3]);
    place->SetRegion(t[0]);
    place->SetArea(t[1]);
    place->SetArea4(t[2]);
    place->SetPostalCode(t[3]);
    place->SetMatchQuality(quality);
    place->SetHouseNumber(request->GetText());
    place->SetStreet(street);
    place->SetAddressId(&id);
    place->SetPosition(x, y);
    ovnAddOrDrop(list, place);
  };
  if (n > 0) {
    for (int32_t i = 0; i < n; ++i)
      make(candidates[i].id, candidates[i].lon, candidates[i].lat, SideQuality(candidates[i].side));
    if (count != nullptr) *count = n;
    return OVN_PLACE_DONE;
  }
  // The nearest address does not count as a candidate, so count is 0 even though one place is
  // offered. Its position is the one filled in by the exact lookup.
  if (count != nullptr) *count = 0;
  if (nearest != -1) {
    make(nearest, lon, lat, 1);
    return OVN_PLACE_NEAREST_ADDRESS;
  }
  return OVN_PLACE_ENGINE_FAILED;
}

// Joins the split parts of a raw name in the order 0, 3, 2, 1, skipping empty ones. With parts
// "N", "", "St", "Main" and abbreviation on, the result is "N. Main St". Kind 5 gives part 3
// alone. Kinds other than 4, 5 and 9 leave the buffer untouched, so callers clear it beforehand.
void ovnCPlaceDBFetcher::ComposeName(int32_t kind, const char parts[KX_NAME_PARTS][KX_TEXT_SIZE],
                                     char* out, size_t size) const {
  if (out == nullptr || size == 0) return;
  if (kind == 5) {
    std::snprintf(out, size, "%s", parts[3]);
    return;
  }
  if (kind != 4 && kind != 9) return;
  out[0] = 0;
  if (parts[0][0] != 0) {
    // Without an owner the prefix gets its dot, as if the setting were on.
    const bool abbreviate = m_pOwner == nullptr || m_pOwner->GetAbbreviatePrefixes();
    std::snprintf(out, size, abbreviate ? "%s." : "%s", parts[0]);
  }
  for (int32_t p : {3, 2, 1}) {
    if (parts[p][0] == 0) continue;
    const size_t used = std::strlen(out);
    if (used == 0) {
      // The first part written takes no leading space, which matters when there is no prefix.
      std::snprintf(out, size, "%s", parts[p]);
    } else if (used + 1 < size) {
      std::snprintf(out + used, size - used, " %s", parts[p]);
    }
  }
}

// A null index stands for the one that the owner's setting selects, made on demand. Switching off
// works on every index, while switching on first asks whether the index supports it and leaves the
// option alone if not.
uint32_t ovnCPlaceDBFetcher::SetIndexMatchOption(bool on, kxCDbNameIndex* index) {
  if (index == nullptr) {
    if (m_pOwner != nullptr && m_pOwner->GetSearchImage()) {
      if (EnsureImageIndex() == OVN_PLACE_DONE) index = m_pImageIndex.get();
    } else if (EnsureWordSearch() == OVN_PLACE_DONE) {
      index = m_pWordSearch->GetNameIndex();
    }
  }
  if (index == nullptr) return OVN_PLACE_NO_SEARCH;
  if (!on) {
    index->SetMatchOption(0);
    return OVN_PLACE_DONE;
  }
  if (!index->SupportsMatchOption()) return OVN_PLACE_NO_SEARCH;
  index->SetMatchOption(1);
  return OVN_PLACE_DONE;
}

// Turns an area of the map image into one of the database behind it and moves the word search to
// that database. The caller's value is changed only once the mapping has succeeded.
uint32_t ovnCPlaceDBFetcher::MapImageArea(int32_t* area) {
  if (area == nullptr || *area == -1 || EnsureImageIndex() != OVN_PLACE_DONE)
    return OVN_PLACE_NOT_MADE;
  kxCDbWordSearch* search = nullptr;
  int32_t dbArea = *area;
  if (m_pImageIndex->MapArea(*area, &search, &dbArea) != 0 || search == nullptr)
    return OVN_PLACE_NO_SEARCH;
  *area = dbArea;
  // Kept for the next TranslateArea, which has to ask the search that the mapped number belongs
  // to.
  m_pAreaSearch = search;
  return EnsureWordSearch(search->GetDatabase());
}

// Translates the area in place, using the search left by MapImageArea if there is one and the
// shared word search otherwise.
uint32_t ovnCPlaceDBFetcher::TranslateArea(int32_t* area) {
  if (EnsureWordSearch() != OVN_PLACE_DONE) return OVN_PLACE_NO_SEARCH;
  kxCDbWordSearch* search = m_pAreaSearch != nullptr ? m_pAreaSearch : m_pWordSearch.get();
  kxCDbNameIndex* index = search->GetNameIndex();
  // The remembered search serves one translation. It is forgotten before the index is tested, so a
  // missing index does not leave it behind for an unrelated area.
  m_pAreaSearch = nullptr;
  if (index == nullptr) return OVN_PLACE_NO_SEARCH;
  index->TranslateArea(area);
  return OVN_PLACE_DONE;
}

bool ovnCPlaceDBFetcher::IsVsdkMap() {
  kxIPlaceNameFactory* names = Names();
  if (m_pOwner == nullptr || names == nullptr) return false;
  kxDatabaseInfo_t info;
  const bool described = m_pOwner->GetSearchImage()
                             ? names->DescribeImage(m_pOwner->GetMapImage(), &info)
                             : names->DescribeDatabase(m_pOwner->GetImageDatabase(), &info);
  // The flag counts only if the description succeeded and names an image path.
  return described && !info.imagePath.empty() && info.vsdk;
}

void ovnCPlaceDBFetcher::FormatPosition(const double position[2], char* lonText, char* latText) {
  char* out[2] = {lonText, latText};
  for (int i = 0; i < 2; ++i) {
    // Either text may be null when the caller wants just the other one.
    if (out[i] == nullptr) continue;
    const double v = position[i];
    const double whole = std::trunc(v);
    // Degrees are split into whole minutes and thousandths of a minute, truncated and not rounded.
    // For 8.5078125 the minutes are 30.46875, which gives 30 and 468, printed as 8, the degree
    // sign and 30.468'. That sign is written as the single byte 0xB0, so the text is not UTF-8.
    const double minutes = std::fabs(v - whole) * 60.0;
    const double m = std::trunc(minutes);
    const double third = std::trunc((minutes - m) * 1000.0);
    std::sprintf(out[i], "%d\xB0%d.%d'", static_cast<int>(whole), static_cast<int>(m),
                 static_cast<int>(third));
  }
}
