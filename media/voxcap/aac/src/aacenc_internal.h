// Test seam of the encoder handle: how many blocks it has taken from
// SysMemAlloc, so tests can show that encoding a frame allocates nothing.
#pragma once

#include <cstdint>

struct AacEncHandle;
int32_t AacEncAllocationCount(const AacEncHandle* handle);
