// What the place search tests share: the client over the demo town's map
// (its own database only) with one of its categories chosen, in the state
// the result list leaves for the places list.
#pragma once

#include <string>

#include "geocoding/placerecords.h"
#include "kx/maps/dbengine.h"
#include "navcommon/position.h"
#include "ovnholdanemanager.h"
#include "placesearch/placeresultlist.h"
#include "trekdemo/town.h"
#include "ui/placesearchclient.h"

namespace townplaces {

// The user stands in the town's centre (with a fix or without), where the
// searches look; the position given.
inline ovnPositionData_t StandInTheTownsCentre(bool fix) {
  const trekdemo::Town& t = trekdemo::DemoTown();
  ovnPositionData_t here;
  here.m_dLongitude = (t.west + t.east) / 2;
  here.m_dLatitude = (t.north + t.south) / 2;
  here.m_nFixState = fix ? OVN_FIX_STATE_VALID : 0;
  PositionCache().Store(here);
  return here;
}

// The client searches the town's map alone, as a map of kind 2, whose
// walk goes through the subcategories; with `ownKind`, as the kind the
// image reports (3: a map image with its place database), as the
// device's search screens choose it.
inline void SearchTheTownsMap(CPlaceSearchClient* client, bool ownKind = false) {
  kxCDbMapSet* images = ovnCHoldaneManager::GetMapImageList();
  for (kxCDbMapImage* i = images->GetFirstImage(); i != nullptr; i = images->GetNextImage())
    if (std::string(i->GetPath()).find("Town.imi") != std::string::npos)
      client->SetRequestContext(i, ownKind ? i->GetType() : 2, nullptr);
  client->SetImageOnly(true);
}

// False when the town's map offers no such category.
inline bool ChooseCategory(CPlaceSearchClient* client, const std::string& category,
                           bool ownKind = false) {
  SearchTheTownsMap(client, ownKind);
  if (!client->RefreshCategories(true)) return false;
  bool found = false;
  for (int32_t i = 0; i < client->Results(CPlaceSearchClient::kCategories).GetCount(); ++i)
    if (auto* c = dynamic_cast<ovnCCategoryPlace*>(
            client->Results(CPlaceSearchClient::kCategories).GetAt(i));
        c != nullptr && c->GetName() == category) {
      client->SetCategory(c);
      found = true;
    }
  client->SetState(kPlaceStatePlaces);
  return found;
}

}  // namespace townplaces
