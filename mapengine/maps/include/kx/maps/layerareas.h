// Layer control areas: rectangles of a map, each with a range of the map's
// layers and a scale range. For a view the engine chooses one area of one
// map; only that area's layers stay on, the other areas' layers are
// switched off. Areas come from the map configuration's "LAYER_CTRL" lines.
// Also the engine's small table of global options that this choice and
// other map code read, and a few small helpers of the map code.
//
// Area boxes and view boxes are in view Y (y min = -north, y max = -south;
// see kx/view/map_axes.h). Scales are in the map's scale unit, never
// negative. Main thread only; no lock.
#pragma once

#include <cstdint>

// ---------------------------------------------------------------- options

// id | width | default | use
//  0 | 8-bit  | 3 | the map's scale slot the area choice compares with
//  1 | -      | - | nothing
//  2 | 16-bit | 1 | not 0: the area choice uses no fallback
//  3 | 32-bit | 0 | read-only
//  4 | -      | - | nothing
//  5 | 32-bit | 0 | a setting that map code of kind 2 checks for 2
//  6 | 8-bit  | 1 | read-only
//  7 | 32-bit | 2 | unit system: 2 metric, 1 the other units
// Other ids read and write nothing. The buffer holds the option's width.
void kxGetEngineOption(int32_t id, void* buffer);
void kxSetEngineOption(int32_t id, const void* buffer);
// Puts every option back to its default (engine start, tests).
void kxResetEngineOptions();
// The engine's loading flag: 1 while a map load runs (the object caches
// read it), 0 otherwise.
void kxSetLoadingFlag(int32_t value);
int32_t kxLoadingFlag();

// ---------------------------------------------------------------- level tables

// The zoom levels of a map: level i has scales[i] (ascending). Maps without
// a table set here use their row of the zoom scale table (its default table
// of 20 levels, 0 to 8,000,000, for maps without a row).
void kxMapLevelTableSet(uint16_t mapNumber, const double* scales, int32_t count);
void kxMapLevelTableClear();
// The scale of a level, the level capped at the map's deepest one.
double kxMapLevelTable(uint16_t mapNumber, int32_t level);

// ---------------------------------------------------------------- areas

struct kxLayerArea {
  double xMin = 0, xMax = 0;
  double yMin = 0, yMax = 0;  // view Y
  int16_t firstLayer = -1, lastLayer = -1;
  int32_t value = 0;
  double upperScale = 0, lowerScale = 0;
};

// What the area code needs of a map.
struct kxLayerAreaMap {
  uint16_t mapNumber = 0;
  int32_t kind = 0;
  uint16_t firstLayer = 0;  // the map's first entry in the layer switch table
  uint16_t layerCount = 0;
  double xMin = 0, xMax = 0, yMin = 0, yMax = 0;  // the map's bounds, view Y
  // Scale limits by slot; engine option 0 picks one.
  static constexpr int32_t kSlots = 8;
  double slotScale[kSlots] = {};
};

struct kxLayerAreaList {
  const kxLayerAreaMap* map = nullptr;  // not owned
  kxLayerArea* areas = nullptr;
  uint16_t capacity = 0;
  uint16_t count = 0;
  int16_t chosen = -1;
  bool shared = false;                            // the areas belong to another list
  uint8_t centreRule = 0;                         // 0: the view box inside; else the view centre
  double xMin = 0, xMax = 0, yMin = 0, yMax = 0;  // union of the areas
};

struct kxLayerAreaSet {
  kxLayerAreaList* lists = nullptr;
  uint16_t* mapNumbers = nullptr;
  uint16_t count = 0;
  bool copy = false;
  int16_t chosenList = -1;
  int16_t chosenArea = -1;
  uint16_t noFallback = 1;  // engine option 2, read when the set is made
};

struct kxLayerAreaView {
  double xMin, xMax, yMin, yMax;  // view Y
  double scale;
};

// Parses one "LAYER_CTRL" line: in level form "<level> <level> x1 x2 south
// north first last" (scales from the map's level table), in plain form
// "<lower> <upper> x1 x2 south north first last" (lower at least 30.0).
// Missing layer numbers leave the range unset, which the list refuses.
bool kxLayerAreaParse(kxLayerArea* area, const char* text, bool levelForm, uint16_t mapNumber);

// Empties the list and makes room for n areas (kept when it has room).
bool kxLayerAreaListReserve(kxLayerAreaList* list, uint16_t n);
void kxLayerAreaListFree(kxLayerAreaList* list);
// False without a map, when full, or for a layer range that is empty or
// beyond the map's layers; otherwise copies the area and widens the union.
bool kxLayerAreaListAdd(kxLayerAreaList* list, const kxLayerArea* area);

// A set of n empty lists for the given maps; option 2 is read now.
bool kxLayerAreaSetInit(kxLayerAreaSet* set, uint16_t n, const kxLayerAreaMap* const* maps);
// A copy whose lists share the source's areas; null when out of memory.
kxLayerAreaSet* kxLayerAreaSetCopy(const kxLayerAreaSet* set);
// Frees the set's lists (and the set itself when it was made by Copy).
void kxLayerAreaSetFree(kxLayerAreaSet* set);
// Switches off (0) every layer of the areas not chosen that lies outside
// the chosen area's range; switches holds `size` entries. True when every
// list applied.
bool kxLayerAreaSetApply(kxLayerAreaSet* set, uint8_t* switches, uint32_t size);
// Chooses a list and an area for the view; answers whether the choice
// changed. `limited` and `scale`: the view is below the area's lower limit,
// which is `scale`. `noFallback`: only a fallback was found and option 2
// forbids using it.
bool kxLayerAreaSetChoose(kxLayerAreaSet* set, const kxLayerAreaView& view, bool* changed,
                          bool* limited, double* scale, bool* noFallback);

// Called for each layer switched off; does nothing in this system.
void kxLayerChangeHook(uint16_t mapNumber, uint16_t layer);

// ---------------------------------------------------------------- small helpers

struct kxAttrCode {
  uint16_t code;
  int32_t value;
};
struct kxAttrCodeHolder {
  const kxAttrCode* table = nullptr;
  int32_t count = 0;
  int32_t mapKind = 0;
  int32_t styleVersion = 0;
};
// The value of a code: the holder's table, else the built-in table for maps
// of kind 4 with style version 1000 or more; 5 when not listed, 6 when there
// is no table.
int32_t kxAttrCodeLookup(const kxAttrCodeHolder* holder, uint16_t code);
void kxClearPairs(int32_t* pairs, int32_t n);
void kxFillDoubles(double* values, int32_t n);  // 8000.0 each
void kxDefaultPair3(int32_t* pair);
void kxDefaultPair4(int32_t* pair);
void kxDefaultRange(double* upper, double* lower);  // 40.0 and 4.0
// The map code's four constant answers: 1, 0, 1 and 4.
int32_t kxMapConstant1();
int32_t kxMapConstant2();
int32_t kxMapConstant3();
int32_t kxMapConstant4();
// Blocks of the map code from the engine's small-object pool.
void* kxMapPoolAlloc(uint32_t size);
void kxMapPoolFree(void* block);
// A table of the map code: its pool block, entry count and owner.
struct kxMapTable {
  void* table = nullptr;
  int32_t count = 0;
  void* owner = nullptr;
};
// Frees the table's block and clears its pointer, count and owner.
void kxMapTableRelease(kxMapTable* table);
