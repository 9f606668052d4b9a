// Drivset: installs or updates the driver of every present device under a
// hardware identifier, from an INF file when one is given and newer.
#pragma once

#include <ce/setupapi.h>

#include <cstdint>
#include <string>
#include <vector>

namespace drivset {

// The exit code without a usable hardware identifier.
inline constexpr int kUsageExit = static_cast<int>(0x80000000u);
// Arguments are accepted when shorter than these (characters).
inline constexpr size_t kMaxHardwareId = 200;
inline constexpr size_t kMaxDriverPath = 260;

// The file version of a driver binary (its version resource's file type is
// 3): dwFileVersionMS above dwFileVersionLS; 0 when there is none.
uint64_t DriverVersionOfFile(const std::u16string& path);
// The version of the first driver binary that the INF's "SourceDisksFiles"
// lists (beside the INF, in its source subdirectory); 0 when none.
uint64_t InfDriverVersion(const std::u16string& infPath);
// The version of the binary of the device's service; 0 when unknown.
uint64_t InstalledDriverVersion(HDEVINFO set, PSP_DEVINFO_DATA device);

// The program: arguments after the program's own name. Returns the number
// of devices looked at, -1 when the device list cannot be had, kUsageExit
// (after the usage box) without a usable hardware identifier.
int Run(const std::vector<std::u16string>& args);

}  // namespace drivset
