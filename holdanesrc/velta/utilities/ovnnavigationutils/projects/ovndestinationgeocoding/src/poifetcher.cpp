// Point-of-interest, group, along-the-route and freeway exit searches of
// the place database fetcher; see geocoding/placedbfetcher.h.
#include <algorithm>
#include <cmath>
#include <cstring>
#include <string>

#include "fetcherutil.h"
#include "geocoding/destinationselection.h"
#include "geocoding/placedbfetcher.h"
#include "geocoding/poiattrdata.h"
#include "kx/pathmgr.h"
#include "ovnerrorlog.h"

using ovnfetch::Below;
using ovnfetch::FirstCursor;
using ovnfetch::NextCursor;
using ovnfetch::OptionsOf;

namespace {

const char kSource[] = "placedbfetcher";

// The category pair a POI request takes from its parent.
void CategoryOf(const ovnBCPlace* parent, int16_t* category, int16_t* subcategory) {
  *category = *subcategory = -1;
  if (const auto* c = dynamic_cast<const ovnCCategoryPlace*>(parent)) {
    *category = c->GetCategory();
    *subcategory = c->GetSubcategory();
  } else if (const auto* p = dynamic_cast<const ovnCPOIPlace*>(parent)) {
    *category = p->GetCategory();
    *subcategory = p->GetSubcategory();
  }
}

// The context handed to the engine with the fetcher's progress routine.
struct ProgressContext {
  ovnCPlaceDBFetcher* fetcher;
  void* callerContext;
};

int32_t Progress(int32_t value, double progress, void* context) {
  return OnPOISearchProgress(value, progress, context);
}

// Great-circle distance in kilometres of two positions in degrees.
float DistanceKm(double lon1, double lat1, double lon2, double lat2) {
  const double r = M_PI / 180.0;
  const double dlat = (lat2 - lat1) * r, dlon = (lon2 - lon1) * r;
  const double a =
      std::sin(dlat / 2) * std::sin(dlat / 2) +
      std::cos(lat1 * r) * std::cos(lat2 * r) * std::sin(dlon / 2) * std::sin(dlon / 2);
  return static_cast<float>(6371.0 * 2 * std::atan2(std::sqrt(a), std::sqrt(1 - a)));
}

}  // namespace

int32_t OnPOISearchProgress(int32_t value, double progress, void* context) {
  if (context == nullptr) return 0;
  auto* ctx = static_cast<ProgressContext*>(context);
  ovnCPlaceDBFetcher* fetcher = ctx->fetcher;
  if (fetcher == nullptr || fetcher->GetPOIContext().request == nullptr ||
      fetcher->GetPOIContext().list == nullptr) {
    ovnErrorLogPost(kSource, __LINE__, "SPOI Callback failure");
    return 0;
  }
  const ovnCPlaceDBFetcher::POIContext poi = fetcher->GetPOIContext();
  poi.list->Clear();
  const auto& o = OptionsOf<ovnCPOIRequest, ovnPOIRequestOptions_t>(poi.request);
  fetcher->ReadPOIResults(poi.request, poi.list, 1, o.allDatabases != 0);
  const int32_t answer = poi.callback != nullptr ? poi.callback(value, static_cast<float>(progress),
                                                                poi.list, ctx->callerContext)
                                                 : 1;
  return answer != 0 ? 1 : 0;
}

int32_t ovnCPlaceDBFetcher::ReadPOIResults(ovnBCRequest* request, PlaceOutput* list, int32_t cursor,
                                           bool all) {
  int16_t category = -1, subcategory = -1;
  CategoryOf(request->GetParent(), &category, &subcategory);
  const int32_t direction = request->GetDirection();
  int32_t n = 0;
  while (Below(n, request->GetMaximum())) {
    kxSearchResult_t r;
    int32_t databaseIndex = -1;
    if (all) {
      kxCDbGroupSearch* one = nullptr;
      int32_t id = -1;
      if (!m_pImagePOISearch || m_pImagePOISearch->Next(cursor, &one, &id, &databaseIndex) != 0 ||
          one == nullptr || one->GetResultById(id, &r) != 0)
        break;
    } else if (!m_pDbPOISearch || m_pDbPOISearch->GetResult(cursor, &r) != 0) {
      break;
    }
    cursor = NextCursor(direction);
    auto* place = new ovnCPOIPlace();
    place->SetFlag(r.m_nFlag);
    if (m_bFetchNames) place->SetName(r.m_szName);
    place->SetDatabaseIndex(databaseIndex);
    place->SetDistance(r.m_nDistance);
    place->SetId(r.m_nId);
    place->SetCategory(&category);
    place->SetSubcategory(&subcategory);
    ovnAddOrDrop(list, place);
    ++n;
  }
  return n;
}

uint32_t ovnCPlaceDBFetcher::FetchPOICategories(ovnBCRequest* request, PlaceOutput* list,
                                                int32_t* count) {
  if (request == nullptr || request->GetKind() != OVN_REQUEST_POI_CATEGORIES)
    return OVN_PLACE_BAD_REQUEST;
  int16_t category = -1, subcategory = -1;
  if (const auto* c = dynamic_cast<const ovnCCategoryPlace*>(request->GetParent())) {
    category = c->GetCategory();
    subcategory = c->GetSubcategory();
  }
  if (category != -1 && subcategory != -1) return FetchPOICategory(request, list, count);
  const auto& o = OptionsOf<ovnCPOICatRequest, ovnPOICatRequestOptions_t>(request);
  const bool all = o.allDatabases != 0;
  if ((all ? EnsureImagePOISearch() : EnsureDatabasePOISearch()) != OVN_PLACE_DONE)
    return OVN_PLACE_NO_SEARCH;
  auto entryCount = [&](int32_t c) {
    return all ? m_pImagePOISearch->GetEntryCount(c) : m_pDbPOISearch->GetEntryCount(c);
  };
  const int32_t n = entryCount(category);
  for (int32_t i = 0; i < n; ++i) {
    const int16_t c = category == -1 ? static_cast<int16_t>(i) : category;
    const int16_t s = category == -1 ? static_cast<int16_t>(-1) : static_cast<int16_t>(i);
    char name[KX_TEXT_SIZE] = {};
    if (m_bFetchNames) {
      const int32_t rc = all ? m_pImagePOISearch->GetEntryName(c, s, name)
                             : m_pDbPOISearch->GetEntryName(c, s, name);
      if (rc != 0) return OVN_PLACE_ENGINE_FAILED;
    }
    auto* place = new ovnCCategoryPlace();
    place->SetCategory(c);
    place->SetSubcategory(s);
    place->SetName(name);
    place->SetSubcategoryCount(entryCount(c));
    if (o.countPOIs)
      place->SetPOICount(all ? m_pImagePOISearch->GetEntryPOICount(c, s)
                             : m_pDbPOISearch->GetEntryPOICount(c, s));
    uint16_t code = 0;
    if ((all ? m_pImagePOISearch->GetEntryCode(c, s, &code)
             : m_pDbPOISearch->GetEntryCode(c, s, &code)) == 0)
      place->SetCategoryValue(code);
    ovnAddOrDrop(list, place);
  }
  if (count != nullptr) *count = std::max(n, 0);
  return OVN_PLACE_DONE;
}

uint32_t ovnCPlaceDBFetcher::FetchPOICategory(ovnBCRequest* request, PlaceOutput* list,
                                              int32_t* count) {
  if (request == nullptr || request->GetKind() != OVN_REQUEST_POI_CATEGORIES)
    return OVN_PLACE_BAD_REQUEST;
  const auto* parent = dynamic_cast<const ovnCCategoryPlace*>(request->GetParent());
  if (parent == nullptr || parent->GetCategory() == -1) return OVN_PLACE_BAD_REQUEST;
  const auto& o = OptionsOf<ovnCPOICatRequest, ovnPOICatRequestOptions_t>(request);
  const bool all = o.allDatabases != 0;
  if ((all ? EnsureImagePOISearch() : EnsureDatabasePOISearch()) != OVN_PLACE_DONE)
    return OVN_PLACE_NO_SEARCH;
  const int16_t c = parent->GetCategory(), s = parent->GetSubcategory();
  char name[KX_TEXT_SIZE] = {};
  if (m_bFetchNames && (all ? m_pImagePOISearch->GetEntryName(c, s, name)
                            : m_pDbPOISearch->GetEntryName(c, s, name)) != 0)
    return OVN_PLACE_ENGINE_FAILED;
  auto* place = new ovnCCategoryPlace();
  place->SetCategory(c);
  place->SetSubcategory(s);
  place->SetName(name);
  if (o.countPOIs)
    place->SetPOICount(all ? m_pImagePOISearch->GetEntryPOICount(c, s)
                           : m_pDbPOISearch->GetEntryPOICount(c, s));
  uint16_t code = 0;
  if ((all ? m_pImagePOISearch->GetEntryCode(c, s, &code)
           : m_pDbPOISearch->GetEntryCode(c, s, &code)) == 0)
    place->SetCategoryValue(code);
  ovnAddOrDrop(list, place);
  if (count != nullptr) *count = 1;
  return OVN_PLACE_DONE;
}

uint32_t ovnCPlaceDBFetcher::FetchPOIs(ovnBCRequest* request, PlaceOutput* list, int32_t* count,
                                       ovnPOIProgress_t callback, void* context) {
  if (request == nullptr || request->GetKind() != OVN_REQUEST_POIS) return OVN_PLACE_BAD_REQUEST;
  int16_t category = -1, subcategory = -1;
  CategoryOf(request->GetParent(), &category, &subcategory);
  m_POIContext.list = list;
  m_POIContext.request = request;
  const auto& o = OptionsOf<ovnCPOIRequest, ovnPOIRequestOptions_t>(request);
  const bool all = o.allDatabases != 0;
  if ((all ? EnsureImagePOISearch() : EnsureDatabasePOISearch()) != OVN_PLACE_DONE)
    return OVN_PLACE_NO_SEARCH;
  const int32_t direction = request->GetDirection();
  bool reported = false;
  if (direction == 0) {
    const uint32_t options =
        (o.engineOption1 ? 1u : 0u) | (o.engineOption2 ? 2u : 0u) | (o.engineOption4 ? 4u : 0u);
    const float radius = static_cast<float>(o.radius);
    int32_t matches = 0;
    bool began = false;
    if (o.searchMode == 1) {
      int32_t rc = 0;
      if (all) {
        rc =
            m_pImagePOISearch->BeginNear(o.lon, o.lat, category, subcategory, request->GetMaximum(),
                                         radius, options, request->GetText());
        matches = m_pImagePOISearch->GetCount();
      } else if (callback != nullptr) {
        m_POIContext.callback = callback;
        auto* ctx = new ProgressContext{this, context};
        rc = m_pDbPOISearch->BeginNearWithProgress(o.lon, o.lat, category, subcategory,
                                                   request->GetMaximum(), radius, options,
                                                   request->GetText(), Progress, ctx);
        delete ctx;
        m_POIContext.callback = nullptr;
        reported = true;
        matches = m_pDbPOISearch->GetCount();
      } else {
        rc = m_pDbPOISearch->BeginNear(o.lon, o.lat, category, subcategory, request->GetMaximum(),
                                       radius, options, request->GetText());
        matches = m_pDbPOISearch->GetCount();
      }
      if (rc != 0) return OVN_PLACE_DONE;
      began = true;
    } else if (o.searchMode == 0 && !all) {
      if (m_pDbPOISearch->BeginByName(category, subcategory, request->GetText(), options) != 0)
        return OVN_PLACE_DONE;
      matches = m_pDbPOISearch->GetCountByName(category, subcategory, request->GetText());
      began = true;
    }
    if (began && o.countFirst) {
      matches = std::max(matches, 0);
      if (count != nullptr) *count = matches;
      if (Threshold(matches)) return OVN_PLACE_TOO_MANY;
    }
  }
  // The progress routine left its last batch in the list; the reading below
  // gives the whole result once.
  if (reported && list != nullptr) list->Clear();
  if (list != nullptr) ReadPOIResults(request, list, FirstCursor(direction), all);
  return OVN_PLACE_DONE;
}

void ovnCPlaceDBFetcher::AddMediaItems(const kxPoiDetails_t& details,
                                       ovnCAttributeRecord* attribute) {
  if (attribute->GetValue()[0] == 0 || std::strcmp(attribute->GetName(), "MEDIA") != 0) return;
  for (kxIMediaItem* item : details.media)
    attribute->AddMediaItem(new ovnCMediaItem(item->GetTypeName(), item->GetText()));
}

uint32_t ovnCPlaceDBFetcher::FetchPOIDetail(ovnBCRequest* request, PlaceOutput* list, int32_t*) {
  if (request == nullptr || request->GetKind() != OVN_REQUEST_POI_DETAIL)
    return OVN_PLACE_BAD_REQUEST;
  const auto* parent = dynamic_cast<const ovnCPOIPlace*>(request->GetParent());
  if (parent == nullptr || parent->GetId() == -1) return OVN_PLACE_BAD_REQUEST;
  const bool vsdk = IsVsdkMap();
  const auto& o = OptionsOf<ovnCPOIDetailRequest, ovnPOIDetailRequestOptions_t>(request);
  const bool all = o.allDatabases != 0;
  if ((all ? EnsureImagePOISearch() : EnsureDatabasePOISearch()) != OVN_PLACE_DONE)
    return OVN_PLACE_DONE;
  kxCDbGroupSearch* search =
      all ? m_pImagePOISearch->GetDatabaseSearch(parent->GetDatabaseIndex()) : m_pDbPOISearch.get();
  kxSearchResult_t r;
  if (search == nullptr || search->GetResultById(parent->GetId(), &r) != 0)
    return OVN_PLACE_ENGINE_FAILED;
  auto* place = new ovnCPOIDetailPlace();
  if (m_bFetchNames) place->SetName(r.m_szName);
  place->SetDatabaseIndex(all ? parent->GetDatabaseIndex() : -1);
  place->SetDistance(r.m_nDistance);
  place->SetId(r.m_nId);
  place->SetCategory(&r.m_nCategory);
  place->SetSubcategory(&r.m_nSubcategory);
  kxPoiDetails_t details;
  kxIPlaceNameFactory* names = Names();
  if (names != nullptr) names->GetPoiDetails(search, r.m_nId, &details);
  auto add = [&](const char* name, const char* value) {
    auto* attribute = new ovnCPlaceAttribute(name, value);
    AddMediaItems(details, attribute);
    place->AddAttribute(attribute);
  };
  const size_t n = details.attributes.size();
  if (n > 2 || vsdk) {
    for (const auto& a : details.attributes)
      if (!a.second.empty()) add(a.first.c_str(), a.second.c_str());
  } else {
    if (n >= 1 && !details.attributes[0].second.empty())
      add(details.attributes[0].first.c_str(), details.attributes[0].second.c_str());
    if (n >= 2) {
      const std::string& value = details.attributes[1].second;
      const std::string& street = details.addressTexts[1];
      m_szJoin[0] = 0;
      if (value.size() + street.size() <= 253)
        std::snprintf(m_szJoin, sizeof m_szJoin, "%s %s", value.c_str(), street.c_str());
      if (m_szJoin[0] != 0) add(details.attributes[1].first.c_str(), m_szJoin);
    }
    if (!details.addressTexts[2].empty()) add("City", details.addressTexts[2].c_str());
    if (!details.addressTexts[3].empty()) add("State", details.addressTexts[3].c_str());
  }
  place->SetPosition(r.m_dLon, r.m_dLat);
  ovnAddOrDrop(list, place);
  return OVN_PLACE_DONE;
}

uint32_t ovnCPlaceDBFetcher::FetchGroups(ovnBCRequest* request, PlaceOutput* list, int32_t* count) {
  if (request == nullptr || request->GetKind() != OVN_REQUEST_GROUPS) return OVN_PLACE_BAD_REQUEST;
  const auto& o = OptionsOf<ovnCGroupsRequest, ovnGroupsRequestOptions_t>(request);
  const bool all = o.allDatabases != 0;
  if ((all ? EnsureImageGroupSearch() : EnsureDatabaseGroupSearch()) != OVN_PLACE_DONE)
    return OVN_PLACE_NO_SEARCH;
  kxCDbSearch* search = all ? m_pImageGroupSearch.get() : m_pDbGroupSearch.get();
  const int32_t n = search->GetGroupCount();
  for (int32_t i = 0; i < n; ++i) {
    if (search->IsHidden(i)) continue;
    char name[KX_TEXT_SIZE] = {};
    if (m_bFetchNames) search->GetGroupName(i, name);
    auto* place = new ovnCGroupPlace();
    place->SetName(name);
    place->SetMemberCount(search->SelectGroup(i) == 0 ? search->GetMemberCount() : 0);
    place->SetGroupIndex(i);
    ovnAddOrDrop(list, place);
  }
  if (count != nullptr) *count = std::max(n, 0);
  return OVN_PLACE_DONE;
}

uint32_t ovnCPlaceDBFetcher::FetchGroupMembers(ovnBCRequest* request, PlaceOutput* list,
                                               int32_t* count) {
  if (request == nullptr || request->GetKind() != OVN_REQUEST_GROUP_MEMBERS)
    return OVN_PLACE_BAD_REQUEST;
  const auto& o = OptionsOf<ovnCGroupRequest, ovnPOIRequestOptions_t>(request);
  const bool all = o.allDatabases != 0;
  if ((all ? EnsureImageGroupSearch() : EnsureDatabaseGroupSearch()) != OVN_PLACE_DONE)
    return OVN_PLACE_NO_SEARCH;
  kxCDbSearch* search = all ? m_pImageGroupSearch.get() : m_pDbGroupSearch.get();
  if (search->SelectGroup(o.groupIndex) != 0) return OVN_PLACE_NO_SEARCH;
  const int32_t direction = request->GetDirection();
  if (direction == 0) {
    const uint32_t options = 16u | (o.engineOption1 ? 1u : 0u) | (o.engineOption4 ? 4u : 0u) |
                             (o.engineOption2 ? 2u : 0u);
    int32_t matches = -1;
    bool began = false;
    if (o.searchMode == 1) {
      if (search->BeginNear(o.lon, o.lat, request->GetMaximum(), static_cast<float>(o.radius),
                            options, request->GetText()) != 0)
        return OVN_PLACE_DONE;
      matches = search->GetCount();
      began = true;
    } else if (o.searchMode == 0 && !all) {
      if (search->BeginByName(request->GetText(), options) != 0) return OVN_PLACE_DONE;
      matches = search->GetMemberCount();
      began = true;
    }
    if (began && o.countFirst) {
      matches = std::max(matches, 0);
      if (count != nullptr) *count = matches;
      if (Threshold(matches)) return OVN_PLACE_TOO_MANY;
    }
  }
  if (list == nullptr) return OVN_PLACE_DONE;
  int32_t cursor = FirstCursor(direction);
  for (int32_t n = 0; Below(n, request->GetMaximum()); ++n) {
    kxSearchResult_t r;
    int32_t databaseIndex = 0;
    if (search->Next(cursor, &r, &databaseIndex) != 0) break;
    cursor = NextCursor(direction);
    auto* place = new ovnCGroupMemberPlace();
    if (m_bFetchNames) place->SetName(r.m_szName);
    place->SetDatabaseIndex(all ? databaseIndex : -1);
    place->SetDistance(r.m_nDistance);
    place->SetId(r.m_nId);
    list->Add(place);
  }
  return OVN_PLACE_DONE;
}

uint32_t ovnCPlaceDBFetcher::FetchGroupDetail(ovnBCRequest* request, PlaceOutput* list, int32_t*) {
  if (request == nullptr || request->GetKind() != OVN_REQUEST_GROUP_DETAIL)
    return OVN_PLACE_BAD_REQUEST;
  const auto* parent = dynamic_cast<const ovnCGroupMemberPlace*>(request->GetParent());
  if (parent == nullptr || parent->GetId() == -1) return OVN_PLACE_BAD_REQUEST;
  const auto& o = OptionsOf<ovnCGroupDetailRequest, ovnPOIDetailRequestOptions_t>(request);
  const bool all = o.allDatabases != 0;
  if ((all ? EnsureImageGroupSearch() : EnsureDatabaseGroupSearch()) != OVN_PLACE_DONE)
    return OVN_PLACE_DONE;
  kxCDbSearch* search = all ? m_pImageGroupSearch.get() : m_pDbGroupSearch.get();
  const int32_t db = all ? parent->GetDatabaseIndex() : 0;
  kxSearchResult_t r;
  if (search->GetResultById(db, parent->GetId(), &r) != 0) return OVN_PLACE_ENGINE_FAILED;
  auto* place = new ovnCGroupDetailPlace();
  if (m_bFetchNames) place->SetName(r.m_szName);
  place->SetDatabaseIndex(all ? parent->GetDatabaseIndex() : -1);
  place->SetDistance(r.m_nDistance);
  place->SetId(r.m_nId);
  std::vector<std::pair<std::string, std::string>> attributes;
  if (search->GetAttributes(db, parent->GetId(), &attributes) == 0) {
    for (const auto& a : attributes)
      if (!a.second.empty())
        place->AddAttribute(new ovnCGroupAttribute(a.first.c_str(), a.second.c_str()));
  }
  place->SetPosition(r.m_dLon, r.m_dLat);
  ovnAddOrDrop(list, place);
  return OVN_PLACE_DONE;
}

uint32_t ovnCPlaceDBFetcher::FetchPOIsAlongRoute(ovnBCRequest* request, PlaceOutput* list,
                                                 int32_t* count) {
  auto* along = dynamic_cast<ovnCAlongRouteRequest*>(request);
  if (along == nullptr || along->GetKind() != OVN_REQUEST_POIS_ALONG_ROUTE) {
    ovnErrorLogPost(kSource, __LINE__, "Invalid POI along the route Request.");
    return OVN_PLACE_BAD_REQUEST;
  }
  if (m_pOwner == nullptr ||
      EnsureDatabasePOISearch(m_pOwner->GetImageDatabase()) != OVN_PLACE_DONE) {
    ovnErrorLogPost(kSource, __LINE__, "Failed to retrieve POI DB");
    return OVN_PLACE_NO_SEARCH;
  }
  along->m_Derived.clear();
  for (const ovnRouteFilter_t& f : along->m_Filters) {
    ovnRouteFilterEntry_t e;
    e.value = f.value;
    if (f.category != nullptr) e.category = *f.category;
    if (f.subcategory != nullptr) e.subcategory = *f.subcategory;
    if (f.hasText && f.text != nullptr) ovnfetch::CopyCut(e.name, sizeof e.name, f.text);
    along->m_Derived.push_back(e);
  }
  if (along->m_Derived.empty()) along->m_Derived.push_back(ovnRouteFilterEntry_t());
  kxAlongRouteParams_t params;
  params.route = along->m_pRoute;
  params.elementIndex = along->m_nElementIndex;
  params.lon = along->m_dLon;
  params.lat = along->m_dLat;
  if (params.elementIndex == 0 && params.route != nullptr) {
    // 0 asks for the route element nearest the reference position; a
    // lookup that fails leaves the search at the route's first element.
    const int32_t nearest =
        params.route->FindNearestElement(kxDblPoint_t{params.lon, params.lat}, nullptr);
    if (nearest > 0) params.elementIndex = nearest;
  }
  params.filterCount = static_cast<int32_t>(along->m_Derived.size());
  params.filters = along->m_Derived.data();
  params.maximum = along->m_nMaximum;
  params.stretch = along->m_fStretch;
  params.around = along->m_fAround;
  if (m_pDbPOISearch->BeginAlongRoute(params) != 0) {
    ovnErrorLogPost(kSource, __LINE__, "POI along the route begin search failed.");
    return OVN_PLACE_NO_SEARCH;
  }
  if (count != nullptr) *count = m_pDbPOISearch->GetCount();
  int32_t cursor = 3;
  for (int32_t n = 0; Below(n, request->GetMaximum()); ++n) {
    kxSearchResult_t r;
    if (m_pDbPOISearch->GetResult(cursor, &r) != 0) break;
    cursor = 1;
    auto* place = new ovnCPOIPlace();
    place->SetFlag(r.m_nFlag);
    place->SetName(r.m_szName);
    place->SetDistance(r.m_nDistance);
    place->SetDatabaseIndex(-1);
    place->SetId(r.m_nId);
    place->SetCategory(&r.m_nCategory);
    place->SetSubcategory(&r.m_nSubcategory);
    ovnAddOrDrop(list, place);
  }
  return OVN_PLACE_DONE;
}

uint32_t ovnCPlaceDBFetcher::FetchExits(ovnBCRequest* request, PlaceOutput* list, int32_t* count) {
  if (m_pOwner == nullptr) return OVN_PLACE_NOT_MADE;
  auto* exits = dynamic_cast<ovnCExitRequest*>(request);
  if (exits == nullptr || exits->GetKind() != OVN_REQUEST_EXITS) return OVN_PLACE_BAD_REQUEST;
  kxIPlaceNameFactory* names = Names();
  kxCDbMapSet* set = names != nullptr ? names->SetOfImage(m_pOwner->GetMapImage()) : nullptr;
  m_pExitFinder = std::make_unique<ovnCExitFinder>(Handle(), set);
  m_pExitFinder->SetRoute(exits->m_pRoute);
  if (m_pExitFinder->FindExits(exits->m_Start) != 0) return OVN_PLACE_NOT_MADE;
  if (count != nullptr) *count = m_pExitFinder->GetCount();
  int32_t cursor = 3;
  ovnExit_t exit;
  while (m_pExitFinder->GetExit(cursor, &exit) == 0) {
    cursor = 1;
    auto* place = new ovnCFreewayExit();
    std::memcpy(place->m_szName, exit.m_szName, sizeof place->m_szName);
    place->m_szName[sizeof place->m_szName - 1] = 0;
    place->m_dLon = exit.m_dLon;
    place->m_dLat = exit.m_dLat;
    place->m_nExitIndex = exit.m_nIndex;
    place->m_nDistance = static_cast<int32_t>(
        DistanceKm(exit.m_dLon, exit.m_dLat, exits->m_dLon, exits->m_dLat) * 1000.0f);
    ovnAddOrDrop(list, place);
  }
  return OVN_PLACE_DONE;
}

uint32_t ovnCPlaceDBFetcher::FetchExitCategories(ovnBCRequest* request, PlaceOutput* list,
                                                 int32_t* count) {
  if (!m_pExitFinder) return OVN_PLACE_NOT_MADE;
  auto* r = dynamic_cast<ovnCExitServiceRequest*>(request);
  if (r == nullptr || r->GetKind() != OVN_REQUEST_EXIT_CATEGORIES) return OVN_PLACE_BAD_REQUEST;
  if (count != nullptr) *count = m_pExitFinder->GetCategoryCount();
  if (m_pExitFinder->SelectExit(static_cast<uint16_t>(r->m_nExitIndex)) != 0)
    return OVN_PLACE_NOT_MADE;
  int32_t cursor = 3;
  ovnExitCategory_t category;
  while (m_pExitFinder->GetCategory(cursor, &category) == 0) {
    cursor = 1;
    auto* place = new ovnCCategoryPlace();
    place->SetCategory(category.m_nId);
    place->SetName(category.m_szName);
    if (m_pExitFinder->SelectCategory(category) != 0) {
      delete place;
      return OVN_PLACE_NOT_MADE;
    }
    place->SetPOICount(m_pExitFinder->GetPOICount());
    ovnAddOrDrop(list, place);
  }
  return OVN_PLACE_DONE;
}

uint32_t ovnCPlaceDBFetcher::FetchExitServices(ovnBCRequest* request, PlaceOutput* list,
                                               int32_t* count) {
  if (!m_pExitFinder) return OVN_PLACE_NOT_MADE;
  auto* r = dynamic_cast<ovnCExitServiceRequest*>(request);
  if (r == nullptr || r->GetKind() != OVN_REQUEST_EXIT_SERVICES) return OVN_PLACE_BAD_REQUEST;
  if (m_pExitFinder->SelectExit(static_cast<uint16_t>(r->m_nExitIndex)) != 0)
    return OVN_PLACE_NOT_MADE;
  ovnExitCategory_t category;
  bool found = false;
  for (int32_t cursor = 3; m_pExitFinder->GetCategory(cursor, &category) == 0; cursor = 1) {
    if (category.m_nId == r->m_nCategory) {
      found = true;
      break;
    }
  }
  if (!found || m_pExitFinder->SelectCategory(category) != 0) return OVN_PLACE_NOT_MADE;
  if (count != nullptr) *count = m_pExitFinder->GetPOICount();
  int32_t cursor = 3;
  ovnExitPOI_t poi;
  while (m_pExitFinder->GetPOI(cursor, &poi) == 0) {
    cursor = 1;
    auto* place = new ovnCPOIPlace();
    const int16_t c = static_cast<int16_t>(poi.m_nCode1), s = static_cast<int16_t>(poi.m_nCode2);
    place->SetCategory(&c);
    place->SetSubcategory(&s);
    place->SetName(poi.m_szName);
    place->SetId(poi.m_nId);
    place->SetSearchNumber(poi.m_nSearchNumber);
    ovnAddOrDrop(list, place);
  }
  return OVN_PLACE_DONE;
}

uint32_t ovnCPlaceDBFetcher::FetchPOIAttrData(ovnBCRequest* request, PlaceOutput*, int32_t* count) {
  if (!m_pAttrCreator) {
    if (m_pOwner == nullptr) return OVN_PLACE_NOT_MADE;
    m_pAttrCreator = std::make_unique<ovnCPOIAttrDataCreator>(m_pOwner);
  }
  return m_pAttrCreator->Create(request, m_pImagePOISearch.get(), m_pDbPOISearch.get(), count);
}
