// Item holders and the edited-item slots.
#include "items/itemholder.h"

#include <ce/time.h>

#include <memory>

#include "brenlo/screencontroller.h"

namespace {

// Neither call converts between time zones, so the result holds local clock time: 14:30 at two
// hours ahead of UTC is kept as 14:30, not 12:30. If the conversion fails the value stays zero,
// which counts as no time when the item is written.
FILETIME LocalNow() {
  SYSTEMTIME now;
  GetLocalTime(&now);
  FILETIME out{};
  SystemTimeToFileTime(&now, &out);
  return out;
}

// Copying only the shared_ptr would let an edit in one holder show up in the item or in another
// holder. Null stays null, so a list that was never loaded is not turned into an empty one.
std::shared_ptr<AttachmentList> DeepCopy(const std::shared_ptr<AttachmentList>& list) {
  return list ? std::make_shared<AttachmentList>(*list) : nullptr;
}

// Item and its content into the record.
void FromItem(CItemEditData& d, const CItemBase& item, const ItemContent& c) {
  // Coordinates are copied as they stand, so the caller must have resolved a pending position
  // first, as TakeItem does.
  d.text = item.text;
  d.name = item.key;
  d.symbol = item.symbol;
  d.longitude = item.longitude;
  d.latitude = item.latitude;
  d.objectId = c.itemId;
  d.alert = c.alert;
  d.created = c.created;
  d.recordId = c.recordId;
  d.note = c.comment;
  d.elevation = c.elevation;
  d.attachments = DeepCopy(c.attachments);
}

// The counterpart of FromItem. It overwrites the item's key, so a stored item's content has to be
// loaded before this runs.
void ToItem(const CItemEditData& d, CItemBase& item, ItemContent& c) {
  item.text = d.text;
  item.key = d.name;
  item.symbol = d.symbol;
  item.SetPosition(d.longitude, d.latitude);
  c.itemId = d.objectId;
  c.alert = d.alert;
  c.created = d.created;
  c.recordId = d.recordId;
  c.comment = d.note;
  c.elevation = d.elevation;
  c.attachments = DeepCopy(d.attachments);
}

void FromGeocache(CGeocacheEditData& d, const GeocacheItemContent& c) {
  d.longText = c.longText;
  d.shortText = c.shortText;
  d.hint = c.hint;
  d.hider = c.hider;
  d.terrain = c.terrain;
  d.difficulty = c.difficulty;
}

void ToGeocache(const CGeocacheEditData& d, GeocacheItemContent& c) {
  c.longText = d.longText;
  c.shortText = d.shortText;
  c.hint = d.hint;
  c.hider = d.hider;
  c.terrain = d.terrain;
  c.difficulty = d.difficulty;
}

}  // namespace

// The item is given its reference by AddRef and the holder then adopts it, so the count stays at
// one. NewDetails provides empty content at once, and isNew makes a later Commit create records
// instead of looking for stored ones.
template <class Item, class Data>
void ItemHolderBase<Item, Data>::StartNew() {
  auto data = std::make_shared<Data>();
  data->created = LocalNow();
  data->isNew = true;
  data->modified = false;
  m_data = data;
  Item* item = Item::MakeNew();
  item->AddRef();
  m_item = ItemRef<Item>::Adopt(item);
  item->NewDetails();
}

// Takes over a reference that the caller has already counted; there is no AddRef here. The
// position is resolved before the copy is made, and storedName remembers the key under which the
// store knows the item, however name is edited later.
template <class Item, class Data>
void ItemHolderBase<Item, Data>::TakeItem(Item* item) {
  m_item = ItemRef<Item>::Adopt(item);
  m_data = std::make_shared<Data>();
  item->EnsurePosition();
  FromItem(*m_data, *item, item->GetDetails());
  m_data->storedName = m_data->name;
  m_data->modified = false;
  m_data->isNew = false;
}

// The template bodies are in this source file, so each item and data pair in use needs its
// instantiation here.
template class ItemHolderBase<CItem, CItemEditData>;
template class ItemHolderBase<CGeocacheItem, CGeocacheEditData>;

// --- waypoints ---

CItemHolder::CItemHolder(CItem* item) {
  if (item == nullptr)
    New();
  else
    TakeItem(item);
}

// Ids, storedName and isNew are reset so that Commit creates a second record and leaves the
// original alone. The name is kept, and a null text keeps the text too.
CItemHolder CItemHolder::Duplicate(const char16_t* text) const {
  CItemHolder copy;
  auto data = std::make_shared<CItemEditData>(*m_data);
  data->objectId = data->recordId = 0;
  data->attachments = DeepCopy(m_data->attachments);
  if (text != nullptr) data->text = text;
  data->storedName.clear();
  data->modified = true;
  data->isNew = true;
  copy.m_data = data;
  return copy;
}

// Unlike Duplicate, this keeps ids, storedName and isNew, so the copy still stands for the same
// stored item. Data and attachments are separate, so edits in one do not show in the other.
CItemHolder CItemHolder::Clone() const {
  CItemHolder copy(*this);
  copy.m_data = std::make_shared<CItemEditData>(*m_data);
  copy.m_data->attachments = DeepCopy(m_data->attachments);
  return copy;
}

void CItemHolder::Commit() {
  CItemEditData& d = *m_data;
  CItem& item = *m_item.get();
  // GetDetails runs before ToItem changes the key, so the content of a stored item is still found
  // under its old name.
  ToItem(d, item, item.GetDetails());
  item.Write(d.isNew ? nullptr : d.storedName.c_str());
  d.recordId = item.GetDetails().recordId;
  d.objectId = item.GetDetails().itemId;
  CWaypointNameCache& cache = CWaypointNameCache::Instance();
  // The cache follows only after Write has returned. If saving throws, it keeps the old name,
  // which is then still the stored one.
  if (!d.isNew && d.storedName != d.name) cache.Rename(d.storedName.c_str(), d.name.c_str());
  d.storedName = item.key;
  // Remembered because isNew is cleared before the cache is asked to take the item.
  const bool added = d.isNew;
  d.modified = false;
  d.isNew = false;
  item.SetState(ItemStored);
  if (added && !cache.Add(d.storedName, &item)) {
    // A case twin holds the key: the item stays the holder's alone.
    item.SetState(ItemNew);
  }
}

void CItemHolder::Delete(bool checkRoutes) {
  if (m_data->isNew || !m_item) return;
  // Deletes by the stored name, so an uncommitted rename in the edit data does not mislead the
  // lookup.
  CWaypointNameCache::Instance().DeleteItem(m_item.get(), m_data->storedName, checkRoutes);
}

// --- geocaches ---

CGeocacheItemHolder::CGeocacheItemHolder(CGeocacheItem* item) {
  if (item == nullptr) {
    New();
    return;
  }
  TakeItem(item);
  // TakeItem copies only what both kinds of item share; the geocache texts and ratings are added
  // here from content it has already loaded.
  FromGeocache(*m_data, item->GetDetails());
}

CGeocacheItemHolder CGeocacheItemHolder::Duplicate(const char16_t* text) const {
  CGeocacheItemHolder copy;
  auto data = std::make_shared<CGeocacheEditData>(*m_data);
  data->objectId = data->recordId = 0;
  data->attachments = DeepCopy(m_data->attachments);
  // Two geocaches may not share an identifier, so the copy starts without one, and Create makes a
  // default if it is still empty when saved.
  data->name.clear();
  if (text != nullptr) data->text = text;
  data->storedName.clear();
  data->modified = true;
  data->isNew = true;
  copy.m_data = data;
  return copy;
}

CGeocacheItemHolder CGeocacheItemHolder::Clone() const {
  CGeocacheItemHolder copy(*this);
  copy.m_data = std::make_shared<CGeocacheEditData>(*m_data);
  copy.m_data->attachments = DeepCopy(m_data->attachments);
  return copy;
}

void CGeocacheItemHolder::Commit() {
  CGeocacheEditData& d = *m_data;
  CGeocacheItem& item = *m_item.get();
  // Taken before ToItem changes the key. Write finds the content already loaded and does not
  // replace it, so the reference is still good for reading the ids afterwards.
  GeocacheItemContent& content = item.GetDetails();
  ToItem(d, item, content);
  ToGeocache(d, content);
  const bool added = d.isNew;
  if (added) {
    item.Write(nullptr, true);
    // Create may have made an identifier for an empty name, so the edit data takes it back from
    // the item.
    d.name = item.key;
    d.storedName = d.name;
  } else {
    // A rename is found by comparison: stored "A1" and edited "A2" pass true, which triggers the
    // check for a taken identifier and renames the waypoint.
    item.Write(d.storedName.c_str(), d.name != d.storedName);
  }
  d.recordId = content.recordId;
  d.objectId = content.itemId;
  CGeocacheNameCache& cache = CGeocacheNameCache::Instance();
  // The cache is keyed by the identifier, as a load of the saved record
  // would key it, not by the display name.
  if (!added && d.storedName != d.name) cache.Rename(d.storedName.c_str(), d.name.c_str());
  d.storedName = item.key;
  d.modified = false;
  d.isNew = false;
  item.SetState(ItemStored);
  if (added && !cache.Add(d.storedName, &item)) item.SetState(ItemNew);
}

void CGeocacheItemHolder::Delete(bool checkRoutes) {
  if (m_data->isNew || !m_item) return;
  CGeocacheNameCache::Instance().DeleteItem(m_item.get(), m_data->storedName, checkRoutes);
  // Leaves the holder with a fresh, unsaved geocache instead of the deleted one. A holder that was
  // new to begin with returns earlier and keeps its data.
  New();
}

// --- slots ---

namespace {

// The controller's map is preferred, and the choice is made anew on each call. The fallback map is
// never deleted, so its slots last until the process ends.
ovnCNamedObjectMap& SlotRegistry() {
  if (CScreenController* c = GetScreenController(); c && c->EnsureObjectMap())
    return *c->GetObjectMap();
  static auto* own = new ovnCNamedObjectMap;
  return *own;
}

template <class Holder>
EditedItemState<Holder>& SlotOf(int32_t id) {
  ovnCNamedObjectMap& registry = SlotRegistry();
  using Slot = CEditedItemSlot<Holder>;
  // The cast also checks the type: an object of another kind under the same id counts as not
  // found.
  if (auto* found = dynamic_cast<Slot*>(registry.Find(id, nullptr))) return found->state;
  auto made = std::make_unique<Slot>(id);
  // The unique_ptr keeps the slot until the map reports that it was inserted; only then is it
  // released to the map. A refused slot is freed on return.
  if (registry.Insert(made.get()) == 1) return made.release()->state;
  // Another kind of object holds the key: the slot still works, apart.
  static auto* apart = new Slot(id);
  return apart->state;
}

}  // namespace

EditedItemState<CItemHolder>& GetEditedItemSlot() {
  return SlotOf<CItemHolder>(kEditedItemSlotKey);
}

EditedItemState<CGeocacheItemHolder>& GetEditedGeocacheSlot() {
  return SlotOf<CGeocacheItemHolder>(kEditedGeocacheSlotKey);
}
