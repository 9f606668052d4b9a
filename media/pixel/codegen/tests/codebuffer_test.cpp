// Code buffers: their protection in each state, the cache sync at the end
// of writing and the failures a generator turns into -1 and -2.
#include "media/codebuffer.h"

#include <gtest/gtest.h>

#include <cstdlib>
#include <cstring>

#include "ce/kernel.h"

namespace {

// The protection in force (read back by setting it again).
DWORD protection(const CodeBuffer* b) {
  DWORD old = 0;
  if (!VirtualProtect(b->base, b->size, PAGE_EXECUTE_READ, &old)) return 0;
  DWORD again = 0;
  VirtualProtect(b->base, b->size, old, &again);
  return old;
}

TEST(CodeBuffer, ExecutableThenWritableThenExecutableWithTheCacheSynced) {
  CodeBuffer* b = SysCodeBufferAlloc(40);
  ASSERT_NE(b, nullptr);
  EXPECT_EQ(b->size, 40u);
  EXPECT_EQ(protection(b), static_cast<DWORD>(PAGE_EXECUTE_READ));
  EXPECT_EQ(SysCodeBufferBeginWrite(b, 41), nullptr);  // beyond the buffer: left alone
  EXPECT_EQ(protection(b), static_cast<DWORD>(PAGE_EXECUTE_READ));
  auto* words = static_cast<uint32_t*>(SysCodeBufferWritable(b, 40));
  ASSERT_EQ(words, b->base);
  EXPECT_EQ(protection(b), 0x204u);
  for (uint32_t i = 0; i < 10; ++i) words[i] = 0xE1A00000u + i;
  const uint32_t syncs = ce::cache_syncs(CACHE_SYNC_INSTRUCTIONS);
  SysCodeBufferSeal(b, 40);
  EXPECT_EQ(protection(b), static_cast<DWORD>(PAGE_EXECUTE_READ));
  EXPECT_EQ(ce::cache_syncs(CACHE_SYNC_INSTRUCTIONS), syncs + 1);
  EXPECT_EQ(static_cast<const uint32_t*>(b->base)[9], 0xE1A00009u);
  SysCodeBufferFree(b);
}

TEST(CodeBuffer, FailuresAndNullsAreAnsweredWithoutHarm) {
  ce::fail_virtual_alloc_from(2);
  EXPECT_EQ(SysCodeBufferAlloc(0), nullptr);  // no system call: the seam's first stays unused
  CodeBuffer* b = SysCodeBufferAlloc(16);
  ASSERT_NE(b, nullptr);
  EXPECT_EQ(SysCodeBufferAlloc(16), nullptr);  // commit fails: descriptor freed
  ce::fail_virtual_alloc_from(0);

  ce::fail_virtual_protect_from(1);
  EXPECT_EQ(SysCodeBufferBeginWrite(b, 16), nullptr);
  ce::fail_virtual_protect_from(0);
  EXPECT_EQ(SysCodeBufferBeginWrite(nullptr, 4), nullptr);
  SysCodeBufferEndWrite(nullptr, 4);
  SysCodeBufferFree(nullptr);
  SysCodeBufferFree(b);

  auto* empty = static_cast<CodeBuffer*>(std::calloc(1, sizeof(CodeBuffer)));
  EXPECT_EQ(SysCodeBufferBeginWrite(empty, 0), nullptr);
  SysCodeBufferFree(empty);  // no pages: only the descriptor
}

}  // namespace
