// Service set and handle list nodes: see kx/core/dbservices.h.
#include "kx/core/dbservices.h"

#include <atomic>
#include <cstdint>
#include <new>

#include "kx/core/allocseam.h"

namespace {
// Keeps one set of lazily made services per database handle, with the makers and the file binder
// shared by all sets. Ensure fills an empty slot by calling a maker, and the slot then owns the
// service until the set is destroyed. Destruction runs in a fixed order, because some services
// read data held by others. Media entries are the exception: the multimedia store creates and
// counts them, so they go back through its Close.
std::atomic<kxCDbServices::Maker> g_makers[kxCDbServices::kSlotCount] = {};
std::atomic<kxCDbServices::FileBinder> g_binder{nullptr};
}  // namespace

// Finds the predecessor by walking the circle from the node's successor. In a circle A, B,
// removing A leaves B pointing to itself; removing a lone node that points to itself leaves a null
// link.
void kxUnlinkFromHandleList(kxCDbListNode* node) {
  if (!node || !node->m_pNext) return;
  kxCDbListNode* p = node->m_pNext;
  // Bounded: a circle that does not pass through `node` is left alone.
  while (p && p->m_pNext != node) {
    p = p->m_pNext;
    if (p == node->m_pNext) return;
  }
  // The chain ended without coming back to the node, so nothing is changed and the node keeps its
  // link.
  if (!p) return;
  p->m_pNext = node->m_pNext == node ? nullptr : node->m_pNext;
  node->m_pNext = nullptr;
}

kxCDbServices::kxCDbServices(void* handle) : m_pHandle(handle) {
  if (void* p = kxCorePoolAlloc(3 * sizeof(uint32_t))) {
    m_pNetworkFiles = static_cast<uint32_t*>(p);
    m_pNetworkFiles[0] = m_pNetworkFiles[1] = m_pNetworkFiles[2] = 0;
  }
  if (void* p = kxCorePoolAlloc(2 * sizeof(uint32_t))) {
    m_pTrafficFiles = static_cast<uint32_t*>(p);
    m_pTrafficFiles[0] = m_pTrafficFiles[1] = 0;
  }
  // Runs last, so the binder sees the zeroed tables. The destructor calls the binder installed at
  // that time, with 0, which need not be the same one.
  if (FileBinder bind = g_binder.load()) bind(this, 1);
}

kxCDbServices::~kxCDbServices() {
  auto release = [this](Slot s) {
    // The slot is emptied after the delete, so releasing it again does nothing.
    delete m_slots[s];
    m_slots[s] = nullptr;
  };
  // The files and their tables go first: the services below read them.
  if (FileBinder bind = g_binder.load()) bind(this, 0);
  kxCorePoolFree(m_pTrafficFiles);
  // The entry goes back to the store that handed it out.
  if (auto* entry = dynamic_cast<kxCMediaStoreEntry*>(m_slots[kMediaEntry])) {
    kxCMultimediaStore::Instance().Close(entry);
    m_slots[kMediaEntry] = nullptr;
  }
  release(kMediaEntry);
  kxCorePoolFree(m_pNetworkFiles);
  release(kNetworkReader);
  release(kSegmentQuery);
  // The holder only repeats the pointer owned by the slot, so just its memory is freed.
  kxCorePoolFree(m_pSegmentQueryHolder);
  for (Slot s : {kShapeStore, kSegmentService, kType18Decoder, kType17Decoder, kLayerScanner,
                 kMatchingE, kNameService, kSegmentMatcher, kServiceA, kServiceB, kServiceC,
                 kMatchingF, kObjectG, kMatchingH, kObjectD})
    release(s);
}

namespace {

std::atomic<bool> g_mediaEnabled{false};
std::atomic<int32_t> g_mediaOpen{0};

}  // namespace

kxCMultimediaStore& kxCMultimediaStore::Instance() {
  static kxCMultimediaStore store;
  return store;
}

bool kxCMultimediaStore::IsEnabled() const { return g_mediaEnabled.load(); }

void kxCMultimediaStore::SetEnabled(bool enabled) { g_mediaEnabled.store(enabled); }

kxCMediaStoreEntry* kxCMultimediaStore::Open(uint32_t key) {
  // The switch affects opening only; entries already open can still be closed after it is turned
  // off.
  if (!IsEnabled()) return nullptr;
  auto* entry = new (std::nothrow) kxCMediaStoreEntry(key);
  // Counted only when an entry was really made, so that each Close balances one Open.
  if (entry) ++g_mediaOpen;
  return entry;
}

void kxCMultimediaStore::Close(kxCMediaStoreEntry* entry) {
  if (!entry) return;
  --g_mediaOpen;
  delete entry;
}

int32_t kxCMultimediaStore::OpenCount() const { return g_mediaOpen.load(); }

kxCMediaStoreEntry* kxCDbServices::GetMediaEntry() {
  // Keyed by the set, so that entries of different sets differ.
  return dynamic_cast<kxCMediaStoreEntry*>(Ensure(kMediaEntry, [](kxCDbServices* set) {
    return static_cast<kxCDbService*>(kxCMultimediaStore::Instance().Open(
        static_cast<uint32_t>(reinterpret_cast<uintptr_t>(set))));
  }));
}

kxCDbService* kxCDbServices::Ensure(Slot slot, Maker make) {
  // A maker that returns null leaves the slot empty, and the next call tries again.
  if (!m_slots[slot] && make) m_slots[slot] = make(this);
  return m_slots[slot];
}

kxCDbService* kxCDbServices::Ensure(Slot slot) {
  return Ensure(slot, slot >= 0 && slot < kSlotCount ? g_makers[slot].load() : nullptr);
}

// Returns the former maker, so a caller can put it back. Slots already filled keep their service.
kxCDbServices::Maker kxCDbServices::InstallMaker(Slot slot, Maker make) {
  if (slot < 0 || slot >= kSlotCount) return nullptr;
  return g_makers[slot].exchange(make);
}

kxCDbServices::FileBinder kxCDbServices::InstallFileBinder(FileBinder bind) {
  return g_binder.exchange(bind);
}

// The maker is used only while the query slot is empty. Callers get the address of the holder,
// which stays the same for the life of the set, or null when there is no query.
kxCDbService** kxCDbServices::GetSegmentQueryHolder(Maker makeQuery) {
  if (!m_pSegmentQueryHolder) {
    m_pSegmentQueryHolder = static_cast<kxCDbService**>(kxCorePoolAlloc(sizeof(kxCDbService*)));
    if (!m_pSegmentQueryHolder) return nullptr;
    *m_pSegmentQueryHolder = nullptr;
  }
  *m_pSegmentQueryHolder = Ensure(kSegmentQuery, makeQuery);
  return *m_pSegmentQueryHolder ? m_pSegmentQueryHolder : nullptr;
}
