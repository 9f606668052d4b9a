// The route and track overlays; see routeoverlays.h.
#include "mapscreens/routeoverlays.h"

#include <algorithm>
#include <cstdio>

#include "kx/raster/view_services.h"
#include "mapscreens/savedtrackcache.h"
#include "navcommon/position.h"
#include "navinfo/ovnactivetrackref.h"
#include "ovndataids.h"
#include "ovnmanager.h"
#include "track/ovntrackline.h"

namespace {

// Feeds a map view with the saved tracks, a route with its markers and ends, a line to a target,
// and the active track. The sources share one protocol: Query prepares a pass and tells whether to
// go on, then NextItem fills one item per call until it returns false. Sources with a single line
// use a pending flag for this. The markers take their points and labels from the line overlay, and
// icons come through one lookup function shared by the whole program.
OverlayBitmapLookup& Lookup() {
  static OverlayBitmapLookup lookup;
  return lookup;
}

kxOverlayPoint_t PointOf(const std::pair<int32_t, int32_t>& p) {
  return {OverlayDegrees(p.first), OverlayDegrees(p.second)};
}

}  // namespace

// The product is formed in float and widened afterwards, so the result has only about seven
// digits: 1234567 units give about 12.34567 degrees.
double OverlayDegrees(int32_t units) {
  return static_cast<double>(static_cast<float>(units) * 1e-5f);
}

void SetOverlayBitmapLookup(OverlayBitmapLookup lookup) { Lookup() = std::move(lookup); }

// Gives null until a lookup has been set, so an item may carry an icon without a bitmap.
const kxBitmap_t* OverlayBitmap(int32_t image) { return Lookup() ? Lookup()(image) : nullptr; }

SavedTracksOverlay::SavedTracksOverlay() : kxIOverlaySource(kOverlayPolylines) {
  CSavedTrackCache::Instance().Load();
}

// The bounds are ignored. The place in the pass is kept by the shared cache, not by this object,
// so one pass should end before another begins.
bool SavedTracksOverlay::Query(const double*, int32_t, const double*) {
  return CSavedTrackCache::Instance().BeginEnum();
}

bool SavedTracksOverlay::NextItem(kxOverlayItem_t* item) {
  SavedTrackSegment s;
  if (!CSavedTrackCache::Instance().NextSegment(&s)) return false;
  item->points.resize(static_cast<size_t>(s.count));
  // The segment stores its coordinates as a flat row of pairs: point 2 comes from elements 4 and
  // 5.
  for (int32_t i = 0; i < s.count; ++i) item->points[i] = {s.points[2 * i], s.points[2 * i + 1]};
  item->style = s.lineStyle;
  item->colour = s.colour;
  return true;
}

RouteLineOverlay::RouteLineOverlay(const OverlayRoute& route)
    : kxIOverlaySource(kOverlayPolylines) {
  const char* prefix = route.kind == 2 ? "TR" : route.kind == 3 ? "BP" : "";
  // Position 0 is left out and the numbering starts at 0 with position 1, so a route of kind 2
  // begins with the label TR0000. Points and labels grow together and share an index, which the
  // markers overlay relies on. A route with one position yields nothing.
  for (size_t i = 1; i < route.positions.size(); ++i) {
    m_points.push_back(PointOf(route.positions[i]));
    char label[16];
    std::snprintf(label, sizeof label, "%s%04i", prefix, static_cast<int>(i - 1));
    m_labels.emplace_back(label);
  }
}

bool RouteLineOverlay::Query(const double*, int32_t, const double*) {
  m_pending = !m_points.empty();
  return m_pending;
}

bool RouteLineOverlay::NextItem(kxOverlayItem_t* item) {
  if (!m_pending) return false;
  m_pending = false;
  item->points = m_points;
  item->style = 30;
  item->colour = 12;
  return true;
}

// The line overlay is borrowed, not owned, and is read on each NextItem, so it must live as long
// as this object is in use.
RouteMarkersOverlay::RouteMarkersOverlay(const RouteLineOverlay* line)
    : kxIOverlaySource(kOverlayPointItems), m_line(line) {}

bool RouteMarkersOverlay::Query(const double*, int32_t, const double*) {
  m_next = 0;
  return true;
}

bool RouteMarkersOverlay::NextItem(kxOverlayItem_t* item) {
  if (m_line == nullptr || m_next >= m_line->Points().size()) return false;
  item->position = m_line->Points()[m_next];
  item->name = m_line->Labels()[m_next];
  item->icons[0] = kxOverlayIcon_t{0, OverlayBitmap(579)};
  ++m_next;
  return true;
}

RouteEndsOverlay::RouteEndsOverlay(OverlayRoute route)
    : kxIOverlaySource(kOverlayPointItems), m_route(std::move(route)) {}

bool RouteEndsOverlay::Query(const double*, int32_t, const double*) {
  // The ends are worked out once, on the first query. Fewer than two positions give none, and the
  // flag keeps later queries from adding them again.
  if (!m_built) {
    m_built = true;
    if (m_route.positions.size() >= 2) {
      m_ends.push_back(PointOf(m_route.positions.front()));
      m_ends.push_back(PointOf(m_route.positions.back()));
    }
  }
  // NextItem steps forward before it reads, so the start is one before the first end.
  m_next = -1;
  return !m_ends.empty();
}

bool RouteEndsOverlay::NextItem(kxOverlayItem_t* item) {
  ++m_next;
  if (m_next >= static_cast<int32_t>(m_ends.size())) return false;
  item->position = m_ends[static_cast<size_t>(m_next)];
  item->icons[0] = kxOverlayIcon_t{0, OverlayBitmap(m_next == 0 ? 447 : 446)};
  return true;
}

TargetLineOverlay::TargetLineOverlay(int32_t targetLon, int32_t targetLat, int32_t style,
                                     int32_t colour)
    : kxIOverlaySource(kOverlayPolylines),
      m_targetLon(targetLon),
      m_targetLat(targetLat),
      m_style(style),
      m_colour(colour) {}

// Reads the current position anew for each pass, so the line follows the user. Clipping is done in
// whole units of 1/100000 degree, where 12.5 degrees is 1250000; a line outside the bounds gives
// no item.
bool TargetLineOverlay::Query(const double bounds[4], int32_t, const double*) {
  m_pending = false;
  PositionTriple here;
  FILETIME now;
  GetCurrentPosition(&here, &now);
  int32_t x0 = m_targetLon, y0 = m_targetLat;
  int32_t x1 = static_cast<int32_t>(here.longitude * 100000);
  int32_t y1 = static_cast<int32_t>(here.latitude * 100000);
  // bounds: north, west, south, east.
  const int32_t north = static_cast<int32_t>(bounds[0] * 100000),
                west = static_cast<int32_t>(bounds[1] * 100000),
                south = static_cast<int32_t>(bounds[2] * 100000),
                east = static_cast<int32_t>(bounds[3] * 100000);
  if (!ClipSegmentInt(x0, y0, x1, y1, west, east, south, north)) return false;
  m_ends[0] = {x0 * 1e-5, y0 * 1e-5};
  m_ends[1] = {x1 * 1e-5, y1 * 1e-5};
  m_pending = true;
  return true;
}

bool TargetLineOverlay::NextItem(kxOverlayItem_t* item) {
  if (!m_pending) return false;
  m_pending = false;
  item->points.assign(std::begin(m_ends), std::end(m_ends));
  item->style = m_style;
  item->colour = m_colour;
  return true;
}

ActiveTrackOverlay::~ActiveTrackOverlay() {
  if (m_shared != nullptr) m_shared->Release();
}

// Takes a reference to the shared track object, which the destructor gives back. On false the
// object followed before stays in use.
bool ActiveTrackOverlay::FollowNavInfo() {
  ovnBCComponent* owner = ovnCManager::GetComponent(ACTIVE_TRACK_DATA_ID);
  auto* ref = owner != nullptr
                  ? dynamic_cast<ovnCActiveTrackRef*>(owner->GetDataPtr(ACTIVE_TRACK_DATA_ID))
                  : nullptr;
  if (ref == nullptr) return false;
  // The new reference is taken before the old one is released: if both are the same object,
  // releasing first could destroy it.
  ref->AddRef();
  if (m_shared != nullptr) m_shared->Release();
  m_shared = ref;
  return true;
}

// Copies only what changed since the last call. The current window lies in m_buffer from m_base
// on, m_copied points long. The track stays locked while its counts and points are read, so that
// they belong together.
void ActiveTrackOverlay::Refresh() {
  // The nav info thread may put a new track into the shared object.
  if (m_shared != nullptr) m_track = m_shared->GetTrack();
  if (m_track == nullptr) return;
  m_track->Lock();
  const int32_t capacity = m_track->GetCapacity();
  if (capacity != m_capacity) {
    m_capacity = capacity;
    // Room for twice the capacity, taken as points come: a track of a few
    // points does not touch (and zero) space for thousands.
    m_buffer.clear();
    m_base = m_copied = 0;
  }
  const size_t limit = static_cast<size_t>(2 * std::max(capacity, 0));
  const int32_t n = m_track->GetPointCount();
  const int32_t b = m_track->GetWindowStart();
  int32_t d = 0;
  // A smaller count or a window start that moved back cannot come from a growing track, so
  // everything is copied again.
  if (n < m_copied || b < m_base)
    m_base = m_copied = 0;  // the track started again
  else
    d = b - m_base;
  m_base = b;
  // Points that left the front of the window no longer count. With base 0, 10 copied and a new
  // start of 3, 7 remain; one less for the last point, so copying resumes at point 6 in slot 3 + 6
  // = 9, where that point was before.
  m_copied -= d;
  if (m_copied > 0) --m_copied;  // the last point may have moved
  // The window may have moved past all copied points; copying then starts at its first point.
  if (m_copied < 0) m_copied = 0;
  for (int32_t i = m_copied; i < n; ++i) {
    const size_t slot = static_cast<size_t>(m_base + m_copied);
    // The count stops growing here, so NextItem hands out only points that were stored.
    if (slot >= limit) continue;  // past the buffer: not drawn
    if (slot >= m_buffer.size()) m_buffer.resize(slot + 1, kxOverlayPoint_t{0, 0});
    const ovnTrackPoint_t* p = m_track->GetPoint(static_cast<uint16_t>(i));
    m_buffer[slot] = {static_cast<double>(p->m_fLongitude), static_cast<double>(p->m_fLatitude)};
    ++m_copied;
  }
  m_track->Unlock();
}

bool ActiveTrackOverlay::Query(const double*, int32_t, const double*) {
  Refresh();
  m_pending = m_copied > 0;
  return m_pending;
}

bool ActiveTrackOverlay::NextItem(kxOverlayItem_t* item) {
  if (!m_pending) return false;
  m_pending = false;
  // Both ends of the range are held within the buffer, so the iterators stay valid whatever the
  // base and count are.
  const size_t from = std::min(m_buffer.size(), static_cast<size_t>(m_base));
  const size_t to = std::min(m_buffer.size(), from + static_cast<size_t>(m_copied));
  item->points.assign(m_buffer.begin() + static_cast<std::ptrdiff_t>(from),
                      m_buffer.begin() + static_cast<std::ptrdiff_t>(to));
  item->style = 60;
  item->colour = 13;
  return true;
}

// Returns -1 for fewer than two points, otherwise an index from 1 to count - 1. With 5 points, 3
// stays 3 and 0 gives 1, while 7 gives 1 and also resets the caller's index to 0.
int32_t TargetPointIndex(int32_t* k, int32_t count) {
  if (count < 2) return -1;
  if (*k >= count) {
    *k = 0;
    return 1;
  }
  return *k >= 2 ? *k : 1;
}
