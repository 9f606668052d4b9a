// The 2x2 block sequences: byte access to planes at a block position, RGB
// fetch, split, pack and store, the YUV remap, RGB to YUV and the pointer
// advances.
#include <cstdlib>

#include "media/blitgen.h"

namespace {

constexpr int32_t kLsl = 0, kLsr = 1, kAsr = 2;

int32_t size_flag(int32_t bits) { return bits == 8 ? 0x10 : bits == 16 ? 0x20 : 0; }

}  // namespace

void BlitGenEmitPlaneAccess(BlitGenScratch* s, int32_t op, int32_t step, int32_t hf, int32_t vf,
                            int32_t value, int32_t plane, int32_t s1, int32_t s2, int32_t pitchSlot,
                            int32_t transposed, int32_t exchange, int32_t row, int32_t col) {
  ArmCodeGen* g = s->g;
  int32_t offset = 0;
  bool pitch = false;
  if (!transposed) {
    offset = hf == 1 ? col * step : 0;
    pitch = row == 1 && vf == 1;
  } else {
    offset = vf == 1 ? row * step : 0;
    pitch = col == 1 && hf == 1;
  }
  if (pitch) ArmEmitLdrStr(kArmLdr, s2, 13, pitchSlot, g);
  int32_t base = plane;
  if (offset) {
    ArmEmitAddConst(s1, plane, offset, g);
    base = s1;
  }
  if (exchange) {
    if (pitch) {
      ArmEmitDp(kArmAdd, s2, base, s2, g);
      base = s2;
    }
    ArmEmitDpImm(kArmEor, s2, base, static_cast<uint32_t>(exchange), 0, g);
    ArmSetModifier(0x10, g);
    ArmEmitLdrStr(op, value, s2, 0, g);
    return;
  }
  ArmSetModifier(0x10, g);
  if (pitch)
    ArmEmitLdrStrReg(op, value, base, s2, kLsl, 0, g);
  else
    ArmEmitLdrStr(op, value, base, 0, g);
}

void BlitGenEmitChromaAccess(BlitBuildRecord* r, BlitGenScratch* s, int32_t op, int32_t side,
                             int32_t row, int32_t col) {
  ArmCodeGen* g = s->g;
  const SubBlitter* sub = r->sub;
  const bool source = side == 1;
  const BlitSubsampling& f = source ? r->srcSub : r->dstSub;
  const BlitPlaneSet& set = source ? sub->src : sub->dst;
  const int32_t slot = source ? r->slots.srcPitches : r->slots.dstPitches;
  const bool transposed = !source && sub->transpose;
  // U then V: value, plane register, base scratch, pitch register. A load
  // may take its pitch into its own value register; a store may not.
  const int32_t value[2] = {7, 8}, plane[2] = {source ? 1 : 4, source ? 2 : 5};
  const int32_t scratch[2] = {9, 10}, pitchReg[2] = {source ? 7 : 11, source ? 8 : 12};
  int32_t base[2] = {}, offset[2] = {};
  bool pitch[2] = {};
  for (int32_t i = 0; i < 2; ++i) {
    const int32_t hf = f.horizontal[1 + i], vf = f.vertical[1 + i], step = set.step[1 + i];
    offset[i] = !transposed ? (hf == 1 ? col * step : 0) : (vf == 1 ? row * step : 0);
    pitch[i] = !transposed ? row == 1 && vf == 1 : col == 1 && hf == 1;
  }
  // Both pitches first, then both bases, then the two accesses: no
  // access waits on the load just before it.
  for (int32_t i = 0; i < 2; ++i)
    if (pitch[i]) ArmEmitLdrStr(kArmLdr, pitchReg[i], 13, slot + 4 * (1 + i), g);
  for (int32_t i = 0; i < 2; ++i) {
    base[i] = plane[i];
    if (offset[i]) {
      ArmEmitAddConst(scratch[i], plane[i], offset[i], g);
      base[i] = scratch[i];
    }
  }
  for (int32_t i = 0; i < 2; ++i) {
    ArmSetModifier(0x10, g);
    if (pitch[i])
      ArmEmitLdrStrReg(op, value[i], base[i], pitchReg[i], kLsl, 0, g);
    else
      ArmEmitLdrStr(op, value[i], base[i], 0, g);
  }
}

void BlitGenEmitFetchRgb(BlitBuildRecord* r, BlitGenScratch* s, int32_t row, int32_t col) {
  ArmCodeGen* g = s->g;
  const BlitDescription& d = r->d;
  const int32_t bits = d.srcLayout.bitsPerPixel;
  const int32_t offset = col * r->sub->src.step[0];
  if (row == 1) ArmEmitLdrStr(kArmLdr, 10, 13, r->slots.srcPitches, g);
  if (bits == 16 || bits == 32) {
    const int32_t size = size_flag(bits);
    if (row == 0) {
      ArmSetModifier(size, g);
      ArmEmitLdrStr(kArmLdr, 9, 0, offset, g);
    } else if (col == 0) {
      ArmSetModifier(size, g);
      ArmEmitLdrStrReg(kArmLdr, 9, 0, 10, kLsl, 0, g);
    } else {
      ArmEmitAddConst(9, 0, offset, g);
      ArmSetModifier(size, g);
      ArmEmitLdrStrReg(kArmLdr, 9, 9, 10, kLsl, 0, g);
    }
  } else if (bits == 24) {
    int32_t base = 0;
    if (row == 1) {
      ArmEmitDp(kArmAdd, 10, 0, 10, g);
      base = 10;
    }
    for (int32_t i = 0; i < 3; ++i) {
      ArmSetModifier(0x10, g);
      ArmEmitLdrStr(kArmLdr, 8 - i, base, offset + i, g);
    }
    ArmEmitDpShift(kArmOrr, 9, 8, 7, kLsl, 8, g);
    ArmEmitDpShift(kArmOrr, 9, 9, 6, kLsl, 16, g);
  }
  if (!r->needsRepack) {
    ArmEmitDp(kArmMov, 6, 0, 9, g);
    return;
  }
  for (int32_t i = 0; i < 3; ++i) {
    const int32_t m = 2 - i, reg = 6 + i;
    if (!d.srcChannels.mask[m]) {
      ArmEmitDpImm(kArmMov, reg, 0, 0, 0, g);
      continue;
    }
    ArmEmitAndConst(reg, 9, d.srcChannels.mask[m], g);
    const int32_t shift = d.srcShift[m] + d.srcBits[m] - 8;
    if (shift > 0) ArmEmitDpShift(kArmMov, reg, 0, reg, kLsr, shift, g);
    if (shift < 0) ArmEmitDpShift(kArmMov, reg, 0, reg, kLsl, -shift, g);
  }
}

void BlitGenEmitPackRgb(BlitBuildRecord* r, BlitGenScratch* s, int32_t target) {
  ArmCodeGen* g = s->g;
  const BlitDescription& d = r->d;
  if (!r->needsRepack || !d.dstBits[0] || !d.dstBits[1] || !d.dstBits[2]) {
    ArmEmitDp(kArmMov, target, 0, 6, g);
    return;
  }
  for (int32_t i = 0; i < 3; ++i) {
    const int32_t have = r->producedBits[i], n = d.dstBits[2 - i];
    if (have > n) ArmEmitDpShift(kArmMov, 6 + i, 0, 6 + i, kLsr, have - n, g);
  }
  BlitGenShiftOr(kArmMov, target, 0, 6, d.dstShift[2], g);
  BlitGenShiftOr(kArmOrr, target, target, 7, d.dstShift[1], g);
  BlitGenShiftOr(kArmOrr, target, target, 8, d.dstShift[0], g);
}

void BlitGenEmitStoreRgb(BlitBuildRecord* r, BlitGenScratch* s, int32_t pitchReg, int32_t row,
                         int32_t col) {
  ArmCodeGen* g = s->g;
  const SubBlitter* sub = r->sub;
  const int32_t bits = r->d.dstLayout.bitsPerPixel;
  const int32_t along = sub->transpose ? row : col, across = sub->transpose ? col : row;
  int32_t pitch = pitchReg;
  if (across == 1 && pitchReg < 0) {
    ArmEmitLdrStr(kArmLdr, 9, 13, r->slots.dstPitches, g);
    pitch = 9;
  }
  BlitGenEmitPackRgb(r, s, 10);
  const int32_t offset = sub->dst.step[0] * along;
  if (bits == 8 || bits == 16 || bits == 32) {
    if (across == 0) {
      ArmSetModifier(size_flag(bits), g);
      ArmEmitLdrStr(kArmStr, 10, 3, offset, g);
    } else {
      ArmEmitAddConst(9, pitch, offset, g);
      ArmSetModifier(size_flag(bits), g);
      ArmEmitLdrStrReg(kArmStr, 10, 3, 9, kLsl, 0, g);
    }
  } else if (bits == 24) {
    int32_t base = 3;
    if (across == 1) {
      ArmEmitDp(kArmAdd, 9, 3, pitch, g);
      base = 9;
    }
    for (int32_t i = 0; i < 3; ++i) {
      if (i) ArmEmitDpShift(kArmMov, 10, 0, 10, kLsr, 8, g);
      ArmSetModifier(0x10, g);
      ArmEmitLdrStr(kArmStr, 10, base, offset + i, g);
    }
  }
}

void BlitGenEmitStorePixel(BlitBuildRecord* r, BlitGenScratch* s, int32_t row, int32_t col,
                           int32_t storeChroma, int32_t pitchReg) {
  const SubBlitter* sub = r->sub;
  if (r->direction == kBlitYuvToYuv || r->direction == kBlitRgbToYuv) {
    BlitGenEmitPlaneAccess(s, kArmStr, sub->dst.step[0], r->dstSub.horizontal[0],
                           r->dstSub.vertical[0], 6, 3, 9, 10, r->slots.dstPitches, sub->transpose,
                           r->dstSwap, row, col);
    if (storeChroma && s->dstPlanes == 3) BlitGenEmitChromaAccess(r, s, kArmStr, 0, row, col);
    return;
  }
  BlitGenEmitStoreRgb(r, s, pitchReg, row, col);
}

void BlitGenEmitYuvRemap(BlitBuildRecord* r, BlitGenScratch* s, int32_t chroma) {
  if (!r->yuvRemap) return;
  ArmCodeGen* g = s->g;
  BlitGenEmitTableAddress(s, 9);
  ArmEmitDpImm(kArmAdd, 10, 9, 1, 4, g);  // + 256
  ArmSetModifier(0x10, g);
  ArmEmitLdrStrReg(kArmLdr, 6, 9, 6, kLsl, 0, g);
  if (chroma && s->srcPlanes == 3 && s->dstPlanes == 3) {
    ArmSetModifier(0x10, g);
    ArmEmitLdrStrReg(kArmLdr, 7, 10, 7, kLsl, 0, g);
    ArmSetModifier(0x10, g);
    ArmEmitLdrStrReg(kArmLdr, 8, 10, 8, kLsl, 0, g);
  }
}

void BlitGenEmitRgbToYuv(BlitBuildRecord* r, BlitGenScratch* s, int32_t chroma) {
  ArmCodeGen* g = s->g;
  if (chroma) {
    ArmEmitDp(kArmMov, 9, 0, 6, g);
    ArmEmitDp(kArmMov, 10, 0, 7, g);
    ArmEmitDp(kArmMov, 11, 0, 8, g);
  }
  BlitGenEmitRgbToY(r, s, 6, 7, 8, 6, 12);
  if (chroma) BlitGenEmitRgbToUv(r, s, 9, 10, 11, 7, 8, 12);
}

void BlitGenEmitDstAdvance(BlitBuildRecord* r, BlitGenScratch* s, int32_t pitchReg) {
  ArmCodeGen* g = s->g;
  const SubBlitter* sub = r->sub;
  for (int32_t i = 0; i < s->dstPlanes; ++i) {
    const int32_t reg = 3 + i, h = r->dstSub.horizontal[i];
    if (!sub->transpose) {
      ArmEmitAddConst(reg, reg, 2 / h * sub->dst.step[i], g);
    } else if (pitchReg < 0) {
      ArmEmitLdrStr(kArmLdr, 9, 13, r->slots.dstPitches + 4 * i, g);
      ArmEmitMulConst(9, 9, 10, 2 / h, g);
      ArmEmitDp(kArmAdd, reg, reg, 9, g);
    } else {
      const int32_t product = h * r->dstSub.vertical[i];
      if (product == 1) ArmEmitDpShift(kArmAdd, reg, reg, pitchReg, kLsl, 1, g);
      if (product == 2) ArmEmitDp(kArmAdd, reg, reg, pitchReg, g);
      if (product == 4) ArmEmitDpShift(kArmAdd, reg, reg, pitchReg, kAsr, 1, g);
    }
  }
}

void BlitGenEmitAddRowSkips(BlitGenScratch* s, int32_t count, int32_t slot, int32_t a, int32_t b,
                            int32_t c) {
  ArmCodeGen* g = s->g;
  ArmEmitLdrStr(kArmLdr, 9, 13, slot, g);
  if (count == 3) {
    ArmEmitLdrStr(kArmLdr, 10, 13, slot + 4, g);
    ArmEmitDp(kArmAdd, a, a, 9, g);
    ArmEmitLdrStr(kArmLdr, 9, 13, slot + 8, g);
    ArmEmitDp(kArmAdd, b, b, 10, g);
    ArmEmitDp(kArmAdd, c, c, 9, g);
  } else {
    ArmEmitDp(kArmAdd, a, a, 9, g);
  }
}
