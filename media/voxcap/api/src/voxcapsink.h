// The recorder's event sink of the exports: every report becomes one
// message (two for a limit) posted to the owner window of the last fnInit.
// Runs on the recorder's worker thread; it only posts.
#pragma once

#include <cstdint>

#include "camera/reccomponent.h"

namespace voxcap {
int32_t RecorderEventSink(const camrec::RecorderEvent* event, void* user);
}  // namespace voxcap
