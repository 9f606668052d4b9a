// The map view's engine views over a map set: see
// kx/mapview/mapset_view_engine.h.
#include "kx/mapview/mapset_view_engine.h"

#include <algorithm>
#include <cmath>

#include "kx/catalog/catalog.h"
#include "kx/draw/viewcontext.h"
#include "kx/maps/dbregistry.h"
#include "kx/maps/drawsetup.h"
#include "kx/maps/mapset.h"
#include "kx/places/accessors.h"
#include "kx/places/externaldb.h"
#include "kx/places/placeengine.h"
#include "kx/places/placetable.h"
#include "kx/mapview/draw_view_engine.h"
#include "kx/view/map_axes.h"

namespace {

// Presents a loaded map set as a view and serves its place categories. A view engine keeps centre,
// ground width, screen size and rotation, and hands them to its render engine once scale and width
// are known. Over that engine's own preparation it builds a separate view context, which is
// dropped when the maps go and built again by the next view change after a reload. The category
// side reads its tables from a copy of the databases but sets its switches in the loaded draw
// setup.
constexpr double kDegrees = 3.14159265358979323846 / 180.0;

// Null stands for no set, a set not loaded or a missing registry, so callers test one pointer.
// They fetch it on each call and keep none, as it goes with the loaded maps.
kxCDrawSetup* SetupOf(kxCMapSet* set) {
  kxCLayerRegistry* r = set != nullptr && set->IsLoaded() ? set->Registry() : nullptr;
  return r != nullptr ? r->m_pDrawSetup : nullptr;
}

}  // namespace

// The categories hold the accessor's address, so the accessor is declared first and a Table must
// not be moved; m_tables therefore holds pointers to them.
struct kxCMapSetCategories::Table {
  kxCPlaceLayerAccessor accessor;
  kxmapview::kxCAccessorCategories categories{&accessor};
};

kxCMapSetCategories::kxCMapSetCategories(kxCMapSet* set) : m_pSet(set) {}
kxCMapSetCategories::~kxCMapSetCategories() = default;

// The numbers returned are positions in the setup's layer array, the same numbering PlaceLayerKey
// takes. With no setup the outputs stay untouched; with no matching layer the list is empty and
// the result false.
bool kxCMapSetCategories::CategoryLayers(int32_t map, std::vector<int16_t>* layers,
                                         int16_t* offset) {
  const kxCDrawSetup* setup = SetupOf(m_pSet);
  if (setup == nullptr || setup->Layers() == nullptr) return false;
  layers->clear();
  *offset = 0;
  for (uint16_t l = 0; l < setup->LayerCount(); ++l)
    if (setup->Layers()[l].mapIndex == map && setup->Layers()[l].layerClass == 16)
      layers->push_back(static_cast<int16_t>(l));
  return !layers->empty();
}

int32_t kxCMapSetCategories::PlaceLayerKey(int32_t layerNumber) {
  const kxCDrawSetup* setup = SetupOf(m_pSet);
  if (setup == nullptr || layerNumber < 0 || layerNumber >= setup->LayerCount()) return -1;
  const uint16_t db = setup->Layers()[layerNumber].dbIndex;
  return db == kxNoIndex ? -1 : db;
}

kxmapview::kxICategoryTable* kxCMapSetCategories::CategoryTable(int32_t table) {
  if (!m_bRead) {
    // The tables are read once, through a copy of the databases: the loaded
    // ones are the searches'.
    m_bRead = true;
    kxCLayerRegistry* r = m_pSet != nullptr && m_pSet->IsLoaded() ? m_pSet->Registry() : nullptr;
    const auto* dbs =
        r != nullptr ? dynamic_cast<const kxCPlaceDatabases*>(r->m_pExternalDbs) : nullptr;
    const ExternalDBase* loaded = dbs != nullptr ? dbs->Database() : nullptr;
    if (loaded != nullptr && loaded->IsValidate()) {
      m_pCopy.reset(loaded->Clone(nullptr));
      const ExternalDBase* from =
          m_pCopy != nullptr && m_pCopy->IsValidate() ? m_pCopy.get() : nullptr;
      if (from != nullptr) {
        m_tables.resize(from->DatabaseCount());
        // The first table with records wins a database's slot. Tables for databases 0, 2, 2 fill
        // slot 0, then slot 2 from the second; the third is skipped and slot 1 stays null, which
        // the lookup below reports as nullptr.
        for (uint16_t n = 0; n < from->PlaceTableCount(); ++n) {
          MainLayRecord* t = from->GetPlaceTable(n);
          const int32_t k = t != nullptr ? t->databaseIndex : -1;
          if (k < 0 || k >= static_cast<int32_t>(m_tables.size()) || t->RecordSet() == nullptr ||
              m_tables[k] != nullptr)
            continue;
          m_tables[k] = std::make_unique<Table>();
          m_tables[k]->accessor.SetTable(t);
        }
      }
    }
  }
  if (table < 0 || table >= static_cast<int32_t>(m_tables.size()) || m_tables[table] == nullptr)
    return nullptr;
  return &m_tables[table]->categories;
}

void kxCMapSetCategories::SetCategorySwitch(int32_t table, uint8_t value, int32_t category,
                                            int32_t subcategory) {
  kxCDrawSetup* setup = SetupOf(m_pSet);
  kxCCategoryFilter* filter = setup != nullptr ? setup->Categories() : nullptr;
  if (filter == nullptr) return;
  // A negative subcategory switches the category as a whole.
  if (subcategory < 0)
    filter->SetCategory(table, category, value);
  else
    filter->SetSubcategory(table, category, subcategory, value);
}

kxCMapSetViewEngine::kxCMapSetViewEngine(kxCMapSet* set, const std::string& name,
                                         const ::kxICategorySource* categories)
    : m_pSet(set), m_Name(name), m_pCategories(categories), m_Engine(set) {
  Attach();
}

void kxCMapSetViewEngine::Attach() {
  // The old context goes first, since its engine reads the preparation about to be replaced. It
  // stays null if any step below fails.
  m_pContext.reset();
  if (m_pSet == nullptr) return;
  if (m_pCategories != nullptr) m_Engine.SetCategorySource(m_pCategories);
  if (!m_Engine.MakeOwnPreparation()) return;
  m_Engine.MakeOwnTerrain();
  ::kxCMapViewContext* own = m_Engine.OwnContext();
  auto picks = std::make_unique<kxmapview::kxCDrawViewEngine>(
      own, own->View(), m_Engine.OwnRegistry()->m_pLayerTable, m_pSet->Catalog(), nullptr);
  picks->SetReferenceSource(m_Engine.OwnLayers());
  m_pContext = std::make_unique<kxmapview::kxCMapViewContext>(std::move(picks), m_Name.c_str(), 1);
}

// May return null, and a later Apply may replace the context, so fetch it for each use instead of
// keeping the pointer.
kxmapview::kxCMapViewContext* kxCMapSetViewEngine::ViewContext() {
  // The preparation went with the maps: so does the context over it.
  if (m_pContext != nullptr && !m_Engine.HasOwnPreparation()) m_pContext.reset();
  return m_pContext.get();
}

kxCMapSetViewEngine::~kxCMapSetViewEngine() {
  // The context's engine reads the render engine's preparation.
  m_pContext.reset();
}

void kxCMapSetViewEngine::Apply() {
  // Until both a scale and a width are known nothing is passed on, so SetView and SetScreenSize
  // may come in either order. The negated test also stops a NaN scale.
  if (!(m_metres > 0) || m_nWidth <= 0) return;
  // Maps loaded again: a new registry copy and context.
  if (!m_Engine.HasOwnPreparation() && m_pSet != nullptr && m_pSet->IsLoaded()) Attach();
  // m_metres is the ground across the whole width: 1000 pixels over 100000 metres gives a
  // hundredth of kxMetresPerDegree.
  const double pixelsPerDegree = m_nWidth * kxMetresPerDegree / m_metres;
  m_Engine.SetView(m_nWidth, m_nHeight, m_centre[0], m_centre[1], pixelsPerDegree, m_rotation);
}

void kxCMapSetViewEngine::SetView(double x, double y, double metres, double rotation) {
  // The caller's y grows southwards while the stored centre is a latitude: y = -52 is kept as 52.
  m_centre[0] = x, m_centre[1] = -y;
  // A scale of zero or less means keep the present one.
  if (metres > 0) m_metres = metres;
  m_rotation = rotation;
  Apply();
}

void kxCMapSetViewEngine::SetScreenSize(int32_t width, int32_t height) {
  m_nWidth = width, m_nHeight = height;
  Apply();
}

void kxCMapSetViewEngine::ScrollBy(int32_t panX, int32_t panY, int32_t* dx, int32_t* dy) {
  double lon = 0, lat = 0;
  // The map point that lies the pan away from the middle becomes the new centre. At width 800 a
  // panX of 100 centres what was at x = 300, so the picture moves 100 pixels right.
  m_Engine.ScreenToMap(m_nWidth / 2 - panX, m_nHeight / 2 - panY, &lon, &lat);
  m_centre[0] = lon, m_centre[1] = lat;
  Apply();
  *dx = panX, *dy = panY;
}

// Only computes a view; nothing moves. The latitude comes back north-positive, so it must be
// negated before it goes to SetView as y.
bool kxCMapSetViewEngine::FitBox(const double box[4], double* lon, double* lat, double* metres) {
  const double west = box[0], east = box[1], north = box[2], south = box[3];
  if (!(east > west) || !(north > south) || m_nWidth <= 0 || m_nHeight <= 0) return false;
  *lon = (west + east) / 2, *lat = (north + south) / 2;
  // The ground across the width that shows both extents, east-west at the
  // box's middle latitude.
  const double across = (east - west) * kxMetresPerDegree * std::cos(*lat * kDegrees);
  // Height is turned into width by the screen's shape. On a 1000 by 500 screen at latitude 60, a
  // box 2 degrees wide and 1 high needs 1 degree's metres across but 2 for its height, so the
  // height decides.
  const double down = (north - south) * kxMetresPerDegree;
  *metres = std::max(across, down * m_nWidth / m_nHeight);
  return true;
}

std::unique_ptr<kxIMapViewEngine> kxCMapSetViewSource::CreateEngine(const std::string& name, double,
                                                                    double) {
  auto engine = std::make_unique<kxCMapSetViewEngine>(m_pSet, name, m_pCategories);
  // m_pLast does not own the engine; it is valid just as long as the caller keeps the returned
  // one.
  m_pLast = engine.get();
  return engine;
}

int32_t kxCMapSetImages::LayerCount() {
  kxCMapCatalog* catalog = m_pSet != nullptr && m_pSet->IsLoaded() ? m_pSet->Catalog() : nullptr;
  return catalog != nullptr ? catalog->LayerCount() : 0;
}

int32_t kxCMapSetImages::MapCount() {
  kxCMapCatalog* catalog = m_pSet != nullptr && m_pSet->IsLoaded() ? m_pSet->Catalog() : nullptr;
  return catalog != nullptr ? catalog->MapCount() : 0;
}
