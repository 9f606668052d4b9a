// The Maps screen's widgets: the map list (group headings and map rows with
// a state icon, and a row table of the presentation behind each row) and
// the options pop-up ("Map Details", "Enable Map"/"Disable Map", "Disable
// Detail Maps"). The screen creates, fills and places them and reacts to
// their signals. UI thread only.
#pragma once

#include <array>
#include <cstdint>
#include <functional>
#include <map>
#include <vector>

#include "mapscreens/mappresentation.h"
#include "peg/pegcontrols.h"
#include "peg/pegthing.h"

constexpr WORD kMapHeadingType = 257;
constexpr WORD kMapRowType = 258;
// Map row states.
constexpr int32_t kMapRowNone = 0;
constexpr int32_t kMapRowEnabled = 2;
constexpr int32_t kMapRowUnusable = 3;
// Items of the options pop-up.
constexpr WORD kMapItemDetails = 10;
constexpr WORD kMapItemToggle = 11;
constexpr WORD kMapItemDisableDetail = 12;

// A text prompt over a bitmap: background colour 25 is the pack's "none",
// so only the text is drawn, in slot 2 (slot 3 while highlighted).
class MapLabel : public PegPrompt {
 public:
  using PegPrompt::PegPrompt;
  void Draw() override;
  // The pen is its button's.
  int Message(const PegMessage& m) override;
};

class MapListBox : public PegListWindow {
 public:
  MapListBox(const PegRect& rect, WORD id);
  ~MapListBox() override;
  int Message(const PegMessage& m) override;
  void Draw() override;

  // Empties the row table and deletes every row.
  void RemoveAllRows();
  // The row table: one entry per row, null for a heading.
  std::vector<MapPresentationPtr>& Rows() { return m_rows; }
  MapPresentationPtr RowPresentation(int index) const;
  // Selects without the presentation's focus handling when the list is not
  // shown yet; the selected row carries the highlight style.
  void Select(int index);

 private:
  void MarkSelected();
  std::vector<MapPresentationPtr> m_rows;
};

class MapListHeading : public PegPrompt {
 public:
  MapListHeading(const WCHAR* text, const PegRect& rect, WORD id);
  void Draw() override;

 private:
  int16_t m_margin = 5;
  WORD m_background = 934, m_mark = 935;
};

class MapListRow : public PegPrompt {
 public:
  MapListRow(const WCHAR* text, const PegRect& rect, WORD id);
  void Draw() override;
  int Message(const PegMessage& m) override;
  // 0, 2 or 3; any other value is ignored.
  void SetRowState(int32_t state);
  int32_t RowState() const { return m_state; }

 private:
  int16_t m_margin = 5;
  int16_t m_iconColumn = 0;
  int32_t m_state = kMapRowNone;
  std::array<WORD, 4> m_bitmaps = {915, 0, 930, 931};
  bool m_armed = false;  // the row was current when the pen went down
};

class MapOptionsMenu : public PegWindow {
 public:
  explicit MapOptionsMenu(WORD id);
  int Message(const PegMessage& m) override;

  // Item 11 reads "Enable Map" (true) or "Disable Map".
  void SetToggleText(bool enable);
  // A disabled item 11 sends no signal and is drawn in colour 8.
  void SetToggleEnabled(bool enabled);
  void AddDisableDetailItem();
  // Called once the pop-up has gone (its owner takes the focus back).
  void SetOnClose(std::function<void()> onClose) { m_onClose = std::move(onClose); }

 private:
  struct Targets {
    WORD left = 0, right = 0, up = 0, down = 0;
  };
  void AddItem(const PegRect& rect, WORD id, WORD textId);
  void AddBitmap(const PegRect& rect, WORD bitmap);
  void LinkWrapAround();
  void MoveFocus(SHORT key);
  std::map<WORD, Targets> m_wrap;
  std::function<void()> m_onClose;
};

// Width and height of an image of the UI layer's table; 0 when absent.
int BitmapWidth(WORD id);
int BitmapHeight(WORD id);
