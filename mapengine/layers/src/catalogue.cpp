// Catalogue interface objects (see catalogue.h).
#include "kx/layers/catalogue.h"

#include <cstdlib>
#include <cstring>
#include <new>

#include "kx/layers/decoder.h"

// ---- pointer array ----

kxCPtrArray::kxCPtrArray(uint16_t capacity, uint16_t growth)
    : m_capacity(0), m_growth(growth ? growth : 5) {
  // If this allocation fails the capacity stays 0, and the first Add tries again with room for the
  // growth step.
  m_items = static_cast<void**>(std::calloc(capacity ? capacity : 1, sizeof(void*)));
  if (m_items) m_capacity = capacity ? capacity : 1;
}

// Frees the array only; the objects pointed to belong to the user of the array.
kxCPtrArray::~kxCPtrArray() { std::free(m_items); }

// A full array moves to a larger one: capacity 5 with growth 5 becomes 10 when the sixth pointer
// arrives. The old array is freed only after the copy, so a failed allocation loses nothing.
bool kxCPtrArray::Add(void* p) {
  if (m_last + 1 >= m_capacity) {
    // The capacity is 16-bit: a full array refuses instead of wrapping.
    const uint32_t cap = static_cast<uint32_t>(m_capacity) + m_growth;
    if (cap > 0xFFFF) return false;
    auto* items = static_cast<void**>(std::malloc(sizeof(void*) * cap));
    if (!items) return false;
    if (m_last >= 0) std::memcpy(items, m_items, sizeof(void*) * (m_last + 1));
    std::free(m_items);
    m_items = items;
    m_capacity = static_cast<uint16_t>(cap);
  }
  m_items[++m_last] = p;
  return true;
}

// ---- map information item ----

kxCMapInfoItem::kxCMapInfoItem(const kxMapCatalogRecord* record, const kxMapDescRecord* desc,
                               kxCMapCollection* owner)
    : m_record(record),
      m_desc(desc),
      m_owner(owner),
      m_valueA(record->valueA),
      m_valueB(record->valueB) {}

// Copies the whole fixed-size field and adds no terminator, so the caller's buffer must supply
// one, as the zeroed 33 bytes in FindByName do.
void kxCMapInfoItem::CopyName(char* buffer) const {
  std::memcpy(buffer, m_record->name, sizeof(m_record->name));
}

// The index counts from the map's own first element: firstIndex 12 and i 3 ask the map set for
// element 15.
void* kxCMapInfoItem::GetElement(uint32_t i) const {
  kxIMapSetView* set = m_owner ? m_owner->MapSet() : nullptr;
  return set ? set->Element(m_record->firstIndex + i) : nullptr;
}

// A missing text comes back as an empty string, so callers need no null test. GetStyleName does
// the reverse and turns an empty name into null.
const char* kxCMapInfoItem::GetText1() const {
  return m_desc && m_desc->text1 ? m_desc->text1 : "";
}

const char* kxCMapInfoItem::GetText2() const {
  return m_desc && m_desc->text2 ? m_desc->text2 : "";
}

// The record's numbering differs from the one returned: 4 becomes 5, and every value other than 2,
// 3 and 4 becomes 1.
int32_t kxCMapInfoItem::GetKind() const {
  switch (m_record->kind) {
    case 2: return 2;
    case 3: return 3;
    case 4: return 5;
    default: return 1;
  }
}

const char* kxCMapInfoItem::GetStyleName() const {
  const char* s = m_record->styleName;
  return s && *s ? s : nullptr;
}

// ---- collection ----

namespace {
// Borrowed, so the service must outlive its use here. While it is null, names are compared
// unconverted.
const kxTextService* g_text = nullptr;
}

void kxSetTextService(const kxTextService* service) { g_text = service; }

kxCMapCollection::kxCMapCollection(const void* owner, kxIMapSetView* mapSet)
    : m_owner(owner), m_items(5, 5), m_mapSet(mapSet) {}

// The collection owns its elements, so an element must come from new and belong to one collection
// only.
kxCMapCollection::~kxCMapCollection() {
  for (int32_t i = 0; i < m_items.Count(); ++i) delete static_cast<kxIMapElement*>(m_items.At(i));
}

void kxCMapCollection::CopyName(char* buffer) const { std::memset(buffer, 0, 32); }

// Ownership passes to the collection only when this returns true; after false the caller still has
// to delete the element.
bool kxCMapCollection::Add(kxIMapElement* element) { return element && m_items.Add(element); }

kxIMapElement* kxCMapCollection::FirstActive() const {
  for (int32_t i = 0; i < m_items.Count(); ++i) {
    auto* e = static_cast<kxIMapElement*>(m_items.At(i));
    if (e->IsActive()) return e;
  }
  return nullptr;
}

kxIMapElement* kxCMapCollection::FindByName(const char* name) const {
  if (!name) return nullptr;
  // Decided once, from the name searched for. If the service accepts it, the stored names are
  // compared raw; if not, each is converted before the comparison.
  const bool asIs = !g_text || !g_text->accepts || g_text->accepts(name);
  for (int32_t i = 0; i < m_items.Count(); ++i) {
    auto* e = static_cast<kxIMapElement*>(m_items.At(i));
    char raw[33] = {};
    e->CopyName(raw);
    char converted[33] = {};
    const char* mine = raw;
    if (!asIs && g_text->convert) {
      g_text->convert(raw, converted);
      converted[32] = 0;
      mine = converted;
    }
    if (std::strcmp(mine, name) == 0) return e;
  }
  return nullptr;
}

// The position is kept in the collection itself, so two walks over the same collection at one time
// disturb each other.
kxIMapElement* kxCMapCollection::First() {
  m_iter = 0;
  return static_cast<kxIMapElement*>(m_items.At(0));
}

kxIMapElement* kxCMapCollection::Next() {
  // The position stops at the count, so further calls after the end stay at the end.
  if (m_iter < m_items.Count()) ++m_iter;
  return static_cast<kxIMapElement*>(m_items.At(m_iter));
}

// Looks two levels deep, at the elements inside the groups held here, and skips top-level elements
// that are not collections. Records match by address, not by content. The search uses First and
// Next, so it moves the position of this collection and of each group it visits.
kxIMapElement* kxCMapCollection::FindByMap(uint32_t mapIndex) {
  const kxMapCatalogRecord* record = m_mapSet ? m_mapSet->MapInfo(mapIndex) : nullptr;
  if (!record) return nullptr;
  for (kxIMapElement* g = First(); g; g = Next()) {
    kxCMapCollection* group = g->AsCollection();
    if (!group) continue;
    for (kxIMapElement* e = group->First(); e; e = group->Next())
      if (e->GetRecord() == record) return e;
  }
  return nullptr;
}

// ---- engine operation tables ----

namespace {
const kxEngineOps kEmptyOps{};
const kxLayerCallbackTable kEmptyCallbacks{};
kxEngineOps g_ops{};
kxLayerSwitchFn g_switch = nullptr;
bool g_installed = false;
struct DefaultServices {
  int32_t mapCount = 0;
};
DefaultServices* g_services = nullptr;

// g_switch is read at the time of the call, so a callback table fetched earlier follows a later
// install and does nothing after an uninstall.
void ForwardSwitch(void* map, int32_t value) {
  if (g_switch) g_switch(map, 0, value);
}
const kxLayerCallbackTable kForwarding{&ForwardSwitch};
}  // namespace

bool kxInstallEngineOps(const kxEngineOps* ops, kxLayerSwitchFn layerSwitch) {
  // Allocated before anything else changes, so a failed install leaves the previous tables in
  // force. A repeated install reuses the object.
  if (!g_services) g_services = new (std::nothrow) DefaultServices();
  if (!g_services) return false;
  // The table is copied, so the caller's structure may go away after the call.
  g_ops = ops ? *ops : kEmptyOps;
  g_switch = layerSwitch;
  g_installed = true;
  return true;
}

void kxUninstallEngineOps() {
  g_installed = false;
  g_switch = nullptr;
  g_ops = kEmptyOps;
  delete g_services;
  g_services = nullptr;
}

// Never null: without an install the caller gets a table of empty entries.
const kxEngineOps* kxEngineOpsTable() { return g_installed ? &g_ops : &kEmptyOps; }

const kxLayerCallbackTable* kxLayerCallbacks() {
  return g_installed ? &kForwarding : &kEmptyCallbacks;
}

// ---- lookup table ----

namespace {
kxLookupEntry* g_lookup = nullptr;
uint32_t g_lookupCount = 0;
uint32_t g_lookupFound = 0;
uint32_t g_lookupBytes = 0;
}  // namespace

bool kxLookupTableBuild(const kxLookupSource* source) {
  kxLookupTableFree();
  if (!source) return false;
  const uint32_t n = source->mapCount;
  // At least one entry is allocated, so an empty source still gives a non-null table.
  g_lookup = static_cast<kxLookupEntry*>(std::malloc(sizeof(kxLookupEntry) * (n ? n : 1)));
  if (!g_lookup) return false;
  // Filling with 0xFF sets every field to 0xFFFF, and an entry whose a is 0xFFFF counts as missing
  // in kxLookupTableGet.
  std::memset(g_lookup, 0xFF, sizeof(kxLookupEntry) * (n ? n : 1));
  g_lookupCount = n;
  for (uint32_t i = 0; i < n; ++i) {
    // The callback fills a local entry, so whatever it wrote before answering false never reaches
    // the table.
    kxLookupEntry e{0xFFFF, 0xFFFF};
    if (source->entry && source->entry(source->context, i, &e)) {
      g_lookup[i] = e;
      ++g_lookupFound;
    }
  }
  // Three bits per list, rounded up to whole bytes: 10 lists need 30 bits, and (30 + 7) / 8 gives
  // 4 bytes. The product is made in 64 bits because a large count would overflow 32.
  g_lookupBytes = static_cast<uint32_t>((3ull * source->listCount + 7) / 8);
  return true;
}

// The pointer is valid until the next build or free, both of which release the table.
const kxLookupEntry* kxLookupTableGet(uint32_t mapIndex) {
  if (!g_lookup || mapIndex >= g_lookupCount || g_lookup[mapIndex].a == 0xFFFF) return nullptr;
  return &g_lookup[mapIndex];
}

uint32_t kxLookupTableFound() { return g_lookupFound; }
uint32_t kxLookupTableBytes() { return g_lookupBytes; }

void kxLookupTableFree() {
  std::free(g_lookup);
  g_lookup = nullptr;
  g_lookupCount = g_lookupFound = g_lookupBytes = 0;
}

void kxDecoderHolderRelease(kxCRecordDecoder** holder) {
  if (!holder) return;
  kxCRecordDecoder::Destroy(*holder);
  *holder = nullptr;
}
