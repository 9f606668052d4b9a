// Code buffers: their protection in each state, the cache sync at the end
// of writing and the failures a generator turns into -1 and -2.
#include "media/codebuffer.h"

#include <gtest/gtest.h>

#include <cstdlib>
#include <cstring>
#include <fstream>
#include <sstream>
#include <string>
#include <vector>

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

// The host's own protection of the page at p, as "r-xp", from the
// process's map; empty when no mapping holds it.
std::string host_protection(const void* p) {
  const auto at = reinterpret_cast<uintptr_t>(p);
  std::ifstream maps("/proc/self/maps");
  for (std::string line; std::getline(maps, line);) {
    std::istringstream in(line);
    std::string range, perms;
    in >> range >> perms;
    const size_t dash = range.find('-');
    const uintptr_t lo = std::stoull(range.substr(0, dash), nullptr, 16);
    const uintptr_t hi = std::stoull(range.substr(dash + 1), nullptr, 16);
    if (at >= lo && at < hi) return perms;
  }
  return {};
}

// Words no other test makes: the seed keeps each test's own.
std::vector<uint32_t> routine(uint32_t seed, size_t words) {
  std::vector<uint32_t> w(words);
  for (size_t i = 0; i < words; ++i) w[i] = 0xE1A00000u ^ (seed * 2654435761u) ^ (i * 40503u);
  return w;
}

// The same words come back in the same sealed buffer, with no allocation
// (the allocation seam fails and the request still succeeds) and no
// write window; words that differ only in their last word or only in
// length get buffers of their own holding exactly their words.
TEST(CodeBufferShare, SameWordsShareOneSealedBufferOthersGetTheirOwn) {
  const std::vector<uint32_t> a = routine(1, 40);
  std::vector<uint32_t> lastDiffers = a;
  lastDiffers.back() ^= 1;
  const std::vector<uint32_t> longer = [&] {
    std::vector<uint32_t> w = a;
    w.push_back(0);
    return w;
  }();
  int32_t status = 7;
  CodeBuffer* first = SysCodeBufferShare(a.data(), a.size() * 4, &status);
  ASSERT_NE(first, nullptr);
  EXPECT_EQ(status, 0);
  EXPECT_EQ(protection(first), static_cast<DWORD>(PAGE_EXECUTE_READ));
  EXPECT_EQ(host_protection(first->base), "r-xp");  // never writable and executable at once
  ce::fail_virtual_alloc_from(1);
  ce::fail_virtual_protect_from(1);
  CodeBuffer* again = SysCodeBufferShare(a.data(), a.size() * 4, &status);
  ce::fail_virtual_alloc_from(0);
  ce::fail_virtual_protect_from(0);
  EXPECT_EQ(again, first);
  EXPECT_EQ(status, 0);
  struct Other {
    const char* what;
    const std::vector<uint32_t>* words;
  } others[] = {{"last word differs", &lastDiffers}, {"one word longer", &longer}};
  for (const Other& o : others) {
    SCOPED_TRACE(o.what);
    CodeBuffer* b = SysCodeBufferShare(o.words->data(), o.words->size() * 4, &status);
    ASSERT_NE(b, nullptr);
    EXPECT_NE(b, first);
    EXPECT_EQ(b->size, o.words->size() * 4);
    EXPECT_EQ(std::memcmp(b->base, o.words->data(), b->size), 0);
    EXPECT_EQ(host_protection(b->base), "r-xp");
    SysCodeBufferFree(b);
  }
  EXPECT_EQ(std::memcmp(first->base, a.data(), a.size() * 4), 0);
  SysCodeBufferFree(again);
  SysCodeBufferFree(first);
  EXPECT_EQ(SysCodeBufferShare(nullptr, 4, &status), nullptr);
  EXPECT_EQ(SysCodeBufferShare(a.data(), 0, &status), nullptr);
}

// A buffer no one holds stays sealed for the next request until more
// than the kept number of others are let go after it; then it is
// released and the same words are made afresh. Failures answer -1 and -2
// and keep nothing.
TEST(CodeBufferShare, UnheldBuffersAreKeptUpToTheLimitThenReleased) {
  const std::vector<uint32_t> a = routine(2, 24);
  int32_t status = 0;
  CodeBuffer* b = SysCodeBufferShare(a.data(), a.size() * 4, &status);
  ASSERT_NE(b, nullptr);
  const void* base = b->base;
  SysCodeBufferFree(b);  // unheld, kept
  const int32_t idle = SysCodeBufferIdleCount();
  EXPECT_GE(idle, 1);
  EXPECT_LE(idle, kSysCodeBufferIdleKept);
  ce::fail_virtual_alloc_from(1);
  CodeBuffer* kept = SysCodeBufferShare(a.data(), a.size() * 4, &status);
  ce::fail_virtual_alloc_from(0);
  ASSERT_EQ(kept, b);
  EXPECT_EQ(kept->base, base);
  EXPECT_EQ(SysCodeBufferIdleCount(), idle - 1);  // held again: not idle
  SysCodeBufferFree(kept);
  // Let go of more buffers than are kept, every one after a's.
  for (uint32_t i = 0; i < kSysCodeBufferIdleKept + 1; ++i) {
    const std::vector<uint32_t> w = routine(100 + i, 8);
    CodeBuffer* o = SysCodeBufferShare(w.data(), w.size() * 4, &status);
    ASSERT_NE(o, nullptr);
    SysCodeBufferFree(o);
  }
  EXPECT_EQ(SysCodeBufferIdleCount(), kSysCodeBufferIdleKept);
  ce::fail_virtual_alloc_from(1);
  EXPECT_EQ(SysCodeBufferShare(a.data(), a.size() * 4, &status), nullptr);
  ce::fail_virtual_alloc_from(0);
  EXPECT_EQ(status, -1);
  ce::fail_virtual_protect_from(1);
  EXPECT_EQ(SysCodeBufferShare(a.data(), a.size() * 4, &status), nullptr);
  ce::fail_virtual_protect_from(0);
  EXPECT_EQ(status, -2);
  CodeBuffer* fresh = SysCodeBufferShare(a.data(), a.size() * 4, &status);
  ASSERT_NE(fresh, nullptr);
  EXPECT_EQ(std::memcmp(fresh->base, a.data(), a.size() * 4), 0);
  SysCodeBufferFree(fresh);
}

}  // namespace
