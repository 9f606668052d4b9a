// The kit's pictures and drawing: UiBitmap records, the pixel routines that
// copy and blend them into 16-bit (RGB565) buffers, the GDI helpers (DIB
// sections, fonts, text fitting, frames) and the res.dat image pack with
// its reference-counted cache.
//
// res.dat (little-endian): a header word, then one 12-byte entry per
// picture id in ascending consecutive order (id, size, offset from the
// file's start), then the pictures, each a whole image file the decode
// session reads (BMP, GIF, JPEG, PNG). It lies beside the running program.
#pragma once

#include <cstdint>

#include "ce/wingdi.h"
#include "ce/winuser.h"
#include "media/component.h"
#include "media/sysfile.h"

// 24 for 1, 2, 0x16000777, 0x16001777; 16 for 5, 6, 0x15000454, 0x15001454;
// else 0.
int32_t ImageFormatBitsPerPixel(uint32_t format);
// Rows padded to 4 bytes.
inline int32_t UiRowBytes(int32_t width, int32_t bitsPerPixel) {
  return (width * bitsPerPixel + 31) / 32 * 4;
}

struct UiBitmap {
  // Pixels from the C heap when all three sizes are positive.
  UiBitmap(int32_t id, int32_t width, int32_t height, int32_t bitsPerPixel);
  ~UiBitmap();
  UiBitmap(const UiBitmap&) = delete;
  UiBitmap& operator=(const UiBitmap&) = delete;
  void FreePixels();
  int32_t RowBytes() const { return UiRowBytes(width, bitsPerPixel); }

  int32_t id;  // res.dat id, 0 decoded, -1 a screen copy
  int32_t width;
  int32_t height;
  int32_t bitsPerPixel;
  uint8_t* pixels;
  int32_t references;
};

// ---- the image pack -------------------------------------------------------------

// 1; 0 when the cache cannot be made; a null manager does nothing (1).
int32_t UiInitResBitmaps(SysCompMgr* manager);
// The picture as 16-bit (bits 16) or 24-bit (any other) record, one more
// reference: 1; 0 with *out null on any failure (0 and *out untouched
// without a cache or out pointer). The cache is locked, so the busy
// animation's worker may load and release its frames meanwhile.
int32_t UiLoadResBitmap(int32_t id, UiBitmap** out, int32_t bitsPerPixel);
// One reference off (not below 0), the pixels freed at 0: 1 when found.
int32_t UiReleaseResBitmap(int32_t id, int32_t bitsPerPixel);
int32_t UiFreeResBitmaps();
// The encoded image of a stream as a new record of the format's depth;
// *out null when the type is not recognised. The stream stays open.
void UiDecodeImage(SysCompMgr* manager, SysFile* stream, UiBitmap** out, uint32_t format);

// ---- pixel routines (16-bit destinations, clipped; null does nothing) ------------

// width / height -1: the picture's.
void UiAlphaBlend(uint16_t* dst, int32_t x, int32_t y, int32_t dstWidth, int32_t dstHeight,
                  const UiBitmap* picture, const UiBitmap* mask, int32_t srcX, int32_t srcY,
                  int32_t width, int32_t height);
void UiAlphaBlend565(uint16_t* dst, int32_t x, int32_t y, int32_t dstWidth, int32_t dstHeight,
                     const UiBitmap* picture, const UiBitmap* mask, int32_t srcX, int32_t srcY,
                     int32_t width, int32_t height);
// Heights are signed: opposite signs fill the destination bottom up.
void UiBlitBitmap(uint16_t* dst, int32_t dstWidth, int32_t dstHeight, const uint8_t* src,
                  int32_t srcWidth, int32_t srcHeight, int32_t srcBits, int32_t x, int32_t y,
                  int32_t srcX, int32_t srcY, int32_t width, int32_t height);
void UiBlit888To565(uint16_t* dst, int32_t dstWidth, int32_t dstHeight, const uint8_t* src,
                    int32_t srcWidth, int32_t srcHeight, int32_t x, int32_t y, int32_t srcX,
                    int32_t srcY, int32_t width, int32_t height);
void UiBlit565(uint16_t* dst, int32_t dstWidth, int32_t dstHeight, const uint8_t* src,
               int32_t srcWidth, int32_t srcHeight, int32_t x, int32_t y, int32_t srcX,
               int32_t srcY, int32_t width, int32_t height);

// The fill and the frame of UiFillRect / UiDrawFrame written straight into a
// 16-bit buffer (no clip, origin 0), for drawing every frame of a scroll.
void UiFill565(uint16_t* dst, int32_t dstWidth, int32_t dstHeight, const RECT* rect,
               COLORREF colour);
void UiFrame565(uint16_t* dst, int32_t dstWidth, int32_t dstHeight, const RECT* rect,
                COLORREF colour, int32_t penWidth);

// ---- GDI helpers ----------------------------------------------------------------

// The 52-byte record: header and three colour masks.
struct UiBitmapInfo {
  BITMAPINFOHEADER header;
  DWORD masks[3];
};
static_assert(sizeof(UiBitmapInfo) == 52);
void UiMakeBitmapInfo(int32_t width, int32_t height, int32_t bitsPerPixel, UiBitmapInfo* info);
// A top-down DIB section of the format's depth; null for a null context.
HBITMAP UiCreateDibSection(HDC dc, int32_t width, int32_t height, uint32_t format, UINT usage,
                           UiBitmapInfo* infoOut, void** pixelsOut);
int32_t UiDrawDib(HDC dc, const void* pixels, int32_t width, int32_t height, int32_t depth,
                  int32_t x, int32_t y, int32_t srcX, int32_t srcY, int32_t lines);
// Height = LOGPIXELSY * (points + 1) / 72; a face beginning with '@' is
// turned 270 degrees.
HFONT UiCreateFont(HDC dc, const WCHAR* face, int32_t bold, int32_t points, int32_t italic);
// Cuts the text with "..." to the width; the buffer holds three more
// characters.
void UiEllipsizeText(WCHAR* text, int32_t width, HDC dc);
int32_t UiFillRect(HDC dc, const RECT* rect, COLORREF colour);
// The outline in a pen of that colour and width (styles draw solid).
int32_t UiDrawFrame(HDC dc, const RECT* rect, COLORREF colour, int32_t penStyle, int32_t penWidth);
// 2 for null or empty rectangles; else 0 with the content fitted into the
// frame and the scale in per mille.
int32_t UiFitRect(const RECT* frame, RECT* content, int32_t* scale);

// ---- frame surfaces ------------------------------------------------------------

struct UiSurface {
  uint32_t format;
  int32_t width;
  int32_t height;
  int32_t strides[3];
  uint8_t* planes[3];
};
struct UiSurfaceOps {
  UiSurface* (*create)(int32_t width, int32_t height, uint32_t format, uint8_t* pixels);
  void (*getInfo)(const UiSurface* s, int32_t* width, int32_t* height, int32_t* bits,
                  uint32_t* format);
  int32_t* (*strides)(UiSurface* s);
  uint8_t** (*planes)(UiSurface* s);
  void (*spare)(UiSurface* s);
  void (*free)(UiSurface* s);
};
void UiSurfaceOpsInit(UiSurfaceOps* ops);
