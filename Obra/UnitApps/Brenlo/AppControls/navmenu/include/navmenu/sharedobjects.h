// The shared screen objects the navigation commands hand over through: each
// kept in the screen controller's named-object map under its id and made by
// the first caller; the edited-item slot's reset and the editable name.
// UI thread.
#pragma once

#include "items/itemholder.h"
#include "navcommon/selection.h"
#include "ui/placesearchclient.h"

// The screen controller's named-object map; null without a controller.
ovnCNamedObjectMap* GetSharedObjectMap();
// Id 9 and id 1003 of that map; null without it.
CPlaceSearchClient* GetPlaceSearchClient();
CSelectedLocation* GetPlaceRecord();

// Clears the slot and gives it a fresh holder: a new blank item and a new
// editable copy (new-item flag set, created now), releasing the previous.
void ResetEditedItemSlot(EditedItemState<CItemHolder>& slot);
// Stores the name in the editable copy and marks it changed.
void SetEditName(CItemHolder& holder, const WCHAR* name);
