// Colour sequences: YUV to RGB through the appended table, RGB to YUV by
// shifts, additions and subtractions (no multiply).
#include <cstdlib>

#include "media/blitgen.h"

namespace {

constexpr int32_t kLsl = 0, kLsr = 1, kAsr = 2;

struct Formula {
  int32_t red, green, blue, constant, shift, capped;
};

// Y, Cb, Cr of BT.601 video, BT.601 full, BT.709 video, BT.709 full.
constexpr Formula kY[4] = {{65, 129, 25, 4096, 8, 0},
                           {77, 150, 29, 128, 8, 1},
                           {47, 157, 16, 4096, 8, 0},
                           {54, 183, 18, 128, 8, 0}};
constexpr Formula kU[4] = {{-19, -37, 56, 16384, 7, 0},
                           {-43, -85, 128, 32768, 8, 1},
                           {-13, -43, 56, 16384, 7, 0},
                           {-29, -99, 128, 32768, 8, 0}};
constexpr Formula kV[4] = {{56, -47, -9, 16384, 7, 0},
                           {128, -107, -21, 32895, 8, 1},
                           {56, -51, -5, 16384, 7, 0},
                           {32, -29, -3, 8192, 6, 0}};

int32_t standard_index(uint32_t w) {
  return w == 0x10002 ? 1 : w == 0x20001 ? 2 : w == 0x20002 ? 3 : 0;
}

// acc += c * reg, one ADD or SUB per non-adjacent-form digit.
void add_term(int32_t acc, int32_t reg, int32_t c, ArmCodeGen* g) {
  const bool negative = c < 0;
  int64_t m = negative ? -int64_t{c} : c;
  for (int32_t bit = 0; m; ++bit, m >>= 1) {
    if (!(m & 1)) continue;
    const int32_t digit = (m & 3) == 3 ? -1 : 1;
    m -= digit;
    ArmEmitDpShift((digit > 0) != negative ? kArmAdd : kArmSub, acc, acc, reg, kLsl, bit, g);
  }
}

void formula(const Formula& f, int32_t red, int32_t green, int32_t blue, int32_t out, int32_t acc,
             ArmCodeGen* g, int32_t byte = 0, int32_t orIn = 0) {
  if (out < 0) return;
  ArmEmitLoadConst(acc, f.constant, g);
  add_term(acc, red, f.red, g);
  add_term(acc, green, f.green, g);
  add_term(acc, blue, f.blue, g);
  if (f.capped) {
    ArmEmitDpImm(kArmCmp, 0, acc, 0xFF, 4, g);  // 0xFF00
    ArmSetCond(12, g);                          // gt
    ArmEmitDpImm(kArmMov, acc, 0, 0xFF, 4, g);
  }
  BlitGenPlaceByte(out, acc, f.shift, byte, orIn, acc, g);
}

}  // namespace

void BlitGenEmitTableAddress(BlitGenScratch* s, int32_t reg) {
  ArmCodeGen* g = s->g;
  ArmEmitPcAddr(reg, (s->labels[6] - g->count - 2) * 4, 16, g);
}

void BlitGenEmitYuvToRgbChroma(BlitBuildRecord* r, BlitGenScratch* s, int32_t u, int32_t v,
                               int32_t tu, int32_t tv, int32_t table) {
  ArmCodeGen* g = s->g;
  BlitGenEmitTableAddress(s, table);
  ArmEmitAddConst(table, table, r->d.uTableWord * 4, g);
  ArmEmitLdrStrReg(kArmLdr, tu, table, u, kLsl, 2, g);
  ArmEmitAddConst(table, table, (r->d.vTableWord - r->d.uTableWord) * 4, g);
  ArmEmitLdrStrReg(kArmLdr, tv, table, v, kLsl, 2, g);
}

void BlitGenEmitYuvToRgbLuma(BlitBuildRecord* r, BlitGenScratch* s, int32_t tu, int32_t tv) {
  ArmCodeGen* g = s->g;
  const int32_t* bits = r->producedBits;  // red, green, blue
  BlitGenEmitTableAddress(s, 9);
  ArmEmitAddConst(12, 9, r->d.yTableWord * 4, g);
  ArmEmitLdrStrReg(kArmLdr, 12, 12, 6, kLsl, 2, g);  // Ty
  ArmEmitDp(kArmAdd, 8, 12, tu, g);                  // blue sum
  ArmSetModifier(0x10, g);
  ArmEmitLdrStrReg(kArmLdr, 8, 9, 8, kLsr, 28 - bits[2], g);
  ArmEmitDp(kArmAdd, 6, 12, tv, g);  // red sum
  ArmSetModifier(0x10, g);
  ArmEmitLdrStrReg(kArmLdr, 6, 9, 6, kLsr, 28 - bits[0], g);
  ArmEmitDp(kArmAdd, 7, tu, tv, g);
  ArmEmitDpShift(kArmAdd, 7, 12, 7, kLsl, 16, g);  // green sum
  ArmSetModifier(0x10, g);
  ArmEmitLdrStrReg(kArmLdr, 7, 9, 7, kLsr, 28 - bits[1], g);
}

void BlitGenShiftOr(int32_t op, int32_t rd, int32_t rn, int32_t rm, int32_t amount, ArmCodeGen* g) {
  if (amount > 0)
    ArmEmitDpShift(op, rd, rn, rm, kLsl, amount, g);
  else if (amount < 0)
    ArmEmitDpShift(op, rd, rn, rm, kLsr, -amount, g);
  else if (op != kArmMov || rd != rm)
    ArmEmitDp(op, rd, rn, rm, g);
}

void BlitGenPlaceByte(int32_t out, int32_t value, int32_t fraction, int32_t byte, int32_t orIn,
                      int32_t scratch, ArmCodeGen* g) {
  if (byte == 0 && !orIn) {
    ArmEmitDpShift(kArmMov, out, 0, value, kAsr, fraction, g);
    return;
  }
  ArmEmitDpShift(kArmMov, scratch, 0, value, kAsr, fraction, g);
  BlitGenShiftOr(orIn ? kArmOrr : kArmMov, out, out, scratch, 8 * byte, g);
}

void BlitGenEmitRgbToY(BlitBuildRecord* r, BlitGenScratch* s, int32_t red, int32_t green,
                       int32_t blue, int32_t out, int32_t acc) {
  formula(kY[standard_index(r->d.dst.depth)], red, green, blue, out, acc, s->g);
}

void BlitGenEmitRgbToU(BlitBuildRecord* r, BlitGenScratch* s, int32_t red, int32_t green,
                       int32_t blue, int32_t out, int32_t acc) {
  formula(kU[standard_index(r->d.dst.depth)], red, green, blue, out, acc, s->g);
}

void BlitGenEmitRgbToV(BlitBuildRecord* r, BlitGenScratch* s, int32_t red, int32_t green,
                       int32_t blue, int32_t out, int32_t acc) {
  formula(kV[standard_index(r->d.dst.depth)], red, green, blue, out, acc, s->g);
}

void BlitGenEmitRgbToUv(BlitBuildRecord* r, BlitGenScratch* s, int32_t red, int32_t green,
                        int32_t blue, int32_t outU, int32_t outV, int32_t acc) {
  BlitGenEmitRgbToU(r, s, red, green, blue, outU, acc);
  BlitGenEmitRgbToV(r, s, red, green, blue, outV, acc);
}

void BlitGenEmitRgbToY601Video(int32_t red, int32_t green, int32_t blue, int32_t out, int32_t acc,
                               int32_t byte, int32_t orIn, ArmCodeGen* g) {
  formula(kY[0], red, green, blue, out, acc, g, byte, orIn);
}
void BlitGenEmitRgbToY601Full(int32_t red, int32_t green, int32_t blue, int32_t out, int32_t acc,
                              int32_t byte, int32_t orIn, ArmCodeGen* g) {
  formula(kY[1], red, green, blue, out, acc, g, byte, orIn);
}
void BlitGenEmitRgbToY709Video(int32_t red, int32_t green, int32_t blue, int32_t out, int32_t acc,
                               int32_t byte, int32_t orIn, ArmCodeGen* g) {
  formula(kY[2], red, green, blue, out, acc, g, byte, orIn);
}
void BlitGenEmitRgbToY709Full(int32_t red, int32_t green, int32_t blue, int32_t out, int32_t acc,
                              int32_t byte, int32_t orIn, ArmCodeGen* g) {
  formula(kY[3], red, green, blue, out, acc, g, byte, orIn);
}

namespace {

void uv(int32_t index, int32_t red, int32_t green, int32_t blue, int32_t outU, int32_t outV,
        int32_t acc, int32_t byte, int32_t orIn, ArmCodeGen* g) {
  formula(kU[index], red, green, blue, outU, acc, g, byte, orIn);
  formula(kV[index], red, green, blue, outV, acc, g, byte, orIn);
}

}  // namespace

void BlitGenEmitRgbToUv601Video(int32_t red, int32_t green, int32_t blue, int32_t outU,
                                int32_t outV, int32_t acc, int32_t byte, int32_t orIn,
                                ArmCodeGen* g) {
  uv(0, red, green, blue, outU, outV, acc, byte, orIn, g);
}
void BlitGenEmitRgbToUv601Full(int32_t red, int32_t green, int32_t blue, int32_t outU, int32_t outV,
                               int32_t acc, int32_t byte, int32_t orIn, ArmCodeGen* g) {
  uv(1, red, green, blue, outU, outV, acc, byte, orIn, g);
}
void BlitGenEmitRgbToUv709Video(int32_t red, int32_t green, int32_t blue, int32_t outU,
                                int32_t outV, int32_t acc, int32_t byte, int32_t orIn,
                                ArmCodeGen* g) {
  uv(2, red, green, blue, outU, outV, acc, byte, orIn, g);
}
void BlitGenEmitRgbToUv709Full(int32_t red, int32_t green, int32_t blue, int32_t outU, int32_t outV,
                               int32_t acc, int32_t byte, int32_t orIn, ArmCodeGen* g) {
  uv(3, red, green, blue, outU, outV, acc, byte, orIn, g);
}
