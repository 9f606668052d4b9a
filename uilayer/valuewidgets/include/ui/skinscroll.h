// The application's narrow scroll bars: a vertical and a horizontal bar
// drawn from small built-in bitmaps, with two arrow buttons (ids 1000 and
// 1001) and a thumb as children, and an invisible horizontal bar. A bar
// in its owner's non-client area (status 0x20) reports a change as message
// 26 (27 horizontal) straight to the owner, the old value as parameter and
// the new one as data; any other bar with an id sends signal 8 the same
// way; a bar with neither changes silently. UI thread only.
#pragma once

#include "peg/pegcontrols.h"
#include "peg/pegwidgets.h"

// What a scroll bar shows: values minimum .. maximum, `visible` of them
// at once (the page), `step` per arrow tap.
struct SkinScrollInfo {
  LONG minimum = 0;
  LONG maximum = 1;
  LONG current = 0;
  LONG step = 1;
  LONG visible = 1;
};

// An owner that gives its bars their scroll information.
class CScrollInfoSource {
 public:
  virtual ~CScrollInfoSource() = default;
  virtual bool GetScrollInfo(bool vertical, SkinScrollInfo* info) = 0;
};

constexpr WORD kScrollArrowBack = 1000;  // up or left
constexpr WORD kScrollArrowOn = 1001;    // down or right
constexpr int kSkinBarWidth = 16;
// The track keeps this far from the vertical bar's ends (arrow and gap).
constexpr int kSkinBarEndInset = 10;

// Dragged along its bar; sends the bar message 26 (27) with its start as
// data and its length as parameter, on every move when the bar's owner
// scrolls continuously (status 0x200) and when released.
class CScrollThumb : public PegThing {
 public:
  explicit CScrollThumb(bool vertical);
  void Draw() override;
  int Message(const PegMessage& m) override;
  bool IsDragging() const { return m_dragging; }

 private:
  void Report();
  bool m_vertical;
  bool m_dragging = false;
  PegRect m_downRect = kPegEmptyRect;
  int m_downAt = 0;
  int m_last = 0;
};

class CScrollArrowButton : public PegBitmapButton {
 public:
  CScrollArrowButton(const PegRect& rect, WORD bitmap, WORD id, DWORD style);
  void Draw() override;
};

class CSkinScrollBar : public PegThing {
 public:
  void Draw() override;
  int Message(const PegMessage& m) override;

  // Resizes to `rect`, moves the far arrow to the new end, places the thumb.
  void PlaceParts(const PegRect& rect);
  // Takes the owner's information; when the value lies past the end of the
  // content, it goes back to maximum - visible and the owner is told.
  void ResetFromOwner();
  void SetScrollInfo(const SkinScrollInfo& info);
  const SkinScrollInfo& Info() const { return m_info; }
  // The track: where the thumb runs.
  PegRect Track() const;
  CScrollThumb* Thumb() const { return m_thumb; }

 protected:
  explicit CSkinScrollBar(bool vertical);

 private:
  bool FetchFromOwner();
  PegRect ThumbRect() const;
  void PlaceThumb();
  // After a change of the value: redraws what the thumb left and covers.
  void MoveThumb();
  LONG Clamped(LONG v) const;
  void Tell(LONG before);
  int Along(PegPoint p) const { return m_vertical ? p.y : p.x; }

  bool m_vertical;
  SkinScrollInfo m_info;
  CScrollArrowButton* m_back = nullptr;
  CScrollArrowButton* m_on = nullptr;
  CScrollThumb* m_thumb = nullptr;
};

class CSkinVScrollBar : public CSkinScrollBar {
 public:
  CSkinVScrollBar() : CSkinScrollBar(true) {}
  WORD Type() const override { return kPegTypeVScroll; }
};

class CSkinHScrollBar : public CSkinScrollBar {
 public:
  CSkinHScrollBar() : CSkinScrollBar(false) {}
};

// A horizontal kit bar that draws nothing.
class CHiddenHScrollBar : public PegScrollBar {
 public:
  CHiddenHScrollBar(const PegRect& rect, WORD id = 0) : PegScrollBar(rect, false, id) {}
  void Draw() override { ClearInvalid(); }
};
