// The shell's application support library as the navigation application
// calls it. While a shell runs, each call is a request to it through the
// application's slot (deckapp/slots.h). Without one, the volume is the
// speaker's system volume, and the version record is kept for whoever
// asks next.
#pragma once

#include <cstdint>

#include "ce/types.h"

namespace BrenloShell {

constexpr int32_t kVolumeSet = 0;
constexpr int32_t kVolumeGet = 2;

// Mode 2 reads the volume into `value`, mode 0 sets it from `value`; 0 on
// success, -1 for another mode, a null value or no speaker.
// With a shell the level is the shell's volume percentage.
int32_t ovnSHVolume(DWORD processId, int32_t mode, DWORD* value);
// The same on the speaker, asking no shell.
int32_t ovnSHVolumeAlone(int32_t mode, DWORD* value);

// The backlight brightness in percent: mode 2 reads it into `value`, mode 0
// stores `value` (0-100). The level is kept here for the asking program
// (the shell's own brightness page does not send it back); 0 on success,
// -1 for another mode or a null value. Starts at 100.
int32_t ovnSHBrightness(DWORD processId, int32_t mode, DWORD* value);

// The version record an application reports: 200 bytes, its first 32-bit
// word the reporting process id.
struct SHVersion {
  uint8_t bytes[200];
};
static_assert(sizeof(SHVersion) == 200);
int32_t ovnSHVersion(const SHVersion& version);
// The record last reported (tests, the shell's about page).
bool LastReportedVersion(SHVersion& out);

}  // namespace BrenloShell
