// The scaled loops (levels 1 and 2) and the level-3 direct and scaled
// routines: one walk over the band, a pixel or a 2x2 block a step. Each
// pixel takes its source position from the 16.16 steps (clamped to the
// source clip, nearest or bilinear), its chroma from the pixel the walk
// tables name, converts through the appended colour table, remap table or
// the RGB-to-YUV sequences, and is stored where the band's start pointers
// and the orientation put it - the arithmetic of the native routine.
#include <algorithm>
#include <cstring>

#include "media/blitgen.h"
#include "media/codebuffer.h"

namespace walkgen {
namespace {

constexpr int32_t kSp = 13;
constexpr int32_t kLsl = 0, kLsr = 1, kAsr = 2;
constexpr int32_t kGt = 12, kLt = 11;

// Frame: the band, both sides' pitches and pointers, the walk's position,
// the destination's band origin per plane, the chroma a block's pixels
// share, and one pixel's sample positions.
constexpr int32_t kRect = 0, kDstPitch = 16, kSrcPitch = 28, kDstStart = 40, kSrcBase = 52,
                  kRow = 64, kCol = 68, kDstBase = 72, kChroma = 96, kPos = 128, kFrame = 152;
// Sample positions inside kPos.
constexpr int32_t kX0 = kPos, kX1 = kPos + 4, kWx = kPos + 8, kY0 = kPos + 12, kY1 = kPos + 16,
                  kWy = kPos + 20;

int32_t shift_of(int32_t factor) { return factor == 4 ? 2 : factor == 2 ? 1 : 0; }
bool power_factor(int32_t f) { return f == 1 || f == 2 || f == 4; }

// The largest source or destination coordinate a walk divides by a plane
// factor.
int32_t coordinate_bound(const BlitBuildRecord* r) {
  const SubBlitter* b = r->sub;
  return std::max({b->srcRect[2], b->srcRect[3], b->dstX + b->dstWidth, b->dstY + b->dstHeight, 0});
}

struct Emit {
  BlitBuildRecord* r;
  BlitGenScratch* s;
  ArmCodeGen* g;

  const SubBlitter& sub() const { return *r->sub; }
  const BlitDescription& d() const { return r->d; }

  void ldr(int32_t rd, int32_t off) { ArmEmitLdrStr(kArmLdr, rd, kSp, off, g); }
  void str(int32_t rd, int32_t off) { ArmEmitLdrStr(kArmStr, rd, kSp, off, g); }
  void konst(int32_t rd, int32_t v) { ArmEmitLoadConst(rd, v, g); }
  void op(int32_t o, int32_t rd, int32_t rn, int32_t rm) { ArmEmitDp(o, rd, rn, rm, g); }
  void mov_if(int32_t cond, int32_t rd, int32_t rm) {
    ArmSetCond(cond, g);
    ArmEmitDp(kArmMov, rd, 0, rm, g);
  }
  // rd = rm / factor for the coordinates of the build (scratch r12).
  void down(int32_t rd, int32_t rm, int32_t factor) {
    if (!power_factor(factor)) {
      ArmEmitDivConst(rd, rm, 12, factor, coordinate_bound(r), g);
      return;
    }
    const int32_t k = shift_of(factor);
    if (k)
      ArmEmitDpShift(kArmMov, rd, 0, rm, kAsr, k, g);
    else if (rd != rm)
      op(kArmMov, rd, 0, rm);
  }
  void mul(int32_t rd, int32_t rm, int32_t rs) { ArmEmitMul(kArmMul, rd, rm, rs, 0, g); }
  void byte_at(int32_t op_, int32_t rd, int32_t base, int32_t off, int32_t size) {
    ArmSetModifier(size, g);
    ArmEmitLdrStr(op_, rd, base, off, g);
  }
  // rd = a + ((b - a) * [weight slot] >> 16); b and t are clobbered.
  void lerp(int32_t rd, int32_t a, int32_t b, int32_t weightSlot, int32_t w, int32_t t) {
    ldr(w, weightSlot);
    op(kArmSub, b, b, a);
    mul(t, b, w);
    ArmEmitDpShift(kArmAdd, rd, a, t, kAsr, 16, g);
  }
  void branch(int32_t cond, int32_t label) { ArmEmitBranchTo(cond, label, g); }
  // rd = clamp(rd, lo, hi) (scratch t).
  void clamp(int32_t rd, int32_t lo, int32_t hi, int32_t t) {
    konst(t, lo);
    op(kArmCmp, 0, rd, t);
    mov_if(kLt, rd, t);
    konst(t, hi);
    op(kArmCmp, 0, rd, t);
    mov_if(kGt, rd, t);
  }

  bool yuv_source() const { return r->direction == kBlitYuvToRgb || r->direction == kBlitYuvToYuv; }
  bool yuv_dest() const { return r->direction == kBlitYuvToYuv || r->direction == kBlitRgbToYuv; }
  bool lerp_x() const { return r->interpolate && sub().stepX != 0x10000; }
  bool lerp_y() const { return r->interpolate && sub().stepY != 0x10000; }
  bool palette() const {
    return d().src.kind == kBlitKindRgb && d().src.palette && d().srcLayout.bitsPerPixel <= 8;
  }

  // One axis of the pixel at band offset `offset` from the walk's position
  // slot: the clamped sample, its neighbour and the fraction into slots.
  void axis(int32_t posSlot, int32_t offset, int32_t dstOrigin, uint32_t step, int32_t srcOrigin,
            bool lerp, int32_t lo, int32_t hi, int32_t s0, int32_t s1, int32_t sw) {
    ldr(0, posSlot);
    ArmEmitAddConst(0, 0, offset - dstOrigin, g);
    konst(12, static_cast<int32_t>(step));
    mul(11, 0, 12);
    const int64_t bias =
        (int64_t{srcOrigin} << 16) + (lerp ? int64_t{step / 2} - 0x8000 : int64_t{0});
    ArmEmitAddConst(11, 11, static_cast<int32_t>(static_cast<uint32_t>(bias)), g);
    ArmEmitDpShift(kArmMov, 10, 0, 11, kAsr, 16, g);
    if (lerp) {
      ArmEmitDpImm(kArmAdd, 9, 10, 1, 0, g);
      clamp(9, lo, hi - 1, 12);
      ArmEmitDpShift(kArmMov, 8, 0, 11, kLsl, 16, g);
      ArmEmitDpShift(kArmMov, 8, 0, 8, kLsr, 16, g);
    }
    clamp(10, lo, hi - 1, 12);
    str(10, s0);
    if (r->interpolate) {
      if (lerp) {
        str(9, s1);
        str(8, sw);
      } else {
        str(10, s1);
        ArmEmitDpImm(kArmMov, 8, 0, 0, 0, g);
        str(8, sw);
      }
    }
  }

  void positions(int32_t dr, int32_t dc) {
    const SubBlitter& b = sub();
    axis(kRow, dr, b.dstOriginY, b.stepY, b.srcOriginY, lerp_y(), b.srcRect[1], b.srcRect[3], kY0,
         kY1, kWy);
    axis(kCol, dc, b.dstOriginX, b.stepX, b.srcOriginX, lerp_x(), b.srcRect[0], b.srcRect[2], kX0,
         kX1, kWx);
  }

  // rd = plane base + (row slot / v) * pitch (scratch t).
  void row_pointer(int32_t rd, int32_t plane, int32_t rowSlot, int32_t v, int32_t t) {
    ldr(t, rowSlot);
    down(t, t, v);
    ldr(rd, kSrcPitch + 4 * plane);
    mul(rd == t ? 12 : rd, t, rd);
    if (rd == t) op(kArmMov, rd, 0, 12);
    ldr(t, kSrcBase + 4 * plane);
    op(kArmAdd, rd, rd, t);
  }
  // rd = (column slot / h) * step (scratch t).
  void column_bytes(int32_t rd, int32_t colSlot, int32_t h, int32_t step, int32_t t) {
    ldr(rd, colSlot);
    down(rd, rd, h);
    ArmEmitMulConst(rd, rd, t, step, g);
  }

  // One byte of a YUV source plane at the pixel's position (r6-r8 other
  // than `into` are kept).
  void fetch_plane(int32_t plane, int32_t into) {
    const int32_t h = r->srcSub.horizontal[plane], v = r->srcSub.vertical[plane];
    const int32_t step = sub().src.step[plane];
    const int32_t swap = plane == 0 ? r->srcSwap : 0;
    if (!r->interpolate) {
      row_pointer(3, plane, kY0, v, 0);
      column_bytes(1, kX0, h, step, 2);
      op(kArmAdd, 3, 3, 1);
      if (swap) ArmEmitDpImm(kArmEor, 3, 3, static_cast<uint32_t>(swap), 0, g);
      byte_at(kArmLdr, into, 3, 0, 0x10);
      return;
    }
    row_pointer(3, plane, kY0, v, 0);
    row_pointer(4, plane, kY1, v, 0);
    column_bytes(1, kX0, h, step, 2);
    column_bytes(5, kX1, h, step, 2);
    op(kArmAdd, 9, 3, 1);
    op(kArmAdd, 10, 3, 5);
    op(kArmAdd, 11, 4, 1);
    op(kArmAdd, 12, 4, 5);
    for (int32_t reg : {9, 10, 11, 12}) {
      if (swap) ArmEmitDpImm(kArmEor, reg, reg, static_cast<uint32_t>(swap), 0, g);
      byte_at(kArmLdr, reg, reg, 0, 0x10);
    }
    lerp(9, 9, 10, kWx, 1, 2);
    lerp(11, 11, 12, kWx, 1, 2);
    lerp(into, 9, 11, kWy, 1, 2);
  }

  // The source pixel at (column slot, row slot) into rd: 16, 24 or 32 bits.
  void fetch_rgb_raw(int32_t rd, int32_t colSlot, int32_t rowSlot) {
    const int32_t bits = d().srcLayout.bitsPerPixel;
    row_pointer(3, 0, rowSlot, 1, 0);
    column_bytes(1, colSlot, 1, sub().src.step[0], 2);
    op(kArmAdd, 3, 3, 1);
    if (bits == 24) {
      byte_at(kArmLdr, rd, 3, 0, 0x10);
      byte_at(kArmLdr, 1, 3, 1, 0x10);
      byte_at(kArmLdr, 2, 3, 2, 0x10);
      ArmEmitDpShift(kArmOrr, rd, rd, 1, kLsl, 8, g);
      ArmEmitDpShift(kArmOrr, rd, rd, 2, kLsl, 16, g);
    } else {
      byte_at(kArmLdr, rd, 3, 0, bits == 16 ? 0x20 : 0);
    }
  }

  // Channel of mask m (top bit on bit 7) of the pixel in `from` into rd
  // (mask register t).
  void unpack(int32_t rd, int32_t from, int32_t m, int32_t t, bool maskLoaded) {
    const int32_t shift = d().srcShift[m], bits = d().srcBits[m];
    if (bits == 0) {
      ArmEmitDpImm(kArmMov, rd, 0, 0, 0, g);
      return;
    }
    if (!maskLoaded) {
      const uint32_t mask = (bits >= 32 ? 0xFFFFFFFFu : ((1u << bits) - 1)) << shift;
      konst(t, static_cast<int32_t>(mask));
    }
    op(kArmAnd, rd, from, t);
    const int32_t a = shift + bits - 8;
    if (a > 0) ArmEmitDpShift(kArmMov, rd, 0, rd, kLsr, a, g);
    if (a < 0) ArmEmitDpShift(kArmMov, rd, 0, rd, kLsl, -a, g);
  }
  void mask_loaded(int32_t m, int32_t t) {
    const int32_t shift = d().srcShift[m], bits = d().srcBits[m];
    if (bits == 0) return;
    const uint32_t mask = (bits >= 32 ? 0xFFFFFFFFu : ((1u << bits) - 1)) << shift;
    konst(t, static_cast<int32_t>(mask));
  }

  // A palette index at (column slot, row slot) into rd (scratch r0-r2).
  void palette_index(int32_t rd, int32_t colSlot, int32_t rowSlot) {
    const int32_t n = d().srcLayout.bitsPerPixel;
    row_pointer(1, 0, rowSlot, 1, 0);
    ldr(0, colSlot);
    if (n == 8) {
      ArmSetModifier(0x10, g);
      ArmEmitLdrStrReg(kArmLdr, rd, 1, 0, kLsl, 0, g);
      return;
    }
    const int32_t perByte = 8 / n;
    ArmEmitDpShift(kArmMov, 2, 0, 0, kLsr, shift_of(perByte) + (perByte == 8 ? 3 : 0), g);
    ArmSetModifier(0x10, g);
    ArmEmitLdrStrReg(kArmLdr, rd, 1, 2, kLsl, 0, g);
    ArmEmitDpImm(kArmAnd, 2, 0, static_cast<uint32_t>(perByte - 1), 0, g);
    ArmEmitMulConst(2, 2, 0, n, g);
    ArmEmitDpImm(kArmRsb, 2, 2, static_cast<uint32_t>(8 - n), 0, g);
    ArmEmitDpRegShift(kArmMov, rd, 0, rd, kLsr, 2, g);
    ArmEmitDpImm(kArmAnd, rd, rd, static_cast<uint32_t>((1 << n) - 1), 0, g);
  }

  // Red, green, blue of an RGB or palette source into r6-r8; the raw
  // value of the top-left sample stays in r9.
  void fetch_rgb() {
    const bool pal = palette();
    if (!r->interpolate) {
      if (pal) {
        palette_index(9, kX0, kY0);
        ArmEmitPcAddr(10, (s->labels[9] - g->count - 2) * 4, 16, g);
        ArmEmitLdrStrReg(kArmLdr, 9, 10, 9, kLsl, 2, g);
        ArmEmitDpShift(kArmMov, 6, 0, 9, kLsr, 16, g);
        ArmEmitDpImm(kArmAnd, 6, 6, 0xFF, 0, g);
        ArmEmitDpShift(kArmMov, 7, 0, 9, kLsr, 8, g);
        ArmEmitDpImm(kArmAnd, 7, 7, 0xFF, 0, g);
        ArmEmitDpImm(kArmAnd, 8, 9, 0xFF, 0, g);
        ArmEmitDpImm(kArmMov, 9, 0, 0, 0, g);  // (no raw value)
        return;
      }
      fetch_rgb_raw(9, kX0, kY0);
      unpack(6, 9, 2, 12, false);
      unpack(7, 9, 1, 12, false);
      unpack(8, 9, 0, 12, false);
      return;
    }
    // The four neighbours into r9 (top left), r10, r11, r12 (bottom right).
    const int32_t slots[4][2] = {{kX0, kY0}, {kX1, kY0}, {kX0, kY1}, {kX1, kY1}};
    for (int32_t k = 0; k < 4; ++k) {
      if (pal)
        palette_index(9 + k, slots[k][0], slots[k][1]);
      else
        fetch_rgb_raw(9 + k, slots[k][0], slots[k][1]);
    }
    if (pal) {
      ArmEmitPcAddr(0, (s->labels[9] - g->count - 2) * 4, 16, g);
      for (int32_t k = 0; k < 4; ++k) ArmEmitLdrStrReg(kArmLdr, 9 + k, 0, 9 + k, kLsl, 2, g);
    }
    for (int32_t c = 0; c < 3; ++c) {
      const int32_t m = 2 - c;
      if (pal) {
        for (int32_t k = 0; k < 4; ++k) {
          if (m)
            ArmEmitDpShift(kArmMov, k, 0, 9 + k, kLsr, 8 * m, g);
          else
            op(kArmMov, k, 0, 9 + k);
          ArmEmitDpImm(kArmAnd, k, k, 0xFF, 0, g);
        }
      } else {
        mask_loaded(m, 14);
        for (int32_t k = 0; k < 4; ++k) unpack(k, 9 + k, m, 14, true);
      }
      lerp(0, 0, 1, kWx, 4, 5);
      lerp(2, 2, 3, kWx, 4, 5);
      lerp(6 + c, 0, 2, kWy, 4, 5);
      const int32_t bits = d().srcBits[m];
      if (!pal && bits > 0 && bits < 8)
        ArmEmitDpImm(kArmAnd, 6 + c, 6 + c, (0xFFu << (8 - bits)) & 0xFF, 0, g);
    }
    if (pal) ArmEmitDpImm(kArmMov, 9, 0, 0, 0, g);
  }

  // The destination coordinates of band offset (dr, dc) into r0 (column)
  // and r1 (row), undoing the transpose and the mirrors.
  void dest_coordinates(int32_t dr, int32_t dc) {
    const SubBlitter& b = sub();
    ldr(0, kCol);
    ldr(1, kRow);
    if (dc) ArmEmitDpImm(kArmAdd, 0, 0, 1, 0, g);
    if (dr) ArmEmitDpImm(kArmAdd, 1, 1, 1, 0, g);
    if (b.transpose) {
      op(kArmMov, 2, 0, 0);
      op(kArmMov, 0, 0, 1);
      op(kArmMov, 1, 0, 2);
    }
    if (b.mirrorColumns) {
      konst(2, 2 * b.dstX + b.dstWidth - 1);
      op(kArmSub, 0, 2, 0);
    }
    if (b.mirrorRows) {
      konst(2, 2 * b.dstY + b.dstHeight - 1);
      op(kArmSub, 1, 2, 1);
    }
  }

  // r14 = the address of destination plane i for the coordinates in r0, r1.
  void dest_address(int32_t i) {
    const SubBlitter& b = sub();
    down(2, 0, b.dstHFactor[i]);
    ldr(3, kDstBase + 8 * i);
    op(kArmSub, 2, 2, 3);
    ArmEmitMulConst(2, 2, 3, b.dstStep[i], g);
    down(3, 1, b.dstVFactor[i]);
    ldr(4, kDstBase + 8 * i + 4);
    op(kArmSub, 3, 3, 4);
    ldr(4, kDstPitch + 4 * i);
    if (b.mirrorRows) ArmEmitDpImm(kArmRsb, 4, 4, 0, 0, g);
    mul(5, 3, 4);
    ldr(14, kDstStart + 4 * i);
    op(kArmAdd, 14, 14, 2);
    op(kArmAdd, 14, 14, 5);
  }

  void store_pixel(int32_t dr, int32_t dc, bool chroma) {
    dest_coordinates(dr, dc);
    if (yuv_dest()) {
      dest_address(0);
      if (r->dstSwap) ArmEmitDpImm(kArmEor, 14, 14, static_cast<uint32_t>(r->dstSwap), 0, g);
      byte_at(kArmStr, 6, 14, 0, 0x10);
      if (chroma && r->dstPlanes == 3) {
        dest_address(1);
        byte_at(kArmStr, 7, 14, 0, 0x10);
        dest_address(2);
        byte_at(kArmStr, 8, 14, 0, 0x10);
      }
      return;
    }
    // Packed into r10 (raw where nothing is repacked).
    const BlitDescription& dd = d();
    if (!r->needsRepack || !dd.dstBits[0] || !dd.dstBits[1] || !dd.dstBits[2]) {
      if (r->direction == kBlitRgbToRgb)
        op(kArmMov, 10, 0, 9);
      else
        ArmEmitDpImm(kArmMov, 10, 0, 0, 0, g);
    } else {
      BlitGenEmitPackRgb(r, s, 10);
    }
    dest_address(0);
    const int32_t bits = dd.dstLayout.bitsPerPixel;
    if (bits == 16) {
      byte_at(kArmStr, 10, 14, 0, 0x20);
    } else if (bits == 32) {
      byte_at(kArmStr, 10, 14, 0, 0);
    } else {
      const int32_t bytes = (bits + 7) / 8;
      for (int32_t k = 0; k < bytes; ++k) {
        if (k) ArmEmitDpShift(kArmMov, 10, 0, 10, kLsr, 8, g);
        byte_at(kArmStr, 10, 14, k, 0x10);
      }
    }
  }

  bool used_later(int32_t k) const {
    const BlitWalkTables& w = r->walk;
    for (int32_t j = k + 1; j < w.count; ++j)
      if (w.chromaFrom[j] == k) return true;
    return false;
  }

  void pixel(int32_t k) {
    const BlitWalkTables& w = r->walk;
    const int32_t dr = w.pos[k] >> 1, dc = w.pos[k] & 1;
    const bool store = w.storeChroma[k] != 0;
    positions(dr, dc);
    if (yuv_source()) {
      const bool threePlanes = s->srcPlanes == 3;
      const bool needed =
          r->direction == kBlitYuvToRgb || (r->dstPlanes == 3 && (store || used_later(k)));
      fetch_plane(0, 6);
      if (!threePlanes) {
        ArmEmitDpImm(kArmMov, 7, 0, 128, 0, g);
        ArmEmitDpImm(kArmMov, 8, 0, 128, 0, g);
      } else if (w.chromaFrom[k] != k) {
        ldr(7, kChroma + 8 * w.chromaFrom[k]);
        ldr(8, kChroma + 8 * w.chromaFrom[k] + 4);
      } else if (needed) {
        fetch_plane(1, 7);
        fetch_plane(2, 8);
        if (used_later(k)) {
          str(7, kChroma + 8 * k);
          str(8, kChroma + 8 * k + 4);
        }
      }
    } else {
      fetch_rgb();
    }
    switch (r->direction) {
      case kBlitYuvToRgb:
        BlitGenEmitYuvToRgbChroma(r, s, 7, 8, 4, 5, 9);
        BlitGenEmitYuvToRgbLuma(r, s, 4, 5);
        break;
      case kBlitYuvToYuv: BlitGenEmitYuvRemap(r, s, store); break;
      case kBlitRgbToYuv: BlitGenEmitRgbToYuv(r, s, store && r->dstPlanes == 3); break;
      default: break;
    }
    store_pixel(dr, dc, store);
  }

  void prologue() {
    ArmSetModifier(0x14, g);
    ArmEmitLdmStm(kArmStm, kSp, 0x4FF8, g);
    ArmEmitSubConst(kSp, kSp, kFrame, g);
    ArmSetModifier(1, g);
    ArmEmitLdmStm(kArmLdm, 0, 0x3C0, g);  // r6-r9: the band
    ArmEmitAddConst(12, kSp, kRect, g);
    ArmSetModifier(1, g);
    ArmEmitLdmStm(kArmStm, 12, 0x3C0, g);
    const int32_t from[3] = {1, 2, 3}, to[3] = {kDstPitch, kSrcPitch, kDstStart};
    for (int32_t i = 0; i < 3; ++i) {
      ArmSetModifier(1, g);
      ArmEmitLdmStm(kArmLdm, from[i], 0x1C0, g);
      ArmEmitAddConst(12, kSp, to[i], g);
      ArmSetModifier(1, g);
      ArmEmitLdmStm(kArmStm, 12, 0x1C0, g);
    }
    ldr(0, kFrame + 40);  // the fifth argument, above the saved registers
    ArmSetModifier(1, g);
    ArmEmitLdmStm(kArmLdm, 0, 0x1C0, g);
    ArmEmitAddConst(12, kSp, kSrcBase, g);
    ArmSetModifier(1, g);
    ArmEmitLdmStm(kArmStm, 12, 0x1C0, g);
    // The destination plane coordinates of the band's first pixel.
    ldr(0, kRect);
    str(0, kCol);
    ldr(0, kRect + 4);
    str(0, kRow);
    dest_coordinates(0, 0);
    for (int32_t i = 0; i < r->dstPlanes; ++i) {
      down(2, 0, sub().dstHFactor[i]);
      str(2, kDstBase + 8 * i);
      down(2, 1, sub().dstVFactor[i]);
      str(2, kDstBase + 8 * i + 4);
    }
  }

  void routine() {
    const BlitWalkTables& w = r->walk;
    prologue();
    s->labels[0] = g->count;  // row loop
    ldr(0, kRect);
    str(0, kCol);
    s->labels[3] = g->count;  // block loop
    for (int32_t k = 0; k < w.count; ++k) pixel(k);
    ldr(0, kCol);
    ArmEmitDpImm(kArmAdd, 0, 0, static_cast<uint32_t>(w.cols), 0, g);
    str(0, kCol);
    ldr(1, kRect + 8);
    op(kArmCmp, 0, 0, 1);
    branch(kLt, s->labels[3]);
    ldr(0, kRow);
    ArmEmitDpImm(kArmAdd, 0, 0, static_cast<uint32_t>(w.rows), 0, g);
    str(0, kRow);
    ldr(1, kRect + 12);
    op(kArmCmp, 0, 0, 1);
    branch(kLt, s->labels[0]);
    ArmEmitAddConst(kSp, kSp, kFrame, g);
    ArmSetModifier(0x14, g);
    ArmEmitLdmStm(kArmLdm, kSp, 0x8FF8, g);
    const BlitDescription& dd = d();
    if (r->direction == kBlitYuvToRgb && dd.yuvToRgb) {
      s->labels[6] = g->count;
      ArmEmitBytes(dd.yuvToRgb, static_cast<size_t>(dd.yuvToRgbBytes), g);
    } else if (r->direction == kBlitYuvToYuv && r->yuvRemap && dd.rangeTable) {
      s->labels[6] = g->count;
      ArmEmitBytes(dd.rangeTable, 512, g);
    }
    if (palette()) {
      s->labels[9] = g->count;
      ArmEmitBytes(dd.src.palette, size_t{4} << dd.srcLayout.bitsPerPixel, g);
    }
  }
};

struct Job {
  BlitBuildRecord* r;
  BlitGenScratch* s;
};

int32_t Generate(void* context, ArmCodeGen* g) {
  auto* job = static_cast<Job*>(context);
  job->s->g = g;
  Emit e{job->r, job->s, g};
  e.routine();
  return 0;
}

int32_t EmitWalk(BlitBuildRecord* r, int32_t generator) {
  if (r->generator != generator) return -1;
  // (a plane factor whose division is not exact here: the native routine
  // alone serves the build)
  if (!BlitGenWalkHasWords(r)) return 0;
  SubBlitter* sub = r->sub;
  BlitGenScratch s;
  std::memset(&s, 0, sizeof s);
  s.srcPlanes = r->srcPlanes, s.dstPlanes = r->dstPlanes;
  s.colsPerStep = r->walk.cols, s.rowsPerStep = r->walk.rows, s.passCount = 1;
  Job job{r, &s};
  void* entry = nullptr;
  const int32_t status = ArmGenerateShared(Generate, &job, &sub->code, &entry);
  return BlitGenKeepRoutine(sub, status, entry);
}

}  // namespace
}  // namespace walkgen

void BlitGenWalkTables(BlitBuildRecord* r) {
  BlitWalkTables& w = r->walk;
  w = BlitWalkTables{};
  for (int32_t k = 0; k < 4; ++k) w.pos[k] = k, w.chromaFrom[k] = k, w.storeChroma[k] = 1;
  const int32_t gen = r->generator;
  if (gen == kBlitGenL1 || gen == kBlitGenUnscaled) {
    w.rows = w.cols = w.count = 1;
    return;
  }
  w.rows = w.cols = 2, w.count = 4;
  if (gen == kBlitGenL2) {
    const BlitPixelTables& t = r->pixels;
    for (int32_t k = 0; k < 4; ++k) {
      w.pos[k] = t.fetchPos[k];
      w.storeChroma[k] = t.storeChroma[k];
      w.chromaFrom[k] = k == 0 || t.fetchChroma[k] ? k : w.chromaFrom[k - 1];
    }
    return;
  }
  BlitGenScratch s;
  std::memset(&s, 0, sizeof s);
  BlitGenL3PixelSlot(r, &s);
  BlitGenL3ChromaAnchors(r, &s);
  if (r->d.dst.kind == kBlitKindRgb) {
    // Enlarging (or 1:1) shares each anchor's chroma with the pixels it
    // covers; shrinking reads every pixel's own.
    const bool chroma = r->direction == kBlitYuvToRgb && r->d.src.kind != kBlitKindGrey;
    if (chroma && r->d.noReduction)
      for (int32_t p = 1; p < 4; ++p)
        if (!s.srcAnchor[p])
          w.chromaFrom[p] = p == 3 ? (s.srcAnchor[2] ? 2 : s.srcAnchor[1] ? 1 : 0) : 0;
    return;
  }
  if (gen == kBlitGenL3Direct) {
    // The pixels the destination's chroma anchors take theirs from.
    for (int32_t p = 0; p < 4; ++p) w.storeChroma[p] = s.srcAnchor[p];
    return;
  }
  // Each chroma sample from the top-left pixel of its block in the band.
  const int32_t h = r->dstSub.horizontal[1], v = r->dstSub.vertical[1];
  for (int32_t p = 0; p < 4; ++p) w.storeChroma[p] = (h == 1 || !(p & 1)) && (v == 1 || !(p >> 1));
}

int32_t BlitGenWalkHasWords(const BlitBuildRecord* r) {
  const SubBlitter* sub = r->sub;
  const BlitDescription& d = r->d;
  // Plane factors other than 1, 2 and 4 divide by reciprocals, exact only
  // so far.
  const int32_t bound = walkgen::coordinate_bound(r);
  for (int32_t i = 0; i < 3; ++i)
    for (int32_t f :
         {r->srcSub.horizontal[i], r->srcSub.vertical[i], sub->dstHFactor[i], sub->dstVFactor[i]})
      if (!walkgen::power_factor(f) && ArmDivConstExactUpTo(f) < bound) return 0;
  const int32_t sb = d.srcLayout.bitsPerPixel, db = d.dstLayout.bitsPerPixel;
  if (d.src.kind == kBlitKindRgb) {
    const bool pal = d.src.palette && sb <= 8;
    if (!pal && sb != 16 && sb != 24 && sb != 32) return 0;
    if (pal && sb != 1 && sb != 2 && sb != 4 && sb != 8) return 0;
  }
  if (d.dst.kind == kBlitKindRgb && (db < 8 || db > 32 || db % 8)) return 0;
  return 1;
}

int32_t BlitGenEmitWalk(BlitBuildRecord* r, int32_t generator) {
  return walkgen::EmitWalk(r, generator);
}

int32_t BlitGenEmitL1(BlitBuildRecord* r) {
  if (r->generator == kBlitGenL1 && BlitGenL1Covers(r)) return BlitGenEmitL1LaidOut(r);
  return walkgen::EmitWalk(r, kBlitGenL1);
}
int32_t BlitGenEmitL2(BlitBuildRecord* r) {
  if (r->generator == kBlitGenL2 && BlitGenL2Covers(r)) return BlitGenEmitL2LaidOut(r);
  return walkgen::EmitWalk(r, kBlitGenL2);
}
int32_t BlitGenEmitL3Direct(BlitBuildRecord* r) {
  if (r->direction == kBlitYuvToYuv) return 1;
  if (r->generator == kBlitGenL3Direct && BlitGenL3DirectCovers(r))
    return BlitGenEmitL3DirectLaidOut(r);
  return walkgen::EmitWalk(r, kBlitGenL3Direct);
}
int32_t BlitGenEmitL3ToRgb(BlitBuildRecord* r) {
  if (r->generator == kBlitGenL3ToRgb && BlitGenL3ScaledCovers(r))
    return BlitGenEmitL3ScaledLaidOut(r);
  return walkgen::EmitWalk(r, kBlitGenL3ToRgb);
}
int32_t BlitGenEmitL3ToYuv(BlitBuildRecord* r) {
  if (r->generator == kBlitGenL3ToYuv && BlitGenL3ScaledCovers(r))
    return BlitGenEmitL3ScaledLaidOut(r);
  return walkgen::EmitWalk(r, kBlitGenL3ToYuv);
}
