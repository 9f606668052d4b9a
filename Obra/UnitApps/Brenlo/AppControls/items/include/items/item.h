// The light item objects of stored waypoints (CItem) and geocaches
// (CGeocacheItem): what lists need (key, display text, symbol, position),
// with the rest (the content) loaded from the object store on first use and
// written back when an editor saves.
//
// A geocache is a table-1014 record linked (101402) to its own waypoint,
// which carries the position (100502 -> 1003), its elevation (1002 over
// 100201), the category with its icon (100503 -> 1008 -> 100803 -> 1009),
// the creation time, the comment and the alert.
//
// Items are counted. The count is of outside references; a name cache's own
// pointer is not counted. State decides what the last Release does:
//   Stored (0): held by a cache; the content is dropped.
//   Detached (1), New (2): the item is freed.
//   Kept (3): held by a cache with the content kept until the cache's
//             UnloadAllDetails.
// UI thread only.
#pragma once

#include <cstdint>
#include <memory>
#include <string>
#include <vector>

#include "items/itemstore.h"
#include "userdata/udsgeocache.h"

// The files attached to an item, as the editors change them.
struct AttachmentList {
  std::vector<std::u16string> files;
  // When each file was attached, by index (missing or zero: not known).
  std::vector<FILETIME> times;
  bool modified = false;
};

struct ItemContent {
  virtual ~ItemContent() = default;
  int32_t itemId = 0;
  bool alert = false;
  FILETIME created{};  // zero: none
  int32_t recordId = 0;
  std::u16string comment;
  double elevation = 0;  // metres, whole metres when stored
  std::shared_ptr<AttachmentList> attachments;
};

struct GeocacheItemContent : ItemContent {
  std::u16string longText;   // field 11
  std::u16string shortText;  // field 10
  std::u16string hint;       // field 12
  std::u16string hider;      // field 9
  double terrain = 0;        // field 8
  double difficulty = 0;     // field 7
};

enum ItemState : int32_t { ItemStored = 0, ItemDetached = 1, ItemNew = 2, ItemKept = 3 };

// What both item kinds share.
class CItemBase {
 public:
  CItemBase(const CItemBase&) = delete;
  CItemBase& operator=(const CItemBase&) = delete;

  void AddRef() { ++m_nRefs; }
  // Frees the item (Detached, New) or drops its content (Stored) at the
  // last outside reference.
  void Release();
  int32_t RefCount() const { return m_nRefs; }
  ItemState State() const { return m_state; }
  void SetState(ItemState state) { m_state = state; }
  // A detached item (Stored state) with no references goes at once.
  void ReleaseFromCache();

  std::u16string key;   // found in the store by it
  std::u16string text;  // shown; a geocache's name
  int32_t symbol = 0;
  int32_t longitude = 0;  // 1e-5 degree
  int32_t latitude = 0;

  bool HasContent() const { return m_content != nullptr; }
  void DropContent() { m_content.reset(); }

  // A cache's load leaves the position to be read on first need: the
  // caches hand an item out only with it read.
  bool PositionPending() const { return m_nPositionFrom != 0; }
  // The record a pending position comes from (see m_nPositionFrom).
  int32_t PositionSource() const { return m_nPositionFrom; }
  // Reads a pending position (zero when its record has gone); a store
  // failure throws and leaves it pending.
  void EnsurePosition();
  // The position as given; nothing left to read.
  void SetPosition(int32_t lon, int32_t lat) {
    longitude = lon;
    latitude = lat;
    m_nPositionFrom = 0;
  }

 protected:
  CItemBase() = default;
  virtual ~CItemBase() = default;
  // The pending position from the record m_nPositionFrom names, through
  // the item's cache's own context.
  virtual void ReadPendingPosition() = 0;
  // A waypoint item's position record, a geocache item's location
  // waypoint; 0 once the position is known.
  int32_t m_nPositionFrom = 0;
  // A new item (state New) without a record, else loaded from it; the
  // item is freed again when the load throws.
  template <class T, class R>
  static T* Make(const R* record);
  std::unique_ptr<ItemContent> m_content;

 private:
  int32_t m_nRefs = 0;
  ItemState m_state = ItemStored;
};

class CItem : public CItemBase {
 public:
  // A new empty item, state New, no references.
  static CItem* MakeNew();
  // Loaded from the record; throws CBrenloException "Internal error occured"
  // for an empty one.
  static CItem* FromRecord(const WaypointRecord& record);
  // An item of a cached name, as FromRecord would have made it from the
  // record the name, symbol and position record were read from; the
  // position pending on `positionOid` (0: known, zero).
  static CItem* FromCachedName(const std::u16string& key, int32_t symbol, int32_t positionOid);
  // The key and symbol index an item takes from the record; throws as
  // FromRecord.
  static void ReadNames(const WaypointRecord& record, std::u16string& key, int32_t& symbol);

  void LoadFromRecord(const WaypointRecord& record);
  // Loads the content when not there yet; "Internal error: Access to
  // deleted object" for a detached item.
  ItemContent& GetDetails();
  void LoadContentFromRecord(const WaypointRecord& record);
  // A new item's empty content.
  ItemContent& NewDetails();
  std::shared_ptr<AttachmentList> GetAttachments();

  // Writes the item and its content: a new waypoint for a null stored key,
  // else the one stored under it. One transaction: a failure keeps the
  // stored waypoint as it was.
  void Write(const char16_t* storedKey);
  void Create();

 private:
  friend class CItemBase;
  CItem() = default;
  void ReadPendingPosition() override;
};

class CGeocacheItem : public CItemBase {
 public:
  static CGeocacheItem* MakeNew();
  static CGeocacheItem* FromRecord(const GeocacheRecord& record);
  // As FromRecord, the position left pending on the location waypoint
  // `locationOid` (not 0).
  static CGeocacheItem* FromRecordWithoutPosition(const GeocacheRecord& record,
                                                  int32_t locationOid);
  // As CItem's: the display text is the key.
  static CGeocacheItem* FromCachedName(const std::u16string& key, int32_t symbol,
                                       int32_t locationOid);

  void LoadFromRecord(const GeocacheRecord& record);
  GeocacheItemContent& GetDetails();
  void LoadContentFromRecord(const GeocacheRecord& record);
  GeocacheItemContent& NewDetails();
  std::shared_ptr<AttachmentList> GetAttachments();

  // As CItem::Write; with the key changed the geocache's waypoint takes the
  // new key as its name.
  void Write(const char16_t* storedKey, bool keyChanged);
  // A new geocache; an empty key gets the next "GC" default name and the
  // waypoint the next "WPGC" one.
  void Create();

  // The object id of the location waypoint, 0 while not known.
  int32_t LocationOid() const { return m_nLocation; }

 private:
  friend class CItemBase;
  CGeocacheItem() = default;
  void LoadNamesFromRecord(const GeocacheRecord& record);
  void ReadPendingPosition() override;
  int32_t m_nLocation = 0;
};

// Reads the waypoint's content; an empty record throws CBrenloException
// "Internal error: Unable to load details".
void LoadWaypointContent(ItemContent& content, const WaypointRecord& record);
// Writes name (when not null), position, symbol, alert, comment, time and
// elevation of the waypoint, then the waypoint itself.
void WriteWaypointContent(const UdsContextPtr& context, WaypointRecord& record,
                          const char16_t* name, int32_t longitude, int32_t latitude,
                          const std::u16string& symbol, const ItemContent& content);
// A new waypoint with position, elevation, category and icon.
void CreateWaypointRecords(const UdsContextPtr& context, const std::u16string& name,
                           int32_t longitude, int32_t latitude, const std::u16string& symbol,
                           const ItemContent& content, WaypointRecord& out);
// False (nothing made) without a context.
bool CreateElevationRecord(const UdsContextPtr* context, double elevation, LatLonRecord& position);
// Deletes the waypoint with its position and elevation (kept when checking
// routes and a route point uses the position) and its category's icon or
// the category. The waypoint record itself always goes.
void DeleteWaypointRecords(WaypointRecord& record, bool checkRoutes);
bool IsPositionUsedByRoutePoint(const UdsContextPtr& context, int32_t positionOid);

// Counted references, released when they go.
template <class T>
class ItemRef {
 public:
  ItemRef() = default;
  // Adopts a reference the caller already holds.
  static ItemRef Adopt(T* item) {
    ItemRef r;
    r.m_p = item;
    return r;
  }
  ItemRef(const ItemRef& o) : m_p(o.m_p) {
    if (m_p) m_p->AddRef();
  }
  ItemRef& operator=(const ItemRef& o) {
    if (o.m_p) o.m_p->AddRef();
    reset();
    m_p = o.m_p;
    return *this;
  }
  ~ItemRef() { reset(); }
  void reset() {
    if (m_p) m_p->Release();
    m_p = nullptr;
  }
  T* get() const { return m_p; }
  T* operator->() const { return m_p; }
  explicit operator bool() const { return m_p != nullptr; }

 private:
  T* m_p = nullptr;
};
