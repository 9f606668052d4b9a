// The waypoint list (class 3215, screen 97) and the geocache list (class
// 3223, screen 87): item lists over the two name caches, sorted by
// distance from the reference position, by name, by the date added or
// searched by a name prefix. Browsing, a row opens the item in its screens
// through the edited-item slot or deletes it after a question; as a picker
// (list pick mode 1) a tap hands a read-only accessor of the item back
// through the picked-item slot. UI thread.
#pragma once

#include <memory>
#include <vector>

#include "items/namecache.h"
#include "lists/itemlist.h"
#include "lists/pickeditems.h"

// Starts the cache's preload of every item's content once (the date
// order needs it); ends it when it goes.
template <class Cache>
class CachePreloadGuard {
 public:
  explicit CachePreloadGuard(Cache* cache) : m_cache(cache) {}
  ~CachePreloadGuard() {
    if (m_started) m_cache->UnloadAllDetails();
  }
  CachePreloadGuard(const CachePreloadGuard&) = delete;
  CachePreloadGuard& operator=(const CachePreloadGuard&) = delete;
  void Start() {
    if (m_started || m_cache == nullptr) return;
    m_started = true;
    m_cache->LoadAllDetails();
  }

 private:
  Cache* m_cache;
  bool m_started = false;
};

enum : int32_t { kSortByName = 0, kSortByNearest = 1, kSortByDate = 2, kSortBySearch = 3 };

template <class Item, class Cache>
class CNameCacheItemProvider : public CItemProvider {
 public:
  struct Entry {
    ItemRef<Item> item;
    int32_t distance = 0;
  };
  explicit CNameCacheItemProvider(Cache* cache);
  ~CNameCacheItemProvider() override;

  int GetCount() const override { return static_cast<int>(m_items.size()); }
  void Load() override;
  // Leaving or entering the search reloads; leaving it gives the
  // after-search order.
  void Sort() override;
  virtual void SortByMode();
  virtual void SortAfterSearch() {}
  // The entry's item, or null out of range.
  Item* ItemAt(int i) const;

 protected:
  virtual std::vector<Item*> Collect(const std::u16string& text) const = 0;
  virtual std::u16string NameOf(const Item& item) const = 0;
  void SortByName();

  std::unique_ptr<CachePreloadGuard<Cache>> m_guard;
  std::vector<Entry> m_items;
};

class CWPItemProvider : public CNameCacheItemProvider<CItem, CWaypointNameCache> {
 public:
  CWPItemProvider();
  std::any GetAny() override { return this; }
  std::u16string GetText(int i) const override;
  uint16_t GetIcon(int i) const override;
  std::u16string GetEmptyText() const override;
  void RemoveAt(int i) override;

 protected:
  std::vector<CItem*> Collect(const std::u16string& text) const override;
  std::u16string NameOf(const CItem& item) const override { return item.key; }
};

class CGCItemProvider : public CNameCacheItemProvider<CGeocacheItem, CGeocacheNameCache> {
 public:
  CGCItemProvider();
  std::any GetAny() override { return this; }
  std::u16string GetText(int i) const override;
  uint16_t GetIcon(int i) const override;
  std::u16string GetEmptyText() const override;
  void RemoveAt(int i) override;
  void SortAfterSearch() override { SortByName(); }

 protected:
  std::vector<CGeocacheItem*> Collect(const std::u16string& text) const override;
  std::u16string NameOf(const CGeocacheItem& item) const override { return item.text; }
};

class CWaypointListHandler : public CItemListHandler {
 public:
  void Primary(int i) override;
  void Activate(int i) override { Primary(i); }
  void Delete(int i) override;
  bool KeyPressed(int i, int key) override;
  uint32_t RowActions() const override { return 3; }
};

class CGeocacheListHandler : public CItemListHandler {
 public:
  void Primary(int i) override;
  void Activate(int i) override { Primary(i); }
  void Delete(int i) override;
  bool KeyPressed(int i, int key) override;
  uint32_t RowActions() const override { return 3; }
};

class CItemPickHandler : public CItemListHandler {
 public:
  // Empties the picked-item slot.
  CItemPickHandler();
  void Primary(int i) override;
};

// Kind 0 waypoints, 1 geocaches: the pick handler with mode 1, else the
// browse handler; other kinds: none.
std::shared_ptr<CItemListHandler> MakeItemListHandler(int32_t mode, int kind);

// The reference position of the list distances: the map's cursor while it
// is shown, else the current position; degrees, longitude first.
void GetReferencePosition(double* longitude, double* latitude);

// Puts classes 3215 and 3223 on the control factory's table.
void JoinItemListClasses();
