// Lists of any length over a fixed set of row widgets: one row for each
// row that fits, refilled from the items whenever the first item shown
// changes. The list keeps a current item, moved by the direction keys
// (606/607 one item, wrapping with style 0x2000; 604/605 a page) and
// reported to the parent as signal 12 with the id of the row that would
// show it first. The descriptor list's items describe icon-text rows and
// it scrolls under the pen; a tap gives the tapped row's signal 4 with the
// item's id. UI thread only.
#pragma once

#include <cstdint>
#include <string>
#include <vector>

#include "peg/pegthing.h"

class CVirtualList : public PegWindow {
 public:
  CVirtualList(const PegRect& rect, WORD id, DWORD style);
  ~CVirtualList() override;
  int Message(const PegMessage& m) override;
  void Resize(const PegRect& rect) override;

  virtual void Refresh();
  virtual int GetCurrentIndex() const { return m_current; }
  virtual void SetRowHeight(int pixels);
  virtual void SetFont(WORD font);
  virtual void SetCurrent(int index);
  virtual int GetItemCount() const { return static_cast<int>(m_items.size()); }
  virtual PegThing* GetCurrentRow() const;
  virtual void RemoveRows();
  virtual void Clear();
  // The list owns the items handed to it.
  virtual void AddItem(void* item);
  virtual void InsertItem(int position, void* item);
  virtual void RemoveItem(int index);
  virtual void FillRow(int row, int index);
  virtual void* GetItemData(void* item) { return item; }
  virtual PegThing* CreateRow(const PegRect& rect, int row);

  // A text item of the base list.
  void AddText(const WCHAR* text);
  int FirstIndex() const { return m_first; }
  int VisibleCount() const { return m_visible; }
  int RowHeight() const { return m_rowHeight; }
  PegThing* Row(int i) const { return i >= 0 && i < m_visible ? m_rows[i] : nullptr; }

 protected:
  virtual void DeleteItem(void* item);
  void* Item(int index) const { return m_items[static_cast<size_t>(index)]; }
  void Relayout();
  void ScrollIntoView(int index);
  void Highlight(bool on);
  // Shows the items from `first` on; a scroll by fewer rows than shown
  // moves the pixels and draws only the rows scrolled in.
  void RefillFrom(int first);
  bool CanMovePixels(const PegRect& rows) const;

  int m_current = 0;
  int m_first = 0;
  int m_visible = 0;
  int m_rowHeight = 0;
  std::vector<PegThing*> m_rows;
  std::vector<void*> m_items;
};

// What a descriptor list row shows; the list owns it once added.
struct ItemDescriptor {
  uint32_t reserved[2] = {0, 0};
  uint16_t controlId = 0;
  uint32_t secondTextId = 0, secondFont = 0, secondColour = 0;
  int16_t secondX = 0, secondY = 0;
  uint32_t captionId = 0, captionFont = 0;
  int16_t captionX = 0, captionY = 0;
  int16_t textInset = 0, textY = 0;
  uint32_t font = 0;
  uint32_t textId = 0;  // 0: the 8-bit text below
  uint16_t bitmaps[4] = {0, 0, 0, 0};
  uint32_t normalColour = 0, highlightColour = 0;
  char text[32] = {};
  uint32_t style = 0;
};

class CDescriptorList : public CVirtualList {
 public:
  CDescriptorList(const PegRect& rect, WORD id, DWORD style);
  ~CDescriptorList() override;
  int Message(const PegMessage& m) override;
  void FillRow(int row, int index) override;
  PegThing* CreateRow(const PegRect& rect, int row) override;
  void SetEdgeFlags(bool first, bool second) {
    m_edge[0] = first;
    m_edge[1] = second;
  }

 protected:
  void DeleteItem(void* item) override;

 private:
  int RowAt(int y) const;
  bool m_edge[2] = {false, false};
  bool m_armed = false;
  bool m_dragging = false;
};
