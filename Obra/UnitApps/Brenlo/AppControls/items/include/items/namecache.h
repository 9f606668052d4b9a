// Every stored waypoint and geocache in memory as an item, by name: the two
// application-wide caches. Keys compare without regard to case, so names
// that differ only in case are one key (the first the store yields wins).
// The waypoint cache leaves out the waypoints that are a geocache's
// location (101402). The caches own their items; Clear and DeleteItem hand
// an item over to its remaining references (state Detached).
//
// A load reads each record set once, taking from each row what the cache
// needs (key, display text, symbol, where the position is); a waypoint's
// item is made when first handed out, and positions are read on first
// need: FindByName, Rename and the holders read one item's, a FindByPrefix
// with many pending reads those of both caches in one walk of the position
// table.
// UI thread only.
#pragma once

#include <algorithm>
#include <cstddef>
#include <cstdint>
#include <memory>
#include <string>
#include <string_view>
#include <unordered_map>
#include <unordered_set>
#include <utility>
#include <vector>

#include "items/item.h"

// Order of the caches' keys: _wcsicmp, a missing text as empty.
struct WStringLessNoCase {
  bool operator()(const std::u16string& a, const std::u16string& b) const;
};
// The same order of two texts each followed by a NUL (which takes part).
bool KeyLessNoCase(const char16_t* a, size_t aSize, const char16_t* b, size_t bSize);

// The texts of an index's keys, each followed by a NUL, in blocks that do
// not move: a load copies its keys one after another instead of allocating
// each.
class NameTexts {
 public:
  // Units of a block; a longer text has a block of its own.
  static constexpr size_t kBlockUnits = 8192;

  // The copy, valid until Reset.
  const char16_t* Keep(const char16_t* text, size_t size);
  // Forgets every text; the blocks stay for the next load.
  void Reset() {
    m_block = 0;
    m_used = 0;
  }
  void swap(NameTexts& other) {
    m_blocks.swap(other.m_blocks);
    std::swap(m_block, other.m_block);
    std::swap(m_used, other.m_used);
  }
  // Units of the blocks held.
  size_t Capacity() const;

 private:
  struct Block {
    std::unique_ptr<char16_t[]> units;
    size_t size = 0;
  };
  std::vector<Block> m_blocks;
  size_t m_block = 0;  // the one being filled
  size_t m_used = 0;   // units of it taken
};

// An ordered map of keys, each once in WStringLessNoCase order, kept in one
// array: a store yields its names mostly in order, so a load appends, and
// a prefix search walks neighbouring entries. Edits move the entries after
// the one changed. An entry's key views its text in the index's NameTexts;
// erased texts are copied away once they outweigh the live ones.
template <class V>
class NameIndex {
 public:
  using value_type = std::pair<std::u16string_view, V>;
  using iterator = typename std::vector<value_type>::iterator;
  using const_iterator = typename std::vector<value_type>::const_iterator;

  iterator begin() { return m_entries.begin(); }
  iterator end() { return m_entries.end(); }
  const_iterator begin() const { return m_entries.begin(); }
  const_iterator end() const { return m_entries.end(); }
  size_t size() const { return m_entries.size(); }
  bool empty() const { return m_entries.empty(); }
  void clear() {
    m_entries.clear();
    m_texts.Reset();
    m_liveUnits = m_deadUnits = 0;
  }
  void swap(NameIndex& other) {
    m_entries.swap(other.m_entries);
    m_texts.swap(other.m_texts);
    std::swap(m_liveUnits, other.m_liveUnits);
    std::swap(m_deadUnits, other.m_deadUnits);
  }

  // The first entry whose key is not less than `key`.
  const_iterator lower_bound(const std::u16string& key) const {
    return std::lower_bound(
        m_entries.begin(), m_entries.end(), key, [](const value_type& e, const std::u16string& k) {
          return KeyLessNoCase(e.first.data(), e.first.size(), k.c_str(), k.size());
        });
  }
  iterator find(const std::u16string& key) {
    return m_entries.begin() +
           (static_cast<const NameIndex&>(*this).find(key) - m_entries.cbegin());
  }
  const_iterator find(const std::u16string& key) const {
    const_iterator it = lower_bound(key);
    return it != m_entries.end() &&
                   !KeyLessNoCase(key.c_str(), key.size(), it->first.data(), it->first.size())
               ? it
               : m_entries.end();
  }
  size_t count(const std::u16string& key) const { return find(key) != end() ? 1 : 0; }
  // False, nothing kept, when an equal key is there.
  bool insert(const std::u16string& key, V value) { return insert(key.c_str(), key.size(), value); }
  // The text is followed by a NUL.
  bool insert(const char16_t* text, size_t size, V value) {
    if (m_entries.empty() ||
        KeyLessNoCase(m_entries.back().first.data(), m_entries.back().first.size(), text, size)) {
      m_entries.emplace_back(Keep(text, size), value);
      return true;
    }
    auto at = std::lower_bound(m_entries.begin(), m_entries.end(), text,
                               [size](const value_type& e, const char16_t* k) {
                                 return KeyLessNoCase(e.first.data(), e.first.size(), k, size);
                               });
    if (at != m_entries.end() && !KeyLessNoCase(text, size, at->first.data(), at->first.size()))
      return false;
    const size_t position = static_cast<size_t>(at - m_entries.begin());
    const std::u16string_view kept = Keep(text, size);  // may move the texts
    m_entries.emplace(m_entries.begin() + static_cast<std::ptrdiff_t>(position), kept, value);
    return true;
  }
  // Units of the texts' blocks.
  size_t TextUnits() const { return m_texts.Capacity(); }
  iterator erase(iterator it) {
    m_liveUnits -= it->first.size() + 1;
    m_deadUnits += it->first.size() + 1;
    return m_entries.erase(it);
  }

 private:
  // The text kept, after copying the live texts away from the erased ones
  // when those outweigh them.
  std::u16string_view Keep(const char16_t* text, size_t size) {
    if (m_deadUnits > NameTexts::kBlockUnits && m_deadUnits > m_liveUnits) {
      NameTexts fresh;
      for (value_type& e : m_entries)
        e.first = {fresh.Keep(e.first.data(), e.first.size()), e.first.size()};
      m_texts.swap(fresh);
      m_deadUnits = 0;
    }
    m_liveUnits += size + 1;
    return {m_texts.Keep(text, size), size};
  }

  std::vector<value_type> m_entries;
  NameTexts m_texts;
  size_t m_liveUnits = 0;  // of the entries' texts, NULs counted
  size_t m_deadUnits = 0;  // of erased entries' texts still held
};

// Whether object ids are in a set (held by the caller meanwhile): a bit
// each over the set's range where that range is small, else the set's own
// lookup. The waypoint load asks once a record.
class OidFilter {
 public:
  explicit OidFilter(const std::unordered_set<int32_t>& set);
  bool Has(int32_t oid) const {
    if (!m_dense) return m_set.count(oid) != 0;
    const uint64_t at = static_cast<uint64_t>(int64_t{oid} - m_low);
    return at < m_span && (m_bits[at >> 6] >> (at & 63) & 1) != 0;
  }

 private:
  const std::unordered_set<int32_t>& m_set;
  bool m_dense = true;
  int32_t m_low = 0;
  uint64_t m_span = 0;  // 0: none
  std::vector<uint64_t> m_bits;
};

// A cached name's item or, until the item is first needed, what makes it.
template <class Item>
struct NameSlot {
  explicit NameSlot(Item* made) : item(made) {}
  NameSlot(int32_t symbolIndex, int32_t position) : symbol(symbolIndex), positionFrom(position) {}
  mutable Item* item = nullptr;
  int32_t symbol = 0;
  int32_t positionFrom = 0;  // the position record, see CItemBase
};

template <class Item, class Record>
class NameCache {
 public:
  using Map = NameIndex<NameSlot<Item>>;

  virtual ~NameCache() = default;
  NameCache(const NameCache&) = delete;
  NameCache& operator=(const NameCache&) = delete;

  // Reads the store once; later calls do nothing until Clear.
  virtual void Load() = 0;
  // Hands every item over to its references and forgets them.
  void Clear();
  // With one reference added for the caller, or null.
  Item* FindByName(const char16_t* name) const;
  // The stored record of the name through the store's index (the caller's
  // context when given, else the cache's own, held until Clear so the
  // record stays valid); empty when none, also on a store error.
  Record FindRecord(const char16_t* name, const UdsContextPtr* context = nullptr) const;
  // Inserts when no key equal to the name (ignoring case) is there; else
  // nothing is kept (the caller still owns the item).
  bool Add(const std::u16string& name, Item* item);
  // The item under its new key, or null when either name is null, the old
  // one is absent or the new one (ignoring case) is taken.
  Item* Rename(const char16_t* oldName, const char16_t* newName);
  // Content of every cached item from one walk of the store (state Kept).
  virtual void LoadAllDetails();
  // Drops what LoadAllDetails loaded.
  void UnloadAllDetails();
  // Deletes the item's record (with everything on it) and detaches it;
  // nothing for a detached or new item.
  virtual void DeleteItem(Item* item, const std::u16string& name, bool checkRoutes) = 0;

  // Keys from the first not less than the prefix while they begin with it
  // (ignoring case), in key order.
  std::vector<std::u16string> KeysWithPrefix(const std::u16string& prefix) const;
  size_t Count() const { return m_items.size(); }
  // A key equal to the name ignoring case is there.
  bool Contains(const std::u16string& name) const { return m_items.count(name) != 0; }
  bool IsLoaded() const { return m_bLoaded; }

  // The context FindRecord uses without one and the items read their
  // pending positions through: taken on first use, held until Clear.
  const UdsContextPtr* OwnContext() const;
  // The cached items whose position is still to be read.
  void CollectPendingPositions(std::vector<Item*>& out) const;

 protected:
  NameCache() = default;
  // Every record of the table, skipping what the cache leaves out.
  template <class Visit>
  void WalkRecords(Visit visit);
  virtual bool LeftOut(const Record&) const { return false; }
  virtual std::u16string KeyOf(const Record& record) const = 0;
  virtual const char16_t* IndexName() const = 0;
  void GiveContextBack();
  // The entry's item, made when it has none yet.
  Item* ItemOf(const typename Map::value_type& entry) const;
  // The item's position read before it is handed out.
  Item* WithPosition(Item* item) const;
  // The items' positions read: when many wait, those of both caches at once.
  void ReadPositions(const std::vector<Item*>& items) const;

  Map m_items;
  bool m_bLoaded = false;
  // Items may wait for their positions (cleared by one walk reading all).
  mutable bool m_bPositionsPending = false;
  mutable UdsContextPtr* m_pContext = nullptr;

  friend void ReadPendingPositions();
};

// Every position still pending in either cache, by one walk of the
// position table (geocaches whose location the waypoint cache's load did
// not meet read theirs one by one).
void ReadPendingPositions();

class CWaypointNameCache : public NameCache<CItem, WaypointRecord> {
 public:
  static CWaypointNameCache& Instance();
  CWaypointNameCache() = default;
  ~CWaypointNameCache() override;

  // Nothing read when entries are there already.
  void Load() override;
  // The geocaches' location waypoints left out as Load leaves them.
  void LoadAllDetails() override;
  // One transaction.
  void DeleteItem(CItem* item, const std::u16string& name, bool checkRoutes) override;
  // Items whose key begins with the prefix (ignoring case), no references
  // added.
  std::vector<CItem*> FindByPrefix(const char16_t* prefix) const;

  // The position record of a geocache's location waypoint that the last
  // load met (left out), 0 when it met none.
  int32_t LocationPosition(int32_t waypointOid) const;

 protected:
  bool LeftOut(const WaypointRecord& record) const override;
  std::u16string KeyOf(const WaypointRecord& record) const override;
  const char16_t* IndexName() const override { return u"IX_WayPointName"; }

 private:
  // Runs `walk` with m_pLocated naming the geocaches' location waypoints:
  // those the loaded geocache cache knows, else read in one pass over the
  // geocaches, so that no waypoint asks the store for its geocache.
  template <class Walk>
  void WithLocated(Walk walk);

  const std::unordered_set<int32_t>* m_pLocated = nullptr;
  // Location waypoint -> its position record, from the last load.
  std::unordered_map<int32_t, int32_t> m_locationPositions;
};

class CGeocacheNameCache : public NameCache<CGeocacheItem, GeocacheRecord> {
 public:
  static CGeocacheNameCache& Instance();
  CGeocacheNameCache() = default;
  ~CGeocacheNameCache() override;

  // Empties the map first.
  void Load() override;
  // As the base's; the item's location waypoint (when known) is one of the
  // geocaches' from now on, kept or not.
  bool Add(const std::u16string& name, CGeocacheItem* item);
  // Deletes the geocache, then its location waypoint.
  void DeleteItem(CGeocacheItem* item, const std::u16string& name, bool checkRoutes) override;
  // Every item whose display text begins with the prefix (ignoring case;
  // null or empty: all), in key order, no references added.
  std::vector<CGeocacheItem*> FindByPrefix(const char16_t* prefix) const;

  // While loaded: the location waypoints of the geocaches the load read,
  // with those added and deleted through the cache since; else null.
  const std::unordered_set<int32_t>* KnownLocations() const {
    return m_bLoaded ? &m_locations : nullptr;
  }

 protected:
  std::u16string KeyOf(const GeocacheRecord& record) const override;
  const char16_t* IndexName() const override { return u"IX_CacheID"; }

 private:
  std::unordered_set<int32_t> m_locations;
};
