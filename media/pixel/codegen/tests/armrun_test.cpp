// Emitted sequences run in the ARM interpreter: constants, divisions and
// multiplications compute what they promise, and a routine with the blit
// routines' frame copies a band through the call shim.
#include <gtest/gtest.h>

#include <functional>
#include <random>
#include <vector>

#include "armexec/armexec.h"
#include "media/armemit.h"

namespace {

using Words = std::vector<uint32_t>;

Words emit(const std::function<void(ArmCodeGen*)>& calls) {
  ArmCodeGen g;
  ArmCodeGenInit(&g);
  calls(&g);
  Words out(static_cast<size_t>(g.count));
  const int32_t counted = g.count;
  ArmCodeGenInit(&g);
  g.cursor = out.data();
  calls(&g);
  EXPECT_EQ(g.count, counted);
  return out;
}

// Runs the sequence followed by bx lr; r0 afterwards.
uint32_t result(const std::function<void(ArmCodeGen*)>& calls, std::vector<uint32_t> args) {
  Words code = emit(calls);
  code.push_back(0xE12FFF1E);
  armexec::Machine m;
  EXPECT_TRUE(m.call(m.load_code(code.data(), code.size()), args)) << m.error;
  return m.reg[0];
}

std::vector<int32_t> constants() {
  std::vector<int32_t> v = {
      0,       1,          -1,        255,       256,
      -256,    0x12345678, INT32_MIN, INT32_MAX, static_cast<int32_t>(0xFF000000),
      0x10001, 0x00FF00FF, -4};
  std::mt19937 rng(7);
  for (int i = 0; i < 200; ++i) v.push_back(static_cast<int32_t>(rng()));
  for (int s = 0; s < 32; ++s) v.push_back(static_cast<int32_t>(0xA5u << s));
  return v;
}

TEST(ArmRun, ConstantSequencesComputeTheirValues) {
  for (int32_t k : constants()) {
    SCOPED_TRACE(k);
    EXPECT_EQ(result([k](ArmCodeGen* g) { ArmEmitLoadConst(0, k, g); }, {}),
              static_cast<uint32_t>(k));
    EXPECT_EQ(result([k](ArmCodeGen* g) { ArmEmitAddConst(0, 1, k, g); }, {0, 1000}),
              1000u + static_cast<uint32_t>(k));
    EXPECT_EQ(result([k](ArmCodeGen* g) { ArmEmitSubConst(0, 0, k, g); }, {77}),
              77u - static_cast<uint32_t>(k));
    // cmp then moveq r0, #1 / movne r0, #0
    auto cmp = [k](ArmCodeGen* g) {
      ArmEmitCmpConst(1, 2, k, g);
      ArmSetCond(0, g);
      ArmEmitDpImm(kArmMov, 0, 0, 1, 0, g);
      ArmSetCond(1, g);
      ArmEmitDpImm(kArmMov, 0, 0, 0, 0, g);
    };
    EXPECT_EQ(result(cmp, {9, static_cast<uint32_t>(k)}), 1u);
    EXPECT_EQ(result(cmp, {9, static_cast<uint32_t>(k) + 1}), 0u);
  }
}

TEST(ArmRun, MultiplicationsByConstantsInEveryRegisterArrangement) {
  std::vector<int32_t> ms;
  for (int32_t m = -40; m <= 40; ++m) ms.push_back(m);
  for (int32_t m : {96, 160, 288, 1000, 1 << 20, -(1 << 12), 65535}) ms.push_back(m);
  for (int32_t m : ms)
    for (int32_t x : {0, 1, 7, -3, 12345}) {
      SCOPED_TRACE(testing::Message() << x << " * " << m);
      const uint32_t want = static_cast<uint32_t>(x) * static_cast<uint32_t>(m);
      EXPECT_EQ(result([m](ArmCodeGen* g) { ArmEmitMulConst(0, 1, 2, m, g); },
                       {0, static_cast<uint32_t>(x)}),
                want);
      EXPECT_EQ(result([m](ArmCodeGen* g) { ArmEmitMulConst(0, 0, 2, m, g); },
                       {static_cast<uint32_t>(x)}),
                want);
    }
}

// Every accepted bound is exact, checked at each quotient step; one past
// the bound is where the sequence goes wrong (the reason it is refused).
TEST(ArmRun, DivisionsAreExactUpToTheirBoundAndWrongJustPastIt) {
  for (int32_t d = 1; d <= 40; ++d) {
    SCOPED_TRACE(d);
    const int32_t bound = std::min(ArmDivConstExactUpTo(d), 70000);
    Words code = emit([d, bound](ArmCodeGen* g) { ArmEmitDivConst(0, 1, 2, d, bound, g); });
    Words inPlace = emit([d, bound](ArmCodeGen* g) { ArmEmitDivConst(1, 1, 2, d, bound, g); });
    code.push_back(0xE12FFF1E);
    inPlace.push_back(0xE1A00001);  // mov r0, r1
    inPlace.push_back(0xE12FFF1E);
    armexec::Machine m;
    const uint32_t e1 = m.load_code(code.data(), code.size());
    armexec::Machine m2;
    const uint32_t e2 = m2.load_code(inPlace.data(), inPlace.size());
    std::vector<int32_t> ns = {0, 1, bound};
    for (int32_t q = 1; q * d <= bound && q < 4000; q += 1 + q / 64) {
      ns.push_back(q * d - 1);
      ns.push_back(q * d);
    }
    for (int32_t n : ns) {
      if (n > bound) continue;
      ASSERT_TRUE(m.call(e1, {0, static_cast<uint32_t>(n)})) << m.error;
      ASSERT_EQ(static_cast<int32_t>(m.reg[0]), n / d) << n;
      ASSERT_TRUE(m2.call(e2, {0, static_cast<uint32_t>(n)})) << m2.error;
      ASSERT_EQ(static_cast<int32_t>(m2.reg[0]), n / d) << n;
    }
    if (bound < 65535) {  // the first dividend the sequence gets wrong
      ArmCodeGen g;
      ArmCodeGenInit(&g);
      EXPECT_EQ(ArmEmitDivConst(0, 1, 2, d, bound + 1, &g), 1);
    }
  }
}

// A band copy written with the blit routines' frame: push r3-r11 and lr,
// rectangle from r0, pitches from r1 and r2, destination planes from r3,
// source bases as the fifth argument on the stack.
Words band_copy() {
  return emit([](ArmCodeGen* g) {
    ArmSetModifier(0x14, g);
    ArmEmitLdmStm(kArmStm, 13, 0x4FF8, g);  // push {r3-r11, lr}
    ArmSetModifier(1, g);
    ArmEmitLdmStm(kArmLdm, 0, 0x03C0, g);  // r6-r9 = left, top, right, bottom
    ArmEmitLdrStr(kArmLdr, 0, 13, 40, g);  // the fifth argument
    ArmEmitLdrStr(kArmLdr, 10, 1, 0, g);   // destination pitch 0
    ArmEmitLdrStr(kArmLdr, 11, 2, 0, g);   // source pitch 0
    ArmEmitLdrStr(kArmLdr, 3, 3, 0, g);    // destination plane 0
    ArmEmitLdrStr(kArmLdr, 0, 0, 0, g);    // source base 0
    ArmEmitMul(kArmMla, 12, 11, 7, 6, g);  // r12 = top * pitch + left
    ArmEmitDp(kArmAdd, 0, 0, 12, g);
    ArmEmitDp(kArmSub, 14, 8, 6, g);  // width
    ArmEmitDp(kArmSub, 9, 9, 7, g);   // rows
    const int32_t row = g->count;
    ArmEmitDpImm(kArmMov, 12, 0, 0, 0, g);
    const int32_t col = g->count;
    ArmSetModifier(0x10, g);
    ArmEmitLdrStrReg(kArmLdr, 1, 0, 12, 0, 0, g);
    ArmSetModifier(0x10, g);
    ArmEmitLdrStrReg(kArmStr, 1, 3, 12, 0, 0, g);
    ArmEmitDpImm(kArmAdd, 12, 12, 1, 0, g);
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
    ArmEmitLdmStm(kArmLdm, 13, 0x8FF8, g);  // pop {r3-r11, pc}
  });
}

TEST(ArmRun, ABandCopyRunsThroughTheShimWithMirroredDestinationRows) {
  constexpr int kW = 7, kH = 5;
  std::vector<uint8_t> src(kW * kH), dst(kW * kH, 0);
  for (size_t i = 0; i < src.size(); ++i) src[i] = static_cast<uint8_t>(i * 3 + 1);
  const Words code = band_copy();
  // Band columns 2..6, rows 1..4 of the source into a destination written
  // bottom-up: its pointer is the last row, its pitch negative.
  const int32_t rect[4] = {2, 1, 6, 4};
  const armexec::Plane d[3] = {{dst.data() + (kH - 1) * kW, -kW, kH, kW}, {}, {}};
  const armexec::Plane s[3] = {{src.data(), kW, kH, kW}, {}, {}};
  armexec::Machine m;
  ASSERT_TRUE(armexec::call_blit(m, code.data(), code.size(), rect, d, s)) << m.error;
  for (int y = 0; y < 3; ++y)
    for (int x = 0; x < 4; ++x)
      EXPECT_EQ(dst[(kH - 1 - y) * kW + x], src[(1 + y) * kW + 2 + x]) << x << "," << y;
  EXPECT_EQ(dst[0], 0);  // rows the band did not reach
  EXPECT_GT(m.steps, 60u);

  // A band taller than the destination's window stops at its edge.
  std::vector<uint8_t> small(kW * 2, 0), guard(64, 0xAA);
  const int32_t tall[4] = {0, 0, 7, 5};
  const armexec::Plane d2[3] = {{small.data(), kW, 2, kW}, {}, {}};
  armexec::Machine m2;
  EXPECT_FALSE(armexec::call_blit(m2, code.data(), code.size(), tall, d2, s));
  EXPECT_NE(m2.error.find("write outside"), std::string::npos);
  EXPECT_EQ(small[kW], src[kW]);  // the rows inside were written
  EXPECT_EQ(guard, std::vector<uint8_t>(64, 0xAA));
}

}  // namespace
