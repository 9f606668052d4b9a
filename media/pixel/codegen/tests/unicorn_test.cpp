// The interpreter against Unicorn (an outside emulator, ARM926 model): the
// same words and memory run in both, then registers, flags and memory are
// compared. Random data-processing, multiply and DSP streams, and the
// framed band copy through the blit call shim.
#include <gtest/gtest.h>

#include <cstring>
#include <functional>
#include <random>
#include <vector>

#include "armexec/armexec.h"
#include "codegen_testing.h"
#include "media/armemit.h"

#ifdef CODEGEN_HAVE_UNICORN
#include <unicorn/unicorn.h>
#endif

namespace {

using codegen_testing::Words;

#ifdef CODEGEN_HAVE_UNICORN

// One mapped segment, copied by value so that a later run of the interpreter cannot change it.
// unicorn_run maps each one with full access whatever writable says.
struct Snapshot {
  uint32_t guest;
  std::vector<uint8_t> bytes;
  bool writable;
};

// The segments point at live host memory, so the moment of the call decides which contents Unicorn
// will start from.
std::vector<Snapshot> snapshot(const armexec::Machine& m) {
  std::vector<Snapshot> out;
  for (const armexec::Segment& s : m.segments())
    out.push_back({s.guest, std::vector<uint8_t>(s.host, s.host + s.size), s.writable});
  return out;
}

// Runs the same memory image in Unicorn from entry with the registers given
// (r0-r3, sp) and lr the return sentinel; false when it faults.
bool unicorn_run(const std::vector<Snapshot>& image, uint32_t entry, const uint32_t regs[4],
                 uint32_t sp, uint32_t out[16], uint32_t& cpsr, std::vector<Snapshot>& memory) {
  uc_engine* uc = nullptr;
  if (uc_open(UC_ARCH_ARM, UC_MODE_ARM, &uc) != UC_ERR_OK) return false;
  // The model has to be chosen before the engine is first used for registers or memory.
  uc_ctl_set_cpu_model(uc, UC_CPU_ARM_926);
  for (const Snapshot& s : image) {
    // Unicorn maps whole 4 KiB pages only: 96 bytes become (96 + 0xFFF) & ~0xFFF = 0x1000. Guest
    // addresses must therefore be page aligned and no two segments may share a page.
    const uint32_t size = static_cast<uint32_t>((s.bytes.size() + 0xFFF) & ~0xFFFu);
    uc_mem_map(uc, s.guest, size, UC_PROT_ALL);
    uc_mem_write(uc, s.guest, s.bytes.data(), s.bytes.size());
  }
  const int names[4] = {UC_ARM_REG_R0, UC_ARM_REG_R1, UC_ARM_REG_R2, UC_ARM_REG_R3};
  for (int i = 0; i < 4; ++i) uc_reg_write(uc, names[i], &regs[i]);
  uint32_t lr = armexec::kReturnSentinel;
  uc_reg_write(uc, UC_ARM_REG_SP, &sp);
  uc_reg_write(uc, UC_ARM_REG_LR, &lr);
  uint32_t start = 0;  // the interpreter starts with N, Z, C, V and Q clear
  uc_reg_read(uc, UC_ARM_REG_CPSR, &start);
  // Clears bits 31 to 27 and keeps the mode bits. Without it a conditional instruction ahead of
  // the first flag-setting one could go different ways in the two emulators.
  start &= 0x07FFFFFFu;
  uc_reg_write(uc, UC_ARM_REG_CPSR, &start);
  // The run ends when pc reaches the sentinel placed in lr. There is no time limit, but the
  // instruction cap keeps an endless loop from hanging the test.
  const uc_err err = uc_emu_start(uc, entry, armexec::kReturnSentinel, 0, 10000000);
  if (err != UC_ERR_OK) {
    uint32_t pc = 0, word = 0;
    uc_reg_read(uc, UC_ARM_REG_PC, &pc);
    uc_mem_read(uc, pc, &word, 4);
    ADD_FAILURE() << "unicorn: " << uc_strerror(err) << " at " << std::hex << pc << ": " << word;
  }
  const bool ok = err == UC_ERR_OK;
  // Relies on the identifiers of r0 to r12 being consecutive; sp, lr and pc are read by their own
  // names.
  for (int r = 0; r < 13; ++r) uc_reg_read(uc, UC_ARM_REG_R0 + r, &out[r]);
  uc_reg_read(uc, UC_ARM_REG_SP, &out[13]);
  uc_reg_read(uc, UC_ARM_REG_LR, &out[14]);
  uc_reg_read(uc, UC_ARM_REG_PC, &out[15]);
  uc_reg_read(uc, UC_ARM_REG_CPSR, &cpsr);
  // Copying the image first gives each result its address and size; only the bytes are then read
  // back.
  memory = image;
  for (Snapshot& s : memory) uc_mem_read(uc, s.guest, s.bytes.data(), s.bytes.size());
  uc_close(uc);
  return ok;
}

// A random stream of data-processing (every operand form, flags,
// conditions), multiply, saturating and DSP instructions on r0-r12.
Words random_stream(std::mt19937& rng, int count) {
  ArmCodeGen g;
  Words words(static_cast<size_t>(count) + 1);
  ArmCodeGenInit(&g);
  g.cursor = words.data();
  // Leaving out r13 to r15 keeps the stack pointer, the return address and the program counter out
  // of the random operands.
  auto reg = [&] { return static_cast<int32_t>(rng() % 13); };
  for (int i = 0; i < count; ++i) {
    if (rng() % 3 == 0) ArmSetCond(static_cast<int32_t>(rng() % 15), &g);
    // Six in ten picks are data-processing, two for each operand form; 6 is a multiply, 7
    // saturating arithmetic, 8 and 9 the DSP multiplies.
    const uint32_t pick = rng() % 10;
    if (pick < 6) {
      ArmSetModifier(static_cast<int32_t>(rng() % 2), &g);
      const int32_t op = static_cast<int32_t>(rng() % 16);
      // Comparisons have no Rd and moves no Rn: those fields stay 0.
      const int32_t rd = op >= kArmTst && op <= kArmCmn ? 0 : reg();
      const int32_t rn = op == kArmMov || op == kArmMvn ? 0 : reg(), rm = reg();
      if (pick < 2)
        ArmEmitDpImm(op, rd, rn, rng() % 256, static_cast<int32_t>(rng() % 16), &g);
      else if (pick < 4)
        ArmEmitDpShift(op, rd, rn, rm, static_cast<int32_t>(rng() % 4),
                       static_cast<int32_t>(rng() % 32), &g);
      else
        ArmEmitDpRegShift(op, rd, rn, rm, static_cast<int32_t>(rng() % 4), reg(), &g);
    } else if (pick == 6) {
      int32_t rd = reg(), rm = reg();
      // ARMv5 leaves a multiply with Rd equal to Rm unpredictable, so a clash moves Rm on by one,
      // r12 wrapping to r0.
      if (rd == rm) rm = (rm + 1) % 13;
      ArmSetModifier(static_cast<int32_t>(rng() % 2), &g);
      ArmEmitMul(rng() % 2 ? kArmMla : kArmMul, rd, rm, reg(), reg(), &g);
    } else if (pick == 7) {
      const int32_t ops[] = {kArmQadd, kArmQsub, kArmQdadd, kArmQdsub};
      ArmEmitDpRegShift(ops[rng() % 4], reg(), reg(), reg(), 0, 0, &g);
    } else {
      const int32_t ops[] = {kArmSmla, kArmSmlaw, kArmSmul, kArmSmulw, kArmSmlal};
      const int32_t op = ops[rng() % 5];
      int32_t rd = reg(), rn = reg();
      // The long accumulate writes its 64-bit result to two registers, which must differ.
      if (op == kArmSmlal && rd == rn) rn = (rn + 1) % 13;
      ArmEmitDspMul(op, rd, reg(), reg(), rn, static_cast<int32_t>(rng() % 2),
                    static_cast<int32_t>(rng() % 2), &g);
    }
  }
  words.back() = 0xE12FFF1E;  // bx lr
  return words;
}

// Compares r0 to r12, sp and the five flags; lr and pc are left out. The checks do not abort, so
// one run reports every difference and the caller can still look for its cause.
void expect_same(const armexec::Machine& m, const uint32_t uc[16], uint32_t cpsr) {
  for (int r = 0; r < 13; ++r) EXPECT_EQ(m.reg[r], uc[r]) << "r" << r;
  EXPECT_EQ(m.reg[13], uc[13]) << "sp";
  EXPECT_EQ(m.n, ((cpsr >> 31) & 1) != 0) << "N";
  EXPECT_EQ(m.z, ((cpsr >> 30) & 1) != 0) << "Z";
  EXPECT_EQ(m.c, ((cpsr >> 29) & 1) != 0) << "C";
  EXPECT_EQ(m.v, ((cpsr >> 28) & 1) != 0) << "V";
  EXPECT_EQ(m.q, ((cpsr >> 27) & 1) != 0) << "Q";
}

TEST(ArmExecAgainstUnicorn, RandomInstructionStreamsEndInTheSameRegistersAndFlags) {
  // The fixed seed makes one build repeat the same programs on each run.
  std::mt19937 rng(2024);
  for (int program = 0; program < 60; ++program) {
    SCOPED_TRACE(program);
    const Words code = random_stream(rng, 40);
    armexec::Machine m;
    const uint32_t entry = m.load_code(code.data(), code.size());
    const uint32_t sp = m.stack_top();
    // Must come before m.call, which may change the stack that Unicorn also has to start with.
    const auto image = snapshot(m);
    uint32_t args[4];
    // About a quarter of the arguments are 0x7FFFFFFF, 0x80000000 or 0x80000001, next to the
    // signed overflow edge, where V, Q and saturation come into play.
    for (uint32_t& a : args) a = rng() % 4 == 0 ? 0x7FFFFFFFu + rng() % 3 : rng();
    ASSERT_TRUE(m.call(entry, {args[0], args[1], args[2], args[3]})) << m.error;
    uint32_t uc[16], cpsr = 0;
    std::vector<Snapshot> after;
    ASSERT_TRUE(unicorn_run(image, entry, args, sp, uc, cpsr, after));
    expect_same(m, uc, cpsr);
    if (HasFailure()) {
      // Name the first word after which the two disagree.
      for (size_t k = 1; k < code.size(); ++k) {
        // Each prefix runs from the start on a fresh machine with the same arguments and its own
        // return, so the last word of the first differing prefix is the one to blame.
        Words prefix(code.begin(), code.begin() + static_cast<std::ptrdiff_t>(k));
        prefix.push_back(0xE12FFF1E);
        armexec::Machine p;
        const uint32_t e = p.load_code(prefix.data(), prefix.size());
        const uint32_t psp = p.stack_top();
        const auto img = snapshot(p);
        p.call(e, {args[0], args[1], args[2], args[3]});
        uint32_t pu[16], pc = 0;
        std::vector<Snapshot> pa;
        unicorn_run(img, e, args, psp, pu, pc, pa);
        // Here pc holds the CPSR that unicorn_run returned, not a program counter. The shift
        // brings N, Z, C, V, Q down to bits 4 to 0: with Z and C set, 0x60000000 >> 27 is 12,
        // equal to 1 << 3 | 1 << 2.
        bool same = ((pc >> 27) & 31) == (uint32_t{p.n} << 4 | uint32_t{p.z} << 3 |
                                          uint32_t{p.c} << 2 | uint32_t{p.v} << 1 | uint32_t{p.q});
        for (int r = 0; r < 13; ++r) same = same && p.reg[r] == pu[r];
        if (!same) {
          ADD_FAILURE() << "first difference after word " << k - 1 << ": " << std::hex
                        << code[k - 1];
          break;
        }
      }
      return;
    }
  }
}

TEST(ArmExecAgainstUnicorn, TheBandCopyLeavesTheSameMemoryAndRegisters) {
  constexpr int kW = 16, kH = 6;  // bytes per row, rows
  std::vector<uint8_t> src(kW * kH), dst(kW * kH, 0x5A);
  for (size_t i = 0; i < src.size(); ++i) src[i] = static_cast<uint8_t>(i * 37 + 11);
  // With the rectangle below, each row is 14 - 2 = 12 bytes, six halfwords, over 5 - 1 = 4 rows.
  const Words code = codegen_testing::band_copy(true);
  // Half-word columns: the rectangle is in bytes of the row, left even.
  const int32_t rect[4] = {2, 1, 14, 5};
  armexec::Machine m;
  // The base is the last row and the pitch is negative, so source rows 1 to 4 land in rows 5 down
  // to 2, and rows 0 and 1 keep their fill.
  const armexec::Plane d[3] = {{dst.data() + (kH - 1) * kW, -kW, kH, kW}, {}, {}};
  const armexec::Plane s[3] = {{src.data(), kW, kH, kW}, {}, {}};
  // Map everything through the shim first, then take the image.
  std::vector<uint8_t> before = dst;
  ASSERT_TRUE(armexec::call_blit(m, code.data(), code.size(), rect, d, s)) << m.error;
  const std::vector<uint8_t> ours = dst;
  // A routine that wrote nothing would otherwise make the comparison at the end meaningless.
  EXPECT_NE(ours, before);

  // The same image for Unicorn: segments as mapped, destination restored.
  dst = before;
  auto image = snapshot(m);
  // The shim's argument block is recognised by being read-only and 64 bytes long. The last match
  // wins, so no other such segment may be mapped.
  const armexec::Segment* args = nullptr;
  for (const armexec::Segment& seg : m.segments())
    if (seg.size == 64 && !seg.writable) args = &seg;
  ASSERT_NE(args, nullptr);
  // The block holds the rectangle (16 bytes), then destination pitches, source pitches,
  // destination planes and source planes at 12 bytes each, hence offsets 16, 28, 40 and 52.
  uint32_t fifth = args->guest + 52;
  // The fifth argument lies at the entry sp. The routine pushes ten registers, 40 bytes, and so
  // loads it from sp + 40.
  const uint32_t sp = m.stack_top() - 8;
  // The stack is the segment ending at stack_top; eight bytes before its end is the sp above.
  for (Snapshot& snap : image)
    if (snap.guest + snap.bytes.size() == m.stack_top())
      std::memcpy(&snap.bytes[snap.bytes.size() - 8], &fifth, 4);
  const uint32_t regs[4] = {args->guest, args->guest + 16, args->guest + 28, args->guest + 40};
  uint32_t uc[16], cpsr = 0;
  std::vector<Snapshot> after;
  // Takes the first mapped segment as the code, so the entry depends on the shim's mapping order.
  ASSERT_TRUE(unicorn_run(image, m.segments()[0].guest, regs, sp, uc, cpsr, after));
  expect_same(m, uc, cpsr);
  const uint32_t dstGuest = m.guest_of(dst.data());
  // Fails the test if no segment matches the destination address, when the loop would compare
  // nothing.
  bool compared = false;
  for (const Snapshot& snap : after)
    if (snap.guest == dstGuest) {
      EXPECT_EQ(snap.bytes, ours);
      compared = true;
    }
  EXPECT_TRUE(compared);
}

#else

// Stands in when the library is absent, so the run shows a skip rather than no test at all.
TEST(ArmExecAgainstUnicorn, NeedsUnicorn) {
  GTEST_SKIP() << "libunicorn-dev (unicorn) is not installed";
}

#endif

}  // namespace
