// "Gps.dll" stand-in: the WBQ variant's driver calls. Failures are reported
// through the thread's last error, as the device's driver does.
#include <algorithm>
#include <cstdlib>
#include <fstream>
#include <iterator>
#include <string>

#include "ce/error.h"
#include "ce/files.h"
#include "ce/utf.h"
#include "standin_state.h"

#define GPS_API extern "C" __attribute__((visibility("default")))

namespace {

// A device process (no test beside it to reach the state block) takes its
// answers from the device file "\GpsStandIn.ini", read at every call:
// "version=TEXT", "failVersion=N", "failUpdate=N", "error=N". Each update
// call then appends "update PATH" to "\GpsStandIn.log"; one that succeeds
// takes the flashed file's version (TakeFlashedVersion).
bool ReadDeviceSetting() {
  std::string host;
  if (!ce::resolve_device_path("\\GpsStandIn.ini", host)) return false;
  std::ifstream in(host);
  if (!in) return false;
  std::string line;
  while (std::getline(in, line)) {
    if (!line.empty() && line.back() == '\r') line.pop_back();
    const size_t eq = line.find('=');
    if (eq == std::string::npos) continue;
    const std::string key = line.substr(0, eq), value = line.substr(eq + 1);
    const uint32_t number = static_cast<uint32_t>(std::strtoul(value.c_str(), nullptr, 0));
    if (key == "version") {
      g_state.versionSize = static_cast<uint32_t>(std::min<size_t>(value.size(), 128));
      std::memcpy(g_state.version, value.data(), g_state.versionSize);
    } else if (key == "failVersion") {
      g_state.failVersion = number;
    } else if (key == "failUpdate") {
      g_state.failUpdate = number;
    } else if (key == "error") {
      g_state.errorCode = number;
    }
  }
  return true;
}

void LogDeviceUpdate(const WCHAR* source) {
  std::string host;
  if (!ce::resolve_device_path("\\GpsStandIn.log", host)) return;
  size_t n = 0;
  while (n < 260 && source[n]) ++n;
  std::ofstream(host, std::ios::app)
      << "update " << ce::to_utf8(std::u16string_view(source, n)) << "\n";
}

// A receiver given firmware answers with its version from then on: the
// first "GSW<n>.<n>.<n>" the flashed file holds becomes the device file's
// "version=" line (a file naming none leaves the receiver as it was).
void TakeFlashedVersion(const WCHAR* source) {
  size_t n = 0;
  while (n < 260 && source[n]) ++n;
  std::string firmware, settings;
  if (!ce::resolve_device_path(std::u16string(source, n).c_str(), firmware) ||
      !ce::resolve_device_path("\\GpsStandIn.ini", settings))
    return;
  std::ifstream in(firmware, std::ios::binary);
  const std::string bytes((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
  std::string version;
  for (size_t at = bytes.find("GSW"); at != std::string::npos && version.empty();
       at = bytes.find("GSW", at + 1)) {
    size_t end = at + 3;
    int parts = 0;
    for (; parts < 3; ++parts) {
      const size_t digits = end;
      while (end < bytes.size() && bytes[end] >= '0' && bytes[end] <= '9') ++end;
      if (end == digits) break;
      if (parts < 2) {
        if (end >= bytes.size() || bytes[end] != '.') break;
        ++end;
      }
    }
    if (parts == 3) version = bytes.substr(at, end - at);
  }
  if (version.empty()) return;
  std::ifstream old(settings);
  std::string kept, line;
  while (std::getline(old, line))
    if (!line.starts_with("version=")) kept += line + "\n";
  old.close();
  std::ofstream(settings, std::ios::trunc) << "version=" << version << "\n" << kept;
}

}  // namespace

// buffer: *size bytes; on success *size becomes the byte count written.
GPS_API BOOL GetGPSVersion(BYTE* buffer, DWORD* size) {
  ++g_state.versionCalls;
  ReadDeviceSetting();
  g_state.sizeOnEntry = size ? *size : 0;
  if (!buffer || !size) {
    SetLastError(ERROR_INVALID_PARAMETER);
    return FALSE;
  }
  if (g_state.failVersion) {
    SetLastError(g_state.errorCode);
    return FALSE;
  }
  const DWORD n = std::min<DWORD>(std::min<DWORD>(g_state.versionSize, 128), *size);
  std::memcpy(buffer, g_state.version, n);
  *size = g_state.versionSize;  // as reported, which a faulty driver may overstate
  return TRUE;
}

// source: a 520-byte buffer holding a NUL-terminated UTF-16 text.
GPS_API BOOL UpdateGPSFw(WCHAR* source) {
  ++g_state.updateCalls;
  if (!source) {
    SetLastError(ERROR_INVALID_PARAMETER);
    return FALSE;
  }
  std::memcpy(g_state.lastUpdate, source, sizeof(g_state.lastUpdate));
  const bool deviceSetting = ReadDeviceSetting();
  if (deviceSetting) LogDeviceUpdate(source);
  if (g_state.failUpdate) {
    SetLastError(g_state.errorCode);
    return FALSE;
  }
  if (deviceSetting) TakeFlashedVersion(source);
  return TRUE;
}
