// The one implementation behind the three canvas classes, a template over the
// pixel format (kxRgb565, kxRgb555) and over opacity (translucent: every drawing
// weight scaled by m_nOpacity). Included by kx/raster/canvas.h only; the member
// definitions live in the target and are instantiated there for the three
// classes.
#pragma once

#include <cstdint>

// Pixel formats: split-channel form (channels spread so that one multiplication
// scales all three), quarter / half masks and colour conversion.
struct kxRgb565 {
  // Applied after a shift right by 2, the mask clears the bits that slid in from the neighbouring
  // channel. White, 0xFFFF, becomes 0x39E7: channels 7, 15 and 7, a quarter of 31, 63 and 31
  // rounded down.
  static constexpr uint32_t kQuarter = 0x39E7;
  // The same for a shift right by 1: white becomes channels 15, 31 and 15.
  static constexpr uint32_t kHalf = 0x7BEF;
  // The lowest bit of each channel, which a halving drops.
  static constexpr uint32_t kHalfCarry = 0x0821;
  // Green moves up to bits 21-26 while red and blue stay, which leaves at least five free bits
  // above each channel. A weight of up to 32 therefore multiplies all three without one running
  // into the next: green's 63 * 32 = 2016 still fits the 11 bits from bit 21.
  static constexpr uint32_t Spread(uint32_t c) { return (c & 0xF81F) | ((c & 0x07E0) << 16); }
  static constexpr uint16_t Pack(uint32_t v) {
    // The shift by 5 divides by the weight scale of 32, and green comes down 16 further to undo
    // Spread. The masks drop the fractions, so each channel rounds down.
    return static_cast<uint16_t>(((v >> 5) & 0xF81F) | ((v >> 21) & 0x07E0));
  }
  // (255, 128, 0) gives 0xFC00. Blue is shifted but not masked, so a value above 255 would spill
  // into green.
  static constexpr uint16_t FromRGB(uint32_t r, uint32_t g, uint32_t b) {
    return static_cast<uint16_t>(((r & 0xF8) << 8) | ((g & 0xFC) << 3) | (b >> 3));
  }
  // Channels as 8-bit scale values (red, green, blue) and back, rounding down.
  static constexpr int kGreenBits = 6;
  static constexpr uint32_t Red(uint32_t c) { return (c >> 11) & 31; }
  static constexpr uint32_t Green(uint32_t c) { return (c >> 5) & 63; }
  static constexpr uint32_t Blue(uint32_t c) { return c & 31; }
  // Nothing is masked here: red and blue must be at most 31 and green at most 63, or they change
  // the channel above.
  static constexpr uint16_t FromChannels(uint32_t r5, uint32_t g, uint32_t b5) {
    return static_cast<uint16_t>((r5 << 11) | (g << 5) | b5);
  }
};

// Offers the same names as kxRgb565, since the canvas template reaches either one only through
// Fmt. Green has five bits here, and bit 15 stays clear in what Pack and FromRGB return.
struct kxRgb555 {
  static constexpr uint32_t kQuarter = 0x1CE7;
  static constexpr uint32_t kHalf = 0x3DEF;
  static constexpr uint32_t kHalfCarry = 0x0421;
  // Green goes to bits 20-24, so each channel has exactly five free bits above it, just enough for
  // a weight of 32.
  static constexpr uint32_t Spread(uint32_t c) { return (c & 0x7C1F) | ((c & 0x03E0) << 15); }
  static constexpr uint16_t Pack(uint32_t v) {
    // Green's shift is the 15 of Spread plus the 5 of the division by 32.
    return static_cast<uint16_t>(((v >> 5) & 0x7C1F) | ((v >> 20) & 0x03E0));
  }
  // Green loses three bits like the others: (255, 128, 0) gives 0x7E00.
  static constexpr uint16_t FromRGB(uint32_t r, uint32_t g, uint32_t b) {
    return static_cast<uint16_t>(((r & 0xF8) << 7) | ((g & 0xF8) << 2) | (b >> 3));
  }
  static constexpr int kGreenBits = 5;
  static constexpr uint32_t Red(uint32_t c) { return (c >> 10) & 31; }
  static constexpr uint32_t Green(uint32_t c) { return (c >> 5) & 31; }
  static constexpr uint32_t Blue(uint32_t c) { return c & 31; }
  static constexpr uint16_t FromChannels(uint32_t r5, uint32_t g, uint32_t b5) {
    return static_cast<uint16_t>((r5 << 10) | (g << 5) | b5);
  }
};

// This declaration alone is not enough for the template below, which derives from the class and
// needs its full definition. That is why canvas.h includes this header after kxCCanvas.
class kxCCanvas;

// Clip, phases and opacity belong to each object, not to the buffer: two canvases over the same
// pixels do not see each other's settings.
template <class Fmt, bool kTranslucent>
class kxCCanvasT : public kxCCanvas {
 public:
  // Must set the size, the right and bottom clip edges and the clip width, which have no initial
  // values below.
  kxCCanvasT(uint16_t* pixels, int32_t width, int32_t height);
  ~kxCCanvasT() override;
  // A copy would leave two owners for the pixels of m_RotatedLabel.
  kxCCanvasT(const kxCCanvasT&) = delete;
  kxCCanvasT& operator=(const kxCCanvasT&) = delete;

  int AdvancePatterns() override;
  int RetreatPatterns() override;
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
  uint16_t* GetPixels() override { return m_pPixels; }
  int32_t GetHeight() override { return m_nHeight; }
  int32_t GetWidth() override { return m_nWidth; }
  int RestartPatterns() override;
  void DrawText(const char* text, const kxFont_t* font, int32_t x, int32_t y, uint32_t colour,
                uint32_t secondColour) override;
  void DrawRotatedText(const char* text, const kxFont_t* font, int32_t x, int32_t y, int32_t dx,
                       int32_t dy, uint32_t colour, uint32_t haloColour) override;
  uint16_t ColorFromColorRef(uint32_t colorRef) override;
  uint16_t ColorFromRGB(int32_t red, int32_t green, int32_t blue) override;
  kxBitmap_t* ConvertBitmap(const kxBitmap_t* bitmap, int32_t dither) override;

  // Clip-checked store (no opacity on any class).
  virtual void SetPixel(int32_t x, int32_t y, uint32_t colour);

  // Canvas state shared by every operation, as the drawing routines read it.
  uint16_t* m_pPixels;
  int32_t m_nHeight;
  // Also the row stride in pixels, as At uses it; rows have no padding.
  int32_t m_nWidth;
  // A full period is 65536, so the step of 1024 that AdvancePatterns makes is 1/64 of a zigzag.
  int32_t m_nZigzagPhaseBase = 0;  // 16-bit fraction of the zigzag period
  int32_t m_nZigzagPhase = 0;
  // 21 bits are 5 whole bits and 16 of fraction, so positions run from 0 to 31 and wrap, one for
  // each bit of a 32-bit pattern.
  int32_t m_nDashPhaseBase = 0;  // 16.16 pattern positions, 21 bits
  int32_t m_nDashPhase = 0;
  // One pixel along the line is 65536 / 12, about 5461.
  int32_t m_nTickPhaseBase = 0;  // 16-bit fraction of the 12-pixel tick period
  int32_t m_nTickPhase = 0;
  int32_t m_nClipLeft = 0;
  int32_t m_nClipRight;
  int32_t m_nClipTop = 0;
  int32_t m_nClipBottom;
  int32_t m_nClipWidth;
  int32_t m_nLastDotX = -1;
  int32_t m_nLastDotY = -1;
  int32_t m_nOpacity = 155;     // translucent class only
  // Starts zeroed, so its pixel pointer is null until a label buffer exists.
  kxBitmap_t m_RotatedLabel{};  // translucent class only: byte coverage, owns its pixels

  // Shared pixel routines (used by the drawing operations).
  void FillSpan(uint16_t* p, int32_t count, uint32_t colour);
  // Span routines get a pointer and a count but no coordinates, so the caller must clip the span
  // first.
  void FillSpanHalf(uint16_t* p, int32_t count, uint32_t colour);
  // Gives old + weight * (new - old) / 32 per channel, for weights 0 (old) to 32 (new). The colour
  // must already be spread. A difference below zero wraps, but the unsigned sum wraps back, so the
  // result is right. Blue 31 towards 0 at weight 8: 992 - 248 = 744, and 744 >> 5 = 23.
  static uint16_t BlendValue(uint16_t old, uint32_t spreadColour, int32_t weight) {
    const uint32_t sd = Fmt::Spread(old);
    return Fmt::Pack(sd * 32u + static_cast<uint32_t>(weight) * (spreadColour - sd));
  }

 private:
  struct WideSetup;
  bool InClip(int32_t x, int32_t y) const {
    return x >= m_nClipLeft && x < m_nClipRight && y >= m_nClipTop && y < m_nClipBottom;
  }
  // Does no bounds check, so the point must be known to lie in the buffer. The row is widened to
  // 64 bits before the multiplication so that the product cannot overflow.
  uint16_t* At(int32_t x, int32_t y) const {
    return m_pPixels + static_cast<int64_t>(y) * m_nWidth + x;
  }
  void BlendPixel(int32_t x, int32_t y, uint32_t spreadColour, int32_t weight);
  void HalfBlendPixel(int32_t x, int32_t y, uint32_t colour);
  void HalfBlendSpan(uint16_t* p, int32_t count, uint32_t colour);
  void SolidPixel(int32_t x, int32_t y, uint32_t colour);
  // At the initial opacity of 155 a full weight of 32 becomes 4960 >> 8 = 19. The opaque classes
  // get the weight back unchanged.
  int32_t Scale8(int32_t w) const { return kTranslucent ? (w * m_nOpacity) >> 8 : w; }

  // The array parameters are plain pointers, so a change to an end point inside reaches the
  // caller's array.
  void DrawWideLine(int32_t p0[2], int32_t p1[2], int32_t width, uint32_t colour);
  void DrawHorizontalBand(int32_t x, int32_t y, int32_t n, int32_t w, uint32_t colour);
  void DrawVerticalBand(int32_t x, int32_t y, int32_t n, int32_t w, uint32_t colour);
  bool DrawStamp(int32_t x0, int32_t y0, int32_t dx, int32_t dy, int32_t width, uint32_t colour);
  void DrawHorizontalRun(int32_t x, int32_t y, int32_t length, uint32_t colour);
  void DrawVerticalRun(int32_t x, int32_t y, int32_t length, uint32_t colour);
  void ThinLine(int32_t x0, int32_t y0, int32_t x1, int32_t y1, uint32_t colour, int mode,
                uint32_t colourTo, int32_t rowFrom, int32_t rowTo);
  void FillAntialiasedRect(int32_t x, int32_t y, int32_t a, int32_t cols, int32_t r, int32_t t,
                           int32_t rows, int32_t b, uint32_t colour);
  // The callback keeps its own type as a template parameter, so a lambda can be passed directly,
  // without a std::function around it.
  template <class RunFn>
  void ScanPolygon(const kxPoint_t* points, int32_t count, int32_t xShift, RunFn&& run,
                   int32_t* firstRow, int32_t* lastRow, bool wantRows);
};
