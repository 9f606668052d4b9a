// Controls through which screens show lists without building the rows:
// the list control fills a scroll list with icon-text or two-line rows
// made from a text and bitmap ids, the virtual list control hands item
// descriptors to a descriptor list that keeps rows only for what is
// visible. A tap on a row reaches the parent as one user message, so the
// screen needs no knowledge of the row widgets. UI thread only.
#pragma once

#include <cstdint>

#include "ui/basecontrol.h"

class CScrollList;
class CDescriptorList;
struct PegBitmap;

// User messages the list controls send their parent.
enum : WORD {
  kListMsgActivate = 0x4003,  // parameter 100
  kListMsgRowTapped = 0x4015,
};

class CListControl : public CBaseControl {
 public:
  static constexpr WORD kInnerListId = 30;
  static constexpr WORD kRowId = 100;

  CListControl(uint16_t id, const PegRect& rect, int widgetClass, int16_t param = 0);

  bool Initialize() override;
  int Message(const PegMessage& m) override;

  void AddRow(const WCHAR* text, const WCHAR* second, DWORD rowStyle, bool show, WORD normal,
              WORD highlighted, WORD icon, WORD font);
  void InsertRow(const WCHAR* text, const WCHAR* second, int position, DWORD rowStyle, WORD normal,
                 WORD highlighted, WORD font);
  // Lines separated by '|'; the icon stays the caller's.
  void AddMultiLineRow(const WCHAR* text, const WCHAR* second, WORD id, DWORD rowStyle, bool show,
                       WORD normal, WORD highlighted, WORD font, WORD secondFont,
                       const PegBitmap* icon);
  void InsertMultiLineRow(const WCHAR* text, const WCHAR* second, int position, DWORD rowStyle,
                          WORD normal, WORD highlighted, WORD font, WORD secondFont,
                          const PegBitmap* icon);
  void RemoveAllRows();

  void SetRowStyle(int value) { m_rowStyle = value; }
  int RowStyle() const { return m_rowStyle; }
  void SetRowHeight(int pixels) { m_rowHeight = pixels; }
  int RowHeight() const { return m_rowHeight; }
  // 2: a row's tap reports as a tap on child 1 does.
  void SetRowKind(int kind) { m_rowKind = kind; }
  int RowKind() const { return m_rowKind; }
  // While 1, new rows are two row heights tall.
  uint8_t doubleHeight = 0;

  CScrollList* InnerList() const { return m_inner; }
  int WidgetClass() const { return m_class; }
  int16_t Param() const { return m_param; }

 private:
  PegRect NextRowRect();
  void Grow();

  int m_class;
  int16_t m_param;
  int m_rowKind = 1;
  int m_rowHeight = 20;
  int m_rowStyle = 4;
  CScrollList* m_inner = nullptr;
};

class CVirtualListControl : public CBaseControl {
 public:
  static constexpr WORD kInnerListId = 35;
  static constexpr WORD kItemId = 100;
  static constexpr size_t kTextBytes = 30;

  CVirtualListControl(uint16_t id, const PegRect& rect);

  bool Initialize() override;
  int Message(const PegMessage& m) override;

  // Shown at the next Refresh.
  void AddItem(const WCHAR* text, DWORD style, WORD normal, WORD highlighted, WORD icon, WORD font);
  void ClearItems();
  void Refresh();
  CDescriptorList* InnerList() const { return m_inner; }

 private:
  CDescriptorList* m_inner = nullptr;
};

// Text inset of a row with an icon: its width + 10; 10 without a bitmap.
int16_t ListIconInset(WORD icon);
