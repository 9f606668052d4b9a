// The data-field picker's result store and tables: one result slot per
// client screen ("NavInfo", "MapControl", "Compass", "Satellite"), each a
// ready flag and a field type, live for the program's run and cleared only
// by the clients; the picker's twenty entries and the field types'
// captions. A client puts its record into the presentation's named-object
// map under (0, its name) before opening the picker. UI thread.
#pragma once

#include <cstdint>

#include "ovncontainers.h"

struct FieldPickSlot {
  uint8_t ready = 0;
  int32_t type = 0;
};

struct FieldPickResult {
  FieldPickSlot navInfo;
  FieldPickSlot mapControl;
  FieldPickSlot compass;
  FieldPickSlot satellite;
};

// The picker's clients in the order it looks for them.
constexpr const char* kFieldPickClients[4] = {"NavInfo", "MapControl", "Compass", "Satellite"};

FieldPickResult& GetFieldPickResult();
// The slot of a client name; null for any other name.
FieldPickSlot* FieldPickSlotOf(const char* client);

// The record a client leaves in the named-object map; `page` is the client.
class CFieldPickClient : public ovnCNamedObjectKey {
 public:
  CFieldPickClient(const char* name, void* client) : ovnCNamedObjectKey(0, name), page(client) {}
  void* page;
};
// Inserts (or refreshes) the client record; false without a map.
bool PutFieldPickClient(ovnCNamedObjectMap* map, const char* name, void* client);

struct FieldPickEntry {
  uint16_t id;  // the picker's control
  int32_t type;
};
constexpr int kFieldPickEntries = 20;
extern const FieldPickEntry FieldPickerTable[kFieldPickEntries];
// The field type of a picker control; 0 for other controls.
int32_t FieldPickTypeOf(uint16_t control);
// The picker control of a type (first match); 0 when the type is not offered.
uint16_t FieldPickControlOf(int32_t type);

// The English caption of a field type under a coordinate format code
// (system x 128 + sub-selection): 19 and 20 read "LAT"/"LONG" for Lat/Long,
// "ZONE" for the OSGB, Irish, USNG and MGRS grids, else "Y"/"X". Empty for
// a type without caption.
const char16_t* FieldTypeCaption(int32_t type, int32_t coordFormat);
