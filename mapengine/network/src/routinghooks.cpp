// The routing layers' hooks and their installation (see routinghooks.h).
#include "kx/network/routinghooks.h"

#include <memory>
#include <mutex>
#include <unordered_map>
#include <vector>

#include "kx/decoders/linedecoders.h"
#include "kx/layers/layercursor.h"
#include "kx/layers/layerdata.h"
#include "kx/layers/layertable.h"
#include "kx/network/costhook.h"
#include "kx/routing/planner.h"
#include "kx/routing/segmenthooks.h"
#include "kx/routing/traffic.h"

namespace {

// Keeps the low 16 bits of the third reference word, so 0x12345 becomes 0x2345. The line hook
// looks up its item by this key.
uint16_t ObjectKey(const kxCRecordDecoder* d) { return static_cast<uint16_t>(d->ref[2]); }

// What one installation changed, to be undone when routing ends.
struct Installed {
  // Compared with the current context's store at removal and used only if the two match, since the
  // store may be gone by then.
  kxCSegmentDetailStore* store = nullptr;
  std::vector<kxCLayerData*> segmentLayers;
  // Owns the data whose raw addresses the layers hold. The unique_ptr keeps each address fixed
  // while the vector grows and when the struct is moved into g_installed.
  std::vector<std::unique_ptr<kxRoadCostHookData>> costData;
  std::vector<kxCLayerData*> lineLayers;
};

std::mutex g_lock;
std::unordered_map<const kxCLayerTable*, Installed> g_installed;

kxCLayerData* DataOf(kxCLayerTable* table, int32_t globalLayer) {
  if (globalLayer < 0) return nullptr;
  kxCLayerCursor* c = table->GetLayer(static_cast<uint32_t>(globalLayer));
  return c && c->info && c->data ? c->data : nullptr;
}

// Dereferences the cursor and its info unchecked, so call it only after DataOf has returned data
// for the same layer.
uint32_t LayerKey(kxCLayerTable* table, int32_t globalLayer) {
  const kxCLayerCursor* c = table->GetLayer(static_cast<uint32_t>(globalLayer));
  return static_cast<uint16_t>(c->info->layerId);
}

void HookSegments(kxCLayerTable* table, kxCSegmentDetailStore* store, uint16_t map, uint16_t column,
                  int32_t layer, Installed* out) {
  if (!store->CellPresentA(map, column)) return;
  kxCLayerData* data = DataOf(table, layer);
  if (!data) return;
  kxCostRuleSet* rules = store->FindA(map, column, LayerKey(table, layer));
  if (!rules) return;
  auto hook = std::make_unique<kxRoadCostHookData>();
  // The rules are borrowed from the store, whose shared lock is held from installation to removal.
  hook->rules = rules;
  kxInstallRoadCostHook(data, hook.get());
  out->costData.push_back(std::move(hook));
  out->segmentLayers.push_back(data);
}

}  // namespace

int32_t kxRoutingLineHook(kxCRecordDecoder* base, void* record) {
  // Type 13 is what makes the cast to the line decoder valid. Other records are left as they are
  // and give 0.
  if (!base || base->recordType != 13) return 0;
  auto* d = static_cast<kxCLineDecoder*>(base);
  d->hookItem = kxLineItemHook(ObjectKey(base), static_cast<const kxDetailRecord*>(record));
  return 1;
}

int32_t kxInstallRoutingHooks(kxCLayerTable* table, bool on) {
  if (!table) return -1;
  std::lock_guard<std::mutex> guard(g_lock);
  auto found = g_installed.find(table);
  // Removal works from the recorded lists, not from the context's maps, which may have changed
  // since. The result counts the layers detached, and a repeated removal gives 0.
  if (!on) {
    if (found == g_installed.end()) return 0;
    Installed& done = found->second;
    int32_t n = 0;
    for (kxCLayerData* data : done.segmentLayers) {
      kxRemoveRoadCostHook(data);
      ++n;
    }
    for (kxCLayerData* data : done.lineLayers) {
      data->lineHook = nullptr;
      data->lineUser = nullptr;
      ++n;
    }
    // A store that went with its context (new maps loaded while routing)
    // has no lock left to give back.
    kxCRoutingContext* context = kxCRoutingContext::Current();
    if (context && context->details.get() == done.store) done.store->UnlockShared();
    // Erasing frees the cost data, so it must follow the loop that detaches the hooks pointing to
    // it.
    g_installed.erase(found);
    return n;
  }
  // Installations do not nest: a second one for the same table changes nothing, and a single
  // removal undoes the first.
  if (found != g_installed.end()) return 0;
  kxCRoutingContext* context = kxCRoutingContext::Current();
  kxCSegmentDetailStore* store = context ? context->GetSegmentDetails() : nullptr;
  if (!store) return -1;
  store->LockShared();
  Installed done;
  done.store = store;
  for (uint16_t map = 0; map < context->mapCount; ++map) {
    if (!store->RowPresentA(map)) continue;
    const kxMapRouting_t& rec = context->records[map];
    if (rec.type == kxRouteMapDetail) {
      for (uint16_t j = 0; j < rec.setCount && j < 10; ++j)
        HookSegments(table, store, map, j, rec.setLayers[j], &done);
    } else if (rec.type == kxRouteMapApproximated && context->superArc.mapIndex == map &&
               context->superArc.superArcLayer != 0xFFFF) {
      // An approximated map has one segment layer, filed under column 0; 0xFFFF means that it has
      // none.
      HookSegments(table, store, map, 0, context->superArc.superArcLayer, &done);
    }
    for (uint16_t j = 0; j < rec.layerCount && j < 9; ++j) {
      if (!store->CellPresentB(map, j)) continue;
      kxCLayerData* data = DataOf(table, rec.layers[j]);
      if (!data) continue;
      kxDetailRecord* details = store->FindB(map, j, LayerKey(table, rec.layers[j]));
      if (!details) continue;
      data->lineHook = &kxRoutingLineHook;
      data->lineUser = details;
      done.lineLayers.push_back(data);
    }
  }
  // Counted before the move empties the lists: 3 segment and 2 line layers give 5. With no layer
  // hooked the result is 0, yet the table is still recorded and the store stays locked until
  // removal.
  const int32_t n = static_cast<int32_t>(done.segmentLayers.size() + done.lineLayers.size());
  g_installed.emplace(table, std::move(done));
  return n;
}

bool kxRoutingHooksInstalled(const kxCLayerTable* table) {
  std::lock_guard<std::mutex> guard(g_lock);
  return g_installed.count(table) != 0;
}
