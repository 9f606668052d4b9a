// GUI kit scroll bars, bitmap slider, animation window and the window
// slide animation. A scroll bar is a non-client child (status 0x20) with an
// arrow at each end and a thumb between; tapping an arrow steps its value
// by one, dragging the thumb moves it in proportion, and each change sends
// message 26 (vertical) or 27 (horizontal) to the parent with the value as
// parameter. The slider sends message 38 the same way. Animation and slide
// run on kit timers (ticks of 100 ms). UI thread only.
#pragma once

#include <string>
#include <vector>

#include "peg/pegthing.h"

// Side of one arrow of a spin button (the kit's scroll-button size).
constexpr int kPegSpinArrow = 12;

// A slider's value changed (parameter: the value).
constexpr WORD kPegMsgSliderChange = 38;
// The slide animation's timer id.
constexpr WORD kPegSlideTimer = 1001;

class PegScrollBar : public PegThing {
 public:
  PegScrollBar(const PegRect& rect, bool vertical, WORD id = 0);
  WORD Type() const override { return m_vertical ? kPegTypeVScroll : kPegTypeThing; }
  void Draw() override;
  int Message(const PegMessage& m) override;

  // Range of values min .. max, of which `visible` show at once.
  void SetRange(int min, int max, int visible);
  void SetValue(int value);
  int Value() const { return m_value; }
  int Min() const { return m_min; }
  int Max() const { return m_max; }
  // Arrow size (the bar's width or height) and the thumb's rectangle.
  int ArrowSize() const;
  PegRect ThumbRect() const;

 private:
  // Clamps, stores and reports a value; false when it did not change.
  bool Change(int value);
  int TrackLength() const;
  int ThumbLength() const;
  int Along(PegPoint p) const { return m_vertical ? p.y : p.x; }

  bool m_vertical;
  int m_min = 0, m_max = 0, m_visible = 1, m_value = 0;
  bool m_dragging = false;
  int m_grab = 0;  // pen offset into the thumb while dragging
};

// Two arrows side by side (stacked when vertical); a tap on the first
// sends message 27 (26 when vertical) to the parent with -1, on the second
// with +1. A disabled spin button (style bit 31 clear) sends nothing.
class PegSpinButton : public PegThing {
 public:
  PegSpinButton(const PegRect& rect, WORD id, DWORD style = kPegStyleEnabled,
                bool vertical = false);
  void Draw() override;
  int Message(const PegMessage& m) override;

 private:
  bool m_vertical;
};

class PegSlider : public PegThing {
 public:
  // Background bitmap and thumb bitmap ids (0: drawn plainly).
  PegSlider(const PegRect& rect, int min, int max, WORD id = 0, WORD background = 0,
            WORD thumb = 0);
  WORD Type() const override { return kPegTypeSlider; }
  void Draw() override;
  int Message(const PegMessage& m) override;
  void SetValue(int value);
  int Value() const { return m_value; }
  // The thumb's centre x for the current value.
  int ThumbX() const;

 private:
  bool Change(int value);
  int ValueAt(int x) const;
  int ThumbWidth() const;

  int m_min, m_max, m_value;
  WORD m_background, m_thumb;
  bool m_dragging = false;
};

// Shows kit bitmaps one after another, one per period, looping.
class PegAnimationWindow : public PegWindow {
 public:
  PegAnimationWindow(const PegRect& rect, const std::vector<WORD>& frames, DWORD period);
  void Draw() override;
  int Message(const PegMessage& m) override;
  void Start();
  void Stop();
  bool IsRunning() const { return m_running; }
  size_t Frame() const { return m_frame; }

 private:
  std::vector<WORD> m_frames;
  DWORD m_period;
  size_t m_frame = 0;
  bool m_running = false;
};

// The slide record: the pixels moved a step, the target left edge, the
// state (0 still, 1 opening, 2 closing), the steps left and the period in
// ticks; 20 bytes.
struct PegSlideRecord {
  LONG step;
  LONG target;
  LONG state;
  LONG steps;
  LONG period;
};
static_assert(sizeof(PegSlideRecord) == 20);

// A window that slides in from its start position to a target left edge
// (opening) and back (closing), a step a period, then calls Opened or
// Closed.
class PegSlideWindow : public PegWindow {
 public:
  PegSlideWindow(const PegRect& rect, DWORD style = kPegFrameThin);
  int Message(const PegMessage& m) override;
  // Slides from the current place to left edge `target` in `steps` steps.
  void Open(int target, int steps, DWORD period);
  // Slides back to where Open started.
  void Close();
  const PegSlideRecord& Slide() const { return m_slide; }

 protected:
  virtual void Opened() {}
  virtual void Closed() {}

 private:
  void Begin(int target, LONG state);
  PegSlideRecord m_slide = {0, 0, 0, 0, 1};
  int m_home = 0;
  int m_openSteps = 1;
};

// Items (any kit objects) kept stacked top to bottom in the order added,
// each at its own height across the list's width. The selected item is the
// current one: a tap on an item or the up and down keys select, the list
// scrolls to keep it in view and sends signal 12 to its parent.
class PegVerticalList : public PegWindow {
 public:
  PegVerticalList(const PegRect& rect, WORD id = 0, DWORD style = kPegFrameThin);
  WORD Type() const override { return kPegTypeVerticalList; }
  int Message(const PegMessage& m) override;
  // Both add at the end, so the list reads in the order items come.
  void Add(PegThing* what, bool draw = true) override;
  void AddToEnd(PegThing* what, bool draw = true) override;
  PegThing* Remove(PegThing* what, bool draw = true) override;
  int Count() const;
  PegThing* Item(int index) const;
  int Selected() const { return m_selected; }
  void SetSelected(int index);
  int Offset() const { return m_offset; }

 protected:
  // Places the items from the offset down; the list window also narrows
  // them for its scroll bar.
  virtual void Restack();
  // The area the items are stacked across.
  virtual PegRect ItemArea() const { return ClientRect(); }
  // Height of all items together.
  int StackHeight() const;
  // Pixels of the stack scrolled above the top, kept within the stack.
  void SetOffset(int offset);

 private:
  int IndexOf(const PegThing* what) const;
  void ScrollIntoView(int index);
  int m_selected = -1;
  int m_offset = 0;  // pixels of the stack above the client top
};

// A vertical list with its own scroll bar: when the items are taller than
// the client area a vertical scroll bar (a non-client child) takes the
// right edge, moving it scrolls the items by pixels, and a selection
// scrolled into view moves the bar along.
class PegListWindow : public PegVerticalList {
 public:
  PegListWindow(const PegRect& rect, WORD id = 0, DWORD style = kPegFrameThin);
  int Message(const PegMessage& m) override;
  // The bar, or null while every item fits.
  PegScrollBar* ScrollBar() const { return m_bar; }

 protected:
  void Restack() override;
  PegRect ItemArea() const override;

 private:
  PegScrollBar* m_bar = nullptr;
  bool m_restacking = false;
};

// Cell placement flags of a grid.
enum : BYTE {
  kPegCellCentreX = 0x01,
  kPegCellCentreY = 0x02,
  kPegCellFill = 0x04,  // the object takes the whole cell
};

// Grid styles: a frame around the grid, lines between rows and between
// columns.
enum : DWORD {
  kPegGridFrame = 0x100,
  kPegGridRowLines = 0x200,
  kPegGridColumnLines = 0x400,
};

// Kit objects in rows and columns (type 514). A column is as wide as its
// widest one-column object plus the cell padding and twice the border, a
// row likewise as tall; SetColumnWidth and SetRowHeight only widen unless
// forced. Cells may span rows and columns; an object sits inside its cell's
// border and padding, top-left unless its placement flags say otherwise.
// The grid owns the objects it holds (they are its children).
class PegGrid : public PegThing {
 public:
  PegGrid(const PegRect& rect, int rows, int columns, WORD id = 0, DWORD style = 0);
  WORD Type() const override { return kPegTypeGrid; }
  void Draw() override;
  void Resize(const PegRect& rect) override;

  int Rows() const { return static_cast<int>(m_heights.size()); }
  int Columns() const { return static_cast<int>(m_widths.size()); }
  // Cell padding and border in pixels; both re-place the cells.
  void SetPadding(int pixels);
  void SetBorder(int pixels);
  int Padding() const { return m_padding; }
  int Border() const { return m_border; }
  // `width` plus the padding and twice the border; a narrower width only
  // applies when forced. Out-of-range columns are ignored.
  void SetColumnWidth(int column, int width, bool force = false);
  void SetRowHeight(int row, int height, bool force = false);
  int ColumnWidth(int column) const;
  int RowHeight(int row) const;
  // Puts `what` in a cell (taking it off a previous parent; an object
  // already in that cell is deleted). False, and the caller keeps `what`,
  // for a cell or span outside the grid.
  bool SetCell(int row, int column, PegThing* what, int rowSpan = 1, int columnSpan = 1,
               BYTE flags = 0);
  PegThing* Cell(int row, int column) const;
  // The rectangle of a cell with its span, inside the grid's client area.
  PegRect CellRect(int row, int column, int rowSpan = 1, int columnSpan = 1) const;

 private:
  struct Entry {
    int row, column, rowSpan, columnSpan;
    BYTE flags;
    PegThing* what;
  };
  void Place(const Entry& e);
  void PlaceAll();
  int Extra() const { return m_padding + 2 * m_border; }

  std::vector<int> m_widths, m_heights;
  std::vector<Entry> m_cells;
  int m_padding = 1;
  int m_border = 1;
};

// A closed box showing the selected text; a tap opens a vertical list of
// the items below it (on the presentation manager, over what lies there),
// and choosing one closes it, shows the choice and sends signal 12.
class PegComboBox : public PegThing {
 public:
  PegComboBox(const PegRect& rect, WORD id, DWORD style = kPegFrameThin);
  ~PegComboBox() override;
  void Draw() override;
  int Message(const PegMessage& m) override;
  void AddItem(const WCHAR* text);
  int Count() const { return static_cast<int>(m_items.size()); }
  int Selected() const { return m_selected; }
  void SetSelected(int index);
  const WCHAR* SelectedText() const;
  bool IsOpen() const { return m_list != nullptr; }
  void Open();
  void Close();
  // Called by the pop-up list when it goes away on its own.
  void ForgetPopup() { m_list = nullptr; }

 private:
  std::vector<std::u16string> m_items;
  int m_selected = -1;
  PegVerticalList* m_list = nullptr;
};
