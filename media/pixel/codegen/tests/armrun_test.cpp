// Emitted sequences run in the ARM interpreter: constants, divisions and
// multiplications compute what they promise, and a routine with the blit
// routines' frame copies a band through the call shim.
#include <gtest/gtest.h>

#include <functional>
#include <random>
#include <vector>

#include "armexec/armexec.h"
#include "codegen_testing.h"
#include "media/armemit.h"

namespace {

using codegen_testing::emit;
using codegen_testing::Words;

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

TEST(ArmRun, ABandCopyRunsThroughTheShimWithMirroredDestinationRows) {
  constexpr int kW = 7, kH = 5;
  std::vector<uint8_t> src(kW * kH), dst(kW * kH, 0);
  for (size_t i = 0; i < src.size(); ++i) src[i] = static_cast<uint8_t>(i * 3 + 1);
  const Words code = codegen_testing::band_copy(false);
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
