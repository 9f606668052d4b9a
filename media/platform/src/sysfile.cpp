// Stream files (OS file, memory stream, background writer) and the
// file-system helpers, on platform/core's file calls.
//
// The background writer's ring: the caller fills buffers[fillIndex]; a full
// buffer is handed over by advancing fillIndex and raising `filled`; the
// thread writes buffers[drainIndex] and lowers `filled`. The caller waits
// (on `drained`) only while all three buffers are full, and a flush waits
// until `filled` is 0 before it writes the partial fill buffer itself, so
// the file always receives the bytes in order.
#include <algorithm>
#include <cstdlib>
#include <cstring>
#include <new>
#include <string>

#include "ce/files.h"
#include "ce/kernel.h"
#include "ce/time.h"
#include "ce/wstr.h"
#include "media/sysfile.h"
#include "sysfile_internal.h"

namespace {

// Serves three kinds of stream through one SysFile handle, whose kind selects the os_, mem_ or
// writer_ function behind each SysFile call. Memory streams keep the current chunk's data, length
// and offset in the handle, and mem_stand switches them together. A background writer shares its
// OS handle with its thread, so operations that need the real file position or size first drain
// the ring through writer_flush. The rest wraps file-system calls by path and runs directory
// searches that read one entry ahead.
constexpr int32_t kCopyPiece = 4096;
constexpr uint64_t kFileTime1970 = 116444736000000000ull;  // 100 ns units from 1601
constexpr uint64_t kFileTimePerSecond = 10000000ull;

// Zeroed memory matters: a null chunks pointer marks a fixed memory stream, and offsets start at
// 0. The block comes from calloc, so the close functions release it with free, not delete.
SysFile* new_handle(size_t bytes) { return static_cast<SysFile*>(std::calloc(1, bytes)); }

HANDLE os_handle(SysFile* f) { return static_cast<HANDLE>(f->target); }

// ---- OS files -----------------------------------------------------------------

int32_t os_read(SysFile* f, void* buffer, int32_t count) {
  // Stays 0 at the end of the file, so the end and a failed read give the same answer.
  DWORD done = 0;
  if (count <= 0 || !ReadFile(os_handle(f), buffer, static_cast<DWORD>(count), &done, nullptr))
    return 0;
  return static_cast<int32_t>(done);
}

// Answers the bytes really written, or 0 on failure. The writer functions compare this with the
// requested length to detect a short write.
int32_t os_write(HANDLE h, const void* buffer, int32_t count) {
  DWORD done = 0;
  if (count <= 0 || !WriteFile(h, buffer, static_cast<DWORD>(count), &done, nullptr)) return 0;
  return static_cast<int32_t>(done);
}

// Origin 1 is the end and 2 the current position, which differs from the usual SEEK_ numbering;
// other values mean the start.
DWORD os_method(int32_t origin) {
  return origin == 1 ? FILE_END : origin == 2 ? FILE_CURRENT : FILE_BEGIN;
}

// The new position, or -1.
int64_t os_seek(HANDLE h, int32_t origin, int64_t offset) {
  // SetFilePointer takes the offset in two halves and returns the upper half of the new position
  // through the same variable.
  LONG high = static_cast<LONG>(offset >> 32);
  // 0xFFFFFFFF is both the failure value and a legal lower half, as at position 0x1FFFFFFFF.
  // Clearing the last error first lets the check below tell the two apart.
  SetLastError(ERROR_SUCCESS);
  const DWORD low = SetFilePointer(h, static_cast<LONG>(offset), &high, os_method(origin));
  if (low == INVALID_SET_FILE_POINTER && GetLastError() != ERROR_SUCCESS) return -1;
  // The upper half goes through DWORD so that no sign bits spread: high 1 and low 0x10 give
  // 0x100000010.
  return static_cast<int64_t>((static_cast<uint64_t>(static_cast<DWORD>(high)) << 32) | low);
}

int64_t os_size(HANDLE h) {
  DWORD high = 0;
  // As in os_seek, a size whose lower half is 0xFFFFFFFF must not pass for an error.
  SetLastError(ERROR_SUCCESS);
  const DWORD low = GetFileSize(h, &high);
  if (low == INVALID_FILE_SIZE && GetLastError() != ERROR_SUCCESS) return -1;
  return static_cast<int64_t>((static_cast<uint64_t>(high) << 32) | low);
}

// ---- memory streams --------------------------------------------------------------

void mem_stand(SysFile* f, SysMemChunk* c, int32_t offset) {
  // These fields have to change together, because mem_read and mem_write copy by target,
  // chunkLength and chunkOffset and look at the list only when a chunk is used up.
  f->chunks->current = c;
  f->target = c->data();
  f->chunkLength = c->size;
  f->chunkOffset = offset;
}

// The position is not stored for a growable stream: it is the sizes of the chunks before the
// current one plus the offset. Offset 100 in the second chunk, after a first of 16384, gives
// 16484. A fixed stream's offset is its position.
int32_t mem_tell(SysFile* f) {
  if (!f->chunks) return f->chunkOffset;
  int32_t before = 0;
  for (SysMemChunk* c = f->chunks->head; c && c != f->chunks->current; c = c->next)
    before += c->size;
  return before + f->chunkOffset;
}

int32_t mem_read(SysFile* f, void* buffer, int32_t count) {
  if (count <= 0 || !buffer) return 0;
  // Chunks can hold more bytes than the stream's length after SysMemFileSetSize, so the length
  // limits the read. A position beyond the length makes count negative, and the loop does not run.
  if (f->chunks) count = std::min(count, f->dataLength - mem_tell(f));
  auto* out = static_cast<uint8_t*>(buffer);
  int32_t done = 0;
  while (done < count) {
    int32_t room = f->chunkLength - f->chunkOffset;
    // A chunk is left only when more bytes are wanted, so the stream may stand at the end of a
    // chunk between calls.
    if (room <= 0) {
      if (!f->chunks || !f->chunks->current->next) break;
      mem_stand(f, f->chunks->current->next, 0);
      continue;
    }
    const int32_t n = std::min(count - done, room);
    std::memcpy(out + done, static_cast<uint8_t*>(f->target) + f->chunkOffset, n);
    f->chunkOffset += n;
    done += n;
  }
  return done;
}

int32_t mem_write(SysFile* f, const void* buffer, int32_t count) {
  if (count <= 0 || !buffer) return 0;
  const auto* in = static_cast<const uint8_t*>(buffer);
  int32_t done = 0;
  while (done < count) {
    int32_t room = f->chunkLength - f->chunkOffset;
    if (room <= 0) {
      // A fixed buffer cannot grow; the write ends short and the caller sees the smaller count.
      if (!f->chunks) break;
      SysMemChunk* next = f->chunks->current->next;
      if (!next) {
        // Zeroed: a size set past the written end reads these bytes.
        next = static_cast<SysMemChunk*>(std::calloc(1, sizeof(SysMemChunk) + kMemChunkBytes));
        // Bytes already copied stay in the stream, and done reports them.
        if (!next) break;
        next->size = kMemChunkBytes;
        next->next = nullptr;
        f->chunks->current->next = next;
        // Capacity stays the sum of the chunk sizes, which is the limit SysMemFileSetSize clamps
        // to.
        f->capacity += kMemChunkBytes;
      }
      mem_stand(f, next, 0);
      continue;
    }
    const int32_t n = std::min(count - done, room);
    std::memcpy(static_cast<uint8_t*>(f->target) + f->chunkOffset, in + done, n);
    f->chunkOffset += n;
    done += n;
  }
  // Overwriting earlier bytes must not shorten the stream. A new stream with a default chunk
  // already has length 16384, so writing 10 bytes leaves it at 16384 until SysMemFileSetSize trims
  // it.
  if (f->chunks) f->dataLength = std::max(f->dataLength, mem_tell(f));
  return done;
}

void mem_set_pos(SysFile* f, int64_t target) {
  // A target outside the data is moved to the nearest end instead of failing: -5 becomes 0, and a
  // target past the length becomes the length.
  const int32_t to = static_cast<int32_t>(std::clamp<int64_t>(target, 0, f->dataLength));
  if (!f->chunks) {
    f->chunkOffset = to;
    return;
  }
  int32_t rest = to;
  SysMemChunk* c = f->chunks->head;
  // The strict comparison leaves a position on a chunk boundary at the end of the earlier chunk.
  // Position 16384 after a first chunk of 16384 stands there with offset 16384, which works even
  // when no next chunk exists.
  while (rest > c->size && c->next) {
    rest -= c->size;
    c = c->next;
  }
  mem_stand(f, c, rest);
}

// Uses the same origin codes as os_method, but an unknown origin answers 1 and leaves the position
// alone.
int32_t mem_seek(SysFile* f, int32_t origin, int64_t offset) {
  int64_t target;
  if (origin == 0)
    target = offset;
  else if (origin == 1)
    target = f->dataLength + offset;
  else if (origin == 2)
    target = mem_tell(f) + offset;
  else
    return 1;
  mem_set_pos(f, target);
  return 0;
}

// A fixed stream's buffer belongs to whoever opened it and is not freed here.
int32_t mem_close(SysFile* f) {
  if (f->chunks) {
    SysMemChunk* c = f->chunks->head->next;  // the first chunk lives in the list's block
    while (c) {
      SysMemChunk* next = c->next;
      std::free(c);
      c = next;
    }
    std::free(f->chunks);
  }
  std::free(f);
  return 1;
}

// ---- background writer ------------------------------------------------------------

void writer_lock(SysWriterState* w) { SysMutexLock(w->lock); }
void writer_unlock(SysWriterState* w) { SysMutexUnlock(w->lock); }

DWORD writer_thread(void* parameter) {
  auto* f = static_cast<SysFile*>(parameter);
  SysWriterState* w = f->writer;
  while (!w->stop.load()) {
    // The wait has no timeout, so writer_close must set the event after raising stop or the thread
    // would sleep on.
    SysEventWait(w->wake, 0xFFFFFFFFu);
    // An auto-reset event does not count, so one wake can stand for several full buffers. Draining
    // until filled is 0 takes them all, and the stop flag is looked at only after that.
    while (w->filled.load() > 0) {
      const int32_t i = w->drainIndex;
      const int32_t length = w->lengths[i];
      // The write runs without the lock, so the caller can go on filling another buffer meanwhile.
      if (os_write(os_handle(f), w->buffers[i], length) != length) {
        // The data still buffered is lost; every later write answers 0.
        w->stop.store(2);
        // The error flag is set before the count falls to 0. In the other order writer_drain could
        // see an empty ring with no error and report success.
        w->filled.store(0);
        SysEventSet(w->drained);
        return 1;
      }
      // The length is cleared while the thread still owns the buffer. Once filled drops, the
      // caller may append to it and relies on a length of 0.
      w->lengths[i] = 0;
      writer_lock(w);
      w->drainIndex = (i + 1) % kWriterBuffers;
      w->filled.fetch_sub(1);
      writer_unlock(w);
      SysEventSet(w->drained);
    }
  }
  w->filled.store(0);
  SysEventSet(w->drained);
  return 0;
}

// Wakes the thread and waits until it has taken every full buffer. False
// when the thread stopped on a short write.
bool writer_drain(SysWriterState* w) {
  while (w->filled.load() > 0) {
    if (w->stop.load() == 2) return false;
    w->wakes.fetch_add(1);
    SysEventSet(w->wake);
    // The timeout makes the loop look at filled and stop again every 100 ms at the latest, so it
    // does not depend on receiving a signal for each buffer.
    SysEventWait(w->drained, 100);
  }
  return w->stop.load() != 2;
}

bool writer_flush(SysFile* f) {
  SysWriterState* w = f->writer;
  if (!writer_drain(w)) return false;
  // With filled at 0 the thread has nothing to write, so the caller may use the file handle
  // itself. The reference lets the reset below reach the ring's own length.
  int32_t& pending = w->lengths[w->fillIndex];
  if (pending > 0) {
    if (os_write(os_handle(f), w->buffers[w->fillIndex], pending) != pending) return false;
    pending = 0;
  }
  // Also asks the system to push its cached data to the device, which makes a flush costly for
  // frequent size queries and seeks.
  return FlushFileBuffers(os_handle(f)) != FALSE;
}

int32_t writer_write(SysFile* f, const void* buffer, int32_t count) {
  SysWriterState* w = f->writer;
  if (count <= 0 || !buffer) return 0;
  // This position runs ahead of the disk by the buffered bytes, so SysFileTell can answer it
  // without a flush.
  w->position += count;
  if (w->stop.load()) return 0;
  const auto* in = static_cast<const uint8_t*>(buffer);
  // Data larger than a whole buffer bypasses the ring. Everything buffered must reach the file
  // first to keep the order; if that fails the answer is -1, not 0. Exactly 131072 bytes still go
  // through the ring.
  if (count > kWriterBufferBytes) {
    if (!writer_flush(f)) return -1;
    return os_write(os_handle(f), in, count);
  }
  int32_t& length = w->lengths[w->fillIndex];
  // With 131000 bytes in the buffer and 200 to write, 72 fit here and 128 go to the next buffer.
  const int32_t first = std::min(count, kWriterBufferBytes - length);
  std::memcpy(w->buffers[w->fillIndex] + length, in, first);
  length += first;
  // A buffer filled to its last byte is not handed over yet. The next write finds no room, copies
  // 0 bytes here and passes it on, or a flush writes it.
  if (first == count) return count;

  writer_lock(w);
  // The index runs 0, 1, 2 and back to 0, in the order the thread drains. Index and count change
  // under one lock, so they stay in step.
  w->fillIndex = (w->fillIndex + 1) % kWriterBuffers;
  w->filled.fetch_add(1);
  writer_unlock(w);
  w->wakes.fetch_add(1);
  SysEventSet(w->wake);
  // All three full: the new fill buffer is still being written.
  while (w->filled.load() == kWriterBuffers) {
    if (w->stop.load()) return 0;
    SysEventWait(w->drained, 100);
  }
  // A failing thread sets filled to 0, which also ends the wait above, so the flag has to be
  // checked once more before copying.
  if (w->stop.load()) return 0;
  int32_t& next = w->lengths[w->fillIndex];
  // The rest fits: count is at most one buffer, and this buffer is empty because its length was
  // cleared before it came back to the caller.
  std::memcpy(w->buffers[w->fillIndex] + next, in + first, count - first);
  next += count - first;
  return count;
}

int32_t writer_seek(SysFile* f, int32_t origin, int64_t offset) {
  // Buffered bytes belong at the old position and must be written before the pointer moves. The
  // idle ring also means that the thread is not using the shared handle during the seek.
  if (!writer_flush(f)) return -1;
  const int64_t at = os_seek(os_handle(f), origin, offset);
  if (at < 0) return -1;
  f->writer->position = at;
  return 0;
}

void writer_release(SysFile* f) {
  SysWriterState* w = f->writer;
  if (w->wake) SysEventClose(w->wake);
  if (w->drained) SysEventClose(w->drained);
  SysMutexDestroy(w->lock);
  // The state was built by placement new inside the handle's block, so only its destructor runs
  // here; the caller frees the block. The thread must have ended by now, since it uses the events
  // and the lock.
  w->~SysWriterState();
}

int32_t writer_close(SysFile* f) {
  SysWriterState* w = f->writer;
  writer_flush(f);
  // A 2 left by a failed write is kept and not turned into an ordinary stop.
  if (w->stop.load() == 0) w->stop.store(1);
  // The thread is usually asleep with an empty ring and needs this wake to notice the stop flag.
  SysEventSet(w->wake);
  // The handle must outlive the thread: wait for its end, however long
  // the last write takes.
  WaitForSingleObject(w->thread, INFINITE);
  SysThreadClose(w->thread);
  writer_release(f);
  const BOOL closed = CloseHandle(os_handle(f));
  std::free(f);
  return closed ? 1 : 0;
}

SysFile* open_writer(HANDLE h) {
  // Handle and writer state share one block, with the state directly behind the handle, so a
  // single free releases both.
  SysFile* f = new_handle(sizeof(SysFile) + sizeof(SysWriterState));
  if (!f) return nullptr;
  f->kind = kSysFileWriter;
  // Kind, target and writer are in place before the thread starts, because writer_thread reads
  // them from the handle.
  f->target = h;
  auto* w = new (reinterpret_cast<uint8_t*>(f) + sizeof(SysFile)) SysWriterState{};
  f->writer = w;
  w->lock = SysMutexCreate();
  w->wake = SysEventCreate(FALSE);
  w->drained = SysEventCreate(FALSE);
  if (w->lock && w->wake && w->drained) {
    w->thread = SysThreadCreate(writer_thread, f);
    if (w->thread && SysThreadResume(w->thread) == kSysOk) return f;
    if (w->thread) {
      TerminateThread(w->thread, 1);
      SysThreadClose(w->thread);
    }
  }
  // The OS handle is not closed on this path; it stays with SysFileOpen, which closes it when it
  // gets null.
  writer_release(f);
  std::free(f);
  return nullptr;
}

}  // namespace

// ---- opening -------------------------------------------------------------------------

SysFile* SysFileOpen(const WCHAR* path, int32_t mode) {
  if (!path) return nullptr;
  DWORD access = GENERIC_READ, share = FILE_SHARE_READ, disposition = OPEN_EXISTING;
  bool toEnd = false;
  // Modes 2, 5 and 7 empty an existing file, 3 and 6 keep it and start at its end, and 4 needs an
  // existing file for reading and writing. Modes 1 and 6 let others write at the same time. Any
  // other number, 0 included, reads an existing file.
  switch (mode) {
    case 1: share = FILE_SHARE_READ | FILE_SHARE_WRITE; break;
    case 2: access = GENERIC_WRITE, share = 0, disposition = CREATE_ALWAYS; break;
    case 3: access = GENERIC_WRITE, share = 0, disposition = OPEN_ALWAYS, toEnd = true; break;
    case 4: access = GENERIC_READ | GENERIC_WRITE, share = 0; break;
    case 5: access = GENERIC_READ | GENERIC_WRITE, share = 0, disposition = CREATE_ALWAYS; break;
    case 6:
      access = GENERIC_READ | GENERIC_WRITE, share = FILE_SHARE_READ | FILE_SHARE_WRITE;
      disposition = OPEN_ALWAYS, toEnd = true;
      break;
    case 7: access = GENERIC_WRITE, share = 0, disposition = CREATE_ALWAYS; break;
    default: break;
  }
  HANDLE h = CreateFileW(path, access, share, nullptr, disposition, FILE_ATTRIBUTE_NORMAL, nullptr);
  if (h == INVALID_HANDLE_VALUE) return nullptr;
  // Origin 1 is the end of the file. Only the starting position is set, so a later seek can still
  // lead to earlier bytes.
  if (toEnd && os_seek(h, 1, 0) < 0) {
    CloseHandle(h);
    return nullptr;
  }
  // In mode 7 open_writer fills in kind and target itself, which is why the assignment below skips
  // that mode.
  SysFile* f = mode == 7 ? open_writer(h) : new_handle(sizeof(SysFile));
  if (!f) {
    CloseHandle(h);
    return nullptr;
  }
  if (mode != 7) {
    f->kind = kSysFileOs;
    f->target = h;
  }
  return f;
}

SysFile* SysFileCreate(const WCHAR* path) { return SysFileOpen(path, 2); }

SysFile* SysFileOpenNarrow(const char* path, int32_t mode) {
  if (!path) return nullptr;
  const size_t bytes = std::strlen(path);
  // Leaves room for the terminator in the fixed array; a longer path is refused, not cut.
  if (bytes > MAX_PATH - 1) return nullptr;
  WCHAR wide[MAX_PATH];
  if (SysMbToWide(1, path, -1, wide, MAX_PATH) <= 0) return nullptr;
  return SysFileOpen(wide, mode);
}

SysFile* SysMemFileOpen(void* buffer, int32_t length) {
  SysFile* f = new_handle(sizeof(SysFile));
  if (!f) return nullptr;
  f->kind = kSysFileMemory;
  if (buffer) {
    // The stream works directly in the caller's buffer, which must outlive it. Its full length
    // counts as data at once, and a negative length gives an empty stream.
    const int32_t n = std::max(length, 0);
    f->target = buffer;
    f->chunkLength = f->dataLength = f->capacity = n;
    return f;
  }
  // Only lengths from 1 to 16383 size the first chunk: 100 gives 100 bytes, while 0 or 50000 gives
  // 16384. Later chunks are 16384 each.
  const int32_t first = (length >= 1 && length < kMemChunkBytes) ? length : kMemChunkBytes;
  // The stream's data starts as the whole first chunk, readable before any
  // write: zeroed, so a reader never sees what the heap held there.
  auto* list = static_cast<SysMemChunkList*>(
      std::calloc(1, sizeof(SysMemChunkList) + sizeof(SysMemChunk) + first));
  if (!list) {
    std::free(f);
    return nullptr;
  }
  auto* chunk = reinterpret_cast<SysMemChunk*>(list + 1);
  chunk->size = first;
  chunk->next = nullptr;
  list->head = chunk;
  f->chunks = list;
  mem_stand(f, chunk, 0);
  f->dataLength = f->capacity = first;
  return f;
}

// ---- operations on any kind ------------------------------------------------------------

int32_t SysFileClose(SysFile* f) {
  if (!f) return 0;
  switch (f->kind) {
    case kSysFileOs: {
      const BOOL ok = CloseHandle(os_handle(f));
      std::free(f);
      return ok ? 1 : 0;
    }
    case kSysFileMemory: return mem_close(f);
    case kSysFileWriter: return writer_close(f);
    default: return 0;
  }
}

int64_t SysFileGetSize(SysFile* f) {
  if (!f) return -1;
  switch (f->kind) {
    case kSysFileOs: return os_size(os_handle(f));
    case kSysFileMemory: return f->dataLength;
    // Buffered bytes are not in the file yet, so the size is asked only after a flush; a failed
    // flush answers -1.
    case kSysFileWriter: return writer_flush(f) ? os_size(os_handle(f)) : -1;
    default: return 0;
  }
}

int32_t SysFileRead(SysFile* f, void* buffer, int32_t count) {
  if (!f || !buffer) return 0;
  switch (f->kind) {
    case kSysFileOs:
    case kSysFileWriter: return os_read(f, buffer, count);  // a writer's file is write-only
    case kSysFileMemory: return mem_read(f, buffer, count);
    default: return 0;
  }
}

int32_t SysFileWrite(SysFile* f, const void* buffer, int32_t count) {
  if (!f || !buffer) return 0;
  switch (f->kind) {
    case kSysFileOs: return os_write(os_handle(f), buffer, count);
    case kSysFileMemory: return mem_write(f, buffer, count);
    case kSysFileWriter: return writer_write(f, buffer, count);
    default: return 0;
  }
}

int32_t SysFileSeek(SysFile* f, int32_t origin, int64_t offset) {
  if (!f) return -1;
  switch (f->kind) {
    // os_seek yields the new position, which is reduced to 0 or -1 here; SysFileTell gives the
    // position.
    case kSysFileOs: return os_seek(os_handle(f), origin, offset) < 0 ? -1 : 0;
    case kSysFileMemory: return mem_seek(f, origin, offset);
    case kSysFileWriter: return writer_seek(f, origin, offset);
    default: return 0;
  }
}

int64_t SysFileTell(SysFile* f) {
  if (!f) return -1;
  switch (f->kind) {
    // Moving by 0 from the current position changes nothing and returns where the file stands.
    case kSysFileOs: return os_seek(os_handle(f), 2, 0);
    case kSysFileMemory: return mem_tell(f);
    case kSysFileWriter: return f->writer->position;
    default: return 0;
  }
}

int32_t SysMemFileSetSize(SysFile* f, int32_t length) {
  if (!f || f->kind != kSysFileMemory) return -1;
  // Allocates nothing: a length above the capacity is cut to it. The position stays where it is,
  // even when the data now ends before it.
  f->dataLength = std::clamp(length, 0, f->capacity);
  return f->dataLength;
}

int32_t SysFileCopyData(SysFile* source, SysFile* destination, int32_t count) {
  auto* piece = static_cast<uint8_t*>(std::malloc(kCopyPiece));
  if (!piece) return 0;
  int32_t written = 0, ask = kCopyPiece;
  while (written < count) {
    const int32_t left = count - written;
    // The last piece is cut to what is left, so 10000 bytes go as 4096, 4096 and 1808.
    if (left < kCopyPiece) ask = left;
    const int32_t got = SysFileRead(source, piece, ask);
    // An empty or failed read becomes a put of 0, which ends the copy. The result is then the
    // number of bytes the destination accepted, less than count if the source ran out.
    const int32_t put = got > 0 ? SysFileWrite(destination, piece, got) : 0;
    if (put <= 0) break;
    written += put;
    if (put != got) break;
    ask = got;
  }
  std::free(piece);
  return written;
}

// ---- file-system helpers ------------------------------------------------------------------

int32_t SysAttributeClass(DWORD a) {
  // Exact comparison: a file with only the archive or only the normal attribute is class 16.
  // Archive together with read-only falls through and gives 1.
  if (a == FILE_ATTRIBUTE_ARCHIVE || a == FILE_ATTRIBUTE_NORMAL) return 16;
  int32_t c = 0;
  // The values add up as bits, so a hidden system folder is 2 + 4 + 8 = 14.
  if (a & FILE_ATTRIBUTE_READONLY) c += 1;
  if (a & FILE_ATTRIBUTE_HIDDEN) c += 2;
  if (a & FILE_ATTRIBUTE_SYSTEM) c += 4;
  if (a & FILE_ATTRIBUTE_DIRECTORY) c += 8;
  return c;
}

uint32_t SysFileTimeToSeconds(uint32_t low, uint32_t high) {
  const uint64_t t = (static_cast<uint64_t>(high) << 32) | low;
  // Times before 1970 become 0; the unsigned subtraction below would wrap to a huge value.
  if (t < kFileTime1970) return 0;
  // 50000000 units past the 1970 mark divide to 5 seconds; a remainder below one second is
  // dropped.
  return static_cast<uint32_t>((t - kFileTime1970) / kFileTimePerSecond);
}

namespace {

void fill_info(SysFileInfo* info, const WIN32_FIND_DATAW& d) {
  info->attributeClass = SysAttributeClass(d.dwFileAttributes);
  info->size = (static_cast<uint64_t>(d.nFileSizeHigh) << 32) | d.nFileSizeLow;
  info->created =
      SysFileTimeToSeconds(d.ftCreationTime.dwLowDateTime, d.ftCreationTime.dwHighDateTime);
  info->lastAccess =
      SysFileTimeToSeconds(d.ftLastAccessTime.dwLowDateTime, d.ftLastAccessTime.dwHighDateTime);
  info->lastWrite =
      SysFileTimeToSeconds(d.ftLastWriteTime.dwLowDateTime, d.ftLastWriteTime.dwHighDateTime);
}

bool first_match(const WCHAR* path, WIN32_FIND_DATAW& d) {
  if (!path) return false;
  HANDLE h = FindFirstFileW(path, &d);
  if (h == INVALID_HANDLE_VALUE) return false;
  // Only the first entry is wanted. Its data is already in d, so the search can end at once.
  FindClose(h);
  return true;
}

}  // namespace

int32_t SysFileExists(const WCHAR* path) {
  if (!path) return 0;
  const DWORD a = GetFileAttributesW(path);
  // The failure value has all bits set, the directory bit among them, so it is tested on its own
  // before the bits mean anything.
  return a != INVALID_FILE_ATTRIBUTES && !(a & FILE_ATTRIBUTE_DIRECTORY) ? 1 : 0;
}

// Answers 0 for a missing file as well as for an empty one; SysFileExists tells them apart.
uint64_t SysGetFileSizeByName(const WCHAR* path) {
  WIN32_FIND_DATAW d;
  if (!first_match(path, d)) return 0;
  return (static_cast<uint64_t>(d.nFileSizeHigh) << 32) | d.nFileSizeLow;
}

BOOL SysFileDelete(const WCHAR* path) { return path && DeleteFileW(path); }
BOOL SysFileMove(const WCHAR* s, const WCHAR* d) { return s && d && MoveFileW(s, d); }
// The destination comes first here and in SysFileCopyTo, the reverse of SysFileMove.
BOOL SysFileMoveTo(const WCHAR* d, const WCHAR* s) { return SysFileMove(s, d); }
BOOL SysFileCopyTo(const WCHAR* d, const WCHAR* s, BOOL failIfExists) {
  return s && d && CopyFileW(s, d, failIfExists);
}

BOOL SysIsDirectory(const WCHAR* path) {
  if (!path) return FALSE;
  const DWORD a = GetFileAttributesW(path);
  // Without the first test a missing path would count as a directory, since the failure value has
  // that bit set.
  return a != INVALID_FILE_ATTRIBUTES && (a & FILE_ATTRIBUTE_DIRECTORY) ? TRUE : FALSE;
}

BOOL SysCreateDirectory(const WCHAR* path) { return path && CreateDirectoryW(path, nullptr); }
BOOL SysRemoveDirectory(const WCHAR* path) { return path && RemoveDirectoryW(path); }

int32_t SysGetFreeSpace(const WCHAR* volume, uint64_t* result) {
  if (!volume || !*volume || !result) return kSysBadArg;
  ULARGE_INTEGER freeToCaller{};
  // Asks for the bytes available to the calling user, which a quota can make smaller than the
  // volume's free space.
  if (!GetDiskFreeSpaceExW(volume, &freeToCaller, nullptr, nullptr)) {
    *result = 0;
    return kSysFail;
  }
  *result = freeToCaller.QuadPart;
  return kSysOk;
}

int32_t SysGetFileInfo(SysFileInfo* info, const WCHAR* path) {
  WIN32_FIND_DATAW d;
  if (!info || !first_match(path, d)) return 0;
  fill_info(info, d);
  return 1;
}

// With a null result the converted time replaces the input.
int32_t SysTimeToLocal(uint32_t* time, uint32_t* result) {
  if (!time) return 0;
  // The constant is 64 bits wide, so the product is too; in 32 bits it would overflow after 429
  // seconds.
  const uint64_t t = *time * kFileTimePerSecond + kFileTime1970;
  FILETIME utc{static_cast<DWORD>(t), static_cast<DWORD>(t >> 32)}, local{};
  if (!FileTimeToLocalFileTime(&utc, &local)) return 0;
  *(result ? result : time) = SysFileTimeToSeconds(local.dwLowDateTime, local.dwHighDateTime);
  return 1;
}

// ---- directory enumeration -----------------------------------------------------------------

struct SysFind {
  int32_t filter;
  // Nonzero while pending holds an entry that has not been handed out.
  int32_t more;
  // The search pattern's folder with its trailing separator, or empty when the pattern has none.
  // Found entries carry bare names, so this goes in front of them.
  std::u16string folder;
  HANDLE os;
  WIN32_FIND_DATAW pending;
};

SysFind* SysFindFirst(const WCHAR* path, int32_t kindFilter) {
  if (!path) return nullptr;
  auto* f = new (std::nothrow) SysFind{};
  if (!f) return nullptr;
  try {
    std::u16string pattern(path);
    // A path that ends in a separator stands for everything in that folder.
    if (!pattern.empty() && (pattern.back() == u'\\' || pattern.back() == u'/')) pattern += u"*.*";
    const size_t cut = pattern.find_last_of(u"\\/");
    if (cut != std::u16string::npos) f->folder = pattern.substr(0, cut + 1);
    f->filter = kindFilter;
    f->os = FindFirstFileW(pattern.c_str(), &f->pending);
    // A search without a match still returns a handle; its first find_next simply reports the end.
    f->more = f->os != INVALID_HANDLE_VALUE;
  } catch (...) {
    // Only the string work above can throw, and it comes before the search is opened, so no search
    // handle is left to close here.
    delete f;
    return nullptr;
  }
  return f;
}

SysFind* SysFindFirstFixed(const WCHAR* path, int32_t kindFilter) {
  if (!path || ce_wcslen(path) >= MAX_PATH) return nullptr;
  return SysFindFirst(path, kindFilter);
}

namespace {

// The next entry of the filter's kind, taken from the pending one on.
bool find_next(SysFind* f, WIN32_FIND_DATAW& entry, std::u16string& full, size_t capacity) {
  if (!f) return false;
  while (f->more) {
    entry = f->pending;
    // Reads ahead before the filter runs, so that the continue statements below move on to a new
    // entry instead of meeting the same one again.
    f->more = FindNextFileW(f->os, &f->pending) ? 1 : 0;
    const bool folder = (entry.dwFileAttributes & FILE_ATTRIBUTE_DIRECTORY) != 0;
    // For a filter other than kSysFindAll, an entry passes when being a folder agrees with the
    // filter being kSysFindFolders. The system's . and .. entries count as folders and are not
    // removed.
    if (f->filter != kSysFindAll && folder != (f->filter == kSysFindFolders)) continue;
    full = f->folder + entry.cFileName;
    if (full.size() + 1 > capacity) continue;  // a cut path would name another file
    return true;
  }
  return false;
}

}  // namespace

int32_t SysFindNextName(SysFind* f, WCHAR* destination, int32_t* isFolder, int32_t capacity) {
  WIN32_FIND_DATAW entry;
  std::u16string full;
  // Capacity counts characters including the terminator; 0 or less means MAX_PATH. find_next skips
  // paths that do not fit, so the copy and the final 0 stay inside the buffer.
  if (!destination || !find_next(f, entry, full, capacity > 0 ? capacity : MAX_PATH)) return 0;
  std::copy(full.begin(), full.end(), destination);
  destination[full.size()] = 0;
  if (isFolder) *isFolder = (entry.dwFileAttributes & FILE_ATTRIBUTE_DIRECTORY) ? 1 : 0;
  return 1;
}

int32_t SysFindNext(SysFind* f, WCHAR* destination, SysFileInfo* info, int32_t capacity) {
  WIN32_FIND_DATAW entry;
  std::u16string full;
  if (!destination || !find_next(f, entry, full, capacity > 0 ? capacity : MAX_PATH)) return 0;
  std::copy(full.begin(), full.end(), destination);
  destination[full.size()] = 0;
  if (info) fill_info(info, entry);
  return 1;
}

void SysFindClose(SysFind* f) {
  if (!f) return;
  // A search that matched nothing has no system handle to close, but the object must still be
  // deleted.
  if (f->os != INVALID_HANDLE_VALUE && f->os) FindClose(f->os);
  delete f;
}
