/*
 * Runs one band of a blit by executing the sub-blitter's ARM words in an armexec::Machine created
 * for that band. The byte windows the band may touch are worked out from its geometry, merged and
 * mapped; band, pitches and guest addresses then go into a 16-word block that the call's five
 * arguments point into. A failure sets a flag shared by all threads and a text private to the
 * failing thread, so the text has to be read there. BlitArmexecRunStarts resets the flag and the
 * calling thread's text before a run.
 */
#include "src/blitarm.h"

#include <algorithm>
#include <atomic>
#include <cstdlib>
#include <string>
#include <vector>

#include "armexec/armexec.h"
#include "media/blitnative.h"
#include "media/codebuffer.h"

namespace {

std::atomic<int32_t> g_faulted{0};
thread_local std::string g_error;

struct Range {
  uint8_t* low;
  uint8_t* high;
  bool writable;
};

// The bytes of one plane over rows [r0, r1] and columns [c0, c1] of its
// own sample grid.
Range plane_range(uint8_t* base, int32_t pitch, int32_t step, int32_t r0, int32_t r1, int32_t c0,
                  int32_t c1, bool writable) {
  // With a negative pitch the last row has the lowest address, hence min and max: rows 2 to 5 at
  // pitch -100 span offsets -500 to -200. The resulting high is exclusive, one whole sample past
  // c1.
  const int64_t a = int64_t{r0} * pitch, b = int64_t{r1} * pitch;
  const int64_t rowLow = std::min(a, b), rowHigh = std::max(a, b);
  const int64_t colLow = int64_t{c0} * std::abs(step);
  const int64_t colHigh = int64_t{c1} * std::abs(step) + std::abs(step);
  uint8_t* low = base + rowLow + colLow;
  uint8_t* high = base + rowHigh + colHigh;
  // Guest addresses keep the host's alignment within a word.
  low -= reinterpret_cast<uintptr_t>(low) & 3;
  return {low, high, writable};
}

// Rounds towards minus infinity for a positive b. Plain division would turn -3 / 2 into -1; here
// it is -((3 + 1) / 2) = -2.
int32_t floor_div(int32_t a, int32_t b) { return a >= 0 ? a / b : -((-a + b - 1) / b); }

// The base may lie outside the mapped bytes, so its host distance to a mapped byte is taken off
// that byte's guest address. A negative distance works too, through 32-bit wrap-around. A result
// of 0 means no address.
uint32_t guest_of_base(const armexec::Machine& m, const uint8_t* base, const uint8_t* inside) {
  if (!inside) return m.guest_of(base);
  const uint32_t g = m.guest_of(inside);
  return g ? g - static_cast<uint32_t>(inside - base) : 0;
}

}  // namespace

int32_t BlitterArmexecFaulted() { return g_faulted.load(); }
const char* BlitterArmexecError() { return g_error.c_str(); }

void BlitArmexecRunStarts() {
  g_faulted = 0;
  g_error.clear();
}

void BlitArmexecNoWords(const SubBlitter* s) {
  g_faulted = 1;
  g_error = "generator " + std::to_string(s->generator) + " at level " + std::to_string(s->level) +
            " wrote no words for this route";
}

bool BlitArmexecBand(const SubBlitter* s, const int32_t band[4], const int32_t dstBand[4],
                     const int32_t dstPitches[3], const int32_t srcPitches[3],
                     uint8_t* const dstStarts[3], uint8_t* const srcBases[3]) {
  // Windows around what the band can touch (a whole-group margin), never
  // past the destination area or the source image and clip.
  constexpr int32_t kMargin = 4;
  std::vector<Range> ranges;
  // The ends become inclusive: band columns 10 to 20 (20 excluded) in a 100 wide area at 0 give
  // dx0 = 6 and dx1 = 23.
  const int32_t dx0 = std::max(s->dstX, dstBand[0] - kMargin);
  const int32_t dy0 = std::max(s->dstY, dstBand[1] - kMargin);
  const int32_t dx1 = std::min(s->dstX + s->dstWidth, dstBand[2] + kMargin) - 1;
  const int32_t dy1 = std::min(s->dstY + s->dstHeight, dstBand[3] + kMargin) - 1;
  for (int32_t i = 0; i < s->dst.planeCount; ++i) {
    if (!s->dst.plane[i]) break;
    const int32_t h = s->dstHFactor[i], v = s->dstVFactor[i];
    ranges.push_back(plane_range(s->dst.plane[i], s->dst.pitch[i], s->dstStep[i], floor_div(dy0, v),
                                 floor_div(dy1, v), floor_div(dx0, h), floor_div(dx1, h), true));
  }
  const BlitBuildRecord* r = s->nativeState ? &s->nativeState->rec : nullptr;
  // The band in source coordinates.
  const int32_t offX = s->dstOriginX - s->srcOriginX, offY = s->dstOriginY - s->srcOriginY;
  // Scaled routes: the band's edges walked by the steps.
  auto along = [](int32_t v, int32_t dstOrigin, int32_t srcOrigin, uint32_t step, int32_t off) {
    if (step == 0x10000) return v - off;
    // The step is 16.16 fixed point: v = 110 with origins 10 and 4 and step 0x8000 gives (100 *
    // 0x8000 >> 16) + 4 = 54.
    return static_cast<int32_t>((int64_t{v - dstOrigin} * step) >> 16) + srcOrigin;
  };
  const int32_t bx0 = along(band[0], s->dstOriginX, s->srcOriginX, s->stepX, offX);
  const int32_t by0 = along(band[1], s->dstOriginY, s->srcOriginY, s->stepY, offY);
  const int32_t bx1 = along(band[2], s->dstOriginX, s->srcOriginX, s->stepX, offX);
  const int32_t by1 = along(band[3], s->dstOriginY, s->srcOriginY, s->stepY, offY);
  const int32_t sx0 = std::max(std::min(s->srcRect[0], s->srcOriginX), bx0 - kMargin);
  const int32_t sy0 = std::max(std::min(s->srcRect[1], s->srcOriginY), by0 - kMargin);
  const int32_t sx1 =
      std::min(std::max(s->srcRect[2], s->srcOriginX + s->srcWidth), bx1 + kMargin) - 1;
  const int32_t sy1 =
      std::min(std::max(s->srcRect[3], s->srcOriginY + s->srcHeight), by1 + kMargin) - 1;
  // A source base may lie before its window: its guest address is taken
  // from a byte inside (the routine positions the base itself).
  const uint8_t* inside[3] = {};
  // Palette indexes of fewer than 8 bits share bytes: the window counts
  // the bytes that hold the columns.
  const int32_t indexBits =
      r && r->d.src.kind == kBlitKindRgb && r->d.src.palette && r->d.srcLayout.bitsPerPixel < 8
          ? r->d.srcLayout.bitsPerPixel
          : 0;
  for (int32_t i = 0; i < s->src.planeCount && r; ++i) {
    if (!srcBases[i]) break;
    const int32_t h = r->srcSub.horizontal[i], v = r->srcSub.vertical[i];
    int32_t c0 = floor_div(sx0, h), c1 = floor_div(sx1, h), step = s->src.step[i];
    // At 4 bits per index, columns 5 to 8 lie in bytes 2 to 4; from here on c0 and c1 count bytes,
    // so the step is 1.
    if (indexBits) c0 = c0 * indexBits / 8, c1 = c1 * indexBits / 8, step = 1;
    inside[i] = srcBases[i] + static_cast<int64_t>(floor_div(sy0, v)) * srcPitches[i] +
                static_cast<int64_t>(c0) * step;
    ranges.push_back(plane_range(srcBases[i], srcPitches[i], step, floor_div(sy0, v),
                                 floor_div(sy1, v), c0, c1, false));
  }
  // Overlapping windows (packed planes, shared buffers) become one mapping.
  std::sort(ranges.begin(), ranges.end(),
            [](const Range& a, const Range& b) { return a.low < b.low; });
  std::vector<Range> merged;
  for (const Range& r : ranges) {
    // Comparing with the last merged range is enough because the list is sorted by low. A source
    // window that overlaps a destination window becomes writable with it.
    if (!merged.empty() && r.low <= merged.back().high) {
      merged.back().high = std::max(merged.back().high, r.high);
      merged.back().writable = merged.back().writable || r.writable;
    } else {
      merged.push_back(r);
    }
  }
  armexec::Machine m;
  for (const Range& r : merged) {
    const int64_t bytes = r.high - r.low;
    if (bytes <= 0 || bytes > 0x40000000 ||
        !m.map_anywhere(r.low, static_cast<uint32_t>(bytes), r.writable)) {
      g_faulted = 1;
      g_error = "a plane window could not be mapped";
      return false;
    }
  }
  // Words 0-3 hold the band, 4-6 the destination pitches, 7-9 the source pitches, 10-12 the
  // destination starts, 13-15 the source bases. The byte offsets 16, 28, 40 and 52 in the call
  // below must follow this order.
  uint32_t block[16];
  for (int32_t i = 0; i < 4; ++i) block[i] = static_cast<uint32_t>(band[i]);
  for (int32_t i = 0; i < 3; ++i) {
    block[4 + i] = static_cast<uint32_t>(dstPitches[i]);
    block[7 + i] = static_cast<uint32_t>(srcPitches[i]);
    block[10 + i] = dstStarts[i] ? m.guest_of(dstStarts[i]) : 0;
    block[13 + i] = srcBases[i] ? guest_of_base(m, srcBases[i], inside[i]) : 0;
  }
  const uint32_t entry =
      m.load_code(static_cast<const uint32_t*>(s->entry), static_cast<size_t>(s->codeWords));
  const uint32_t args = m.map_copy(block, sizeof block, false);
  const bool ok =
      entry && args && m.call(entry, {args, args + 16, args + 28, args + 40, args + 52});
  if (!ok) {
    g_faulted = 1;
    // The machine is local to this call, so its message is copied out before it goes away.
    g_error = m.error;
  }
  return ok;
}
