#include "ldp/ovnpvtrecorder.h"

#include <cstring>

#include "ce/bytes.h"
#include "ce/files.h"
#include "ce/kernel.h"
#include "ce/time.h"
#include "ce/wstr.h"
#include "ovnerrorlog.h"

namespace {

class WriteLock {
 public:
  explicit WriteLock(CRITICAL_SECTION* cs) : m_cs(cs) { EnterCriticalSection(m_cs); }
  ~WriteLock() { LeaveCriticalSection(m_cs); }

 private:
  CRITICAL_SECTION* m_cs;
};

bool ReadExact(HANDLE file, void* buffer, DWORD n, DWORD* got) {
  *got = 0;
  return ReadFile(file, buffer, n, got, nullptr) && *got == n;
}

bool ReadU32(HANDLE file, uint32_t* value) {
  uint8_t raw[4];
  DWORD got = 0;
  if (!ReadExact(file, raw, 4, &got)) {
    if (got != 0) SetFilePointer(file, -static_cast<LONG>(got), nullptr, FILE_CURRENT);
    return false;
  }
  *value = ce::get_le32(raw);
  return true;
}

bool Exists(const WCHAR* name) {
  HANDLE h = CreateFileW(name, GENERIC_READ, FILE_SHARE_READ | FILE_SHARE_WRITE, nullptr,
                         OPEN_EXISTING, 0, nullptr);
  if (h == INVALID_HANDLE_VALUE) return false;
  CloseHandle(h);
  return true;
}

void AppendNumber(WCHAR* out, uint32_t n) {
  out[0] = u'_';
  out[1] = static_cast<WCHAR>(u'0' + n / 100);
  out[2] = static_cast<WCHAR>(u'0' + n / 10 % 10);
  out[3] = static_cast<WCHAR>(u'0' + n % 10);
  out[4] = 0;
}

}  // namespace

ovnCPvtRecorder::ovnCPvtRecorder()
    : m_hRecord(INVALID_HANDLE_VALUE), m_hPlayback(INVALID_HANDLE_VALUE) {
  InitializeCriticalSection(&m_WriteLock);
}

ovnCPvtRecorder::~ovnCPvtRecorder() {
  CloseRecord();
  ClosePlayback();
  DeleteCriticalSection(&m_WriteLock);
}

bool ovnCPvtRecorder::OpenRecord(const WCHAR* path) {
  if (path == nullptr || path[0] == 0) return false;
  {
    WriteLock lock(&m_WriteLock);
    if (m_hRecord != INVALID_HANDLE_VALUE) {
      CloseHandle(m_hRecord);
      m_hRecord = INVALID_HANDLE_VALUE;
    }
    m_hRecord = CreateFileW(path, GENERIC_WRITE, FILE_SHARE_READ, nullptr, CREATE_NEW, 0, nullptr);
    if (m_hRecord != INVALID_HANDLE_VALUE) {
      m_nRecordStartTick = GetTickCount();
      ce_wcsncpy(m_szRecordName, path, OVN_PVT_NAME_CHARS + 7);
      return true;
    }
  }
  return OpenNumberedRecord(path);
}

bool ovnCPvtRecorder::OpenNumberedRecord(const WCHAR* path) {
  if (path == nullptr || path[0] == 0 || IsRecording()) return false;
  WCHAR base[OVN_PVT_BASE_CHARS + 1] = {};
  ce_wcsncpy(base, path, OVN_PVT_BASE_CHARS);
  base[OVN_PVT_BASE_CHARS] = 0;
  WCHAR ext[7] = u".bin";
  const size_t len = ce_wcslen(base);
  // The extension is the last "." within the final six characters, never
  // the first character.
  for (size_t i = len; i > 1 && len - i < 6; --i) {
    if (base[i - 1] == u'.') {
      ce_wcsncpy(ext, base + i - 1, 6);
      ext[6] = 0;
      base[i - 1] = 0;
      break;
    }
  }
  WCHAR name[OVN_PVT_NAME_CHARS] = {};
  WriteLock lock(&m_WriteLock);
  for (uint32_t n = 0; n <= OVN_PVT_MAX_NUMBER; ++n) {
    ce_wcscpy(name, base);
    AppendNumber(name + ce_wcslen(name), n);
    ce_wcscat(name, ext);
    if (!Exists(name)) break;
  }
  m_hRecord = CreateFileW(name, GENERIC_WRITE, FILE_SHARE_READ, nullptr, CREATE_ALWAYS, 0, nullptr);
  if (m_hRecord == INVALID_HANDLE_VALUE) {
    ovnErrorLogPost("ovnrecorder", 120, "Failed to open PVT record file");
    return false;
  }
  m_nRecordStartTick = GetTickCount();
  ce_wcscpy(m_szRecordName, name);
  return true;
}

bool ovnCPvtRecorder::WriteRecord(uint32_t length, const void* data) {
  WriteLock lock(&m_WriteLock);
  if (m_hRecord == INVALID_HANDLE_VALUE || (data == nullptr && length != 0)) return false;
  uint8_t head[8];
  ce::put_le32(head, GetTickCount() - m_nRecordStartTick);
  ce::put_le32(head + 4, length);
  DWORD written = 0;
  DWORD total = 0;
  bool ok = WriteFile(m_hRecord, head, 8, &written, nullptr) && written == 8;
  total += written;
  if (ok && length != 0) {
    written = 0;
    ok = WriteFile(m_hRecord, data, length, &written, nullptr) && written == length;
    total += written;
  }
  if (!ok) {
    // Withdraw the whole record, stamp included, so the file still reads.
    SetFilePointer(m_hRecord, -static_cast<LONG>(total), nullptr, FILE_CURRENT);
    SetEndOfFile(m_hRecord);
  }
  return ok;
}

void ovnCPvtRecorder::CloseRecord() {
  WriteLock lock(&m_WriteLock);
  if (m_hRecord != INVALID_HANDLE_VALUE) {
    CloseHandle(m_hRecord);
    m_hRecord = INVALID_HANDLE_VALUE;
  }
}

bool ovnCPvtRecorder::IsRecording() {
  WriteLock lock(&m_WriteLock);
  return m_hRecord != INVALID_HANDLE_VALUE;
}

bool ovnCPvtRecorder::OpenPlayback(const WCHAR* path, uint32_t startSecond) {
  ClosePlayback();
  m_nPlaybackStartTick = 0;
  m_nFirstStamp = 0;
  m_nPosition = 0;
  if (path == nullptr) return false;
  m_hPlayback = CreateFileW(path, GENERIC_READ, FILE_SHARE_READ | FILE_SHARE_WRITE, nullptr,
                            OPEN_EXISTING, 0, nullptr);
  if (m_hPlayback == INVALID_HANDLE_VALUE) return false;
  uint32_t first = 0;
  const bool ok = ReadU32(m_hPlayback, &first);
  SetFilePointer(m_hPlayback, 0, nullptr, FILE_BEGIN);
  if (!ok) {
    ClosePlayback();  // too short to hold a record
    return false;
  }
  m_nFirstStamp = first;
  if (startSecond != 0) Seek(startSecond);
  return true;
}

bool ovnCPvtRecorder::ReadRecord(uint32_t* length, uint8_t* buffer, uint32_t capacity) {
  if (length == nullptr) return false;
  *length = 0;
  if (m_hPlayback == INVALID_HANDLE_VALUE) return false;
  uint32_t stamp = 0;
  if (!ReadU32(m_hPlayback, &stamp)) return false;
  uint32_t size = 0;
  bool ok = ReadU32(m_hPlayback, &size);
  if (ok && (buffer == nullptr || static_cast<uint64_t>(capacity) < uint64_t{size} + 1)) {
    SetFilePointer(m_hPlayback, -4, nullptr, FILE_CURRENT);
    ok = false;
  } else if (ok) {
    DWORD got = 0;
    if (!ReadExact(m_hPlayback, buffer, size, &got)) {
      SetFilePointer(m_hPlayback, -static_cast<LONG>(got + 4), nullptr, FILE_CURRENT);
      ok = false;
    } else {
      buffer[size] = 0;
      *length = size;
    }
  }
  if (ok) {
    if (m_nPlaybackStartTick == 0) {
      m_nPlaybackStartTick = GetTickCount();
      m_nFirstStamp = stamp;
    }
    const uint32_t fileNow = GetTickCount() + m_nFirstStamp - m_nPlaybackStartTick;
    if (static_cast<int32_t>(stamp - fileNow) > 0) Sleep(stamp - fileNow);
  }
  m_nPosition = stamp - m_nFirstStamp;
  return ok;
}

void ovnCPvtRecorder::Rewind() {
  if (m_hPlayback == INVALID_HANDLE_VALUE) return;
  m_nPosition = 0;
  SetFilePointer(m_hPlayback, 0, nullptr, FILE_BEGIN);
  m_nPlaybackStartTick = GetTickCount();
}

void ovnCPvtRecorder::Seek(uint32_t second) {
  if (m_hPlayback == INVALID_HANDLE_VALUE) return;
  const uint64_t target = uint64_t{second} * 1000;
  if (second == 0 || target < m_nPosition) {
    m_nPosition = 0;
    SetFilePointer(m_hPlayback, 0, nullptr, FILE_BEGIN);
  }
  bool found = false;
  for (;;) {
    uint32_t stamp = 0;
    if (!ReadU32(m_hPlayback, &stamp)) break;
    m_nPosition = stamp - m_nFirstStamp;
    if (m_nPosition >= target) {
      SetFilePointer(m_hPlayback, -4, nullptr, FILE_CURRENT);
      found = true;
      break;
    }
    uint32_t size = 0;
    if (!ReadU32(m_hPlayback, &size)) break;
    if (size > 0x7FFFFFFFu) break;
    SetFilePointer(m_hPlayback, static_cast<LONG>(size), nullptr, FILE_CURRENT);
  }
  if (!found) {
    SetFilePointer(m_hPlayback, 0, nullptr, FILE_BEGIN);
    m_nPosition = 0;
    m_nPlaybackStartTick = GetTickCount();
  } else {
    m_nPlaybackStartTick = GetTickCount() - m_nPosition;
  }
}

void ovnCPvtRecorder::ClosePlayback() {
  if (m_hPlayback != INVALID_HANDLE_VALUE) {
    CloseHandle(m_hPlayback);
    m_hPlayback = INVALID_HANDLE_VALUE;
  }
}

void ovnCPvtRecorder::ResumePlayback() { m_nPlaybackStartTick = GetTickCount() - m_nPosition; }

int32_t ovnCPvtRecorder::GetPlaybackSecond() const {
  return m_hPlayback == INVALID_HANDLE_VALUE ? -1 : static_cast<int32_t>(m_nPosition / 1000);
}
