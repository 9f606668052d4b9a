// The device requests: each reads its fields from the request data, runs one
// platform call or table operation and appends the reply values. Fields are
// read only inside the request; texts must end inside it. Paths from the PC
// are device paths under the device root: one that would leave it is
// refused with the call's not-found error.
#include <ce/bytes.h>
#include <ce/files.h>
#include <ce/module.h>
#include <ce/process.h>
#include <ce/registry.h>
#include <ce/sysinfo.h>
#include <ce/winuser.h>
#include <ce/time.h>

#include <cstring>
#include <ctime>
#include <new>
#include <vector>

#include "farhand/farhandce.h"
#include "server.h"

namespace {

constexpr DWORD kFail = 0xFFFFFFFFu;
constexpr HRESULT kEFail = static_cast<HRESULT>(0x80004005u);
BYTE g_ReadArea[farhand::kAreaSize];

// The request data with a read position; every read stays inside it.
class Request {
 public:
  Request(const void* data, DWORD length)
      : m_pData(static_cast<const BYTE*>(data)), m_dwLength(data ? length : 0) {}
  DWORD Length() const { return m_dwLength; }
  bool U32(DWORD& v) {
    if (m_dwLength - m_dwPos < 4) return false;
    v = ce::get_le32(m_pData + m_dwPos);
    m_dwPos += 4;
    return true;
  }
  bool I32(LONG& v) {
    DWORD u;
    if (!U32(u)) return false;
    v = static_cast<LONG>(u);
    return true;
  }
  // A text ending inside the data; `bytes` counts its terminator.
  bool Text(std::u16string& out, DWORD* bytes = nullptr) {
    out.clear();
    for (DWORD at = m_dwPos; m_dwLength - at >= 2; at += 2) {
      char16_t c = static_cast<char16_t>(ce::get_le16(m_pData + at));
      if (c == 0) {
        if (bytes) *bytes = at + 2 - m_dwPos;
        m_dwPos = at + 2;
        return true;
      }
      out.push_back(c);
    }
    return false;
  }
  const BYTE* Bytes(DWORD n) {
    if (m_dwLength - m_dwPos < n) return nullptr;
    const BYTE* p = m_pData + m_dwPos;
    m_dwPos += n;
    return p;
  }
  DWORD Left() const { return m_dwLength - m_dwPos; }

 private:
  const BYTE* m_pData;
  DWORD m_dwLength;
  DWORD m_dwPos = 0;
};

bool Contained(const std::u16string& path) { return ce::device_path_is_contained(path.c_str()); }

void PutTime(ovnCBuffer& b, const FILETIME& t) { b << t.dwLowDateTime << t.dwHighDateTime; }

// The device's 560-byte find record.
void PutFindData(ovnCBuffer& b, const WIN32_FIND_DATAW& f) {
  b << f.dwFileAttributes;
  PutTime(b, f.ftCreationTime);
  PutTime(b, f.ftLastAccessTime);
  PutTime(b, f.ftLastWriteTime);
  b << f.nFileSizeHigh << f.nFileSizeLow << f.dwOID;
  for (int i = 0; i < MAX_PATH; ++i) b << static_cast<unsigned short>(f.cFileName[i]);
}

void PutWide(ovnCBuffer& b, const WCHAR* text, DWORD units) {
  for (DWORD i = 0; i < units; ++i) b << static_cast<unsigned short>(text[i]);
}

void PutZeros(ovnCBuffer& b, DWORD n) {
  static const BYTE zeros[512] = {};
  while (n) {
    DWORD k = n < sizeof zeros ? n : sizeof zeros;
    b.Write(zeros, k);
    n -= k;
  }
}

void PutSystemTime(ovnCBuffer& b, const SYSTEMTIME& t) {
  for (WORD w :
       {t.wYear, t.wMonth, t.wDayOfWeek, t.wDay, t.wHour, t.wMinute, t.wSecond, t.wMilliseconds})
    b << static_cast<unsigned short>(w);
}

bool TakeSystemTime(Request& r, SYSTEMTIME& t) {
  const BYTE* p = r.Bytes(16);
  if (!p) return false;
  WORD* f[] = {&t.wYear, &t.wMonth,  &t.wDayOfWeek, &t.wDay,
               &t.wHour, &t.wMinute, &t.wSecond,    &t.wMilliseconds};
  for (int i = 0; i < 8; ++i) *f[i] = ce::get_le16(p + 2 * i);
  return true;
}

// The 172-byte time zone record.
void PutZone(ovnCBuffer& b, const TIME_ZONE_INFORMATION& z) {
  b << static_cast<int32_t>(z.Bias);
  PutWide(b, z.StandardName, 32);
  PutSystemTime(b, z.StandardDate);
  b << static_cast<int32_t>(z.StandardBias);
  PutWide(b, z.DaylightName, 32);
  PutSystemTime(b, z.DaylightDate);
  b << static_cast<int32_t>(z.DaylightBias);
}

bool TakeZone(Request& r, TIME_ZONE_INFORMATION& z) {
  auto names = [&](WCHAR* out) {
    const BYTE* p = r.Bytes(64);
    if (!p) return false;
    for (int i = 0; i < 32; ++i) out[i] = static_cast<WCHAR>(ce::get_le16(p + 2 * i));
    return true;
  };
  return r.I32(z.Bias) && names(z.StandardName) && TakeSystemTime(r, z.StandardDate) &&
         r.I32(z.StandardBias) && names(z.DaylightName) && TakeSystemTime(r, z.DaylightDate) &&
         r.I32(z.DaylightBias);
}

}  // namespace

// ---- files ---------------------------------------------------------------------

BOOL ovnCRemoteDiskFile::Read(void* buffer, DWORD count, DWORD* read) {
  return ::ReadFile(m_hFile, buffer, count, read, nullptr);
}
BOOL ovnCRemoteDiskFile::Write(const void* buffer, DWORD count, DWORD* written) {
  return ::WriteFile(m_hFile, buffer, count, written, nullptr);
}
DWORD ovnCRemoteDiskFile::Seek(LONG distance, LONG* high, DWORD method) {
  return ::SetFilePointer(m_hFile, distance, high, method);
}
DWORD ovnCRemoteDiskFile::GetSize(DWORD* high) { return ::GetFileSize(m_hFile, high); }
BOOL ovnCRemoteDiskFile::GetTimes(FILETIME* c, FILETIME* a, FILETIME* w) {
  return ::GetFileTime(m_hFile, c, a, w);
}
BOOL ovnCRemoteDiskFile::SetTimes(const FILETIME* c, const FILETIME* a, const FILETIME* w) {
  return ::SetFileTime(m_hFile, c, a, w);
}
BOOL ovnCRemoteDiskFile::SetEnd() { return ::SetEndOfFile(m_hFile); }

ovnCRemoteEntryFile::~ovnCRemoteEntryFile() { farhand::ovnCContainer::Release(m_pEntry); }

BOOL ovnCRemoteEntryFile::Read(void* buffer, DWORD count, DWORD* read) {
  DWORD n = m_pEntry->ReadBytes(buffer, count);
  if (read) *read = n;
  return TRUE;
}
BOOL ovnCRemoteEntryFile::Write(const void*, DWORD, DWORD* written) {
  if (written) *written = 0;
  SetLastError(6009);  // read-only entry
  return FALSE;
}
DWORD ovnCRemoteEntryFile::Seek(LONG distance, LONG* high, DWORD method) {
  if (method != FILE_BEGIN) return SetLastError(ERROR_NOT_SUPPORTED), kFail;
  if (distance < 0 || static_cast<DWORD>(distance) > m_pEntry->EntrySize() || (high && *high != 0))
    return SetLastError(25), kFail;  // seek error
  if (!m_pEntry->SeekTo(static_cast<DWORD>(distance))) return SetLastError(25), kFail;
  if (high) *high = 0;
  return static_cast<DWORD>(distance);
}
DWORD ovnCRemoteEntryFile::GetSize(DWORD* high) {
  if (high) *high = 0;
  return m_pEntry->EntrySize();
}
BOOL ovnCRemoteEntryFile::GetTimes(FILETIME*, FILETIME*, FILETIME*) {
  return SetLastError(ERROR_CALL_NOT_IMPLEMENTED), FALSE;
}
BOOL ovnCRemoteEntryFile::SetTimes(const FILETIME*, const FILETIME*, const FILETIME*) {
  return SetLastError(ERROR_CALL_NOT_IMPLEMENTED), FALSE;
}

void ovnCRemoteServer::OpenFile(const WCHAR* path, const DWORD* f, ovnCBuffer& reply) {
  const size_t n = std::char_traits<char16_t>::length(path);
  if (n >= MAX_PATH) {
    reply << kFail << static_cast<DWORD>(ERROR_FILENAME_EXCED_RANGE);
    return;
  }
  std::memcpy(m_szScratch, path, 2 * (n + 1));
  std::u16string whole(m_szScratch);
  size_t colon = whole.find(u':');
  ovnCRemoteFile* file = nullptr;
  DWORD error = 0;
  if (colon != std::u16string::npos) {
    std::u16string container = whole.substr(0, colon), entry = whole.substr(colon + 1);
    std::string host;
    if (!Contained(container) || ::GetFileAttributesW(container.c_str()) == kFail ||
        !ce::resolve_device_path(container.c_str(), host)) {
      error = ERROR_FILE_NOT_FOUND;
    } else {
      auto reader = std::make_unique<farhand::ovnCContainer>(host, true);
      farhand::ovnCContainerEntry* e = nullptr;
      std::string narrow(entry.size(), '?');
      for (size_t i = 0; i < entry.size(); ++i)
        if (entry[i] < 0x80) narrow[i] = static_cast<char>(entry[i]);
      if (!reader->IsValid())
        error = 11;  // bad format
      else if (!(e = reader->Find(narrow)))
        error = ERROR_FILE_NOT_FOUND;
      else if (!(file = new (std::nothrow) ovnCRemoteEntryFile(std::move(reader), e)))
        farhand::ovnCContainer::Release(e), error = ERROR_OUTOFMEMORY;
    }
  } else if (!Contained(whole)) {
    error = ERROR_PATH_NOT_FOUND;
  } else {
    HANDLE h = ::CreateFileW(whole.c_str(), f[0], f[1], nullptr, f[2], f[3], nullptr);
    error = GetLastError();
    if (h != INVALID_HANDLE_VALUE) {
      file = new (std::nothrow) ovnCRemoteDiskFile(h);
      if (!file) ::CloseHandle(h), error = ERROR_OUTOFMEMORY;
    }
  }
  if (!file) {
    reply << kFail << error;
    return;
  }
  file->AddRef();
  DWORD id = m_Files.Add(file);
  reply << id << error;
}

bool ovnCRemoteServer::ProcessMessage(unsigned char, unsigned char type, const void* data,
                                      DWORD length, ovnCBuffer& reply) {
  Request r(data, length);
  std::u16string a, b;
  DWORD wa = 0, wb = 0, v = 0;
  switch (type) {
    case 1: {  // CloseHandle
      DWORD h = 0;
      if (!r.U32(h)) {
        reply << DWORD{0} << static_cast<DWORD>(ERROR_INVALID_HANDLE);
        break;
      }
      bool locked = Lock() == S_OK;
      ovnCRemoteFile* file = nullptr;
      HANDLE process = nullptr;
      if (m_Files.Remove(h, &file)) {
        file->Release();
        reply << DWORD{1} << GetLastError();
      } else if (m_Processes.Remove(h, &process)) {
        BOOL ok = ::CloseHandle(process);
        reply << static_cast<DWORD>(ok) << GetLastError();
      } else {
        // Only what this server handed out is closed.
        reply << DWORD{0} << static_cast<DWORD>(ERROR_INVALID_HANDLE);
      }
      if (locked) Unlock();
      break;
    }
    case 2:  // CopyFile
      if (r.Text(a, &wa) && r.Text(b, &wb) && r.U32(v) && length == wa + wb + 4) {
        if (!Contained(a) || !Contained(b)) {
          reply << DWORD{0} << static_cast<DWORD>(ERROR_FILE_NOT_FOUND);
          break;
        }
        BOOL ok = ::CopyFileW(a.c_str(), b.c_str(), v);
        reply << static_cast<DWORD>(ok) << GetLastError();
      } else {
        reply << DWORD{0} << static_cast<DWORD>(ERROR_INVALID_BLOCK);
      }
      break;
    case 3:     // CreateDirectory
    case 6:     // DeleteFile
    case 11:    // GetFileAttributes
    case 29:    // RemoveDirectory
    case 50: {  // GetDiskFreeSpaceEx
      const DWORD failure = type == 11 ? kFail : 0;
      if (!r.Text(a) || r.Left() || !Contained(a)) {
        reply << failure;
        if (type == 50) PutZeros(reply, 24);
        reply << static_cast<DWORD>(type == 3 || type == 29 ? ERROR_PATH_NOT_FOUND
                                                            : ERROR_FILE_NOT_FOUND);
        break;
      }
      DWORD result = 0;
      ULARGE_INTEGER free{}, total{}, totalFree{};
      switch (type) {
        case 3: result = ::CreateDirectoryW(a.c_str(), nullptr); break;
        case 6: result = ::DeleteFileW(a.c_str()); break;
        case 11: result = ::GetFileAttributesW(a.c_str()); break;
        case 29: result = ::RemoveDirectoryW(a.c_str()); break;
        default: result = ::GetDiskFreeSpaceExW(a.c_str(), &free, &total, &totalFree); break;
      }
      DWORD error = GetLastError();
      reply << result;
      if (type == 50) {
        for (const ULARGE_INTEGER& q : {free, total, totalFree})
          reply << q.u.LowPart << q.u.HighPart;
        if (result) error = 0;
      }
      reply << error;
      break;
    }
    case 4: {  // CreateFile
      DWORD f[4];
      if (r.U32(f[0]) && r.U32(f[1]) && r.U32(f[2]) && r.U32(f[3]) && r.Text(a, &wa) &&
          length == 16 + wa)
        OpenFile(a.c_str(), f, reply);
      else
        reply << kFail << static_cast<DWORD>(ERROR_INVALID_BLOCK);
      break;
    }
    case 5:  // CreateProcess
      ProcessRequest(static_cast<const BYTE*>(data), length, reply);
      break;
    case 7:
    case 8:
    case 9: FindRequest(type, static_cast<const BYTE*>(data), length, reply); break;
    case 10: {  // GetDeviceCaps
      DWORD index = 0;
      r.U32(index);
      HDC dc = GetDC(nullptr);
      reply << static_cast<DWORD>(::GetDeviceCaps(dc, static_cast<int>(index)));
      ReleaseDC(nullptr, dc);
      break;
    }
    case 12:
    case 13:
    case 28:
    case 30:
    case 32:
    case 33:
    case 34: {
      DWORD h = 0;
      r.U32(h);
      ovnCRemoteFile** found = m_Files.Find(h);
      ovnCRemoteFile* file = found ? *found : nullptr;
      switch (type) {
        case 12: {
          DWORD high = 0, low = file ? file->GetSize(&high) : kFail;
          reply << low << high
                << (file ? GetLastError() : static_cast<DWORD>(ERROR_INVALID_HANDLE));
          break;
        }
        case 13: {
          FILETIME t[3] = {};
          BOOL ok = file ? file->GetTimes(&t[0], &t[1], &t[2]) : FALSE;
          reply << static_cast<DWORD>(ok);
          for (const FILETIME& x : t) PutTime(reply, x);
          reply << (file ? GetLastError() : static_cast<DWORD>(ERROR_INVALID_HANDLE));
          break;
        }
        case 28: {
          DWORD n = 0, got = 0;
          // The read area bounds what one request returns.
          if (!file || length != 8 || !r.U32(n) || n > farhand::kAreaSize - 12) {
            reply << DWORD{0}
                  << static_cast<DWORD>(file ? ERROR_INVALID_BLOCK : ERROR_INVALID_HANDLE)
                  << DWORD{0};
            break;
          }
          BOOL ok = file->Read(g_ReadArea, n, &got);
          reply << static_cast<DWORD>(ok) << GetLastError() << got;
          reply.Write(g_ReadArea, got);
          break;
        }
        case 30: {
          BOOL ok = file ? file->SetEnd() : FALSE;
          reply << static_cast<DWORD>(ok)
                << (file ? GetLastError() : static_cast<DWORD>(ERROR_INVALID_HANDLE));
          break;
        }
        case 32: {
          LONG distance = 0, high = 0;
          DWORD absent = 0, method = 0;
          if (!file || length != 20 || !r.I32(distance) || !r.U32(absent) || !r.I32(high) ||
              !r.U32(method)) {
            reply << kFail << DWORD{0}
                  << static_cast<DWORD>(file ? ERROR_INVALID_BLOCK : ERROR_INVALID_HANDLE);
            break;
          }
          DWORD at = file->Seek(distance, absent ? nullptr : &high, method);
          reply << at << static_cast<DWORD>(high) << GetLastError();
          break;
        }
        case 33: {
          FILETIME t[3] = {};
          const FILETIME* given[3] = {};
          bool shaped = file && length == 40;
          for (int i = 0; shaped && i < 3; ++i) {
            DWORD present = 0;
            shaped = r.U32(present) && r.U32(t[i].dwLowDateTime) && r.U32(t[i].dwHighDateTime);
            if (present) given[i] = &t[i];
          }
          if (!shaped) {
            reply << DWORD{0}
                  << static_cast<DWORD>(file ? ERROR_INVALID_BLOCK : ERROR_INVALID_HANDLE);
            break;
          }
          BOOL ok = file->SetTimes(given[0], given[1], given[2]);
          reply << static_cast<DWORD>(ok) << GetLastError();
          break;
        }
        default: {  // 34 WriteFile
          DWORD n = 0, put = 0;
          const BYTE* bytes = nullptr;
          if (!file || !r.U32(n) || length != n + 8 || !(bytes = r.Bytes(n))) {
            reply << DWORD{0}
                  << static_cast<DWORD>(file ? ERROR_INVALID_BLOCK : ERROR_INVALID_HANDLE)
                  << DWORD{0};
            break;
          }
          BOOL ok = file->Write(bytes, n, &put);
          reply << static_cast<DWORD>(ok) << GetLastError() << put;
          break;
        }
      }
      break;
    }
    case 15: {  // GetSpecialFolderPath
      DWORD id = 0;
      WCHAR path[MAX_PATH] = {};
      const WCHAR* text = nullptr;
      if (length == 8 && r.U32(id)) {
        static const farhand::SettingKey kFolders[] = {
            farhand::kMapBasePath, farhand::kUdsFolder, farhand::kAppUpdate,
            farhand::kAppFolder,   farhand::kAppData,   farhand::kMapDetailPath};
        if (id >= 0x7000 && id <= 0x7005)
          text = m_Settings.Get(kFolders[id - 0x7000]);
        else if (SHGetSpecialFolderPath(nullptr, path, static_cast<int>(id), FALSE))
          text = path;
      }
      if (!text) {
        reply << DWORD{0};
        break;
      }
      DWORD count = static_cast<DWORD>(std::char_traits<char16_t>::length(text)) + 1;
      reply << count;
      PutWide(reply, text, count);
      break;
    }
    case 16: {
      STORE_INFORMATION s{};
      BOOL ok = GetStoreInformation(&s);
      reply << static_cast<DWORD>(ok) << s.dwStoreSize << s.dwFreeSize;
      break;
    }
    case 17: {
      SYSTEM_INFO s{};
      ::GetSystemInfo(&s);
      // The device's 36-byte record: its pointers are 32-bit.
      reply << static_cast<unsigned short>(s.wProcessorArchitecture)
            << static_cast<unsigned short>(s.wReserved) << s.dwPageSize
            << static_cast<DWORD>(reinterpret_cast<uintptr_t>(s.lpMinimumApplicationAddress))
            << static_cast<DWORD>(reinterpret_cast<uintptr_t>(s.lpMaximumApplicationAddress))
            << static_cast<DWORD>(s.dwActiveProcessorMask) << s.dwNumberOfProcessors
            << s.dwProcessorType << s.dwAllocationGranularity
            << static_cast<unsigned short>(s.wProcessorLevel)
            << static_cast<unsigned short>(s.wProcessorRevision);
      break;
    }
    case 18: {
      DWORD index = 0;
      r.U32(index);
      reply << static_cast<DWORD>(GetSystemMetrics(static_cast<int>(index)));
      break;
    }
    case 19: {
      DWORD update = 0;
      r.U32(update);
      SYSTEM_POWER_STATUS_EX p{};
      GetSystemPowerStatusEx(&p, update);
      reply << DWORD{1} << p.ACLineStatus << p.BatteryFlag << p.BatteryLifePercent << p.Reserved1
            << p.BatteryLifeTime << p.BatteryFullLifeTime << p.Reserved2 << p.BackupBatteryFlag
            << p.BackupBatteryLifePercent << p.Reserved3 << p.BackupBatteryLifeTime
            << p.BackupBatteryFullLifeTime;
      break;
    }
    case 20: {
      DWORD n = 0;
      r.U32(n);
      // The reply must fit the reply buffer.
      if (n > (farhand::kAreaSize - 8) / 2) n = (farhand::kAreaSize - 8) / 2;
      std::vector<WCHAR> area(n, 0);
      DWORD result = GetTempPathW(n, area.data());
      reply << result;
      PutWide(reply, area.data(), n);
      reply << GetLastError();
      break;
    }
    case 21: {
      OSVERSIONINFOW info{};
      info.dwOSVersionInfoSize = sizeof info;
      BOOL ok = GetVersionExW(&info);
      reply << static_cast<DWORD>(ok) << info.dwOSVersionInfoSize << info.dwMajorVersion
            << info.dwMinorVersion << info.dwBuildNumber << info.dwPlatformId;
      PutWide(reply, info.szCSDVersion, 128);
      reply << GetLastError();
      break;
    }
    case 22: {
      MEMORYSTATUS m{};
      GlobalMemoryStatus(&m);
      reply << m.dwLength << m.dwMemoryLoad << m.dwTotalPhys << m.dwAvailPhys << m.dwTotalPageFile
            << m.dwAvailPageFile << m.dwTotalVirtual << m.dwAvailVirtual;
      break;
    }
    case 23:  // MoveFile
      if (r.Text(a, &wa) && r.Text(b, &wb) && length == wa + wb) {
        if (!Contained(a) || !Contained(b)) {
          reply << DWORD{0} << static_cast<DWORD>(ERROR_FILE_NOT_FOUND);
          break;
        }
        BOOL ok = ::MoveFileW(a.c_str(), b.c_str());
        reply << static_cast<DWORD>(ok) << GetLastError();
      } else {
        reply << DWORD{0} << static_cast<DWORD>(ERROR_INVALID_BLOCK);
      }
      break;
    case 31:  // SetFileAttributes
      if (r.U32(v) && r.Text(a, &wa) && length == wa + 4) {
        if (!Contained(a)) {
          reply << DWORD{0} << static_cast<DWORD>(ERROR_FILE_NOT_FOUND);
          break;
        }
        BOOL ok = ::SetFileAttributesW(a.c_str(), v);
        reply << static_cast<DWORD>(ok) << GetLastError();
      } else {
        reply << DWORD{0} << static_cast<DWORD>(ERROR_INVALID_BLOCK);
      }
      break;
    case 35:
    case 36:
    case 37:
    case 38:
    case 39:
    case 40:
    case 41:
    case 42:
    case 43:
    case 44: RegistryRequest(type, static_cast<const BYTE*>(data), length, reply); break;
    case 45: {  // GetDeviceTime: the local clock as seconds since 1970
      SYSTEMTIME st{};
      GetLocalTime(&st);
      FILETIME ft{};
      SystemTimeToFileTime(&st, &ft);
      uint64_t ticks = (static_cast<uint64_t>(ft.dwHighDateTime) << 32) | ft.dwLowDateTime;
      const uint64_t k1970 = 116444736000000000ull;
      DWORD seconds = ticks > k1970 ? static_cast<DWORD>((ticks - k1970) / 10000000ull) : 0;
      reply << DWORD{1} << seconds;
      break;
    }
    case 46: {
      TIME_ZONE_INFORMATION z{};
      DWORD result = ::GetTimeZoneInformation(&z);
      reply << result;
      PutZone(reply, z);
      reply << GetLastError();
      break;
    }
    case 47: {  // SetDeviceTime: seconds since 1970 (UTC) to the local clock
      const BYTE* p = length == 8 ? r.Bytes(8) : nullptr;
      if (!p) {
        reply << DWORD{0} << DWORD{1901};
        break;
      }
      uint64_t seconds = ce::get_le64(p) & 0xFFFFFFFFull;
      uint64_t ticks = seconds * 10000000ull + 116444736000000000ull;
      FILETIME utc{static_cast<DWORD>(ticks), static_cast<DWORD>(ticks >> 32)}, local{};
      SYSTEMTIME st{};
      if (!FileTimeToLocalFileTime(&utc, &local) || !FileTimeToSystemTime(&local, &st)) {
        reply << DWORD{0} << DWORD{1901};
        break;
      }
      st.wMilliseconds = 0;
      BOOL ok = SetLocalTime(&st);
      reply << static_cast<DWORD>(ok) << GetLastError();
      break;
    }
    case 48: {  // SetTimeZoneInformation: exactly one record
      TIME_ZONE_INFORMATION z{};
      if (length != 172 || !TakeZone(r, z)) {
        reply << DWORD{0} << static_cast<DWORD>(ERROR_INVALID_BLOCK);
        break;
      }
      BOOL ok = ::SetTimeZoneInformation(&z);
      reply << static_cast<DWORD>(ok) << GetLastError();
      break;
    }
    case 49: {  // InvokeFunction
      DWORD n = 0;
      const BYTE* input = nullptr;
      if (!r.Text(a, &wa) || !r.Text(b, &wb) || !r.U32(n) || length != wa + wb + 4 + n ||
          !(input = r.Bytes(n))) {
        reply << static_cast<DWORD>(kEFail) << static_cast<DWORD>(ERROR_INVALID_BLOCK) << DWORD{0};
        break;
      }
      std::vector<BYTE> copy(input, input + n);
      HRESULT result = kEFail;
      DWORD error = 0, outSize = 0;
      BYTE* out = nullptr;
      HMODULE module = nullptr;
      // A library named with a folder must stay under the device root.
      bool named = a.find_first_of(u"\\/") == std::u16string::npos || Contained(a);
      if (!named || !(module = LoadLibraryW(a.c_str()))) {
        error = ERROR_MOD_NOT_FOUND;
      } else {
        std::string function(b.size(), '?');
        for (size_t i = 0; i < b.size(); ++i)
          if (b[i] < 0x80) function[i] = static_cast<char>(b[i]);
        using Fn = uint32_t (*)(uint32_t, uint8_t*, uint32_t*, uint8_t**, void*);
        auto fn = reinterpret_cast<Fn>(GetProcAddress(module, function.c_str()));
        if (!fn) {
          error = ERROR_INVALID_PARAMETER;
        } else {
          SetLastError(0);
          uint32_t size = 0;
          result = static_cast<HRESULT>(
              fn(n, copy.empty() ? nullptr : copy.data(), &size, &out, nullptr));
          error = GetLastError();
          outSize = size;
        }
      }
      if (!out) outSize = 0;
      // An answer that does not fit the reply is a failure the PC must see,
      // never a success without its data.
      if (outSize > farhand::kAreaSize - 12) {
        result = kEFail;
        error = ERROR_INSUFFICIENT_BUFFER;
        outSize = 0;
      }
      reply << static_cast<DWORD>(result) << error << outSize;
      if (out && outSize) reply.Write(out, outSize);
      if (out) LocalFree(out);
      break;
    }
    default: return false;
  }
  return true;
}

void ovnCRemoteServer::FindRequest(unsigned char type, const BYTE* data, DWORD length,
                                   ovnCBuffer& reply) {
  Request r(data, length);
  WIN32_FIND_DATAW found{};
  if (type == 8) {
    std::u16string pattern;
    bool shaped = r.Text(pattern) && !r.Left();
    // The folder part must stay inside; the name part may hold wildcards.
    size_t cut = pattern.find_last_of(u"\\/");
    std::u16string folder = cut == std::u16string::npos ? u"\\" : pattern.substr(0, cut + 1);
    if (!shaped || pattern.find(u':') != std::u16string::npos || !Contained(folder)) {
      reply << kFail;
      PutFindData(reply, found);
      reply << static_cast<DWORD>(ERROR_FILE_NOT_FOUND);
      return;
    }
    HANDLE h = ::FindFirstFileW(pattern.c_str(), &found);
    DWORD error = GetLastError();
    DWORD id = kFail;
    if (h != INVALID_HANDLE_VALUE) {
      bool locked = Lock() == S_OK;
      id = m_Finds.Add(h);
      if (locked) Unlock();
    }
    reply << id;
    PutFindData(reply, found);
    reply << error;
    return;
  }
  DWORD id = 0;
  r.U32(id);
  HANDLE* h = m_Finds.Find(id);
  if (type == 9) {
    BOOL ok = h ? ::FindNextFileW(*h, &found) : FALSE;
    DWORD error = h ? GetLastError() : static_cast<DWORD>(ERROR_INVALID_HANDLE);
    reply << static_cast<DWORD>(ok);
    PutFindData(reply, found);
    reply << error;
    return;
  }
  bool locked = Lock() == S_OK;
  HANDLE closing = nullptr;
  BOOL ok = m_Finds.Remove(id, &closing) ? ::FindClose(closing) : FALSE;
  DWORD error = closing ? GetLastError() : static_cast<DWORD>(ERROR_INVALID_HANDLE);
  if (locked) Unlock();
  reply << static_cast<DWORD>(ok) << error;
}

void ovnCRemoteServer::ProcessRequest(const BYTE* data, DWORD length, ovnCBuffer& reply) {
  Request r(data, length);
  std::u16string app, line;
  DWORD wa = 0, wb = 0, flags = 0;
  if (!r.Text(app, &wa) || !r.Text(line, &wb) || !r.U32(flags) || length != wa + wb + 4) {
    reply << DWORD{0};
    PutZeros(reply, 16);
    reply << static_cast<DWORD>(ERROR_INVALID_BLOCK);
    return;
  }
  PROCESS_INFORMATION info{};
  std::vector<WCHAR> command(line.begin(), line.end());
  command.push_back(0);
  BOOL ok = ::CreateProcessW(app.c_str(), command.data(), nullptr, nullptr, FALSE, flags, nullptr,
                             nullptr, nullptr, &info);
  DWORD error = GetLastError();
  DWORD processId = 0, threadId = 0;
  if (ok) {
    bool locked = Lock() == S_OK;
    processId = m_Processes.Add(info.hProcess);
    threadId = m_Processes.Add(info.hThread);
    if (locked) Unlock();
  }
  reply << static_cast<DWORD>(ok) << processId << threadId << info.dwProcessId << info.dwThreadId
        << error;
}

HKEY ovnCRemoteServer::KeyOf(DWORD value) {
  if (value >= 0x80000000u && value <= 0x80000003u)
    return reinterpret_cast<HKEY>(static_cast<intptr_t>(static_cast<int32_t>(value)));
  return reinterpret_cast<HKEY>(static_cast<uintptr_t>(value));
}

namespace {
DWORD KeyValue(HKEY k) { return static_cast<DWORD>(reinterpret_cast<uintptr_t>(k)); }
}  // namespace

void ovnCRemoteServer::RegistryRequest(unsigned char type, const BYTE* data, DWORD length,
                                       ovnCBuffer& reply) {
  Request r(data, length);
  const DWORD bad = ERROR_INVALID_BLOCK;
  DWORD key = 0, wa = 0, wb = 0;
  std::u16string a, b;
  switch (type) {
    case 35: reply << (r.U32(key) ? static_cast<DWORD>(::RegCloseKey(KeyOf(key))) : bad); return;
    case 36: {
      HKEY opened = nullptr;
      DWORD disposition = 0;
      if (!r.U32(key) || !r.Text(a, &wa) || !r.Text(b, &wb) || length != wa + wb + 4) {
        reply << bad << DWORD{0} << DWORD{0};
        return;
      }
      std::vector<WCHAR> cls(b.begin(), b.end());
      cls.push_back(0);
      LONG rc = ::RegCreateKeyExW(KeyOf(key), a.c_str(), 0, cls.data(), 0, 0xF003F, nullptr,
                                  &opened, &disposition);
      reply << static_cast<DWORD>(rc) << KeyValue(opened) << disposition;
      return;
    }
    case 37:
    case 38:
      if (!r.U32(key) || !r.Text(a, &wa) || length != wa + 4) {
        reply << bad;
        return;
      }
      reply << static_cast<DWORD>(type == 37 ? ::RegDeleteKeyW(KeyOf(key), a.c_str())
                                             : ::RegDeleteValueW(KeyOf(key), a.c_str()));
      return;
    case 39:
    case 40: {
      DWORD index = 0, n = 0, c = 0;
      if (length != 16 || !r.U32(key) || !r.U32(index) || !r.U32(n) || !r.U32(c) || n > 0x4000 ||
          c > 0x8000) {
        reply << bad << DWORD{0} << DWORD{0};
        if (type == 40) reply << DWORD{0};
        return;
      }
      std::vector<WCHAR> name(n + 1, 0);
      DWORD nameLength = n;
      if (type == 39) {
        std::vector<WCHAR> cls(c + 1, 0);
        DWORD classLength = c;
        LONG rc = ::RegEnumKeyExW(KeyOf(key), index, name.data(), &nameLength, nullptr,
                                  c ? cls.data() : nullptr, c ? &classLength : nullptr, nullptr);
        reply << static_cast<DWORD>(rc) << nameLength << (c ? classLength : 0);
        PutWide(reply, name.data(), n);
        PutWide(reply, cls.data(), c);
      } else {
        std::vector<BYTE> value(c + 1, 0);
        DWORD kind = 0, valueLength = c;
        LONG rc = ::RegEnumValueW(KeyOf(key), index, name.data(), &nameLength, nullptr, &kind,
                                  c ? value.data() : nullptr, c ? &valueLength : nullptr);
        reply << static_cast<DWORD>(rc) << kind << nameLength << (c ? valueLength : 0);
        PutWide(reply, name.data(), n);
        reply.Write(value.data(), c);
      }
      return;
    }
    case 41: {
      HKEY opened = nullptr;
      if (!r.U32(key) || !r.Text(a, &wa) || length != wa + 4) {
        reply << bad << DWORD{0};
        return;
      }
      LONG rc = ::RegOpenKeyExW(KeyOf(key), a.empty() ? nullptr : a.c_str(), 0, 0xF003F, &opened);
      reply << static_cast<DWORD>(rc) << KeyValue(opened);
      return;
    }
    case 42: {
      DWORD c = 0;
      if (length != 8 || !r.U32(key) || !r.U32(c) || c > 0x8000) {
        reply << bad;
        PutZeros(reply, 28);
        return;
      }
      std::vector<WCHAR> cls(c + 1, 0);
      DWORD v[7] = {c};
      LONG rc =
          ::RegQueryInfoKeyW(KeyOf(key), c ? cls.data() : nullptr, c ? &v[0] : nullptr, nullptr,
                             &v[1], &v[2], &v[3], &v[4], &v[5], &v[6], nullptr, nullptr);
      if (!c) v[0] = 0;
      reply << static_cast<DWORD>(rc);
      for (DWORD x : v) reply << x;
      PutWide(reply, cls.data(), c);
      return;
    }
    case 43: {
      DWORD c = 0;
      if (!r.U32(key) || !r.U32(c) || !r.Text(a, &wa) || length != wa + 8 ||
          c > farhand::kAreaSize - 12) {
        reply << bad << DWORD{0} << DWORD{0};
        return;
      }
      if (key == 0x88000000u) {
        PseudoKeyQuery(a.c_str(), c, reply);
        return;
      }
      std::vector<BYTE> area(c + 1, 0);
      DWORD kind = 0, size = c;
      LONG rc = ::RegQueryValueExW(KeyOf(key), a.c_str(), nullptr, &kind, c ? area.data() : nullptr,
                                   &size);
      reply << static_cast<DWORD>(rc) << kind << size;
      reply.Write(area.data(), c);
      return;
    }
    default: {  // 44 RegSetValueEx
      DWORD kind = 0, n = 0;
      const BYTE* bytes = nullptr;
      if (!r.U32(key) || !r.U32(kind) || !r.U32(n) || !r.Text(a, &wa) || length != wa + n + 12 ||
          !(bytes = r.Bytes(n))) {
        reply << bad;
        return;
      }
      reply << static_cast<DWORD>(::RegSetValueExW(KeyOf(key), a.c_str(), 0, kind, bytes, n));
      return;
    }
  }
}

void ovnCRemoteServer::PseudoKeyQuery(const WCHAR* name, DWORD capacity, ovnCBuffer& reply) {
  std::u16string n(name);
  const WCHAR* text = nullptr;
  if (n == u"VolumeName") text = m_Settings.Get(farhand::kUdsVolumeName);
  if (n == u"SchemaName") text = m_Settings.Get(farhand::kUdsSchemaName);
  std::vector<BYTE> area(capacity + 1, 0);
  if (text) {
    DWORD need = 2 * (static_cast<DWORD>(std::char_traits<char16_t>::length(text)) + 1);
    DWORD rc = ERROR_MORE_DATA;
    if (capacity >= need) {
      for (DWORD i = 0; i < need / 2; ++i) ce::put_le16(area.data() + 2 * i, text[i]);
      rc = 0;
    }
    reply << rc << static_cast<DWORD>(REG_SZ) << need;
  } else if (n == u"SDCardID") {
    HKEY software = nullptr, maker = nullptr, bar = nullptr;
    DWORD kind = 0, size = capacity, d = 0;
    LONG rc = ::RegOpenKeyExW(HKEY_LOCAL_MACHINE, u"Software", 0, 0xF003F, &software);
    if (rc == 0)
      rc = ::RegCreateKeyExW(software, u"Tolvanex", 0, nullptr, 0, 0xF003F, nullptr, &maker, &d);
    if (rc == 0)
      rc = ::RegCreateKeyExW(maker, u"Quickbar", 0, nullptr, 0, 0xF003F, nullptr, &bar, &d);
    if (rc == 0)
      rc = ::RegQueryValueExW(bar, u"SDCardID", nullptr, &kind, capacity ? area.data() : nullptr,
                              &size);
    for (HKEY k : {bar, maker, software})
      if (k) ::RegCloseKey(k);
    reply << static_cast<DWORD>(rc) << kind << size;
  } else {
    reply << static_cast<DWORD>(ERROR_NOT_SUPPORTED) << DWORD{0} << DWORD{0};
  }
  reply.Write(area.data(), capacity);
}
