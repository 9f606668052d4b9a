// Every stored waypoint and geocache in memory as an item, by name: the two
// application-wide caches. Keys compare without regard to case, so names
// that differ only in case are one key (the first the store yields wins).
// The waypoint cache leaves out the waypoints that are a geocache's
// location (101402). The caches own their items; Clear and DeleteItem hand
// an item over to its remaining references (state Detached).
// UI thread only.
#pragma once

#include <cstdint>
#include <map>
#include <string>
#include <unordered_set>
#include <vector>

#include "items/item.h"

// Order of the caches' keys: _wcsicmp, a missing text as empty.
struct WStringLessNoCase {
  bool operator()(const std::u16string& a, const std::u16string& b) const;
};

template <class Item, class Record>
class NameCache {
 public:
  using Map = std::map<std::u16string, Item*, WStringLessNoCase>;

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

 protected:
  NameCache() = default;
  // Every record as a new item under its key; a clash drops the new one.
  void ReadAll();
  // Every record of the table, skipping what the cache leaves out.
  template <class Visit>
  void WalkRecords(Visit visit);
  virtual bool LeftOut(const Record&) const { return false; }
  virtual std::u16string KeyOf(const Record& record) const = 0;
  virtual const char16_t* IndexName() const = 0;
  // The context FindRecord uses without one: taken on first use.
  const UdsContextPtr* OwnContext() const;
  void GiveContextBack();

  Map m_items;
  bool m_bLoaded = false;
  mutable UdsContextPtr* m_pContext = nullptr;
};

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

 protected:
  bool LeftOut(const WaypointRecord& record) const override;
  std::u16string KeyOf(const WaypointRecord& record) const override;
  const char16_t* IndexName() const override { return u"IX_WayPointName"; }

 private:
  // Runs `walk` with m_pLocated naming the geocaches' location waypoints,
  // read in one pass so that no waypoint asks the store for its geocache
  // (one query a waypoint).
  template <class Walk>
  void WithLocated(Walk walk);

  const std::unordered_set<int32_t>* m_pLocated = nullptr;
};

class CGeocacheNameCache : public NameCache<CGeocacheItem, GeocacheRecord> {
 public:
  static CGeocacheNameCache& Instance();
  CGeocacheNameCache() = default;
  ~CGeocacheNameCache() override;

  // Empties the map first.
  void Load() override;
  // Deletes the geocache, then its location waypoint.
  void DeleteItem(CGeocacheItem* item, const std::u16string& name, bool checkRoutes) override;
  // Every item whose display text begins with the prefix (ignoring case;
  // null or empty: all), in key order, no references added.
  std::vector<CGeocacheItem*> FindByPrefix(const char16_t* prefix) const;

 protected:
  std::u16string KeyOf(const GeocacheRecord& record) const override;
  const char16_t* IndexName() const override { return u"IX_CacheID"; }
};
