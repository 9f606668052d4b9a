/*
 * Draws one pass of the map onto the bound canvas by building an ordered list of steps and then
 * running it. Bind must come first, since it supplies the canvas, engine and style table that the
 * drawing methods dereference. DrawPass stores the scroll offset, BuildList turns the engine's
 * layers, the raster and the overlays into m_list, and RunList hands the entries to RunStep, which
 * sends object layers through kxDrawMapObject. Labels, symbols and coded segments are collected
 * during the object steps and drawn by later steps of the same list. m_saved keeps the base
 * picture between passes, so a scroll can move it and a partial pass can restore it.
 */
#include "kx/mapview/renderer.h"

#include <algorithm>
#include <cstring>

#include "kx/mapview/chart_draw.h"
#include "kx/mapview/map_view.h"
#include "kx/mapview/palette.h"
#include "kx/mapview/symbol_layer.h"

namespace {

uint32_t Native(int32_t index) { return static_cast<uint32_t>(kxMapPaletteGet(index)); }

// Copies src into dst moved by (dx, dy); uncovered pixels keep dst's.
void BlitShifted(uint16_t* dst, const uint16_t* src, int32_t w, int32_t h, int32_t dx, int32_t dy) {
  for (int32_t y = 0; y < h; ++y) {
    // Row y of the target comes from row y - dy of the source; rows whose source lies outside the
    // image are left alone.
    const int32_t sy = y - dy;
    if (sy < 0 || sy >= h) continue;
    // With w = 200 and dx = -30 this gives columns 0 to 169, read from source column 30 on. A
    // shift of a full width or more leaves no columns and the row is skipped.
    const int32_t x0 = std::max(0, dx), x1 = std::min(w, w + dx);
    if (x0 >= x1) continue;
    std::memcpy(dst + y * w + x0, src + sy * w + (x0 - dx),
                static_cast<size_t>(x1 - x0) * sizeof(uint16_t));
  }
}

// The box from (0, 0) to (right, bottom) as a filled polygon with a
// one-pixel outline on all four sides.
void FillOutlinedBox(kxCCanvas* canvas, int32_t right, int32_t bottom, uint32_t fill,
                     uint32_t outline) {
  // The corners are inclusive pixel positions, so callers covering the whole canvas pass width - 1
  // and height - 1.
  const kxPoint_t ring[4] = {{0, 0}, {right, 0}, {right, bottom}, {0, bottom}};
  canvas->FillPolygon(ring, 4, fill);
  for (int32_t i = 0; i < 4; ++i) {
    const kxPoint_t a = ring[i], b = ring[(i + 1) % 4];
    canvas->DrawThinLine(a.x, a.y, b.x, b.y, outline);
  }
}

}  // namespace

kxCMapRenderer::kxCMapRenderer() = default;
kxCMapRenderer::~kxCMapRenderer() = default;

void kxCMapRenderer::LoadDefaultStyles() {
  if (kxCStyleTable* styles = Styles()) styles->LoadDefaultDefinitions();
}

void kxCMapRenderer::LoadAlternativeStyles() {
  if (kxCStyleTable* styles = Styles()) styles->LoadAlternativeDefinitions();
}

// Canvas and styles must not be null, as both are used right here. Binding also returns the view
// to zoom class 3 without tilt, so zoom and tilt have to be set again afterwards.
void kxCMapRenderer::Bind(kxCCanvas* canvas, kxIRenderEngine* engine, kxCStyleTable* styles) {
  m_pCanvas = canvas;
  m_pEngine = engine;
  m_pStyles = styles;
  const int32_t w = canvas->GetWidth(), h = canvas->GetHeight();
  // The saved background fits one canvas size. Once emptied, it fails the size checks in
  // PatchStrips and RunStep until a full pass fills it again.
  if (w != m_nSavedW || h != m_nSavedH) {
    m_saved.clear();
    m_nSavedW = w, m_nSavedH = h;
  }
  m_pStyles->Apply(3, 0);
  m_fTilt = 0.0f;
  m_Perspective.Setup(0, 0, w, h, 0.0f, 0);
  // A sink put in from outside stays; the own ones are made for this canvas.
  const bool ownSymbols = m_pSymbols == nullptr || m_pSymbols == m_pOwnSymbols.get();
  // Both ownership tests must run before the unique_ptrs below are replaced, because afterwards
  // the old sinks are gone and a comparison with them would tell nothing.
  const bool ownLabels = m_pLabels == nullptr || m_pLabels == m_pOwnLabels.get();
  m_pOwnSymbols = std::make_unique<kxCSymbolLayer>();
  // The placer is given the addresses of the style table's styles, the canvas and this renderer's
  // m_Perspective, so it is rebuilt with every Bind.
  m_pOwnPlacer = std::make_unique<kxCLabelPlacer>(&styles->Styles(), canvas, &m_Perspective);
  m_pOwnLabels = std::make_unique<kxCPlacerLabels>(m_pOwnPlacer.get());
  if (ownSymbols) SetSymbolLayer(m_pOwnSymbols.get());
  if (ownLabels) SetLabelSink(m_pOwnLabels.get());
  if (m_pSymbols != nullptr) m_pSymbols->Reset();
}

void kxCMapRenderer::SetZoomClass(int32_t zoom) {
  // The comparison has to precede Apply, which changes the zoom class it reads. Collected symbols
  // belong to the old zoom and are dropped when it differs.
  if (zoom != m_pStyles->GetZoomClass() && m_pSymbols != nullptr) m_pSymbols->Reset();
  m_pStyles->Apply(zoom, m_pStyles->GetPerspective());
}

void kxCMapRenderer::SetTilt(float tilt) {
  // Styles switch to their perspective set above a tilt of 0.1; exactly 0.1f still counts as flat.
  m_pStyles->Apply(m_pStyles->GetZoomClass(), tilt > 0.1f ? 1 : 0);
  m_Perspective.Setup(0, 0, m_pCanvas->GetWidth(), m_pCanvas->GetHeight(), tilt, 0);
  if (tilt != m_fTilt && m_pSymbols != nullptr) m_pSymbols->Reset();
  m_fTilt = tilt;
}

void kxCMapRenderer::AddOverlay(kxIOverlayObject* object, int32_t list) {
  // Lists 12 to 16 map to slots 0 to 4, and the same numbers serve as overlay step codes. Objects
  // are held as plain pointers, so they must outlive their registration. Adding one twice makes it
  // draw twice.
  if (list < 12 || list > 16 || object == nullptr) return;
  m_overlays[list - 12].push_back(object);
}

void kxCMapRenderer::RemoveOverlay(kxIOverlayObject* object, int32_t list) {
  if (list < 12 || list > 16) return;
  auto& v = m_overlays[list - 12];
  // Removes all entries of the object from this list, duplicates included, and does not delete the
  // object.
  v.erase(std::remove(v.begin(), v.end(), object), v.end());
}

void kxCMapRenderer::SetLayerKind(int32_t kind, bool on) {
  if (kind >= 0 && kind < 6) m_kinds[kind] = on;
}

kxIntRect_t kxCMapRenderer::GetScreenRect() {
  kxIntRect_t r{0, 0, m_pCanvas->GetWidth(), m_pCanvas->GetHeight()};
  // In perspective the rectangle may differ from the canvas. The call takes both x limits first,
  // unlike the field order of the rectangle.
  if (PerspectiveActive()) m_Perspective.GetVisibleRect(&r.xmin, &r.xmax, &r.ymin, &r.ymax);
  return r;
}

void kxCMapRenderer::ScreenRectToBounds(const kxIntRect_t& rect, double out[4]) {
  // Starting values that the first corner always replaces.
  double north = -90, west = 180, south = 90, east = -180;
  // All four corners are converted because in a rotated view the northernmost or westernmost point
  // can be any of them. The result order is north, west, south, east.
  const int32_t xs[2] = {rect.xmin, rect.xmax}, ys[2] = {rect.ymin, rect.ymax};
  for (int32_t x : xs)
    for (int32_t y : ys) {
      double lon = 0, lat = 0;
      m_pEngine->ScreenToMap(x, y, &lon, &lat);
      north = std::max(north, lat), south = std::min(south, lat);
      west = std::min(west, lon), east = std::max(east, lon);
    }
  out[0] = north, out[1] = west, out[2] = south, out[3] = east;
}

void kxCMapRenderer::GetVisibleBounds(double out[4]) { ScreenRectToBounds(GetScreenRect(), out); }

void kxCMapRenderer::DrawWithStyle(kxCLinePrimitive* primitive, const kxPoint_t* points,
                                   int32_t count, uint32_t colour) {
  // Points arrive in flat screen coordinates; the projection, if active, happens inside the
  // primitive. Fewer than two points make no line and are ignored.
  if (primitive == nullptr || count < 2) return;
  if (PerspectiveActive())
    primitive->DrawProjected(&m_Perspective, points, count, colour);
  else
    primitive->Draw(points, count, colour);
}

void kxCMapRenderer::DrawAreaWithStyle(kxCAreaPrimitive* primitive, const kxPoint_t* points,
                                       int32_t count, uint32_t colour) {
  if (primitive == nullptr || count < 3) return;
  if (PerspectiveActive())
    primitive->DrawProjected(&m_Perspective, points, count, colour, nullptr);
  else
    primitive->Draw(points, count, colour, nullptr);
}

void kxCMapRenderer::DrawPass(bool full, bool labelsAndSymbols, int32_t drawMode, int32_t scrollX,
                              int32_t scrollY) {
  m_bFull = full;
  // The offsets must be set before BuildList, which picks the area to query from them, and stay in
  // force until the saved background has been shifted in RunList.
  m_nScrollX = scrollX, m_nScrollY = scrollY;
  m_bLabelsAndSymbols = labelsAndSymbols;
  m_pStyles->Apply(m_pStyles->GetZoomClass(), m_pStyles->GetPerspective());
  BuildList(full, drawMode);
  RunList();
  // Runs after the whole list, so the selection lies over labels and overlays.
  DrawSelection();
  m_list.clear();
  // Closes what QueryLayers and BeginDrawing opened in BuildList, so both calls must stay behind
  // RunList, which still reads layers from the engine.
  m_pEngine->EndLayers();
  m_pEngine->EndDrawing();
  // Back to zero so that nothing run between passes takes this pass for a scroll.
  m_nScrollX = m_nScrollY = 0;
}

void kxCMapRenderer::BuildList(bool full, int32_t drawMode) {
  const int32_t w = m_pCanvas->GetWidth(), h = m_pCanvas->GetHeight();
  kxIntRect_t visible{0, 0, w, h};
  kxIntRect_t shifted{};
  bool hasShifted = false;
  const int32_t dx = m_nScrollX, dy = m_nScrollY;
  if (PerspectiveActive()) {
    // A perspective view queries its whole visible area even when scrolling.
    visible = GetScreenRect();
  } else if (dx != 0 && dy != 0) {
    // A diagonal scroll uncovers an L-shaped area that one rectangle cannot describe, so the full
    // view is kept and the moved view goes to the query as a second rectangle.
    shifted = {visible.xmin + dx, visible.ymin + dy, visible.xmax + dx, visible.ymax + dy};
    hasShifted = true;
  } else if (dx != 0) {
    // A scroll along one axis needs just the uncovered strip. On a canvas 200 wide, dx = -30
    // leaves x from 170 to 200 and dx = 30 leaves 0 to 30.
    if (dx < 0)
      visible.xmin = visible.xmax + dx;
    else
      visible.xmax = visible.xmin + dx;
  } else if (dy != 0) {
    if (dy < 0)
      visible.ymin = visible.ymax + dy;
    else
      visible.ymax = visible.ymin + dy;
  }
  // On such a scroll m_bounds covers the strip alone, and the raster steps that read it later are
  // limited in the same way.
  ScreenRectToBounds(visible, m_bounds);
  // Three extra pixels on every side let lines and symbols that cross the edge of the area still
  // be drawn there.
  m_pEngine->SetDrawExtent(
      {visible.xmin - 3, visible.ymin - 3, visible.xmax + 3, visible.ymax + 3});
  m_pEngine->QueryLayers(visible, m_nQueryMode, hasShifted ? &shifted : nullptr);
  m_pEngine->BeginDrawing();
  const std::vector<kxDrawLayerEntry_t> entries = m_pEngine->DrawLayers();
  m_overlayFeatures.clear();

  m_list.clear();
  if (full) {
    if (m_pLabels != nullptr) m_pLabels->Clear();
    m_pCanvas->SetClip(0, w, 0, h);
    if (m_bBackground) {
      // With equal fill and outline colours one plain fill gives the same picture as the box.
      if (kxMapPaletteGet(262) == kxMapPaletteGet(263)) {
        m_pCanvas->FillClip(Native(262));
      } else {
        FillOutlinedBox(m_pCanvas, w - 1, h - 1, Native(262), Native(263));
      }
    }
    if (m_pSymbols != nullptr) m_pSymbols->Reset();
    m_pStyles->ResetDeferred(false);
    bool layers = true;
    // A scroll pass follows what the last full pass without scroll decided, through
    // m_bRasterDrawn. Deciding anew from the narrow strip could mix raster and vector content in
    // one picture.
    if (dx != 0 || dy != 0) {
      if (m_bRasterDrawn) {
        m_list.push_back({kStepRaster, -1});
        // In modes other than 0 the raster replaces the vector layers. The two steps that the
        // layer list would otherwise bring are then added by hand, as overlays 12 to 15 are placed
        // relative to them.
        if (drawMode != 0) {
          m_list.push_back({kStepPosition, -1});
          m_list.push_back({kStepBaseComplete, -1});
          layers = false;
        }
      }
    } else {
      // Mode 0 draws the raster under the vector layers whenever there is one, mode 2 uses it if
      // it covers the bounds, and other modes go without it.
      bool raster = false;
      if (drawMode == 0)
        raster = m_pRaster != nullptr;
      else if (drawMode == 2)
        raster = m_pRaster != nullptr && m_pRaster->Covers(m_bounds);
      if (raster) {
        m_list.push_back({kStepRaster, -1});
        m_bRasterDrawn = true;
        if (drawMode != 0) {
          m_list.push_back({kStepPosition, -1});
          m_list.push_back({kStepBaseComplete, -1});
          layers = false;
        }
      } else {
        m_bRasterDrawn = false;
      }
    }
    if (layers)
      for (const kxDrawLayerEntry_t& e : entries) m_list.push_back({e.code, e.layer});
  } else {
    // A partial pass draws no layers; it starts from the picture kept by the last
    // kStepBaseComplete.
    m_list.push_back({kStepSavedBackground, -1});
  }
  m_list.push_back({kStepRasterFrames, -1});
  if (m_bLabelsAndSymbols && m_kinds[kLayerPoi]) m_list.push_back({kStepSymbols, -1});
  if (m_bLabelsAndSymbols && m_kinds[kLayerPlaceRef]) m_list.push_back({kStepLabels, -1});
  m_list.push_back({kStepMarker23, -1});

  m_list.push_back({kStepOverlay16, -1});
  // The anchor is the last step that finishes the base picture. If there is none, overlay lists 13
  // to 15 are not scheduled.
  auto anchor = m_list.end();
  for (auto it = m_list.begin(); it != m_list.end(); ++it)
    if (it->code == kStepBaseComplete || it->code == kStepSavedBackground) anchor = it;
  if (anchor != m_list.end()) {
    // Inserting before the same anchor keeps the order written here: deferred, overlay 13, segment
    // buffer, anchor. These land in the saved picture, whereas 14 and 15 come after it and are
    // redrawn in partial passes too. The iterator is reused, so m_list needs a container whose
    // inserts leave iterators valid.
    if (full) {
      m_list.insert(anchor, {kStepDeferred, -1});
      m_list.insert(anchor, {kStepOverlay13, -1});
      m_list.insert(anchor, {kStepSegmentBuffer, -1});
    }
    auto after = std::next(anchor);
    m_list.insert(after, {kStepOverlay14, -1});
    m_list.insert(after, {kStepOverlay15, -1});
  }
  if (full) {
    // A full pass whose raster replaces the layers ends up as raster, position, overlay 12,
    // deferred, overlay 13, segment buffer, base complete, overlays 14 and 15, raster frames,
    // symbols, labels, marker 23, overlay 16.
    auto first = std::find_if(m_list.begin(), m_list.end(),
                              [](const Step& s) { return s.code == kStepPosition; });
    if (first != m_list.end()) m_list.insert(std::next(first), {kStepOverlay12, -1});
  }
  m_pCanvas->SetClip(0, w, 0, h);
  // Emptied before the steps run, since DrawLineObject refills it during the object layers and
  // kStepSegmentBuffer draws it.
  if (m_pSegments != nullptr) m_pSegments->Clear();
}

void kxCMapRenderer::RunList() {
  m_lastSteps.clear();
  // Lives for one pass. Once a raster step has run, the category steps behind it are skipped so
  // that they don't paint over the raster.
  bool rasterRun = false;
  for (const Step& s : m_list) {
    m_lastSteps.push_back(s.code);
    RunStep(s, &rasterRun);
  }
}

void kxCMapRenderer::FlushPass0and2() {
  // Passes 0 and 2 are flushed after each overlay object, so its lines appear before the next
  // object draws. Passes 1 and 3 wait for kStepBaseComplete.
  m_pStyles->FlushDeferred(0, &m_Perspective);
  m_pStyles->FlushDeferred(2, &m_Perspective);
  m_pStyles->ResetDeferred(false);
}

void kxCMapRenderer::DrawOverlays(int32_t list) {
  // Copy: an overlay may remove itself while drawing.
  const std::vector<kxIOverlayObject*> objects = m_overlays[list - 12];
  // Because the copy is walked, an object that another one removes meanwhile is still drawn and
  // must stay alive until the loop ends.
  for (kxIOverlayObject* o : objects) {
    o->Draw(*this);
    FlushPass0and2();
  }
}

// Lists the canvas areas that a scroll uncovers, for overlay lists 12 and 13. An early return
// leaves m_patch empty.
void kxCMapRenderer::PatchStrips() {
  m_patch.clear();
  const int32_t w = m_pCanvas->GetWidth(), h = m_pCanvas->GetHeight();
  const int32_t dx = m_nScrollX, dy = m_nScrollY;
  // Only a scroll pass over a saved background of this size shifts it.
  if (!m_bFull || (dx == 0 && dy == 0) || PerspectiveActive() ||
      m_saved.size() != static_cast<size_t>(w) * static_cast<size_t>(h))
    return;
  // For a 200 by 100 canvas with dx = -30 and dy = 10 the strips are (170, 0)-(200, 100) and (0,
  // 0)-(200, 10); they overlap in the corner. The clamps keep a scroll beyond the canvas size
  // within it.
  if (dx < 0) m_patch.push_back({std::max(0, w + dx), 0, w, h});
  if (dx > 0) m_patch.push_back({0, 0, std::min(w, dx), h});
  if (dy < 0) m_patch.push_back({0, std::max(0, h + dy), w, h});
  if (dy > 0) m_patch.push_back({0, 0, w, std::min(h, dy)});
}

void kxCMapRenderer::DrawCategory(int16_t reference, bool fill) {
  const int32_t type = m_pEngine->MapType(reference);
  if (type < 1 || type > 5) return;
  const int32_t colour =
      fill ? m_pStyles->GetCategoryFillColour(type) : m_pStyles->GetCategoryOutlineColour(type);
  // Colour 0 means that this category is not drawn, so it can't be used as a real black here.
  if (colour == 0) return;
  std::vector<kxPoint_t> ring;
  if (!m_pEngine->CoveragePolygon(reference, &ring) || ring.size() < 3) return;
  DrawAreaWithStyle(m_pStyles->GetAreaStyle(fill ? 8 : 2), ring.data(),
                    static_cast<int32_t>(ring.size()), static_cast<uint32_t>(colour));
}

void kxCMapRenderer::DrawRasterFrames() {
  if (m_pRaster == nullptr) return;
  // Frames share the fill colour of category 4, and switching that colour to 0 hides them all.
  const int32_t colour = m_pStyles->GetCategoryFillColour(4);
  if (colour == 0) return;
  for (const kxRasterMapFrame_t& f : m_pRaster->Frames(m_bounds)) {
    kxPoint_t ring[5];
    // Corners are converted one by one, so a frame may become a turned quadrilateral in a rotated
    // view. The first corner is repeated to close the ring.
    m_pEngine->MapToScreen(f.west, f.north, &ring[0].x, &ring[0].y);
    m_pEngine->MapToScreen(f.east, f.north, &ring[1].x, &ring[1].y);
    m_pEngine->MapToScreen(f.east, f.south, &ring[2].x, &ring[2].y);
    m_pEngine->MapToScreen(f.west, f.south, &ring[3].x, &ring[3].y);
    ring[4] = ring[0];
    DrawAreaWithStyle(m_pStyles->GetAreaStyle(8), ring, 5, static_cast<uint32_t>(colour));
  }
}

void kxCMapRenderer::DrawObjectLayer(int16_t reference) {
  kxIRenderLayer* layer = m_pEngine->Layer(reference);
  if (layer == nullptr) return;
  const int32_t kind = layer->Kind();
  // The range check guards the index into m_kinds, which has the six slots that SetLayerKind
  // accepts.
  if (kind < 0 || kind > 5 || !m_kinds[kind]) return;
  for (const kxRenderObject_t& o : layer->Objects()) kxDrawMapObject(*this, o);
}

void kxCMapRenderer::RunStep(const Step& step, bool* rasterRun) {
  const int32_t w = m_pCanvas->GetWidth(), h = m_pCanvas->GetHeight();
  switch (step.code) {
    case kStepContours:
      if (m_kinds[kLayerOther]) {
        kxCLabelPlacer* labels =
            m_kinds[kLayerPlaceRef] && m_pLabels != nullptr ? m_pLabels->Placer() : nullptr;
        kxDrawContours(m_pEngine->Contours(step.layer), m_pCanvas, Perspective(), labels);
      }
      break;
    case kStepCategoryOutline:
      if (!*rasterRun) DrawCategory(step.layer, false);
      break;
    case kStepCategoryFill:
      if (!*rasterRun) DrawCategory(step.layer, true);
      break;
    case kStepObjects: DrawObjectLayer(step.layer); break;
    case kStepBoundary: {
      std::vector<kxPoint_t> ring;
      if (m_pEngine->BoundaryPolygon(step.layer, &ring) && ring.size() > 2)
        DrawAreaWithStyle(m_pStyles->GetAreaStyle(8), ring.data(),
                          static_cast<int32_t>(ring.size()), Native(277));
      break;
    }
    case kStepBaseComplete: {
      // Passes 1 and 3 have to be flushed before the pixels are copied below, or they would be
      // missing from the saved picture.
      m_pStyles->FlushDeferred(1, &m_Perspective);
      m_pStyles->FlushDeferred(3, &m_Perspective);
      m_pStyles->ResetDeferred(true);
      const int32_t horizon = PerspectiveActive() ? m_Perspective.HorizonRow() : 0;
      if (horizon > 0) {
        FillOutlinedBox(m_pCanvas, w - 1, horizon + 3, Native(333), Native(334));
      }
      uint16_t* px = m_pCanvas->GetPixels();
      if (px != nullptr) {
        const size_t n = static_cast<size_t>(w) * static_cast<size_t>(h);
        // On a scroll the old picture, moved, covers what was just drawn, except in the uncovered
        // strips. With w = 200 and dx = -30, columns 0 to 169 come from m_saved and 170 to 199 are
        // new.
        if (m_saved.size() == n && (m_nScrollX != 0 || m_nScrollY != 0))
          BlitShifted(px, m_saved.data(), w, h, m_nScrollX, m_nScrollY);
        // Saved after the shift, so the next scroll starts from the merged picture.
        m_saved.assign(px, px + n);
      }
      break;
    }
    case kStepDeferred: FlushPass0and2(); break;
    case kStepOverlay12:
    case kStepOverlay13:
      // The strips are valid just while these two lists draw; m_patch is emptied right after.
      PatchStrips();
      DrawOverlays(step.code);
      m_patch.clear();
      break;
    case kStepOverlay14:
    case kStepOverlay15:
    case kStepOverlay16: DrawOverlays(step.code); break;
    case kStepSegmentBuffer:
      kxDrawSegmentBuffer(m_pSegments.get(), m_pStyles, Perspective());
      // Drawing the buffer can leave deferred work behind, which must reach the canvas before the
      // base picture is saved in the next step.
      FlushPass0and2();
      break;
    case kStepSymbols:
      if (m_pSymbols != nullptr) m_pSymbols->Draw(m_pCanvas);
      break;
    case kStepLabels:
      if (m_pLabels != nullptr) m_pLabels->Draw(m_pCanvas);
      break;
    case kStepRaster:
      if (!*rasterRun && m_pRaster != nullptr) {
        // Turns the view's rotation into the opposite whole-degree angle from 0 to 359: 90.4 gives
        // 270, and 0 gives 360, which wraps to 0. The second remainder lifts negative values into
        // the range.
        const int32_t rotation =
            ((static_cast<int32_t>(360 - m_pEngine->Rotation() + 0.5) % 360) + 360) % 360;
        const float metres = static_cast<float>(kxZoomLevelMetres(m_pStyles->GetZoomClass()));
        m_pRaster->Draw(m_pCanvas, m_bounds, GetScreenRect(), rotation, metres, Perspective(),
                        m_bFull);
      }
      *rasterRun = true;
      break;
    case kStepSavedBackground: {
      uint16_t* px = m_pCanvas->GetPixels();
      // After a size change m_saved no longer matches and the canvas is left as it is.
      if (px != nullptr && m_saved.size() == static_cast<size_t>(w) * static_cast<size_t>(h))
        std::copy(m_saved.begin(), m_saved.end(), px);
      break;
    }
    case kStepRasterFrames: DrawRasterFrames(); break;
    default:  // position marker and markers 8, 9, 23 draw nothing
      break;
  }
}

namespace {

// A chart point: a sounding's label, an annotation (a small cross and its
// text placed by its placement code) or a light sector.
void DrawChartPoint(kxCMapRenderer& r, const kxRenderChart_t& c, kxPoint_t p) {
  kxILabelSink* labels = r.Labels();
  // The three kinds exclude each other in this order: a point with a depth spot shows neither its
  // annotation nor its light.
  if (c.hasDepthSpot) {
    if (labels != nullptr) labels->Add(c.depthSpot, p.x, p.y, 19);
  } else if (c.hasAnnotation) {
    if (c.annotationMark) {
      r.Canvas()->DrawThinLine(p.x - 1, p.y, p.x + 2, p.y, 0);
      r.Canvas()->DrawThinLine(p.x, p.y - 1, p.x, p.y + 2, 0);
    }
    kxCLabelDrawer* style = r.Styles()->GetTextStyle(0);
    const int32_t w = style != nullptr ? style->GetWidth(c.annotation.c_str()) : 0;
    const int32_t h = style != nullptr ? style->GetHeight() : 0;
    // The code is column plus three times row. Code 5 gives column 2 and row 1, so the text moves
    // left by its full width and up by a quarter of its height.
    const int32_t across = c.annotationPlacement % 3, down = c.annotationPlacement / 3;
    int32_t x = p.x, y = p.y;
    if (across == 1) x -= w / 4;
    if (across == 2) x -= w;
    if (down == 1) y -= h / 4;
    if (down >= 2) y -= h;
    // The label's y is the bottom of the text, hence the added height; a positive annotationDy
    // moves it up. For p = (100, 50), a 40 by 12 text, code 5 and no offsets, the label goes to
    // (60, 59).
    if (labels != nullptr) labels->Add(c.annotation, x + c.annotationDx, y + h - c.annotationDy, 0);
  } else if (c.hasLight) {
    const double turn = r.Engine() != nullptr ? r.Engine()->Rotation() : 0;
    const kxLightColour_t lc = kxLightColourOf(c.lightColour);
    const uint32_t colour = r.Canvas()->ColorFromRGB(lc.red, lc.green, lc.blue);
    // Light limits are stored in hundredths, so 12345 means 123.45, and the view's rotation is
    // added to turn the sector with the map.
    kxDrawLightSector(r.Canvas(), r.Perspective(), p.x, p.y, c.lightStart / 100.0 + turn,
                      c.lightEnd / 100.0 + turn, colour, lc.solid);
  }
}

// The object's own text style (a road shield's), else the label manager's
// choice for its class and display type.
int32_t LabelStyle(const kxRenderObject_t& o) {
  return o.textStyle >= 0 ? o.textStyle
                          : kxCLabelPlacer::GetLabelStyle(o.objectClass, o.displayType, 5);
}

// A place text sits in its box, placed for the text's size in its style's
// font: at the box's left-bottom corner, or its centre for the shield
// styles 5..9.
kxPoint_t TextBoxAnchor(const kxRenderObject_t& o, int32_t textStyle, kxCStyleTable* styles) {
  kxCLabelDrawer* drawer = styles != nullptr ? styles->GetTextStyle(textStyle) : nullptr;
  const kxFont_t* font = drawer != nullptr ? drawer->GetFont() : nullptr;
  const int32_t w = TextWidth(o.name.c_str(), font);
  const int32_t h = font != nullptr ? font->height : 0;
  const kxLabelRect_t b = kxPlaceLabel(o.textBox, o.textCode, w, h);
  // The sums are made in 64 bits because two large coordinates could overflow 32.
  if (textStyle >= 5 && textStyle <= 9)
    return {static_cast<int32_t>((int64_t{b.left} + b.right) / 2),
            static_cast<int32_t>((int64_t{b.top} + b.bottom) / 2)};
  return {b.left, b.bottom};
}

// The label of a line part goes on the part's middle (the label sink takes
// one point).
void AddPartLabel(kxCMapRenderer& r, const std::string& text, const kxPoint_t* pts, int32_t n,
                  int32_t textStyle) {
  // For five points both indices are 2, the middle vertex; for four they are 1 and 2, and the
  // label goes halfway between them. Needs at least one point and a label sink, which
  // DrawLineObject checks.
  const kxPoint_t a = pts[(n - 1) / 2], b = pts[n / 2];
  r.Labels()->Add(text, (a.x + b.x) / 2, (a.y + b.y) / 2, textStyle);
}

// Depth contours are labelled with their depth: display types 48 and 49
// with the static value, the others with the depth value less its two unit
// characters.
void AddDepthLabel(kxCMapRenderer& r, const kxRenderObject_t& o, const kxPoint_t* pts, int32_t n) {
  std::string text;
  int32_t textStyle = 14;
  if (o.displayType == 48 || o.displayType == 49) {
    if (o.chart->hasStaticValue) text = o.chart->staticValue;
    textStyle = 17;
  } else if (o.chart->hasDepthValue && o.chart->depthValue.size() > 2) {
    // "20 m" becomes "20". The size check above keeps the subtraction from wrapping and a bare
    // unit from becoming a label.
    text = o.chart->depthValue.substr(0, o.chart->depthValue.size() - 2);
  }
  if (!text.empty()) AddPartLabel(r, text, pts, n, textStyle);
}

bool DrawLineObject(kxCMapRenderer& r, const kxRenderObject_t& o, uint32_t colour,
                    kxCLinePrimitive* line) {
  const int32_t count = static_cast<int32_t>(o.points.size());
  // An object without points is the one case that returns false; a missing line style counts as
  // handled, but then its labels and segments are left out too.
  if (count == 0) return false;
  if (line == nullptr) return true;
  const bool labels = r.PlaceRefOn() && r.Labels() != nullptr;
  // Parts that claim more points than the object has end at its last point.
  std::vector<int32_t> parts = o.parts;
  if (parts.empty()) parts.push_back(count);
  int32_t start = 0;
  for (int32_t n : parts) {
    if (start >= count) break;
    // With 10 points and parts of 4 and 8, the second part is cut to the 6 points left.
    n = std::min(n, count - start);
    if (n >= 2) {
      const kxPoint_t* pts = o.points.data() + start;
      // A chart object gets its depth label or none; its name is not used as a substitute.
      if (labels && o.chart)
        AddDepthLabel(r, o, pts, n);
      else if (labels && !o.name.empty())
        AddPartLabel(r, o.name, pts, n, LabelStyle(o));
      r.DrawWithStyle(line, pts, n, colour);
    }
    // Single-point parts aren't drawn but still move the start on, while negative counts move it
    // nowhere.
    start += std::max(n, 0);
  }
  kxCSegmentBuffer* buffer = r.SegmentBuffer();
  if (o.displayType < 10 && buffer != nullptr) {
    for (const kxCodedSegment_t& s : o.segments) {
      // First and last are inclusive indices into the whole object, not into a part: 3 to 7 is
      // five points. Ranges that don't fit the points are skipped.
      if (s.first < 0 || s.last < s.first || s.last >= count) continue;
      const int32_t n = s.last - s.first + 1;
      buffer->Add(o.points.data() + s.first, static_cast<uint32_t>(n * sizeof(kxPoint_t)), n,
                  s.code, 0);
    }
  }
  return true;
}

}  // namespace

bool kxDrawMapObject(kxCMapRenderer& r, const kxRenderObject_t& o) {
  kxCStyleTable* styles = r.Styles();
  const int32_t count = static_cast<int32_t>(o.points.size());
  auto colourOf = [&](int32_t resolved) {
    // Resolved values 256 to 261 stand for the object's own colour; everything else is looked up
    // in the palette.
    if (resolved >= 256 && resolved <= 261) return o.ownColour;
    return static_cast<uint32_t>(kxMapPaletteGet(resolved));
  };
  switch (o.objectClass) {
    case 11:
    case 16: {
      if (count < 1) return true;
      kxPoint_t p = o.points[0];
      // Projected once here, so the symbol, icon and name label below share one canvas position.
      if (r.PerspectiveActive()) p = r.Perspective()->Project(p.x, p.y);
      if (o.objectClass == 11 && o.chart) {
        DrawChartPoint(r, *o.chart, p);
      } else if (o.objectClass == 16 && r.Symbols() != nullptr) {
        r.Symbols()->Add(p.x, p.y, o.displayType);
      } else if (o.objectClass == 11 && o.displayType == kPatternDisplayType) {
        const kxBitmap_t* symbol = kxGetPatternSymbol(r.Canvas(), o);
        if (symbol != nullptr)
          kxDrawBitmapCentred(r.Canvas(), p.x + o.pattern->anchorX, p.y + o.pattern->anchorY,
                              symbol);
      } else {
        // Also reached by class 16 when no symbol layer is set, so its icon is then drawn directly
        // instead of being collected.
        const kxBitmap_t* icon = kxGetClassIcon(o.displayType);
        if (icon != nullptr) kxDrawBitmapCentred(r.Canvas(), p.x, p.y, icon);
      }
      if (!o.name.empty() && r.PlaceRefOn() && r.Labels() != nullptr)
        r.Labels()->Add(o.name, p.x, p.y, LabelStyle(o));
      return true;
    }
    case 12: {
      // The colour overrides are looked up by the object's own display type,
      // not by the style a remap or layer override gives it.
      const int32_t style = styles->ResolveAreaStyle(o.displayType, o.layer);
      uint32_t colour = colourOf(styles->ResolveAreaColour(o.colour, o.displayType, o.layer));
      if (o.chart && o.chart->hasDepthRange) {
        // Depth areas take the depth colour; the colour value FFFFFF hides
        // the area.
        const int32_t entry = kxDepthRangePalette(o.chart->depthFirst, o.chart->depthSecond);
        colour = static_cast<uint32_t>(kxMapPaletteGet(entry));
        // Returning here drops the name label along with the fill.
        if (colour == 0xFFFFFFu) return true;
      }
      if (count >= 1 && !o.name.empty() && r.PlaceRefOn() && r.Labels() != nullptr) {
        // A named area is labelled at the centre of its bounding box.
        int32_t left = o.points[0].x, right = left, top = o.points[0].y, bottom = top;
        for (const kxPoint_t& q : o.points) {
          left = std::min(left, q.x), right = std::max(right, q.x);
          top = std::min(top, q.y), bottom = std::max(bottom, q.y);
        }
        kxPoint_t c{static_cast<int32_t>((int64_t{left} + right) / 2),
                    static_cast<int32_t>((int64_t{top} + bottom) / 2)};
        // The centre is found in flat coordinates and projected afterwards, matching the area,
        // whose points DrawAreaWithStyle projects itself.
        if (r.PerspectiveActive()) c = r.Perspective()->Project(c.x, c.y);
        r.Labels()->Add(o.name, c.x, c.y, LabelStyle(o));
      }
      r.DrawAreaWithStyle(styles->GetAreaStyle(style), o.points.data(), count, colour);
      return true;
    }
    case 13: {
      const int32_t style = styles->ResolveLineStyle(o.displayType, o.layer);
      const int32_t colour = styles->ResolveLineColour(o.colour, o.displayType, o.layer);
      return DrawLineObject(r, o, colourOf(colour), styles->GetLineStyle(style));
    }
    case 15:
      if ((count >= 1 || o.hasTextBox) && !o.name.empty() && r.PlaceRefOn() &&
          r.Labels() != nullptr) {
        const int32_t textStyle = LabelStyle(o);
        kxPoint_t p = count >= 1 ? o.points[0] : kxPoint_t{0, 0};
        // A text box takes precedence over the first point, and an object with a box needs no
        // points at all. The box is in flat coordinates, so projection follows.
        if (o.hasTextBox) p = TextBoxAnchor(o, textStyle, styles);
        if (r.PerspectiveActive()) p = r.Perspective()->Project(p.x, p.y);
        r.Labels()->Add(o.name, p.x, p.y, textStyle);
      }
      return true;
    default: return true;
  }
}
