// Graphics engine under the camera's UI engine: 32-bit bitmaps of colour
// words 0xAARRGGBB (bytes in memory: blue, green, red, alpha), clipped
// primitives with an optional blend, 8-bit palettised blits, bitmap fonts
// through a glyph cache and numbered system texts drawn through GDI.
// Plain functions over plain records, no locks: the caller admits one thread
// at a time. Misuse is reported on the console (GeReportError) and the call
// draws nothing or goes on as its table says; nothing is written outside a
// bitmap.
#pragma once

#include <cstddef>
#include <cstdint>

#include "camui/xruntime.h"

namespace camui {

// ---- bitmaps -----------------------------------------------------------------

struct GeBitmap {
  int32_t width, height;
  uint32_t* pixels;  // width * height words, top row first, right behind the header
  int32_t format;    // 0: colour words, the only one drawn
};

struct GeBitmap8 {
  int32_t width, height;
  int32_t rowSkip;    // bytes after each row
  uint32_t* palette;  // 256 colour words
  uint8_t* pixels;
};

// A bitmap resource: the LZW stream of width * height colour words (the
// words little-endian) behind a header like GeBitmap's.
struct GeResourceImage {
  int32_t width, height;
  const uint8_t* data;
  uint32_t data_bytes;
  int32_t format;
};

GeBitmap* GenBitmapCreate(int32_t width, int32_t height, int32_t format);
void GenBitmapDestroy(GeBitmap* bitmap);
GeBitmap* GenBitmapCreateFromResource(const GeResourceImage* image);
GeBitmap8* GenBitmap8Create(int32_t width, int32_t height);
void GenBitmap8Destroy(GeBitmap8* bitmap);

// The viewer surface: a 24-bit device-independent bitmap the engine keeps
// from start-up to shutdown.
int32_t GenViewerInit(int32_t width, int32_t height);
void GenViewerRelease();
struct GeViewerInfo {
  int32_t width, height, stride;
  uint32_t image_bytes;
  const uint8_t* pixels;
};
GeViewerInfo GenViewerGet();

// ---- primitives ----------------------------------------------------------------

enum : int32_t { kGeCopy = 0, kGeBlend = 1 };

void GeSetPixel(GeBitmap* target, const Rect* clip, uint32_t colour, int32_t x, int32_t y,
                int32_t mode);
void GeDrawLine(GeBitmap* target, const Rect* clip, uint32_t colour, int32_t x0, int32_t y0,
                int32_t x1, int32_t y1, int32_t mode);
void GeFillRect(GeBitmap* target, const Rect* clip, uint32_t colour, int32_t x0, int32_t y0,
                int32_t x1, int32_t y1, int32_t mode);
void GeBlitBitmap(GeBitmap* target, const Rect* clip, const GeBitmap* source, int32_t dx,
                  int32_t dy, int32_t sx, int32_t sy, int32_t w, int32_t h, int32_t mode,
                  int32_t alpha);
void GeBlitBitmap8(GeBitmap* target, const Rect* clip, const GeBitmap8* source, int32_t dx,
                   int32_t dy, int32_t sx, int32_t sy, int32_t w, int32_t h, int32_t mode,
                   int32_t alpha);
int32_t GeColorsDiffer(uint32_t a, uint32_t b);
// One pixel of the blend rule: coverage a (0-255) of colour over pixel.
uint32_t GeBlend(uint32_t pixel, uint32_t colour, uint32_t a);

void GeReportError(int32_t code, const char* source_path, int32_t line);
#define GE_REPORT(code) ::camui::GeReportError((code), __FILE__, __LINE__)

// ---- fonts and text ------------------------------------------------------------

// Font resource: the packer's bytes (24-byte header, glyph table, bit
// stream; the two references are byte offsets from the start).
struct GeFontResource {
  const uint8_t* bytes;
  uint32_t size;
};

struct GeFont {
  int16_t ascent, descent, reserved, extLeading;
  uint32_t kind;                // 11, 12 or 13: 4, 2 or 1 bit per pixel
  const uint8_t* defaultGlyph;  // its 12-byte record, or null
  uint16_t glyphCount;
  const uint8_t* table;   // glyphCount + 1 records
  const uint8_t* stream;  // also the font's identity in the cache
  uint32_t streamBits;    // bits the table may refer to
};

struct GeGlyph {
  GeGlyph* next;  // toward older
  GeGlyph* prev;  // toward newer
  uint16_t character;
  int32_t references;
  const uint8_t* font;
  int16_t xOffset, yOffset, width, height, xAdvance, yAdvance;
  uint8_t* levels() { return reinterpret_cast<uint8_t*>(this + 1); }
};

GeFont* GenFontCreate(const GeFontResource* resource);
void GenFontDestroy(GeFont* font);
GeGlyph* GenFontGetGlyph(GeFont* font, uint16_t character);
void GenFontReleaseGlyph(GeGlyph* glyph);
void GenFontSetCacheLimit(uint32_t bytes);
void GenFontFlushCache();
struct GeCacheStats {
  uint32_t entries, bytes, limit;
  uint64_t hits, decoded;
};
GeCacheStats GenFontCacheStats();

void GeDrawText(GeBitmap* target, const Rect* clip, int32_t x, int32_t y, GeFont* font,
                const char16_t* text, int32_t index, int32_t count, uint32_t colour, int32_t mode,
                int32_t system);
void GeDrawJustifiedText(GeBitmap* target, const Rect* clip, int32_t x, int32_t y, int32_t width,
                         GeFont* font, const char16_t* text, int32_t index, int32_t count,
                         uint32_t colour, int32_t mode);
void GeDrawSystemText(GeBitmap* target, const Rect* clip, int32_t x, int32_t y, GeFont* font,
                      const char16_t* text, int32_t index, int32_t count, uint32_t colour,
                      int32_t mode);
void GeGetTextExtent(GeFont* font, const char16_t* text, int32_t index, int32_t count, Rect* out);
int32_t GeGetTextWidth(GeFont* font, const char16_t* text, int32_t index, int32_t count);
// Line list: count, then per line {record words, consumed, kept characters
// [, 10 when it ended at a line feed]}, then 0.
uint16_t* GeWrapText(GeFont* font, const char16_t* text, int32_t index, int32_t maxWidth,
                     int32_t maxHeight);
void GeFreeWrappedText(uint16_t* lines);

// ---- system texts ----------------------------------------------------------------

// The language resource module: an HMODULE of the platform.
int32_t SysTextInit(void* module);
void SysTextSetModule(void* module);
void SysTextShutdown();
int32_t SysTextRender(uint32_t* pixels, Point size, int32_t number, Rect box, int32_t points,
                      uint32_t colour, int32_t alignment);

}  // namespace camui
