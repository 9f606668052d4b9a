// Destination selection settings and the cache manager; see
// geocoding/destinationselection.h.
#include "geocoding/destinationselection.h"

uint32_t ovnCPlaceCacheManager::Fetch(ovnBCRequest*, PlaceOutput*) { return OVN_PLACE_DONE; }

uint32_t ovnCPlaceCacheManager::FetchFromDatabase(ovnBCRequest* request, PlaceOutput* list) {
  if (m_pOwner != nullptr) m_pOwner->DispatchDatabase(request, list);
  return OVN_PLACE_DONE;
}

uint32_t ovnCPlaceCacheManager::FetchFromNames(ovnBCRequest* request, PlaceOutput* list) {
  return m_pOwner != nullptr ? m_pOwner->DispatchNames(request, list) : OVN_PLACE_NO_SEARCH;
}

ovnCDestinationSelection::ovnCDestinationSelection(const ovnDestinationSettings_t& settings) {
  ApplySettings(settings);
}

void ovnCDestinationSelection::ApplySettings(const ovnDestinationSettings_t& s) {
  m_nMatchThreshold = s.matchThreshold;
  m_bSearchImage = s.searchImage;
  m_bUseCacheManager = s.useCacheManager;
  m_bAbbreviatePrefixes = s.abbreviatePrefixes;
  m_nValue1 = s.value1;
  m_nValue2 = s.value2;
  m_nTextAttributeLimit = s.textAttributeLimit;
}

void ovnCDestinationSelection::GetDatabases(kxCDbHandle** handle, kxCDbMapImage** image,
                                            kxCDbDatabase** database) const {
  if (handle != nullptr) *handle = m_pHandle;
  if (image != nullptr) *image = m_pImage;
  if (database != nullptr) *database = m_pImageDatabase;
}

void ovnCDestinationSelection::InitialiseCacheManager() {
  if (m_bUseCacheManager) m_CacheManager.SetOwner(this);
}
