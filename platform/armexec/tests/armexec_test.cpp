// The interpreter on words written out by hand: flags and carries,
// transfers, blocks, branches, DSP forms, and the faults that stop a run.
#include "armexec/armexec.h"

#include <gtest/gtest.h>

#include <vector>

namespace {

using Words = std::vector<uint32_t>;
constexpr uint32_t kRet = 0xE12FFF1E;  // bx lr

struct Exec {
  armexec::Machine m;
  bool ok = false;
  Exec(const Words& code, const std::vector<uint32_t>& args, uint64_t limit = 10000) {
    const uint32_t entry = m.load_code(code.data(), code.size());
    ok = m.call(entry, args, limit);
  }
};

TEST(ArmExec, ArithmeticSetsFlagsAndShifterCarries) {
  // adds r0, r0, r1; mrs-free flag probe: movcs r2, #1; movvs r3, #1; moveq r4, #1; movmi r5, #1
  const Words code = {0xE0900001, 0x23A02001, 0x63A03001, 0x03A04001, 0x43A05001, kRet};
  Exec carry(code, {0xFFFFFFFF, 1});
  ASSERT_TRUE(carry.ok) << carry.m.error;
  EXPECT_EQ(carry.m.reg[0], 0u);
  EXPECT_EQ(carry.m.reg[2], 1u);  // C
  EXPECT_EQ(carry.m.reg[3], 0u);  // no V
  EXPECT_EQ(carry.m.reg[4], 1u);  // Z
  Exec overflow(code, {0x7FFFFFFF, 1});
  EXPECT_EQ(overflow.m.reg[3], 1u);
  EXPECT_EQ(overflow.m.reg[5], 1u);

  // movs r0, r0, lsr #1 puts bit 0 into C; movs r1, r1, lsl r2 with r2 = 32: C = bit 0
  Exec shifts({0xE1B000A0, 0x23A03001, 0xE1B01211, 0x23A04001, kRet}, {3, 1, 32, 0});
  ASSERT_TRUE(shifts.ok) << shifts.m.error;
  EXPECT_EQ(shifts.m.reg[0], 1u);
  EXPECT_EQ(shifts.m.reg[3], 1u);
  EXPECT_EQ(shifts.m.reg[1], 0u);
  EXPECT_EQ(shifts.m.reg[4], 1u);
  // rsc, sbc and asr #32 (encoded #0)
  Exec sub({0xE1A01040, 0xE0502002, 0xE0C03002, kRet}, {0x80000000, 0, 5, 0});
  ASSERT_TRUE(sub.ok);
  EXPECT_EQ(sub.m.reg[1], 0xFFFFFFFFu);
  EXPECT_EQ(sub.m.reg[2], 0x80000000u - 5);
  EXPECT_EQ(sub.m.reg[3],
            5u);  // sbc r3, r0, r2 with C set: no borrow  // sbc r3, r0, r2 with C set
}

TEST(ArmExec, TransfersBlocksAndBranches) {
  std::vector<uint32_t> data = {0x11223344, 0x55667788, 0, 0};
  armexec::Machine m;
  const uint32_t base = m.map_anywhere(data.data(), 16, true);
  ASSERT_NE(base, 0u);
  const Words code = {
      0xE1A0800E,  // mov r8, lr (bl below takes lr)
      0xE5902004,  // ldr r2, [r0, #4]
      0xE5D03001,  // ldrb r3, [r0, #1]
      0xE1D040F2,  // ldrsh r4, [r0, #2]
      0xE5A02008,  // str r2, [r0, #8]!
      0xE0C010B2,  // strh r1, [r0], #2
      0xE92D0030,  // push {r4, r5}
      0xE8BD0060,  // pop {r5, r6}
      0xEB000000,  // bl over the next word
      0xE3A07007,  // mov r7, #7 (skipped)
      0xF5D0F020,  // pld [r0, #32]: no access
      0xE12FFF18,  // bx r8
  };
  ASSERT_TRUE(m.call(m.load_code(code.data(), code.size()), {base, 0xBEEF})) << m.error;
  EXPECT_EQ(m.reg[2], 0x55667788u);
  EXPECT_EQ(m.reg[3], 0x33u);
  EXPECT_EQ(m.reg[4], 0x1122u);
  EXPECT_EQ(data[2], 0x5566BEEFu);
  EXPECT_EQ(m.reg[0], base + 10);
  EXPECT_EQ(m.reg[5], 0x1122u);
  EXPECT_EQ(m.reg[6], 0u);
  EXPECT_EQ(m.reg[7], 0u);
  EXPECT_EQ(m.steps, 11u);
}

TEST(ArmExec, DspMultipliesAndSaturatingAdds) {
  Exec sat({0xE1020051, kRet}, {0, 0x7FFFFFFF, 1});
  ASSERT_TRUE(sat.ok);
  EXPECT_EQ(sat.m.reg[0], 0x7FFFFFFFu);
  EXPECT_TRUE(sat.m.q);
  Exec qsub({0xE1220051, kRet}, {0, 0x80000000, 1});
  EXPECT_EQ(qsub.m.reg[0], 0x80000000u);
  // smlawb r0, r1, r2, r3: (r1 * bottom(r2)) >> 16 + r3
  Exec w({0xE1203281, kRet}, {0, 0x00030000, 0xFFFF0002, 10});
  ASSERT_TRUE(w.ok);
  EXPECT_EQ(w.m.reg[0], 16u);
  // smultb r0, r1, r2 = top(r1) * bottom(r2)
  Exec t({0xE16002A1, kRet}, {0, 0xFFFE0000, 0x00000003});
  EXPECT_EQ(t.m.reg[0], static_cast<uint32_t>(-6));
}

TEST(ArmExec, FaultsStopTheRunWithoutTouchingTheHost) {
  std::vector<uint8_t> plane(16, 0);
  armexec::Machine m;
  const uint32_t base = m.map_anywhere(plane.data(), 16, true);
  struct Case {
    const char* what;
    Words code;
    std::vector<uint32_t> args;
  } cases[] = {
      {"store past the end", {0xE5801010, kRet}, {base, 1}},
      {"read below the start", {0xE5101004, kRet}, {base}},
      {"unsupported swi", {0xEF000000, kRet}, {}},
      {"jump outside the code", {0xE12FFF10}, {0x1234}},
      {"endless loop", {0xEAFFFFFE}, {}},
      {"thumb target", {0xE12FFF10}, {base | 1}},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    const uint32_t entry = m.load_code(c.code.data(), c.code.size());
    EXPECT_FALSE(m.call(entry, c.args, 1000));
    EXPECT_FALSE(m.error.empty());
  }
  EXPECT_EQ(plane, std::vector<uint8_t>(16, 0));
  std::vector<uint8_t> readOnly(8, 0);
  const uint32_t ro = m.map_anywhere(readOnly.data(), 8, false);
  const Words store = {0xE5801000, kRet};
  EXPECT_FALSE(m.call(m.load_code(store.data(), 2), {ro, 5}));
  EXPECT_EQ(readOnly, std::vector<uint8_t>(8, 0));
}

}  // namespace
