// A line overlay drawn once per view: the pixels a polyline source put on
// the canvas are kept as runs and written back while the view (bounds,
// rotation, zoom class, canvas and clip) and the palette colours and line
// styles of its lines stay as they were. Drawing the lines again is what
// a redraw of the map with many long trails spent its time on. The lines'
// screen points are kept too: while a scroll shifts the image, they are
// shifted with it and only what reaches the uncovered strips is drawn.
// Polyline sources only: they leave nothing behind but pixels (no labels,
// no icon groups). UI thread only.
//
// CPointOverlayCache does the same for the screen points of a waypoint or
// geocache overlay: a redraw of the same view, or of one moved by whole
// pixels, takes them from the kept points (moved with it) instead of
// projecting every item again; icons and names are drawn and placed as
// kxDrawOverlayObject does, the names measured once while the label font
// stays.
#pragma once

#include <cstdint>
#include <vector>

#include "kx/mapview/overlay.h"
#include "mapscreens/mapoverlayitem.h"

class ItemsOverlay;

// A view as a cache sees it: canvas, size, bounds, rotation, zoom class
// and clip.
struct CCachedView {
  const kxCCanvas* canvas = nullptr;
  int32_t width = 0, height = 0;
  double bounds[4] = {};
  int32_t rotation = 0, zoomClass = 0;
  int32_t clip[4] = {};
  bool operator==(const CCachedView&) const = default;
  static CCachedView Of(kxCMapRenderer& r);
  // The same view but for its place (and clip, unless asked).
  bool MovedFrom(const CCachedView& from, bool sameClip) const;
  // The whole-pixel move of the picture from one view to the other.
  static bool PixelShift(const CCachedView& from, const CCachedView& to, int32_t* dx, int32_t* dy);
};

// Any other source: laid out anew at every draw (the active track and the
// route's markers and ends change as the drive goes on).
class CPlainOverlayItem final : public CMapOverlayItem {
 public:
  CPlainOverlayItem(kxIOverlaySource* source, int32_t kind)
      : CMapOverlayItem(kind), m_object(source) {}
  void Draw(kxCMapRenderer& renderer) override { m_object.Draw(renderer); }
  void Forget() override {}

 private:
  kxCOverlayObject m_object;
};

class CPointOverlayCache final : public CMapOverlayItem {
 public:
  explicit CPointOverlayCache(ItemsOverlay* source)
      : CMapOverlayItem(kKindSinglePoints), m_source(source) {}
  void Draw(kxCMapRenderer& renderer) override;
  // The next Draw projects every item again.
  void Forget() override { m_valid = false; }

 private:
  // Every entry's screen point in the kept view.
  void Place(kxCMapRenderer& r, const CCachedView& view);

  ItemsOverlay* m_source;
  bool m_valid = false;
  CCachedView m_view;
  std::vector<kxPoint_t> m_points;
  // Each entry's name width in m_widthFont, -1 until measured.
  std::vector<int32_t> m_widths;
  const kxFont_t* m_widthFont = nullptr;
};

class CLineOverlayCache final : public CMapOverlayItem {
 public:
  explicit CLineOverlayCache(kxIOverlaySource* source)
      : CMapOverlayItem(kKindPointLists), m_source(source) {}
  void Draw(kxCMapRenderer& renderer) override;
  // The next Draw draws the lines again.
  void Forget() override { m_valid = false; }
  bool Valid() const { return m_valid; }

 private:
  using Key = CCachedView;
  // A line's look when it was drawn: its palette entry and line style.
  struct Look {
    int32_t colour, style;
    int32_t native;
    const void* styleObject;
    bool operator==(const Look&) const = default;
  };
  struct Run {
    uint32_t offset, length, first;  // canvas offset, pixels, index in m_pixels
  };
  // A line as drawn: its palette entry, line style and screen points, and
  // the box of each stretch of kStretch segments (a strip of a few pixels
  // meets few of a long trail's stretches).
  struct Line {
    int32_t colour, style;
    std::vector<kxPoint_t> points;
    std::vector<kxIntRect_t> boxes;
  };
  static constexpr int32_t kStretch = 16;
  static void BoxLine(Line& line);
  static void MoveLine(Line& line, int32_t dx, int32_t dy);
  // The line's segments that reach the rectangles, as kxDrawPolylineIn
  // draws them over all its points.
  static void DrawLineIn(kxCMapRenderer& r, const Line& line,
                         const std::vector<kxIntRect_t>& rects);

  bool LooksUnchanged(kxCMapRenderer& r) const;
  void Record(kxCMapRenderer& r, const Key& key);
  // A scroll pass's strips: true when the kept lines drew them.
  bool Patch(kxCMapRenderer& r, const Key& key);
  // A full redraw of the view moved by whole pixels: the kept pixels are
  // moved with it and only the uncovered strips drawn; false (nothing
  // drawn) for any other change.
  bool Shift(kxCMapRenderer& r, const Key& key);
  // Runs of the rectangle's pixels that differ from m_before.
  void AddRuns(const uint16_t* px, const kxIntRect_t& rect, int32_t width);
  // Drops the pixels no run holds any more, once they are most of them.
  void Compact();

  kxIOverlaySource* m_source;
  bool m_valid = false;
  bool m_linesValid = false;  // m_lines are in the last pass's image
  Key m_key;
  std::vector<Line> m_lines;
  std::vector<Look> m_looks;
  std::vector<Run> m_runs;
  std::vector<uint16_t> m_pixels;
  std::vector<uint16_t> m_before;
};
