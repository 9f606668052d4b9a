// libFuzzer target: any bytes as an image pack; every decoded bitmap and
// font page is walked so that a record pointing outside the input shows.
#include <cstddef>
#include <cstdint>

#include "ui/imagepack.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  CImagePack pack;
  if (!pack.OpenMemory(data, size)) return 0;
  volatile uint32_t sum = 0;
  for (const PegBitmapEntry& e : pack.BitmapTable())
    if (e.bitmap && PegBitmapDataSize(*e.bitmap))
      sum = sum + e.bitmap->data[PegBitmapDataSize(*e.bitmap) - 1];
  for (const PegFontEntry& e : pack.FontTable())
    for (const PegFont* p = e.font; p; p = p->next)
      sum = sum + p->offsets[p->last - p->first + 1] +
            p->data[size_t{p->bytesPerRow} * p->height - 1];
  return 0;
}
