// Time chart.
#include "ui/timechart.h"

#include <algorithm>
#include <cmath>
#include <cstdio>
#include <cstring>
#include <cstdlib>

#include "ce/time.h"
#include "peg/pegresource.h"
#include "peg/pegscreen.h"
#include "peg/pegstring.h"
#include "ui/basecontrol.h"
#include "ui/colorscheme.h"
#include "ui/skinbars.h"

namespace {

constexpr WORD kSliderId = 1000;
// The scheme entry of a window's background.
constexpr int kWindowBackgroundEntry = 8;
// Seconds from 1601 to 1970, the start of the sample times.
constexpr uint64_t kUnixEpochSeconds = 11644473600ull;

std::u16string Widen(const char* s) {
  std::u16string out;
  for (; *s; ++s) out += static_cast<char16_t>(static_cast<unsigned char>(*s));
  return out;
}

const WCHAR* Wide(const std::u16string& s) { return reinterpret_cast<const WCHAR*>(s.c_str()); }

// The first word of an 8-byte sample, an integer or a float.
inline float SampleValue(const uint8_t* sample, bool integer) {
  uint32_t word = 0;
  std::memcpy(&word, sample, 4);
  if (integer) return static_cast<float>(static_cast<int32_t>(word));
  float f = 0;
  std::memcpy(&f, &word, 4);
  return f;
}

// The curve's leading run of segments to the next column, points
// c[0] .. c[n], drawn as a solid line of width 1 into `pixels` (w wide,
// `rows` high, row 0 at plot row `offset`, column 0 at x `left`); returns
// n, the segments drawn. Each column's rows are those of the segment in
// (its second half) and the one out (its first half), which meet at the
// column's point: one run a column. The runs' ends come from loops over
// plain arrays, without branches, which vectorise; a column at a time they
// cost several times the stores.
size_t DrawChain(const PegPoint* c, size_t segments, WORD* pixels, int w, int rows, int left,
                 int offset, WORD ink, std::vector<int>& scratch) {
  size_t n = 0;
  while (n < segments && c[n + 1].x == c[n].x + 1) ++n;
  if (n == 0) return 0;
  const size_t points = n + 1;
  scratch.resize(3 * points);
  int* const ys = scratch.data();
  int* const in = ys + points;   // where the segment in starts the column's rows
  int* const out = in + points;  // where the segment out ends them
  for (size_t i = 0; i < points; ++i) ys[i] = c[i].y;
  in[0] = ys[0];
  out[n] = ys[n];
  for (size_t i = 0; i < n; ++i) {
    // The segment's first half of rows (rounded up) in its first column,
    // the rest in the second; a level segment a row in each.
    const int y0 = ys[i], d = ys[i + 1] - y0;
    const int half = (1 + std::abs(d)) / 2, first = std::max(half - 1, 0);
    const int neg = d > 0 ? 0 : -1;  // negates by (v ^ neg) - neg
    out[i] = y0 + ((first ^ neg) - neg);
    in[i + 1] = y0 + ((half ^ neg) - neg);
  }
  // Each column's run as rows of `pixels`, over in and out.
  for (size_t i = 0; i < points; ++i) {
    const int y = ys[i], a = in[i], b = out[i];
    in[i] = std::max(std::min(std::min(y, a), b) - offset, 0);
    out[i] = std::min(std::max(std::max(y, a), b) - offset, rows - 1);
  }
  // The points inside the plot's columns.
  const int x0 = c[0].x - left;
  const size_t stride = size_t(w);
  for (size_t i = size_t(std::max(-x0, 0)); i < points && x0 + int(i) < w; ++i) {
    WORD* const column = pixels + (x0 + int(i));
    for (int r = in[i]; r <= out[i]; ++r) column[size_t(r) * stride] = ink;
  }
  return n;
}

}  // namespace

CTimeChart::CTimeChart(const PegRect& rect, WORD id) : PegWindow(rect, 0) {
  SetId(id);
  std::fill(std::begin(m_colours), std::end(m_colours), BYTE{15});
  // The wallpaper behind the controls is behind the chart and its slider too.
  CColorScheme* scheme = CColorScheme::Instance();
  if (scheme && scheme->GetEntry(kWindowBackgroundEntry)) {
    m_wallpaper = GetBackgroundBitmap();
    if (m_wallpaper) SetBackgroundBitmap(m_wallpaper, true);
  }
}

CTimeChart::~CTimeChart() = default;

void CTimeChart::SetColour(int slot, BYTE index) {
  if (slot < 0 || slot >= kColourSlots) return;
  m_colours[slot] = index;
  if (slot == 3) PegThing::SetColour(kPegColourNormal, index);
}

void CTimeChart::SetBitmap(int slot, WORD id) {
  if (slot >= 0 && slot < kBitmapSlots) m_bitmaps[slot] = id;
}

void CTimeChart::SetCaptionTexts(WORD start, WORD end) {
  m_startCaptionId = start;
  m_endCaptionId = end;
  DropCaptions();
}

void CTimeChart::SetFonts(WORD caption, WORD value) {
  m_captionFont = caption;
  m_valueFont = value;
  DropCaptions();
  Rebuild();
}

void CTimeChart::SetMargin(int pixels) {
  m_margin = pixels;
  Rebuild();
}

void CTimeChart::SetValues(const void* values, int kind, int type, bool copy, int count) {
  if (!values) return;
  count = std::max(count, 0);
  m_copied.clear();
  if (copy) {
    const auto* b = static_cast<const uint8_t*>(values);
    m_copied.assign(b, b + size_t(count) * 8);
    m_values = m_copied.data();
  } else {
    m_values = static_cast<const uint8_t*>(values);
  }
  m_kind = kind;
  m_type = type;
  m_count = count;
  m_start = 0;
  m_end = count - 1;
  m_cursor = count == 1 ? 1 : count / 2;
  Rebuild();
  ReportCursor();
}

void CTimeChart::SetTimes(const DWORD* times, bool copy, int count, bool hours24) {
  if (!times) return;
  m_copiedTimes.clear();
  if (copy) {
    m_copiedTimes.assign(times, times + std::max(count, 0));
    m_times = m_copiedTimes.data();
  } else {
    m_times = times;
  }
  m_hours24 = hours24;
}

float CTimeChart::Value(int index) const {
  if (!m_values || index < 0 || index >= m_count) return 0;
  return SampleValue(m_values + size_t(index) * 8, m_type == kIntegerValues);
}

std::u16string CTimeChart::FormatTime(int index) const {
  if (m_count <= 0 || !m_times) return {};
  index = std::clamp(index, 0, m_count - 1);
  const uint64_t ticks = (uint64_t{m_times[index]} + kUnixEpochSeconds) * 10000000ull;
  const FILETIME ft = {static_cast<DWORD>(ticks), static_cast<DWORD>(ticks >> 32)};
  SYSTEMTIME st = {};
  if (!FileTimeToSystemTime(&ft, &st)) return {};
  char text[48];
  if (m_hours24) {
    std::snprintf(text, sizeof text, "%02d/%02d/%04d %02d:%02d ", st.wMonth, st.wDay, st.wYear,
                  st.wHour, st.wMinute);
  } else {
    int hour = st.wHour;
    if (hour == 0)
      hour = 12;
    else if (hour > 12)
      hour -= 12;
    std::snprintf(text, sizeof text, "%02d/%02d/%04d %02d:%02d %s ", st.wMonth, st.wDay, st.wYear,
                  hour, st.wMinute, st.wHour < 12 ? "am" : "pm");
  }
  return Widen(text);
}

void CTimeChart::ReportCursor() {
  // Nothing to report over no samples.
  if (Id() == 0 || !Parent() || m_count <= 0) return;
  PegMessage m(PegSignalType(Id(), kPegSigForward), Parent(), static_cast<SHORT>(m_cursor));
  m.source = this;
  m.words[0] = static_cast<LONG>(Value(std::min(m_cursor, m_count - 1)));
  Parent()->Message(m);
}

void CTimeChart::BuildAxis() {
  if (m_count > 0 && m_values) {
    if (m_type == kIntegerValues) {
      // Over the integers themselves: exact, and without a float's latency
      // in the chain.
      auto word = [&](int i) {
        int32_t v = 0;
        std::memcpy(&v, m_values + size_t(i) * 8, 4);
        return v;
      };
      // Eight running pairs, which vectorise into two chains a bound
      // instead of one.
      int32_t lows[8], highs[8];
      std::fill(std::begin(lows), std::end(lows), word(0));
      std::fill(std::begin(highs), std::end(highs), word(0));
      int i = 1;
      for (; i + 8 <= m_count; i += 8)
        for (int k = 0; k < 8; ++k) {
          lows[k] = std::min(lows[k], word(i + k));
          highs[k] = std::max(highs[k], word(i + k));
        }
      for (; i < m_count; ++i) {
        lows[0] = std::min(lows[0], word(i));
        highs[0] = std::max(highs[0], word(i));
      }
      const int32_t low = *std::min_element(std::begin(lows), std::end(lows));
      const int32_t high = *std::max_element(std::begin(highs), std::end(highs));
      m_min = static_cast<float>(low);
      m_max = static_cast<float>(high);
    } else {
      m_min = m_max = SampleValue(m_values, false);
      for (int i = 1; i < m_count; ++i) {
        const float v = SampleValue(m_values + size_t(i) * 8, false);
        m_min = std::min(m_min, v);
        m_max = std::max(m_max, v);
      }
    }
  } else {
    m_min = m_max = 0;  // no samples: an axis around zero
  }
  const float r = m_max - m_min;
  m_axisStep = r < 100 ? 10 : r < 1000 ? 100 : 1000;
  m_axisLow = static_cast<int>(m_min - r / 2);
  m_axisLow -= m_axisLow % m_axisStep;
  m_axisHigh = static_cast<int>(m_max + r / 2);
  if (m_axisHigh % m_axisStep != 0)
    m_axisHigh += (m_axisHigh > 0 ? m_axisStep : 0) - m_axisHigh % m_axisStep;
  if (m_axisHigh <= m_axisLow) m_axisHigh = m_axisLow + m_axisStep;
}

void CTimeChart::FillColumns() {
  // The top of the area in each plot column, between the curve's points.
  m_columnTop.assign(size_t(std::max(0, m_plot.Width())), m_plot.bottom + 1);
  if (m_curve.size() < 4) return;
  const size_t points = m_count == 1 ? 1 : m_curve.size() - 4;
  if (m_count == 1) {
    std::fill(m_columnTop.begin(), m_columnTop.end(), m_curve.front().y);
    return;
  }
  // Through locals: the compiler reloads the members after each store.
  int* const top = m_columnTop.data();
  const PegPoint* const curve = m_curve.data();
  const int left = m_plot.left, right = m_plot.right;
  // Neighbouring columns, the common case: each takes its own point. The
  // leading run of them is found first, then copied in a loop that
  // vectorises.
  size_t chained = 0;
  while (chained + 1 < points && curve[chained + 1].x == curve[chained].x + 1 &&
         curve[chained].x >= left && curve[chained + 1].x <= right)
    ++chained;
  if (chained > 0) {
    int* const from = top + (curve[0].x - left);
    for (size_t i = 0; i <= chained; ++i) from[i] = curve[i].y;
  }
  for (size_t i = chained; i + 1 < points; ++i) {
    const PegPoint a = curve[i], b = curve[i + 1];
    if (b.x == a.x + 1 && a.x >= left && b.x <= right) {
      // Neighbouring columns, the common case: each takes its own point.
      top[a.x - left] = a.y;
      top[b.x - left] = b.y;
      continue;
    }
    for (int x = std::max<int>(a.x, left); x <= std::min<int>(b.x, right); ++x) {
      // The ends need no division; neighbouring columns have nothing between.
      const int y = x == b.x ? b.y : x == a.x ? a.y : a.y + (b.y - a.y) * (x - a.x) / (b.x - a.x);
      top[x - left] = y;
    }
  }
}

float CTimeChart::YScale() const {
  const float range = static_cast<float>(m_axisHigh - m_axisLow);
  return range != 0 ? m_plot.Height() / range : 1;
}

int CTimeChart::SampleY(int index) const {
  return m_plot.bottom - static_cast<int>((Value(index) - m_axisLow) * YScale());
}

void CTimeChart::BuildCurve() {
  m_curve.clear();
  if (m_count <= 0 || m_plot.IsEmpty()) return;
  const PegRect& p = m_plot;
  if (m_count == 1) {
    const SHORT mid = static_cast<SHORT>((p.top + p.bottom) / 2);
    m_curve = {{static_cast<SHORT>(p.right + 3), mid},
               {static_cast<SHORT>(p.right + 3), static_cast<SHORT>(p.bottom + 1)},
               {p.left, static_cast<SHORT>(p.bottom + 1)},
               {p.left, mid}};
    return;
  }
  if (m_end - m_start < 1) {
    if (m_start < m_count - 1)
      m_end = m_start + 1;
    else
      m_start = m_end - 1;
  }
  const int width = p.Width();
  const float xScale = static_cast<float>(width) / (m_end - m_start);
  auto column = [&](int j) { return static_cast<int>((j - m_start) * xScale + 0.5f); };
  std::vector<int>& slots = m_slots;
  slots.assign(size_t(width) + 5, INT32_MIN);
  const bool integer = m_type == kIntegerValues;
  const float yScale = YScale();
  auto sampleY = [&](int j) {
    const float v = SampleValue(m_values + size_t(j) * 8, integer);
    return p.bottom - static_cast<int>((v - m_axisLow) * yScale);
  };
  if (m_end - m_start + 1 > width) {
    // More samples than columns: each column the mean of the samples after
    // the previous column's first, up to and with its own first.
    const int n = m_end - m_start + 1;
    m_sampleRows.resize(size_t(n));
    m_sampleColumns.resize(size_t(n));
    m_runningSums.resize(size_t(n));
    int* const rows = m_sampleRows.data();
    int* const columns = m_sampleColumns.data();
    // Rows and columns first, in loops free of carried state that
    // vectorise; the same float steps as sampleY and column.
    const uint8_t* const from = m_values + size_t(m_start) * 8;
    const float axisLow = static_cast<float>(m_axisLow);
    const int bottom = p.bottom;
    if (integer) {
      for (int k = 0; k < n; ++k) {
        int32_t v;
        std::memcpy(&v, from + size_t(k) * 8, 4);
        rows[k] = bottom - static_cast<int>((static_cast<float>(v) - axisLow) * yScale);
      }
    } else {
      for (int k = 0; k < n; ++k) {
        float v;
        std::memcpy(&v, from + size_t(k) * 8, 4);
        rows[k] = bottom - static_cast<int>((v - axisLow) * yScale);
      }
    }
    for (int k = 0; k < n; ++k) columns[k] = static_cast<int>(k * xScale + 0.5f);
    // Running sums, and each column's last sample stored at the column:
    // the columns never fall, so a column's first sample follows the last
    // of the one before. No branch a sample: the column changes are too
    // irregular to guess.
    int64_t* const sums = m_runningSums.data();
    m_columnLasts.assign(slots.size(), -1);
    int* const lasts = m_columnLasts.data();
    int64_t run = 0;
    for (int k = 0; k < n; ++k) {
      run += rows[k];
      sums[k] = run;
      lasts[columns[k]] = k;
    }
    int64_t before = 0;
    int previous = -1, first = 0;
    for (size_t c = 0; c < slots.size(); ++c) {
      if (lasts[c] < 0) continue;
      const int64_t sum = sums[first] - before;
      const int count = first - previous;
      // Most columns' sums fit a plain int. Its quotient in double is
      // exact once truncated (the rounding error stays under 1 / count)
      // and pipelines, where an integer division holds the divider.
      slots[c] = sum >= INT32_MIN && sum <= INT32_MAX
                     ? static_cast<int>(static_cast<double>(sum) / count)
                     : static_cast<int>(sum / count);
      before = sums[first];
      previous = first;
      first = lasts[c] + 1;
    }
  } else {
    for (int j = m_start; j <= m_end; ++j) slots[size_t(column(j))] = sampleY(j);
  }
  const int endColumn = column(m_end);
  for (int c = 0; c < static_cast<int>(slots.size()); ++c) {
    if (c == endColumn) {
      m_curve.push_back({static_cast<SHORT>(p.right + 2), static_cast<SHORT>(SampleY(m_end))});
      continue;
    }
    if (slots[size_t(c)] != INT32_MIN)
      m_curve.push_back({static_cast<SHORT>(p.left + c), static_cast<SHORT>(slots[size_t(c)])});
  }
  const PegPoint first = m_curve.front();
  m_curve.push_back({static_cast<SHORT>(p.right + 3), p.top});
  m_curve.push_back({static_cast<SHORT>(p.right + 3), static_cast<SHORT>(p.bottom + 1)});
  m_curve.push_back({p.left, static_cast<SHORT>(p.bottom + 1)});
  m_curve.push_back(first);
}

PegPrompt* CTimeChart::Label(PegPrompt*& label, int top, int height, int width) {
  const PegRect r = {static_cast<SHORT>(Rect().right - m_margin - width + 1),
                     static_cast<SHORT>(top), static_cast<SHORT>(Rect().right - m_margin),
                     static_cast<SHORT>(top + height)};
  if (!label) {
    label = new PegPrompt(r, reinterpret_cast<const WCHAR*>(u""), 0, 0x10000021, m_valueFont);
    Add(label, false);
  } else {
    label->Resize(r);
    label->SetFont(m_valueFont);
  }
  return label;
}

void CTimeChart::DropCaptions() {
  for (PegPrompt** c : {&m_startCaption, &m_endCaption}) {
    if (*c) delete Remove(*c, false);
    *c = nullptr;
  }
}

void CTimeChart::Caption(PegPrompt*& caption, const PegRect& r, WORD id, const char16_t* text) {
  if (caption) {
    caption->Resize(r);
    return;
  }
  if (id)
    caption = new PegPrompt(r, id, 0, 0x50000021, m_captionFont);
  else
    caption = new PegPrompt(r, reinterpret_cast<const WCHAR*>(text), 0, 0x50000021, m_captionFont);
  Add(caption, false);
}

void CTimeChart::LayOutLabels() {
  int width = Rect().Width() / 2, height = 0;
  const PegBitmap* normal = PegGetBitmap(m_bitmaps[4]);
  if (normal && PegGetBitmap(m_bitmaps[5])) {
    width = normal->width + 10;
    height = normal->height;
  } else if (const PegFont* f = PegGetFont(m_valueFont)) {
    height = f->height + 2;
  }
  int top = m_plot.top + m_margin;
  for (int end = 0; end < 2; ++end) {
    PegPrompt* label = Label(end ? m_endLabel : m_startLabel, top, height, width);
    const PegRect cap = {static_cast<SHORT>(Rect().left + m_margin), static_cast<SHORT>(top),
                         static_cast<SHORT>(label->Rect().left - m_margin),
                         static_cast<SHORT>(top + height)};
    if (end)
      Caption(m_endCaption, cap, m_endCaptionId, u"END:");
    else
      Caption(m_startCaption, cap, m_startCaptionId, u"START:");
    top += m_margin + height;
  }
  m_plot.top = static_cast<SHORT>(m_plot.top + 3 * m_margin + 2 * height);
  ShowRange();
}

void CTimeChart::ShowRange() {
  if (m_startLabel) m_startLabel->DataSet(Wide(FormatTime(m_start)));
  if (m_endLabel) m_endLabel->DataSet(Wide(FormatTime(m_end)));
}

void CTimeChart::Rebuild() {
  if (!IsVisible()) {
    m_rebuildDue = true;
    return;
  }
  m_rebuildDue = false;
  m_plot = Rect();
  // The range slider takes the top when it has thumbs; without them the
  // range moves by keys only.
  BuildSlider();
  LayOutLabels();
  BuildAxis();
  BuildCurve();
  FillColumns();
  Invalidate();
}

void CTimeChart::BuildSlider() {
  if (m_slider) {
    Remove(m_slider, false);
    delete m_slider;
    m_slider = nullptr;
  }
  const PegBitmap* lower = PegGetBitmap(m_bitmaps[0]);
  const PegBitmap* upper = PegGetBitmap(m_bitmaps[1]);
  if (!lower || !upper) return;
  const int height = std::max<int>(lower->height, upper->height);
  if (height <= 0) return;
  const PegRect r = {Rect().left, Rect().top, Rect().right,
                     static_cast<SHORT>(Rect().top + height - 1)};
  m_slider = new CRangeSlider(r, {}, std::max(m_count - 1, 0), m_wallpaper, m_bitmaps[0],
                              m_bitmaps[1], m_bitmaps[2], kSliderId, 0);
  m_slider->RemoveStatus(0x440);
  m_slider->SetLocked(m_count < 2);
  Add(m_slider, false);
  if (m_count > 0) {
    m_slider->MoveUpper(m_end);
    m_slider->MoveLower(m_start);
  }
  m_plot.top = static_cast<SHORT>(r.bottom + 1);
}

void CTimeChart::SliderMoved(bool upper, int index) {
  if (m_count <= 0) return;
  if (upper) {
    m_end = std::clamp(index, 0, m_count - 1);
  } else {
    m_start = std::clamp(index, 0, std::max(m_count - 2, 0));
  }
  ShowRange();
  BuildCurve();
  FillColumns();
  const Mode mode = upper ? kModeEnd : kModeStart;
  if (m_mode != mode)
    SetMode(mode);  // repaints the whole chart
  else
    Invalidate();
}

int CTimeChart::CursorX() const {
  if (m_count == 1 || m_end <= m_start) return (m_plot.left + m_plot.right) / 2;
  const float xScale = static_cast<float>(m_plot.Width()) / (m_end - m_start);
  return m_plot.left + static_cast<int>((m_cursor - m_start) * xScale + 0.5f);
}

void CTimeChart::KeepCursorInRange() {
  if (m_count <= 0 || (m_cursor >= m_start && m_cursor <= m_end)) return;
  m_cursor = (m_start + m_end) / 2;
  ReportCursor();
}

void CTimeChart::DrawPlot(PegScreen* s, PegColour plotColour) {
  // The screen's row runs and line pixels cost a call each, many times the
  // pixels' own cost. So the rows the curve crosses are painted here and
  // copied across in one go, and the rows wholly above or below it, alike
  // but for their colour, are tiled from one row each. Clipped to the plot
  // here and to the screen's clip by the copies, the pixels are the ones
  // the screen's area rows, grid lines and polyline would draw.
  if (m_plot.IsEmpty()) return;
  const int w = m_plot.Width(), h = m_plot.Height();
  const int columns = std::min(w, static_cast<int>(m_columnTop.size()));
  const PegColour base = PegGetColour(m_colours[6]), alternate = PegGetColour(m_colours[7]);
  const PegColour gridColour = PegGetColour(m_colours[1]);
  // The grid's lines: the columns `step` apart from the left, short of the
  // right edge.
  const int step = w / std::max(1, m_division);
  auto grid = [&](WORD* line) {
    for (int g = step; step > 0 && g < w - 1; g += step) line[g] = gridColour;
  };
  // Each column's top as a row of the plot, within -1 .. h (narrow for the
  // row compares); a column without a top, or no samples, keeps the plot's
  // colour.
  m_columnRows.resize(size_t(w));
  int highest = h, lowest = 0;
  if (m_count > 0) {
    // Through locals: the narrow stores could otherwise alias the plot's
    // edges, and the loop would neither keep them nor vectorise.
    const int plotTop = m_plot.top;
    const int* const columnTops = m_columnTop.data();
    int16_t* const out = m_columnRows.data();
    int16_t high = INT16_MAX, low = INT16_MIN;
    for (int x = 0; x < w; ++x) {
      const int top = x < columns ? columnTops[x] - plotTop : h;
      const auto r = static_cast<int16_t>(std::clamp(top, -1, h));
      out[x] = r;
      high = std::min(high, r);
      low = std::max(low, r);
    }
    highest = high;
    lowest = low;
  }
  // Rows the curve may touch: between its points' heights, widened by the
  // line; the closing segment counts only where it meets the plot's
  // columns.
  const int width = std::max(m_lineWidth, 1);
  const int lo = -(width - 1) / 2, hi = width / 2;
  const size_t segments = m_curve.size() > 4 ? m_curve.size() - 4 : 0;
  int curveFrom = h, curveTo = -1;
  if (segments > 0) {
    int top = m_curve[0].y, bottom = top;
    for (size_t i = 1; i < segments; ++i) {
      top = std::min<int>(top, m_curve[i].y);
      bottom = std::max<int>(bottom, m_curve[i].y);
    }
    const PegPoint a = m_curve[segments - 1], b = m_curve[segments];
    if (std::min(a.x, b.x) + lo <= m_plot.right && std::max(a.x, b.x) + hi >= m_plot.left) {
      top = std::min<int>(top, b.y);
      bottom = std::max<int>(bottom, b.y);
    }
    curveFrom = top + lo - m_plot.top;
    curveTo = bottom + hi - m_plot.top;
  }
  // Rows above `from` are all above the curve, rows past `to` all below.
  const int from = std::max(0, std::min(highest, curveFrom));
  const int to = std::min(h - 1, std::max(lowest - 1, curveTo));
  // Under the curve, bands of `band` rows; a last band cut short takes the
  // base colour.
  const int band = std::max(1, h / std::max(1, m_bands));
  auto bandColour = [&](int k) { return k % 2 == 0 && (k + 1) * band <= h ? alternate : base; };
  auto tile = [&](int first, int last, PegColour colour) {
    if (first > last) return;
    m_rowPattern.assign(size_t(w), colour);
    grid(m_rowPattern.data());
    const PegBitmap row = {
        0, 16, static_cast<WORD>(w), 1, 0, 0, reinterpret_cast<const BYTE*>(m_rowPattern.data())};
    s->BitmapTile({m_plot.left, static_cast<SHORT>(m_plot.top + first), m_plot.right,
                   static_cast<SHORT>(m_plot.top + last)},
                  &row);
  };
  tile(0, std::min(from, h) - 1, plotColour);
  for (int first = std::max(from, to + 1); first < h;) {
    const int k = first / band, last = std::min(h - 1, (k + 1) * band - 1);
    tile(first, last, bandColour(k));
    first = last + 1;
  }
  if (from > to) return;

  const int rows = to - from + 1;
  m_plotPixels.resize(size_t(w) * size_t(rows));
  WORD* const pixels = m_plotPixels.data();
  const int16_t* const tops = m_columnRows.data();
  // The columns grouped by their top row (-1 .. h): a row crossed by the
  // curve is the one above it but for the columns whose area starts there.
  m_rowStarts.assign(size_t(h) + 3, 0);
  int* const starts = m_rowStarts.data();
  for (int x = 0; x < w; ++x) ++starts[tops[x] + 2];
  for (int i = 1; i < h + 3; ++i) starts[i] += starts[i - 1];
  m_columnsByRow.resize(size_t(w));
  int16_t* const byRow = m_columnsByRow.data();
  for (int x = 0; x < w; ++x) byRow[starts[tops[x] + 1]++] = static_cast<int16_t>(x);
  // Now m_rowStarts[r + 1] ends row r's columns and m_rowStarts[r] starts them.
  // Bands counted down the rows: a division a row costs more than the
  // row's compares.
  int k = from / band, nextBand = (k + 1) * band;
  bool selected = false;  // the row above is a crossed row of this band
  for (int row = from; row <= to; ++row) {
    if (row == nextBand) {
      ++k;
      nextBand += band;
      selected = false;
    }
    const PegColour under = bandColour(k);
    WORD* const line = pixels + size_t(row - from) * size_t(w);
    if (row < highest) {
      std::fill_n(line, w, plotColour);
      selected = false;
    } else if (row >= lowest) {
      std::fill_n(line, w, under);
      selected = false;
    } else if (selected) {
      std::memcpy(line, line - w, size_t(w) * sizeof(WORD));
      for (int i = starts[row]; i < starts[row + 1]; ++i) line[byRow[i]] = under;
    } else {
      const auto r = static_cast<int16_t>(row);
      for (int x = 0; x < w; ++x) line[x] = tops[x] > r ? plotColour : under;
      selected = true;
    }
    grid(line);
  }
  // The curve's segments, pixel for pixel as the screen draws a solid line
  // of the same width.
  const PegColour lineColour = PegGetColour(m_colours[0]);
  auto plot = [&](int x, int y) {
    x -= m_plot.left;
    y -= m_plot.top + from;
    if (x >= 0 && y >= 0 && x < w && y < rows)
      pixels[size_t(y) * size_t(w) + size_t(x)] = lineColour;
  };
  // A column's pixels from row y0 to y1 (either way round).
  auto column = [&](int x, int y0, int y1) {
    x -= m_plot.left;
    if (x < 0 || x >= w) return;
    const int first = std::max(std::min(y0, y1) - m_plot.top - from, 0);
    const int last = std::min(std::max(y0, y1) - m_plot.top - from, rows - 1);
    for (int y = first; y <= last; ++y) pixels[size_t(y) * size_t(w) + size_t(x)] = lineColour;
  };
  auto span = [&](int x0, int x1, int y) {
    for (int x = std::max<int>(x0, m_plot.left); x <= std::min<int>(x1, m_plot.right); ++x)
      plot(x, y);
  };
  // The leading run of segments to the next column, the common case.
  const size_t chained = width == 1
                             ? DrawChain(m_curve.data(), segments, pixels, w, rows, m_plot.left,
                                         m_plot.top + from, lineColour, m_chainRows)
                             : 0;
  for (size_t i = chained; i < segments; ++i) {
    int x0 = m_curve[i].x, y0 = m_curve[i].y;
    const int x1 = m_curve[i + 1].x, y1 = m_curve[i + 1].y;
    if (width == 1 && y0 == y1) {
      span(std::min(x0, x1), std::max(x0, x1), y0);
      continue;
    }
    if (width == 1 && x0 == x1) {
      column(x0, y0, y1);
      continue;
    }
    const int dx = std::abs(x1 - x0), dy = -std::abs(y1 - y0);
    const int sx = x0 < x1 ? 1 : -1, sy = y0 < y1 ? 1 : -1;
    if (width == 1 && dx == 1) {
      // Neighbouring columns, the common case: the line's first half of
      // rows (rounded up) in the first column, the rest in the second.
      const int half = (1 - dy) / 2;
      column(x0, y0, y0 + sy * (half - 1));
      column(x1, y0 + sy * half, y1);
      continue;
    }
    int err = dx + dy;
    for (;;) {
      if (width == 1)
        plot(x0, y0);
      else
        for (int d = lo; d <= hi; ++d) span(x0 + lo, x0 + hi, y0 + d);
      if (x0 == x1 && y0 == y1) break;
      // Both steps by arithmetic: the curve's turns defeat branch guesses.
      const int e2 = 2 * err;
      const int stepX = e2 >= dy, stepY = e2 <= dx;
      err += stepX * dy + stepY * dx;
      x0 += stepX * sx;
      y0 += stepY * sy;
    }
  }
  const PegBitmap crossed = {0,
                             16,
                             static_cast<WORD>(w),
                             static_cast<WORD>(rows),
                             0,
                             0,
                             reinterpret_cast<const BYTE*>(pixels)};
  s->Bitmap({m_plot.left, static_cast<SHORT>(m_plot.top + from)}, &crossed);
}

void CTimeChart::Draw() {
  PegScreen* s = Screen();
  if (!s || !IsVisible()) return;
  if (m_rebuildDue) Rebuild();
  s->BeginDraw(this);
  PegBrush fill;
  fill.filled = true;
  fill.width = 0;
  // The window's own colour above the plot only; the plot paints the rest.
  fill.fill = ColourValue(kPegColourNormal);
  if (m_plot.top > ClientRect().top) {
    const PegRect above = {ClientRect().left, ClientRect().top, ClientRect().right,
                           static_cast<SHORT>(m_plot.top - 1)};
    if (const PegBitmap* wallpaper = PegGetBitmap(BackgroundBitmap()))
      s->BitmapTile(above, wallpaper);
    else
      s->Rectangle(above, fill);
  }
  DrawChildren();
  s->BeginDraw(this, m_plot);
  DrawPlot(s, PegGetColour(m_colours[m_mode == kModeCursor ? 5 : 4]));
  if (m_mode == kModeCursor && m_count > 0) {
    KeepCursorInRange();
    PegBrush cursor;
    cursor.line = PegGetColour(2);
    const int x = CursorX();
    s->Line(x, m_plot.top, x, m_plot.bottom, cursor);
    if (const PegBitmap* marker = PegGetBitmap(m_bitmaps[3])) {
      const int y = m_count == 1 ? (m_plot.top + m_plot.bottom) / 2 : SampleY(m_cursor);
      s->Bitmap(
          {static_cast<SHORT>(x - marker->width / 2), static_cast<SHORT>(y - marker->height / 2)},
          marker);
    }
  }
  s->EndDraw();
  s->EndDraw();
  ClearInvalid();
}

void CTimeChart::SetMode(Mode mode) {
  m_mode = mode;
  auto light = [](PegPrompt* label, bool on) {
    if (!label) return;
    label->SetStyle(on ? label->Style() | kPegStyleHighlight
                       : label->Style() & ~static_cast<DWORD>(kPegStyleHighlight));
    label->Invalidate();
  };
  light(m_startLabel, mode == kModeStart);
  light(m_endLabel, mode == kModeEnd);
  Invalidate();
}

void CTimeChart::MoveRangeEnd(bool start, int by) {
  if (start) {
    const int to = m_start + by;
    if (to >= 0 && to < m_end - 1 + (by < 0 ? 1 : 0)) m_start = to;
  } else {
    const int to = m_end + by;
    if (to <= m_count - 1 && to > m_start + (by > 0 ? 0 : 1)) m_end = to;
  }
  // The slider's thumb follows.
  if (m_slider) start ? m_slider->MoveLower(m_start) : m_slider->MoveUpper(m_end);
  ShowRange();
  BuildCurve();
  FillColumns();
  Invalidate();
}

int CTimeChart::Message(const PegMessage& m) {
  if (m.type == PegSignalType(kSliderId, kPegSigBack) && m_slider && m.source == m_slider) {
    SliderMoved(m.words[1] != 0, static_cast<int>(m.words[0]));
    return 0;
  }
  switch (m.type) {
    case kPegMsgShow:
      PegWindow::Message(m);
      Rebuild();
      ReportCursor();
      return 0;
    case kPegMsgCurrent:
      PegWindow::Message(m);
      SetMode(kModeCursor);
      KeepCursorInRange();
      return 0;
    case kPegMsgKeyDown:
      switch (m.param) {
        case kPegKeyLeft:
        case kPegKeyRight: {
          const int by = m.param == kPegKeyRight ? 1 : -1;
          if (m_mode == kModeCursor && m_count > 1) {
            const int to = m_cursor + by;
            if (to >= m_start && to <= m_end) {
              m_cursor = to;
              ReportCursor();
            }
            Invalidate();
          } else if (m_mode == kModeStart || m_mode == kModeEnd) {
            MoveRangeEnd(m_mode == kModeStart, by);
          }
          return 0;
        }
        case kPegKeyUp:
        case kPegKeyDown: {
          const bool up = m.param == kPegKeyUp;
          switch (m_mode) {
            case kModeCursor:
              if (up) {
                SetMode(kModeEnd);
                return 0;
              }
              SetMode(kModeNone);
              return PegWindow::Message(m);
            case kModeStart:
              if (!up) SetMode(kModeEnd);
              return 0;
            case kModeEnd: SetMode(up ? kModeStart : kModeCursor); return 0;
            default: return 0;
          }
        }
        default: return PegWindow::Message(m);
      }
    default: return PegWindow::Message(m);
  }
}
