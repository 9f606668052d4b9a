// The three sound cues: fix acquired (0), fix lost (1) and the key click
// (2), from the application's AUDIO folder at the active activity
// profile's levels. The fix sounds block the caller for their length.
// UI thread.
#pragma once

#include <cstdint>

enum : int32_t { kCueFixAcquired = 0, kCueFixLost = 1, kCueKeyClick = 2 };

// The key click is skipped while the active profile turns it off.
int32_t PlaySoundCue(int32_t cue);
// Cues outside 0-2 do nothing (0).
int32_t PlaySoundCueNow(int32_t cue);
// Level 1 a third, 2 two thirds, 3 the whole volume, other levels 0.
uint32_t ScaleCueVolume(int32_t level, uint32_t volume);
