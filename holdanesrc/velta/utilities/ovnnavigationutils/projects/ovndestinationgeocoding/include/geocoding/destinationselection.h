// Settings and databases of one place search context (the destination
// selection): the calling thread's map-database handle, the chosen map
// image with its place database, the match threshold and the flags that
// steer the searches, and the cache manager that takes the requests when
// told to. The fetchers read these as their owner's.
#pragma once

#include <cstdint>

#include <memory>

#include "geocoding/nltfetcher.h"
#include "geocoding/placedbfetcher.h"
#include "geocoding/placenameresolver.h"
#include "geocoding/placeoutput.h"
#include "geocoding/placerequests.h"
#include "kx/engineinstance.h"

class kxCDbDatabase;
class ovnCDestinationSelection;

struct ovnDestinationSettings_t {
  int32_t matchThreshold = -1;
  bool searchImage = true;
  bool useCacheManager = false;
  bool abbreviatePrefixes = true;
  int32_t value1 = 0;
  int32_t value2 = 0;
  int32_t textAttributeLimit = 0;
};

// Keeps no places: every fetch answers an empty list.
class ovnCPlaceCacheManager {
 public:
  ovnCPlaceCacheManager() = default;
  virtual ~ovnCPlaceCacheManager() = default;
  void SetOwner(ovnCDestinationSelection* owner) { m_pOwner = owner; }
  ovnCDestinationSelection* GetOwner() const { return m_pOwner; }

  uint32_t Fetch(ovnBCRequest* request, PlaceOutput* list);
  // The owner's database fetch; the answer is always 0.
  uint32_t FetchFromDatabase(ovnBCRequest* request, PlaceOutput* list);
  uint32_t FetchFromNames(ovnBCRequest* request, PlaceOutput* list);
  int32_t IsReady() const { return 1; }
  int32_t IsLoaded() const { return 1; }
  int32_t CanFetchRoads() const { return 1; }
  int32_t CanFetchCities() const { return 1; }
  int32_t CanFetchPOIs() const { return 1; }
  int32_t CanFetchAddresses() const { return 1; }
  int32_t GetCachedCount() const { return 0; }

 private:
  ovnCDestinationSelection* m_pOwner = nullptr;
};

// The one object through which the user interface asks a map image's place
// databases for places. Requests are handed to the database fetcher (or,
// when told to, the cache manager); next-letter queries to the place-name
// fetcher. One object belongs to one thread.
class ovnCDestinationSelection {
 public:
  ovnCDestinationSelection();
  explicit ovnCDestinationSelection(const ovnDestinationSettings_t& settings);
  ovnCDestinationSelection(kxCDbHandle* handle, kxCDbMapImage* image, kxCDbDatabase* database,
                           const ovnDestinationSettings_t& settings);
  ovnCDestinationSelection(kxCDbHandle* handle, kxCDbMapImage* image, kxCDbDatabase* database,
                           bool useCacheManager, bool searchImage, int32_t threshold);
  virtual ~ovnCDestinationSelection();
  ovnCDestinationSelection(const ovnCDestinationSelection&) = delete;
  ovnCDestinationSelection& operator=(const ovnCDestinationSelection&) = delete;

  void Init(kxCDbHandle* handle, kxCDbMapImage* image, kxCDbDatabase* database,
            bool useCacheManager, bool searchImage, int32_t threshold);
  void Init(kxCDbHandle* handle, kxCDbMapImage* image, kxCDbDatabase* database,
            const ovnDestinationSettings_t& settings);
  // Rebuilds the fetcher's search objects when any of the three changes.
  void SetDatabases(kxCDbHandle* handle, kxCDbMapImage* image, kxCDbDatabase* database);

  uint32_t Fetch(ovnBCRequest* request, PlaceOutput* list, int32_t* count = nullptr);
  uint32_t FetchNames(ovnBCRequest* request, PlaceOutput* list);

  void ApplySettings(const ovnDestinationSettings_t& settings);
  void GetDatabases(kxCDbHandle** handle, kxCDbMapImage** image, kxCDbDatabase** database) const;
  void SetDBHandle(kxCDbHandle* handle) { m_pHandle = handle; }
  kxCDbHandle* GetDBHandle() const { return m_pHandle; }
  void SetMapImage(kxCDbMapImage* image, kxCDbDatabase* database) {
    m_pImage = image;
    m_pImageDatabase = database;
  }
  // Used by the fetcher when a search is made over another database.
  void SetImageDatabase(kxCDbDatabase* database) { m_pImageDatabase = database; }
  void SetImageOnly(kxCDbMapImage* image) { m_pImage = image; }
  // Routes requests to the cache manager (its owner is set by Initialise).
  void SetUseCacheManager(bool use) { m_bUseCacheManager = use; }
  void SetSearchImage(bool search) { m_bSearchImage = search; }
  void SetMatchThreshold(int32_t threshold) { m_nMatchThreshold = threshold; }
  // Binds the cache manager to this selection when the settings ask for it.
  void InitialiseCacheManager();

  kxCDbMapImage* GetMapImage() const { return m_pImage; }
  kxCDbDatabase* GetImageDatabase() const { return m_pImageDatabase; }
  int32_t GetMatchThreshold() const { return m_nMatchThreshold; }
  bool GetSearchImage() const { return m_bSearchImage; }
  bool GetUseCacheManager() const { return m_bUseCacheManager; }
  bool GetAbbreviatePrefixes() const { return m_bAbbreviatePrefixes; }
  int32_t GetTextAttributeLimit() const { return m_nTextAttributeLimit; }
  int32_t GetSettingsValue1() const { return m_nValue1; }
  int32_t GetSettingsValue2() const { return m_nValue2; }
  ovnCPlaceCacheManager& GetCacheManager() { return m_CacheManager; }
  ovnCPlaceDBFetcher& GetDBFetcher() { return *m_pDBFetcher; }
  ovnCNLTFetcher& GetNLTFetcher() { return *m_pNLTFetcher; }
  ovnCPlaceNameResolver& GetResolver() { return *m_pResolver; }

  // The fetchers' dispatch.
  virtual uint32_t DispatchDatabase(ovnBCRequest* request, PlaceOutput* list);
  virtual uint32_t DispatchNames(ovnBCRequest* request, PlaceOutput* list);

  // Direct entry points.
  uint32_t FetchRoads(ovnBCRequest* r, PlaceOutput* l, int32_t* c = nullptr);
  uint32_t FetchRoadsByIndex(ovnBCRequest* r, PlaceOutput* l, int32_t* c = nullptr);
  uint32_t FetchDistinctRoads(ovnBCRequest* r, PlaceOutput* l, int32_t* c = nullptr);
  uint32_t FetchCities(ovnBCRequest* r, PlaceOutput* l, int32_t* c = nullptr);
  uint32_t FetchCitiesOfRoad(ovnBCRequest* r, PlaceOutput* l, int32_t* c = nullptr);
  uint32_t FetchCrossRoads(ovnBCRequest* r, PlaceOutput* l, int32_t* c = nullptr);
  uint32_t FetchPostalRange(ovnBCRequest* r, PlaceOutput* l, int32_t* c = nullptr);
  uint32_t FetchPostalRangeByIndex(ovnBCRequest* r, PlaceOutput* l, int32_t* c = nullptr);
  uint32_t FetchAddress(ovnBCRequest* r, PlaceOutput* l, int32_t* c = nullptr);
  uint32_t FetchAddressCandidates(ovnBCRequest* r, PlaceOutput* l, int32_t* c = nullptr);
  uint32_t FetchPOICategories(ovnBCRequest* r, PlaceOutput* l, int32_t* c = nullptr);
  uint32_t FetchPOICategory(ovnBCRequest* r, PlaceOutput* l, int32_t* c = nullptr);
  uint32_t FetchPOIs(ovnBCRequest* r, PlaceOutput* l, int32_t* c = nullptr,
                     ovnPOIProgress_t callback = nullptr, void* context = nullptr);
  uint32_t FetchPOIDetail(ovnBCRequest* r, PlaceOutput* l, int32_t* c = nullptr);
  uint32_t FetchGroups(ovnBCRequest* r, PlaceOutput* l, int32_t* c = nullptr);
  uint32_t FetchGroupMembers(ovnBCRequest* r, PlaceOutput* l, int32_t* c = nullptr);
  uint32_t FetchGroupDetail(ovnBCRequest* r, PlaceOutput* l, int32_t* c = nullptr);
  uint32_t FetchPostcodeAddress(ovnBCRequest* r, PlaceOutput* l, int32_t* c = nullptr);
  uint32_t FetchPostcodePlaces(ovnBCRequest* r, PlaceOutput* l, int32_t* c = nullptr);
  uint32_t FetchPOIAttrData(ovnBCRequest* r, PlaceOutput* l, int32_t* c = nullptr);
  void FormatPosition(const double position[2], char* lonText, char* latText);
  uint32_t SetIndexMatchOption(bool on) { return m_pDBFetcher->SetIndexMatchOption(on, nullptr); }
  uint32_t FetchRoadNames(ovnBCRequest* r, PlaceOutput* l, int32_t* c = nullptr);
  uint32_t FetchCityNames(ovnBCRequest* r, PlaceOutput* l, int32_t* c = nullptr);
  uint32_t FetchCityNamesOfRoad(ovnBCRequest* r, PlaceOutput* l, int32_t* c = nullptr);
  uint32_t FetchCrossRoadNames(ovnBCRequest* r, PlaceOutput* l, int32_t* c = nullptr);
  uint32_t FetchCrossStreetNames(ovnBCRequest* r, PlaceOutput* l, int32_t* c = nullptr) {
    return FetchCrossRoadNames(r, l, c);
  }
  uint32_t Reserved1() { return 0; }
  uint32_t Reserved2() { return 0; }

 private:
  ovnCPlaceCacheManager m_CacheManager;
  std::unique_ptr<ovnCNLTFetcher> m_pNLTFetcher;
  std::unique_ptr<ovnCPlaceDBFetcher> m_pDBFetcher;
  kxCDbHandle* m_pHandle = nullptr;
  kxCDbDatabase* m_pImageDatabase = nullptr;
  kxCDbMapImage* m_pImage = nullptr;
  int32_t m_nMatchThreshold = -1;
  bool m_bSearchImage = true;
  bool m_bUseCacheManager = false;
  bool m_bAbbreviatePrefixes = true;
  int32_t m_nValue1 = 0;
  int32_t m_nValue2 = 0;
  int32_t m_nTextAttributeLimit = 0;
  std::unique_ptr<ovnCPlaceNameResolver> m_pResolver;
};
