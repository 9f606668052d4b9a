// The tool's map view; see view.h.
#include "trekdemo/view.h"

#include <algorithm>
#include <cmath>
#include <functional>

#include "kx/maps/mapregistry.h"
#include "kx/maps/mapset.h"
#include "kx/mapview/map_view.h"
#include "kx/mapview/mapset_view_engine.h"
#include "kx/mapview/overlay.h"
#include "kx/raster_tools/scene.h"

namespace trekdemo {
namespace {

constexpr double kPi = 3.14159265358979323846;
constexpr double kMetresPerDegree = 6371008.8 * kPi / 180.0;

uint16_t Rgb(int32_t r, int32_t g, int32_t b) {
  return static_cast<uint16_t>(((r >> 3) << 11) | ((g >> 2) << 5) | (b >> 3));
}

// The map view level of a demo zoom step: the first step shows 152 m
// across the frame, the default (4) about 1.2 km.
int32_t MapViewLevel(int32_t zoom) { return std::clamp(zoom, 1, kZoomLevels) + 4; }

// The map set the engine loaded (the town's map), drawn by the map view of
// a map control: its engine view over the map set, its style table, label
// placer, built-in fonts, point symbols and the registered raster maps under
// the vector layers; the driven track and the position marker are its
// overlays. The view follows the position heading up, the position in the
// middle of the frame.
class MapViewDrawer final : public IViewDrawer {
 public:
  explicit MapViewDrawer(std::function<kxCMapSet*()> mapSet)
      : m_mapSet(std::move(mapSet)),
        m_track(kTrackStyle, kTrackPalette),
        m_outline(kMarkerOutline, 14),
        m_marker(kMarkerFill, 10),
        m_trackObject(&m_track),
        m_outlineObject(&m_outline),
        m_markerObject(&m_marker) {}
  const char* Name() const override { return "the map view over the loaded map set"; }
  bool Draw(const ViewTransform& view, std::vector<uint16_t>* pixels) override {
    const GeoPoint at = view.Centre();
    const int32_t rotation = static_cast<int32_t>(std::lround(view.Heading())) % 360;
    if (!m_view) {
      kxCMapSet* set = m_mapSet ? m_mapSet() : nullptr;
      if (set == nullptr || !set->IsLoaded()) return false;
      m_source = std::make_unique<kxCMapSetViewSource>(set);
      m_images = std::make_unique<kxCMapSetImages>(set);
      const kxViewRect_t screen{0, 0, kViewWidth, kViewHeight};
      const kxMapCentre_t centre{at.lat, at.lon, static_cast<int16_t>(rotation)};
      const double eyes[2] = {0, 0};
      m_view = std::make_unique<kxCMapView>(0, screen, screen, m_source.get(), m_images.get(),
                                            centre, MapViewLevel(view.Zoom()), true, 0, eyes, 0);
      kxCMapViewImpl* v = m_view->impl();
      if (v == nullptr || v->Image().pixels == nullptr) {
        m_view.reset();
        return false;
      }
      // The raster maps under the layers (mode 0), when any are registered.
      v->SetDrawMode(MapRegistry::GetMapCount() > 0 ? 0 : 1);
      v->AddOverlay(&m_trackObject, 13);
      v->AddOverlay(&m_outlineObject, 16);
      v->AddOverlay(&m_markerObject, 16);
    }
    kxCMapViewImpl* v = m_view->impl();
    if (v->GetZoomLevel() != MapViewLevel(view.Zoom())) v->SetZoomLevel(MapViewLevel(view.Zoom()));
    v->SetCentre(at.lat, at.lon, rotation);
    m_track.Add(at.lon, at.lat);
    m_outline.SetPosition(at.lon, at.lat, view.Heading());
    m_marker.SetPosition(at.lon, at.lat, view.Heading());
    v->Invalidate();
    int16_t offset[2];
    const kxImage_t* image = v->Draw(offset, 1);
    if (image == nullptr || image->width != kViewWidth || image->height != kViewHeight)
      return false;
    pixels->assign(image->pixels, image->pixels + static_cast<size_t>(kViewWidth) * kViewHeight);
    return true;
  }

 private:
  // The standard styles' magenta highlight line (it has its own colours).
  static constexpr int32_t kTrackStyle = 52, kTrackPalette = 284;
  std::function<kxCMapSet*()> m_mapSet;
  std::unique_ptr<kxCMapSetViewSource> m_source;
  std::unique_ptr<kxCMapSetImages> m_images;
  kxCTrackOverlay m_track;
  kxCPositionMarker m_outline, m_marker;  // the black arrow, the red one on it
  kxCOverlayObject m_trackObject, m_outlineObject, m_markerObject;
  std::unique_ptr<kxCMapView> m_view;  // before the overlays it draws go
};

}  // namespace

double MetresPerPixel(int32_t zoom) { return kxZoomLevelMetres(MapViewLevel(zoom)) / kViewWidth; }

ViewTransform::ViewTransform(GeoPoint centre, double heading, int32_t zoom)
    : m_centre(centre),
      m_heading(static_cast<double>(std::lround(heading) % 360)),
      m_zoom(zoom),
      m_mpp(MetresPerPixel(zoom)) {
  m_sin = std::sin(m_heading * kPi / 180.0);
  m_cos = std::cos(m_heading * kPi / 180.0);
  m_latMetres = kMetresPerDegree;
  m_lonMetres = kMetresPerDegree * std::cos(centre.lat * kPi / 180.0);
}

void ViewTransform::ToScreen(GeoPoint p, double* x, double* y) const {
  const double east = (p.lon - m_centre.lon) * m_lonMetres;
  const double north = (p.lat - m_centre.lat) * m_latMetres;
  // Turn the map so the heading points up.
  const double right = east * m_cos - north * m_sin;
  const double ahead = east * m_sin + north * m_cos;
  *x = kMarkerX + right / m_mpp;
  *y = kMarkerY - ahead / m_mpp;
}

GeoPoint ViewTransform::ToMap(double x, double y) const {
  const double right = (x - kMarkerX) * m_mpp, ahead = (kMarkerY - y) * m_mpp;
  const double east = right * m_cos + ahead * m_sin;
  const double north = -right * m_sin + ahead * m_cos;
  return {m_centre.lon + east / m_lonMetres, m_centre.lat + north / m_latMetres};
}

std::unique_ptr<IViewDrawer> MakeMapSetDrawer(std::function<kxCMapSet*()> mapSet) {
  return std::make_unique<MapViewDrawer>(std::move(mapSet));
}

bool WriteFramePng(const std::string& path, const std::vector<uint16_t>& pixels, int32_t width,
                   int32_t height) {
  return kxWriteScenePng(path, pixels, width, height, false);
}

bool WriteContactSheet(const std::string& path, const std::vector<std::vector<uint16_t>>& frames,
                       int32_t columns) {
  if (frames.empty() || columns <= 0) return false;
  const int32_t w = kViewWidth / 2, h = kViewHeight / 2, gap = 4;
  const int32_t n = static_cast<int32_t>(frames.size());
  const int32_t cols = std::min(columns, n), rows = (n + cols - 1) / cols;
  const int32_t sheetW = cols * (w + gap) + gap, sheetH = rows * (h + gap) + gap;
  std::vector<uint16_t> sheet(static_cast<size_t>(sheetW) * sheetH, Rgb(60, 60, 60));
  for (int32_t i = 0; i < n; ++i) {
    const int32_t ox = gap + (i % cols) * (w + gap), oy = gap + (i / cols) * (h + gap);
    for (int32_t y = 0; y < h; ++y)
      for (int32_t x = 0; x < w; ++x)
        sheet[static_cast<size_t>(oy + y) * sheetW + ox + x] =
            frames[i][static_cast<size_t>(2 * y) * kViewWidth + 2 * x];
  }
  return kxWriteScenePng(path, sheet, sheetW, sheetH, false);
}

}  // namespace trekdemo
