// Windowless text-and-icon controls drawn into the owner window's 16-bit
// buffer: TransLabel (multi-line text with an icon, reports taps) and
// TransButton (state images; reports press, release and click). Notices go
// to the owner with SendMessage, wParam 0 and lParam the control; 0x3F5991
// asks the owner to redraw its windowless controls.
#pragma once

#include "media/translist.h"
#include "media/uibitmap.h"

constexpr UINT kPvMsgRedrawControls = 0x3F5991;
constexpr UINT kPvMsgLabelTapped = 0x3F596;
constexpr UINT kPvMsgButtonPressed = 0x1FAC9;
constexpr UINT kPvMsgButtonReleased = 0x1FACA;
constexpr UINT kPvMsgButtonClicked = 0x1FACB;
constexpr UINT kPvMsgButtonHit = 0x1FACC;
constexpr int32_t kTransTextChars = 260;

// Lines of a text split at line feeds; a last line feed opens no line.
int32_t TransLineCount(const WCHAR* text);

// Text and icon placement shared by both controls.
struct TransTextPart {
  void SetText(const WCHAR* text);
  void SetIcon(UiBitmap* icon, UiBitmap* mask, int32_t mode) {
    m_icon = icon, m_iconMask = mask, m_iconMode = mode;
  }
  void SetMargins(int32_t top, int32_t left, int32_t right, int32_t bottom) {
    m_marginTop = top, m_marginLeft = left, m_marginRight = right, m_marginBottom = bottom;
  }
  int32_t GetLineCount() const { return TransLineCount(m_text); }
  const WCHAR* Text() const { return m_text; }
  // Where the last drawing put the icon and the first line (for the tests).
  POINT lastIcon{-1, -1};
  RECT lastFirstLine{};

 protected:
  // button: the first line is always placed, every line cut, grey when
  // disabled.
  void DrawTextAndIcon(HDC dc, uint16_t* pixels, int32_t width, int32_t height, const RECT& r,
                       HFONT font, UINT format, COLORREF colour, bool button);
  WCHAR m_text[kTransTextChars] = {};
  int32_t m_iconMode = 1;
  UiBitmap* m_icon = nullptr;
  UiBitmap* m_iconMask = nullptr;
  int32_t m_marginLeft = 0, m_marginTop = 0, m_marginBottom = 0, m_marginRight = 0;
};

class TransLabel : public TransControl, public TransTextPart {
 public:
  TransLabel(HWND owner, int32_t x, int32_t y, int32_t width, int32_t height, uint16_t* pixels,
             HDC dc, int32_t bufferWidth, int32_t bufferHeight);
  int32_t Paint() override;
  void OnClick(int32_t, int32_t) override;
};

class TransButton : public TransControl, public TransTextPart {
 public:
  TransButton(UiBitmap* pressed, UiBitmap* pressedMask, UiBitmap* normal, UiBitmap* normalMask,
              UiBitmap* disabled, UiBitmap* disabledMask, UiBitmap* selected,
              UiBitmap* selectedMask, HWND owner, int32_t x, int32_t y, int32_t width,
              int32_t height, uint16_t* pixels, HDC dc, int32_t bufferWidth, int32_t bufferHeight);
  void SetImages(UiBitmap* pressed, UiBitmap* pressedMask, UiBitmap* normal, UiBitmap* normalMask,
                 UiBitmap* disabled, UiBitmap* disabledMask, UiBitmap* selected,
                 UiBitmap* selectedMask);
  int32_t OnKeyDown(UINT key) override;
  int32_t Paint() override;
  void OnPenDown(int32_t, int32_t) override;
  void OnPenUp(int32_t, int32_t) override;
  void OnClick(int32_t, int32_t) override;
  void OnPenHit(int32_t, int32_t) override;
  virtual void DrawContent();
  // 0 releases a held button.
  void SetState(int32_t value);
  int32_t State() const { return m_state; }
  int32_t IsVisible() const { return m_visible; }
  int32_t IsEnabled() const { return m_enabled; }
  // 0 when nothing changed.
  int32_t SetPressed(int32_t on);
  void Press();
  void Release();

 private:
  void Send(UINT message);
  UiBitmap* m_normal;
  UiBitmap* m_pressed;
  UiBitmap* m_disabled;
  UiBitmap* m_selected;
  UiBitmap* m_normalMask;
  UiBitmap* m_pressedMask;
  UiBitmap* m_disabledMask;
  UiBitmap* m_selectedMask;
  int32_t m_state = 0;
};
