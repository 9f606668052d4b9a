// Code buffers on the platform's virtual memory calls.
#include "media/codebuffer.h"

#include <cstdlib>

#include "ce/kernel.h"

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
  if (b->base) {
    VirtualFree(b->base, b->size, MEM_DECOMMIT);
    VirtualFree(b->base, 0, MEM_RELEASE);
  }
  std::free(b);
}
