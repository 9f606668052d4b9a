// Line and area primitives, the deferred list and the clippers.
#include "kx/mapview/primitives.h"

#include <cstdlib>
#include <cstring>
#include <new>

#include "kx/mapview/palette.h"
#include "kx/mapview/tilt_projection.h"
#include "kx/raster/raster_math.h"
#include "kx/raster/view_services.h"
#include "fixmath.h"
#include "line_kinds.h"

namespace {

// Draws styled lines and polygons on a canvas, flat or through a perspective, and holds some of
// the drawing back in a deferred list. CreateLinePrimitive and CreateAreaPrimitive build the
// primitive for a kind; its Draw strokes or fills points as given, and DrawProjected maps them
// through the perspective first. Cased and corridor lines stroke their edges at once and queue
// inner strokes or fills under pass 0 and arrows under pass 1 or 3. Flush then draws one pass at a
// time, so the queued primitives must still exist when it runs.
constexpr int32_t kViewMargin = 2000;

// Gives null instead of throwing when memory runs out; the factories below test for that and free
// the parts they have already built.
template <typename T, typename... A>
T* NewNothrow(A&&... args) {
  return new (std::nothrow) T(static_cast<A&&>(args)...);
}

// Draws an area primitive's fill from the deferred list.
class kxCAreaAsLine : public kxCLinePrimitive {
 public:
  kxCAreaAsLine(kxCCanvas* c, kxCAreaPrimitive* area) : kxCLinePrimitive(c), m_pArea(area) {}
  void Draw(const kxPoint_t* points, int32_t count, uint32_t colour) override {
    m_pArea->Draw(points, count, colour, nullptr);
  }
  void DrawProjected(kxCPerspective* perspective, const kxPoint_t* points, int32_t count,
                     uint32_t colour) override {
    m_pArea->DrawProjected(perspective, points, count, colour, nullptr);
  }

 private:
  // Not owned: the corridor line holds this adapter and the area separately and deletes each of
  // them.
  kxCAreaPrimitive* m_pArea;
};

}  // namespace

// Clipping.

bool ClipSegmentToRect(kxSegment_t& s, const kxClipRect_t& r) {
  return ClipSegmentInt(s.x0, s.y0, s.x1, s.y1, r.xmin, r.xmax, r.ymin, r.ymax);
}

// Cuts a segment to the view grown by kViewMargin on each side, because a wide stroke whose centre
// line runs just off the canvas can still reach it. For a view from 0 to 800, x may run from -2000
// to 2800. The bounds are computed in 64 bits so that adding the margin can't overflow.
bool ClipSegmentToView(kxPoint_t* p, int32_t xmin, int32_t xmax, int32_t ymin, int32_t ymax) {
  const int64_t l = int64_t{xmin} - kViewMargin, r = int64_t{xmax} + kViewMargin;
  const int64_t t = int64_t{ymin} - kViewMargin, b = int64_t{ymax} + kViewMargin;
  auto code = [&](const kxPoint_t& q) {
    return (q.y > b ? 1 : (q.y < t ? 2 : 0)) | (q.x > r ? 4 : (q.x < l ? 8 : 0));
  };
  const int c0 = code(p[0]), c1 = code(p[1]);
  // A shared bit means that both ends lie beyond the same side, so nothing can be visible: x =
  // -3000 and x = -2500 both give 8. No bits at all means that the segment is inside and stays as
  // it is.
  if ((c0 & c1) != 0) return false;
  if ((c0 | c1) == 0) return true;
  return ClipSegmentInt(p[0].x, p[0].y, p[1].x, p[1].y, static_cast<int32_t>(l),
                        static_cast<int32_t>(r), static_cast<int32_t>(t), static_cast<int32_t>(b));
}

// Deferred list.

kxCDeferredList::kxCDeferredList(uint32_t bytes) : m_buffer(new uint8_t[bytes]), m_nSize(bytes) {}

// Copies the points, so the caller may reuse its array at once, but keeps the bare primitive
// pointer, which must stay valid until the entry is flushed or dropped. Returns false and changes
// nothing when the count is negative or the buffer lacks room; the caller then draws directly or
// leaves the part out. A count of 0 is accepted and takes no space.
bool kxCDeferredList::Defer(const kxPoint_t* points, int32_t count, kxCLinePrimitive* primitive,
                            uint32_t colour, int32_t pass) {
  if (count < 0) return false;
  const uint64_t need = static_cast<uint64_t>(count) * sizeof(kxPoint_t);
  if (FreeBytes() < need) return false;
  m_bWaiting = true;
  // Counts runs rather than distinct primitives: entries for A, A, B, A make three groups.
  if (m_entries.empty() || m_entries.back().primitive != primitive) ++m_nGroups;
  m_entries.push_back({primitive, count, 0, pass, colour, m_nUsed});
  if (need != 0) std::memcpy(m_buffer.get() + m_nUsed, points, need);
  m_nUsed += static_cast<uint32_t>(need);
  return true;
}

// Draws the undrawn entries of one pass in the order they were queued. Entries of other passes
// keep m_bWaiting set, so the list needs one call for each pass in use. A primitive drawn from
// here must not defer into this same list, because growing m_entries would invalidate the loop.
void kxCDeferredList::Flush(int32_t pass, kxCPerspective* perspective) {
  if (!m_bWaiting) return;
  bool others = false;
  for (Entry& e : m_entries) {
    if (e.drawn) continue;
    if (e.pass != pass) {
      others = true;
      continue;
    }
    e.drawn = 1;
    const auto* pts = reinterpret_cast<const kxPoint_t*>(m_buffer.get() + e.offset);
    // Bit 1 of the pass marks points stored before projection. Pass 3 is therefore projected now,
    // while passes 0 and 1 are drawn as stored.
    if ((e.pass & 2) != 0 && perspective != nullptr) {
      e.primitive->DrawProjected(perspective, pts, e.count, e.colour);
    } else {
      e.primitive->Draw(pts, e.count, e.colour);
    }
  }
  m_bWaiting = others;
}

void kxCDeferredList::Reset(bool force) {
  // Drawn entries keep their buffer space until a reset. Without force, nothing is released while
  // some pass is still waiting.
  if (!force && m_bWaiting) return;
  m_entries.clear();
  m_nGroups = 0;
  m_nUsed = 0;
  m_bWaiting = false;
}

void kxCDeferredList::Resize(uint32_t bytes) {
  // Entries hold offsets into the old buffer, so they are dropped, drawn or not, before it is
  // replaced.
  Reset(true);
  m_buffer.reset(new uint8_t[bytes]);
  m_nSize = bytes;
}

// Line primitives.

void kxCLinePrimitive::DrawProjected(kxCPerspective* perspective, const kxPoint_t* points,
                                     int32_t count, uint32_t colour) {
  // Taking this path for an empty or negative count also keeps the count from becoming a huge
  // vector size below.
  if (perspective == nullptr || count <= 0) {
    Draw(points, count, colour);
    return;
  }
  std::vector<kxPoint_t> projected(static_cast<size_t>(count));
  for (int32_t i = 0; i < count; ++i) projected[i] = perspective->Project(points[i].x, points[i].y);
  // Draw is virtual, so a line type that needs nothing special in perspective gets its own style
  // here without overriding this method.
  Draw(projected.data(), count, colour);
}

bool kxCLinePrimitive::Clip(kxPoint_t* segment) const {
  return ClipSegmentToView(segment, 0, m_pCanvas->GetWidth(), 0, m_pCanvas->GetHeight());
}

void kxCPatternLine::Draw(const kxPoint_t* points, int32_t count, uint32_t colour) {
  const uint32_t c = m_bOwn ? m_nColour : colour;
  for (int32_t i = 0; i + 1 < count; ++i) {
    kxPoint_t s[2] = {points[i], points[i + 1]};
    if (!Clip(s)) continue;
    if (m_nWidth < 2) {
      m_pCanvas->DrawPatternLine(s[0].x, s[0].y, s[1].x, s[1].y, c, m_nPattern);
    } else {
      m_pCanvas->DrawDashedLine(s[0].x, s[0].y, s[1].x, s[1].y, m_nWidth, c, m_nPattern, 0);
    }
  }
}

void kxCSimpleLine::Draw(const kxPoint_t* points, int32_t count, uint32_t colour) {
  const uint32_t c = m_bOwn ? m_nColour : colour;
  for (int32_t i = 0; i + 1 < count; ++i) {
    kxPoint_t s[2] = {points[i], points[i + 1]};
    if (!Clip(s)) continue;
    switch (m_nOp) {
      case kRailway: m_pCanvas->DrawTickLine(s[0].x, s[0].y, s[1].x, s[1].y, c, m_nWidth); break;
      case kThin: m_pCanvas->DrawThinLine(s[0].x, s[0].y, s[1].x, s[1].y, c); break;
      case kZigzag: m_pCanvas->DrawZigzagLine(s[0].x, s[0].y, s[1].x, s[1].y, c); break;
      case kDoubleDotted: m_pCanvas->DrawDoubleLine(s[0].x, s[0].y, s[1].x, s[1].y, c); break;
      case kHair: m_pCanvas->DrawThinLineBold(s[0].x, s[0].y, s[1].x, s[1].y, c); break;
    }
  }
}

void kxCRoundLine::Draw(const kxPoint_t* points, int32_t count, uint32_t colour) {
  if (count < 1) return;
  const uint32_t c = m_bOwn ? m_nColour : colour;
  // A dot at each vertex rounds the ends and closes the wedge that two wide strokes leave open at
  // a bend. The dots use the unclipped points, so a vertex doesn't move when its segment is cut,
  // and a single point still shows as a dot.
  m_pCanvas->DrawDot(points[0].x, points[0].y, m_nWidth, c);
  for (int32_t i = 0; i + 1 < count; ++i) {
    kxPoint_t s[2] = {points[i], points[i + 1]};
    if (Clip(s)) m_pCanvas->DrawLine(s[0].x, s[0].y, s[1].x, s[1].y, m_nWidth, c);
    m_pCanvas->DrawDot(points[i + 1].x, points[i + 1].y, m_nWidth, c);
  }
}

kxCCasedLine::~kxCCasedLine() {
  delete m_pInner;
  delete m_pArrows;
}

void kxCCasedLine::Casing(const kxPoint_t* points, int32_t count, uint32_t colour) {
  if (count < 1) return;
  const uint32_t c = m_bOwn ? m_nCasingColour : colour;
  const int32_t w = m_nCasingWidth;
  m_pCanvas->DrawDot(points[0].x, points[0].y, w, c);
  for (int32_t i = 0; i + 1 < count; ++i) {
    kxPoint_t s[2] = {points[i], points[i + 1]};
    if (Clip(s)) m_pCanvas->DrawLine(s[0].x, s[0].y, s[1].x, s[1].y, w, c);
    m_pCanvas->DrawDot(points[i + 1].x, points[i + 1].y, w, c);
  }
}

void kxCCasedLine::Draw(const kxPoint_t* points, int32_t count, uint32_t colour) {
  // The casing goes straight to the canvas while the inner stroke waits for pass 0. Where two
  // cased lines cross, the casing of the second therefore doesn't cut through the inner stroke of
  // the first, as long as both were queued.
  Casing(points, count, colour);
  // The colour 0 is a placeholder: CreateLinePrimitive builds the inner line to use its own
  // colour. If the list is full, the inner stroke is drawn now instead of being lost.
  if (!DeferDraw(m_pList, points, count, m_pInner, 0, 0)) m_pInner->Draw(points, count, 0);
  // Arrows that no longer fit are left out.
  if (m_pArrows != nullptr) DeferDraw(m_pList, points, count, m_pArrows, 0, 1);
}

void kxCCasedLine::DrawProjected(kxCPerspective* perspective, const kxPoint_t* points,
                                 int32_t count, uint32_t colour) {
  if (perspective == nullptr || count <= 0) {
    Draw(points, count, colour);
    return;
  }
  std::vector<kxPoint_t> projected(static_cast<size_t>(count));
  for (int32_t i = 0; i < count; ++i) projected[i] = perspective->Project(points[i].x, points[i].y);
  Casing(projected.data(), count, colour);
  // These points are already projected, so they go under pass 0, which Flush doesn't project
  // again.
  if (!DeferDraw(m_pList, projected.data(), count, m_pInner, 0, 0)) {
    m_pInner->Draw(projected.data(), count, 0);
  }
  // Arrows get the original points under pass 3, and Flush projects them through DrawProjected.
  // Queuing the projected points here would apply the perspective twice.
  if (m_pArrows != nullptr) DeferDraw(m_pList, points, count, m_pArrows, 0, 3);
}

// Builds the closed outline of a segment widened by halfWidth with rounded ends: two long sides
// plus four points for each cap. For (0,0) to (100,0) and a half width of 10, the sides run at y =
// 10 and y = -10, and the far cap is (106,8), (110,3), (110,-3), (106,-8). A segment without
// length has no direction, so it returns false and leaves out unwritten.
bool BuildCapsule(int32_t x0, int32_t y0, int32_t x1, int32_t y1, int32_t halfWidth,
                  kxPoint_t out[13]) {
  if (x0 == x1 && y0 == y1) return false;
  // Ordering the ends by x makes a segment give the same outline in whichever direction it is
  // walked; a vertical one keeps its given order.
  if (x0 > x1) {
    std::swap(x0, x1);
    std::swap(y0, y1);
  }
  const int64_t dx = int64_t{x1} - x0, dy = int64_t{y1} - y0;
  // Length in 8-bit fixed point.
  const int64_t L = kxRoundedHypot(dx * 256, dy * 256);
  if (L == 0) return false;
  // (-l, h) is the segment's normal scaled to halfWidth. The factor 256 cancels the one inside L,
  // which is there to keep fractions of the length. The product can exceed 64 bits, hence the
  // 128-bit type.
  const int64_t l = kxRoundDiv(static_cast<__int128>(dy) * halfWidth * 256, L);
  const int64_t h = kxRoundDiv(static_cast<__int128>(dx) * halfWidth * 256, L);
  // cos / sin of 36 and 72 degrees over 1024; the caps turn (-l, h) away
  // from the segment in steps of 36 degrees.
  static constexpr int64_t kCos[4] = {828, 316, -316, -828};
  static constexpr int64_t kSin[4] = {602, 974, 974, 602};
  auto cap = [&](int32_t cx, int32_t cy, int64_t vx, int64_t vy, kxPoint_t* at) {
    for (int k = 0; k < 4; ++k) {
      at[k] = {static_cast<int32_t>(cx + kxRoundDiv(vx * kCos[k] + vy * kSin[k], 1024)),
               static_cast<int32_t>(cy + kxRoundDiv(-vx * kSin[k] + vy * kCos[k], 1024))};
    }
  };
  out[0] = {static_cast<int32_t>(x0 - l), static_cast<int32_t>(y0 + h)};
  out[1] = {static_cast<int32_t>(x1 - l), static_cast<int32_t>(y1 + h)};
  cap(x1, y1, -l, h, out + 2);
  out[6] = {static_cast<int32_t>(x1 + l), static_cast<int32_t>(y1 - h)};
  out[7] = {static_cast<int32_t>(x0 + l), static_cast<int32_t>(y0 - h)};
  cap(x0, y0, l, -h, out + 8);
  // Repeating the first point lets Outline walk the shape as a plain polyline of 12 segments.
  out[12] = out[0];
  return true;
}

kxCCorridorLine::~kxCCorridorLine() {
  // The adapter refers to m_pFill without owning it, so both need a delete.
  delete m_pFillLine;
  delete m_pFill;
  delete m_pArrows;
}

void kxCCorridorLine::Outline(const kxPoint_t* capsule, uint32_t colour) {
  const uint32_t c = m_bOwn ? m_nOutlineColour : colour;
  const int32_t w = m_nOutlineWidth;
  m_pCanvas->DrawDot(capsule[0].x, capsule[0].y, w, c);
  for (int32_t i = 0; i + 1 < 13; ++i) {
    kxPoint_t s[2] = {capsule[i], capsule[i + 1]};
    if (Clip(s)) m_pCanvas->DrawLine(s[0].x, s[0].y, s[1].x, s[1].y, w, c);
    m_pCanvas->DrawDot(capsule[i + 1].x, capsule[i + 1].y, w, c);
  }
}

void kxCCorridorLine::FillCapsule(const kxPoint_t* capsule, uint32_t colour) {
  // The fill is queued under pass 0 with points that are already in their final position. A full
  // list means drawing the area at once, through the same primitive that the adapter wraps.
  if (!DeferDraw(m_pList, capsule, 13, m_pFillLine, colour, 0)) {
    m_pFill->Draw(capsule, 13, colour, nullptr);
  }
}

void kxCCorridorLine::Draw(const kxPoint_t* points, int32_t count, uint32_t colour) {
  kxPoint_t capsule[13];
  for (int32_t i = 0; i + 1 < count; ++i) {
    // Each segment gets its own capsule, and the rounded ends overlap at the vertices to form the
    // joins. Repeated points produce no capsule and are skipped.
    if (!BuildCapsule(points[i].x, points[i].y, points[i + 1].x, points[i + 1].y, m_nHalfWidth,
                      capsule)) {
      continue;
    }
    // The outline is centred on the capsule's edge and comes before the fill, which then covers
    // its inner half.
    if (m_nOutlineWidth != 0) Outline(capsule, colour);
    FillCapsule(capsule, colour);
  }
  if (m_pArrows != nullptr && count > 0) DeferDraw(m_pList, points, count, m_pArrows, 0, 1);
}

void kxCCorridorLine::DrawProjected(kxCPerspective* perspective, const kxPoint_t* points,
                                    int32_t count, uint32_t colour) {
  if (perspective == nullptr) {
    Draw(points, count, colour);
    return;
  }
  // This is Tilt() + 45/70. A Tilt() of 0 gives about 0.64, so a half width of 20 becomes 12 after
  // truncation; a Tilt() of 1 gives about 1.64 and 32.
  const float factor = (perspective->Tilt() * 70.0f + 45.0f) * (1.0f / 70.0f);
  const int32_t half = static_cast<int32_t>(factor * static_cast<float>(m_nHalfWidth));
  kxClipRect_t visible;
  perspective->GetVisibleRect(&visible.xmin, &visible.xmax, &visible.ymin, &visible.ymax);
  auto inside = [&](const kxPoint_t& p) {
    return p.x >= visible.xmin && p.x <= visible.xmax && p.y >= visible.ymin && p.y <= visible.ymax;
  };
  kxPoint_t capsule[13];
  for (int32_t i = 0; i + 1 < count; ++i) {
    kxSegment_t s{points[i].x, points[i].y, points[i + 1].x, points[i + 1].y};
    // The cut is made before projection, against the part of the plane that the perspective can
    // show. A segment with both ends inside skips the clipper; otherwise s is shortened, and the
    // capsule is built on what remains.
    if (!(inside(points[i]) && inside(points[i + 1])) && !ClipSegmentToRect(s, visible)) continue;
    if (!BuildCapsule(s.x0, s.y0, s.x1, s.y1, half, capsule)) continue;
    if (m_nOutlineWidth != 0) {
      // The capsule is projected in place, so the outline and the fill share the same corners, and
      // the fill can be queued as finished points.
      for (kxPoint_t& p : capsule) p = perspective->Project(p.x, p.y);
      Outline(capsule, colour);
      FillCapsule(capsule, colour);
    } else {
      // Without an outline there is no edge that a later fill has to cover, so this one is
      // projected and drawn immediately instead of being queued.
      m_pFill->DrawProjected(perspective, capsule, 13, colour, nullptr);
    }
  }
  if (m_pArrows != nullptr && count > 0) DeferDraw(m_pList, points, count, m_pArrows, 0, 3);
}

void kxCBandedDashLine::Dash(int32_t x0, int32_t y0, int32_t x1, int32_t y1) {
  if (m_nDashWidth < 2) {
    m_pCanvas->DrawPatternLine(x0, y0, x1, y1, m_nDashColour, m_nPattern);
  } else {
    m_pCanvas->DrawDashedLine(x0, y0, x1, y1, m_nDashWidth, m_nDashColour, m_nPattern, 0);
  }
}

void kxCBandedDashLine::Draw(const kxPoint_t* points, int32_t count, uint32_t colour) {
  if (count < 2) return;
  const uint32_t band = m_bOwn ? m_nBandColour : colour;
  // The whole band is laid down before any dash; otherwise the band and dot of the next segment
  // would paint over the end of the previous dashes.
  for (int32_t i = 0; i + 1 < count; ++i) {
    kxPoint_t s[2] = {points[i], points[i + 1]};
    if (Clip(s)) m_pCanvas->DrawLine(s[0].x, s[0].y, s[1].x, s[1].y, m_nBandWidth, band);
    m_pCanvas->DrawDot(points[i + 1].x, points[i + 1].y, m_nBandWidth, band);
  }
  // The canvas clips the dashes itself.
  for (int32_t i = 0; i + 1 < count; ++i) {
    Dash(points[i].x, points[i].y, points[i + 1].x, points[i + 1].y);
  }
}

void kxCBandedDashLine::DrawProjected(kxCPerspective* perspective, const kxPoint_t* points,
                                      int32_t count, uint32_t colour) {
  if (perspective == nullptr) {
    Draw(points, count, colour);
    return;
  }
  if (count < 2) return;
  const uint32_t band = m_bOwn ? m_nBandColour : colour;
  kxPoint_t prev = perspective->Project(points[0].x, points[0].y);
  for (int32_t i = 1; i < count; ++i) {
    const kxPoint_t next = perspective->Project(points[i].x, points[i].y);
    kxPoint_t s[2] = {prev, next};
    if (Clip(s)) {
      m_pCanvas->DrawLine(s[0].x, s[0].y, s[1].x, s[1].y, m_nBandWidth, band);
      m_pCanvas->DrawDot(next.x, next.y, m_nBandWidth, band);
      // The dashes follow the clipped, projected segment, so they stay on the band just drawn.
      Dash(s[0].x, s[0].y, s[1].x, s[1].y);
    } else {
      m_pCanvas->DrawDot(next.x, next.y, m_nBandWidth, band);
    }
    prev = next;
  }
}

void kxCSideLine::Side(kxCPerspective* perspective, const kxPoint_t* points, int32_t count,
                       uint32_t colour) {
  // Strokes a line of about half the side width, shifted by half of it to one side of the path.
  // The side follows the order of the points, so reversing them moves the stroke across. Widths
  // below 1 draw nothing.
  const int64_t w = m_nSideWidth;
  if (count < 2 || w < 1) return;
  const uint32_t c = m_bOwn ? m_nColour : colour;
  const int32_t width = static_cast<int32_t>((w + 1) / 2);
  kxPoint_t P = points[0];
  bool havePrevious = false;
  kxPoint_t previousEnd{0, 0};
  for (int32_t i = 1; i < count; ++i) {
    const kxPoint_t Q = points[i];
    // A repeated point has no direction to shift along. P stays where it is, and the next
    // different point forms the segment.
    if (Q.x == P.x && Q.y == P.y) continue;
    // Products of unclipped points need all 64 bits.
    const int64_t cy = 256 * (int64_t{Q.y} - P.y), dx = 256 * (int64_t{Q.x} - P.x);
    const int64_t e = kxRoundedHypot(cy, dx);
    int64_t ox = 0, oy = 0;
    if (e != 0) {
      // Adding e before dividing by 2 * e rounds the shift w / 2 along the normal. For (0,0) to
      // (100,0) with w = 6, e is 25600, ox is 0 and oy is 179200 / 51200 = 3, with a stroke width
      // of 3.
      ox = -((e + cy * w) / (2 * e));
      oy = (e + dx * w) / (2 * e);
    }
    kxPoint_t s[2] = {{static_cast<int32_t>(P.x + ox), static_cast<int32_t>(P.y + oy)},
                      {static_cast<int32_t>(Q.x + ox), static_cast<int32_t>(Q.y + oy)}};
    if (perspective != nullptr) {
      s[0] = perspective->Project(s[0].x, s[0].y);
      s[1] = perspective->Project(s[1].x, s[1].y);
    }
    // P advances before the clip test, so a segment that is clipped away still provides the start
    // of the next one.
    P = Q;
    // Clip shortens s, but the joins need the true shifted ends, so they are saved first.
    const kxPoint_t movedStart = s[0], movedEnd = s[1];
    if (!Clip(s)) continue;
    m_pCanvas->DrawLine(s[0].x, s[0].y, s[1].x, s[1].y, width, c);
    if (havePrevious) {
      m_pCanvas->DrawDot(previousEnd.x, previousEnd.y, width, c);
      // At a bend the shifted ends no longer meet. With w = 6, the path (0,0), (100,0), (100,100)
      // ends its first stroke at (100,3) and starts the second at (97,0); the dots and the short
      // line bridge that gap.
      if (previousEnd.x != movedStart.x || previousEnd.y != movedStart.y) {
        m_pCanvas->DrawDot(movedStart.x, movedStart.y, width, c);
        kxPoint_t g[2] = {movedStart, previousEnd};
        if (Clip(g)) m_pCanvas->DrawLine(g[0].x, g[0].y, g[1].x, g[1].y, width, c);
      }
    }
    havePrevious = true;
    previousEnd = movedEnd;
  }
}

kxCLinePrimitive* CreateLinePrimitive(int32_t kind, kxCCanvas* canvas, kxCDeferredList* deferred,
                                      int32_t extra, int32_t width, uint32_t colour2,
                                      uint32_t colour1, uint32_t pattern, bool useOwnColour,
                                      bool perspective) {
  // The order of these tests matters, because each one can feed the next: in perspective, a round
  // line of width 3 becomes a side line, then a cased line, and ends up as a corridor. A round
  // line of width 2 stays round.
  if (perspective) {
    if (kind == kLineRound && width >= 3) kind = kLineSide;
    if (kind == kLineSide && width >= 3) kind = kLineCased;
    if (kind == kLineCased && width >= 2) kind = kLineCorridor;
    if (kind == kLineCasedArrows && width >= 2) kind = kLineCorridorArrows;
  }
  auto paletteArrows = [&]() {
    return kxNewArrowLine(canvas, width, extra, kxMapPaletteGet(314), kxMapPaletteGet(315),
                          kxMapPaletteGet(316), kxMapPaletteGet(317));
  };
  switch (kind) {
    case kLinePattern:
    case kLinePatternAlt:
      return NewNothrow<kxCPatternLine>(canvas, colour1, pattern, width, useOwnColour);
    case kLineRailway:
      return NewNothrow<kxCSimpleLine>(canvas, kxCSimpleLine::kRailway, colour1, width,
                                       useOwnColour);
    case kLineThin:
      return NewNothrow<kxCSimpleLine>(canvas, kxCSimpleLine::kThin, colour1, 0, useOwnColour);
    case kLineRound: return NewNothrow<kxCRoundLine>(canvas, colour1, width, useOwnColour);
    case kLineZigzag:
      return NewNothrow<kxCSimpleLine>(canvas, kxCSimpleLine::kZigzag, colour1, 0, useOwnColour);
    case kLineDoubleDotted:
      return NewNothrow<kxCSimpleLine>(canvas, kxCSimpleLine::kDoubleDotted, colour1, 0,
                                       useOwnColour);
    case kLineCased:
    case kLineCasedArrows: {
      // The inner line must use its own colour, since kxCCasedLine passes 0 for it.
      kxCLinePrimitive* inner =
          width > 1 ? static_cast<kxCLinePrimitive*>(
                          NewNothrow<kxCRoundLine>(canvas, colour1, width, true))
                    : NewNothrow<kxCSimpleLine>(canvas, kxCSimpleLine::kHair, colour1, 0, true);
      kxCLinePrimitive* arrows = kind == kLineCasedArrows ? paletteArrows() : nullptr;
      // A line that was asked for with arrows is not built without them. The casing is wider by
      // extra on each side: width 6 and extra 2 give 10.
      kxCLinePrimitive* line =
          inner == nullptr || (kind == kLineCasedArrows && arrows == nullptr)
              ? nullptr
              : NewNothrow<kxCCasedLine>(canvas, deferred, colour2, width + 2 * extra, inner,
                                         arrows, useOwnColour);
      // The cased line owns its parts only once it exists, so until then they are freed here.
      // Deleting null is harmless, so it doesn't matter which part failed.
      if (line == nullptr) {
        delete inner;
        delete arrows;
      }
      return line;
    }
    case kLineCorridor:
    case kLineCorridorArrows: {
      // A nonzero extra switches two things together: the corridor gets an outline in colour2, and
      // the fill keeps colour1. With an extra of 0 there is no outline, and the fill takes the
      // colour passed to Draw.
      kxCAreaPrimitive* fill =
          CreateAreaPrimitive(9, canvas, 0, colour1, colour1, 0, nullptr, extra != 0);
      kxCLinePrimitive* fillLine = fill ? NewNothrow<kxCAreaAsLine>(canvas, fill) : nullptr;
      kxCLinePrimitive* arrows = kind == kLineCorridorArrows ? paletteArrows() : nullptr;
      kxCCorridorLine* line =
          fillLine == nullptr || (kind == kLineCorridorArrows && arrows == nullptr)
              ? nullptr
              : NewNothrow<kxCCorridorLine>(canvas, deferred, colour2, extra != 0 ? 3 : 0, width,
                                            fill, arrows, useOwnColour);
      // The adapter is handed over separately after construction, so on failure it has to be freed
      // here along with the fill and the arrows.
      if (line == nullptr) {
        delete fillLine;
        delete fill;
        delete arrows;
        return nullptr;
      }
      line->SetFillLine(fillLine);
      return line;
    }
    case kLineArrows: {
      // A colour with all bits set means that none was given, and the palette supplies one.
      const uint32_t body =
          colour1 == 0xFFFFFFFFu ? static_cast<uint32_t>(kxMapPaletteGet(312)) : colour1;
      const uint32_t inner =
          colour2 == 0xFFFFFFFFu ? static_cast<uint32_t>(kxMapPaletteGet(313)) : colour2;
      return kxNewArrowLine(canvas, width, extra, 65503, inner, 65503, body);
    }
    case kLineBandedDash:
      return NewNothrow<kxCBandedDashLine>(canvas, colour2, colour1, width, extra, pattern,
                                           useOwnColour);
    case kLineSide:
      return NewNothrow<kxCSideLine>(canvas, colour1, width + 2 * extra, useOwnColour);
    // An unknown kind still yields a base primitive, so null from here means that memory ran out.
    default: return NewNothrow<kxCLinePrimitive>(canvas);
  }
}

// Area primitives.

void kxCAreaPrimitive::Edge(kxPoint_t a, kxPoint_t b, uint32_t colour) {
  kxPoint_t s[2] = {a, b};
  if (!ClipSegmentToView(s, 0, m_pCanvas->GetWidth(), 0, m_pCanvas->GetHeight())) return;
  switch (m_nKind) {
    case 3:
    case 4:
      m_pCanvas->DrawPatternLine(s[0].x, s[0].y, s[1].x, s[1].y, colour, m_nOutlinePattern);
      break;
    case 7:
      // The wide stroke goes first; the thin line in colour 0 then runs along its middle and
      // leaves the colour showing on both sides.
      m_pCanvas->DrawLine(s[0].x, s[0].y, s[1].x, s[1].y, 3, colour);
      m_pCanvas->DrawThinLine(s[0].x, s[0].y, s[1].x, s[1].y, 0);
      break;
    case 8: m_pCanvas->DrawZigzagLine(s[0].x, s[0].y, s[1].x, s[1].y, colour); break;
    default: m_pCanvas->DrawThinLine(s[0].x, s[0].y, s[1].x, s[1].y, colour); break;
  }
}

// Walks the polygon's border, including the closing edge from the last point to the first. Flag i
// belongs to the edge that starts at point i, so a non-null edgeFlags needs count entries; a zero
// hides that edge and null shows them all. The count must be at least 1, which Draw checks
// beforehand.
void kxCAreaPrimitive::Edges(const kxPoint_t* points, int32_t count, uint32_t colour,
                             const uint8_t* edgeFlags) {
  for (int32_t i = 1; i < count; ++i) {
    if (edgeFlags == nullptr || edgeFlags[i - 1] != 0) Edge(points[i - 1], points[i], colour);
  }
  if (edgeFlags == nullptr || edgeFlags[count - 1] != 0) Edge(points[count - 1], points[0], colour);
}

void kxCAreaPrimitive::Draw(const kxPoint_t* points, int32_t count, uint32_t colour,
                            const uint8_t* edgeFlags) {
  if (count <= 0 || points == nullptr) return;
  // Kind 6 applies this choice to its border alone, because its interior is filled with
  // m_nColour2.
  const uint32_t c = m_bUseOwnColour ? m_nOwnColour : colour;
  switch (m_nKind) {
    case 1: Edges(points, count, c, edgeFlags); break;
    case 2: m_pCanvas->FillPolygonPattern(points, count, m_pFillPattern, c, 0); break;
    case 3:
      // The fill comes first here and for kind 6, so that the border stays visible on top of it.
      m_pCanvas->FillPolygonPattern(points, count, m_pFillPattern, c, 1);
      Edges(points, count, c, edgeFlags);
      break;
    case 4:
    case 7:
    case 8: Edges(points, count, c, edgeFlags); break;
    case 5: m_pCanvas->FillPolygon(points, count, c); break;
    case 6:
      m_pCanvas->FillPolygon(points, count, m_nColour2);
      Edges(points, count, c, edgeFlags);
      break;
    case 9:
      Edges(points, count, c, edgeFlags);
      m_pCanvas->FillPolygon(points, count, c);
      break;
    default: break;
  }
}

void kxCAreaPrimitive::DrawProjected(kxCPerspective* perspective, const kxPoint_t* points,
                                     int32_t count, uint32_t colour, const uint8_t* edgeFlags) {
  if (perspective == nullptr) {
    Draw(points, count, colour, edgeFlags);
    return;
  }
  if (count <= 0 || points == nullptr) return;
  // If this allocation fails, the area is left out of the picture without an error. The projected
  // copy keeps the number and order of the points, so the edge flags still match.
  auto* projected = static_cast<kxPoint_t*>(std::malloc(sizeof(kxPoint_t) * count));
  if (projected == nullptr) return;
  for (int32_t i = 0; i < count; ++i) projected[i] = perspective->Project(points[i].x, points[i].y);
  Draw(projected, count, colour, edgeFlags);
  std::free(projected);
}

kxCAreaPrimitive* CreateAreaPrimitive(int32_t kind, kxCCanvas* canvas, int32_t reserved,
                                      uint32_t colour2, uint32_t colour1, uint32_t outlinePattern,
                                      const kxFillPattern_t* fillPattern, bool useOwnColour) {
  (void)reserved;
  // Kind 1 takes its own colour from colour2, and the other kinds take it from colour1.
  const uint32_t own = kind == 1 ? colour2 : colour1;
  // Kind 0 matches no case in Draw, so an out-of-range kind gives an object that draws nothing
  // rather than a null pointer.
  if (kind < 1 || kind > 9) kind = 0;
  return NewNothrow<kxCAreaPrimitive>(canvas, kind, own, colour2, outlinePattern, fillPattern,
                                      useOwnColour);
}
