// The update and power-off driver "UPD0:", one for the whole device: its
// power-off countdown is the broker's (platform/hostlink), read with
// `cectl upd0`. Control codes:
//   0xF23A38C4  switches the countdown on (it runs from where it stood)
//   0xF23A38C8  switches it off (it stands still)
//   0xF23A38CC  sets the period, a 4-byte count of seconds; the countdown
//               starts again from it
//   0xF23A38DC  starts the countdown again from the period
//   0xF23A2000  a firmware update of the operating system image,
//   0xF23A2004  of the boot loader image,
//   0xF23A2008  of both: a 1,020-byte request, two 504-byte fields of
//               zero-terminated wide image paths (the second for 2008
//               only) and 12 zero bytes; the images are written at the
//               next restart (`cectl upd0_image`: code and paths)
// A countdown that runs out while on powers the device off (counted with
// "PWR1:"'s power-offs, `cectl upd0`'s sixth figure) and comes back off
// with its whole period; a period of 0 never runs out. Other codes fail
// with ERROR_INVALID_PARAMETER, a period without its four bytes or a short
// image request with ERROR_INSUFFICIENT_BUFFER, an image path naming no
// file with ERROR_FILE_NOT_FOUND; without the broker every request fails
// with ERROR_NOT_SUPPORTED.
#pragma once

#include <cstdint>
#include <vector>

namespace ce {

constexpr uint32_t kUpdCountdownOn = 0xF23A38C4u;
constexpr uint32_t kUpdCountdownOff = 0xF23A38C8u;
constexpr uint32_t kUpdPowerOffPeriod = 0xF23A38CCu;
constexpr uint32_t kUpdRestartCountdown = 0xF23A38DCu;
constexpr uint32_t kUpdImageSystem = 0xF23A2000u;
constexpr uint32_t kUpdImageLoader = 0xF23A2004u;
constexpr uint32_t kUpdImageBoth = 0xF23A2008u;
constexpr uint32_t kUpdImagePathBytes = 504;
constexpr uint32_t kUpdImageRequestBytes = 2 * kUpdImagePathBytes + 12;

// Registers the driver for "UPD0:" (the broker library does this at load).
void install_update_driver();

// The countdown switches (kUpdCountdownOn/Off) this process sent, oldest
// first, also when the broker refused them; each is named on the debug
// port. Cleared by clear_update_requests.
std::vector<uint32_t> update_requests();
void clear_update_requests();

}  // namespace ce
