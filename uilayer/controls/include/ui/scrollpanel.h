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

class CScrollPanel : public PegWindow {
 public:
  explicit CScrollPanel(const PegRect& rect);
  int Message(const PegMessage& m) override;
  void Draw() override;
  void Add(PegThing* what, bool draw = true) override;
  void AddToEnd(PegThing* what, bool draw = true) override;
  void Resize(const PegRect& rect) override;

  void SetScrollBarRect(const PegRect& r) { m_barRect = r; }
  const PegRect& ScrollBarRect() const { return m_barRect; }
  // Adds to the extent; the previous extent.
  int AddExtent(int pixels);
  int Extent() const { return m_extent; }
  // Minus the pixels the content is scrolled up (0 at the top).
  int Offset() const { return m_offset; }
  // dy > 0 moves the content down; kept between the ends.
  void ScrollBy(int dy);
  void ScrollIntoView(const PegRect& r);
  void SetFocusChild(PegThing* child);
  PegThing* FocusChild() const { return m_focus; }
  PegScrollBar* ScrollBar() const { return m_bar; }

 protected:
  void RecomputeExtent();
  // Places and sets the bar from the extent and offset (made on first
  // need, dropped while nothing reaches outside).
  void UpdateScrollBar();
  bool HandleDirection(SHORT key);

 private:
  void Grow(PegThing* what);
  PegThing* InnermostAt(PegPoint p) const;

  PegRect m_barRect;
  int m_extent = 0;
  int m_offset = 0;
  bool m_busy = false;
  PegThing* m_focus = nullptr;
  bool m_dragging = false;
  int m_lastY = 0;
  PegScrollBar* m_bar = nullptr;
};
