// The two-line media list: the kit's windowless scrolling list whose rows
// show one picture on the left and two lines of text to its right, split
// from one item text at its first line break (a recording's name, then its
// date). RecordingListCtrl is the small window ("RecList") that hosts it in
// the recording pick list, passing keys, pen and the list's notices on.
#pragma once

#include <cstdint>

#include "media/translist.h"
#include "media/uicontrols.h"

constexpr COLORREF kTwoLineGrey = 13158600;  // red, green and blue 200

class TwoLineMediaList : public TransList {
 public:
  TwoLineMediaList(HWND owner, int32_t left, int32_t top, int32_t width, int32_t height,
                   TransListSource* source, UiBitmap* selected, UiBitmap* selectedMask,
                   UiBitmap* normal, UiBitmap* normalMask, UiBitmap* track, UiBitmap* thumb,
                   uint16_t* pixels, HDC dc, int32_t bufferWidth, int32_t bufferHeight,
                   UiBitmap* rowPicture, UiBitmap* rowMask);
  // Deletes the second-line font when it made it.
  ~TwoLineMediaList() override;

  // Both lines' fonts of that face, size and style; the second owned here.
  void CreateFont(int32_t points, COLORREF colour, const WCHAR* face, int32_t bold, int32_t italic,
                  UINT alignment) override;
  // One borrowed font for both lines.
  void SetFont(HFONT font, UINT alignment) override;
  // Borrowed fonts: the first line's and a (smaller) second line's.
  void SetFonts(HFONT first, HFONT second, UINT alignment);

  int32_t Paint() override;
  void DrawItemText(int32_t index, const RECT& item) override;
  void DrawItemIcon(const RECT&) override {}

  HFONT SecondFont() const { return m_second; }

 private:
  void DrawLine(const WCHAR* text, const RECT& area, HFONT font, COLORREF colour);
  void DrawRowPicture(const RECT& item);
  void DropSecondFont();

  UiBitmap* m_rowPicture;
  UiBitmap* m_rowMask;
  HFONT m_second = nullptr;
  int32_t m_secondOwned = 0;
};

class RecordingListCtrl : public SimpleControl {
 public:
  RecordingListCtrl(TransListSource* source, UiBitmap* const images[8], UiBitmap* background);
  ~RecordingListCtrl() override;

  void OnUpKeyDown() override;
  void OnDownKeyDown() override;
  void OnLeftKeyDown() override { NotifyNavigate(1); }
  void OnRightKeyDown() override { NotifyNavigate(2); }
  void OnEnterKeyDown() override;
  void OnUpKeyUp() override;
  void OnDownKeyUp() override;
  void OnLeftKeyUp() override {}
  void OnRightKeyUp() override {}
  void OnEnterKeyUp() override;
  int32_t OnCreated() override;
  void SetFont(int32_t points, COLORREF colour, const WCHAR* face, int32_t bold, int32_t italic,
               UINT format) override;
  void Redraw() override;
  void GetClassName(WCHAR* buffer) override;
  int32_t CreateBackBuffer() override;
  void FreeBackBuffer() override;
  void OnLButtonDown(int32_t x, int32_t y) override;
  void OnLButtonUp(int32_t x, int32_t y) override;
  void OnMouseMove(int32_t x, int32_t y) override;
  LRESULT OnGetDlgCode(WPARAM, LPARAM) override { return DLGC_WANTALLKEYS; }
  const UiMessageMap* GetMessageMap() const override;

  // The second line in a smaller size (points).
  void SetSecondLineSize(int32_t points);
  void SetCurrentIndex(int32_t index);
  int32_t GetCurrentIndex() const { return m_list ? m_list->GetSelection() : m_current; }
  TwoLineMediaList* List() const { return m_list; }
  LRESULT OnFocusChange(int32_t focused);
  LRESULT Relay(UINT message, WPARAM wParam, LPARAM lParam);

  static const UiMessageMap s_messageMap;

 private:
  void ApplyFonts();

  TwoLineMediaList* m_list = nullptr;
  TransListSource* m_source;
  UiBitmap* m_images[8];
  int32_t m_current = -1;
  int32_t m_secondPoints = 0;
  HFONT m_secondFont = nullptr;
};
