// The unscaled generator: row steps of 2x2 blocks (or, for planar to
// planar at level 3, one pass per plane moving whole words), loops that end
// on pointer equality with precomputed ends, the colour table appended.
#include <algorithm>
#include <cstdlib>
#include <cstring>

#include "media/blitgen.h"
#include "media/codebuffer.h"

namespace {

constexpr int32_t kLsl = 0;

struct Job {
  BlitBuildRecord* r;
  BlitGenScratch* s;
};

const uint8_t* table_of(const BlitBuildRecord* r, int32_t* bytes) {
  if (r->direction == kBlitYuvToRgb && r->d.yuvToRgb) {
    *bytes = r->d.yuvToRgbBytes;
    return r->d.yuvToRgb;
  }
  if (r->direction == kBlitYuvToYuv && r->yuvRemap && r->d.rangeTable) {
    *bytes = 512;
    return r->d.rangeTable;
  }
  *bytes = 0;
  return nullptr;
}

// Rows of plane p in a 4-row step on each side, and which rows are moved.
struct PlaneRows {
  int32_t src, dst;  // rows of the plane in the step
  int32_t unit;      // bytes per row moved: 1, 2 or 4
};

PlaneRows plane_rows(const BlitBuildRecord* r, int32_t p) {
  PlaneRows pr;
  pr.src = 4 / r->srcSub.vertical[p];
  pr.dst = 4 / r->dstSub.vertical[p];
  pr.unit = 4 / r->srcSub.horizontal[p];
  return pr;
}

int32_t size_flag(int32_t unit) { return unit == 1 ? 0x10 : unit == 2 ? 0x20 : 0; }

int32_t generate(void* context, ArmCodeGen* g) {
  Job& job = *static_cast<Job*>(context);
  BlitBuildRecord* r = job.r;
  BlitGenScratch* s = job.s;
  s->g = g;
  const BlitFrameSlots& f = r->slots;
  BlitGenEmitPrologue(r, s, s->srcFlags, s->dstFlags);
  for (int32_t p = 0; p < s->passCount; ++p) {
    s->passIndex = p;
    if (s->bodyKind == 4) BlitGenEmitPlanePassSetup(r, s);
    if (s->bodyKind == 1 || s->bodyKind == 2) BlitGenEmitPackedSetup(r, s);
    BlitGenEmitRowSetup(r, s);
    s->labels[p] = s->labels[p + 3] = g->count;
    if (s->bodyKind == 4)
      BlitGenEmitPlaneCopy(r, s);
    else if (s->bodyKind == 1)
      BlitGenEmitPackedToRgb(r, s);
    else if (s->bodyKind == 2)
      BlitGenEmitPackedToPlanar(r, s);
    else
      BlitGenEmitUnscaledBlock(r, s);
    ArmEmitLdrStr(kArmLdr, 9, 13, f.rowEnd, g);
    ArmEmitDp(kArmCmp, 0, 3, 9, g);
    ArmEmitBranchTo(1, s->labels[p + 3], g);
    if (s->bodyKind == 4) {
      const PlaneRows pr = plane_rows(r, p);
      ArmEmitLdrStr(kArmLdr, 9, 13, f.srcRowSkip + 4 * p, g);
      ArmEmitLdrStr(kArmLdr, 10, 13, f.dstRowSkip + 4 * p, g);
      ArmEmitDp(kArmAdd, 0, 0, 9, g);
      if (std::min(pr.src, pr.dst) > 2 || pr.src > 2) ArmEmitDp(kArmAdd, 1, 1, 9, g);
      ArmEmitDp(kArmAdd, 3, 3, 10, g);
      if (pr.dst > 2 && !r->sub->transpose) ArmEmitDp(kArmAdd, 4, 4, 10, g);
    } else if (s->bodyKind == 1 || s->bodyKind == 2) {
      ArmEmitLdrStr(kArmLdr, 9, 13, f.srcRowSkip, g);
      ArmEmitDp(kArmAdd, 0, 0, 9, g);
      ArmEmitDp(kArmAdd, 1, 1, 9, g);
      BlitGenEmitAddRowSkips(s, s->dstPlanes, f.dstRowSkip, 3, 4, 5);
      if (s->bodyKind == 1 && !r->sub->transpose) {  // the second destination row pointer
        ArmEmitLdrStr(kArmLdr, 9, 13, f.dstRowSkip, g);
        ArmEmitDp(kArmAdd, 4, 4, 9, g);
      }
    } else {
      BlitGenEmitAddRowSkips(s, s->srcPlanes, f.srcRowSkip, 0, 1, 2);
      BlitGenEmitAddRowSkips(s, s->dstPlanes, f.dstRowSkip, 3, 4, 5);
    }
    ArmEmitLdrStr(kArmLdr, 10, 13, f.imageEnd, g);
    ArmEmitLdrStr(kArmLdr, 9, 13, f.rowBytes, g);
    ArmEmitDp(kArmCmp, 0, 3, 10, g);
    ArmSetCond(1, g);
    ArmEmitDp(kArmAdd, 9, 9, 3, g);
    ArmSetCond(1, g);
    ArmEmitLdrStr(kArmStr, 9, 13, f.rowEnd, g);
    ArmEmitBranchTo(1, s->labels[p], g);
  }
  BlitGenEmitEpilogue(r, s);
  int32_t bytes = 0;
  if (const uint8_t* table = table_of(r, &bytes)) {
    s->labels[6] = g->count;
    ArmEmitBytes(table, static_cast<size_t>(bytes), g);
  }
  return 0;
}

}  // namespace

void BlitGenEmitRowSetup(BlitBuildRecord* r, BlitGenScratch* s) {
  ArmCodeGen* g = s->g;
  const BlitFrameSlots& f = r->slots;
  const int32_t p = s->passIndex;
  const SubBlitter* sub = r->sub;
  ArmEmitLdrStr(kArmLdr, 9, 13, f.rect, g);
  ArmEmitLdrStr(kArmLdr, 10, 13, f.rect + 8, g);
  ArmEmitLdrStr(kArmLdr, 7, 13, f.rect + 4, g);
  ArmEmitLdrStr(kArmLdr, 8, 13, f.rect + 12, g);
  ArmEmitLdrStr(kArmLdr, 6, 13, f.dstPitches + 4 * p, g);
  ArmEmitDp(kArmSub, 9, 10, 9, g);
  ArmEmitDp(kArmSub, 7, 8, 7, g);
  const int32_t step = sub->dst.step[p];
  if (!sub->transpose) {
    ArmEmitMulConst(9, 9, 11, step, g);
    ArmEmitMul(kArmMul, 10, 7, 6, 0, g);
  } else {
    ArmEmitMul(kArmMul, 9, 6, 9, 0, g);
    ArmEmitMulConst(10, 7, 11, step, g);
  }
  ArmEmitDivConst(9, 9, 11, r->dstSub.horizontal[p], 65535, g);
  ArmEmitDivConst(10, 10, 11, r->dstSub.vertical[p], 65535, g);
  ArmEmitLdrStr(kArmStr, 9, 13, f.rowBytes, g);
  ArmEmitDp(kArmAdd, 9, 9, 3, g);
  ArmEmitLdrStr(kArmStr, 9, 13, f.rowEnd, g);
  ArmEmitDp(kArmAdd, 10, 10, 3, g);
  ArmEmitLdrStr(kArmStr, 10, 13, f.imageEnd, g);
}

void BlitGenEmitUnscaledBlock(BlitBuildRecord* r, BlitGenScratch* s) {
  ArmCodeGen* g = s->g;
  const SubBlitter* sub = r->sub;
  const BlitPixelTables& t = r->pixels;
  const int32_t dir = r->direction;
  for (int32_t k = 0; k < 4; ++k) {
    const int32_t fr = t.fetchPos[k] >> 1, fc = t.fetchPos[k] & 1;
    const int32_t sr = t.storePos[k] >> 1, sc = t.storePos[k] & 1;
    if (dir == kBlitRgbToRgb || dir == kBlitRgbToYuv) {
      BlitGenEmitFetchRgb(r, s, fr, fc);
      if (dir == kBlitRgbToYuv) BlitGenEmitRgbToYuv(r, s, t.storeChroma[k]);
    }
    if (dir == kBlitYuvToRgb) ArmEmitLdrStr(kArmLdr, 14, 13, r->slots.dstPitches, g);
    if (dir == kBlitYuvToYuv || dir == kBlitYuvToRgb) {
      BlitGenEmitPlaneAccess(s, kArmLdr, sub->src.step[0], r->srcSub.horizontal[0],
                             r->srcSub.vertical[0], 6, 0, 9, 10, r->slots.srcPitches, 0, r->srcSwap,
                             fr, fc);
      if (t.fetchChroma[k]) {
        if (r->d.src.kind == kBlitKindGrey) {
          ArmEmitDpImm(kArmMov, 7, 0, 128, 0, g);
          ArmEmitDpImm(kArmMov, 8, 0, 128, 0, g);
        } else {
          BlitGenEmitChromaAccess(r, s, kArmLdr, 1, fr, fc);
        }
        if (dir == kBlitYuvToRgb) BlitGenEmitYuvToRgbChroma(r, s, 7, 8, 4, 5, 9);
      }
      BlitGenEmitYuvRemap(r, s, t.fetchChroma[k]);
      if (dir == kBlitYuvToRgb) BlitGenEmitYuvToRgbLuma(r, s, 4, 5);
    }
    BlitGenEmitStorePixel(r, s, sr, sc, t.storeChroma[k], dir == kBlitYuvToRgb ? 14 : -1);
  }
  for (int32_t i = 0; i < s->srcPlanes; ++i)
    ArmEmitAddConst(i, i, 2 / r->srcSub.horizontal[i] * sub->src.step[i], g);
  BlitGenEmitDstAdvance(r, s, dir == kBlitYuvToRgb ? 14 : -1);
}

void BlitGenEmitPlanePassSetup(BlitBuildRecord* r, BlitGenScratch* s) {
  ArmCodeGen* g = s->g;
  const BlitFrameSlots& f = r->slots;
  const int32_t p = s->passIndex;
  const PlaneRows pr = plane_rows(r, p);
  ArmEmitLdrStr(kArmLdr, 0, 13, f.srcBases + 4 * p, g);
  if (pr.src > 1) {
    ArmEmitLdrStr(kArmLdr, 2, 13, f.srcPitches + 4 * p, g);
    if (pr.src == 4) ArmEmitDpShift(kArmAdd, 1, 0, 2, kLsl, 1, g);
  }
  // The destination pointer of the plane as the prologue positioned it,
  // moved to the left end of its block when columns are mirrored.
  const SubBlitter* sub = r->sub;
  ArmEmitLdrStr(kArmLdr, 3, 13, f.dstPlanes + 4 * p, g);
  if (sub->mirrorColumns) {
    const int32_t factor = sub->transpose ? r->dstSub.vertical[p] : r->dstSub.horizontal[p];
    ArmEmitSubConst(3, 3, (4 / factor - 1) * std::abs(sub->dst.step[p]), g);
  }
  if (sub->transpose) {
    ArmEmitLdrStr(kArmLdr, 5, 13, f.dstPitches + 4 * p, g);
  } else if (pr.dst > 1) {
    ArmEmitLdrStr(kArmLdr, 5, 13, f.dstPitches + 4 * p, g);
    if (pr.dst == 4) ArmEmitDpShift(kArmAdd, 4, 3, 5, kLsl, 1, g);
  }
}

namespace {

// Reverses the lanes of a unit of 2 or 4 bytes (scratch t).
void reverse_lanes(int32_t v, int32_t unit, int32_t t, ArmCodeGen* g) {
  if (unit == 2) {
    ArmEmitDpShift(kArmMov, t, 0, v, 1, 8, g);  // LSR
    ArmEmitDpImm(kArmAnd, v, v, 0xFF, 0, g);
    ArmEmitDpShift(kArmOrr, v, t, v, kLsl, 8, g);
  } else if (unit == 4) {
    ArmEmitDpShift(kArmEor, t, v, v, 3, 16, g);  // ROR
    ArmEmitDpImm(kArmBic, t, t, 0xFF, 8, g);     // 0xFF0000
    ArmEmitDpShift(kArmMov, v, 0, v, 3, 8, g);
    ArmEmitDpShift(kArmEor, v, v, t, 1, 8, g);
  }
}

}  // namespace

void BlitGenEmitPlaneCopy(BlitBuildRecord* r, BlitGenScratch* s) {
  ArmCodeGen* g = s->g;
  const PlaneRows pr = plane_rows(r, s->passIndex);
  const int32_t size = size_flag(pr.unit);
  // Source rows loaded: all when the destination keeps as many or more,
  // else every (src / dst)-th.
  const int32_t loaded = std::min(pr.src, pr.dst);
  const int32_t stride = pr.src / loaded;
  int32_t regOf[4] = {};
  // Row q of the step: q 0 [r0], 1 [r0, r2], 2 [r1], 3 [r1, r2]; the
  // pointer's last access post-increments by the unit.
  auto access = [&](int32_t op, int32_t value, int32_t q, bool last, int32_t base2, int32_t pitch,
                    int32_t base0) {
    const int32_t base = q >= 2 ? base2 : base0;
    ArmSetModifier(size | (last ? 2 : 0), g);
    if (q & 1)
      ArmEmitLdrStrReg(op, value, base, pitch, kLsl, 0, g);
    else
      ArmEmitLdrStr(op, value, base, last ? pr.unit : 0, g);
  };
  for (int32_t j = 0; j < loaded; ++j) regOf[j] = 6 + j;
  // Odd rows first so that the even row's access moves its pointer last.
  for (int32_t pass = 1; pass >= 0; --pass)
    for (int32_t j = 0; j < loaded; ++j) {
      const int32_t q = j * stride;
      if ((q & 1) != pass) continue;
      access(kArmLdr, regOf[j], q, (q & 1) == 0, 1, 2, 0);
    }
  const SubBlitter* sub = r->sub;
  if (sub->transpose) {
    // Sample k of every row, row j in lane j, is the next destination
    // row's unit (a byte transpose); mirrored columns reverse the lanes.
    for (int32_t k = 0; k < pr.unit; ++k) {
      for (int32_t j = 0; j < loaded; ++j) {
        const int32_t lane = sub->mirrorColumns ? loaded - 1 - j : j;
        const int32_t t = j == 0 ? 10 : 11;
        if (k == 0) {
          ArmEmitDpImm(kArmAnd, t, regOf[j], 0xFF, 0, g);
        } else {
          ArmEmitDpShift(kArmMov, t, 0, regOf[j], 1, 8 * k, g);  // LSR
          if (k < 3) ArmEmitDpImm(kArmAnd, t, t, 0xFF, 0, g);
        }
        if (j > 0)
          ArmEmitDpShift(kArmOrr, 10, 10, 11, kLsl, 8 * lane, g);
        else if (lane)
          ArmEmitDpShift(kArmMov, 10, 0, 10, kLsl, 8 * lane, g);
      }
      ArmSetModifier(size | 2, g);
      ArmEmitLdrStrReg(kArmStr, 10, 3, 5, kLsl, 0, g);
    }
    return;
  }
  if (sub->mirrorColumns)
    for (int32_t j = 0; j < loaded; ++j) reverse_lanes(regOf[j], pr.unit, 12, g);
  const int32_t step = sub->mirrorColumns ? -pr.unit : pr.unit;
  auto store = [&](int32_t value, int32_t q, bool last) {
    const int32_t base = q >= 2 ? 4 : 3;
    ArmSetModifier(size | (last ? 2 : 0), g);
    if (q & 1)
      ArmEmitLdrStrReg(kArmStr, value, base, 5, kLsl, 0, g);
    else
      ArmEmitLdrStr(kArmStr, value, base, last ? step : 0, g);
  };
  const int32_t repeat = pr.dst / loaded;
  for (int32_t pass = 1; pass >= 0; --pass)
    for (int32_t t = 0; t < pr.dst; ++t) {
      if ((t & 1) != pass) continue;
      store(regOf[t / repeat], t, (t & 1) == 0);
    }
}

int32_t BlitGenEmitUnscaled(BlitBuildRecord* r) {
  SubBlitter* sub = r->sub;
  BlitGenScratch s;
  std::memset(&s, 0, sizeof s);
  s.srcPlanes = r->srcPlanes;
  s.dstPlanes = r->dstPlanes;
  s.colsPerStep = 2, s.rowsPerStep = 2, s.passCount = 1, s.bodyKind = 0;
  s.srcFlags = kBlitKeepPitches | kBlitRowSkips | kBlitTranslate;
  s.dstFlags = kBlitKeepPitches | kBlitRowSkips | kBlitSaveRect;
  BlitGenPackedLayout(&s.packedSource, r->d.src.kind, s.yPos, &s.uPos, &s.vPos);
  const BlitDescription& d = r->d;
  if (r->level == 3 && s.packedSource && d.dst.kind == kBlitKindRgb &&
      d.dstLayout.bitsPerPixel == 16) {
    s.bodyKind = 1;
  } else if (r->level == 3 && s.packedSource && sub->dst.planeCount == 3 && !sub->dst.packedYuv &&
             r->dstSub.horizontal[1] == 2 && r->dstSub.horizontal[2] == 2 &&
             r->dstSub.vertical[1] <= 2 && (!sub->transpose || r->dstSub.vertical[1] == 2) &&
             !r->yuvRemap) {
    s.bodyKind = 2, s.colsPerStep = 4, s.rowsPerStep = 4;
  } else if (r->level == 3 && !s.packedSource && sub->src.planeCount == 3 &&
             sub->dst.planeCount == 3 && !sub->src.packedYuv && !sub->dst.packedYuv &&
             !r->yuvRemap) {
    // Word moves need the same samples per row on both sides; a turned
    // copy transposes square blocks of samples.
    bool same = true;
    for (int32_t i = 0; i < 3; ++i) {
      const int32_t sh = r->srcSub.horizontal[i], sv = r->srcSub.vertical[i];
      same = same && sh == r->dstSub.horizontal[i] && sv <= 4 && r->dstSub.vertical[i] <= 4;
      if (sub->transpose) same = same && sh == sv && r->dstSub.vertical[i] == sv;
    }
    if (same) {
      s.passCount = 3, s.colsPerStep = 4, s.rowsPerStep = 4, s.bodyKind = 4;
      s.srcFlags |= kBlitKeepPlanes;
      s.dstFlags |= kBlitKeepPlanes;
    }
  }
  BlitGenLayoutFrame(r, s.srcFlags, s.dstFlags);
  Job job{r, &s};
  void* entry = nullptr;
  const int32_t status = ArmGenerateShared(generate, &job, &sub->code, &entry);
  if (BlitGenKeepRoutine(sub, status, entry)) return status;
  if (s.bodyKind == 4 || s.bodyKind == 2) sub->blockSize = 4;
  sub->body = s.bodyKind;
  return 0;
}
