// Memory pools, strings, conversions, ticks and synchronisation of the media
// platform layer, on platform/core's Windows CE calls.
#include "media/sys.h"

#include <cstdarg>
#include <cstdlib>
#include <cstring>
#include <new>
#include <string>

#include "ce/codepage.h"
#include "ce/kernel.h"
#include "ce/time.h"
#include "ce/wstr.h"

namespace {

// Pool block header: payload size (bytes, multiple of 4; -1 ends the chain)
// and the in-use flag. The payload follows the header directly.
struct PoolHeader {
  int32_t size;
  // 0 while free. SysPoolBlockFree merges free neighbours, so two free blocks do not stand side by
  // side.
  int32_t used;
};
static_assert(sizeof(PoolHeader) == 8, "pool header is two 32-bit words");
constexpr int32_t kPoolEnd = -1;
// A remainder with a payload below this stays with the allocated block instead of becoming a block
// of its own.
constexpr int32_t kMinSplitRest = 32;

// Must not be called on the end header, whose size of -1 is a mark and not a length.
PoolHeader* next_header(PoolHeader* h) {
  return reinterpret_cast<PoolHeader*>(reinterpret_cast<char*>(h + 1) + h->size);
}

}  // namespace

// ---- memory ----------------------------------------------------------------

void* SysMemAlloc(SysPool pool, size_t size) {
  // A null pool means the C heap. The block must go back through SysMemFree with the same pool,
  // since nothing in the block tells which one it came from.
  return pool ? SysPoolBlockAlloc(pool, size) : std::malloc(size);
}

void SysMemFree(SysPool pool, void* block) {
  if (pool)
    SysPoolBlockFree(pool, block);
  else
    std::free(block);
}

// The pool is not used: the block goes to the C heap's realloc, so it must be null or come from a
// null pool.
void* SysMemRealloc(SysPool, void* block, size_t size) { return std::realloc(block, size); }
void* SysLocalAlloc(void*, size_t size) { return LocalAlloc(0, size); }
void SysLocalFree(void*, void* block) {
  if (block) LocalFree(block);
}
// In this and the next three calls a length of zero returns before the C library is reached, so
// the pointers may then be null.
void* SysMemSet(void* d, int32_t b, size_t n) { return n ? std::memset(d, b, n) : d; }
void* SysMemCopy(void* d, const void* s, size_t n) { return n ? std::memcpy(d, s, n) : d; }
void* SysMemMove(void* d, const void* s, size_t n) { return n ? std::memmove(d, s, n) : d; }
int32_t SysMemCompare(const void* a, const void* b, size_t n) {
  return n ? std::memcmp(a, b, n) : 0;
}

// First fit: walks the chain from the start and takes the first free block that is large enough. A
// request for 10 bytes becomes 12; a free block of 64 leaves 64 - 12 - 8 = 44 and is split, while
// one of 48 leaves 28 and is handed out whole. The walk takes no lock, so threads sharing a pool
// must take turns.
void* SysPoolBlockAlloc(SysPool pool, size_t size) {
  // The upper limit keeps the rounded size within int32_t.
  if (!pool || size == 0 || size > 0x7FFFFFF0u) return nullptr;
  const int32_t want = static_cast<int32_t>((size + 3) & ~size_t{3});
  for (auto* h = static_cast<PoolHeader*>(pool); h->size != kPoolEnd; h = next_header(h)) {
    if (h->used || h->size < want) continue;
    const int32_t rest = h->size - want - static_cast<int32_t>(sizeof(PoolHeader));
    if (rest >= kMinSplitRest) {
      auto* split = reinterpret_cast<PoolHeader*>(reinterpret_cast<char*>(h + 1) + want);
      split->size = rest;
      split->used = 0;
      h->size = want;
    }
    h->used = 1;
    return h + 1;
  }
  return nullptr;
}

// Finds the block by walking the chain, which also yields the previous header needed for merging.
// A pointer that is no block's payload start is ignored.
void SysPoolBlockFree(SysPool pool, void* block) {
  if (!pool || !block) return;
  PoolHeader* previous = nullptr;
  for (auto* h = static_cast<PoolHeader*>(pool); h->size != kPoolEnd;
       previous = h, h = next_header(h)) {
    if (static_cast<void*>(h + 1) != block) continue;
    h->used = 0;
    PoolHeader* next = next_header(h);
    // The following block is absorbed first, so the previous one then takes the combined size.
    // With 16 free, 12 being freed and 44 free, the middle grows to 12 + 44 + 8 = 64 and the first
    // to 16 + 64 + 8 = 88.
    if (next->size != kPoolEnd && !next->used)
      h->size += next->size + static_cast<int32_t>(sizeof(PoolHeader));
    if (previous && !previous->used)
      previous->size += h->size + static_cast<int32_t>(sizeof(PoolHeader));
    return;
  }
}

// Lays out one free block and the end header, and answers the memory itself as the pool, which
// stays the caller's to release. 64 bytes give a payload of 64 - 16 = 48 with the end header at
// offset 56. The smallest area, 20 bytes, holds a single 4-byte block. Formatting an area again
// drops whatever was allocated in it.
SysPool SysPoolFormat(void* memory, size_t bytes) {
  if (!memory || (reinterpret_cast<uintptr_t>(memory) & 3) || bytes < 2 * sizeof(PoolHeader) + 4 ||
      bytes > 0x7FFFFFF0u)
    return nullptr;
  auto* h = static_cast<PoolHeader*>(memory);
  h->size = static_cast<int32_t>((bytes - 2 * sizeof(PoolHeader)) & ~size_t{3});
  h->used = 0;
  PoolHeader* end = next_header(h);
  end->size = kPoolEnd;
  end->used = 0;
  return memory;
}

// ---- strings -----------------------------------------------------------------

size_t SysStrLen(const char* s) { return std::strlen(s); }
char* SysStrCopy(char* d, const char* s) { return std::strcpy(d, s); }
int32_t SysStrCmp(const char* a, const char* b) { return std::strcmp(a, b); }
int32_t SysStrNCmp(const char* a, const char* b, size_t n) { return std::strncmp(a, b, n); }
// Folds only A to Z; other bytes compare as unsigned values. The result is the difference of the
// first unequal pair, so "B" against "a" gives 98 - 97 = 1.
int32_t SysStrICmp(const char* a, const char* b) {
  for (;; ++a, ++b) {
    const int32_t ca = (*a >= 'A' && *a <= 'Z') ? *a + 32 : static_cast<unsigned char>(*a);
    const int32_t cb = (*b >= 'A' && *b <= 'Z') ? *b + 32 : static_cast<unsigned char>(*b);
    if (ca != cb || !ca) return ca - cb;
  }
}
int32_t SysAtoi(const char* s) { return static_cast<int32_t>(std::atoi(s)); }

// Text that does not fit is cut and still terminated, but the answer is -1: "hello" with capacity
// 4 leaves "hel". The length is returned only when the whole text fits.
int32_t SysSprintf(char* buffer, size_t capacity, const char* format, ...) {
  if (!buffer || !capacity || !format) return -1;
  va_list args;
  va_start(args, format);
  std::string text = ce::vformat(format, args);
  va_end(args);
  const bool fits = text.size() < capacity;
  const size_t n = fits ? text.size() : capacity - 1;
  std::memcpy(buffer, text.data(), n);
  buffer[n] = 0;
  return fits ? static_cast<int32_t>(n) : -1;
}

LONG SysWtol(const WCHAR* s) { return _wtol(s); }
size_t SysWcsLen(const WCHAR* s) { return ce_wcslen(s); }
WCHAR* SysWcsStr(const WCHAR* h, const WCHAR* n) { return ce_wcsstr(h, n); }
WCHAR* SysWcsChr(const WCHAR* s, WCHAR c) { return ce_wcschr(s, c); }
WCHAR* SysWcsRChr(const WCHAR* s, WCHAR c) { return ce_wcsrchr(s, c); }
WCHAR* SysWcsCat(WCHAR* d, const WCHAR* s) { return ce_wcscat(d, s); }
WCHAR* SysWcsCopy(WCHAR* d, const WCHAR* s) { return ce_wcscpy(d, s); }
WCHAR* SysWcsNCopy(WCHAR* d, const WCHAR* s, size_t n) { return ce_wcsncpy(d, s, n); }
int32_t SysWcsCmp(const WCHAR* a, const WCHAR* b) { return ce_wcscmp(a, b); }
int32_t SysWcsICmp(const WCHAR* a, const WCHAR* b) { return _wcsicmp(a, b); }
int32_t SysWcsNICmp(const WCHAR* a, const WCHAR* b, size_t n) { return _wcsnicmp(a, b, n); }
ULONG SysWcsToUL(const WCHAR* s, WCHAR** end, int32_t base) { return ce_wcstoul(s, end, base); }

int32_t SysSwprintf(WCHAR* buffer, size_t capacity, const WCHAR* format, ...) {
  if (!buffer || !capacity || !format) return -1;
  va_list args;
  va_start(args, format);
  const int32_t n = ce_vswprintf(buffer, capacity, format, args);
  va_end(args);
  return n;
}

// Digits are produced lowest first and then written out in reverse; the do loop makes 0 give "0".
// A short buffer keeps the leading digits: 12345 with capacity 4 gives "123" and answers 3.
int32_t SysFormatDecimal(uint64_t value, WCHAR* out, int32_t capacity) {
  if (!out || capacity <= 0) return 0;
  WCHAR digits[20];
  int32_t n = 0;
  do {
    digits[n++] = static_cast<WCHAR>(u'0' + value % 10);
    value /= 10;
  } while (value && n < 19);
  int32_t written = 0;
  for (int32_t i = n - 1; i >= 0 && written < capacity - 1; --i) out[written++] = digits[i];
  out[written] = 0;
  return written;
}

// Joins the parts with dots: 1, 2, 3 and "beta" give "1.2.3.beta", while an empty text leaves
// "1.2.3" without a trailing dot. Only the numbers can cause kSysBufTooSmall; a text that is too
// long is cut and the call still answers kSysOk.
int32_t SysFormatVersion(uint32_t major, uint32_t minor, uint32_t build, const WCHAR* text,
                         WCHAR* out, int32_t capacity) {
  if (!text || !out || capacity <= 0) return kSysBadArg;
  const uint32_t numbers[3] = {major, minor, build};
  int32_t at = 0;
  out[0] = 0;
  for (int32_t i = 0; i < 3; ++i) {
    at += SysFormatDecimal(numbers[i], out + at, capacity - at);
    // Past this check there is room for both the dot and the terminator written below.
    if (at >= capacity - 1) return kSysBufTooSmall;
    if (i < 2 || *text) {
      out[at++] = u'.';
      out[at] = 0;
    }
  }
  while (*text && at < capacity - 1) out[at++] = *text++;
  out[at] = 0;
  return kSysOk;
}

// ---- conversions ---------------------------------------------------------------

int32_t SysNarrowToWide(const char* bytes, WCHAR* out, int32_t count) {
  if (!bytes || !out || count <= 0) return 0;
  int32_t i = 0;
  for (; i < count - 1; ++i) {
    // Going through unsigned char keeps 0xE9 as 0x00E9 where plain char is signed, instead of
    // 0xFFE9.
    out[i] = static_cast<WCHAR>(static_cast<unsigned char>(bytes[i]));
    if (!out[i]) return i + 1;
  }
  out[i] = 0;
  return i + 1;
}

// Keeps only the low byte of each character, so 0x0141 becomes 0x41. A character such as 0x0100
// has a low byte of zero and ends the result there.
int32_t SysWideToNarrow(const WCHAR* chars, char* out, int32_t count) {
  if (!chars || !out || count <= 0) return 0;
  int32_t i = 0;
  for (; i < count - 1; ++i) {
    out[i] = static_cast<char>(chars[i] & 0xFF);
    if (!out[i]) return i + 1;
  }
  out[i] = 0;
  return i + 1;
}

namespace {
// cp is set only when the answer is true, so callers must return before using it otherwise.
bool code_page_of(int32_t selector, UINT& cp) {
  if (selector == 0)
    cp = CP_ACP;
  else if (selector == 1)
    cp = CP_OEMCP;
  else
    return false;
  return true;
}
}  // namespace

// An unknown selector answers 0, as a failed conversion does. The lengths are passed on with the
// meaning MultiByteToWideChar gives them.
int32_t SysMbToWide(int32_t selector, const char* s, int32_t n, WCHAR* d, int32_t dn) {
  UINT cp;
  if (!code_page_of(selector, cp)) return 0;
  return MultiByteToWideChar(cp, 0, s, n, d, dn);
}

int32_t SysWideToMb(int32_t selector, const WCHAR* s, int32_t n, char* d, int32_t dn) {
  UINT cp;
  if (!code_page_of(selector, cp)) return 0;
  return WideCharToMultiByte(cp, 0, s, n, d, dn, nullptr, nullptr);
}

// ---- time and random numbers ---------------------------------------------------

uint32_t SysGetTickCount() { return GetTickCount(); }

int32_t SysRandom() {
  std::srand(GetTickCount());
  return std::rand();
}

// ---- critical sections, events, threads -----------------------------------------

SysMutex SysMutexCreate() {
  auto* cs = new (std::nothrow) CRITICAL_SECTION;
  if (cs) InitializeCriticalSection(cs);
  return cs;
}

// No thread may hold the section or wait for it at this point.
int32_t SysMutexDestroy(SysMutex section) {
  if (!section) return kSysOk;
  auto* cs = static_cast<CRITICAL_SECTION*>(section);
  DeleteCriticalSection(cs);
  delete cs;
  return kSysOk;
}

int32_t SysMutexLock(SysMutex section) {
  if (!section) return kSysBadArg;
  EnterCriticalSection(static_cast<CRITICAL_SECTION*>(section));
  return kSysOk;
}

int32_t SysMutexUnlock(SysMutex section) {
  if (!section) return kSysBadArg;
  LeaveCriticalSection(static_cast<CRITICAL_SECTION*>(section));
  return kSysOk;
}

// The event starts unsignalled. Without manualReset, a successful wait resets it and releases one
// waiter.
SysEvent SysEventCreate(BOOL manualReset) {
  return CreateEventW(nullptr, manualReset, FALSE, nullptr);
}

int32_t SysEventClose(SysEvent event) {
  if (!event) return kSysBadArg;
  return CloseHandle(event) ? kSysOk : kSysFail;
}

// kSysFail covers a timeout as well as a failed wait; the two cannot be told apart here.
int32_t SysEventWait(SysEvent event, uint32_t milliseconds) {
  if (!event) return kSysBadArg;
  return WaitForSingleObject(event, milliseconds) == WAIT_OBJECT_0 ? kSysOk : kSysFail;
}

int32_t SysEventSet(SysEvent event) {
  if (!event) return kSysBadArg;
  return SetEvent(event) ? kSysOk : kSysFail;
}

int32_t SysEventReset(SysEvent event) {
  if (!event) return kSysBadArg;
  return ResetEvent(event) ? kSysOk : kSysFail;
}

// The thread is created suspended and does not run until SysThreadResume, so the caller can store
// the handle and finish its setup first.
SysThread SysThreadCreate(SysThreadProc procedure, void* parameter) {
  if (!procedure) return nullptr;
  return CreateThread(nullptr, 0, procedure, parameter, CREATE_SUSPENDED, nullptr);
}

int32_t SysThreadResume(SysThread thread) {
  if (!thread) return kSysBadArg;
  // ResumeThread answers the previous suspend count, so every value but 0xFFFFFFFF is a success.
  return ResumeThread(thread) == 0xFFFFFFFFu ? kSysFail : kSysOk;
}

// Closes only the handle; it neither stops the thread nor waits for it. Null is accepted, unlike
// in SysEventClose.
int32_t SysThreadClose(SysThread thread) {
  if (thread) CloseHandle(thread);
  return kSysOk;
}

int32_t SysSleep(void*, uint32_t milliseconds) {
  Sleep(milliseconds);
  return kSysOk;
}
