// The blit set-up steps: what the blitter works out from its two format
// descriptors and the caller's parameter block before it generates code -
// normalised formats and plane layouts, plane addresses, RGB channel
// shifts, aspect-keeping crops, the 16.16 steps and flags, and the colour
// tables (YUV to RGB, RGB to YUV, range conversion) with brightness,
// contrast and saturation. All steps fill one BlitDescription that the
// blit context owns; tables are allocated on the C heap and freed by
// BlitDescriptionFree.
//
// Colour-space words: 0x10001 BT.601 limited range, 0x10002 BT.601 full,
// 0x20001 BT.709 limited, 0x20002 BT.709 full; any other is read as 0x10001.
// Fixed point is 16.16 unless a field says otherwise.
#pragma once

#include <cstdint>

// The caller's parameter block (16 words).
struct BlitParams {
  int32_t sampling;     // 2: filter whenever the steps are not 1:1
  int32_t orientation;  // bit 0 exchange axes, 1 mirror columns, 2 mirror rows
  int32_t tuning;       // filter kind 2, 3 or 4
  int32_t level;        // 1 single pixels, 2 pairs, 3 groups of four; else 1
  int32_t fitMode;      // crop flags: bit 0 fit (shrink the destination), 1 fill
  int32_t brightness;
  int32_t contrast;
  int32_t saturation;
  int32_t srcX, srcY, dstX, dstY;
  int32_t srcRect[4];
};
static_assert(sizeof(BlitParams) == 64, "the parameter block is 16 words");

// A format descriptor: kind, size, then bits per pixel (kind 256) or the
// colour-space word, three masks (RGB, lowest channel first) or the
// horizontal factors of planes 0-2 (generic planar), and the vertical
// factors of planes 0-2.
// Palettes (kind 256 from a palette code) keep their pointer in its own
// field rather than in vfactor[1], which cannot hold a host pointer.
struct BlitFormat {
  uint32_t kind;
  int32_t width;
  int32_t height;
  uint32_t depth;
  uint32_t mask[3];
  uint32_t vfactor[3];
  const uint8_t* palette;
};

// An image as the blit context is given it: layout code, size and, for
// palette codes, 2^depth entries of blue, green, red and an unread byte.
struct BlitImageDesc {
  uint32_t format;
  int32_t width;
  int32_t height;
  const uint8_t* palette;
};

// Decodes the layout code into kind, depth (bits, or the colour-space
// word) and masks or plane factors. 0; 2 for a null pointer; 3 for a code
// the blitter does not take (32-bit alpha family, 2-bit palettes, grey
// other than 8 bits, packed YUV orders it has no kind for).
int32_t BlitFormatDecode(BlitFormat* out, const BlitImageDesc* desc);

// Normalised kinds.
constexpr uint32_t kBlitKindRgb = 256;
constexpr uint32_t kBlitKindGrey = 640;

struct BlitLayout {
  uint32_t kind;
  int32_t bitsPerPixel;
  int32_t packed;  // packed YUV
  int32_t planar;  // one 8-bit plane or three planes
  int32_t bytesPerPixel;
  int32_t planeCount;
  int32_t offsets[3];  // byte positions of Y, U and V in a packed pixel (group)
};

struct BlitChannels {
  uint32_t mask[3];
};

struct BlitSubsampling {
  int32_t horizontal[3];
  int32_t vertical[3];
};

struct BlitDescription {
  BlitParams params;
  BlitFormat src, dst;
  BlitLayout srcLayout, dstLayout;
  BlitChannels srcChannels, dstChannels;
  int32_t srcShift[3], srcBits[3], dstShift[3], dstBits[3];  // BlitMaskShifts
  int32_t level;
  int32_t exchange, mirrorColumns, mirrorRows;
  uint32_t stepX, stepY, invStepX, invStepY;
  int32_t brightness, contrast, saturation;  // cut to -128..128
  int32_t scaling, scalingRgbX, scalingRgbY;
  int32_t filterLevel, wideBand;
  int32_t noReduction, exactDouble, unscaled;
  int32_t tablesFor16;  // set by BlitComputeSteps, cleared by a 16-bit YUV-to-RGB build
  // Areas of BlitAlignCrop: the destination area (in destination
  // coordinates) and the source area.
  int32_t dstAreaX, dstAreaY, dstAreaWidth, dstAreaHeight;
  int32_t srcAreaX, srcAreaY, srcAreaWidth, srcAreaHeight;
  // YUV to RGB block with the word positions of its Y, U and V tables.
  uint8_t* yuvToRgb;
  int32_t yuvToRgbBytes;
  int32_t yTableWord, uTableWord, vTableWord;
  // The chroma words' halves as bits 12-27 of base + sample * step (mod
  // 2^32): U low, U high, V low, V high; {base, step} each.
  uint32_t chromaTerms[4][2];
  uint8_t* rgbToYuv;    // 8 tables of 256 words
  uint8_t* rangeTable;  // 256 luma bytes, 256 chroma bytes
};

// Fills the parameters and the two descriptors; everything else zero.
void BlitDescriptionInit(BlitDescription* d, const BlitParams* params, const BlitFormat* dst,
                         const BlitFormat* src);
void BlitDescriptionFree(BlitDescription* d);

// Normalises the descriptor's kind (written back to it and the layout) and
// sets the bits per pixel, the packed and planar flags and, for RGB, the
// masks. Answers the bits per pixel, 0 for a kind not in the table.
int32_t BlitDescribeFormat(BlitFormat* descriptor, BlitLayout* layout, BlitChannels* channels);
// Bytes per pixel, plane count, packed byte positions and the subsampling
// of each plane; 3 for a kind not in the table.
int32_t BlitPlaneLayout(const BlitFormat* descriptor, BlitLayout* layout, BlitSubsampling* sub);
// A picture's three plane addresses and strides from the caller's.
void BlitSetPlanes(uint32_t kind, const BlitLayout* layout, uint8_t* const planes[3],
                   const int32_t strides[3], uint8_t* outPlanes[3], int32_t outStrides[3]);
void BlitMaskShifts(BlitDescription* d);
void BlitAlignCrop(BlitDescription* d);
// a * b / 256, the low byte of b rounded, with the product's sign.
int32_t BlitFixMul(int32_t a, int32_t b);
// (c' + 64) * 4, c' halved when negative: 256 at 0, 768 at 128, 0 at -128.
int32_t BlitContrastGain(int32_t value);
void BlitGain(const BlitDescription* d, int32_t* out, int32_t value, int32_t withSaturation);
void BlitGainOffset(const BlitDescription* d, int32_t* out, int32_t offset, int32_t midLevel,
                    int32_t chromaWeight);
int32_t BlitBuildYuvToRgb(BlitDescription* d);
int32_t BlitBuildRgbToYuv(BlitDescription* d);
int32_t BlitBuildRangeTable(BlitDescription* d);
int32_t BlitComputeSteps(BlitDescription* d);

// A blit's view of one picture's planes for BlitPlaneStarts.
struct BlitPlaneRun {
  uint8_t* base[3];
  int32_t stride[3];
  int32_t bytesPerPixel[3];
  BlitSubsampling sub;
  int32_t planeCount;
};
// Start address and stride of the rectangle's first pixel in each plane,
// mirrored as the flags say (a mirrored row walk negates the stride).
void BlitPlaneStarts(const BlitPlaneRun* run, const int32_t rect[4], int32_t mirrorColumns,
                     int32_t mirrorRows, uint8_t* starts[3], int32_t strides[3]);
