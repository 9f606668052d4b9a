// Layer registry and its copies (see dbregistry.h).
#include "kx/maps/dbregistry.h"

#include <new>

#include "kx/layers/layertable.h"
#include "kx/mapconfig/marine_decoders.h"
#include "kx/maps/drawsetup.h"
#include "kx/routing/routingstate.h"
#include "kx/view/view_transform.h"

bool kxScratchRef::Attach(uint8_t* buffer) {
  auto* h = new (std::nothrow) Holder{{1}, buffer};
  if (!h) return false;
  Release();
  m_holder = h;
  return true;
}

void kxScratchRef::Share(const kxScratchRef& source) {
  Holder* h = source.m_holder;
  if (h) h->count.fetch_add(1);
  Release();
  m_holder = h;
}

void kxScratchRef::Release() {
  Holder* h = m_holder;
  m_holder = nullptr;
  if (!h) return;
  // The last reference (or one of an already empty holder) frees it.
  if (h->count.fetch_sub(1) <= 1) {
    delete[] h->buffer;
    delete h;
  }
}

kxCLayerRegistry* kxCLayerRegistry::Create() { return new (std::nothrow) kxCLayerRegistry(); }

namespace {
kxCViewTransform* CopyView(const kxCViewTransform* v) {
  return v ? new (std::nothrow) kxCViewTransform(*v) : new (std::nothrow) kxCViewTransform();
}
}  // namespace

kxCLayerRegistry* kxCLayerRegistry::CopyShallow(const kxCLayerRegistry* s) {
  if (!s) return nullptr;
  auto* r = new (std::nothrow) kxCLayerRegistry();
  if (!r) return nullptr;
  r->m_pLayerTable = s->m_pLayerTable;
  r->m_pExternalDbs = s->m_pExternalDbs;
  r->m_pPhoneticDb = s->m_pPhoneticDb;
  r->m_pPlaceLayer = s->m_pPlaceLayer;
  r->m_pCurrentScale = s->m_pCurrentScale;
  r->m_pMarine = s->m_pMarine;
  r->m_pDrawSetup = s->m_pDrawSetup;
  r->m_drawStatus = s->m_drawStatus;
  r->m_latThreshold = s->m_latThreshold;
  r->m_latTolerance = s->m_latTolerance;
  r->m_metresPerDegree = s->m_metresPerDegree;
  r->m_ownsDatabases = s->m_ownsDatabases;
  r->m_deep = 0;
  r->m_scratch.Share(s->m_scratch);
  r->m_pView = CopyView(s->m_pView);
  if (!r->m_pView) {
    Destroy(r);
    return nullptr;
  }
  return r;
}

kxCLayerRegistry* kxCLayerRegistry::CopyDeep(const kxCLayerRegistry* s, bool privateFiles,
                                             bool privateDatabases) {
  if (!s) return nullptr;
  auto* r = new (std::nothrow) kxCLayerRegistry();
  if (!r) return nullptr;
  r->m_deep = 1;
  bool ok = true;
  if (s->m_pLayerTable) {
    r->m_pLayerTable = kxCLayerTable::Clone(s->m_pLayerTable, privateFiles ? 2 : 1);
    ok = r->m_pLayerTable != nullptr;
  }
  if (ok && privateDatabases) {
    r->m_ownsDatabases = 1;
    uint8_t* scratch = nullptr;
    if (s->m_pExternalDbs || s->m_pPhoneticDb || s->m_pPlaceLayer) scratch = r->GetScratch();
    auto clone = [&](const kxIRegistryDatabase* db) -> kxIRegistryDatabase* {
      if (!db || !ok) return nullptr;
      kxIRegistryDatabase* c = scratch ? db->Clone(scratch) : nullptr;
      ok = c != nullptr;
      return c;
    };
    r->m_pExternalDbs = clone(s->m_pExternalDbs);
    r->m_pPhoneticDb = clone(s->m_pPhoneticDb);
    r->m_pPlaceLayer = clone(s->m_pPlaceLayer);
  } else if (ok) {
    r->m_ownsDatabases = 0;
    r->m_pExternalDbs = s->m_pExternalDbs;
    r->m_pPhoneticDb = s->m_pPhoneticDb;
    r->m_pPlaceLayer = s->m_pPlaceLayer;
    r->m_scratch.Share(s->m_scratch);
  }
  if (ok) {
    r->m_pCurrentScale = new (std::nothrow) double(s->m_pCurrentScale ? *s->m_pCurrentScale : 0.0);
    ok = r->m_pCurrentScale != nullptr;
  }
  if (ok && s->m_pMarine) {
    r->m_pMarine = kxCMarineDecoderTable::Copy(s->m_pMarine, privateFiles);
    ok = r->m_pMarine != nullptr;
  }
  if (ok) {
    r->m_pView = CopyView(s->m_pView);
    ok = r->m_pView != nullptr;
  }
  if (ok && s->m_pDrawSetup) {
    r->m_pDrawSetup = s->m_pDrawSetup->Clone(s->m_pDrawSetup->Switches());
    if (r->m_pDrawSetup) {
      // The layer and map records are the catalogue's, shared with the source.
      const kxCDrawSetup* from = s->m_pDrawSetup;
      r->m_pDrawSetup->Attach(r->m_pView, r->m_pLayerTable, from->Layers(), from->Maps(),
                              from->MapCount());
      r->m_drawStatus = r->m_pDrawSetup->IsValid() ? 1 : 0;
    }
  }
  r->m_latThreshold = s->m_latThreshold;
  r->m_latTolerance = s->m_latTolerance;
  r->m_metresPerDegree = s->m_metresPerDegree;
  if (!ok) {
    Destroy(r);
    return nullptr;
  }
  return r;
}

void kxCLayerRegistry::ReleaseObjects() {
  delete m_pView;
  m_pView = nullptr;
  if (m_deep) {
    if (m_pLayerTable) {
      kxReleaseRoutingState(m_pLayerTable);
      kxCLayerTable::Destroy(m_pLayerTable);
    }
    if (m_ownsDatabases) {
      delete m_pExternalDbs;
      delete m_pPhoneticDb;
      delete m_pPlaceLayer;
    }
    delete m_pCurrentScale;
    delete m_pMarine;
    delete m_pDrawSetup;
  }
  m_pLayerTable = nullptr;
  m_pExternalDbs = m_pPhoneticDb = m_pPlaceLayer = nullptr;
  m_pCurrentScale = nullptr;
  m_pMarine = nullptr;
  m_pDrawSetup = nullptr;
  m_drawStatus = 0;
}

void kxCLayerRegistry::Destroy(kxCLayerRegistry* r) {
  if (!r) return;
  r->ReleaseObjects();
  r->m_scratch.Release();
  delete r;
}

bool kxCLayerRegistry::IsComplete() const {
  return m_pLayerTable && m_pView && m_pCurrentScale && m_pDrawSetup && m_pMarine;
}

uint8_t* kxCLayerRegistry::GetScratch() {
  if (uint8_t* b = m_scratch.Buffer()) return b;
  auto* buffer = new (std::nothrow) uint8_t[kxScratchBytes]();
  if (!buffer) return nullptr;
  if (!m_scratch.Attach(buffer)) {
    delete[] buffer;
    return nullptr;
  }
  return buffer;
}
