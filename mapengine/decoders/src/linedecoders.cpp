// Line and area record decoders (see linedecoders.h).
#include "kx/decoders/linedecoders.h"

#include <algorithm>
#include <cstring>

#include "bodyread.h"
#include "kx/heap.h"
#include "kx/layers/layerdata.h"
#include "kx/layers/mapunit.h"

using namespace kxbody;

namespace {

// Turns the body of a line or area record into map-unit points, a class byte and a label
// reference, then answers box, rectangle, distance and nearest-point queries on them. Create
// pushes the functions below onto the decoder's chains: decode fills the decoder, and the query
// steps work from its points, the record box and the unit transform. Point memory is borrowed from
// a scratch area of the layer data or else allocated, and a flag in the decoder remembers which.
// Release sits on the reset and destroy chains and must run before the next decode, which
// overwrites the block pointer without freeing it.
kxCLayerData* Data(const kxCRecordDecoder* d) { return static_cast<kxCLayerData*>(d->layerData); }

// ---- point coding ----

// The first point of a run by its mode; false when it does not fit.
bool ReadFirst(kxCRecordDecoder* d, int32_t mode, kxIntPoint_t* out) {
  // Modes 1 to 3 start from the box's minimum corner and add unsigned 16-bit offsets, unsigned
  // bytes or nothing. With the corner at (1000, 2000), mode 2 and the bytes 5 and 200 give (1005,
  // 2200). Mode 3 reads no bytes, so it cannot fail.
  switch (mode) {
    case 0:
      if (Left(d) < 8) return false;
      out->x = I32(d);
      out->y = I32(d);
      return true;
    case 1:
      if (Left(d) < 4) return false;
      out->x = Add(d->box[0], U16(d));
      out->y = Add(d->box[1], U16(d));
      return true;
    case 2:
      if (Left(d) < 2) return false;
      out->x = Add(d->box[0], At(d)[0]);
      out->y = Add(d->box[1], At(d)[1]);
      Skip(d, 2);
      return true;
    default:
      out->x = d->box[0];
      out->y = d->box[1];
      return true;
  }
}

// `n` points after `prev`, each a delta (8-bit, or after an escape 16-bit)
// or, after the long escape, absolute; false when they do not fit.
bool ReadDeltas(kxCRecordDecoder* d, kxIntPoint_t prev, kxIntPoint_t* out, uint32_t n, bool wide) {
  // Without points not even an escape is read, so the read position stays put.
  if (n == 0) return true;
  uint32_t width = 2;  // bytes per point
  // A leading zero pair is an escape only when wide is set; otherwise it is a plain delta that
  // repeats the point. The next four bytes choose the width. If one is non-zero they are already
  // the first 16-bit delta, so only the pair is skipped; four more zeros belong to the escape, and
  // absolute points follow. From (100, 200) the bytes 00 00 2C 01 F6 FF add 300 and -10, giving
  // (400, 190).
  if (wide && Left(d) >= 2 && At(d)[0] == 0 && At(d)[1] == 0) {
    if (Left(d) < 6) return false;
    const uint8_t* p = At(d);
    if (p[2] | p[3] | p[4] | p[5]) {
      width = 4;
      Skip(d, 2);
    } else {
      width = 8;
      Skip(d, 6);
    }
  }
  // Dividing the bytes left instead of multiplying the count keeps overflow out of the check, and
  // the loop then needs no further bounds test.
  if (Left(d) / width < n) return false;
  const uint8_t* p = At(d);
  for (uint32_t i = 0; i < n; ++i, p += width) {
    if (width == 2) {
      // The signed casts matter: byte 0xFE moves the point by -2, not by 254.
      prev.x = Add(prev.x, static_cast<int8_t>(p[0]));
      prev.y = Add(prev.y, static_cast<int8_t>(p[1]));
    } else if (width == 4) {
      prev.x = Add(prev.x, static_cast<int16_t>(ce::get_le16(p)));
      prev.y = Add(prev.y, static_cast<int16_t>(ce::get_le16(p + 2)));
    } else {
      prev.x = static_cast<int32_t>(ce::get_le32(p));
      prev.y = static_cast<int32_t>(ce::get_le32(p + 4));
    }
    out[i] = prev;
  }
  Skip(d, n * width);
  return true;
}

bool SinglePointBox(const kxCRecordDecoder* d) {
  return d->box[0] == d->box[2] && d->box[1] == d->box[3];
}

// In a box of a single point, or with a mapValue of 0, a zero pair is read as an ordinary delta
// and not as an escape.
bool WideDeltas(const kxCRecordDecoder* d) { return d->mapValue != 0 && !SinglePointBox(d); }

// Room from the layer's scratch area when it is free and large enough
// (every slot the decode uses is written), else zero-filled from the
// decoders' allocator.
uint8_t* Obtain(kxScratchArea* area, uint32_t bytes, int32_t* borrowed) {
  if (uint8_t* b = kxScratchBorrow(area, bytes)) {
    *borrowed = 1;
    return b;
  }
  *borrowed = 0;
  return static_cast<uint8_t*>(kxMemAllocAlt(bytes ? bytes : 1, 1));
}

// A null block means nothing is held, so a second release does nothing. The area must be the one
// the block was borrowed from.
void GiveBack(kxScratchArea* area, void* block, int32_t* borrowed) {
  if (!block) return;
  if (*borrowed)
    kxScratchGiveBack(area);
  else
    kxMemFreeEx(block);
  *borrowed = 0;
}

// The query box in the decoder's map units.
kxIntRect_t UnitBox(const kxCRecordDecoder* d, const kxDblBox_t& q) {
  // A negative scale swaps the two edges of an axis, so minimum and maximum are taken after the
  // conversion.
  const kxUnitTransform_t& t = d->transform;
  const int32_t x0 = kxDegreesToMapUnit(t.xOrigin, t.xScale, q.xmin);
  const int32_t x1 = kxDegreesToMapUnit(t.xOrigin, t.xScale, q.xmax);
  const int32_t y0 = kxDegreesToMapUnit(t.yOrigin, t.yScale, q.ymin);
  const int32_t y1 = kxDegreesToMapUnit(t.yOrigin, t.yScale, q.ymax);
  return {std::min(x0, x1), std::min(y0, y1), std::max(x0, x1), std::max(y0, y1)};
}

bool BoxInside(const kxCRecordDecoder* d, const kxIntRect_t& u) {
  return d->box[0] >= u.xmin && d->box[2] <= u.xmax && d->box[1] >= u.ymin && d->box[3] <= u.ymax;
}

// Boxes that only touch at an edge or a corner count as overlapping.
bool BoxOverlaps(const kxCRecordDecoder* d, const kxIntRect_t& u) {
  return d->box[0] <= u.xmax && d->box[2] >= u.xmin && d->box[1] <= u.ymax && d->box[3] >= u.ymin;
}

// Averaging in degrees avoids adding two int32 edges, which could overflow.
kxDblPoint_t BoxCentre(const kxCRecordDecoder* d) {
  double b[4];
  kxRecordBoxToDegrees(b, d);
  return {(b[0] + b[2]) / 2, (b[1] + b[3]) / 2};
}

// ---- lines ----

void LineRelease(kxCRecordDecoder* base) {
  // The scratch area is reached through the layer data, so that data must still exist while a
  // borrowed block is held.
  auto* d = static_cast<kxCLineDecoder*>(base);
  kxCLayerData* data = Data(d);
  GiveBack(data ? &data->linePoints : nullptr, d->points, &d->borrowed);
  d->points = nullptr;
  d->pointCount = 0;
}

void LineDecode(kxCRecordDecoder* base) {
  auto* d = static_cast<kxCLineDecoder*>(base);
  // No tail of an earlier record may show through a plain or failed one.
  std::memset(&d->tail, 0, sizeof d->tail);
  if (Left(d) < 4) {
    d->error = 1;
    return;
  }
  const uint8_t code = At(d)[0];
  d->classByte = At(d)[1];
  Skip(d, 2);
  // Bits 0-12 are the point count, 13-14 the mode and 15 marks implied ends. 0xA003 gives three
  // points, mode 1 and implied ends.
  const uint16_t w = U16(d);
  const uint16_t n = w & 0x1FFF;
  const int32_t mode = (w >> 13) & 3;
  const bool implied = w & 0x8000;
  // A line without points, or implied ends with fewer than two, cannot be
  // drawn or tested.
  if (n == 0 || (implied && n < 2)) {
    d->error = 1;
    return;
  }
  kxCLayerData* data = Data(d);
  d->points = reinterpret_cast<kxIntPoint_t*>(
      Obtain(data ? &data->linePoints : nullptr, n * sizeof(kxIntPoint_t), &d->borrowed));
  if (!d->points) {
    d->error = 1;
    return;
  }
  // Stored only once the room is there, so a failed allocation does not pair a count with a null
  // pointer.
  d->pointCount = n;
  const bool wide = WideDeltas(d);
  const int32_t* b = d->box;
  bool ok;
  // With implied ends the mode picks corners, not a coding: the first and last points are opposite
  // corners of the box, and only the n - 2 points between them are stored. Mode 1 runs from the
  // maximum corner to the minimum corner. A line of two points stores no point bytes.
  if (implied) {
    static const int8_t kCorners[4][4] = {{0, 1, 2, 3}, {2, 3, 0, 1}, {0, 3, 2, 1}, {2, 1, 0, 3}};
    const int8_t* c = kCorners[mode];
    d->points[0] = {b[c[0]], b[c[1]]};
    ok = ReadDeltas(d, d->points[0], d->points + 1, n - 2u, wide);
    d->points[n - 1] = {b[c[2]], b[c[3]]};
  } else {
    // The order of the two calls matters: the deltas count from the point that ReadFirst stores.
    ok = ReadFirst(d, mode, d->points) && ReadDeltas(d, d->points[0], d->points + 1, n - 1u, wide);
  }
  if (!ok) {
    d->error = 1;
    return;
  }
  // The tail follows the points directly, so it can be found only after they have moved the read
  // position.
  d->labelRef = kxDecodeLabelTail(d, code, &d->tail);
  d->label[0] = d->tail.pairFirst;
  d->label[1] = d->tail.pairSecond;
  // Cleared before the hook runs, so that its own writes stay and no value of an earlier record
  // remains when there is no hook. The hook comes last because it is handed the finished line; a
  // failed decode returns before reaching it.
  d->hookWord = 0;
  d->hookItem = nullptr;
  if (data && data->lineHook && data->lineUser) data->lineHook(d, data->lineUser);
}

int32_t LineBoxTest(kxCRecordDecoder* base, const kxDblBox_t& q, int32_t* inside) {
  auto* d = static_cast<kxCLineDecoder*>(base);
  const kxIntRect_t u = UnitBox(d, q);
  if (BoxInside(d, u)) {
    if (inside) *inside = 1;
    return 1;
  }
  if (inside) *inside = 0;
  // Overlapping boxes do not prove a hit: a diagonal line can pass beside a query box that lies in
  // a corner of its record box. The segments decide.
  if (!BoxOverlaps(d, u)) return 0;
  const uint16_t n = d->pointCount;
  // One point has no segment, so it is tested as a segment from the point to itself.
  if (n == 1) return kxUnitSegmentHitsBox(d->points[0], d->points[0], q, &d->transform);
  for (uint16_t i = 0; i + 1 < n; ++i)
    if (kxUnitSegmentHitsBox(d->points[i], d->points[i + 1], q, &d->transform)) return 1;
  return 0;
}

int32_t LineRectTest(kxCRecordDecoder* base, const kxIntRect_t& r) {
  auto* d = static_cast<kxCLineDecoder*>(base);
  return kxPolylineHitsRect(d->points, d->pointCount, r);
}

// The nearest segment (first of equals) and its squared distance; a single
// point is a segment of length 0.
double LineNearest(kxCLineDecoder* d, kxDblPoint_t p, uint16_t* index) {
  // Segment i joins points i and i + 1, so n points give indexes 0 to n - 2. With no points the
  // result is 0 and the index is left alone.
  const uint16_t n = d->pointCount;
  if (n == 1) {
    *index = 0;
    return kxUnitSegmentDistSq(d->geo, p, d->points[0], d->points[0]);
  }
  double best = 0;
  for (uint16_t i = 0; i + 1 < n; ++i) {
    const double v = kxUnitSegmentDistSq(d->geo, p, d->points[i], d->points[i + 1]);
    if (i == 0 || v < best) {
      best = v;
      *index = i;
    }
  }
  return best;
}

double LineDistance(kxCRecordDecoder* base, kxDblPoint_t p) {
  uint16_t i = 0;
  return LineNearest(static_cast<kxCLineDecoder*>(base), p, &i);
}

int32_t LineCentre(kxCRecordDecoder* base, const kxCentreArgs& args, kxDblPoint_t* out,
                   int16_t* index) {
  // The search yields only the segment index, so the nearest place on that one segment is computed
  // afterwards. Either output may be null. The 13-bit point count keeps the index within int16_t.
  auto* d = static_cast<kxCLineDecoder*>(base);
  if (d->pointCount == 1) {
    if (out) *out = BoxCentre(d);
    if (index) *index = 0;
    return 1;
  }
  uint16_t i = 0;
  LineNearest(d, args.point, &i);
  kxDblPoint_t q{};
  kxNearestOnUnitSegment(d->geo, args.point, d->points[i], d->points[i + 1], q);
  if (out) *out = q;
  if (index) *index = static_cast<int16_t>(i);
  return 1;
}

// ---- areas ----

void AreaRelease(kxCRecordDecoder* base) {
  // Points, ring starts and edge flags all lie inside the one block, so only the block is given
  // back and the pointers into it are cleared.
  auto* d = static_cast<kxCAreaDecoder*>(base);
  kxCLayerData* data = Data(d);
  GiveBack(data ? &data->areaBlocks : nullptr, d->block, &d->borrowed);
  d->block = nullptr;
  d->points = nullptr;
  d->ringStarts = nullptr;
  d->edgeFlags = nullptr;
  d->ringCount = d->storedCount = d->pathCount = 0;
}

void AreaDecode(kxCRecordDecoder* base) {
  auto* d = static_cast<kxCAreaDecoder*>(base);
  std::memset(&d->tail, 0, sizeof d->tail);
  if (Left(d) < 6) {
    d->error = 1;
    return;
  }
  const uint8_t code = At(d)[0];
  d->classByte = At(d)[1];
  Skip(d, 2);
  const uint16_t P = U16(d);
  const uint16_t w = U16(d);
  const uint16_t R = w & 0x3FFF;
  // Each ring needs one extra slot for its closing point, which makes P + R slots; with two rings
  // or more the way back adds R - 2. Together that is P + 2(R - 1). For a single ring N is P, so
  // the path leaves the closing slot out.
  const uint32_t N = P + 2u * (R - 1u);
  // No ring, or a path that does not fit its 16-bit count.
  if (R == 0 || N > 0xFFFF || Left(d) < 2u * (R - 1u)) {
    d->error = 1;
    return;
  }
  kxCLayerData* data = Data(d);
  // Room for N + 1 points, R + 1 ring starts and N + 1 flags, widest type first so that the parts
  // stay aligned. With P = 7 and R = 2, N is 9 and the block has 96 bytes: starts at 80, flags at
  // 86.
  const uint32_t bytes = 9 * N + 2 * R + 11;
  d->block = Obtain(data ? &data->areaBlocks : nullptr, bytes, &d->borrowed);
  if (!d->block) {
    d->error = 1;
    return;
  }
  d->points = reinterpret_cast<kxIntPoint_t*>(d->block);
  d->ringStarts = reinterpret_cast<uint16_t*>(d->block + 8 * (N + 1));
  d->edgeFlags = d->block + 8 * (N + 1) + 2 * (R + 1);
  d->ringCount = R;
  d->storedCount = P;
  d->pathCount = static_cast<uint16_t>(N);
  // Ring i's mode is the top two bits of its start word (ring 0's of w).
  const uint8_t* words = At(d);
  // words still points at the start words after U16 has moved past them. They are little-endian:
  // the bytes 05 80 mean start 5, mode 2.
  auto mode = [&](uint16_t i) { return i == 0 ? w >> 14 : words[2 * (i - 1) + 1] >> 6; };
  d->ringStarts[0] = 0;
  for (uint16_t i = 1; i < R; ++i) d->ringStarts[i] = U16(d) & 0x3FFF;
  // This end entry lets the last ring be measured like the others. For one ring of 65535 points
  // the sum wraps to 0, which the next check rejects.
  d->ringStarts[R] = static_cast<uint16_t>(P + R);
  // Every ring holds at least one stored point, in slot order.
  for (uint16_t i = 0; i < R; ++i) {
    // The starts must therefore rise up to P + R, which keeps the writes below inside the block
    // and stored - 1 from wrapping.
    if (d->ringStarts[i + 1] < d->ringStarts[i] + 2u) {
      d->error = 1;
      return;
    }
  }
  const bool wide = WideDeltas(d);
  for (uint16_t i = 0; i < R; ++i) {
    kxIntPoint_t* ring = d->points + d->ringStarts[i];
    const uint32_t stored = d->ringStarts[i + 1] - d->ringStarts[i] - 1u;
    // Each ring has its own first point and its own escape, so the delta width can differ from
    // ring to ring.
    if (!ReadFirst(d, mode(i), ring) || !ReadDeltas(d, ring[0], ring + 1, stored - 1, wide)) {
      d->error = 1;
      return;
    }
    ring[stored] = ring[0];
  }
  // The path walks back through the rings' first points to ring 0.
  uint32_t k = P + R;
  // The connecting edges are thus walked once in each direction. With three rings the first points
  // come in the order 0, 1, 2, 1, and closing the path leads back to 0.
  for (int32_t ring = R - 2; ring >= 1; --ring) d->points[k++] = d->points[d->ringStarts[ring]];
  if (Left(d) < 1) {
    d->error = 1;
    return;
  }
  // Non-zero gives every edge the flag 1 with nothing more stored; zero means P flag bytes follow,
  // one per edge.
  const uint8_t e = At(d)[0];
  Skip(d, 1);
  if (e == 0 && Left(d) < P) {
    d->error = 1;
    return;
  }
  for (uint16_t i = 0; i < R; ++i) {
    // Flag s belongs to the edge from point s to point s + 1. A closing slot starts no edge and
    // its flag is not written.
    for (uint32_t s = d->ringStarts[i]; s + 1u < d->ringStarts[i + 1]; ++s) {
      d->edgeFlags[s] = e ? 1 : At(d)[0];
      if (!e) Skip(d, 1);
    }
  }
  // The tail starts at an even record offset, so an odd position skips one padding byte.
  if ((d->payloadOffset & 1) && d->payloadOffset < d->length) Skip(d, 1);
  d->labelRef = kxDecodeLabelTail(d, code, &d->tail);
}

// Calls f(a, b) for every edge of every ring, closing edges included, in
// order; stops when f answers true.
template <class F>
bool ForEachEdge(const kxCAreaDecoder* d, F f) {
  // Working ring by ring leaves out the jumps between rings that the joined path contains.
  for (uint16_t i = 0; i < d->ringCount; ++i)
    for (uint32_t s = d->ringStarts[i]; s + 1u < d->ringStarts[i + 1]; ++s)
      if (f(s, d->points[s], d->points[s + 1])) return true;
  return false;
}

int32_t AreaPointTest(kxCRecordDecoder* base, kxDblPoint_t p) {
  auto* d = static_cast<kxCAreaDecoder*>(base);
  // After a failed decode the path may be only partly filled, so no point counts as inside.
  if (d->error) return 0;
  return kxPointInUnitPolygon(p, d->points, d->pathCount, &d->transform);
}

int32_t AreaBoxTest(kxCRecordDecoder* base, const kxDblBox_t& q, int32_t* inside) {
  auto* d = static_cast<kxCAreaDecoder*>(base);
  const kxIntRect_t u = UnitBox(d, q);
  if (BoxInside(d, u)) {
    if (inside) *inside = 1;
    return 1;
  }
  if (inside) *inside = 0;
  if (!BoxOverlaps(d, u) || d->error) return 0;
  if (ForEachEdge(d, [&](uint32_t, kxIntPoint_t a, kxIntPoint_t b) {
        return kxUnitSegmentHitsBox(a, b, q, &d->transform);
      }))
    return 1;
  // No edge meets the query box here, so the box is wholly inside or wholly outside the area and
  // its centre settles which.
  return AreaPointTest(d, {(q.xmin + q.xmax) / 2, (q.ymin + q.ymax) / 2});
}

int32_t AreaRectTest(kxCRecordDecoder* base, const kxIntRect_t& r) {
  auto* d = static_cast<kxCAreaDecoder*>(base);
  // Only the rectangle's centre is tested. The sum is 64-bit because two int32 edges can overflow,
  // and the shift rounds down: -3 and 0 give -2.
  const kxIntPoint_t c{static_cast<int32_t>((int64_t{r.xmin} + r.xmax) >> 1),
                       static_cast<int32_t>((int64_t{r.ymin} + r.ymax) >> 1)};
  return kxPointInPolygonInt(c, d->points, d->pathCount);
}

double AreaNearest(const kxCAreaDecoder* d, kxDblPoint_t p, uint32_t* index) {
  double best = 0;
  bool any = false;
  ForEachEdge(d, [&](uint32_t s, kxIntPoint_t a, kxIntPoint_t b) {
    const double v = kxUnitSegmentDistSq(d->geo, p, a, b);
    if (!any || v < best) {
      best = v;
      *index = s;
      any = true;
    }
    // Answering false keeps the walk going, so the whole outline is searched.
    return false;
  });
  return best;
}

// Measures to the outline, so a point within the area also gets the distance to its nearest edge.
// A failed decode gives 0.
double AreaDistance(kxCRecordDecoder* base, kxDblPoint_t p) {
  auto* d = static_cast<kxCAreaDecoder*>(base);
  if (d->error) return 0;
  uint32_t i = 0;
  return AreaNearest(d, p, &i);
}

int32_t AreaCentre(kxCRecordDecoder* base, const kxCentreArgs& args, kxDblPoint_t* out,
                   int16_t* index) {
  auto* d = static_cast<kxCAreaDecoder*>(base);
  // A point inside is its own answer unless args.value is set; the index is then left unwritten.
  // Otherwise the nearest edge is used, and s + 1 is valid because every ring ends in its closing
  // point.
  if (!args.value && AreaPointTest(d, args.point)) {
    if (out) *out = args.point;
    return 1;
  }
  uint32_t s = 0;
  AreaNearest(d, args.point, &s);
  kxDblPoint_t q{};
  kxNearestOnUnitSegment(d->geo, args.point, d->points[s], d->points[s + 1], q);
  if (out) *out = q;
  if (index) *index = static_cast<int16_t>(s);
  return 1;
}

template <class T>
T* Make() {
  auto* d = static_cast<T*>(kxCRecordDecoder::Allocate(sizeof(T)));
  if (!d) return nullptr;
  if (!kxCRecordDecoder::Init(d, 2)) {
    kxCRecordDecoder::Destroy(d);
    return nullptr;
  }
  d->extendedHeader = 0;
  d->classByte = 255;
  d->labelRef = -1;
  return d;
}

}  // namespace

int32_t kxDecodeLabelTail(kxCRecordDecoder* d, uint8_t c, kxLabelTail* tail) {
  // Plain codes supply the top byte of the reference. Code 1 with the words 0x2345 and 0x0067
  // gives 0x01672345; without the second word it gives 0x01002345. The tail is not touched here,
  // so callers clear it first.
  if (c <= 248 || c == 255) {
    const uint32_t left = Left(d);
    if (left < 2) return -1;
    const uint32_t v = U16(d);
    if (left < 4) return static_cast<int32_t>(uint32_t{c} << 24 | v);
    const uint32_t u = U16(d);
    return static_cast<int32_t>(uint32_t{c} << 24 | (u & 0xFF) << 16 | v);
  }
  std::memset(tail, 0, sizeof *tail);
  int32_t ref = -1;
  // Codes 249 to 254 combine three parts in this order: a reference (even codes), a byte pair (all
  // but 251 and 252) and text (251 and up). Code 254 has all three.
  if (c % 2 == 0) {
    // The reference takes four bytes but is read only when at least one more follows.
    if (Left(d) < 5) return ref;
    ref = I32(d);  // two u16, low half first
  }
  if (c == 249 || c == 250 || c == 253 || c == 254) {
    if (Left(d) < 2) return ref;
    tail->objectNumber = static_cast<uint16_t>(d->ref[1]);
    tail->pairFirst = At(d)[0];
    tail->pairSecond = At(d)[1];
    tail->pairOrdered = tail->pairFirst <= tail->pairSecond;
    tail->pairPresent = 1;
    Skip(d, 2);
  }
  if (c >= 251) {
    const uint32_t n = Left(d);
    // Text runs to the record's end. More than 80 bytes are not cut short: the text is left out
    // and textPresent stays 0.
    if (n >= 1 && n <= 80) {
      std::memcpy(tail->text, At(d), n);
      tail->textLength = static_cast<uint8_t>(n);
      tail->textPresent = 1;
      Skip(d, n);
    }
  }
  return ref;
}

kxCRecordDecoder* kxCLineDecoder::Create() {
  auto* d = Make<kxCLineDecoder>();
  if (!d) return nullptr;
  d->recordType = 13;
  kxCRecordDecoder::Push(d, kxChainReset, Fn(&LineRelease));
  kxCRecordDecoder::Push(d, kxChainDestroy, Fn(&LineRelease));
  kxCRecordDecoder::Push(d, kxChainDecode, Fn(&LineDecode));
  kxCRecordDecoder::Push(d, kxChainArea, Fn(&LineBoxTest));
  kxCRecordDecoder::Push(d, kxChainBox, Fn(&LineRectTest));
  kxCRecordDecoder::Push(d, kxChainDistance, Fn(&LineDistance));
  kxCRecordDecoder::Push(d, kxChainCentre, Fn(&LineCentre));
  return d;
}

// Finds the decode step anywhere in the chain, so a line decoder with further steps pushed on top
// is still recognised; the area test accepts it only on top.
bool kxCLineDecoder::Is(const kxCRecordDecoder* d) {
  if (d == nullptr || d->recordType != 13) return false;
  const kxDecoderChain& c = d->chains[kxChainDecode];
  for (uint16_t i = 0; c.entries != nullptr && i < c.count; ++i)
    if (c.entries[i] == Fn(&LineDecode)) return true;
  return false;
}

bool kxCAreaDecoder::Is(const kxCRecordDecoder* d) {
  if (d == nullptr || d->recordType != 12) return false;
  const kxDecoderChain& c = d->chains[kxChainDecode];
  return c.entries != nullptr && c.count > 0 && c.entries[c.count - 1] == Fn(&AreaDecode);
}

kxCRecordDecoder* kxCAreaDecoder::Create() {
  auto* d = Make<kxCAreaDecoder>();
  if (!d) return nullptr;
  d->recordType = 12;
  kxCRecordDecoder::Push(d, kxChainReset, Fn(&AreaRelease));
  kxCRecordDecoder::Push(d, kxChainDestroy, Fn(&AreaRelease));
  kxCRecordDecoder::Push(d, kxChainDecode, Fn(&AreaDecode));
  kxCRecordDecoder::Push(d, kxChainArea, Fn(&AreaBoxTest));
  kxCRecordDecoder::Push(d, kxChainBox, Fn(&AreaRectTest));
  kxCRecordDecoder::Push(d, kxChainDistance, Fn(&AreaDistance));
  kxCRecordDecoder::Push(d, kxChainPoint, Fn(&AreaPointTest));
  kxCRecordDecoder::Push(d, kxChainCentre, Fn(&AreaCentre));
  return d;
}
