// Map coordinates, routing costs and the metric helpers of the map engine.
//
// Map units are signed 32-bit integers; the engine-wide transform of the
// map context turns them into degrees (x longitude, y latitude, north
// positive): degrees = unit * scale + origin (kxUnitToDegrees of the
// geometry library). Positions stored doubled (segment identifiers, shape
// records) are halved with an arithmetic shift before use. The Earth is a
// sphere of 6370 km; pi is taken as 3.14159265358979. No range checks:
// callers keep values inside the int32 range of map units.
#pragma once

#include "kx/layers/mapunit.h"

#include <cstdint>

#include "kx/geometry/geometry.h"

extern const double kxPi;
extern const double kxDegToRad;
extern const double kxRadToDeg;

// Through the installed map context's transform; zeros without one.
kxDblPoint_t MapCoordToDegrees(kxIntPoint_t point);
kxIntPoint_t kxDegreesToMapPoint(kxDblPoint_t degrees);
kxIntPoint_t kxDegreesToMapPoint(const kxUnitTransform_t& t, kxDblPoint_t degrees);
// x min, x max, y min, y max in; X min, Y min, X max, Y max out.
kxIntRect_t kxDegreesToMapRect(const kxDblBox_t& rect);
kxIntRect_t kxDegreesToMapRect(const kxUnitTransform_t& t, const kxDblBox_t& rect);
// 1 when the point lies inside or on the edge.
int32_t kxPointInRect(const kxDblBox_t& rect, kxDblPoint_t point);

// Routing cost and kilometres (seconds when costs are in milliseconds);
// 0 without a map context.
double kxCostToKilometres(uint32_t cost);
uint32_t kxKilometresToCost(double value);

double kxMetresToDegreesLat(double metres);
double kxMetresToDegreesLon(double metres, double latitude);
double kxDegreesToKilometres(double degrees);
double kxSquareDegreesToSquareKm(double area);
double kxRadiansToDegrees(double radians);
double kxEarthRadiusKm();

// Summary of the loaded maps.
struct kxMapSummary_t {
  int32_t mode;            // 0 no map context, 1 one transform, 2 some map has another
  uint16_t mapCount;       // maps whose kind is not 0
  uint16_t maxLevelCount;  // the successor search's upper level bound
  int32_t kind1;           // some map has kind 1
  int32_t mark;            // some map's mark word is not 0
  int32_t attribute20;     // some map has attribute 20
};
void kxComputeMapSummary(kxMapSummary_t* out);
// The summary the map set computed after loading (kxUpdateMapSummary);
// kxResetMapSummary clears it when the maps go.
const kxMapSummary_t& kxGetMapSummary();
void kxUpdateMapSummary();
void kxResetMapSummary();

int32_t kxMapHasAttribute(uint16_t map, int32_t attribute);
int32_t kxRoutingVersionAbove1();

// Per-map lookups of the map context (-1 or 0 when there is none).
int32_t kxMapKind(uint16_t map);
int32_t kxMapFirstLevelValue(uint16_t map);
int32_t kxMapLayerIdAt(uint16_t map, uint16_t position);
int32_t kxMapLayerPosition(uint16_t map, int16_t layerId);
// Position of `value` among the map's secondary ids, -1 when absent.
int32_t kxMapSecondaryPosition(uint16_t map, uint16_t value);
int32_t kxPlaceLayerIndex();
uint16_t kxSpeedCategoryCount();
const uint16_t* kxSpeedTable();
uint32_t kxMapFlagWord(uint16_t map);
