// Files of the plug-in on device paths, and small shared helpers.
#include "stow_common.h"

#include <ce/error.h>
#include <ce/time.h>

namespace stowvol {

// Wraps one platform file handle for positioned access and adds the small path, name and time
// helpers used by the rest of the plug-in. Opening replaces any file already held, and the other
// file calls first test for an open handle, so a closed object answers with -1 or false. Appending
// is built from the size query and the positioned write.
bool StowFile::Open(const std::u16string& path, DWORD share, DWORD disposition, DWORD flags) {
  Close();
  m_h = CreateFileW(path.c_str(), GENERIC_READ | GENERIC_WRITE, share, nullptr, disposition, flags,
                    nullptr);
  return m_h != INVALID_HANDLE_VALUE;
}

void StowFile::Close() {
  if (m_h != INVALID_HANDLE_VALUE) CloseHandle(m_h);
  m_h = INVALID_HANDLE_VALUE;
}

int64_t StowFile::ReadAt(uint64_t offset, void* buffer, DWORD length) const {
  if (!IsOpen()) return -1;
  return ce::read_at(m_h, offset, buffer, length);
}

bool StowFile::WriteAt(uint64_t offset, const void* buffer, DWORD length) {
  if (!IsOpen()) return false;
  // The position travels in two halves: offset 0x100000010 becomes Offset 0x10 and OffsetHigh 1. A
  // short write counts as a failure.
  OVERLAPPED o{};
  o.Offset = static_cast<DWORD>(offset);
  o.OffsetHigh = static_cast<DWORD>(offset >> 32);
  DWORD done = 0;
  return WriteFile(m_h, buffer, length, &done, &o) && done == length;
}

bool StowFile::Append(const void* buffer, DWORD length) {
  const int64_t size = Size();
  return size >= 0 && WriteAt(static_cast<uint64_t>(size), buffer, length);
}

int64_t StowFile::Size() const {
  if (!IsOpen()) return -1;
  DWORD high = 0;
  const DWORD low = GetFileSize(m_h, &high);
  // 0xFFFFFFFF is also a valid low half of a large size, so only the last error tells a failure
  // from a real length.
  if (low == INVALID_FILE_SIZE && GetLastError() != 0) return -1;
  return static_cast<int64_t>((static_cast<uint64_t>(high) << 32) | low);
}

bool StowFile::Truncate(uint64_t size) {
  if (!IsOpen()) return false;
  LONG high = static_cast<LONG>(size >> 32);
  // The same ambiguity applies to the returned low half of the position. SetEndOfFile cuts or
  // extends at the file pointer, so the move has to succeed first.
  if (SetFilePointer(m_h, static_cast<LONG>(size & 0xFFFFFFFFu), &high, FILE_BEGIN) ==
          INVALID_SET_FILE_POINTER &&
      GetLastError() != 0)
    return false;
  return SetEndOfFile(m_h) != FALSE;
}

bool StowFile::Flush() { return IsOpen() && FlushFileBuffers(m_h); }

bool FileExists(const std::u16string& path) {
  return GetFileAttributesW(path.c_str()) != INVALID_FILE_ATTRIBUTES;
}

bool ReadWholeFile(const std::u16string& path, std::vector<uint8_t>& out) {
  StowFile f;
  if (!f.Open(path, FILE_SHARE_READ, OPEN_EXISTING)) return false;
  const int64_t size = f.Size();
  // The cap keeps the length within the DWORD that ReadAt takes. An empty file succeeds without a
  // read, while a short read fails.
  if (size < 0 || size > 0x7FFFFFFF) return false;
  out.assign(static_cast<size_t>(size), 0);
  return size == 0 || f.ReadAt(0, out.data(), static_cast<DWORD>(size)) == size;
}

bool IsSafeDatabaseName(const std::u16string& name) {
  if (name.empty()) return false;
  for (char16_t c : name)
    if (c < 0x20 || c == 0x7F || c == u'\\' || c == u'/' || c == u':') return false;
  return name.find(u"..") == std::u16string::npos;
}

FILETIME LocalNow() {
  SYSTEMTIME st{};
  GetLocalTime(&st);
  FILETIME ft{};
  SystemTimeToFileTime(&st, &ft);
  return ft;
}

}  // namespace stowvol
