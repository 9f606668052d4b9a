// The three canvas classes (one template over pixel format and opacity), the
// pair that switches between the two RGB565 canvases, and the factory.
#include "kx/raster/canvas.h"

#include <cstdlib>
#include <new>

#include "canvas_dots_impl.h"
#include "canvas_polygon_impl.h"
#include "canvas_styled_impl.h"
#include "canvas_text_impl.h"

// Creates the canvas for a pixel mode and routes drawing through a pair of canvases that share one
// pixel buffer. The factory returns either a single canvas or a pair; the pair owns its two
// canvases and passes calls to the one SetOpacity selects, except rotated text, which goes to the
// second. A canvas that could not be allocated is a null pointer inside the pair, and the
// forwarders then do nothing or return a fixed fallback. kxFreeBitmap makes one free call, so
// pixels go with the bitmap only when they lie in the same allocation.
void kxFreeBitmap(kxBitmap_t* bitmap) { std::free(bitmap); }

// Halves are rounded down: width 5 at x = 10 starts at 8 and covers 8 to 12, exactly centred,
// while width 4 also starts at 8 but covers 8 to 11, so an even size has its extra pixel to the
// left and above.
void kxDrawBitmapCentred(kxCCanvas* canvas, int32_t x, int32_t y, const kxBitmap_t* bitmap) {
  if (canvas == nullptr || bitmap == nullptr) return;
  canvas->DrawBitmap(x - bitmap->width / 2, y - bitmap->height / 2, bitmap);
}

// The member bodies live in the included _impl.h headers, and these explicit instantiations emit
// them in this translation unit. A new member template body must be visible through one of those
// headers, or other users of the class fail to link.
template class kxCCanvasT<kxRgb565, false>;
template class kxCCanvasT<kxRgb565, true>;
template class kxCCanvasT<kxRgb555, false>;

// The nothrow new makes an allocation failure come back as null instead of an exception, here and
// in the two functions below.
kxCCanvas565Q* kxCCanvas565Q::Create(uint16_t* pixels, int32_t width, int32_t height) {
  return new (std::nothrow) kxCCanvas565Q(pixels, width, height);
}
kxCCanvas565S* kxCCanvas565S::Create(uint16_t* pixels, int32_t width, int32_t height) {
  return new (std::nothrow) kxCCanvas565S(pixels, width, height);
}
kxCCanvas555* kxCCanvas555::Create(uint16_t* pixels, int32_t width, int32_t height) {
  return new (std::nothrow) kxCCanvas555(pixels, width, height);
}

// Mode 1 gives a lone 555 canvas, modes 0 and 2 both give the 565 pair, and any other mode gives
// null. The caller has to test the result.
kxCCanvas* kxCCanvas::Create(int32_t mode, uint16_t* pixels, int32_t width, int32_t height) {
  if (mode == 1) return kxCCanvas555::Create(pixels, width, height);
  if (mode != 0 && mode != 2) return nullptr;
  // Both canvases get the same buffer and size, so switching between them later goes on drawing
  // into the same image.
  kxCCanvas565Q* a = kxCCanvas565Q::Create(pixels, width, height);
  kxCCanvas565S* b = kxCCanvas565S::Create(pixels, width, height);
  // Either pointer may be null here; the pair is still built, and its methods test the pointers on
  // use.
  kxCCanvasPair* pair = new (std::nothrow) kxCCanvasPair(a, b);
  // The pair takes ownership only once it exists, so a failed allocation leaves both canvases to
  // be deleted here. Deleting null is harmless.
  if (pair == nullptr) {
    delete a;
    delete b;
  }
  return pair;
}

// m_pCurrent is just an alias of one of the two owned canvases, so it is cleared but not deleted;
// deleting it too would free a canvas twice.
kxCCanvasPair::~kxCCanvasPair() {
  delete m_pCanvasA;
  delete m_pCanvasB;
  m_pCanvasA = nullptr;
  m_pCanvasB = nullptr;
  m_pCurrent = nullptr;
}

// A pair whose canvas could not be created draws nothing through it.
#define KX_PAIR_FORWARD(call) \
  if (m_pCurrent != nullptr) m_pCurrent->call

// The macro expands to an if without braces or else, so it has to stand as a statement of its own;
// an else written after it would attach to the macro's hidden if.
void kxCCanvasPair::FillClip(uint32_t colour) { KX_PAIR_FORWARD(FillClip(colour)); }
void kxCCanvasPair::DrawDot(int32_t x, int32_t y, int32_t diameter, uint32_t colour) {
  KX_PAIR_FORWARD(DrawDot(x, y, diameter, colour));
}
void kxCCanvasPair::DrawThinLine(int32_t x0, int32_t y0, int32_t x1, int32_t y1, uint32_t colour) {
  KX_PAIR_FORWARD(DrawThinLine(x0, y0, x1, y1, colour));
}
void kxCCanvasPair::DrawThinLineBold(int32_t x0, int32_t y0, int32_t x1, int32_t y1,
                                     uint32_t colour) {
  KX_PAIR_FORWARD(DrawThinLineBold(x0, y0, x1, y1, colour));
}
void kxCCanvasPair::DrawLine(int32_t x0, int32_t y0, int32_t x1, int32_t y1, int32_t width,
                             uint32_t colour) {
  KX_PAIR_FORWARD(DrawLine(x0, y0, x1, y1, width, colour));
}
void kxCCanvasPair::DrawLineFixed(int32_t x0, int32_t y0, int32_t x1, int32_t y1, int32_t width,
                                  uint32_t colour) {
  KX_PAIR_FORWARD(DrawLineFixed(x0, y0, x1, y1, width, colour));
}
void kxCCanvasPair::DrawPatternLine(int32_t x0, int32_t y0, int32_t x1, int32_t y1, uint32_t colour,
                                    uint32_t pattern) {
  KX_PAIR_FORWARD(DrawPatternLine(x0, y0, x1, y1, colour, pattern));
}
void kxCCanvasPair::DrawTickLine(int32_t x0, int32_t y0, int32_t x1, int32_t y1, uint32_t colour,
                                 int32_t style) {
  KX_PAIR_FORWARD(DrawTickLine(x0, y0, x1, y1, colour, style));
}
void kxCCanvasPair::DrawDoubleLine(int32_t x0, int32_t y0, int32_t x1, int32_t y1,
                                   uint32_t colour) {
  KX_PAIR_FORWARD(DrawDoubleLine(x0, y0, x1, y1, colour));
}
void kxCCanvasPair::DrawZigzagLine(int32_t x0, int32_t y0, int32_t x1, int32_t y1,
                                   uint32_t colour) {
  KX_PAIR_FORWARD(DrawZigzagLine(x0, y0, x1, y1, colour));
}
void kxCCanvasPair::DrawDashedLine(int32_t x0, int32_t y0, int32_t x1, int32_t y1, int32_t width,
                                   uint32_t colour, uint32_t pattern, uint8_t flag) {
  KX_PAIR_FORWARD(DrawDashedLine(x0, y0, x1, y1, width, colour, pattern, flag));
}
void kxCCanvasPair::DrawDottedLine(int32_t x0, int32_t y0, int32_t x1, int32_t y1, int32_t diameter,
                                   uint32_t colour, int32_t spacing) {
  KX_PAIR_FORWARD(DrawDottedLine(x0, y0, x1, y1, diameter, colour, spacing));
}
void kxCCanvasPair::FillPolygon(const kxPoint_t* points, int32_t count, uint32_t colour) {
  KX_PAIR_FORWARD(FillPolygon(points, count, colour));
}
void kxCCanvasPair::FillPolygonPattern(const kxPoint_t* points, int32_t count,
                                       const kxFillPattern_t* pattern, uint32_t colour,
                                       uint8_t flag) {
  KX_PAIR_FORWARD(FillPolygonPattern(points, count, pattern, colour, flag));
}
void kxCCanvasPair::FillPolygonGradient(const kxPoint_t* points, int32_t count, uint32_t colourFrom,
                                        uint32_t colourTo, uint8_t dither, int32_t rowFrom,
                                        int32_t rowTo) {
  KX_PAIR_FORWARD(FillPolygonGradient(points, count, colourFrom, colourTo, dither, rowFrom, rowTo));
}
void kxCCanvasPair::DrawThinLineGradient(int32_t x0, int32_t y0, int32_t x1, int32_t y1,
                                         uint32_t colourFrom, uint32_t colourTo, uint8_t flag,
                                         int32_t rowFrom, int32_t rowTo) {
  KX_PAIR_FORWARD(DrawThinLineGradient(x0, y0, x1, y1, colourFrom, colourTo, flag, rowFrom, rowTo));
}
void kxCCanvasPair::DrawBitmap(int32_t x, int32_t y, const kxBitmap_t* bitmap) {
  KX_PAIR_FORWARD(DrawBitmap(x, y, bitmap));
}
void kxCCanvasPair::DrawBitmapBlended(int32_t x, int32_t y, const kxBitmap_t* bitmap,
                                      int32_t opacity) {
  KX_PAIR_FORWARD(DrawBitmapBlended(x, y, bitmap, opacity));
}
// With no current canvas the four outputs are left unwritten, so callers should initialise them.
void kxCCanvasPair::GetClip(int32_t* left, int32_t* right, int32_t* top, int32_t* bottom) {
  KX_PAIR_FORWARD(GetClip(left, right, top, bottom));
}
// The clip goes to the current canvas alone. Without one the call still reports 1.
int kxCCanvasPair::SetClip(int32_t left, int32_t right, int32_t top, int32_t bottom) {
  return m_pCurrent != nullptr ? m_pCurrent->SetClip(left, right, top, bottom) : 1;
}
// Chooses the drawing canvas as well as the strength: 255 and above selects the first canvas,
// anything lower selects the second and hands it the value unclamped.
void kxCCanvasPair::SetOpacity(int32_t opacity) {
  if (opacity >= 255) {
    m_pCurrent = m_pCanvasA;
    return;
  }
  // Assigned before the null test on purpose of state: if the second canvas is missing, m_pCurrent
  // becomes null and drawing stops until an opacity of 255 or more selects the first again.
  m_pCurrent = m_pCanvasB;
  if (m_pCanvasB != nullptr) m_pCanvasB->SetOpacity(opacity);
}
uint16_t* kxCCanvasPair::GetPixels() {
  return m_pCurrent != nullptr ? m_pCurrent->GetPixels() : nullptr;
}
// Zero sizes go together with the null from GetPixels, so a loop over the rows or columns does not
// run.
int32_t kxCCanvasPair::GetHeight() { return m_pCurrent != nullptr ? m_pCurrent->GetHeight() : 0; }
int32_t kxCCanvasPair::GetWidth() { return m_pCurrent != nullptr ? m_pCurrent->GetWidth() : 0; }
int kxCCanvasPair::RestartPatterns() {
  return m_pCurrent != nullptr ? m_pCurrent->RestartPatterns() : -1;
}
void kxCCanvasPair::DrawText(const char* text, const kxFont_t* font, int32_t x, int32_t y,
                             uint32_t colour, uint32_t secondColour) {
  KX_PAIR_FORWARD(DrawText(text, font, x, y, colour, secondColour));
}
// Tests and uses m_pCanvasB directly, so the call reaches the second canvas even while SetOpacity
// has the first one selected.
void kxCCanvasPair::DrawRotatedText(const char* text, const kxFont_t* font, int32_t x, int32_t y,
                                    int32_t dx, int32_t dy, uint32_t colour, uint32_t haloColour) {
  if (m_pCanvasB != nullptr)
    m_pCanvasB->DrawRotatedText(text, font, x, y, dx, dy, colour, haloColour);
}
uint16_t kxCCanvasPair::ColorFromColorRef(uint32_t colorRef) {
  return m_pCurrent != nullptr ? m_pCurrent->ColorFromColorRef(colorRef) : 0;
}
uint16_t kxCCanvasPair::ColorFromRGB(int32_t red, int32_t green, int32_t blue) {
  return m_pCurrent != nullptr ? m_pCurrent->ColorFromRGB(red, green, blue) : 0;
}
// Null may mean that no canvas is selected as well as whatever null means to the canvas itself.
kxBitmap_t* kxCCanvasPair::ConvertBitmap(const kxBitmap_t* bitmap, int32_t dither) {
  return m_pCurrent != nullptr ? m_pCurrent->ConvertBitmap(bitmap, dither) : nullptr;
}
