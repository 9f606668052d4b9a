// Overlay objects: see kx/mapview/overlay.h.
#include "kx/mapview/overlay.h"

#include <algorithm>
#include <cmath>

#include "kx/mapview/palette.h"
#include "kx/mapview/style_table.h"

namespace {

// Draws overlay objects from a source and finds point items near a screen position. Both run the
// same cycle: Query with the bounds, NextItem until it returns false, then End; when Query
// refuses, neither of the others is called. Map positions become flat screen points first, and
// perspective is applied afterwards where needed. During a scroll pass the patch rectangles limit
// polylines and icon groups to what can touch the newly exposed strips. Two ready sources, a track
// and a position marker, give one item per query.
kxPoint_t Flat(kxCMapRenderer& r, const kxOverlayPoint_t& p) {
  kxPoint_t s{};
  r.Engine()->MapToScreen(p.lon, p.lat, &s.x, &s.y);
  return s;
}

// For things drawn upright at a point, such as icons and labels. Lines, areas and shapes start
// from Flat instead; shapes are projected later in kxDrawShape, and projecting them here too would
// do it twice.
kxPoint_t Placed(kxCMapRenderer& r, const kxOverlayPoint_t& p) {
  const kxPoint_t s = Flat(r, p);
  return r.PerspectiveActive() ? r.Perspective()->Project(s.x, s.y) : s;
}

// 0..359 of a whole or fractional angle.
double Turn(double degrees) {
  // fmod keeps the sign of its input, so -90 stays -90 and needs the added turn to become 270.
  double t = std::fmod(degrees, 360.0);
  if (t < 0) t += 360.0;
  return t;
}

// Wider than any line style's pen and its end dots.
constexpr int32_t kLineReach = 16;

bool BoxReaches(int32_t xmin, int32_t ymin, int32_t xmax, int32_t ymax,
                const std::vector<kxIntRect_t>& rects) {
  // Rectangles exclude their xmax and ymax. With the margin of 16, a line ending at x = 84 still
  // reaches a rectangle that starts at 100, and one ending at 83 does not.
  const int32_t x0 = xmin - kLineReach, x1 = xmax + kLineReach;
  const int32_t y0 = ymin - kLineReach, y1 = ymax + kLineReach;
  for (const kxIntRect_t& r : rects)
    if (x1 >= r.xmin && x0 < r.xmax && y1 >= r.ymin && y0 < r.ymax) return true;
  return false;
}

bool Reaches(const kxPoint_t& a, const kxPoint_t& b, const std::vector<kxIntRect_t>& rects) {
  return BoxReaches(std::min(a.x, b.x), std::min(a.y, b.y), std::max(a.x, b.x), std::max(a.y, b.y),
                    rects);
}

// Whether an icon group drawn at its point (as kxDrawIconClusters spreads
// it) can put a pixel into one of the rectangles.
bool GroupReaches(const kxIconGroup_t& g, const std::vector<kxIntRect_t>& rects) {
  int32_t size = 0;
  for (const kxOverlayIcon_t& icon : g.icons) {
    // Icons fill the array from the front, so the first null bitmap ends the group, as it does
    // when drawing.
    if (icon.bitmap == nullptr) break;
    size = std::max({size, static_cast<int32_t>(icon.bitmap->width),
                     static_cast<int32_t>(icon.bitmap->height)});
  }
  // The spread (half the first icon's size and 2) plus a whole icon each way.
  const int32_t reach = size / 2 + 2 + size + 1;
  for (const kxIntRect_t& r : rects)
    if (g.x + reach >= r.xmin && g.x - reach < r.xmax && g.y + reach >= r.ymin &&
        g.y - reach < r.ymax)
      return true;
  return false;
}

// A fresh item again, its containers keeping their storage for the next:
// a view of many point items passes through here once for each.
void Reset(kxOverlayItem_t& item) {
  // Each field of the item must be reset here; one left out would carry its value from one item
  // into the next whenever a source does not set it.
  item.points.clear();
  item.style = item.colour = item.extra = 0;
  item.position = {0, 0};
  item.name.clear();
  for (kxOverlayIcon_t& icon : item.icons) icon = kxOverlayIcon_t{};
  item.heading = 0;
  item.shape.clear();
  item.fill = false;
  item.shapeColour = 0;
  item.lineWidth = 0;
}

}  // namespace

bool kxIconGroupReaches(const kxIconGroup_t& group, const std::vector<kxIntRect_t>& rects) {
  return GroupReaches(group, rects);
}

bool kxLineBoxReaches(const kxIntRect_t& box, const std::vector<kxIntRect_t>& rects) {
  return BoxReaches(box.xmin, box.ymin, box.xmax, box.ymax, rects);
}

// An empty patch means a full draw. Otherwise neighbouring segments that reach the patch are
// joined into runs and the rest is skipped, so a long line costs little in a scroll pass.
void kxDrawPolylineIn(kxCMapRenderer& r, kxCLinePrimitive* primitive, const kxPoint_t* points,
                      int32_t count, uint32_t colour, const std::vector<kxIntRect_t>& patch) {
  if (patch.empty()) {
    r.DrawWithStyle(primitive, points, count, colour);
    return;
  }
  for (int32_t i = 0; i + 1 < count;) {
    if (!Reaches(points[i], points[i + 1], patch)) {
      ++i;
      continue;
    }
    // j grows to the last point of the run. If of six points just segments 1-2 and 2-3 reach, i
    // stops at 1, j ends at 3 and three points are drawn in one call, keeping the joint between
    // them.
    int32_t j = i + 1;
    while (j + 1 < count && Reaches(points[j], points[j + 1], patch)) ++j;
    r.DrawWithStyle(primitive, points + i, j - i + 1, colour);
    i = j;
  }
}

// The angle is in radians. As screen y grows down, a positive angle turns clockwise: a quarter
// turn takes (0, -10) to about (10, 0). Results are truncated towards zero, z is kept, and out
// needs room for count points.
void kxRotateShape(const kxShapePoint_t* points, int32_t count, float angle, kxShapePoint_t* out) {
  const float c = std::cos(angle), s = std::sin(angle);
  for (int32_t i = 0; i < count; ++i) {
    const float x = static_cast<float>(points[i].x), y = static_cast<float>(points[i].y);
    out[i] = {static_cast<int32_t>(x * c - y * s), static_cast<int32_t>(x * s + y * c),
              points[i].z};
  }
}

void kxDrawShape(kxCCanvas* canvas, kxCPerspective* perspective, const kxShapePoint_t* points,
                 int32_t count, int32_t x, int32_t y, bool fill, int32_t lineWidth,
                 uint32_t colour) {
  if (canvas == nullptr || points == nullptr || count <= 0) return;
  std::vector<kxPoint_t> screen(static_cast<size_t>(count));
  for (int32_t i = 0; i < count; ++i) {
    const int32_t px = points[i].x + x, py = points[i].y + y;
    // z matters only with a perspective; without one the shape is drawn flat.
    screen[i] = perspective != nullptr ? perspective->ProjectRaised(px, py, points[i].z)
                                       : kxPoint_t{px, py};
  }
  if (fill && count >= 3) canvas->FillPolygon(screen.data(), count, colour);
  if (lineWidth <= 0) return;
  // The outline is left open, so a shape that wants a closed one repeats its first point at the
  // end, as kxCPositionMarker does.
  for (int32_t i = 0; i + 1 < count; ++i)
    canvas->DrawLine(screen[i].x, screen[i].y, screen[i + 1].x, screen[i + 1].y, lineWidth, colour);
  // Dots at the points fill the gaps between thick segments that meet at an angle.
  if (lineWidth > 1)
    for (const kxPoint_t& p : screen) canvas->DrawDot(p.x, p.y, 2 * lineWidth, colour);
}

void kxDrawIconClusters(kxCCanvas* canvas, const std::vector<kxIconGroup_t>& groups) {
  for (const kxIconGroup_t& g : groups) {
    kxOverlayIcon_t icons[4];
    int32_t n = 0;
    while (n < 4 && g.icons[n].bitmap != nullptr) icons[n] = g.icons[n], ++n;
    if (n == 0) continue;
    const kxBitmap_t* first = icons[0].bitmap;
    // The step comes from the group's first icon, before sorting. For a 24 by 24 icon it is 14, so
    // two icons of that size sit 14 pixels left and right of the point with 4 pixels between them.
    const int32_t s = std::max(first->width, first->height) / 2 + 2;
    const int32_t x = g.x - first->width / 2, y = g.y - first->height / 2;
    // Higher priority takes the earlier slot, for three icons the top one. The stable sort keeps
    // the given order among equals, so icons do not swap places between draws.
    std::stable_sort(icons, icons + n, [](const kxOverlayIcon_t& a, const kxOverlayIcon_t& b) {
      return a.priority > b.priority;
    });
    static const int32_t kSpread[5][4][2] = {
        {},
        {{0, 0}},
        {{-1, 0}, {1, 0}},
        {{0, -1}, {-1, 1}, {1, 1}},
        {{-1, -1}, {1, -1}, {-1, 1}, {1, 1}},
    };
    for (int32_t i = 0; i < n; ++i)
      canvas->DrawBitmap(x + kSpread[n][i][0] * s, y + kSpread[n][i][1] * s, icons[i].bitmap);
  }
}

bool kxDrawOverlayObject(kxCMapRenderer& r, kxIOverlaySource& source) {
  const int32_t kind = kxOverlayGetKind(&source);
  const std::vector<kxIntRect_t>& patch = r.PatchRects();
  // Point items have nothing to add in a scroll pass without labels and symbols, so the source is
  // not even queried; this still counts as success.
  if (!patch.empty() && kind == kOverlayPointItems && !r.LabelsAndSymbols()) return true;
  double bounds[4];
  r.GetVisibleBounds(bounds);
  kxCStyleTable* styles = r.Styles();
  if (!source.Query(bounds, styles->GetZoomClass(), r.Home())) return false;
  const int32_t rotation = kind == kOverlayShapes ? r.Engine()->Rotation() : 0;
  std::vector<kxIconGroup_t> groups;
  kxOverlayItem_t item;
  while (source.NextItem(&item)) {
    switch (kind) {
      case kOverlayPolylines:
      case kOverlayPolygons: {
        std::vector<kxPoint_t> pts;
        pts.reserve(item.points.size());
        for (const kxOverlayPoint_t& p : item.points) pts.push_back(Flat(r, p));
        const uint32_t colour = static_cast<uint32_t>(kxMapPaletteGet(item.colour));
        const int32_t n = static_cast<int32_t>(pts.size());
        if (kind == kOverlayPolylines)
          kxDrawPolylineIn(r, styles->GetLineStyle(item.style), pts.data(), n, colour, patch);
        else
          r.DrawAreaWithStyle(styles->GetAreaStyle(item.style), pts.data(), n, colour);
        break;
      }
      case kOverlayPointItems: {
        const kxPoint_t p = Placed(r, item.position);
        if (item.icons[0].bitmap != nullptr) {
          kxIconGroup_t g{p.x, p.y, {}};
          // Copies four entries, nulls included, because the null marks the group's end.
          std::copy(item.icons, item.icons + 4, g.icons);
          // In a scroll pass the shifted image covers all but the strips.
          if (patch.empty() || GroupReaches(g, patch)) groups.push_back(g);
        }
        if (!item.name.empty() && r.Labels() != nullptr) r.Labels()->Add(item.name, p.x, p.y, 19);
        break;
      }
      case kOverlayShapes: {
        const kxPoint_t p = Flat(r, item.position);
        // The heading is clockwise from north and is negated here and again in the radian factor.
        // Heading 90 on an unrotated map gives e = 270, an angle of -270 degrees, and the tip
        // turns to the right.
        const double e = Turn(-item.heading) - Turn(rotation);
        const int32_t count = static_cast<int32_t>(item.shape.size());
        std::vector<kxShapePoint_t> turned = item.shape;
        if (std::fabs(std::fmod(e, 360.0)) > 4.0)
          kxRotateShape(item.shape.data(), count, static_cast<float>(e) * -0.0174532924f,
                        turned.data());
        kxDrawShape(r.Canvas(), r.Perspective(), turned.data(), count, p.x, p.y, item.fill,
                    item.lineWidth, item.shapeColour);
        break;
      }
      default: break;
    }
    Reset(item);
  }
  // Icons wait until every item is read, so they lie over what the loop drew.
  if (kind == kOverlayPointItems && r.LabelsAndSymbols()) kxDrawIconClusters(r.Canvas(), groups);
  source.End();
  return true;
}

bool kxFindOverlayPoints(kxCMapRenderer& r, kxIOverlaySource& source, int32_t x, int32_t y,
                         int32_t half, std::vector<kxOverlayItem_t>* found) {
  kxPoint_t at{x, y};
  // The point is taken back to the flat plane once, so items can be compared by their Flat
  // positions.
  if (r.PerspectiveActive()) at = r.Perspective()->Unproject(x, y);
  const kxIntRect_t box{at.x - half, at.y - half, at.x + half, at.y + half};
  double bounds[4];
  r.ScreenRectToBounds(box, bounds);
  if (!source.Query(bounds, r.Styles()->GetZoomClass(), r.Home())) return false;
  bool any = false;
  if (kxOverlayGetKind(&source) == kOverlayPointItems) {
    kxOverlayItem_t item;
    while (source.NextItem(&item)) {
      const kxPoint_t p = Flat(r, item.position);
      // Both edges count: half = 5 around x = 100 accepts 95 to 105. Hits are added to found,
      // which is not cleared first.
      if (p.x >= box.xmin && p.x <= box.xmax && p.y >= box.ymin && p.y <= box.ymax) {
        found->push_back(item);
        any = true;
      }
      item = kxOverlayItem_t{};
    }
  }
  source.End();
  return any;
}

// ---- track and position marker ----

kxCTrackOverlay::kxCTrackOverlay(int32_t lineStyle, int32_t colour)
    : kxIOverlaySource(kOverlayPolylines) {
  m_item.style = lineStyle;
  m_item.colour = colour;
}

bool kxCTrackOverlay::Query(const double bounds[4], int32_t, const double*) {
  // Query rearms the single item; without it NextItem would return nothing on the second draw.
  m_bGiven = false;
  if (m_item.points.size() < 2) return false;
  double north = -90, west = 180, south = 90, east = -180;
  for (const kxOverlayPoint_t& p : m_item.points) {
    north = std::max(north, p.lat), south = std::min(south, p.lat);
    west = std::min(west, p.lon), east = std::max(east, p.lon);
  }
  // Bounds run north, west, south, east. The track's whole box is tested, so a track may be given
  // although none of its lines crosses the view.
  return !(east < bounds[1] || west > bounds[3] || north < bounds[2] || south > bounds[0]);
}

bool kxCTrackOverlay::NextItem(kxOverlayItem_t* item) {
  if (m_bGiven) return false;
  *item = m_item;
  m_bGiven = true;
  return true;
}

kxCPositionMarker::kxCPositionMarker(uint32_t colour, int32_t size)
    : kxIOverlaySource(kOverlayShapes) {
  // Below 2 the tenths would round to zero and the wings would vanish. Size 10 gives the tip at
  // (0, -10), wings at 6 and 8, and the notch at 4.
  const int32_t s = std::max(size, 2);
  // North up: tip, right wing, notch, left wing (screen y grows down).
  m_item.shape = {{0, -s, 0},
                  {s * 6 / 10, s * 8 / 10, 0},
                  {0, s * 4 / 10, 0},
                  {-s * 6 / 10, s * 8 / 10, 0},
                  {0, -s, 0}};
  m_item.fill = true;
  m_item.shapeColour = colour;
  m_item.lineWidth = 1;
}

void kxCPositionMarker::SetPosition(double lon, double lat, double headingDegrees) {
  m_item.position = {lon, lat};
  m_item.heading = headingDegrees;
  m_bShown = true;
}

bool kxCPositionMarker::Query(const double bounds[4], int32_t, const double*) {
  m_bGiven = false;
  const kxOverlayPoint_t& p = m_item.position;
  // Nothing is shown until SetPosition has been called once. The position itself is tested, not
  // the marker's extent, and the edges count as inside.
  return m_bShown && p.lat <= bounds[0] && p.lat >= bounds[2] && p.lon >= bounds[1] &&
         p.lon <= bounds[3];
}

bool kxCPositionMarker::NextItem(kxOverlayItem_t* item) {
  if (m_bGiven) return false;
  *item = m_item;
  m_bGiven = true;
  return true;
}
