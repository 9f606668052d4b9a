// Overlays the map control attaches to the map view: the saved tracks shown
// on the map (from the saved-track cache), the active route's line, its
// labelled point markers, its first and last points, and the straight line
// from the current position to the route point guidance leads to. Each is
// a map-view overlay source queried at every redraw, so each hands out
// arrays prepared once. UI thread only.
#pragma once

#include <cstdint>
#include <functional>
#include <string>
#include <utility>
#include <vector>

#include "kx/mapview/overlay.h"

// A route as the overlays take it: its kind (2 and 3 label their points
// "TR"/"BP") and its positions in 1e-5 degree, the start position first.
struct OverlayRoute {
  int32_t kind = 0;
  std::vector<std::pair<int32_t, int32_t>> positions;  // longitude, latitude
};

// A stored position (1e-5 degree) as the overlays draw it: through single
// precision, as the map view's own conversion does.
double OverlayDegrees(int32_t units);

// The bitmap of an image of the UI layer's table as the map view draws it;
// null until the map control installs its converter.
using OverlayBitmapLookup = std::function<const kxBitmap_t*(int32_t image)>;
void SetOverlayBitmapLookup(OverlayBitmapLookup lookup);
const kxBitmap_t* OverlayBitmap(int32_t image);

class SavedTracksOverlay final : public kxIOverlaySource {
 public:
  // Runs one load pass of the cache (the map control installs line style
  // 62 with InstallSavedTrackLineStyle first).
  SavedTracksOverlay();
  bool Query(const double bounds[4], int32_t zoomClass, const double home[2]) override;
  bool NextItem(kxOverlayItem_t* item) override;
  void End() override {}
};

class RouteLineOverlay final : public kxIOverlaySource {
 public:
  explicit RouteLineOverlay(const OverlayRoute& route);
  bool Query(const double bounds[4], int32_t zoomClass, const double home[2]) override;
  bool NextItem(kxOverlayItem_t* item) override;
  void End() override {}
  const std::vector<kxOverlayPoint_t>& Points() const { return m_points; }
  const std::vector<std::string>& Labels() const { return m_labels; }

 private:
  std::vector<kxOverlayPoint_t> m_points;
  std::vector<std::string> m_labels;
  bool m_pending = false;
};

class RouteMarkersOverlay final : public kxIOverlaySource {
 public:
  explicit RouteMarkersOverlay(const RouteLineOverlay* line);
  bool Query(const double bounds[4], int32_t zoomClass, const double home[2]) override;
  bool NextItem(kxOverlayItem_t* item) override;
  void End() override {}

 private:
  const RouteLineOverlay* m_line;
  size_t m_next = 0;
};

class RouteEndsOverlay final : public kxIOverlaySource {
 public:
  explicit RouteEndsOverlay(OverlayRoute route);
  bool Query(const double bounds[4], int32_t zoomClass, const double home[2]) override;
  bool NextItem(kxOverlayItem_t* item) override;
  void End() override {}

 private:
  OverlayRoute m_route;
  bool m_built = false;
  std::vector<kxOverlayPoint_t> m_ends;
  int32_t m_next = -1;
};

class TargetLineOverlay final : public kxIOverlaySource {
 public:
  // The target in 1e-5 degree; the current position is read at each query.
  TargetLineOverlay(int32_t targetLon, int32_t targetLat, int32_t style = 23, int32_t colour = 1);
  bool Query(const double bounds[4], int32_t zoomClass, const double home[2]) override;
  bool NextItem(kxOverlayItem_t* item) override;
  void End() override {}

 private:
  int32_t m_targetLon, m_targetLat;
  kxOverlayPoint_t m_ends[2] = {};
  bool m_pending = false;
  int32_t m_style, m_colour;
};

class ovnCTrackLine;
class ovnCActiveTrackRef;

// The active track's points copied into a buffer of twice the track's
// capacity: each refresh copies only what came since the last one (the
// last copied point again), and starts over when the track restarted.
class ActiveTrackOverlay final : public kxIOverlaySource {
 public:
  ActiveTrackOverlay() : kxIOverlaySource(kOverlayPolylines) {}
  ~ActiveTrackOverlay() override;
  ActiveTrackOverlay(const ActiveTrackOverlay&) = delete;
  ActiveTrackOverlay& operator=(const ActiveTrackOverlay&) = delete;
  // A track of the caller's (null: none), kept alive while it is set.
  void SetTrack(ovnCTrackLine* track) { m_track = track; }
  // Follows the nav info's shared active track, holding a reference to it
  // until the overlay goes; false when no component publishes one.
  bool FollowNavInfo();
  bool Query(const double bounds[4], int32_t zoomClass, const double home[2]) override;
  bool NextItem(kxOverlayItem_t* item) override;
  void End() override {}
  // The buffer refresh on its own (tests; the query runs it).
  void Refresh();
  int32_t Base() const { return m_base; }
  int32_t Copied() const { return m_copied; }

 private:
  ovnCTrackLine* m_track = nullptr;
  ovnCActiveTrackRef* m_shared = nullptr;
  std::vector<kxOverlayPoint_t> m_buffer;
  int32_t m_capacity = -1;
  int32_t m_base = 0, m_copied = 0;
  bool m_pending = false;
};

// The route point the target line leads to: point k for 2 <= k < count,
// else point 1 (with `*k` reset to 0 once it reached the count); -1 when
// the route has fewer than two points.
int32_t TargetPointIndex(int32_t* k, int32_t count);
