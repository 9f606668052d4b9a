// Map database handles and their engine interface objects; see
// kx/maps/dbhandle.h.
#include "kx/maps/dbhandle.h"

#include <atomic>
#include <cstring>
#include <new>

#include "kx/core/allocseam.h"
#include "kx/core/feature.h"
#include "kx/maps/dbregistry.h"
#include "kx/maps/mapset.h"

namespace {
std::atomic<kxHandlePartMaker> g_partMaker{nullptr};
}  // namespace

// ---- interface object ----

kxCDbInterface::kxCDbInterface(kxCDbHandle* handle)
    : m_pHandle(handle), m_pServices(kxCoreNew<kxCDbServices>(handle)) {}

kxCDbInterface::~kxCDbInterface() {
  kxUnlinkFromHandleList(this);
  kxCoreDelete(m_pServices);
}

int32_t kxCDbInterface::IsPrimaryHandle() const { return m_pHandle ? m_pHandle->IsPrimary() : 0; }

kxCMapSet* kxCDbInterface::GetMapSet() const { return m_pHandle ? m_pHandle->MapSet() : nullptr; }

kxCDbService* kxCDbInterface::GetSegmentService() {
  return m_pServices ? m_pServices->Ensure(kxCDbServices::kSegmentService) : nullptr;
}

kxCDbService* kxCDbInterface::GetNameService() {
  return m_pServices ? m_pServices->Ensure(kxCDbServices::kNameService) : nullptr;
}

kxCDbService** kxCDbInterface::GetSegmentQuery() {
  if (!m_pServices) return nullptr;
  return m_pServices->GetSegmentQueryHolder(
      [](kxCDbServices* set) { return set->Ensure(kxCDbServices::kSegmentQuery); });
}

kxCDbHandlePart* kxCDbInterface::GetPlaceLayerRegistry() const {
  return m_pHandle ? m_pHandle->Part() : nullptr;
}

// ---- handle ----

kxCDbHandle::kxCDbHandle() {
  m_views.m_pNext = &m_views;
  m_interfaces.m_pNext = &m_interfaces;
}

kxCDbHandle::kxCDbHandle(kxCLayerRegistry* registry, kxCMapSet* set, bool primary)
    : m_pMapSet(set), m_pRegistry(registry), m_bPrimary(primary) {
  m_views.m_pNext = &m_views;
  m_interfaces.m_pNext = &m_interfaces;
  if (kxHandlePartMaker make = g_partMaker.load()) m_pPart = make(this);
  m_pPoolHelper = kxCorePoolAlloc(8);
  if (m_pPoolHelper) std::memset(m_pPoolHelper, 0, 8);
}

kxCDbHandle::~kxCDbHandle() {
  deleteList(m_views);
  deleteList(m_interfaces);
  if (m_pPart) m_pPart->Close();
  delete m_pPart;
  m_pPart = nullptr;
  kxCorePoolFree(m_pPoolHelper);
  m_pPoolHelper = nullptr;
  if (m_pMapSet) m_pMapSet->unlinkHandle(this);
  // A shallow registry gives back only its own view transform.
  kxCLayerRegistry::Destroy(m_pRegistry);
  m_pRegistry = nullptr;
}

void kxCDbHandle::deleteList(kxCDbListNode& head) {
  // Each object unlinks itself in its destructor; one that does not (or a
  // broken circle) is taken out here so the walk always ends.
  while (head.m_pNext && head.m_pNext != &head) {
    kxCDbListNode* first = head.m_pNext;
    delete first;
    if (head.m_pNext == first) head.m_pNext = first->m_pNext ? first->m_pNext : &head;
  }
  head.m_pNext = &head;
}

void kxCDbHandle::InsertObject(int32_t list, kxCDbListNode* object) {
  if (!object) return;
  kxCDbListNode* head = EndOfList(list);
  kxCDbListNode* first = head->m_pNext;
  if (first == head) {
    object->m_pNext = head;
    head->m_pNext = object;
  } else {
    object->m_pNext = first->m_pNext;
    first->m_pNext = object;
  }
}

kxCDbListNode* kxCDbHandle::FirstObject(int32_t list) { return EndOfList(list)->m_pNext; }

kxCDbInterface* kxCDbHandle::MakeInterface() { return new (std::nothrow) kxCDbInterface(this); }

kxCDbInterface* kxCDbHandle::CreateEngineInterface(kxCDbHandle* handle) {
  if (!handle || handle->m_interfaces.m_pNext != &handle->m_interfaces) return nullptr;
  if (handle->m_pMapSet && !handle->m_pMapSet->IsLoaded()) return nullptr;
  if (kxCoreAllocationFails()) return nullptr;
  kxCDbInterface* itf = handle->MakeInterface();
  if (itf) handle->InsertObject(1, itf);
  return itf;
}

kxCDbInterface* kxCDbHandle::GetEngineInterface(kxCDbHandle* handle) {
  if (!handle) return nullptr;
  kxCDbListNode* first = handle->m_interfaces.m_pNext;
  if (first != &handle->m_interfaces) return static_cast<kxCDbInterface*>(first);
  return CreateEngineInterface(handle);
}

kxCFeature* kxCDbHandle::CreateFeature() {
  if (!m_pRegistry || !m_pMapSet || kxCoreAllocationFails()) return nullptr;
  // Callers delete their features.
  return new (std::nothrow) kxCFeature(m_pRegistry->m_pLayerTable, m_pMapSet->Catalog());
}

void kxCDbHandle::Close() {
  for (kxCDbListNode* n = m_views.m_pNext; n && n != &m_views; n = n->m_pNext)
    static_cast<kxCDbViewEngineNode*>(n)->OnMapsClosed();
  deleteList(m_interfaces);
  if (m_pPart) m_pPart->Close();
  if (m_pRegistry) m_pRegistry->ReleaseObjects();
}

kxHandlePartMaker kxCDbHandle::InstallPartMaker(kxHandlePartMaker maker) {
  return g_partMaker.exchange(maker);
}

bool kxNamesEqual(const char* a, const char* b) { return std::strcmp(a ? a : "", b ? b : "") == 0; }
