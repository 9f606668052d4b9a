// Device calls beyond files: times, special folders, system information,
// process start, registry and disk space. Each is one request frame whose
// reply is read field by field; a short reply leaves the fields it does not
// cover unchanged.
#include <ce/bytes.h>

#include <cstring>
#include <vector>

#include "remoteimpl.h"

using farhand::PutText;
using farhand::TakeBytes;
using farhand::TakeText;
using farhand::TextBytes;

namespace farhand {

bool TakeBytes(ovnCBuffer& reply, void* dst, DWORD n) {
  if (reply.GetLength() - reply.GetPosition() < n) return false;
  if (dst) return reply.Read(static_cast<unsigned char*>(dst), n) == n;
  std::vector<unsigned char> scratch(n);
  return reply.Read(scratch.data(), n) == n;
}

bool TakeText(ovnCBuffer& reply, WCHAR* dst, DWORD capacity, DWORD n) {
  std::vector<unsigned char> bytes(n);
  if (!TakeBytes(reply, bytes.data(), n)) return false;
  if (!dst) return true;
  for (DWORD i = 0; i + 1 < n && i / 2 < capacity; i += 2)
    dst[i / 2] = static_cast<WCHAR>(ce::get_le16(bytes.data() + i));
  return true;
}

}  // namespace farhand

namespace {

bool TakeTime(ovnCBuffer& reply, FILETIME* t) {
  unsigned char b[8];
  if (!TakeBytes(reply, b, 8)) return false;
  if (t) {
    t->dwLowDateTime = ce::get_le32(b);
    t->dwHighDateTime = ce::get_le32(b + 4);
  }
  return true;
}

bool Take64(ovnCBuffer& reply, uint64_t* v) {
  unsigned char b[8];
  if (!TakeBytes(reply, b, 8)) return false;
  if (v) *v = ce::get_le64(b);
  return true;
}

void PutTime(ovnCBuffer& b, const FILETIME* t) {
  unsigned char raw[8] = {};
  if (t) {
    ce::put_le32(raw, t->dwLowDateTime);
    ce::put_le32(raw + 4, t->dwHighDateTime);
  }
  b.Write(raw, 8);
}

}  // namespace

BOOL ovnCRemoteApiImpl::GetFileTime(DWORD handle, FILETIME* creation, FILETIME* access,
                                    FILETIME* write) {
  ovnCRemoteLock lock(*this);
  ovnCBuffer in(4), out;
  in << handle;
  const DWORD limit = 32;
  DWORD result = 0;
  if (CallRemote(13, &in, &out, &limit)) {
    DWORD error = m_dwLastError;
    out >> result;
    TakeTime(out, creation);
    TakeTime(out, access);
    TakeTime(out, write);
    out >> error;
    m_dwLastError = error;
  }
  SetResult(result != 0);
  return result != 0;
}

DWORD ovnCRemoteApiImpl::GetSpecialFolderPath(DWORD folder, DWORD capacity, WCHAR* buffer) {
  ovnCRemoteLock lock(*this);
  if (!buffer) return SetError(E_FAIL, ERROR_INVALID_PARAMETER), 0;
  ovnCBuffer in(8), out;
  in << folder << capacity;
  const DWORD limit = 2 * capacity + 4;
  DWORD count = 0;
  if (CallRemote(15, &in, &out, &limit)) {
    out >> count;
    DWORD left = out.GetLength() - out.GetPosition();
    TakeText(out, buffer, capacity, left < 2 * capacity ? left : 2 * capacity);
  }
  SetResult(count != 0);
  return count;
}

// A call whose reply is one u32 value and that leaves the result fields as
// the call path set them.
DWORD ovnCRemoteApiImpl::ValueCall(BYTE request, DWORD index) {
  ovnCRemoteLock lock(*this);
  ovnCBuffer in(4), out;
  in << index;
  const DWORD limit = 4;
  DWORD value = 0;
  if (CallRemote(request, &in, &out, &limit)) out >> value;
  return value;
}

DWORD ovnCRemoteApiImpl::GetDeviceCaps(DWORD index) { return ValueCall(10, index); }
DWORD ovnCRemoteApiImpl::GetSystemMetrics(DWORD index) { return ValueCall(18, index); }

// Reply: u32 result, then a structure of `size` bytes.
BOOL ovnCRemoteApiImpl::StructCall(BYTE request, ovnCBuffer& in, void* info, DWORD size) {
  ovnCBuffer out;
  const DWORD limit = 4 + size;
  DWORD result = 0;
  if (CallRemote(request, &in, &out, &limit)) {
    out >> result;
    TakeBytes(out, info, size);
  }
  SetResult(result != 0);
  return result != 0;
}

BOOL ovnCRemoteApiImpl::GetStoreInformation(void* info) {
  ovnCRemoteLock lock(*this);
  ovnCBuffer in(DWORD{0});
  return StructCall(16, in, info, 8);
}

BOOL ovnCRemoteApiImpl::GetSystemPowerStatusEx(void* status, BOOL update) {
  ovnCRemoteLock lock(*this);
  ovnCBuffer in(4);
  in << static_cast<DWORD>(update);
  return StructCall(19, in, status, 24);
}

void ovnCRemoteApiImpl::GetSystemInfo(void* info) {
  ovnCRemoteLock lock(*this);
  ovnCBuffer out;
  const DWORD limit = 36;
  if (CallRemote(17, nullptr, &out, &limit) && info) TakeBytes(out, info, 36);
}

void ovnCRemoteApiImpl::GlobalMemoryStatus(void* status) {
  ovnCRemoteLock lock(*this);
  ovnCBuffer out;
  const DWORD limit = 32;
  if (CallRemote(22, nullptr, &out, &limit) && status) TakeBytes(out, status, 32);
}

DWORD ovnCRemoteApiImpl::GetTempPath(DWORD capacity, WCHAR* buffer) {
  ovnCRemoteLock lock(*this);
  if (!buffer) return SetError(E_FAIL, ERROR_INVALID_PARAMETER), 0;
  ovnCBuffer in(4), out;
  in << capacity;
  const DWORD limit = 2 * capacity + 8;
  DWORD result = 0;
  if (CallRemote(20, &in, &out, &limit)) {
    DWORD error = m_dwLastError;
    out >> result;
    TakeText(out, buffer, capacity, 2 * capacity);
    out >> error;
    m_dwLastError = error;
  }
  SetResult(result != 0);
  return result;
}

BOOL ovnCRemoteApiImpl::GetVersionEx(void* info) {
  ovnCRemoteLock lock(*this);
  ovnCBuffer out;
  const DWORD limit = 284;
  DWORD result = 0;
  if (CallRemote(21, nullptr, &out, &limit)) {
    DWORD error = m_dwLastError;
    out >> result;
    TakeBytes(out, info, 276);
    out >> error;
    m_dwLastError = error;
  }
  SetResult(result != 0);
  return result != 0;
}

BOOL ovnCRemoteApiImpl::SetFileAttributes(const WCHAR* path, DWORD attributes) {
  ovnCRemoteLock lock(*this);
  if (!path) return SetError(E_FAIL, ERROR_INVALID_PARAMETER), FALSE;
  ovnCBuffer in(4 + TextBytes(path));
  in << attributes;
  PutText(in, path);
  return ResultErrorCall(31, in, 0) != 0;
}

BOOL ovnCRemoteApiImpl::SetFileTime(DWORD handle, const FILETIME* creation, const FILETIME* access,
                                    const FILETIME* write) {
  ovnCRemoteLock lock(*this);
  ovnCBuffer in(4 + 3 * 12);
  in << handle;
  for (const FILETIME* t : {creation, access, write}) {
    in << static_cast<DWORD>(t ? 1 : 0);
    PutTime(in, t);
  }
  return ResultErrorCall(33, in, 0) != 0;
}

BOOL ovnCRemoteApiImpl::CreateProcess(const WCHAR* application, const WCHAR* commandLine,
                                      DWORD flags, void*) {
  ovnCRemoteLock lock(*this);
  if (!application) return SetError(E_FAIL, ERROR_INVALID_PARAMETER), FALSE;
  ovnCBuffer in(TextBytes(application) + TextBytes(commandLine) + 4), out;
  PutText(in, application);
  PutText(in, commandLine);
  in << flags;
  const DWORD limit = 24;
  DWORD result = 0;
  if (CallRemote(5, &in, &out, &limit)) {
    DWORD error = m_dwLastError;
    out >> result;
    TakeBytes(out, nullptr, 16);
    out >> error;
    m_dwLastError = error;
  }
  SetResult(result != 0);
  return result != 0;
}

// ---- registry ---------------------------------------------------------------

LONG ovnCRemoteApiImpl::RegistryResult(LONG code) {
  SetResult(code == 0, static_cast<DWORD>(code));
  return code;
}

LONG ovnCRemoteApiImpl::RegistryCall(BYTE request, ovnCBuffer& in, ovnCBuffer& out, DWORD limit,
                                     LONG failure) {
  int32_t code = failure;
  if (CallRemote(request, &in, &out, &limit)) out >> code;
  return code;
}

LONG ovnCRemoteApiImpl::RegCloseKey(DWORD key) {
  ovnCRemoteLock lock(*this);
  ovnCBuffer in(4), out;
  in << key;
  return RegistryResult(RegistryCall(35, in, out, 4, 1012));
}

LONG ovnCRemoteApiImpl::RegCreateKeyEx(DWORD key, const WCHAR* subkey, const WCHAR* keyClass,
                                       DWORD* newKey, DWORD* disposition) {
  ovnCRemoteLock lock(*this);
  if (!subkey || !keyClass) return SetError(E_FAIL, ERROR_INVALID_PARAMETER), 1013;
  ovnCBuffer in(4 + TextBytes(subkey) + TextBytes(keyClass)), out;
  in << key;
  PutText(in, subkey);
  PutText(in, keyClass);
  LONG code = RegistryCall(36, in, out, 12, 1013);
  DWORD k = newKey ? *newKey : 0, d = disposition ? *disposition : 0;
  out >> k >> d;
  if (newKey) *newKey = k;
  if (disposition) *disposition = d;
  return RegistryResult(code);
}

LONG ovnCRemoteApiImpl::RegNameCall(BYTE request, DWORD key, const WCHAR* name) {
  ovnCRemoteLock lock(*this);
  if (!name) return SetError(E_FAIL, ERROR_INVALID_PARAMETER), 1013;
  ovnCBuffer in(4 + TextBytes(name)), out;
  in << key;
  PutText(in, name);
  return RegistryResult(RegistryCall(request, in, out, 4, 1013));
}

LONG ovnCRemoteApiImpl::RegDeleteKey(DWORD key, const WCHAR* subkey) {
  return RegNameCall(37, key, subkey);
}

LONG ovnCRemoteApiImpl::RegDeleteValue(DWORD key, const WCHAR* name) {
  return RegNameCall(38, key, name);
}

LONG ovnCRemoteApiImpl::RegEnumKeyEx(DWORD key, DWORD index, WCHAR* name, DWORD* nameCapacity,
                                     WCHAR* keyClass, DWORD* classCapacity) {
  ovnCRemoteLock lock(*this);
  if (!name || !nameCapacity || (keyClass && !classCapacity))
    return SetError(E_FAIL, ERROR_INVALID_PARAMETER), 1012;
  DWORD n = *nameCapacity, c = classCapacity ? *classCapacity : 0;
  ovnCBuffer in(16), out;
  in << key << index << n << c;
  LONG code = RegistryCall(39, in, out, 2 * c + 2 * n + 12, 1012);
  DWORD nameLength = *nameCapacity, classLength = c;
  out >> nameLength >> classLength;
  *nameCapacity = nameLength;
  if (classCapacity) *classCapacity = classLength;
  TakeText(out, name, n, 2 * n);
  TakeText(out, keyClass, c, 2 * c);
  return RegistryResult(code);
}

LONG ovnCRemoteApiImpl::RegEnumValue(DWORD key, DWORD index, WCHAR* name, DWORD* nameCapacity,
                                     DWORD* type, BYTE* data, DWORD* dataCapacity) {
  ovnCRemoteLock lock(*this);
  if (!name || !nameCapacity || (data && !dataCapacity))
    return SetError(E_FAIL, ERROR_INVALID_PARAMETER), 1012;
  DWORD n = *nameCapacity, d = dataCapacity ? *dataCapacity : 0;
  ovnCBuffer in(16), out;
  in << key << index << n << d;
  LONG code = RegistryCall(40, in, out, d + 2 * n + 16, 1012);
  DWORD t = type ? *type : 0, nameLength = n, dataLength = d;
  out >> t >> nameLength >> dataLength;
  if (type) *type = t;
  *nameCapacity = nameLength;
  if (dataCapacity) *dataCapacity = dataLength;
  TakeText(out, name, n, 2 * n);
  TakeBytes(out, data, d);
  return RegistryResult(code);
}

LONG ovnCRemoteApiImpl::RegOpenKeyEx(DWORD key, const WCHAR* subkey, DWORD* opened) {
  ovnCRemoteLock lock(*this);
  ovnCBuffer in(4 + TextBytes(subkey)), out;
  in << key;
  PutText(in, subkey);
  LONG code = RegistryCall(41, in, out, 8, 1011);
  DWORD k = opened ? *opened : 0;
  out >> k;
  if (opened) *opened = k;
  return RegistryResult(code);
}

LONG ovnCRemoteApiImpl::RegQueryInfoKey(DWORD key, WCHAR* keyClass, DWORD* classCapacity,
                                        DWORD* subkeys, DWORD* longestSubkey, DWORD* longestClass,
                                        DWORD* values, DWORD* longestValueName,
                                        DWORD* longestValueData) {
  ovnCRemoteLock lock(*this);
  if (keyClass && !classCapacity) return SetError(E_FAIL, ERROR_INVALID_PARAMETER), 1012;
  DWORD c = classCapacity ? *classCapacity : 0;
  ovnCBuffer in(8), out;
  in << key << c;
  LONG code = RegistryCall(42, in, out, 2 * c + 32, 1012);
  for (DWORD* p : {classCapacity, subkeys, longestSubkey, longestClass, values, longestValueName,
                   longestValueData}) {
    DWORD v = p ? *p : 0;
    out >> v;
    if (p) *p = v;
  }
  TakeText(out, keyClass, c, 2 * c);
  return RegistryResult(code);
}

LONG ovnCRemoteApiImpl::RegQueryValueEx(DWORD key, const WCHAR* name, DWORD* type, BYTE* data,
                                        DWORD* dataCapacity) {
  ovnCRemoteLock lock(*this);
  if (!name || (data && !dataCapacity)) return SetError(E_FAIL, ERROR_INVALID_PARAMETER), 1012;
  DWORD d = dataCapacity ? *dataCapacity : 0;
  ovnCBuffer in(8 + TextBytes(name)), out;
  in << key << d;
  PutText(in, name);
  LONG code = RegistryCall(43, in, out, d + 12, 1012);
  DWORD t = type ? *type : 0, length = d;
  out >> t >> length;
  if (type) *type = t;
  if (dataCapacity) *dataCapacity = length;
  TakeBytes(out, data, d);
  return RegistryResult(code);
}

LONG ovnCRemoteApiImpl::RegSetValueEx(DWORD key, const WCHAR* name, DWORD type, const BYTE* data,
                                      DWORD size) {
  ovnCRemoteLock lock(*this);
  if (!name || !data) return SetError(E_FAIL, ERROR_INVALID_PARAMETER), 1013;
  ovnCBuffer in(12 + TextBytes(name) + size), out;
  in << key << type << size;
  PutText(in, name);
  in.Write(data, size);
  return RegistryResult(RegistryCall(44, in, out, 4, 1013));
}

// ---- time and disk space ----------------------------------------------------

BOOL ovnCRemoteApiImpl::GetDeviceTime(uint64_t* time) {
  ovnCRemoteLock lock(*this);
  ovnCBuffer out;
  const DWORD limit = 12;
  DWORD result = 0;
  if (CallRemote(45, nullptr, &out, &limit)) {
    DWORD seconds = 0;
    out >> result;
    if (out.GetLength() - out.GetPosition() >= 4) {
      out >> seconds;
      if (time) *time = seconds;
    }
  }
  SetResult(result != 0);
  return result != 0;
}

BOOL ovnCRemoteApiImpl::SetDeviceTime(const uint64_t* time) {
  ovnCRemoteLock lock(*this);
  if (!time) return SetError(E_FAIL, ERROR_INVALID_PARAMETER), FALSE;
  unsigned char raw[8];
  ce::put_le64(raw, *time);
  ovnCBuffer in(8);
  in.Write(raw, 8);
  return ResultErrorCall(47, in, 0) != 0;
}

BOOL ovnCRemoteApiImpl::GetTimeZoneInformation(void* info) {
  ovnCRemoteLock lock(*this);
  ovnCBuffer out;
  const DWORD limit = 180;
  DWORD result = 0xFFFFFFFFu;
  if (CallRemote(46, nullptr, &out, &limit)) {
    DWORD error = m_dwLastError;
    out >> result;
    TakeBytes(out, info, 172);
    out >> error;
    m_dwLastError = error;
  }
  SetResult(result != 0xFFFFFFFFu);
  return result != 0xFFFFFFFFu;
}

BOOL ovnCRemoteApiImpl::SetTimeZoneInformation(const void* info) {
  ovnCRemoteLock lock(*this);
  if (!info) return SetError(E_FAIL, ERROR_INVALID_PARAMETER), FALSE;
  ovnCBuffer in(172);
  in.Write(static_cast<const unsigned char*>(info), 172);
  return ResultErrorCall(48, in, 0) != 0;
}

BOOL ovnCRemoteApiImpl::GetDiskFreeSpaceEx(const WCHAR* path, uint64_t* freeToCaller,
                                           uint64_t* total, uint64_t* totalFree) {
  ovnCRemoteLock lock(*this);
  if (!path) {
    m_dwLastError = ERROR_BAD_ARGUMENTS;
    return FALSE;
  }
  ovnCBuffer in(TextBytes(path)), out;
  PutText(in, path);
  const DWORD limit = 32;
  DWORD result = 0;
  if (CallRemote(50, &in, &out, &limit)) {
    DWORD error = m_dwLastError;
    out >> result;
    Take64(out, freeToCaller);
    Take64(out, total);
    Take64(out, totalFree);
    out >> error;
    m_dwLastError = error;
  }
  SetResult(result != 0);
  return result != 0;
}
