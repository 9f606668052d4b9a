// Canvas state, the small operations and the shared pixel routines of
// kxCCanvasT. Included once by canvas.cpp, which instantiates the classes.
#pragma once

#include <algorithm>
#include <cstdlib>

#include "kx/raster/canvas.h"

// Keeps the clip rectangle, opacity and line pattern phases of a canvas and writes its pixels. A
// new canvas clips to the whole bitmap; right and bottom are exclusive. The pixel routines test
// the clip themselves, while the span routines trust their caller to pass a pointer and count
// inside it. Where kT is set, spans and solid pixels blend by the opacity, otherwise they store
// the colour. Base phases change in AdvancePatterns and RetreatPatterns and reach the drawing code
// through RestartPatterns.
template <class F, bool kT>
kxCCanvasT<F, kT>::kxCCanvasT(uint16_t* pixels, int32_t width, int32_t height)
    : m_pPixels(pixels),
      m_nHeight(height),
      m_nWidth(width),
      m_nClipRight(width),
      m_nClipBottom(height),
      m_nClipWidth(width) {}

template <class F, bool kT>
kxCCanvasT<F, kT>::~kxCCanvasT() {
  // The cast restores the array type delete[] needs, so the label buffer must come from new
  // uint8_t[]. The canvas pixels are not released here.
  delete[] static_cast<uint8_t*>(m_RotatedLabel.pixels);
}

// Moves the base phases alone; lines shift after the next RestartPatterns. The result is the
// zigzag base before wrapping: from 64512 it returns 65536 while the field becomes 0.
template <class F, bool kT>
int kxCCanvasT<F, kT>::AdvancePatterns() {
  const int previous = m_nZigzagPhaseBase;
  m_nZigzagPhaseBase = (m_nZigzagPhaseBase + 1024) & 0xFFFF;
  m_nTickPhaseBase = (m_nTickPhaseBase + 1024) & 0xFFFF;
  // A quarter of a dash position, wrapping after 32 positions.
  m_nDashPhaseBase = (m_nDashPhaseBase + 0x4000) & 0x1FFFFF;
  return previous + 1024;
}

// Exact inverse of AdvancePatterns, as the masks also wrap negative values: 0 - 1024 becomes
// 64512, though -1024 is returned.
template <class F, bool kT>
int kxCCanvasT<F, kT>::RetreatPatterns() {
  const int previous = m_nZigzagPhaseBase;
  m_nZigzagPhaseBase = (m_nZigzagPhaseBase - 1024) & 0xFFFF;
  m_nTickPhaseBase = (m_nTickPhaseBase - 1024) & 0xFFFF;
  m_nDashPhaseBase = (m_nDashPhaseBase - 0x4000) & 0x1FFFFF;
  return previous - 1024;
}

// Called before a new line chain, so its segments continue from the base phases. The -1 tells
// DrawDottedLine to put a dot on its first point.
template <class F, bool kT>
int kxCCanvasT<F, kT>::RestartPatterns() {
  m_nZigzagPhase = m_nZigzagPhaseBase;
  m_nDashPhase = m_nDashPhaseBase;
  m_nTickPhase = m_nTickPhaseBase;
  m_nLastDotX = -1;
  m_nLastDotY = -1;
  return -1;
}

// Limits the rectangle to the bitmap without sorting it. Crossed or outside values leave an empty
// clip, possibly with a negative width, which FillSpan ignores.
template <class F, bool kT>
int kxCCanvasT<F, kT>::SetClip(int32_t left, int32_t right, int32_t top, int32_t bottom) {
  m_nClipLeft = std::max(left, 0);
  m_nClipRight = std::min(right, m_nWidth);
  m_nClipTop = std::max(top, 0);
  m_nClipBottom = std::min(bottom, m_nHeight);
  // Left is not limited above nor right below; extreme values saturate
  // rather than overflow.
  const int64_t clipWidth = int64_t{m_nClipRight} - m_nClipLeft;
  m_nClipWidth = static_cast<int32_t>(std::clamp<int64_t>(clipWidth, INT32_MIN, INT32_MAX));
  return 1;
}

template <class F, bool kT>
void kxCCanvasT<F, kT>::GetClip(int32_t* left, int32_t* right, int32_t* top, int32_t* bottom) {
  *left = m_nClipLeft;
  *right = m_nClipRight;
  *top = m_nClipTop;
  *bottom = m_nClipBottom;
}

template <class F, bool kT>
void kxCCanvasT<F, kT>::FillClip(uint32_t colour) {
  for (int32_t y = m_nClipTop; y < m_nClipBottom; ++y) {
    FillSpan(At(m_nClipLeft, y), m_nClipWidth, colour);
  }
}

template <class F, bool kT>
void kxCCanvasT<F, kT>::SetOpacity(int32_t opacity) {
  // Stored unchecked; users shift it down, so 255 gives weight 31 in full blends and 15 in half
  // blends.
  if constexpr (kT) m_nOpacity = opacity;
}

// Stores the colour even on the translucent class; use SolidPixel where it should blend.
template <class F, bool kT>
void kxCCanvasT<F, kT>::SetPixel(int32_t x, int32_t y, uint32_t colour) {
  if (InClip(x, y)) *At(x, y) = static_cast<uint16_t>(colour);
}

// Red sits in the low byte: 0x00FF8000 is red 0, green 128, blue 255. The top byte is ignored.
template <class F, bool kT>
uint16_t kxCCanvasT<F, kT>::ColorFromColorRef(uint32_t colorRef) {
  return F::FromRGB(colorRef & 0xFF, (colorRef >> 8) & 0xFF, (colorRef >> 16) & 0xFF);
}

template <class F, bool kT>
uint16_t kxCCanvasT<F, kT>::ColorFromRGB(int32_t red, int32_t green, int32_t blue) {
  return F::FromRGB(static_cast<uint32_t>(red), static_cast<uint32_t>(green),
                    static_cast<uint32_t>(blue));
}

// Text, rotated labels and bitmap conversion come with the label and tile work.
// Opaque classes store the colour; the translucent one blends at o >> 3.
template <class F, bool kT>
void kxCCanvasT<F, kT>::FillSpan(uint16_t* p, int32_t count, uint32_t colour) {
  // Also catches the zero or negative clip width that FillClip may pass.
  if (count <= 0) return;
  if constexpr (kT) {
    const uint32_t s = F::Spread(colour);
    const int32_t w = m_nOpacity >> 3;
    for (int32_t i = 0; i < count; ++i) p[i] = BlendValue(p[i], s, w);
  } else {
    std::fill(p, p + count, static_cast<uint16_t>(colour));
  }
}

// One more shift than FillSpan halves the weight.
template <class F, bool kT>
void kxCCanvasT<F, kT>::FillSpanHalf(uint16_t* p, int32_t count, uint32_t colour) {
  const uint32_t s = F::Spread(colour);
  const int32_t w = m_nOpacity >> 4;
  for (int32_t i = 0; i < count; ++i) p[i] = BlendValue(p[i], s, w);
}

// Expects the colour already passed through F::Spread, so callers drawing many pixels can convert
// it once.
template <class F, bool kT>
void kxCCanvasT<F, kT>::BlendPixel(int32_t x, int32_t y, uint32_t spreadColour, int32_t weight) {
  if (!InClip(x, y)) return;
  uint16_t* p = At(x, y);
  *p = BlendValue(*p, spreadColour, weight);
}

// Per-channel floor mean of the pixel and the colour (opaque classes); the
// translucent class blends at o >> 4 instead.
template <class F, bool kT>
void kxCCanvasT<F, kT>::HalfBlendPixel(int32_t x, int32_t y, uint32_t colour) {
  if (!InClip(x, y)) return;
  HalfBlendSpan(At(x, y), 1, colour);
}

template <class F, bool kT>
void kxCCanvasT<F, kT>::HalfBlendSpan(uint16_t* p, int32_t count, uint32_t colour) {
  if constexpr (kT) {
    FillSpanHalf(p, count, colour);
  } else {
    const uint32_t c = colour & 0xFFFF;
    for (int32_t i = 0; i < count; ++i) {
      const uint32_t d = p[i];
      // Both values are halved before adding, so channels cannot spill into each other; the last
      // term returns the 1 lost when both low bits are set. In one channel, 5 and 7 give 2 + 3 + 1
      // = 6, and 5 and 4 give 4.
      p[i] = static_cast<uint16_t>(((d >> 1) & F::kHalf) + ((c >> 1) & F::kHalf) +
                                   (d & c & F::kHalfCarry));
    }
  }
}

// A fully covered pixel: stored on the opaque classes, blended at o >> 3.
template <class F, bool kT>
void kxCCanvasT<F, kT>::SolidPixel(int32_t x, int32_t y, uint32_t colour) {
  if constexpr (kT) {
    BlendPixel(x, y, F::Spread(colour), m_nOpacity >> 3);
  } else {
    SetPixel(x, y, colour);
  }
}
