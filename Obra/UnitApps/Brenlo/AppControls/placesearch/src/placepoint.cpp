// Route points from the place search; see placepoint.h.
#include "placesearch/placepoint.h"

#include "ce/codepage.h"
#include "geocoding/placerecords.h"
#include "items/itemvalues.h"
#include "placesearch/placeresultlist.h"
#include "ui/placesearchclient.h"

CRoutePoint* MakePlacePoint(CRoutePoint* point, CPlaceSearchClient* client, uint8_t alarm) {
  if (client == nullptr) client = GetPlaceSearchClient(PlaceScreensRegistry(nullptr));
  if (point == nullptr) return point;
  auto address = std::make_unique<RoutePointAddress>();
  std::u16string name;
  double lon = 0, lat = 0;
  if (client != nullptr) {
    // The client's texts 1, name, 2 and 3 go to strings 4, 1, 2 and 3.
    char text[CPlaceSearchClient::kTextSize];
    if (client->GetPlaceText1(text, sizeof text)) address->texts[3] = ce::from_ansi(text);
    if (client->GetPlaceName(text, sizeof text)) address->texts[0] = ce::from_ansi(text);
    if (client->GetPlaceText2(text, sizeof text)) address->texts[1] = ce::from_ansi(text);
    if (client->GetPlaceText3(text, sizeof text)) address->texts[2] = ce::from_ansi(text);
    if (client->GetStateWord() == kPlaceStatePlaces) {
      if (auto* poi = dynamic_cast<const ovnCPOIPlace*>(client->GetSelection())) {
        name = ce::from_ansi(poi->GetName());
        if (!client->GetPlacePosition(&lon, &lat)) lon = lat = 0;
      }
    } else if (client->GetStateWord() == kPlaceStateGroupMembers) {
      if (auto* entry = dynamic_cast<const ovnCGroupMemberPlace*>(client->GetGroupEntry()))
        name = ce::from_ansi(entry->GetName());
      if (auto* detail = dynamic_cast<const ovnCGroupDetailPlace*>(client->GetGroupEntryDetail())) {
        lon = detail->GetPosition().lon;
        lat = detail->GetPosition().lat;
      }
    }
  }
  *point = CRoutePoint(kRoutePointLocation, name, DegreesToE5(lon), DegreesToE5(lat), alarm);
  point->address = std::move(address);
  return point;
}
