// A stand-in of the music view library for the recorder tests: its
// recording entry notes the recording it was asked to play and answers
// what the test set.
#include <cstdint>

#include "ce/types.h"

#define EXPORT extern "C" __attribute__((visibility("default")))

namespace {
int32_t g_answer = 0;
int32_t g_calls = 0;
int32_t g_recording = -1;
void* g_link = nullptr;
}  // namespace

EXPORT int32_t fnRecording(void*, void*, void*, void*, int32_t recording, void* link, void*,
                           void*) {
  ++g_calls;
  g_recording = recording;
  g_link = link;
  return g_answer;
}

EXPORT void TuneshelfStubAnswer(int32_t answer) {
  g_answer = answer;
  g_calls = 0;
  g_recording = -1;
  g_link = nullptr;
}
EXPORT int32_t TuneshelfStubCalls() { return g_calls; }
EXPORT int32_t TuneshelfStubRecording() { return g_recording; }
EXPORT void* TuneshelfStubLink() { return g_link; }
