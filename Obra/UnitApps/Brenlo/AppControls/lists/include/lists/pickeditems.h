// How a list hands a picked item to the screen that asked for it: the list
// pick mode word (1: the next waypoint, geocache or places list is a
// picker), the picked-item slot (named object 1006 of the screen
// controller's registry) holding one type-erased value, and the read-only
// accessors of a waypoint and a geocache item that the slot carries. A
// failed any_cast throws std::bad_any_cast (a std::bad_cast). UI thread.
#pragma once

#include <any>
#include <cstdint>

#include "items/item.h"
#include "ovncontainers.h"

constexpr int32_t kPickedItemSlotKey = 1006;

int32_t* GetListPickMode();

// A counted reference to the item, or none.
template <class T>
class ItemAccessorRO {
 public:
  ItemAccessorRO() = default;
  // Adds a reference to the item (null: none).
  explicit ItemAccessorRO(T* item) : m_ref(ItemRef<T>::Adopt(item)) {
    if (item != nullptr) item->AddRef();
  }
  T* GetItem() const { return m_ref.get(); }

 private:
  ItemRef<T> m_ref;
};
using CWPAccessorRO = ItemAccessorRO<CItem>;
using CGCAccessorRO = ItemAccessorRO<CGeocacheItem>;

class CPickedItemSlot : public ovnCNamedObjectKey {
 public:
  CPickedItemSlot() : ovnCNamedObjectKey(kPickedItemSlotKey, nullptr) {}
  std::any value;
};

CPickedItemSlot& GetPickedItemSlot();
// Stores a copy of the value.
void SetPickedItem(const std::any& value);
void ClearPickedItem();
