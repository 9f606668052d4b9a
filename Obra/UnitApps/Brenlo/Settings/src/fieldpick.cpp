/*
 * Keeps the one pick result that the field picker and its client pages share, and the tables that
 * tie picker controls to field types and captions. A client registers under its name in the object
 * map and puts its current type in its slot. The picker finds that name, turns a clicked control
 * into a type and writes it back with the ready mark.
 */
#include "settings/fieldpick.h"

#include <cstring>

FieldPickResult& GetFieldPickResult() {
  static FieldPickResult result;
  return result;
}

FieldPickSlot* FieldPickSlotOf(const char* client) {
  if (client == nullptr) return nullptr;
  FieldPickResult& r = GetFieldPickResult();
  // Same order as kFieldPickClients: the index of the matching name picks the slot.
  FieldPickSlot* slots[4] = {&r.navInfo, &r.mapControl, &r.compass, &r.satellite};
  for (int i = 0; i < 4; ++i)
    if (std::strcmp(client, kFieldPickClients[i]) == 0) return slots[i];
  return nullptr;
}

bool PutFieldPickClient(ovnCNamedObjectMap* map, const char* name, void* client) {
  if (map == nullptr) return false;
  if (auto* found = dynamic_cast<CFieldPickClient*>(map->Find(0, name))) {
    found->page = client;
    return true;
  }
  auto* record = new CFieldPickClient(name, client);
  // On 1 the map keeps the record; otherwise it is still ours to free.
  if (map->Insert(record) == 1) return true;
  delete record;
  return false;
}

const FieldPickEntry FieldPickerTable[kFieldPickEntries] = {
    {16, 19}, {17, 20}, {2, 1},   {3, 2},   {4, 3},   {18, 13}, {5, 4},
    {6, 5},   {7, 6},   {8, 7},   {9, 8},   {10, 17}, {11, 9},  {12, 10},
    {13, 11}, {14, 12}, {19, 14}, {20, 16}, {21, 18}, {22, 24}};

int32_t FieldPickTypeOf(uint16_t control) {
  for (const FieldPickEntry& e : FieldPickerTable)
    if (e.id == control) return e.type;
  return 0;
}

uint16_t FieldPickControlOf(int32_t type) {
  for (const FieldPickEntry& e : FieldPickerTable)
    if (e.type == type) return e.id;
  return 0;
}

const char16_t* FieldTypeCaption(int32_t type, int32_t coordFormat) {
  if (type == 19 || type == 20) {
    // Whole multiples of 128 carry the system: format 261 gives 2, so both types read ZONE, while
    // 133 gives 1 and shows Y or X.
    const int system = coordFormat / 128;
    if (system == 0) return type == 19 ? u"LAT" : u"LONG";
    if (system == 2 || system == 3 || system == 9 || system == 10) return u"ZONE";
    return type == 19 ? u"Y" : u"X";
  }
  switch (type) {
    case 1: return u"CURRENT SPEED";
    case 2: return u"DESTINATION";
    case 3: return u"BEARING";
    case 4: return u"DISTANCE TO NEXT";
    case 5: return u"DISTANCE TO END";
    case 6: return u"TIME TO NEXT";
    case 7: return u"TIME TO END";
    case 8: return u"ELEVATION";
    case 9: return u"TIME";
    case 10: return u"DATE";
    case 11: return u"AVERAGE SPEED";
    case 12: return u"MAX SPEED";
    case 13: return u"HEADING";
    case 14: return u"DMG";
    case 16: return u"ETA";
    case 17: return u"XTE";
    case 18: return u"ACCURACY";
    case 24: return u"VMG";
    default: return u"";
  }
}
