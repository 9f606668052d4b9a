// The three view helpers the renderer uses: text width, rotated bounds of the
// raster image and the integer segment clipper.
#include "kx/raster/view_services.h"

#include <algorithm>
#include <cmath>

#include "kx/geometry/geometry.h"

int32_t TextWidth(const char* text, const kxFont_t* font) {
  if (font == nullptr || text == nullptr || font->glyphOffsets == nullptr) return 0;
  int32_t width = 0;
  for (const char* p = text; *p != 0; ++p) {
    const int32_t c = static_cast<uint8_t>(*p);
    if (c < font->firstCode || c > font->lastCode) continue;
    width += font->glyphOffsets[c - font->firstCode + 1] - font->glyphOffsets[c - font->firstCode];
  }
  return width;
}

namespace {

struct TrigTables {
  float sine[256];
  float cosine[256];
  TrigTables() {
    for (int i = 0; i < 256; ++i) {
      const double a = i * 2.0 * 3.14159265358979323846 / 256.0;
      sine[i] = static_cast<float>(std::sin(a));
      cosine[i] = static_cast<float>(std::cos(a));
    }
  }
};

const TrigTables& Trig() {
  static const TrigTables tables;
  return tables;
}

}  // namespace

kxRotatedRect_t RotatedBounds(const kxRotatedRect_t& rect, int32_t angle) {
  // The low byte of angle * 256 / 360 picks the table step, so negative and
  // over-full turns land on the same steps as their remainders.
  const int32_t index = static_cast<int32_t>((int64_t{angle} * 256 / 360) & 0xFF);
  const float s = Trig().sine[index], c = Trig().cosine[index];
  const int32_t hw = static_cast<int32_t>((int64_t{rect.x1} - rect.x0) / 2);
  const int32_t hh = static_cast<int32_t>((int64_t{rect.y1} - rect.y0) / 2);
  const int32_t cx = rect.x0 + hw, cy = rect.y0 + hh;
  const float xs[2] = {static_cast<float>(rect.x0 - cx), static_cast<float>(rect.x1 - cx)};
  const float ys[2] = {static_cast<float>(rect.y0 - cy), static_cast<float>(rect.y1 - cy)};
  int32_t minX = INT32_MAX, maxX = INT32_MIN, minY = INT32_MAX, maxY = INT32_MIN;
  for (float x : xs) {
    for (float y : ys) {
      const int32_t rx = static_cast<int32_t>(x * c - y * s);
      const int32_t ry = static_cast<int32_t>(x * s + y * c);
      minX = std::min(minX, rx);
      maxX = std::max(maxX, rx);
      minY = std::min(minY, ry);
      maxY = std::max(maxY, ry);
    }
  }
  return {minX + cx, minY + cy, maxX + cx, maxY + cy};
}

// Outcode clipper on integers: y edges before x edges, each cut computed from
// the first point with truncating division. Products are 128-bit: two spans
// of the whole 32-bit range overflow 64 bits.
bool ClipSegmentInt(int32_t& x0, int32_t& y0, int32_t& x1, int32_t& y1, int32_t xmin, int32_t xmax,
                    int32_t ymin, int32_t ymax) {
  __extension__ typedef __int128 Wide;
  auto code = [&](int64_t x, int64_t y) {
    return (y > ymax ? 1 : (y < ymin ? 2 : 0)) | (x > xmax ? 4 : (x < xmin ? 8 : 0));
  };
  int64_t ax = x0, ay = y0, bx = x1, by = y1;
  int c0 = code(ax, ay), c1 = code(bx, by);
  // Truncation can put a moved end a pixel back outside; a bounded number of
  // moves keeps such a ping-pong from looping.
  for (int moves = 0; moves < 16; ++moves) {
    if ((c0 | c1) == 0) {
      x0 = static_cast<int32_t>(ax);
      y0 = static_cast<int32_t>(ay);
      x1 = static_cast<int32_t>(bx);
      y1 = static_cast<int32_t>(by);
      return true;
    }
    if ((c0 & c1) != 0) return false;
    const bool first = c0 != 0;
    const int c = first ? c0 : c1;
    int64_t x, y;
    if (c & 3) {
      y = (c & 1) ? ymax : ymin;
      x = ax + static_cast<int64_t>(static_cast<Wide>(bx - ax) * (y - ay) / (by - ay));
    } else {
      x = (c & 4) ? xmax : xmin;
      y = ay + static_cast<int64_t>(static_cast<Wide>(by - ay) * (x - ax) / (bx - ax));
    }
    if (first) {
      ax = x;
      ay = y;
      c0 = code(ax, ay);
    } else {
      bx = x;
      by = y;
      c1 = code(bx, by);
    }
  }
  return false;
}
