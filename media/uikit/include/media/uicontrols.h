// The kit's simple controls: child windows that draw into a 16-bit
// off-screen buffer and copy it to the screen in one piece. SimpleControl
// owns the buffer, font, colours and frame, paints its part of the parent's
// background picture under itself and turns the pointer into press,
// release and click; SimpleLabel shows up to 259 characters with an
// optional icon; SimpleBmpButton draws alpha-masked pictures per state and
// tells its parent about presses, releases, clicks and focus moves.
#pragma once

#include "media/uibitmap.h"
#include "media/uiwindow.h"

// Notices to the parent (lparam: the sending control object).
constexpr UINT kUiMsgNavigate = 0x7E9;
constexpr UINT kUiMsgButtonPressed = 0x1FAC9;
constexpr UINT kUiMsgButtonReleased = 0x1FACA;
constexpr UINT kUiMsgButtonClicked = 0x1FACB;
constexpr UINT kUiMsgLabelClicked = 0x3F596;
constexpr WCHAR kUiFontFace[] = u"Humnst777 Cn BT";

class SimpleControl : public UiWindow {
 public:
  // navigation: 1 left, 2 right, 4 up, 8 down.
  SimpleControl(UiBitmap* background, uint16_t navigation);
  ~SimpleControl() override;

  void OnUpKeyDown() override { SendParentKey(WM_KEYDOWN, VK_NUMPAD8); }
  void OnDownKeyDown() override { SendParentKey(WM_KEYDOWN, VK_NUMPAD2); }
  void OnLeftKeyDown() override { SendParentKey(WM_KEYDOWN, VK_NUMPAD4); }
  void OnRightKeyDown() override { SendParentKey(WM_KEYDOWN, VK_NUMPAD6); }
  void OnKey9Down() override { SendParentKey(WM_KEYDOWN, VK_NUMPAD9); }
  void OnKey7Down() override { SendParentKey(WM_KEYDOWN, VK_NUMPAD7); }
  void OnKey3Down() override { SendParentKey(WM_KEYDOWN, VK_NUMPAD3); }
  void OnKey1Down() override { SendParentKey(WM_KEYDOWN, VK_NUMPAD1); }
  void OnEnterKeyDown() override { SendParentKey(WM_KEYDOWN, VK_NUMPAD5); }
  void OnBackKeyDown() override;
  void OnUpKeyUp() override { SendParentKey(WM_KEYUP, VK_NUMPAD8); }
  void OnDownKeyUp() override { SendParentKey(WM_KEYUP, VK_NUMPAD2); }
  void OnLeftKeyUp() override { SendParentKey(WM_KEYUP, VK_NUMPAD4); }
  void OnRightKeyUp() override { SendParentKey(WM_KEYUP, VK_NUMPAD6); }
  void OnKey9Up() override { SendParentKey(WM_KEYUP, VK_NUMPAD9); }
  void OnKey7Up() override { SendParentKey(WM_KEYUP, VK_NUMPAD7); }
  void OnKey3Up() override { SendParentKey(WM_KEYUP, VK_NUMPAD3); }
  void OnKey1Up() override { SendParentKey(WM_KEYUP, VK_NUMPAD1); }
  void OnEnterKeyUp() override { SendParentKey(WM_KEYUP, VK_NUMPAD5); }
  void OnBackKeyUp() override {}
  int32_t OnCreated() override;
  int32_t OnDraw(HDC dc, PAINTSTRUCT* ps) override;
  const UiMessageMap* GetMessageMap() const override;

  virtual int32_t Create(HWND parent, HINSTANCE instance, int x, int y, int width, int height);
  virtual void SetBackgroundPicture(UiBitmap* picture) { m_background = picture; }
  virtual void SetFont(int32_t points, COLORREF colour, const WCHAR* face, int32_t bold,
                       int32_t italic, UINT format);
  virtual void Redraw();
  virtual void SetSpareValue(int32_t value);
  virtual void SetBackColor(COLORREF colour);
  virtual void SetFrameColor(COLORREF colour);
  virtual void SetFrame(int32_t flag);
  virtual void SetInstance(HINSTANCE instance) { m_instance = instance; }
  virtual void GetClassName(WCHAR* buffer) = 0;
  virtual int32_t CreateBackBuffer();
  virtual void FreeBackBuffer();
  virtual void FillBackground(const RECT* rect);
  virtual void OnLButtonDown(int32_t, int32_t) {}
  virtual void OnLButtonUp(int32_t, int32_t) {}
  virtual void OnClick(int32_t, int32_t) {}
  virtual void OnMouseMove(int32_t, int32_t) {}
  virtual void OnLButtonDblClk(int32_t, int32_t) {}
  virtual LRESULT OnGetDlgCode(WPARAM wParam, LPARAM lParam);
  virtual LRESULT HandleLButtonUp(LPARAM point);
  virtual LRESULT HandleLButtonDown(LPARAM point);
  virtual LRESULT HandleMouseMove(LPARAM point);
  virtual LRESULT HandleLButtonDblClk(LPARAM point);

  // 1 when the bit is in the mask and the parent answered nonzero.
  int32_t NotifyNavigate(uint16_t bit);
  uint16_t* Pixels() const { return m_pixels; }
  HDC MemoryDC() const { return m_memDC; }
  const RECT& ClientRect() const { return m_client; }

  static const UiMessageMap s_messageMap;

 protected:
  void SendParentKey(UINT message, WPARAM key);

  UiBitmap* m_background;
  HGDIOBJ m_previousBitmap = nullptr;
  HDC m_memDC = nullptr;
  uint16_t* m_pixels = nullptr;
  UiBitmapInfo m_info{};
  RECT m_client{};
  HFONT m_font = nullptr;
  UINT m_format = DT_VCENTER;
  COLORREF m_textColour = 0;
  uint16_t m_navigation;
  HINSTANCE m_instance = nullptr;
  int32_t m_spare = 0;
  COLORREF m_backColour = 0xFFFFFF;
  COLORREF m_frameColour = 0;
  int32_t m_frame = 1;
  HBITMAP m_section = nullptr;
};

class SimpleLabel : public SimpleControl {
 public:
  SimpleLabel(UiBitmap* background, uint16_t navigation);
  int32_t OnCreated() override;
  void Redraw() override;
  void GetClassName(WCHAR* buffer) override;
  void OnClick(int32_t x, int32_t y) override;
  LRESULT OnGetDlgCode(WPARAM, LPARAM) override { return DLGC_STATIC; }
  const UiMessageMap* GetMessageMap() const override;
  virtual void DrawContent();

  // Null empties it; longer texts keep their first 259 characters.
  void SetText(const WCHAR* text);
  const WCHAR* Text() const { return m_text; }
  // layout 1: icon left of the text, 2 above it, else centred under it.
  void SetImage(UiBitmap* icon, UiBitmap* mask, int32_t layout);
  void SetMargins(int32_t top, int32_t left, int32_t right, int32_t bottom);
  int32_t GetLineCount() const;

  static const UiMessageMap s_messageMap;

 protected:
  WCHAR m_text[260] = {};
  int32_t m_layout = 1;
  UiBitmap* m_icon = nullptr;
  UiBitmap* m_iconMask = nullptr;
  int32_t m_marginLeft = 0, m_marginTop = 0, m_marginBottom = 0, m_marginRight = 0;
};

class SimpleBmpButton : public SimpleLabel {
 public:
  SimpleBmpButton(UiBitmap* pressed, UiBitmap* pressedMask, UiBitmap* normal, UiBitmap* normalMask,
                  UiBitmap* disabled, UiBitmap* disabledMask, UiBitmap* background,
                  uint16_t navigation);
  void OnUpKeyDown() override { NotifyNavigate(4); }
  void OnDownKeyDown() override { NotifyNavigate(8); }
  void OnLeftKeyDown() override { NotifyNavigate(1); }
  void OnRightKeyDown() override { NotifyNavigate(2); }
  void OnEnterKeyDown() override;
  void OnEnterKeyUp() override;
  void SetFont(int32_t points, COLORREF colour, const WCHAR* face, int32_t bold, int32_t italic,
               UINT format) override;
  void Redraw() override;
  void GetClassName(WCHAR* buffer) override;
  void OnLButtonDown(int32_t x, int32_t y) override;
  void OnLButtonUp(int32_t x, int32_t y) override;
  void OnClick(int32_t x, int32_t y) override;
  LRESULT OnGetDlgCode(WPARAM wParam, LPARAM message) override;
  const UiMessageMap* GetMessageMap() const override;

  virtual void SetFontEx(int32_t points, COLORREF colour, COLORREF highlight, const WCHAR* face,
                         int32_t bold, int32_t italic, UINT format);
  virtual void SetFocusImages(UiBitmap* picture, UiBitmap* mask);
  virtual void SetImages(UiBitmap* pressed, UiBitmap* pressedMask, UiBitmap* normal,
                         UiBitmap* normalMask, UiBitmap* disabled, UiBitmap* disabledMask,
                         UiBitmap* focused, UiBitmap* focusedMask);
  virtual int32_t IsEnabled() const;
  virtual void SetPressed(int32_t flag);

  int32_t Pressed() const { return m_pressed; }
  LRESULT OnKillFocus();

  static const UiMessageMap s_messageMap;

 private:
  void Notify(UINT message);

  COLORREF m_highlight = 0;
  int32_t m_pressed = 0;
  UiBitmap* m_normal[2];
  UiBitmap* m_pressedPair[2];
  UiBitmap* m_disabled[2];
  UiBitmap* m_focused[2] = {nullptr, nullptr};
};
