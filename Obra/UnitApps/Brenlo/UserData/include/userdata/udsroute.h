// Routes as the route screens save and list them: a table-1015 record
// owning one point list (table 1016) whose route points (table 1020) are
// chained in visiting order.
#pragma once

#include <cstdint>
#include <stdexcept>
#include <string>
#include <vector>

#include "userdata/udsfunctions.h"

// A refusal the screen shows as a message: its string id and the text
// formatted with the route's name.
class UdsScreenError : public std::runtime_error {
 public:
  UdsScreenError(int32_t messageId, const std::u16string& text);
  int32_t GetMessageId() const { return m_nMessageId; }
  const std::u16string& GetText() const { return m_text; }

 private:
  int32_t m_nMessageId;
  std::u16string m_text;
};

enum : int32_t {
  kMsgRouteExists = 848,      // "Route %s already exists. Please select a different name."
  kMsgRouteNotCreated = 849,  // "Route %s cannot be Created."
  kMsgRouteNotSaved = 851,    // "Route %s cannot be Saved."
};

// One point of the route editor: a point stored before (its route point's
// object id), else a new point standing for a waypoint, a geocache or a
// place (linked to its item, 102006, at the item's position), else a bare
// position. The save sets `savedOid` to the point's new record.
struct RouteEditorPoint {
  int32_t storedOid = 0;
  WaypointRecord waypoint;
  GeocacheRecord geocache;
  POIRecord poi;
  // A place to store as a point of interest (found by its exact name, else
  // made with the position and the four address texts) inside the save.
  bool place = false;
  std::u16string placeName;
  std::u16string placeAddress[4];
  UdsMapPosition position;
  RoutePointKind kind = RoutePointVia;
  int32_t savedOid = 0;
};

struct RouteEditor {
  int32_t routeOid = 0;  // 0 for a new route; set by the save
  std::u16string name;
  std::u16string carried;  // field 3, written back unchanged
  std::vector<RouteEditorPoint> points;
  std::u16string savedName;  // set by a successful save
};

// The save of the route editor in one transaction; refusals throw
// UdsScreenError with messages 848, 849 or 851 and change nothing.
void SaveRoute(UdsContextPtr& context, RouteEditor& editor);

// The first route of that name ("UQ_RouteName"), or an empty one.
RouteRecord FindRouteByName(const UdsContextPtr& context, const char16_t* name);

// The route list's record filter.
class RouteListFilter : public UdsRecordFilterSource {
 public:
  enum Mode : int32_t { All = 0, ById = 1, ByName = 2 };
  RouteListFilter(Mode mode, int32_t oid, std::u16string text)
      : m_mode(mode), m_oid(oid), m_text(std::move(text)) {}
  int32_t Filter(ovnCUDSRecord* record) override;

 private:
  Mode m_mode;
  int32_t m_oid;
  std::u16string m_text;
};
