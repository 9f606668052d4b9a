// The scaled loops of the general and pair levels: a destination pixel or
// 2x2 block a step, the source row pointers computed once a row step from
// the 16.16 row position, the column from a 16.16 accumulator, nearest or
// (general level) bilinear samples with a clamped body for the columns at
// the clip's edges, converted and stored.
#include <algorithm>
#include <cstdlib>
#include <cstring>

#include "media/blitgen.h"
#include "media/codebuffer.h"

namespace l1gen {
namespace {

constexpr int32_t kSp = 13;
constexpr int32_t kLsl = 0, kAsr = 2;
constexpr int32_t kEq = 0, kLt = 11, kGe = 10, kGt = 12, kLe = 13;

void l1_ldr(int32_t rd, int32_t slot, ArmCodeGen* g) { ArmEmitLdrStr(kArmLdr, rd, kSp, slot, g); }
void l1_str(int32_t rd, int32_t slot, ArmCodeGen* g) { ArmEmitLdrStr(kArmStr, rd, kSp, slot, g); }

int32_t l1_shift_of(int32_t factor) { return factor == 4 ? 2 : factor == 2 ? 1 : 0; }

// One or three registers from (load) or to a frame area.
void l1_area(int32_t op, int32_t first, int32_t area, int32_t count, int32_t scratch,
             ArmCodeGen* g) {
  if (count == 1) {
    ArmEmitLdrStr(op == kArmLdm ? kArmLdr : kArmStr, first, kSp, area, g);
    return;
  }
  ArmEmitAddConst(scratch, kSp, area, g);
  ArmSetModifier(1, g);
  ArmEmitLdmStm(op, scratch, 7u << first, g);
}

// What the build fixes about the band's edges (routine coordinates):
// columns in [unclampedFrom, unclampedTo) read a sample and its right
// neighbour inside the source clip; the others take the clamped body. The
// row position is clamped to the clip where some row of the area needs it.
struct Plan {
  int32_t bilinear;
  int32_t unclampedFrom, unclampedTo;
  int32_t clampColumns, clampRows;
};

bool l1_palette(const BlitBuildRecord* r) {
  return r->d.src.kind == kBlitKindRgb && r->d.src.palette && r->d.srcLayout.bitsPerPixel <= 8;
}

struct Job {
  BlitBuildRecord* r;
  BlitGenScratch* s;
  Plan plan;
};

// Source row `row` of the step: the row position on by a step, each
// plane's row pointer (its row the position's integer part over its
// factor) into the row's pointer slot.
void l1_src_row(BlitBuildRecord* r, BlitGenScratch* s, int32_t row, const Plan& plan) {
  ArmCodeGen* g = s->g;
  const BlitFrameSlots& f = r->slots;
  const SubBlitter* sub = r->sub;
  l1_ldr(9, f.posY, g);
  l1_area(kArmLdm, 0, f.srcBases, s->srcPlanes, 12, g);
  ArmEmitAddConst(9, 9, static_cast<int32_t>(sub->stepY), g);
  l1_str(9, f.posY, g);
  if (plan.clampRows) {
    // Above the clip its top row, below it its bottom row, fraction 0.
    ArmEmitLoadConst(12, sub->srcRect[1] * 65536, g);
    ArmEmitLoadConst(10, (sub->srcRect[3] - 1) * 65536, g);
    ArmEmitDp(kArmCmp, 0, 9, 12, g);
    ArmSetCond(kLt, g);
    ArmEmitDp(kArmMov, 9, 0, 12, g);
    ArmSetCond(kGt, g);
    ArmEmitDp(kArmCmp, 0, 9, 10, g);
    ArmSetCond(kGt, g);
    ArmEmitDp(kArmMov, 9, 0, 10, g);
  }
  ArmEmitDpShift(kArmMov, 6, 0, 9, kAsr, 16, g);
  if (plan.bilinear) {
    ArmEmitDpShift(kArmSub, 7, 9, 6, kLsl, 16, g);
    l1_str(7, row ? f.fracY1 : f.fracY0, g);
  }
  l1_area(kArmLdm, 10, f.srcPitches, s->srcPlanes, 9, g);
  for (int32_t i = 0; i < s->srcPlanes; ++i) {
    const int32_t k = l1_shift_of(r->srcSub.vertical[i]);
    int32_t at = 6;
    if (k) {
      ArmEmitDpShift(kArmMov, 9, 0, 6, kAsr, k, g);
      at = 9;
    }
    ArmEmitMul(kArmMla, i, at, 10 + i, i, g);
    if (plan.bilinear) {
      // The offset to the plane's row of the next source row: none when
      // the fraction is 0, or when a halved plane's next row is the same.
      ArmEmitDpImm(kArmCmp, 0, 7, 0, 0, g);
      ArmSetCond(kEq, g);
      ArmEmitDpImm(kArmMov, 10 + i, 0, 0, 0, g);
      if (k == 1) {
        ArmEmitDpImm(kArmTst, 0, 6, 1, 0, g);
        ArmSetCond(kEq, g);
        ArmEmitDpImm(kArmMov, 10 + i, 0, 0, 0, g);
      }
      l1_str(10 + i, (row ? f.nextRow1 : f.srcRowSkip) + 4 * i, g);
    }
  }
  l1_area(kArmStm, 0, row ? f.rowPtrs1 : f.rowPtrs0, s->srcPlanes, 9, g);
}

// The source of the pixel at (row, col) of the step: its column the
// step's position plus col + 1 steps (the last pixel moves the position
// on); Y, U, V (U and V only with `chroma`) or the RGB channels into
// r6-r8.
void l1_fetch(BlitBuildRecord* r, BlitGenScratch* s, int32_t row, int32_t col, bool last,
              bool chroma, const Plan& plan, bool clamp) {
  ArmCodeGen* g = s->g;
  const BlitFrameSlots& f = r->slots;
  const SubBlitter* sub = r->sub;
  const int32_t t = last ? 14 : 10;
  ArmEmitAddConst(t, 14, static_cast<int32_t>(sub->stepX) * (col + 1), g);
  if (clamp) {
    // Left of the clip its left column with fraction 0; at or past its
    // last column that column, its own neighbour.
    ArmEmitLoadConst(11, sub->srcRect[0], g);
    ArmEmitDpShift(kArmMov, 12, 0, t, kAsr, 16, g);
    ArmEmitDp(kArmCmp, 0, 11, 12, g);
    ArmSetCond(kLe, g);
    ArmEmitDpShift(kArmSub, 11, t, 12, kLsl, 16, g);
    ArmSetCond(kGt, g);
    ArmEmitDp(kArmMov, 12, 0, 11, g);
    ArmSetCond(kGt, g);
    ArmEmitDpImm(kArmMov, 11, 0, 0, 0, g);
    ArmEmitLoadConst(1, sub->srcRect[2] - 1, g);
    ArmEmitDp(kArmCmp, 0, 1, 12, g);
    ArmSetCond(kGt, g);
    ArmEmitDpImm(kArmAdd, 1, 12, 1, 0, g);
    ArmSetCond(kLe, g);
    ArmEmitDp(kArmMov, 12, 0, 1, g);
  } else {
    ArmEmitDpShift(kArmMov, 12, 0, t, kAsr, 16, g);
    ArmEmitDpShift(kArmSub, 11, t, 12, kLsl, 16, g);
    ArmEmitDpImm(kArmAdd, 1, 12, 1, 0, g);
  }
  const int32_t rowPtrs = row ? f.rowPtrs1 : f.rowPtrs0;
  const int32_t nextRows = row ? f.nextRow1 : f.srcRowSkip;
  const int32_t fraction = row ? f.fracY1 : f.fracY0;
  l1_ldr(0, rowPtrs, g);
  if (l1_palette(r)) {
    BlitGenEmitFetchPalette(s, fraction, nextRows, plan.bilinear, r->d.srcLayout.bitsPerPixel, 0);
    return;
  }
  if (r->d.src.kind == kBlitKindRgb) {
    const BlitDescription& d = r->d;
    BlitGenEmitFetchRgbScaled(s, nextRows, fraction, sub->src.step[0], plan.bilinear,
                              d.srcLayout.bitsPerPixel, d.srcShift, d.srcBits, 0, 0,
                              r->needsRepack);
    return;
  }
  // Packed kinds whose luma pair is stored the other way round exchange
  // the pixel index inside the pair.
  auto sample = [&](int32_t plane, int32_t into) {
    const int32_t exchange = plane == 0 && r->srcSwap ? 1 : 0;
    if (plan.bilinear)
      BlitGenEmitBilinearPlane(s, fraction, sub->src.step[plane], into, 0, 12, 1, 11, 9, 10, 2,
                               nextRows + 4 * plane, exchange, 0);
    else
      BlitGenEmitNearestPlane(s, sub->src.step[plane], into, 0, 12, exchange);
  };
  sample(0, 6);
  if (!chroma) return;
  if (s->srcPlanes != 3) {
    ArmEmitDpImm(kArmMov, 7, 0, 128, 0, g);
    ArmEmitDpImm(kArmMov, 8, 0, 128, 0, g);
    return;
  }
  if (const int32_t k = l1_shift_of(r->srcSub.horizontal[1])) {
    ArmEmitDpShift(kArmMov, 12, 0, 12, kAsr, k, g);
    if (plan.bilinear) ArmEmitDpShift(kArmMov, 1, 0, 1, kAsr, k, g);
  }
  l1_ldr(0, rowPtrs + 4, g);
  sample(1, 7);
  l1_ldr(0, rowPtrs + 8, g);
  sample(2, 8);
}

// The pixel's colours converted; the chroma (terms) only with `chroma`,
// else those of the pixel before stand.
void l1_convert(BlitBuildRecord* r, BlitGenScratch* s, bool chroma) {
  switch (r->direction) {
    case kBlitYuvToYuv: BlitGenEmitYuvRemap(r, s, chroma); break;
    case kBlitYuvToRgb:
      if (chroma) BlitGenEmitYuvToRgbChroma(r, s, 7, 8, 4, 5, 9);
      BlitGenEmitYuvToRgbLuma(r, s, 4, 5);
      break;
    case kBlitRgbToYuv: BlitGenEmitRgbToYuv(r, s, chroma && s->dstPlanes == 3); break;
    default: break;
  }
}

// The axis a band column runs along in the destination: its mirror flag
// and the coordinate sum that undoes the mirror (2 x start + length - 1).
struct Axis {
  int32_t mirrored, sum;
};

Axis l1_axis(const SubBlitter* sub, bool columns) {
  // Band columns run along destination rows unless transposed.
  const bool alongRows = columns != (sub->transpose != 0);
  if (alongRows) return {sub->mirrorColumns, 2 * sub->dstX + sub->dstWidth - 1};
  return {sub->mirrorRows, 2 * sub->dstY + sub->dstHeight - 1};
}

// The pixel stored at its column's offset from the row start (the
// destination pointers stay there for the row). A halved chroma plane's
// offset counts the samples between the row start's destination
// coordinate and the pixel's, so a band off the chroma grid stores where
// the coordinates say.
void l1_store(BlitBuildRecord* r, BlitGenScratch* s) {
  ArmCodeGen* g = s->g;
  const BlitFrameSlots& f = r->slots;
  const SubBlitter* sub = r->sub;
  l1_ldr(11, f.curCol, g);
  l1_ldr(9, f.rect, g);
  ArmEmitDp(kArmSub, 11, 11, 9, g);  // the column within the band
  if (sub->transpose) {
    l1_ldr(10, f.dstPitches, g);
    ArmEmitMul(kArmMul, 9, 10, 11, 0, g);
  } else {
    ArmEmitMulConst(9, 11, 10, sub->dst.step[0], g);
  }
  if (s->dstPlanes == 3) {
    const Axis a = l1_axis(sub, true);
    const int32_t k = l1_shift_of(r->dstSub.horizontal[1]);
    // r12 = start coordinate, r2 = the pixel's; r12 = samples between
    // (counted along the pointer's walk).
    l1_ldr(12, f.rect, g);
    if (a.mirrored) {
      ArmEmitLoadConst(2, a.sum, g);
      ArmEmitDp(kArmSub, 12, 2, 12, g);
      ArmEmitDp(kArmSub, 2, 12, 11, g);
    } else {
      ArmEmitDp(kArmAdd, 2, 12, 11, g);
    }
    if (k) {  // (an ASR of 0 would be one of 32)
      ArmEmitDpShift(kArmMov, 2, 0, 2, kAsr, k, g);
      ArmEmitDpShift(kArmSub, 12, 2, 12, kAsr, k, g);
    } else {
      ArmEmitDp(kArmSub, 12, 2, 12, g);
    }
    if (a.mirrored) ArmEmitDpImm(kArmRsb, 12, 12, 0, 0, g);
    if (sub->transpose) {
      l1_ldr(10, f.dstPitches + 4, g);
      l1_ldr(11, f.dstPitches + 8, g);
      ArmEmitMul(kArmMul, 10, 12, 10, 0, g);
      ArmEmitMul(kArmMul, 11, 12, 11, 0, g);
    } else {
      ArmEmitMulConst(10, 12, 11, sub->dst.step[1], g);
    }
    if (r->dstSwap) {
      // Packed with the luma pair the other way round: the other byte of
      // the pair.
      ArmEmitDp(kArmAdd, 9, 3, 9, g);
      ArmEmitDpImm(kArmEor, 9, 9, static_cast<uint32_t>(r->dstSwap), 0, g);
      ArmSetModifier(0x10, g);
      ArmEmitLdrStr(kArmStr, 6, 9, 0, g);
    } else {
      ArmSetModifier(0x10, g);
      ArmEmitLdrStrReg(kArmStr, 6, 3, 9, kLsl, 0, g);
    }
    ArmSetModifier(0x10, g);
    ArmEmitLdrStrReg(kArmStr, 7, 4, 10, kLsl, 0, g);
    ArmSetModifier(0x10, g);
    ArmEmitLdrStrReg(kArmStr, 8, 5, sub->transpose ? 11 : 10, kLsl, 0, g);
    return;
  }
  if (r->d.dst.kind != kBlitKindRgb) {
    ArmSetModifier(0x10, g);
    ArmEmitLdrStrReg(kArmStr, 6, 3, 9, kLsl, 0, g);
    return;
  }
  BlitGenEmitPackRgb(r, s, 12);
  switch (r->d.dstLayout.bitsPerPixel) {
    case 8:
    case 16:
    case 32:
      ArmSetModifier(r->d.dstLayout.bitsPerPixel == 8    ? 0x10
                     : r->d.dstLayout.bitsPerPixel == 16 ? 0x20
                                                         : 0,
                     g);
      ArmEmitLdrStrReg(kArmStr, 12, 3, 9, kLsl, 0, g);
      break;
    case 24:
      ArmEmitDpShift(kArmMov, 10, 0, 12, 1, 16, g);
      ArmEmitDpShift(kArmMov, 11, 0, 12, 1, 8, g);
      ArmSetModifier(0x11, g);
      ArmEmitLdrStrReg(kArmStr, 12, 9, 3, kLsl, 0, g);
      ArmSetModifier(0x10, g);
      ArmEmitLdrStr(kArmStr, 11, 9, 1, g);
      ArmSetModifier(0x10, g);
      ArmEmitLdrStr(kArmStr, 10, 9, 2, g);
      break;
    default: break;
  }
}

// The destination row start on to the next band row: every plane whose
// sample row changes there by its pitch (transposed, its step). A halved
// plane changes where the next row's destination coordinate enters a new
// sample.
void l1_row_advance(BlitBuildRecord* r, BlitGenScratch* s) {
  ArmCodeGen* g = s->g;
  const BlitFrameSlots& f = r->slots;
  const SubBlitter* sub = r->sub;
  l1_area(kArmLdm, 3, f.dstPlanes, s->dstPlanes, 11, g);
  const Axis a = l1_axis(sub, false);
  for (int32_t i = 0; i < s->dstPlanes; ++i) {
    const int32_t v = r->dstSub.vertical[i];
    if (!sub->transpose) l1_ldr(10, f.dstPitches + 4 * i, g);
    if (v != 1) {
      l1_ldr(9, f.curRow, g);
      if (a.mirrored) {
        // The next row's coordinate is sum - row - 1: a new sample when
        // this row's (sum - row) is a multiple of v.
        ArmEmitLoadConst(12, a.sum, g);
        ArmEmitDp(kArmSub, 9, 12, 9, g);
      } else {
        ArmEmitDpImm(kArmAdd, 9, 9, 1, 0, g);
      }
      ArmEmitDpImm(kArmTst, 0, 9, static_cast<uint32_t>(v - 1), 0, g);
      ArmSetCond(kEq, g);
    }
    if (sub->transpose)
      ArmEmitAddConst(3 + i, 3 + i, sub->dst.step[i], g);
    else
      ArmEmitDp(kArmAdd, 3 + i, 3 + i, 10, g);
  }
  l1_area(kArmStm, 3, f.dstPlanes, s->dstPlanes, 11, g);
}

// One pixel of the general level: fetched (clamped or not), converted,
// stored.
void l1_pixel(BlitBuildRecord* r, BlitGenScratch* s, const Plan& plan, bool clamp) {
  l1_fetch(r, s, 0, 0, true, true, plan, clamp);
  l1_convert(r, s, true);
  l1_store(r, s);
}

// The column on; 0 with the flags of (column : band right).
void l1_next_column(const BlitFrameSlots& f, uint32_t step, ArmCodeGen* g) {
  l1_ldr(9, f.curCol, g);
  l1_ldr(10, f.rect + 8, g);
  ArmEmitDpImm(kArmAdd, 9, 9, step, 0, g);
  ArmEmitDp(kArmCmp, 0, 9, 10, g);
  l1_str(9, f.curCol, g);
}

int32_t l1_generate(void* context, ArmCodeGen* g) {
  auto* job = static_cast<Job*>(context);
  BlitBuildRecord* r = job->r;
  BlitGenScratch* s = job->s;
  const Plan& plan = job->plan;
  s->g = g;
  const BlitFrameSlots& f = r->slots;
  BlitGenEmitPrologue(r, s, s->srcFlags, s->dstFlags);
  if (plan.bilinear) {
    // Centred starts put half of an odd step down, as the other routines
    // sample: the prologue's start is one more there.
    const uint32_t steps[2] = {r->sub->stepX, r->sub->stepY};
    const int32_t slots[2] = {f.startX, f.posY};
    for (int32_t i = 0; i < 2; ++i) {
      if (!(steps[i] & 1)) continue;
      l1_ldr(9, slots[i], g);
      ArmEmitDpImm(kArmSub, 9, 9, 1, 0, g);
      l1_str(9, slots[i], g);
    }
  }
  const bool pair = s->rowsPerStep == 2;
  const uint32_t step = static_cast<uint32_t>(s->rowsPerStep);
  s->labels[0] = g->count;  // row step
  l1_src_row(r, s, 0, plan);
  if (pair) l1_src_row(r, s, 1, plan);
  l1_ldr(9, f.rect, g);
  l1_ldr(14, f.startX, g);
  l1_str(9, f.curCol, g);
  auto body = [&](bool clamp) {
    if (!pair) {
      l1_pixel(r, s, plan, clamp);
      return;
    }
    // The 2x2 body: each pixel in the tables' order, chroma where they
    // fetch it, stored at its block position; then the block's advance.
    const BlitPixelTables& t = r->pixels;
    for (int32_t k = 0; k < 4; ++k) {
      const int32_t fr = t.fetchPos[k] >> 1, fc = t.fetchPos[k] & 1;
      l1_fetch(r, s, fr, fc, k == 3, t.fetchChroma[k] != 0, plan, clamp);
      l1_convert(r, s, t.storeChroma[k] && t.fetchChroma[k]);
      BlitGenEmitStorePixel(r, s, t.storePos[k] >> 1, t.storePos[k] & 1, t.storeChroma[k], -1);
    }
    BlitGenEmitDstAdvance(r, s, -1);
  };
  if (plan.clampColumns) {
    // Steps starting outside [from, to) take the clamped body (label 4),
    // the others the plain one (label 3). A block's second column must be
    // inside too.
    const int32_t from = plan.unclampedFrom;
    const int32_t to = std::max(from, plan.unclampedTo - (pair ? 1 : 0));
    ArmEmitCmpConst(9, 11, from, g);
    ArmEmitBranchTo(kLt, s->labels[4], g);
    ArmEmitCmpConst(9, 11, to, g);
    ArmEmitBranchTo(kLt, s->labels[3], g);
    s->labels[4] = g->count;
    body(true);
    l1_next_column(f, step, g);
    ArmEmitBranchTo(kGe, s->labels[5], g);
    ArmEmitCmpConst(9, 11, from, g);
    ArmEmitBranchTo(kLt, s->labels[4], g);
    ArmEmitCmpConst(9, 11, to, g);
    ArmEmitBranchTo(kGe, s->labels[4], g);
    s->labels[3] = g->count;
    body(false);
    l1_next_column(f, step, g);
    ArmEmitBranchTo(kGe, s->labels[5], g);
    ArmEmitCmpConst(9, 11, to, g);
    ArmEmitBranchTo(kLt, s->labels[3], g);
    ArmEmitBranchTo(kArmAlways, s->labels[4], g);
  } else {
    s->labels[3] = g->count;  // pixel or block
    body(false);
    l1_next_column(f, step, g);
    ArmEmitBranchTo(kLt, s->labels[3], g);
  }
  s->labels[5] = g->count;  // row end
  if (pair)
    BlitGenEmitAddRowSkips(s, s->dstPlanes, f.dstRowSkip, 3, 4, 5);
  else
    l1_row_advance(r, s);
  l1_ldr(9, f.curRow, g);
  l1_ldr(10, f.rect + 12, g);
  ArmEmitDpImm(kArmAdd, 9, 9, step, 0, g);
  ArmEmitDp(kArmCmp, 0, 9, 10, g);
  ArmSetCond(kLt, g);
  l1_str(9, f.curRow, g);
  ArmEmitBranchTo(kLt, s->labels[0], g);
  BlitGenEmitEpilogue(r, s);
  const BlitDescription& d = r->d;
  if (r->direction == kBlitYuvToRgb) {
    s->labels[6] = g->count;
    ArmEmitBytes(d.yuvToRgb, static_cast<size_t>(d.yuvToRgbBytes), g);
  } else if (r->direction == kBlitYuvToYuv && r->yuvRemap) {
    s->labels[6] = g->count;
    ArmEmitBytes(d.rangeTable, 512, g);
  }
  if (l1_palette(r)) {
    s->labels[9] = g->count;
    ArmEmitBytes(d.src.palette, size_t{4} << d.srcLayout.bitsPerPixel, g);
  }
  return 0;
}

bool l1_planar(const int32_t h[3], const int32_t v[3], const int32_t step[3], int32_t planes) {
  if (h[0] != 1 || v[0] != 1) return false;
  for (int32_t i = 1; i < planes; ++i) {
    if ((h[i] != 1 && h[i] != 2) || (v[i] != 1 && v[i] != 2)) return false;
    if (h[i] != h[1] || v[i] != v[1] || std::abs(step[i]) != 1) return false;
  }
  return std::abs(step[0]) == 1;
}

int32_t l1_covers(const BlitBuildRecord* r) {
  const BlitDescription& d = r->d;
  const SubBlitter* sub = r->sub;
  if (r->generator != kBlitGenL1 && r->generator != kBlitGenL2) return 0;
  if (r->interpolate) {
    // Bilinear from planes of bytes or whole-byte RGB channels (narrower
    // ones are masked after weighing in the walk).
    if (d.src.kind == kBlitKindRgb && !l1_palette(r))
      for (int32_t c = 0; c < 3; ++c)
        if (d.srcBits[c] != 8) return 0;
  }
  const int32_t sb = d.srcLayout.bitsPerPixel, db = d.dstLayout.bitsPerPixel;
  if (l1_palette(r)) {
    // Indexes of 1, 2, 4 or 8 bits looked up in the palette after the code.
    if (r->srcPlanes != 1 || !r->needsRepack || (sb != 1 && sb != 2 && sb != 4 && sb != 8))
      return 0;
  } else if (d.src.kind == kBlitKindRgb) {
    if (r->srcPlanes != 1 || (sb != 16 && sb != 24 && sb != 32)) return 0;
    // Channels of up to 8 bits (wider ones keep their top 8 in the walk).
    for (int32_t c = 0; c < 3; ++c)
      if (d.srcBits[c] > 8) return 0;
  } else if (sub->src.packedYuv) {
    // Packed 4:2:2: Y a sample in two bytes, U and V one in four.
    if (r->srcPlanes != 3 || std::abs(sub->src.step[0]) != 2) return 0;
    for (int32_t i = 1; i < 3; ++i)
      if (r->srcSub.horizontal[i] != 2 || r->srcSub.vertical[i] != 1 ||
          std::abs(sub->src.step[i]) != 4)
        return 0;
  } else {
    const int32_t planes = d.src.kind == kBlitKindGrey ? 1 : 3;
    if (r->srcPlanes != planes) return 0;
    if (!l1_planar(r->srcSub.horizontal, r->srcSub.vertical, sub->src.step, planes)) return 0;
  }
  if (d.dst.kind == kBlitKindRgb) {
    if (r->dstPlanes != 1 || (db != 8 && db != 16 && db != 24 && db != 32)) return 0;
    if (!d.dstBits[0] || !d.dstBits[1] || !d.dstBits[2]) return 0;
  } else if (sub->dst.packedYuv) {
    if (r->dstPlanes != 3 || std::abs(sub->dst.step[0]) != 2) return 0;
    for (int32_t i = 1; i < 3; ++i)
      if (sub->dstHFactor[i] != 2 || sub->dstVFactor[i] != 1 || std::abs(sub->dst.step[i]) != 4)
        return 0;
  } else {
    const int32_t planes = d.dst.kind == kBlitKindGrey ? 1 : 3;
    if (r->dstPlanes != planes) return 0;
    if (!l1_planar(sub->dstHFactor, sub->dstVFactor, sub->dst.step, planes)) return 0;
  }
  if (r->direction == kBlitYuvToRgb && !d.yuvToRgb) return 0;
  if (r->direction == kBlitYuvToYuv && r->yuvRemap && !d.rangeTable) return 0;
  return 1;
}

// The positions of the area's columns and rows (in the routine's axes)
// against the source clip.
Plan l1_plan(const BlitBuildRecord* r) {
  const SubBlitter* sub = r->sub;
  Plan plan{};
  plan.bilinear = r->interpolate != 0;
  const int32_t x0 = sub->transpose ? sub->dstY : sub->dstX;
  const int32_t y0 = sub->transpose ? sub->dstX : sub->dstY;
  const int32_t w = sub->transpose ? sub->dstHeight : sub->dstWidth;
  const int32_t h = sub->transpose ? sub->dstWidth : sub->dstHeight;
  auto position = [&](int32_t c, int32_t origin, uint32_t step, int32_t srcOrigin) {
    const int64_t bias = plan.bilinear ? int64_t{step / 2} - 0x8000 : 0;
    return int64_t{c - origin} * step + bias + (int64_t{srcOrigin} << 16);
  };
  plan.unclampedFrom = plan.unclampedTo = x0;
  bool found = false;
  // Bilinear reads the right neighbour too.
  const int32_t reach = plan.bilinear ? 1 : 0;
  for (int32_t c = x0; c < x0 + w; ++c) {
    const int64_t x = position(c, sub->dstOriginX, sub->stepX, sub->srcOriginX) >> 16;
    const bool inside = x >= sub->srcRect[0] && x + reach <= sub->srcRect[2] - 1;
    if (inside && !found) plan.unclampedFrom = c, found = true;
    if (inside) plan.unclampedTo = c + 1;
  }
  plan.clampColumns = plan.bilinear || plan.unclampedFrom != x0 || plan.unclampedTo != x0 + w;
  for (int32_t c = y0; c < y0 + h; ++c) {
    const int64_t p = position(c, sub->dstOriginY, sub->stepY, sub->srcOriginY);
    const int64_t y = p >> 16;
    const bool fraction = plan.bilinear && (p & 0xFFFF) != 0;
    if (y < sub->srcRect[1] || y > sub->srcRect[3] - 1 || (fraction && y + 1 > sub->srcRect[3] - 1))
      plan.clampRows = 1;
  }
  return plan;
}

int32_t l1_emit(BlitBuildRecord* r) {
  SubBlitter* sub = r->sub;
  BlitGenScratch s;
  std::memset(&s, 0, sizeof s);
  s.srcPlanes = r->srcPlanes == 3 ? 3 : 1, s.dstPlanes = r->dstPlanes == 3 ? 3 : 1;
  const bool pair = r->generator == kBlitGenL2;
  s.colsPerStep = s.rowsPerStep = pair ? 2 : 1;
  s.srcFlags = kBlitKeepPlanes | kBlitKeepPitches | kBlitScaledLayout;
  s.dstFlags = kBlitKeepPlanes | kBlitKeepPitches | kBlitSaveRect | (pair ? kBlitRowSkips : 0);
  BlitGenLayoutFrame(r, s.srcFlags, s.dstFlags);
  Job job{r, &s, l1_plan(r)};
  void* entry = nullptr;
  const int32_t status = ArmGenerateShared(l1_generate, &job, &sub->code, &entry);
  return BlitGenKeepRoutine(sub, status, entry);
}

}  // namespace
}  // namespace l1gen

int32_t BlitGenEmitScaled(BlitBuildRecord* r, int32_t rowsPerStep, int32_t colsPerStep) {
  const bool pair = rowsPerStep == 2 && colsPerStep == 2;
  if (!pair && (rowsPerStep != 1 || colsPerStep != 1)) return -1;
  if (r->generator != (pair ? kBlitGenL2 : kBlitGenL1) || !l1gen::l1_covers(r)) return -1;
  return l1gen::l1_emit(r);
}

int32_t BlitGenL1Covers(const BlitBuildRecord* r) { return l1gen::l1_covers(r); }
int32_t BlitGenL2Covers(const BlitBuildRecord* r) { return l1gen::l1_covers(r); }
int32_t BlitGenEmitL2LaidOut(BlitBuildRecord* r) { return l1gen::l1_emit(r); }
int32_t BlitGenEmitL1LaidOut(BlitBuildRecord* r) { return l1gen::l1_emit(r); }
