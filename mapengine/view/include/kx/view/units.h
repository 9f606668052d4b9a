// Measurement units of the map engine: the unit table, the unit system
// (metric, statute, nautical with metres or feet), conversion into the
// system's unit, the unit in which a value reads best, value texts with the
// unit name, and the split of a value (an angle above all) into parts.
// The shared state (system, split parts) is guarded by engine lock 16.
#pragma once

#include <cstdint>

enum : int32_t {
  kxUnitKindLength = 0,
  kxUnitKindSpeed = 1,
  kxUnitKindOther = 2,
  kxUnitKindTime = 3,
  kxUnitKindAngle = 4,
  kxUnitKindNone = 5,
};

enum : int32_t {
  kxUnitMm = 0,
  kxUnitCm = 1,
  kxUnitM = 2,
  kxUnitKm = 3,
  kxUnitIn = 4,
  kxUnitFt = 5,
  kxUnitMi = 6,
  kxUnitNm = 7,
  kxUnitKmh = 8,
  kxUnitMph = 9,
  kxUnitKnot = 10,
  kxUnitOther = 11,
  kxUnitSec = 12,
  kxUnitMin = 13,
  kxUnitHr = 14,
  kxUnitArcSec = 15,
  kxUnitArcMin = 16,
  kxUnitDeg = 17,
  kxUnitNone = 18,
};

struct kxUnit_t {
  int32_t kind;
  int32_t code;
};

inline bool operator==(const kxUnit_t& a, const kxUnit_t& b) {
  return a.kind == b.kind && a.code == b.code;
}

struct kxUnitValue_t {
  double value;
  kxUnit_t unit;
};

// Name text of a unit code ("" for codes outside the table).
const char* kxUnitName(int32_t code);

// 0 metric, 1 statute, 2 nautical with metres, 3 nautical with feet.
void kxSetUnitSystem(int32_t system);
int32_t kxGetUnitSystem();

kxUnitValue_t kxToSystemUnit(double value, kxUnit_t unit);
kxUnitValue_t kxBestUnit(double value, kxUnit_t unit);
// Writes "<number> <unit name>" into buffer (at most size - 1 characters and
// a terminator).
void kxFormatValue(double value, kxUnit_t unit, char* buffer, uint32_t size, int32_t decimals);
// kxToSystemUnit; the resulting unit's name goes to nameBuffer when given.
double kxConvertValue(double value, kxUnit_t& unit, char* nameBuffer, uint32_t size);
void kxSplitValue(double value, kxUnit_t unit);
double kxGetPart(int32_t index, kxUnit_t& unit);
void kxSplitAngle(double degrees, double& deg, double& min, double& sec);
