// The level-3 routines. The direct one walks row pairs of 2x2 source
// blocks with post-incremented pointers, fetches chroma once per anchor,
// addresses the colour table from one register and stores 16-bit output a
// word (two pixels) at a time; in doubling mode each source pixel fills
// 2x2 destination pixels. The scaled ones step 16.16 column positions
// across row groups whose row pointers are computed once. All share the
// level-3 frame, start positions and band extents.
#include <cstdlib>
#include <cstring>

#include "media/blitgen.h"
#include "media/codebuffer.h"

namespace l3direct {
namespace {

constexpr int32_t kSp = 13;
constexpr int32_t kLsl = 0, kLsr = 1, kAsr = 2;
constexpr int32_t kEq = 0, kNe = 1, kCc = 3, kLt = 11;

// Register roles of the routine's loops.
constexpr int32_t kY0 = 0, kU = 1, kV = 2, kDst = 3, kY1 = 4, kTable = 5;
constexpr int32_t kTu = 6, kTv = 7, kTy = 10, kChan = 11, kPixel = 14;

void l3_ldr(int32_t rd, int32_t slot, ArmCodeGen* g) { ArmEmitLdrStr(kArmLdr, rd, kSp, slot, g); }
void l3_str(int32_t rd, int32_t slot, ArmCodeGen* g) { ArmEmitLdrStr(kArmStr, rd, kSp, slot, g); }

// A byte load with post-increment: rd = [rn], rn += step.
void l3_ldrb_post(int32_t rd, int32_t rn, int32_t step, ArmCodeGen* g) {
  ArmSetModifier(0x12, g);
  ArmEmitLdrStr(kArmLdr, rd, rn, step, g);
}

void l3_ldrb(int32_t rd, int32_t rn, int32_t offset, ArmCodeGen* g) {
  ArmSetModifier(0x10, g);
  ArmEmitLdrStr(kArmLdr, rd, rn, offset, g);
}

// The anchor whose chroma pixel p uses.
int32_t l3_covering(const BlitGenScratch* s, int32_t p) {
  if (s->srcAnchor[p]) return p;
  if (p == 3) return s->srcAnchor[2] ? 2 : s->srcAnchor[1] ? 1 : 0;
  return 0;
}

struct Job {
  BlitBuildRecord* r;
  BlitGenScratch* s;
};

// U and V of pixel p's anchor into r10 and r11: a row-0 anchor's with
// post-increment, any other addressed back from where the block's row-0
// anchors left the chroma pointers (2 / h columns on).
void l3_fetch_chroma(BlitBuildRecord* r, BlitGenScratch* s, int32_t p, bool postIncrement) {
  ArmCodeGen* g = s->g;
  const int32_t h = r->srcSub.horizontal[1], col = p & 1, row = p >> 1;
  if (postIncrement) {
    l3_ldrb_post(kTy, kU, 1, g);
    l3_ldrb_post(kChan, kV, 1, g);
    return;
  }
  // The row-0 anchors of the block are behind: back by 2 / h columns.
  const int32_t offset = col / h - 2 / h;
  if (row == 0) {
    l3_ldrb(kTy, kU, offset, g);
    l3_ldrb(kChan, kV, offset, g);
    return;
  }
  const int32_t regs[2] = {kTy, kChan};
  for (int32_t i = 0; i < 2; ++i) {
    l3_ldr(regs[i], r->slots.srcPitches + 4 * (1 + i), g);
    ArmEmitDp(kArmAdd, regs[i], 1 + i, regs[i], g);
    l3_ldrb(regs[i], regs[i], offset, g);
  }
}

// Tu and Tv of the U and V bytes in r10 and r11.
void l3_chroma_terms(BlitBuildRecord* r, BlitGenScratch* s) {
  ArmCodeGen* g = s->g;
  ArmEmitDpShift(kArmAdd, kTu, kTable, kTy, kLsl, 2, g);
  ArmEmitLdrStr(kArmLdr, kTu, kTu, r->d.uTableWord * 4, g);
  ArmEmitDpShift(kArmAdd, kTv, kTable, kChan, kLsl, 2, g);
  ArmEmitLdrStr(kArmLdr, kTv, kTv, r->d.vTableWord * 4, g);
}

// One pixel from Y in r10 and the terms in r6, r7 into `target` in the
// destination's layout.
void l3_convert(BlitBuildRecord* r, BlitGenScratch* s, int32_t target) {
  ArmCodeGen* g = s->g;
  const BlitDescription& d = r->d;
  ArmEmitDpShift(kArmAdd, kTy, kTable, kTy, kLsl, 2, g);
  ArmEmitLdrStr(kArmLdr, kTy, kTy, d.yTableWord * 4, g);  // Ty
  // Blue, red, green sums; each channel a clamped byte of the table.
  ArmEmitDp(kArmAdd, kChan, kTy, kTu, g);
  ArmSetModifier(0x10, g);
  ArmEmitLdrStrReg(kArmLdr, kChan, kTable, kChan, kLsr, 28 - d.dstBits[0], g);
  BlitGenShiftOr(kArmMov, target, 0, kChan, d.dstShift[0], g);
  ArmEmitDp(kArmAdd, kChan, kTy, kTv, g);
  ArmSetModifier(0x10, g);
  ArmEmitLdrStrReg(kArmLdr, kChan, kTable, kChan, kLsr, 28 - d.dstBits[2], g);
  BlitGenShiftOr(kArmOrr, target, target, kChan, d.dstShift[2], g);
  ArmEmitDp(kArmAdd, kChan, kTu, kTv, g);
  ArmEmitDpShift(kArmAdd, kChan, kTy, kChan, kLsl, 16, g);
  ArmSetModifier(0x10, g);
  ArmEmitLdrStrReg(kArmLdr, kChan, kTable, kChan, kLsr, 28 - d.dstBits[1], g);
  BlitGenShiftOr(kArmOrr, target, target, kChan, d.dstShift[1], g);
}

// A word store that also holds two bytes past a word boundary: there the
// halves go as two halfwords (the same bytes).
void l3_store_word(int32_t value, int32_t base, int32_t offsetReg, int32_t immediate,
                   int32_t scratch, ArmCodeGen* g) {
  int32_t at = base;
  if (offsetReg >= 0) {
    ArmEmitDp(kArmAdd, scratch, base, offsetReg, g);
    at = scratch;
  }
  ArmEmitDpImm(kArmTst, 0, at, 2, 0, g);
  ArmSetCond(kEq, g);
  ArmEmitLdrStr(kArmStr, value, at, immediate, g);
  ArmSetCond(kNe, g);
  ArmSetModifier(0x20, g);
  ArmEmitLdrStr(kArmStr, value, at, immediate, g);
  ArmSetCond(kNe, g);
  ArmEmitDpShift(kArmMov, kChan, 0, value, kLsr, 16, g);
  ArmSetCond(kNe, g);
  ArmSetModifier(0x20, g);
  ArmEmitLdrStr(kArmStr, kChan, at, immediate + 2, g);
}

// One row of two 24-bit pixels (lo: pixel 0 and byte 0 of pixel 1; hi:
// bytes 1-2 of pixel 1) at p: a word and a halfword on a word boundary, a
// halfword and a word two bytes past one, bytes at an odd address.
void l3_store24_row(int32_t p, int32_t lo, int32_t hi, int32_t t, ArmCodeGen* g) {
  ArmSetModifier(1, g);
  ArmEmitDpImm(kArmAnd, t, p, 3, 0, g);
  ArmSetCond(kEq, g);
  ArmEmitLdrStr(kArmStr, lo, p, 0, g);
  ArmSetCond(kEq, g);
  ArmSetModifier(0x20, g);
  ArmEmitLdrStr(kArmStr, hi, p, 4, g);
  ArmEmitDpImm(kArmCmp, 0, t, 2, 0, g);
  ArmSetCond(kEq, g);
  ArmSetModifier(0x20, g);
  ArmEmitLdrStr(kArmStr, lo, p, 0, g);
  ArmSetCond(kEq, g);
  ArmEmitDpShift(kArmMov, t, 0, lo, kLsr, 16, g);
  ArmSetCond(kEq, g);
  ArmEmitDpShift(kArmOrr, t, t, hi, kLsl, 16, g);
  ArmSetCond(kEq, g);
  ArmEmitLdrStr(kArmStr, t, p, 2, g);
  ArmEmitDpImm(kArmTst, 0, p, 1, 0, g);
  for (int32_t k = 0; k < 6; ++k) {
    const int32_t from = k < 4 ? lo : hi, shift = 8 * (k < 4 ? k : k - 4);
    int32_t value = from;
    if (shift) {
      ArmSetCond(kNe, g);
      ArmEmitDpShift(kArmMov, t, 0, from, kLsr, shift, g);
      value = t;
    }
    ArmSetCond(kNe, g);
    ArmSetModifier(0x10, g);
    ArmEmitLdrStr(kArmStr, value, p, k, g);
  }
}

// The block into an RGB destination: each pixel made into the
// destination's layout by `produce` (pixel, register; scratch r6, r7, r10,
// r11), placed by its slot, then stored and the destination advanced.
template <typename Produce>
void l3_rgb_block(BlitBuildRecord* r, BlitGenScratch* s, Produce produce) {
  ArmCodeGen* g = s->g;
  const SubBlitter* sub = r->sub;
  const int32_t bits = s->dstDepth;
  const bool doubling = s->l3Doubling != 0;
  // Output registers: 16 bits, a word per destination row; 24 bits, each
  // row's low word and one register for both rows' high halves; doubling,
  // a word per destination column pair and row pair.
  const int32_t out16[2] = {8, 9}, lo24[2] = {8, 12}, hi24 = 9, outDouble[4] = {8, 9, 12, 14};
  bool placed[16] = {};
  auto place = [&](int32_t rd, int32_t rm, int32_t type, int32_t amount) {
    if (!placed[rd]) {
      placed[rd] = true;
      ArmEmitDpShift(kArmMov, rd, 0, rm, type, amount, g);
      return;
    }
    ArmEmitDpShift(kArmOrr, rd, rd, rm, type, amount, g);
  };
  for (int32_t p = 0; p < 4; ++p) {
    const int32_t slot = s->l3Slot[p], row = slot >> 1, col = slot & 1;
    if (doubling) {
      const int32_t o = outDouble[slot];
      produce(p, o);
      ArmEmitDpShift(kArmOrr, o, o, o, kLsl, 16, g);
      continue;
    }
    produce(p, kPixel);
    if (bits == 16) {
      place(out16[row], kPixel, kLsl, 16 * col);
    } else if (bits == 24) {
      if (col == 0) {
        place(lo24[row], kPixel, kLsl, 0);
      } else {
        place(lo24[row], kPixel, kLsl, 24);
        if (row == 0) {
          place(hi24, kPixel, kLsr, 8);
        } else {
          ArmEmitDpShift(kArmMov, kChan, 0, kPixel, kLsr, 8, g);
          place(hi24, kChan, kLsl, 16);
        }
      }
    } else {
      if (row) {
        l3_ldr(kChan, r->slots.dstPitches, g);
        ArmEmitDp(kArmAdd, kChan, kDst, kChan, g);
        ArmEmitLdrStr(kArmStr, kPixel, kChan, 4 * col, g);
      } else {
        ArmEmitLdrStr(kArmStr, kPixel, kDst, 4 * col, g);
      }
    }
  }
  l3_ldr(kTy, r->slots.dstPitches, g);
  if (doubling) {
    // Source row 0 into destination rows 0 and 1, row 1 into 2 and 3.
    const int32_t rows[4][2] = {{8, 9}, {8, 9}, {12, 14}, {12, 14}};
    for (int32_t k = 0; k < 4; ++k) {
      if (k == 1) ArmEmitDp(kArmAdd, kTv, kDst, kTy, g);
      if (k > 1) ArmEmitDp(kArmAdd, kTv, kTv, kTy, g);
      const int32_t base = k ? kTv : kDst;
      l3_store_word(rows[k][0], base, -1, 0, -1, g);
      l3_store_word(rows[k][1], base, -1, 4, -1, g);
    }
  } else if (bits == 16) {
    l3_store_word(out16[0], kDst, -1, 0, -1, g);
    l3_store_word(out16[1], kDst, kTy, 0, kTu, g);
  } else if (bits == 24) {
    ArmEmitDpShift(kArmMov, kChan, 0, hi24, kLsr, 16, g);
    l3_store24_row(kDst, lo24[0], hi24, kTu, g);
    ArmEmitDp(kArmAdd, kTv, kDst, kTy, g);
    l3_store24_row(kTv, lo24[1], kChan, kTu, g);
  }
  const int32_t pixels = doubling ? 4 : 2;
  if (sub->transpose)
    ArmEmitDpShift(kArmAdd, kDst, kDst, kTy, kLsl, pixels == 4 ? 2 : 1, g);
  else
    ArmEmitAddConst(kDst, kDst, pixels * sub->dst.step[0], g);
}

void l3_yuv_to_rgb(BlitBuildRecord* r, BlitGenScratch* s) {
  ArmCodeGen* g = s->g;
  const bool grey = s->srcPlanes != 3;
  int32_t termsOf = -1;
  l3_rgb_block(r, s, [&](int32_t p, int32_t target) {
    if (grey) {
      if (p == 0) {
        ArmEmitDpImm(kArmMov, kTy, 0, 128, 0, g);
        ArmEmitDp(kArmMov, kChan, 0, kTy, g);
        l3_chroma_terms(r, s);
      }
    } else {
      const int32_t anchor = l3_covering(s, p);
      if (anchor != termsOf) {
        // Row-0 anchors load and move the pointers; everything else is
        // addressed back from where they left them.
        l3_fetch_chroma(r, s, anchor, anchor == p && p < 2);
        l3_chroma_terms(r, s);
        termsOf = anchor;
      }
    }
    l3_ldrb_post(kTy, p < 2 ? kY0 : kY1, 1, g);
    l3_convert(r, s, target);
  });
}

// The source's row-1 pointer: r4 beside a one-plane destination, else r1
// (a one-plane RGB source).
int32_t l3_row1(const BlitGenScratch* s) { return s->dstPlanes == 1 ? kY1 : kU; }

void l3_rgb_to_rgb(BlitBuildRecord* r, BlitGenScratch* s) {
  ArmCodeGen* g = s->g;
  const int32_t bits = s->srcDepth, row1 = l3_row1(s);
  l3_rgb_block(r, s, [&](int32_t p, int32_t target) {
    const int32_t row = p < 2 ? kY0 : row1;
    if (bits == 24) {
      BlitGenFetchRgb24(r, s, row, 0, kTu, kTv, kTy, kChan);
      ArmEmitDpImm(kArmAdd, row, row, 3, 0, g);
      BlitGenPackChannels(r, s, kTu, kTv, kTy, target, kChan);
      return;
    }
    const bool same = BlitSameRgbLayout(r) && !r->needsRepack;
    ArmSetModifier(bits == 16 ? 0x22 : 2, g);
    ArmEmitLdrStr(kArmLdr, same ? target : kTy, row, bits / 8, g);
    if (!same) BlitGenRepackRgb(r, s, kTy, target, kChan);
  });
}

// Y (plane 0), Cb (1) or Cr (2) of the channels r6-r8 for the
// destination's standard, placed at byte `byte` of out.
void l3_rgb_to_yuv_value(BlitBuildRecord* r, int32_t plane, int32_t out, int32_t byte, int32_t orIn,
                         ArmCodeGen* g) {
  using Y = void (*)(int32_t, int32_t, int32_t, int32_t, int32_t, int32_t, int32_t, ArmCodeGen*);
  using Uv =
      void (*)(int32_t, int32_t, int32_t, int32_t, int32_t, int32_t, int32_t, int32_t, ArmCodeGen*);
  static constexpr Y kY[4] = {BlitGenEmitRgbToY601Video, BlitGenEmitRgbToY601Full,
                              BlitGenEmitRgbToY709Video, BlitGenEmitRgbToY709Full};
  static constexpr Uv kUv[4] = {BlitGenEmitRgbToUv601Video, BlitGenEmitRgbToUv601Full,
                                BlitGenEmitRgbToUv709Video, BlitGenEmitRgbToUv709Full};
  const uint32_t w = r->d.dst.depth;
  const int32_t k = w == 0x10002 ? 1 : w == 0x20001 ? 2 : w == 0x20002 ? 3 : 0;
  if (plane == 0)
    kY[k](6, 7, 8, out, 12, byte, orIn, g);
  else
    kUv[k](6, 7, 8, plane == 1 ? out : -1, plane == 2 ? out : -1, 12, byte, orIn, g);
}

// Pixel p's channels into r6 (red), r7, r8 from its row pointer, at its
// column (post-increment moves the pointer past it instead).
void l3_fetch_rgb_channels(BlitBuildRecord* r, BlitGenScratch* s, int32_t p, bool postIncrement) {
  ArmCodeGen* g = s->g;
  const int32_t bits = s->srcDepth, bytes = bits / 8, row = p < 2 ? kY0 : l3_row1(s);
  // Post-incremented pointers have passed the pixels of the row before p.
  const int32_t offset = postIncrement ? 0 : (p & 1) * bytes;
  if (bits == 24) {
    BlitGenFetchRgb24(r, s, row, offset, 6, 7, 8, 9);
    if (postIncrement) ArmEmitDpImm(kArmAdd, row, row, 3, 0, g);
    return;
  }
  ArmSetModifier((bits == 16 ? 0x20 : 0) | (postIncrement ? 2 : 0), g);
  ArmEmitLdrStr(kArmLdr, 9, row, postIncrement ? bytes : offset, g);
  BlitGenUnpackRgb16(r, s, 9, 0, 6, 7, 8);
}

// The block into a planar YUV destination: each destination chroma anchor
// from its source pixel, a byte per plane at its chroma sample; then the
// four Y bytes by slot, row 0's two as the low halfword and row 1's as the
// high one.
void l3_rgb_to_yuv(BlitBuildRecord* r, BlitGenScratch* s) {
  ArmCodeGen* g = s->g;
  const SubBlitter* sub = r->sub;
  const BlitFrameSlots& f = r->slots;
  if (s->dstPlanes == 3) {
    for (int32_t slot = 0; slot < 4; ++slot) {
      if (!s->dstAnchor[slot]) continue;
      l3_fetch_rgb_channels(r, s, s->anchorSource[slot], false);
      const int32_t col = slot & 1, row = slot >> 1;
      for (int32_t plane = 1; plane < 3; ++plane) {
        l3_rgb_to_yuv_value(r, plane, 10, 0, 0, g);
        // The sample's offset: columns along the row, rows by the pitch.
        const int32_t along = col / sub->dstHFactor[plane], down = row / sub->dstVFactor[plane];
        const int32_t step = std::abs(sub->dst.step[plane]);
        int32_t base = kDst + plane;
        if (down) {
          l3_ldr(11, f.dstPitches + 4 * plane, g);
          ArmEmitDp(kArmAdd, 11, base, 11, g);
          base = 11;
        }
        ArmSetModifier(0x10, g);
        ArmEmitLdrStr(kArmStr, 10, base, along * step, g);
      }
    }
  }
  for (int32_t p = 0; p < 4; ++p) {
    l3_fetch_rgb_channels(r, s, p, true);
    l3_rgb_to_yuv_value(r, 0, kPixel, s->l3Slot[p], p > 0, g);
  }
  // Halfwords, or bytes at an odd address.
  l3_ldr(kTy, f.dstPitches, g);
  ArmEmitDp(kArmAdd, kTv, kDst, kTy, g);
  ArmEmitDpShift(kArmMov, kTu, 0, kPixel, kLsr, 16, g);
  ArmEmitDpImm(kArmTst, 0, kDst, 1, 0, g);
  const int32_t rows[2][2] = {{kDst, kPixel}, {kTv, kTu}};
  for (const auto& row : rows) {
    ArmSetCond(kEq, g);
    ArmSetModifier(0x20, g);
    ArmEmitLdrStr(kArmStr, row[1], row[0], 0, g);
    ArmSetCond(kNe, g);
    ArmSetModifier(0x10, g);
    ArmEmitLdrStr(kArmStr, row[1], row[0], 0, g);
    ArmSetCond(kNe, g);
    ArmEmitDpShift(kArmMov, kChan, 0, row[1], kLsr, 8, g);
    ArmSetCond(kNe, g);
    ArmSetModifier(0x10, g);
    ArmEmitLdrStr(kArmStr, kChan, row[0], 1, g);
  }
  // Two pixels on; the chroma planes by their share of them.
  for (int32_t i = s->dstPlanes - 1; i >= 0; --i) {
    if (sub->transpose) {
      const int32_t rows = 2 / sub->dstVFactor[i], pitch = i ? kChan : kTy;
      if (i) l3_ldr(kChan, f.dstPitches + 4 * i, g);
      ArmEmitDpShift(kArmAdd, kDst + i, kDst + i, pitch, kLsl, rows == 2 ? 1 : 0, g);
    } else {
      ArmEmitAddConst(kDst + i, kDst + i, 2 / sub->dstHFactor[i] * sub->dst.step[i], g);
    }
  }
}

void l3_layout_frame(BlitBuildRecord* r, int32_t pointerWalk) {
  BlitFrameSlots& f = r->slots;
  f = BlitFrameSlots{};
  const int32_t S = r->srcPlanes == 3 ? 3 : 1, D = r->dstPlanes == 3 ? 3 : 1;
  f.l3RowCount = f.curRow = 0;
  f.l3RowStart = 4;
  f.l3ColStart = 8;
  f.l3RowPos = 12;
  f.l3ColEnd = 16;
  int32_t next = 20;
  f.srcBases = next, next += 4 * S;
  f.srcPitches = next, next += 4 * S;
  f.dstPlanes = next, next += 4 * D;
  f.dstPitches = next, next += 4 * D;
  f.l3RowEnd = next, next += 4;
  f.rect = next, next += 16;
  if (pointerWalk) {
    f.srcRowSkip = next, next += 4 * S;
    f.dstRowSkip = next, next += 4 * D;
  } else {
    f.l3RowPtrs = next, next += 48;
  }
  f.frameSize = next;
}

void l3_start_pos(int32_t n, BlitGenScratch* s, BlitBuildRecord* r) {
  ArmCodeGen* g = s->g;
  const BlitFrameSlots& f = r->slots;
  const SubBlitter* sub = r->sub;
  const int32_t D = s->dstPlanes;
  if (sub->mirrorColumns) {
    // A block's first pixel at its lowest address.
    const int32_t pixels = s->l3Doubling ? 2 * n - 1 : n - 1;
    for (int32_t i = 0; i < D; ++i)
      ArmEmitSubConst(kDst + i, kDst + i, pixels / sub->dstHFactor[i] * std::abs(sub->dst.step[i]),
                      g);
    // A halved chroma plane's pointer came at the start pixel's sample;
    // the block's first pixel lies in the sample before when the start
    // column is even. (The band arrives flipped: that column is the
    // frame's mirror of the band's first.)
    bool halved = false;
    for (int32_t i = 1; i < D; ++i) halved = halved || sub->dstHFactor[i] == 2;
    if (halved && !s->l3Doubling && n == 2) {
      l3_ldr(9, f.rect + (sub->transpose ? 4 : 0), g);
      ArmEmitLoadConst(10, 2 * sub->dstX + sub->dstWidth - 1, g);
      ArmEmitDp(kArmSub, 9, 10, 9, g);
      ArmEmitDpImm(kArmTst, 0, 9, 1, 0, g);
      for (int32_t i = 1; i < D; ++i) {
        if (sub->dstHFactor[i] != 2) continue;
        ArmSetCond(kEq, g);
        ArmEmitDpImm(kArmSub, kDst + i, kDst + i, static_cast<uint32_t>(std::abs(sub->dst.step[i])),
                     0, g);
      }
    }
  }
  for (int32_t i = 0; i < D; ++i) l3_str(kDst + i, f.dstPlanes + 4 * i, g);
  // x in r11, y in r12.
  l3_ldr(11, f.rect, g);
  ArmEmitSubConst(11, 11, sub->dstOriginX, g);
  ArmEmitLoadConst(10, static_cast<int32_t>(sub->stepX), g);
  ArmEmitMul(kArmMul, 11, 10, 11, 0, g);
  ArmEmitAddConst(11, 11, sub->srcOriginX * 65536, g);
  l3_ldr(12, f.rect + 4, g);
  ArmEmitSubConst(12, 12, sub->dstOriginY, g);
  ArmEmitLoadConst(10, static_cast<int32_t>(sub->stepY), g);
  ArmEmitMul(kArmMul, 12, 10, 12, 0, g);
  ArmEmitAddConst(12, 12, sub->srcOriginY * 65536, g);
  l3_str(11, f.l3ColStart, g);
  l3_str(12, f.l3RowStart, g);
  if ((sub->stepX == 0x10000 && sub->stepY == 0x10000) || s->l3Doubling) {
    // Each plane at its own sample of the start (whole chroma rows).
    for (int32_t i = 0; i < s->srcPlanes; ++i) {
      ArmEmitDpShift(kArmMov, 9, 0, 11, kAsr, 16, g);
      ArmEmitDivConst(9, 9, 10, r->srcSub.horizontal[i], 65535, g);
      ArmEmitMulConst(9, 9, 10, sub->src.step[i], g);
      ArmEmitDp(kArmAdd, i, i, 9, g);
      ArmEmitDpShift(kArmMov, 9, 0, 12, kAsr, 16, g);
      ArmEmitDivConst(9, 9, 10, r->srcSub.vertical[i], 65535, g);
      ArmEmitMul(kArmMla, i, 9, 6 + i, i, g);
    }
    ArmEmitDpImm(kArmMov, 9, 0, 0, 0, g);
    l3_str(9, f.l3ColStart, g);
    l3_str(9, f.l3RowStart, g);
  }
  for (int32_t i = 0; i < s->srcPlanes; ++i) l3_str(i, f.srcBases + 4 * i, g);
  for (int32_t i = 0; i < D; ++i) l3_ldr(kDst + i, f.dstPlanes + 4 * i, g);
}

void l3_extent(int32_t factor, BlitBuildRecord* r, BlitGenScratch* s) {
  ArmCodeGen* g = s->g;
  const BlitFrameSlots& f = r->slots;
  ArmEmitAddConst(12, kSp, f.rect, g);
  ArmSetModifier(1, g);
  ArmEmitLdmStm(kArmLdm, 12, 0x0F00, g);  // r8-r11: left, top, right, bottom
  ArmEmitDp(kArmSub, 10, 10, 8, g);       // width
  ArmEmitDp(kArmSub, 11, 11, 9, g);       // height
  if (s->l3Doubling) {
    ArmEmitDpShift(kArmMov, 10, 0, 10, kLsr, 1, g);
    ArmEmitDpShift(kArmMov, 11, 0, 11, kLsr, 1, g);
  }
  l3_str(10, f.rect + 8, g);
  l3_str(11, f.rect + 12, g);
  ArmEmitDpImm(kArmMov, 9, 0, 0, 0, g);
  l3_str(9, f.l3RowCount, g);
  ArmEmitMulConst(10, 10, 12, factor, g);
  if (!(s->l3Doubling && r->sub->stepX == 0x10000)) {
    l3_ldr(12, f.l3ColStart, g);
    ArmEmitDp(kArmAdd, 10, 10, 12, g);
  }
  l3_str(10, f.l3ColEnd, g);
  ArmEmitDp(kArmAdd, 10, kY0, 10, g);
  l3_str(10, f.l3RowEnd, g);
}

void l3_prefetch(BlitBuildRecord* r, BlitGenScratch* s) {
  ArmCodeGen* g = s->g;
  const BlitFrameSlots& f = r->slots;
  for (int32_t i = 0; i < s->srcPlanes; ++i) {
    const int32_t h = r->srcSub.horizontal[i], v = r->srcSub.vertical[i];
    // r7 the end of the plane's row; r6 walks it 64 bytes a step.
    l3_ldr(7, f.rect + 8, g);
    if (h == 2) ArmEmitDpShift(kArmMov, 7, 0, 7, kLsr, 1, g);
    ArmEmitMulConst(7, 7, 8, std::abs(r->sub->src.step[i]), g);
    ArmEmitDp(kArmAdd, 7, i, 7, g);
    ArmEmitDp(kArmMov, 6, 0, i, g);
    for (int32_t row = 0; row < (v == 1 ? 2 : 1); ++row) {
      if (row) {
        l3_ldr(8, f.srcPitches + 4 * i, g);
        ArmEmitDp(kArmAdd, 6, i, 8, g);
        ArmEmitDp(kArmAdd, 7, 7, 8, g);
      }
      const int32_t top = g->count;
      ArmEmitLdrStr(kArmPld, 0, 6, 32, g);
      ArmEmitLdrStr(kArmPld, 0, 6, 0, g);
      ArmEmitDpImm(kArmAdd, 6, 6, 64, 0, g);
      ArmEmitDp(kArmCmp, 0, 6, 7, g);
      ArmEmitBranchTo(kCc, top, g);
    }
  }
}

void l3_row_end(BlitGenScratch* s, BlitBuildRecord* r) {
  ArmCodeGen* g = s->g;
  const BlitFrameSlots& f = r->slots;
  const SubBlitter* sub = r->sub;
  for (int32_t i = 0; i < s->srcPlanes; ++i) {
    if (s->l3Doubling) {
      // Back to the pair's start, then down its rows.
      l3_ldr(i, f.srcBases + 4 * i, g);
      l3_ldr(kTy, f.srcPitches + 4 * i, g);
      ArmEmitDpShift(kArmAdd, i, i, kTy, kLsl, r->srcSub.vertical[i] == 1 ? 1 : 0, g);
    } else {
      l3_ldr(kTy, f.srcRowSkip + 4 * i, g);
      ArmEmitDp(kArmAdd, i, i, kTy, g);
    }
  }
  l3_ldr(kTy, f.srcPitches, g);
  ArmEmitDp(kArmAdd, l3_row1(s), kY0, kTy, g);
  if (s->l3Doubling || sub->tuning == 4)
    for (int32_t i = 0; i < s->srcPlanes; ++i) l3_str(i, f.srcBases + 4 * i, g);
  for (int32_t i = 0; i < s->dstPlanes; ++i) {
    l3_ldr(kTy, f.dstRowSkip + 4 * i, g);
    ArmEmitDp(kArmAdd, kDst + i, kDst + i, kTy, g);
  }
  if (s->l3Doubling) {
    if (sub->transpose) {
      ArmEmitAddConst(kDst, kDst, 2 * sub->dst.step[0], g);
    } else {
      l3_ldr(kTy, f.dstPitches, g);
      ArmEmitDpShift(kArmAdd, kDst, kDst, kTy, kLsl, 1, g);
    }
  }
  l3_ldr(kTy, f.l3ColEnd, g);
  ArmEmitDp(kArmAdd, kTy, kY0, kTy, g);
  l3_str(kTy, f.l3RowEnd, g);
}

// After a pair of rows: on to the next pair while the rect holds more, then
// the epilogue and the colour table where the loops read one.
int32_t l3_rows_done(bool table, BlitBuildRecord* r, BlitGenScratch* s) {
  ArmCodeGen* g = s->g;
  const BlitFrameSlots& f = r->slots;
  l3_ldr(kTy, f.l3RowCount, g);
  ArmEmitDpImm(kArmAdd, kTy, kTy, 2, 0, g);
  l3_str(kTy, f.l3RowCount, g);
  l3_ldr(kChan, f.rect + 12, g);
  ArmEmitDp(kArmCmp, 0, kTy, kChan, g);
  ArmEmitBranchTo(kLt, s->labels[0], g);
  BlitGenEmitEpilogue(r, s);
  if (table) {
    s->labels[6] = g->count;
    ArmEmitBytes(r->d.yuvToRgb, static_cast<size_t>(r->d.yuvToRgbBytes), g);
  }
  return 0;
}

int32_t l3_generate(void* context, ArmCodeGen* g) {
  auto* job = static_cast<Job*>(context);
  BlitBuildRecord* r = job->r;
  BlitGenScratch* s = job->s;
  s->g = g;
  const BlitFrameSlots& f = r->slots;
  BlitGenEmitPrologue(r, s, kBlitKeepPlanes | kBlitKeepPitches | kBlitRowSkips,
                      kBlitKeepPlanes | kBlitKeepPitches | kBlitRowSkips | kBlitSaveRect);
  l3_start_pos(2, s, r);
  l3_extent(std::abs(r->sub->src.step[0]), r, s);
  // The colour table (after the code) and the row-1 pointer.
  const bool table = r->direction == kBlitYuvToRgb;
  if (table && ArmEmitPcAddr(kTable, (s->labels[6] - g->count - 2) * 4, s->tableWidth, g)) return 1;
  l3_ldr(kTy, f.srcPitches, g);
  ArmEmitDp(kArmAdd, l3_row1(s), kY0, kTy, g);
  s->labels[0] = g->count;  // row pair
  if (r->sub->tuning == 4) l3_prefetch(r, s);
  s->labels[1] = g->count;  // block
  switch (r->direction) {
    case kBlitYuvToRgb: l3_yuv_to_rgb(r, s); break;
    case kBlitRgbToRgb: l3_rgb_to_rgb(r, s); break;
    default: l3_rgb_to_yuv(r, s); break;
  }
  l3_ldr(kPixel, f.l3RowEnd, g);
  ArmHoistLast(1, g);
  ArmEmitDp(kArmCmp, 0, kY0, kPixel, g);
  ArmEmitBranchTo(kCc, s->labels[1], g);
  l3_row_end(s, r);
  return l3_rows_done(table, r, s);
}

// Channel widths of one side, all within 1-8 bits.
bool l3_byte_channels(const int32_t bits[3]) {
  for (int32_t c = 0; c < 3; ++c)
    if (bits[c] < 1 || bits[c] > 8) return false;
  return true;
}

// The planes of a planar YUV side: luma a byte a sample, chroma (when
// there) in both planes by one factor of 1 or 2 each way.
bool l3_planar(const int32_t h[3], const int32_t v[3], const int32_t step[3], int32_t planes) {
  if (h[0] != 1 || v[0] != 1 || std::abs(step[0]) != 1) return false;
  for (int32_t i = 1; i < planes; ++i) {
    if ((h[i] != 1 && h[i] != 2) || (v[i] != 1 && v[i] != 2)) return false;
    if (h[i] != h[1] || v[i] != v[1] || std::abs(step[i]) != 1) return false;
  }
  return true;
}

// Sides the level-3 layouts take: planar or luminance-only YUV, RGB of
// 16, 24 or 32 bits whose channels fit its pixels.
int32_t l3_sides_covered(const BlitBuildRecord* r) {
  const BlitDescription& d = r->d;
  const SubBlitter* sub = r->sub;
  const int32_t sb = d.srcLayout.bitsPerPixel, db = d.dstLayout.bitsPerPixel;
  const bool rgbSource = d.src.kind == kBlitKindRgb, rgbDest = d.dst.kind == kBlitKindRgb;
  if (rgbSource) {
    if (r->srcPlanes != 1 || (sb != 16 && sb != 24 && sb != 32)) return 0;
  } else {
    const int32_t planes = d.src.kind == kBlitKindGrey ? 1 : 3;
    if (r->srcPlanes != planes || sub->src.packedYuv) return 0;
    if (!l3_planar(r->srcSub.horizontal, r->srcSub.vertical, sub->src.step, planes)) return 0;
  }
  if (rgbDest) {
    if (r->dstPlanes != 1 || (db != 16 && db != 24 && db != 32)) return 0;
    // Pixels packed side by side: no channel past the pixel's own bits.
    for (int32_t c = 0; c < 3 && db < 32; ++c)
      if (d.dstChannels.mask[c] >> db) return 0;
  } else {
    const int32_t planes = d.dst.kind == kBlitKindGrey ? 1 : 3;
    if (r->dstPlanes != planes || sub->dst.packedYuv) return 0;
    if (!l3_planar(sub->dstHFactor, sub->dstVFactor, sub->dst.step, planes)) return 0;
  }
  switch (r->direction) {
    case kBlitYuvToRgb:
      if (!d.yuvToRgb) return 0;
      // Channels as the table's clamp sections give them.
      for (int32_t c = 0; c < 3; ++c)
        if (d.dstBits[c] != r->producedBits[2 - c]) return 0;
      break;
    case kBlitRgbToRgb:
      // A plain copy, or a repack of channels of at most 8 bits.
      if (r->needsRepack &&
          (BlitSameRgbLayout(r) || !l3_byte_channels(d.srcBits) || !l3_byte_channels(d.dstBits)))
        return 0;
      break;
    default: break;
  }
  return 1;
}

int32_t l3_covers(const BlitBuildRecord* r) {
  const BlitDescription& d = r->d;
  if (r->generator != kBlitGenL3Direct || r->interpolate || r->direction == kBlitYuvToYuv) return 0;
  const bool doubling =
      r->direction == kBlitYuvToRgb && d.exactDouble && d.dstLayout.bitsPerPixel == 16;
  if (!d.unscaled && !doubling) return 0;
  return l3_sides_covered(r);
}

// The row pointers of a row group: for each plane (3: every source plane,
// the luma plane last) rows 0 to n - 1 at the row position plus that many
// row steps, into the plane's row-pointer area; the last plane's first two
// also into r0 and r1. Then the row position moves n rows on.
void l3_row_group_setup(int32_t n, int32_t plane, BlitGenScratch* s, BlitBuildRecord* r) {
  ArmCodeGen* g = s->g;
  const BlitFrameSlots& f = r->slots;
  const uint32_t stepY = r->sub->stepY;
  int32_t order[3], count = 0;
  if (plane == 3)
    for (int32_t i = s->srcPlanes - 1; i >= 0; --i) order[count++] = i;
  else
    order[count++] = plane;
  l3_ldr(9, f.l3RowPos, g);
  ArmEmitLoadConst(8, static_cast<int32_t>(stepY), g);
  for (int32_t k = 0; k < count; ++k) {
    const int32_t i = order[k];
    const int32_t shift = r->srcSub.vertical[i] == 2 ? 17 : 16;
    l3_ldr(10, f.srcBases + 4 * i, g);
    l3_ldr(11, f.srcPitches + 4 * i, g);
    ArmEmitDp(kArmMov, 14, 0, 9, g);
    for (int32_t row = 0; row < n; ++row) {
      const int32_t rd = k == count - 1 && row < 2 ? row : 12;
      ArmEmitDpShift(kArmMov, 12, 0, 14, kLsr, shift, g);
      ArmEmitMul(kArmMla, rd, 11, 12, 10, g);
      l3_str(rd, f.l3RowPtrs + 16 * i + 4 * row, g);
      if (row + 1 < n) ArmEmitDp(kArmAdd, 14, 14, 8, g);
    }
  }
  ArmEmitLoadConst(12, static_cast<int32_t>(static_cast<uint32_t>(n) * stepY), g);
  ArmEmitDp(kArmAdd, 9, 9, 12, g);
  l3_str(9, f.l3RowPos, g);
}

// Destination plane j's saved pointer (also left in r3) moved to the next
// row group: the rows the group covers in that plane, down the pitch or,
// transposed, along the pixel step.
void l3_row_group_end(int32_t n, int32_t j, BlitGenScratch* s, BlitBuildRecord* r) {
  ArmCodeGen* g = s->g;
  const BlitFrameSlots& f = r->slots;
  const SubBlitter* sub = r->sub;
  const int32_t rows = n / r->dstSub.vertical[j];
  l3_ldr(kDst, f.dstPlanes + 4 * j, g);
  if (sub->transpose) {
    ArmEmitAddConst(kDst, kDst, rows * sub->dst.step[j], g);
  } else {
    l3_ldr(kTy, f.dstPitches + 4 * j, g);
    ArmEmitDpShift(kArmAdd, kDst, kDst, kTy, kLsl, rows == 4 ? 2 : rows == 2 ? 1 : 0, g);
  }
  l3_str(kDst, f.dstPlanes + 4 * j, g);
}

// Registers of the scaled loops: the column position and step.
constexpr int32_t kPosX = 2, kStepX = 4;

// x on to the block's next pixel: +step, -step, +step, +step.
void l3_step_x(int32_t p, ArmCodeGen* g) {
  ArmEmitDp(p == 1 ? kArmSub : kArmAdd, kPosX, kPosX, kStepX, g);
}

void l3_scaled_yuv_to_rgb(BlitBuildRecord* r, BlitGenScratch* s) {
  ArmCodeGen* g = s->g;
  const BlitFrameSlots& f = r->slots;
  const bool grey = s->srcPlanes != 3;
  const int32_t chromaShift = r->srcSub.horizontal[1] == 2 ? 17 : 16;
  int32_t termsOf = -1;
  l3_rgb_block(r, s, [&](int32_t p, int32_t target) {
    if (grey) {
      if (p == 0) {
        ArmEmitDpImm(kArmMov, kTy, 0, 128, 0, g);
        ArmEmitDp(kArmMov, kChan, 0, kTy, g);
        l3_chroma_terms(r, s);
      }
    } else {
      // Enlarging, a block shares its anchors' chroma; shrinking, every
      // pixel reads its own. An anchor lies in p's column or p's terms are
      // already loaded, so its sample is at x in the anchor's row.
      const int32_t anchor = r->d.noReduction ? l3_covering(s, p) : p;
      if (anchor != termsOf) {
        const int32_t row = anchor >> 1;
        ArmEmitDpShift(kArmMov, kChan, 0, kPosX, kLsr, chromaShift, g);
        l3_ldr(kTy, f.l3RowPtrs + 16 + 4 * row, g);
        ArmSetModifier(0x10, g);
        ArmEmitLdrStrReg(kArmLdr, kTy, kTy, kChan, kLsl, 0, g);
        l3_ldr(kTu, f.l3RowPtrs + 32 + 4 * row, g);
        ArmSetModifier(0x10, g);
        ArmEmitLdrStrReg(kArmLdr, kChan, kTu, kChan, kLsl, 0, g);
        l3_chroma_terms(r, s);
        termsOf = anchor;
      }
    }
    ArmEmitDpShift(kArmMov, kChan, 0, kPosX, kLsr, 16, g);
    ArmSetModifier(0x10, g);
    ArmEmitLdrStrReg(kArmLdr, kTy, p < 2 ? 0 : 1, kChan, kLsl, 0, g);
    l3_step_x(p, g);
    l3_convert(r, s, target);
  });
}

void l3_scaled_rgb_to_rgb(BlitBuildRecord* r, BlitGenScratch* s) {
  ArmCodeGen* g = s->g;
  const int32_t bits = s->srcDepth;
  l3_rgb_block(r, s, [&](int32_t p, int32_t target) {
    const int32_t row = p < 2 ? 0 : 1;
    if (bits == 24) {
      BlitGenFetchRgb24Scaled(r, s, row, kPosX, kTu, kTv, kTy, kChan, target);
      l3_step_x(p, g);
      BlitGenPackChannels(r, s, kTu, kTv, kTy, target, kChan);
      return;
    }
    const bool same = !r->needsRepack;
    BlitGenFetchRgbScaled(r, s, row, kPosX, same ? target : kTy, kChan);
    l3_step_x(p, g);
    if (!same) BlitGenRepackRgb(r, s, kTy, target, kChan);
  });
}

int32_t l3_generate_to_rgb(void* context, ArmCodeGen* g) {
  auto* job = static_cast<Job*>(context);
  BlitBuildRecord* r = job->r;
  BlitGenScratch* s = job->s;
  s->g = g;
  const BlitFrameSlots& f = r->slots;
  BlitGenEmitPrologue(r, s, kBlitKeepPlanes | kBlitKeepPitches,
                      kBlitKeepPlanes | kBlitKeepPitches | kBlitSaveRect);
  l3_start_pos(2, s, r);
  l3_extent(static_cast<int32_t>(r->sub->stepX), r, s);
  const bool table = r->direction == kBlitYuvToRgb;
  if (table && ArmEmitPcAddr(kTable, (s->labels[6] - g->count - 2) * 4, 16, g)) return 1;
  ArmEmitLoadConst(kStepX, static_cast<int32_t>(r->sub->stepX), g);
  l3_ldr(9, f.l3RowStart, g);
  l3_str(9, f.l3RowPos, g);
  s->labels[0] = g->count;  // row group
  l3_ldr(kPosX, f.l3ColStart, g);
  l3_ldr(kDst, f.dstPlanes, g);
  l3_row_group_setup(2, 3, s, r);
  s->labels[1] = g->count;  // block
  if (table)
    l3_scaled_yuv_to_rgb(r, s);
  else
    l3_scaled_rgb_to_rgb(r, s);
  l3_ldr(kPixel, f.l3ColEnd, g);
  ArmHoistLast(1, g);
  ArmEmitDp(kArmCmp, 0, kPosX, kPixel, g);
  ArmEmitBranchTo(kCc, s->labels[1], g);
  l3_row_group_end(2, 0, s, r);
  return l3_rows_done(table, r, s);
}

// Every sample of the destination area lies in the source clip: its first
// and last column and row (in the routine's axes).
bool l3_samples_inside(const BlitBuildRecord* r) {
  const SubBlitter* sub = r->sub;
  const int32_t x0 = sub->transpose ? sub->dstY : sub->dstX;
  const int32_t y0 = sub->transpose ? sub->dstX : sub->dstY;
  const int32_t w = sub->transpose ? sub->dstHeight : sub->dstWidth;
  const int32_t h = sub->transpose ? sub->dstWidth : sub->dstHeight;
  auto inside = [](int32_t first, int32_t count, int32_t dstOrigin, uint32_t step,
                   int32_t srcOrigin, int32_t lo, int32_t hi) {
    for (int32_t c : {first, first + count - 1}) {
      const int64_t v = ((int64_t{c - dstOrigin} * step) >> 16) + srcOrigin;
      if (v < lo || v >= hi) return false;
    }
    return count > 0;
  };
  return inside(x0, w, sub->dstOriginX, sub->stepX, sub->srcOriginX, sub->srcRect[0],
                sub->srcRect[2]) &&
         inside(y0, h, sub->dstOriginY, sub->stepY, sub->srcOriginY, sub->srcRect[1],
                sub->srcRect[3]);
}

int32_t l3_sides_covered(const BlitBuildRecord* r);

// The scaled routine into RGB takes the same sides as the direct one.
int32_t l3_covers_to_rgb(const BlitBuildRecord* r) {
  if (r->generator != kBlitGenL3ToRgb || r->interpolate || !l3_samples_inside(r)) return 0;
  if (r->direction != kBlitYuvToRgb && r->direction != kBlitRgbToRgb) return 0;
  return l3_sides_covered(r);
}

// A word (four samples) or halfword (two) at p, whatever p's alignment:
// bytes where the whole store would not be aligned (scratch t).
void l3_store_samples(int32_t value, int32_t p, int32_t bytes, int32_t t, ArmCodeGen* g) {
  ArmEmitDpImm(kArmTst, 0, p, bytes - 1, 0, g);
  ArmSetCond(kEq, g);
  ArmSetModifier(bytes == 2 ? 0x20 : 0, g);
  ArmEmitLdrStr(kArmStr, value, p, 0, g);
  for (int32_t k = 0; k < bytes; ++k) {
    int32_t from = value;
    if (k) {
      ArmSetCond(kNe, g);
      ArmEmitDpShift(kArmMov, t, 0, value, kLsr, 8 * k, g);
      from = t;
    }
    ArmSetCond(kNe, g);
    ArmSetModifier(0x10, g);
    ArmEmitLdrStr(kArmStr, from, p, k, g);
  }
}

// One block of destination plane j: 4 / h columns by 4 / v rows of samples
// (h, v the plane's factors along the band), the columns taken at x,
// x + step, ... and the rows from row pointers 0-3 (0 and 2 when halved).
// Each output register (r9, r10, r11, r14) is one destination row: a band
// row, or transposed a band column whose samples run along it. Rows are
// stored a word or halfword at multiples of the pitch.
void l3_scaled_plane_block(int32_t j, BlitBuildRecord* r, BlitGenScratch* s) {
  ArmCodeGen* g = s->g;
  const BlitFrameSlots& f = r->slots;
  const SubBlitter* sub = r->sub;
  const int32_t h = r->dstSub.horizontal[j], v = r->dstSub.vertical[j];
  const int32_t cols = 4 / h, rows = 4 / v;
  const bool turned = sub->transpose != 0;
  const int32_t outCount = turned ? cols : rows, perOut = turned ? rows : cols;
  const int32_t outs[4] = {9, 10, 11, 14};
  const bool rgb = r->direction == kBlitRgbToYuv;
  const int32_t plane = s->srcPlanes == 3 ? j : 0;
  if (!rgb && j > 0 && s->srcPlanes != 3) {
    // No chroma in the source: neutral samples, the columns passed over.
    for (int32_t k = 0; k < outCount; ++k)
      ArmEmitLoadConst(outs[k], perOut == 4 ? static_cast<int32_t>(0x80808080u) : 0x8080, g);
    ArmEmitDpShift(kArmAdd, kPosX, kPosX, kStepX, kLsl, 2, g);
  } else {
    const int32_t shift = 16 + (r->srcSub.horizontal[plane] == 2 ? 1 : 0);
    bool placed[4] = {};
    for (int32_t i = 0; i < 4; ++i) {
      if (h == 1 || i % 2 == 0) {
        const int32_t column = i / h;
        if (!rgb) ArmEmitDpShift(kArmMov, 7, 0, kPosX, kLsr, shift, g);
        for (int32_t k = 0; k < rows; ++k) {
          const int32_t srcRow = v == 1 ? k : 2 * k;
          // The sample's destination row and its place along it (mirrored
          // columns count from the right).
          const int32_t out = turned ? column : k, along = turned ? k : column;
          const int32_t byte = sub->mirrorColumns ? perOut - 1 - along : along;
          int32_t rowReg = srcRow;
          if (srcRow >= 2) {
            l3_ldr(8, f.l3RowPtrs + 16 * plane + 4 * srcRow, g);
            rowReg = 8;
          }
          if (rgb) {
            if (s->srcDepth == 24) {
              BlitGenFetchRgb24Scaled(r, s, rowReg, kPosX, 6, 7, 8, 12, 5);
            } else {
              BlitGenFetchRgbScaled(r, s, rowReg, kPosX, 5, 12);
              BlitGenUnpackRgb16(r, s, 5, 0, 6, 7, 8);
            }
            l3_rgb_to_yuv_value(r, j, outs[out], byte, placed[out], g);
            placed[out] = true;
            continue;
          }
          ArmSetModifier(0x10, g);
          ArmEmitLdrStrReg(kArmLdr, 6, rowReg, 7, kLsl, 0, g);
          if (r->yuvRemap) {
            if (j) ArmEmitDpImm(kArmAdd, 6, 6, 1, 4, g);  // + 256: the chroma section
            ArmSetModifier(0x10, g);
            ArmEmitLdrStrReg(kArmLdr, 6, 5, 6, kLsl, 0, g);
          }
          BlitGenShiftOr(placed[out] ? kArmOrr : kArmMov, outs[out], outs[out], 6, 8 * byte, g);
          placed[out] = true;
        }
      }
      ArmEmitDp(kArmAdd, kPosX, kPosX, kStepX, g);
    }
  }
  l3_ldr(6, f.dstPitches + 4 * j, g);
  for (int32_t k = 0; k < outCount; ++k) {
    int32_t at = kDst;
    if (k) {
      ArmEmitDp(kArmAdd, 12, k == 1 ? kDst : 12, 6, g);
      at = 12;
    }
    l3_store_samples(outs[k], at, perOut, 7, g);
  }
  if (turned)
    ArmEmitDpShift(kArmAdd, kDst, kDst, 6, kLsl, cols == 4 ? 2 : 1, g);
  else
    ArmEmitAddConst(kDst, kDst, cols * sub->dst.step[j], g);
}

int32_t l3_generate_to_yuv(void* context, ArmCodeGen* g) {
  auto* job = static_cast<Job*>(context);
  BlitBuildRecord* r = job->r;
  BlitGenScratch* s = job->s;
  s->g = g;
  const BlitFrameSlots& f = r->slots;
  BlitGenEmitPrologue(r, s, kBlitKeepPlanes | kBlitKeepPitches,
                      kBlitKeepPlanes | kBlitKeepPitches | kBlitSaveRect);
  l3_start_pos(4, s, r);
  l3_extent(static_cast<int32_t>(r->sub->stepX), r, s);
  const bool table = r->direction == kBlitYuvToYuv && r->yuvRemap;
  if (table && ArmEmitPcAddr(5, (s->labels[6] - g->count - 2) * 4, 16, g)) return 1;
  ArmEmitLoadConst(kStepX, static_cast<int32_t>(r->sub->stepX), g);
  const bool chromaRows = r->direction == kBlitRgbToYuv || s->srcPlanes == 3;
  for (int32_t j = 0; j < s->dstPlanes; ++j) {
    ArmEmitDpImm(kArmMov, 9, 0, 0, 0, g);
    l3_str(9, f.l3RowCount, g);
    l3_ldr(9, f.l3RowStart, g);
    l3_str(9, f.l3RowPos, g);
    const int32_t top = g->count;  // row group
    l3_ldr(kPosX, f.l3ColStart, g);
    l3_ldr(kDst, f.dstPlanes + 4 * j, g);
    if (j == 0 || chromaRows) l3_row_group_setup(4, s->srcPlanes == 3 ? j : 0, s, r);
    const int32_t block = g->count;
    l3_scaled_plane_block(j, r, s);
    l3_ldr(12, f.l3ColEnd, g);
    ArmHoistLast(1, g);
    ArmEmitDp(kArmCmp, 0, kPosX, 12, g);
    ArmEmitBranchTo(kCc, block, g);
    l3_row_group_end(4, j, s, r);
    l3_ldr(kTy, f.l3RowCount, g);
    ArmEmitDpImm(kArmAdd, kTy, kTy, 4, 0, g);
    l3_str(kTy, f.l3RowCount, g);
    l3_ldr(kChan, f.rect + 12, g);
    ArmEmitDp(kArmCmp, 0, kTy, kChan, g);
    ArmEmitBranchTo(kLt, top, g);
  }
  BlitGenEmitEpilogue(r, s);
  if (table) {
    s->labels[6] = g->count;
    ArmEmitBytes(r->d.rangeTable, 512, g);
  }
  return 0;
}

// The scaled routine into YUV takes the same sides.
int32_t l3_covers_to_yuv(const BlitBuildRecord* r) {
  if (r->generator != kBlitGenL3ToYuv || r->interpolate || !l3_samples_inside(r)) return 0;
  if (r->direction != kBlitYuvToYuv && r->direction != kBlitRgbToYuv) return 0;
  if (r->direction == kBlitYuvToYuv && r->yuvRemap && !r->d.rangeTable) return 0;
  return l3_sides_covered(r);
}
}  // namespace
}  // namespace l3direct

void BlitGenL3LayoutFrame(BlitBuildRecord* r, int32_t pointerWalk) {
  l3direct::l3_layout_frame(r, pointerWalk);
}
void BlitGenL3StartPos(int32_t rowsPerStep, BlitGenScratch* s, BlitBuildRecord* r) {
  l3direct::l3_start_pos(rowsPerStep, s, r);
}
void BlitGenL3Extent(int32_t columnFactor, BlitBuildRecord* r, BlitGenScratch* s) {
  l3direct::l3_extent(columnFactor, r, s);
}
void BlitGenL3Prefetch(BlitBuildRecord* r, BlitGenScratch* s) { l3direct::l3_prefetch(r, s); }
void BlitGenL3DirectRowEnd(BlitGenScratch* s, BlitBuildRecord* r) { l3direct::l3_row_end(s, r); }
void BlitGenL3DirectYuvToRgb(BlitBuildRecord* r, BlitGenScratch* s) {
  l3direct::l3_yuv_to_rgb(r, s);
}
void BlitGenL3DirectRgbToRgb(BlitBuildRecord* r, BlitGenScratch* s) {
  l3direct::l3_rgb_to_rgb(r, s);
}
void BlitGenL3DirectRgbToYuv(BlitBuildRecord* r, BlitGenScratch* s) {
  l3direct::l3_rgb_to_yuv(r, s);
}

void BlitGenL3RowGroupSetup(int32_t rows, int32_t plane, BlitGenScratch* s, BlitBuildRecord* r) {
  l3direct::l3_row_group_setup(rows, plane, s, r);
}
void BlitGenL3RowGroupEnd(int32_t rows, int32_t plane, BlitGenScratch* s, BlitBuildRecord* r) {
  l3direct::l3_row_group_end(rows, plane, s, r);
}
void BlitGenL3ScaledYuvToRgb(BlitBuildRecord* r, BlitGenScratch* s) {
  l3direct::l3_scaled_yuv_to_rgb(r, s);
}
void BlitGenL3ScaledRgbToRgb(BlitBuildRecord* r, BlitGenScratch* s) {
  l3direct::l3_scaled_rgb_to_rgb(r, s);
}

int32_t BlitGenL3DirectCovers(const BlitBuildRecord* r) { return l3direct::l3_covers(r); }
int32_t BlitGenSamplesInside(const BlitBuildRecord* r) { return l3direct::l3_samples_inside(r); }
int32_t BlitGenL3ScaledCovers(const BlitBuildRecord* r) {
  return r->generator == kBlitGenL3ToRgb ? l3direct::l3_covers_to_rgb(r)
                                         : l3direct::l3_covers_to_yuv(r);
}

namespace l3direct {
namespace {

int32_t l3_emit(BlitBuildRecord* r) {
  const bool direct = r->generator == kBlitGenL3Direct;
  if (direct && r->direction == kBlitYuvToYuv) return 1;
  SubBlitter* sub = r->sub;
  BlitGenScratch s;
  std::memset(&s, 0, sizeof s);
  BlitGenL3PixelSlot(r, &s);
  BlitGenL3ChromaAnchors(r, &s);
  s.srcPlanes = r->srcPlanes == 3 ? 3 : 1, s.dstPlanes = r->dstPlanes == 3 ? 3 : 1;
  s.l3Direction = r->direction;
  s.dstDepth = r->d.dstLayout.bitsPerPixel, s.srcDepth = r->d.srcLayout.bitsPerPixel;
  s.l3Doubling = direct && r->direction == kBlitYuvToRgb && s.dstDepth == 16 && r->d.exactDouble;
  s.rowsPerStep = 2;
  BlitGenL3LayoutFrame(r, direct);
  Job job{r, &s};
  void* entry = nullptr;
  int32_t status = 1;
  if (direct) {
    // The table's address in one addition when it is near enough, else two.
    for (int32_t width : {8, 16}) {
      s.tableWidth = width;
      status = ArmGenerateShared(l3_generate, &job, &sub->code, &entry);
      if (status != 1) break;
    }
  } else {
    s.rowsPerStep = r->generator == kBlitGenL3ToYuv ? 4 : 2;
    status =
        ArmGenerateShared(r->generator == kBlitGenL3ToYuv ? l3_generate_to_yuv : l3_generate_to_rgb,
                          &job, &sub->code, &entry);
  }
  return BlitGenKeepRoutine(sub, status, entry);
}

}  // namespace
}  // namespace l3direct

int32_t BlitGenEmitL3DirectLaidOut(BlitBuildRecord* r) {
  const int32_t status = l3direct::l3_emit(r);
  if (status || !r->d.exactDouble || r->d.unscaled) return status;
  // Doubling pairs destination pixels from the band's first: a band that
  // starts on a pair's second pixel takes the walk's words instead.
  SubBlitter* sub = r->sub;
  CodeBuffer* code = sub->code;
  void* entry = sub->entry;
  const int32_t words = sub->codeWords;
  sub->code = nullptr, sub->entry = nullptr, sub->codeWords = 0;
  const int32_t walk = BlitGenEmitWalk(r, kBlitGenL3Direct);
  sub->pairedCode = sub->code, sub->pairedEntry = sub->entry, sub->pairedWords = sub->codeWords;
  sub->code = code, sub->entry = entry, sub->codeWords = words;
  if (walk) {
    SysCodeBufferFree(code);
    sub->code = nullptr, sub->entry = nullptr;
  }
  return walk;
}
int32_t BlitGenEmitL3ScaledLaidOut(BlitBuildRecord* r) { return l3direct::l3_emit(r); }
