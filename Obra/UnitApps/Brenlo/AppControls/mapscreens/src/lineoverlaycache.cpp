// Line overlay cache.
#include "lineoverlaycache.h"

#include <algorithm>
#include <cmath>
#include <cstring>

#include "kx/mapview/palette.h"
#include "kx/mapview/style_table.h"
#include "kx/raster/canvas.h"
#include "kx/raster/label_placer.h"
#include "mapscreens/itemoverlays.h"

CMapOverlayItem::~CMapOverlayItem() = default;

namespace {

// Hands the source's items on, notes each line's colour and style, and
// drops the points that lie within half a pixel of the last one kept: a
// long trail has several points to a pixel, each costing a dashed segment.
template <class Line>
class LookRecorder final : public kxIOverlaySource {
 public:
  // Takes over the inner source's kind, so the drawing treats it alike. The vectors and the engine
  // are borrowed and must outlive the recorder. Sizes are raised to at least 1 because Query
  // divides by them.
  LookRecorder(kxIOverlaySource& inner, std::vector<std::pair<int32_t, int32_t>>* looks,
               kxIRenderEngine* engine, std::vector<Line>* lines, int32_t width, int32_t height)
      : kxIOverlaySource(kxOverlayGetKind(&inner)),
        m_inner(inner),
        m_looks(looks),
        m_engine(engine),
        m_lines(lines),
        m_width(std::max(1, width)),
        m_height(std::max(1, height)) {}
  bool Query(const double bounds[4], int32_t zoomClass, const double home[2]) override {
    // Bounds: north, west, south, east.
    m_lonStep = std::fabs(bounds[3] - bounds[1]) / m_width / 2;
    // Half a pixel in degrees: a view 4 degrees wide on 400 pixels gives a step of 0.005.
    m_latStep = std::fabs(bounds[0] - bounds[2]) / m_height / 2;
    return m_inner.Query(bounds, zoomClass, home);
  }
  bool NextItem(kxOverlayItem_t* item) override {
    if (!m_inner.NextItem(item)) return false;
    const std::pair<int32_t, int32_t> look{item->colour, item->style};
    if (std::find(m_looks->begin(), m_looks->end(), look) == m_looks->end())
      m_looks->push_back(look);
    // Thinned in the item itself and before the projection below, so the kept line has exactly the
    // points that the drawing receives.
    Thin(item->points);
    // The points as the drawing projects them.
    Line& line = m_lines->emplace_back();
    line.colour = item->colour, line.style = item->style;
    line.points.resize(item->points.size());
    for (size_t i = 0; i < item->points.size(); ++i)
      m_engine->MapToScreen(item->points[i].lon, item->points[i].lat, &line.points[i].x,
                            &line.points[i].y);
    return true;
  }
  void End() override { m_inner.End(); }

 private:
  // Works in place; the first and last points always stay. Distance is measured from the last
  // point kept, not the previous one, so slow drift still adds up. With a step of 0.005 and equal
  // latitudes, longitudes 0, 0.002, 0.004, 0.006, 0.008 become 0, 0.006, 0.008.
  void Thin(std::vector<kxOverlayPoint_t>& p) const {
    if (p.size() < 3) return;
    size_t kept = 0;
    for (size_t i = 1; i + 1 < p.size(); ++i)
      if (std::fabs(p[i].lon - p[kept].lon) >= m_lonStep ||
          std::fabs(p[i].lat - p[kept].lat) >= m_latStep)
        p[++kept] = p[i];
    p[++kept] = p.back();
    p.resize(kept + 1);
  }

  kxIOverlaySource& m_inner;
  std::vector<std::pair<int32_t, int32_t>>* m_looks;
  kxIRenderEngine* m_engine;
  std::vector<Line>* m_lines;
  int32_t m_width, m_height;
  double m_lonStep = 0, m_latStep = 0;
};

}  // namespace

// Gives each stretch of kStretch segments a bounding box, which DrawLineIn uses to skip stretches.
// Neighbouring stretches share their end point, so no segment falls between two boxes. Were
// kStretch 4, ten points would give boxes over points 0-4, 4-8 and 8-9. A line of fewer than two
// points gets none. The box maxima are inclusive, unlike the half-open strips.
void CLineOverlayCache::BoxLine(Line& line) {
  line.boxes.clear();
  const size_t n = line.points.size();
  for (size_t first = 0; first + 1 < n; first += kStretch) {
    const size_t last = std::min(first + kStretch, n - 1);
    kxIntRect_t b{line.points[first].x, line.points[first].y, line.points[first].x,
                  line.points[first].y};
    for (size_t i = first + 1; i <= last; ++i) {
      const kxPoint_t& p = line.points[i];
      b.xmin = std::min(b.xmin, p.x), b.xmax = std::max(b.xmax, p.x);
      b.ymin = std::min(b.ymin, p.y), b.ymax = std::max(b.ymax, p.y);
    }
    line.boxes.push_back(b);
  }
}

// Points and boxes move together, so BoxLine need not run again after a scroll.
void CLineOverlayCache::MoveLine(Line& line, int32_t dx, int32_t dy) {
  for (kxPoint_t& p : line.points) p.x += dx, p.y += dy;
  for (kxIntRect_t& b : line.boxes) b.xmin += dx, b.xmax += dx, b.ymin += dy, b.ymax += dy;
}

// Draws the line where it reaches the rectangles, or whole when there are none. Box k must still
// cover the points from k * kStretch on, so the boxes have to be kept in step with the points.
void CLineOverlayCache::DrawLineIn(kxCMapRenderer& r, const Line& line,
                                   const std::vector<kxIntRect_t>& rects) {
  kxCLinePrimitive* primitive = r.Styles()->GetLineStyle(line.style);
  const uint32_t colour = static_cast<uint32_t>(kxMapPaletteGet(line.colour));
  const int32_t n = static_cast<int32_t>(line.points.size());
  if (rects.empty()) {
    kxDrawPolylineIn(r, primitive, line.points.data(), n, colour, rects);
    return;
  }
  // Neighbouring stretches that reach go together, so that a run of
  // reaching segments is drawn whole, as over all the points.
  const size_t stretches = line.boxes.size();
  for (size_t k = 0; k < stretches;) {
    if (!kxLineBoxReaches(line.boxes[k], rects)) {
      ++k;
      continue;
    }
    size_t e = k;
    while (e + 1 < stretches && kxLineBoxReaches(line.boxes[e + 1], rects)) ++e;
    const int32_t first = static_cast<int32_t>(k) * kStretch;
    // The last stretch may be short. Were kStretch 4, with ten points and boxes 1 and 2 reaching,
    // points 4 to 9 are drawn: min(12, 9) is the last, six points in all.
    const int32_t last = std::min(static_cast<int32_t>(e + 1) * kStretch, n - 1);
    kxDrawPolylineIn(r, primitive, line.points.data() + first, last - first + 1, colour, rects);
    k = e + 1;
  }
}

// Collects what decides where a pixel of the overlay lands; two equal views let the caches reuse
// their results as they are. The clip is stored as left, right, top, bottom.
CCachedView CCachedView::Of(kxCMapRenderer& r) {
  CCachedView k;
  kxCCanvas* c = r.Canvas();
  k.canvas = c;
  k.width = c->GetWidth();
  k.height = c->GetHeight();
  r.GetVisibleBounds(k.bounds);
  k.rotation = r.Engine() != nullptr ? r.Engine()->Rotation() : 0;
  k.zoomClass = r.Styles()->GetZoomClass();
  c->GetClip(&k.clip[0], &k.clip[1], &k.clip[2], &k.clip[3]);
  return k;
}

// True when the views differ at most in their bounds, and in their clip too unless sameClip is
// set. It overwrites those fields in a copy and compares the rest with ==. The line cache needs
// the same clip because its pixels were recorded under it; projected points do not depend on it.
bool CCachedView::MovedFrom(const CCachedView& from, bool sameClip) const {
  CCachedView moved = *this;
  std::copy(std::begin(from.bounds), std::end(from.bounds), moved.bounds);
  if (!sameClip) std::copy(std::begin(from.clip), std::end(from.clip), moved.clip);
  return moved == from;
}

// A palette index or style number can stay the same while what it stands for changes, so the
// resolved colour and the style object are compared with those noted by Record.
bool CLineOverlayCache::LooksUnchanged(kxCMapRenderer& r) const {
  kxCStyleTable* styles = r.Styles();
  for (const Look& l : m_looks)
    if (kxMapPaletteGet(l.colour) != l.native || styles->GetLineStyle(l.style) != l.styleObject)
      return false;
  return true;
}

// Takes the cheapest way that still holds: replay the kept pixels for the same view, shift them
// for a view moved by whole pixels, or draw afresh and record. A scroll pass redraws only its
// patch rectangles from the kept lines. Whatever cannot be cached is drawn straight from the
// source.
void CLineOverlayCache::Draw(kxCMapRenderer& r) {
  kxCCanvas* c = r.Canvas();
  if (c == nullptr || c->GetPixels() == nullptr || r.PerspectiveActive() || r.Engine() == nullptr ||
      kxOverlayGetKind(m_source) != kOverlayPolylines) {
    // Nothing is recorded on this path, so neither the pixels nor the lines may be taken for those
    // of the last frame.
    m_valid = m_linesValid = false;
    kxDrawOverlayObject(r, *m_source);
    return;
  }
  const Key key = Key::Of(r);
  if (!r.PatchRects().empty()) {
    // The runs are of the view before the scroll; the next full redraw
    // records again.
    m_valid = false;
    if (!Patch(r, key)) {
      m_linesValid = false;
      kxDrawOverlayObject(r, *m_source);
    }
    return;
  }
  if (m_valid && key == m_key && LooksUnchanged(r)) {
    uint16_t* px = c->GetPixels();
    // Offsets count pixels from the top left with rows of exactly the canvas width, and the key
    // guarantees that width is unchanged.
    for (const Run& run : m_runs)
      std::memcpy(px + run.offset, m_pixels.data() + run.first, run.length * sizeof(uint16_t));
    return;
  }
  // Shift leaves the canvas untouched when it returns false, so Record still finds it without the
  // lines.
  if (!Shift(r, key)) Record(r, key);
}

// Appends the pixels of the half-open rectangle that differ from m_before, which must hold that
// rectangle as it was before the drawing. At width 100, changed pixels 10 to 14 of row 2 become a
// run with offset 210 and length 5, its colours starting at the old end of m_pixels.
void CLineOverlayCache::AddRuns(const uint16_t* px, const kxIntRect_t& rect, int32_t width) {
  // Runs end at row ends, so that a shift can move and cut them.
  const size_t span = static_cast<size_t>(rect.xmax - rect.xmin) * sizeof(uint16_t);
  for (int32_t y = rect.ymin; y < rect.ymax; ++y) {
    const size_t row = static_cast<size_t>(y) * static_cast<size_t>(width);
    // Most rows hold no line at all.
    if (std::memcmp(px + row + rect.xmin, m_before.data() + row + rect.xmin, span) == 0) continue;
    for (size_t i = row + rect.xmin, end = row + rect.xmax; i < end;) {
      if (px[i] == m_before[i]) {
        ++i;
        continue;
      }
      const size_t start = i;
      while (i < end && px[i] != m_before[i]) ++i;
      m_runs.push_back({static_cast<uint32_t>(start), static_cast<uint32_t>(i - start),
                        static_cast<uint32_t>(m_pixels.size())});
      m_pixels.insert(m_pixels.end(), px + start, px + i);
    }
  }
}

// Shift cuts runs but leaves their colours in m_pixels, so scrolling would make it grow without
// end. It is repacked only when over twice the live size plus 4096: with 10000 live pixels, above
// 24096. The slack keeps the copying rare.
void CLineOverlayCache::Compact() {
  size_t live = 0;
  for (const Run& run : m_runs) live += run.length;
  if (m_pixels.size() <= 2 * live + 4096) return;
  std::vector<uint16_t> pixels;
  pixels.reserve(live);
  for (Run& run : m_runs) {
    const uint32_t first = static_cast<uint32_t>(pixels.size());
    pixels.insert(pixels.end(), m_pixels.begin() + run.first,
                  m_pixels.begin() + run.first + run.length);
    // The run must point into the new array before the swap below puts it in place.
    run.first = first;
  }
  m_pixels.swap(pixels);
}

// Finds how many whole pixels the picture moves between two views of the same span; false when it
// is not a plain shift. Positive dx is to the right, positive dy down. The outputs may be written
// even when the result is false.
bool CCachedView::PixelShift(const CCachedView& from, const CCachedView& to, int32_t* dx,
                             int32_t* dy) {
  // Bounds: north, west, south, east; north up, longitude and latitude
  // linear across the canvas.
  const double spanX = to.bounds[3] - to.bounds[1], spanY = to.bounds[0] - to.bounds[2];
  auto same = [](double a, double b) { return std::fabs(a - b) <= 1e-9 * std::fabs(b); };
  // Written as !(span > 0) so that a NaN span is refused as well as an empty one.
  if (to.rotation != 0 || !(spanX > 0) || !(spanY > 0) ||
      !same(from.bounds[3] - from.bounds[1], spanX) ||
      !same(from.bounds[0] - from.bounds[2], spanY))
    return false;
  // If the west edge goes from 10 to 9 degrees in a view 4 degrees wide and 400 pixels across, the
  // picture moves 100 pixels right.
  const double x = (from.bounds[1] - to.bounds[1]) / spanX * to.width;
  const double y = (to.bounds[0] - from.bounds[0]) / spanY * to.height;
  // Whole pixels only: a fraction would leave the kept pixels off their
  // lines.
  if (std::fabs(x - std::round(x)) > 1e-3 || std::fabs(y - std::round(y)) > 1e-3) return false;
  *dx = static_cast<int32_t>(std::lround(x)), *dy = static_cast<int32_t>(std::lround(y));
  // A move of a full width or height leaves no kept pixel in view, so a fresh recording is the
  // better way.
  return std::abs(*dx) < to.width && std::abs(*dy) < to.height;
}

// Reuses the last frame for a view moved by whole pixels: copies the kept runs to their new place,
// then draws and records only the uncovered strips. All checks come before the first change to the
// canvas or the cache.
bool CLineOverlayCache::Shift(kxCMapRenderer& r, const Key& key) {
  // The same view but for its place: canvas, size, rotation, zoom and clip.
  int32_t dx = 0, dy = 0;
  if (!m_valid || !m_linesValid || !key.MovedFrom(m_key, true) || !LooksUnchanged(r) ||
      !Key::PixelShift(m_key, key, &dx, &dy))
    return false;
  kxCCanvas* c = r.Canvas();
  uint16_t* px = c->GetPixels();
  const int32_t w = key.width, h = key.height;
  // Clip: left, right, top, bottom.
  const kxIntRect_t clip{std::max(0, key.clip[0]), std::max(0, key.clip[2]),
                         std::min(w, key.clip[1]), std::min(h, key.clip[3])};
  // The runs move in place; their pixels stay where they are kept.
  size_t kept = 0;
  for (const Run& run : m_runs) {
    const int32_t y = static_cast<int32_t>(run.offset / w) + dy;
    // Each run lies within one row, so division and remainder give its place. At width 100, offset
    // 210 and length 5 moved by dx -12 start at -2; with the clip's left at 0, three pixels remain
    // at column 0 and the first two colours are skipped.
    const int32_t x0 = static_cast<int32_t>(run.offset % w) + dx;
    const int32_t a = std::max(x0, clip.xmin),
                  b = std::min(x0 + static_cast<int32_t>(run.length), clip.xmax);
    if (y < clip.ymin || y >= clip.ymax || a >= b) continue;
    const uint32_t first = run.first + static_cast<uint32_t>(a - x0);
    std::memcpy(px + static_cast<size_t>(y) * w + a, m_pixels.data() + first,
                static_cast<size_t>(b - a) * sizeof(uint16_t));
    // Safe in place: kept never passes the run being read.
    m_runs[kept++] = {static_cast<uint32_t>(y * w + a), static_cast<uint32_t>(b - a), first};
  }
  m_runs.resize(kept);
  Compact();
  // The lines must be at their new place before the strips are drawn from them.
  for (Line& line : m_lines) MoveLine(line, dx, dy);
  // What the shifted pixels leave uncovered is drawn, each strip once.
  std::vector<kxIntRect_t> strips;
  if (dx > 0) strips.push_back({0, 0, dx, h});
  if (dx < 0) strips.push_back({w + dx, 0, w, h});
  // The side strips take the full height, so the top or bottom strip leaves out their corner. On a
  // canvas of 100 by 50, a move of 10 and 5 gives columns 0-10 over all rows, then rows 0-5 from
  // column 10 on.
  const int32_t left = dx > 0 ? dx : 0, right = dx < 0 ? w + dx : w;
  if (dy > 0) strips.push_back({left, 0, right, dy});
  if (dy < 0) strips.push_back({left, h + dy, right, h});
  m_before.resize(static_cast<size_t>(w) * h);
  for (kxIntRect_t s : strips) {
    s = {std::max(s.xmin, clip.xmin), std::max(s.ymin, clip.ymin), std::min(s.xmax, clip.xmax),
         std::min(s.ymax, clip.ymax)};
    if (s.xmin >= s.xmax || s.ymin >= s.ymax) continue;
    // Only the strip is compared after drawing.
    for (int32_t y = s.ymin; y < s.ymax; ++y)
      std::memcpy(m_before.data() + static_cast<size_t>(y) * w + s.xmin,
                  px + static_cast<size_t>(y) * w + s.xmin,
                  static_cast<size_t>(s.xmax - s.xmin) * sizeof(uint16_t));
    // Drawing must stay inside the strip: AddRuns compares nothing outside it, so pixels changed
    // there would be missing from the next replay.
    c->SetClip(s.xmin, s.xmax, s.ymin, s.ymax);
    const std::vector<kxIntRect_t> only{s};
    for (const Line& line : m_lines) DrawLineIn(r, line, only);
    c->SetClip(key.clip[0], key.clip[1], key.clip[2], key.clip[3]);
    // These runs are appended after the shifted ones, so m_runs is not in row order; nothing that
    // reads it needs that.
    AddRuns(c->GetPixels(), s, w);
  }
  m_key = key;
  return true;
}

// Draws the source in full and keeps the result in two forms: the changed pixels for replay and
// shift, and the projected lines for strips and patches. The canvas is copied first, since the
// overlay's pixels are found by comparison. Draw has already checked that the canvas has pixels
// and the renderer an engine.
void CLineOverlayCache::Record(kxCMapRenderer& r, const Key& key) {
  kxCCanvas* c = r.Canvas();
  const size_t n = static_cast<size_t>(key.width) * static_cast<size_t>(key.height);
  const uint16_t* px = c->GetPixels();
  m_before.assign(px, px + n);
  std::vector<std::pair<int32_t, int32_t>> looks;
  m_lines.clear();
  LookRecorder<Line> recorder(*m_source, &looks, r.Engine(), &m_lines, key.width, key.height);
  kxDrawOverlayObject(r, recorder);
  // Boxes can only be made once the drawing has pulled every line through the recorder.
  for (Line& line : m_lines) BoxLine(line);
  m_runs.clear();
  m_pixels.clear();
  AddRuns(c->GetPixels(), {0, 0, key.width, key.height}, key.width);
  m_looks.clear();
  kxCStyleTable* styles = r.Styles();
  for (const auto& [colour, style] : looks)
    m_looks.push_back({colour, style, static_cast<int32_t>(kxMapPaletteGet(colour)),
                       styles->GetLineStyle(style)});
  m_key = key;
  m_valid = m_linesValid = true;
}

// Moves the kept lines by the pass's scroll and draws them in the patch rectangles only. The pixel
// runs are not updated, which is why Draw drops m_valid beforehand; a false result comes before
// any line has moved.
bool CLineOverlayCache::Patch(kxCMapRenderer& r, const Key& key) {
  // The same view but for the scroll: canvas, size, rotation, zoom and clip.
  if (!m_linesValid || !key.MovedFrom(m_key, true) || !LooksUnchanged(r)) return false;
  const kxPoint_t d = r.PassScroll();
  for (Line& line : m_lines) {
    MoveLine(line, d.x, d.y);
    DrawLineIn(r, line, r.PatchRects());
  }
  // The lines now belong to this view, so the next scroll pass can go on from here without a
  // recording.
  m_key = key;
  return true;
}

namespace {
// The text style kxDrawOverlayObject gives point items' names.
constexpr int32_t kItemNameStyle = 19;
}  // namespace

// Brings m_points, which runs parallel to the source's entries, to the given view. An unchanged
// view costs nothing, a whole-pixel move only an addition per point, and anything else a
// projection of every entry. A different number of entries also forces the projection. The
// renderer must have an engine.
void CPointOverlayCache::Place(kxCMapRenderer& r, const CCachedView& view) {
  const std::vector<MapItemEntry>& entries = m_source->Entries();
  int32_t dx = 0, dy = 0;
  if (m_valid && m_points.size() == entries.size() && view == m_view) return;
  if (m_valid && m_points.size() == entries.size() && view.MovedFrom(m_view, false) &&
      CCachedView::PixelShift(m_view, view, &dx, &dy)) {
    for (kxPoint_t& p : m_points) p.x += dx, p.y += dy;
  } else {
    m_points.resize(entries.size());
    for (size_t i = 0; i < entries.size(); ++i)
      r.Engine()->MapToScreen(entries[i].position.lon, entries[i].position.lat, &m_points[i].x,
                              &m_points[i].y);
  }
  m_view = view;
  m_valid = true;
}

// Draws the symbols and hands on the names of the shown items, sparing the repeated projection and
// text measuring. Perspective views and renderers without an engine go to the general drawing
// instead.
void CPointOverlayCache::Draw(kxCMapRenderer& r) {
  kxCCanvas* c = r.Canvas();
  if (c == nullptr || r.PerspectiveActive() || r.Engine() == nullptr) {
    m_valid = false;
    kxDrawOverlayObject(r, *m_source);
    return;
  }
  // As kxDrawOverlayObject draws point items.
  const std::vector<kxIntRect_t>& patch = r.PatchRects();
  if (!patch.empty() && !r.LabelsAndSymbols()) return;
  double bounds[4];
  r.GetVisibleBounds(bounds);
  // Must come before Place: the query builds the entries that Place projects, and it also restarts
  // the walk used below.
  if (!m_source->Query(bounds, r.Styles()->GetZoomClass(), r.Home())) return;
  Place(r, CCachedView::Of(r));
  const std::vector<MapItemEntry>& entries = m_source->Entries();
  kxILabelSink* labels = r.Labels();
  const bool named = m_source->NamesShown();
  // The placer's own sink hands a name straight to it; so does this, with
  // the widths kept.
  kxCLabelPlacer* placer = labels != nullptr ? labels->Placer() : nullptr;
  const kxFont_t* font = nullptr;
  if (placer != nullptr && named) placer->TextLabelWidth("", kItemNameStyle, &font);
  // Only the placer's own sink may be bypassed; with another one the names have to go through its
  // Add.
  if (font == nullptr || dynamic_cast<kxCPlacerLabels*>(labels) == nullptr) placer = nullptr;
  // Widths hold for one font and run parallel to the entries, so a change of either discards them
  // all. -1 marks a label not yet measured.
  if (font != m_widthFont || m_widths.size() != entries.size()) {
    m_widths.assign(entries.size(), -1);
    m_widthFont = font;
  }
  std::vector<kxIconGroup_t> groups;
  int32_t index = 0;
  while (m_source->NextShown(&index)) {
    const MapItemEntry& e = entries[static_cast<size_t>(index)];
    const kxPoint_t p = m_points[static_cast<size_t>(index)];
    // An item without a bitmap gets no symbol, but its name is still handed on below.
    if (e.bitmap != nullptr) {
      kxIconGroup_t g{p.x, p.y, {}};
      g.icons[0] = kxOverlayIcon_t{0, e.bitmap};
      // In a scroll pass the shifted image covers all but the strips.
      if (patch.empty() || kxIconGroupReaches(g, patch)) groups.push_back(g);
    }
    // Names are not tested against the patch rectangles; in a scroll pass too they are handed on
    // for each shown item.
    if (!named || e.label.empty() || labels == nullptr) continue;
    if (placer == nullptr) {
      labels->Add(e.label, p.x, p.y, kItemNameStyle);
      continue;
    }
    int32_t& width = m_widths[static_cast<size_t>(index)];
    // Measured the first time the label is shown, so items that never come into view cost no
    // measuring.
    if (width < 0) width = placer->TextLabelWidth(e.label.c_str(), kItemNameStyle, nullptr);
    placer->AddMeasuredTextLabel(p.x, p.y, e.label.c_str(), kItemNameStyle, width);
  }
  // The groups are collected during the walk and drawn in one call, so that the cluster drawing
  // sees them together.
  if (r.LabelsAndSymbols()) kxDrawIconClusters(c, groups);
  m_source->End();
}
