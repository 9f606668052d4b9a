// The backlight driver "BAK1:": one raw level (0-255 on the device) for the
// whole device. Control codes take and give a 4-byte level:
//   0x00042F80  get: the output receives the current level
//   0x00042F84  set: the input's level becomes current (and is echoed in
//               the output when one is given)
// Other codes fail with ERROR_INVALID_PARAMETER, a short buffer with
// ERROR_INSUFFICIENT_BUFFER. Linked in, the driver registers itself.
#pragma once

#include <cstdint>

namespace ce::backlight {

constexpr uint32_t kGetLevel = 0x00042F80;
constexpr uint32_t kSetLevel = 0x00042F84;

// The level as the screen shows it (tests, the control tool).
uint32_t level();
void set_level(uint32_t level);
// A device without the driver: "BAK1:" does not open (tests).
void set_present(bool present);

}  // namespace ce::backlight
