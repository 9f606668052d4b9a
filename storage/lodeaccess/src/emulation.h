// The device-database emulation on SQLite: fills a UdaBackendTable with its
// entries. Called only under the storage access API lock.
#pragma once

#include "lodeaccess/uda_backend.h"

#include <cstddef>
#include <cstdint>
#include <vector>

namespace lodeaccess {

void EmuBind(UdaBackendTable* table);
// Whether the emulation has a volume of exactly this path mounted.
bool EmuHasVolume(const char16_t* path);
// The read-ahead hint of an emulation database handle (UdaSetReadAheadStop).
BOOL EmuSetReadAheadStop(HANDLE raw, const void* term);
// A walk's next entries with their rows in one call (UdaReadNextRecords),
// and the handle put back on one of them (UdaRewindNextRecords).
DWORD EmuReadNext(HANDLE raw, DWORD type, DWORD max, void* out);
BOOL EmuRewindNext(HANDLE raw, DWORD index);
// Fills the values a lent buffer left unread (UdaLoadRecordFields).
BOOL EmuLoadUnread(void* buffer, WORD ordinal);
// A seek by record id and a read of its row in one call (UdaReadRecordById).
BOOL EmuReadById(HANDLE raw, CEOID oid, void* out);
// UdaChangeCount.
uint64_t EmuChangeCount();
// UdaGetVolumeChangeCount: reads the count only, so rows held back for an
// insert stay held.
BOOL EmuVolumeChangeCount(HANDLE raw, unsigned long long* count);
// Gives back a record buffer a read of the emulation lent: false for any
// other buffer. Needs no lock; the only call here that may run without it.
bool EmuFreeLent(void* buffer);
// The same for `count` buffers under one pass of the lent table's lock;
// those not lent by the emulation (and nulls skipped) are appended to
// `others`.
void EmuFreeLentMany(void* const* buffers, size_t count, std::vector<void*>& others);

// The memory pool blocks the emulation and SQLite hold, for diagnosis;
// sqliteRouted is false where SQLite had started before the emulation and
// kept its own allocator.
struct EmuMemoryUse {
  uint32_t emulation;
  uint32_t sqlite;
  bool sqliteRouted;
};
EmuMemoryUse EmuMemoryBlocks();
// The write cursors a session holds open (a deletion opens one on its
// database; the end of a transaction closes them), for diagnosis.
size_t EmuSessionWriteCursors(HANDLE session);
// The same for a session handle of the storage access API.
size_t EmuWriteCursorsOfSession(HANDLE session);

// Emulation error codes beyond Win32's, as the thread's last error.
constexpr LONG kEmuBadArgument = -20001;
constexpr LONG kEmuPathTooLong = -20002;
constexpr LONG kEmuLimit = -20003;
constexpr LONG kEmuAlreadyRegistered = -20004;
constexpr LONG kEmuNoMemory = -20005;
constexpr LONG kEmuMissing = -20006;
constexpr LONG kEmuNoData = -20007;

}  // namespace lodeaccess
