// "PWR1:" as a stream device whose every control request is one broker call.
#include "ce/powerdriver.h"

#include <cstring>
#include <string>
#include <vector>

#include "brokerdevice.h"
#include "ce/devicewide.h"
#include "ce/error.h"

namespace {

using ce::power_devices::Fail;

BOOL Request(DWORD code, const void* in, DWORD inSize, void* out, DWORD outSize, DWORD* returned) {
  uint32_t value = 0;
  if (code == 0x42FD8u) {
    // The power state word: the device-wide on/off control as last set.
    if (!out || outSize < 4) return Fail(ERROR_INSUFFICIENT_BUFFER);
    std::vector<std::string> a;
    if (!ce::dev::call({"pwr1"}, a) || a.size() < 2 || a[0] != "ok")
      return Fail(ERROR_NOT_SUPPORTED);
    value = static_cast<uint32_t>(std::stoul(a[1]));
    std::memcpy(out, &value, 4);
    if (returned) *returned = 4;
    return TRUE;
  }
  if (code == 0x42FD4u || code == 0x42FE0u) {
    if (!in || inSize < 1) return Fail(ERROR_INVALID_PARAMETER);
    std::memcpy(&value, in, inSize < 4 ? inSize : 4);
  } else if (code != 0x42FE4u) {
    return Fail(ERROR_INVALID_PARAMETER);
  }
  std::vector<std::string> a;
  if (!ce::dev::call({"pwr1", std::to_string(code), std::to_string(value)}, a) || a[0] != "ok")
    return Fail(ERROR_NOT_SUPPORTED);
  return TRUE;
}

}  // namespace

void ce::install_power_driver() { ce::power_devices::install(u"PWR", u"PWR1:", Request); }
