// Level-3 block sequences: the pixel slot map and chroma anchors of a
// 2x2 block, RGB unpacking, fetching, repacking and packing, and the
// stores of 24-bit, 32-bit and chroma output.
#include <algorithm>
#include <cstdlib>

#include "media/blitgen.h"

namespace {

constexpr int32_t kLsl = 0, kLsr = 1;

// Moves rm shifted by a signed amount (left positive) into or onto rd.
void shifted(int32_t op, int32_t rd, int32_t rn, int32_t rm, int32_t amount, ArmCodeGen* g) {
  BlitGenShiftOr(op, rd, rn, rm, amount, g);
}

int32_t top_bits_mask(uint32_t mask, int32_t keep) {
  const int32_t bits = __builtin_popcount(mask);
  if (keep >= bits) return static_cast<int32_t>(mask);
  const uint32_t low = mask & (0u - mask);  // lowest set bit
  return static_cast<int32_t>(mask & ~((low << (bits - keep)) - 1));
}

}  // namespace

void BlitGenL3PixelSlot(BlitBuildRecord* r, BlitGenScratch* s) {
  for (int32_t i = 0; i < 4; ++i) {
    int32_t slot = i;
    if (r->d.exchange && (slot == 1 || slot == 2)) slot = 3 - slot;
    if (r->d.mirrorColumns) slot ^= 1;
    s->l3Slot[i] = slot;
    s->l3Inverse[slot] = i;
  }
}

void BlitGenL3ChromaAnchors(BlitBuildRecord* r, BlitGenScratch* s) {
  for (int32_t i = 0; i < 4; ++i) s->srcAnchor[i] = s->dstAnchor[i] = 0, s->anchorSource[i] = -1;
  if (r->d.src.kind == kBlitKindGrey || r->d.dst.kind == kBlitKindGrey) return;
  const bool sh = r->srcSub.horizontal[1] != 1, sv = r->srcSub.vertical[1] != 1;
  s->srcAnchor[0] = 1;
  s->srcAnchor[1] = !sh;
  s->srcAnchor[2] = !sv;
  s->srcAnchor[3] = !sh && !sv;
  if (r->d.dst.kind == kBlitKindRgb) return;
  // The destination's own (untransposed) factors: slot bit 0 is its column.
  const SubBlitter* sub = r->sub;
  const bool dh = sub->dstHFactor[1] != 1, dv = sub->dstVFactor[1] != 1;
  s->dstAnchor[0] = 1;
  s->dstAnchor[1] = !dh;
  s->dstAnchor[2] = !dv;
  s->dstAnchor[3] = !dh && !dv;
  int32_t chosen[4] = {0, 0, 0, 0};
  for (int32_t slot = 0; slot < 4; ++slot) {
    if (!s->dstAnchor[slot]) continue;
    int32_t p = s->l3Inverse[slot];
    if (!s->srcAnchor[p]) {
      if (p == 3)
        p = s->srcAnchor[2] ? 2 : s->srcAnchor[1] ? 1 : 0;
      else
        p = 0;
    }
    s->anchorSource[slot] = p;
    chosen[p] = 1;
  }
  for (int32_t i = 0; i < 4; ++i) s->srcAnchor[i] = chosen[i];
}

int32_t BlitSameRgbLayout(const BlitBuildRecord* r) {
  const BlitDescription& d = r->d;
  return d.src.kind == kBlitKindRgb && d.dst.kind == kBlitKindRgb &&
         d.srcLayout.bitsPerPixel == d.dstLayout.bitsPerPixel &&
         d.srcChannels.mask[1] == d.dstChannels.mask[1] &&
         d.srcChannels.mask[2] == d.dstChannels.mask[2];
}

void BlitGenUnpackRgb16(BlitBuildRecord* r, BlitGenScratch* s, int32_t pixel, int32_t half,
                        int32_t red, int32_t green, int32_t blue) {
  ArmCodeGen* g = s->g;
  const BlitDescription& d = r->d;
  const int32_t out[3] = {blue, green, red};
  for (int32_t c = 0; c < 3; ++c) {
    if (out[c] < 0) continue;
    const uint32_t mask = d.srcChannels.mask[c] << (half ? 16 : 0);
    const int32_t top = d.srcShift[c] + d.srcBits[c] + (half ? 16 : 0);
    if (!mask) {
      ArmEmitDpImm(kArmMov, out[c], 0, 0, 0, g);
      continue;
    }
    ArmEmitAndConst(out[c], pixel, mask, g);
    shifted(kArmMov, out[c], 0, out[c], 8 - top, g);
  }
}

void BlitGenFetchRgb24(BlitBuildRecord* r, BlitGenScratch* s, int32_t base, int32_t offset,
                       int32_t red, int32_t green, int32_t blue, int32_t scratch) {
  ArmCodeGen* g = s->g;
  const BlitDescription& d = r->d;
  const int32_t out[3] = {blue, green, red};
  bool bytes = true;
  for (int32_t c = 0; c < 3; ++c) bytes = bytes && d.srcBits[c] == 8 && d.srcShift[c] % 8 == 0;
  if (bytes) {
    for (int32_t c = 0; c < 3; ++c) {
      if (out[c] < 0) continue;
      ArmSetModifier(0x10, g);
      ArmEmitLdrStr(kArmLdr, out[c], base, offset + d.srcShift[c] / 8, g);
    }
    return;
  }
  ArmSetModifier(0x10, g);
  ArmEmitLdrStr(kArmLdr, scratch, base, offset + 2, g);
  for (int32_t i = 1; i >= 0; --i) {
    const int32_t t = out[0] >= 0 ? out[0] : out[1] >= 0 ? out[1] : out[2];
    ArmSetModifier(0x10, g);
    ArmEmitLdrStr(kArmLdr, t, base, offset + i, g);
    ArmEmitDpShift(kArmOrr, scratch, t, scratch, kLsl, 8, g);
  }
  for (int32_t c = 0; c < 3; ++c) {
    if (out[c] < 0) continue;
    ArmEmitAndConst(out[c], scratch, d.srcChannels.mask[c], g);
    shifted(kArmMov, out[c], 0, out[c], 8 - d.srcShift[c] - d.srcBits[c], g);
  }
}

void BlitGenRepackRgb(BlitBuildRecord* r, BlitGenScratch* s, int32_t in, int32_t out,
                      int32_t scratch) {
  ArmCodeGen* g = s->g;
  const BlitDescription& d = r->d;
  if (BlitSameRgbLayout(r)) {
    if (out != in) ArmEmitDp(kArmMov, out, 0, in, g);
    return;
  }
  bool first = true;
  for (int32_t c = 0; c < 3; ++c) {
    const int32_t db = d.dstBits[c], sb = d.srcBits[c];
    if (!db || !sb) continue;
    const int32_t keep = std::min(db, sb);
    ArmEmitAndConst(scratch, in, static_cast<uint32_t>(top_bits_mask(d.srcChannels.mask[c], keep)),
                    g);
    const int32_t amount = (d.dstShift[c] + db) - (d.srcShift[c] + sb);
    if (first)
      shifted(kArmMov, out, 0, scratch, amount, g);
    else
      shifted(kArmOrr, out, out, scratch, amount, g);
    first = false;
  }
  if (first) ArmEmitDpImm(kArmMov, out, 0, 0, 0, g);
}

void BlitGenPackChannels(BlitBuildRecord* r, BlitGenScratch* s, int32_t red, int32_t green,
                         int32_t blue, int32_t out, int32_t scratch) {
  ArmCodeGen* g = s->g;
  const BlitDescription& d = r->d;
  const int32_t in[3] = {blue, green, red};
  bool first = true;
  for (int32_t c = 0; c < 3; ++c) {
    const int32_t db = d.dstBits[c];
    if (!db) continue;
    const int32_t keep = std::min(db, 8);
    ArmEmitAndConst(scratch, in[c], (0xFFu << (8 - keep)) & 0xFFu, g);
    const int32_t amount = d.dstShift[c] + db - 8;
    if (first)
      shifted(kArmMov, out, 0, scratch, amount, g);
    else
      shifted(kArmOrr, out, out, scratch, amount, g);
    first = false;
  }
  if (first) ArmEmitDpImm(kArmMov, out, 0, 0, 0, g);
}

void BlitGenStore24Pair(int32_t ptr, int32_t pitch, int32_t lo0, int32_t hi0, int32_t lo1,
                        int32_t hi1, int32_t scratch, int32_t scratch2, ArmCodeGen* g) {
  constexpr int32_t kEq = 0, kNe = 1;
  ArmEmitDpImm(kArmTst, 0, ptr, 3, 0, g);
  ArmEmitDp(kArmAdd, scratch2, ptr, pitch, g);
  const int32_t rows[2][3] = {{ptr, lo0, hi0}, {scratch2, lo1, hi1}};
  for (const auto& row : rows) {
    const int32_t p = row[0], lo = row[1], hi = row[2];
    ArmSetCond(kEq, g);
    ArmEmitLdrStr(kArmStr, lo, p, 0, g);
    ArmSetCond(kEq, g);
    ArmSetModifier(0x20, g);
    ArmEmitLdrStr(kArmStr, hi, p, 4, g);
    ArmSetCond(kNe, g);
    ArmSetModifier(0x20, g);
    ArmEmitLdrStr(kArmStr, lo, p, 0, g);
    ArmSetCond(kNe, g);
    ArmEmitDpShift(kArmMov, scratch, 0, lo, kLsr, 16, g);
    ArmSetCond(kNe, g);
    ArmEmitDpShift(kArmOrr, scratch, scratch, hi, kLsl, 16, g);
    ArmSetCond(kNe, g);
    ArmEmitLdrStr(kArmStr, scratch, p, 2, g);
  }
}

void BlitGenStore32Block(int32_t ptr, int32_t pitch, const int32_t pixels[4], int32_t scratch,
                         ArmCodeGen* g) {
  ArmEmitLdrStr(kArmStr, pixels[0], ptr, 0, g);
  ArmEmitLdrStr(kArmStr, pixels[1], ptr, 4, g);
  ArmEmitDp(kArmAdd, scratch, ptr, pitch, g);
  ArmEmitLdrStr(kArmStr, pixels[2], scratch, 0, g);
  ArmEmitLdrStr(kArmStr, pixels[3], scratch, 4, g);
}

void BlitGenStoreChroma(BlitBuildRecord* r, int32_t cb, int32_t cr, int32_t uPtr, int32_t vPtr,
                        int32_t uPitch, int32_t vPitch, int32_t scratch, ArmCodeGen* g) {
  const uint32_t kind = r->d.dst.kind;
  const int32_t values[2] = {cb, cr}, ptrs[2] = {uPtr, vPtr}, pitches[2] = {uPitch, vPitch};
  for (int32_t i = 0; i < 2; ++i) {
    const int32_t v = values[i], p = ptrs[i];
    switch (kind) {
      case 1025:
      case 769:
        ArmSetModifier(0x10, g);
        ArmEmitLdrStr(kArmStr, v, p, 0, g);
        break;
      case 1026:
      case 770:
        ArmSetModifier(0x20, g);
        ArmEmitLdrStr(kArmStr, v, p, 0, g);
        break;
      case 1027:
      case 771:
        ArmSetModifier(0x10, g);
        ArmEmitLdrStr(kArmStr, v, p, 0, g);
        ArmEmitDpShift(kArmMov, scratch, 0, v, kLsr, 8, g);
        ArmSetModifier(0x10, g);
        ArmEmitLdrStrReg(kArmStr, scratch, p, pitches[i], kLsl, 0, g);
        break;
      case 1028:
      case 772:
        ArmSetModifier(0x20, g);
        ArmEmitLdrStr(kArmStr, v, p, 0, g);
        ArmEmitDpShift(kArmMov, scratch, 0, v, kLsr, 16, g);
        ArmSetModifier(0x20, g);
        ArmEmitLdrStrReg(kArmStr, scratch, p, pitches[i], kLsl, 0, g);
        break;
      default: break;  // luminance only: no chroma
    }
  }
}

void BlitGenAdvance(int32_t ptr, int32_t columns, int32_t bytesPerPixel, int32_t subsampling,
                    int32_t exactHalf, int32_t pitch, int32_t scratch, ArmCodeGen* g) {
  const int32_t count = columns / std::max(subsampling, 1) * (exactHalf ? 2 : 1);
  if (pitch < 0) {
    ArmEmitAddConst(ptr, ptr, count * bytesPerPixel, g);
    return;
  }
  ArmEmitMulConst(scratch, pitch, scratch, count, g);
  ArmEmitDp(kArmAdd, ptr, ptr, scratch, g);
}

void BlitGenFetchRgbBlock(BlitBuildRecord* r, BlitGenScratch* s, int32_t row0, int32_t row1,
                          const int32_t out[4]) {
  ArmCodeGen* g = s->g;
  const bool wide = r->d.srcLayout.bitsPerPixel == 32;
  const int32_t loads[4][2] = {
      {out[0], row0}, {out[1], wide ? row0 : row1}, {out[2], row1}, {out[3], row1}};
  for (int32_t i = 0; i < (wide ? 4 : 2); ++i) {
    ArmSetModifier(2, g);
    ArmEmitLdrStr(kArmLdr, loads[i][0], loads[i][1], 4, g);
  }
}

void BlitGenFetchRgbScaled(BlitBuildRecord* r, BlitGenScratch* s, int32_t row, int32_t posX,
                           int32_t out, int32_t scratch) {
  ArmCodeGen* g = s->g;
  ArmEmitDpShift(kArmMov, scratch, 0, posX, kLsr, 16, g);
  if (r->d.srcLayout.bitsPerPixel == 32) {
    ArmEmitLdrStrReg(kArmLdr, out, row, scratch, kLsl, 2, g);
    return;
  }
  ArmEmitDpShift(kArmAdd, scratch, row, scratch, kLsl, 1, g);
  ArmSetModifier(0x20, g);
  ArmEmitLdrStr(kArmLdr, out, scratch, 0, g);
}

void BlitGenFetchRgb24Scaled(BlitBuildRecord* r, BlitGenScratch* s, int32_t row, int32_t posX,
                             int32_t red, int32_t green, int32_t blue, int32_t scratch,
                             int32_t scratch2) {
  ArmCodeGen* g = s->g;
  ArmEmitDpShift(kArmMov, scratch, 0, posX, kLsr, 16, g);
  ArmEmitDpShift(kArmAdd, scratch, scratch, scratch, kLsl, 1, g);  // x 3
  ArmEmitDp(kArmAdd, scratch, row, scratch, g);
  BlitGenFetchRgb24(r, s, scratch, 0, red, green, blue, scratch2);
}

void BlitGenPackRgbPixel(BlitBuildRecord* r, BlitGenScratch* s, int32_t pixel, int32_t slot,
                         const int32_t out[4], int32_t ptr, int32_t pitch, int32_t scratch) {
  ArmCodeGen* g = s->g;
  const int32_t row = slot >> 1, col = slot & 1;
  switch (r->d.dstLayout.bitsPerPixel) {
    case 16: ArmEmitDpShift(kArmOrr, out[row], out[row], pixel, kLsl, 16 * col, g); break;
    case 24:
      if (col == 0) {
        ArmEmitDp(kArmOrr, out[2 * row], out[2 * row], pixel, g);
      } else {
        ArmEmitDpShift(kArmOrr, out[2 * row], out[2 * row], pixel, kLsl, 24, g);
        ArmEmitDpShift(kArmOrr, out[2 * row + 1], out[2 * row + 1], pixel, kLsr, 8, g);
      }
      break;
    case 32:
      if (row) {
        ArmEmitDp(kArmAdd, scratch, ptr, pitch, g);
        ArmEmitLdrStr(kArmStr, pixel, scratch, 4 * col, g);
      } else {
        ArmEmitLdrStr(kArmStr, pixel, ptr, 4 * col, g);
      }
      break;
    default: break;
  }
}

void BlitGenConvertRgbBlock16(BlitBuildRecord* r, BlitGenScratch* s, int32_t word0, int32_t word1,
                              int32_t out0, int32_t out1, int32_t scratch, int32_t scratch2,
                              int32_t scratch3) {
  ArmCodeGen* g = s->g;
  BlitGenL3PixelSlot(r, s);
  ArmEmitDpImm(kArmMov, out0, 0, 0, 0, g);
  ArmEmitDpImm(kArmMov, out1, 0, 0, 0, g);
  const int32_t outs[4] = {out0, out1, -1, -1};
  const bool same = BlitSameRgbLayout(r);
  for (int32_t i = 0; i < 4; ++i) {
    const int32_t word = i < 2 ? word0 : word1;
    if (i & 1) {
      ArmEmitDpShift(kArmMov, scratch, 0, word, kLsr, 16, g);
    } else {
      ArmEmitDpShift(kArmMov, scratch, 0, word, kLsl, 16, g);
      ArmEmitDpShift(kArmMov, scratch, 0, scratch, kLsr, 16, g);
    }
    int32_t pixel = scratch;
    if (!same) {
      BlitGenRepackRgb(r, s, scratch, scratch2, scratch3);
      pixel = scratch2;
    }
    BlitGenPackRgbPixel(r, s, pixel, s->l3Slot[i], outs, -1, -1, -1);
  }
}

void BlitGenConvertRgbBlock32(BlitBuildRecord* r, BlitGenScratch* s, const int32_t in[4],
                              const int32_t out[4], int32_t scratch) {
  BlitGenL3PixelSlot(r, s);
  for (int32_t i = 0; i < 4; ++i) BlitGenRepackRgb(r, s, in[i], out[s->l3Slot[i]], scratch);
}

void BlitGenStoreRgbBlock(BlitBuildRecord* r, BlitGenScratch* s, int32_t ptr, int32_t pitch,
                          const int32_t out[4], int32_t scratch, int32_t scratch2) {
  ArmCodeGen* g = s->g;
  switch (r->d.dstLayout.bitsPerPixel) {
    case 16:
      ArmEmitLdrStr(kArmStr, out[0], ptr, 0, g);
      ArmEmitLdrStrReg(kArmStr, out[1], ptr, pitch, kLsl, 0, g);
      break;
    case 24:
      BlitGenStore24Pair(ptr, pitch, out[0], out[1], out[2], out[3], scratch, scratch2, g);
      break;
    case 32: BlitGenStore32Block(ptr, pitch, out, scratch, g); break;
    default: break;
  }
}
