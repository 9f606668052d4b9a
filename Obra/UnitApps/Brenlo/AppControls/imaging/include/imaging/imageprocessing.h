// The navigation application's image operations over its build of the
// image engine (media_imageengine_nav): image buffers in the engine's
// layout codes, an image file decoded into a buffer through a decode
// session, scaling and quarter turns through the engine's blitters, a
// blend with a constant opacity or an 8-bit mask, and the WBMP decoder
// that the build registers as a codec (imaging/navimageengine.h).
//
// Every operation answers 0 or one of: 2 bad argument, 3 unsupported
// format or value, 4 out of memory, 5 not open, 4101 (0x1005) seek failed,
// 4102 (0x1006) read failed, 4104 (0x1008) decoder failure. An engine
// status outside an operation's own list is answered as 2.
//
// Buffers are the engine's ImageFrame records (format, width, height,
// three pitches, three planes; pointer-sized, in memory only). Plane 0 is
// the one allocation that holds all planes. Used from one thread at a time.
#pragma once

#include <cstdint>

#include "media/component.h"
#include "media/imageframe.h"
#include "media/sysfile.h"

using ImageBuffer = ImageFrame;

constexpr int32_t kImgOk = 0;
constexpr int32_t kImgBadArgument = 2;
constexpr int32_t kImgUnsupported = 3;
constexpr int32_t kImgOutOfMemory = 4;
constexpr int32_t kImgNotOpen = 5;
constexpr int32_t kImgStreamSeekFailed = 0x1005;
constexpr int32_t kImgStreamReadFailed = 0x1006;
constexpr int32_t kImgDecoderFailure = 0x1008;

constexpr uint32_t kFormatRgb565 = 0x15000454;
constexpr uint32_t kFormatRgb24 = 0x16000777;
constexpr uint32_t kFormatMask8 = 0x64000000;

// Bits per sample, planes and chroma subsampling of a layout code.
struct ImageFormatDetails {
  int32_t bits;
  int32_t planes;
  int32_t hSubsampling;
  int32_t vSubsampling;
};
// 0; 2 for a null out record; 3 for a code outside the supported table.
int32_t ImageFormatInfo(uint32_t format, ImageFormatDetails* out);

// Allocates and zeroes the planes of a buffer whose format, width and
// height are set. Pitches already set by the caller (pitch 0 not zero)
// are kept; the allocation's size follows the format's table. 3 for a
// width or height below 1 or an unlisted format; 4 out of memory.
int32_t ImageBufferAlloc(ImageBuffer* buffer);
// Frees plane 0's allocation and zeroes the record; 2 for null.
int32_t ImageBufferFree(ImageBuffer* buffer);
// Every byte of every plane set to `value`; 2 null, 3 unsupported format.
int32_t ImageBufferFill(uint8_t value, ImageBuffer* buffer);
// The bytes ImageBufferAlloc takes for the buffer's format and size (0
// for a format or size it refuses).
int64_t ImageBufferBytes(const ImageBuffer* buffer);

// What ImageGetInfo reads from a stream's header.
struct ImageInfo {
  int32_t type;  // 1 BMP, 2 JPEG, 4 GIF, 8 PNG, 32 WBMP
  int32_t jpegKind;
  int32_t width;
  int32_t height;
  int32_t depth;  // bits per pixel
};
// The stream's position is kept. Codes: 2, 3, 4, 4101, 4102.
int32_t ImageGetInfo(SysCompMgr* manager, SysFile* stream, ImageInfo* info);

// Decodes the image (`type` from ImageGetInfo) into the destination in
// its format, scaled to its width and height when they are set (the
// image's own size otherwise). A destination without plane 0 is allocated
// here, and freed again when the decode fails; a caller's planes stay.
// Three-plane formats are taken for JPEG only. The stream's position is
// kept. Codes: 2, 3, 4, 4101, 4102, 4104.
int32_t ImageDecodeToBuffer(SysCompMgr* manager, SysFile* stream, int32_t type,
                            ImageBuffer* destination);

// Rectangles: left, top, right, bottom (right and bottom exclusive).
struct ImageRect {
  int32_t left, top, right, bottom;
};
// The source rectangle scaled onto the destination rectangle, turned
// clockwise by `rotation` degrees (0, 90, 180 or 270); flags bit 1
// mirrors the rows. 2 for nulls, another rotation or a rectangle outside
// its image; 3 for an empty image or a pair of formats the blitter does
// not serve; 4 out of memory.
int32_t ImageRotateScale(SysCompMgr* manager, const ImageBuffer* source, ImageBuffer* destination,
                         const ImageRect* sourceRect, const ImageRect* destinationRect,
                         int32_t rotation, uint32_t flags);
// The whole source onto the whole destination, upright.
int32_t ImageScale(SysCompMgr* manager, const ImageBuffer* source, ImageBuffer* destination);

// Blends the source (top-left at sourcePosition in the destination) into
// the destination with `opacity` percent (0-100), shaped by an 8-bit mask
// (0x64000000, top-left at maskPosition; 255 keeps the destination, 0
// takes the full opacity; a negative height reads its rows bottom-up).
// RGB565 and 24-bit destinations; the source in the destination's
// format. Only the area that all of them cover changes. 2 for nulls, a
// missing or negative position; 3 for empty images or other formats.
int32_t ImageBlend(SysCompMgr* manager, ImageBuffer* destination, const ImageBuffer* source,
                   const int32_t* sourcePosition, const ImageBuffer* mask,
                   const int32_t* maskPosition, int32_t opacity);

// ---- WBMP (type 0) ----------------------------------------------------------
//
// Two zero header bytes, width and height as multi-byte integers (7 bits
// a byte, the top bit set on every byte but the last), then rows of 1-bit
// pixels, most significant bit first, each row padded to whole bytes.

struct WbmpDecoder;

// Reads at most three bytes into a 16-bit value; answers the bytes read.
int32_t WbmpReadMultiByte(SysFile* stream, uint32_t* value);
// 2 null stream; 3 a non-zero header, a zero size or a header cut short.
int32_t WbmpReadHeader(SysFile* stream, int32_t* width, int32_t* height, int32_t* frames);
// The stream stays borrowed and at the first row. 2, 3, 4.
int32_t WbmpOpen(SysFile* stream, WbmpDecoder** decoder);
void WbmpClose(WbmpDecoder* decoder);
// The 40-byte bitmap information header of the output (1 bit, 2 colours).
int32_t WbmpGetBitmapInfo(const WbmpDecoder* decoder, void* info40);
// Two entries of blue, green, red (the fourth byte left): black, white.
// *size becomes 8; a null palette asks for the size only.
int32_t WbmpGetPalette(const WbmpDecoder* decoder, uint8_t* palette, int32_t* size);
// Shrinks (never enlarges) keeping the aspect; the accepted size is
// written back.
int32_t WbmpSetOutputSize(WbmpDecoder* decoder, int32_t* width, int32_t* height);
void WbmpGetOutputSize(const WbmpDecoder* decoder, int32_t* width, int32_t* height);
// Up to `wanted` output rows of ((width + 31) / 32 × 4) bytes into
// `destination` (zeroed first); each source row is read once, in order.
// 0; 2 bad arguments; 4102 a row cut short.
int32_t WbmpReadRows(WbmpDecoder* decoder, uint8_t* destination, int32_t wanted, int32_t* firstRow,
                     int32_t* rowsRead);
