// The memory card's mounting state: for a set time after the card goes in
// (`cectl card in MS ERROR`), every path on it ("\SDMMC" and its aliases)
// fails as while the device is still mounting it.
#pragma once

#include <cstdint>

#include "ce/types.h"

#define ERROR_MEDIA_NOT_AVAILABLE 4318u
#define ERROR_DEVICE_NOT_AVAILABLE 4319u

namespace ce {

// For `ms` milliseconds of the device clock from now the card's paths fail
// with `error` (ERROR_MEDIA_NOT_AVAILABLE or ERROR_DEVICE_NOT_AVAILABLE); 0
// ends it. Device-wide when the broker runs, else for this process.
void set_card_mounting(uint32_t ms, DWORD error = ERROR_DEVICE_NOT_AVAILABLE);
// The error the card's paths fail with now; 0 once it is mounted.
DWORD card_mounting_error();

}  // namespace ce
