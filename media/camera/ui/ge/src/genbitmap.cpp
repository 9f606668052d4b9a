// Bitmaps of the graphics engine: one heap block each, header then pixels
// (and for the 8-bit kind the palette between them).
#include <cstring>

#include "ce/bytes.h"
#include "geinternal.h"

namespace camui {
namespace {

// Makes and frees zeroed bitmaps whose header, palette and pixels share one allocation, so the
// header's pointers lead into its own block and a single EngineFree ends them all. Colour bitmaps
// come from allocate, either blank or filled from an LZW resource.
constexpr size_t kHeader8 = (sizeof(GeBitmap8) + 15) & ~size_t(15);
// Rounded up to 16 so the pixels start at a multiple of 16 from the block: a 24-byte header takes
// 32.
constexpr size_t kHeader = (sizeof(GeBitmap) + 15) & ~size_t(15);

// Callers check that both dimensions are positive; a negative one would turn huge in the size_t
// product.
GeBitmap* allocate(int32_t width, int32_t height, int32_t format) {
  size_t bytes = kHeader + size_t(width) * size_t(height) * 4;
  auto* block = static_cast<uint8_t*>(EngineAlloc(bytes));
  if (!block) {
    GE_REPORT(2);
    return nullptr;
  }
  std::memset(block, 0, bytes);
  auto* b = reinterpret_cast<GeBitmap*>(block);
  b->width = width;
  b->height = height;
  b->format = format;
  b->pixels = reinterpret_cast<uint32_t*>(block + kHeader);
  return b;
}

}  // namespace

GeBitmap* GenBitmapCreate(int32_t width, int32_t height, int32_t format) {
  if (width <= 0 || height <= 0) {
    GE_REPORT(1);
    return nullptr;
  }
  if (format != 0) {
    GE_REPORT(32);
    return nullptr;
  }
  return allocate(width, height, format);
}

void GenBitmapDestroy(GeBitmap* bitmap) {
  if (!bitmap) {
    GE_REPORT(1);
    return;
  }
  EngineFree(bitmap);
}

GeBitmap* GenBitmapCreateFromResource(const GeResourceImage* image) {
  if (!image) {
    GE_REPORT(1);
    return nullptr;
  }
  if (image->width <= 0 || image->height <= 0 || !image->data) {
    GE_REPORT(19);
    return nullptr;
  }
  // Unlike GenBitmapCreate, this only reports the format and keeps it in the bitmap, so later
  // drawing calls report it again.
  if (image->format != 0) GE_REPORT(32);
  GeBitmap* b = allocate(image->width, image->height, image->format);
  if (!b) return nullptr;
  // The stream holds the words little-endian; a short stream leaves the rest
  // of the picture transparent.
  size_t bytes = size_t(b->width) * size_t(b->height) * 4;
  auto* raw = reinterpret_cast<uint8_t*>(b->pixels);
  LzwDecode(image->data, image->data_bytes, raw, bytes);
  // Converts in place: raw and pixels are the same memory, and each word is read before its own
  // four bytes are overwritten.
  for (size_t i = 0; i < bytes; i += 4) b->pixels[i / 4] = ce::get_le32(raw + i);
  return b;
}

GeBitmap8* GenBitmap8Create(int32_t width, int32_t height) {
  if (width <= 0 || height <= 0) {
    GE_REPORT(1);
    return nullptr;
  }
  // The 1024 bytes are the palette, 256 words of 4.
  size_t bytes = kHeader8 + 1024 + size_t(width) * size_t(height);
  auto* block = static_cast<uint8_t*>(EngineAlloc(bytes));
  if (!block) {
    GE_REPORT(2);
    return nullptr;
  }
  std::memset(block, 0, bytes);
  auto* b = reinterpret_cast<GeBitmap8*>(block);
  b->width = width;
  b->height = height;
  // Rows are allocated without padding; GeBlitBitmap8 steps by width + rowSkip, so a larger value
  // would read past the block.
  b->rowSkip = 0;
  b->palette = reinterpret_cast<uint32_t*>(block + kHeader8);
  b->pixels = block + kHeader8 + 1024;
  return b;
}

void GenBitmap8Destroy(GeBitmap8* bitmap) {
  if (!bitmap) {
    GE_REPORT(1);
    return;
  }
  EngineFree(bitmap);
}

}  // namespace camui
