/*
 * Runs a map view: it keeps position, zoom, rotation and scroll state, has an engine convert
 * between degrees and pixels, and has a renderer draw into an image the screen is a window of.
 * Input mostly moves that window or marks the view dirty; Draw then calls UpdateTransform, which
 * folds the pan into the engine's view. Three centres are kept: the last reported position (home),
 * the wanted one, and the one applied to the engine. Canvas, styles and engine are replaced on
 * resize or tilt changes, and the renderer must be bound again each time.
 */
#include "kx/mapview/map_view.h"
#include "kx/core/objrecord.h"
#include "kx/decoders/linedecoders.h"
#include "kx/draw/viewcontext.h"
#include "kx/geometry/geometry.h"
#include "kx/maps/dbregistry.h"
#include "kx/maps/featurequery.h"
#include "kx/maps/mapset.h"
#include "kx/mapview/layer_access.h"
#include "kx/raster/tile_cache.h"

#include <algorithm>
#include <cmath>
#include <cstdio>
#include <cstring>
#include <limits>

namespace {

// Indexed by zoom level. Views use 1 to 24, and entry 0 repeats entry 1. ZoomToFit takes the first
// large enough entry, so the values must keep rising from level 1 on.
constexpr double kLevelMetres[kZoomLevels] = {
    30.48,      30.48,      60.96,      91.44,     152.4,      243.84,     396.8496,
    793.6992,   1190.5488,  1587.3984,  2381.0976, 3174.7968,  4762.1952,  7936.992,
    12699.1872, 19238.976,  31747.968,  63495.936, 126991.872, 190487.808, 317479.68,
    793699.2,   1269918.72, 1904878.08, 3174796.8};

// Metric text, then imperial text, per level: 30 bytes an entry, each text
// zero-terminated in its 15.
using ScaleTextTable = char[kZoomLevels][2][15];
constexpr ScaleTextTable kScaleTexts = {
    {"30 m", "100 ft"},    {"30 m", "100 ft"},   {"60 m", "200 ft"},    {"90 m", "300 ft"},
    {"150 m", "500 ft"},   {"240 m", "800 ft"},  {"400 m", "1/4 mi"},   {"800 m", "1/2 mi"},
    {"1.2 km", "3/4 mi"},  {"1.6 km", "1.0 mi"}, {"2.4 km", "1.5 mi"},  {"3.2 km", "2.0 mi"},
    {"4.8 km", "3.0 mi"},  {"8 km", "5.0 mi"},   {"12 km", "8.0 mi"},   {"20 km", "12 mi"},
    {"30 km", "20 mi"},    {"60 km", "40 mi"},   {"130 km", "80 mi"},   {"190 km", "120 mi"},
    {"320 km", "200 mi"},  {"800 km", "500 mi"}, {"1300 km", "800 mi"}, {"1900 km", "1200 mi"},
    {"3200 km", "2000 mi"}};
// The second table the flag of GetScaleTexts chooses; its texts are the
// first one's.
constexpr const ScaleTextTable& kScaleTexts2 = kScaleTexts;

// From level 10 up the tilt is zero, so switching perspective on there gives no tilt unless
// SetTiltForLevel has stored one.
constexpr float kDefaultTilt[kZoomLevels] = {
    0.72f, 0.72f, 0.72f, 0.65f, 0.65f, 0.55f, 0.55f, 0.45f, 0.35f, 0.25f, 0, 0, 0,
    0,     0,     0,     0,     0,     0,     0,     0,     0,     0,     0, 0};

// Pixels per key step while a key is held, speeding up every second step: ten steps from rest move
// 90 pixels, and later ones 15 each.
constexpr int16_t kKeySteps[10] = {3, 3, 6, 6, 9, 9, 12, 12, 15, 15};

// Numbers the engine views by name and only goes up, so a number is not reused after a view is
// destroyed.
int32_t g_viewCounter = 0;

}  // namespace

// Gives 0.0 for a level outside the table, so a radius scaled by it shrinks to nothing.
double kxZoomLevelMetres(int32_t level) {
  return level >= 0 && level < kZoomLevels ? kLevelMetres[level] : 0.0;
}

// The text is in static storage and stays valid for the whole run; a level outside the table gives
// null.
const char* kxZoomLevelText(int32_t level, bool imperial) {
  return level >= 0 && level < kZoomLevels ? kScaleTexts[level][imperial ? 1 : 0] : nullptr;
}

kxCMapViewImpl::kxCMapViewImpl(uint32_t canvasMode, const kxViewRect_t& screenRect,
                               const kxViewRect_t& bufferRect, kxIMapViewSource* dbHandle,
                               kxIMapImages* mapImages, const kxMapCentre_t& centre,
                               int32_t zoomLevel, bool headingUp, const double eyeOffsets[2],
                               double eyeScale)
    : m_bHeadingUp(headingUp),
      m_appliedCentre(centre),
      m_centre(centre),
      m_homeCentre(centre),
      m_pSource(dbHandle),
      m_nZoomLevel(zoomLevel < 1 ? 1 : (zoomLevel > 24 ? 24 : zoomLevel)),
      m_screenRect(screenRect),
      m_bufferRect(bufferRect),
      m_pMapImages(mapImages),
      m_nCanvasMode(canvasMode),
      m_eyeOffsets{eyeOffsets[0], eyeOffsets[1]},
      m_eyeScale(eyeScale) {
  std::memcpy(m_tiltByLevel, kDefaultTilt, sizeof m_tiltByLevel);
  m_screenCentre = {(screenRect.left + screenRect.right) / 2,
                    (screenRect.top + screenRect.bottom) / 2};
  // The order matters: MakeEngine binds the renderer to the canvas and the styles and passes the
  // image size on, so the renderer and the image must exist first. The counter goes up afterwards,
  // which makes the first view "Map0".
  m_pRenderer = std::make_unique<kxCMapRenderer>();
  MakeImage();
  MakeEngine(0.0f, true);
  ++g_viewCounter;
  ResetOffset();
}

void kxCMapViewImpl::MakeImage() {
  const int32_t w = m_bufferRect.right - m_bufferRect.left;
  const int32_t h = m_bufferRect.bottom - m_bufferRect.top;
  // The styles were made with the canvas and the canvas with the pixels, so they are released in
  // that order before the pixel block is replaced.
  m_pStyles.reset();
  m_pCanvas.reset();
  m_pixels = std::make_unique<uint16_t[]>(static_cast<size_t>(w) * static_cast<size_t>(h));
  // The image describes the same pixel block the canvas is created on. Its sides are stored in 16
  // bits, so a buffer side must not exceed 65535.
  m_image = {0, 16, static_cast<uint16_t>(w), static_cast<uint16_t>(h), m_pixels.get()};
  m_pCanvas.reset(kxCCanvas::Create(static_cast<int32_t>(m_nCanvasMode), m_pixels.get(), w, h));
  // Without map images the style table is made for zero layers.
  const int32_t layers = m_pMapImages != nullptr ? m_pMapImages->LayerCount() : 0;
  m_pStyles = std::make_unique<kxCStyleTable>(m_pCanvas.get(), layers);
}

// Mode 1 makes the buffer exactly as large as the screen and returns early if the canvas already
// has that size. Mode 0 takes the given buffer. Any other mode keeps both rectangles but still
// rebuilds the image.
void kxCMapViewImpl::Resize(int32_t mode, const kxViewRect_t& screenRect,
                            const kxViewRect_t* bufferRect) {
  if (screenRect.right < screenRect.left || screenRect.bottom < screenRect.top) return;
  const int32_t sw = screenRect.right - screenRect.left, sh = screenRect.bottom - screenRect.top;
  kxViewRect_t buffer = screenRect;
  // A buffer smaller than the screen on either side is ignored and the screen rectangle used
  // instead: for a 240 by 320 screen, a 200 by 400 buffer is refused because 200 is below 240.
  if (bufferRect != nullptr && bufferRect->right - bufferRect->left >= sw &&
      bufferRect->bottom - bufferRect->top >= sh)
    buffer = *bufferRect;
  kxViewRect_t newScreen = m_screenRect, newBuffer = m_bufferRect;
  if (mode == 1) {
    if (m_pCanvas != nullptr && m_pCanvas->GetWidth() == sw && m_pCanvas->GetHeight() == sh) return;
    newScreen = newBuffer = screenRect;
  } else if (mode == 0) {
    newScreen = screenRect;
    newBuffer = buffer;
  }
  // An image of no pixels cannot be drawn into: the view stays as it is.
  if (newBuffer.right <= newBuffer.left || newBuffer.bottom <= newBuffer.top) return;
  m_screenRect = newScreen;
  m_bufferRect = newBuffer;
  m_screenCentre = {(m_screenRect.left + m_screenRect.right) / 2,
                    (m_screenRect.top + m_screenRect.bottom) / 2};
  MakeImage();
  m_pEngine->SetScreenSize(m_image.width, m_image.height);
  // Read before the binding and put back after it, so the perspective is kept whatever Bind does
  // to the tilt.
  const float tilt = m_pRenderer->GetTilt();
  // MakeImage has destroyed the old canvas and styles, so the renderer must get the new pointers
  // before anything is drawn.
  m_pRenderer->Bind(m_pCanvas.get(), m_pEngine.get(), m_pStyles.get());
  if (tilt > 0.0f) m_pRenderer->SetTilt(tilt);
  m_pRenderer->SetZoomClass(m_nZoomLevel);
  ResetOffset();
  Invalidate();
}

void kxCMapViewImpl::ShowCategoriesOf(const uint32_t* entries, int32_t count, int32_t map,
                                      bool byId) {
  kxmapview::kxShowCategories(m_pEngine->CategoryBrowser(), map, entries, count, byId);
  Invalidate();
}

void kxCMapViewImpl::ShowCategories(const uint32_t* entries, int32_t count, bool byId) {
  const int32_t maps = m_pMapImages != nullptr ? m_pMapImages->MapCount() : 0;
  // With no map images there are no maps and nothing happens, not even a redraw.
  for (int32_t m = 0; m < maps; ++m) ShowCategoriesOf(entries, count, m, byId);
}

kxCMapViewImpl::~kxCMapViewImpl() {
  // The renderer goes first because it was bound to plain pointers to the engine, styles and
  // canvas; the canvas goes last because the styles were made on it.
  m_pRenderer.reset();
  m_pEngine.reset();
  m_pStyles.reset();
  m_pCanvas.reset();
}

void kxCMapViewImpl::MakeEngine(float tilt, bool first) {
  // The perspective switch's new engine view is plain "Map".
  char name[24] = "Map";
  if (first) std::snprintf(name, sizeof name, "Map%d", static_cast<int>(g_viewCounter));
  // From here to the Bind below the renderer still refers to the destroyed engine, so nothing in
  // between may draw or convert through it.
  m_pEngine.reset();
  // The tilt shifts both eye offsets by the same amount: with offsets 1 and 2, scale 10 and tilt
  // 0.5 the engine is made with 6 and 7. A different tilt therefore needs a new engine.
  m_pEngine = m_pSource->CreateEngine(name, m_eyeOffsets[0] + tilt * m_eyeScale,
                                      m_eyeOffsets[1] + tilt * m_eyeScale);
  kxmapview::kxCMapViewContext* context = m_pEngine->ViewContext();
  if (context != nullptr && first) {
    // The terrain shading defaults: 0, 20, 30 and 10, no record pairs, words
    // 5 and 6 zero and the three byte switches on.
    const int32_t record[7] = {0, 0, 0, 0, 0, 0, 0x00010101};
    context->GetViewSettings()->SetShadingDefaults(0.0, 20.0, 30.0, 10.0, record);
  }
  // A new engine comes with its own context, so the remembered shading mode has to be applied
  // again.
  SetTerrainShading(m_nShadingMode);
  if (context != nullptr) context->GetViewSettings()->SetFirstOption(60001.0);
  m_pEngine->SetScreenSize(m_image.width, m_image.height);
  if (context != nullptr) context->SetOption(1);
  // Latitude and rotation go to SetView with their sign reversed, here and in both calls of
  // UpdateTransform; longitude keeps its sign. A new call has to do the same.
  m_pEngine->SetView(m_appliedCentre.longitude, -m_appliedCentre.latitude,
                     kLevelMetres[m_nZoomLevel], -m_appliedCentre.rotation);
  m_pRenderer->Bind(m_pCanvas.get(), m_pEngine.get(), m_pStyles.get());
  m_pRenderer->SetRaster(m_pEngine->Raster());
}

// Puts the screen window in the middle of the buffer and ends any key run and pending scroll. A
// buffer 0 to 400 with a screen 0 to 240 gives (400 - 240) / 2 = 80 as the horizontal offset.
void kxCMapViewImpl::ResetOffset() {
  m_nKeyScrollCount = 0;
  m_nPendingScrollX = m_nPendingScrollY = 0;
  m_screenOffset = {
      m_bufferRect.left +
          (m_bufferRect.right + m_screenRect.left - m_bufferRect.left - m_screenRect.right) / 2,
      m_bufferRect.top +
          (m_bufferRect.bottom + m_screenRect.top - m_bufferRect.top - m_screenRect.bottom) / 2};
}

// --- Frame drawing ---

void kxCMapViewImpl::SetDetailLevel(int32_t level) {
  // Out of range levels are clamped first, so asking for 7 when level 4 is set changes nothing and
  // causes no redraw.
  level = std::clamp(level, 0, 4);
  if (level == m_nDetailLevel) return;
  m_nDetailLevel = level;
  Invalidate();
}

const kxImage_t* kxCMapViewImpl::Draw(int16_t offsetOut[2], uint8_t labelsAndSymbols) {
  m_bRedrawn = false;
  // Overlay queries of this pass see the last reported position.
  m_pRenderer->SetHome(m_homeCentre.longitude, m_homeCentre.latitude);
  // The option is the engine's, shared by every view: each drawing sets
  // its own level.
  ::kxCMapViewContext::SetOption0(static_cast<uint8_t>(m_nDetailLevel));
  const bool perspective = IsPerspectiveActive();
  const bool moving = m_bDragging || m_nKeyScrollCount != 0;
  // A perspective view, a view at rest, or one with scroll redrawing off takes the plain path.
  // Only a flat view in motion reaches the scroll branches below.
  if (perspective || !moving || m_nScrollRedraw == 0) {
    // In perspective the map is redrawn on every call, even when nothing is marked dirty.
    if (!m_bDirty && !perspective) {
      m_pRenderer->DrawPass(false, labelsAndSymbols != 0, m_nDrawMode, 0, 0);
    } else {
      // Must come before the pass: it moves the pending pan into the engine, and the pass draws
      // what the engine then shows.
      UpdateTransform();
      m_pRenderer->SetZoomClass(m_nZoomLevel);
      for (int32_t i = 0; i < 6; ++i) m_pRenderer->SetLayerKind(i, m_drawOptions[i] != 0);
      m_pRenderer->SetBackground(m_drawOptions[6] != 0);
      // Labels and symbols are left out while the map moves, whatever the caller asked for.
      m_pRenderer->DrawPass(true, !moving && labelsAndSymbols != 0, m_nDrawMode, 0, 0);
      m_bRedrawn = true;
      m_bDirty = false;
    }
  } else if (!m_bDirty || m_nScrollRedraw != 1) {
    m_pRenderer->DrawPass(false, false, m_nDrawMode, 0, 0);
  } else {
    // UpdateTransform fills the scroll delta if there was a pan. A zero delta means that the
    // picture has not moved, so no map is redrawn.
    UpdateTransform();
    if (m_scrollDelta.x == 0 && m_scrollDelta.y == 0) {
      m_pRenderer->DrawPass(false, false, m_nDrawMode, 0, 0);
    } else {
      // While scrolling, the points of interest and place references are switched off. The dirty
      // flag is deliberately not cleared on this branch, so the first call after the motion ends
      // draws the whole map with them.
      for (int32_t i = 0; i < 3; ++i) m_pRenderer->SetLayerKind(i, m_drawOptions[i] != 0);
      m_pRenderer->SetLayerKind(kLayerPoi, false);
      m_pRenderer->SetLayerKind(kLayerPlaceRef, false);
      m_pRenderer->SetLayerKind(kLayerOther, m_drawOptions[5] != 0);
      m_pRenderer->SetBackground(m_drawOptions[6] != 0);
      m_pRenderer->DrawPass(true, false, m_nDrawMode, m_scrollDelta.x, m_scrollDelta.y);
    }
    // Cleared after use, because an update without a pan does not write the delta and the old
    // shift would be applied again.
    m_scrollDelta = {0, 0};
  }
  // With no place for the offset the caller gets no image, although the drawing above has been
  // done.
  if (offsetOut == nullptr) return nullptr;
  offsetOut[0] = static_cast<int16_t>(m_screenOffset.x);
  offsetOut[1] = static_cast<int16_t>(m_screenOffset.y);
  return &m_image;
}

// --- Coordinates ---

void kxCMapViewImpl::MapToScreenFlat(double lon, double lat, int32_t* x, int32_t* y) {
  m_pEngine->MapToScreen(lon, lat, x, y);
}

void kxCMapViewImpl::ScreenToMapFlat(int32_t x, int32_t y, double* lon, double* lat) {
  m_pEngine->ScreenToMap(x, y, lon, lat);
}

// The engine knows only the flat map, so the perspective is applied last, to the flat pixel.
// ScreenToMap undoes the steps in reverse order.
void kxCMapViewImpl::MapToScreen(double lon, double lat, int32_t* x, int32_t* y) {
  MapToScreenFlat(lon, lat, x, y);
  if (IsPerspectiveActive()) {
    const kxPoint_t p = m_pRenderer->Perspective()->Project(*x, *y);
    *x = p.x, *y = p.y;
  }
}

void kxCMapViewImpl::ScreenToMap(int32_t x, int32_t y, double* lon, double* lat) {
  // The pixel is taken back to the flat map first, since the engine cannot convert a projected
  // one.
  if (IsPerspectiveActive()) {
    const kxPoint_t p = m_pRenderer->Perspective()->Unproject(x, y);
    x = p.x, y = p.y;
  }
  ScreenToMapFlat(x, y, lon, lat);
}

kxCObjectPicker* kxCMapViewImpl::FindObjectsNear(int32_t x, int32_t y, float radiusFactor) {
  kxmapview::kxCMapViewContext* context = m_pEngine != nullptr ? m_pEngine->ViewContext() : nullptr;
  kxmapview::kxIViewEngine* engine = context != nullptr ? context->GetEngine() : nullptr;
  if (engine == nullptr) return nullptr;
  // The radius scales with the zoom: a factor of 0.5 at level 1 searches 15.24 metres.
  const double metres = static_cast<double>(radiusFactor) * kxZoomLevelMetres(m_nZoomLevel);
  double lon = 0, lat = 0;
  ScreenToMap(x, y, &lon, &lat);
  // The radius in map units: the distance to the point that many metres
  // north.
  int32_t point[2] = {}, north[2] = {};
  engine->DegreesToMap(lon, lat, point);
  engine->DegreesToMap(lon, lat + metres / kxMetresPerDegree, north);
  // Both axes are used, so the length is right even if north does not run along one map axis.
  const double units = std::hypot(static_cast<double>(north[0]) - point[0],
                                  static_cast<double>(north[1]) - point[1]);
  // The limit is applied before the narrowing: 40000 units become 32767 instead of wrapping to a
  // negative radius.
  const int16_t radius = static_cast<int16_t>(
      std::min<double>(std::lround(units), std::numeric_limits<int16_t>::max()));
  kxCObjectPicker* picker = context->GetPicker();
  picker->Collect(point, radius, 0, 0);
  return picker;
}

namespace {

// Names as the place entries hold them.
constexpr int32_t kPickedName = 46;

// The name of a picked object: its place entry's, else the name its point
// record carries or the label text of its line or area record.
std::string PickedName(kxCMapObjectItem* item, kxCObjectRecord* record) {
  // The place entry comes first and needs no decoding. An empty result means that the object has
  // no usable name, and FindNamedObjects then drops it.
  if (const char* name = item->GetName(); name != nullptr && name[0] != '\0') return name;
  if (record == nullptr || (record->State() < kxObjDecoded && !record->Decode())) return {};
  const kxCRecordDecoder* d = record->Decoder();
  // A decoder that stopped with an error may hold incomplete fields, so its text is not used.
  if (d == nullptr || d->error) return {};
  if (d->recordType == 11 || d->recordType == 16) {
    // A point's name by its name identifier: the inline text it carries.
    char text[kPickedName] = {};
    if (kxObjectName(d, nullptr, nullptr, text, sizeof text, false, false) != 1) return {};
    return text;
  }
  const kxLabelTail* tail = nullptr;
  // The record type decides which decoder class the pointer really has. The static_cast checks
  // nothing, so the type numbers must match the classes.
  if (d->recordType == 13) tail = &static_cast<const kxCLineDecoder*>(d)->tail;
  if (d->recordType == 12) tail = &static_cast<const kxCAreaDecoder*>(d)->tail;
  if (tail == nullptr || !tail->textPresent) return {};
  // Built from the stored length rather than up to a terminating zero.
  return std::string(tail->text, tail->text + tail->textLength);
}

}  // namespace

bool kxCMapViewImpl::FindNamedObjects(kxPoint_t point, std::vector<kxNamedObject_t>* list,
                                      bool symbolsOnly) {
  kxmapview::kxCMapViewContext* context = m_pEngine != nullptr ? m_pEngine->ViewContext() : nullptr;
  kxmapview::kxIViewEngine* engine = context != nullptr ? context->GetEngine() : nullptr;
  // Without a context engine the search is left to the renderer, which also gets the null list
  // case. Otherwise the objects come from the context's picker.
  if (engine == nullptr) return m_pRenderer->FindNamedObjects(point, list, symbolsOnly);
  if (list == nullptr) return false;
  kxPoint_t p = point;
  // Search distance in pixels, doubled in perspective: 50 becomes 100 for symbols and 15 becomes
  // 30 for the rest.
  int32_t distance = symbolsOnly ? 50 : 15;
  if (IsPerspectiveActive()) {
    p = m_pRenderer->Perspective()->Unproject(p.x, p.y);
    distance *= 2;
  }
  double lon = 0, lat = 0, aside[2] = {};
  // The flat conversion is needed here, as the point has already been taken out of the
  // perspective; ScreenToMap would do that twice.
  ScreenToMapFlat(p.x, p.y, &lon, &lat);
  ScreenToMapFlat(p.x + distance, p.y, &aside[0], &aside[1]);
  // The search distance in the context's map units: to the ground point
  // that many pixels aside.
  int32_t at[2] = {}, off[2] = {};
  engine->DegreesToMap(lon, lat, at);
  engine->DegreesToMap(aside[0], aside[1], off);
  const double units =
      std::hypot(static_cast<double>(off[0]) - at[0], static_cast<double>(off[1]) - at[1]);
  const int16_t radius = static_cast<int16_t>(
      std::min<double>(std::lround(units), std::numeric_limits<int16_t>::max()));
  kxCObjectPicker* picker = context->GetPicker();
  picker->Collect(at, radius, 0, 0);
  for (int32_t i = 0; i < picker->Count(); ++i) {
    kxCMapObjectItem* item = picker->GetItem(i);
    kxCRecordView* view = item != nullptr ? item->GetRecordView() : nullptr;
    kxCObjectRecord* record = view != nullptr ? view->Record() : nullptr;
    if (record == nullptr || (record->State() < kxObjDecoded && !record->Decode())) continue;
    const int32_t cls = record->RecordType();
    // Record type 16 is the only one that counts as a symbol here, and the only one whose category
    // and subcategory are filled in below.
    if (symbolsOnly && cls != 16) continue;
    std::string name = PickedName(item, record);
    if (name.empty()) continue;
    const kxObjectRef& ref = record->Reference();
    // Taken as unsigned so that a negative index does not spread sign bits over the key. Layer 2,
    // block 3 and record 5 give 2097152 ^ 12288 ^ 5 = 2109445.
    const uint32_t layer = static_cast<uint16_t>(record->LayerIndex());
    // The key the engine views give the same object.
    const int32_t key = static_cast<int32_t>(layer << 20 ^ ref.block << 12 ^ ref.record);
    // Compares with entries the caller already had as well, since the list is added to and not
    // cleared; the return value likewise counts them.
    if (std::any_of(list->begin(), list->end(),
                    [&](const kxNamedObject_t& e) { return e.key == key; }))
      continue;
    kxNamedObject_t e{};
    e.objectClass = cls;
    e.ref.words[0] = static_cast<int32_t>(ref.Word0());
    e.ref.words[1] = static_cast<int32_t>(ref.block);
    e.ref.words[2] = static_cast<int32_t>(ref.record);
    e.key = key;
    if (cls == 16) e.symbol[0] = record->Category(), e.symbol[1] = record->Subcategory();
    // Lines, areas and texts get the searched position, not one of their own. Types 11 and 16
    // replace it by the middle of their bounds.
    e.longitude = lon, e.latitude = lat;
    if (cls == 11 || cls == 16) {
      double b[4];  // x min, y min, x max, y max
      record->GetBounds(b);
      // Skips the inverted box that stands for missing bounds, so the searched position remains.
      if (b[0] <= b[2] && b[1] <= b[3])
        e.longitude = (b[0] + b[2]) / 2, e.latitude = (b[1] + b[3]) / 2;
    }
    e.name = std::move(name);
    list->push_back(std::move(e));
  }
  return !list->empty();
}

void kxCMapViewImpl::SetTerrainShading(int32_t mode) {
  // Remembered even when there is no context yet, because MakeEngine applies it to the engine it
  // creates.
  m_nShadingMode = mode;
  kxmapview::kxCMapViewContext* context = m_pEngine != nullptr ? m_pEngine->ViewContext() : nullptr;
  if (context == nullptr) return;
  context->GetViewSettings()->SetShadingMode(mode);
  // Even modes pass 1 and odd modes 0: mode 2 gives 1, mode 3 gives 0.
  context->GetTerrainAccess()->SetShading(mode % 2 == 0 ? 1 : 0);
}

void kxCMapViewImpl::StyleLayersByName(bool mode, kxCMapCatalog* catalog) {
  kxmapview::kxCMapViewContext* context = m_pEngine != nullptr ? m_pEngine->ViewContext() : nullptr;
  const bool terrain = context != nullptr && context->GetTerrainAccess()->HasTerrain();
  // The loaded map set's layer directory describes the layers of its own
  // catalogue.
  kxCMapSet* set = kxCMapSet::Current();
  // Each pointer is tested before it is followed. With another catalogue or an unloaded set the
  // table is null and the layers are described without the directory.
  const kxCLayerTable* table = set != nullptr && catalog != nullptr && set->Catalog() == catalog &&
                                       set->IsLoaded() && set->Registry() != nullptr
                                   ? set->Registry()->m_pLayerTable
                                   : nullptr;
  const kxCLayerAccess layers(nullptr, catalog, kxLayerHeadersOf(table));
  // The styles go into the current table, which MakeImage replaces, so a resize starts again from
  // a newly made one.
  kxStyleLayersByName(*m_pStyles, layers.NamedLayers(), mode, terrain);
  Invalidate();
}

bool kxCMapViewImpl::NotifyListenerTerrain() {
  if (m_pListener == nullptr) return false;
  kxmapview::kxCMapViewContext* context = m_pEngine != nullptr ? m_pEngine->ViewContext() : nullptr;
  const bool terrain = context != nullptr && context->GetTerrainAccess()->HasTerrain();
  // Null tells the listener that there is no terrain, so it is called in both cases.
  m_pListener->AttachTerrain(terrain ? context : nullptr);
  return terrain;
}

bool kxCMapViewImpl::NotifyListenerView() {
  if (m_pListener == nullptr) return false;
  kxmapview::kxCMapViewContext* context = m_pEngine != nullptr ? m_pEngine->ViewContext() : nullptr;
  // The listener hears of the change before it is asked for the result, and its second answer is
  // returned. With no listener the result is false.
  m_pListener->ViewChanging(context);
  return m_pListener->ViewChanged(context);
}

void kxCMapViewImpl::GetVisibleArea(double out[4]) {
  // Pending changes are applied first so the bounds match the next drawing. During a drag this is
  // skipped, as UpdateTransform would use up the pan and recentre the window under the pen.
  if (!m_bDragging && (m_bDirty || IsPerspectiveActive())) UpdateTransform();
  m_pRenderer->GetVisibleBounds(out);
}

// --- Zoom ---

void kxCMapViewImpl::ApplyZoom() {
  // Run again because the tilt belongs to the level. It may replace the engine, so it has to come
  // before UpdateTransform sets the view.
  SetPerspective(m_bPerspectiveMode);
  UpdateTransform();
  Invalidate();
}

int32_t kxCMapViewImpl::ZoomIn(const kxPoint_t* anchor) {
  // At the closest level nothing changes, and the anchor is not centred either.
  if (m_nZoomLevel == 1) return 0;
  // Done before the level changes, because the pixel is converted with the scale still on screen.
  if (anchor != nullptr) CentreOnScreenPoint(anchor->x, anchor->y);
  --m_nZoomLevel;
  ApplyZoom();
  return 0;
}

int32_t kxCMapViewImpl::ZoomOut(const kxPoint_t* anchor) {
  if (m_nZoomLevel == 24) return 0;
  // Uses the old scale, as in ZoomIn.
  if (anchor != nullptr) CentreOnScreenPoint(anchor->x, anchor->y);
  ++m_nZoomLevel;
  ApplyZoom();
  return 0;
}

void kxCMapViewImpl::SetZoomLevel(int32_t level) {
  if (level < 1 || level > 24 || level == m_nZoomLevel) return;
  m_nZoomLevel = level;
  ApplyZoom();
}

// Writes up to 15 bytes with the terminator, so both buffers must have at least that room. The
// imperial text goes out first although the table holds the metric one first.
void kxCMapViewImpl::GetScaleTexts(char* imperialOut, char* metricOut, bool second) const {
  const ScaleTextTable& table = second ? kScaleTexts2 : kScaleTexts;
  std::snprintf(imperialOut, 15, "%s", table[m_nZoomLevel][1]);
  std::snprintf(metricOut, 15, "%s", table[m_nZoomLevel][0]);
}

// --- Pen and keypad ---

void kxCMapViewImpl::OnPen(int32_t event, int32_t x, int32_t y) {
  // Drags are measured in flat map pixels, so a movement on the tilted picture becomes the
  // matching movement on the ground.
  if (IsPerspectiveActive()) {
    const kxPoint_t p = m_pRenderer->Perspective()->Unproject(x, y);
    x = p.x, y = p.y;
  }
  switch (event) {
    case 0:
      m_bDragging = true;
      m_dragStart = m_dragCurrent = {x, y};
      break;
    case 1:
      m_dragCurrent = {x, y};
      // Applied while m_bDragging is still set, because ApplyDrag counts the pen movement only
      // then; clearing the flag first would lose the last stretch.
      ApplyDrag(1);
      m_bDragging = false;
      break;
    case 2:
      // A movement without a pen down before it is ignored.
      if (!m_bDragging) break;
      m_dragCurrent = {x, y};
      ApplyDrag(2);
      break;
    case 3: ApplyDrag(3); break;
    default: break;
  }
}

// With reset the key run ends and nothing moves. A step of 0 takes the next one from the table and
// lengthens the run; an explicit step leaves the run alone. Draw treats a run above zero as
// motion.
void kxCMapViewImpl::PanByKey(int32_t direction, bool reset, int32_t step) {
  if (reset) {
    m_nKeyScrollCount = 0;
    return;
  }
  if (step == 0) {
    step = kKeySteps[m_nKeyScrollCount];
    if (m_nKeyScrollCount < 9) ++m_nKeyScrollCount;
  }
  int32_t dx = 0, dy = 0;
  switch (direction) {
    case 4: dy = -step; break;
    case 5: dy = step; break;
    case 6: dx = step; break;
    case 7: dx = -step; break;
    case 8: dx = -step, dy = -step; break;
    case 9: dx = step, dy = -step; break;
    case 10: dx = -step, dy = step; break;
    case 11: dx = step, dy = step; break;
    default: return;
  }
  // The pan counts how the map moves and the offset how the window moves, so they change in
  // opposite directions: 6 pixels with direction 6 give pan -6 and offset +6.
  m_panOffset.x -= dx, m_panOffset.y -= dy;
  m_screenOffset.x += m_nPendingScrollX + dx;
  m_screenOffset.y += m_nPendingScrollY + dy;
  // Moving by hand ends the following, so the next reported position does not pull the map back.
  m_bFollowMode = false;
  m_dragStart = m_dragCurrent;
  m_nPendingScrollX = m_nPendingScrollY = 0;
  CheckOffsetBounds();
}

// Turns the movement since the last call, plus any pending scroll, into a pan. Dragging from x 100
// to 110 adds 10 to the pan and takes 10 from the window offset, so the map follows the pen.
void kxCMapViewImpl::ApplyDrag(int32_t phase) {
  (void)phase;
  int32_t dx = 0, dy = 0;
  if (m_bDragging) dx = m_dragCurrent.x - m_dragStart.x, dy = m_dragCurrent.y - m_dragStart.y;
  const int16_t e = static_cast<int16_t>(m_nPendingScrollX + dx);
  const int16_t f = static_cast<int16_t>(m_nPendingScrollY + dy);
  m_panOffset.x += e, m_panOffset.y += f;
  // A tap without movement ends here and does not stop the following.
  if (e == 0 && f == 0) return;
  m_bFollowMode = false;
  m_screenOffset.x -= e, m_screenOffset.y -= f;
  // The start moves along, so going on to x 115 adds only the remaining 5.
  m_dragStart = m_dragCurrent;
  m_nPendingScrollX = m_nPendingScrollY = 0;
  CheckOffsetBounds();
}

bool kxCMapViewImpl::CheckOffsetBounds() {
  // The furthest offset at which the window still lies inside the image. An image 400 wide and a
  // screen 240 wide give 160: an offset of 160 only shifts the window, and 161 marks the view
  // dirty.
  const int32_t maxX = m_image.width + m_screenRect.left - m_screenRect.right;
  const int32_t maxY = m_image.height + m_screenRect.top - m_screenRect.bottom;
  if (m_screenOffset.x >= 0 && m_screenOffset.x <= maxX && m_screenOffset.y >= 0 &&
      m_screenOffset.y <= maxY)
    return false;
  m_bDirty = true;
  return true;
}

// --- Centre and following ---

int32_t kxCMapViewImpl::GetEffectiveRotation() const {
  // Heading up works at levels below 24, while an active perspective turns the map at any level.
  // Otherwise the rotation is 0 whatever the wanted centre holds.
  if ((m_bHeadingUp && m_nZoomLevel < 24) || IsPerspectiveActive()) return m_centre.rotation;
  return 0;
}

// The buffer pixel under the middle of the screen rectangle; m_screenCentre plays no part. Offset
// 80 and a screen 0 to 240 give 200.
kxPoint_t kxCMapViewImpl::GetOffsetCentre() const {
  return {m_screenOffset.x + (m_screenRect.left + m_screenRect.right) / 2,
          m_screenOffset.y + (m_screenRect.top + m_screenRect.bottom) / 2};
}

// Brings the engine in line with the view state and returns the centre now applied. Following uses
// the wanted centre; otherwise the centre under the panned window is taken, or the applied one if
// nothing was panned.
kxMapCentre_t kxCMapViewImpl::UpdateTransform() {
  kxMapCentre_t c = m_centre;
  const bool panned = m_panOffset.x != 0 || m_panOffset.y != 0;
  if (!m_bFollowMode) {
    if (panned) {
      const kxPoint_t p = GetOffsetCentre();
      // Read through the engine while it still holds the old view; after the scroll below the same
      // pixel would be another place.
      ScreenToMapFlat(p.x, p.y, &c.longitude, &c.latitude);
    } else {
      c = m_appliedCentre;
    }
  }
  c.rotation = static_cast<int16_t>(GetEffectiveRotation());
  m_appliedCentre = c;
  const double metres = kLevelMetres[m_nZoomLevel];
  if (panned) {
    // Scrolling reports the shift in pixels, which Draw passes on to the renderer.
    m_pEngine->ScrollBy(m_panOffset.x, m_panOffset.y, &m_scrollDelta.x, &m_scrollDelta.y);
  } else {
    m_pEngine->SetView(c.longitude, -c.latitude, metres, -c.rotation);
  }
  // The pan is now part of the engine's view, so it is cleared and the window returns to the
  // middle. Keeping either would count the movement twice.
  m_panOffset = {0, 0};
  m_screenOffset = {
      m_bufferRect.left +
          ((m_bufferRect.right - m_bufferRect.left) - (m_screenRect.right - m_screenRect.left)) / 2,
      m_bufferRect.top +
          ((m_bufferRect.bottom - m_bufferRect.top) - (m_screenRect.bottom - m_screenRect.top)) /
              2};
  if (m_bFollowMode) {
    // Moves the view so the followed position lands on m_screenCentre. With a buffer 0 to 500, a
    // window offset of 90 and a screen centre of 220 the target is pixel 310. The mirrored pixel
    // 190 becomes the new centre, 60 above the middle, which puts the position 60 below it.
    kxPoint_t p{m_screenCentre.x + m_screenOffset.x, m_screenCentre.y + m_screenOffset.y};
    if (IsPerspectiveActive()) p = m_pRenderer->Perspective()->Unproject(p.x, p.y);
    double lon = 0, lat = 0;
    ScreenToMapFlat(m_bufferRect.right - p.x, m_bufferRect.bottom - p.y, &lon, &lat);
    // A second SetView, because the shifted centre could be read only after the first had set
    // scale and rotation.
    m_pEngine->SetView(lon, -lat, metres, -c.rotation);
  }
  return c;
}

// Compares exactly and returns true only for a change, which FollowPosition passes on as its
// result.
bool kxCMapViewImpl::SetHome(double lat, double lon, int32_t rotation) {
  if (lat == m_homeCentre.latitude && lon == m_homeCentre.longitude &&
      rotation == m_homeCentre.rotation)
    return false;
  m_homeCentre = {lat, lon, static_cast<int16_t>(rotation)};
  return true;
}

bool kxCMapViewImpl::SetCentre(double lat, double lon, int32_t rotation) {
  if (lat == m_centre.latitude && lon == m_centre.longitude && rotation == m_centre.rotation)
    return false;
  m_centre = {lat, lon, static_cast<int16_t>(rotation)};
  // The applied centre is set too, because UpdateTransform uses that one when the view is not
  // following. The pan belonged to the old centre and is dropped.
  m_appliedCentre = m_centre;
  m_panOffset = {0, 0};
  Invalidate();
  return true;
}

bool kxCMapViewImpl::FollowPosition(double lat, double lon, int32_t rotation) {
  // Both against 180: positions of either coordinate at or past it are noise.
  if (!(lat > -180.0 && lat < 180.0 && lon > -180.0 && lon < 180.0)) return false;
  if (m_bFollowMode) {
    if (IsPerspectiveActive()) {
      SetCentre(lat, lon, rotation);
    } else {
      int32_t x = 0, y = 0;
      MapToScreenFlat(lon, lat, &x, &y);
      // The window offset that would put the position at m_screenCentre. While it stays inside the
      // image the window just slides and no map is drawn; outside it, the view is centred anew.
      m_screenOffset = {x - m_screenCentre.x, y - m_screenCentre.y};
      if (CheckOffsetBounds()) {
        SetCentre(lat, lon, rotation);
      } else if (m_bHeadingUp && std::abs(rotation - m_appliedCentre.rotation) % 360 > 10) {
        SetCentre(lat, lon, rotation);
      }
    }
  }
  // SetHome stands first so the position is stored even when the view is not following. True means
  // a followed position that changed.
  if (!SetHome(lat, lon, rotation) || !m_bFollowMode) return false;
  if (!m_bHeadingUp) return true;
  // The difference is folded to the shorter way round: 350 against 10 gives 340 and then 20.
  int32_t d = std::abs(m_centre.rotation - m_appliedCentre.rotation) % 360;
  if (d > 180) d = 360 - d;
  // Small turns wait longer for a redraw than large ones. From a count of 1, a steady 10 degrees
  // reaches 50 on the fifth report, while 46 degrees redraws at once; 3 degrees or less starts the
  // count again.
  if (m_nRotationStableCount * d > 45) {
    m_nRotationStableCount = 1;
    Invalidate();
  } else if (d <= 3) {
    m_nRotationStableCount = 1;
  } else {
    ++m_nRotationStableCount;
  }
  return true;
}

// Ends the following but keeps the rotation. False means that the centre was already there.
bool kxCMapViewImpl::CentreOn(double lat, double lon) {
  m_bFollowMode = false;
  return SetCentre(lat, lon, m_centre.rotation);
}

bool kxCMapViewImpl::CentreOnScreenPoint(int32_t x, int32_t y) {
  double lon = 0, lat = 0;
  ScreenToMap(x, y, &lon, &lat);
  CentreOn(lat, lon);
  return true;
}

bool kxCMapViewImpl::ZoomToFit(const double box[4]) {
  double lon = 0, lat = 0, metres = 0;
  if (!m_pEngine->FitBox(box, &lon, &lat, &metres)) return false;
  // Takes the first level with more metres than needed: 100 gives level 4 (152.4), and exactly
  // 91.44 also gives level 4. A box too large for all levels ends at 24. If FitBox fails, neither
  // zoom nor centre changes.
  int32_t level = 24;
  for (int32_t l = 1; l <= 24; ++l)
    if (kLevelMetres[l] > metres) {
      level = l;
      break;
    }
  SetZoomLevel(level);
  CentreOn(lat, lon);
  return true;
}

void kxCMapViewImpl::ReturnToPosition() {
  m_bFollowMode = true;
  m_bDragging = false;
  // Cleared here because SetCentre returns early, without touching the pan, when the home position
  // is already the wanted centre. The update and the redraw below are likewise done in either
  // case.
  m_panOffset = {0, 0};
  SetCentre(m_homeCentre.latitude, m_homeCentre.longitude, m_homeCentre.rotation);
  UpdateTransform();
  Invalidate();
}

void kxCMapViewImpl::SetHeadingUp(bool on) {
  if (on == m_bHeadingUp) return;
  m_bHeadingUp = on;
  Invalidate();
}

void kxCMapViewImpl::Rotate(bool clockwise) {
  // Values of 360 and above stay as they are: the transform takes any angle.
  auto turn = [&](int16_t r) {
    // Only negative results are brought back into range: 3 turned by -5 gives 358, while 358
    // turned by 5 gives 363.
    int32_t v = r + (clockwise ? 5 : -5);
    if (v < 0) v += 360;
    return static_cast<int16_t>(v);
  };
  // The home centre turns as well, or ReturnToPosition would bring the old angle back.
  m_centre.rotation = turn(m_centre.rotation);
  m_homeCentre.rotation = turn(m_homeCentre.rotation);
  Invalidate();
}

// --- Perspective ---

void kxCMapViewImpl::SetPerspective(bool enable) {
  // Switching off twice does nothing, but switching on again goes through, since ApplyZoom relies
  // on it to load the tilt of a new level.
  if (!enable && !m_bPerspectiveMode) return;
  m_bPerspectiveMode = enable;
  const float t = enable ? m_tiltByLevel[m_nZoomLevel] : 0.0f;
  // A new tilt needs an engine view with the matching eye position.
  if (t != m_pRenderer->GetTilt()) MakeEngine(t);
  // Set after MakeEngine, which compares nothing itself but binds the renderer to the new engine.
  m_pRenderer->SetTilt(t);
  Invalidate();
}

bool kxCMapViewImpl::SetTiltForLevel(int32_t level, float tilt) {
  // Written as a negated range test so that NaN is refused along with values outside 0 to 0.91.
  if (!(tilt >= 0.0f && tilt <= 0.91f) || level < 0 || level >= kZoomLevels) return false;
  m_tiltByLevel[level] = tilt;
  // The level on screen takes the new tilt at once; other levels pick it up when they are zoomed
  // to.
  if (level == m_nZoomLevel && m_bPerspectiveMode) SetPerspective(true);
  return true;
}

float kxCMapViewImpl::GetTiltForLevel(int32_t level) const {
  // NaN marks a level outside the table. It compares unequal to everything, itself included, so
  // callers need std::isnan.
  if (level < 0 || level >= kZoomLevels) return std::numeric_limits<float>::quiet_NaN();
  return m_tiltByLevel[level];
}

double kxCMapViewImpl::GetTerrainHeight(int32_t x, int32_t y) {
  if (IsPerspectiveActive()) {
    const kxPoint_t p = m_pRenderer->Perspective()->Unproject(x, y);
    x = p.x, y = p.y;
  }
  double metres = 0;
  // The value -999999.9 means that the engine has no height for the pixel.
  return m_pEngine->Elevation(x, y, &metres) ? metres : -999999.9;
}

void kxCMapViewImpl::SetScreenCentre(int32_t x, int32_t y) {
  // Matters only while following, where the position is held at this pixel. Resize sets it back to
  // the middle of the screen.
  m_screenCentre = {x, y};
  Invalidate();
}

int32_t kxCMapViewImpl::FindOverlayPoints(kxIOverlaySource* overlay, int32_t x, int32_t y,
                                          int32_t half, std::vector<kxOverlayItem_t>* found) {
  if (overlay == nullptr || found == nullptr) return 0;
  const size_t before = found->size();
  kxFindOverlayPoints(*m_pRenderer, *overlay, x, y, half, found);
  // Counts only what this call added; entries already in the list stay.
  return static_cast<int32_t>(found->size() - before);
}

void kxCMapViewImpl::SetDrawOption(int32_t index, uint8_t value) {
  // Entries 0 to 5 switch layer kinds and 6 the background; other indexes are ignored. The value
  // is only stored and reaches the renderer with the next pass that redraws the map.
  if (index >= 0 && index < 7) m_drawOptions[index] = value;
}

kxCMapView::kxCMapView(uint32_t canvasMode, const kxViewRect_t& screenRect,
                       const kxViewRect_t& bufferRect, kxIMapViewSource* dbHandle,
                       kxIMapImages* mapImages, const kxMapCentre_t& centre, int32_t zoomLevel,
                       bool headingUp, int32_t reserved, const double eyeOffsets[2],
                       double eyeScale) {
  (void)reserved;
  m_pImpl =
      std::make_unique<kxCMapViewImpl>(canvasMode, screenRect, bufferRect, dbHandle, mapImages,
                                       centre, zoomLevel, headingUp, eyeOffsets, eyeScale);
}

// Destroying the unique_ptr needs the complete implementation class, which is known at this point.
kxCMapView::~kxCMapView() = default;

bool kxCMapView::SetRasterTileMemory(void* block, uint32_t bytes) {
  if (block == nullptr || bytes == 0) return false;
  // The tile cache is one global object, so the block serves all views and not just this one.
  return kxTheTileCache.SetBuffer(block, bytes) != 0;
}
