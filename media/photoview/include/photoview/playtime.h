// Play times as the players' labels show them: "1:02:05" with hours,
// "01:05" without, "00:00" for nothing played yet.
#pragma once

#include <cstdint>

#include "ce/types.h"

// The buffer holds at least 16 characters. 0 for a negative time or a
// null buffer (the buffer is left as it was), else 1.
int32_t FormatPlayTime(int32_t milliseconds, WCHAR* buffer);
