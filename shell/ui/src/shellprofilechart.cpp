/*
 * Plots a series of integers between two indexes as a filled curve with a marker, and lets taps
 * and keys move the marker or the ends of the span. mode_ says what the left and right keys act
 * on: 1 the marker, 2 the low end, 3 the high end, 0 nothing. Drawing and hit testing both go
 * through PointOf(), so a tap is matched against the very points on screen. The two labels under
 * the chart show the span and are refreshed by UpdateLabels() after it changes.
 */
#include "shell/shellprofilechart.h"

#include <algorithm>
#include <string>

#include "peg/pegresource.h"
#include "peg/pegscreen.h"

namespace {

std::u16string Number(int v) {
  const std::string n = std::to_string(v);
  return std::u16string(n.begin(), n.end());
}

void Select(PegThing* label, bool on) {
  if (!label) return;
  label->SetStyle(on ? label->Style() | CShellProfileChart::kSelectedLabel
                     : label->Style() & ~CShellProfileChart::kSelectedLabel);
  label->Invalidate();
}

void Line(PegScreen* s, int x0, int y0, int x1, int y1, PegColour colour) {
  PegBrush b;
  b.line = colour;
  b.width = 1;
  s->Line(x0, y0, x1, y1, b);
}

}  // namespace

CShellProfileChart::CShellProfileChart(const PegRect& rect, WORD id)
    : PegThing(rect, id, kPegStyleEnabled),
      lowLabel_(new PegPrompt(rect, u"", 0, kPegFrameNone | kPegTextLeft | kPegStyleCopyText)),
      highLabel_(new PegPrompt(rect, u"", 0, kPegFrameNone | kPegTextRight | kPegStyleCopyText)) {
  AddStatus(kPegStatFocus);
  Add(lowLabel_, false);
  Add(highLabel_, false);
  LayOutLabels();
}

// The labels take the bottom kLabelHeight rows. If that were 20 and the control ended at row 119,
// the chart would end at 99 and LayOutLabels() would start the labels at 100, so the two never
// overlap.
PegRect CShellProfileChart::ChartArea() const {
  PegRect a = Rect();
  a.bottom = static_cast<SHORT>(a.bottom - kLabelHeight);
  return a;
}

void CShellProfileChart::LayOutLabels() {
  const PegRect r = Rect();
  const SHORT top = static_cast<SHORT>(r.bottom - kLabelHeight + 1);
  const SHORT middle = static_cast<SHORT>((r.left + r.right) / 2);
  lowLabel_->Resize(PegRect{r.left, top, middle, r.bottom});
  highLabel_->Resize(PegRect{static_cast<SHORT>(middle + 1), top, r.right, r.bottom});
}

void CShellProfileChart::UpdateLabels() {
  // The string is a temporary that dies with the statement; the labels were made with
  // kPegStyleCopyText and keep their own copy.
  lowLabel_->DataSet(reinterpret_cast<const WCHAR*>(Number(low_).c_str()));
  highLabel_->DataSet(reinterpret_cast<const WCHAR*>(Number(high_).c_str()));
}

void CShellProfileChart::SetSeries(std::vector<int32_t> values) {
  values_ = std::move(values);
  // A span that is already set survives a new series; only an empty or reversed one is stretched
  // to the last index.
  if (high_ <= low_) high_ = static_cast<int>(values_.size()) - 1;
  Normalise();
  UpdateLabels();
  if (IsVisible()) Invalidate();
}

void CShellProfileChart::SetSpan(int low, int high) {
  low_ = low;
  high_ = high;
  Normalise();
  UpdateLabels();
}

// Makes sure that the high end lies above the low end and that the marker lies between them. Near
// the start the high end gives way, otherwise the low end: 0 and 0 become 0 and 1, while 5 and 5
// become 4 and 5. A marker outside the span goes to its middle, so 4 to 10 puts it at 7.
void CShellProfileChart::Normalise() {
  if (high_ - low_ < 2) {
    if (low_ < 3)
      high_ = low_ + 1;
    else
      low_ = high_ - 1;
  }
  if (current_ < low_ || current_ > high_) current_ = (low_ + high_) / 2;
}

// Columns follow the span, rows the whole series, so the vertical scale stays put while the span
// is changed. With a chart 200 wide and a span of 10 to 20, index 15 lands 100 from the left. An
// index with no value sits on the bottom edge.
PegPoint CShellProfileChart::PointOf(int index) const {
  const PegRect a = ChartArea();
  int32_t lo = 0, hi = 1;
  if (!values_.empty()) {
    const auto [mn, mx] = std::minmax_element(values_.begin(), values_.end());
    lo = *mn;
    // A flat series would make hi equal to lo and the division below fail; with this it runs along
    // the bottom.
    hi = std::max(*mx, lo + 1);
  }
  const int span = std::max(1, high_ - low_);
  const int w = a.right - a.left, h = a.bottom - a.top;
  const int32_t v = index >= 0 && index < static_cast<int>(values_.size())
                        ? values_[static_cast<size_t>(index)]
                        : lo;
  return PegPoint{static_cast<SHORT>(a.left + (index - low_) * w / span),
                  static_cast<SHORT>(a.bottom - static_cast<int64_t>(v - lo) * h / (hi - lo))};
}

void CShellProfileChart::Draw() {
  PegScreen* s = Screen();
  if (!s || !IsVisible()) return;
  s->BeginDraw(this);
  const PegRect a = ChartArea();
  PegBrush back;
  back.filled = true;
  back.width = 0;
  back.fill = ColourValue(kPegColourNormal);
  s->Rectangle(a, back);
  if (values_.size() >= 2) {
    // The end signal stores its number as it comes, so the span is put in order before PointOf()
    // is used.
    Normalise();
    const PegColour ink = ColourValue(kPegColourText);
    const PegColour fill = ColourValue(kPegColourSelected);
    // Only the inner lines are drawn: a grid_ of 4 gives three, at the quarters.
    for (int g = 1; grid_ > 0 && g < grid_; ++g) {
      const SHORT x = static_cast<SHORT>(a.left + (a.right - a.left) * g / grid_);
      Line(s, x, a.top, x, a.bottom, ink);
    }
    for (int i = low_; i < high_; ++i) {
      const PegPoint p = PointOf(i), q = PointOf(i + 1);
      // The area under the segment, column by column, then its line.
      for (int x = p.x; x <= q.x; ++x) {
        // Interpolates the height along the segment: from (10, 50) to (20, 30), column 15 gets 40.
        // With many indexes on few columns both ends can share one, and the test avoids dividing
        // by zero.
        const int y = q.x == p.x ? p.y : p.y + (q.y - p.y) * (x - p.x) / (q.x - p.x);
        Line(s, x, y, x, a.bottom, fill);
      }
      Line(s, p.x, p.y, q.x, q.y, ink);
    }
    const PegPoint c = PointOf(current_);
    Line(s, c.x, a.top, c.x, a.bottom, ink);
    if (const PegBitmap* m = PegGetBitmap(marker_))
      s->Bitmap({static_cast<SHORT>(c.x - m->width / 2), static_cast<SHORT>(c.y - m->height / 2)},
                m);
  }
  s->EndDraw();
  // The labels lie outside the area painted above and are drawn on their own, after this control's
  // drawing has ended.
  lowLabel_->Draw();
  highLabel_->Draw();
  ClearInvalid();
}

void CShellProfileChart::SetMode(int mode) {
  mode_ = mode;
  Select(lowLabel_, mode == 2);
  Select(highLabel_, mode == 3);
}

int CShellProfileChart::Message(const PegMessage& m) {
  const int last = static_cast<int>(values_.size()) - 1;
  switch (m.type) {
    case kPegMsgShow:
      PegThing::Message(m);
      LayOutLabels();
      if (!values_.empty()) Invalidate();
      return 0;
    case kPegMsgPointerDown: {
      const PegRect a = ChartArea();
      if (m.point.x < a.left || m.point.x > a.right || m.point.y < a.top || m.point.y > a.bottom)
        return PegThing::Message(m);
      if (mode_ != 1) SetMode(1);
      int best = current_;
      int64_t bestDistance = -1;
      // Looks for the nearest point by squared distance, which orders points just as the distance
      // does. Of two equally near points the lower index wins, and a direct hit ends the search.
      for (int i = low_; i <= high_ && i <= last; ++i) {
        const PegPoint p = PointOf(i);
        const int64_t dx = p.x - m.point.x, dy = p.y - m.point.y;
        const int64_t d = dx * dx + dy * dy;
        if (bestDistance < 0 || d < bestDistance) {
          bestDistance = d;
          best = i;
        }
        if (d == 0) break;
      }
      if (best != current_) {
        current_ = best;
        Invalidate();
      }
      return 0;
    }
    case kPegMsgPointerEnter:
      mode_ = 1;
      Normalise();
      Invalidate();
      return 0;
    case kPegMsgKeyDown:
      switch (m.param) {
        case kPegKeyLeft:
        case kPegKeyRight: {
          const int step = m.param == kPegKeyRight ? 1 : -1;
          if (mode_ == 1) {
            current_ = std::clamp(current_ + step, low_, high_);
          } else if (mode_ == 2) {
            const int low = low_ + step;
            // The ends stay at least two indexes apart, so Normalise() has no reason to change the
            // span again: with 3 and 5 the low end can't move right.
            if (low >= 0 && low < high_ - 1) low_ = low;
          } else if (mode_ == 3) {
            const int high = high_ + step;
            if (high < last && high > low_ + 1) high_ = high;
          }
          UpdateLabels();
          Invalidate();
          return 0;
        }
        case kPegKeyUp:
          if (mode_ == 1 || mode_ == 2)
            SetMode(3);
          else if (mode_ == 3)
            SetMode(2);
          return 0;
        case kPegKeyDown:
          if (mode_ == 1) {
            SetMode(0);
            // From the marker, down leaves the chart: the mode is cleared and the parent gets the
            // key, so it can move the focus on.
            return Parent() ? Parent()->Message(m) : 0;
          }
          if (mode_ == 3) SetMode(1);
          return 0;
        default: return PegThing::Message(m);
      }
    case kEndSignal:
      // The sender decides which end is meant; a source other than the high label counts as the
      // low one.
      if (m.source == highLabel_) {
        high_ = m.words[0];
        SetMode(3);
      } else {
        low_ = m.words[0];
        SetMode(2);
      }
      UpdateLabels();
      Invalidate();
      return 0;
    default: return PegThing::Message(m);
  }
}
