// Overlay objects: the map control's own content drawn into the renderer's
// overlay lists 12..16 - polylines, polygons, point items with icons and
// names, and vector shapes that turn with a heading (a position marker).
// An overlay source is queried for a view, then hands out its items one by
// one; kxCOverlayObject puts a source into a renderer list. Positions are
// degrees (longitude, latitude). UI thread only.
#pragma once

#include <cstdint>
#include <string>
#include <vector>

#include "kx/mapview/renderer.h"

enum : int32_t {
  kOverlayPolylines = 0,
  kOverlayPolygons = 1,
  kOverlayPointItems = 2,
  kOverlayShapes = 3,
};

struct kxOverlayPoint_t {
  double lon, lat;
};
struct kxShapePoint_t {
  int32_t x, y, z;
};
struct kxOverlayIcon_t {
  int32_t priority = 0;
  const kxBitmap_t* bitmap = nullptr;  // null ends the list
};

// One item; the fields its source's kind uses are filled.
struct kxOverlayItem_t {
  // Polylines and polygons.
  std::vector<kxOverlayPoint_t> points;
  int32_t style = 0;   // line style (polylines) or area style (polygons)
  int32_t colour = 0;  // palette index
  int32_t extra = 0;   // polygons: handed to the area primitive
  // Point items and shapes.
  kxOverlayPoint_t position{0, 0};
  std::string name;
  kxOverlayIcon_t icons[4];
  double heading = 0;  // degrees
  std::vector<kxShapePoint_t> shape;
  bool fill = false;
  uint32_t shapeColour = 0;  // native
  int32_t lineWidth = 0;
};

class kxIOverlaySource {
 public:
  explicit kxIOverlaySource(int32_t kind) : m_nKind(kind) {}
  virtual ~kxIOverlaySource() = default;
  // bounds: north, west, south, east; home: longitude, latitude. False when
  // nothing is shown for this view.
  virtual bool Query(const double bounds[4], int32_t zoomClass, const double home[2]) = 0;
  virtual bool NextItem(kxOverlayItem_t* item) = 0;
  virtual void End() = 0;

  int32_t m_nKind;
};

inline int32_t kxOverlayGetKind(const kxIOverlaySource* source) { return source->m_nKind; }

// Draws one source into the renderer's canvas; false only when its query
// refuses. In a scroll pass's patch (the renderer's PatchRects) lines draw
// only the segments that reach the strips; point items, which leave only
// labels and symbols, are skipped when the pass draws none, else draw only
// the icons that reach the strips (their labels are placed afresh).
bool kxDrawOverlayObject(kxCMapRenderer& renderer, kxIOverlaySource& source);
// Draws a polyline of screen points with a line primitive; with patch
// rectangles only the runs of segments that come within a line's reach of
// one of them (a dashed line's pattern then restarts at each run).
void kxDrawPolylineIn(kxCMapRenderer& renderer, kxCLinePrimitive* primitive,
                      const kxPoint_t* points, int32_t count, uint32_t colour,
                      const std::vector<kxIntRect_t>& patch);
// Whether a segment within the box of points (xmax, ymax included) can put
// a pixel into one of the rectangles: the test kxDrawPolylineIn makes of
// each segment, so a whole stretch of points whose box fails it draws
// nothing there.
bool kxLineBoxReaches(const kxIntRect_t& box, const std::vector<kxIntRect_t>& rects);
// Points of a kind-2 source whose projected positions lie within `half`
// pixels of (x, y) are appended to `found`; true when any was.
bool kxFindOverlayPoints(kxCMapRenderer& renderer, kxIOverlaySource& source, int32_t x, int32_t y,
                         int32_t half, std::vector<kxOverlayItem_t>* found);
// Rotates about the z axis, each coordinate rounded towards zero.
void kxRotateShape(const kxShapePoint_t* points, int32_t count, float angle, kxShapePoint_t* out);
// A shape at a screen point (through the perspective's raised projection
// when given): filled when asked, edges of `lineWidth`, round joints above 1.
void kxDrawShape(kxCCanvas* canvas, kxCPerspective* perspective, const kxShapePoint_t* points,
                 int32_t count, int32_t x, int32_t y, bool fill, int32_t lineWidth,
                 uint32_t colour);

// An icon group of a point item at its screen position.
struct kxIconGroup_t {
  int32_t x, y;
  kxOverlayIcon_t icons[4];
};
// The icons of each group: one at the position, more spread around it by
// descending priority.
void kxDrawIconClusters(kxCCanvas* canvas, const std::vector<kxIconGroup_t>& groups);
// Whether a group drawn at its point, as kxDrawIconClusters spreads it,
// can put a pixel into one of the rectangles.
bool kxIconGroupReaches(const kxIconGroup_t& group, const std::vector<kxIntRect_t>& rects);

// A source in a renderer overlay list.
class kxCOverlayObject final : public kxIOverlayObject {
 public:
  explicit kxCOverlayObject(kxIOverlaySource* source) : m_pSource(source) {}
  void Draw(kxCMapRenderer& renderer) override { kxDrawOverlayObject(renderer, *m_pSource); }
  kxIOverlaySource* Source() const { return m_pSource; }

 private:
  kxIOverlaySource* m_pSource;
};

// A polyline overlay of one line (a track): shown while it has two points.
class kxCTrackOverlay final : public kxIOverlaySource {
 public:
  kxCTrackOverlay(int32_t lineStyle, int32_t colour);
  void Add(double lon, double lat) { m_item.points.push_back({lon, lat}); }
  void Clear() { m_item.points.clear(); }
  bool Query(const double bounds[4], int32_t zoomClass, const double home[2]) override;
  bool NextItem(kxOverlayItem_t* item) override;
  void End() override { m_bGiven = false; }

 private:
  kxOverlayItem_t m_item;
  bool m_bGiven = false;
};

// The position marker: an arrow shape pointing along the heading (north up
// at heading 0), filled in its colour and outlined.
class kxCPositionMarker final : public kxIOverlaySource {
 public:
  explicit kxCPositionMarker(uint32_t colour, int32_t size = 10);
  void SetPosition(double lon, double lat, double headingDegrees);
  void Hide() { m_bShown = false; }
  bool Query(const double bounds[4], int32_t zoomClass, const double home[2]) override;
  bool NextItem(kxOverlayItem_t* item) override;
  void End() override { m_bGiven = false; }

 private:
  kxOverlayItem_t m_item;
  bool m_bShown = false;
  bool m_bGiven = false;
};
