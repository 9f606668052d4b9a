// Marine display rules: whether a depth contour is drawn and how a depth area
// is shaded under the marine display settings, and the attribute bytes of
// lights and light sectors.
//
// The process keeps one settings record; the map view replaces it as a
// whole (kxMarineSettingsReplace) and decoders read it under its lock.
#pragma once

#include <cstdint>
#include <vector>

struct kxMarineDisplaySettings_t {
  int32_t noDepthLines = 0;
  int32_t allDepthLines = 1;
  double maxLineDepth = 0.0;  // metres
  int32_t noAreaShading = 0;
  double deepLimit = 20.0;
  double safetyDepth = 0.0;
  double shallowLimit = 10.0;
  double previousDeepLimit = 20.0;
  double previousShallowLimit = 10.0;
  int32_t soundingsOn = 1;
  int32_t lightSectorsOn = 1;
  int32_t lightAttributesOn = 1;
  int32_t lineRule = 1;  // 0 rule A, else rule B
  int32_t areaRule = 1;

  void Reset() { *this = kxMarineDisplaySettings_t{}; }
};
using kxMarineSettings = kxMarineDisplaySettings_t;

// Contour mode of the map view: 0 every line, 1 lines down to the maximum
// depth, 2 none.
void kxMarineSetContourMode(kxMarineDisplaySettings_t& s, int32_t mode);
// The depth setters store |value|; the two limit setters keep the old value.
void kxMarineSetMaxLineDepth(kxMarineDisplaySettings_t& s, double metres);
void kxMarineSetDeepLimit(kxMarineDisplaySettings_t& s, double metres);
void kxMarineSetSafetyDepth(kxMarineDisplaySettings_t& s, double metres);
void kxMarineSetShallowLimit(kxMarineDisplaySettings_t& s, double metres);

kxMarineDisplaySettings_t kxMarineSettingsCopy();
void kxMarineSettingsReplace(const kxMarineDisplaySettings_t& settings);
void kxMarineSettingsReset();

bool kxDepthLineVisible(const kxMarineDisplaySettings_t& s, double depth);
// False when the area is not shaded; else the class: 0 drying, 1 or 2.
// Rule B narrows the settings' safety depth and shallow limit to the areas it
// sees spanning the deep limit.
bool kxDepthAreaClass(kxMarineDisplaySettings_t& s, double minDepth, double maxDepth, int16_t* cls);
// The same on the process-wide record, under its lock.
bool kxDepthLineVisibleNow(double depth);
bool kxDepthAreaClassNow(double minDepth, double maxDepth, int16_t* cls);
// Minimum depths at or above this mean "unknown".
constexpr double kxMarineUnknownDepth = 214748364.6;

// The parts of a decoded map object that the marine decoders read.
struct kxMarineObject_t {
  int32_t map = 0, layer = 0, object = 0;  // identity
  uint8_t recordType = 0;                  // 11 point, 12 area, 13 line
  int32_t featureCode = 0;
  uint8_t objectKind = 0;  // 11: a light
  const uint8_t* attr = nullptr;
  uint32_t attrLength = 0;     // the record's length byte
  double value = 0.0;          // the object's 64-bit value field
  bool styleComplete = false;  // the layer's style record has all four entries
  // Light sectors: first and last sector number, two header bytes.
  const uint8_t* sectorHeader = nullptr;
  bool objectIdFound = false;
  uint32_t objectId = 0;
};

constexpr uint8_t kxMarineLightKind = 11;

struct kxLightAttributes_t {
  uint8_t code = 0;
  double first = 0.0;
  double second = 0.0;
  double value = 0.0;
  double extra[3] = {0.01, 40.0, 4.0};
};
// 1 when taken over; otherwise 0 with the fields back to their start.
int32_t kxDecodeLightAttributes(const kxMarineDisplaySettings_t& s, const kxMarineObject_t& obj,
                                kxLightAttributes_t* out);

struct kxLightSector_t {
  int32_t number = 0;  // from 1
  bool flagA = false, flagB = false, flagC = false;
  uint8_t twoBits = 0, threeBits = 0;
  uint16_t nineBits = 0;
  int8_t signedA = 0, signedB = 0;
};
struct kxLightSectors_t {
  uint8_t firstSector = 0, lastSector = 0;
  uint8_t header[2] = {0, 0};
  double value = 0.0;
  uint32_t objectId = 0;
  std::vector<kxLightSector_t> sectors;
};
// 1 when exactly the announced sectors were read; otherwise 0, cleared.
int32_t kxDecodeLightSectors(const kxMarineDisplaySettings_t& s, const kxMarineObject_t& obj,
                             kxLightSectors_t* out);
