// The waypoint and geocache name caches.
#include "items/namecache.h"

#include "brenlo/appsingletons.h"

#include <ce/wstr.h>

#include <algorithm>
#include <cstring>
#include <utility>

#include "items/itemvalues.h"
#include "ovndblayout.h"
#include "ovnudsapi.h"

namespace {

// A context from the application for the call, given back at the end.
class ScopedContext {
 public:
  ScopedContext() : m_pContext(ItemContextSource().GetUDSContext()) {}
  ~ScopedContext() {
    if (m_pContext != nullptr) ItemContextSource().ReleaseUDSContext(m_pContext);
  }
  ScopedContext(const ScopedContext&) = delete;
  ScopedContext& operator=(const ScopedContext&) = delete;
  const UdsContextPtr* get() const { return m_pContext; }

 private:
  UdsContextPtr* m_pContext;
};

// The platform's letter-case folding, with ASCII inline: every key
// comparison of a search runs through it.
inline char16_t Fold(char16_t c) {
  if (c < 0x80) return c >= u'A' && c <= u'Z' ? static_cast<char16_t>(c + 32) : c;
  return ce_towlower(c);
}

// Any of the four units is NUL.
inline bool HasNulUnit(uint64_t units) {
  return ((units - 0x0001000100010001u) & ~units & 0x8000800080008000u) != 0;
}

// As _wcsnicmp over the first n units (names hold no NUL). Units that are
// the same need no folding: names of one list mostly share a long prefix,
// passed over four units at a time.
int CompareNoCase(const char16_t* a, const char16_t* b, size_t n) {
  size_t i = 0;
  for (; i + 4 <= n; i += 4) {
    uint64_t x, y;
    std::memcpy(&x, a + i, sizeof x);
    std::memcpy(&y, b + i, sizeof y);
    if (x != y) break;
    if (HasNulUnit(x)) return 0;
  }
  for (; i < n; ++i) {
    if (a[i] == b[i]) {
      if (a[i] == 0) return 0;
      continue;
    }
    const char16_t x = Fold(a[i]), y = Fold(b[i]);
    if (x != y) return x < y ? -1 : 1;
  }
  return 0;
}

bool StartsWithNoCase(std::u16string_view text, const std::u16string& prefix) {
  return text.size() >= prefix.size() &&
         CompareNoCase(text.data(), prefix.c_str(), prefix.size()) == 0;
}

ovnCStdVariant TextVariant(const char16_t* text) {
  ovnCStdVariant v;
  v.VariantSetString(text != nullptr ? text : u"", true);
  return v;
}

// The field in which records of table `holder` keep the id of the record
// their link `refId` names; 0 when the layout keeps it some other way.
uint16_t LinkField(const UdsContextPtr& context, int32_t refId, int32_t holder) {
  ovnCUDSObjectPtr<ovnCDbLayout> layout;
  ovnCUDSObjectPtr<ovnCDbRefLayout> ref;
  if (context.GetContext() == nullptr || !context.GetContext()->QueryDbLayout(layout.Receive()) ||
      !layout->GetRef(refId, ref.Receive()))
    return 0;
  const ovnCDbIndexLayout* field = ref->GetTargetIndex();
  if (field == nullptr || field->GetKeyCount() != 1 || field->GetTable() == nullptr ||
      field->GetTable()->GetTableID() != holder)
    return 0;
  return field->GetKeyOrdinal(0);
}

// The id the record's link field holds; 0 for none (a missing value is no
// number).
int32_t LinkedId(const UdsRecord& record, uint16_t field) {
  const ovnCStdVariant* v = record.GetRecord()->GetField(field);
  if (v == nullptr) return 0;
  int64_t whole = 0;
  double real = 0;
  return UdsNumberOf(*v, &whole, &real) ? static_cast<int32_t>(whole) : 0;
}

// The geocache's location waypoint, 0 for none: from its link field when
// the layout has one (nothing fetched), else by following the link.
int32_t LocationOf(const GeocacheRecord& geocache, uint16_t field) {
  if (field != 0) return LinkedId(geocache, field);
  WaypointRecord where;
  if (geocache.GetRef101402().GetTarget(where) >= 0 && !where.IsNull()) return where.GetOID();
  return 0;
}

// Every record of the table, with the field in which it keeps the id its
// link `refId` names (0: none to read); nothing without a store.
template <class Record, class Visit>
void WalkWithLink(int32_t refId, Visit visit) {
  ScopedContext context;
  if (context.get() == nullptr) return;
  const uint16_t field = LinkField(*context.get(), refId, Record::kTableId);
  UdsTypedRecordSet<Record> set;
  set.SetTable(*context.get(), nullptr);
  while (set.Next()) visit(set.GetCurrent(), field);
}

// The text a record holds in the field as it is stored, as the items read
// their names; null when it holds none so.
const char16_t* StoredTextAt(const UdsRecord& record, uint16_t ordinal) {
  const ovnCStdVariant* v = record.GetRecord()->GetField(ordinal);
  return v != nullptr && v->VariantGetType() == stdvt_text ? v->GetText() : nullptr;
}

// A code table's index of a name, the last answer kept: the records of a
// store mostly share a few symbols or types.
class LastIndex {
 public:
  explicit LastIndex(const CodeNameTable& table) : m_table(table) {}
  int32_t Of(const char16_t* name) {
    if (!m_known || std::u16string_view(name) != m_name) {
      m_name = name;
      m_index = m_table.GetIndex(m_name);
      m_known = true;
    }
    return m_index;
  }

 private:
  const CodeNameTable& m_table;
  std::u16string m_name;
  int32_t m_index = 0;
  bool m_known = false;
};

// More pending positions than this in one answer are read by one walk.
constexpr size_t kPositionsOneByOne = 32;

}  // namespace

bool KeyLessNoCase(const char16_t* a, size_t aSize, const char16_t* b, size_t bSize) {
  // The shorter one's end takes part, as _wcsicmp's terminator does.
  return CompareNoCase(a, b, std::min(aSize, bSize) + 1) < 0;
}

bool WStringLessNoCase::operator()(const std::u16string& a, const std::u16string& b) const {
  return KeyLessNoCase(a.c_str(), a.size(), b.c_str(), b.size());
}

const char16_t* NameTexts::Keep(const char16_t* text, size_t size) {
  const size_t need = size + 1;
  while (m_block < m_blocks.size() && m_blocks[m_block].size - m_used < need) {
    ++m_block;
    m_used = 0;
  }
  if (m_block == m_blocks.size()) {
    Block block;
    block.size = std::max(need, kBlockUnits);
    block.units.reset(new char16_t[block.size]);
    m_blocks.push_back(std::move(block));
    m_used = 0;
  }
  char16_t* at = m_blocks[m_block].units.get() + m_used;
  std::copy_n(text, size, at);
  at[size] = 0;
  m_used += need;
  return at;
}

size_t NameTexts::Capacity() const {
  size_t units = 0;
  for (const Block& block : m_blocks) units += block.size;
  return units;
}

OidFilter::OidFilter(const std::unordered_set<int32_t>& set) : m_set(set) {
  if (set.empty()) return;
  auto [low, high] = std::minmax_element(set.begin(), set.end());
  const uint64_t span = static_cast<uint64_t>(int64_t{*high} - *low) + 1;
  if (span > 64 * uint64_t{set.size()} + 4096) {
    m_dense = false;
    return;
  }
  m_low = *low;
  m_span = span;
  m_bits.assign((span + 63) / 64, 0);
  for (const int32_t oid : set) {
    const uint64_t at = static_cast<uint64_t>(int64_t{oid} - m_low);
    m_bits[at >> 6] |= uint64_t{1} << (at & 63);
  }
}

// --- shared ---

template <class Item, class Record>
const UdsContextPtr* NameCache<Item, Record>::OwnContext() const {
  if (m_pContext == nullptr) m_pContext = ItemContextSource().GetUDSContext();
  return m_pContext;
}

template <class Item, class Record>
void NameCache<Item, Record>::GiveContextBack() {
  if (m_pContext != nullptr) ItemContextSource().ReleaseUDSContext(m_pContext);
  m_pContext = nullptr;
}

template <class Item, class Record>
void NameCache<Item, Record>::Clear() {
  m_bLoaded = false;
  GiveContextBack();
  Map items;
  items.swap(m_items);
  for (auto& [name, slot] : items)
    if (slot.item != nullptr) slot.item->ReleaseFromCache();
  // The room stays for the next load.
  items.clear();
  if (m_items.empty()) m_items.swap(items);
}

template <class Item, class Record>
Item* NameCache<Item, Record>::ItemOf(const typename Map::value_type& entry) const {
  const NameSlot<Item>& slot = entry.second;
  if (slot.item == nullptr) {
    slot.item = Item::FromCachedName(std::u16string(entry.first), slot.symbol, slot.positionFrom);
    if (slot.item->PositionPending()) m_bPositionsPending = true;
  }
  return slot.item;
}

template <class Item, class Record>
Item* NameCache<Item, Record>::WithPosition(Item* item) const {
  item->EnsurePosition();
  return item;
}

template <class Item, class Record>
void NameCache<Item, Record>::ReadPositions(const std::vector<Item*>& items) const {
  if (!m_bPositionsPending) return;
  size_t pending = 0;
  for (const Item* item : items) pending += item->PositionPending() ? 1 : 0;
  if (pending > kPositionsOneByOne) {
    ReadPendingPositions();
    return;
  }
  for (Item* item : items) item->EnsurePosition();
}

template <class Item, class Record>
void NameCache<Item, Record>::CollectPendingPositions(std::vector<Item*>& out) const {
  for (const auto& [key, slot] : m_items)
    if (slot.item != nullptr && slot.item->PositionPending()) out.push_back(slot.item);
}

template <class Item, class Record>
Item* NameCache<Item, Record>::FindByName(const char16_t* name) const {
  auto it = m_items.find(name != nullptr ? name : u"");
  if (it == m_items.end()) return nullptr;
  Item* item = WithPosition(ItemOf(*it));
  item->AddRef();
  return item;
}

template <class Item, class Record>
Record NameCache<Item, Record>::FindRecord(const char16_t* name,
                                           const UdsContextPtr* context) const {
  const UdsContextPtr* use = context != nullptr ? context : OwnContext();
  if (use == nullptr) return Record();
  try {
    UdsQuery query = UdsIndexQuery(ovnSeekEqual, IndexName(), {TextVariant(name)});
    UdsTypedRecordSet<Record> set;
    set.SetTable(*use, &query);
    if (set.Next()) return set.GetCurrent();
  } catch (const ovnCUDSException&) {
    // a store error reads as not found
  }
  if (name != nullptr && *name != 0) return Record();
  // A record whose key column is NULL (the PC side may store one so) is
  // cached under the empty key, which the index does not find.
  try {
    UdsTypedRecordSet<Record> all;
    all.SetTable(*use, nullptr);
    while (all.Next()) {
      Record record = all.GetCurrent();
      if (KeyOf(record).empty() && !LeftOut(record)) return record;
    }
  } catch (const ovnCUDSException&) {
  }
  return Record();
}

template <class Item, class Record>
bool NameCache<Item, Record>::Add(const std::u16string& name, Item* item) {
  return m_items.insert(name, NameSlot<Item>(item));
}

template <class Item, class Record>
Item* NameCache<Item, Record>::Rename(const char16_t* oldName, const char16_t* newName) {
  if (oldName == nullptr || newName == nullptr) return nullptr;
  auto it = m_items.find(oldName);
  if (it == m_items.end() || m_items.count(newName) != 0) return nullptr;
  Item* item = ItemOf(*it);
  m_items.erase(it);
  m_items.insert(newName, NameSlot<Item>(item));
  return WithPosition(item);
}

template <class Item, class Record>
void NameCache<Item, Record>::UnloadAllDetails() {
  for (auto& [name, slot] : m_items) {
    Item* item = slot.item;
    if (item == nullptr || item->State() != ItemKept) continue;
    item->DropContent();
    item->SetState(ItemStored);
  }
}

template <class Item, class Record>
std::vector<std::u16string> NameCache<Item, Record>::KeysWithPrefix(
    const std::u16string& prefix) const {
  std::vector<std::u16string> out;
  for (auto it = m_items.lower_bound(prefix);
       it != m_items.end() && StartsWithNoCase(it->first, prefix); ++it)
    out.emplace_back(it->first);
  return out;
}

template <class Item, class Record>
template <class Visit>
void NameCache<Item, Record>::WalkRecords(Visit visit) {
  ScopedContext context;
  if (context.get() == nullptr) return;
  UdsTypedRecordSet<Record> set;
  set.SetTable(*context.get(), nullptr);
  while (set.Next()) {
    Record record = set.GetCurrent();
    if (!LeftOut(record)) visit(record);
  }
}

template <class Item, class Record>
void NameCache<Item, Record>::LoadAllDetails() {
  WalkRecords([this](const Record& record) {
    auto it = m_items.find(KeyOf(record));
    if (it == m_items.end()) return;
    Item* item = ItemOf(*it);
    if (item->State() != ItemStored || item->HasContent()) return;
    item->LoadContentFromRecord(record);
    item->SetState(ItemKept);
  });
}

template class NameCache<CItem, WaypointRecord>;
template class NameCache<CGeocacheItem, GeocacheRecord>;

void ReadPendingPositions() {
  CWaypointNameCache& waypoints = CWaypointNameCache::Instance();
  CGeocacheNameCache& geocaches = CGeocacheNameCache::Instance();
  // Position record -> item; a geocache's through its location waypoint
  // as the waypoint load met it.
  std::vector<std::pair<int32_t, CItemBase*>> wanted;
  std::vector<CItem*> pendingWaypoints;
  waypoints.CollectPendingPositions(pendingWaypoints);
  for (CItem* item : pendingWaypoints) wanted.emplace_back(item->PositionSource(), item);
  std::vector<CGeocacheItem*> pendingGeocaches, alone;
  geocaches.CollectPendingPositions(pendingGeocaches);
  for (CGeocacheItem* item : pendingGeocaches) {
    const int32_t position = waypoints.LocationPosition(item->PositionSource());
    if (position != 0)
      wanted.emplace_back(position, item);
    else
      alone.push_back(item);
  }
  if (!wanted.empty()) {
    const UdsContextPtr* context = waypoints.OwnContext();
    if (context == nullptr) throw CBrenloException("Internal error: UDS object not found");
    std::sort(wanted.begin(), wanted.end(),
              [](const auto& a, const auto& b) { return a.first < b.first; });
    UdsTypedRecordSet<LatLonRecord> set;
    set.SetTable(*context, nullptr);
    while (set.Next()) {
      const LatLonRecord where = set.GetCurrent();
      const int32_t oid = where.GetOID();
      auto at = std::lower_bound(wanted.begin(), wanted.end(), oid,
                                 [](const auto& entry, int32_t id) { return entry.first < id; });
      if (at == wanted.end() || at->first != oid) continue;
      // A coordinate left NULL reads as 0.
      UdsInt64Field lat = where.GetField1(), lon = where.GetField2();
      const int32_t latitude = DegreesToE5(lat.IsNull() ? 0.0 : lat.Get());
      const int32_t longitude = DegreesToE5(lon.IsNull() ? 0.0 : lon.Get());
      for (; at != wanted.end() && at->first == oid; ++at)
        at->second->SetPosition(longitude, latitude);
    }
    // A position record that has gone leaves the position zero.
    for (auto& [oid, item] : wanted)
      if (item->PositionPending()) item->SetPosition(0, 0);
  }
  for (CGeocacheItem* item : alone) item->EnsurePosition();
  waypoints.m_bPositionsPending = false;
  geocaches.m_bPositionsPending = false;
}

// --- waypoints ---

CWaypointNameCache& CWaypointNameCache::Instance() {
  static CWaypointNameCache cache;
  return cache;
}

CWaypointNameCache::~CWaypointNameCache() {
  if (m_bLoaded) Clear();
  GiveContextBack();
}

bool CWaypointNameCache::LeftOut(const WaypointRecord& record) const {
  if (m_pLocated != nullptr) return m_pLocated->count(record.GetOID()) != 0;
  return record.GetGeocaches().Next();
}

std::u16string CWaypointNameCache::KeyOf(const WaypointRecord& record) const {
  UdsStringField field = record.GetName();
  if (field.IsNull()) return std::u16string();
  const ovnstring_t& text = field.Get();
  return text.c_str() != nullptr ? std::u16string(text.c_str()) : std::u16string();
}

template <class Walk>
void CWaypointNameCache::WithLocated(Walk walk) {
  std::unordered_set<int32_t> read;
  const std::unordered_set<int32_t>* located = CGeocacheNameCache::Instance().KnownLocations();
  if (located == nullptr) {
    WalkWithLink<GeocacheRecord>(101402, [&read](const GeocacheRecord& geocache, uint16_t field) {
      if (const int32_t where = LocationOf(geocache, field)) read.insert(where);
    });
    located = &read;
  }
  struct Scope {
    const std::unordered_set<int32_t>*& held;
    ~Scope() { held = nullptr; }
  } scope{m_pLocated};
  m_pLocated = located;
  walk();
}

void CWaypointNameCache::Load() {
  if (m_bLoaded) return;
  m_bLoaded = true;
  if (!m_items.empty()) return;
  m_locationPositions.clear();
  WithLocated([this] {
    const OidFilter located(*m_pLocated);
    const uint16_t nameField = WaypointRecord().GetName().GetOrdinal();
    const uint16_t symbolField = WaypointRecord().GetField9().GetOrdinal();
    LastIndex symbols(WaypointSymbolTable::Instance());
    WalkWithLink<WaypointRecord>(100502, [&](const WaypointRecord& record, uint16_t field) {
      const int32_t position = field != 0 ? LinkedId(record, field) : 0;
      const int32_t oid = record.GetRecord()->GetOID();
      if (located.Has(oid)) {
        if (position != 0) m_locationPositions.emplace(oid, position);
        return;
      }
      if (position == 0) {
        // Without a link field to read, the position comes with the item.
        CItem* item = CItem::FromRecord(record);
        if (!Add(item->key, item)) delete item;
        return;
      }
      // Both names stored as text, as nearly every record has them: taken
      // in place, as CItem::ReadNames would read them.
      const char16_t* name = StoredTextAt(record, nameField);
      const char16_t* symbol = StoredTextAt(record, symbolField);
      if (name != nullptr && symbol != nullptr) {
        m_items.insert(name, std::char_traits<char16_t>::length(name),
                       NameSlot<CItem>(symbols.Of(symbol), position));
        return;
      }
      std::u16string key;
      int32_t symbolIndex = 0;
      CItem::ReadNames(record, key, symbolIndex);
      m_items.insert(key, NameSlot<CItem>(symbolIndex, position));
    });
  });
}

int32_t CWaypointNameCache::LocationPosition(int32_t waypointOid) const {
  auto it = m_locationPositions.find(waypointOid);
  return it != m_locationPositions.end() ? it->second : 0;
}

void CWaypointNameCache::LoadAllDetails() {
  WithLocated([this] { NameCache::LoadAllDetails(); });
}

void CWaypointNameCache::DeleteItem(CItem* item, const std::u16string& name, bool checkRoutes) {
  if (item == nullptr || item->State() == ItemDetached || item->State() == ItemNew) return;
  UdsTransactionContext tx;
  if (tx.Context() == nullptr) return;
  UdsThrowIfFailed(tx.BeginTrans());
  WaypointRecord record = FindRecord(name.c_str(), tx.Context());
  if (record.IsNull()) return;  // the holder aborts
  DeleteWaypointRecords(record, checkRoutes);
  UdsThrowIfFailed(tx.Commit());
  auto it = m_items.find(name);
  if (it != m_items.end() && it->second.item == item) {
    m_items.erase(it);
    item->ReleaseFromCache();  // lives on while references hold it
  } else {
    item->SetState(ItemDetached);
  }
}

std::vector<CItem*> CWaypointNameCache::FindByPrefix(const char16_t* prefix) const {
  const std::u16string p = prefix != nullptr ? prefix : u"";
  std::vector<CItem*> out;
  for (auto it = m_items.lower_bound(p); it != m_items.end() && StartsWithNoCase(it->first, p);
       ++it)
    out.push_back(ItemOf(*it));
  ReadPositions(out);
  return out;
}

// --- geocaches ---

CGeocacheNameCache& CGeocacheNameCache::Instance() {
  static CGeocacheNameCache cache;
  return cache;
}

CGeocacheNameCache::~CGeocacheNameCache() {
  if (m_bLoaded) Clear();
  GiveContextBack();
}

std::u16string CGeocacheNameCache::KeyOf(const GeocacheRecord& record) const {
  UdsStringField field = record.GetField1();
  if (field.IsNull()) return std::u16string();
  const ovnstring_t& text = field.Get();
  return text.c_str() != nullptr ? std::u16string(text.c_str()) : std::u16string();
}

void CGeocacheNameCache::Load() {
  if (m_bLoaded) return;
  m_bLoaded = true;
  // Entries added before the load are the callers' to keep; the store's
  // own items replace them.
  m_items.clear();
  m_locations.clear();
  const uint16_t keyField = GeocacheRecord().GetField1().GetOrdinal();
  const uint16_t nameField = GeocacheRecord().GetField2().GetOrdinal();
  const uint16_t typeField = GeocacheRecord().GetField5().GetOrdinal();
  LastIndex types(GeocacheTypeTable::Instance());
  // The item as CGeocacheItem::FromRecordWithoutPosition makes it, its
  // names taken in place where they are stored as text.
  const auto made = [&](const GeocacheRecord& record, int32_t location) {
    const char16_t* key = StoredTextAt(record, keyField);
    const char16_t* name = StoredTextAt(record, nameField);
    const ovnCStdVariant* type = record.GetRecord()->GetField(typeField);
    // As the field's IsNull: a geocache without a type has symbol 0.
    const bool untyped = type == nullptr || (type->wFlags & 0x300) != 0 || type->IsNull();
    const char16_t* typeName = untyped ? nullptr : StoredTextAt(record, typeField);
    if (key == nullptr || name == nullptr || (!untyped && typeName == nullptr))
      return CGeocacheItem::FromRecordWithoutPosition(record, location);
    CGeocacheItem* item =
        CGeocacheItem::FromCachedName(key, untyped ? 0 : types.Of(typeName), location);
    if (*name != 0) item->text = name;  // else the key, as FromCachedName left it
    return item;
  };
  WalkWithLink<GeocacheRecord>(101402, [&](const GeocacheRecord& record, uint16_t field) {
    const int32_t location = field != 0 ? LinkedId(record, field) : 0;
    // Without a link field to read, the position comes with the item.
    CGeocacheItem* item =
        location != 0 ? made(record, location) : CGeocacheItem::FromRecord(record);
    if (!Add(item->key, item))
      delete item;
    else if (item->PositionPending())
      m_bPositionsPending = true;
  });
}

bool CGeocacheNameCache::Add(const std::u16string& name, CGeocacheItem* item) {
  if (item != nullptr && item->LocationOid() != 0) m_locations.insert(item->LocationOid());
  return NameCache::Add(name, item);
}

void CGeocacheNameCache::DeleteItem(CGeocacheItem* item, const std::u16string& name,
                                    bool checkRoutes) {
  if (item == nullptr || item->State() == ItemDetached || item->State() == ItemNew) return;
  GeocacheRecord record = FindRecord(name.c_str());
  if (record.IsNull()) return;
  WaypointRecord waypoint = record.GetRef101402().GetTarget();
  record.DeleteOrThrow();
  if (!waypoint.IsNull()) m_locations.erase(waypoint.GetOID());
  DeleteWaypointRecords(waypoint, checkRoutes);
  auto it = m_items.find(name);
  if (it != m_items.end() && it->second.item == item) {
    m_items.erase(it);
    item->ReleaseFromCache();  // lives on while references hold it
  } else {
    item->SetState(ItemDetached);
  }
  // A store made while the identifier's index allowed twins may hold
  // another geocache under it: listed from now on, as a load would list
  // it, so the next new geocache is not given its identifier.
  GeocacheRecord twin = FindRecord(name.c_str());
  if (!twin.IsNull() && !Contains(name)) {
    CGeocacheItem* kept = CGeocacheItem::FromRecord(twin);
    if (!Add(kept->key, kept)) delete kept;
  }
}

std::vector<CGeocacheItem*> CGeocacheNameCache::FindByPrefix(const char16_t* prefix) const {
  const std::u16string p = prefix != nullptr ? prefix : u"";
  std::vector<CGeocacheItem*> out;
  for (const auto& entry : m_items) {
    CGeocacheItem* item = ItemOf(entry);
    if (StartsWithNoCase(item->text, p)) out.push_back(item);
  }
  ReadPositions(out);
  return out;
}

bool UdsLimits::PointsFull() {
  const size_t held =
      CWaypointNameCache::Instance().Count() + CGeocacheNameCache::Instance().Count();
  return !Allows(Instance()->WP_GC, static_cast<int32_t>(held));
}

namespace {

// The records of the table, counted up to `most` (no more are read).
template <class Record>
int32_t CountStored(int32_t most) {
  ScopedContext context;
  if (context.get() == nullptr) return 0;
  UdsTypedRecordSet<Record> set;
  set.SetTable(*context.get(), nullptr);
  int32_t n = 0;
  while (n < most && set.Next()) ++n;
  return n;
}

}  // namespace

// The route list holds the stored routes.
bool UdsLimits::RoutesFull() {
  const int32_t limit = Instance()->Routes;
  return limit <= 0 || !Allows(limit, CountStored<RouteRecord>(limit));
}

bool UdsLimits::TrailsFull() {
  const int32_t limit = std::max(Instance()->Trails, 1);
  return !Allows(limit, CountStored<TrackRecord>(limit));
}
