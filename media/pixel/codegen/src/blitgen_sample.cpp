// Sample fetch and interpolation sequences of the scaled loops.
#include "media/blitgen.h"

namespace {

constexpr int32_t kLsl = 0, kLsr = 1, kAsr = 2;
constexpr int32_t kByte = 0x10, kHalf = 0x20;
constexpr int32_t kSp = 13;

int32_t Log2IfPower(int32_t v) {
  if (v <= 0 || (v & (v - 1))) return -1;
  int32_t k = 0;
  while ((1 << k) < v) ++k;
  return k;
}

void LoadSlot(int32_t reg, int32_t slot, ArmCodeGen* g) {
  ArmEmitLdrStr(kArmLdr, reg, kSp, slot, g);
}

// One step, d holding b: d = b - a; d *= w; out = a + (d >> 16). d is
// neither a nor w.
void LerpInto(int32_t out, int32_t a, int32_t d, int32_t w, int32_t variant, ArmCodeGen* g) {
  ArmEmitDp(kArmSub, d, d, a, g);
  if (variant & 1) {
    ArmEmitDspMul(kArmSmlaw, out, d, w, a, 0, 0, g);
    return;
  }
  ArmEmitMul(kArmMul, d, w, d, 0, g);
  ArmEmitDpShift(kArmAdd, out, a, d, kAsr, 16, g);
}

void LoadByteAt(int32_t rd, int32_t base, int32_t index, int32_t shift, ArmCodeGen* g) {
  ArmSetModifier(kByte, g);
  ArmEmitLdrStrReg(kArmLdr, rd, base, index, kLsl, shift, g);
}

// reg = (reg AND mask) aligned so the channel's top bit is bit 7.
void Channel(int32_t rd, int32_t rn, int32_t shift, int32_t width, ArmCodeGen* g) {
  const uint32_t mask = ((1u << width) - 1u) << shift;
  ArmEmitAndConst(rd, rn, mask, g);
  const int32_t a = shift + width - 8;
  if (a > 0) ArmEmitDpShift(kArmMov, rd, 0, rd, kLsr, a, g);
  if (a < 0) ArmEmitDpShift(kArmMov, rd, 0, rd, kLsl, -a, g);
}

void Exchange(int32_t reg, int32_t value, ArmCodeGen* g) {
  ArmEmitDpImm(kArmEor, reg, reg, static_cast<uint32_t>(value), 0, g);
}

// The pixel's word at [base + offset] for 24 bits: bytes into lo, t1, t2.
void Load24(int32_t out, int32_t base, int32_t offset, ArmCodeGen* g) {
  ArmEmitDp(kArmAdd, 8, base, offset, g);
  ArmSetModifier(kByte, g);
  ArmEmitLdrStr(kArmLdr, out, 8, 0, g);
  ArmSetModifier(kByte, g);
  ArmEmitLdrStr(kArmLdr, 7, 8, 1, g);
  ArmSetModifier(kByte, g);
  ArmEmitLdrStr(kArmLdr, 8, 8, 2, g);
  ArmEmitDpShift(kArmOrr, out, out, 7, kLsl, 8, g);
  ArmEmitDpShift(kArmOrr, out, out, 8, kLsl, 16, g);
}

}  // namespace

int32_t BlitGenLerpVariant(int32_t /*tuningWord*/) { return 0; }

void BlitGenEmitNearestPlane(BlitGenScratch* s, int32_t step, int32_t result, int32_t row,
                             int32_t x, int32_t exchange) {
  ArmCodeGen* g = s->g;
  if (exchange) Exchange(x, exchange, g);
  const int32_t k = Log2IfPower(step);
  if (k >= 0) {
    LoadByteAt(result, row, x, k, g);
  } else {
    ArmEmitMulConst(result, x, result, step, g);
    LoadByteAt(result, row, result, 0, g);
  }
  if (exchange) Exchange(x, exchange, g);
}

void BlitGenEmitBilinearPlane(BlitGenScratch* s, int32_t fractionSlot, int32_t step, int32_t result,
                              int32_t row, int32_t x, int32_t neighbour, int32_t fx, int32_t s1,
                              int32_t s2, int32_t s3, int32_t nextRowSlot, int32_t exchange,
                              int32_t variant) {
  ArmCodeGen* g = s->g;
  LoadSlot(result, nextRowSlot, g);
  if (exchange) {
    Exchange(x, exchange, g);
    Exchange(neighbour, exchange, g);
  }
  const int32_t k = Log2IfPower(step);
  if (k >= 0) {
    LoadByteAt(s1, row, x, k, g);
    LoadByteAt(s2, row, neighbour, k, g);
    ArmEmitDp(kArmAdd, result, result, row, g);
    LoadByteAt(s3, result, x, k, g);
    LoadByteAt(result, result, neighbour, k, g);
  } else {
    ArmEmitMulConst(s2, neighbour, s2, step, g);
    ArmEmitMulConst(s3, x, s3, step, g);
    LoadByteAt(s1, row, s3, 0, g);
    ArmEmitDp(kArmAdd, result, result, row, g);
    LoadByteAt(s3, result, s3, 0, g);
    // the top right before s2 becomes its sample
    ArmEmitDp(kArmAdd, result, result, s2, g);
    LoadByteAt(s2, row, s2, 0, g);
    ArmSetModifier(kByte, g);
    ArmEmitLdrStr(kArmLdr, result, result, 0, g);
  }
  LerpInto(s1, s1, s2, fx, variant, g);      // top
  LerpInto(s2, s3, result, fx, variant, g);  // bottom
  LoadSlot(s3, fractionSlot, g);
  LerpInto(result, s1, s2, s3, variant, g);  // between the rows
  if (exchange) {
    Exchange(x, exchange, g);
    Exchange(neighbour, exchange, g);
  }
}

void BlitGenEmitLerpChannel(BlitGenScratch* s, int32_t fractionSlot, int32_t result,
                            const int32_t samples[4], int32_t scratch1, int32_t scratch2,
                            int32_t fx, int32_t shift, int32_t width, int32_t interpolate,
                            int32_t inPlace, int32_t variant) {
  ArmCodeGen* g = s->g;
  const int32_t tl = samples[0], tr = samples[1], bl = samples[2], br = samples[3];
  if (!interpolate) {
    Channel(result, tl, shift, width, g);
    return;
  }
  if (inPlace) {
    Channel(tl, tl, shift, width, g);
    Channel(tr, tr, shift, width, g);
    LerpInto(tl, tl, tr, fx, variant, g);
    Channel(bl, bl, shift, width, g);
    Channel(br, br, shift, width, g);
    LerpInto(bl, bl, br, fx, variant, g);
    LoadSlot(tr, fractionSlot, g);
    LerpInto(result, tl, bl, tr, variant, g);
    return;
  }
  Channel(scratch1, tl, shift, width, g);
  Channel(scratch2, tr, shift, width, g);
  LerpInto(result, scratch1, scratch2, fx, variant, g);
  Channel(scratch1, bl, shift, width, g);
  Channel(scratch2, br, shift, width, g);
  LerpInto(scratch2, scratch1, scratch2, fx, variant, g);
  LoadSlot(scratch1, fractionSlot, g);
  LerpInto(result, result, scratch2, scratch1, variant, g);
}

void BlitGenEmitFetchRgbScaled(BlitGenScratch* s, int32_t nextRowSlot, int32_t fractionSlot,
                               int32_t step, int32_t interpolate, int32_t bits,
                               const int32_t shifts[3], const int32_t widths[3], int32_t exchange,
                               int32_t variant, int32_t needsRepack) {
  ArmCodeGen* g = s->g;
  constexpr int32_t row = 0, x = 12, nb = 1;
  if (exchange) {
    Exchange(x, exchange, g);
    if (interpolate) Exchange(nb, exchange, g);
  }
  ArmEmitMulConst(x, x, 2, step, g);
  if (interpolate) ArmEmitMulConst(nb, nb, 2, step, g);
  if (bits == 24) {
    Load24(9, row, x, g);
    if (interpolate) {
      Load24(10, row, nb, g);
      LoadSlot(6, nextRowSlot, g);
      ArmEmitDp(kArmAdd, 6, 6, row, g);
      Load24(2, 6, x, g);
      Load24(1, 6, nb, g);
    }
  } else {
    const int32_t size = bits == 16 ? kHalf : 0;
    ArmSetModifier(size, g);
    ArmEmitLdrStrReg(kArmLdr, 9, row, x, kLsl, 0, g);
    if (interpolate) {
      LoadSlot(6, nextRowSlot, g);
      ArmSetModifier(size, g);
      ArmEmitLdrStrReg(kArmLdr, 10, row, nb, kLsl, 0, g);
      ArmEmitDp(kArmAdd, 6, 6, row, g);
      ArmSetModifier(size, g);
      ArmEmitLdrStrReg(kArmLdr, 2, 6, x, kLsl, 0, g);
      ArmSetModifier(size, g);
      ArmEmitLdrStrReg(kArmLdr, 1, 6, nb, kLsl, 0, g);
    }
  }
  if (!needsRepack) {
    ArmEmitDp(kArmMov, 6, 0, 9, g);
    return;
  }
  const int32_t samples[4] = {9, 10, 2, 1};
  // x is spent: r12 and r8 (not yet a result) are the scratch.
  BlitGenEmitLerpChannel(s, fractionSlot, 6, samples, 12, 8, 11, shifts[2], widths[2], interpolate,
                         0, variant);
  BlitGenEmitLerpChannel(s, fractionSlot, 7, samples, 12, 8, 11, shifts[1], widths[1], interpolate,
                         0, variant);
  BlitGenEmitLerpChannel(s, fractionSlot, 8, samples, 12, 8, 11, shifts[0], widths[0], interpolate,
                         1, variant);
}

void BlitGenEmitPaletteIndex(BlitGenScratch* s, int32_t bits, int32_t result, int32_t base,
                             int32_t index, int32_t shiftReg) {
  ArmCodeGen* g = s->g;
  LoadByteAt(result, base, index, 0, g);
  if (bits >= 8) return;
  if (shiftReg >= 0) ArmEmitDpRegShift(kArmMov, result, 0, result, kLsr, shiftReg, g);
  ArmEmitDpImm(kArmAnd, result, result, (1u << bits) - 1u, 0, g);
}

void BlitGenEmitFetchPalette(BlitGenScratch* s, int32_t fractionSlot, int32_t nextRowSlot,
                             int32_t interpolate, int32_t bits, int32_t variant) {
  ArmCodeGen* g = s->g;
  const int32_t p = 8 / bits, lp = Log2IfPower(p), lb = Log2IfPower(bits);
  const int32_t sx = bits < 8 ? 6 : -1, snb = bits < 8 ? 7 : -1;
  if (bits < 8) {
    // the first pixel of a byte sits in its highest bits
    ArmEmitDpImm(kArmAnd, 6, 12, static_cast<uint32_t>(p - 1), 0, g);
    ArmEmitDpImm(kArmRsb, 6, 6, static_cast<uint32_t>(p - 1), 0, g);
    if (lb) ArmEmitDpShift(kArmMov, 6, 0, 6, kLsl, lb, g);
    if (interpolate) {
      ArmEmitDpImm(kArmAnd, 7, 1, static_cast<uint32_t>(p - 1), 0, g);
      ArmEmitDpImm(kArmRsb, 7, 7, static_cast<uint32_t>(p - 1), 0, g);
      if (lb) ArmEmitDpShift(kArmMov, 7, 0, 7, kLsl, lb, g);
    }
    ArmEmitDpShift(kArmMov, 12, 0, 12, kLsr, lp, g);
    if (interpolate) ArmEmitDpShift(kArmMov, 1, 0, 1, kLsr, lp, g);
  }
  BlitGenEmitPaletteIndex(s, bits, 9, 0, 12, sx);
  if (interpolate) {
    LoadSlot(8, nextRowSlot, g);
    BlitGenEmitPaletteIndex(s, bits, 10, 0, 1, snb);
    ArmEmitDp(kArmAdd, 8, 8, 0, g);
    BlitGenEmitPaletteIndex(s, bits, 2, 8, 12, sx);
    BlitGenEmitPaletteIndex(s, bits, 1, 8, 1, snb);
  }
  ArmEmitPcAddr(8, (s->labels[9] - g->count - 2) * 4, 16, g);
  const int32_t samples[4] = {9, 10, 2, 1};
  for (int32_t i = 0; i < (interpolate ? 4 : 1); ++i)
    ArmEmitLdrStrReg(kArmLdr, samples[i], 8, samples[i], kLsl, 2, g);
  BlitGenEmitLerpChannel(s, fractionSlot, 6, samples, 12, 8, 11, 16, 8, interpolate, 0, variant);
  BlitGenEmitLerpChannel(s, fractionSlot, 7, samples, 12, 8, 11, 8, 8, interpolate, 0, variant);
  BlitGenEmitLerpChannel(s, fractionSlot, 8, samples, 12, 8, 11, 0, 8, interpolate, 1, variant);
}
