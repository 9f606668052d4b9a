// What the music views take from the photo and video view library: its
// play-time text, and a least windowless name and value table of their own
// (the library's windowed panel does not draw into a view's buffer).
#pragma once

#include <cstdint>
#include <memory>
#include <string>
#include <vector>

#include "media/translist.h"
#include "media/uibitmap.h"
#include "photoview/playtime.h"

// A windowless table of names and values: one row a pair, rows in two
// alternating pictures, the names left and the values right.
class MvPropertyPanel : public TransControl {
 public:
  MvPropertyPanel(HWND owner, int32_t x, int32_t y, int32_t width, int32_t height, uint16_t* pixels,
                  HDC dc, int32_t bufferWidth, int32_t bufferHeight, UiBitmap* row, UiBitmap* row2);
  // Copies the texts.
  void AddRows(const WCHAR* const* names, const WCHAR* const* values, int32_t count);
  void Clear() { m_rows.clear(); }
  int32_t RowCount() const { return int32_t(m_rows.size()); }
  const std::u16string& Name(int32_t i) const { return m_rows[size_t(i)].first; }
  const std::u16string& Value(int32_t i) const { return m_rows[size_t(i)].second; }
  int32_t Paint() override;

 private:
  UiBitmap* m_row;
  UiBitmap* m_row2;
  std::vector<std::pair<std::u16string, std::u16string>> m_rows;
};
