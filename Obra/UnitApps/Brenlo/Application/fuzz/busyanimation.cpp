// Any block: Open, then frames in a loop, never reading or writing outside
// the block or the frame.
#include <cstddef>
#include <cstdint>

#include "brenlo/busyanimation.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  BusyAnimation a;
  if (!a.Open(data, size)) return 0;
  for (int i = 0; i < 20; ++i) a.NextFrame();
  a.Close();
  return 0;
}
