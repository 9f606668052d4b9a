// Keys of the on-screen keyboards: a text button drawn as a bevelled key
// (diagonal gradient face, light top and left edges, dark right and bottom
// edges, softened corners) showing one of two texts and optionally an
// image from a file; pressed, its content moves one pixel right and down.
// The faces and edges come from one gradient cache that all keys share,
// so equal keys share their bitmaps. Glyph keys draw a filled symbol
// computed from the key's size each time it is placed. Colour slots of a
// key are RGB565 values here: 0 the face's blend colour, 1 the blend
// colour while current, 2 the text colour, 3 the text colour while
// current. UI thread only.
#pragma once

#include <string>
#include <vector>

#include "peg/pegwidgets.h"
#include "ui/gradientcache.h"

// The font every key takes when one is set (0: the key's own).
void SetKeyboardFont(WORD font);
WORD KeyboardFont();
// The cache the keys share; emptied when the last key goes, so a later
// kit starts afresh.
CGradientCache& KeyGradients();

class CKeyButton : public PegTextButton {
 public:
  enum Kind : DWORD { kCharacterKey = 1, kGlyphKey = 2 };
  // Loads a BMP image from `imagePath` (8-bit device path, may be null).
  CKeyButton(const PegRect& rect, const WCHAR* primary, const WCHAR* alternate, DWORD kind, WORD id,
             DWORD style, const char* imagePath);
  // Unplaced (Place sizes it); the image may be BMP, GIF, JPEG or PNG.
  CKeyButton(const WCHAR* primary, const WCHAR* alternate, DWORD kind, WORD id, DWORD style,
             const char* imagePath);
  ~CKeyButton() override;

  void Draw() override;
  int Message(const PegMessage& m) override;
  virtual void Place(const PegRect& rect);
  virtual const WCHAR* GetText() const;
  void ToggleText();
  // The primary text (copied) and the alternate one (kept by the caller;
  // null: the primary shows in both states).
  void SetTexts(const WCHAR* primary, const WCHAR* alternate);
  bool PrimaryShown() const { return m_primaryShown; }

  void SetKeyColour(int slot, PegColour value);
  PegColour KeyColour(int slot) const { return slot >= 0 && slot < 4 ? m_colours[slot] : 0; }
  DWORD Kind() const { return m_kind; }
  bool IsDown() const { return IsPressed() || m_enterDown; }
  const PegBitmap* Image() const { return m_image; }
  // The client area the content is drawn in (moved while pressed).
  PegRect ContentArea() const;

 protected:
  void MakeFaces();
  bool m_current = false;

 private:
  void LoadBmp(const char* path);
  void LoadAny(const char* path);
  void Refresh();

  const WCHAR* m_alternate;
  bool m_primaryShown = true;
  DWORD m_kind;
  bool m_enterDown = false;
  PegColour m_colours[4] = {0xAD55, 0xAD55, 0x0000, 0x000F};
  const PegBitmap* m_face = nullptr;
  const PegBitmap* m_edges[4] = {nullptr, nullptr, nullptr, nullptr};  // left top right bottom
  PegBitmap* m_image = nullptr;
  int m_imageDepth = 0;
  std::string m_path;
};

class CGlyphKey : public CKeyButton {
 public:
  CGlyphKey(DWORD kind, WORD id, DWORD style, int points = 0);
  void Draw() override;
  void Place(const PegRect& rect) override;
  const std::vector<PegPoint>& Points() const { return m_points; }
  const std::vector<PegPoint>& Shifted() const { return m_shifted; }
  // Allocations of the point arrays so far (made once).
  int Allocations() const { return m_allocations; }

 protected:
  // The symbol's points for client edges l, t, r, b (w = r - l + 1, ...).
  virtual void Compute(int l, int t, int r, int b, PegPoint* out) const;

 private:
  int m_count;
  std::vector<PegPoint> m_points, m_shifted;
  int m_allocations = 0;
};

#define TREK_GLYPH_KEY(Name)                                                \
  class Name : public CGlyphKey {                                           \
   public:                                                                  \
    Name(DWORD kind, WORD id, DWORD style);                                 \
                                                                            \
   protected:                                                               \
    void Compute(int l, int t, int r, int b, PegPoint* out) const override; \
  };
TREK_GLYPH_KEY(CBackKey)
TREK_GLYPH_KEY(CSpaceKey)
TREK_GLYPH_KEY(CShiftKey)
TREK_GLYPH_KEY(CEnterKey)
TREK_GLYPH_KEY(CRightKey)
TREK_GLYPH_KEY(CLeftKey)
#undef TREK_GLYPH_KEY
