// libFuzzer target: any bytes as an image pack; every decoded bitmap and
// font page is walked so that a record pointing outside the input shows.
// Seeds: a pack with bitmaps of each depth and a two-page font, the kit's
// default font, and an empty pack.
#include <cstddef>
#include <cstdint>

#include "peg/pegresource.h"
#include "trek_fuzz_seeds.h"
#include "ui/imagepack.h"

namespace {

void WriteSeeds(trek_fuzz::Seeds& seeds) {
  static const WORD kPixels[6] = {0xF800, 0x07E0, 0x001F, 0xFFFF, 0x0000, 0x1234};
  static const WORD kOffsets1[3] = {0, 3, 6};
  static const WORD kOffsets2[2] = {0, 4};
  static const BYTE kGlyphs[2] = {0xAA, 0x55};
  PegFont second{};
  second.height = 1;
  second.ascent = 1;
  second.bytesPerRow = 1;
  second.first = 'a';
  second.last = 'a';
  second.offsets = kOffsets2;
  second.data = kGlyphs;
  PegFont first = second;
  first.first = 'A';
  first.last = 'B';
  first.offsets = kOffsets1;
  first.next = &second;
  ImagePackWriter w;
  for (BYTE bpp : {BYTE{16}, BYTE{8}, BYTE{1}}) {
    PegBitmap b{};
    b.bpp = bpp;
    b.width = 3;
    b.height = 2;
    b.data = reinterpret_cast<const BYTE*>(kPixels);
    w.AddImage(10u + bpp, b, bpp);
  }
  w.AddFont(40, first, 9);
  seeds.add(w.Build());
  ImagePackWriter withDefault;
  if (const PegFont* f = PegDefaultFont()) withDefault.AddFont(32, *f);
  seeds.add(withDefault.Build());
  seeds.add(ImagePackWriter().Build());
}

}  // namespace

TREK_FUZZ_SEEDS(WriteSeeds)

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  CImagePack pack;
  if (!pack.OpenMemory(data, size)) return 0;
  volatile uint32_t sum = 0;
  for (const PegBitmapEntry& e : pack.BitmapTable())
    if (e.bitmap && PegBitmapDataSize(*e.bitmap))
      sum = sum + e.bitmap->data[PegBitmapDataSize(*e.bitmap) - 1];
  for (const PegFontEntry& e : pack.FontTable())
    for (const PegFont* p = e.font; p; p = p->next) {
      sum = sum + p->offsets[p->last - p->first + 1];
      // A page of zero-width glyphs has no glyph block to read.
      if (const size_t glyphs = size_t{p->bytesPerRow} * p->height) sum = sum + p->data[glyphs - 1];
    }
  return 0;
}
