// The renderer's engine view over the loaded maps: see
// kx/mapview/mapset_render_engine.h.
#include "kx/mapview/mapset_render_engine.h"

#include <algorithm>
#include <cmath>
#include <limits>

#include "kx/catalog/catalog.h"
#include "kx/core/feature.h"
#include "kx/core/placereffacet.h"
#include "kx/draw/drawsources.h"
#include "kx/draw/registrydraw.h"
#include "kx/draw/viewcontext.h"
#include "kx/maps/dbregistry.h"
#include "kx/maps/drawsetup.h"
#include "kx/decoders/linedecoders.h"
#include "kx/decoders/namedecoders.h"
#include "kx/decoders/pointdecoders.h"
#include "kx/decoders/segmentdecoders.h"
#include "kx/layers/layertable.h"
#include "kx/mapconfig/engineservices.h"
#include "kx/maps/mapset.h"
#include "kx/places/placecategories.h"
#include "kx/places/placehandle.h"
#include "kx/terrain/terrainjoin.h"
#include "kx/view/map_axes.h"

namespace {

constexpr double kPi = 3.14159265358979323846;
// Pixels beyond the screen that clipped lines and areas still reach.
constexpr int32_t kClipMargin = 32;

kxDblPoint_t UnitToDegrees(const kxUnitTransform_t& t, kxIntPoint_t p) {
  return {p.x * t.xScale + t.xOrigin, p.y * t.yScale + t.yOrigin};
}

int32_t LayerKindOfRecord(uint8_t recordType) {
  switch (recordType) {
    case 12: return kLayerArea;
    case 13:
    case 17:
    case 18: return kLayerLine;
    case 11:
    case 15:
    case 16:
    case 19:
    case 20:
    case 21: return kLayerPoint;
    default: return kLayerOther;
  }
}

}  // namespace

// The own preparation: a deep registry copy with its draw layers, set-up
// join and the engine-side view context whose preparation plans the frames.
struct kxCMapSetRenderEngine::Own {
  kxCLayerRegistry* registry = nullptr;
  std::unique_ptr<kxCRegistryDrawLayers> layers;
  std::unique_ptr<kxCDrawSetupJoin> join;
  std::unique_ptr<::kxCMapViewContext> context;
  std::vector<uint8_t> switches;
  // The map set's terrain over the copy's view (MakeOwnTerrain).
  std::unique_ptr<kxCViewTerrain> terrain;
  // Place tables of the copy's own layer table: its place texts are named
  // on the thread that draws, apart from every handle's.
  std::unique_ptr<kxCPlaceHandlePart> places;
  ~Own() {
    // The context's preparation reads the layers and the terrain; they read
    // the registry's view.
    context.reset();
    join.reset();
    layers.reset();
    terrain.reset();
    places.reset();
    kxCLayerRegistry::Destroy(registry);
  }
};

kxCMapSetRenderEngine::kxCMapSetRenderEngine(kxCMapSet* set)
    : m_pSet(set), m_pAttributes(std::make_unique<kxCHolderAttributes>()) {}

kxCMapSetRenderEngine::~kxCMapSetRenderEngine() { SetPreparation(nullptr); }

void kxCMapSetRenderEngine::UnloadListener::Notify(int32_t event) {
  // The copy's cursors and set-up go while the maps they read still exist.
  if (event != kxCMapSet::kEventLoading) m_pEngine->SetPreparation(nullptr);
}

bool kxCMapSetRenderEngine::MakeOwnPreparation() {
  SetPreparation(nullptr);
  if (m_pSet == nullptr || !m_pSet->IsLoaded() || m_pSet->Registry() == nullptr ||
      m_pSet->Catalog() == nullptr)
    return false;
  // The copy's set-up shares the map set's category filter: without one its
  // points of interest stay hidden.
  SetCategorySource(nullptr);
  auto own = std::make_unique<Own>();
  // A deep copy: cursors of its own, and a set-up attached to its own view.
  own->registry = kxCLayerRegistry::CopyDeep(m_pSet->Registry(), false, false);
  kxCLayerRegistry* reg = own->registry;
  if (reg == nullptr || reg->m_pView == nullptr || reg->m_pLayerTable == nullptr ||
      reg->m_pDrawSetup == nullptr)
    return false;
  kxCMapCatalog* catalog = m_pSet->Catalog();
  own->layers = std::make_unique<kxCRegistryDrawLayers>(
      reg, catalog, m_pSet->ForbiddenTypes(),
      const_cast<kxCMapScaleTables*>(m_pSet->ScaleTables()));
  kxCDrawSetup* setup = reg->m_pDrawSetup;
  own->switches.assign(setup->LayerCount(), 1);
  setup->SetSwitches(own->switches.data());
  setup->MarkChanged(true);
  own->context = std::make_unique<::kxCMapViewContext>("MapSetEngine", reg->m_pView, catalog);
  own->context->AllowCorrection(false);
  own->context->SetScaleRecord(reg->m_pCurrentScale);
  own->context->AttachLayers(own->layers.get(), own->layers.get(), own->layers->Maps(),
                             own->layers->MapCount());
  kxCDrawPreparation* prep = own->context->Preparation();
  if (prep == nullptr) return false;
  own->join = std::make_unique<kxCDrawSetupJoin>(setup);
  prep->SetDrawSetup(own->join.get());
  own->layers->SetPreparation(prep);
  own->places = kxCPlaceHandlePart::ForLayers(reg->m_pLayerTable);
  m_pOwn = std::move(own);
  m_pPrep = prep;
  m_pPassLog = std::make_unique<kxCDrawLayerList>(prep);
  m_pSet->AddListener(&m_Listener);
  FollowView();
  UpdatePickLayers();
  return true;
}

bool kxCMapSetRenderEngine::SetCategorySource(const ::kxICategorySource* databases) {
  if (m_pSet == nullptr || !m_pSet->IsLoaded() || m_pSet->Registry() == nullptr) return false;
  kxCDrawSetup* setup = m_pSet->Registry()->m_pDrawSetup;
  kxCCategoryFilter* filter = setup != nullptr ? setup->Categories() : nullptr;
  if (filter == nullptr) return false;
  if (filter->IsBuilt()) return true;
  if (databases != nullptr) {
    filter->Build(databases);
    return true;
  }
  // Maps without place databases leave it unbuilt: a source given later
  // still builds it.
  const kxCPlaceCategorySource own(m_pSet->Registry());
  if (own.DatabaseCount() > 0) filter->Build(&own);
  return true;
}

void kxCMapSetRenderEngine::UpdatePickLayers() {
  if (m_pOwn == nullptr) return;
  // Picks visit the layers this engine shows.
  std::vector<int32_t>& pick = m_pOwn->context->visibleLayers;
  pick.clear();
  const uint16_t count = m_pOwn->registry->m_pLayerTable->GetCount();
  for (uint16_t i = 0; i < count; ++i)
    if (i >= m_hidden.size() || !m_hidden[i]) pick.push_back(i);
}

::kxCMapViewContext* kxCMapSetRenderEngine::OwnContext() const {
  return m_pOwn != nullptr ? m_pOwn->context.get() : nullptr;
}

kxCLayerRegistry* kxCMapSetRenderEngine::OwnRegistry() const {
  return m_pOwn != nullptr ? m_pOwn->registry : nullptr;
}

kxCRegistryDrawLayers* kxCMapSetRenderEngine::OwnLayers() const {
  return m_pOwn != nullptr ? m_pOwn->layers.get() : nullptr;
}

void kxCMapSetRenderEngine::EndLayers() {
  if (m_pPassLog == nullptr) return;
  m_pPassLog->EndLayers();
  // The coverage and frame polygons were clipped into the shared buffers.
  m_pPrep->Clipper().Release();
}

bool kxCMapSetRenderEngine::SetViewTerrain(kxIViewTerrain* terrain) {
  if (m_pOwn == nullptr) return false;
  m_pOwn->context->AttachTerrain(terrain, false);
  // The context hands the terrain to a set-up of a registry it owns only.
  kxCDrawSetup* setup = m_pOwn->registry->m_pDrawSetup;
  setup->SetTerrain(terrain);
  setup->Set3DRequested(terrain != nullptr, m_pOwn->context->ScreenRect());
  // Before each plan: the set-up decides for the rectangle whether terrain
  // is drawn, then the terrain is prepared for it (the contour pass is
  // planned over the terrain's current block).
  m_pOwn->context->viewHook = nullptr;
  if (terrain != nullptr)
    m_pOwn->context->viewHook = [terrain, setup](const kxIntRect_t& screen, const kxMapBox&) {
      setup->Update(screen);
      if (setup->TerrainActive()) terrain->Update(screen);
    };
  return true;
}

bool kxCMapSetRenderEngine::MakeOwnTerrain() {
  if (m_pOwn == nullptr) return false;
  if (m_pOwn->terrain == nullptr) {
    kxCTerrainAccess* access = m_pSet->CreateTerrain(m_pOwn->registry->m_pView);
    if (access == nullptr) return false;
    m_pOwn->terrain = std::make_unique<kxCViewTerrain>(access, true);
  }
  return SetViewTerrain(m_pOwn->terrain.get());
}

bool kxCMapSetRenderEngine::Elevation(int32_t x, int32_t y, double* metres) {
  if (m_pOwn == nullptr || m_pOwn->terrain == nullptr || metres == nullptr || !m_view.valid)
    return false;
  kxCTerrainAccess* access = m_pOwn->terrain->Access();
  // Heights are read from the terrain prepared for this view: a view not
  // drawn yet prepares it first.
  if (!access->prepared) m_pOwn->terrain->Update({0, 0, m_width - 1, m_height - 1});
  const kxMapPoint p = m_pOwn->registry->m_pView->ScreenToMap(x, y);
  return kxTerrainElevationAtPoint(&access, p.x, p.y, metres) == 1;
}

void kxCMapSetRenderEngine::FollowView() {
  if (m_pOwn == nullptr || !m_view.valid) return;
  kxCLayerRegistry* reg = m_pOwn->registry;
  kxCViewTransform* v = reg->m_pView;
  // A copy does not follow the terrain; the copy's view keeps its own link.
  kxITerrainTransform* terrain = v->TerrainTransform();
  const double before = v->groundScale;
  *v = m_view;
  v->SetTerrainTransform(terrain);
  v->mapUnitLength = reg->m_metresPerDegree > 0 ? reg->m_metresPerDegree : kxMetresPerDegree;
  v->ComputeGroundScale();
  v->NotifyTerrainTransform();
  // A new scale brings new layer and label visibility: the set-up works it
  // out again at the next plan.
  if (v->groundScale != before) reg->m_pDrawSetup->MarkChanged(true);
  m_pOwn->context->SetScreenRect(
      {-kClipMargin, -kClipMargin, m_width - 1 + kClipMargin, m_height - 1 + kClipMargin});
}

bool kxCMapSetRenderEngine::SetView(int32_t width, int32_t height, double centreLon,
                                    double centreLat, double pixelsPerDegree,
                                    double rotationDegrees) {
  return SetViewAt(width, height, width / 2, height / 2, centreLon, centreLat, pixelsPerDegree,
                   rotationDegrees);
}

bool kxCMapSetRenderEngine::SetViewAt(int32_t width, int32_t height, int32_t x, int32_t y,
                                      double lon, double lat, double pixelsPerDegree,
                                      double rotationDegrees) {
  if (m_pSet == nullptr || !m_pSet->IsLoaded() || !(pixelsPerDegree > 0) || width <= 0 ||
      height <= 0)
    return false;
  m_width = width, m_height = height;
  m_pixelsPerDegree = pixelsPerDegree;
  m_latitudeFactor = 1.0;
  const double viewY = kxViewYFromLatitude(lat);
  m_view.SetFromOnePoint(x, y, lon, viewY, pixelsPerDegree, 0);
  const double turn = std::fmod(rotationDegrees, 360.0);
  if (turn != 0) {
    const double centre[2] = {static_cast<double>(x), static_cast<double>(y)};
    m_view.RotateAbout(centre, turn * kPi / 180.0);
  }
  const int32_t screen[4] = {0, 0, width, height};
  double k = 1.0;
  if (m_correctLatitude && m_view.valid && m_view.SquareToLatitude(screen, &k)) {
    // The aspect keeps the screen centre and a mean scale: bring the meridian
    // scale back to the one asked for and the map point back to (x, y).
    kxMatrixRecord m = m_view.fwd;
    const double meridian = std::hypot(m.m01, m.m11);
    if (meridian > 0) {
      const double s = pixelsPerDegree / meridian;
      m.m00 *= s, m.m01 *= s, m.m10 *= s, m.m11 *= s;
      m.t0 = x - (m.m00 * lon + m.m01 * viewY);
      m.t1 = y - (m.m10 * lon + m.m11 * viewY);
      m_view.SetMatrix(m, 0);
      m_latitudeFactor = k;
    }
  }
  // The draw sources clip lines and areas to the visible area: a margin
  // keeps the clip's cut ends of wide lines off the screen.
  if (m_view.valid)
    m_view.SetVisibleArea(-kClipMargin, -kClipMargin, width - 1 + kClipMargin,
                          height - 1 + kClipMargin);
  FollowView();
  return m_view.valid != 0;
}

bool kxCMapSetRenderEngine::FitMaps(int32_t width, int32_t height) {
  if (m_pSet == nullptr || !m_pSet->IsLoaded() || m_pSet->Catalog() == nullptr) return false;
  const double* b = m_pSet->Catalog()->worldBounds;  // x min, x max, y min, y max
  const double w = b[1] - b[0], h = b[3] - b[2];
  if (!(w > 0) || !(h > 0) || width <= 0 || height <= 0) return false;
  const double ppd = std::min(width / w, height / h);
  return SetView(width, height, (b[0] + b[1]) / 2, (b[2] + b[3]) / 2, ppd);
}

void kxCMapSetRenderEngine::SetLayerShown(int32_t layer, bool shown) {
  if (layer < 0 || layer > std::numeric_limits<int16_t>::max()) return;
  if (static_cast<size_t>(layer) >= m_hidden.size()) m_hidden.resize(layer + 1, 0);
  m_hidden[layer] = shown ? 0 : 1;
  UpdatePickLayers();
}

kxPoint_t kxCMapSetRenderEngine::ToScreen(double lon, double lat) const {
  const kxScreenPoint p = m_view.MapToScreen(lon, kxViewYFromLatitude(lat));
  return {p.x, p.y};
}

void kxCMapSetRenderEngine::ScreenToMap(int32_t x, int32_t y, double* lon, double* lat) {
  const kxMapPoint p = m_view.ScreenToMap(x, y);
  *lon = p.x;
  *lat = kxLatitudeFromViewY(p.y);
}

void kxCMapSetRenderEngine::MapToScreen(double lon, double lat, int32_t* x, int32_t* y) {
  const kxPoint_t p = ToScreen(lon, lat);
  *x = p.x, *y = p.y;
}

int32_t kxCMapSetRenderEngine::Rotation() {
  const int32_t r = static_cast<int32_t>(std::lround(m_view.GetRotationDegrees()));
  return ((r % 360) + 360) % 360;
}

int32_t kxCMapSetRenderEngine::QueryLayers(const kxIntRect_t& visible, int32_t mode,
                                           const kxIntRect_t* shifted) {
  m_entries.clear();
  m_pPlaceFeature.reset();
  for (auto& [ref, layer] : m_layers) layer.objects.clear();
  m_objectCount = 0;
  kxCMapCatalog* catalog = m_pSet != nullptr ? m_pSet->Catalog() : nullptr;
  kxCLayerTable* table = m_pSet != nullptr && m_pSet->IsLoaded() && m_pSet->Registry() != nullptr
                             ? m_pSet->Registry()->m_pLayerTable
                             : nullptr;
  if (table == nullptr || catalog == nullptr || !m_view.valid) return kxStatusNotReady;

  // The degree box of the drawing extent (the visible rectangle when none).
  const kxIntRect_t r = m_extent.xmax > m_extent.xmin ? m_extent : visible;
  double area[4] = {180, -180, 90, -90};  // x min, x max, y min, y max
  const int32_t xs[2] = {r.xmin, r.xmax}, ys[2] = {r.ymin, r.ymax};
  for (int32_t x : xs)
    for (int32_t y : ys) {
      double lon = 0, lat = 0;
      ScreenToMap(x, y, &lon, &lat);
      area[0] = std::min(area[0], lon), area[1] = std::max(area[1], lon);
      area[2] = std::min(area[2], lat), area[3] = std::max(area[3], lat);
    }

  const uint16_t count = table->GetCount();
  if (m_pPassLog != nullptr) {
    // Planned over the drawing extent, as the own query reads it.
    const int32_t status = m_pPassLog->QueryLayers(r, mode, shifted);
    if (status != 0) return status;
    kxCDrawPreparation* prep = m_pOwn != nullptr ? m_pOwn->context->Preparation() : nullptr;
    for (const kxDrawLayerEntry_t& e : m_pPassLog->GetDrawLayers()) {
      // The own preparation's contour pass draws its terrain; a given one's
      // the terrain of SetTerrain.
      const bool terrain = prep != nullptr ? prep->Terrain() != nullptr : m_pContours != nullptr;
      if (e.code == kStepContours && !terrain) continue;
      if (e.code == kStepObjects) {
        if (e.layer < 0 || e.layer >= count) continue;
        const uint16_t i = static_cast<uint16_t>(e.layer);
        if (i < m_hidden.size() && m_hidden[i]) continue;
        QuerySource(e);
      }
      m_entries.push_back(e);
    }
    // The shared clip buffers go back: other views clip too.
    m_pPrep->Clipper().Release();
    return 0;
  }
  const uint16_t maps = catalog->MapCount();
  m_entries.push_back({kStepPosition, -1});
  for (uint16_t m = 0; m < maps; ++m) {
    const int16_t map = static_cast<int16_t>(m);
    m_entries.push_back({kStepBoundary, map});
    m_entries.push_back({kStepCategoryOutline, map});
    m_entries.push_back({kStepCategoryFill, map});
    // The terrain's contours once, over the first map's coverage.
    if (m == 0 && m_pContours != nullptr) m_entries.push_back({kStepContours, map});
    for (uint16_t k = 0; k < count; ++k) {
      const uint16_t i =
          table->drawOrder != nullptr && table->drawOrder[k] < count ? table->drawOrder[k] : k;
      if (table->MapOfIndex(i) != m) continue;
      if (i < m_hidden.size() && m_hidden[i]) continue;
      QueryLayer(table, i, area);
      m_entries.push_back({kStepObjects, static_cast<int16_t>(i)});
    }
  }
  m_entries.push_back({kStepMarker8, -1});
  m_entries.push_back({kStepMarker9, -1});
  m_entries.push_back({kStepBaseComplete, -1});
  return 0;
}

void kxCMapSetRenderEngine::QueryLayer(kxCLayerTable* table, uint16_t index, const double area[4]) {
  kxCLayerCursor* cursor = table->GetLayer(index);
  if (cursor == nullptr || cursor->InError() || cursor->info == nullptr) return;
  ObjectLayer& layer = m_layers[static_cast<int16_t>(index)];
  layer.kind = LayerKindOfRecord(cursor->info->recordType);
  if (layer.kind == kLayerOther) return;
  const kxLayerInfo_t* info = nullptr;
  if (kxCMapCatalog* catalog = m_pSet->Catalog(); index < catalog->LayerCount())
    info = &catalog->Layers()[index];
  if (!cursor->SelectArea(area, 0, nullptr)) return;

  kxObjectRef ref{};
  const uint8_t* record = nullptr;
  kxCRecordDecoder* d = nullptr;
  while (cursor->Next(&ref, &record, &d)) {
    if (d == nullptr || d->error) continue;
    kxRenderObject_t o{};
    o.layer = index;
    o.ref.words[0] = static_cast<int32_t>(ref.Word0());
    o.ref.words[1] = static_cast<int32_t>(ref.block);
    o.ref.words[2] = static_cast<int32_t>(ref.record);
    // The key tells objects apart within a pick: layer and record.
    o.key =
        static_cast<int32_t>((static_cast<uint32_t>(index) << 20) ^ ref.block << 12 ^ ref.record);
    if (info != nullptr && info->colour4 >= 0 && info->colour4 < 16) o.colour = info->colour4;
    const kxUnitTransform_t& t = d->transform;
    auto add = [&](kxIntPoint_t u) {
      const kxDblPoint_t g = UnitToDegrees(t, u);
      o.points.push_back(ToScreen(g.x, g.y));
    };
    switch (d->recordType) {
      case 13: {
        auto* line = static_cast<kxCLineDecoder*>(d);
        o.objectClass = 13;
        o.displayType = line->classByte;
        for (uint16_t k = 0; k < line->pointCount; ++k) add(line->points[k]);
        if (line->tail.textPresent)
          o.name.assign(line->tail.text, line->tail.text + line->tail.textLength);
        break;
      }
      case 12: {
        auto* a = static_cast<kxCAreaDecoder*>(d);
        o.objectClass = 12;
        o.displayType = a->classByte;
        for (uint32_t k = 0; k <= a->pathCount; ++k) add(a->points[k]);
        if (a->tail.textPresent) o.name.assign(a->tail.text, a->tail.text + a->tail.textLength);
        break;
      }
      case 17:
      case 18: {
        auto* s = static_cast<kxCSegmentDecoder*>(d);
        o.objectClass = 13;
        o.displayType = info != nullptr && info->symbol >= 0 ? info->symbol : 1;
        add(s->end1);
        add(s->end2);
        break;
      }
      case 16: {
        const auto* poi = static_cast<const kxCPoiRecordDecoder*>(d);
        SetPointOfInterest(static_cast<uint16_t>(ref.Word0() & 0xFFFF), poi->firstByte,
                           poi->secondByte, kxCPoiRecordDecoder::InlineNameOf(d), &o);
        const kxDblPoint_t g = kxCPointDecoder::GetPoint(d);
        o.points.push_back(ToScreen(g.x, g.y));
        break;
      }
      case 15: {
        o.displayType = info != nullptr && info->symbol >= 0 ? info->symbol : 0;
        SetPlaceText(table, ref, d, true, &o);
        break;
      }
      default: {
        const kxDblPoint_t g = kxCPointDecoder::GetPoint(d);
        o.objectClass = 11;
        o.displayType = info != nullptr && info->symbol >= 0 ? info->symbol : 0;
        o.points.push_back(ToScreen(g.x, g.y));
        break;
      }
    }
    if (o.points.empty()) continue;
    layer.objects.push_back(std::move(o));
    ++m_objectCount;
  }
}

void kxCMapSetRenderEngine::QuerySource(const kxDrawLayerEntry_t& entry) {
  kxCDrawSource* source = m_pPassLog->GetSource(entry);
  kxCLayerObjectIter* iter = source != nullptr ? source->AsLayerObjects() : nullptr;
  if (iter == nullptr) return;
  ObjectLayer& layer = m_layers[entry.layer];
  layer.kind = LayerKindOfRecord(iter->layer.kind);
  if (layer.kind == kLayerOther) return;
  const kxLayerInfo_t* info = nullptr;
  kxCMapCatalog* catalog = m_pSet->Catalog();
  if (catalog != nullptr && entry.layer < catalog->LayerCount())
    info = &catalog->Layers()[entry.layer];
  kxIDrawLayers* layers = iter->prep->Layers();
  const int32_t attribute = iter->layer.attribute;
  if (!iter->Begin()) return;
  // Label records (type 15) have no shape: their point is the decoded
  // record's, read through the shapes' record source when the layers are it.
  auto* records = dynamic_cast<kxIShapeRecordSource*>(layers);
  while (kxCObjectHolder* holder = iter->Next()) {
    // Lines and areas clipped to the visible area, points and segment ends
    // converted.
    kxCShapeObject* shape = holder->shapes.GetShape(1, true);
    const kxCRecordDecoder* d = nullptr;
    if (shape != nullptr) {
      d = static_cast<const kxCRecordDecoder*>(shape->decoder);
    } else if (records != nullptr) {
      const kxShapeRecord_t* rec = records->GetRecordFacet();
      if (rec == nullptr || rec->type != 15 || !rec->decoded || rec->decoder == nullptr) continue;
      d = static_cast<const kxCRecordDecoder*>(rec->decoder);
    } else {
      continue;
    }
    const kxDrawObject_t& object = *holder->object;
    const kxMapInfo_t* map = catalog != nullptr && object.map < catalog->MapCount()
                                 ? catalog->GetMapInfo(object.map)
                                 : nullptr;
    const bool pairedStyles =
        map != nullptr && map->styleTable != nullptr && map->styleTable->HasTypeStyles();
    kxRenderObject_t o{};
    o.layer = entry.layer;
    uint32_t ref[3] = {static_cast<uint32_t>(entry.layer) << 16 | object.map, 0, object.reference};
    if (d != nullptr) std::copy(d->ref, d->ref + 3, ref);
    for (int k = 0; k < 3; ++k) o.ref.words[k] = static_cast<int32_t>(ref[k]);
    o.key =
        static_cast<int32_t>((static_cast<uint32_t>(entry.layer) << 20) ^ ref[1] << 12 ^ ref[2]);
    if (info != nullptr && info->colour4 >= 0 && info->colour4 < 16) o.colour = info->colour4;
    // Names only where the layer's scale window and the object's type allow
    // labels.
    const bool labelled = holder->LabelMode() != 0 && d != nullptr && !d->error;
    auto addShape = [&](const kxCShape& s) {
      for (uint32_t k = 0; k < s.count; ++k) o.points.push_back({s.points[k].x, s.points[k].y});
      if (s.parts != nullptr && s.partCount > 1)
        for (uint32_t k = 0; k < s.partCount; ++k) o.parts.push_back(s.parts[k + 1] - s.parts[k]);
    };
    auto nameOf = [&](const kxLabelTail& tail) {
      if (labelled && tail.textPresent) o.name.assign(tail.text, tail.text + tail.textLength);
    };
    if (shape != nullptr && shape->asLine != nullptr) {
      o.objectClass = 13;
      // A map with a type-to-style table draws the holder's style index;
      // without one every object would take style 6, so the view's styles,
      // numbered by the object's type, stand.
      o.displayType = pairedStyles && object.kind == 13 ? holder->StyleIndex()
                      : object.type < 0                 ? 5
                                                        : object.type;
      addShape(shape->asLine->shape);
      if (labelled && d->recordType == 13) nameOf(static_cast<const kxCLineDecoder*>(d)->tail);
    } else if (shape != nullptr && shape->asArea != nullptr) {
      o.objectClass = 12;
      o.displayType = pairedStyles && object.kind == 13 ? holder->StyleIndex()
                      : object.type < 0                 ? 5
                                                        : object.type;
      addShape(shape->asArea->shape);
      if (labelled && d->recordType == 12) nameOf(static_cast<const kxCAreaDecoder*>(d)->tail);
    } else if (shape == nullptr && d != nullptr && d->recordType == 15) {
      o.displayType = attribute >= 0 ? attribute : 0;
      const kxObjectRef at{static_cast<uint16_t>(ref[0] & 0xFFFF),
                           static_cast<int16_t>(ref[0] >> 16), ref[1], ref[2]};
      SetPlaceText(m_pOwn != nullptr ? m_pOwn->registry->m_pLayerTable : nullptr, at, d, labelled,
                   &o);
    } else if (shape != nullptr && shape->asSegment != nullptr) {
      o.objectClass = 13;
      o.displayType = attribute >= 0 ? attribute : 1;
      o.points = {{shape->asSegment->ends[0].x, shape->asSegment->ends[0].y},
                  {shape->asSegment->ends[1].x, shape->asSegment->ends[1].y}};
    } else {
      o.objectClass = 11;
      o.displayType = attribute >= 0 ? attribute : 0;
      if (object.kind == 16 && d != nullptr)
        SetPointOfInterest(object.map, object.category[0], object.category[1],
                           labelled ? kxCPoiRecordDecoder::InlineNameOf(d) : nullptr, &o);
      if (shape != nullptr && shape->asPoint != nullptr) {
        o.points = {{shape->asPoint->point.x, shape->asPoint->point.y}};
      } else if (shape == nullptr) {
        const kxDblPoint_t g = kxCPointDecoder::GetPoint(d);
        o.points.push_back(ToScreen(g.x, g.y));
      }
    }
    if (o.points.empty()) continue;
    // Road shields and map icons the object's name facet names.
    m_pAttributes->Apply(*holder, &o);
    layer.objects.push_back(std::move(o));
    ++m_objectCount;
  }
}

void kxCMapSetRenderEngine::SetPlaceText(kxCLayerTable* layers, const kxObjectRef& ref,
                                         const kxCRecordDecoder* d, bool named,
                                         kxRenderObject_t* o) {
  o->objectClass = 15;
  const kxDblPoint_t g = kxCPointDecoder::GetPoint(d);
  o->points.push_back(ToScreen(g.x, g.y));
  if (!kxCBoxDecoder::Is(d)) return;
  // The record's box on the screen (any turn of the view): its corners'
  // extent.
  double b[4];  // x min, y min, x max, y max
  kxRecordBoxToDegrees(b, d);
  const kxPoint_t corners[4] = {ToScreen(b[0], b[1]), ToScreen(b[2], b[1]), ToScreen(b[0], b[3]),
                                ToScreen(b[2], b[3])};
  kxLabelRect_t box{corners[0].x, corners[0].y, corners[0].x, corners[0].y};
  for (const kxPoint_t& c : corners) {
    box.left = std::min(box.left, c.x), box.right = std::max(box.right, c.x);
    box.top = std::min(box.top, c.y), box.bottom = std::max(box.bottom, c.y);
  }
  o->hasTextBox = true;
  o->textBox = box;
  o->textCode = static_cast<const kxCBoxDecoder*>(d)->kindByte;
  if (!named || layers == nullptr || d->record == nullptr) return;
  kxCMapCatalog* catalog = m_pSet != nullptr ? m_pSet->Catalog() : nullptr;
  if (m_pPlaceFeature == nullptr || m_pPlaceFeature->Layers() != layers)
    m_pPlaceFeature = std::make_unique<kxCFeature>(layers, catalog);
  // Decoded again from the record in its block: the layer's cursor stays
  // where the query walks.
  m_pPlaceFeature->SetObject(ref, d->record);
  const auto* place = dynamic_cast<const kxCPlaceRefFacet*>(m_pPlaceFeature->GetPlaceRefFacet());
  if (place != nullptr && place->GetName() != nullptr) o->name = place->GetName();
}

void kxCMapSetRenderEngine::SetPointOfInterest(uint16_t map, uint8_t category, uint8_t subcategory,
                                               const char* name, kxRenderObject_t* o) const {
  o->objectClass = 16;
  o->symbol[0] = category;
  o->symbol[1] = subcategory;
  // Its category's icon; the first point symbol when the map has none.
  kxCMapCatalog* catalog = m_pSet != nullptr ? m_pSet->Catalog() : nullptr;
  const int32_t icon = catalog != nullptr && map < catalog->MapCount()
                           ? kxCategoryIconOfMap(catalog->GetMapInfo(map), o->symbol)
                           : -1;
  o->displayType = icon >= 0 ? icon : 1;
  if (name != nullptr) o->name = name;
}

void kxCMapSetRenderEngine::SetPreparation(kxCDrawPreparation* preparation) {
  m_pSourceContours.reset();
  m_pPlaceFeature.reset();
  if (m_pPrep != nullptr) m_pPrep->Clipper().Release();
  m_pPrep = preparation;
  m_pPassLog.reset(preparation != nullptr ? new kxCDrawLayerList(preparation) : nullptr);
  m_pOwn.reset();
  if (m_Listener.m_pNext != nullptr && m_pSet != nullptr) m_pSet->TakeListener(&m_Listener);
}

kxIContourSource* kxCMapSetRenderEngine::Contours(int16_t reference) {
  if (m_pOwn == nullptr || m_pPassLog == nullptr) return m_pContours.get();
  kxCDrawSource* source = m_pPassLog->GetSource({kStepContours, reference});
  if (source == nullptr || source->AsTerrain() == nullptr) return nullptr;
  m_pSourceContours = std::make_unique<kxCSourceContours>(source);
  return m_pSourceContours.get();
}

void kxCMapSetRenderEngine::SetTerrain(::kxCTerrainAccess* terrain) {
  m_pContours.reset(terrain != nullptr ? new kxCTerrainContours(terrain) : nullptr);
}

bool kxCMapSetRenderEngine::ReadObject(const kxMapObjectRef_t& ref, kxRenderObject_t* out) {
  for (const auto& [index, layer] : m_layers)
    for (const kxRenderObject_t& o : layer.objects)
      if (o.ref == ref) return *out = o, true;
  return false;
}

void kxCMapSetRenderEngine::PickObjects(int32_t x, int32_t y, int32_t distance,
                                        std::vector<kxRenderObject_t>* out) {
  for (const auto& [index, layer] : m_layers)
    for (const kxRenderObject_t& o : layer.objects)
      if (kxObjectNear(o, x, y, distance)) out->push_back(o);
}

kxIRenderLayer* kxCMapSetRenderEngine::Layer(int16_t reference) {
  auto it = m_layers.find(reference);
  return it == m_layers.end() || it->second.kind == kLayerOther ? nullptr : &it->second;
}

int32_t kxCMapSetRenderEngine::MapType(int16_t reference) {
  kxCMapCatalog* catalog = m_pSet != nullptr ? m_pSet->Catalog() : nullptr;
  if (catalog == nullptr || reference < 0 || reference >= catalog->MapCount()) return 0;
  const int32_t kind = catalog->GetMapInfo(static_cast<uint16_t>(reference))->mapKind;
  return kind >= 1 && kind <= 5 ? kind : 0;
}

bool kxCMapSetRenderEngine::SourcePolygon(int32_t code, int16_t reference,
                                          std::vector<kxPoint_t>* out) {
  out->clear();
  kxCDrawSource* source = m_pPassLog->GetSource({code, reference});
  const kxCShape* ring = source != nullptr ? source->Polygon() : nullptr;
  if (ring == nullptr) return false;
  for (uint32_t k = 0; k < ring->count; ++k) out->push_back({ring->points[k].x, ring->points[k].y});
  return out->size() >= 3;
}

bool kxCMapSetRenderEngine::CoveragePolygon(int16_t reference, std::vector<kxPoint_t>* out) {
  // Planned frames take the coverage their passes were planned over.
  if (m_pPassLog != nullptr) return SourcePolygon(kStepCategoryOutline, reference, out);
  kxCMapCatalog* catalog = m_pSet != nullptr ? m_pSet->Catalog() : nullptr;
  if (catalog == nullptr || reference < 0 || reference >= catalog->MapCount()) return false;
  const kxMapInfo_t* info = catalog->GetMapInfo(static_cast<uint16_t>(reference));
  out->clear();
  if (info->region != nullptr && info->region->points.size() >= 6) {
    const std::vector<double>& p = info->region->points;
    for (size_t k = 0; k + 1 < p.size(); k += 2) out->push_back(ToScreen(p[k], p[k + 1]));
    return true;
  }
  const double* b = info->bounds;  // two x then two y
  if (!(b[1] > b[0]) || !(b[3] > b[2])) return false;
  *out = {ToScreen(b[0], b[3]), ToScreen(b[1], b[3]), ToScreen(b[1], b[2]), ToScreen(b[0], b[2]),
          ToScreen(b[0], b[3])};
  return true;
}

bool kxCMapSetRenderEngine::BoundaryPolygon(int16_t reference, std::vector<kxPoint_t>* out) {
  if (m_pPassLog != nullptr) return SourcePolygon(kStepBoundary, reference, out);
  // Only added region maps carry a region frame.
  kxCMapCatalog* catalog = m_pSet != nullptr ? m_pSet->Catalog() : nullptr;
  if (catalog == nullptr || reference < 0 || reference >= catalog->MapCount()) return false;
  if (catalog->GetMapInfo(static_cast<uint16_t>(reference))->role != 2) return false;
  return CoveragePolygon(reference, out);
}
