// The text-entry exchange record.
#include "navscreens/textentry.h"

#include "brenlo/screencontroller.h"
#include "navcommon/navtexts.h"

void TextEntryData::Clear() {
  title.clear();
  result.clear();
  initial.clear();
  mask.clear();
  maskKind = kEntryNoMask;
  coordinateCheck = 0;
  maxLength = 0;
}

TextEntryData* GetTextEntryData(ovnCNamedObjectMap* map) {
  if (!map) return nullptr;
  if (ovnCNamedObjectKey* found = map->Find(kTextEntryKey, nullptr))
    return dynamic_cast<TextEntryData*>(found);
  auto* made = new TextEntryData;
  if (map->Insert(made) != 1) {
    delete made;
    return nullptr;
  }
  return made;
}

TextEntryData* GetTextEntryData() {
  CScreenController* c = GetScreenController();
  return c ? GetTextEntryData(c->GetObjectMap()) : nullptr;
}

void PrepareTextEntry(TextEntryData* entry, const WCHAR* initial, WORD titleId) {
  if (!entry) return;
  entry->Clear();
  entry->title = NavText(titleId);
  entry->result = entry->initial = initial ? initial : u"";
  entry->maskKind = kEntryNoMask;
  if (titleId == 614) {
    entry->maxLength = 50;
    entry->entryMode = kEntryName;
  } else {
    entry->maxLength = 1024;
    entry->entryMode = kEntryFreeText;
  }
}

void PrepareTextEntry(const WCHAR* initial, WORD titleId) {
  PrepareTextEntry(GetTextEntryData(), initial, titleId);
}
