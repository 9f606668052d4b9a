// The name and value table of the view libraries ("Property Panel"): an
// optional title, as many rows as fit under it, the rest reached with Up
// and Down or shown by a scroll bar on the right edge that exists only
// while the pairs do not all fit. With nothing to scroll the arrow keys
// go on to the parent. Pairs are copied in and live as long as the panel.
#pragma once

#include <memory>
#include <string>
#include <vector>

#include "media/uicontrols.h"
#include "photoview/scrollbar.h"

class PropertyPanel : public SimpleControl {
 public:
  // Images borrowed; parentBackground is the parent's background picture
  // (owner data); a null title is an empty one.
  PropertyPanel(UiBitmap* background, UiBitmap* backgroundMask, UiBitmap* parentBackground,
                const WCHAR* title);
  ~PropertyPanel() override;

  void OnUpKeyDown() override;
  void OnDownKeyDown() override;
  void OnLeftKeyDown() override;
  void OnRightKeyDown() override;
  int32_t OnCreated() override;
  void SetFont(int32_t points, COLORREF colour, const WCHAR* face, int32_t bold, int32_t italic,
               UINT format) override;
  void Redraw() override;
  void GetClassName(WCHAR* buffer) override;
  LRESULT OnGetDlgCode(WPARAM, LPARAM) override { return 1; }  // the arrow keys

  virtual void SetTitleFont(int32_t points, COLORREF colour, const WCHAR* face, int32_t bold,
                            int32_t italic, UINT format);
  void SetScrollBarImages(UiBitmap* image, UiBitmap* mask);
  // Appends the pairs (existing ones stay); a null name skips its pair, a
  // null value leaves its column empty.
  void SetItems(const WCHAR* const* names, const WCHAR* const* values, int32_t count);
  // The other view libraries' name for the same.
  void AddRows(const WCHAR* const* names, const WCHAR* const* values, int32_t count) {
    SetItems(names, values, count);
  }
  void AttachParentBackground();
  void DetachParentBackground();
  // 1; the panel redraws when the first row moved.
  int32_t LineUp();
  int32_t LineDown();

  int32_t Count() const { return int32_t(m_names.size()); }
  // The pair at a place in the table (0 the first, whatever the scroll).
  const std::u16string& Name(int32_t i) const { return m_names[size_t(i)]; }
  const std::u16string& Value(int32_t i) const { return m_values[size_t(i)]; }
  int32_t RowCount() const { return int32_t(m_rows.size()); }
  int32_t FirstRow() const { return m_firstRow; }
  int32_t LongestName() const { return m_longestName; }
  const RECT& Row(int32_t i) const { return m_rows[size_t(i)]; }
  const RECT& TitleRect() const { return m_titleRect; }
  SimpleScrollBar* ScrollBar() const { return m_scrollBar.get(); }
  // The name column's width in pixels at the last drawing.
  int32_t NameWidth() const { return m_nameWidth; }

 private:
  int32_t Layout();
  // 0 without rows, 1 with or without a bar as the count needs.
  int32_t MakeScrollBar();
  void DrawRows();
  void ParentView(UiBitmap* view) const;

  UiBitmap* m_backgroundImage;
  UiBitmap* m_scrollImage = nullptr;
  UiBitmap* m_scrollMask = nullptr;
  UiBitmap* m_backgroundMask;
  std::vector<std::u16string> m_names;
  std::vector<std::u16string> m_values;
  std::vector<bool> m_hasValue;
  int32_t m_firstRow = 0;
  int32_t m_longestName = 0;
  std::unique_ptr<SimpleScrollBar> m_scrollBar;
  std::vector<RECT> m_rows;
  RECT m_titleRect{};
  UiBitmap m_parentView{-1, 0, 0, 0};
  WCHAR m_title[260] = {};
  HFONT m_titleFont = nullptr;
  COLORREF m_titleColour = 0;
  UINT m_titleFormat = DT_VCENTER;
  int32_t m_nameWidth = 0;
};
