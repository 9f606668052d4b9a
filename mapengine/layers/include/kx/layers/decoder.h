// The record decoder frame: one decoder per record type turns a located map
// record into geometry and answers the geometric tests of the layer
// cursors. The frame holds the transform, the located record and its box,
// the decode state and eight callback chains through which a record type
// adds its behaviour; the per-type decoders keep their data after the
// frame. A decoder is used by one thread at a time and takes no locks.
//
// Record header (little-endian, as the block loader expands it):
//   0  u16  record length, header included    2  u16  not read
//   4  i32  x min   8  i32  y min   12  i32  x max   16  i32  y max
//   20      body (21 with the extended-header flag)
#pragma once

#include <cstdint>

#include "kx/geometry/geometry.h"

struct kxCRecordDecoder;
struct kxCLayerTable;

// Arguments of the centre chain: a degree point, the angle in degrees whose
// sine and cosine are stored first, and one more value.
struct kxCentreArgs {
  kxDblPoint_t point;
  double angle;
  int32_t value;
};

typedef void (*kxDecoderStepFn)(kxCRecordDecoder* d);  // reset, destroy, decode
typedef int32_t (*kxAreaTestFn)(kxCRecordDecoder* d, const kxDblBox_t& box, int32_t* inside);
typedef int32_t (*kxBoxTestFn)(kxCRecordDecoder* d, const kxIntRect_t& rect);
typedef double (*kxDistanceFn)(kxCRecordDecoder* d, kxDblPoint_t p);
typedef int32_t (*kxPointTestFn)(kxCRecordDecoder* d, kxDblPoint_t p);
typedef int32_t (*kxCentreFn)(kxCRecordDecoder* d, const kxCentreArgs& args, kxDblPoint_t* out,
                              int16_t* outValue);

// Chain numbers (0-based slots of the eight chains).
enum : int32_t {
  kxChainReset = 0,
  kxChainDestroy = 1,
  kxChainDecode = 2,
  kxChainArea = 3,
  kxChainBox = 4,
  kxChainDistance = 5,
  kxChainPoint = 6,
  kxChainCentre = 7,
  kxChainCount = 8,
};

// One chain: `capacity` entries (from the chain-entry allocator) and a count.
// Chains 0 and 1 call every entry, last first; the others their last entry.
struct kxDecoderChain {
  void** entries;
  uint16_t count;
};

enum : uint8_t { kxDecodeNone = 0, kxDecodeLocated = 1, kxDecodeDone = 2 };

struct kxObjectRef;

struct kxCRecordDecoder {
  kxCGeoContext geo;            // longitude factor and a pointer to `transform`
  kxUnitTransform_t transform;  // degrees = unit * scale + origin
  int32_t origin[4];            // the map's origin block; [0], [1] added to every box
  int32_t mapValue;             // one more map value (wide point deltas may occur)
  uint8_t mapKind;              // map kind bound to (255 at creation)
  uint8_t extendedHeader;       // body at 21 instead of 20 (set at creation)
  uint8_t state;                // kxDecodeNone / Located / Done
  uint8_t recordType;           // 255 until the type constructor sets it
  int32_t error;                // 1: malformed or rejected record
  kxCLayerTable* map;
  const uint8_t* record;      // the located record
  uint16_t payloadOffset;     // read position (20 or 21 after locating)
  uint16_t length;            // record length (first 16-bit word)
  int32_t box[4];             // x min, y min, x max, y max after the origin
  uint32_t ref[3];            // word 0, block, record
  void* layerData;            // the layer's data object (hooks, scratch)
  double sinAngle, cosAngle;  // stored by the centre call
  uint16_t capacity;
  kxDecoderChain chains[kxChainCount];

  // Allocates `bytes` of zero-filled decoder memory (kind 8 elements) for a
  // frame or a per-type decoder that extends it.
  static kxCRecordDecoder* Allocate(uint32_t bytes);
  // Common constructor: fields above, one default entry per chain. False
  // when a chain cannot be allocated (the decoder is then freed by Destroy).
  static bool Init(kxCRecordDecoder* d, uint16_t capacity);
  // Appends an entry to a chain; false when the chain is full.
  static bool Push(kxCRecordDecoder* d, int32_t chain, void* fn);
  // The decoder of the record type's low byte (11-13, 15-21 with a
  // registered constructor); null otherwise.
  static kxCRecordDecoder* Create(int32_t recordType);
  // Runs the destroy chain and frees the decoder; a null decoder gives 0.
  static int32_t Destroy(kxCRecordDecoder* d);
  static void SetMap(kxCRecordDecoder* d, kxCLayerTable* map);
  // Locates (record, or fetched from the map by reference when null) and
  // decodes; false when the record could not be located or decoded.
  static bool Decode(kxCRecordDecoder* d, const uint8_t* record, uint32_t refWord0, uint32_t block,
                     uint32_t recordNumber);
  static void RunReset(kxCRecordDecoder* d);
  static int32_t AreaTest(kxCRecordDecoder* d, const kxDblBox_t& box, int32_t* inside);
  static int32_t BoxTest(kxCRecordDecoder* d, int32_t xmin, int32_t ymin, int32_t xmax,
                         int32_t ymax);
  static double Distance(kxCRecordDecoder* d, kxDblPoint_t p);
  static int32_t Test7(kxCRecordDecoder* d, kxDblPoint_t p);
  static int32_t Centre(kxCRecordDecoder* d, const kxCentreArgs& args, kxDblPoint_t* out,
                        int16_t* outValue);
  static int32_t LineRangeTest(int32_t x, uint16_t* first, uint16_t* last, const kxIntRect_t& box,
                               kxCRecordDecoder* d);
  static int32_t LabelOffsets(kxCRecordDecoder* d, int32_t* a, int32_t* b);
};

// The common data of type-13 (line) decoders, after the frame.
struct kxCLineDecoderData : kxCRecordDecoder {
  uint16_t pointCount;
  kxIntPoint_t* points;
  uint8_t label[2];  // label byte and the byte below it
};

// Per-type constructors: the map objects and record decoding code registers
// them; a type without one creates nothing.
typedef kxCRecordDecoder* (*kxDecoderConstructor)();
void kxRegisterDecoderType(int32_t recordType, kxDecoderConstructor ctor);
kxDecoderConstructor kxDecoderTypeConstructor(int32_t recordType);

// The object's box in degrees: x = value * scale x + offset x, likewise y;
// out = x min, y min, x max, y max.
void kxRecordBoxToDegrees(double out[4], const kxCRecordDecoder* d);

// Stores the sine and cosine of the angle (degrees), from a table of whole
// degrees 0..90 with linear interpolation.
void kxAnglePrepare(kxCRecordDecoder* d, double angleDegrees);

// True when the polyline meets the box, with the first and last segments
// that meet it. A single point answers the point-in-box test (segment 0).
// `x` is the caller's mode word, passed through unchanged by this form.
bool kxPolylineTest(int32_t x, uint16_t* first, uint16_t* last, uint16_t count,
                    const kxIntRect_t& box, const kxIntPoint_t* points);
