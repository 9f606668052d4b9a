// Settings and databases of one place search context (the destination
// selection): the calling thread's map-database handle, the chosen map
// image with its place database, the match threshold and the flags that
// steer the searches, and the cache manager that takes the requests when
// told to. The fetchers read these as their owner's.
#pragma once

#include <cstdint>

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

class ovnCDestinationSelection {
 public:
  ovnCDestinationSelection() = default;
  explicit ovnCDestinationSelection(const ovnDestinationSettings_t& settings);
  virtual ~ovnCDestinationSelection() = default;
  ovnCDestinationSelection(const ovnCDestinationSelection&) = delete;
  ovnCDestinationSelection& operator=(const ovnCDestinationSelection&) = delete;

  void ApplySettings(const ovnDestinationSettings_t& settings);
  void GetDatabases(kxCDbHandle** handle, kxCDbMapImage** image, kxCDbDatabase** database) const;
  void SetDBHandle(kxCDbHandle* handle) { m_pHandle = handle; }
  kxCDbHandle* GetDBHandle() const { return m_pHandle; }
  void SetMapImage(kxCDbMapImage* image, kxCDbDatabase* database) {
    m_pImage = image;
    m_pImageDatabase = database;
  }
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

  // The fetchers' dispatch; answers "no search object" until they are bound.
  virtual uint32_t DispatchDatabase(ovnBCRequest*, PlaceOutput*) { return OVN_PLACE_NO_SEARCH; }
  virtual uint32_t DispatchNames(ovnBCRequest*, PlaceOutput*) { return OVN_PLACE_NO_SEARCH; }

 private:
  ovnCPlaceCacheManager m_CacheManager;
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
};
