// The layer data object that every record decoder of a layer reads: the
// layer's record filter, its decoded-segment and decoded-line hooks with
// their user data, its traffic mode, and two scratch areas (line points, area blocks) that a
// decoder borrows instead of allocating per record. One per layer, shared by
// the layer's cursor and its clones; the path manager sets the hooks while
// routing runs. The busy flag of a scratch area is taken atomically, so a
// decoder on another thread that finds it taken allocates instead.
#pragma once

#include <cstdint>

struct kxCRecordDecoder;

// False rejects the record.
typedef int32_t (*kxRecordFilterFn)(kxCRecordDecoder* decoder);
// The result is not used.
typedef int32_t (*kxRecordHookFn)(kxCRecordDecoder* decoder, void* user);

struct kxScratchArea {
  uint32_t capacity;  // bytes
  uint8_t* data;      // engine heap; null when none
  int32_t busy;
};

struct kxCLayerData {
  kxRecordFilterFn filter;
  kxRecordHookFn segmentHook;
  void* segmentUser;
  kxRecordHookFn lineHook;
  void* lineUser;
  // Which traffic data the layer's segment decoders apply (kxTrafficMode*
  // bits; 0 none), through the layer table's traffic callbacks.
  int32_t trafficMode;
  kxScratchArea linePoints;
  kxScratchArea areaBlocks;
};

enum : int32_t {
  kxTrafficModeTimed = 1,  // kind 1: time-dependent data
  kxTrafficModeLive = 2,   // kind 0
};

// The scratch sizes map loading gives every layer: lines of up to 512
// points and area blocks of up to about 900 points borrow; larger records
// allocate.
constexpr uint32_t kxLayerLineScratchBytes = 512 * 8;
constexpr uint32_t kxLayerAreaScratchBytes = 8192;

// The area's buffer when it holds `bytes` and is free (marked busy), else
// null.
uint8_t* kxScratchBorrow(kxScratchArea* area, uint32_t bytes);
// Gives a borrowed buffer back.
void kxScratchGiveBack(kxScratchArea* area);
// (Re)sizes the two areas; a size of 0 removes the area. False without
// memory (the area is then removed). Not while a decoder holds one.
bool kxLayerDataSizeScratch(kxCLayerData* data, uint32_t lineBytes, uint32_t areaBytes);
// Frees the scratch areas (the object itself belongs to its cursor).
void kxLayerDataRelease(kxCLayerData* data);
