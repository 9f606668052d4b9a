// Icon text: the kit prompt with background bitmaps, left and right icons,
// an inline image (given, or loaded from a picture file and then owned), a
// caption and a second text from the string table. A tap clicks (signal
// 4) only when the finger moved at most 5 pixels from where it went down;
// a longer move is handed to the parent, so a panel or list scrolls
// instead. Icon button: the kit bitmap button that reports focus and
// clicks (signals 1 and 4) and highlights its children with itself. Text
// helpers of the layout builders. UI thread only.
#pragma once

#include <cstdint>
#include <string>
#include <vector>

#include "peg/pegwidgets.h"

class CIconText : public PegPrompt {
 public:
  CIconText(const WCHAR* text, const PegRect& rect, WORD id, DWORD style);
  CIconText(const PegRect& rect, WORD textId, WORD id, DWORD style);
  ~CIconText() override;

  void Draw() override;
  int Message(const PegMessage& m) override;
  virtual PegRect GetTextArea() const;

  // A null text changes nothing.
  void SetCaption(const WCHAR* text);
  void SetCaptionById(WORD id);
  const std::u16string& Caption() const { return m_caption; }
  // The caller keeps the bitmap; false for null.
  bool SetImage(const PegBitmap* bitmap);
  // Loads a picture file (8-bit device path); the control then owns it.
  // False, with no image, when it does not load.
  bool LoadImageFile(const char* path);
  const PegBitmap* Image() const { return m_image; }

  // Slots: 0 normal background, 1 highlighted background, 2 left icon,
  // 3 right icon.
  void SetBitmap(int slot, WORD id);
  WORD Bitmap(int slot) const { return slot >= 0 && slot < 4 ? m_bitmaps[slot] : 0; }
  void SetIconMargin(int pixels) { m_margin = pixels; }
  void SetSecondText(uint32_t id, uint32_t font, uint32_t colour, int16_t x, int16_t y);
  // A text given as it stands, in the control's own font and text colour,
  // at x, y from the top-left corner; empty draws nothing.
  void SetSideText(const std::u16string& text, int16_t x, int16_t y);
  const std::u16string& SideText() const { return m_sideText; }
  int16_t TextYOffset() const { return m_textY; }
  // The second text's id alone (its font, colour and place kept).
  void SetSecondTextId(uint32_t id) { m_secondId = id; }
  uint32_t SecondTextId() const { return m_secondId; }
  // Colour 0 keeps the text colour.
  void SetCaptionLook(uint32_t font, int16_t x, int16_t y, BYTE colour);
  void SetTextInset(int16_t pixels) { m_inset = pixels; }
  int16_t TextInset() const { return m_inset; }
  // The caption's font (0 the default font) and its left offset.
  uint32_t CaptionFont() const { return m_captionFont; }
  int16_t CaptionX() const { return m_captionX; }
  void SetTextYOffset(int16_t pixels) { m_textY = pixels; }

 private:
  void FreeImage();

  WORD m_bitmaps[4] = {0, 0, 0, 0};
  int m_margin = 5;
  uint32_t m_secondId = 0, m_secondFont = 0, m_secondColour = 0;
  int16_t m_secondX = 0, m_secondY = 0;
  uint32_t m_captionFont = 0;
  int16_t m_captionX = 0, m_captionY = -1;
  BYTE m_captionColour = 0;
  int16_t m_inset = 0, m_textY = -1;
  std::u16string m_caption;
  std::u16string m_sideText;
  int16_t m_sideX = 0, m_sideY = 0;
  const PegBitmap* m_image = nullptr;
  bool m_ownsImage = false;
  PegPoint m_press = {0, 0};
  bool m_held = false;
};

class CIconButton : public PegBitmapButton {
 public:
  CIconButton(const PegRect& rect, WORD normal, WORD pressed, WORD third, WORD id, DWORD style);
  int Message(const PegMessage& m) override;
  // Disabled, pressed, highlighted (style bit 29: the third bitmap) or
  // normal, at the top-left corner; then the children.
  void Draw() override;
};

// Pieces of `text` between `separator`s, appended to `out`; nothing when
// the separator does not occur.
void SplitText(const std::string& text, char separator, std::vector<std::string>& out);
// `text` without leading and trailing blanks (space, 7, 8, 9, 10, 11, 12, 13).
std::u16string TrimBlank(const WCHAR* text);
