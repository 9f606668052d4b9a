// "Attach to" (class 3105, screen 9): every stored waypoint and geocache
// in one list, sorted by distance, date added or name, or filtered by a
// name prefix; choosing one attaches the media application's file (the
// hub's path) after "Are you sure?", sends the item's position to the
// media application and hands control back to it. UI thread.
#pragma once

#include <cstdint>
#include <memory>
#include <string>
#include <vector>

#include "items/item.h"
#include "items/namecache.h"
#include "lists/itemlist.h"
#include "lists/itemlists.h"

struct CAttachToEntry {
  int32_t objectId = 0;
  double longitude = 0;  // degrees
  double latitude = 0;
  uint32_t distance = 0;
  FILETIME added{};
  int32_t icon = 0;
  bool alert = false;
  std::u16string name;
};

struct AttachToElement {
  int32_t kind = 0;  // 0 waypoint, 1 geocache
  std::shared_ptr<CAttachToEntry> entry;
};

class CAttachToListProvider : public CItemProvider {
 public:
  enum : int32_t { kNearest = 0, kDateAdded = 1, kName = 2, kSearch = 3 };
  CAttachToListProvider();
  ~CAttachToListProvider() override;

  std::any GetAny() override { return this; }
  int GetCount() const override { return static_cast<int>(m_entries.size()); }
  std::u16string GetText(int i) const override;
  uint16_t GetIcon(int i) const override;
  std::u16string GetEmptyText() const override;
  void Load() override;
  void Sort() override;
  // Null outside the entries.
  const AttachToElement* At(int i) const;

 private:
  std::vector<AttachToElement> m_entries;
  std::unique_ptr<CachePreloadGuard<CWaypointNameCache>> m_waypoints;
  std::unique_ptr<CachePreloadGuard<CGeocacheNameCache>> m_geocaches;
};

class CAttachToListHandler : public CItemListHandler {
 public:
  void Primary(int i) override;
  void Activate(int i) override { Primary(i); }
  // Back hands control to the media application.
  bool KeyPressed(int i, int key) override;
};

// Hides the navigation window and sends 1124 to the media application.
void ReturnToMediaProgram();
void JoinAttachToList();
