// Record decoder frame: chains, locating and dispatch (see decoder.h).
#include "kx/layers/decoder.h"

#include <atomic>
#include <cmath>
#include <cstring>

#include "ce/bytes.h"
#include "kx/layers/layertable.h"
#include "kx/layers/objcache.h"

namespace {

// Turns stored records into decoder objects that can be asked about area, box, distance and
// centre. A decoder carries one chain of functions per operation: Init puts a base function at the
// bottom, Push lays a type's own function on top, and dispatch calls the top entry, or for reset
// and destroy the whole chain from the top down. Decode locates the record, fills the shared
// fields and hands over to the top decode step; until it succeeds, the tests give a fixed answer.
// Create finds a type's constructor in a 256-slot table, so registration has to come first.
std::atomic<kxDecoderConstructor> g_ctors[256];

template <class F>
F Top(const kxCRecordDecoder* d, int32_t chain) {
  // Needs a filled chain: with count 0 the index would be -1. F must be the function type of that
  // chain, since entries are stored untyped.
  const kxDecoderChain& c = d->chains[chain];
  return reinterpret_cast<F>(c.entries[c.count - 1]);
}

void BaseReset(kxCRecordDecoder* d) { d->state = kxDecodeNone; }

void BaseDestroy(kxCRecordDecoder* d) {
  // Sits at the bottom of the destroy chain and so runs last, after the type's own steps; it frees
  // even the array RunAll is walking.
  for (auto& c : d->chains) {
    kxMemFreeTyped(kxKindChainEntry, c.entries);
    c.entries = nullptr;
    c.count = 0;
  }
}

void BaseDecode(kxCRecordDecoder*) {}

int32_t BaseArea(kxCRecordDecoder*, const kxDblBox_t&, int32_t* inside) {
  if (inside) *inside = 0;
  return 0;
}

int32_t BaseBox(kxCRecordDecoder* d, const kxIntRect_t& r) {
  return d->box[0] <= r.xmax && d->box[2] >= r.xmin && d->box[1] <= r.ymax && d->box[3] >= r.ymin;
}

double BaseDistance(kxCRecordDecoder*, kxDblPoint_t) { return 0; }
int32_t BasePoint(kxCRecordDecoder*, kxDblPoint_t) { return 1; }

int32_t BaseCentre(kxCRecordDecoder* d, const kxCentreArgs&, kxDblPoint_t* out, int16_t* value) {
  double b[4];
  kxRecordBoxToDegrees(b, d);
  if (out) *out = {(b[0] + b[2]) / 2, (b[1] + b[3]) / 2};
  if (value) *value = 0;
  return 1;
}

void RunAll(kxCRecordDecoder* d, int32_t chain) {
  const kxDecoderChain& c = d->chains[chain];
  for (int32_t i = c.count - 1; i >= 0; --i)
    if (c.entries) reinterpret_cast<kxDecoderStepFn>(c.entries[i])(d);
}

bool IsDecoderType(int32_t t) { return (t >= 11 && t <= 13) || (t >= 15 && t <= 21); }

}  // namespace

void kxRegisterDecoderType(int32_t recordType, kxDecoderConstructor ctor) {
  // Only the low byte picks the slot, so 13 and 269 share one, and a later registration replaces
  // the earlier.
  g_ctors[recordType & 0xFF].store(ctor);
}

kxDecoderConstructor kxDecoderTypeConstructor(int32_t recordType) {
  return g_ctors[recordType & 0xFF].load();
}

kxCRecordDecoder* kxCRecordDecoder::Allocate(uint32_t bytes) {
  kxLayersInstallKinds();
  const uint32_t unit = sizeof(kxCRecordDecoder);
  // Rounds up to whole decoder units: with a unit of 100 bytes, a request for 250 gives (250 + 99)
  // / 100 = 3 units.
  const uint32_t n = bytes < unit ? 1 : (bytes + unit - 1) / unit;
  return static_cast<kxCRecordDecoder*>(kxMemAllocTyped(kxKindDecoder, n));
}

bool kxCRecordDecoder::Init(kxCRecordDecoder* d, uint16_t capacity) {
  kxLayersInstallKinds();
  if (capacity == 0) capacity = 1;
  d->transform = {0.1, 0.1, 0.0, 0.0};
  d->geo.k = 1.0;
  // Points into the decoder itself, so a decoder can't be moved or copied byte by byte.
  d->geo.transform = &d->transform;
  d->mapKind = 255;
  d->extendedHeader = 1;
  d->recordType = 255;
  d->state = kxDecodeNone;
  d->capacity = capacity;
  static void* const kDefaults[kxChainCount] = {
      reinterpret_cast<void*>(&BaseReset),  reinterpret_cast<void*>(&BaseDestroy),
      reinterpret_cast<void*>(&BaseDecode), reinterpret_cast<void*>(&BaseArea),
      reinterpret_cast<void*>(&BaseBox),    reinterpret_cast<void*>(&BaseDistance),
      reinterpret_cast<void*>(&BasePoint),  reinterpret_cast<void*>(&BaseCentre)};
  for (int32_t i = 0; i < kxChainCount; ++i) {
    d->chains[i].entries = static_cast<void**>(kxMemAllocTyped(kxKindChainEntry, capacity));
    // Chains filled so far stay allocated on failure, for Destroy to free.
    if (!d->chains[i].entries) return false;
    d->chains[i].entries[0] = kDefaults[i];
    d->chains[i].count = 1;
  }
  return true;
}

bool kxCRecordDecoder::Push(kxCRecordDecoder* d, int32_t chain, void* fn) {
  if (chain < 0 || chain >= kxChainCount || !d->chains[chain].entries) return false;
  kxDecoderChain& c = d->chains[chain];
  // The base function uses one slot: a capacity of 3 leaves room for two pushes.
  if (c.count >= d->capacity) return false;
  c.entries[c.count++] = fn;
  return true;
}

kxCRecordDecoder* kxCRecordDecoder::Create(int32_t recordType) {
  const int32_t t = recordType & 0xFF;
  if (!IsDecoderType(t)) return nullptr;
  kxDecoderConstructor ctor = kxDecoderTypeConstructor(t);
  return ctor ? ctor() : nullptr;
}

int32_t kxCRecordDecoder::Destroy(kxCRecordDecoder* d) {
  if (!d) return 0;
  if (d->chains[kxChainDestroy].entries)
    RunAll(d, kxChainDestroy);
  else
    BaseDestroy(d);  // a decoder whose Init failed half-way
  kxMemFreeTyped(kxKindDecoder, d);
  return 1;
}

void kxCRecordDecoder::SetMap(kxCRecordDecoder* d, kxCLayerTable* map) {
  d->map = map;
  if (map) d->mapKind = map->kind;
}

void kxCRecordDecoder::RunReset(kxCRecordDecoder* d) { RunAll(d, kxChainReset); }

bool kxCRecordDecoder::Decode(kxCRecordDecoder* d, const uint8_t* record, uint32_t refWord0,
                              uint32_t block, uint32_t recordNumber) {
  // Runs before the fields change, so a type's reset steps still see the previous record's values
  // while they give back what they held.
  RunReset(d);
  d->error = 0;
  d->ref[0] = refWord0;
  d->ref[1] = block;
  d->ref[2] = recordNumber;
  if (!record && d->map) record = d->map->GetObject(refWord0, block, recordNumber);
  // A decoder set up for another kind of map is refused, as is one without a map or record.
  bool ok = record != nullptr && d->map != nullptr && d->mapKind == d->map->kind;
  if (ok) {
    d->transform = d->map->transform;
    std::memcpy(d->origin, d->map->origin, sizeof(d->origin));
    d->mapValue = d->map->extra;
  }
  if (!ok) {
    d->error = 1;
    return false;
  }
  d->record = record;
  d->length = ce::get_le16(record);
  // The four corners lie at bytes 4, 8, 12 and 16, x and y in turn, so i & 1 picks the matching
  // origin. Adding unsigned lets a large value wrap instead of overflowing a signed int.
  for (int i = 0; i < 4; ++i)
    d->box[i] = static_cast<int32_t>(ce::get_le32(record + 4 + 4 * i) +
                                     static_cast<uint32_t>(d->origin[i & 1]));
  d->payloadOffset = d->extendedHeader ? 21 : 20;
  // If the type's step sets error, the state stays at located and the tests below go on refusing.
  d->state = kxDecodeLocated;
  Top<kxDecoderStepFn>(d, kxChainDecode)(d);
  if (d->error) return false;
  d->state = kxDecodeDone;
  return true;
}

int32_t kxCRecordDecoder::AreaTest(kxCRecordDecoder* d, const kxDblBox_t& box, int32_t* inside) {
  if (d->state != kxDecodeDone) return 0;
  return Top<kxAreaTestFn>(d, kxChainArea)(d, box, inside);
}

int32_t kxCRecordDecoder::BoxTest(kxCRecordDecoder* d, int32_t xmin, int32_t ymin, int32_t xmax,
                                  int32_t ymax) {
  if (d->state != kxDecodeDone) return 0;
  return Top<kxBoxTestFn>(d, kxChainBox)(d, kxIntRect_t{xmin, ymin, xmax, ymax});
}

double kxCRecordDecoder::Distance(kxCRecordDecoder* d, kxDblPoint_t p) {
  if (d->state != kxDecodeDone) return 0;
  return Top<kxDistanceFn>(d, kxChainDistance)(d, p);
}

int32_t kxCRecordDecoder::Test7(kxCRecordDecoder* d, kxDblPoint_t p) {
  // Without a decoded record this answers 1, where the other tests answer 0.
  if (d->state != kxDecodeDone) return 1;
  return Top<kxPointTestFn>(d, kxChainPoint)(d, p);
}

int32_t kxCRecordDecoder::Centre(kxCRecordDecoder* d, const kxCentreArgs& args, kxDblPoint_t* out,
                                 int16_t* outValue) {
  if (d->state != kxDecodeDone) {
    if (outValue) *outValue = -1;
    return 0;
  }
  kxAnglePrepare(d, args.angle);
  return Top<kxCentreFn>(d, kxChainCentre)(d, args, out, outValue);
}

int32_t kxCRecordDecoder::LineRangeTest(int32_t x, uint16_t* first, uint16_t* last,
                                        const kxIntRect_t& box, kxCRecordDecoder* d) {
  if (!d || d->state != kxDecodeDone || d->recordType != 13) return 0;
  auto* line = static_cast<kxCLineDecoderData*>(d);
  return kxPolylineTest(x, first, last, line->pointCount, box, line->points) ? 1 : 0;
}

int32_t kxCRecordDecoder::LabelOffsets(kxCRecordDecoder* d, int32_t* a, int32_t* b) {
  *a = *b = 0;
  if (!d || d->state != kxDecodeDone || d->recordType != 13) return 0;
  auto* line = static_cast<kxCLineDecoderData*>(d);
  // High and low nibble are the two offsets, each stored plus 4: 0x53 gives 5 - 4 = 1 and 3 - 4 =
  // -1. If the condition fails both stay 0, still with a result of 1.
  const uint8_t v = line->label[0];
  if (v != 0 && line->label[1] < v) {
    *a = (v >> 4) - 4;
    *b = (v & 0x0F) - 4;
  }
  return 1;
}

void kxRecordBoxToDegrees(double out[4], const kxCRecordDecoder* d) {
  const kxUnitTransform_t& t = d->transform;
  out[0] = d->box[0] * t.xScale + t.xOrigin;
  out[1] = d->box[1] * t.yScale + t.yOrigin;
  out[2] = d->box[2] * t.xScale + t.xOrigin;
  out[3] = d->box[3] * t.yScale + t.yOrigin;
}

void kxAnglePrepare(kxCRecordDecoder* d, double angle) {
  static const struct Table {
    // An angle of exactly 90 reads entries 90 and 91, hence 92 entries.
    double s[92];
    Table() {
      for (int i = 0; i <= 91; ++i) s[i] = std::sin(i * 3.14159265358979323846 / 180.0);
    }
  } table;
  // Sine over a quarter turn from the table; the other quarters by symmetry.
  auto sine = [](double a) {
    a = std::fmod(a, 360.0);
    if (a < 0) a += 360.0;
    double sign = 1;
    // 210 degrees becomes 30 with sign -1, giving -0.5; 135 is mirrored to 45 further down.
    if (a >= 180) {
      a -= 180;
      sign = -1;
    }
    if (a > 90) a = 180 - a;
    const int i = static_cast<int>(a);
    const double f = a - i;
    return sign * (table.s[i] + (table.s[i + 1] - table.s[i]) * f);
  };
  if (!std::isfinite(angle)) angle = 0;
  d->sinAngle = sine(angle);
  d->cosAngle = sine(angle + 90.0);
}

// Reports the first and last segment that meet the box, each by its start point: with hits on
// segments 1 and 3 of a five-point line, first is 1 and last is 3, though 2 missed. Without a hit
// both are left untouched.
bool kxPolylineTest(int32_t, uint16_t* first, uint16_t* last, uint16_t count,
                    const kxIntRect_t& box, const kxIntPoint_t* points) {
  if (count == 0 || !points) return false;
  if (count == 1) {
    const bool in = points[0].x >= box.xmin && points[0].x <= box.xmax && points[0].y >= box.ymin &&
                    points[0].y <= box.ymax;
    if (in) *first = *last = 0;
    return in;
  }
  bool any = false;
  for (uint16_t i = 0; i + 1 < count; ++i) {
    if (!kxPolylineHitsRect(points + i, 2, box)) continue;
    if (!any) *first = i;
    *last = i;
    any = true;
  }
  return any;
}
