// Item holders: a counted reference to an item plus a shared edit record
// with a working copy of everything the screens may change. Copies share
// the edit record; Clone and Duplicate make their own. Commit writes the
// record into the item, the store and the name cache; Delete removes the
// stored item. The edited-item slots hand the item being edited from the
// screen that starts an edit to the editors and back.
// UI thread only.
#pragma once

#include <cstdint>
#include <memory>
#include <string>

#include "items/item.h"
#include "items/namecache.h"
#include "ovncontainers.h"

struct CItemEditData {
  std::u16string text;
  std::u16string name;
  int32_t longitude = 0;
  int32_t latitude = 0;
  int32_t symbol = 0;
  int32_t objectId = 0;
  bool alert = false;
  FILETIME created{};
  int32_t recordId = 0;
  std::u16string note;
  double elevation = 0;
  std::shared_ptr<AttachmentList> attachments;
  bool modified = false;
  bool isNew = true;
  std::u16string storedName;
};

struct CGeocacheEditData : CItemEditData {
  std::u16string longText;
  std::u16string shortText;
  std::u16string hint;
  std::u16string hider;
  double terrain = 1.0;
  double difficulty = 1.0;
};

template <class Item, class Data>
class ItemHolderBase {
 public:
  Item* GetItem() const { return m_item.get(); }
  Data& GetData() const { return *m_data; }
  // The name shown to the user.
  virtual std::u16string GetName() const = 0;

 protected:
  ItemHolderBase() = default;
  ItemHolderBase(const ItemHolderBase&) = default;
  ItemHolderBase& operator=(const ItemHolderBase&) = default;
  virtual ~ItemHolderBase() = default;

  // A fresh record and a new item (state New) with empty content.
  void StartNew();
  void TakeItem(Item* item);  // with a reference already added
  void CopyIntoItem();

  ItemRef<Item> m_item;
  std::shared_ptr<Data> m_data;
};

class CItemHolder : public ItemHolderBase<CItem, CItemEditData> {
 public:
  CItemHolder() { New(); }
  // Adopts one reference to the item; null starts a new item.
  explicit CItemHolder(CItem* item);
  CItemHolder(const CItemHolder&) = default;
  CItemHolder& operator=(const CItemHolder&) = default;

  void New() { StartNew(); }
  CItemHolder Duplicate(const char16_t* text) const;
  CItemHolder Clone() const;
  void Commit();
  void Delete(bool checkRoutes);
  std::u16string GetName() const override { return m_data->name; }
};

class CGeocacheItemHolder : public ItemHolderBase<CGeocacheItem, CGeocacheEditData> {
 public:
  CGeocacheItemHolder() { New(); }
  explicit CGeocacheItemHolder(CGeocacheItem* item);
  CGeocacheItemHolder(const CGeocacheItemHolder&) = default;
  CGeocacheItemHolder& operator=(const CGeocacheItemHolder&) = default;

  void New() { StartNew(); }
  // The duplicate's key is empty: a new one is made when it is saved.
  CGeocacheItemHolder Duplicate(const char16_t* text) const;
  CGeocacheItemHolder Clone() const;
  void Commit();
  // Deletes, then starts a new item at once.
  void Delete(bool checkRoutes);
  std::u16string GetName() const override { return m_data->text; }
};

// What an edit carries from the screen that starts it to the editors.
template <class Holder>
struct EditedItemState {
  int32_t reserved = 0;
  int32_t editMode = 0;  // 1-5 a new item, 6 an existing one
  Holder holder;
  bool firstFlag = false;
  bool secondFlag = false;
  bool marked = false;  // a new waypoint at the current position
  void* origin = nullptr;
  void Reset() { *this = EditedItemState(); }
};

constexpr int32_t kEditedItemSlotKey = 1004;
constexpr int32_t kEditedGeocacheSlotKey = 1005;

// A slot as the named-object registry keeps it (the registry owns it).
template <class Holder>
class CEditedItemSlot : public ovnCNamedObjectKey {
 public:
  explicit CEditedItemSlot(int32_t id) : ovnCNamedObjectKey(id, nullptr) {}
  EditedItemState<Holder> state;
};

// The application's two slots, made on first use in the screen
// controller's named-object registry (the waypoint slot under 1004, the
// geocache slot under 1005); without a running screen controller, in a
// registry of the process's own.
EditedItemState<CItemHolder>& GetEditedItemSlot();
EditedItemState<CGeocacheItemHolder>& GetEditedGeocacheSlot();
