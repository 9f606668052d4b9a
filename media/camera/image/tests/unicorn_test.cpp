// The interpreter cross-checked against an outside emulator (Unicorn, ARM926
// model): the same generated routines over the same frames must leave the
// same destination bytes. Skipped when libunicorn-dev is not installed.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "camblit_testing.h"
#include "blitint.h"

#ifdef CAMIMG_HAVE_UNICORN
#include <unicorn/unicorn.h>
#endif

namespace camimg {
namespace {

using namespace camimg_testing;

#ifdef CAMIMG_HAVE_UNICORN

constexpr uint32_t kCode = 0x00010000, kPlanes = 0x01000000, kArgs = 0x08000000,
                   kStack = 0x09000000, kStackSize = 0x10000, kSentinel = 0xFFFFFFF0;

uint32_t page(size_t n) { return static_cast<uint32_t>((n + 0xFFF) & ~size_t{0xFFF}); }

bool g_faulted = false;

bool unicorn_call(const BlitContext* c, const BlitCall& call) {
  uc_engine* uc = nullptr;
  if (uc_open(UC_ARCH_ARM, UC_MODE_ARM, &uc) != UC_ERR_OK) return false;
  uc_ctl_set_cpu_model(uc, UC_CPU_ARM_926);
  const size_t codeBytes = static_cast<size_t>(c->routineWords) * 4;
  uc_mem_map(uc, kCode, page(codeBytes), UC_PROT_ALL);
  uc_mem_write(uc, kCode, c->routine, codeBytes);
  // Each distinct plane buffer at a guest address of its own.
  std::vector<std::pair<uint8_t*, size_t>> bufs;
  std::vector<uint32_t> guests;
  const auto add = [&](uint8_t* base, size_t bytes) {
    for (auto& b : bufs)
      if (b.first == base) return;
    const uint32_t g = kPlanes + static_cast<uint32_t>(bufs.size()) * 0x01000000;
    bufs.push_back({base, bytes});
    guests.push_back(g);
    uc_mem_map(uc, g, page(bytes), UC_PROT_ALL);
    uc_mem_write(uc, g, base, bytes);
  };
  for (int i = 0; i < 3; ++i) {
    if (call.dstBase[i]) add(call.dstBase[i], call.dstBytes[i]);
    if (call.srcBase[i]) add(call.srcBase[i], call.srcBytes[i]);
  }
  const auto guest_of = [&](const uint8_t* p) -> uint32_t {
    if (!p) return 0;
    for (size_t i = 0; i < bufs.size(); ++i)
      if (p >= bufs[i].first && p <= bufs[i].first + bufs[i].second)
        return guests[i] + static_cast<uint32_t>(p - bufs[i].first);
    return 0;
  };
  uint32_t block[16];
  for (int i = 0; i < 4; ++i) block[i] = static_cast<uint32_t>(call.rect[i]);
  for (int i = 0; i < 3; ++i) {
    block[4 + i] = static_cast<uint32_t>(call.dstStrides[i]);
    block[7 + i] = static_cast<uint32_t>(call.srcStrides[i]);
    block[10 + i] = guest_of(call.dst[i]);
    block[13 + i] = guest_of(call.src[i]);
  }
  uc_mem_map(uc, kArgs, 0x1000, UC_PROT_ALL);
  uc_mem_write(uc, kArgs, block, sizeof block);
  uc_mem_map(uc, kStack, kStackSize, UC_PROT_ALL);
  uint32_t sp = kStack + kStackSize - 8;
  const uint32_t fifth = kArgs + 52;
  uc_mem_write(uc, sp, &fifth, 4);
  const uint32_t regs[4] = {kArgs, kArgs + 16, kArgs + 28, kArgs + 40};
  const int names[4] = {UC_ARM_REG_R0, UC_ARM_REG_R1, UC_ARM_REG_R2, UC_ARM_REG_R3};
  for (int i = 0; i < 4; ++i) uc_reg_write(uc, names[i], &regs[i]);
  uint32_t lr = kSentinel;
  uc_reg_write(uc, UC_ARM_REG_SP, &sp);
  uc_reg_write(uc, UC_ARM_REG_LR, &lr);
  const uc_err err = uc_emu_start(uc, kCode, kSentinel, 0, 0);
  if (err != UC_ERR_OK) {
    uint32_t pc = 0;
    uc_reg_read(uc, UC_ARM_REG_PC, &pc);
    ADD_FAILURE() << "unicorn: " << uc_strerror(err) << " at " << std::hex << pc;
    g_faulted = true;
  }
  for (size_t i = 0; i < bufs.size(); ++i)
    uc_mem_read(uc, guests[i], bufs[i].first, bufs[i].second);
  uc_close(uc);
  return err == UC_ERR_OK;
}

#endif

TEST(CamBlitUnicorn, InterpreterAndUnicornLeaveTheSameBytes) {
#ifndef CAMIMG_HAVE_UNICORN
  GTEST_SKIP() << "needs libunicorn-dev";
#else
  struct Row {
    const char* legend;
    uint32_t dstKind, dw, dh, srcKind, sw, sh;
    int32_t mode, flags;
    uint32_t matrix;
    int32_t filter = 0;
  } rows[] = {
      {"general, odd, scaled, turned", 5, 19, 27, 15, 40, 30, 3, 3, 0x10001},
      {"block scaled through the map, mirrored", 5, 32, 24, 15, 48, 36, 3, 6, 0x10001},
      {"direct RGB to 4:2:0 by shifts and adds", 15, 32, 24, 1, 32, 24, 1, 2, 0x10002},
      {"scaled to YUV, turned", 15, 24, 32, 1, 48, 36, 1, 1, 0x10001},
      {"block RGB565 to 4:2:0", 15, 32, 24, 5, 32, 24, 3, 5, 0x10001},
      {"general bilinear 4:2:0 to RGB565, turned", 5, 30, 40, 15, 22, 16, 3, 7, 0x10001, 2},
      {"general bilinear RGB565 to 4:2:0", 15, 20, 14, 5, 33, 25, 3, 2, 0x10001, 2},
      {"direct 4:2:0 to RGB565 pairs, mirrored", 5, 32, 24, 15, 32, 24, 1, 2, 0x10001},
      {"direct RGB565 to 24-bit, turned", 1, 12, 16, 5, 16, 12, 1, 1, 0x10001},
      // A stride of 2 modulo 4: every other row takes the halfword-first stores.
      {"direct RGB565 to 24-bit, rows at 2 modulo 4", 1, 14, 12, 5, 14, 12, 1, 0, 0x10001},
      {"scaled 4:2:0 to 32-bit, mirrored vertically", 256, 32, 24, 15, 48, 36, 1, 4, 0x10001},
      {"scaled to YUV 4:4:4, mirrored", 21, 24, 16, 15, 40, 30, 1, 2, 0x10001},
      {"direct RGB565 pairs to blue-high, mirrored", 6, 16, 12, 5, 16, 12, 1, 6, 0x10001},
  };
  for (const Row& r : rows) {
    SCOPED_TRACE(r.legend);
    Image dst = make_image(r.dstKind, r.dw, r.dh, r.matrix),
          src = make_image(r.srcKind, r.sw, r.sh, r.matrix);
    fill(src, Pattern::kSquare, 4);
    BlitParams p{};
    p.flags = r.flags, p.mode = r.mode, p.filter = r.filter;
    BlitContext* c = nullptr;
    ASSERT_EQ(BlitContextCreate(&dst.desc, &src.desc, &p, &c), 0);
    Image a = dst, u = dst;
    clear(a, 0x33);
    clear(u, 0x33);
    EXPECT_EQ(run(c, a, src, true), 0);
    g_faulted = false;
    BlitSetRunHook(unicorn_call);
    EXPECT_EQ(run(c, u, src, false), 0);
    BlitSetRunHook(nullptr);
    EXPECT_FALSE(g_faulted);
    for (int i = 0; i < 3; ++i) EXPECT_EQ(a.plane[i], u.plane[i]) << "plane " << i;
    BlitContextDestroy(c);
  }
#endif
}

}  // namespace
}  // namespace camimg
