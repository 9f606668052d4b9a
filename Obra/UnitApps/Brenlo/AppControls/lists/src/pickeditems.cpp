// The list pick mode word and the picked-item slot; see pickeditems.h.
#include "lists/pickeditems.h"

#include <memory>

#include "brenlo/screencontroller.h"

int32_t* GetListPickMode() {
  static int32_t mode = 0;
  return &mode;
}

CPickedItemSlot& GetPickedItemSlot() {
  ovnCNamedObjectMap* registry = nullptr;
  if (CScreenController* c = GetScreenController(); c && c->EnsureObjectMap())
    registry = c->GetObjectMap();
  if (registry != nullptr) {
    if (auto* found = dynamic_cast<CPickedItemSlot*>(registry->Find(kPickedItemSlotKey, nullptr)))
      return *found;
    auto made = std::make_unique<CPickedItemSlot>();
    if (registry->Insert(made.get()) == 1) return *made.release();
  }
  // Without a controller (or with the key taken by another kind), one of
  // the process's own.
  static auto* own = new CPickedItemSlot();
  return *own;
}

void SetPickedItem(const std::any& value) { GetPickedItemSlot().value = value; }

void ClearPickedItem() { GetPickedItemSlot().value.reset(); }
