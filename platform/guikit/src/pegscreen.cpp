// GUI kit screen: clipping, primitives, bitmaps and kit-font text on
// RGB565 canvases.
#include "peg/pegscreen.h"

#include <algorithm>
#include <cmath>
#include <cstdlib>
#include <cstring>
#include <typeinfo>

#include "ce/bytes.h"
#include "peg/pegresource.h"
#include "peg/pegthing.h"
#include "pegglyphruns.h"

// Software renderer that draws into 16-bit pixel arrays held on a stack of canvases, the screen at
// the bottom and off-screen bitmaps above it. BeginDraw and EndDraw push and pop nested clip
// rectangles on the top canvas, and the drawing code writes only inside the cached m_clip. Shapes,
// bitmaps and text first report their area through Damage, then write pixels. The damage is
// collected for the screen canvas alone and goes to m_target in one Blit when the outermost
// EndDraw empties that canvas's clip stack. BeginDraw and EndDraw must therefore be paired, as
// must OpenCanvas and CloseCanvas.
struct PegScreen::Owned {
  PegBitmap bitmap;
  // bitmap.data points into this vector, so it must not be resized once CreateBitmap has filled
  // it.
  std::vector<WORD> pixels;
};

namespace {

// Rectangles include their right and bottom edges, hence the - 1: a width of 10 at 0 gives 0 to 9.
PegRect Bounds(int ox, int oy, int w, int h) {
  return {static_cast<SHORT>(ox), static_cast<SHORT>(oy), static_cast<SHORT>(ox + w - 1),
          static_cast<SHORT>(oy + h - 1)};
}

// RGB565 spread over 32 bits (green high, red and blue low) so the three
// channels blend in one multiply; alpha in 0..32.
constexpr uint32_t kSpread = 0x07E0F81Fu;
// Copying the colour into both halves and masking leaves gaps between the channels: 0xFFFF becomes
// 0x07E0F81F.
inline uint32_t Spread(PegColour c) { return (c | (static_cast<uint32_t>(c) << 16)) & kSpread; }
inline PegColour Blend32(PegColour dst, uint32_t src, uint32_t alpha32) {
  const uint32_t d = Spread(dst);
  // The mask's top five bits are zero, which leaves room for a product with up to 32. A channel
  // darker in src than in dst gives a negative difference; unsigned wraparound carries it until d
  // is added back, and the mask drops what spilled into the gaps.
  const uint32_t r = (d + (((src - d) * alpha32) >> 5)) & kSpread;
  // Folding the high half down puts green back between red and blue.
  return static_cast<PegColour>(r | (r >> 16));
}

PegColour Mix(PegColour dst, PegColour src, int alpha) {  // alpha 0..255
  // Rounds 0..255 to 0..32 so that both ends are exact: 255 gives 8287 / 255 = 32, a full
  // replacement, while 3 gives 223 / 255 = 0 and leaves the pixel as it was.
  return Blend32(dst, Spread(src), static_cast<uint32_t>((alpha * 32 + 127) / 255));
}

// A dash of 0 means no pattern was set, so it counts as a solid line just as all ones does.
bool Solid(DWORD dash) { return dash == 0 || dash == 0xFFFFFFFFu; }

}  // namespace

PegScreen::PegScreen(const PegRect& rect)
    : m_width(std::max(rect.Width(), 0)),
      m_height(std::max(rect.Height(), 0)),
      m_pixels(static_cast<size_t>(m_width) * m_height, 0) {
  // The bottom canvas borrows m_pixels' storage, so that vector must keep its size for the
  // screen's lifetime. Its origin is the rectangle's corner, which lets callers draw in the same
  // coordinates as the widgets.
  m_canvases.push_back({m_pixels.data(), m_width, m_height, rect.left, rect.top, {}, {}});
  UpdateClip();
}

// Defined here because destroying the unique_ptrs in m_owned needs the complete Owned type.
PegScreen::~PegScreen() = default;

// Reads the screen canvas even while an off-screen one is open. Points outside it give 0, which
// cannot be told from a black pixel.
PegColour PegScreen::GetPixel(int x, int y) const {
  const Canvas& c = m_canvases.front();
  x -= c.ox;
  y -= c.oy;
  if (x < 0 || y < 0 || x >= c.width || y >= c.height) return 0;
  return c.pixels[static_cast<size_t>(y) * c.width + x];
}

// ---------------------------------------------------------------------------
// Clipping

const PegRect& PegScreen::Clip() const { return m_clip; }

// m_clip is a cache of the top clip of the top canvas, or of the whole canvas when nothing is
// open. Any change to either stack must be followed by this call, or drawing goes on with the
// previous limits.
void PegScreen::UpdateClip() {
  const Canvas& c = m_canvases.back();
  m_clip = c.clips.empty() ? Bounds(c.ox, c.oy, c.width, c.height) : c.clips.back();
}

void PegScreen::BeginDraw(const PegThing* caller) {
  // Without a caller the rectangle spans practically the whole SHORT range, so that only the
  // canvas or the enclosing clip limits it.
  BeginDraw(caller, caller ? caller->Rect() : Bounds(-32768, -32768, 65535, 65535));
}

void PegScreen::BeginDraw(const PegThing* caller, const PegRect& clip) {
  Canvas& c = m_canvases.back();
  PegRect r = clip;
  if (c.clips.empty()) {
    r = r & Bounds(c.ox, c.oy, c.width, c.height);
    // At the outermost level on the screen an object also keeps inside its
    // ancestors' client areas.
    if (caller && m_canvases.size() == 1) {
      // A widget rendered to an off-screen bitmap skips this, so parts its ancestors would cut off
      // on the screen are still drawn there.
      r = r & caller->Rect();
      for (const PegThing* p = caller->Parent(); p; p = p->Parent()) r = r & p->ClientRect();
    }
  } else {
    // A nested frame can only narrow the enclosing one. The ancestors are already accounted for by
    // the outermost frame.
    r = r & c.clips.back();
    if (caller) r = r & caller->Rect();
  }
  c.clips.push_back(r);
  // A frame opened without a caller inherits the enclosing one, so that DrawText can still name an
  // owner. The two stacks grow and shrink together.
  c.callers.push_back(caller ? caller : (c.callers.empty() ? nullptr : c.callers.back()));
  UpdateClip();
}

void PegScreen::EndDraw() {
  Canvas& c = m_canvases.back();
  if (c.clips.empty()) return;
  c.clips.pop_back();
  if (!c.callers.empty()) c.callers.pop_back();
  UpdateClip();
  // Flushing only at the outermost level sends a widget and its nested children to the target as
  // one update.
  if (c.clips.empty() && m_canvases.size() == 1 && !m_damage.IsEmpty()) {
    const PegRect damage = m_damage;
    // Cleared whether or not there is a target, so the next outermost frame starts with no old
    // damage.
    m_damage = kPegEmptyRect;
    if (m_target) {
      PegRect local = damage;
      // The target gets the area relative to the first pixel of m_pixels, not in screen
      // coordinates.
      local.Shift(-c.ox, -c.oy);
      m_target->Blit(m_pixels.data(), m_width, m_width, m_height, local);
    }
  }
}

void PegScreen::Damage(const PegRect& r) {
  // Off-screen drawing changes nothing visible, so it must not add to the screen's damage.
  if (m_canvases.size() != 1) return;
  const PegRect d = r & m_clip;
  // One bounding box is kept, so two distant changes also send the area between them. Damage
  // reported outside any frame waits for the next outermost EndDraw.
  if (!d.IsEmpty()) m_damage = m_damage | d;
}

// ---------------------------------------------------------------------------
// Pixels

void PegScreen::Plot(int x, int y, PegColour col) {
  if (!m_clip.Contains(x, y)) return;
  const Canvas& c = m_canvases.back();
  c.pixels[static_cast<size_t>(y - c.oy) * c.width + (x - c.ox)] = col;
}

void PegScreen::Blend(int x, int y, PegColour col, int alpha) {
  if (!m_clip.Contains(x, y)) return;
  const Canvas& c = m_canvases.back();
  WORD& p = c.pixels[static_cast<size_t>(y - c.oy) * c.width + (x - c.ox)];
  p = Mix(p, col, alpha);
}

// Both ends are included and x0 must not exceed x1; a reversed or fully clipped span draws
// nothing.
void PegScreen::Span(int x0, int x1, int y, PegColour col) {
  if (y < m_clip.top || y > m_clip.bottom) return;
  x0 = std::max<int>(x0, m_clip.left);
  x1 = std::min<int>(x1, m_clip.right);
  if (x1 < x0) return;
  const Canvas& c = m_canvases.back();
  std::fill_n(c.pixels + static_cast<size_t>(y - c.oy) * c.width + (x0 - c.ox), x1 - x0 + 1, col);
}

// Scrolls the clipped part of the area by dy rows, down when positive. The rows left exposed keep
// their old pixels, so the caller has to repaint them. A shift larger than the clipped height does
// nothing.
void PegScreen::MoveArea(const PegRect& area, int dy) {
  const PegRect r = area & m_clip;
  if (r.IsEmpty() || dy == 0 || std::abs(dy) > r.Height()) return;
  Damage(r);
  const Canvas& c = m_canvases.back();
  const size_t bytes = static_cast<size_t>(r.Width()) * sizeof(WORD);
  auto row = [&](int y) {
    return c.pixels + static_cast<size_t>(y - c.oy) * c.width + (r.left - c.ox);
  };
  if (dy < 0) {
    // Rows are copied in the order that reads each source before it is overwritten: from the top
    // when moving up, from the bottom when moving down. With rows 0 to 9 and dy = -3, row 0 takes
    // row 3 and the last copy is row 6 from row 9.
    for (int y = r.top; y <= r.bottom + dy; ++y) std::memmove(row(y), row(y - dy), bytes);
  } else {
    for (int y = r.bottom; y >= r.top + dy; --y) std::memmove(row(y), row(y - dy), bytes);
  }
}

void PegScreen::Stamp(int x, int y, int width, PegColour col) {
  if (width <= 1) {
    Plot(x, y, col);
    return;
  }
  // An even width has its extra pixel to the right and below: width 4 covers offsets -1 to 2,
  // width 3 covers -1 to 1.
  const int lo = -(width - 1) / 2, hi = width / 2;
  for (int dy = lo; dy <= hi; ++dy) Span(x + lo, x + hi, y + dy, col);
}

void PegScreen::PutPixel(int x, int y, PegColour col) {
  Damage(
      {static_cast<SHORT>(x), static_cast<SHORT>(y), static_cast<SHORT>(x), static_cast<SHORT>(y)});
  Plot(x, y, col);
}

// ---------------------------------------------------------------------------
// Shapes

void PegScreen::Rectangle(const PegRect& r, const PegBrush& brush) {
  if (r.IsEmpty()) return;
  Damage(r);
  if (brush.filled)
    for (int y = r.top; y <= r.bottom; ++y) Span(r.left, r.right, y, brush.fill);
  // The outline grows inward and is capped by the shorter side, so it cannot leave the rectangle:
  // a brush of 6 on a 10 by 4 box draws 4 rows. A width of 0 draws no outline.
  const int w = std::min<int>(brush.width, std::min(r.Width(), r.Height()));
  for (int i = 0; i < w; ++i) {
    Span(r.left, r.right, r.top + i, brush.line);
    Span(r.left, r.right, r.bottom - i, brush.line);
    // The sides leave out the w rows at top and bottom, which the spans above have already
    // painted.
    for (int y = r.top + w; y <= r.bottom - w; ++y) {
      Plot(r.left + i, y, brush.line);
      Plot(r.right - i, y, brush.line);
    }
  }
}

void PegScreen::Line(int x0, int y0, int x1, int y1, const PegBrush& brush) {
  const int w = std::max<int>(brush.width, 1);
  // A stamp reaches at most w / 2 pixels from the line, so this margin covers thick lines with one
  // pixel to spare.
  const int grow = w / 2 + 1;
  Damage({static_cast<SHORT>(std::min(x0, x1) - grow), static_cast<SHORT>(std::min(y0, y1) - grow),
          static_cast<SHORT>(std::max(x0, x1) + grow),
          static_cast<SHORT>(std::max(y0, y1) + grow)});
  // Thin solid lines along an axis need no stepping; the widget borders are drawn this way.
  if (w == 1 && Solid(brush.dash)) {
    if (y0 == y1) {
      Span(std::min(x0, x1), std::max(x0, x1), y0, brush.line);
      return;
    }
    if (x0 == x1) {
      if (x0 < m_clip.left || x0 > m_clip.right) return;
      const Canvas& c = m_canvases.back();
      const int top = std::max<int>(std::min(y0, y1), m_clip.top);
      const int end = std::min<int>(std::max(y0, y1), m_clip.bottom);
      if (top > end) return;
      WORD* p = c.pixels + static_cast<ptrdiff_t>(top - c.oy) * c.width + (x0 - c.ox);
      for (int y = top; y <= end; ++y, p += c.width) *p = brush.line;
      return;
    }
  }
  const int dx = std::abs(x1 - x0), dy = -std::abs(y1 - y0);
  const int sx = x0 < x1 ? 1 : -1, sy = y0 < y1 ? 1 : -1;
  // Bresenham's error term with dy kept negative. Both tests below use the same e2, so one step
  // can move in x and y together. From (0,0) to (4,2) it visits (1,1), (2,1), (3,2) and (4,2).
  int err = dx + dy;
  for (unsigned i = 0;; ++i) {
    // The dash is read from the lowest bit, one bit per step, and repeats after 32 steps: 0x0F
    // draws four and skips 28. Steps are counted, not length, so a diagonal's dashes come out
    // longer.
    if (Solid(brush.dash) || (brush.dash >> (i % 32)) & 1u) Stamp(x0, y0, w, brush.line);
    if (x0 == x1 && y0 == y1) break;
    const int e2 = 2 * err;
    if (e2 >= dy) {
      err += dy;
      x0 += sx;
    }
    if (e2 <= dx) {
      err += dx;
      y0 += sy;
    }
  }
}

void PegScreen::PolyLine(const PegPoint* points, int count, const PegBrush& brush) {
  // Each segment is a Line of its own, so a dash pattern restarts at every corner. Fewer than two
  // points draw nothing.
  for (int i = 0; i + 1 < count; ++i)
    Line(points[i].x, points[i].y, points[i + 1].x, points[i + 1].y, brush);
}

void PegScreen::Polygon(const PegPoint* points, int count, const PegBrush& brush) {
  if (!points || count < 3) return;
  int top = points[0].y, bottom = points[0].y;
  PegRect box{points[0].x, points[0].y, points[0].x, points[0].y};
  for (int i = 1; i < count; ++i) {
    top = std::min<int>(top, points[i].y);
    bottom = std::max<int>(bottom, points[i].y);
    box = box | PegRect{points[i].x, points[i].y, points[i].x, points[i].y};
  }
  Damage(box);
  if (brush.filled || brush.pattern) {
    std::vector<double> xs;
    // The row at `bottom` would sample below the lowest vertex, so the last row filled is bottom -
    // 1.
    const int from = std::max<int>(top, m_clip.top), to = std::min<int>(bottom - 1, m_clip.bottom);
    for (int y = from; y <= to; ++y) {
      // Pixel centres: a row samples at y + 0.5, a column at x + 0.5.
      const double sy = y + 0.5;
      xs.clear();
      for (int i = 0; i < count; ++i) {
        const PegPoint& a = points[i];
        const PegPoint& b = points[(i + 1) % count];
        // Skips edges that do not cross this row, horizontal ones included, which also keeps the
        // division below from meeting zero. Vertices are whole numbers and sy ends in .5, so no
        // vertex lies on the sample line.
        if ((a.y <= sy) == (b.y <= sy)) continue;
        xs.push_back(a.x + (sy - a.y) * (b.x - a.x) / static_cast<double>(b.y - a.y));
      }
      std::sort(xs.begin(), xs.end());
      // Crossings are filled in pairs, the even-odd rule: where an outline overlaps itself, doubly
      // covered parts stay open.
      for (size_t k = 0; k + 1 < xs.size(); k += 2) {
        // Only columns whose centre lies between the crossings are filled. Crossings at 1.5 and
        // 4.0 give columns 1 to 3.
        const int xa = static_cast<int>(std::ceil(xs[k] - 0.5));
        const int xb = static_cast<int>(std::floor(xs[k + 1] - 0.5));
        if (!brush.pattern) {
          Span(xa, xb, y, brush.fill);
          continue;
        }
        const PegBitmap* p = brush.pattern;
        for (int x = std::max<int>(xa, m_clip.left); x <= std::min<int>(xb, m_clip.right); ++x) {
          bool clear = false;
          int alpha = 255;
          // The pattern is indexed by absolute coordinates, not from the polygon's corner, so
          // neighbouring polygons with the same pattern join without a seam.
          const PegColour c = BitmapPixel(p, x % p->width, y % p->height, &clear, &alpha);
          if (!clear) Plot(x, y, c);
        }
      }
    }
  }
  if (brush.width > 0) {
    PolyLine(points, count, brush);
    // PolyLine leaves the outline open; this draws the closing edge.
    Line(points[count - 1].x, points[count - 1].y, points[0].x, points[0].y, brush);
  }
}

void PegScreen::Circle(int cx, int cy, int radius, const PegBrush& brush) {
  if (radius < 0) return;
  Damage({static_cast<SHORT>(cx - radius), static_cast<SHORT>(cy - radius),
          static_cast<SHORT>(cx + radius), static_cast<SHORT>(cy + radius)});
  // For radius 2 this is 6, giving half-widths of 1, 2, 2, 2, 1 from top to bottom. Radius 0 still
  // draws one pixel.
  const int r2 = radius * radius + radius;  // rounds the rim outward
  const int w = brush.width;
  const int inner = radius - w;
  // The inner rim is rounded the same way as the outer one. When the brush is wider than the
  // radius, -1 lets every pixel pass the test below and the disc is all line colour.
  const int in2 = inner >= 0 ? inner * inner + inner : -1;
  for (int dy = -radius; dy <= radius; ++dy) {
    const int dx = static_cast<int>(std::sqrt(static_cast<double>(r2 - dy * dy)));
    if (brush.filled) Span(cx - dx, cx + dx, cy + dy, brush.fill);
    if (w <= 0) continue;
    for (int x = -dx; x <= dx; ++x)
      if (x * x + dy * dy > in2) Plot(cx + x, cy + dy, brush.line);
  }
}

// ---------------------------------------------------------------------------
// Bitmaps

PegColour PegScreen::BitmapPixel(const PegBitmap* b, int x, int y, bool* transparent,
                                 int* alpha) const {
  // Rows are packed without padding, and x and y are not checked here: callers must keep them
  // inside the bitmap.
  const size_t i = static_cast<size_t>(y) * b->width + x;
  const bool keyed = (b->flags & kPegBitmapColourKey) != 0;
  *transparent = false;
  *alpha = 255;
  switch (b->bpp) {
    // The key is compared with the palette index, before the look-up, so another index of the same
    // colour stays opaque.
    case 8: {
      const BYTE v = b->data[i];
      *transparent = keyed && v == b->transparent;
      return PegGetColour(v);
    }
    case 16: {
      const WORD v = ce::get_le16(b->data + 2 * i);
      *transparent = keyed && v == b->transparent;
      return v;
    }
    case 24: {
      const BYTE* p = b->data + 3 * i;
      // Bytes are stored blue first. The key is compared after the reduction to RGB565, so several
      // 24-bit colours can match it.
      const PegColour v = PegRgb(p[2], p[1], p[0]);
      *transparent = keyed && v == b->transparent;
      return v;
    }
    case 32: {
      const BYTE* p = b->data + 4 * i;
      const PegColour v = PegRgb(p[2], p[1], p[0]);
      // With the alpha flag set the colour key is ignored. Zero alpha counts as transparent, so
      // callers skip the pixel altogether.
      if (b->flags & kPegBitmapAlpha) {
        *alpha = p[3];
        *transparent = p[3] == 0;
      } else {
        *transparent = keyed && v == b->transparent;
      }
      return v;
    }
    // A depth not handled above draws nothing instead of reading the data wrongly.
    default: *transparent = true; return 0;
  }
}

// Draws the part (srcX, srcY, w, h) of `b` with its top-left at `at`.
void PegScreen::BitmapRows(PegPoint at, const PegBitmap* b, int srcX, int srcY, int w, int h) {
  // Clipping comes first, and the source offset then follows from x0 and y0: a bitmap placed at -3
  // with the clip starting at 0 is read from its column 3.
  const int x0 = std::max<int>(at.x, m_clip.left), x1 = std::min<int>(at.x + w - 1, m_clip.right);
  const int y0 = std::max<int>(at.y, m_clip.top), y1 = std::min<int>(at.y + h - 1, m_clip.bottom);
  if (x1 < x0 || y1 < y0) return;
  const Canvas& c = m_canvases.back();
  if (b->bpp == 16 && !(b->flags & kPegBitmapColourKey)) {
    // Plain RGB565 rows copy straight across.
    for (int y = y0; y <= y1; ++y) {
      const BYTE* src =
          b->data + 2 * (static_cast<size_t>(srcY + y - at.y) * b->width + (srcX + x0 - at.x));
      std::memcpy(c.pixels + static_cast<size_t>(y - c.oy) * c.width + (x0 - c.ox), src,
                  static_cast<size_t>(x1 - x0 + 1) * 2);
    }
    return;
  }
  if (b->bpp == 16) {
    // Keyed RGB565 (the image pack's own kind): the key's pixels keep the
    // canvas, every other one is copied.
    const DWORD key = b->transparent;
    const size_t n = static_cast<size_t>(x1 - x0 + 1);
    for (int y = y0; y <= y1; ++y) {
      const BYTE* src =
          b->data + 2 * (static_cast<size_t>(srcY + y - at.y) * b->width + (srcX + x0 - at.x));
      WORD* dst = c.pixels + static_cast<size_t>(y - c.oy) * c.width + (x0 - c.ox);
      for (size_t x = 0; x < n; ++x) {
        const WORD v = ce::get_le16(src + 2 * x);
        // The comparison is made at DWORD width, so a key above 0xFFFF matches no pixel.
        if (v != key) dst[x] = v;
      }
    }
    return;
  }
  for (int y = y0; y <= y1; ++y) {
    for (int x = x0; x <= x1; ++x) {
      bool clear = false;
      int alpha = 255;
      const PegColour v = BitmapPixel(b, srcX + x - at.x, srcY + y - at.y, &clear, &alpha);
      if (clear) continue;
      if (alpha == 255)
        Plot(x, y, v);
      else
        Blend(x, y, v, alpha);
    }
  }
}

void PegScreen::Bitmap(PegPoint at, const PegBitmap* b) {
  if (!b || !b->data || b->width == 0 || b->height == 0) return;
  Damage({at.x, at.y, static_cast<SHORT>(at.x + b->width - 1),
          static_cast<SHORT>(at.y + b->height - 1)});
  BitmapRows(at, b, 0, 0, b->width, b->height);
}

void PegScreen::BitmapStretch(const PegRect& r, const PegBitmap* b) {
  if (!b || !b->data || b->width == 0 || b->height == 0 || r.IsEmpty()) return;
  Damage(r);
  const PegRect area = r & m_clip;
  for (int y = area.top; y <= area.bottom; ++y) {
    // Nearest-pixel scaling measured from r, not from the clipped area, so a partial repaint picks
    // the same source pixels as a full one. For 4 rows stretched over 10, offset 5 takes row 2 and
    // offset 9 row 3.
    const int sy = (y - r.top) * b->height / r.Height();
    for (int x = area.left; x <= area.right; ++x) {
      const int sx = (x - r.left) * b->width / r.Width();
      bool clear = false;
      int alpha = 255;
      const PegColour v = BitmapPixel(b, sx, sy, &clear, &alpha);
      if (clear) continue;
      if (alpha == 255)
        Plot(x, y, v);
      else
        Blend(x, y, v, alpha);
    }
  }
}

void PegScreen::BitmapTile(const PegRect& r, const PegBitmap* b) {
  if (!b || !b->data || b->width == 0 || b->height == 0 || r.IsEmpty()) return;
  Damage(r);
  const PegRect area = r & m_clip;
  if (area.IsEmpty()) return;
  const Canvas& c = m_canvases.back();
  if (b->bpp == 16 && !(b->flags & kPegBitmapColourKey)) {
    // Plain RGB565: the first band of rows is laid tile by tile, every row
    // below copies the row one tile height above it.
    const size_t n = static_cast<size_t>(area.right - area.left + 1);
    for (int y = area.top; y <= area.bottom; ++y) {
      WORD* dst = c.pixels + static_cast<size_t>(y - c.oy) * c.width + (area.left - c.ox);
      // The row one tile above may be copied only if this call has drawn it. With an area starting
      // at 10 and tiles 8 high, rows 10 to 17 are laid and row 18 is the first copy.
      if (y - b->height >= area.top) {
        std::memcpy(dst, dst - static_cast<size_t>(b->height) * c.width, n * 2);
        continue;
      }
      const BYTE* src = b->data + static_cast<size_t>((y - r.top) % b->height) * b->width * 2;
      for (size_t x = 0; x < n;) {
        // Only the first piece can start inside a tile: 5 pixels into a tile 8 wide, it copies 3
        // pixels, then whole tiles follow.
        const int sx = (area.left + static_cast<int>(x) - r.left) % b->width;
        const size_t len = std::min<size_t>(n - x, static_cast<size_t>(b->width - sx));
        std::memcpy(dst + x, src + 2 * sx, len * 2);
        x += len;
      }
    }
    return;
  }
  // Only the tiles that meet the clipped area, each clipped again as drawn.
  const int firstCol = (area.left - r.left) / b->width, firstRow = (area.top - r.top) / b->height;
  const PegRect saved = m_clip;
  // BitmapRows clips to m_clip alone, so the area stands in for it during the loop and must be put
  // back before returning.
  m_clip = area;
  for (int ty = r.top + firstRow * b->height; ty <= area.bottom; ty += b->height)
    for (int tx = r.left + firstCol * b->width; tx <= area.right; tx += b->width)
      BitmapRows({static_cast<SHORT>(tx), static_cast<SHORT>(ty)}, b, 0, 0, b->width, b->height);
  m_clip = saved;
}

// ---------------------------------------------------------------------------
// Text

int PegScreen::TextWidth(const WCHAR* text, const PegFont* font, int count) const {
  if (!text || !font) return 0;
  int w = 0;
  for (int i = 0; (count < 0 || i < count) && text[i]; ++i) {
    const PegFont* page = PegFontPageFor(font, text[i]);
    if (!page) continue;
    const int k = text[i] - page->first;
    // A glyph's width is the distance to the next offset, so the table holds one entry more than
    // the page has glyphs.
    w += page->offsets[k + 1] - page->offsets[k];
  }
  return w;
}

// Draws straight from the page's packed rows, where all its glyphs lie side by side and `column`
// is where this one begins. DrawText uses it when the page has no prepared runs.
void PegScreen::Glyphs(const PegFont* page, int column, int width, int x, int y, PegColour colour) {
  const int x0 = std::max<int>(x, m_clip.left), x1 = std::min<int>(x + width - 1, m_clip.right);
  const int y0 = std::max<int>(y, m_clip.top),
            y1 = std::min<int>(y + page->height - 1, m_clip.bottom);
  if (x1 < x0 || y1 < y0) return;
  const Canvas& c = m_canvases.back();
  const bool four = (page->type & kPegFont4Bit) != 0;
  const uint32_t ink = Spread(colour);
  for (int py = y0; py <= y1; ++py) {
    const BYTE* bits = page->data + static_cast<size_t>(py - y) * page->bytesPerRow;
    // Moving the row pointer back by the origin lets it be indexed with px directly.
    WORD* row = c.pixels + static_cast<size_t>(py - c.oy) * c.width - c.ox;
    for (int px = x0; px <= x1; ++px) {
      const int at = column + (px - x);
      if (four) {
        const BYTE b = bits[at >> 1];
        // Two pixels share a byte, the left one in the high half: column 5 is the low half of byte
        // 2.
        const uint32_t v = (at & 1) ? (b & 0x0Fu) : (b >> 4);
        if (v == 15)
          row[px] = colour;
        else if (v)
          row[px] = Blend32(row[px], ink, (v * 32 + 7) / 15);
      } else if (bits[at >> 3] & (0x80 >> (at & 7))) {
        row[px] = colour;
      }
    }
  }
}

namespace {

// Blends a partial run's pixels; those still of the shades' ground colour
// take their shade straight from the table.
inline void BlendRun(WORD* d, const uint8_t* level, int len, uint32_t ink,
                     const PegGlyphShades& shades) {
  // The first loop stops at the first pixel that is not ground, and the second blends the rest.
  // Both give the same colour, so a wrong guess of the ground costs only time.
  int n = 0;
  if (shades.on) {
    // The ground in a local: the stores below could alias the table's.
    const WORD ground = shades.ground;
    for (; n < len && d[n] == ground; ++n) d[n] = shades.of[level[n]];
  }
  for (; n < len; ++n) d[n] = Blend32(d[n], ink, kPegCoverageWeights[level[n]]);
}

}  // namespace

void PegScreen::GlyphRuns(PegPageRuns& runs, size_t k, int width, int x, int y, PegColour colour,
                          const PegGlyphShades& shades) {
  const Canvas& c = m_canvases.back();
  const uint32_t ink = Spread(colour);
  const PegGlyphRuns& glyph = runs.Glyph(k);
  if (x >= m_clip.left && x + width - 1 <= m_clip.right && y >= m_clip.top &&
      y + runs.Page()->height - 1 <= m_clip.bottom) {
    // The whole glyph is inside the clip, as nearly always.
    WORD* base = c.pixels + static_cast<size_t>(y - c.oy) * c.width + (x - c.ox);
    for (const PegGlyphRun& r : glyph.runs) {
      WORD* d = base + static_cast<size_t>(r.row) * c.width + r.x;
      if (r.full) {
        for (int n = 0; n < r.len; ++n) d[n] = colour;
      } else {
        BlendRun(d, glyph.coverage.data() + r.coverage, r.len, ink, shades);
      }
    }
    return;
  }
  for (const PegGlyphRun& r : glyph.runs) {
    const int py = y + r.row;
    if (py < m_clip.top || py > m_clip.bottom) continue;
    const int start = x + r.x;
    const int xa = std::max<int>(start, m_clip.left);
    const int xb = std::min<int>(start + r.len - 1, m_clip.right);
    if (xb < xa) continue;
    WORD* row = c.pixels + static_cast<size_t>(py - c.oy) * c.width - c.ox;
    if (r.full) {
      std::fill(row + xa, row + xb + 1, colour);
      continue;
    }
    // When the left part is cut off, the coverage values must skip as many pixels, or the shades
    // would slide along the glyph.
    BlendRun(row + xa, glyph.coverage.data() + r.coverage + (xa - start), xb - xa + 1, ink, shades);
  }
}

int PegScreen::DrawText(PegPoint at, const WCHAR* text, PegColour colour, const PegFont* font,
                        int count) {
  if (!text || !font) return 0;
  const int width = TextWidth(text, font, count);
  size_t n = 0;
  while ((count < 0 || static_cast<int>(n) < count) && text[n]) ++n;
  const PegRect rect{at.x, at.y, static_cast<SHORT>(at.x + width - 1),
                     static_cast<SHORT>(at.y + font->height - 1)};
  // The journal is a test seam; a long-running screen keeps its newest part.
  if (m_journal.size() >= kJournalLimit)
    m_journal.erase(m_journal.begin(), m_journal.begin() + kJournalLimit / 2);
  PegTextRecord record;
  record.text.assign(text, n);
  record.rect = rect;
  record.font = font;
  record.colour = colour;
  const Canvas& c = m_canvases.back();
  // The innermost caller owns the text. typeid on the dereferenced pointer gives its actual class,
  // not PegThing.
  if (const PegThing* owner = c.callers.empty() ? nullptr : c.callers.back()) {
    record.ownerType = typeid(*owner).name();
    record.ownerId = owner->Id();
    record.owner = owner;
  }
  // Text drawn off-screen is recorded too, but its shown area is not set here.
  if (m_canvases.size() == 1) record.shown = rect & m_clip;
  m_journal.push_back(std::move(record));
  Damage(rect);
  // A text is nearly always drawn on one colour, the one where it starts.
  PegGlyphShades shades;
  if (m_clip.Contains(at.x, at.y)) {
    shades.on = true;
    // Must be read before any glyph is drawn, while this pixel still holds the background.
    shades.ground = c.pixels[static_cast<size_t>(at.y - c.oy) * c.width + (at.x - c.ox)];
    const uint32_t ink = Spread(colour);
    for (int v = 0; v < 16; ++v) shades.of[v] = Blend32(shades.ground, ink, kPegCoverageWeights[v]);
  }
  int x = at.x;
  const PegFont* lastPage = nullptr;
  PegPageRuns* runs = nullptr;
  for (size_t i = 0; i < n; ++i) {
    const PegFont* page = PegFontPageFor(font, text[i]);
    if (!page) continue;
    if (page != lastPage) {
      lastPage = page;
      runs = PegFontRuns(page);
    }
    const int k = text[i] - page->first;
    const int w = page->offsets[k + 1] - page->offsets[k];
    // Glyphs outside the clip are skipped but still advance x, so the visible ones keep their
    // places.
    if (x + w > m_clip.left && x <= m_clip.right) {
      if (runs)
        GlyphRuns(*runs, static_cast<size_t>(k), w, x, at.y, colour, shades);
      else
        Glyphs(page, page->offsets[k], w, x, at.y, colour);
    }
    x += w;
  }
  return width;
}

// ---------------------------------------------------------------------------
// Off-screen canvases

PegBitmap* PegScreen::CreateBitmap(int width, int height) {
  if (width <= 0 || height <= 0 || width > 0xFFFF || height > 0xFFFF) return nullptr;
  auto o = std::make_unique<Owned>();
  o->pixels.assign(static_cast<size_t>(width) * height, 0);
  o->bitmap = PegBitmap{};
  o->bitmap.bpp = 16;
  o->bitmap.width = static_cast<WORD>(width);
  o->bitmap.height = static_cast<WORD>(height);
  o->bitmap.data = reinterpret_cast<const BYTE*>(o->pixels.data());
  // The address stays good after the move below, since only the unique_ptr moves and the Owned
  // stays where it is. The screen keeps ownership until DestroyBitmap or its own destruction.
  PegBitmap* b = &o->bitmap;
  m_owned.push_back(std::move(o));
  return b;
}

void PegScreen::DestroyBitmap(PegBitmap* b) {
  for (const Canvas& c : m_canvases)
    if (b && reinterpret_cast<const BYTE*>(c.pixels) == b->data) return;  // still drawn into
  // A null pointer or a bitmap this screen did not create matches no entry and is left alone.
  std::erase_if(m_owned, [b](const std::unique_ptr<Owned>& o) { return &o->bitmap == b; });
}

// `origin` is the coordinate that maps to the bitmap's first pixel. Only bitmaps made by
// CreateBitmap can be opened; for others nothing is pushed, so a CloseCanvas after that would
// close the canvas below.
void PegScreen::OpenCanvas(PegBitmap* b, PegPoint origin) {
  for (const auto& o : m_owned) {
    if (&o->bitmap != b) continue;
    m_canvases.push_back({o->pixels.data(), b->width, b->height, origin.x, origin.y, {}, {}});
    UpdateClip();
    return;
  }
}

void PegScreen::CloseCanvas() {
  // The screen canvas stays on the stack, so m_canvases.back() is valid everywhere.
  if (m_canvases.size() <= 1) return;
  m_canvases.pop_back();
  UpdateClip();
}

PegBitmap* PegScreen::RenderToBitmap(PegThing* what) {
  if (!what) return nullptr;
  const PegRect r = what->Rect();
  PegBitmap* b = CreateBitmap(r.Width(), r.Height());
  if (!b) return nullptr;
  // The widget's own corner as origin lets it draw with its usual screen coordinates and land at
  // the bitmap's top-left.
  OpenCanvas(b, {r.left, r.top});
  const bool hidden = !what->IsVisible();
  // Draw returns at once for an invisible widget, so a hidden one is shown for the duration of the
  // call. The flag is set directly, without show or hide messages.
  if (hidden) what->SetVisible(true);
  what->Draw();
  if (hidden) what->SetVisible(false);
  CloseCanvas();
  return b;
}
