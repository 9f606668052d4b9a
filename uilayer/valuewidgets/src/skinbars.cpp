// Skinned progress and step bars, range slider.
#include "ui/skinbars.h"

#include "skingeometry.h"

#include <algorithm>

#include "peg/pegresource.h"
#include "peg/pegscreen.h"

namespace {

using vw::At;
using vw::Box;

int WidthOf(WORD id) {
  const PegBitmap* b = PegGetBitmap(id);
  return b ? b->width : 0;
}

}  // namespace

CSkinProgressBar::CSkinProgressBar(const PegRect& rect, DWORD style, LONG minimum, LONG maximum,
                                   LONG value)
    : CProgressBar(rect, style, minimum, maximum, value) {
  DropFill();
}

void CSkinProgressBar::SetBarImage(int index, WORD bitmapId) {
  if (index < 0 || index > 2) return;
  m_images[index] = bitmapId;
  if (IsVisible()) Invalidate();
}

void CSkinProgressBar::Draw() {
  PegScreen* s = Screen();
  if (!s || !IsVisible()) return;
  const PegRect& r = Rect();
  s->BeginDraw(this);
  if (const PegBitmap* bar = PegGetBitmap(m_images[0])) s->Bitmap(At(r.left, r.top), bar);
  s->BeginDraw(this, ClientRect());
  // Worked out afresh each time: the bar's own fill rectangle stays.
  const PegRect& f = FillRect();
  const PegBitmap* fill = PegGetBitmap(m_images[1]);
  const PegRect over =
      Box(f.left + 10, r.top + 10, f.right + (fill ? fill->width : 0), f.bottom - 20);
  if (fill && !over.IsEmpty()) s->BitmapStretch(over, fill);
  if (const PegBitmap* end = PegGetBitmap(m_images[2]))
    s->Bitmap(At(over.right + 1, r.top + 10), end);
  s->EndDraw();
  s->EndDraw();
  ClearInvalid();
}

CStepBar::CStepBar(const PegRect& rect, int steps, DWORD style)
    : CProgressBar(rect, style, 0, std::max(steps, 1) - 1, 0), m_steps(std::max(steps, 1)) {
  DropFill();
}

void CStepBar::SetBarImage(int index, WORD bitmapId) {
  if (index < 0 || index > 1) return;
  m_images[index] = bitmapId;
  if (IsVisible()) Invalidate();
}

int CStepBar::StepWidth() const { return WidthOf(m_images[1]); }

void CStepBar::Draw() {
  PegScreen* s = Screen();
  if (!s || !IsVisible()) return;
  s->BeginDraw(this);
  if (const PegBitmap* bar = PegGetBitmap(m_images[0]))
    s->Bitmap(At(Rect().left, Rect().top), bar);
  else
    StandardBorder(ColourValue(kPegColourNormal));  // steps taken back must go
  if (const PegBitmap* step = PegGetBitmap(m_images[1])) {
    const PegRect& c = ClientRect();
    const LONG shown = std::clamp(Value(), Minimum(), Maximum());
    for (LONG i = 0; i < shown; ++i)
      s->Bitmap(At(c.left + static_cast<int>(i) * (step->width + kGap), c.top), step);
  }
  s->EndDraw();
  ClearInvalid();
}

int CStepBar::Message(const PegMessage& m) {
  if (m.type != kPegMsgPointerDown) return PegThing::Message(m);
  LONG step = (m.point.x - ClientRect().left) / (StepWidth() + kGap) + 1;
  step = std::max(std::min(step, Maximum()), Minimum());
  SetValue(step);
  return 0;
}

CRangeSliderThumb::CRangeSliderThumb(CRangeSlider* slider, WORD bitmap, WORD id)
    : PegThing(kPegEmptyRect, id, kPegStyleEnabled), m_slider(slider), m_bitmap(bitmap) {}

int CRangeSliderThumb::BitmapWidth() const {
  const int w = WidthOf(m_bitmap);
  return w > 0 ? w : 8;
}

void CRangeSliderThumb::PlaceAt(int step) {
  m_step = std::clamp(step, 0, m_slider->LastStep());
  const PegRect& c = m_slider->ClientRect();
  const PegBitmap* b = PegGetBitmap(m_bitmap);
  const int h = b ? std::min<int>(b->height, c.Height()) : c.Height();
  const int left = m_slider->PlaceOf(m_step, BitmapWidth());
  const int top = c.top + (c.Height() - h) / 2;
  Resize(Box(left, top, left + BitmapWidth() - 1, top + h - 1));
  m_slider->Invalidate();
}

bool CRangeSliderThumb::MoveTo(int left) {
  if (locked) return false;
  const int w = BitmapWidth();
  const int step = m_slider->StepAt(left, w);
  const int at = m_slider->PlaceOf(step, w);
  if (step == m_step || at + w - 1 > upperLimit || at < lowerLimit) return false;
  PlaceAt(step);
  PegMessage moved(kPegMsgSliderChange, m_slider, static_cast<SHORT>(Id()));
  moved.source = this;
  moved.words[0] = m_step;
  m_slider->Message(moved);
  return true;
}

int CRangeSliderThumb::Message(const PegMessage& m) {
  PegPresentationManager* pm = Presentation();
  switch (m.type) {
    case kPegMsgPointerDown:
      if (pm) pm->CapturePointer(this);
      m_dragging = true;
      m_downX = m.point.x;
      m_downLeft = Rect().left;
      return 0;
    case kPegMsgPointerMove:
      if (m_dragging) MoveTo(m_downLeft + m.point.x - m_downX);
      return 0;
    case kPegMsgPointerUp:
      if (!m_dragging) return 0;
      m_dragging = false;
      if (pm) pm->ReleasePointer(this);
      return 0;
    default: return PegThing::Message(m);
  }
}

void CRangeSliderThumb::Draw() {
  PegScreen* s = Screen();
  if (!s || !IsVisible()) return;
  s->BeginDraw(this);
  if (const PegBitmap* b = PegGetBitmap(m_bitmap)) {
    s->Bitmap(At(Rect().left, Rect().top), b);
  } else {
    PegBrush brush;
    brush.filled = true;
    brush.fill = brush.line = PegGetColour(kPegDarkGray);
    s->Rectangle(Rect(), brush);
  }
  s->EndDraw();
  ClearInvalid();
}

CRangeSlider::CRangeSlider(const PegRect& rect, const std::vector<std::u16string>& labels,
                           int lastStep, WORD background, WORD lowerThumb, WORD upperThumb,
                           WORD track, WORD id, DWORD style)
    : PegThing(rect, id, style),
      m_labels(labels),
      m_last(std::max(lastStep, 0)),
      m_background(background),
      m_track(track),
      m_lower(new CRangeSliderThumb(this, lowerThumb, kRangeLowerThumb)),
      m_upper(new CRangeSliderThumb(this, upperThumb, kRangeUpperThumb)) {
  SetSignals(static_cast<WORD>(1u << kPegSigBack));
  AddToEnd(m_lower, false);
  AddToEnd(m_upper, false);
  m_lower->PlaceAt(0);
  m_upper->PlaceAt(m_last);
  m_lower->upperLimit = Rect().right - m_upper->BitmapWidth();
  m_lower->lowerLimit = Rect().left;
  m_upper->lowerLimit = Rect().left + m_lower->BitmapWidth();
  m_upper->upperLimit = Rect().right;
}

int CRangeSlider::PlaceOf(int step, int width) const {
  const PegRect& c = ClientRect();
  if (m_last == 0) return c.left;
  return c.left + step * (c.Width() - width) / m_last;
}

int CRangeSlider::StepAt(int left, int width) const {
  const PegRect& c = ClientRect();
  const int room = c.Width() - width;
  if (m_last == 0 || room <= 0) return 0;
  const int step = ((left - c.left) * m_last * 2 + room) / (2 * room);  // nearest
  return std::clamp(step, 0, m_last);
}

WORD CRangeSlider::GetImage(int which) const {
  switch (which) {
    case 0: return m_background;
    case 1: return m_lower->Bitmap();
    case 2: return m_upper->Bitmap();
    default: return 0;
  }
}

void CRangeSlider::SetImage(int which, WORD bitmapId) {
  if (which == 0) m_background = bitmapId;
  if (which == 1) m_lower->SetBitmap(bitmapId);
  if (which == 2) m_upper->SetBitmap(bitmapId);
}

void CRangeSlider::SetLocked(bool locked) {
  m_locked = locked;
  m_lower->locked = m_upper->locked = locked;
}

void CRangeSlider::Moved(CRangeSliderThumb* thumb) {
  if (thumb == m_lower)
    m_upper->lowerLimit = m_lower->Rect().right + 1;
  else
    m_lower->upperLimit = m_upper->Rect().left - 1;
}

void CRangeSlider::MoveLower(int step) {
  m_lower->PlaceAt(step);
  Moved(m_lower);
}

void CRangeSlider::MoveUpper(int step) {
  m_upper->PlaceAt(step);
  Moved(m_upper);
}

int CRangeSlider::Message(const PegMessage& m) {
  if (m.type != kPegMsgSliderChange || (m.source != m_lower && m.source != m_upper))
    return PegThing::Message(m);
  auto* thumb = static_cast<CRangeSliderThumb*>(m.source);
  Moved(thumb);
  if (m_locked || Id() == 0 || !(SignalMask() & (1u << kPegSigBack)) || !Parent()) return 0;
  PegMessage signal(PegSignalType(Id(), kPegSigBack), Parent(), static_cast<SHORT>(Id()));
  signal.source = this;
  signal.words[0] = thumb->Position();
  signal.words[1] = thumb == m_lower ? 0 : 1;
  return Parent()->Message(signal);
}

void CRangeSlider::Draw() {
  PegScreen* s = Screen();
  if (!s || !IsVisible()) return;
  s->BeginDraw(this);
  const PegBitmap* track = PegGetBitmap(m_track);
  if (track) {
    const PegRect& r = Rect();
    s->Bitmap(At(r.left, r.top), track);
    if (const PegBitmap* back = PegGetBitmap(m_background))
      s->Bitmap(At(r.left + (r.Width() - back->width) / 2, r.top + (r.Height() - back->height) / 2),
                back);
    // The scale: its labels spread evenly under the steps.
    const PegFont* font = PegDefaultFont();
    const size_t n = m_labels.size();
    for (size_t i = 0; i < n && font; ++i) {
      const int step = n > 1 ? static_cast<int>(i) * m_last / static_cast<int>(n - 1) : 0;
      const WCHAR* text = reinterpret_cast<const WCHAR*>(m_labels[i].c_str());
      s->DrawText(At(PlaceOf(step, 0), r.bottom - font->height + 1), text,
                  ColourValue(kPegColourText), font);
    }
    DrawChildren();
  }
  s->EndDraw();
  ClearInvalid();
}
