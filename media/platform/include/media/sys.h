// The media suite's platform layer: memory pools, strings, conversions,
// ticks, critical sections, events and threads as plain C-style calls that
// take opaque handles and never throw. Stream files are media/sysfile.h,
// settings media/sysprofile.h, containers media/ptrcontainers.h and
// media/sysarray.h, timers media/systimer.h.
//
// Status codes of every call that answers one (kSys*). A memory-pool handle
// of null means the C heap; any other handle is the first block of a pool
// chain (SysPoolBlockAlloc) in memory its owner prepared with SysPoolFormat.
// Pools are not synchronised: one thread at a time, or the caller's lock.
#pragma once

#include <cstddef>
#include <cstdint>

#include "ce/types.h"

constexpr int32_t kSysOk = 0;
constexpr int32_t kSysFail = 1;      // system call failed, time-out, not found
constexpr int32_t kSysBadArg = 2;    // null handle or pointer, empty text, out of range
constexpr int32_t kSysCompFail = 3;  // failed inside a component, unsupported
constexpr int32_t kSysNoMemory = 4;
constexpr int32_t kSysNotAvailable = 5;  // wrong state, end of a list, already present
constexpr int32_t kSysBufTooSmall = 9;

typedef void* SysPool;
typedef void* SysMutex;
typedef void* SysEvent;
typedef void* SysThread;
typedef DWORD (*SysThreadProc)(void* parameter);

// ---- memory ----------------------------------------------------------------

void* SysMemAlloc(SysPool pool, size_t size);
void SysMemFree(SysPool pool, void* block);
// C heap only; the pool is ignored, so never pass a pool block here.
void* SysMemRealloc(SysPool pool, void* block, size_t size);
void* SysLocalAlloc(void* ignored, size_t size);
void SysLocalFree(void* ignored, void* block);
void* SysMemSet(void* destination, int32_t byte, size_t count);
void* SysMemCopy(void* destination, const void* source, size_t count);
void* SysMemMove(void* destination, const void* source, size_t count);
int32_t SysMemCompare(const void* first, const void* second, size_t count);

// Pool chain: 8-byte headers {payload size (multiple of 4), in-use flag}
// each followed by its payload; a size of -1 ends the chain. First fit;
// a block is split when at least 32 bytes would remain free; freeing merges
// with free neighbours.
void* SysPoolBlockAlloc(SysPool pool, size_t size);
void SysPoolBlockFree(SysPool pool, void* block);
// Lays out `bytes` of caller memory (4-aligned, at least 16 bytes) as one
// free block and the terminator; answers the pool handle, or null.
SysPool SysPoolFormat(void* memory, size_t bytes);

// ---- narrow and wide strings (C run-time pass-throughs) --------------------

size_t SysStrLen(const char* s);
char* SysStrCopy(char* destination, const char* source);
int32_t SysStrCmp(const char* a, const char* b);
int32_t SysStrNCmp(const char* a, const char* b, size_t n);
int32_t SysStrICmp(const char* a, const char* b);
int32_t SysAtoi(const char* s);
// Formats into at most `capacity` bytes including the NUL (Windows printf
// semantics, ce/wstr.h). Returns the characters written, or -1 when the
// text was cut (the buffer then holds what fitted, terminated).
int32_t SysSprintf(char* buffer, size_t capacity, const char* format, ...);
LONG SysWtol(const WCHAR* s);
size_t SysWcsLen(const WCHAR* s);
WCHAR* SysWcsStr(const WCHAR* haystack, const WCHAR* needle);
WCHAR* SysWcsChr(const WCHAR* s, WCHAR c);
WCHAR* SysWcsRChr(const WCHAR* s, WCHAR c);
WCHAR* SysWcsCat(WCHAR* destination, const WCHAR* source);
WCHAR* SysWcsCopy(WCHAR* destination, const WCHAR* source);
WCHAR* SysWcsNCopy(WCHAR* destination, const WCHAR* source, size_t n);
int32_t SysWcsCmp(const WCHAR* a, const WCHAR* b);
int32_t SysWcsICmp(const WCHAR* a, const WCHAR* b);
int32_t SysWcsNICmp(const WCHAR* a, const WCHAR* b, size_t n);
ULONG SysWcsToUL(const WCHAR* s, WCHAR** end, int32_t base);
// As SysSprintf, `capacity` in characters.
int32_t SysSwprintf(WCHAR* buffer, size_t capacity, const WCHAR* format, ...);

// The value in decimal, cut to capacity - 1 digits and terminated; answers
// the digits written.
int32_t SysFormatDecimal(uint64_t value, WCHAR* out, int32_t capacity);
// "major.minor.build.text" ("1.5.0.07172006"); an empty text ends after the
// build number without a dot. 2 without text, buffer or capacity; 9 when a
// number leaves no room for one more character; else 0.
int32_t SysFormatVersion(uint32_t major, uint32_t minor, uint32_t build, const WCHAR* text,
                         WCHAR* out, int32_t capacity);

// ---- conversions -------------------------------------------------------------

// Copies up to `count` characters, stopping after a 0; the count-th is
// always written as 0. Each byte 0-255 becomes the character of that value
// (no sign extension). Answers the characters written with the 0.
int32_t SysNarrowToWide(const char* bytes, WCHAR* out, int32_t count);
// The same the other way, keeping the low byte of each character.
int32_t SysWideToNarrow(const WCHAR* chars, char* out, int32_t count);

// Selector 0: the ANSI code page, 1: the OEM code page; any other answers 0
// and leaves the destination alone. Answers the converter's count.
int32_t SysMbToWide(int32_t selector, const char* source, int32_t sourceBytes, WCHAR* destination,
                    int32_t destinationChars);
int32_t SysWideToMb(int32_t selector, const WCHAR* source, int32_t sourceChars, char* destination,
                    int32_t destinationBytes);

// ---- time and random numbers -------------------------------------------------

uint32_t SysGetTickCount();
// Reseeds the C generator with the tick count at every call.
int32_t SysRandom();

// ---- critical sections, events, threads --------------------------------------

SysMutex SysMutexCreate();
int32_t SysMutexDestroy(SysMutex section);
int32_t SysMutexLock(SysMutex section);
int32_t SysMutexUnlock(SysMutex section);

SysEvent SysEventCreate(BOOL manualReset);
int32_t SysEventClose(SysEvent event);
// 0 signalled; 1 time-out or failure; 2 null. 0xFFFFFFFF waits for ever.
int32_t SysEventWait(SysEvent event, uint32_t milliseconds);
int32_t SysEventSet(SysEvent event);
int32_t SysEventReset(SysEvent event);

// Created suspended: store the handle, then SysThreadResume.
SysThread SysThreadCreate(SysThreadProc procedure, void* parameter);
int32_t SysThreadResume(SysThread thread);
int32_t SysThreadClose(SysThread thread);
int32_t SysSleep(void* ignored, uint32_t milliseconds);
