// The frame's requests to the engine components, for callers that see the
// components' own records (the frame's data objects stay in framedata.cpp).
#pragma once

#include <cstdint>

// A one-byte record under `id` (nav-info track start, stop, clear) handed
// to the engine manager's DoAction; its result.
int32_t SendByteAction(uint32_t id, uint8_t value = 0);
// The location data provider's start-up request, every field zero.
int32_t SendLdpStartRequest();
