// Each map's routing section ("ROUTING" of its main configuration file) and
// the layout of the attribute bits of its arc records ("RTE1" to "RTE3",
// "RTE_M"), read into one routing record per map. Layer numbers are global:
// the number in the file plus the map's first global layer.
#pragma once

#include <cstdint>

class ConfigFile;
class kxCMapInfoReader;

// One attribute's place in the arc attribute bytes.
struct kxArcAttrField_t {
  uint8_t value;   // default value
  uint8_t width;   // bits
  uint8_t offset;  // bit offset in its byte; 255: the map has no such attribute
  uint8_t byte;    // attribute byte 0..2 (0 in the M table)
};
static_assert(sizeof(kxArcAttrField_t) == 4);

constexpr int32_t kxArcAttrCount = 23;
constexpr uint8_t kxArcAttrAbsent = 255;

// Attribute numbers (table order).
enum : int32_t {
  kxAttrLaneCat = 0,
  kxAttrSpeedCat = 1,
  kxAttrArTraff = 4,
  kxAttrArTrucks = 19,
  kxAttrArPedest = 20,
};

struct kxArcAttrLayout_t {
  kxArcAttrField_t main[kxArcAttrCount];  // RTE1..RTE3
  kxArcAttrField_t m[kxArcAttrCount];     // RTE_M
  uint8_t defaults[4];                    // RTE1, RTE2, RTE3, RTE_M

  // Every entry value 0, width 1, absent, byte 0; default bytes 0.
  void Clear();
  // The layout used when RTE1 has no DEF_VAL.
  void SetBuiltIn();
};
static_assert(sizeof(kxArcAttrLayout_t) == 188);

// The attribute name of index 0..22; null beyond.
const char* kxArcAttrName(int32_t index);

// The super-arc layers of the one "APPROXIMATED" map.
struct kxSuperArcRecord {
  uint32_t set;
  int16_t mapIndex;
  uint16_t superArcLayer;
  uint16_t connectLayer;
  static void Init(kxSuperArcRecord* r);  // 0, -1, -1, -1
};

enum : uint32_t { kxRouteMapNone = 0, kxRouteMapDetail = 1, kxRouteMapApproximated = 2 };

struct kxPenalty_t {
  int32_t penalty;
  int32_t factor;
};

struct kxMapRouting_t {
  uint32_t type = kxRouteMapNone;
  uint16_t layerCount = 0;
  int16_t layers[9] = {};
  uint16_t altCount = 0;
  int16_t altLayers[9] = {};
  int16_t todLayer = -1;
  int16_t speedLimitLayer = -1;
  int32_t todPresent = 0;
  int32_t speedLimitPresent = 0;
  uint16_t setCount = 0;
  int16_t minRoutingSet = 0;
  int16_t setLimits[10] = {};
  int32_t directions[9] = {2, 2, 2, 2, 2, 2, 2, 2, 2};  // F 0, B 1, N 2, P 3
  int16_t setLayers[10] = {};
  int16_t primaryLevels = 0;
  int32_t rightSide = 1;
  kxPenalty_t* penalties = nullptr;  // one per routing layer; owned
  double area[4] = {};               // union of the routing layers' bounds
  kxArcAttrLayout_t layout;
  uint32_t countryCode = 0xFFFFFFFFu;
  uint32_t coopProcessId = 0;

  kxMapRouting_t() { layout.Clear(); }
  ~kxMapRouting_t() { delete[] penalties; }
  kxMapRouting_t(const kxMapRouting_t&) = delete;
  kxMapRouting_t& operator=(const kxMapRouting_t&) = delete;

  // Position in the routing layer list, -1 when absent.
  int32_t FindRoutingLayer(int16_t layer) const;
  // The routing layer at a position, -1 beyond the count.
  int32_t GetRoutingLayer(int32_t position) const;
  bool FindAltLayer(int16_t layer, int32_t* position) const;
};

// What the readers know of the map.
struct kxRoutingSectionReader {
  ConfigFile* file;  // the map's main configuration file
  uint16_t mapIndex;
  uint16_t firstLayer;
  uint16_t layerCount;
};

bool kxReadRoutingLayers(const kxRoutingSectionReader& r, kxMapRouting_t* rec);
bool kxReadDetailLayers(const kxRoutingSectionReader& r, kxMapRouting_t* rec);
bool kxReadSuperArcLayers(const kxRoutingSectionReader& r, kxSuperArcRecord* superArc);
bool kxReadArcAttrLayout(const kxRoutingSectionReader& r, kxMapRouting_t* rec);
// section: 0..2 for "RTE1".."RTE3", 3 for "RTE_M".
bool kxReadArcAttrSection(const kxRoutingSectionReader& r, kxArcAttrLayout_t* layout,
                          int32_t section);
bool kxReadMapRouting(const kxRoutingSectionReader& r, kxMapRouting_t* rec,
                      kxSuperArcRecord* superArc);
// Over the map information reader's map.
bool kxReadMapRouting(kxCMapInfoReader* reader, uint16_t mapIndex, kxMapRouting_t* rec,
                      kxSuperArcRecord* superArc);
