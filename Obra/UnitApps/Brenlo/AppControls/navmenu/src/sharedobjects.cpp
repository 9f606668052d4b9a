// Shared screen objects; see sharedobjects.h.
#include "navmenu/sharedobjects.h"

#include "brenlo/screencontroller.h"

ovnCNamedObjectMap* GetSharedObjectMap() {
  CScreenController* c = GetScreenController();
  return c != nullptr && c->EnsureObjectMap() ? c->GetObjectMap() : nullptr;
}

CPlaceSearchClient* GetPlaceSearchClient() { return GetPlaceSearchClient(GetSharedObjectMap()); }

CSelectedLocation* GetPlaceRecord() {
  ovnCNamedObjectMap* map = GetSharedObjectMap();
  return map != nullptr ? GetSelectedLocation(*map) : nullptr;
}

// A fresh holder starts a new item created now.
void ResetEditedItemSlot(EditedItemState<CItemHolder>& slot) { slot.Reset(); }

void SetEditName(CItemHolder& holder, const WCHAR* name) {
  holder.GetData().name = name != nullptr ? name : u"";
  holder.GetData().modified = true;
}
