// The image engine's converter interface over the pixel pipeline's row
// converters: equal formats copy, other pairs go through LineConv; blits
// pick the nearest source pixel of each destination pixel. This is the one
// file to replace when the pipeline's own converters and blit contexts
// serve these calls.
#include <cstdlib>
#include <cstring>
#include <vector>

#include "media/imgconvert.h"
#include "media/lineconv.h"
#include "media/pixfmt.h"

struct ImgRowConverter {
  LineConv* line;  // null: a copy of bytesPerPixel × width per row
  int32_t srcBits;
};

int32_t ImgConvCreate(uint32_t srcId, uint32_t dstId, ImgRowConverter** out) {
  if (!out) return 2;
  *out = nullptr;
  const int32_t bits = PixFmtBitsPerPixel(srcId);
  if (bits == 0 || PixFmtBitsPerPixel(dstId) == 0) return 3;
  auto* c = static_cast<ImgRowConverter*>(std::calloc(1, sizeof(ImgRowConverter)));
  if (!c) return 4;
  c->srcBits = bits;
  if (srcId != dstId) {
    const int32_t st = LineConvCreate(LineConvPair(srcId, dstId), &c->line);
    if (st != 0) {
      std::free(c);
      return st;
    }
  }
  *out = c;
  return 0;
}

int32_t ImgConvSetPalette(ImgRowConverter* c, const uint8_t* palette) {
  if (!c || !palette) return 2;
  return c->line ? LineConvSetPalettes(c->line, palette, nullptr) : 0;
}

void ImgConvSetAlphaSense(ImgRowConverter* c, int32_t sense) {
  if (c && c->line) LineConvSetAlphaSense(c->line, sense);
}

void ImgConvSetAlphaBlend(ImgRowConverter* c, int32_t on) {
  if (c && c->line) LineConvSetAlphaBlend(c->line, on);
}

int32_t ImgConvSetMode(ImgRowConverter* c, int32_t mode) {
  if (!c) return 2;
  if (!c->line) return 3;
  return LineConvSelectMode1(c->line, mode);
}

int32_t ImgConvRows(ImgRowConverter* c, const uint8_t* src, int32_t srcStride, uint8_t* dst,
                    int32_t dstStride, int32_t width, int32_t rows) {
  if (!c || !src || !dst) return 2;
  const size_t copyBytes = (static_cast<size_t>(width) * c->srcBits + 7) / 8;
  for (int32_t y = 0; y < rows; ++y) {
    const uint8_t* s = src + static_cast<ptrdiff_t>(y) * srcStride;
    uint8_t* d = dst + static_cast<ptrdiff_t>(y) * dstStride;
    if (c->line)
      LineConvRow(s, d, width, c->line);
    else if (width > 0)
      std::memcpy(d, s, copyBytes);
  }
  return 0;
}

void ImgConvDestroy(ImgRowConverter* c) {
  if (!c) return;
  LineConvDestroy(c->line);
  std::free(c);
}

int32_t ImgConvLine(const void* src, void* dst, uint32_t srcId, uint32_t dstId, int32_t count) {
  ImgRowConverter* c = nullptr;
  const int32_t st = ImgConvCreate(srcId, dstId, &c);
  if (st != 0) return st;
  ImgConvRows(c, static_cast<const uint8_t*>(src), 0, static_cast<uint8_t*>(dst), 0, count, 1);
  ImgConvDestroy(c);
  return 0;
}

int32_t ImgCodeBytesPerPixel(uint32_t code) {
  switch (code >> 24) {
    case 0x15: return 2;
    case 0x16: return 3;
    case 0x17:
    case 0x37: return 4;
    case 0x44: return 1;
    default: return 0;
  }
}

namespace {

// 32-bit codes without an id of their own travel as copies of themselves.
uint32_t same_layout(uint32_t code) {
  if ((code >> 24) == 0x37) return (code & 0x00FFFFFFu) | 0x17000000u;
  return code;
}

}  // namespace

int32_t ImgBlitPicture(const ImgPicture* dst, const ImgPicture* src, int32_t orientation) {
  if (!dst || !src || !dst->plane || !src->plane || dst->width <= 0 || dst->height <= 0 ||
      src->width <= 0 || src->height <= 0)
    return 2;
  const int32_t sb = ImgCodeBytesPerPixel(src->code), db = ImgCodeBytesPerPixel(dst->code);
  if (sb == 0 || db == 0) return 3;
  ImgRowConverter* conv = nullptr;
  if (same_layout(src->code) != same_layout(dst->code)) {
    const int32_t st = ImgConvCreate(PixFmtCodeToId(src->code), PixFmtCodeToId(dst->code), &conv);
    if (st != 0) return st;
  } else if (sb != db) {
    return 3;
  }
  const bool swap = orientation & 1, mirrorH = orientation & 2, mirrorV = orientation & 4;
  // Mirrors apply in the destination, then bit 0 exchanges the axes, so 3
  // gives d(x, y) = s(y, W - 1 - x): a quarter turn clockwise.
  const int64_t uw = swap ? dst->height : dst->width, uh = swap ? dst->width : dst->height;
  std::vector<uint8_t> gathered(static_cast<size_t>(dst->width) * sb);
  for (int32_t y = 0; y < dst->height; ++y) {
    for (int32_t x = 0; x < dst->width; ++x) {
      const int64_t mx = mirrorH ? dst->width - 1 - x : x, my = mirrorV ? dst->height - 1 - y : y;
      const int64_t u = swap ? my : mx, v = swap ? mx : my;
      const int64_t sx = u * src->width / uw, sy = v * src->height / uh;
      std::memcpy(&gathered[static_cast<size_t>(x) * sb], src->plane + sy * src->stride + sx * sb,
                  static_cast<size_t>(sb));
    }
    uint8_t* row = dst->plane + static_cast<ptrdiff_t>(y) * dst->stride;
    if (conv)
      ImgConvRows(conv, gathered.data(), 0, row, 0, dst->width, 1);
    else
      std::memcpy(row, gathered.data(), gathered.size());
  }
  ImgConvDestroy(conv);
  return 0;
}
