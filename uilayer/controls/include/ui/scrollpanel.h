// A kit window whose children scroll vertically: dragged by the pen, kept
// in view when they take the focus, and reached one after another by the
// direction keys (a focus child taller than the panel is first scrolled
// through in tenths of the panel's height). Groups of a layout are such
// panels; the scroll list and the drop-down's pop-up derive from it. A
// vertical scroll bar (a non-client child) shows the position while the
// children reach outside the panel. UI thread only.
#pragma once

#include "peg/pegcontrols.h"
#include "peg/pegthing.h"

// What the scroll panel and the drag panel share: the extent and offset
// of their content, its move between the ends, the scroll bar and the pen's
// drag.
class CVerticalPanel : public PegWindow {
 public:
  explicit CVerticalPanel(const PegRect& rect);
  void Resize(const PegRect& rect) override;
  void Draw() override;

  void SetScrollBarRect(const PegRect& r) { m_barRect = r; }
  const PegRect& ScrollBarRect() const { return m_barRect; }
  // Adds to the extent; the previous extent.
  int AddExtent(int pixels);
  int Extent() const { return m_extent; }
  // Minus the pixels the content is scrolled up (0 at the top).
  int Offset() const { return m_offset; }
  PegScrollBar* ScrollBar() const { return m_bar; }
  // dy > 0 moves the content down; kept between the ends.
  virtual void ScrollBy(int dy);

 protected:
  // The extent grows to what a client child reaches below the panel;
  // false for a non-client child.
  bool Grow(PegThing* what);
  // Moves the client children by dy, kept between the ends.
  void MoveContent(int dy);
  // Places and sets the bar from the extent and offset (made on first
  // need, dropped while nothing reaches outside).
  void UpdateScrollBar();
  // The drag's pointer moves and pointer up; false for another message.
  bool DragMessage(const PegMessage& m);
  bool Dragging() const { return m_dragging; }

  int m_extent = 0;
  int m_offset = 0;

 private:
  PegRect m_barRect;
  bool m_dragging = false;
  int m_lastY = 0;
  PegScrollBar* m_bar = nullptr;
};

class CScrollPanel : public CVerticalPanel {
 public:
  explicit CScrollPanel(const PegRect& rect) : CVerticalPanel(rect) {}
  int Message(const PegMessage& m) override;
  // A press inside the panel comes here first: only an enabled object
  // under the pen gets it.
  bool RoutesPresses() const override { return true; }
  void Add(PegThing* what, bool draw = true) override;
  void AddToEnd(PegThing* what, bool draw = true) override;

  void ScrollBy(int dy) override;
  void ScrollIntoView(const PegRect& r);
  void SetFocusChild(PegThing* child);
  PegThing* FocusChild() const { return m_focus; }

 protected:
  void RecomputeExtent();
  bool HandleDirection(SHORT key);

 private:
  PegThing* InnermostAt(PegPoint p) const;

  bool m_busy = false;
  PegThing* m_focus = nullptr;
};
