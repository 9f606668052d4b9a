// A one-line text field of the screens: text at an offset from the field's
// top-left in a kit font, four image slots (slot 3 is drawn at the right
// end, vertically centred) and a style flag word. UI thread.
#pragma once

#include <cstdint>
#include <string>

#include "peg/pegthing.h"

class CTextWidget : public PegThing {
 public:
  static constexpr uint32_t kStyleSuffixImage = 0x40;

  CTextWidget(const PegRect& rect, WORD id, WORD font);
  void Draw() override;

  void SetText(const WCHAR* text);
  const std::u16string& Text() const { return m_text; }
  void SetFontIndex(WORD font) { m_font = font; }
  WORD FontIndex() const { return m_font; }
  void SetTextOffset(int x, int y) {
    m_offsetX = x;
    m_offsetY = y;
  }
  int OffsetX() const { return m_offsetX; }
  int OffsetY() const { return m_offsetY; }
  void SetImage(int slot, WORD image) {
    if (slot >= 0 && slot < 4) m_images[slot] = image;
  }
  WORD Image(int slot) const { return slot >= 0 && slot < 4 ? m_images[slot] : 0; }
  void AddFlags(uint32_t flags) { m_flags |= flags; }
  uint32_t Flags() const { return m_flags; }

 private:
  std::u16string m_text;
  WORD m_font;
  int m_offsetX = 0;
  int m_offsetY = 0;
  WORD m_images[4] = {0, 0, 0, 0};
  uint32_t m_flags = 0;
};
