// Map object record: see kx/core/objrecord.h.
#include "kx/core/objrecord.h"

#include <climits>
#include <cmath>

#include "ce/bytes.h"
#include "kx/catalog/catalog.h"
#include "kx/decoders/linedecoders.h"
#include "kx/decoders/namedecoders.h"
#include "kx/layers/decoder.h"
#include "kx/layers/layertable.h"

namespace {
// Turns a reference to one map object into its decoded shape, class and place key. SetReference or
// SetByIndex binds the record to a layer and Decode does the work on demand; SelectLayer and Next
// instead walk a layer with a decoder lent by its cursor. Both paths end in finish, which picks a
// reader by record type and fills the members from its values. The state rises from none through
// identified and located to decoded, and the borrowed flag tells whether the decoder may be
// destroyed here.
kxDecodedReader g_readers[256] = {};

// The line decoders' common data: points as one part; the map's own line
// decoder adds its class byte and its label reference, the object's
// reference into its place table.
bool readLine(const kxCRecordDecoder* d, kxDecodedValues_t* out) {
  // Unlike the two readers below, this cast is unchecked: whatever decoder serves type 13 must
  // derive from kxCLineDecoderData.
  const auto* line = static_cast<const kxCLineDecoderData*>(d);
  out->points = line->points;
  out->pointCount = line->pointCount;
  if (kxCLineDecoder::Is(d)) {
    const auto* own = static_cast<const kxCLineDecoder*>(d);
    out->classCode = own->classByte;
    out->externalRef = own->labelRef;
  }
  return true;
}

// Types 11 and 16: the point, and the name identifier as the external
// reference; type 11's first item code is its class code, type 16's two
// bytes its category and subcategory. Another decoder of the type (a
// host's own) gives nothing here.
bool readNamedPoint(const kxCRecordDecoder* d, kxDecodedValues_t* out) {
  const bool poi = kxCPoiRecordDecoder::Is(d);
  if (!poi && !kxCItemDecoder::Is(d)) return false;
  const auto* n = static_cast<const kxCNameRecordDecoder*>(d);
  out->point = {n->pointX, n->pointY};
  out->externalRef = n->nameId;
  if (poi) {
    out->category = n->firstByte;
    out->subcategory = static_cast<const kxCPoiRecordDecoder*>(d)->secondByte;
  } else {
    out->classCode = n->firstByte;
  }
  return true;
}

// Type 12: the closed path of its rings (each ring's first point repeated
// at its end) with the rings' starts as the part list, its class byte and
// its label reference (its reference into the place table).
// Another decoder of the type gives nothing here.
bool readArea(const kxCRecordDecoder* d, kxDecodedValues_t* out) {
  if (!kxCAreaDecoder::Is(d)) return false;
  const auto* a = static_cast<const kxCAreaDecoder*>(d);
  if (a->points == nullptr) return false;
  out->points = a->points;
  // pathCount is one less than the number of points: a ring of four corners closes to five points
  // with pathCount 4.
  out->pointCount = static_cast<uint16_t>(a->pathCount + 1);
  out->parts = a->ringStarts;
  out->partCount = a->ringCount;
  out->classCode = a->classByte;
  out->externalRef = a->labelRef;
  return true;
}

// A registered reader wins over the built-in one, and registering null brings the built-in back.
// Types without either give null, and finish then works with the default values.
kxDecodedReader readerOf(uint8_t type) {
  if (g_readers[type]) return g_readers[type];
  if (type == 11 || type == 16) return &readNamedPoint;
  if (type == 12) return &readArea;
  return type == 13 ? &readLine : nullptr;
}

// A line is a single part starting at point 0. Views keep this address, so it needs static
// storage.
const uint16_t kFirstPart = 0;
}  // namespace

void kxRegisterDecodedReader(int32_t recordType, kxDecodedReader reader) {
  g_readers[recordType & 0xFF] = reader;
}

kxCObjectRecord::kxCObjectRecord(kxCLayerTable* layers, kxCMapCatalog* catalog)
    : m_pLayers(layers), m_pCatalog(catalog) {
  Reset();
}

kxCObjectRecord::~kxCObjectRecord() { Release(); }

// Clears what finish derives from a record, but not the reference, box, layer or decoder, so that
// the next object of the same layer can reuse those. 255 and -1 stand for no value.
void kxCObjectRecord::resetDerived() {
  m_Point = {0, 0};
  m_Line = {};
  m_Area = {};
  m_nAreaExtra = 0;
  m_nExternalRef = -1;
  m_nPlaceKey = -1;
  m_pRecordText = nullptr;
  m_nLabelA = m_nLabelB = 0;
  m_nPoiExtra = 0;
  m_bKeyDirect = 0;
  m_nKindClass = -1;
  m_nClassCode = 255;
  m_nCategory = m_nSubcategory = 255;
}

void kxCObjectRecord::Reset() {
  for (int32_t& v : m_Box) v = INT32_MAX;
  m_Ref = {0xFFFF, 0, 0, 0};
  m_nLayerIndex = -1;
  m_nMapNumber = -1;
  m_nRecordType = 255;
  m_pLayer = nullptr;
  m_pLocation = nullptr;
  resetDerived();
  if (m_pDecoder) {
    // A borrowed decoder belongs to the layer cursor and is only forgotten; an owned one is kept
    // for reuse. This has to run before the flag is cleared below.
    if (m_bBorrowed)
      m_pDecoder = nullptr;
    else
      kxCRecordDecoder::RunReset(m_pDecoder);
  }
  m_bBorrowed = 0;
  m_nState = kxObjNone;
  m_nShapeKind = 0;
}

void kxCObjectRecord::Release() {
  if (m_pDecoder && !m_bBorrowed) kxCRecordDecoder::Destroy(m_pDecoder);
  // Nulled before Reset, which would otherwise run a reset on the destroyed decoder.
  m_pDecoder = nullptr;
  Reset();
}

bool kxCObjectRecord::bindLayer(kxCLayerCursor* layer) {
  if (!layer || !layer->info) return false;
  m_pLayer = layer;
  m_nLayerIndex = static_cast<int16_t>(layer->layerNumber);
  m_nMapNumber = static_cast<int16_t>(layer->mapSlot);
  const kxLayerInfo& info = *layer->info;
  m_Transform = {info.scaleX, info.scaleY, info.originX, info.originY};
  // An owned decoder fits one record type only. After a plain Reset the type is 255, so a kept
  // decoder is dropped here unless the caller has put its type back, as SetReference does.
  if (m_pDecoder && !m_bBorrowed && m_nRecordType != info.recordType) {
    kxCRecordDecoder::Destroy(m_pDecoder);
    m_pDecoder = nullptr;
  }
  m_nRecordType = info.recordType;
  return true;
}

// The box is four little-endian 32-bit values at byte offsets 4, 8, 12 and 16 of the record.
void kxCObjectRecord::takeBox(const uint8_t* location) {
  for (int i = 0; i < 4; ++i) m_Box[i] = static_cast<int32_t>(ce::get_le32(location + 4 + 4 * i));
}

// Points the record at another object without decoding it. The location is kept as a pointer, so
// its bytes must stay valid until Decode has read them; with null, Decode fetches the record
// itself.
void kxCObjectRecord::SetReference(const kxObjectRef& ref, const uint8_t* location) {
  // Within one layer the binding, transform and decoder still hold, so only the derived values are
  // cleared. A borrowed decoder rules this out, since it belongs to a cursor walk.
  const bool sameLayer = !m_bBorrowed && m_nState >= kxObjIdentified &&
                         ref.Word0() == m_Ref.Word0() && m_pLayer != nullptr;
  if (!sameLayer) {
    kxCRecordDecoder* keep = m_bBorrowed ? nullptr : m_pDecoder;
    const uint8_t keepType = m_nRecordType;
    m_pDecoder = nullptr;  // Reset forgets a borrowed decoder; ours stays
    Reset();
    m_pDecoder = keep;
    // Reset set the type to 255; restoring it lets bindLayer see whether the kept decoder still
    // fits.
    m_nRecordType = keepType;
    kxCLayerCursor* layer =
        m_pLayers ? m_pLayers->FindLayerById(ref.mapSlot, ref.layerId) : nullptr;
    if (!bindLayer(layer)) {
      m_nRecordType = 255;
      return;
    }
    if (m_pDecoder) kxCRecordDecoder::RunReset(m_pDecoder);
  } else {
    resetDerived();
    if (m_pDecoder) kxCRecordDecoder::RunReset(m_pDecoder);
  }
  m_Ref = ref;
  m_pLocation = location;
  m_nShapeKind = 0;
  if (location) {
    takeBox(location);
    m_nState = kxObjLocated;
  } else {
    for (int32_t& v : m_Box) v = INT32_MAX;
    m_nState = kxObjIdentified;
  }
}

void kxCObjectRecord::SetByIndex(uint16_t layerIndex, uint32_t objectId, uint32_t offset,
                                 const uint8_t* location) {
  kxCLayerCursor* layer = m_pLayers ? m_pLayers->GetLayer(layerIndex) : nullptr;
  if (!layer || !layer->info) {
    Reset();
    return;
  }
  SetReference({layer->mapSlot, layer->info->layerId, objectId, offset}, location);
}

// Does nothing when already decoded. On failure the state stays below decoded, so a later call
// tries again, reusing a location that was found.
bool kxCObjectRecord::Decode() {
  if (m_nState == kxObjDecoded) return true;
  if (m_nState <= kxObjNone || !m_pLayer) return false;
  if (!m_pDecoder) {
    m_pDecoder = kxCRecordDecoder::Create(m_nRecordType);
    if (!m_pDecoder) return false;
    m_bBorrowed = 0;
    kxCRecordDecoder::SetMap(m_pDecoder, m_pLayers);
  }
  if (!m_pLocation) {
    m_pLocation = m_pLayers->GetObject(m_Ref.Word0(), m_Ref.block, m_Ref.record);
    if (!m_pLocation) return false;
    takeBox(m_pLocation);
    m_nState = kxObjLocated;
  }
  m_pLayers->BindLayer(*m_pLayer->info);
  if (!kxCRecordDecoder::Decode(m_pDecoder, m_pLocation, m_Ref.Word0(), m_Ref.block,
                                m_Ref.record) ||
      m_pDecoder->error)
    return false;
  finish();
  return true;
}

// The line and area views borrow the decoder's points and this record's transform, so they hold
// only until the decoder is reset or decodes another record.
void kxCObjectRecord::finish() {
  m_nState = kxObjDecoded;
  kxDecodedValues_t v;
  if (kxDecodedReader read = readerOf(m_nRecordType)) read(m_pDecoder, &v);
  m_pRecordText = v.recordText;
  int32_t a = 0, b = 0;
  if (m_nRecordType == 13) kxCRecordDecoder::LabelOffsets(m_pDecoder, &a, &b);
  m_nLabelA = static_cast<int16_t>(a);
  m_nLabelB = static_cast<int16_t>(b);
  switch (m_nRecordType) {
    case 11:
    case 16:
      m_Point = v.point;
      m_nExternalRef = v.externalRef;
      m_nShapeKind = kxShapePoint;
      if (m_nRecordType == 16) {
        m_nCategory = v.category;
        m_nSubcategory = v.subcategory;
        m_nPoiExtra = v.extra;
      } else {
        m_nClassCode = v.classCode;
      }
      break;
    case 12:
      m_Area = {v.points, v.pointCount, v.parts, v.partCount, &m_Transform};
      m_nAreaExtra = v.extra;
      m_nClassCode = v.classCode;
      m_nExternalRef = v.externalRef;
      m_nShapeKind = kxShapeArea;
      break;
    case 13:
      m_Line = {v.points, v.pointCount, &kFirstPart, 1, &m_Transform};
      m_nClassCode = v.classCode;
      m_nExternalRef = v.externalRef;
      m_nShapeKind = kxShapeLine;
      break;
    default: break;
  }
  // Kind class from the layer's place layer descriptor; the layer and group
  // numbers come from map data and are checked against the catalogue.
  if (m_nClassCode != 255) {
    // The class code itself is the fallback when the catalogue gives no group. Type 16 sets no
    // class code, so its kind class stays -1.
    m_nKindClass = m_nClassCode;
    if (m_pCatalog && m_nLayerIndex >= 0 && m_nLayerIndex < m_pCatalog->LayerCount()) {
      const uint16_t group = m_pCatalog->Layers()[m_nLayerIndex].group;
      if (group < m_pCatalog->GroupCount()) {
        const kxGroupInfo_t& g = m_pCatalog->Groups()[group];
        m_nKindClass = static_cast<int16_t>(g.KindClassOfCode(m_nClassCode));
      }
    }
  }
  // Tested first because -1 would otherwise pass as a direct key.
  if (m_nExternalRef == -1) {
    m_nPlaceKey = -1;
  } else if ((static_cast<uint32_t>(m_nExternalRef) >> 24) == 0xF8) {
    m_nPlaceKey = (m_nExternalRef & 0xFFFFFF) + 1;
    m_nExternalRef += 1;
    m_bKeyDirect = 0;
  } else {
    m_nPlaceKey = m_nExternalRef;
    m_bKeyDirect = 1;
  }
}

// Starts a walk over a layer. Setting the borrowed flag is what allows Next to run; no object is
// current until Next succeeds.
bool kxCObjectRecord::SelectLayer(uint16_t layerIndex) {
  Release();
  kxCLayerCursor* layer = m_pLayers ? m_pLayers->GetLayer(layerIndex) : nullptr;
  if (!bindLayer(layer)) return false;
  m_Ref.mapSlot = layer->mapSlot;
  m_Ref.layerId = layer->info->layerId;
  m_bBorrowed = 1;
  return true;
}

bool kxCObjectRecord::Next() {
  if (!m_bBorrowed || !m_pLayer) return false;
  kxObjectRef ref{};
  const uint8_t* record = nullptr;
  kxCRecordDecoder* decoder = nullptr;
  if (!m_pLayer->Next(&ref, &record, &decoder) || !record || !decoder) {
    // At the end Reset clears the borrowed flag, so further calls return false until SelectLayer
    // is called again.
    Reset();
    return false;
  }
  resetDerived();
  m_Ref = ref;
  m_pLocation = record;
  takeBox(record);
  m_pDecoder = decoder;
  finish();
  return true;
}

// A record that can't be decoded gives an inverted box, minimum 360 and maximum -360, which makes
// GetCentre return 0, 0.
void kxCObjectRecord::GetBounds(double out[4]) {
  if (Decode()) {
    kxRecordBoxToDegrees(out, m_pDecoder);
    return;
  }
  out[0] = out[1] = 360.0;
  out[2] = out[3] = -360.0;
}

// Needs only a bound reference and decodes nothing.
void kxCObjectRecord::GetLayerBounds(double out[4]) const {
  if (m_nState >= kxObjIdentified && m_pLayer && m_pLayer->info) {
    const kxLayerInfo& i = *m_pLayer->info;
    out[0] = i.xmin, out[1] = i.ymin, out[2] = i.xmax, out[3] = i.ymax;
    return;
  }
  out[0] = out[1] = 360.0;
  out[2] = out[3] = -360.0;
}

kxDblPoint_t kxCObjectRecord::GetCentre() {
  double b[4];
  GetBounds(b);
  return {(b[0] + b[2]) * 0.5, (b[1] + b[3]) * 0.5};
}

// Finds the point at a fraction of the length between two point indices, where -1 means the line's
// own end. Fractions of 0 or less give the first point, 1 or more the last. An empty line fails
// the range check, as its last index is -1.
int32_t kxCObjectRecord::PointAtFraction(kxDblPoint_t* out, double fraction, int32_t* segment,
                                         int16_t first, int16_t last, kxDblPoint_t* segStart,
                                         kxDblPoint_t* segEnd) {
  if (!Decode() || m_nShapeKind != kxShapeLine || !m_Line.points) return 0;
  // Decode returns early for a decoded record without binding the layer, so it is bound here too.
  m_pLayers->BindLayer(*m_pLayer->info);
  const int32_t count = m_Line.count;
  const int32_t f = first == -1 ? 0 : first;
  const int32_t l = last == -1 ? count - 1 : last;
  if (f < 0 || l < f || l >= count) return 0;
  auto at = [&](int32_t i) { return kxUnitToDegrees(&m_Transform, m_Line.points[i]); };
  kxDblPoint_t point, start, end;
  int32_t seg;
  if (fraction > 0 && f != l) {
    if (fraction < 1) {
      auto length = [&](int32_t k) {
        const kxDblPoint_t a = at(k), b = at(k + 1);
        // Weights the x difference by a factor taken at the segment's start latitude, since a
        // degree of longitude shrinks away from the equator.
        const double c2 = kxCos2Interpolated(a.y);
        const double dx = b.x - a.x, dy = b.y - a.y;
        return std::sqrt(c2 * dx * dx + dy * dy);
      };
      double total = 0;
      for (int32_t k = f; k < l; ++k) total += length(k);
      const double target = total * fraction;
      double sum = 0;
      int32_t k = f;
      double inner = 0;
      bool found = false;
      for (; k < l; ++k) {
        const double len = length(k);
        sum += len;
        if (sum >= target) {
          // With segment lengths 3 and 1 and fraction 0.875 the target is 3.5: the second segment
          // brings the sum to 4, and inner is (3.5 - 3) / 1 = 0.5. The guard avoids dividing by a
          // zero length.
          inner = len > 0 ? (target - (sum - len)) / len : 0;
          found = true;
          break;
        }
      }
      // Without a match k equals l, and at(k + 1) could read past the line; going back to f with
      // inner 0 gives the first point.
      if (!found) k = f;
      const kxDblPoint_t a = at(k), b = at(k + 1);
      point = {(1 - inner) * a.x + inner * b.x, (1 - inner) * a.y + inner * b.y};
      seg = k;
      start = a;
      end = b;
    } else {
      point = at(l);
      seg = l - 1;
      start = at(l - 1);
      end = at(l);
    }
  } else {
    point = at(f);
    seg = f;
    start = at(f);
    end = f == l ? at(f) : at(f + 1);
  }
  if (out) *out = point;
  if (segment) *segment = seg;
  if (segStart) *segStart = start;
  if (segEnd) *segEnd = end;
  return 1;
}
