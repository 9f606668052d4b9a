/*
 * Predicts the transform's output without calling it. OracleRun derives the geometry, sizes the
 * result and hands over to Planar or Rgb. Planar walks destination pixels and traces each back to
 * its source sample; Rgb walks source or resized rows forward instead, because the error carries
 * depend on the order of pixels. The destination image is consulted only for its pointers'
 * alignment and its pitch, which choose between chroma or carry variants; its samples are never
 * read.
 */
#include "imgoracle.h"

#include <algorithm>
#include <cstdint>

#include "imgframes.h"

namespace {

// Steps are source samples per resized pixel in 1/1024 units. Sizes are kept per stage because
// crop offsets count in the rotated image while the steps apply before rotation.
struct Geo {
  int32_t sw, sh;  // source
  int32_t wr, hr;  // resized
  int32_t wt, ht;  // rotated and mirrored
  bool resize;
  int32_t hstep, vstep;
};

Geo GeoOf(const OracleCase& c, int32_t sw, int32_t sh) {
  Geo g{sw, sh, sw, sh, 0, 0, false, 1024, 1024};
  // A request for the source's own size counts as no resize and takes the same-scale rules.
  // Otherwise steps round down, which keeps the last pixel inside the source: 8 to 3 gives 2730,
  // and pixel 2 reads (2 * 2730) >> 10 = 5.
  if (c.width > 0 && c.height > 0 && (c.width != sw || c.height != sh)) {
    g.resize = true, g.wr = c.width, g.hr = c.height;
    g.hstep = (sw << 10) / g.wr, g.vstep = (sh << 10) / g.hr;
  }
  const bool swap = c.angle == 90 || c.angle == 270;
  g.wt = swap ? g.hr : g.wr, g.ht = swap ? g.wr : g.hr;
  return g;
}

// Oriented pixel of a (wt, ht) image back to the pre-rotation (wp, hp) one.
void Unorient(int32_t angle, int32_t mirror, int32_t wp, int32_t hp, int32_t& x, int32_t& y) {
  // The mirror was applied last, so it is undone first, in the rotated size. For 90 degrees and a
  // 4 x 3 original, (0, 0) goes back to (0, 2): the bottom left corner had turned to the top left.
  const bool swap = angle == 90 || angle == 270;
  const int32_t wt = swap ? hp : wp, ht = swap ? wp : hp;
  if (mirror & 1) x = wt - 1 - x;
  if (mirror & 2) y = ht - 1 - y;
  int32_t px = x, py = y;
  if (angle == 90) px = y, py = hp - 1 - x;
  if (angle == 180) px = wp - 1 - x, py = hp - 1 - y;
  if (angle == 270) px = wp - 1 - y, py = x;
  x = px, y = py;
}

// Resized pixel and source luma sample of destination (x, y).
void Resized(const OracleCase& c, const Geo& g, int32_t x, int32_t y, int32_t& rx, int32_t& ry) {
  // The crop rectangle is measured in the rotated and mirrored image, so its offset is added
  // before the orientation is undone.
  rx = x + (c.crop ? c.rect.left : 0), ry = y + (c.crop ? c.rect.top : 0);
  Unorient(c.angle, c.mirror, g.wr, g.hr, rx, ry);
}
void SrcLuma(const OracleCase& c, const Geo& g, int32_t x, int32_t y, int32_t& sx, int32_t& sy) {
  int32_t rx, ry;
  Resized(c, g, x, y, rx, ry);
  sx = (rx * g.hstep) >> 10, sy = (ry * g.vstep) >> 10;
}

// Combined orientation of angle and mirror, as a (rotation, mirror) code
// normalised to one row of the eight: used to pick the chroma rule.
enum Orient { kId, kLR, kTB, k180, k90, k270, kTr, kAnti };
// Rows are angle / 90, columns the mirror bits: 180 with a left-right mirror equals a top-bottom
// mirror. The index is unchecked, so angle must be 0, 90, 180 or 270 and mirror 0 to 3.
Orient OrientOf(int32_t angle, int32_t mirror) {
  static const Orient t[4][4] = {{kId, kLR, kTB, k180},
                                 {k90, kTr, kAnti, k270},
                                 {k180, kTB, kLR, kId},
                                 {k270, kAnti, kTr, k90}};
  return t[angle / 90][mirror];
}

struct Window {
  int32_t col, row, w, h;
};

// Smallest and largest coordinates `map` gives over a w x h destination.
struct Box {
  // Both corners are inclusive, hence the + 1 where a size is derived.
  int32_t x0, y0, x1, y1;
};
template <class Map>
Box Bounds(int32_t w, int32_t h, Map map) {
  // Starts inverted so that the first pixel sets all four sides.
  Box b{INT32_MAX, INT32_MAX, -1, -1};
  for (int32_t y = 0; y < h; ++y)
    for (int32_t x = 0; x < w; ++x) {
      int32_t mx, my;
      map(x, y, mx, my);
      b.x0 = std::min(b.x0, mx), b.y0 = std::min(b.y0, my);
      b.x1 = std::max(b.x1, mx), b.y1 = std::max(b.y1, my);
    }
  return b;
}
// The source luma region the destination covers (same scale).
Window WindowOf(const OracleCase& c, const Geo& g, int32_t w, int32_t h) {
  // At the same scale the mapping is one to one, so the bounding box is exactly the region used,
  // with sides swapped after a quarter turn.
  const Box b = Bounds(
      w, h, [&](int32_t x, int32_t y, int32_t& sx, int32_t& sy) { SrcLuma(c, g, x, y, sx, sy); });
  return {b.x0, b.y0, b.x1 - b.x0 + 1, b.y1 - b.y0 + 1};
}

// Holds a reference, so the image must outlive it. Coordinates are not checked, and the chroma
// pitch rounds up for an odd luma pitch.
struct Src {
  const ImgPlanes& s;
  int32_t cp() const { return (s.pitch + 1) / 2; }
  uint8_t Y(int32_t x, int32_t y) const { return s.y[y * s.pitch + x]; }
  uint8_t U(int32_t x, int32_t y) const { return s.u[y * cp() + x]; }
  uint8_t V(int32_t x, int32_t y) const { return s.v[y * cp() + x]; }
};

void Planar(const OracleCase& c, const Geo& g, const Src& s, const ImgPlanes& dst, OracleOut& o) {
  const int32_t w = o.w, h = o.h, cw = (w + 1) / 2;
  const bool is422 = c.format == IMG_FMT_YUV422;
  const int32_t ch = is422 ? h : (h + 1) / 2;
  o.y.assign(static_cast<size_t>(w) * h, 0);
  o.u.assign(static_cast<size_t>(cw) * ch, 0);
  o.v = o.u;
  for (int32_t y = 0; y < h; ++y)
    for (int32_t x = 0; x < w; ++x) {
      int32_t sx, sy;
      SrcLuma(c, g, x, y, sx, sy);
      o.y[static_cast<size_t>(y) * w + x] = s.Y(sx, sy);
    }
  const Orient ori = OrientOf(c.angle, c.mirror);
  const int32_t l = c.crop ? c.rect.left : 0, t = c.crop ? c.rect.top : 0;
  // Rule L: the chroma under block pixel (dx, dy)'s luma sample.
  auto rule_l = [&](int32_t bx, int32_t by, int32_t dx, int32_t dy, int32_t& scx, int32_t& scy) {
    int32_t sx, sy;
    // The clamp serves odd sizes: with w 5, block 2 has only pixel 4, so dx 1 must not reach pixel
    // 5.
    SrcLuma(c, g, std::min(2 * bx + dx, w - 1), std::min(2 * by + dy, h - 1), sx, sy);
    scx = sx / 2, scy = sy / 2;
  };
  // Stays zero for a resize; the branches that use the window are same-scale ones.
  const Window win = g.resize ? Window{0, 0, 0, 0} : WindowOf(c, g, w, h);
  const int32_t wcw = (win.w + 1) / 2, wch = (win.h + 1) / 2;
  for (int32_t cy = 0; cy < ch; ++cy)
    for (int32_t cx = 0; cx < cw; ++cx) {
      int32_t scx = 0, scy = 0;
      if (!is422 && !g.resize) {
        if (ori == kId && c.angle == 0) {
          scx = l / 2 + cx, scy = t / 2 + cy;
        } else {  // each chroma plane oriented on its own, window chroma size
          int32_t x = cx, y = cy;
          Unorient(c.angle, c.mirror, wcw, wch, x, y);
          scx = win.col / 2 + x, scy = win.row / 2 + y;
        }
      } else if (!is422) {
        // Indexed by Orient, so the order must match the enum. The entry picks the block pixel
        // with the smallest resized coordinates: after a 90 degree turn that is the top right one,
        // (1, 0).
        static const int32_t kDx[] = {0, 1, 0, 1, 1, 0, 0, 1}, kDy[] = {0, 0, 1, 1, 0, 1, 0, 1};
        bool plane = ori == kId;
        if ((ori == k90 || ori == k270) && !c.crop) {
          // Uncropped quarter turns follow rule L only if these pitch, alignment and width
          // conditions all hold; a width of 6, for example, selects plane resampling. The expected
          // chroma can therefore differ between two destinations of equal size.
          const bool word = s.s.pitch % 2 == 0 && dst.pitch % 4 == 0 &&
                            reinterpret_cast<uintptr_t>(dst.y) % 4 == 0 && w % 4 == 0;
          plane = !word;
        }
        if (!plane) {
          rule_l(cx, cy, kDx[ori], kDy[ori], scx, scy);
        } else {  // each plane resampled at its own size
          // The luma steps are reused on chroma coordinates. For quarter turns the position is
          // first turned back within the swapped chroma size; the crop offsets are zero there.
          int32_t x = cx + l / 2, y = cy + t / 2;
          if (ori != kId) {
            const int32_t wrc = ch, hrc = cw;  // rotations swap the plane
            if (ori == k90) x = cy, y = hrc - 1 - cx;
            if (ori == k270) x = wrc - 1 - cy, y = cx;
          }
          scx = (x * g.hstep) >> 10, scy = (y * g.vstep) >> 10;
        }
      } else if (c.angle == 0) {
        if (!g.resize) {
          scx = l / 2 + cx, scy = t / 2 + cy / 2;
        } else {
          // Both rows of a pair use the upper row's position, so rows 2 and 3 both start from 2.
          scy = (((t + (cy & ~1)) * g.vstep) >> 10) / 2;
          // The offset is halved before the shift so its fraction counts: l 1 and step 1536 give
          // 768 + 1536 = 2304, column 2 at cx 1, where shifting each term alone would give 1.
          scx = ((g.hstep * l) / 2 + cx * g.hstep) >> 10;
        }
      } else if (g.resize) {
        const int32_t dx = c.angle == 270 ? 0 : 1, dy = c.angle == 90 ? 0 : 1;
        rule_l(cx, cy / 2, dx, dy, scx, scy);
      } else {  // same-scale 4:2:2 rotation of the window's chroma
        // Each destination row takes the chroma of its own source column.
        int32_t i = 0, j = 0;
        if (c.angle == 90) i = wch - 1 - cx, j = cy / 2;
        // Pairs count from the bottom: for a window 5 wide, row 0 takes column 2 alone, rows 1 and
        // 2 take column 1, and rows 3 and 4 column 0.
        if (c.angle == 270) i = cx, j = (win.w - 1 - cy) / 2;
        if (c.angle == 180) i = (win.h - 1 - cy) / 2, j = wcw - 1 - cx;
        scx = win.col / 2 + j, scy = win.row / 2 + i;
      }
      o.u[static_cast<size_t>(cy) * cw + cx] = s.U(scx, scy);
      o.v[static_cast<size_t>(cy) * cw + cx] = s.V(scx, scy);
    }
}

// One carry chain: pixels in walk order, pairs sharing chroma.
struct Px {
  int32_t dx, dy, y, cb, cr;
};
void Chain(OracleOut& o, const std::vector<Px>& px, const std::vector<bool>& pair_start,
           bool shortcut) {
  // Carries start at zero on each call, so callers pass exactly one row at a time.
  RefCarry k;
  for (size_t i = 0; i < px.size(); ++i) {
    const Px& p = px[i];
    uint16_t v;
    // A pair start with no pixel after it, the end of an odd row, is converted alone below.
    if (pair_start[i] && i + 1 < px.size()) {
      v = Ref565(p.y, p.cb, p.cr, k);
      o.rgb[static_cast<size_t>(p.dy) * o.w + p.dx] = v;
      const Px& q = px[i + 1];
      const RefCarry first = k;
      uint16_t v2 = Ref565(q.y, q.cb, q.cr, k);
      // With equal luma the second pixel repeats the first one's value and adds nothing to the
      // carries, so k returns to its state after the first.
      if (shortcut && p.y == q.y) v2 = v, k = first;
      o.rgb[static_cast<size_t>(q.dy) * o.w + q.dx] = v2;
      ++i;
    } else {
      o.rgb[static_cast<size_t>(p.dy) * o.w + p.dx] = Ref565(p.y, p.cb, p.cr, k);
    }
  }
}

void Rgb(const OracleCase& c, const Geo& g, const Src& s, const ImgPlanes& dst, OracleOut& o) {
  o.rgb.assign(static_cast<size_t>(o.w) * o.h, 0);
  const int32_t w = o.w, h = o.h;
  if (!g.resize) {
    const Window win = WindowOf(c, g, w, h);
    const uintptr_t win_y = reinterpret_cast<uintptr_t>(s.s.y) + win.row * s.s.pitch + win.col;
    // For a rotation the equal-luma shortcut applies only when addresses, pitches and window size
    // meet all of these; at angle 0 it always applies.
    const bool word = c.angle != 0 && reinterpret_cast<uintptr_t>(dst.pixels) % 4 == 0 &&
                      win_y % 2 == 0 && win.w % 2 == 0 && win.h % 2 == 0 && dst.pitch % 2 == 0 &&
                      s.s.pitch % 2 == 0;
    // Carries run along source (window) rows; at 0 those are destination rows.
    for (int32_t r = 0; r < win.h; ++r) {
      const int32_t crow = r / 2;  // each row its own chroma row, at every angle
      std::vector<Px> px;
      std::vector<bool> starts;
      for (int32_t col = 0; col < win.w; ++col) {
        // Forward rotation inside the window, the opposite direction to Unorient, since the walk
        // follows source rows.
        int32_t dx = col, dy = r;
        if (c.angle == 90) dx = win.h - 1 - r, dy = col;
        if (c.angle == 180) dx = win.w - 1 - col, dy = win.h - 1 - r;
        if (c.angle == 270) dx = r, dy = win.w - 1 - col;
        px.push_back({dx, dy, s.Y(win.col + col, win.row + r),
                      s.U(win.col / 2 + col / 2, win.row / 2 + crow),
                      s.V(win.col / 2 + col / 2, win.row / 2 + crow)});
        starts.push_back(col % 2 == 0);
      }
      Chain(o, px, starts, c.angle == 0 || word);
    }
    return;
  }
  // Resized positions covered, their destination pixel by the forward chain.
  const Box b = Bounds(
      w, h, [&](int32_t x, int32_t y, int32_t& rx, int32_t& ry) { Resized(c, g, x, y, rx, ry); });
  // The box is in resized coordinates, and the pairs and blocks below count from its corner, not
  // from even coordinates.
  const int32_t x0 = b.x0, y0 = b.y0, x1 = b.x1, y1 = b.y1;
  const int32_t l = c.crop ? c.rect.left : 0, t = c.crop ? c.rect.top : 0;
  auto dest = [&](int32_t rx, int32_t ry, int32_t& dx, int32_t& dy) {
    // Undoes Resized: rotate within the whole resized image, then take off the crop offset.
    dx = rx, dy = ry;
    if (c.angle == 90) dx = g.hr - 1 - ry, dy = rx;
    if (c.angle == 180) dx = g.wr - 1 - rx, dy = g.hr - 1 - ry;
    if (c.angle == 270) dx = ry, dy = g.wr - 1 - rx;
    dx -= l, dy -= t;
  };
  for (int32_t ry = y0; ry <= y1; ++ry) {
    const bool lone = (ry - y0) % 2 == 0 && ry == y1;
    // Both rows of a block use the lower row's chroma: of rows 0 to 4, rows 0 and 1 use row 1,
    // rows 2 and 3 use row 3, and row 4 has no partner and uses its own.
    const int32_t block_low = (ry - y0) % 2 == 0 ? (lone ? ry : ry + 1) : ry;
    const int32_t crow = ((block_low * g.vstep) >> 10) / 2;
    std::vector<Px> px;
    std::vector<bool> starts;
    for (int32_t rx = x0; rx <= x1; ++rx) {
      // The left pixel of the pair sets the chroma for both: with x0 3, pixel 4 uses column 3.
      const int32_t left = rx - (rx - x0) % 2;
      const int32_t ccol = ((left * g.hstep) >> 10) / 2;
      int32_t dx, dy;
      dest(rx, ry, dx, dy);
      px.push_back({dx, dy, s.Y((rx * g.hstep) >> 10, (ry * g.vstep) >> 10), s.U(ccol, crow),
                    s.V(ccol, crow)});
      starts.push_back((rx - x0) % 2 == 0);
    }
    Chain(o, px, starts, true);
  }
}

}  // namespace

void OracleDestSize(const OracleCase& c, int32_t sw, int32_t sh, int32_t& w, int32_t& h) {
  const Geo g = GeoOf(c, sw, sh);
  // right and bottom are exclusive, and a crop overrides the size the rotation would give. The
  // result does not depend on the destination, so a caller can allocate it from this.
  w = c.crop ? c.rect.right - c.rect.left : g.wt;
  h = c.crop ? c.rect.bottom - c.rect.top : g.ht;
}

OracleOut OracleRun(const OracleCase& c, const ImgPlanes& src, const ImgPlanes& dst) {
  const Geo g = GeoOf(c, src.width, src.height);
  OracleOut o;
  OracleDestSize(c, src.width, src.height, o.w, o.h);
  const Src s{src};
  // Formats other than RGB565 go to Planar, which treats all but YUV422 as having halved chroma
  // rows.
  if (c.format == IMG_FMT_RGB565)
    Rgb(c, g, s, dst, o);
  else
    Planar(c, g, s, dst, o);
  return o;
}
