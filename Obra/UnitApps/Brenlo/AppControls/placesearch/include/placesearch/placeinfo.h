// The Info page of a place found by the place search (control class 3212):
// the item detail page filled from the shared client's chosen place or
// group entry: name, category icon, coordinates in the user's format,
// direction and distance from here, and a text of the place's category,
// subcategory and attributes. Go To is the detail page's, to the place.
// Filled once, when it is made. UI thread only.
#pragma once

#include <cstdint>
#include <string>

#include "navscreens/itemdetailpage.h"

class CPlaceSearchClient;
class ovnCPOIDetailPlace;
class ovnCPlaceAttributeList;
struct PegBitmap;

class CPlaceInfoScreen : public CItemDetailPage {
 public:
  enum : WORD {
    kIcon = 121,
    kName = 122,
    kInfo = 132,
    kSecondLine = 133,  // the longitude side
    kFirstLine = 134,   // the latitude side
    kDistance = 135,
    kDirection = 136,
  };

  CPlaceInfoScreen(uint16_t id, const PegRect& rect, ovnCNamedObjectMap* map,
                   const LayoutNode* node);
  bool Initialize() override;
  bool CreateChildren() override;

  // Place position in 1e-5 degree.
  int32_t Longitude() const { return m_longitude; }
  int32_t Latitude() const { return m_latitude; }
  double Distance() const { return m_distance; }
  const std::u16string& InfoText() const { return m_info; }
  std::u16string FieldText(WORD child) const;
  std::u16string Caption(WORD child) const;
  WORD UnitImage() const;
  const PegBitmap* IconImage() const;

 private:
  void Fill();
  void ShowCoordinates(bool captionsAlways);
  void UpdateBearingDistance();
  void SetField(WORD child, const std::u16string& text);

  CPlaceSearchClient* m_client = nullptr;
  int32_t m_longitude = 0, m_latitude = 0;
  double m_distance = 0;
  std::u16string m_info;
};

// The image id of a place category code (category in the high byte): the
// small icon of the table's first entry with that code, else 775.
uint16_t PoiCategoryIconId(int32_t code);
// That image in the image pack; null when the pack lacks it.
const PegBitmap* GetPoiCategoryIcon(int32_t code);

// The info text of a chosen place: its category and subcategory lines (a
// null name: none chosen) and its attribute lines.
std::u16string BuildPlaceInfoText(const char* category, const char* subcategory,
                                  const ovnCPlaceAttributeList* attributes);

// A place or group member name as the screens show it: without the hidden
// marker byte (a control character) the map database may put first.
std::u16string ShownPlaceName(const char* name);
// A distance in metres as the result rows show it: "%.2f" in the long unit
// of the user's units (km, mi, nm) and its short name.
std::u16string PlaceDistanceText(int32_t metres);

void JoinPlaceInfoScreen();
