#include "geocoding/placedbfetcher.h"
uint32_t ovnCPlaceDBFetcher::FetchPostcodeAddress(ovnBCRequest*, PlaceOutput*, int32_t*) {
  return OVN_PLACE_NOT_MADE;
}
uint32_t ovnCPlaceDBFetcher::FetchPostcodePlaces(ovnBCRequest*, PlaceOutput*, int32_t*) {
  return OVN_PLACE_NOT_MADE;
}
