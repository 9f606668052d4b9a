// The device's user-database names, asked over the remote API. Kept apart
// from the store's sources: the link and the store each have a stream class
// of the same name.
#include <string>

#include "lodeaccess/uda.h"
#include "remote/remoteapi.h"

namespace {

// The device's own database settings live under this root.
constexpr DWORD kDeviceDbRoot = 0x88000000u;
constexpr DWORD kUserDbFolder = 0x7001;

// A text setting read into a fixed buffer and always terminated; an answer
// that fills the buffer without a terminator does not fit.
bool ReadSetting(ovnCRemoteAPI* api, const char16_t* name, std::u16string* out) {
  char16_t buffer[128] = {};
  DWORD type = 0;
  DWORD size = sizeof(buffer);
  if (api->RegQueryValueEx(kDeviceDbRoot, reinterpret_cast<const WCHAR*>(name), &type,
                           reinterpret_cast<BYTE*>(buffer), &size) != 0)
    return false;
  if (size > sizeof(buffer)) return false;
  const size_t units = size / 2;
  size_t n = 0;
  while (n < units && buffer[n] != u'\0') ++n;
  if (n == 128) return false;
  out->assign(buffer, n);
  return !out->empty();
}

}  // namespace

bool UdsReadDeviceNames(ovnCRemoteAPI* api, std::u16string* folder, std::u16string* schema,
                        std::u16string* volume) {
  char16_t path[261] = {};
  const DWORD length =
      api->GetSpecialFolderPath(kUserDbFolder, 260, reinterpret_cast<WCHAR*>(path));
  if (length == 0 || length > 260) return false;
  path[length] = u'\0';
  folder->assign(path);
  return ReadSetting(api, u"SchemaName", schema) && ReadSetting(api, u"VolumeName", volume);
}

// The process-wide remote API object the storage provider hands out, with
// a reference for the caller; null when there is none.
ovnCRemoteAPI* UdsTakeRemoteApi() {
  ovnCRemoteAPI* api = UdaGetRemoteAPI();
  if (api) api->Upcount();
  return api;
}

void UdsGiveBackRemoteApi(ovnCRemoteAPI* api) {
  if (api) api->Downcount();
}

bool UdsRemoteFileExists(ovnCRemoteAPI* api, const char16_t* path) {
  // The device's find record is 560 bytes.
  alignas(8) uint8_t findData[560] = {};
  const DWORD handle = api->FindFirstFile(path, findData);
  if (handle == static_cast<DWORD>(-1)) return false;
  api->FindClose(handle);
  return true;
}
