// "UPD0:" as a stream device whose every control request is one broker call.
#include "ce/updatedriver.h"

#include <cstdio>
#include <cstring>
#include <mutex>
#include <string>
#include <vector>

#include "brokerdevice.h"
#include "ce/bytes.h"
#include "ce/debug.h"
#include "ce/devicewide.h"
#include "ce/error.h"
#include "ce/files.h"
#include "ce/utf.h"

namespace {

using ce::power_devices::Fail;

// Guards g_log, since requests can come from several threads.
std::mutex g_log_lock;
std::vector<uint32_t> g_log;

// The lock covers only the append; the debug output runs after it is released.
void LogSwitch(DWORD code) {
  {
    std::lock_guard lk(g_log_lock);
    g_log.push_back(code);
  }
  char line[64];
  std::snprintf(line, sizeof line, "UPD0: countdown %s (0x%08X)\n",
                code == ce::kUpdCountdownOn ? "on" : "off", unsigned(code));
  OutputDebugStringA(line);
}

// One image path of a firmware request: a zero-terminated wide text in
// its field, naming a file that is there.
bool ImagePath(const uint8_t* field, std::u16string& path) {
  path.clear();
  // The field holds 252 wide characters (504 bytes), the last at offset 502. The zero must be
  // among them, so a path has at most 251; a field without one fails, as does an empty path.
  for (size_t i = 0; i + 1 < ce::kUpdImagePathBytes; i += 2) {
    const char16_t c = static_cast<char16_t>(ce::get_le16(field + i));
    if (c == 0) return !path.empty() && GetFileAttributesW(path.c_str()) != INVALID_FILE_ATTRIBUTES;
    path.push_back(c);
  }
  return false;
}

// The device takes the images at its next restart: the request is kept.
BOOL ImageRequest(DWORD code, const void* in, DWORD inSize) {
  // The request is 2 x 504 + 12 = 1020 bytes; a longer input is accepted and the rest ignored.
  if (!in || inSize < ce::kUpdImageRequestBytes) return Fail(ERROR_INSUFFICIENT_BUFFER);
  const auto* b = static_cast<const uint8_t*>(in);
  std::u16string first, second;
  if (!ImagePath(b, first)) return Fail(ERROR_FILE_NOT_FOUND);
  // The second field is read for kUpdImageBoth alone. For the other two codes second stays empty
  // and goes to the broker as an empty text.
  if (code == ce::kUpdImageBoth && !ImagePath(b + ce::kUpdImagePathBytes, second))
    return Fail(ERROR_FILE_NOT_FOUND);
  std::vector<std::string> a;
  if (!ce::dev::call({"upd0_image", std::to_string(code), ce::to_utf8(first), ce::to_utf8(second)},
                     a) ||
      a[0] != "ok")
    return Fail(ERROR_NOT_SUPPORTED);
  return TRUE;
}

BOOL Request(DWORD code, const void* in, DWORD inSize, void*, DWORD, DWORD*) {
  if (code == ce::kUpdImageSystem || code == ce::kUpdImageLoader || code == ce::kUpdImageBoth)
    return ImageRequest(code, in, inSize);
  // Sent as 0 with the codes that take no value.
  uint32_t seconds = 0;
  if (code == ce::kUpdPowerOffPeriod) {
    if (!in || inSize < 4) return Fail(ERROR_INSUFFICIENT_BUFFER);
    std::memcpy(&seconds, in, 4);
  } else if (code != ce::kUpdCountdownOn && code != ce::kUpdCountdownOff &&
             code != ce::kUpdRestartCountdown) {
    return Fail(ERROR_INVALID_PARAMETER);
  }
  // Done after the code is checked but before the broker call, because a refusal there returns at
  // once and the switch would go unrecorded.
  if (code == ce::kUpdCountdownOn || code == ce::kUpdCountdownOff) LogSwitch(code);
  std::vector<std::string> a;
  if (!ce::dev::call({"upd0", std::to_string(code), std::to_string(seconds)}, a) || a[0] != "ok")
    return Fail(ERROR_NOT_SUPPORTED);
  return TRUE;
}

}  // namespace

std::vector<uint32_t> ce::update_requests() {
  std::lock_guard lk(g_log_lock);
  // The copy is made under the lock, so the caller can walk it while other threads add to the log.
  return g_log;
}

void ce::clear_update_requests() {
  std::lock_guard lk(g_log_lock);
  g_log.clear();
}

void ce::install_update_driver() { ce::power_devices::install(u"UPD", u"UPD0:", Request); }
