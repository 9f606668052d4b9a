// A routine generated into a code buffer end to end: the failures of the
// buffer steps answer -1 and -2, disagreeing passes -3, and the routine
// made runs in the interpreter.
#include <gtest/gtest.h>

#include "armexec/armexec.h"
#include "ce/kernel.h"
#include "media/armemit.h"
#include "media/codebuffer.h"

namespace {

// r0 = r0 * 12 + 0x12345; context: how many extra words the emitting pass
// writes (a generator whose passes disagree).
int32_t generator(void* context, ArmCodeGen* g) {
  ArmEmitMulConst(0, 0, 2, 12, g);
  ArmEmitAddConst(0, 0, 0x12345, g);
  if (g->cursor)
    for (int i = 0; i < *static_cast<int*>(context); ++i) ArmEmitDp(kArmMov, 0, 0, 0, g);
  ArmEmitDpShift(kArmMov, 15, 0, 14, 0, 0, g);  // mov pc, lr
  return 0;
}

TEST(ArmGenerate, TheRoutineLandsInAnExecutableBufferAndRuns) {
  int extra = 0;
  CodeBuffer* b = nullptr;
  void* entry = nullptr;
  const uint32_t syncs = ce::cache_syncs(CACHE_SYNC_INSTRUCTIONS);
  ASSERT_EQ(ArmGenerate(generator, &extra, &b, &entry), 0);
  ASSERT_NE(b, nullptr);
  EXPECT_EQ(entry, b->base);
  EXPECT_EQ(b->size % 4, 0u);
  EXPECT_EQ(ce::cache_syncs(CACHE_SYNC_INSTRUCTIONS), syncs + 1);
  armexec::Machine m;
  const uint32_t e = m.load_code(static_cast<const uint32_t*>(entry), b->size / 4);
  ASSERT_TRUE(m.call(e, {7})) << m.error;
  EXPECT_EQ(m.reg[0], 7u * 12 + 0x12345);
  SysCodeBufferFree(b);
}

TEST(ArmGenerate, BufferFailuresAndDisagreeingPassesAreAnswered) {
  int extra = 0;
  CodeBuffer* b = reinterpret_cast<CodeBuffer*>(1);
  void* entry = nullptr;
  ce::fail_virtual_alloc_from(1);
  EXPECT_EQ(ArmGenerate(generator, &extra, &b, &entry), -1);
  ce::fail_virtual_alloc_from(0);
  EXPECT_EQ(b, nullptr);
  ce::fail_virtual_protect_from(1);
  EXPECT_EQ(ArmGenerate(generator, &extra, &b, &entry), -2);
  ce::fail_virtual_protect_from(0);
  EXPECT_EQ(b, nullptr);
  extra = 1;  // stays inside the page the buffer was rounded up to
  EXPECT_EQ(ArmGenerate(generator, &extra, &b, &entry), -3);
  EXPECT_EQ(b, nullptr);
  EXPECT_EQ(entry, nullptr);
}

}  // namespace
