/*
 * Serves layers, objects and geometry to the drawing code from a layer registry and a map
 * catalogue. A range walk yields layer positions, Layer describes one, SelectObjects opens it and
 * NextObject decodes its records one at a time. Walk and single lookups both fill the same
 * object_, so a pointer handed out earlier shows whichever object was filled last. Geometry is
 * built on demand: Bind accepts the current object and GetRecordFacet fills its record on first
 * use. The small join methods at the end pass calls on to the draw set-up.
 */
#include "kx/draw/registrydraw.h"

#include <algorithm>

#include "kx/catalog/catalog.h"
#include "kx/core/chartfacet.h"
#include "kx/decoders/linedecoders.h"
#include "kx/decoders/pointdecoders.h"
#include "kx/decoders/segmentdecoders.h"
#include "kx/layers/layertable.h"
#include "kx/mapconfig/custom_icons.h"
#include "kx/mapconfig/engineservices.h"
#include "kx/mapconfig/marine_decoders.h"
#include "kx/mapconfig/scales.h"
#include "kx/mapconfig/styles.h"
#include "kx/maps/dbregistry.h"
#include "kx/maps/drawsetup.h"
#include "kx/maps/featurequery.h"
#include "kx/maps/regionlist.h"
#include "kx/view/map_axes.h"
#include "kx/view/view_transform.h"

// Derives the draw stages from the map's three draw groups, but leaves them alone as soon as one
// stage is in use, meaning it has a start of 0 or more and a nonzero count. The fourth stage has
// no matching group and is cleared.
void kxDrawStagesFromGroups(kxMapInfo_t& map) {
  for (const kxDrawGroup_t& s : map.stages)
    if (s.start >= 0 && s.count != 0) return;
  for (int i = 0; i < 3; ++i) map.stages[i] = map.drawGroups[i];
  map.stages[3] = kxDrawGroup_t{};
}

kxCRegistryDrawLayers::kxCRegistryDrawLayers(kxCLayerRegistry* registry, kxCMapCatalog* catalog,
                                             const kxForbiddenTypes* forbidden,
                                             kxCMapScaleTables* scales)
    : registry_(registry),
      catalog_(catalog),
      forbidden_(forbidden),
      scales_(scales),
      decoded_(registry ? registry->m_pLayerTable : nullptr, catalog),
      single_(registry ? registry->m_pLayerTable : nullptr, catalog) {
  // The loader leaves the map records' loaded flags alone: a map of the
  // registry's loaded table is loaded when it has layers.
  if (catalog_ && Table())
    for (uint16_t m = 0; m < catalog_->MapCount(); ++m) {
      kxMapInfo_t* map = catalog_->GetMapInfo(m);
      map->loaded = map->layerCount != 0;
      kxDrawStagesFromGroups(*map);
      // Records are added in catalogue order, so an index into maps_ equals the map number.
      maps_.push_back(catalog_->GetMapInfo(m));
    }
}

kxCRegistryDrawLayers::~kxCRegistryDrawLayers() {
  // The selected cursor belongs to the registry's layer table and is reset here, so this object
  // has to be destroyed before that registry.
  ResetObjects();
  decoded_.Reset();
  single_.Reset();
}

kxCDrawSetup* kxCRegistryDrawLayers::Setup() const {
  return registry_ ? registry_->m_pDrawSetup : nullptr;
}

kxCLayerTable* kxCRegistryDrawLayers::Table() const {
  return registry_ ? registry_->m_pLayerTable : nullptr;
}

bool kxCRegistryDrawLayers::Complete() const {
  kxCLayerTable* t = Table();
  return t != nullptr && catalog_ != nullptr && t->IsComplete();
}

bool kxCRegistryDrawLayers::InRange() const { return Table() && Table()->IsRangeActive(); }

bool kxCRegistryDrawLayers::StartRange(uint16_t start, uint16_t count) {
  kxCLayerTable* t = Table();
  // An empty range is refused, so a caller has to check the result before it walks with
  // NextInRange.
  if (!t || count == 0) return false;
  const kxRangeWalk walk{{0, 0, 0, 0}, 0, start, count};
  return t->StartRange(walk);
}

int32_t kxCRegistryDrawLayers::NextInRange() {
  kxCLayerTable* t = Table();
  // The 16-bit index is widened on return, which leaves -1 free to mark the end of the walk.
  uint16_t index = 0;
  if (!t || !t->NextInRange(&index, nullptr)) return -1;
  return index;
}

void kxCRegistryDrawLayers::EndRange() {
  if (kxCLayerTable* t = Table(); t && t->IsRangeActive()) t->EndRange();
}

bool kxCRegistryDrawLayers::Layer(int32_t position, kxDrawLayer_t& out) {
  kxCLayerTable* t = Table();
  // The description mixes fields of the table's cursor and of the catalogue record, so the
  // position has to lie within both.
  if (!t || !catalog_ || position < 0 || position >= t->GetCount() ||
      position >= catalog_->LayerCount())
    return false;
  kxCLayerCursor* cursor = t->GetLayer(static_cast<uint32_t>(position));
  if (!cursor || cursor->InError() || !cursor->info) return false;
  const kxLayerInfo_t& rec = catalog_->Layers()[position];
  const kxLayerInfo& info = *cursor->info;
  out = kxDrawLayer_t{};
  // The catalogue's map index is preferred; a record without one falls back to the map slot of the
  // cursor.
  out.map = rec.mapIndex != kxNoIndex ? rec.mapIndex : cursor->mapSlot;
  out.ids[0] = out.map;
  out.ids[1] = static_cast<uint16_t>(info.layerId);
  out.kind = info.recordType;
  // The comparison chain is the condition of the choice: record types 11, 15 and 16 give 1, the
  // others 0.
  out.type = info.recordType == 11 || info.recordType == 15 || info.recordType == 16 ? 1 : 0;
  out.attribute = rec.symbol;
  out.flags = rec.flags & 1;
  out.baseMap = out.map == 0;
  out.shapeLayer.units = {info.scaleX, info.scaleY, info.originX, info.originY};
  out.shapeLayer.extent = {info.xmin, info.xmax, info.ymin, info.ymax};
  kxCDrawSetup* setup = Setup();
  if (setup && position < setup->LayerCount()) {
    // A layer is shown when both its switch and its visibility are on. Without a set-up entry the
    // value keeps the default of a fresh kxDrawLayer_t.
    out.shown = setup->Switches()[position] != 0 && setup->Visibility()[position] != 0;
    const double scale = setup->CurrentScale();
    const uint16_t level = static_cast<uint16_t>(setup->DetailLevel());
    if (scales_ && position < scales_->MapCount()) {
      out.scaleWindow[0] = kxScaleClass(scales_->First(position), scale, level) != 0;
      out.scaleWindow[1] = kxScaleClass(scales_->Second(position), scale, level) != 0;
    } else {
      // A layer without scale tables counts as inside its first window, so it is not dropped for
      // lack of limits.
      out.scaleWindow[0] = true;
    }
  }
  return true;
}

bool kxCRegistryDrawLayers::SelectObjects(int32_t position, const kxDblBox_t& area,
                                          const kxDblBox_t& overlap) {
  // The previous selection is released first, so a failure further down leaves nothing selected
  // and NextObject returns null.
  ResetObjects();
  kxCLayerTable* t = Table();
  if (!t || position < 0 || position >= t->GetCount()) return false;
  kxCLayerCursor* cursor = t->GetLayer(static_cast<uint32_t>(position));
  if (!cursor || cursor->InError()) return false;
  const double a[4] = {area.xmin, area.xmax, area.ymin, area.ymax};
  // The overlap box excludes objects only if it has both width and height. Pick passes an empty
  // box, and so nothing is excluded there.
  const bool exclude = overlap.xmax > overlap.xmin && overlap.ymax > overlap.ymin;
  const double x[4] = {overlap.xmin, overlap.xmax, overlap.ymin, overlap.ymax};
  if (!cursor->SelectArea(a, 3, exclude ? x : nullptr)) return false;
  if (!decoded_.SelectLayer(static_cast<uint16_t>(position))) {
    // The cursor already holds a selection that selected_ does not know of yet, so it has to be
    // reset here; ResetObjects would miss it.
    cursor->Reset();
    return false;
  }
  selected_ = cursor;
  selectedPosition_ = position;
  return true;
}

const kxDrawObject_t* kxCRegistryDrawLayers::NextObject() {
  // Running out of records does not close the selection; the caller ends it with ResetObjects.
  if (!selected_ || !decoded_.Next()) return nullptr;
  source_ = &decoded_;
  FillObject(decoded_, selectedPosition_);
  return &object_;
}

void kxCRegistryDrawLayers::FillObject(const kxCObjectRecord& r, int32_t position) {
  // The cached shape belongs to the previous object. Clearing both flags makes GetRecordFacet
  // return null until the new object is bound.
  bound_ = shapeFilled_ = false;
  const kxCRecordDecoder* d = r.Decoder();
  object_ = kxDrawObject_t{};
  object_.map = r.Reference().mapSlot;
  object_.kind = r.RecordType();
  object_.reference = r.Reference().record;
  object_.position = position;
  if (d == nullptr || d->error) {
    // A type of -1 marks a record that could not be decoded; the class code 255 is mapped to the
    // same value below.
    object_.type = -1;
  } else {
    switch (r.RecordType()) {
      case 13: object_.type = static_cast<const kxCLineDecoder*>(d)->classByte; break;
      case 12: object_.type = static_cast<const kxCAreaDecoder*>(d)->classByte; break;
      case 15: object_.type = static_cast<const kxCBoxDecoder*>(d)->kindByte; break;
      default: object_.type = r.ClassCode() == 255 ? -1 : r.ClassCode(); break;
    }
    object_.nameId = kxObjectNameId(d, nullptr, nullptr, nullptr);
    object_.attr = r.RecordText();
    // Lines and areas carry their attribute bytes as the record's chart
    // attribute code; without the length no marine decoder would take them.
    kxChartAttributes_t chart;
    if (!object_.attr && kxReadChartAttributes(&r, &chart) && chart.hasCode && chart.code) {
      object_.attr = chart.code;
      object_.attrLength = chart.codeLength;
    }
  }
  // The category bytes are copied even when decoding failed, unlike type, name and attributes.
  object_.category[0] = r.Category();
  object_.category[1] = r.Subcategory();
  if (d != nullptr && !d->error) FillNameCodes(r, position);
  kxCMarineDecoderTable* marine = registry_ ? registry_->m_pMarine : nullptr;
  if (marine && marine->IsBound() && d && !d->error && position >= 0) {
    kxMarineObject_t m;
    m.map = object_.map;
    m.layer = position;
    m.object = static_cast<int32_t>(object_.reference);
    m.recordType = object_.kind;
    m.featureCode = object_.type;
    m.attr = object_.attr;
    m.attrLength = object_.attrLength;
    // The marine field changes only when the table selects the object: 1 for shown, 0 for hidden.
    // The layer iterator and Pick drop objects with 0, while an unselected object keeps its
    // default.
    if (marine->Select(static_cast<uint16_t>(position), m))
      object_.marine = marine->Values().shown ? 1 : 0;
  }
}

void kxCRegistryDrawLayers::FillNameCodes(const kxCObjectRecord& r, int32_t position) {
  if (!catalog_ || position < 0 || position >= catalog_->LayerCount()) return;
  const int32_t code = FeatureTypeCode(r, catalog_->Layers()[position]);
  // Points name their icon (symbols from 256 on); the other objects their
  // shield (256 to 263), which the holder checks.
  if (object_.kind == 11 || object_.kind == 16)
    object_.symbol = code;
  else
    object_.shield = code;
}

int32_t kxCRegistryDrawLayers::FeatureTypeCode(const kxCObjectRecord& r,
                                               const kxLayerInfo_t& layer) const {
  const uint8_t type = r.RecordType();
  // Lines, areas and the other non-point types have no mapping of their own and take the layer's
  // symbol.
  if (type != 11 && type != 16) return layer.symbol;
  // Point objects: the map's style mapper turns their code into the feature
  // type (unresolved); without one the layer's stands.
  const kxMapInfo_t* map = r.Reference().mapSlot < catalog_->MapCount()
                               ? catalog_->GetMapInfo(r.Reference().mapSlot)
                               : nullptr;
  kxCFeatureStyleMapper* mapper = map && map->styleTable ? map->styleTable->Mapper() : nullptr;
  if (!mapper) return layer.symbol;
  const int32_t code =
      type == 16 ? int32_t{r.Category()} << 8 | r.Subcategory() : int32_t{r.KindClass()};
  // A negative code means there is nothing to map, so the layer's symbol stands.
  if (code < 0) return layer.symbol;
  int16_t palette = 0;
  return static_cast<int16_t>(
      mapper->MapCode(code, type, layer.symbol, nullptr, &palette, true, false));
}

const kxDrawObject_t* kxCRegistryDrawLayers::ObjectByReference(const kxObjectRef& ref,
                                                               kxDblBox_t* box) {
  if (!Table() || !catalog_) return nullptr;
  // A separate decoder serves single lookups, so the record position of a running layer walk is
  // not disturbed; object_ itself is overwritten all the same.
  single_.SetReference(ref, nullptr);
  if (!single_.Decode() || single_.State() != kxObjDecoded || single_.LayerIndex() < 0)
    return nullptr;
  // Bind looks at the source: an object from single_ can be bound without a selected layer.
  source_ = &single_;
  FillObject(single_, single_.LayerIndex());
  if (box) {
    // GetBounds fills x min, y min, x max, y max, while the box type wants both x values first,
    // hence the swapped middle entries.
    double b[4];
    single_.GetBounds(b);
    *box = {b[0], b[2], b[1], b[3]};
  }
  return &object_;
}

int32_t kxCRegistryDrawLayers::MarineValue(const kxDrawObject_t& o, char* buffer, uint32_t size) {
  kxCMarineDecoderTable* marine = registry_ ? registry_->m_pMarine : nullptr;
  if (!marine || !marine->IsBound() || !o.attr || o.position < 0 || !buffer || size == 0) return 0;
  kxMarineObject_t m;
  m.map = o.map;
  m.layer = o.position;
  m.object = static_cast<int32_t>(o.reference);
  m.recordType = o.kind;
  m.featureCode = o.type;
  m.attr = o.attr;
  m.attrLength = o.attrLength;
  // The object is selected again because the marine table holds the values of one object at a
  // time, and another may have been selected since FillObject ran.
  if (!marine->Select(static_cast<uint16_t>(o.position), m) || !marine->Values().shown) return 0;
  marine->FormatValueWithUnit(buffer, size);
  return 1;
}

void kxCRegistryDrawLayers::ResetObjects() {
  // Resets the cursor before forgetting it. Calling this with nothing selected just clears the
  // state again, which the destructor and SelectObjects rely on.
  if (selected_) selected_->Reset();
  selected_ = nullptr;
  selectedPosition_ = -1;
  bound_ = shapeFilled_ = false;
  decoded_.Reset();
}

int32_t kxCRegistryDrawLayers::StyleIndexOfType(uint16_t map, int32_t type) {
  const kxMapInfo_t* info =
      catalog_ != nullptr && map < catalog_->MapCount() ? catalog_->GetMapInfo(map) : nullptr;
  // An unknown map still goes through IndexOfType, with a null table, so the fallback style is
  // decided in one place.
  return kxStyleTable::IndexOfType(info != nullptr ? info->styleTable : nullptr, type);
}

bool kxCRegistryDrawLayers::TypeAllowed(uint16_t map, uint8_t kind, int32_t type) {
  // Without a list of forbidden types everything is allowed.
  return forbidden_ == nullptr || forbidden_->IsAllowed(map, kind, type);
}

int32_t kxCRegistryDrawLayers::CategoryShown(int32_t position, uint8_t category, uint8_t sub) {
  kxCDrawSetup* setup = Setup();
  // -1 means that no set-up, category data or matching layer exists, which callers must keep apart
  // from the set-up's own answer.
  if (!setup || !setup->Categories() || position < 0 || position >= setup->LayerCount()) return -1;
  return setup->IsObjectVisible(static_cast<uint16_t>(position), category, sub);
}

int32_t kxCRegistryDrawLayers::ZoomLevel() {
  kxCDrawSetup* setup = Setup();
  return kxZoomLevelOf(setup ? setup->CurrentScale() : 0.0, 0);
}

namespace {

// A category's icon in a table by category and subcategory code (codes
// from 1; subcategory 0 or 255 the category itself): the subcategory's own,
// else the category's; -1 none.
int32_t IconIn(const kxCCustomIcons* icons, const uint8_t category[2]) {
  // Codes count from 1 and the vectors from 0: category {2, 3} reads categories[1].subIcons[2],
  // and an entry of -1 there falls back to the icon of categories[1].
  if (!icons || category[0] == 0 || category[0] > icons->categories.size()) return -1;
  const kxCCustomIcons::Category& c = icons->categories[category[0] - 1u];
  const uint8_t sub = category[1];
  if (sub != 0 && sub != 255 && sub <= c.subIcons.size() && c.subIcons[sub - 1u] != -1)
    return c.subIcons[sub - 1u];
  return c.icon;
}

}  // namespace

int32_t kxCRegistryDrawLayers::IconOfCategory(uint16_t map, const uint8_t* category) {
  if (!catalog_ || map >= catalog_->MapCount()) return -1;
  return kxCategoryIconOfMap(catalog_->GetMapInfo(map), category);
}

int32_t kxCategoryIconOfMap(const kxMapInfo_t* info, const uint8_t* category) {
  if (!info || !category) return -1;
  // The map's own POI icons replace those of its symbol table.
  const int32_t custom = IconIn(static_cast<const kxCCustomIcons*>(info->customIcons), category);
  // -1 from the custom icons covers both a missing table and a category without an icon, so the
  // symbol table is asked in either case.
  if (custom != -1) return custom;
  const auto* symbols = static_cast<const kxCMapSymbolSet*>(info->symbolTable);
  return symbols ? symbols->IconOfCategory(category[0], category[1]) : -1;
}

int32_t kxCRegistryDrawLayers::ShieldStyleOfNumber(uint16_t map, int32_t number) {
  if (!catalog_ || map >= catalog_->MapCount()) return -1;
  // The first entry with the number wins if a map lists it twice.
  for (const kxShieldEntry_t& e : catalog_->GetMapInfo(map)->shields)
    if (e.number == number) return e.symbol;
  return -1;
}

bool kxCRegistryDrawLayers::RegionBox(uint16_t map, kxDblBox_t& box) {
  box = {0, 0, 0, 0};
  kxCDrawSetup* setup = Setup();
  kxCRegionList* regions = setup ? setup->Regions() : nullptr;
  kxLayerAreaList* list = regions ? regions->List(map) : nullptr;
  if (!list) return false;
  // A list without a chosen area is a success with the zero box set above; false is kept for a map
  // that has no list.
  if (list->chosen < 0 || list->chosen >= list->count || !list->areas) return true;
  const kxLayerArea& a = list->areas[list->chosen];
  // The areas keep view Y: y min is the north edge.
  box = {a.xMin, a.xMax, kxLatitudeFromViewY(a.yMax), kxLatitudeFromViewY(a.yMin)};
  return true;
}

bool kxCRegistryDrawLayers::SkipBaseMapLabels() {
  // Base map labels are skipped while other maps cover the view as judged by Covering, unless
  // allowSkipBase is nonzero. Before SetPreparation the answer is false.
  return prep_ != nullptr && prep_->allowSkipBase == 0 && prep_->Covering();
}

bool kxCRegistryDrawLayers::Bind(uint32_t, const void* object) {
  // The address must be that of object_ itself, so a copy of an object cannot be bound. An object
  // from the layer walk also needs its selection to be still open.
  bound_ = object == &object_ && (source_ == &single_ || selected_ != nullptr);
  shapeFilled_ = false;
  return bound_;
}

void kxCRegistryDrawLayers::Reset() { bound_ = shapeFilled_ = false; }

bool kxCRegistryDrawLayers::FillShape() {
  const kxCObjectRecord& r = *source_;
  record_ = kxShapeRecord_t{};
  const kxCRecordDecoder* d = r.Decoder();
  record_.type = r.RecordType();
  record_.decoded = r.State() == kxObjDecoded && d && !d->error;
  record_.kind = static_cast<uint8_t>(r.ShapeKind());
  record_.decoder = d;
  // An undecoded record is still delivered, with decoded false and no shape; it is up to the
  // consumer to check that flag.
  if (!record_.decoded) return true;
  switch (record_.type) {
    case 11:
    case 16: record_.point = r.Point(); break;
    case 19:
    case 20:
    case 21: {
      const auto* p = static_cast<const kxCPointDecoder*>(d);
      record_.point = {p->pointX, p->pointY};
      break;
    }
    case 17:
    case 18: {
      const auto* s = static_cast<const kxCSegmentDecoder*>(d);
      record_.ends[0] = s->end1;
      record_.ends[1] = s->end2;
      break;
    }
    case 13: {
      // Thinning works in place: the shape gets copies of the decoder's points.
      const kxPointListView_t& l = r.Line();
      // A line without points leaves record_.shape null, which makes FillOutline refuse it.
      if (!l.points || l.count == 0) return true;
      points_.assign(l.points, l.points + l.count);
      parts_ = {0, l.count};
      outline_.SetPoints(points_.data(), l.count, parts_.data(), 1);
      record_.shape = &outline_;
      break;
    }
    case 12: {
      const auto* a = static_cast<const kxCAreaDecoder*>(d);
      if (!a->points || !a->ringStarts || a->ringCount == 0) return true;
      // One closed path through every ring; the edges that join rings are
      // never drawn.
      const uint32_t n = uint32_t{a->pathCount} + 1;
      points_.assign(a->points, a->points + n);
      parts_ = {0, static_cast<uint16_t>(n)};
      edges_.assign(n, 0);
      // Edges start as 0 and only those inside a ring get a flag, 1 if the decoder has none. With
      // ring starts 0, 5, 9 the loop sets edges 0 to 3 and 5 to 7; edge 4 joins the rings and
      // stays 0. The start after the last ring is read too, so ringStarts needs ringCount + 1
      // entries.
      for (uint16_t r = 0; r < a->ringCount; ++r)
        for (uint32_t s = a->ringStarts[r]; s + 1u < a->ringStarts[r + 1] && s < n; ++s)
          edges_[s] = a->edgeFlags ? a->edgeFlags[s] : 1;
      outline_.SetPoints(points_.data(), n, parts_.data(), 1, edges_.data());
      record_.kind = kxShapeArea;
      record_.shape = &outline_;
      break;
    }
    default: break;
  }
  return true;
}

const kxShapeRecord_t* kxCRegistryDrawLayers::GetRecordFacet() {
  if (!bound_) return nullptr;
  // The geometry is built once per Bind. A consumer that thins the shape in place changes this
  // cached one, and it stays thinned until the object is bound again.
  if (!shapeFilled_) shapeFilled_ = FillShape();
  return &record_;
}

void kxCDrawSetupJoin::Update(const kxIntRect_t& drawn) {
  // The set-up is optional: without one the join's actions do nothing and its questions are
  // answered with false.
  if (setup_) setup_->Update(drawn);
}

void kxCDrawSetupJoin::HideBaseMapRanges() {
  if (setup_) setup_->HideBaseMapRanges();
}

bool kxCDrawSetupJoin::TerrainActive() { return setup_ && setup_->TerrainActive() != 0; }

bool kxCDrawSetupJoin::FullRedrawPending() { return setup_ && setup_->NeedsRefresh(); }
