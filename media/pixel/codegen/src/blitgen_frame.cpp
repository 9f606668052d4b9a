// The routine frame, prologue and epilogue, and the per-pixel tables.
#include <algorithm>
#include <cstdlib>

#include "media/blitgen.h"
#include "media/codebuffer.h"

namespace {

// Lays out the stack frame of a generated blit routine, emits the code that opens and closes it,
// and decides which pixels of a four-pixel block read or write chroma. The frame slots must be
// filled before the prologue is emitted, because their offsets and the frame size are built into
// the instructions. The prologue loads the rectangle, then sets up the destination planes before
// the source planes, since the source setup reuses registers the destination setup has filled. The
// epilogue releases the same frame size and returns. Two smaller helpers give the byte positions
// of packed YUV and record a finished routine.
constexpr int32_t kLsl = 0;

void sp_ldr(int32_t rd, int32_t offset, ArmCodeGen* g) {
  ArmEmitLdrStr(kArmLdr, rd, 13, offset, g);
}
void sp_str(int32_t rd, int32_t offset, ArmCodeGen* g) {
  ArmEmitLdrStr(kArmStr, rd, 13, offset, g);
}

}  // namespace

// Entries are indexed by visiting step, not by position: fetchPos and storePos turn a step into a
// position, while the chroma flags say whether that step touches chroma. Grey sides and
// subsampling then clear flags that start at 1.
void BlitGenPixelTables(BlitBuildRecord* r) {
  BlitPixelTables& t = r->pixels;
  for (int32_t k = 0; k < 4; ++k) {
    t.fetchPos[k] = t.storePos[k] = k;
    t.fetchChroma[k] = t.storeChroma[k] = 1;
  }
  const BlitSubsampling& s = r->srcSub;
  const BlitSubsampling& d = r->dstSub;
  const bool transpose = r->d.exchange != 0;
  const bool columnFirst = s.horizontal[1] == 1 && s.vertical[1] == 2;
  // After the swap the steps visit positions 0, 2, 1, 3, so pixels that share a vertically halved
  // chroma sample come one after the other.
  if (columnFirst || (transpose && !(s.horizontal[2] == 1 && s.vertical[1] == 2))) {
    std::swap(t.fetchPos[1], t.fetchPos[2]);
    std::swap(t.storePos[1], t.storePos[2]);
  }
  if (r->d.src.kind == kBlitKindGrey) t.fetchChroma[1] = t.fetchChroma[2] = t.fetchChroma[3] = 0;
  if (r->d.dst.kind == kBlitKindGrey)
    t.storeChroma[0] = t.storeChroma[1] = t.storeChroma[2] = t.storeChroma[3] = 0;
  const int32_t dir = r->direction;
  // Without noReduction these fetch flags stay set, even for a subsampled source. With it, a
  // source halved both ways loses steps 1 and 3, then 2 and 3, and only step 0 fetches.
  if ((dir == kBlitYuvToYuv || dir == kBlitYuvToRgb) && r->d.noReduction) {
    int32_t first = s.horizontal[1], second = s.vertical[1];
    if (columnFirst) std::swap(first, second);
    if (first == 2) t.fetchChroma[1] = t.fetchChroma[3] = 0;
    if (second == 2) t.fetchChroma[2] = t.fetchChroma[3] = 0;
  }
  if (dir == kBlitYuvToYuv || dir == kBlitRgbToYuv) {
    int32_t first = d.horizontal[1], second = d.vertical[1];
    // The factors must be swapped to match the visiting order, or the wrong steps would lose their
    // store.
    if (transpose || columnFirst) std::swap(first, second);
    if (first == 2) t.storeChroma[1] = t.storeChroma[3] = 0;
    if (second == 2) t.storeChroma[2] = t.storeChroma[3] = 0;
  }
  // A chroma fetch is useless where nothing is stored. Step 0 is left out of the loop, so it keeps
  // its fetch flag even for a grey destination.
  if (dir == kBlitYuvToYuv)
    for (int32_t k = 1; k < 4; ++k)
      if (!t.storeChroma[k]) t.fetchChroma[k] = 0;
}

// Returns 0 for a kind outside both ranges and leaves the position outputs unwritten, so callers
// must test the result first.
int32_t BlitGenPackedLayout(int32_t* packed, uint32_t kind, int32_t yPos[2], int32_t* uPos,
                            int32_t* vPos) {
  static const int32_t kPos[4][4] = {{0, 2, 3, 1}, {0, 2, 1, 3}, {1, 3, 0, 2}, {1, 3, 2, 0}};
  const bool first = kind >= 512 && kind <= 515, second = kind >= 528 && kind <= 531;
  *packed = first || second;
  if (!*packed) return 0;
  // Each table row holds the two Y positions, then U, then V. Kind 530 picks row 2, {1, 3, 0, 2},
  // and the second range swaps the Y pair: Y at 3 and 1, U at 0, V at 2.
  const int32_t* p = kPos[kind & 3];
  yPos[0] = second ? p[1] : p[0];
  yPos[1] = second ? p[0] : p[1];
  *uPos = p[2];
  *vPos = p[3];
  return 1;
}

// A nonzero status clears the code and entry pointers and is passed on; codeWords is then left as
// it was.
int32_t BlitGenKeepRoutine(SubBlitter* sub, int32_t status, void* entry) {
  if (status) {
    sub->code = nullptr;
    sub->entry = nullptr;
    return status;
  }
  sub->entry = entry;
  sub->codeWords = static_cast<int32_t>(sub->code->size / 4);
  return 0;
}

// Offsets count from sp after the prologue has lowered it. Plane and pitch areas take three words
// even for one plane. For example, the scaled layout with source planes and destination pitches
// puts srcBases at 28, dstPitches at 64 and dstRowSkip at 76, for a frame of 88 bytes.
void BlitGenLayoutFrame(BlitBuildRecord* r, int32_t srcFlags, int32_t dstFlags) {
  BlitFrameSlots& f = r->slots;
  f = BlitFrameSlots{};
  int32_t next = 0;
  if (srcFlags & kBlitScaledLayout) {
    f.curRow = 0, f.curCol = 4, f.startX = 8, f.spare = 12, f.posY = 16, f.fracY0 = 20,
    f.fracY1 = 24;
    next = 28;
  } else {
    f.rowBytes = 0, f.rowEnd = 4, f.imageEnd = 8;
    next = 12;
  }
  if (srcFlags & kBlitKeepPlanes) {
    f.srcBases = next, f.rowPtrs0 = next + 12, f.rowPtrs1 = next + 24;
    next += 36;
  }
  // The row-skip slots exist only together with the pitches, so in this layout kBlitRowSkips needs
  // kBlitKeepPitches as well.
  if (srcFlags & kBlitKeepPitches) {
    f.srcPitches = next, f.srcRowSkip = next + 12, f.nextRow1 = next + 24;
    next += 36;
  }
  if (dstFlags & kBlitKeepPlanes) {
    f.dstPlanes = next;
    next += 12;
  }
  if (dstFlags & kBlitKeepPitches) {
    f.dstPitches = next, f.dstRowSkip = next + 12;
    next += 24;
  }
  if (dstFlags & kBlitSaveRect) {
    f.rect = next;
    next += 20;
  }
  f.frameSize = next;
}

void BlitGenEmitPrologue(BlitBuildRecord* r, BlitGenScratch* s, int32_t srcFlags,
                         int32_t dstFlags) {
  ArmCodeGen* g = s->g;
  const BlitFrameSlots& f = r->slots;
  ArmSetModifier(0x14, g);
  // The mask pushes r3-r11 and lr, ten registers or 40 bytes; the stack argument offset below
  // depends on that count.
  ArmEmitLdmStm(kArmStm, 13, 0x4FF8, g);
  ArmEmitSubConst(13, 13, f.frameSize, g);
  ArmSetModifier(1, g);
  ArmEmitLdmStm(kArmLdm, 0, 0x03C0, g);  // r6-r9 = left, top, right, bottom
  const SubBlitter* sub = r->sub;
  if (srcFlags & kBlitScaledLayout) {
    BlitGenEmitStartPos(r, s, sub->stepX, f.startX, sub->dstOriginX, sub->srcOriginX, 6);
    BlitGenEmitStartPos(r, s, sub->stepY, f.posY, sub->dstOriginY, sub->srcOriginY, 7);
  }
  sp_str(7, f.curRow, g);
  // The rectangle has to be saved before the plane setup, whose pitch loads overwrite r6-r9.
  if (dstFlags & kBlitSaveRect) {
    ArmEmitAddConst(12, 13, f.rect, g);
    ArmSetModifier(1, g);
    ArmEmitLdmStm(kArmStm, 12, 0x03C0, g);
  }
  // r14 keeps the width for the row skips of both sides, after r6 and r8 have been reused for
  // source pitches.
  ArmEmitDp(kArmSub, 14, 8, 6, g);
  BlitGenEmitPlaneSetup(r, s, dstFlags, 0);
  // The first stack argument, the source plane array, lies above the frame and the 40 pushed
  // bytes. It replaces the rectangle pointer in r0, which is no longer needed.
  sp_ldr(0, f.frameSize + 40, g);
  BlitGenEmitPlaneSetup(r, s, srcFlags, 1);
}

void BlitGenEmitEpilogue(BlitBuildRecord* r, BlitGenScratch* s) {
  ArmEmitAddConst(13, 13, r->slots.frameSize, s->g);
  ArmSetModifier(0x14, s->g);
  // The mask matches the prologue's push with pc in place of lr, so this load also returns.
  ArmEmitLdmStm(kArmLdm, 13, 0x8FF8, s->g);
}

void BlitGenEmitPlaneSetup(BlitBuildRecord* r, BlitGenScratch* s, int32_t flags, int32_t side) {
  ArmCodeGen* g = s->g;
  const BlitFrameSlots& f = r->slots;
  const SubBlitter* sub = r->sub;
  const bool source = side == 1;
  const int32_t array = source ? 0 : 3, pitchArray = source ? 2 : 1;
  const int32_t plane0 = source ? 0 : 3, pitch0 = source ? 6 : 9;
  const int32_t count = source ? s->srcPlanes : s->dstPlanes;
  const BlitSubsampling& sample = source ? r->srcSub : r->dstSub;
  const BlitPlaneSet& set = source ? sub->src : sub->dst;
  // Left and top are copied out before the source pitches overwrite r6 and r7. This destroys
  // destination pitches held in r9 and r10, so whatever needs them must already have been stored.
  if (source && (flags & kBlitTranslate)) {
    ArmEmitDp(kArmMov, 9, 0, 6, g);
    ArmEmitDp(kArmMov, 10, 0, 7, g);
    ArmEmitSubConst(9, 9, sub->dstOriginX - sub->srcOriginX, g);
    ArmEmitSubConst(10, 10, sub->dstOriginY - sub->srcOriginY, g);
  }
  // Pitches are loaded before planes because the source planes go to r0-r2, and r2 is the pitch
  // array pointer.
  if (count == 3) {
    ArmSetModifier(1, g);
    ArmEmitLdmStm(kArmLdm, pitchArray, 7u << pitch0, g);
    ArmSetModifier(1, g);
    ArmEmitLdmStm(kArmLdm, array, 7u << plane0, g);
  } else {
    ArmEmitLdrStr(kArmLdr, pitch0, pitchArray, 0, g);
    ArmEmitLdrStr(kArmLdr, plane0, array, 0, g);
  }
  const int32_t pitchSlot = source ? f.srcPitches : f.dstPitches;
  if (flags & kBlitKeepPitches) {
    if (count == 3) {
      ArmEmitAddConst(12, 13, pitchSlot, g);
      ArmSetModifier(1, g);
      ArmEmitLdmStm(kArmStm, 12, 7u << pitch0, g);
    } else {
      sp_str(pitch0, pitchSlot, g);
    }
  }
  if (source && (flags & kBlitTranslate)) {
    for (int32_t i = 0; i < count; ++i) {
      ArmEmitDivConst(11, 10, 12, sample.vertical[i], 65535, g);
      ArmEmitDivConst(12, 9, 11, sample.horizontal[i], 65535, g);
      ArmEmitMulConst(12, 12, 11, std::abs(set.step[i]), g);
      ArmEmitMul(kArmMla, 12, pitch0 + i, 11, 12, g);
      ArmEmitDp(kArmAdd, plane0 + i, plane0 + i, 12, g);
    }
  }
  if (flags & kBlitKeepPlanes) {
    const int32_t slot = source ? f.srcBases : f.dstPlanes;
    if (count == 3) {
      ArmEmitAddConst(12, 13, slot, g);
      ArmSetModifier(1, g);
      ArmEmitLdmStm(kArmStm, 12, 7u << plane0, g);
    } else {
      sp_str(plane0, slot, g);
    }
  }
  if (flags & kBlitRowSkips) {
    const int32_t skip = source ? f.srcRowSkip : f.dstRowSkip;
    for (int32_t i = 0; i < count; ++i)
      BlitGenEmitRowSkip(r, s, !source && sub->transpose, skip + 4 * i, sample.horizontal[i],
                         sample.vertical[i], set.step[i], 14, pitch0 + i, 12);
  }
}

// Leaves a 16.16 position one step before the first sample. Only r10 and r11 are named as work
// registers, so the rectangle in r6-r9 survives for the second call and the save.
void BlitGenEmitStartPos(BlitBuildRecord* r, BlitGenScratch* s, uint32_t step, int32_t slot,
                         int32_t dstOrigin, int32_t srcOrigin, int32_t coordReg) {
  ArmCodeGen* g = s->g;
  ArmEmitLoadConst(11, static_cast<int32_t>(step), g);
  ArmEmitSubConst(10, coordReg, dstOrigin, g);
  ArmEmitMul(kArmMul, 10, 11, 10, 0, g);
  // Interpolation aligns pixel centres: (c + 1/2) * step - 1/2, less one step, is c * step - step
  // / 2 - 1/2. With step 0x8000 and c = 0 that gives -0xC000, and the next step lands on -0x4000,
  // or -0.25.
  if (r->interpolate || r->interpolateX || r->interpolateY) {
    ArmEmitDpShift(kArmSub, 10, 10, 11, 1, 1, g);
    ArmEmitSubConst(10, 10, 0x8000, g);
  } else {
    ArmEmitDp(kArmSub, 10, 10, 11, g);
  }
  ArmEmitAddConst(10, 10, srcOrigin * 65536, g);
  sp_str(10, slot, g);
}

// Stores what must be added to a pointer at the end of a row to reach the next row group, given
// that the pointer has already moved across the width.
void BlitGenEmitRowSkip(BlitBuildRecord* /*r*/, BlitGenScratch* s, int32_t transposed, int32_t slot,
                        int32_t a, int32_t b, int32_t n, int32_t width, int32_t pitch,
                        int32_t result) {
  ArmCodeGen* g = s->g;
  const int32_t k = s->rowsPerStep;
  if (transposed) {
    // (width / a) pitches down the destination column, back up; then the
    // row step's columns along the destination row.
    ArmEmitDivConst(result, width, result, a, 65535, g);
    ArmEmitMul(kArmMul, result, pitch, result, 0, g);
    const int32_t along = n * k / b;
    // All three branches compute along - result; they differ because the immediate used here is
    // limited to 0-255.
    if (along >= 0 && along < 256) {
      ArmEmitDpImm(kArmRsb, result, result, static_cast<uint32_t>(along), 0, g);
    } else if (along >= 0) {
      ArmEmitDpImm(kArmRsb, result, result, 0, 0, g);
      ArmEmitAddConst(result, result, along, g);
    } else {
      ArmEmitAddConst(result, result, -along, g);
      ArmEmitDpImm(kArmRsb, result, result, 0, 0, g);
    }
  } else {
    // When n / a is not whole, the product is formed before dividing: n = 1 and a = 2 would
    // otherwise give a factor of 0.
    if (n % a == 0)
      ArmEmitMulConst(result, width, result == width ? 11 : result, n / a, g);
    else {
      ArmEmitMulConst(result, width, 11, n, g);
      ArmEmitDivConst(result, result, 11, a, 65535, g);
    }
    // Rows advanced in this plane become a shift of the pitch. With k = 2, b = 2, a = 2, n = 1,
    // width 100 and pitch 64, one row is advanced and the skip is 64 - 50 = 14. A quotient of 0
    // still advances one pitch.
    const int32_t rows = k / b;
    const int32_t l = rows == 2 ? 1 : rows == 4 ? 2 : rows == 8 ? 3 : 0;
    ArmEmitDpShift(kArmRsb, result, result, pitch, kLsl, l, g);
  }
  sp_str(result, slot, g);
}
