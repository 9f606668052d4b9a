// "UPD0:" as a stream device whose every control request is one broker call.
#include "ce/updatedriver.h"

#include <cstring>
#include <string>
#include <vector>

#include "brokerdevice.h"
#include "ce/devicewide.h"
#include "ce/error.h"

namespace {

using ce::power_devices::Fail;

BOOL Request(DWORD code, const void* in, DWORD inSize, void*, DWORD, DWORD*) {
  uint32_t seconds = 0;
  if (code == ce::kUpdPowerOffPeriod) {
    if (!in || inSize < 4) return Fail(ERROR_INSUFFICIENT_BUFFER);
    std::memcpy(&seconds, in, 4);
  } else if (code != ce::kUpdCountdownOn && code != ce::kUpdCountdownOff &&
             code != ce::kUpdRestartCountdown) {
    return Fail(ERROR_INVALID_PARAMETER);
  }
  std::vector<std::string> a;
  if (!ce::dev::call({"upd0", std::to_string(code), std::to_string(seconds)}, a) || a[0] != "ok")
    return Fail(ERROR_NOT_SUPPORTED);
  return TRUE;
}

}  // namespace

void ce::install_update_driver() { ce::power_devices::install(u"UPD", u"UPD0:", Request); }
