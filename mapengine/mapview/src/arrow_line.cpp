// Arrows along a polyline: one around every sharp bend, one at the start and
// one at the end when there is room, evenly spaced ones in between. Each arrow
// is a shaft that bends with the line and a triangular head, painted as a
// wide dark border, a narrower border and a shaded body.
#include <algorithm>
#include <new>
#include <vector>

#include "kx/mapview/tilt_projection.h"
#include "kx/raster/raster_math.h"
#include "fixmath.h"
#include "line_kinds.h"

namespace {

// Turns a polyline into a row of painted arrows. Arrows first thins the points into vertices with
// running distances, then picks stretches of the path as start and end distances, and only then
// builds polygons for each stretch and hands them to Paint. The vertex list must be complete
// before any distance is looked up, because PointAt maps a distance back to a position and a
// segment. Positions stay in 1/16 pixel until the polygon corners are rounded, and the optional
// projection comes last, so lengths and widths are measured on the unprojected line.
int64_t Length(int64_t dx, int64_t dy) { return kxRoundedHypot(dx, dy); }

struct Vertex {
  uint8_t corner;
  int32_t x, y;
  int32_t dx, dy;
  int64_t length;    // to the next vertex
  int64_t distance;  // from the start
};

struct Interval {
  int64_t start, end;
};

// Derived once per call from the shaft width S. With S = 12: body length A = 30, gap G = 300,
// merge = 26, margin = 20 and thin = 3. O is the width of the inner border stroke.
struct Params {
  int64_t S, O, A, G, merge, margin, thin;
};

class kxCArrowLine : public kxCLinePrimitive {
 public:
  kxCArrowLine(kxCCanvas* c, int32_t width, int32_t extra, uint32_t border, uint32_t innerBorder,
               uint32_t shade, uint32_t body)
      : kxCLinePrimitive(c),
        m_nWidth(width),
        m_nExtra(extra),
        m_nBorder(border),
        m_nInnerBorder(innerBorder),
        m_nShade(shade),
        m_nBody(body) {}
  // The last argument is ignored; the colours come from the constructor.
  void Draw(const kxPoint_t* points, int32_t count, uint32_t) override {
    Arrows(nullptr, points, count);
  }
  void DrawProjected(kxCPerspective* perspective, const kxPoint_t* points, int32_t count,
                     uint32_t) override {
    Arrows(perspective, points, count);
  }

 private:
  void Arrows(kxCPerspective* perspective, const kxPoint_t* points, int32_t count);
  void Paint(const std::vector<std::vector<kxPoint_t>>& polygons, const Params& p);

  int32_t m_nWidth, m_nExtra;
  uint32_t m_nBorder, m_nInnerBorder, m_nShade, m_nBody;
};

// Leaves the list sorted by start, with stretches closer than merge joined. With merge = 26, {0,
// 30} and {50, 90} are 20 apart and become {0, 90}. Overlaps give a negative gap and join too; the
// max keeps the longer end when one stretch lies inside another.
void SortAndMerge(std::vector<Interval>& list, int64_t merge) {
  std::sort(list.begin(), list.end(),
            [](const Interval& a, const Interval& b) { return a.start < b.start; });
  std::vector<Interval> out;
  for (const Interval& i : list) {
    if (!out.empty() && i.start - out.back().end <= merge) {
      out.back().end = std::max(out.back().end, i.end);
    } else {
      out.push_back(i);
    }
  }
  list.swap(out);
}

// The point at distance d along the path, in 1/16 pixel, and its segment.
void PointAt(const std::vector<Vertex>& v, int64_t d, int64_t* x16, int64_t* y16, size_t* segment) {
  // Stops at the last segment at the latest, since the final vertex has no direction of its own. A
  // distance exactly on an inner vertex belongs to the segment that leaves it.
  size_t k = 0;
  while (k + 2 < v.size() && v[k + 1].distance <= d) ++k;
  const Vertex& a = v[k];
  // On a segment from (0, 0) to (30, 40), length 50, along = 25 gives (240, 320), which is pixel
  // (15, 20). The product is taken in 128 bits because three factors can outgrow 64.
  const int64_t along = d - a.distance;
  using W = __int128;
  *x16 = int64_t{a.x} * 16 + (a.length ? static_cast<int64_t>(W{along} * 16 * a.dx / a.length) : 0);
  *y16 = int64_t{a.y} * 16 + (a.length ? static_cast<int64_t>(W{along} * 16 * a.dy / a.length) : 0);
  *segment = k;
}

// Offset of half width h (pixels) to the left of direction (dx, dy), 1/16 px.
void Normal(int64_t dx, int64_t dy, int64_t h, int64_t* nx, int64_t* ny) {
  const int64_t len = Length(dx, dy);
  // No direction means no offset, and it avoids dividing by zero. Otherwise (3, 4) with h = 5
  // gives (-64, 48), that is 4 pixels by 3.
  if (len == 0) {
    *nx = *ny = 0;
    return;
  }
  *nx = static_cast<int64_t>(-static_cast<__int128>(dy) * h * 16 / len);
  *ny = static_cast<int64_t>(static_cast<__int128>(dx) * h * 16 / len);
}

}  // namespace

void kxCArrowLine::Arrows(kxCPerspective* perspective, const kxPoint_t* points, int32_t count) {
  Params p;
  // Arrows are wider under projection: a width of 8 gives S = 28 there and 12 on the flat map.
  // Lengths and gaps grow with it.
  p.S = perspective != nullptr ? int64_t{m_nWidth} * 28 / 8 : int64_t{m_nWidth} * 3 / 2;
  p.O = perspective != nullptr ? int64_t{m_nExtra} + 2 : int64_t{m_nExtra} * 2;
  if (p.S <= 0 || count < 2) return;
  p.A = p.S * 250 / 100;
  p.G = p.S * 2500 / 100;
  p.merge = std::max<int64_t>(p.S * 220 / 100, 1);
  p.margin = p.S * 170 / 100;
  p.thin = p.S >= 2 ? 3 : 0;

  std::vector<Vertex> v;
  v.reserve(32);
  for (int32_t i = 0; i < count; ++i) {
    const kxPoint_t& q = points[i];
    if (!v.empty()) {
      const int64_t dx = int64_t{q.x} - v.back().x, dy = int64_t{q.y} - v.back().y;
      if (dx == 0 && dy == 0) continue;
      // The range test comes first so that the squares below stay small and cannot overflow.
      if (dx >= -p.thin && dx <= p.thin && dy >= -p.thin && dy <= p.thin &&
          dx * dx + dy * dy <= p.thin * p.thin) {
        // A point this close moves the last vertex instead of adding one, so the path still ends
        // on the last input point. If the move lands on the vertex before, one of the two is
        // dropped to avoid a segment of zero length.
        v.back().x = q.x, v.back().y = q.y;
        if (v.size() >= 2 && v[v.size() - 2].x == q.x && v[v.size() - 2].y == q.y) v.pop_back();
        continue;
      }
    }
    v.push_back({0, q.x, q.y, 0, 0, 0, 0});
  }
  if (v.size() < 2) return;
  for (size_t i = 0; i < v.size(); ++i) {
    if (i + 1 < v.size()) {
      v[i].dx = v[i + 1].x - v[i].x;
      v[i].dy = v[i + 1].y - v[i].y;
      v[i].length = Length(v[i].dx, v[i].dy);
    }
    if (i > 0) v[i].distance = v[i - 1].distance + v[i - 1].length;
  }
  for (size_t i = 1; i + 1 < v.size(); ++i) {
    const int64_t a = v[i - 1].length, b = v[i].length;
    if (a < 3 || b == 0) continue;
    const int64_t d = Length(int64_t{v[i + 1].x} - v[i - 1].x, int64_t{v[i + 1].y} - v[i - 1].y);
    using W = __int128;
    // Law of cosines, in hundredths: -100 is straight on, 0 a right angle. With a = b = 10 and d =
    // 14 the value is 2, a corner; with d = 20 it is -100, none. The limit corresponds to a turn
    // of roughly 45 degrees.
    if (100 * (W{a} * a + W{b} * b - W{d} * d) / (2 * W{a} * b) >= -71) v[i].corner = 1;
  }

  const int64_t total = v.back().distance;
  // Stretches end at L at the latest, which leaves the margin beyond them for the head.
  const int64_t L = total - p.margin, A = p.A, G = p.G;
  std::vector<Interval> list;
  list.reserve(32);
  for (const Vertex& x : v) {
    if (!x.corner) continue;
    list.push_back({x.distance - 2 * A / 3, std::min(x.distance + 2 * A / 3, L)});
    SortAndMerge(list, p.merge);
  }
  // The list is sorted here, so front() is the first bend's arrow. A start arrow is added only if
  // that one begins far enough along.
  if (list.empty() || list.front().start >= std::max(A, G)) {
    list.push_back({0, std::min(A, L)});
    SortAndMerge(list, p.merge);
  }
  if (list.empty() || list.back().end <= L - G) {
    list.push_back({std::max<int64_t>(L - A, 0), L});
    SortAndMerge(list, p.merge);
  }
  // Fillers are appended to the same list, so the count is fixed first; otherwise they would be
  // taken for neighbours themselves.
  const size_t kept = list.size();
  for (size_t i = 0; i + 1 < kept; ++i) {
    const int64_t prevEnd = list[i].end, nextStart = list[i + 1].start;
    // A free gap of 1000 with A = 30 and G = 300 gives n = 1029 / 330 = 3 and step = 250, so the
    // arrows are centred 250, 500 and 750 into the gap. A gap of G or less gets none.
    const int64_t n = (nextStart + A - prevEnd - 1) / (A + G);
    if (n < 1) continue;
    const int64_t step = (nextStart - prevEnd) / (n + 1);
    int64_t at = prevEnd + step - A / 2;
    for (int64_t k = 0; k < n; ++k, at += step) list.push_back({at, at + A});
  }
  SortAndMerge(list, p.merge);

  // Half the outer stroke. With S = 12 and O = 4, grow is 4, the shaft's half width 10 and the
  // head's 16.
  const int64_t grow = (p.O + 4) / 2;
  const int64_t shaftHalf = p.S / 2 + grow, headHalf = p.S + grow;
  auto pixel = [&](int64_t x16, int64_t y16) {
    kxPoint_t q{static_cast<int32_t>(kxRoundDiv(x16, 16)),
                static_cast<int32_t>(kxRoundDiv(y16, 16))};
    return perspective != nullptr ? perspective->Project(q.x, q.y) : q;
  };
  for (const Interval& in : list) {
    // Capping at L can leave a stretch empty, as on a straight line shorter than the margin.
    if (in.end <= in.start) continue;
    // Cross-sections: the start, every vertex inside, the end.
    struct Section {
      int64_t x16, y16, nx, ny;
    };
    std::vector<Section> sections;
    int64_t x16, y16;
    size_t seg;
    PointAt(v, in.start, &x16, &y16, &seg);
    Section s{x16, y16, 0, 0};
    Normal(v[seg].dx, v[seg].dy, shaftHalf, &s.nx, &s.ny);
    sections.push_back(s);
    for (size_t k = 1; k + 1 < v.size(); ++k) {
      if (v[k].distance <= in.start || v[k].distance >= in.end) continue;
      Section c{int64_t{v[k].x} * 16, int64_t{v[k].y} * 16, 0, 0};
      int64_t ax, ay, bx, by;
      Normal(v[k - 1].dx, v[k - 1].dy, 1024, &ax, &ay);
      Normal(v[k].dx, v[k].dy, 1024, &bx, &by);
      // On an exact reversal the two offsets cancel, which would leave a width of zero; the
      // incoming one then serves alone.
      if (ax + bx == 0 && ay + by == 0) bx = ax, by = ay;
      Normal(-(ay + by), ax + bx, shaftHalf, &c.nx, &c.ny);
      sections.push_back(c);
    }
    size_t endSeg;
    PointAt(v, in.end, &x16, &y16, &endSeg);
    Section e{x16, y16, 0, 0};
    Normal(v[endSeg].dx, v[endSeg].dy, shaftHalf, &e.nx, &e.ny);
    sections.push_back(e);

    std::vector<std::vector<kxPoint_t>> polygons;
    for (size_t k = 0; k + 1 < sections.size(); ++k) {
      const Section &a = sections[k], &b = sections[k + 1];
      const kxPoint_t ca = pixel(a.x16, a.y16), cb = pixel(b.x16, b.y16);
      const kxPoint_t la = pixel(a.x16 + a.nx, a.y16 + a.ny),
                      lb = pixel(b.x16 + b.nx, b.y16 + b.ny);
      const kxPoint_t ra = pixel(a.x16 - a.nx, a.y16 - a.ny),
                      rb = pixel(b.x16 - b.nx, b.y16 - b.ny);
      // The first point is repeated at the end, because Paint strokes only from one listed point
      // to the next.
      polygons.push_back({ca, la, lb, cb, ca});
      polygons.push_back({ca, ra, rb, cb, ca});
    }

    // The tip: one end margin on along the path, stopping where the path
    // turns back toward the shaft's end.
    int64_t tx = v.back().x * int64_t{16}, ty = v.back().y * int64_t{16};
    const int64_t target = in.end + p.margin;
    for (size_t k = endSeg; k + 1 < v.size(); ++k) {
      // The shaft's end lies on the first segment, so the turn-back test starts with the one
      // after; otherwise a vertex behind the shaft's end could become the tip.
      if (k > endSeg) {
        const int64_t dNow = Length(v[k].x * 16 - e.x16, v[k].y * 16 - e.y16);
        const int64_t dNext = Length(v[k + 1].x * 16 - e.x16, v[k + 1].y * 16 - e.y16);
        if (dNext < dNow) {
          tx = v[k].x * int64_t{16}, ty = v[k].y * int64_t{16};
          break;
        }
      }
      if (v[k + 1].distance >= target) {
        size_t unused;
        PointAt(v, target, &tx, &ty, &unused);
        break;
      }
    }
    int64_t hx = tx - e.x16, hy = ty - e.y16;
    // Without a distance to the tip, the head takes the segment's direction.
    if (hx == 0 && hy == 0) hx = v[endSeg].dx, hy = v[endSeg].dy;
    const int64_t hl = Length(hx, hy);
    int64_t nx, ny;
    Normal(hx, hy, headHalf, &nx, &ny);
    // Moves the tip forward by grow pixels, matching the widening of the base.
    const int64_t gx = hl ? static_cast<int64_t>(static_cast<__int128>(hx) * grow * 16 / hl) : 0;
    const int64_t gy = hl ? static_cast<int64_t>(static_cast<__int128>(hy) * grow * 16 / hl) : 0;
    const kxPoint_t b1 = pixel(e.x16 + nx, e.y16 + ny), b2 = pixel(e.x16 - nx, e.y16 - ny);
    const kxPoint_t tip = pixel(tx + gx, ty + gy);
    polygons.push_back({b1, tip, b2, b1});
    Paint(polygons, p);
  }
}

void kxCArrowLine::Paint(const std::vector<std::vector<kxPoint_t>>& polygons, const Params& p) {
  // One vertical range for the whole arrow, so the shading runs on unbroken from polygon to
  // polygon.
  int32_t top = INT32_MAX, bottom = INT32_MIN;
  for (const auto& poly : polygons) {
    for (const kxPoint_t& q : poly) top = std::min(top, q.y), bottom = std::max(bottom, q.y);
  }
  const int32_t outer = static_cast<int32_t>(p.O + 4);
  const int32_t from = top - outer / 2 - 2, to = bottom + outer / 2 + 2;
  auto far = [](const std::vector<kxPoint_t>& poly) {
    for (const kxPoint_t& q : poly)
      if (IsFarCoordinate(q.x, q.y)) return true;
    return false;
  };
  // The dots fill the joints between wide strokes. A polygon with any far corner is left out
  // whole.
  auto outline = [&](int32_t width, uint32_t colour) {
    for (const auto& poly : polygons) {
      if (far(poly)) continue;
      for (size_t i = 0; i + 1 < poly.size(); ++i) {
        m_pCanvas->DrawLine(poly[i].x, poly[i].y, poly[i + 1].x, poly[i + 1].y, width, colour);
        m_pCanvas->DrawDot(poly[i].x, poly[i].y, width, colour);
      }
    }
  };
  // Each pass covers all polygons before the next begins, so no border crosses a neighbour's body.
  // The outer stroke is 4 wider, which leaves a rim of 2 pixels outside the inner one.
  outline(outer, m_nBorder);
  outline(static_cast<int32_t>(p.O), m_nInnerBorder);
  for (const auto& poly : polygons) {
    if (far(poly)) continue;
    m_pCanvas->FillPolygonGradient(poly.data(), static_cast<int32_t>(poly.size()), m_nBody,
                                   m_nShade, 1, from, to);
    for (size_t i = 0; i + 1 < poly.size(); ++i) {
      m_pCanvas->DrawThinLineGradient(poly[i].x, poly[i].y, poly[i + 1].x, poly[i + 1].y, m_nBody,
                                      m_nShade, 1, from, to);
    }
  }
}

// Returns null when memory runs out. The caller owns the object.
kxCLinePrimitive* kxNewArrowLine(kxCCanvas* canvas, int32_t width, int32_t extra,
                                 uint32_t borderColour, uint32_t innerBorderColour,
                                 uint32_t shadeColour, uint32_t bodyColour) {
  return new (std::nothrow)
      kxCArrowLine(canvas, width, extra, borderColour, innerBorderColour, shadeColour, bodyColour);
}
