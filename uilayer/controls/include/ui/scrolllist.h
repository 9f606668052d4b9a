// The UI layer's list box: a scroll panel holding one kit vertical list
// that is kept exactly as tall as its items, so the panel scrolls them by
// the pen and the up and down keys. The selected item is highlighted while
// the list is current and is kept in view. The drop-down's pop-up derives
// from it. UI thread only.
#pragma once

#include "peg/pegcontrols.h"
#include "peg/pegimage.h"
#include "ui/scrollpanel.h"

class CScrollList : public CScrollPanel {
 public:
  static constexpr int kScrollBarWidth = 10;

  CScrollList(const PegRect& rect, WORD id, DWORD style);

  int Message(const PegMessage& m) override;
  // Items go to the inner list, which grows by their height; the inner
  // list itself and scroll bars go to the panel.
  void Add(PegThing* what, bool draw = true) override;
  void AddToEnd(PegThing* what, bool draw = true) override;
  PegThing* Remove(PegThing* what, bool draw = true) override;

  virtual void Insert(PegThing* item, int position, bool select);
  // Removes and deletes every item but those marked non-client, back at
  // the top; the number removed.
  virtual int RemoveAll();
  virtual int IndexOf(const PegThing* item) const;
  virtual PegThing* GetSelected() const;
  // -1 for none.
  virtual int GetSelectedIndex() const { return m_selected; }
  virtual PegThing* GetItem(int index) const;
  virtual void SelectIndex(int index);
  virtual void Select(PegThing* item);

  int Count() const;
  void SetScrollBarWidth(int width);
  // The selected item drawn alone into a new bitmap (the caller destroys
  // it through the screen), highlighted or not; null without a selection.
  PegBitmap* RenderSelected(bool highlighted);

  // First flag: the right key skips the kit's handling. Both set: down at
  // the last item is consumed. Either set: up at the first item is too.
  void SetEdgeFlags(bool first, bool second) {
    m_firstEdge = first;
    m_secondEdge = second;
  }
  // Receives the up and down keys the selection cannot take.
  void SetKeyNeighbour(PegThing* neighbour) { m_neighbour = neighbour; }
  // An item that draws many rows itself: it is offered each key first
  // (0: it used the key) and keeps its own rows in view, so the list never
  // scrolls to its whole rectangle.
  void SetRowsItem(PegThing* item) { m_rowsItem = item; }
  PegVerticalList* InnerList() const { return m_inner; }

  // From the inner list: an item became current (tapped).
  void ItemTouched(PegThing* item);

 private:
  bool IsItem(const PegThing* what) const;
  void Grow(PegThing* item);
  // Moves the selection (highlight, view, signal 12 when it changed).
  void MoveTo(int index, bool signal);
  void Highlight(PegThing* item, bool on);
  int DirectionKey(const PegMessage& m, bool up);
  void KeepInView(const PegThing* item);

  PegVerticalList* m_inner = nullptr;
  int m_selected = -1;
  bool m_firstEdge = false;
  bool m_secondEdge = false;
  bool m_inEnter = false;
  PegThing* m_neighbour = nullptr;
  PegThing* m_rowsItem = nullptr;
};
