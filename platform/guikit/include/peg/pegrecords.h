// GUI kit bitmap and font records. Each has a native struct, whose data
// slots are pointers and which drawing uses, and a wire form with 32-bit
// offsets (16 bytes for a bitmap, 28 for a font page) as image packs and the
// built-in strikes store them. Wire forms are decoded, never fixed up in
// place; decoding refuses a record that claims more pixels or glyphs than
// its data holds.
//
// Bitmap wire form (little-endian):
//   offset size field
//   0      1    flags: 0x01 colour key (pixels equal to the transparent
//               colour are not drawn), 0x80 alpha (32 bpp, B G R A)
//   1      1    bits per pixel: 8 (palette index), 16 (RGB565), 24 (B G R),
//               32 (B G R A, with flag 0x80)
//   2      2    width
//   4      2    height
//   6      2    padding
//   8      4    transparent colour (an RGB565 value, or a palette index)
//   12     4    offset of the pixel data: rows top down, no row padding
//
// Font page wire form:
//   0      1    type flags: 0x04 glyph pixels are 4-bit coverage values (two
//               a byte, high nibble first), else 1 bit a pixel (MSB first)
//   1      1    ascent (rows above the baseline)
//   2      1    descent
//   3      1    glyph height in rows
//   4      4    widest glyph, then three reserved bytes
//   8      2    bytes per glyph row of this page
//   10     2    first character code
//   12     2    last character code
//   14     2    padding
//   16     4    offset of the character offset table: one 16-bit pixel
//               column per character from the first code to one past the
//               last; a width is the difference of neighbours
//   20     4    offset of the continuation page (same layout), 0 for none
//   24     4    offset of the glyph data: height rows of bytes-per-row bytes
#pragma once

#include <cstddef>
#include <cstdint>
#include <vector>

#include "ce/types.h"

enum : BYTE {
  kPegBitmapColourKey = 0x01,
  kPegBitmapAlpha = 0x80,
};

struct PegBitmap {
  BYTE flags;
  BYTE bpp;
  WORD width;
  WORD height;
  WORD pad;
  DWORD transparent;
  const BYTE* data;
};

constexpr size_t kPegBitmapWireSize = 16;
constexpr size_t kPegFontWireSize = 28;

enum : BYTE { kPegFont4Bit = 0x04 };

struct PegFont {
  BYTE type;
  BYTE ascent;
  BYTE descent;
  BYTE height;
  BYTE widest;
  BYTE reserved[3];
  WORD bytesPerRow;
  WORD first;
  WORD last;
  WORD pad;
  const WORD* offsets;  // last - first + 2 entries
  const PegFont* next;
  const BYTE* data;
};

static_assert(offsetof(PegBitmap, transparent) == 8 && offsetof(PegBitmap, data) == 12 + 4);
static_assert(offsetof(PegFont, bytesPerRow) == 8 && offsetof(PegFont, offsets) == 16);

// Bytes of pixel data a bitmap's header claims.
size_t PegBitmapDataSize(const PegBitmap& b);

// Decodes the 16-byte record at `at` of `blob`; the pixel data must lie
// inside the blob. The result points into the blob. False for a record or
// data past the end, or an unknown depth.
bool PegBitmapFromWire(const uint8_t* blob, size_t size, size_t at, PegBitmap* out);
// Writes `b` as a 16-byte record with `dataOffset` in the data slot.
void PegBitmapToWire(const PegBitmap& b, uint32_t dataOffset, uint8_t* out);

// A decoded font: its pages, first page first, pointing into the blob.
struct PegFontPages {
  PegFontPages() = default;
  PegFontPages(PegFontPages&&) = default;
  PegFontPages& operator=(PegFontPages&&) = default;
  PegFontPages(const PegFontPages&) = delete;  // the pages link to each other
  PegFontPages& operator=(const PegFontPages&) = delete;
  std::vector<PegFont> pages;
  const PegFont* Font() const { return pages.empty() ? nullptr : &pages[0]; }
};

// Decodes the page chain starting at `at`. Refused (false): a record, an
// offset table or glyph rows past the end of the blob, an offset table at an
// odd address, offsets that go backwards or past the row's pixels, first
// above last, a chain that loops.
bool PegFontFromWire(const uint8_t* blob, size_t size, size_t at, PegFontPages* out);
// Writes one page record with the given offsets of its parts.
void PegFontToWire(const PegFont& f, uint32_t offsetsAt, uint32_t nextAt, uint32_t dataAt,
                   uint8_t* out);

// The page holding `c`, or null.
const PegFont* PegFontPageFor(const PegFont* font, WCHAR c);
