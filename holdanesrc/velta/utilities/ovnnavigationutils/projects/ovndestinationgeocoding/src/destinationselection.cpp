// Destination selection, its settings and the cache manager; see
// geocoding/destinationselection.h.
#include "geocoding/destinationselection.h"

uint32_t ovnCPlaceCacheManager::Fetch(ovnBCRequest*, PlaceOutput*) { return OVN_PLACE_DONE; }

// Goes through the owner to the database fetcher. The result of that call is not passed on:
// OVN_PLACE_DONE comes back in every case, even without an owner. FetchFromNames, in contrast,
// hands its result through.
uint32_t ovnCPlaceCacheManager::FetchFromDatabase(ovnBCRequest* request, PlaceOutput* list) {
  if (m_pOwner != nullptr) m_pOwner->DispatchDatabase(request, list);
  return OVN_PLACE_DONE;
}

// Without an owner there is nobody to ask, which gives OVN_PLACE_NO_SEARCH. The owner is set by
// Init or InitialiseCacheManager when the cache manager is in use.
uint32_t ovnCPlaceCacheManager::FetchFromNames(ovnBCRequest* request, PlaceOutput* list) {
  return m_pOwner != nullptr ? m_pOwner->DispatchNames(request, list) : OVN_PLACE_NO_SEARCH;
}

// Creates the three helpers. The other constructors delegate to this one first, because Init and
// SetDatabases use the fetchers without a null check.
ovnCDestinationSelection::ovnCDestinationSelection()
    : m_pNLTFetcher(std::make_unique<ovnCNLTFetcher>()),
      m_pDBFetcher(std::make_unique<ovnCPlaceDBFetcher>()),
      m_pResolver(std::make_unique<ovnCPlaceNameResolver>()) {}

// Takes over the settings alone. Databases and owners are still unset, so Init has to follow
// before anything is fetched.
ovnCDestinationSelection::ovnCDestinationSelection(const ovnDestinationSettings_t& settings)
    : ovnCDestinationSelection() {
  ApplySettings(settings);
}

ovnCDestinationSelection::ovnCDestinationSelection(kxCDbHandle* handle, kxCDbMapImage* image,
                                                   kxCDbDatabase* database,
                                                   const ovnDestinationSettings_t& settings)
    : ovnCDestinationSelection() {
  Init(handle, image, database, settings);
}

ovnCDestinationSelection::ovnCDestinationSelection(kxCDbHandle* handle, kxCDbMapImage* image,
                                                   kxCDbDatabase* database, bool useCacheManager,
                                                   bool searchImage, int32_t threshold)
    : ovnCDestinationSelection() {
  Init(handle, image, database, useCacheManager, searchImage, threshold);
}

ovnCDestinationSelection::~ovnCDestinationSelection() {
  // The resolver, the database fetcher, the name fetcher, then the cache.
  m_pResolver.reset();
  m_pDBFetcher.reset();
  m_pNLTFetcher.reset();
}

// Sets the databases, then makes this object the owner of both fetchers. They keep a pointer back
// to it, so it must outlive them and stay at its address. The cache manager gets its owner just
// when it is to be used.
void ovnCDestinationSelection::Init(kxCDbHandle* handle, kxCDbMapImage* image,
                                    kxCDbDatabase* database, bool useCacheManager, bool searchImage,
                                    int32_t threshold) {
  SetDatabases(handle, image, database);
  m_pDBFetcher->SetOwner(this);
  m_pNLTFetcher->SetOwner(this);
  if (useCacheManager) m_CacheManager.SetOwner(this);
  m_bUseCacheManager = useCacheManager;
  m_bSearchImage = searchImage;
  m_nMatchThreshold = threshold;
}

void ovnCDestinationSelection::Init(kxCDbHandle* handle, kxCDbMapImage* image,
                                    kxCDbDatabase* database,
                                    const ovnDestinationSettings_t& settings) {
  // The current image flag and threshold are passed merely to fill the arguments, as ApplySettings
  // replaces them right after. useCacheManager matters already here, since it decides whether the
  // cache manager gets its owner.
  Init(handle, image, database, settings.useCacheManager, m_bSearchImage, m_nMatchThreshold);
  ApplySettings(settings);
}

// Rebuilds the searches if at least one of the three pointers changed. Repeating a call with the
// same three costs nothing, but it also does not refresh searches after a change behind those
// pointers.
void ovnCDestinationSelection::SetDatabases(kxCDbHandle* handle, kxCDbMapImage* image,
                                            kxCDbDatabase* database) {
  if (handle == m_pHandle && image == m_pImage && database == m_pImageDatabase) return;
  m_pHandle = handle;
  m_pImage = image;
  m_pImageDatabase = database;
  m_pDBFetcher->RebuildSearches();
}

// Copies values and nothing more. If this turns the cache manager on after Init ran without it,
// call InitialiseCacheManager as well, or the cache manager has no owner to forward to.
void ovnCDestinationSelection::ApplySettings(const ovnDestinationSettings_t& s) {
  m_nMatchThreshold = s.matchThreshold;
  m_bSearchImage = s.searchImage;
  m_bUseCacheManager = s.useCacheManager;
  m_bAbbreviatePrefixes = s.abbreviatePrefixes;
  m_nValue1 = s.value1;
  m_nValue2 = s.value2;
  m_nTextAttributeLimit = s.textAttributeLimit;
}

// Each out pointer may be null if the caller does not need that value.
void ovnCDestinationSelection::GetDatabases(kxCDbHandle** handle, kxCDbMapImage** image,
                                            kxCDbDatabase** database) const {
  if (handle != nullptr) *handle = m_pHandle;
  if (image != nullptr) *image = m_pImage;
  if (database != nullptr) *database = m_pImageDatabase;
}

void ovnCDestinationSelection::InitialiseCacheManager() {
  if (m_bUseCacheManager) m_CacheManager.SetOwner(this);
}

// The way back from the cache manager. It calls the fetcher directly and not Fetch, which would
// lead into the cache manager again; no count is reported on this path.
uint32_t ovnCDestinationSelection::DispatchDatabase(ovnBCRequest* request, PlaceOutput* list) {
  return m_pDBFetcher->Fetch(request, list, nullptr);
}

uint32_t ovnCDestinationSelection::DispatchNames(ovnBCRequest* request, PlaceOutput* list) {
  return m_pNLTFetcher->FetchNames(request, list);
}

// With the cache manager on, count is not passed along and keeps the caller's value; set it before
// the call if it is read afterwards.
uint32_t ovnCDestinationSelection::Fetch(ovnBCRequest* request, PlaceOutput* list, int32_t* count) {
  if (m_bUseCacheManager) return m_CacheManager.Fetch(request, list);
  return m_pDBFetcher->Fetch(request, list, count);
}

uint32_t ovnCDestinationSelection::FetchNames(ovnBCRequest* request, PlaceOutput* list) {
  if (m_bUseCacheManager) return m_CacheManager.Fetch(request, list);
  return m_pNLTFetcher->FetchNames(request, list);
}

// Forwards a call with its arguments and result unchanged. These calls go straight to a fetcher
// even when the cache manager is on; Fetch and FetchNames are the ones that look at that flag.
#define OVN_FORWARD(name, target)                                                        \
  uint32_t ovnCDestinationSelection::name(ovnBCRequest* r, PlaceOutput* l, int32_t* c) { \
    return target->name(r, l, c);                                                        \
  }
// The methods that end in Names or NamesOfRoad go to the name fetcher, the others in this list to
// the database fetcher.
OVN_FORWARD(FetchRoads, m_pDBFetcher)
OVN_FORWARD(FetchRoadsByIndex, m_pDBFetcher)
OVN_FORWARD(FetchDistinctRoads, m_pDBFetcher)
OVN_FORWARD(FetchCities, m_pDBFetcher)
OVN_FORWARD(FetchCitiesOfRoad, m_pDBFetcher)
OVN_FORWARD(FetchCrossRoads, m_pDBFetcher)
OVN_FORWARD(FetchPostalRange, m_pDBFetcher)
OVN_FORWARD(FetchPostalRangeByIndex, m_pDBFetcher)
OVN_FORWARD(FetchAddress, m_pDBFetcher)
OVN_FORWARD(FetchAddressCandidates, m_pDBFetcher)
OVN_FORWARD(FetchPOICategories, m_pDBFetcher)
OVN_FORWARD(FetchPOICategory, m_pDBFetcher)
OVN_FORWARD(FetchPOIDetail, m_pDBFetcher)
OVN_FORWARD(FetchGroups, m_pDBFetcher)
OVN_FORWARD(FetchGroupMembers, m_pDBFetcher)
OVN_FORWARD(FetchGroupDetail, m_pDBFetcher)
OVN_FORWARD(FetchPostcodeAddress, m_pDBFetcher)
OVN_FORWARD(FetchPostcodePlaces, m_pDBFetcher)
OVN_FORWARD(FetchPOIAttrData, m_pDBFetcher)
OVN_FORWARD(FetchRoadNames, m_pNLTFetcher)
OVN_FORWARD(FetchCityNames, m_pNLTFetcher)
OVN_FORWARD(FetchCityNamesOfRoad, m_pNLTFetcher)
OVN_FORWARD(FetchCrossRoadNames, m_pNLTFetcher)
#undef OVN_FORWARD

uint32_t ovnCDestinationSelection::FetchPOIs(ovnBCRequest* r, PlaceOutput* l, int32_t* c,
                                             ovnPOIProgress_t callback, void* context) {
  return m_pDBFetcher->FetchPOIs(r, l, c, callback, context);
}

void ovnCDestinationSelection::FormatPosition(const double position[2], char* lonText,
                                              char* latText) {
  m_pDBFetcher->FormatPosition(position, lonText, latText);
}
