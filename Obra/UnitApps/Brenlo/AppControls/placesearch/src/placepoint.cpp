// Route points from the place search; see placepoint.h.
#include "placesearch/placepoint.h"

#include "ce/codepage.h"
#include "geocoding/placerecords.h"
#include "items/itemvalues.h"
#include "placesearch/placeinfo.h"
#include "placesearch/placeresultlist.h"
#include "ui/placesearchclient.h"

// Reads the user's current choice out of the search client and turns it into a route point. The
// client's state word decides which records GetChosenPlace looks at, and MakePlacePoint adds the
// address texts to what it finds. Each output pointer may be null; the others are written even
// when the result is false, then with an empty name and zeros unless a group detail gave a
// position.
bool GetChosenPlace(const CPlaceSearchClient* client, std::u16string* name, double* longitude,
                    double* latitude) {
  std::u16string text;
  double lon = 0, lat = 0;
  bool chosen = false;
  if (client && client->GetStateWord() == kPlaceStatePlaces) {
    if (auto* poi = dynamic_cast<const ovnCPOIPlace*>(client->GetSelection())) {
      text = ShownPlaceName(poi->GetName());
      // A place without a position still counts as chosen; both values are reset so that no
      // half-written pair gets out.
      if (!client->GetPlacePosition(&lon, &lat)) lon = lat = 0;
      chosen = true;
    }
  } else if (client && client->GetStateWord() == kPlaceStateGroupMembers) {
    if (auto* entry = dynamic_cast<const ovnCGroupMemberPlace*>(client->GetGroupEntry())) {
      text = ShownPlaceName(entry->GetName());
      chosen = true;
    }
    // Name and position of a group member come from two records tested separately, so a true
    // result does not promise a position.
    if (auto* detail = dynamic_cast<const ovnCGroupDetailPlace*>(client->GetGroupEntryDetail())) {
      lon = detail->GetPosition().lon;
      lat = detail->GetPosition().lat;
    }
  }
  if (name) *name = text;
  if (longitude) *longitude = lon;
  if (latitude) *latitude = lat;
  return chosen;
}

CRoutePoint* MakePlacePoint(CRoutePoint* point, CPlaceSearchClient* client, uint8_t alarm) {
  // A null client means the shared one. If there is none either, the point is still made, with an
  // empty name and position 0, 0.
  if (client == nullptr) client = GetPlaceSearchClient(PlaceScreensRegistry(nullptr));
  if (point == nullptr) return point;
  auto address = std::make_unique<RoutePointAddress>();
  std::u16string name;
  double lon = 0, lat = 0;
  if (client != nullptr) {
    // The client's texts 1, name, 2 and 3 go to strings 4, 1, 2 and 3.
    char text[CPlaceSearchClient::kTextSize];
    // One buffer serves all four calls, so it is read only after a call succeeds; otherwise the
    // text of the previous call would be taken.
    if (client->GetPlaceText1(text, sizeof text)) address->texts[3] = ce::from_ansi(text);
    if (client->GetPlaceName(text, sizeof text)) address->texts[0] = ce::from_ansi(text);
    if (client->GetPlaceText2(text, sizeof text)) address->texts[1] = ce::from_ansi(text);
    if (client->GetPlaceText3(text, sizeof text)) address->texts[2] = ce::from_ansi(text);
    GetChosenPlace(client, &name, &lon, &lat);
  }
  *point = CRoutePoint(kRoutePointLocation, name, DegreesToE5(lon), DegreesToE5(lat), alarm);
  // Attached after the assignment above, which replaces the whole point and would drop an address
  // set earlier.
  point->address = std::move(address);
  return point;
}
