// The drop-down selection box: a kit child window showing the selected
// item's text; opened, it grows its own window downwards over what lies
// below (saved first) to show every item as a row. It tells its parent
// 0xFD6648 / 0xFD6649 around opening, 0xFD664A / 0xFD664B around closing
// and 0xFD6647 (wParam the index) when closing takes the highlighted row.
#pragma once

#include "media/uicontrols.h"
#include "media/ptrcontainers.h"

constexpr UINT kComboPicked = 0xFD6647;
constexpr UINT kComboOpening = 0xFD6648;
constexpr UINT kComboOpened = 0xFD6649;
constexpr UINT kComboClosing = 0xFD664A;
constexpr UINT kComboClosed = 0xFD664B;

class SimpleCombobox : public SimpleControl {
 public:
  SimpleCombobox(UiBitmap* normal, UiBitmap* normalMask, UiBitmap* focus, UiBitmap* focusMask,
                 UiBitmap* selectedRow, UiBitmap* selectedRowMask, UiBitmap* row, UiBitmap* rowMask,
                 UiBitmap* bottom, UiBitmap* bottomMask, UiBitmap* background, uint16_t notifyMask);
  ~SimpleCombobox() override;

  void OnUpKeyDown() override;
  void OnDownKeyDown() override;
  void OnLeftKeyDown() override { CloseIfOpen(); }
  void OnRightKeyDown() override { CloseIfOpen(); }
  void OnBackKeyDown() override { CloseIfOpen(); }
  void OnEnterKeyDown() override;
  void OnUpKeyUp() override {}
  void OnDownKeyUp() override {}
  void OnLeftKeyUp() override {}
  void OnRightKeyUp() override {}
  void OnEnterKeyUp() override {}
  int32_t OnCreated() override;
  const UiMessageMap* GetMessageMap() const override;
  void Redraw() override;
  void GetClassName(WCHAR* buffer) override;
  void OnLButtonDown(int32_t x, int32_t y) override;
  LRESULT OnGetDlgCode(WPARAM wParam, LPARAM lParam) override;
  LRESULT OnFocusLost();

  virtual int32_t GetCount() { return m_items.Count(); }
  virtual void GetItemText(int32_t index, WCHAR* buffer, int32_t size);
  virtual void DropDown();
  virtual void CloseUp(int32_t take);

  // The new index; -1 without memory.
  int32_t AddString(const WCHAR* text, int32_t data);
  void SetItemText(int32_t index, const WCHAR* text);
  int32_t GetItemData(int32_t index);
  void SetCurSel(int32_t index);
  int32_t GetCurSel() const { return m_selected; }
  int32_t Highlighted() const { return m_highlighted; }
  int32_t IsOpen() const { return m_open; }
  const RECT& ListRect() const { return m_list; }
  int32_t RowHeight() const;

  static const UiMessageMap s_messageMap;

 private:
  void CloseIfOpen() {
    if (m_open) CloseUp(0);
  }
  void Tell(UINT message, WPARAM w = 0);
  void DrawImageOr(UiBitmap* image, UiBitmap* mask, const RECT& r, COLORREF fill);
  void DrawItemText(int32_t index, RECT r);
  bool Focused() const { return m_window && ::GetFocus() == m_window; }

  int32_t m_selected = -1, m_highlighted = -1;
  UiBitmap *m_normal, *m_focusImg, *m_selRow, *m_row, *m_bottom;
  UiBitmap *m_normalMask, *m_focusMask, *m_selRowMask, *m_rowMask, *m_bottomMask;
  CMPtrArray m_items{nullptr};
  CMPtrArray m_data{nullptr};
  int32_t m_open = 0;
  RECT m_list{};
  RECT m_box{};
  int32_t m_scroll = 0;
  HBITMAP m_saved = nullptr;
  HGDIOBJ m_savedOld = nullptr;
  HDC m_savedDC = nullptr;
  uint16_t* m_savedPixels = nullptr;
};
