// The scaled loop at level 1 for one-plane RGB on both sides with nearest
// sampling: the 16.16 walk of source rows and columns, one pixel a step.
#include <cstring>

#include "media/blitgen.h"
#include "media/codebuffer.h"

namespace {

constexpr int32_t kSp = 13;

void SpLdr(int32_t rd, int32_t offset, ArmCodeGen* g) {
  ArmEmitLdrStr(kArmLdr, rd, kSp, offset, g);
}
void SpStr(int32_t rd, int32_t offset, ArmCodeGen* g) {
  ArmEmitLdrStr(kArmStr, rd, kSp, offset, g);
}
void BranchTo(int32_t cond, int32_t label, ArmCodeGen* g) {
  ArmSetCond(cond, g);
  ArmEmitBranch(kArmB, (label - g->count - 2) * 4, g);
}

constexpr int32_t kLt = 11, kGe = 10;

struct Job {
  BlitBuildRecord* r;
  BlitGenScratch* s;
};

int32_t Generate(void* context, ArmCodeGen* g) {
  auto* job = static_cast<Job*>(context);
  BlitBuildRecord* r = job->r;
  BlitGenScratch* s = job->s;
  s->g = g;
  const BlitFrameSlots& f = r->slots;
  const SubBlitter* sub = r->sub;
  const BlitDescription& d = r->d;
  BlitGenEmitPrologue(r, s, s->srcFlags, s->dstFlags);
  const int32_t rect = f.rect;

  s->labels[0] = g->count;  // row loop
  const bool yuvSource = r->direction == kBlitYuvToRgb || r->direction == kBlitYuvToYuv;
  SpLdr(9, f.posY, g);
  ArmEmitAddConst(9, 9, static_cast<int32_t>(sub->stepY), g);
  SpStr(9, f.posY, g);
  ArmEmitDpShift(kArmMov, 6, 0, 9, 2, 16, g);
  if (s->srcPlanes == 3) {
    ArmEmitAddConst(9, 13, f.srcBases, g);
    ArmSetModifier(1, g);
    ArmEmitLdmStm(kArmLdm, 9, 0x7, g);
    ArmEmitAddConst(9, 13, f.srcPitches, g);
    ArmSetModifier(1, g);
    ArmEmitLdmStm(kArmLdm, 9, 0x1C00, g);
    for (int32_t i = 0; i < 3; ++i) {
      const int32_t v = r->srcSub.vertical[i];
      int32_t row = 6;
      if (v != 1) {
        ArmEmitDivConst(9, 6, 7, v, 65535, g);
        row = 9;
      }
      ArmEmitMul(kArmMla, i, row, 10 + i, i, g);
    }
    ArmEmitAddConst(9, 13, f.rowPtrs0, g);
    ArmSetModifier(1, g);
    ArmEmitLdmStm(kArmStm, 9, 0x7, g);
  } else {
    SpLdr(0, f.srcBases, g);
    SpLdr(10, f.srcPitches, g);
    ArmEmitMul(kArmMla, 0, 6, 10, 0, g);
    SpStr(0, f.rowPtrs0, g);
  }
  SpLdr(9, rect, g);
  SpLdr(14, f.startX, g);
  SpStr(9, f.curCol, g);

  s->labels[3] = g->count;  // pixel loop
  ArmEmitAddConst(14, 14, static_cast<int32_t>(sub->stepX), g);
  ArmEmitDpShift(kArmMov, 12, 0, 14, 2, 16, g);
  SpLdr(0, f.rowPtrs0, g);
  if (yuvSource) {
    BlitGenEmitNearestPlane(s, sub->src.step[0], 6, 0, 12, 0);
    if (s->srcPlanes == 1) {
      ArmEmitDpImm(kArmMov, 7, 0, 128, 0, g);
      ArmEmitDpImm(kArmMov, 8, 0, 128, 0, g);
    } else {
      ArmEmitDivConst(12, 12, 9, r->srcSub.horizontal[1], 65535, g);
      SpLdr(0, f.rowPtrs0 + 4, g);
      BlitGenEmitNearestPlane(s, sub->src.step[1], 7, 0, 12, 0);
      SpLdr(0, f.rowPtrs0 + 8, g);
      BlitGenEmitNearestPlane(s, sub->src.step[2], 8, 0, 12, 0);
    }
  } else {
    BlitGenEmitFetchRgbScaled(s, f.nextRow1, f.fracY0, sub->src.step[0], 0,
                              d.srcLayout.bitsPerPixel, d.srcShift, d.srcBits, 0,
                              BlitGenLerpVariant(sub->tuning), r->needsRepack);
  }
  if (r->direction == kBlitYuvToRgb) {
    BlitGenEmitYuvToRgbChroma(r, s, 7, 8, 4, 5, 9);
    BlitGenEmitYuvRemap(r, s, 1);
    BlitGenEmitYuvToRgbLuma(r, s, 4, 5);
  } else if (r->direction == kBlitYuvToYuv) {
    BlitGenEmitYuvRemap(r, s, 1);
  } else if (r->direction == kBlitRgbToYuv) {
    BlitGenEmitRgbToYuv(r, s, 1);
  }
  // store at the column within the band
  SpLdr(11, f.curCol, g);
  SpLdr(10, rect, g);
  ArmEmitDp(kArmSub, 11, 11, 10, g);
  if (s->dstPlanes == 3) {
    ArmEmitMulConst(9, 11, 10, sub->dst.step[0], g);
    // the chroma column from the absolute one: a band may start on an odd
    // column
    const int32_t h = r->dstSub.horizontal[1];
    SpLdr(12, f.curCol, g);
    ArmEmitDivConst(12, 12, 10, h, 65535, g);
    SpLdr(10, rect, g);
    ArmEmitDivConst(10, 10, 11, h, 65535, g);
    ArmEmitDp(kArmSub, 12, 12, 10, g);
    ArmEmitMulConst(10, 12, 11, sub->dst.step[1], g);
    ArmSetModifier(0x10, g);
    ArmEmitLdrStrReg(kArmStr, 6, 3, 9, 0, 0, g);
    ArmSetModifier(0x10, g);
    ArmEmitLdrStrReg(kArmStr, 7, 4, 10, 0, 0, g);
    ArmSetModifier(0x10, g);
    ArmEmitLdrStrReg(kArmStr, 8, 5, 10, 0, 0, g);
  } else {
    if (sub->transpose) {  // columns of the band run down the destination
      SpLdr(10, f.dstPitches, g);
      ArmEmitMul(kArmMul, 9, 10, 11, 0, g);
    } else {
      ArmEmitMulConst(9, 11, 10, sub->dst.step[0], g);
    }
    BlitGenEmitPackRgb(r, s, 12);
    const int32_t bits = d.dstLayout.bitsPerPixel;
    if (bits == 24) {
      ArmEmitDpShift(kArmMov, 10, 0, 12, 1, 16, g);
      ArmEmitDpShift(kArmMov, 11, 0, 12, 1, 8, g);
      ArmEmitDp(kArmAdd, 9, 9, 3, g);
      ArmSetModifier(0x10, g);
      ArmEmitLdrStr(kArmStr, 12, 9, 0, g);
      ArmSetModifier(0x10, g);
      ArmEmitLdrStr(kArmStr, 11, 9, 1, g);
      ArmSetModifier(0x10, g);
      ArmEmitLdrStr(kArmStr, 10, 9, 2, g);
    } else {
      ArmSetModifier(bits == 8 ? 0x10 : bits == 16 ? 0x20 : 0, g);
      ArmEmitLdrStrReg(kArmStr, 12, 3, 9, 0, 0, g);
    }
  }
  SpLdr(9, f.curCol, g);
  SpLdr(10, rect + 8, g);
  ArmEmitDpImm(kArmAdd, 9, 9, 1, 0, g);
  ArmEmitDp(kArmCmp, 0, 9, 10, g);
  SpStr(9, f.curCol, g);
  BranchTo(kLt, s->labels[3], g);

  s->labels[5] = g->count;  // row end: the destination's next row
  if (s->dstPlanes == 3) {
    ArmEmitAddConst(9, 13, f.dstPlanes, g);
    ArmSetModifier(1, g);
    ArmEmitLdmStm(kArmLdm, 9, 0x38, g);
    for (int32_t i = 0; i < 3; ++i) {
      SpLdr(10, f.dstPitches + 4 * i, g);
      if (r->dstSub.vertical[i] == 2) {  // chroma rows move on when the next row is even
        SpLdr(9, f.curRow, g);
        ArmEmitDpImm(kArmAdd, 9, 9, 1, 0, g);
        ArmEmitDpImm(kArmTst, 0, 9, 1, 0, g);
        ArmSetCond(0, g);
      }
      ArmEmitDp(kArmAdd, 3 + i, 3 + i, 10, g);
    }
    ArmEmitAddConst(9, 13, f.dstPlanes, g);
    ArmSetModifier(1, g);
    ArmEmitLdmStm(kArmStm, 9, 0x38, g);
  } else {
    SpLdr(3, f.dstPlanes, g);
    if (sub->transpose) {
      ArmEmitAddConst(3, 3, sub->dst.step[0], g);
    } else {
      SpLdr(10, f.dstPitches, g);
      ArmEmitDp(kArmAdd, 3, 3, 10, g);
    }
    SpStr(3, f.dstPlanes, g);
  }
  SpLdr(9, f.curRow, g);
  SpLdr(10, rect + 12, g);
  ArmEmitDpImm(kArmAdd, 9, 9, 1, 0, g);
  ArmEmitDp(kArmCmp, 0, 9, 10, g);
  ArmSetCond(kLt, g);
  SpStr(9, f.curRow, g);
  BranchTo(kLt, s->labels[0], g);
  (void)kGe;
  BlitGenEmitEpilogue(r, s);
  if (r->direction == kBlitYuvToRgb && d.yuvToRgb) {
    s->labels[6] = g->count;
    ArmEmitBytes(d.yuvToRgb, static_cast<size_t>(d.yuvToRgbBytes), g);
  } else if (r->direction == kBlitYuvToYuv && r->yuvRemap && d.rangeTable) {
    s->labels[6] = g->count;
    ArmEmitBytes(d.rangeTable, 512, g);
  }
  return 0;
}

}  // namespace

int32_t BlitGenScaledHasWords(const BlitBuildRecord* r) {
  const SubBlitter* sub = r->sub;
  const BlitDescription& d = r->d;
  const int32_t sb = d.srcLayout.bitsPerPixel, db = d.dstLayout.bitsPerPixel;
  const int32_t dir = r->direction;
  const bool yuvSource = dir == kBlitYuvToRgb || dir == kBlitYuvToYuv;
  const bool planarYuv =
      !sub->src.packedYuv && r->srcSwap == 0 &&
      ((d.src.kind == kBlitKindGrey && sub->src.planeCount == 1) ||
       (sub->src.planeCount == 3 && r->srcSub.horizontal[1] == r->srcSub.horizontal[2] &&
        r->srcSub.vertical[0] == 1 && r->srcSub.horizontal[0] == 1));
  const bool rgbSource = d.src.kind == kBlitKindRgb && !d.src.palette && sub->src.planeCount == 1 &&
                         (sb == 16 || sb == 24);
  const bool rgbDst =
      d.dst.kind == kBlitKindRgb && sub->dst.planeCount == 1 && (db == 16 || db == 24 || db == 32);
  const bool planarDst = sub->dst.planeCount == 3 && !sub->dst.packedYuv && !sub->transpose &&
                         r->dstSwap == 0 && r->dstSub.horizontal[0] == 1 &&
                         r->dstSub.vertical[0] == 1 &&
                         r->dstSub.horizontal[1] == r->dstSub.horizontal[2] &&
                         r->dstSub.vertical[1] == r->dstSub.vertical[2] &&
                         r->dstSub.vertical[1] <= 2 && sub->dst.step[1] == sub->dst.step[2];
  const bool source = yuvSource ? planarYuv : rgbSource;
  const bool dest = (dir == kBlitYuvToRgb || dir == kBlitRgbToRgb) ? rgbDst : planarDst;
  return r->level == 1 && source && dest && !r->interpolate && !r->interpolateX && !r->interpolateY;
}

int32_t BlitGenEmitL1(BlitBuildRecord* r) {
  if (!BlitGenScaledHasWords(r)) return -1;
  SubBlitter* sub = r->sub;
  BlitGenScratch s;
  std::memset(&s, 0, sizeof s);
  s.srcPlanes = r->sub->src.planeCount, s.dstPlanes = r->sub->dst.planeCount;
  s.colsPerStep = 1, s.rowsPerStep = 1, s.passCount = 1;
  s.srcFlags = kBlitScaledLayout | kBlitKeepPlanes | kBlitKeepPitches;
  s.dstFlags = kBlitSaveRect | kBlitKeepPlanes | kBlitKeepPitches;
  BlitGenLayoutFrame(r, s.srcFlags, s.dstFlags);
  Job job{r, &s};
  void* entry = nullptr;
  const int32_t status = ArmGenerate(Generate, &job, &sub->code, &entry);
  if (status) {
    sub->code = nullptr;
    sub->entry = nullptr;
    return status;
  }
  sub->entry = entry;
  sub->codeWords = static_cast<int32_t>(sub->code->size / 4);
  return 0;
}
