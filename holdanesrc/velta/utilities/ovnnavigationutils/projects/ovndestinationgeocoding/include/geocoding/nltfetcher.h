// Next-letter queries of the keyboard: for a typed road, city, cross-road
// or point-of-interest name, the characters that may follow and how many
// names match, from the speller of that kind over the map image's
// place-name files. The answer 1 tells the caller that few enough names
// remain to show a list.
#pragma once

#include <cstdint>
#include <memory>

#include "geocoding/placeoutput.h"
#include "geocoding/placerequests.h"

class ovnCDestinationSelection;
class ovnCSpeller;

class ovnCNLTFetcher {
 public:
  ovnCNLTFetcher();
  virtual ~ovnCNLTFetcher();
  ovnCNLTFetcher(const ovnCNLTFetcher&) = delete;
  ovnCNLTFetcher& operator=(const ovnCNLTFetcher&) = delete;

  void SetOwner(ovnCDestinationSelection* owner) { m_pOwner = owner; }
  uint32_t FetchNames(ovnBCRequest* request, PlaceOutput* list);
  uint32_t FetchRoadNames(ovnBCRequest* request, PlaceOutput* list, int32_t* count);
  uint32_t FetchCityNames(ovnBCRequest* request, PlaceOutput* list, int32_t* count);
  uint32_t FetchCityNamesOfRoad(ovnBCRequest* request, PlaceOutput* list, int32_t* count);
  uint32_t FetchCrossRoadNames(ovnBCRequest* request, PlaceOutput* list, int32_t* count);
  uint32_t FetchPOINames(ovnBCRequest* request, PlaceOutput* list, int32_t* count);
  bool AreaListIsMode8() const { return m_bAreaMode8; }

 private:
  bool Few(uint16_t matches) const;
  uint32_t Query(ovnCSpeller* speller, const char* text, PlaceOutput* list, uint16_t* matches);

  ovnCDestinationSelection* m_pOwner = nullptr;
  std::unique_ptr<ovnCSpeller> m_pRoads;
  std::unique_ptr<ovnCSpeller> m_pCities;
  std::unique_ptr<ovnCSpeller> m_pCrossRoads;
  std::unique_ptr<ovnCSpeller> m_pPOIs;
  bool m_bAreaMode8 = true;
};
