/*
 * Connects terrain accessors to map sets, database handles and views. A maker function installed
 * in the map set class builds an accessor from the set's map entries, and it yields null unless
 * the accessor is valid. A handle keeps one such accessor in its object list and lends it to view
 * contexts; a context that gets none from there has one built that it owns itself. The view side
 * passes screen rectangles on to the accessor, and remembers the terrain cells of the last
 * rectangle tested so that contour drawing can reuse them until the view changes.
 */
#include "kx/terrain/terrainjoin.h"

#include <new>
#include <string>

#include "kx/draw/clipper.h"
#include "kx/draw/viewcontext.h"
#include "kx/mapconfig/mapinfo.h"
#include "kx/maps/dbhandle.h"
#include "kx/maps/dbregistry.h"
#include "kx/maps/mapset.h"

kxCTerrainAccess* kxMakeMapSetTerrain(kxCViewTransform* view, kxCMapInfoReader* reader,
                                      const kxMapEntry_t* maps, uint16_t count) {
  if (!reader || !maps || count == 0) return nullptr;
  kxTerrainWorkspace_t ws;
  if (!maps[0].folder.IsEmpty()) {
    ws.folder = maps[0].folder.c_str();
    if (ws.folder.back() != '\\' && ws.folder.back() != '/') ws.folder += '\\';
  }
  // The first map is the base source, kind 1. The others are kind 2, and kxTerrainLoadConfig takes
  // the first of them that has a configuration it can open.
  for (uint16_t i = 0; i < count; ++i)
    ws.sources.push_back({i == 0 ? 1 : 2, maps[i].image.c_str()});
  auto* access = new (std::nothrow) kxCTerrainAccess(view, &ws, reader->GetMainFile(0, 0), nullptr);
  if (access && !access->valid) {
    delete access;
    access = nullptr;
  }
  return access;
}

void kxInstallMapSetTerrain() { kxCMapSet::InstallTerrainMaker(&kxMakeMapSetTerrain); }

void kxStartMapSetDrawing(kxCMapSet* set) {
  // The maker is installed before the drawing is joined, so that it is in place when a view first
  // asks for terrain.
  kxInstallMapSetTerrain();
  kxJoinDrawingToMapSet(set);
}

kxCViewTerrain::~kxCViewTerrain() {
  if (owned_)
    delete access_;
  else if (access_)
    access_->SetView(nullptr);  // a shared accessor outlives the view it was lent
}

bool kxCViewTerrain::HasData() { return access_ && access_->valid; }

int32_t kxCViewTerrain::StateMode() { return access_ ? access_->mode : 2; }

void kxCViewTerrain::ClearResult() {
  if (access_) access_->active = false;
  gridValid_ = false;
}

// The value -1 covers a missing accessor, an unprepared one and a view for which no set was
// chosen.
int32_t kxCViewTerrain::Level() {
  if (!access_ || !access_->prepared) return -1;
  return access_->Sets().current < 0 ? -1 : access_->Sets().scaleIndex;
}

int32_t kxCViewTerrain::CurrentBlock() { return access_ ? access_->CurrentBlockValue() : 0; }

bool kxCViewTerrain::MeetsView(const kxIntRect_t& rect) {
  // The flag drops first, so each early return leaves no stale cells for DrawContours.
  gridValid_ = false;
  kxTerrainBlockSet_t* block = access_ ? access_->CurrentBlock() : nullptr;
  kxCViewTransform* view = access_ ? access_->GetView() : nullptr;
  if (!block || !block->set || !view) return false;
  const int32_t r[4] = {rect.xmin, rect.ymin, rect.xmax, rect.ymax};
  int32_t cells[6];
  if (!view->ScreenRectToTerrainCells(r, cells)) return false;
  grid_ = {cells[0], cells[1], cells[2], cells[3], cells[4], cells[5]};
  gridValid_ = kxTerrainSetIntersectsView(*block->set, grid_);
  return gridValid_;
}

void kxCViewTerrain::DrawContours(const kxIntRect_t& rect, void (*target)(void*), void* arg) {
  // A true flag also proves that access_ is set, since MeetsView raises it only with an accessor.
  // The cells of an earlier test are reused even if this rectangle differs.
  if (!gridValid_ && !MeetsView(rect)) return;
  kxContourCallbacks_t callbacks;
  callbacks.user = arg;
  callbacks.start = target;
  kxContourSetCallbacks(access_->Sampler(), &callbacks);
  kxContourDraw(access_->Sampler(), grid_, false);
  // The callbacks struct lives only for this call, so it is unhooked before returning.
  kxContourSetCallbacks(access_->Sampler(), nullptr);
}

int32_t kxCViewTerrain::TestRegion(const kxIntRect_t& screen, double) {
  if (!access_ || !access_->valid) return 0;
  const int32_t r[4] = {screen.xmin, screen.ymin, screen.xmax, screen.ymax};
  return access_->TestRegion(r, 0, 0) & 0x8000 ? 0 : 1;
}

void kxCViewTerrain::SetView(kxCViewTransform* view) {
  if (access_) access_->SetView(view);
}

void kxCViewTerrain::Update(const kxIntRect_t& screen) {
  // The cells belong to the previous view and must be computed again.
  gridValid_ = false;
  if (!access_) return;
  const int32_t r[4] = {screen.xmin, screen.ymin, screen.xmax, screen.ymax};
  access_->Update(r);
}

namespace {

// The handle's terrain: an engine object of the handle's list of view
// engines, so the handle deletes it with itself.
class HandleTerrain : public kxCDbViewEngineNode {
 public:
  ~HandleTerrain() override {
    delete access;
    kxUnlinkFromHandleList(this);
  }
  // The holder stays in the list with a null accessor, so the destructor deletes nothing twice and
  // kxHandleTerrain can build a new one later.
  void OnMapsClosed() override {
    delete access;
    access = nullptr;
  }
  kxCTerrainAccess* access = nullptr;
};

HandleTerrain* FindHolder(kxCDbHandle* handle) {
  for (kxCDbListNode* n = handle->FirstObject(0); n && n != handle->EndOfList(0); n = n->m_pNext)
    if (auto* h = dynamic_cast<HandleTerrain*>(n)) return h;
  return nullptr;
}

}  // namespace

kxCTerrainAccess* kxHandleTerrain(kxCDbHandle* handle) {
  kxCMapSet* set = handle ? handle->MapSet() : nullptr;
  if (!set || !set->IsLoaded() || !handle->Registry()) return nullptr;
  HandleTerrain* holder = FindHolder(handle);
  if (!holder) {
    holder = new (std::nothrow) HandleTerrain();
    if (!holder) return nullptr;
    // The holder joins the list before its terrain exists. If CreateTerrain yields null, the next
    // call finds the holder and tries again.
    handle->InsertObject(0, holder);
  }
  if (!holder->access) holder->access = set->CreateTerrain(handle->Registry()->m_pView);
  return holder->access;
}

bool kxAttachViewTerrain(kxCMapViewContext* context) {
  if (!context || !context->Attached() || !context->Handle() || !context->Registry()) return false;
  kxCMapSet* set = context->Handle()->MapSet();
  kxCTerrainAccess* access = nullptr;
  bool owned = false;
  // A context whose registry is marked deep skips the handle's shared accessor and gets its own
  // below.
  if (!context->Registry()->m_deep) access = kxHandleTerrain(context->Handle());
  if (!access && set) {
    access = set->CreateTerrain(context->View());
    owned = access != nullptr;
  }
  if (!access) return false;
  auto* terrain = new (std::nothrow) kxCViewTerrain(access, owned);
  if (!terrain) {
    // A shared accessor still belongs to the handle, so only one created here is deleted.
    if (owned) delete access;
    return false;
  }
  context->AttachTerrain(terrain, true);
  return true;
}
