// Pixel formats of the media suite in their two vocabularies: the small
// format ids (1-41) that decoders and converters pass around, and the
// 32-bit layout codes the blitter works with (0x15000454 RGB565 blue low,
// 0x16000777 24-bit, ... bit 0x1000 choosing the colour order). One table
// of 55 rows maps them: every id's canonical row (flag 0) and, for the YUV
// ids and id 29, a second row (flag 1) that serves only the code-to-id
// direction. A code maps to the first row that carries it.
#pragma once

#include <cstddef>
#include <cstdint>

struct PixFmtRow {
  uint32_t id;
  uint32_t code;
  uint32_t alternative;  // 1: a second row of its id
};

// The table in its order: ids 1-15, 17, 33, 18, 19-30, 32, 31, 34-37, 39-41.
const PixFmtRow* PixFmtTable(size_t* rows);

// Bits per pixel of an id (0 for the YUV and unlisted ids).
int32_t PixFmtBitsPerPixel(uint32_t id);
// The id of the first row carrying the code; an unknown code is returned.
uint32_t PixFmtCodeToId(uint32_t code);
// The canonical code of the id; an unknown id is returned.
uint32_t PixFmtIdToCode(uint32_t id);
// Chroma subsampling, bits per sample and plane count of the id (each out
// may be null); answers the id's code (the id itself when it has none).
// Unlisted ids get 1, 1, 8, 1.
uint32_t PixFmtGeometry(uint32_t id, int32_t* horizontal, int32_t* vertical, int32_t* bitsPerSample,
                        int32_t* planes);

// What PixFmtDescribe tells of an id: bits per pixel and the masks of blue,
// green and red (24-bit ids in byte order, 16-bit ids lowest first; 0xFF
// thrice for palettes; none for grey and 32-bit ids).
struct PixFmtInfo {
  uint32_t id;
  uint32_t bitsPerPixel;
  uint32_t mask0, mask1, mask2;
  uint32_t reserved[2];
};
static_assert(sizeof(PixFmtInfo) == 28, "seven words");

// Zeroes the record, then fills it: 0; 2 null record; 3 an id without a
// description (packed YUV, 35, 36, 18, unknown ids), the record left zero.
// Planar YUV ids get only their id.
int32_t PixFmtDescribe(uint32_t id, PixFmtInfo* info);
// 1 RGB, palette and grey ids (1-6, 17, 22-37); 3 planar YUV (15, 19-21);
// 0 the rest.
int32_t PixFmtColourClass(uint32_t id);
int32_t BitCount(uint32_t mask);
// Zero bits below the lowest set bit; 0 for 0.
int32_t BitShiftOfMask(uint32_t mask);
