// The map view's drawing surface: the canvas interface kxCCanvas and its
// classes over a caller's 16-bit pixel buffer (never owned, never freed).
// kxCCanvas565Q draws opaque RGB565, kxCCanvas565S blends RGB565 at its
// opacity, kxCCanvas555 draws opaque RGB555, and kxCCanvasPair forwards to one
// of a 565Q/565S pair over the same buffer. Colours are native 16-bit values
// passed in the low half of a 32-bit argument. A canvas is drawn on by one
// thread at a time and takes no lock; drawing reports nothing and never writes
// a pixel outside the clip rectangle (left/top inside, right/bottom outside).
#pragma once

#include <cstdint>

// Bitmap record of the view's buffers, symbols and decoded tiles.
struct kxBitmap_t {
  uint8_t flags;         // kBitmapAlpha32, kBitmapRgbOrder555, kBitmapColourKey
  uint8_t bitsPerPixel;  // 16 for canvas buffers and tiles, 24 for bitmaps to convert
  uint16_t width;        // pixels per row; rows follow each other directly
  uint16_t height;
  uint32_t colourKey;  // compared through its low 16 bits
  void* pixels;
};
inline constexpr uint8_t kBitmapAlpha32 = 0x80;  // 32-bit pixels, 5-bit alpha in bits 27-31
inline constexpr uint8_t kBitmapRgbOrder555 = 0x40;
inline constexpr uint8_t kBitmapColourKey = 0x10;

// Bitmap font record (glyph strip with per-code column offsets).
struct kxFont_t {
  uint8_t kind;  // 1: 1 bit per pixel; 2: 2 bits; 4 or 5: 4 bits
  uint8_t size;
  uint8_t height;
  uint16_t bytesPerRow;
  uint16_t firstCode;
  uint16_t lastCode;
  const uint16_t* glyphOffsets;  // last - first + 2 entries
  const uint8_t* strip;          // height rows of bytesPerRow bytes
};

// Tiled fill pattern, anchored at the canvas origin.
struct kxFillPattern_t {
  int32_t rows;
  int32_t columns;  // also the row stride
  uint32_t flags;   // kPatternColourKey, kPatternStencil
  uint32_t key;     // low 16 bits compared
  const uint16_t* pixels;
};
inline constexpr uint32_t kPatternColourKey = 0x10;
inline constexpr uint32_t kPatternStencil = 0x80;

struct kxPoint_t {
  int32_t x;
  int32_t y;
};

// Canvas interface, in slot order. Coordinates are signed pixels, (0, 0) top
// left, y downwards, unless an operation says 24.8 fixed point.
class kxCCanvas {
 public:
  virtual ~kxCCanvas() = default;
  // Moves the base pattern phases one step on / back; returns the previous
  // zigzag base plus / minus 1024.
  virtual int AdvancePatterns() = 0;
  virtual int RetreatPatterns() = 0;
  virtual void FillClip(uint32_t colour) = 0;
  virtual void DrawDot(int32_t x, int32_t y, int32_t diameter, uint32_t colour) = 0;
  virtual void DrawThinLine(int32_t x0, int32_t y0, int32_t x1, int32_t y1, uint32_t colour) = 0;
  virtual void DrawThinLineBold(int32_t x0, int32_t y0, int32_t x1, int32_t y1,
                                uint32_t colour) = 0;
  virtual void DrawLine(int32_t x0, int32_t y0, int32_t x1, int32_t y1, int32_t width,
                        uint32_t colour) = 0;
  // End points and width in 24.8 fixed point.
  virtual void DrawLineFixed(int32_t x0, int32_t y0, int32_t x1, int32_t y1, int32_t width,
                             uint32_t colour) = 0;
  virtual void DrawPatternLine(int32_t x0, int32_t y0, int32_t x1, int32_t y1, uint32_t colour,
                               uint32_t pattern) = 0;
  virtual void DrawTickLine(int32_t x0, int32_t y0, int32_t x1, int32_t y1, uint32_t colour,
                            int32_t style) = 0;
  virtual void DrawDoubleLine(int32_t x0, int32_t y0, int32_t x1, int32_t y1, uint32_t colour) = 0;
  virtual void DrawZigzagLine(int32_t x0, int32_t y0, int32_t x1, int32_t y1, uint32_t colour) = 0;
  virtual void DrawDashedLine(int32_t x0, int32_t y0, int32_t x1, int32_t y1, int32_t width,
                              uint32_t colour, uint32_t pattern, uint8_t flag) = 0;
  virtual void DrawDottedLine(int32_t x0, int32_t y0, int32_t x1, int32_t y1, int32_t diameter,
                              uint32_t colour, int32_t spacing) = 0;
  virtual void FillPolygon(const kxPoint_t* points, int32_t count, uint32_t colour) = 0;
  virtual void FillPolygonPattern(const kxPoint_t* points, int32_t count,
                                  const kxFillPattern_t* pattern, uint32_t colour,
                                  uint8_t flag) = 0;
  // rowFrom / rowTo of kGradientRowDefault stand for the first / last row scanned.
  virtual void FillPolygonGradient(const kxPoint_t* points, int32_t count, uint32_t colourFrom,
                                   uint32_t colourTo, uint8_t dither, int32_t rowFrom,
                                   int32_t rowTo) = 0;
  virtual void DrawThinLineGradient(int32_t x0, int32_t y0, int32_t x1, int32_t y1,
                                    uint32_t colourFrom, uint32_t colourTo, uint8_t flag,
                                    int32_t rowFrom, int32_t rowTo) = 0;
  virtual void DrawBitmap(int32_t x, int32_t y, const kxBitmap_t* bitmap) = 0;
  virtual void DrawBitmapBlended(int32_t x, int32_t y, const kxBitmap_t* bitmap,
                                 int32_t opacity) = 0;
  virtual void GetClip(int32_t* left, int32_t* right, int32_t* top, int32_t* bottom) = 0;
  virtual int SetClip(int32_t left, int32_t right, int32_t top, int32_t bottom) = 0;
  virtual void SetOpacity(int32_t opacity) = 0;
  virtual uint16_t* GetPixels() = 0;
  virtual int32_t GetHeight() = 0;
  virtual int32_t GetWidth() = 0;
  virtual int RestartPatterns() = 0;
  virtual void DrawText(const char* text, const kxFont_t* font, int32_t x, int32_t y,
                        uint32_t colour, uint32_t secondColour) = 0;
  virtual void DrawRotatedText(const char* text, const kxFont_t* font, int32_t x, int32_t y,
                               int32_t dx, int32_t dy, uint32_t colour, uint32_t haloColour) = 0;
  // 0x00BBGGRR (red in the low byte) to the native format.
  virtual uint16_t ColorFromColorRef(uint32_t colorRef) = 0;
  virtual uint16_t ColorFromRGB(int32_t red, int32_t green, int32_t blue) = 0;
  // Returns a new bitmap in one allocation owned by the caller, or none.
  virtual kxBitmap_t* ConvertBitmap(const kxBitmap_t* bitmap, int32_t dither) = 0;

  // Mode 0 or 2: a kxCCanvasPair over the pixels; mode 1: a kxCCanvas555; any
  // other mode, or a failed allocation, none. The caller deletes the canvas.
  static kxCCanvas* Create(int32_t mode, uint16_t* pixels, int32_t width, int32_t height);
};

inline constexpr int32_t kGradientRowDefault = INT32_MIN;

// Draws the bitmap with its centre at (x, y).
void kxDrawBitmapCentred(kxCCanvas* canvas, int32_t x, int32_t y, const kxBitmap_t* bitmap);

// Frees a bitmap that ConvertBitmap made (never its source returned as is).
void kxFreeBitmap(kxBitmap_t* bitmap);

#include "kx/raster/canvas_template.h"

class kxCCanvas565Q : public kxCCanvasT<kxRgb565, false> {
 public:
  using kxCCanvasT::kxCCanvasT;
  static kxCCanvas565Q* Create(uint16_t* pixels, int32_t width, int32_t height);
  virtual void Reserved() {}
};

class kxCCanvas565S : public kxCCanvasT<kxRgb565, true> {
 public:
  using kxCCanvasT::kxCCanvasT;
  static kxCCanvas565S* Create(uint16_t* pixels, int32_t width, int32_t height);
};

class kxCCanvas555 : public kxCCanvasT<kxRgb555, false> {
 public:
  using kxCCanvasT::kxCCanvasT;
  static kxCCanvas555* Create(uint16_t* pixels, int32_t width, int32_t height);
  virtual void Reserved() {}
};

// Forwards every slot to the current canvas; owns both.
class kxCCanvasPair final : public kxCCanvas {
 public:
  kxCCanvasPair(kxCCanvas565Q* a, kxCCanvas565S* b) : m_pCanvasA(a), m_pCanvasB(b), m_pCurrent(a) {}
  ~kxCCanvasPair() override;
  kxCCanvasPair(const kxCCanvasPair&) = delete;
  kxCCanvasPair& operator=(const kxCCanvasPair&) = delete;

  kxCCanvas565Q* CanvasA() const { return m_pCanvasA; }
  kxCCanvas565S* CanvasB() const { return m_pCanvasB; }
  kxCCanvas* Current() const { return m_pCurrent; }

  int AdvancePatterns() override { return 0; }
  int RetreatPatterns() override { return 0; }
  void FillClip(uint32_t colour) override;
  void DrawDot(int32_t x, int32_t y, int32_t diameter, uint32_t colour) override;
  void DrawThinLine(int32_t x0, int32_t y0, int32_t x1, int32_t y1, uint32_t colour) override;
  void DrawThinLineBold(int32_t x0, int32_t y0, int32_t x1, int32_t y1, uint32_t colour) override;
  void DrawLine(int32_t x0, int32_t y0, int32_t x1, int32_t y1, int32_t width,
                uint32_t colour) override;
  void DrawLineFixed(int32_t x0, int32_t y0, int32_t x1, int32_t y1, int32_t width,
                     uint32_t colour) override;
  void DrawPatternLine(int32_t x0, int32_t y0, int32_t x1, int32_t y1, uint32_t colour,
                       uint32_t pattern) override;
  void DrawTickLine(int32_t x0, int32_t y0, int32_t x1, int32_t y1, uint32_t colour,
                    int32_t style) override;
  void DrawDoubleLine(int32_t x0, int32_t y0, int32_t x1, int32_t y1, uint32_t colour) override;
  void DrawZigzagLine(int32_t x0, int32_t y0, int32_t x1, int32_t y1, uint32_t colour) override;
  void DrawDashedLine(int32_t x0, int32_t y0, int32_t x1, int32_t y1, int32_t width,
                      uint32_t colour, uint32_t pattern, uint8_t flag) override;
  void DrawDottedLine(int32_t x0, int32_t y0, int32_t x1, int32_t y1, int32_t diameter,
                      uint32_t colour, int32_t spacing) override;
  void FillPolygon(const kxPoint_t* points, int32_t count, uint32_t colour) override;
  void FillPolygonPattern(const kxPoint_t* points, int32_t count, const kxFillPattern_t* pattern,
                          uint32_t colour, uint8_t flag) override;
  void FillPolygonGradient(const kxPoint_t* points, int32_t count, uint32_t colourFrom,
                           uint32_t colourTo, uint8_t dither, int32_t rowFrom,
                           int32_t rowTo) override;
  void DrawThinLineGradient(int32_t x0, int32_t y0, int32_t x1, int32_t y1, uint32_t colourFrom,
                            uint32_t colourTo, uint8_t flag, int32_t rowFrom,
                            int32_t rowTo) override;
  void DrawBitmap(int32_t x, int32_t y, const kxBitmap_t* bitmap) override;
  void DrawBitmapBlended(int32_t x, int32_t y, const kxBitmap_t* bitmap, int32_t opacity) override;
  void GetClip(int32_t* left, int32_t* right, int32_t* top, int32_t* bottom) override;
  int SetClip(int32_t left, int32_t right, int32_t top, int32_t bottom) override;
  void SetOpacity(int32_t opacity) override;
  uint16_t* GetPixels() override;
  int32_t GetHeight() override;
  int32_t GetWidth() override;
  int RestartPatterns() override;
  void DrawText(const char* text, const kxFont_t* font, int32_t x, int32_t y, uint32_t colour,
                uint32_t secondColour) override;
  void DrawRotatedText(const char* text, const kxFont_t* font, int32_t x, int32_t y, int32_t dx,
                       int32_t dy, uint32_t colour, uint32_t haloColour) override;
  uint16_t ColorFromColorRef(uint32_t colorRef) override;
  uint16_t ColorFromRGB(int32_t red, int32_t green, int32_t blue) override;
  kxBitmap_t* ConvertBitmap(const kxBitmap_t* bitmap, int32_t dither) override;

 private:
  kxCCanvas565Q* m_pCanvasA;
  kxCCanvas565S* m_pCanvasB;
  kxCCanvas* m_pCurrent;
};
