// The place database fetcher: runs every kind of place request against the
// map engine's search objects (word search, name index and browser, POI and
// group searches, the cross-road list and the freeway exit finder) and turns
// each engine result into a place record appended to the caller's list. The
// search objects are made on first use over the owner's handle, map image
// and image database, keep the engine's reading position between requests
// (direction 0 begins, 1 and 2 page on) and are rebuilt when the owner's
// databases change. Runs in the caller's thread.
#pragma once

#include <cstdint>
#include <memory>
#include <vector>

#include "geocoding/crossroads.h"
#include "geocoding/exitfinder.h"
#include "geocoding/placeoutput.h"
#include "geocoding/placerequests.h"
#include "kxdb/placenames.h"

class ovnCDestinationSelection;
class ovnCPOIAttrDataCreator;
class kxCDbPathMgr;

// The caller's progress routine of a POI search: the engine's value, the
// progress, the results so far and the caller's context; 0 stops the search.
typedef int32_t (*ovnPOIProgress_t)(int32_t value, float progress, PlaceOutput* list,
                                    void* context);

// A freeway exit ahead.
class ovnCFreewayExit : public ovnBCPlace {
 public:
  ovnCFreewayExit() : ovnBCPlace(0) {}
  char m_szName[48] = {};
  double m_dLon = 0, m_dLat = 0;
  int32_t m_nExitIndex = 0;
  int32_t m_nDistance = 0;  // the engine's distance times 1000
};

// Category filter of a POIs-along-the-route request.
struct ovnRouteFilter_t {
  const int16_t* category = nullptr;
  const int16_t* subcategory = nullptr;
  const char* text = nullptr;
  int32_t hasText = 0;
  int32_t value = 0;
};

// The engine's filter entry (56 bytes).
struct ovnRouteFilterEntry_t {
  int32_t value = 0;
  int16_t category = -1;
  int16_t subcategory = -1;
  char name[46] = {};
};
static_assert(sizeof(ovnRouteFilterEntry_t) == 56);

class ovnCAlongRouteRequest : public ovnBCRequest {
 public:
  ovnCAlongRouteRequest() : ovnBCRequest(4, 0, OVN_REQUEST_POIS_ALONG_ROUTE, -1, "", nullptr) {}
  kxCDbPathMgr* m_pRoute = nullptr;
  int32_t m_nElementIndex = 0;  // 0: looked up from the position
  double m_dLon = 0, m_dLat = 0;
  int32_t m_nMaximum = -1;
  float m_fStretch = 0, m_fAround = 0;
  std::vector<ovnRouteFilter_t> m_Filters;
  std::vector<ovnRouteFilterEntry_t> m_Derived;  // rebuilt on each run
};

class ovnCExitRequest : public ovnBCRequest {
 public:
  ovnCExitRequest() : ovnBCRequest(4, 0, OVN_REQUEST_EXITS, -1, "", nullptr) {}
  const kxCDbPathMgr* m_pRoute = nullptr;
  kxSegID_t m_Start;
  double m_dLon = 0, m_dLat = 0;
};

// Kinds 21 and 22: the exit index and (22) the category identifier.
class ovnCExitServiceRequest : public ovnBCRequest {
 public:
  explicit ovnCExitServiceRequest(int32_t kind = OVN_REQUEST_EXIT_CATEGORIES)
      : ovnBCRequest(4, 0, kind, -1, "", nullptr) {}
  int16_t m_nExitIndex = 0;
  int16_t m_nCategory = 0;
};

// Full postcode lookups: the country code (12 UK, 19 NL, 28 NI) and the
// device folder of its postcode files; the text is the typed postcode.
class ovnCPostcodeRequest : public ovnBCRequest {
 public:
  ovnCPostcodeRequest() : ovnBCRequest(4, 0, OVN_REQUEST_ADDRESS, -1, "", nullptr) {}
  int32_t m_nCountry = 0;
  char m_szFolder[128] = {};
};

class ovnCPlaceDBFetcher {
 public:
  ovnCPlaceDBFetcher();
  virtual ~ovnCPlaceDBFetcher();
  ovnCPlaceDBFetcher(const ovnCPlaceDBFetcher&) = delete;
  ovnCPlaceDBFetcher& operator=(const ovnCPlaceDBFetcher&) = delete;

  void SetOwner(ovnCDestinationSelection* owner) { m_pOwner = owner; }
  ovnCDestinationSelection* GetOwner() const { return m_pOwner; }
  void ResetSearches();
  void RebuildSearches();

  // 0 when the object exists afterwards, else 0x800F0008.
  uint32_t EnsureWordSearch(kxCDbDatabase* database = nullptr);
  uint32_t EnsureImageIndex(kxCDbMapImage* image = nullptr);
  uint32_t EnsureDatabasePOISearch(kxCDbDatabase* database = nullptr);
  uint32_t EnsureImagePOISearch();
  uint32_t EnsureDatabaseGroupSearch(kxCDbDatabase* database = nullptr);
  uint32_t EnsureImageGroupSearch();
  uint32_t EnsureCrossRoadList(kxCDbDatabase* database);
  kxCDbNameBrowser* GetNameBrowser(kxCDbDatabase* database);

  uint32_t Fetch(ovnBCRequest* request, PlaceOutput* list, int32_t* count);
  uint32_t FetchRoads(ovnBCRequest* request, PlaceOutput* list, int32_t* count);
  uint32_t FetchRoadsByIndex(ovnBCRequest* request, PlaceOutput* list, int32_t* count);
  uint32_t FetchDistinctRoads(ovnBCRequest* request, PlaceOutput* list, int32_t* count);
  uint32_t FetchCrossRoads(ovnBCRequest* request, PlaceOutput* list, int32_t* count);
  uint32_t FetchPostalRange(ovnBCRequest* request, PlaceOutput* list, int32_t* count);
  uint32_t FetchPostalRangeByIndex(ovnBCRequest* request, PlaceOutput* list, int32_t* count);
  uint32_t FetchAddress(ovnBCRequest* request, PlaceOutput* list, int32_t* count);
  uint32_t FetchAddressCandidates(ovnBCRequest* request, PlaceOutput* list, int32_t* count);
  uint32_t FetchCities(ovnBCRequest* request, PlaceOutput* list, int32_t* count);
  uint32_t FetchCitiesOfRoad(ovnBCRequest* request, PlaceOutput* list, int32_t* count);
  uint32_t FetchPOICategories(ovnBCRequest* request, PlaceOutput* list, int32_t* count);
  uint32_t FetchPOICategory(ovnBCRequest* request, PlaceOutput* list, int32_t* count);
  uint32_t FetchPOIs(ovnBCRequest* request, PlaceOutput* list, int32_t* count,
                     ovnPOIProgress_t callback = nullptr, void* context = nullptr);
  uint32_t FetchPOIDetail(ovnBCRequest* request, PlaceOutput* list, int32_t* count);
  uint32_t FetchGroups(ovnBCRequest* request, PlaceOutput* list, int32_t* count);
  uint32_t FetchGroupMembers(ovnBCRequest* request, PlaceOutput* list, int32_t* count);
  uint32_t FetchGroupDetail(ovnBCRequest* request, PlaceOutput* list, int32_t* count);
  uint32_t FetchPOIsAlongRoute(ovnBCRequest* request, PlaceOutput* list, int32_t* count);
  uint32_t FetchExits(ovnBCRequest* request, PlaceOutput* list, int32_t* count);
  uint32_t FetchExitCategories(ovnBCRequest* request, PlaceOutput* list, int32_t* count);
  uint32_t FetchExitServices(ovnBCRequest* request, PlaceOutput* list, int32_t* count);
  uint32_t FetchPOIAttrData(ovnBCRequest* request, PlaceOutput* list, int32_t* count);
  uint32_t FetchPostcodeAddress(ovnBCRequest* request, PlaceOutput* list, int32_t* count);
  uint32_t FetchPostcodePlaces(ovnBCRequest* request, PlaceOutput* list, int32_t* count);

  // Road name of kinds 4 and 9 (prefix, base, type, suffix) or 5 (base).
  void ComposeName(int32_t kind, const char parts[KX_NAME_PARTS][KX_TEXT_SIZE], char* out,
                   size_t size) const;
  uint32_t SetIndexMatchOption(bool on, kxCDbNameIndex* index);
  uint32_t MapImageArea(int32_t* area);
  uint32_t TranslateArea(int32_t* area);
  bool IsVsdkMap();
  // "%d°%d.%d'" of each coordinate (longitude first).
  void FormatPosition(const double position[2], char* lonText, char* latText);
  void AddMediaItems(const kxPoiDetails_t& details, ovnCAttributeRecord* attribute);

  // Used by the progress routine of a POI search.
  struct POIContext {
    PlaceOutput* list = nullptr;
    ovnBCRequest* request = nullptr;
    ovnPOIProgress_t callback = nullptr;
  };
  const POIContext& GetPOIContext() const { return m_POIContext; }
  kxCDbGroupSearch* GetDatabasePOISearch() const { return m_pDbPOISearch.get(); }
  kxCDbMultiGroupSearch* GetImagePOISearch() const { return m_pImagePOISearch.get(); }
  // Reads up to the request's maximum of results into the list; the
  // category pair from the request's parent.
  int32_t ReadPOIResults(ovnBCRequest* request, PlaceOutput* list, int32_t cursor, bool all);

  int32_t GetCityStage() const { return m_nCityStage; }
  void SetFetchNames(bool on) { m_bFetchNames = on; }
  kxCDbWordSearch* GetWordSearch() const { return m_pWordSearch.get(); }
  ovnCCrossRoadList* GetCrossRoadList() const { return m_pCrossList.get(); }

 private:
  friend class ovnCCitySearch;
  kxIPlaceNameFactory* Names() const;
  kxCDbHandle* Handle() const;
  bool Threshold(int32_t count) const;
  void ReadRoadNames(int32_t id, ovnCRoadPlace* place);

  ovnCDestinationSelection* m_pOwner = nullptr;
  std::unique_ptr<kxCDbNameIndex> m_pImageIndex;
  std::unique_ptr<kxCDbWordSearch> m_pWordSearch;
  kxCDbWordSearch* m_pAreaSearch = nullptr;
  std::unique_ptr<ovnCCrossRoadList> m_pCrossList;
  std::unique_ptr<kxCDbGroupSearch> m_pDbPOISearch;
  std::unique_ptr<kxCDbMultiGroupSearch> m_pImagePOISearch;
  std::unique_ptr<kxCDbSearch> m_pDbGroupSearch;
  std::unique_ptr<kxCDbSearch> m_pImageGroupSearch;
  std::unique_ptr<ovnCPOIAttrDataCreator> m_pAttrCreator;
  int32_t m_nCityStage = 0;
  bool m_bFetchNames = true;
  char m_szJoin[256] = {};
  std::unique_ptr<ovnCExitFinder> m_pExitFinder;
  POIContext m_POIContext;
};

// The fetcher's progress routine handed to the engine by a POI search over
// the image database; 1 goes on, 0 stops the search.
int32_t OnPOISearchProgress(int32_t value, double progress, void* context);
