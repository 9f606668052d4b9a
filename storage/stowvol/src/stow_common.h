// Shared pieces of the Stowvol plug-in: its error codes, the files it keeps
// (device paths through the platform's file calls) and the per-database
// schema that segment files are packed by. All of it runs under the storage
// access provider's API lock, so nothing here locks.
#pragma once

#include <cstdint>
#include <string>
#include <vector>

#include <ce/cedb.h>
#include <ce/files.h>

namespace stowvol {

// The plug-in's own last-error codes.
constexpr LONG kErrAlreadyOpen = -200002;
constexpr LONG kErrNotOpen = -200005;
constexpr LONG kErrBadArgument = -200006;
constexpr LONG kErrFile = -200008;
constexpr LONG kErrNoRecord = -200010;
constexpr LONG kErrBadContents = -200011;
constexpr LONG kErrRefused = -200013;
constexpr LONG kErrStreamBuffer = -200015;
constexpr LONG kErrRecovery = -200018;
constexpr LONG kErrParent = -200019;
constexpr LONG kErrPacked = -200020;
constexpr LONG kErrNoStreamSlot = -200021;

// The caller's record buffer is too small (a Win32 code).
constexpr LONG kErrSmallBuffer = 122;

// Storage operations answer 0, 2 (opened after a repair) or a code above.
constexpr LONG kOk = 0;
constexpr LONG kRepaired = 2;

// First record number of every segment file.
constexpr DWORD kFirstRecord = 11;
// Record numbers fill bits 19..0 of a record identifier, segment numbers
// bits 31..20.
constexpr DWORD kMaxRecord = 0xFFFFF;
constexpr DWORD kMaxSegment = 0xFFF;

// What a segment needs to know of its database: the property types by
// ordinal (element k - 1 for ordinal k) and the key ordinal.
struct Schema {
  DWORD dbid = 0;
  std::vector<CEPROPID> props;
  WORD keyOrdinal = 0;
  int Count() const { return static_cast<int>(props.size()); }
};

// One open file on a device path. Positioned reads and writes; every
// failure is reported to the caller, which turns it into kErrFile.
class StowFile {
 public:
  StowFile() = default;
  StowFile(const StowFile&) = delete;
  StowFile& operator=(const StowFile&) = delete;
  ~StowFile() { Close(); }

  bool Open(const std::u16string& path, DWORD share, DWORD disposition, DWORD flags = 0);
  bool IsOpen() const { return m_h != INVALID_HANDLE_VALUE; }
  void Close();
  // Bytes read (fewer at the end), or -1.
  int64_t ReadAt(uint64_t offset, void* buffer, DWORD length) const;
  bool WriteAt(uint64_t offset, const void* buffer, DWORD length);
  bool Append(const void* buffer, DWORD length);
  int64_t Size() const;
  bool Truncate(uint64_t size);
  bool Flush();

 private:
  HANDLE m_h = INVALID_HANDLE_VALUE;
};

bool FileExists(const std::u16string& path);
// Reads a whole file; false when it cannot be opened or read.
bool ReadWholeFile(const std::u16string& path, std::vector<uint8_t>& out);

// Database names become file names: a name with a separator, ':', "..", a
// control character, or none at all is refused.
bool IsSafeDatabaseName(const std::u16string& name);

// Current local wall-clock time as a FILETIME (no time zone adjustment).
FILETIME LocalNow();

}  // namespace stowvol
