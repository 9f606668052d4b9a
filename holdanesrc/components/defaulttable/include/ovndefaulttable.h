// The application's default component table, as its static initialiser
// builds it: the saved-settings component under 0x0D000000, then the
// serial-port location data provider (0x02000000), nav info (10000 track
// points), guidance (map-matching mode 0), alarms and NMEA output, then the
// zero entry. The provider and nav info read the engine's ini file.
#pragma once

#include <cstdint>

#include "ovncomponenttable.h"

class ovnBCComponent;

#define OVN_DEFAULT_TABLE_SIZE 7

// Fills `table`; the engine manager deletes the components at Terminate.
// -1 (table left empty, `savedSettings` still the caller's) when it is null
// or a component cannot be allocated.
int32_t ovnFillDefaultComponentTable(ovnComponentEntry_t (&table)[OVN_DEFAULT_TABLE_SIZE],
                                     ovnBCComponent* savedSettings);
