// Label drawers: how one label style looks (font, colours, shield icon, halo)
// behind one small interface that the label placer measures and draws with.
// Fonts, icons and canvases belong to the view; a drawer frees only itself.
#pragma once

#include <cstdint>

#include "kx/raster/canvas.h"

struct kxLabelBox_t {
  int32_t left, top, right, bottom;  // a line label's baseline: (left, top) to (right, bottom)
};

class kxCLabelDrawer {
 public:
  explicit kxCLabelDrawer(kxCCanvas* canvas) : m_pCanvas(canvas) {}
  virtual ~kxCLabelDrawer() = default;
  // The text may be shortened in place (shield drawers). A null canvas means
  // the drawer's own.
  virtual void Draw(int32_t x, int32_t y, const kxLabelBox_t& box, char* text,
                    uint32_t callerColour, uint8_t perspective, kxCCanvas* canvas) {
    (void)x, (void)y, (void)box, (void)text, (void)callerColour, (void)perspective, (void)canvas;
  }
  virtual int32_t GetWidth(const char* text) {
    (void)text;
    return 0;
  }
  virtual int32_t GetHeight() { return 0; }
  virtual bool IsCentred() { return false; }
  // The font the drawer measures texts with (the large one when it has
  // several); null for the base.
  virtual const kxFont_t* GetFont() { return nullptr; }

  // Type 1 shield number, 2 shield text, 3 text, 4 halo text, 5 rotated
  // text, any other the base; null when out of memory.
  static kxCLabelDrawer* Create(int32_t type, kxCCanvas* canvas, const kxFont_t* font,
                                const kxBitmap_t* icon, uint32_t colour, uint32_t secondColour,
                                uint8_t ownColour);

 protected:
  kxCCanvas* Target(kxCCanvas* canvas) const { return canvas != nullptr ? canvas : m_pCanvas; }
  kxCCanvas* m_pCanvas;
};

// An icon with the first run of digits of the text centred on it.
class kxCShieldNumberDrawer : public kxCLabelDrawer {
 public:
  kxCShieldNumberDrawer(kxCCanvas* canvas, uint32_t colour, const kxFont_t* font,
                        const kxBitmap_t* icon)
      : kxCLabelDrawer(canvas), m_nColour(colour), m_pFont(font), m_pIcon(icon) {}
  void Draw(int32_t x, int32_t y, const kxLabelBox_t& box, char* text, uint32_t callerColour,
            uint8_t perspective, kxCCanvas* canvas) override;
  int32_t GetWidth(const char* text) override;
  int32_t GetHeight() override;
  bool IsCentred() override { return true; }
  const kxFont_t* GetFont() override { return m_pFont; }

 protected:
  void DrawCentred(int32_t x, int32_t y, const char* text, kxCCanvas* canvas);
  uint32_t m_nColour;
  const kxFont_t* m_pFont;
  const kxBitmap_t* m_pIcon;
};

// An icon with the text up to its first slash centred on it.
class kxCShieldTextDrawer : public kxCShieldNumberDrawer {
 public:
  using kxCShieldNumberDrawer::kxCShieldNumberDrawer;
  void Draw(int32_t x, int32_t y, const kxLabelBox_t& box, char* text, uint32_t callerColour,
            uint8_t perspective, kxCCanvas* canvas) override;
};

class kxCTextDrawer : public kxCLabelDrawer {
 public:
  kxCTextDrawer(kxCCanvas* canvas, uint32_t colour, const kxFont_t* font, uint8_t ownColour)
      : kxCLabelDrawer(canvas), m_nColour(colour), m_pFont(font), m_bOwnColour(ownColour) {}
  void Draw(int32_t x, int32_t y, const kxLabelBox_t& box, char* text, uint32_t callerColour,
            uint8_t perspective, kxCCanvas* canvas) override;
  int32_t GetWidth(const char* text) override;
  int32_t GetHeight() override;
  const kxFont_t* GetFont() override { return m_pFont; }

 protected:
  uint32_t m_nColour;
  const kxFont_t* m_pFont;
  uint8_t m_bOwnColour;
};

class kxCHaloTextDrawer : public kxCTextDrawer {
 public:
  kxCHaloTextDrawer(kxCCanvas* canvas, uint32_t colour, const kxFont_t* font, uint8_t ownColour,
                    uint32_t haloColour)
      : kxCTextDrawer(canvas, colour, font, ownColour), m_nHaloColour(haloColour) {}
  void Draw(int32_t x, int32_t y, const kxLabelBox_t& box, char* text, uint32_t callerColour,
            uint8_t perspective, kxCCanvas* canvas) override;

 protected:
  // Four halo copies one pixel off, then the text, at (x0 + 1, y0 + 1).
  void DrawHalo(const kxFont_t* font, int32_t x0, int32_t y0, const char* text,
                uint32_t callerColour, kxCCanvas* canvas);
  uint32_t m_nHaloColour;
};

class kxCRotatedTextDrawer : public kxCLabelDrawer {
 public:
  kxCRotatedTextDrawer(kxCCanvas* canvas, uint32_t colour, const kxFont_t* font,
                       uint32_t secondColour)
      : kxCLabelDrawer(canvas), m_nColour(colour), m_pFont(font), m_nSecondColour(secondColour) {}
  void Draw(int32_t x, int32_t y, const kxLabelBox_t& box, char* text, uint32_t callerColour,
            uint8_t perspective, kxCCanvas* canvas) override;
  const kxFont_t* GetFont() override { return m_pFont; }

 private:
  uint32_t m_nColour;
  const kxFont_t* m_pFont;
  uint32_t m_nSecondColour;
};

// Halo text whose font shrinks towards the horizon in perspective: small in
// the top quarter of the canvas, medium down to the middle, large below.
class kxCBandedHaloTextDrawer : public kxCHaloTextDrawer {
 public:
  kxCBandedHaloTextDrawer(kxCCanvas* canvas, const kxFont_t* large, const kxFont_t* medium,
                          const kxFont_t* small, uint32_t colour, uint32_t haloColour,
                          uint8_t ownColour);
  void Draw(int32_t x, int32_t y, const kxLabelBox_t& box, char* text, uint32_t callerColour,
            uint8_t perspective, kxCCanvas* canvas) override;
  static kxCBandedHaloTextDrawer* Create(kxCCanvas* canvas, const kxFont_t* large,
                                         const kxFont_t* medium, const kxFont_t* small,
                                         uint32_t colour, uint32_t haloColour, uint8_t ownColour);

 private:
  int32_t m_nHeight, m_nHalfHeight, m_nQuarterHeight;
  const kxFont_t* m_pLarge;
  const kxFont_t* m_pMedium;
  const kxFont_t* m_pSmall;
};
