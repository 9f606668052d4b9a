// GUI kit bitmap and font records: wire forms decoded with bounds checks.
#include "peg/pegrecords.h"

#include <cstring>

#include "ce/bytes.h"

// Bits are rounded up to whole bytes per pixel, so 24 bpp takes 3 and a 10 by 4 bitmap 120 bytes.
// Rows carry no padding.
size_t PegBitmapDataSize(const PegBitmap& b) {
  return static_cast<size_t>(b.width) * b.height * ((b.bpp + 7) / 8);
}

bool PegBitmapFromWire(const uint8_t* blob, size_t size, size_t at, PegBitmap* out) {
  // The first test keeps size - at from wrapping below zero.
  if (!blob || at > size || size - at < kPegBitmapWireSize) return false;
  const uint8_t* p = blob + at;
  PegBitmap b{};
  b.flags = p[0];
  b.bpp = p[1];
  b.width = ce::get_le16(p + 2);
  b.height = ce::get_le16(p + 4);
  b.transparent = ce::get_le32(p + 8);
  const uint32_t dataAt = ce::get_le32(p + 12);
  if (b.bpp != 8 && b.bpp != 16 && b.bpp != 24 && b.bpp != 32) return false;
  // The data offset counts from the start of the blob, not from the record. Subtracting instead of
  // adding keeps the test from overflowing.
  if (dataAt > size || size - dataAt < PegBitmapDataSize(b)) return false;
  // Points into the blob, which must outlive the bitmap. On failure *out is left untouched.
  b.data = blob + dataAt;
  *out = b;
  return true;
}

// Writes the record only; the caller places the pixels at dataOffset. Clearing first leaves the
// unused bytes 6 and 7 zero.
void PegBitmapToWire(const PegBitmap& b, uint32_t dataOffset, uint8_t* out) {
  std::memset(out, 0, kPegBitmapWireSize);
  out[0] = b.flags;
  out[1] = b.bpp;
  ce::put_le16(out + 2, b.width);
  ce::put_le16(out + 4, b.height);
  ce::put_le32(out + 8, b.transparent);
  ce::put_le32(out + 12, dataOffset);
}

namespace {

// The decoded page at `at`, checked against the blob; `next` is left for
// the caller to link.
bool DecodePage(const uint8_t* blob, size_t size, size_t at, PegFont* f, uint32_t* nextAt) {
  if (at > size || size - at < kPegFontWireSize) return false;
  const uint8_t* p = blob + at;
  *f = PegFont{};
  f->type = p[0];
  f->ascent = p[1];
  f->descent = p[2];
  f->height = p[3];
  f->widest = p[4];
  std::memcpy(f->reserved, p + 5, 3);
  f->bytesPerRow = ce::get_le16(p + 8);
  f->first = ce::get_le16(p + 10);
  f->last = ce::get_le16(p + 12);
  const uint32_t offsetsAt = ce::get_le32(p + 16);
  *nextAt = ce::get_le32(p + 20);
  const uint32_t dataAt = ce::get_le32(p + 24);
  if (f->first > f->last) return false;
  // One offset more than there are characters, so that the last one has an end too: 32 to 126 is
  // 95 characters and 96 offsets, or 192 bytes.
  const size_t entries = static_cast<size_t>(f->last - f->first) + 2;
  if (offsetsAt > size || (size - offsetsAt) / 2 < entries) return false;
  // The native page reads its offset table in place as 16-bit words.
  if (reinterpret_cast<uintptr_t>(blob + offsetsAt) % alignof(WORD) != 0) return false;
  const size_t rows = static_cast<size_t>(f->bytesPerRow) * f->height;
  if (dataAt > size || size - dataAt < rows) return false;
  // A byte holds 2 pixels in a 4-bit font and 8 otherwise: 10 bytes a row make 20 or 80 pixels.
  const size_t pixelsPerRow =
      static_cast<size_t>(f->bytesPerRow) * ((f->type & kPegFont4Bit) ? 2 : 8);
  uint16_t prev = 0;
  for (size_t i = 0; i < entries; ++i) {
    const uint16_t o = ce::get_le16(blob + offsetsAt + 2 * i);
    // Offsets may repeat but not fall or pass the row's end, so no character gets a negative width
    // or reaches outside the row.
    if (o < prev || o > pixelsPerRow) return false;
    prev = o;
  }
  // Both pointers refer to the blob, which must outlive the page.
  f->offsets = reinterpret_cast<const WORD*>(blob + offsetsAt);
  f->data = blob + dataAt;
  return true;
}

}  // namespace

// Follows the chain of pages from at. The first page may lie at offset 0, while a link of 0 ends
// the chain, hence the test at the bottom of the loop. On failure *out keeps its old value.
bool PegFontFromWire(const uint8_t* blob, size_t size, size_t at, PegFontPages* out) {
  if (!blob) return false;
  std::vector<PegFont> pages;
  std::vector<size_t> seen;
  size_t next = at;
  do {
    // A link back to a page already read would loop for ever.
    for (size_t s : seen)
      if (s == next) return false;
    seen.push_back(next);
    PegFont f;
    uint32_t nextAt = 0;
    if (!DecodePage(blob, size, next, &f, &nextAt)) return false;
    pages.push_back(f);
    next = nextAt;
  } while (next != 0);
  // Linked once the pages sit in their final vector.
  out->pages = std::move(pages);
  // The links are addresses inside this vector, so adding pages to it later could leave them
  // dangling.
  for (size_t i = 0; i + 1 < out->pages.size(); ++i) out->pages[i].next = &out->pages[i + 1];
  return true;
}

// The offsets are the caller's, counted from the blob's start; f.next is not written, and a nextAt
// of 0 marks the last page.
void PegFontToWire(const PegFont& f, uint32_t offsetsAt, uint32_t nextAt, uint32_t dataAt,
                   uint8_t* out) {
  std::memset(out, 0, kPegFontWireSize);
  out[0] = f.type;
  out[1] = f.ascent;
  out[2] = f.descent;
  out[3] = f.height;
  out[4] = f.widest;
  std::memcpy(out + 5, f.reserved, 3);
  ce::put_le16(out + 8, f.bytesPerRow);
  ce::put_le16(out + 10, f.first);
  ce::put_le16(out + 12, f.last);
  ce::put_le32(out + 16, offsetsAt);
  ce::put_le32(out + 20, nextAt);
  ce::put_le32(out + 24, dataAt);
}

// The first page whose range holds c wins: with pages 32 to 126 and 160 to 255, 200 finds the
// second and 130 gives null. The guard stops after 256 pages, should the links form a ring.
const PegFont* PegFontPageFor(const PegFont* font, WCHAR c) {
  for (int guard = 0; font && guard < 256; font = font->next, ++guard)
    if (c >= font->first && c <= font->last) return font;
  return nullptr;
}
