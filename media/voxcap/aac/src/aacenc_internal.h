// Test seams of the encoder handle: how many blocks it has taken from
// SysMemAlloc, so tests can show that encoding a frame allocates nothing;
// and a frame limit below the target buffer's, so tests can drive the
// requantisation that keeps a frame within its target (this encoder's
// frames rarely come near the 768 bytes per channel of a real target).
#pragma once

#include <cstdint>

struct AacEncHandle;
int32_t AacEncAllocationCount(const AacEncHandle* handle);
void AacEncLimitFrames(AacEncHandle* handle, int32_t bytes);
