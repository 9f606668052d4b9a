// Executable memory for one generated routine: committed executable and
// read-only, writable (and uncached) only while a generator fills it, then
// executable again with the instruction cache synchronised.
//
// Generators size the routine by a counting pass, allocate 4 x the word
// count, begin writing (the base is the entry point), emit the same words,
// and end writing. On the host the pages are plain mappings; the routines
// they hold are ARM words, run by an interpreter rather than the host CPU.
#pragma once

#include <cstddef>
#include <cstdint>

struct CodeBuffer {
  void* base;
  size_t size;    // as requested
  int32_t holds;  // holders of a shared buffer; 0 for a private one
  bool shared;
};

// Null for size 0 (no system call) or when memory runs out.
CodeBuffer* SysCodeBufferAlloc(size_t size);
// Makes the first size bytes writable: the base, or null for a null buffer
// or base, a size beyond the buffer (protection left alone), or a failed
// protection change.
void* SysCodeBufferBeginWrite(CodeBuffer* buffer, size_t size);
// Back to executable and read-only (a failure is not reported), then the
// instruction cache is synchronised. Null is ignored.
void SysCodeBufferEndWrite(CodeBuffer* buffer, size_t size);
// Decommits and releases the pages (when there are any) and frees the
// descriptor. A shared buffer loses a holder instead; unheld, it stays
// sealed for the next request of the same words. Null is ignored.
void SysCodeBufferFree(CodeBuffer* buffer);

// A sealed buffer holding these words: one already made with the same
// words when there is one (no system call), otherwise a new one. Contexts
// built alike make the same routine, and every new buffer costs protection
// changes that interrupt the other cores. The words are the key, so a
// buffer found always runs as a fresh one would. Null with *status -1 (no
// memory) or -2 (not writable); null for no words.
CodeBuffer* SysCodeBufferShare(const uint32_t* words, size_t bytes, int32_t* status);
// Unheld shared buffers kept at most, and how many there are now.
inline constexpr int32_t kSysCodeBufferIdleKept = 32;
int32_t SysCodeBufferIdleCount();

// The names the blit generators of the encoders use.
inline void* SysCodeBufferWritable(CodeBuffer* buffer, size_t size) {
  return SysCodeBufferBeginWrite(buffer, size);
}
inline void SysCodeBufferSeal(CodeBuffer* buffer, size_t size) {
  SysCodeBufferEndWrite(buffer, size);
}
