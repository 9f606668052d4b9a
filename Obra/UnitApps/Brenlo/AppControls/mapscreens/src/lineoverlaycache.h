// A line overlay drawn once per view: the pixels a polyline source put on
// the canvas are kept as runs and written back while the view (bounds,
// rotation, zoom class, canvas and clip) and the palette colours and line
// styles of its lines stay as they were. Drawing the lines again is what
// a redraw of the map with many long trails spent its time on. Polyline
// sources only: they leave nothing behind but pixels (no labels, no icon
// groups). UI thread only.
#pragma once

#include <cstdint>
#include <vector>

#include "kx/mapview/overlay.h"

class CLineOverlayCache final : public kxIOverlayObject {
 public:
  explicit CLineOverlayCache(kxIOverlaySource* source) : m_source(source) {}
  void Draw(kxCMapRenderer& renderer) override;
  // The next Draw draws the lines again.
  void Forget() { m_valid = false; }
  bool Valid() const { return m_valid; }

 private:
  struct Key {
    const kxCCanvas* canvas = nullptr;
    int32_t width = 0, height = 0;
    double bounds[4] = {};
    int32_t rotation = 0, zoomClass = 0;
    int32_t clip[4] = {};
    bool operator==(const Key&) const = default;
  };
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

  static Key KeyOf(kxCMapRenderer& r);
  bool LooksUnchanged(kxCMapRenderer& r) const;
  void Record(kxCMapRenderer& r, const Key& key);

  kxIOverlaySource* m_source;
  bool m_valid = false;
  Key m_key;
  std::vector<Look> m_looks;
  std::vector<Run> m_runs;
  std::vector<uint16_t> m_pixels;
  std::vector<uint16_t> m_before;
};
