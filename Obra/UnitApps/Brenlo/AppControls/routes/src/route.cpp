// The route in memory and its hand-off to guidance; see route.h.
#include "routes/route.h"

#include <algorithm>
#include <cstdio>

#include "ce/wstr.h"
#include "coords/intgeom.h"
#include "lineutil/ovncline.h"
#include "navcommon/navtexts.h"
#include "navcommon/position.h"
#include "ovndata.h"
#include "ovndataids.h"
#include "ovnguidancetarget.h"
#include "ovnmanager.h"
#include "routes/routetexts.h"

// Builds and edits a route's point list in memory, copies routes and hands them to guidance. The
// editing methods set the modified flag, and positions added without a name draw a number from the
// route's counter. Whether the points are in memory is kept as a flag, which decides where a
// duplicate gets its points. For guidance the points become a line of named degree positions, sent
// through the component manager. Assigning a point copies its address into a new object, so two
// points never share one.
CRoutePoint& CRoutePoint::operator=(const CRoutePoint& other) {
  if (this == &other) return *this;
  kind = other.kind;
  name = other.name;
  identifier = other.identifier;
  longitude = other.longitude;
  latitude = other.latitude;
  alarm = other.alarm;
  itemOid = other.itemOid;
  storedOid = other.storedOid;
  address = other.address ? std::make_unique<RoutePointAddress>(*other.address) : nullptr;
  stored = other.stored;
  return *this;
}

// The texts must be registered before the id is looked up. The format pads to two digits: 7 gives
// "Route Point 07".
std::u16string AutomaticPointName(uint32_t number) {
  RegisterRouteTexts();
  const std::string format = ce::to_ansi(NavText(kTextRoutePoint));
  char text[64];
  std::snprintf(text, sizeof text, format.c_str(), static_cast<int>(number));
  return ce::from_ansi(text);
}

// Works in float and widens afterwards, so the result has float precision only: 17000001 is
// already rounded to 17000000 before it is scaled.
double E5ToStoredDegrees(int32_t value) {
  return static_cast<double>(static_cast<float>(value) * 1e-5f);
}

CRoute::CRoute(const PositionArray& positions) {
  Reset(nullptr);
  for (size_t i = 0; i < positions.size(); ++i) {
    CRoutePoint p;
    p.kind = kRoutePointPosition;
    p.longitude = positions[i].x;
    p.latitude = positions[i].y;
    p.name = AutomaticPointName(static_cast<uint32_t>(i + 1));
    points.push_back(std::move(p));
  }
}

// Leaves the points alone; only the header fields and flags start afresh. A null text gives an
// empty name.
void CRoute::Reset(const char16_t* text) {
  counter = 0;
  name = storedName = text != nullptr ? text : u"";
  comment.clear();
  modified = isNew = pointsLoaded = 1;
}

// Null is ignored, while an empty text does clear the name. storedName keeps the earlier name, so
// a rename can still be told from it.
void CRoute::SetName(const char16_t* text) {
  if (text == nullptr) return;
  name = text;
  modified = 1;
}

void CRoute::SetComment(const char16_t* text) {
  if (text == nullptr) return;
  comment = text;
  modified = 1;
}

bool CRoute::GetPointName(size_t index, std::u16string* out) const {
  if (index >= points.size()) return false;
  if (out) *out = points[index].name;
  return true;
}

// The counter moves only when a number is used up: at 2, the next unnamed position becomes "Route
// Point 03". Other kinds of point may stay unnamed.
void CRoute::NameIfUnnamed(CRoutePoint& point) {
  if (point.kind == kRoutePointPosition && point.name.empty())
    point.name = AutomaticPointName(++counter);
}

void CRoute::Append(const CRoutePoint& point) {
  modified = 1;
  points.push_back(point);
  NameIfUnnamed(points.back());
}

// An automatic name follows the counter, not the place: put before points 01 and 02, an unnamed
// position is still called 03.
void CRoute::InsertFirst(const CRoutePoint& point) {
  modified = 1;
  points.insert(points.begin(), point);
  NameIfUnnamed(points.front());
}

void CRoute::AddPosition(const kxPosition_t& position) {
  CRoutePoint p;
  p.kind = kRoutePointPosition;
  p.longitude = position.x;
  p.latitude = position.y;
  Append(p);
}

// Bypasses the automatic naming, so a null text leaves the point unnamed and the counter
// unchanged.
void CRoute::AddNamedPosition(const kxPosition_t& position, const char16_t* text) {
  CRoutePoint p;
  p.kind = kRoutePointPosition;
  p.longitude = position.x;
  p.latitude = position.y;
  p.name = text != nullptr ? text : u"";
  modified = 1;
  points.push_back(std::move(p));
}

bool CRoute::ErasePoint(size_t index) {
  if (index >= points.size()) return false;
  points.erase(points.begin() + static_cast<std::ptrdiff_t>(index));
  modified = 1;
  return true;
}

bool CRoute::SwapPoints(size_t i, size_t j) {
  if (points.empty() || i >= points.size() || j >= points.size()) return false;
  std::swap(points[i], points[j]);
  modified = 1;
  return true;
}

// The last point counts as moved (true) although nothing changes and the modified flag is not
// touched; moving the first point up returns false instead.
bool CRoute::MovePointDown(size_t i) {
  if (points.empty() || i >= points.size()) return false;
  if (i + 1 < points.size()) SwapPoints(i, i + 1);
  return true;
}

bool CRoute::MovePointUp(size_t i) {
  if (i == 0 || points.empty() || i >= points.size()) return false;
  SwapPoints(i, i - 1);
  return true;
}

// Clearing the flag marks the points as not read, which differs from a route that has none:
// Duplicate then reads them from the store.
void CRoute::ClearPoints() {
  points.clear();
  pointsLoaded = 0;
}

void CRoute::GetPointPositions(PositionArray* out) const {
  out->clear();
  for (const CRoutePoint& p : points) out->emplace_back(p.longitude, p.latitude);
}

// Gives one entry more than there are points, three for a route of two, but none at all for an
// empty route.
void CRoute::GetPositions(PositionArray* out) const {
  out->clear();
  if (points.empty()) return;
  PositionTriple here;
  GetCurrentPosition(&here, nullptr);
  out->emplace_back(RoundToMapUnit(here.longitude), RoundToMapUnit(here.latitude));
  for (const CRoutePoint& p : points) out->emplace_back(p.longitude, p.latitude);
}

// Adds up the legs between neighbours: three points make two legs, and fewer than two points give
// 0.
float CRoute::GetLength() const {
  float sum = 0.0f;
  for (size_t i = 1; i < points.size(); ++i)
    sum += static_cast<float>(ovnPositionDistance({points[i - 1].longitude, points[i - 1].latitude},
                                                  {points[i].longitude, points[i].latitude}));
  return sum;
}

// The copy takes the current name as its stored name, even if the source was renamed since.
std::unique_ptr<CRoute> CRoute::Clone() const {
  auto copy = std::make_unique<CRoute>(*this);
  copy->storedName = name;
  return copy;
}

// Null when the points are not in memory and cannot be read from the store. A null new name leaves
// the copy with the source's name.
std::unique_ptr<CRoute> CRoute::Duplicate(const char16_t* newName) const {
  auto copy = std::make_unique<CRoute>();
  copy->Reset(name.c_str());
  copy->SetComment(comment.c_str());
  auto copyPoints = [&] {
    for (const CRoutePoint& p : points) {
      CRoutePoint q = p;
      // The copied points must not claim the source's stored records, so their ids and stored mark
      // are cleared.
      q.itemOid = q.storedOid = 0;
      q.stored = 0;
      copy->points.push_back(std::move(q));
    }
  };
  if (isNew) {
    // Nothing stored to keep apart from: the copy still takes its own name.
    copyPoints();
    copy->SetName(newName);
    return copy;
  }
  if (pointsLoaded) {
    copyPoints();
  } else if (!copy->ReadStoredPointsOf(name)) {
    return nullptr;
  }
  copy->SetName(newName);
  // Later automatic names carry on from the source: after 4 comes "Route Point 05".
  copy->counter = counter;
  copy->modified = 1;
  return copy;
}

namespace {

// The line point of a route waypoint: a plain point for the line's serial
// form, with the flag and the waypoint type guidance is told.
class ovnCRouteWaypointPoint : public ovnCLinePoint {
 public:
  ovnCRouteWaypointPoint(float latitude, float longitude, const char* name, uint8_t flag,
                         int32_t type)
      : ovnCLinePoint(latitude, longitude, name), m_nFlag(flag), m_nWaypointType(type) {}
  // Keeps the flag and waypoint type when the point is copied through a base pointer.
  ovnCLinePoint* Clone() const override {
    return new ovnCRouteWaypointPoint(GetLatitude(), GetLongitude(), GetName(), m_nFlag,
                                      m_nWaypointType);
  }

 private:
  uint8_t m_nFlag;
  int32_t m_nWaypointType;
};

// Scales in double and narrows last: 4712345 gives about 47.12345.
float Degrees(int32_t value) {
  return static_cast<float>(static_cast<double>(static_cast<float>(value)) * 1e-5);
}

}  // namespace

int32_t CRoute::StartGuidance() const {
  auto* line = new ovnCLine;
  for (const CRoutePoint& p : points) {
    const std::string narrow = ce::to_ansi(p.name.c_str());
    // Latitude comes first here, unlike the position arrays, which put longitude first.
    const ovnCRouteWaypointPoint point(Degrees(p.latitude), Degrees(p.longitude), narrow.c_str(), 0,
                                       3);
    line->AddPoint(&point);
  }
  ovnCData<ovnGuidanceTarget_t> data(GUIDANCE_WAYPOINT_ID);
  ovnGuidanceTarget_t target;
  target.m_pLine = line;
  data.Store(target);
  return ovnCManager::DoAction(GUIDANCE_WAYPOINT_ID, &data);
}
