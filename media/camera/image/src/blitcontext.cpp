// Blit context creation, run and destruction: descriptors normalised into
// plane sets, steps, rectangles and flags, the colour tables and the
// coordinate map, then one generated routine. A run checks the caller's
// rectangle, strides and plane sizes before anything is read or written.
#include <algorithm>
#include <cstdlib>
#include <cstring>
#include <map>
#include <mutex>
#include <vector>

#include "blitint.h"
#include "camimg/blitcontext.h"
#include "media/codebuffer.h"
#include "media/pixfmt.h"

namespace camimg {
namespace {

int32_t g_runArmexec = -1;  // -1: not read from the environment yet
// Set by ArmexecBlit through the pointer BlitContextRun passes; runs that go to the hook or to
// NativeBlit leave the earlier value standing.
uint64_t g_lastSteps = 0;
BlitRunHook g_hook = nullptr;

// Guards both the palette map and g_nextPalette, so registering, releasing and copying exclude one
// another.
std::mutex g_paletteLock;
// The map is allocated on first use and not deleted, so static destruction at exit does not take
// it away from a late register or release.
std::map<uint32_t, std::vector<uint32_t>>& palettes() {
  static auto* m = new std::map<uint32_t, std::vector<uint32_t>>;
  return *m;
}
// Starts at 1 because handle 0 is taken twice: BlitPaletteRegister returns it for failure, and a
// source descriptor with w8 zero has no palette.
uint32_t g_nextPalette = 1;

// The registered palette's first n entries into out (missing ones black).
bool palette_copy(uint32_t handle, uint32_t n, uint32_t* out) {
  // The entries are copied out under the lock, so a context keeps working from its own copy after
  // the handle is released. A 4-bit source asks for 16 entries; a registered palette of 10 leaves
  // the last 6 zero.
  std::lock_guard<std::mutex> lock(g_paletteLock);
  const auto it = palettes().find(handle);
  if (it == palettes().end()) return false;
  std::memset(out, 0, n * 4);
  std::memcpy(out, it->second.data(), std::min<size_t>(n, it->second.size()) * 4);
  return true;
}

// The environment is read once, on the first run that gets here without a value set through
// BlitContextSetRunArmexec; a later change of the variable has no effect. A value beginning with
// '1' turns it on.
bool run_armexec() {
  if (g_runArmexec < 0) {
    const char* e = std::getenv("TREK_CAMBLIT_ARMEXEC");
    g_runArmexec = e && e[0] == '1' ? 1 : 0;
  }
  return g_runArmexec == 1;
}

struct KindRow {
  uint32_t given, normal, bits;
};

// Given kinds and their normalised kind (RGB kinds carry their masks).
uint32_t normalise(BlitImageDesc* d) {
  const uint32_t k = d->kind;
  struct Rgb {
    uint32_t kind, bits, r, g, b;
  };
  static const Rgb rgb[] = {
      {1, 24, 0xFF0000, 0xFF00, 0xFF}, {2, 24, 0xFF, 0xFF00, 0xFF0000},
      {3, 24, 0x3F000, 0xFC0, 0x3F},   {4, 24, 0x3F, 0xFC0, 0x3F000},
      {5, 16, 0xF800, 0x7E0, 0x1F},    {6, 16, 0x1F, 0x7E0, 0xF800},
  };
  for (const Rgb& r : rgb)
    if (k == r.kind) {
      // The caller's own bit count and masks are overwritten here: kind 5 becomes 256 with 16 bits
      // and masks F800, 7E0 and 1F. Kinds 256 and 259 below keep what the descriptor brought.
      d->bitsOrMatrix = r.bits, d->w4 = r.r, d->w5 = r.g, d->w6 = r.b;
      return d->kind = 256;
    }
  if (k == 256 || k == 259) return d->kind = 256;
  if (k == 7 || k == 11) return d->kind = 512;
  if (k == 8 || k == 12) return d->kind = 513;
  if (k == 9 || k == 14) return d->kind = 514;
  if (k == 10 || k == 13) return d->kind = 515;
  if (k == 18 || k == 29) return d->kind = 640;
  if (k == 15) return d->kind = 1025;
  if (k == 19) return d->kind = 1026;
  if (k == 20) return d->kind = 1027;
  if (k == 21) return d->kind = 1028;
  // Kinds already in normal form pass unchanged, so normalising a descriptor twice gives the same
  // result. is_yuv_kind must list the same kinds, as fill_planes leaves one it does not know
  // without a layout.
  if ((k >= 512 && k <= 515) || (k >= 528 && k <= 531) || (k >= 576 && k <= 581) || k == 640 ||
      (k >= 768 && k <= 772) || (k >= 1024 && k <= 1028))
    return k;
  return d->kind = k;  // unknown: 0 bits per pixel, empty layout
}

bool is_yuv_kind(uint32_t k) {
  return (k >= 512 && k <= 515) || (k >= 528 && k <= 531) || (k >= 576 && k <= 581) || k == 640 ||
         (k >= 768 && k <= 772) || (k >= 1024 && k <= 1028);
}

// For kinds other than 256 bitsOrMatrix selects the coefficients: the low half tells whether luma
// is offset by 16 (1) or not (2), and the high half picks between two coefficient sets. Every
// other value falls back to 0x10001.
void fix_matrix(BlitImageDesc* d) {
  const uint32_t m = d->bitsOrMatrix;
  if (m != 0x10001 && m != 0x10002 && m != 0x20001 && m != 0x20002) d->bitsOrMatrix = 0x10001;
}

// Fills the plane set of a normalised descriptor.
void fill_planes(const BlitImageDesc& d, BlitPlaneSet* p) {
  // The clearing matters for unknown kinds: they return with bitsPerPixel still 0, which create
  // turns into result 3.
  std::memset(p, 0, sizeof(*p));
  const uint32_t k = d.kind;
  p->kind = static_cast<int32_t>(k);
  for (int i = 0; i < 3; ++i) p->hsub[i] = p->vsub[i] = 1, p->perPlane[i] = 1;
  if (k == 256) {
    const int32_t bits = static_cast<int32_t>(d.bitsOrMatrix);
    // Pixels below a byte still get a step of 1, so bps is not a usable pixel step for 1-, 2- or
    // 4-bit palette sources; side_holds works from bitsPerPixel for those.
    const int32_t bytes = std::max(1, bits / 8);
    const uint32_t masks[3] = {d.w4, d.w5, d.w6};
    for (int i = 0; i < 3; ++i) {
      p->bps[i] = bytes;
      p->maskBits[i] = BitCount(masks[i]);
      p->maskLow[i] = BitShiftOfMask(masks[i]);
    }
    p->perPlane[1] = p->perPlane[2] = 0;
    p->bitsPerPixel = bits;
    p->planeCount = 1;
    return;
  }
  if (!is_yuv_kind(k)) return;
  p->yuv = 1;
  if (k == 640) {
    for (int i = 0; i < 3; ++i) p->bps[i] = 1;
    p->bitsPerPixel = 8, p->planeCount = 1;
    return;
  }
  // Offsets are the bytes of Y, U and V within a four-byte pair of pixels. Kind 514 has {1, 0, 2},
  // so the bytes run U Y V Y. Masking with 3 gives 528 to 531 the same four layouts as 512 to 515.
  if ((k >= 512 && k <= 515) || (k >= 528 && k <= 531)) {
    static const int32_t off[4][3] = {{0, 3, 1}, {0, 1, 3}, {1, 0, 2}, {1, 2, 0}};
    const int32_t* o = off[(k - 512) & 3];
    p->bps[0] = 2, p->bps[1] = p->bps[2] = 4;
    p->hsub[1] = p->hsub[2] = 2;
    p->offset[0] = o[0], p->offset[1] = o[1], p->offset[2] = o[2];
    p->packed422 = 1, p->bitsPerPixel = 16, p->planeCount = 1;
    return;
  }
  // Three bytes a pixel with nothing subsampled; the table gives the places of Y, U and V. Kind
  // 578 has {2, 0, 1}, so its bytes run U V Y.
  if (k >= 576 && k <= 581) {
    static const int32_t off[6][3] = {{0, 1, 2}, {0, 2, 1}, {2, 0, 1},
                                      {2, 1, 0}, {1, 0, 2}, {1, 2, 0}};
    for (int i = 0; i < 3; ++i) p->bps[i] = 3, p->offset[i] = off[k - 576][i];
    p->bitsPerPixel = 24, p->planeCount = 1;
    return;
  }
  for (int i = 0; i < 3; ++i) p->bps[i] = 1;
  p->bitsPerPixel = 8, p->planeCount = 3;
  // These two kinds take their subsampling from the descriptor, horizontal in w4 to w6 and
  // vertical in w7 to w9. A value other than 2 counts as 1, so a factor of 4 is not represented.
  if (k == 768 || k == 1024) {
    const uint32_t h[3] = {d.w4, d.w5, d.w6}, v[3] = {d.w7, d.w8, d.w9};
    for (int i = 0; i < 3; ++i) p->hsub[i] = h[i] == 2 ? 2 : 1, p->vsub[i] = v[i] == 2 ? 2 : 1;
    return;
  }
  const uint32_t base = k >= 1024 ? k - 1024 : k - 768;  // 1 4:2:0, 2 v, 3 h (4:2:2), 4 4:4:4
  p->hsub[1] = p->hsub[2] = (base == 1 || base == 3) ? 2 : 1;
  p->vsub[1] = p->vsub[2] = (base == 1 || base == 2) ? 2 : 1;
}

// Rounds x / 256 half away from zero. A floor shift of x - 128 would move
// every negative coefficient by one even with neutral adjustments, which
// must keep the matrices' values.
int64_t round256(int64_t x) { return x >= 0 ? (x + 128) >> 8 : -((-x + 128) >> 8); }

// Saturation (s) and contrast (c) as steps of 1/64 around neutral 0. A gain is multiplied by (64 +
// c) / 64, and for chroma by (64 + s) / 64 first: 65536 with c = 32 gives 98304, one and a half
// times. Negative settings arrive halved, so -128 becomes -64 and the gain reaches 0.
struct Adjust {
  int32_t s, c;  // halved when negative
  int32_t gain(int64_t value, bool chroma) const {
    if (chroma) value = round256(value * (64 + s) * 4);
    return static_cast<int32_t>(round256(value * (64 + c) * 4));
  }
  // Changing the offset along with the gain keeps the fixed points. The term 2 * s * g cancels the
  // extra gain at chroma 128, so grey stays grey; the contrast term then scales about 0x800000,
  // which is level 128 in 16.16, so mid grey does not move.
  int32_t offset(int64_t base, int64_t g) const {
    const int64_t v = base - 2 * s * g;
    return static_cast<int32_t>(v + (((0x800000 - v) * (-4 * c)) >> 8));
  }
};

// YUV to RGB: coefficients, clip tables and the three word tables.
void build_yuv_to_rgb(BlitContext* c, const Adjust& a) {
  // Coefficients are 16.16. Each offset gathers brightness, the luma offset and the chroma centre:
  // in the default case 14663680 is 16 * 76608 + 128 * 104984. gg is the sum of gu and gv, since
  // green takes both chroma parts but one offset. A changed coefficient needs its offset changed
  // too.
  const int64_t b = c->params.brightness;
  const uint32_t m = c->src.bitsOrMatrix;
  int64_t lg, rv, gu, gv, bu, ro, go, gg, bo;
  if (m == 0x10002)
    lg = 65536, rv = 91914, gu = -22564, gv = -46819, bu = 116195, ro = (b << 16) - 11765023,
    go = (b << 16) + 8913787, gg = -69383, bo = (b << 16) - 14873002;
  else if (m == 0x20002)
    lg = 65536, rv = 103206, gu = -12275, gv = -30677, bu = 121609, ro = (b << 16) - 13210380,
    go = (b << 16) + 5530662, gg = -42952, bo = (b << 16) - 15565901;
  else if (m == 0x20001)
    lg = 76605, rv = 117952, gu = -14031, gv = -35062, bu = 138982, ro = b * 76605 - 16323497,
    go = b * 76605 + 5090994, gg = -49093, bo = b * 76605 - 19015401;
  else
    lg = 76608, rv = 104984, gu = -25744, gv = -53488, bu = 132728, ro = b * 76608 - 14663680,
    go = b * 76608 + 8915968, gg = -79232, bo = b * 76608 - 18214912;
  c->lumaGain = a.gain(lg, false);
  c->rFromV = a.gain(rv, true), c->gFromU = a.gain(gu, true);
  c->gFromV = a.gain(gv, true), c->bFromU = a.gain(bu, true);
  c->rOffset = a.offset(ro, rv), c->gOffset = a.offset(go, gg), c->bOffset = a.offset(bo, bu);

  // For an RGB destination bitsOrMatrix holds the bit count. Sixteen-bit output clips straight to
  // 5- or 6-bit values, so the channel shift is part of the table index; a mask that does not have
  // 5 bits is treated as having 6.
  const bool rgb16 = c->dst.bitsOrMatrix == 16;
  for (int ch = 0; ch < 3; ++ch) {
    if (rgb16) {
      const bool five = c->dstSet.maskBits[ch] == 5;
      c->chanShift[ch] = five ? 3 : 2, c->chanBias[ch] = five ? 64 : 288;
    } else {
      c->chanShift[ch] = 0, c->chanBias[ch] = 512;
    }
  }
  if (rgb16) c->clip8 = 0;
  // These sizes are repeated as tableBytes in create, which has already allocated the block and
  // put the coordinate map right behind them. The two places must change together.
  c->blockSize = rgb16 ? 3552 : 4352;
  uint8_t* t = c->block;
  if (rgb16) {
    // The two 16-bit clip tables lie back to back, 160 bytes for five bits and 320 for six. Both
    // cover levels -512 to 767 before the shift, the same range as the single 8-bit table: 95 * 8
    // + 7 = 767.
    for (int i = -64; i <= 95; ++i)
      t[64 + i] = static_cast<uint8_t>(i < 0 ? 0 : i * 8 > 255 ? 31 : i);
    for (int i = -128; i <= 191; ++i)
      t[288 + i] = static_cast<uint8_t>(i < 0 ? 0 : i * 4 > 255 ? 63 : i);
  } else {
    for (int i = -512; i <= 767; ++i) t[512 + i] = static_cast<uint8_t>(std::clamp(i, 0, 255));
  }
  // Word indexes of the Y, U and V tables, which fill the last 3072 bytes of the block. With 3552
  // bytes they start at 120, 376 and 632; with 4352 at 320, 576 and 832.
  c->yIndex = (c->blockSize - 3072) / 4;
  c->uIndex = (c->blockSize - 2048) / 4;
  c->vIndex = (c->blockSize - 1024) / 4;
  auto* w = reinterpret_cast<uint32_t*>(t);
  // The clip table's zero position, raised to 16.16 before the channel shift. With it already in
  // the sums, the result indexes the clip table directly and negative levels need no test.
  const auto bias = [&](int ch) {
    return static_cast<int64_t>(c->chanBias[ch]) << (c->chanShift[ch] + 16);
  };
  // Each U and V word carries two sums with 4 fraction bits: blue or red in the high half, green
  // in the low half. Luma is shifted by 4 to line up with the high half. Green's offset and bias
  // sit in the V word alone, because adding them in both would count them twice.
  for (int64_t i = 0; i < 256; ++i) {
    w[c->yIndex + i] = static_cast<uint32_t>((c->lumaGain * i) << 4);
    const uint32_t ub = static_cast<uint32_t>((c->bFromU * i + c->bOffset + bias(2) + 0x8000) << 4);
    const uint32_t ug = static_cast<uint32_t>((c->gFromU * i) >> 12);
    w[c->uIndex + i] = (ub & 0xFFFF0000u) | (ug & 0xFFFF);
    const uint32_t vr = static_cast<uint32_t>((c->rFromV * i + c->rOffset + bias(0) + 0x8000) << 4);
    const uint32_t vg = static_cast<uint32_t>((c->gFromV * i + c->gOffset + bias(1)) >> 12);
    w[c->vIndex + i] = (vr & 0xFFFF0000u) | (vg & 0xFFFF);
  }
}

// Eight tables of 256 words, summed per channel and shifted down by 16. The table at 1280 has the
// half-scale coefficient that both blue in U and red in V need, which is why V has no red table of
// its own. Since the negative chroma weights add up to about ub, greys come out at 128.
void build_rgb_to_yuv(BlitContext* c) {
  const uint32_t m = c->dst.bitsOrMatrix;
  int32_t yr, yg, yb, ur, ug, vg, vb, ub;
  if (m == 0x10002)
    yr = 19595, yg = 38470, yb = 7471, ur = 11058, ug = 21710, vg = 27439, vb = 5329, ub = 32768;
  else if (m == 0x20002)
    yr = 13933, yg = 46871, yb = 4732, ur = 7510, ug = 25258, vg = 29766, vb = 3005, ub = 32768;
  else if (m == 0x20001)
    yr = 11921, yg = 40095, yb = 4050, ur = 6573, ug = 22099, vg = 26044, vb = 2629, ub = 28672;
  else
    yr = 16763, yg = 32910, yb = 6391, ur = 9676, ug = 18999, vg = 24012, vb = 4663, ub = 28672;
  c->blockSize = 8192;
  auto* w = reinterpret_cast<int32_t*>(c->block);
  // Constants are placed in one table per sum so that they are added once: the luma offset with
  // red here, the rounding half with blue. With matrix 0x10001 white gives 255 * 56064 + 0x100000
  // + 0x8000, which shifts down to 234.
  const int32_t studio = (m & 1) ? 16 << 16 : 0;
  for (int32_t i = 0; i < 256; ++i) {
    w[i] = i * yr + studio;
    w[256 + i] = i * yg;
    w[512 + i] = i * yb + 0x8000;
    w[768 + i] = -i * ur;
    w[1024 + i] = -i * ug;
    w[1280 + i] = 0x808000 + i * ub;
    w[1536 + i] = -i * vg;
    w[1792 + i] = -i * vb;
  }
}

void build_yuv_to_yuv(BlitContext* c, const Adjust& a) {
  const int64_t b = c->params.brightness;
  const uint32_t sm = c->src.bitsOrMatrix, dm = c->dst.bitsOrMatrix;
  int64_t lg, lo, cg, co;
  // The low two bits of the matrices choose the case: into the range with luma offset 16, out of
  // it, or no range change. Neutral chroma survives in each; going in, 128 * 57344 + (16 << 16) is
  // exactly 128 << 16.
  if ((sm & 2) && (dm & 1)) {
    lg = a.gain(56066, false), lo = a.offset((b + 16) << 16, 0);
    cg = a.gain(57344, true), co = a.offset(16 << 16, 57344);
  } else if ((sm & 1) && (dm & 2)) {
    lg = a.gain(76608, false), lo = a.offset((b << 16) - 1225728, 0);
    cg = a.gain(74901, true), co = a.offset(-1198372, 74901);
  } else {
    // With the range unchanged, both descriptors are rewritten to low bits 1, so whatever reads
    // the matrices after this finds the same range on both sides.
    c->src.bitsOrMatrix = (sm & ~3u) | 1, c->dst.bitsOrMatrix = (dm & ~3u) | 1;
    lg = a.gain(65536, false), lo = a.offset(b << 16, 0);
    cg = a.gain(65536, true), co = a.offset(0, 65536);
  }
  // Luma uses the first 256 bytes and both chroma channels share the second 256.
  c->blockSize = 512;
  for (int64_t i = 0; i < 256; ++i) {
    c->block[i] = static_cast<uint8_t>(std::clamp<int64_t>((lo + i * lg + 0x8000) >> 16, 0, 255));
    c->block[256 + i] =
        static_cast<uint8_t>(std::clamp<int64_t>((co + i * cg + 0x8000) >> 16, 0, 255));
  }
}

// One axis of the coordinate map: n entries from position p.
void map_axis(uint32_t* out, int32_t n, int64_t p, int64_t step, int32_t lo, int32_t hi) {
  // An entry holds the source coordinate in its low half and the fraction in its high half:
  // position 0x28000 becomes 0x80000002. Positions at or before lo give lo with fraction 0, those
  // from hi on give hi - 1 with fraction 0xFFFF. The 64-bit position keeps values left of the
  // image negative instead of wrapping.
  for (int32_t i = 0; i < n; ++i, p += step) {
    if ((static_cast<int64_t>(lo) << 16) >= p)
      out[i] = static_cast<uint32_t>(lo) & 0xFFFF;
    else if ((p >> 16) < hi)
      out[i] = (static_cast<uint32_t>(p >> 16) & 0xFFFF) | static_cast<uint32_t>(p & 0xFFFF) << 16;
    else
      out[i] = (static_cast<uint32_t>(hi - 1) & 0xFFFF) | 0xFFFFu << 16;
  }
}

// Writes the columns from entry ox and the rows from entry w + ox + oy, which fits the size create
// reserved from the full destination. It exchanges its own copies of the origins when axes are
// swapped, so it must run before create exchanges those in the context.
void build_map(BlitContext* c) {
  auto* map = reinterpret_cast<uint32_t*>(c->block + c->workOffset);
  const BlitParams& p = c->params;
  int32_t w = c->dstRect[2] - c->dstRect[0], h = c->dstRect[3] - c->dstRect[1];
  int32_t ox = c->dstOriginX, oy = c->dstOriginY;
  int32_t left = c->dstRect[0], top = c->dstRect[1];
  if (c->swap) std::swap(w, h), std::swap(ox, oy), std::swap(left, top);
  const int64_t sx = c->stepX, sy = c->stepY;
  int64_t x0 = sx * (left - ox) + (static_cast<int64_t>(p.srcOriginX) << 16);
  int64_t y0 = sy * (top - oy) + (static_cast<int64_t>(p.srcOriginY) << 16);
  // Interpolation aligns pixel centres: half a step forward, half a source pixel back. When
  // shrinking by two the first position is 0 + 1.0 - 0.5 = 0.5, midway between source pixels 0 and
  // 1.
  if (c->interpolate[0]) {
    x0 = static_cast<int64_t>(static_cast<double>(x0) + static_cast<double>(sx) / 2 - 32768.0);
    y0 = static_cast<int64_t>(static_cast<double>(y0) + static_cast<double>(sy) / 2 - 32768.0);
  }
  map_axis(map + ox, w, x0, sx, c->srcClip[0], c->srcClip[2]);
  map_axis(map + w + ox + oy, h, y0, sy, c->srcClip[1], c->srcClip[3]);
}

// A rectangle of four zeros counts as not given.
bool any(const int32_t r[4]) { return r[0] || r[1] || r[2] || r[3]; }
bool odd(int64_t v) { return (v & 1) != 0; }

// Returns 2 for bad rectangles or palette handles, 3 for pairs not served, 4 for no memory and 1
// when generation fails. It may return with the block allocated; BlitContextCreate releases the
// context on each failure.
int32_t create(const BlitImageDesc* dst, const BlitImageDesc* src, const BlitParams* params,
               BlitContext* c) {
  c->dst = *dst, c->src = *src, c->params = *params;
  const BlitParams& p = c->params;
  c->swap = p.flags & 1, c->mirrorX = (p.flags >> 1) & 1, c->mirrorY = (p.flags >> 2) & 1;
  c->mode = p.mode;
  c->clip8 = 1;
  c->dstOriginX = p.dstOriginX, c->dstOriginY = p.dstOriginY;
  c->srcOriginX = p.srcOriginX, c->srcOriginY = p.srcOriginY;

  // With swapped axes a destination row runs along the source's columns, so the destination sides
  // are exchanged before dividing. Going from 640 to 320 gives step 0x20000 and inverse 0x8000.
  uint32_t dw = dst->width, dh = dst->height;
  if (c->swap) std::swap(dw, dh);
  c->stepX = (src->width << 16) / dw, c->stepY = (src->height << 16) / dh;
  c->invStepX = (dw << 16) / src->width, c->invStepY = (dh << 16) / src->height;
  // Both axes take the smaller step, hence the larger magnification. 640 by 480 into 320 by 320
  // has steps 2.0 and 1.5 and uses 1.5 for both, so 480 of the 640 columns are covered.
  if (p.uniformScale) {
    if (c->stepX > c->stepY)
      c->stepX = c->stepY, c->invStepX = c->invStepY;
    else
      c->stepY = c->stepX, c->invStepY = c->invStepX;
  }

  // Normalising comes first because the matrix check and the plane layouts go by the normalised
  // kind. The matrix check skips kind 256, where the same word is the bit count.
  normalise(&c->src);
  normalise(&c->dst);
  if (c->src.kind != 256) fix_matrix(&c->src);
  if (c->dst.kind != 256) fix_matrix(&c->dst);
  fill_planes(c->src, &c->srcSet);
  fill_planes(c->dst, &c->dstSet);
  if (c->srcSet.bitsPerPixel == 0 || c->dstSet.bitsPerPixel == 0) return 3;
  if (c->src.kind == 256) {
    const int32_t bits = c->srcSet.bitsPerPixel;
    if (c->src.w8) {
      // Palette entries carry red, green and blue at bits 16, 8 and 0.
      if (bits != 1 && bits != 2 && bits != 4 && bits != 8) return 3;
      if (!palette_copy(c->src.w8, 1u << bits, c->palette)) return 2;
      c->paletted = 1;
      // From here the channel layout describes the looked-up entry, not the index stored in the
      // pixel.
      for (int i = 0; i < 3; ++i) c->srcSet.maskBits[i] = 8, c->srcSet.maskLow[i] = 16 - 8 * i;
    } else if (bits != 8 && bits != 16 && bits != 24 && bits != 32) {
      return 3;  // packed pixels below a byte exist only as palette indices
    }
  }

  // A YUV source interpolates its first channel alone; an RGB source interpolates all three, as
  // they share one pixel.
  if (p.filter == 2) {
    c->interpolate[0] = 1, c->filtered = 1;
    if (c->src.kind == 256) c->interpolate[1] = c->interpolate[2] = 1;
  }

  c->srcFull[0] = p.srcOriginX, c->srcFull[1] = p.srcOriginY;
  c->srcFull[2] = p.srcOriginX + static_cast<int32_t>(src->width);
  c->srcFull[3] = p.srcOriginY + static_cast<int32_t>(src->height);
  // With useRunRect a rectangle given at creation is ignored and the whole destination is kept,
  // which becomes the limit for the rectangle of each run.
  if (any(p.dstRect) && !p.useRunRect) {
    std::memcpy(c->dstRect, p.dstRect, sizeof(c->dstRect));
  } else {
    c->dstRect[0] = p.dstOriginX, c->dstRect[1] = p.dstOriginY;
    c->dstRect[2] = p.dstOriginX + static_cast<int32_t>(dst->width);
    c->dstRect[3] = p.dstOriginY + static_cast<int32_t>(dst->height);
  }
  if (any(p.srcClip))
    std::memcpy(c->srcClip, p.srcClip, sizeof(c->srcClip));
  else
    std::memcpy(c->srcClip, c->srcFull, sizeof(c->srcClip));
  // A clip or destination rectangle outside its image would send the
  // routine outside the planes the caller sizes by the descriptors.
  const int32_t* sc = c->srcClip;
  if (p.srcOriginX < 0 || p.srcOriginY < 0 || p.dstOriginX < 0 || p.dstOriginY < 0 ||
      sc[0] < c->srcFull[0] || sc[1] < c->srcFull[1] || sc[2] > c->srcFull[2] ||
      sc[3] > c->srcFull[3] || sc[0] >= sc[2] || sc[1] >= sc[3])
    return 2;
  const int32_t* dr = c->dstRect;
  if (dr[0] < p.dstOriginX || dr[1] < p.dstOriginY ||
      dr[2] > p.dstOriginX + static_cast<int32_t>(dst->width) ||
      dr[3] > p.dstOriginY + static_cast<int32_t>(dst->height) || dr[0] >= dr[2] || dr[1] >= dr[3])
    return 2;

  // Keeps the steps and subsampling in the caller's axes. It must come before mirroring negates
  // bps and swapping exchanges the subsampling further down, since BlitContextRun computes plane
  // offsets and sizes from these copies.
  for (int i = 0; i < 3; ++i)
    c->walkBps[i] = c->dstSet.bps[i], c->walkHsub[i] = c->dstSet.hsub[i],
    c->walkVsub[i] = c->dstSet.vsub[i];
  c->walkOriginX = c->dstOriginX, c->walkOriginY = c->dstOriginY;

  const bool srgb = c->src.kind == 256, drgb = c->dst.kind == 256;
  c->conversion = srgb ? (drgb ? kRgbToRgb : kRgbToYuv) : (drgb ? kYuvToRgb : kYuvToYuv);
  // YUV to RGB uses the coordinate map even without interpolation, unless mode is 1.
  if (c->conversion == kYuvToRgb && c->mode != 1) c->filtered = 1;
  int32_t w = static_cast<int32_t>(dst->width), h = static_cast<int32_t>(dst->height);
  if (c->swap) std::swap(w, h);
  const int32_t mapBytes = c->filtered ? (p.dstOriginX + p.dstOriginY + w + h) * 4 : 0;
  const int32_t tableBytes = c->conversion == kYuvToRgb ? (c->dst.bitsOrMatrix == 16 ? 3552 : 4352)
                             : c->conversion == kRgbToYuv ? 8192
                             : c->conversion == kYuvToYuv ? 512
                                                          : 0;
  if (tableBytes + mapBytes > 0) {
    c->block = static_cast<uint8_t*>(std::calloc(1, static_cast<size_t>(tableBytes + mapBytes)));
    if (!c->block) return 4;
  }
  c->workOffset = tableBytes, c->workSize = mapBytes;
  const Adjust a{p.saturation < 0 ? p.saturation >> 1 : p.saturation,
                 p.contrast < 0 ? p.contrast >> 1 : p.contrast};
  if (c->conversion == kYuvToRgb) build_yuv_to_rgb(c, a);
  if (c->conversion == kRgbToYuv) build_rgb_to_yuv(c);
  if (c->conversion == kYuvToYuv) build_yuv_to_yuv(c, a);
  if (c->filtered) build_map(c);

  const int32_t* f = c->srcFull;
  // Set by a palette, by the two kinds with subsampling from the descriptor, or by an odd origin,
  // size, source edge or destination edge; a source 641 wide is enough. The source clip's own
  // edges are not consulted.
  c->general = c->paletted || c->src.kind == 768 || c->src.kind == 1024 || c->dst.kind == 768 ||
               c->dst.kind == 1024 || odd(p.dstOriginX) || odd(p.dstOriginY) || odd(p.srcOriginX) ||
               odd(p.srcOriginY) || odd(src->width) || odd(src->height) || odd(dst->width) ||
               odd(dst->height) || odd(f[0]) || odd(f[1]) || odd(f[2]) || odd(f[3]) || odd(dr[0]) ||
               odd(dr[1]) || odd(dr[2]) || odd(dr[3]);

  // A negative step makes the routine write from right to left; BlitContextRun starts it at the
  // rectangle's last column to match.
  if (c->mirrorX)
    for (int i = 0; i < 3; ++i) c->dstSet.bps[i] = -c->dstSet.bps[i];
  if (c->swap) {
    for (int i = 0; i < 3; ++i) std::swap(c->dstSet.hsub[i], c->dstSet.vsub[i]);
    std::swap(c->dstOriginX, c->dstOriginY);
  }

  // The inverse of the map: the destination coordinates where the source clip's edges fall. With
  // step 0x20000, origins 0 and a clip from 100 to 200, the quotients are 50.75 and 100.25, so the
  // span is 50 to 101.
  const int64_t sx = c->stepX, sy = c->stepY;
  const auto col = [&](int32_t edge, int64_t bias) {
    return static_cast<int32_t>(
        ((static_cast<int64_t>(edge - p.srcOriginX) << 16) + sx / 2 + bias) / sx);
  };
  const auto row = [&](int32_t edge, int64_t bias) {
    return static_cast<int32_t>(
        ((static_cast<int64_t>(edge - p.srcOriginY) << 16) + sy / 2 + bias) / sy);
  };
  // In the routine's frame: origins already exchanged when swapped.
  c->span[0] = c->dstOriginX + col(sc[0], 0x8000);
  c->span[2] = c->dstOriginX + col(sc[2], -0x8000) + 1;
  c->span[1] = c->dstOriginY + row(sc[1], 0x8000);
  c->span[3] = c->dstOriginY + row(sc[3], -0x8000) + 1;

  c->generator = BlitChooseGenerator(c);
  if (c->generator == 0) return 3;
  c->planeCopy = BlitPlaneCopyFits(c) ? 1 : 0;
  return BlitGenerate(c) == 0 ? 0 : 1;
}

// Bytes a plane must hold for samples up to (right, bottom) exclusive.
bool plane_holds(const uint8_t* plane, int32_t stride, size_t bytes, int32_t right, int32_t bottom,
                 int32_t hsub, int32_t vsub, int32_t bps, int32_t offset, int32_t rowBytes) {
  if (!plane || stride <= 0 || right <= 0 || bottom <= 0) return false;
  // Subsampled sizes round up: 5 pixels with hsub 2 need (5 - 1) / 2 + 1 = 3 samples.
  const int64_t cols = (right - 1) / hsub + 1, rows = (bottom - 1) / vsub + 1;
  const int64_t row = rowBytes ? rowBytes : (cols - 1) * bps + 1 + offset;
  // A stride shorter than a row is accepted when there is a single row. The last row needs its own
  // bytes and not a full stride: 3 rows of 90 bytes at stride 100 need 290.
  if (row > stride && rows > 1) return false;
  return (rows - 1) * stride + row <= static_cast<int64_t>(bytes);
}

bool side_holds(const BlitPlaneSet& s, const int32_t* strides, uint8_t* const* planes,
                const size_t* bytes, int32_t right, int32_t bottom, const int32_t* walkBps,
                bool mirrored) {
  if (s.planeCount == 3) {
    for (int i = 0; i < 3; ++i) {
      const int32_t bps = walkBps ? walkBps[i] : s.bps[i];
      (void)mirrored;
      if (!plane_holds(planes[i], strides[i], bytes[i], right, bottom, s.hsub[i], s.vsub[i],
                       bps < 0 ? -bps : bps, 0, 0))
        return false;
    }
    return true;
  }
  // One plane: whole pixels (pairs for packed 4:2:2) of the row.
  int64_t row = s.bitsPerPixel < 8 ? (static_cast<int64_t>(right) * s.bitsPerPixel + 7) / 8
                                   : static_cast<int64_t>(right) * std::max(1, s.bitsPerPixel / 8);
  // A packed pair is stored whole, so 5 pixels take 3 pairs, 12 bytes.
  if (s.packed422) row = static_cast<int64_t>((right + 1) / 2) * 4;
  return plane_holds(planes[0], strides[0], bytes[0], right, bottom, 1, 1, 1, 0,
                     static_cast<int32_t>(row));
}

}  // namespace

// Replaces whatever the environment said; afterwards the variable is not consulted.
void BlitContextSetRunArmexec(int32_t on) { g_runArmexec = on ? 1 : 0; }
uint64_t BlitContextLastArmexecSteps() { return g_lastSteps; }
void BlitSetRunHook(BlitRunHook hook) { g_hook = hook; }

uint32_t BlitPaletteRegister(const uint32_t* entries, uint32_t count) {
  if (!entries || count == 0 || count > 256) return 0;
  std::lock_guard<std::mutex> lock(g_paletteLock);
  auto& m = palettes();
  // The limit keeps free handles available, so the search below ends. Once the counter has
  // wrapped, that search steps over 0 and the handles still in use.
  if (m.size() >= 0xFFFFu) return 0;
  while (g_nextPalette == 0 || m.count(g_nextPalette)) ++g_nextPalette;
  const uint32_t h = g_nextPalette++;
  m[h].assign(entries, entries + count);
  return h;
}

// Contexts made from the palette are unaffected, as they hold their own copy. An unknown handle
// does nothing.
void BlitPaletteRelease(uint32_t handle) {
  std::lock_guard<std::mutex> lock(g_paletteLock);
  palettes().erase(handle);
}

int32_t BlitContextCreate(const BlitImageDesc* dst, const BlitImageDesc* src,
                          const BlitParams* params, BlitContext** out) {
  if (!out) return 2;
  *out = nullptr;
  // Zero sides are refused here because create divides by all four of them.
  if (!dst || !src || !params || !dst->width || !dst->height || !src->width || !src->height)
    return 2;
  auto* c = static_cast<BlitContext*>(std::calloc(1, sizeof(BlitContext)));
  if (!c) return 4;
  const int32_t r = create(dst, src, params, c);
  if (r != 0) {
    BlitContextDestroy(c);
    return r;
  }
  *out = c;
  return 0;
}

int32_t BlitContextRun(BlitContext* c, uint8_t* const dst[3], const int32_t* rect,
                       const int32_t dstStrides[3], uint8_t* const src[3],
                       const int32_t srcStrides[3], const size_t dstBytes[3],
                       const size_t srcBytes[3]) {
  if (!c || !dst || !dstStrides || !src || !srcStrides || !dstBytes || !srcBytes) return 2;
  int32_t r[4];
  // Without useRunRect the rect argument is ignored and the destination rectangle fixed at
  // creation is used.
  if (c->params.useRunRect) {
    if (!rect) return 2;
    std::memcpy(r, rect, sizeof(r));
    const int32_t* d = c->dstRect;
    if (r[0] < d[0] || r[1] < d[1] || r[2] > d[2] || r[3] > d[3] || r[0] >= r[2] || r[1] >= r[3])
      return 2;
    // The two-by-two routines write whole blocks: an odd edge would take
    // them a column or a row past the rectangle.
    if (c->generator != kGenGeneral && ((r[0] | r[1] | r[2] | r[3]) & 1)) return 2;
  } else {
    std::memcpy(r, c->dstRect, sizeof(r));
  }
  // Everything the routine touches must lie inside the planes handed over.
  const BlitParams& p = c->params;
  // The planes are measured against the whole described images, origins included, even when the
  // run's rectangle is small.
  const int32_t dRight = p.dstOriginX + static_cast<int32_t>(c->dst.width);
  const int32_t dBottom = p.dstOriginY + static_cast<int32_t>(c->dst.height);
  // The context's subsampling may have been exchanged for swapped axes; the copy puts back the
  // caller's axes, in which the planes are laid out.
  BlitPlaneSet dwalk = c->dstSet;
  for (int i = 0; i < 3; ++i) dwalk.hsub[i] = c->walkHsub[i], dwalk.vsub[i] = c->walkVsub[i];
  if (!side_holds(dwalk, dstStrides, dst, dstBytes, dRight, dBottom, c->walkBps, c->mirrorX) ||
      !side_holds(c->srcSet, srcStrides, src, srcBytes, c->srcFull[2], c->srcFull[3], nullptr,
                  false))
    return 2;

  uint8_t* dp[3];
  uint8_t* sp[3];
  int32_t ds[3], ss[3];
  const auto fill = [](const BlitPlaneSet& s, uint8_t* const* planes, const int32_t* strides,
                       uint8_t** outP, int32_t* outS) {
    // Kinds 768 to 772 have V as the caller's second plane and U as the third. Exchanging them
    // here lets the routine always see Y, U, V.
    const bool vu = s.kind >= 768 && s.kind <= 772;
    for (int i = 0; i < 3; ++i) {
      if (s.planeCount == 3) {
        const int j = vu && i ? 3 - i : i;
        outP[i] = planes[j], outS[i] = strides[j];
      } else {
        // Packed formats become three pointers into one plane, each at its component's first byte.
        outP[i] = planes[0] ? planes[0] + s.offset[i] : nullptr, outS[i] = strides[0];
      }
    }
  };
  fill(c->srcSet, src, srcStrides, sp, ss);
  fill(c->dstSet, dst, dstStrides, dp, ds);
  const int32_t* d = c->dstRect;
  int64_t offs[3] = {0, 0, 0};
  for (int i = 0; i < 3; ++i) {
    if (!dp[i]) continue;
    // Rectangle coordinates count from the plane's first pixel. Mirroring moves the start to the
    // opposite edge: rows 0 to 480 with vsub 2 add 479 / 2 = 239 strides. This uses the positive
    // stride, so it has to precede the negation below.
    offs[i] = static_cast<int64_t>(r[0] / c->walkHsub[i]) * c->walkBps[i] +
              static_cast<int64_t>(r[1] / c->walkVsub[i]) * ds[i];
    if (c->mirrorY) offs[i] += static_cast<int64_t>((r[3] - r[1] - 1) / c->walkVsub[i]) * ds[i];
    if (c->mirrorX)
      offs[i] += static_cast<int64_t>((r[2] - r[0] - 1) / c->walkHsub[i]) * c->walkBps[i];
  }
  if (c->mirrorY) {
    for (int i = 0; i < 3; ++i) ds[i] = -ds[i];
    // The rectangle is reflected within the destination rectangle so that the routine picks the
    // source positions belonging to the mirrored place: rows 10 to 30 of 0 to 100 become 70 to 90.
    const int32_t top = d[1] + d[3] - r[3], bottom = d[1] + d[3] - r[1];
    r[1] = top, r[3] = bottom;
  }
  if (c->mirrorX) {
    const int32_t left = d[0] + d[2] - r[2], right = d[0] + d[2] - r[0];
    r[0] = left, r[2] = right;
  }
  for (int i = 0; i < 3; ++i)
    if (dp[i]) dp[i] += offs[i];
  // Swapping comes last, since mirroring was worked out in the caller's axes while the routine's
  // frame has them exchanged.
  if (c->swap) std::swap(r[0], r[1]), std::swap(r[2], r[3]);
  // A hook takes precedence over the ARM executor, and either replaces the native routine for this
  // run. The call carries the shifted start pointers as well as the caller's planes with their
  // byte counts.
  if (g_hook || run_armexec()) {
    BlitCall call{};
    for (int i = 0; i < 4; ++i) call.rect[i] = r[i];
    for (int i = 0; i < 3; ++i) {
      call.dstStrides[i] = ds[i], call.srcStrides[i] = ss[i];
      call.dst[i] = dp[i], call.src[i] = sp[i];
      call.dstBase[i] = dst[i], call.dstBytes[i] = dstBytes[i];
      call.srcBase[i] = src[i], call.srcBytes[i] = srcBytes[i];
    }
    if (g_hook) return g_hook(c, call) ? 0 : 1;
    return ArmexecBlit(c, call, &g_lastSteps) ? 0 : 1;
  }
  NativeBlit(c, r, ds, ss, dp, sp);
  return 0;
}

// Frees the code, the tables with the map, and the context. A registered palette stays until
// BlitPaletteRelease.
void BlitContextDestroy(BlitContext* c) {
  if (!c) return;
  SysCodeBufferFree(c->code);
  std::free(c->block);
  std::free(c);
}

}  // namespace camimg
