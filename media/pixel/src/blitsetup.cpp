// The blit set-up steps. Arithmetic follows the generated code's 32-bit
// registers: products and sums wrap at 32 bits where the tables are built.
//
// YUV to RGB block (BlitBuildYuvToRgb), size S = 3552 bytes for a 16-bit
// destination, else 4352:
//   16-bit: bytes 0-159 the 5-bit clamp (index 0 at byte 64), 160-479 the
//           6-bit clamp (index 0 at byte 288); 8-bit: bytes 0-1279 the 8-bit
//           clamp (index 0 at byte 512).
//   S-3072 Y table, S-2048 U table, S-1024 V table: 256 words each.
#include "media/blitsetup.h"
#include "media/pixfmt.h"

#include <algorithm>
#include <cstddef>
#include <cstdlib>
#include <cstring>

#include "ce/bytes.h"

namespace {

// The upper half selects the matrix (1 or 2), the low two bits the range (1 limited, 2 full).
// limited() and full() test just those two bits, so they also answer for words that known_space()
// rejects.
constexpr uint32_t kBt601Limited = 0x10001, kBt601Full = 0x10002;
constexpr uint32_t kBt709Limited = 0x20001, kBt709Full = 0x20002;
// One half in 16.16 fixed point, added so that a later shift by 16 rounds to nearest.
constexpr int32_t kHalf = 0x8000;
constexpr int32_t kMid = 0x800000;  // 128.0

bool known_space(uint32_t w) {
  return w == kBt601Limited || w == kBt601Full || w == kBt709Limited || w == kBt709Full;
}
bool limited(uint32_t w) { return (w & 3) == 1; }
bool full(uint32_t w) { return (w & 3) == 2; }

int32_t cut128(int32_t v) { return std::clamp(v, -128, 128); }
int32_t halved_when_negative(int32_t v) { return v < 0 ? v / 2 : v; }

uint32_t u32(int64_t v) { return static_cast<uint32_t>(v); }

// The offset counts bytes, not words, and the word is stored little-endian whatever the host's
// order.
void put_word(uint8_t* block, int32_t byteOffset, uint32_t v) {
  ce::put_le32(block + byteOffset, v);
}

}  // namespace

// Clears the table pointers without freeing them, so a description that already owns tables must
// go through BlitDescriptionFree first. A null params, dst or src leaves that part zero.
void BlitDescriptionInit(BlitDescription* d, const BlitParams* params, const BlitFormat* dst,
                         const BlitFormat* src) {
  std::memset(d, 0, sizeof *d);
  if (params) d->params = *params;
  if (dst) d->dst = *dst;
  if (src) d->src = *src;
}

void BlitDescriptionFree(BlitDescription* d) {
  if (!d) return;
  std::free(d->yuvToRgb);
  std::free(d->rgbToYuv);
  std::free(d->rangeTable);
  // Cleared pointers make a second call harmless and let the builders, which free the old table,
  // run again on the same description.
  d->yuvToRgb = d->rgbToYuv = d->rangeTable = nullptr;
}

// Turns the several codes for one format into a single kind, written back to f, and returns the
// bits per pixel. An unknown kind returns 0 with f and layout untouched.
int32_t BlitDescribeFormat(BlitFormat* f, BlitLayout* layout, BlitChannels* channels) {
  if (!f || !layout) return 0;
  static const uint32_t kMasks[6][3] = {
      {0xFF, 0xFF00, 0xFF0000}, {0xFF0000, 0xFF00, 0xFF}, {0x3F, 0xFC0, 0x3F000},
      {0x3F000, 0xFC0, 0x3F},   {0x1F, 0x7E0, 0xF800},    {0xF800, 0x7E0, 0x1F},
  };
  const uint32_t in = f->kind;
  uint32_t kind = 0;
  int32_t bits = 0, packed = 0, planar = 0;
  const uint32_t* masks = nullptr;
  if (in >= 1 && in <= 6) {
    kind = kBlitKindRgb, bits = in <= 4 ? 24 : 16, masks = kMasks[in - 1];
  } else if (in == 7 || in == 11 || in == 512) {
    kind = 512, bits = 16, packed = 1;
  } else if (in == 8 || in == 12 || in == 513) {
    kind = 513, bits = 16, packed = 1;
  } else if (in == 9 || in == 14 || in == 514) {
    kind = 514, bits = 16, packed = 1;
  } else if (in == 10 || in == 13 || in == 515) {
    kind = 515, bits = 16, packed = 1;
  } else if (in == 15 || in == 1025) {
    kind = 1025, bits = 8, planar = 1;
  } else if (in == 768 || in == 770 || in == 771 || in == 772 || in == 1024) {
    kind = in, bits = 8, planar = 1;
  } else if (in == 18 || in == kBlitKindGrey) {
    kind = kBlitKindGrey, bits = 8, planar = 1;
  } else if (in == 19 || in == 1026) {
    kind = 1026, bits = 8, planar = 1;
  } else if (in == 20 || in == 1027) {
    kind = 1027, bits = 8, planar = 1;
  } else if (in == 21 || in == 1028) {
    kind = 1028, bits = 8, planar = 1;
  } else if (in == 39 || in == 769) {
    kind = 769, bits = 8, planar = 1;
  } else if (in == 256 || in == 259) {
    kind = kBlitKindRgb, bits = static_cast<int32_t>(f->depth), masks = f->mask;
  } else if (in >= 528 && in <= 531) {
    kind = in, bits = 16, packed = 1;
  } else if (in >= 576 && in <= 581) {
    kind = in, bits = 24, packed = 1;
  } else {
    return 0;
  }
  f->kind = kind;
  // For YUV kinds depth is left alone, because the table builders read it as the colour space
  // word.
  if (kind == kBlitKindRgb) f->depth = static_cast<uint32_t>(bits);
  layout->kind = kind;
  layout->bitsPerPixel = bits;
  layout->packed = packed;
  layout->planar = planar;
  if (channels) {
    if (masks) {
      // For kinds 256 and 259 masks points at f->mask itself. The local copy keeps std::copy from
      // being given a destination that starts inside its own source range.
      const uint32_t copy[3] = {masks[0], masks[1], masks[2]};
      std::copy(copy, copy + 3, channels->mask);
      std::copy(copy, copy + 3, f->mask);
    } else {
      // f->mask is not cleared here: for kinds 768 and 1024 BlitPlaneLayout reads it as the
      // horizontal subsampling factors.
      std::fill(channels->mask, channels->mask + 3, 0u);
    }
  }
  return bits;
}

// Expects the kind written back by BlitDescribeFormat. Returns 0 on success, 2 for a null argument
// and 3 for a kind that no branch takes.
int32_t BlitPlaneLayout(const BlitFormat* f, BlitLayout* layout, BlitSubsampling* sub) {
  if (!f || !layout || !sub) return 2;
  auto set_sub = [sub](int32_t h, int32_t v) {
    sub->horizontal[0] = sub->vertical[0] = 1;
    sub->horizontal[1] = sub->horizontal[2] = h;
    sub->vertical[1] = sub->vertical[2] = v;
  };
  auto offsets = [layout](int32_t y, int32_t u, int32_t v) {
    layout->offsets[0] = y, layout->offsets[1] = u, layout->offsets[2] = v;
  };
  const uint32_t k = f->kind;
  offsets(0, 0, 0);
  if (k == kBlitKindRgb) {
    // Rounds up to whole bytes: a depth of 15 gives 2, a depth of 4 gives 1.
    layout->bytesPerPixel = (static_cast<int32_t>(f->depth) + 7) / 8;
    layout->planeCount = 1;
    set_sub(1, 1);
  } else if (k >= 512 && k <= 531 && (k <= 515 || k >= 528)) {
    // Byte positions of the first Y, of U and of V in a four-byte pair. Kinds 528 to 531 reuse the
    // rows of 512 to 515, since (528 - 512) & 3 is 0.
    static const int32_t kYuv[4][3] = {{0, 3, 1}, {0, 1, 3}, {1, 0, 2}, {1, 2, 0}};
    const int32_t* o = kYuv[(k - 512) & 3];
    layout->bytesPerPixel = 2;  // 4 bytes per pair of pixels
    layout->planeCount = 1;
    offsets(o[0], o[1], o[2]);
    set_sub(2, 1);
  } else if (k >= 576 && k <= 581) {
    static const int32_t kYuv[6][3] = {{0, 1, 2}, {0, 2, 1}, {2, 0, 1},
                                       {2, 1, 0}, {1, 0, 2}, {1, 2, 0}};
    const int32_t* o = kYuv[k - 576];
    layout->bytesPerPixel = 3;
    layout->planeCount = 1;
    offsets(o[0], o[1], o[2]);
    set_sub(1, 1);
  } else if (k == kBlitKindGrey) {
    layout->bytesPerPixel = 1;
    layout->planeCount = 1;
    set_sub(1, 1);
  } else if ((k >= 768 && k <= 772) || (k >= 1024 && k <= 1028)) {
    layout->bytesPerPixel = 1;
    layout->planeCount = 3;
    switch (k & 0xFF) {
      case 1: set_sub(2, 2); break;
      case 2: set_sub(1, 2); break;
      case 3: set_sub(2, 1); break;
      case 4: set_sub(1, 1); break;
      default:
        // Reached by kinds 768 and 1024, whose low byte is 0: the format carries its own factors.
        // The floor of 1 keeps later divisions by a factor from dividing by zero.
        for (int32_t i = 0; i < 3; ++i) {
          sub->horizontal[i] = std::max<int32_t>(1, static_cast<int32_t>(f->mask[i]));
          sub->vertical[i] = std::max<int32_t>(1, static_cast<int32_t>(f->vfactor[i]));
        }
    }
  } else {
    return 3;
  }
  return 0;
}

// Needs planeCount and offsets from BlitPlaneLayout. Packed formats get three pointers into the
// one buffer, each at its component's first byte, all with the same stride.
void BlitSetPlanes(uint32_t kind, const BlitLayout* layout, uint8_t* const planes[3],
                   const int32_t strides[3], uint8_t* outPlanes[3], int32_t outStrides[3]) {
  if (layout->planeCount == 3) {
    const bool vFirst = kind >= 768 && kind <= 772;  // the second and third planes swap
    const int32_t order[3] = {0, vFirst ? 2 : 1, vFirst ? 1 : 2};
    for (int32_t i = 0; i < 3; ++i) {
      outPlanes[i] = planes[order[i]];
      outStrides[i] = strides[order[i]];
    }
    return;
  }
  for (int32_t i = 0; i < 3; ++i) {
    outStrides[i] = strides[0];
    outPlanes[i] = planes[0] ? planes[0] + layout->offsets[i] : nullptr;
  }
}

// Needs the layouts and channel masks from BlitDescribeFormat. It has to run before
// BlitBuildYuvToRgb, which picks its 16-bit clamps by dstBits. A side that is not RGB keeps its
// old values.
void BlitMaskShifts(BlitDescription* d) {
  for (int32_t i = 0; i < 3; ++i) {
    if (d->srcLayout.kind == kBlitKindRgb) {
      d->srcShift[i] = BitShiftOfMask(d->srcChannels.mask[i]);
      d->srcBits[i] = BitCount(d->srcChannels.mask[i]);
    }
    if (d->dstLayout.kind == kBlitKindRgb) {
      d->dstShift[i] = BitShiftOfMask(d->dstChannels.mask[i]);
      d->dstBits[i] = BitCount(d->dstChannels.mask[i]);
    }
  }
}

// Multiplies a by b, where b has 8 fraction bits (256 is 1.0). Working on magnitudes rounds both
// signs alike: 3 by 384 is 3 + ((3 * 128 + 128) >> 8) = 5, and -3 by 384 is -5.
int32_t BlitFixMul(int32_t a, int32_t b) {
  const bool negative = (a < 0) != (b < 0);
  const int64_t ua = std::llabs(a), ub = std::llabs(b);
  const int64_t m = ua * (ub >> 8) + ((ua * (ub & 0xFF) + 0x80) >> 8);
  return static_cast<int32_t>(negative ? -m : m);
}

// Negative settings are halved so that both directions fit one line: -128 gives 0, 0 gives 256
// (1.0) and 128 gives 768 (3.0).
int32_t BlitContrastGain(int32_t value) { return (halved_when_negative(cut128(value)) + 64) * 4; }

void BlitGain(const BlitDescription* d, int32_t* out, int32_t value, int32_t withSaturation) {
  int32_t v = value;
  if (withSaturation) v = BlitFixMul(v, BlitContrastGain(d->saturation));
  *out = BlitFixMul(v, BlitContrastGain(d->contrast));
}

// Moves an offset to match the gains of BlitGain. The saturation part, 2 * weight * s, is the
// change in 128 * weight, so chroma 128 stays neutral. Contrast then scales the distance from
// midLevel: at contrast 64 (gain 2) an offset of 192.0 around 128.0 becomes 256.0.
void BlitGainOffset(const BlitDescription* d, int32_t* out, int32_t offset, int32_t midLevel,
                    int32_t chromaWeight) {
  const int32_t s = halved_when_negative(d->saturation);
  const int32_t c = halved_when_negative(d->contrast);
  const int32_t a = static_cast<int32_t>(u32(offset - 2 * static_cast<int64_t>(chromaWeight) * s));
  *out = static_cast<int32_t>(u32(static_cast<int64_t>(a) + BlitFixMul(a - midLevel, c * 4)));
}

int32_t BlitComputeSteps(BlitDescription* d) {
  const BlitParams& p = d->params;
  d->exchange = p.orientation & 1;
  d->mirrorColumns = (p.orientation >> 1) & 1;
  d->mirrorRows = (p.orientation >> 2) & 1;
  d->level = (p.level == 2 || p.level == 3) ? p.level : 1;
  const uint64_t sw = static_cast<uint32_t>(d->src.width),
                 sh = static_cast<uint32_t>(d->src.height);
  uint64_t dw = static_cast<uint32_t>(d->dst.width), dh = static_cast<uint32_t>(d->dst.height);
  // From here dw and dh are the destination extents along the source's x and y axes, so the steps
  // are in source axes even when the picture is turned.
  if (d->exchange) std::swap(dw, dh);
  // Steps are source pixels per destination pixel in 16.16: 640 to 320 gives 0x20000, and 0x8000
  // for the inverse. An empty extent gives 0 instead of a division by zero.
  d->stepX = dw ? u32(static_cast<int64_t>((sw << 16) / dw)) : 0;
  d->stepY = dh ? u32(static_cast<int64_t>((sh << 16) / dh)) : 0;
  d->invStepX = sw ? u32(static_cast<int64_t>((dw << 16) / sw)) : 0;
  d->invStepY = sh ? u32(static_cast<int64_t>((dh << 16) / sh)) : 0;
  d->brightness = cut128(p.brightness);
  d->contrast = cut128(p.contrast);
  d->saturation = cut128(p.saturation);
  // Differs from !unscaled: unequal sizes count as scaling only when sampling is 2.
  d->scaling = p.sampling == 2 && !(d->stepX == 0x10000 && d->stepY == 0x10000);
  if (d->src.kind == kBlitKindRgb) d->scalingRgbX = d->scalingRgbY = d->scaling;
  d->wideBand = 0;
  d->filterLevel = p.tuning == 4 ? 5 : p.tuning == 3 ? 3 : p.tuning == 2 ? 1 : 0;
  if (p.tuning == 4) d->wideBand = 1;
  d->noReduction = d->stepX <= 0x10000 && d->stepY <= 0x10000;
  d->exactDouble = d->stepX == 0x8000 && d->stepY == 0x8000;
  d->unscaled = d->stepX == 0x10000 && d->stepY == 0x10000;
  // BlitBuildYuvToRgb sets this to 0 for a 16-bit destination, so running this function after it
  // would undo that.
  d->tablesFor16 = 1;
  return 0;
}

// Needs the level, steps and exchange flag from BlitComputeSteps. Margins and cuts are multiples
// of 1, 2 or 4 pixels, by level.
void BlitAlignCrop(BlitDescription* d) {
  const int32_t a = d->level == 2 ? 2 : d->level == 3 ? 4 : 1;
  auto down = [a](int32_t v) { return v / a * a; };
  auto up = [a](int32_t v) { return (v + a - 1) / a * a; };
  // Destination extents and origins along the source's x and y axes.
  int32_t ex = d->exchange ? d->dstAreaHeight : d->dstAreaWidth;
  int32_t ey = d->exchange ? d->dstAreaWidth : d->dstAreaHeight;
  int32_t ox = d->exchange ? d->dstAreaY : d->dstAreaX;
  int32_t oy = d->exchange ? d->dstAreaX : d->dstAreaY;
  if ((d->params.fitMode & 1) && d->srcAreaWidth > 0 && d->srcAreaHeight > 0) {
    // Fit mode 1 shrinks the destination area to the picture's shape. A 640x480 source in an
    // 800x480 area gives n = 640 and g = 80, so the area moves right by 80 and is 640 wide. The
    // gap rounds up, so the picture never grows past n.
    if (d->stepX <= d->stepY) {  // x is too wide for the picture
      const int32_t n = static_cast<int32_t>(int64_t{ey} * d->srcAreaWidth / d->srcAreaHeight);
      const int32_t g = up((ex - down(n) + 1) / 2);
      ox += g, ex -= 2 * g;
      d->stepX = d->stepY, d->invStepX = d->invStepY;
    } else {
      const int32_t n = static_cast<int32_t>(int64_t{ex} * d->srcAreaHeight / d->srcAreaWidth);
      const int32_t g = up((ey - down(n) + 1) / 2);
      oy += g, ey -= 2 * g;
      d->stepY = d->stepX, d->invStepY = d->invStepX;
    }
  }
  if ((d->params.fitMode & 2) && ex > 0 && ey > 0) {
    // Fit mode 2 keeps the destination and trims the source. A 640x480 source for a 480x480 area
    // gives n = 480 and v = 80, leaving source columns 80 to 559.
    if (d->stepX >= d->stepY) {  // the source is too wide: cut its sides
      const int32_t n = static_cast<int32_t>(int64_t{d->srcAreaHeight} * ex / ey);
      const int32_t v = down((d->srcAreaWidth - down(n) + 1) / 2);
      d->srcAreaX += v, d->srcAreaWidth -= 2 * v;
      d->stepX = d->stepY, d->invStepX = d->invStepY;
    } else {
      const int32_t n = static_cast<int32_t>(int64_t{d->srcAreaWidth} * ey / ex);
      const int32_t v = down((d->srcAreaHeight - down(n) + 1) / 2);
      d->srcAreaY += v, d->srcAreaHeight -= 2 * v;
      d->stepY = d->stepX, d->invStepY = d->invStepX;
    }
  }
  // Back from the source's axes to the destination's own.
  d->dstAreaWidth = d->exchange ? ey : ex;
  d->dstAreaHeight = d->exchange ? ex : ey;
  d->dstAreaX = d->exchange ? oy : ox;
  d->dstAreaY = d->exchange ? ox : oy;
}

int32_t BlitBuildYuvToRgb(BlitDescription* d) {
  // Rows are 601 limited, 601 full, 709 limited, 709 full. The last three columns gather the
  // constant parts, chroma centre and black level: in row 1, 128 * 89850 = 11500800, close to the
  // 11500782 stored.
  static const int32_t kCoefficients[4][8] = {
      {76605, 105048, 53510, 132796, 25788, 14671780, 8924535, 18223517},
      {65536, 89850, 45744, 113508, 22020, 11500782, 8673821, 14529069},
      {76605, 117952, 35062, 138982, 14031, 16323497, 5058226, 19015401},
      {65536, 103206, 30677, 121609, 12275, 13210380, 5497894, 15565901},
  };
  if (!known_space(d->src.depth)) d->src.depth = kBt601Limited;
  const uint32_t w = d->src.depth;
  const int32_t* k = kCoefficients[(w >> 16 == 2 ? 2 : 0) + (full(w) ? 1 : 0)];
  // This changes the description itself, so later builders see zero contrast and saturation too.
  // Brightness still applies.
  if (d->src.kind == kBlitKindGrey) d->contrast = d->saturation = 0;
  const int32_t yGain = k[0], vToR = k[1], vToG = k[2], uToB = k[3], uToG = k[4];
  const int32_t b = d->brightness;
  const int32_t yk = BlitFixMul(yGain, BlitContrastGain(d->contrast));
  int32_t rk, ro, ugk, vgk, go, bk, bo;
  BlitGain(d, &rk, vToR, 1);
  BlitGainOffset(d, &ro, b * yGain - k[5], kMid, vToR);
  BlitGain(d, &ugk, -uToG, 1);
  BlitGain(d, &vgk, -vToG, 1);
  // Green takes its rounding half here, while red and blue get theirs when the terms are formed
  // below.
  BlitGainOffset(d, &go, b * yGain + k[6] + kHalf, kMid, -(uToG + vToG));
  BlitGain(d, &bk, uToB, 1);
  BlitGainOffset(d, &bo, b * yGain - k[7], kMid, uToB);

  const bool sixteen = d->dstLayout.bitsPerPixel == 16;
  const int32_t size = sixteen ? 3552 : 4352;
  auto* block = static_cast<uint8_t*>(std::calloc(1, static_cast<size_t>(size)));
  // The old table is freed only after the new one exists, so a failed allocation leaves the
  // description with its previous table.
  if (!block) return 4;
  std::free(d->yuvToRgb);
  d->yuvToRgb = block;
  d->yuvToRgbBytes = size;
  d->yTableWord = size / 4 - 768;
  d->uTableWord = size / 4 - 512;
  d->vTableWord = size / 4 - 256;
  if (sixteen) d->tablesFor16 = 0;

  // Clamp placement per channel: R from the third mask, G the second, B the first.
  int32_t s[3] = {0, 0, 0}, base[3] = {512, 512, 512};  // B, G, R
  if (sixteen)
    for (int32_t c = 0; c < 3; ++c) {
      // The shift drops the bits a channel lacks: 8 - 5 = 3 or 8 - 6 = 2.
      const bool five = d->dstBits[c] == 5;
      s[c] = five ? 3 : 2;
      base[c] = five ? 64 : 288;
    }
  // Places each clamp's index 0 inside the sum, so a shift by s + 16 yields a table index directly
  // and negative colours still land in the table. With 5 bits, 255.0 becomes 64 + (255 >> 3) = 95,
  // the entry holding 31.
  const int64_t bBase = int64_t{base[0]} << (s[0] + 16), gBase = int64_t{base[1]} << (s[1] + 16),
                rBase = int64_t{base[2]} << (s[2] + 16);
  // Start value and per-code increment for each half of the chroma words built below: U's green
  // and blue, then V's green and red, before the scaling by 16.
  const uint32_t terms[4][2] = {{0, u32(ugk)},
                                {u32(bo + kHalf + bBase), u32(bk)},
                                {u32(go + gBase), u32(vgk)},
                                {u32(ro + kHalf + rBase), u32(rk)}};
  std::memcpy(d->chromaTerms, terms, sizeof terms);
  for (int32_t i = 0; i < 256; ++i) {
    // Each 16-bit half keeps 4 fraction bits: 1.0 is 0x10000, times 16 gives 0x10 in the upper
    // half, and green's shift by 12 gives the same 0x10 in the lower. U words pair blue with
    // green, V words red with green.
    const uint32_t y = u32(16 * u32(int64_t{i} * yk));
    const uint32_t uHigh = u32(16 * u32(bo + kHalf + bBase + int64_t{i} * bk)) & 0xFFFF0000u;
    const uint32_t uLow = (u32(int64_t{i} * ugk) >> 12) & 0xFFFFu;
    const uint32_t vHigh = u32(16 * u32(ro + kHalf + rBase + int64_t{i} * rk)) & 0xFFFF0000u;
    const uint32_t vLow = (u32(go + gBase + int64_t{i} * vgk) >> 12) & 0xFFFFu;
    put_word(block, size - 3072 + 4 * i, y);
    put_word(block, size - 2048 + 4 * i, uHigh | uLow);
    put_word(block, size - 1024 + 4 * i, vHigh | vLow);
  }
  if (sixteen) {
    for (int32_t i = -64; i < 96; ++i) block[64 + i] = static_cast<uint8_t>(std::clamp(i, 0, 31));
    for (int32_t i = -128; i < 192; ++i)
      block[288 + i] = static_cast<uint8_t>(std::clamp(i, 0, 63));
  } else {
    for (int32_t i = -512; i < 768; ++i)
      block[512 + i] = static_cast<uint8_t>(std::clamp(i, 0, 255));
  }
  return 0;
}

int32_t BlitBuildRgbToYuv(BlitDescription* d) {
  static const int32_t kWeights[4][9] = {
      {16763, 32910, 6391, 9676, 18999, 28672, 28672, 24012, 4663},
      {19595, 38470, 7471, 11058, 21710, 32768, 32768, 27439, 5329},
      {11921, 40095, 4050, 6573, 22099, 28672, 28672, 26044, 2629},
      {13933, 46871, 4732, 7510, 25258, 32768, 32768, 29766, 3005},
  };
  if (!known_space(d->dst.depth)) d->dst.depth = kBt601Limited;
  const uint32_t w = d->dst.depth;
  const int32_t* k = kWeights[(w >> 16 == 2 ? 2 : 0) + (full(w) ? 1 : 0)];
  auto* block = static_cast<uint8_t*>(std::calloc(8 * 256, 4));
  if (!block) return 4;
  std::free(d->rgbToYuv);
  d->rgbToYuv = block;
  // Limited range luma starts at 16.0. The offset sits in the red table alone, so a sum of the
  // three luma entries includes it once.
  const int64_t yOffset = limited(w) ? 0x100000 : 0;
  for (int32_t i = 0; i < 256; ++i) {
    // Tables 0-2 add up to Y; in full range their weights total 65536, so white gives exactly
    // 255.0. Table 5 holds 128.0 plus the positive chroma weight, which is the same for blue in U
    // and red in V.
    const uint32_t entries[8] = {
        u32(yOffset + int64_t{i} * k[0]), u32(int64_t{i} * k[1]),  u32(int64_t{i} * k[2]),
        u32(-int64_t{i} * k[3]),          u32(-int64_t{i} * k[4]), u32(kMid + int64_t{i} * k[6]),
        u32(-int64_t{i} * k[7]),          u32(-int64_t{i} * k[8]),
    };
    for (int32_t t = 0; t < 8; ++t) put_word(block, (t * 256 + i) * 4, entries[t]);
  }
  return 0;
}

int32_t BlitBuildRangeTable(BlitDescription* d) {
  int32_t lumaGain = 0x10000, lumaOffset = 0, chromaGain = 0x10000, chromaOffset = 0;
  if (full(d->src.depth) && limited(d->dst.depth)) {
    lumaGain = 56066, lumaOffset = 0x100000, chromaGain = 0xE000, chromaOffset = 0x100000;
  } else if (limited(d->src.depth) && full(d->dst.depth)) {
    // Maps limited codes to full: 16 * 76608 cancels the offset and gives 0, while 235 comes to
    // 256 after rounding and relies on the clamp to become 255.
    lumaGain = 76608, lumaOffset = -1225728, chromaGain = 74901, chromaOffset = -1198372;
  } else {
    // Without a range change the gains stay at 1.0 and both words are rewritten as limited,
    // keeping their matrix: 0x10002 becomes 0x10001.
    d->src.depth = (d->src.depth & ~3u) | 1;
    d->dst.depth = (d->dst.depth & ~3u) | 1;
    if (!known_space(d->src.depth)) d->src.depth = kBt601Limited;
    if (!known_space(d->dst.depth)) d->dst.depth = kBt601Limited;
  }
  auto* block = static_cast<uint8_t*>(std::calloc(512, 1));
  if (!block) return 4;
  std::free(d->rangeTable);
  d->rangeTable = block;
  lumaGain = BlitFixMul(lumaGain, BlitContrastGain(d->contrast));
  BlitGainOffset(d, &lumaOffset, lumaOffset + d->brightness * 65536, kMid, 0);
  // The offset needs the gain before saturation, because BlitGainOffset applies saturation itself,
  // and the next call overwrites chromaGain.
  const int32_t chromaWeight = chromaGain;
  BlitGain(d, &chromaGain, chromaGain, 1);
  BlitGainOffset(d, &chromaOffset, chromaOffset, kMid, chromaWeight);
  for (int32_t i = 0; i < 256; ++i) {
    const int64_t luma = (int64_t{lumaOffset} + kHalf + int64_t{i} * lumaGain) >> 16;
    const int64_t chroma = (int64_t{chromaOffset} + kHalf + int64_t{i} * chromaGain) >> 16;
    block[i] = static_cast<uint8_t>(std::clamp<int64_t>(luma, 0, 255));
    block[256 + i] = static_cast<uint8_t>(std::clamp<int64_t>(chroma, 0, 255));
  }
  return 0;
}

void BlitPlaneStarts(const BlitPlaneRun* run, const int32_t rect[4], int32_t mirrorColumns,
                     int32_t mirrorRows, uint8_t* starts[3], int32_t strides[3]) {
  // The rectangle's right and bottom edges are exclusive, so a mirrored walk begins one before
  // them: 480 rows start at row 479, which is chroma row 239 at a factor of 2.
  const int32_t x = mirrorColumns ? rect[2] - 1 : rect[0];
  const int32_t y = mirrorRows ? rect[3] - 1 : rect[1];
  for (int32_t i = 0; i < 3; ++i) {
    starts[i] = nullptr;
    strides[i] = 0;
    if (i >= run->planeCount || !run->base[i]) continue;
    const int32_t h = std::max(run->sub.horizontal[i], 1), v = std::max(run->sub.vertical[i], 1);
    starts[i] = run->base[i] + static_cast<std::ptrdiff_t>(x / h) * run->bytesPerPixel[i] +
                static_cast<std::ptrdiff_t>(y / v) * run->stride[i];
    // Mirrored rows show up as a negative stride. Mirrored columns change just the start, so the
    // caller has to step backwards along the row itself.
    strides[i] = mirrorRows ? -run->stride[i] : run->stride[i];
  }
}
