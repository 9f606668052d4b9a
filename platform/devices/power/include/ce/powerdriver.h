// The power driver "PWR1:", one for the whole device: its state is the
// broker's (platform/hostlink), so every program that opens it talks to the
// same driver. Control codes (input a 4-byte value where one is taken):
//   0x00042FD4  on/off control, the low byte of the value (0 or 1)
//   0x00042FE0  key lock: 0 locks, 1 unlocks
//   0x00042FE4  power off (no input)
//   0x00042FD8  power state: the output's 4-byte word is the on/off
//               control's value as last set
// Other codes fail with ERROR_INVALID_PARAMETER.
#pragma once

namespace ce {
// Registers the driver for "PWR1:" (the broker library does this at load).
void install_power_driver();
}  // namespace ce
