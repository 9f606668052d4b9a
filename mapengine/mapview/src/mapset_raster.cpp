// The raster maps of the loaded map set under the view: see
// kx/mapview/mapset_render_engine.h.
#include "kx/mapview/mapset_render_engine.h"
#include "kx/mapview/rotated_image.h"
#include "kx/raster/raster_renderer.h"
#include "kx/raster/raster_store.h"
#include "kx/view/db_view.h"

kxCMapSetRasterPlacement::kxCMapSetRasterPlacement(kxCMapSetRenderEngine* engine)
    : m_pEngine(engine),
      m_pView(std::make_unique<kxCDbView>(&engine->View())),
      m_pStore(std::make_unique<kxCRegistryRasterStore>()),
      m_pRenderer(std::make_unique<kxCRasterRenderer>()),
      m_pTransformer(std::make_unique<kxCRotatedImageTransformer>()) {
  // The renderer gets bare pointers; the view, store and transformer stay owned by this object's
  // unique_ptr members.
  m_pRenderer->SetEngineContext(m_pView.get(), m_pStore.get());
  m_pRenderer->SetImageTransformer(m_pTransformer.get());
}

// Deleting through unique_ptr needs complete types, and this file includes the raster and view
// headers.
kxCMapSetRasterPlacement::~kxCMapSetRasterPlacement() = default;

bool kxCMapSetRasterPlacement::Covers(const double bounds[4]) {
  const int32_t w = m_pEngine->Width(), h = m_pEngine->Height();
  // An empty view would otherwise turn into a rectangle ending at -1.
  if (w <= 0 || h <= 0) return false;
  // The last two arguments are the last pixel, not the size: an 800 by 600 view asks for 0..799 by
  // 0..599.
  return m_pRenderer->IsAreaCovered(bounds, 0, 0, w - 1, h - 1);
}

void kxCMapSetRasterPlacement::Draw(kxCCanvas* canvas, const double bounds[4],
                                    const kxIntRect_t& screen, int32_t rotation, float metres,
                                    kxCPerspective* perspective, bool full) {
  // Max edges become inclusive here, so an xmax of 800 is passed on as 799.
  const kxPixelRect_t rect{screen.xmin, screen.ymin, screen.xmax - 1, screen.ymax - 1};
  // The raster side decides itself whether the last image can be reused.
  (void)full;
  m_pRenderer->DrawRaster(canvas, bounds, rect, rotation, metres, perspective, false);
}

std::vector<kxRasterMapFrame_t> kxCMapSetRasterPlacement::Frames(const double bounds[4]) {
  // Extents keep the negated latitude as y.
  std::vector<kxRasterExtent_t> extents;
  m_pRenderer->GetRasterMapExtents(extents);
  std::vector<kxRasterMapFrame_t> out;
  for (const kxRasterExtent_t& e : extents) {
    // Latitudes are converted first because the test below compares them directly with bounds.
    const kxRasterMapFrame_t f{e.x1, e.x2, kxLatitudeFromViewY(e.y1), kxLatitudeFromViewY(e.y2)};
    // bounds: north, west, south, east.
    if (f.east < bounds[1] || f.west > bounds[3] || f.north < bounds[2] || f.south > bounds[0])
      continue;
    // The comparisons are strict, so a map that only touches an edge is kept: east 10 against a
    // west bound of 10 passes.
    out.push_back(f);
  }
  return out;
}
