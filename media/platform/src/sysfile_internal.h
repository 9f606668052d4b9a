// The stream handle's layout, shared by sysfile.cpp and its tests (which
// watch the memory stream's chunks and the writer's ring).
#pragma once

#include <atomic>
#include <cstdint>

#include "media/sysfile.h"

constexpr int32_t kSysFileOs = 1;
constexpr int32_t kSysFileMemory = 2;
constexpr int32_t kSysFileWriter = 3;

constexpr int32_t kMemChunkBytes = 16384;
constexpr int32_t kWriterBufferBytes = 131072;
constexpr int32_t kWriterBuffers = 3;

// A chunk's header; its data follows it.
struct SysMemChunk {
  int32_t size;
  SysMemChunk* next;
  uint8_t* data() { return reinterpret_cast<uint8_t*>(this + 1); }
};

// The chunk list of a growable stream; its first chunk follows it in the
// same block.
struct SysMemChunkList {
  SysMemChunk* head;
  SysMemChunk* current;
};

// The background writer's state. The lock guards the indexes and the
// filled count against the caller; each buffer's length is written by
// whoever owns that buffer at the moment (the caller the fill buffer, the
// thread the one it drains). The stop/error flag and the filled count are
// atomic because both sides poll them.
struct SysWriterState {
  SysThread thread;
  SysMutex lock;
  SysEvent wake;     // auto-reset: buffers are waiting for the thread
  SysEvent drained;  // auto-reset: the thread finished a buffer or stopped
  int64_t position;
  std::atomic<int32_t> stop;  // 1 close asked, 2 a write came up short
  int32_t drainIndex;
  int32_t fillIndex;
  std::atomic<int32_t> filled;
  int32_t lengths[kWriterBuffers];
  std::atomic<uint32_t> wakes;  // times the caller woke the thread
  uint8_t buffers[kWriterBuffers][kWriterBufferBytes];
};

struct SysFile {
  void* target;  // OS handle (kinds 1, 3) or the current chunk's data (kind 2)
  int32_t kind;
  int32_t chunkLength;
  int32_t chunkOffset;
  SysMemChunkList* chunks;  // null for a fixed memory stream
  int32_t dataLength;
  int32_t capacity;
  SysWriterState* writer;
};
