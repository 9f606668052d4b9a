// Code buffers on the platform's virtual memory calls.
#include "media/codebuffer.h"

#include <cstdlib>
#include <cstring>
#include <deque>
#include <mutex>
#include <unordered_map>

#include "ce/kernel.h"

namespace {

struct Shared {
  std::mutex lock;
  std::unordered_multimap<uint64_t, CodeBuffer*> byWords;
  std::deque<CodeBuffer*> idle;  // unheld, oldest first
};

Shared& shared() {
  static Shared* s = new Shared;  // outlives every holder's destructor
  return *s;
}

uint64_t words_hash(const uint32_t* words, size_t bytes) {
  uint64_t h = 1469598103934665603ull ^ bytes;
  for (size_t i = 0; i < bytes / 4; ++i) h = (h ^ words[i]) * 1099511628211ull;
  return h;
}

void release_pages(CodeBuffer* b) {
  if (b->base) {
    VirtualFree(b->base, b->size, MEM_DECOMMIT);
    VirtualFree(b->base, 0, MEM_RELEASE);
  }
  std::free(b);
}

}  // namespace

CodeBuffer* SysCodeBufferAlloc(size_t size) {
  if (size == 0) return nullptr;
  auto* b = static_cast<CodeBuffer*>(std::calloc(1, sizeof(CodeBuffer)));
  if (!b) return nullptr;
  b->size = size;
  b->base = VirtualAlloc(nullptr, size, MEM_COMMIT, PAGE_EXECUTE_READ);
  if (!b->base) {
    std::free(b);
    return nullptr;
  }
  return b;
}

void* SysCodeBufferBeginWrite(CodeBuffer* b, size_t size) {
  if (!b || !b->base || size > b->size) return nullptr;
  DWORD old = 0;
  return VirtualProtect(b->base, size, PAGE_READWRITE | PAGE_NOCACHE, &old) ? b->base : nullptr;
}

void SysCodeBufferEndWrite(CodeBuffer* b, size_t size) {
  if (!b) return;
  DWORD old = 0;
  if (b->base) VirtualProtect(b->base, size, PAGE_EXECUTE_READ, &old);
  CacheSync(CACHE_SYNC_INSTRUCTIONS);
}

void SysCodeBufferFree(CodeBuffer* b) {
  if (!b) return;
  if (!b->shared) {
    release_pages(b);
    return;
  }
  Shared& s = shared();
  CodeBuffer* evicted = nullptr;
  {
    std::lock_guard<std::mutex> hold(s.lock);
    if (--b->holds > 0) return;
    s.idle.push_back(b);
    if (static_cast<int32_t>(s.idle.size()) > kSysCodeBufferIdleKept) {
      evicted = s.idle.front();
      s.idle.pop_front();
      const uint64_t h = words_hash(static_cast<const uint32_t*>(evicted->base), evicted->size);
      auto [it, end] = s.byWords.equal_range(h);
      for (; it != end; ++it)
        if (it->second == evicted) {
          s.byWords.erase(it);
          break;
        }
    }
  }
  if (evicted) release_pages(evicted);
}

CodeBuffer* SysCodeBufferShare(const uint32_t* words, size_t bytes, int32_t* status) {
  *status = 0;
  if (!words || bytes == 0) return nullptr;
  const uint64_t h = words_hash(words, bytes);
  Shared& s = shared();
  {
    std::lock_guard<std::mutex> hold(s.lock);
    auto [it, end] = s.byWords.equal_range(h);
    for (; it != end; ++it) {
      CodeBuffer* b = it->second;
      if (b->size != bytes || std::memcmp(b->base, words, bytes) != 0) continue;
      if (b->holds++ == 0)
        for (auto i = s.idle.begin(); i != s.idle.end(); ++i)
          if (*i == b) {
            s.idle.erase(i);
            break;
          }
      return b;
    }
  }
  CodeBuffer* b = SysCodeBufferAlloc(bytes);
  if (!b) {
    *status = -1;
    return nullptr;
  }
  void* w = SysCodeBufferBeginWrite(b, bytes);
  if (!w) {
    SysCodeBufferFree(b);
    *status = -2;
    return nullptr;
  }
  std::memcpy(w, words, bytes);
  SysCodeBufferEndWrite(b, bytes);
  b->shared = true;
  b->holds = 1;
  std::lock_guard<std::mutex> hold(s.lock);
  s.byWords.emplace(h, b);
  return b;
}

int32_t SysCodeBufferIdleCount() {
  Shared& s = shared();
  std::lock_guard<std::mutex> hold(s.lock);
  return static_cast<int32_t>(s.idle.size());
}
