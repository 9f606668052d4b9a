// A photo's Exif GPS fields read from any bytes.
#include <cstddef>
#include <cstdint>

#include "media/photoposition.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  double latitude = 0, longitude = 0;
  ReadPhotoPosition(data, size, &latitude, &longitude);
  return 0;
}
