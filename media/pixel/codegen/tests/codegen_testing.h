// Shared by the code generation tests: both passes over the same calls,
// and a band copy written with the blit routines' frame.
#pragma once

#include <gtest/gtest.h>

#include <functional>
#include <vector>

#include "media/armemit.h"

namespace codegen_testing {

using Words = std::vector<uint32_t>;

// A sizing pass, then an emitting pass into exactly the counted words; the
// passes must agree and nothing may be written past the count.
inline Words emit(const std::function<void(ArmCodeGen*)>& calls) {
  ArmCodeGen g;
  ArmCodeGenInit(&g);
  calls(&g);
  const int32_t counted = g.count;
  Words out(static_cast<size_t>(counted) + 1, 0xDEADBEEF);
  ArmCodeGenInit(&g);
  g.cursor = out.data();
  calls(&g);
  EXPECT_EQ(g.count, counted);
  EXPECT_EQ(g.cursor, out.data() + counted);
  EXPECT_EQ(out.back(), 0xDEADBEEF);
  out.pop_back();
  return out;
}

// Push r3-r11 and lr; r6-r9 = the rectangle from r0; the fifth argument
// (source bases) from above the saved registers; pitches and plane 0 of
// each side; then per row a loop over the band's bytes (or halfwords,
// each halved) from source to destination; pop and return.
inline Words band_copy(bool halfwords) {
  return emit([halfwords](ArmCodeGen* g) {
    const int32_t size = halfwords ? 0x20 : 0x10;
    ArmSetModifier(0x14, g);
    ArmEmitLdmStm(kArmStm, 13, 0x4FF8, g);
    ArmSetModifier(1, g);
    ArmEmitLdmStm(kArmLdm, 0, 0x03C0, g);
    ArmEmitLdrStr(kArmLdr, 0, 13, 40, g);
    ArmEmitLdrStr(kArmLdr, 10, 1, 0, g);
    ArmEmitLdrStr(kArmLdr, 11, 2, 0, g);
    ArmEmitLdrStr(kArmLdr, 3, 3, 0, g);
    ArmEmitLdrStr(kArmLdr, 0, 0, 0, g);
    ArmEmitMul(kArmMla, 12, 11, 7, 6, g);  // top * pitch + left
    ArmEmitDp(kArmAdd, 0, 0, 12, g);
    ArmEmitDp(kArmSub, 14, 8, 6, g);  // width
    ArmEmitDp(kArmSub, 9, 9, 7, g);   // rows
    const int32_t row = g->count;
    ArmEmitDpImm(kArmMov, 12, 0, 0, 0, g);
    const int32_t col = g->count;
    ArmSetModifier(size, g);
    ArmEmitLdrStrReg(kArmLdr, 1, 0, 12, 0, 0, g);
    if (halfwords) ArmEmitDpShift(kArmMov, 1, 0, 1, 1, 1, g);
    ArmSetModifier(size, g);
    ArmEmitLdrStrReg(kArmStr, 1, 3, 12, 0, 0, g);
    ArmEmitDpImm(kArmAdd, 12, 12, halfwords ? 2 : 1, 0, g);
    ArmEmitDp(kArmCmp, 0, 12, 14, g);
    ArmSetCond(11, g);  // lt
    ArmEmitBranch(kArmB, (col - g->count - 2) * 4, g);
    ArmEmitDp(kArmAdd, 0, 0, 11, g);
    ArmEmitDp(kArmAdd, 3, 3, 10, g);
    ArmSetModifier(1, g);
    ArmEmitDpImm(kArmSub, 9, 9, 1, 0, g);
    ArmSetCond(12, g);  // gt
    ArmEmitBranch(kArmB, (row - g->count - 2) * 4, g);
    ArmSetModifier(0x14, g);
    ArmEmitLdmStm(kArmLdm, 13, 0x8FF8, g);
  });
}

}  // namespace codegen_testing
