// The coordinate systems a position can be shown in (14 grids, each with
// its accuracy and zone choices and the datum it requires), the 79 datum
// names, and the 16-bit coordinate format code that packs a system with
// its zone and accuracy: system x 128 + zone x accuracy count + accuracy.
// Constant data; any thread.
#pragma once

#include <cstdint>

constexpr int kCoordSystemCount = 14;
constexpr int kDatumNameCount = 79;

struct CoordSystemEntry {
  int16_t id;              // its own index; above 13 ends a scan
  int16_t accuracyCount;   // 0, 3 or 5
  int16_t zoneCount;       // 0-9
  int16_t requiredDatum;   // -1: any datum
  int16_t alternateDatum;  // -1: none
  int16_t reserved;
  int32_t accuracyLabel[9];  // UI string ids, 0 empty
  int32_t zoneLabel[17];
  int32_t datumMessage;  // shown when leaving the required datum, 0 none
};
static_assert(sizeof(CoordSystemEntry) == 120);

// Null outside 0-13.
const CoordSystemEntry* CoordSystem(int index);
// The UI string id of a system's name; 0 outside 0-13.
int32_t CoordSystemNameId(int index);
// The datum's short name (not translated); null outside 0-78.
const char16_t* DatumName(int index);

struct CoordFormatParts {
  int system;
  int zone;
  int accuracy;  // -1 for a system without accuracies
};

uint16_t PackCoordFormat(int system, int zone, int accuracy);
// A stored system index above 13 reads as 0 (Lat/Long), keeping the
// sub-selection only when it fits that system.
CoordFormatParts UnpackCoordFormat(uint16_t code);
