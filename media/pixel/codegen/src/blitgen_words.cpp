// Word-moving bodies for packed 4:2:2 sources: a group of two pixels is
// one word, converted once for its chroma (body 1, to 16-bit RGB) or split
// into luma words and chroma halfwords (body 2, to planar YUV).
#include <cstdlib>

#include "media/blitgen.h"

namespace {

constexpr int32_t kLsl = 0, kLsr = 1;

// low = low | high << 16, or with mirrored columns low = high | low << 16.
void combine(int32_t low, int32_t high, int32_t mirrored, ArmCodeGen* g) {
  if (mirrored)
    ArmEmitDpShift(kArmOrr, low, high, low, kLsl, 16, g);
  else
    ArmEmitDpShift(kArmOrr, low, low, high, kLsl, 16, g);
}

}  // namespace

void BlitGenEmitExtractByte(int32_t target, int32_t word, int32_t lane, int32_t mask,
                            ArmCodeGen* g) {
  if (mask >= 0) {
    if (lane == 0)
      ArmEmitDp(kArmAnd, target, mask, word, g);
    else
      ArmEmitDpShift(kArmAnd, target, mask, word, kLsr, 8 * lane, g);
    return;
  }
  if (lane == 3) {
    ArmEmitDpShift(kArmMov, target, 0, word, kLsr, 24, g);
    return;
  }
  if (lane == 0) {
    ArmEmitDpImm(kArmAnd, target, word, 0xFF, 0, g);
    return;
  }
  ArmEmitDpShift(kArmMov, target, 0, word, kLsr, 8 * lane, g);
  ArmEmitDpImm(kArmAnd, target, target, 0xFF, 0, g);
}

void BlitGenEmitPackedSetup(BlitBuildRecord* r, BlitGenScratch* s) {
  ArmCodeGen* g = s->g;
  const SubBlitter* sub = r->sub;
  const BlitFrameSlots& f = r->slots;
  // r0 addresses the first pixel's Y byte: back to its group's start.
  ArmEmitSubConst(0, 0, sub->src.offset[0], g);
  ArmEmitLdrStr(kArmLdr, 9, 13, f.srcPitches, g);
  ArmEmitDpShift(kArmAdd, 1, 0, 9, kLsl, s->rowsPerStep == 4 ? 1 : 0, g);
  if (sub->mirrorColumns) {
    const int32_t planes = s->bodyKind == 2 ? 3 : 1;
    for (int32_t i = 0; i < planes; ++i) {
      const int32_t factor = sub->transpose ? r->dstSub.vertical[i] : r->dstSub.horizontal[i];
      ArmEmitSubConst(3 + i, 3 + i, (s->colsPerStep / factor - 1) * std::abs(sub->dst.step[i]), g);
    }
  }
  if (s->bodyKind == 1 && sub->transpose) {
    ArmEmitLdrStr(kArmLdr, 4, 13, f.dstPitches, g);
  } else if (s->bodyKind == 2) {
    ArmEmitLdrStr(kArmLdr, 2, 13, f.dstPitches, g);
    ArmEmitDpImm(kArmMov, 14, 0, 0xFF, 0, g);
  } else {
    ArmEmitLdrStr(kArmLdr, 9, 13, f.dstPitches, g);
    ArmEmitDp(kArmAdd, 4, 3, 9, g);
  }
}

void BlitGenEmitPackedToRgb(BlitBuildRecord* r, BlitGenScratch* s) {
  ArmCodeGen* g = s->g;
  const SubBlitter* sub = r->sub;
  ArmSetModifier(2, g);
  ArmEmitLdrStr(kArmLdr, 10, 0, 4, g);
  ArmSetModifier(2, g);
  ArmEmitLdrStr(kArmLdr, 11, 1, 4, g);
  for (int32_t row = 0; row < 2; ++row) {
    const int32_t word = row ? 11 : 10;
    BlitGenEmitExtractByte(7, word, s->uPos, -1, g);
    BlitGenEmitExtractByte(8, word, s->vPos, -1, g);
    BlitGenEmitYuvToRgbChroma(r, s, 7, 8, 5, 14, 9);
    BlitGenEmitExtractByte(6, word, s->yPos[0], -1, g);
    BlitGenEmitYuvToRgbLuma(r, s, 5, 14);
    if (sub->transpose && row == 1) {
      // Source row 1 is the second pixel of each destination row: the
      // halves of the two words, each stored and stepped down a pitch.
      BlitGenEmitPackRgb(r, s, 9);
      combine(2, 9, sub->mirrorColumns, g);
      ArmSetModifier(2, g);
      ArmEmitLdrStrReg(kArmStr, 2, 3, 4, kLsl, 0, g);
      BlitGenEmitExtractByte(6, word, s->yPos[1], -1, g);
      BlitGenEmitYuvToRgbLuma(r, s, 5, 14);
      BlitGenEmitPackRgb(r, s, 9);
      combine(10, 9, sub->mirrorColumns, g);
      ArmSetModifier(2, g);
      ArmEmitLdrStrReg(kArmStr, 10, 3, 4, kLsl, 0, g);
      continue;
    }
    BlitGenEmitPackRgb(r, s, 2);
    BlitGenEmitExtractByte(6, word, s->yPos[1], -1, g);
    BlitGenEmitYuvToRgbLuma(r, s, 5, 14);
    BlitGenEmitPackRgb(r, s, 10);
    if (sub->transpose) continue;  // row 0 waits for row 1
    combine(2, 10, sub->mirrorColumns, g);
    ArmSetModifier(2, g);
    ArmEmitLdrStr(kArmStr, 2, row ? 4 : 3, sub->mirrorColumns ? -4 : 4, g);
  }
}

namespace {

// out = the bytes at lane `from` of the words, word i into lane lanes[i].
void gather(int32_t out, int32_t temp, const int32_t* words, const int32_t* lanes, int32_t count,
            const int32_t* from, ArmCodeGen* g) {
  for (int32_t i = 0; i < count; ++i) {
    const int32_t t = i == 0 ? out : temp;
    BlitGenEmitExtractByte(t, words[i], from[i], 14, g);
    if (i == 0) {
      if (lanes[0]) ArmEmitDpShift(kArmMov, out, 0, out, kLsl, 8 * lanes[0], g);
    } else {
      ArmEmitDpShift(kArmOrr, out, out, t, kLsl, 8 * lanes[i], g);
    }
  }
}

// A turned packed-to-planar step: per group, the four rows' Y0 then Y1
// samples are destination luma rows, U and V of rows 0 and 2 chroma rows.
void packed_to_planar_turned(BlitBuildRecord* r, BlitGenScratch* s) {
  ArmCodeGen* g = s->g;
  const BlitFrameSlots& f = r->slots;
  const bool mirrored = r->sub->mirrorColumns;
  const int32_t rows[4] = {6, 7, 8, 9};
  const int32_t lanes4[4] = {mirrored ? 3 : 0, mirrored ? 2 : 1, mirrored ? 1 : 2,
                             mirrored ? 0 : 3};
  const int32_t lanes2[2] = {mirrored ? 1 : 0, mirrored ? 0 : 1};
  for (int32_t group = 0; group < 2; ++group) {
    ArmEmitLdrStr(kArmLdr, 12, 13, f.srcPitches, g);
    ArmEmitLdrStr(kArmLdr, 6, 0, 4 * group, g);
    ArmEmitDp(kArmAdd, 11, 0, 12, g);
    ArmEmitLdrStr(kArmLdr, 7, 11, 4 * group, g);
    ArmEmitLdrStr(kArmLdr, 8, 1, 4 * group, g);
    ArmEmitDp(kArmAdd, 11, 1, 12, g);
    ArmEmitLdrStr(kArmLdr, 9, 11, 4 * group, g);
    for (int32_t y = 0; y < 2; ++y) {
      const int32_t from[4] = {s->yPos[y], s->yPos[y], s->yPos[y], s->yPos[y]};
      gather(10, 11, rows, lanes4, 4, from, g);
      ArmSetModifier(2, g);
      ArmEmitLdrStrReg(kArmStr, 10, 3, 2, kLsl, 0, g);
    }
    const int32_t even[2] = {6, 8};
    for (int32_t plane = 1; plane <= 2; ++plane) {
      const int32_t lane = plane == 1 ? s->uPos : s->vPos;
      const int32_t from[2] = {lane, lane};
      gather(10, 11, even, lanes2, 2, from, g);
      ArmEmitLdrStr(kArmLdr, 12, 13, f.dstPitches + 4 * plane, g);
      ArmSetModifier(0x22, g);
      ArmEmitLdrStrReg(kArmStr, 10, plane == 1 ? 4 : 5, 12, kLsl, 0, g);
    }
  }
  ArmEmitDpImm(kArmAdd, 0, 0, 8, 0, g);
  ArmEmitDpImm(kArmAdd, 1, 1, 8, 0, g);
}

}  // namespace

void BlitGenEmitPackedToPlanar(BlitBuildRecord* r, BlitGenScratch* s) {
  if (r->sub->transpose) {
    packed_to_planar_turned(r, s);
    return;
  }
  ArmCodeGen* g = s->g;
  const BlitFrameSlots& f = r->slots;
  const bool mirrored = r->sub->mirrorColumns;
  const int32_t chromaRows = 4 / r->dstSub.vertical[1];
  // Rows 2 and 3 through r1, then rows 0 and 1 through r0; each pair's
  // words: first row r10, r11, second row r7, r8.
  for (int32_t pair = 1; pair >= 0; --pair) {
    const int32_t ptr = pair ? 1 : 0;
    ArmEmitLdrStr(kArmLdr, 12, 13, f.srcPitches, g);
    ArmEmitDp(kArmAdd, 9, ptr, 12, g);
    ArmSetModifier(1, g);
    ArmEmitLdmStm(kArmLdm, 9, 0x0180, g);  // r7, r8: the pair's second row
    ArmSetModifier(0x11, g);
    ArmEmitLdmStm(kArmLdm, ptr, 0x0C00, g);  // r10, r11: its first row, pointer += 8
    // Luma: the second row first, so that row 0's store moves r3 last.
    for (int32_t second = 1; second >= 0; --second) {
      const int32_t k = 2 * pair + second;
      const int32_t a = second ? 7 : 10, b = second ? 8 : 11;
      const int32_t words[4] = {a, a, b, b};
      const int32_t from[4] = {s->yPos[0], s->yPos[1], s->yPos[0], s->yPos[1]};
      const int32_t lanes[4] = {mirrored ? 3 : 0, mirrored ? 2 : 1, mirrored ? 1 : 2,
                                mirrored ? 0 : 3};
      gather(6, 9, words, lanes, 4, from, g);
      if (k == 0) {
        ArmSetModifier(2, g);
        ArmEmitLdrStr(kArmStr, 6, 3, mirrored ? -4 : 4, g);
      } else if (k == 1) {
        ArmEmitLdrStrReg(kArmStr, 6, 3, 2, kLsl, 0, g);
      } else {
        ArmEmitDpShift(kArmAdd, 9, 3, 2, kLsl, 1, g);
        if (k == 3) ArmEmitDp(kArmAdd, 9, 9, 2, g);
        ArmEmitLdrStr(kArmStr, 6, 9, 0, g);
      }
    }
    // Chroma of the rows the destination keeps, at its own chroma pitches.
    for (int32_t second = 1; second >= 0; --second) {
      const int32_t k = 2 * pair + second;
      const int32_t c = chromaRows == 4 ? k : (second ? -1 : pair);
      if (c < 0) continue;
      const int32_t a = second ? 7 : 10, b = second ? 8 : 11;
      for (int32_t plane = 1; plane <= 2; ++plane) {
        const int32_t lane = plane == 1 ? s->uPos : s->vPos, dst = plane == 1 ? 4 : 5;
        const int32_t words[2] = {a, b}, from[2] = {lane, lane};
        const int32_t lanes[2] = {mirrored ? 1 : 0, mirrored ? 0 : 1};
        gather(6, 9, words, lanes, 2, from, g);
        if (c == 0) {
          ArmSetModifier(0x22, g);
          ArmEmitLdrStr(kArmStr, 6, dst, mirrored ? -2 : 2, g);
          continue;
        }
        ArmEmitLdrStr(kArmLdr, 12, 13, f.dstPitches + 4 * plane, g);
        if (c == 1) {
          ArmSetModifier(0x20, g);
          ArmEmitLdrStrReg(kArmStr, 6, dst, 12, kLsl, 0, g);
        } else {
          ArmEmitDpShift(kArmAdd, 9, dst, 12, kLsl, 1, g);
          if (c == 3) ArmEmitDp(kArmAdd, 9, 9, 12, g);
          ArmSetModifier(0x20, g);
          ArmEmitLdrStr(kArmStr, 6, 9, 0, g);
        }
      }
    }
  }
}
