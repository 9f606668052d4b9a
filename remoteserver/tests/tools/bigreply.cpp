// A system-folder library for the tests: "Answer" hands back as many bytes
// as its 4-byte input asks, in memory the server frees with LocalFree.
#include <ce/bytes.h>
#include <ce/kernel.h>

#include <cstdint>
#include <cstring>

extern "C" __attribute__((visibility("default"))) uint32_t Answer(uint32_t inputSize,
                                                                  uint8_t* input,
                                                                  uint32_t* outputSize,
                                                                  uint8_t** output, void*) {
  if (inputSize != 4 || !input || !outputSize || !output) return 0x80004005u;
  const uint32_t want = ce::get_le32(input);
  auto* bytes = static_cast<uint8_t*>(LocalAlloc(0, want ? want : 1));
  if (!bytes) return 0x8007000Eu;
  std::memset(bytes, 0x5A, want);
  *output = bytes;
  *outputSize = want;
  return 0;
}
