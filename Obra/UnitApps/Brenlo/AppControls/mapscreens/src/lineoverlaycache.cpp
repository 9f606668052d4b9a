// Line overlay cache.
#include "lineoverlaycache.h"

#include <algorithm>
#include <cmath>
#include <cstring>

#include "kx/mapview/palette.h"
#include "kx/mapview/style_table.h"
#include "kx/raster/canvas.h"

namespace {

// Hands the source's items on, notes each line's colour and style, and
// drops the points that lie within half a pixel of the last one kept: a
// long trail has several points to a pixel, each costing a dashed segment.
class LookRecorder final : public kxIOverlaySource {
 public:
  LookRecorder(kxIOverlaySource& inner, std::vector<std::pair<int32_t, int32_t>>* looks,
               int32_t width, int32_t height)
      : kxIOverlaySource(kxOverlayGetKind(&inner)),
        m_inner(inner),
        m_looks(looks),
        m_width(std::max(1, width)),
        m_height(std::max(1, height)) {}
  bool Query(const double bounds[4], int32_t zoomClass, const double home[2]) override {
    // Bounds: north, west, south, east.
    m_lonStep = std::fabs(bounds[3] - bounds[1]) / m_width / 2;
    m_latStep = std::fabs(bounds[0] - bounds[2]) / m_height / 2;
    return m_inner.Query(bounds, zoomClass, home);
  }
  bool NextItem(kxOverlayItem_t* item) override {
    if (!m_inner.NextItem(item)) return false;
    const std::pair<int32_t, int32_t> look{item->colour, item->style};
    if (std::find(m_looks->begin(), m_looks->end(), look) == m_looks->end())
      m_looks->push_back(look);
    Thin(item->points);
    return true;
  }
  void End() override { m_inner.End(); }

 private:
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
  int32_t m_width, m_height;
  double m_lonStep = 0, m_latStep = 0;
};

}  // namespace

CLineOverlayCache::Key CLineOverlayCache::KeyOf(kxCMapRenderer& r) {
  Key k;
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

bool CLineOverlayCache::LooksUnchanged(kxCMapRenderer& r) const {
  kxCStyleTable* styles = r.Styles();
  for (const Look& l : m_looks)
    if (kxMapPaletteGet(l.colour) != l.native || styles->GetLineStyle(l.style) != l.styleObject)
      return false;
  return true;
}

void CLineOverlayCache::Draw(kxCMapRenderer& r) {
  kxCCanvas* c = r.Canvas();
  if (c == nullptr || c->GetPixels() == nullptr || r.PerspectiveActive() ||
      kxOverlayGetKind(m_source) != kOverlayPolylines) {
    m_valid = false;
    kxDrawOverlayObject(r, *m_source);
    return;
  }
  const Key key = KeyOf(r);
  if (m_valid && key == m_key && LooksUnchanged(r)) {
    uint16_t* px = c->GetPixels();
    for (const Run& run : m_runs)
      std::memcpy(px + run.offset, m_pixels.data() + run.first, run.length * sizeof(uint16_t));
    return;
  }
  Record(r, key);
}

void CLineOverlayCache::Record(kxCMapRenderer& r, const Key& key) {
  kxCCanvas* c = r.Canvas();
  const size_t n = static_cast<size_t>(key.width) * static_cast<size_t>(key.height);
  const uint16_t* px = c->GetPixels();
  m_before.assign(px, px + n);
  std::vector<std::pair<int32_t, int32_t>> looks;
  LookRecorder recorder(*m_source, &looks, key.width, key.height);
  kxDrawOverlayObject(r, recorder);
  px = c->GetPixels();
  m_runs.clear();
  m_pixels.clear();
  for (size_t i = 0; i < n;) {
    if (px[i] == m_before[i]) {
      ++i;
      continue;
    }
    const size_t start = i;
    while (i < n && px[i] != m_before[i]) ++i;
    m_runs.push_back({static_cast<uint32_t>(start), static_cast<uint32_t>(i - start),
                      static_cast<uint32_t>(m_pixels.size())});
    m_pixels.insert(m_pixels.end(), px + start, px + i);
  }
  m_looks.clear();
  kxCStyleTable* styles = r.Styles();
  for (const auto& [colour, style] : looks)
    m_looks.push_back({colour, style, static_cast<int32_t>(kxMapPaletteGet(colour)),
                       styles->GetLineStyle(style)});
  m_key = key;
  m_valid = true;
}
