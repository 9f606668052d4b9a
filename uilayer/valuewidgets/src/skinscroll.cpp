// Skinned scroll bars.
#include "ui/skinscroll.h"

#include "skingeometry.h"

#include <algorithm>
#include <cstdint>

#include "peg/pegresource.h"
#include "peg/pegscreen.h"

namespace {

using vw::At;
using vw::Box;

// Builds a scroll bar from two arrow buttons and a thumb, all children of the bar. The bar's
// m_info holds the range, the visible amount and the current value, and the thumb's rectangle is
// worked out from it. Arrow clicks and presses on the bar change the value, tell the owner and
// then move the thumb. A drag runs the other way: the thumb moves itself and reports pixels, which
// the bar turns back into a value for the owner.
constexpr WORD kClear = 1;  // the built-in bitmaps' transparent colour
constexpr WORD kInk = 0x4208;
constexpr WORD kEdge = 0x8410;
constexpr WORD kDot = 0xA514;

// Built-in parts: RGB565 with colour 1 transparent.
constexpr WORD kVTopPixels[5 * 3] = {kClear, kEdge, kEdge, kEdge, kClear, kEdge, kInk, kInk,
                                     kInk,   kEdge, kEdge, kInk,  kInk,   kInk,  kEdge};
constexpr WORD kVMidPixels[5] = {kEdge, kInk, kInk, kInk, kEdge};
constexpr WORD kVEndPixels[5] = {kClear, kEdge, kEdge, kEdge, kClear};
constexpr WORD kHFirstPixels[3 * 5] = {kClear, kEdge, kEdge, kEdge, kInk,   kInk,  kEdge, kInk,
                                       kInk,   kEdge, kInk,  kInk,  kClear, kEdge, kEdge};
constexpr WORD kHMidPixels[5] = {kEdge, kInk, kInk, kInk, kEdge};
constexpr WORD kHEndPixels[5] = {kClear, kEdge, kEdge, kEdge, kClear};
constexpr WORD kVDotPixels[3 * 2] = {kDot, kDot, kDot, kClear, kClear, kClear};
constexpr WORD kHDotPixels[2 * 3] = {kDot, kClear, kDot, kClear, kDot, kClear};

// The bitmap holds only a pointer to the pixels, so the arrays must live as long as it does.
// kClear goes in as the key colour, which leaves corners and dot gaps unpainted.
PegBitmap Part(const WORD* pixels, WORD w, WORD h) {
  return {kPegBitmapColourKey, 16, w, h, 0, kClear, reinterpret_cast<const BYTE*>(pixels)};
}
const PegBitmap kVTop = Part(kVTopPixels, 5, 3), kVMid = Part(kVMidPixels, 5, 1),
                kVEnd = Part(kVEndPixels, 5, 1), kHFirst = Part(kHFirstPixels, 3, 5),
                kHMid = Part(kHMidPixels, 1, 5), kHEnd = Part(kHEndPixels, 1, 5),
                kVDot = Part(kVDotPixels, 3, 2), kHDot = Part(kHDotPixels, 2, 3);
constexpr int kArrow = 5;

}  // namespace

CScrollThumb::CScrollThumb(bool vertical) : PegThing(kPegEmptyRect, 0, 0), m_vertical(vertical) {}

// Rect() is inclusive, so the end part sits on r.bottom or r.right itself. A vertical thumb from
// 20 to 35 has its top part at 20 to 22, middles at 23 to 34 and the end at 35.
void CScrollThumb::Draw() {
  PegScreen* s = Screen();
  if (!s || !IsVisible()) return;
  const PegRect& r = Rect();
  s->BeginDraw(this);
  if (m_vertical) {
    s->Bitmap(At(r.left, r.top), &kVTop);
    for (int y = r.top + 3; y < r.bottom; ++y) s->Bitmap(At(r.left, y), &kVMid);
    s->Bitmap(At(r.left, r.bottom), &kVEnd);
  } else {
    s->Bitmap(At(r.left, r.top), &kHFirst);
    for (int x = r.left + 3; x < r.right; ++x) s->Bitmap(At(x, r.top), &kHMid);
    s->Bitmap(At(r.right, r.top), &kHEnd);
  }
  s->EndDraw();
  ClearInvalid();
}

// Sends the thumb's length in param and its start in words[0], in Rect()'s coordinates and not
// relative to the track. The bar needs both to undo ThumbRect.
void CScrollThumb::Report() {
  PegThing* bar = Parent();
  if (!bar) return;
  const PegRect& r = Rect();
  PegMessage m(m_vertical ? kPegMsgVScroll : kPegMsgHScroll, bar,
               static_cast<SHORT>(m_vertical ? r.Height() : r.Width()));
  m.source = this;
  m.words[0] = m_vertical ? r.top : r.left;
  bar->Message(m);
}

int CScrollThumb::Message(const PegMessage& m) {
  PegPresentationManager* pm = Presentation();
  const int along = m_vertical ? m.point.y : m.point.x;
  switch (m.type) {
    case kPegMsgPointerDown:
      if (!IsVisible() || !Parent() || !Parent()->IsVisible()) return 0;
      if (pm) pm->CapturePointer(this);
      m_dragging = true;
      // Moves are measured from the press, not from the previous move, so a pointer that
      // overshoots the track and comes back finds the thumb under the same spot.
      m_downRect = Rect();
      m_downAt = m_last = along;
      return 0;
    case kPegMsgPointerMove: {
      if (!m_dragging || along == m_last) return 0;
      m_last = along;
      auto* bar = static_cast<CSkinScrollBar*>(Parent());
      const PegRect track = bar->Track();
      PegRect r = m_downRect;
      const int shift = along - m_downAt;
      if (m_vertical) {
        r.Shift(0, shift);
        // The near end is held last, so a thumb longer than the track lines up with the track's
        // start. On a track of 10 to 109, a thumb shifted to 100 to 115 goes back to 94 to 109.
        if (r.bottom > track.bottom) r.Shift(0, track.bottom - r.bottom);
        if (r.top < track.top) r.Shift(0, track.top - r.top);
      } else {
        r.Shift(shift, 0);
        if (r.right > track.right) r.Shift(track.right - r.right, 0);
        if (r.left < track.left) r.Shift(track.left - r.left, 0);
      }
      if (r == Rect()) return 0;
      const PegRect old = Rect();
      Resize(r);
      // Invalidated on the bar, because the strip the thumb has left must show the bar's
      // background again.
      bar->Invalidate(old | r);
      if (bar->Parent() && (bar->Parent()->Status() & kPegStatContinuous)) Report();
      return 0;
    }
    case kPegMsgPointerUp:
      if (!m_dragging) return 0;
      if (pm) pm->ReleasePointer(this);
      m_dragging = false;
      Report();
      return 0;
    default: return PegThing::Message(m);
  }
}

CScrollArrowButton::CScrollArrowButton(const PegRect& rect, WORD bitmap, WORD id, DWORD style)
    : PegBitmapButton(rect, bitmap, id, style) {
  SetSignals(static_cast<WORD>(1u << kPegSigClicked));
}

void CScrollArrowButton::Draw() {
  PegScreen* s = Screen();
  if (!s || !IsVisible()) return;
  if (const PegBitmap* b = PegGetBitmap(FaceBitmap(kNormal))) {
    s->BeginDraw(this);
    s->Bitmap(At(Rect().left, Rect().top), b);
    s->EndDraw();
  }
  ClearInvalid();
}

CSkinScrollBar::CSkinScrollBar(bool vertical)
    : PegThing(Box(0, 0, kSkinBarWidth - 1, 4 * kSkinBarWidth - 1), 0, kPegFrameNone),
      m_vertical(vertical) {
  const DWORD style = vertical ? 0x80150000 : 0x80050000;
  m_back = new CScrollArrowButton(kPegEmptyRect, vertical ? 32 : 35, kScrollArrowBack, style);
  m_on = new CScrollArrowButton(kPegEmptyRect, vertical ? 33 : 34, kScrollArrowOn, style);
  m_thumb = new CScrollThumb(vertical);
  for (PegThing* arrow : {m_back, m_on}) {
    arrow->AddStatus(kPegStatNonClient);
    arrow->RemoveStatus(kPegStatFocus);
  }
  AddToEnd(m_back, false);
  AddToEnd(m_on, false);
  AddToEnd(m_thumb, false);
  PlaceParts(Rect());
}

// The inclusive strip the thumb runs in. A horizontal bar from 0 to 99 has arrows at 0 to 4 and 95
// to 99, leaving 5 to 94.
PegRect CSkinScrollBar::Track() const {
  const PegRect& r = Rect();
  if (m_vertical)
    return Box(r.left + 3, r.top + kSkinBarEndInset, r.right - 3, r.bottom - kSkinBarEndInset);
  return Box(r.left + kArrow, r.top, r.right - kArrow, r.bottom);
}

// The bar is resized first, since the arrows, the track and so the thumb are measured from its new
// rectangle.
void CSkinScrollBar::PlaceParts(const PegRect& rect) {
  Resize(rect);
  const PegRect& r = Rect();
  if (m_vertical) {
    m_back->Resize(Box(r.left + 3, r.top + 3, r.left + 2 + kArrow, r.top + 2 + kArrow));
    m_on->Resize(Box(r.left + 3, r.bottom - 6, r.left + 2 + kArrow, r.bottom - 7 + kArrow));
  } else {
    m_back->Resize(Box(r.left, r.top, r.left + kArrow - 1, r.bottom));
    m_on->Resize(Box(r.right - 4, r.top, r.right, r.bottom));
  }
  PlaceThumb();
}

// Holds a value between the minimum and the start of the last page: for 0 to 99 with 10 visible,
// 95 becomes 90. The minimum is applied last, so it wins when the content fits whole.
LONG CSkinScrollBar::Clamped(LONG v) const {
  const LONG top = m_info.maximum - m_info.visible + 1;
  return std::max(m_info.minimum, std::min(v, top));
}

void CSkinScrollBar::SetScrollInfo(const SkinScrollInfo& info) {
  m_info = info;
  PlaceThumb();
}

// Maps m_info to pixels. If everything fits, the thumb fills the track; otherwise it gets four
// fifths of the track times the visible share, at least 16 pixels. For 0 to 99 with 10 visible on
// 100 pixels that is 80, then 8, raised to 16; current 45 starts it 42 pixels in.
PegRect CSkinScrollBar::ThumbRect() const {
  const PegRect t = Track();
  const int64_t range = int64_t{m_info.maximum} - m_info.minimum;
  const bool vertical = m_vertical;
  const int first = vertical ? t.top : t.left;
  const int64_t length = (vertical ? t.bottom - t.top : t.right - t.left);  // L
  int64_t len = length + 1;
  int64_t start = first;
  if (range >= m_info.visible) {
    len = 4 * (length + 1) / 5;
    if (range + 1 != 0) len = m_info.visible * len / (range + 1);
    len = std::max<int64_t>(len, 16);
    // The divisor is at least 1 here, because range >= visible. In the example the last page, 90,
    // gives 84, so the thumb ends on the track's last pixel.
    start = first + (int64_t{m_info.current} - m_info.minimum) * (length - len + 1) /
                        (range - m_info.visible + 1);
  }
  const int s = static_cast<int>(start), e = static_cast<int>(start + len - 1);
  return vertical ? Box(t.left, s, t.right, e) : Box(s, t.top, e, t.bottom);
}

void CSkinScrollBar::PlaceThumb() {
  m_thumb->Resize(ThumbRect());
  Invalidate();
}

void CSkinScrollBar::MoveThumb() {
  // Over a long list a step moves the thumb by less than a pixel: then
  // nothing is drawn again, else only where it was and where it is.
  const PegRect was = m_thumb->Rect(), now = ThumbRect();
  if (now == was) return;
  m_thumb->Resize(now);
  Invalidate(was | now);
}

// With no parent, or one that isn't a CScrollInfoSource, this returns false and leaves m_info as
// it was.
bool CSkinScrollBar::FetchFromOwner() {
  auto* owner = dynamic_cast<CScrollInfoSource*>(Parent());
  return owner && owner->GetScrollInfo(m_vertical, &m_info);
}

// Call this after changing m_info.current: words[0] carries the new value in full, param the old
// one cut to 16 bits. A non-client bar sends a scroll message, another bar a signal made from its
// id, and with id 0 nothing is sent.
void CSkinScrollBar::Tell(LONG before) {
  PegThing* owner = Parent();
  if (!owner) return;
  PegMessage m(0, owner, static_cast<SHORT>(before));
  m.source = this;
  m.words[0] = m_info.current;
  if (Status() & kPegStatNonClient)
    m.type = m_vertical ? kPegMsgVScroll : kPegMsgHScroll;
  else if (Id() != 0)
    m.type = PegSignalType(Id(), kPegSigForward);
  else
    return;
  owner->Message(m);
}

void CSkinScrollBar::ResetFromOwner() {
  FetchFromOwner();
  // A current value past the last page goes back to the last page's start,
  // the same end the bar's own moves stop at: one value less would hide
  // the content's last line.
  const LONG last = Clamped(m_info.current);
  if (m_info.current == m_info.minimum || m_info.current == last) return;
  const LONG before = m_info.current;
  m_info.current = last;
  Tell(before);
  PlaceThumb();
}

int CSkinScrollBar::Message(const PegMessage& m) {
  const WORD own = m_vertical ? kPegMsgVScroll : kPegMsgHScroll;
  if (m.type == kPegMsgShow || m.type == 25) {
    PegThing::Message(m);
    PegThing* owner = Parent();
    if ((Status() & kPegStatNonClient) && owner) {
      // Fetched before placing, since PlaceParts sizes the thumb from m_info.
      FetchFromOwner();
      const PegRect& c = owner->ClientRect();
      PlaceParts(m_vertical ? Box(c.right + 1, c.top, c.right + kSkinBarWidth, c.bottom)
                            : Box(c.left, c.bottom + 1, c.right, c.bottom + kSkinBarWidth));
    } else {
      PlaceThumb();
    }
    return 0;
  }
  if (m.type == kPegMsgPointerDown) {
    const PegRect thumb = m_thumb->Rect();
    const int at = Along(m.point);
    // A press beside the thumb moves by one visible amount, clamped: from 85 with 10 visible in 0
    // to 99, forward gives 90. The owner is told even if the value stays the same, unlike after an
    // arrow click.
    const LONG before = m_info.current;
    if (at < (m_vertical ? thumb.top : thumb.left))
      m_info.current = Clamped(m_info.current - m_info.visible);
    else if (at > (m_vertical ? thumb.bottom : thumb.right))
      m_info.current = Clamped(m_info.current + m_info.visible);
    Tell(before);
    MoveThumb();
    return 0;
  }
  // The thumb's report shares its type with the message Tell sends, but carries a pixel instead of
  // a value, hence the check on source.
  if (m.type == own && m.source == m_thumb) {
    const PegRect t = Track();
    const int64_t length = m_vertical ? t.bottom - t.top : t.right - t.left;
    const int64_t range = int64_t{m_info.maximum} - m_info.minimum;
    const int64_t start = m.words[0] - (m_vertical ? t.top : t.left);
    int64_t shifted = (range - m_info.visible + 1) * start;
    // Inverse of ThumbRect: a 16-pixel thumb 42 pixels into a track of 100 gives 90 * 42 / 84 =
    // 45. A thumb as long as the track would make the divisor zero.
    if (m.param != length + 1) shifted /= (length + 1 - m.param);
    const LONG value = static_cast<LONG>(m_info.minimum + shifted);
    if (value != m_info.current) {
      const LONG before = m_info.current;
      m_info.current = Clamped(value);
      if (m_info.current != before) Tell(before);
    }
    return 0;
  }
  if (m.type == PegSignalType(kScrollArrowBack, kPegSigClicked) ||
      m.type == PegSignalType(kScrollArrowOn, kPegSigClicked)) {
    const LONG before = m_info.current;
    const LONG step =
        m.type == PegSignalType(kScrollArrowBack, kPegSigClicked) ? -m_info.step : m_info.step;
    m_info.current = Clamped(m_info.current + step);
    if (m_info.current != before) {
      Tell(before);
      MoveThumb();
    }
    return 0;
  }
  return PegThing::Message(m);
}

void CSkinScrollBar::Draw() {
  PegScreen* s = Screen();
  if (!s || !IsVisible()) return;
  s->BeginDraw(this);
  PegBrush b;
  b.line = b.fill = 0xFFFF;
  b.filled = true;
  b.width = 1;
  const PegRect& r = Rect();
  s->Rectangle(r, b);
  const PegRect t = Track();
  if (m_vertical) {
    for (int y = r.top + 6; y < r.bottom - 6; y += 2) s->Bitmap(At(t.left + 1, y), &kVDot);
  } else {
    for (int x = t.left; x <= t.right; x += 2) s->Bitmap(At(x, t.top + 1), &kHDot);
  }
  // Children come after the dots, which also run beneath the thumb.
  DrawChildren();
  s->EndDraw();
  ClearInvalid();
}
