/*
 * Converts images between two pixel formats by one of two routes, fixed when the converter is
 * created: a line converter that works row by row, or a blitter kept in a holder. The useLine flag
 * records the route, and running, setting and destroying all branch on it, so it must not change
 * afterwards. The setters serve the line route only and answer 3 on the other. A single row can
 * also be converted without a converter object, through a temporary one on the stack.
 */
#include "media/pixconv.h"

#include <cstdlib>

namespace {

bool line_served(uint32_t id) {
  return (id >= 1 && id <= 6) || id == 17 || id == 18 || (id >= 22 && id <= 37);
}

// 4- and 8-bit indexes have no colours without a palette; 1- and 2-bit
// ones have their black-and-white and grey defaults.
bool needs_palette(uint32_t id) { return id == 24 || id == 25; }

}  // namespace

PixConv* PixConvCreate(SysCompMgr* manager, uint32_t /*unused*/, const int32_t dstSize[4],
                       const PixFmtInfo* dstInfo, const int32_t srcSize[4],
                       const PixFmtInfo* srcInfo) {
  if (!dstSize || !dstInfo || !srcSize || !srcInfo) return nullptr;
  // The memory has to start zeroed: the last check of this function recognises failure by both
  // route pointers still being null.
  auto* c = static_cast<PixConv*>(std::calloc(1, sizeof(PixConv)));
  if (!c) return nullptr;
  const uint32_t d = dstInfo->id, s = srcInfo->id;
  // Equal ids go to the blitter even when both are served, except 29 to 29. So 5 to 1 takes the
  // line route and 5 to 5 the blitter.
  if ((d != s && line_served(d) && line_served(s)) || (d == 29 && s == 29)) {
    c->useLine = 1;
    LineConvCreate(LineConvPair(s, d), &c->line);
  } else {
    const BlitImageDesc dd{PixFmtIdToCode(d), dstSize[2], dstSize[3], nullptr};
    const BlitImageDesc sd{PixFmtIdToCode(s), srcSize[2], srcSize[3], nullptr};
    BlitParams p{};
    p.level = 256;
    Blitter** slot = nullptr;
    // The blitter is created in the holder's slot, so c->blitter is a second pointer to it and
    // PixConvDestroy releases the holder alone.
    if (BlitterHolderCreate(manager, &c->holder) == 0 && BlitterHolderGet(c->holder, &slot) == 0 &&
        BlitterCreate(&dd, &sd, &p, slot) == 0) {
      c->blitter = *slot;
    } else {
      BlitterHolderDestroy(c->holder);
      c->holder = nullptr;
    }
  }
  if (!c->blitter && !c->line) {
    std::free(c);
    return nullptr;
  }
  return c;
}

int32_t PixConvRun(PixConv* c, uint8_t* const dstPlanes[3], const int32_t* rect,
                   const int32_t dstPitches[3], uint32_t /*unused*/, uint8_t* const srcPlanes[3],
                   const int32_t srcPitches[3]) {
  if (!c) return 2;
  if (!c->useLine)
    return BlitterRun(c->blitter, dstPlanes, rect, dstPitches, srcPlanes, srcPitches);
  if (!rect || !dstPlanes || !srcPlanes || !dstPitches || !srcPitches || !dstPlanes[0] ||
      !srcPlanes[0])
    return 2;
  const uint8_t* src = srcPlanes[0];
  uint8_t* dst = dstPlanes[0];
  // Only the size of rect counts on this route: {10, 20, 74, 52} converts 32 rows of 64 pixels,
  // starting at the first byte of each plane. An empty rect converts nothing and still returns 0.
  for (int32_t y = rect[1]; y < rect[3]; ++y) {
    LineConvRow(src, dst, rect[2] - rect[0], c->line);
    src += srcPitches[0];
    dst += dstPitches[0];
  }
  return 0;
}

int32_t PixConvSetMode(PixConv* c, int32_t mode) {
  if (!c || !c->useLine) return 3;
  LineConvSelectMode1(c->line, mode);
  return 0;
}

int32_t PixConvSetPalettes(PixConv* c, const uint8_t* srcPalette, const uint8_t* dstPalette) {
  if (!c || !c->useLine) return 3;
  return LineConvSetPalettes(c->line, srcPalette, dstPalette);
}

int32_t PixConvSetAlphaSense(PixConv* c, int32_t value) {
  if (!c || !c->useLine) return 3;
  LineConvSetAlphaSense(c->line, value);
  return 0;
}

int32_t PixConvSetAlphaBlend(PixConv* c, int32_t value) {
  if (!c || !c->useLine) return 3;
  LineConvSetAlphaBlend(c->line, value);
  return 0;
}

void PixConvDestroy(PixConv* c) {
  if (!c) return;
  if (c->useLine)
    LineConvDestroy(c->line);
  else
    BlitterHolderDestroy(c->holder);
  std::free(c);
}

int32_t PixConvLine(const void* src, void* dst, uint32_t srcId, uint32_t dstId, int32_t count) {
  // The temporary converter has no palette.
  if (needs_palette(srcId)) return 3;
  LineConv conv{};
  conv.pairCode = LineConvPair(srcId, dstId);
  conv.srcBpp = PixFmtBitsPerPixel(srcId);
  conv.dstBpp = PixFmtBitsPerPixel(dstId);
  if (LineConvSelect(&conv) != 0) return 3;
  LineConvRow(src, dst, count, &conv);
  return 0;
}
