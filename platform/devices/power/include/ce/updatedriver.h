// The update and power-off driver "UPD0:", one for the whole device: its
// power-off countdown is the broker's (platform/hostlink), read with
// `cectl upd0`. Control codes:
//   0xF23A38C4  switches the countdown on (it runs from where it stood)
//   0xF23A38C8  switches it off (it stands still)
//   0xF23A38CC  sets the period, a 4-byte count of seconds; the countdown
//               starts again from it
//   0xF23A38DC  starts the countdown again from the period
// Other codes fail with ERROR_INVALID_PARAMETER, a period without its four
// bytes with ERROR_INSUFFICIENT_BUFFER; without the broker every request
// fails with ERROR_NOT_SUPPORTED.
#pragma once

#include <cstdint>

namespace ce {

constexpr uint32_t kUpdCountdownOn = 0xF23A38C4u;
constexpr uint32_t kUpdCountdownOff = 0xF23A38C8u;
constexpr uint32_t kUpdPowerOffPeriod = 0xF23A38CCu;
constexpr uint32_t kUpdRestartCountdown = 0xF23A38DCu;

// Registers the driver for "UPD0:" (the broker library does this at load).
void install_update_driver();

}  // namespace ce
