// The view library's edit line: the system "EDIT" control over a
// background picture, refusing a set of characters, sending the device's
// keys to its parent dialog instead of using them, and taking the
// on-screen keyboard's caret moves as private messages.
#pragma once

#include "media/uicontrols.h"

// From the on-screen keyboard: each becomes the key's WM_KEYDOWN to the
// edit control itself.
constexpr UINT kEditMsgBackspace = 0x7EB3252;
constexpr UINT kEditMsgLeft = 0x7EB3253;
constexpr UINT kEditMsgRight = 0x7EB3254;
constexpr UINT kEditMsgUp = 0x7EB3255;
constexpr UINT kEditMsgDown = 0x7EB3256;
constexpr UINT kEditMsgReturn = 0x7EB3257;

class SimpleEdit : public SimpleControl {
 public:
  SimpleEdit(UiBitmap* ownerData, UiBitmap* background, UiBitmap* backgroundMask, int32_t multiLine,
             int32_t readOnly);
  ~SimpleEdit() override;

  // 1 on success, 0 on any failure.
  int32_t Create(HWND parent, HINSTANCE instance, int x, int y, int width, int height) override;
  void SetFont(int32_t points, COLORREF colour, const WCHAR* face, int32_t bold, int32_t italic,
               UINT format) override;
  void GetClassName(WCHAR* buffer) override;

  // An empty text and 0 without the window.
  virtual int32_t GetText(WCHAR* buffer, int32_t size);
  virtual void SetLimit(int32_t count);
  virtual void SetReadOnly(int32_t on);
  virtual int32_t IsReadOnly() const { return m_readOnly; }
  virtual int32_t GetLimit();
  virtual void SetText(const WCHAR* text);
  // At most 259 characters.
  virtual void SetRefusedChars(const WCHAR* text);
  // For an owner answering the colour message of this window: the
  // background into the DC, red text, the null brush; 0 otherwise.
  virtual LRESULT OnCtlColor(HWND window, HDC dc);

  static LRESULT WindowProc(HWND window, UINT message, WPARAM wParam, LPARAM lParam);

 private:
  WCHAR m_refused[260] = {};
  HBRUSH m_brush = nullptr;
  UiBitmap* m_backgroundImage;
  UiBitmap* m_backgroundMask;
  int32_t m_multiLine;
  int32_t m_readOnly;
};
