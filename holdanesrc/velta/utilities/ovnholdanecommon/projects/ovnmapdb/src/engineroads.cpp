// The map engine's road services behind the flat queries; see
// kxdb/engineroads.h.
#include "kxdb/engineroads.h"

#include <algorithm>
#include <cstring>
#include <new>
#include <unordered_map>

#include "kx/core/mapcontext.h"
#include "kx/core/mapcoords.h"
#include "kx/core/metric.h"
#include "kx/maps/dbhandle.h"
#include "kx/maps/mapset.h"
#include "kx/network/layerroads.h"
#include "kx/network/netreader.h"
#include "kx/network/packedseg.h"
#include "kx/places/placehandle.h"
#include "kx/places/placetable.h"
#include "kx/network/roadservices.h"

namespace {

// Answers road segment queries by fetching the loaded segment service through Segments() and
// copying its results into flat records and segment lists. Rectangles in degrees are first
// converted with the current map context. Street addresses take another path: OpenFeatureTable
// finds a place layer with house numbers for the map, indexes its rows by line, and GetAddress
// looks the segment's feature up in such a table. Place data is reached through m_pHandle, which
// kxGetRoadNetwork sets when it hands out the network. Most queries return KX_DB_OK or kFailed,
// but GetDistance returns metres or -1 and SegmentsAtLevel returns 1 or 0.
constexpr int32_t kFailed = static_cast<int32_t>(KX_DB_FAILED);

uint8_t Bit(uint32_t word, int32_t bit) { return static_cast<uint8_t>((word >> bit) & 1u); }

// A road class is a map of the road network kinds (levelled or packed).
bool IsRoadClass(uint16_t map) {
  const int32_t kind = kxMapKind(map);
  return kind == 1 || kind == 2;
}

// Has the signature Ensure() takes as a factory; when memory runs out it gives null instead of
// throwing.
kxCDbService* MakeRoadNetwork(kxCDbServices* services) {
  return new (std::nothrow) kxCEngineRoadNetwork(services);
}

using ReaderPtr = std::unique_ptr<kxCPlaceRecordReader, void (*)(kxCPlaceRecordReader*)>;

// A place table's rows by the line each names (its first occurrence's
// object and part as the line identifier), read once when opened; the
// address of a row through the place record reader.
class PlaceAddressTable final : public kxIFeatureTable {
 public:
  // Scans the whole table once so that Position() is a single hash lookup. The reader must already
  // be valid and have a table, since nothing is tested here; OpenFeatureTable does that before
  // constructing.
  explicit PlaceAddressTable(ReaderPtr reader) : m_reader(std::move(reader)) {
    MainLayRecord* table = m_reader->Table();
    for (int32_t row = 1; row <= table->RowCount(); ++row) {
      kxPlaceEntry_t entry;
      std::vector<kxOccurrence_t> occurrences;
      // A row that cannot be read is left out of the index and does not stop the scan.
      if (!table->ReadRowRecord(row, &entry) || !table->GetOccurrences(entry, &occurrences))
        continue;
      // One row can cover several lines, and each gets its own key. emplace keeps the first row
      // for a repeated key: if rows 4 and 9 both name a line, Position() answers 4.
      for (const kxOccurrence_t& o : occurrences)
        m_rows.emplace(
            static_cast<uint32_t>(kxLineIdOfObject(o.object, static_cast<uint16_t>(o.part))), row);
    }
    table->ReleasePosition();
  }
  bool Empty() const { return m_rows.empty(); }

  // Rows are counted from 1, so -1 cannot collide with a real position; GetAddress takes any
  // negative value as not found.
  int32_t Position(uint32_t featureRecord) override {
    const auto it = m_rows.find(featureRecord);
    return it != m_rows.end() ? it->second : -1;
  }
  // Only row numbers are held in memory, so the texts are fetched through the reader at each call.
  // On failure the caller's address is left unwritten.
  int32_t ReadAddress(int32_t position, kxSegAddress_t* address) override {
    kxAddressRangeRecord_t ranges;
    if (address == nullptr || m_reader->GetAddressRanges(position, &ranges) != 0) return kFailed;
    // The copy below is bytewise, so a change to the size of either text array must stop the build
    // rather than cut or overrun the texts.
    static_assert(sizeof ranges.texts == sizeof address->m_Texts);
    address->m_nFlag = ranges.source;
    std::memcpy(address->m_Texts, ranges.texts, sizeof address->m_Texts);
    return KX_DB_OK;
  }

 private:
  ReaderPtr m_reader;
  std::unordered_map<uint32_t, int32_t> m_rows;
};

// The place layer whose group reads a layer of the map and whose table has
// house numbers, -1 none.
int32_t StreetPlaceLayer(kxCPlaceDatabase* places, uint16_t map) {
  // Without a current map set, catalog or layer table no layer can be matched to the map, and the
  // answer is -1.
  kxCMapSet* set = kxCMapSet::Current();
  kxCMapCatalog* catalog = set != nullptr ? set->Catalog() : nullptr;
  const kxLayerInfo_t* layers = catalog != nullptr ? catalog->Layers() : nullptr;
  if (layers == nullptr) return -1;
  // Descriptor() ends the list with null. The first group that has address ranges and reads a
  // layer of this map wins, and its index n is the place layer number.
  for (int32_t n = 0; const kxCPlaceLayerGroup* group = places->Descriptor(n); ++n) {
    if (!group->hasAddressRanges) continue;
    // Layer numbers in a group come from the place data, so each is checked against the catalog's
    // count before it indexes the array.
    for (uint16_t l : group->layers)
      if (l < catalog->LayerCount() && layers[l].mapIndex == map) return n;
  }
  return -1;
}

}  // namespace

kxCLoadedSegmentService* kxCEngineRoadNetwork::Segments() { return kxLoadedSegments(m_pServices); }

// The record is filled mainly from the bits of the identifier itself; the service adds only the
// class value. The checks come before the first write, so a failed call leaves attr as it was.
int32_t kxCEngineRoadNetwork::GetAttributes(const kxSegID_t& seg, ovnSegmentAttr_t* attr) {
  kxCLoadedSegmentService* s = Segments();
  if (!s || !attr || !seg.IsValid()) return kFailed;
  // RoadClass() serves as the index into the speed table and is stored as the speed category,
  // while m_nRoadClass further down receives the map number.
  const uint16_t speedCategory = seg.RoadClass();
  const uint16_t* speeds = kxSpeedTable();
  if (!speeds || speedCategory >= kxSpeedCategoryCount()) return kFailed;
  kxSegmentAttributes_t values{};
  // Missing attributes do not fail the query; they only leave m_nClassValue at 0.
  const bool attributes = s->GetAttributes(seg, &values) != 0;
  std::memset(static_cast<void*>(attr), 0, sizeof *attr);
  const uint32_t c = seg.m_nClassWord, st = seg.m_nStartWord, en = seg.m_nEndWord, f = seg.m_nFlags;
  // The order is the layout of m_Flags and must stay fixed. Bit 13 of the start word appears
  // twice, at indexes 3 and 8.
  const uint8_t flags[14] = {Bit(c, 13),  Bit(c, 14),  Bit(c, 15),  Bit(st, 13), Bit(st, 14),
                             Bit(en, 13), Bit(en, 14), Bit(en, 15), Bit(st, 13), Bit(st, 15),
                             Bit(f, 19),  Bit(f, 20),  Bit(f, 21),  Bit(f, 22)};
  std::memcpy(attr->m_Flags, flags, sizeof flags);
  attr->m_nSpeedCategory = static_cast<int16_t>(speedCategory);
  // When this flag is set the heading bits are not decoded and both headings become -1. Otherwise
  // each is a three-bit code, 0 to 7, turned into degrees.
  const bool noHeadings = (f & KX_SEG_FLAG_NO_HEADINGS) != 0;
  attr->m_nStartHeading =
      noHeadings ? -1 : kxHeadingCodeToDegrees((f >> KX_SEG_FLAG_HEAD_START_SHIFT) & 7u);
  attr->m_nEndHeading =
      noHeadings ? -1 : kxHeadingCodeToDegrees((f >> KX_SEG_FLAG_HEAD_END_SHIFT) & 7u);
  attr->m_nCategorySpeed = static_cast<int16_t>(speeds[speedCategory]);
  attr->m_StartPoint = seg.StartPoint();
  attr->m_EndPoint = seg.EndPoint();
  attr->m_nRoadClass = static_cast<int16_t>(seg.MapNumber());
  attr->m_nClassValue = static_cast<int16_t>(attributes ? values.a0 : 0);
  attr->m_nFeature = static_cast<int32_t>(seg.m_nFeature);
  attr->m_nPart = seg.m_nPart;
  attr->m_nStartIndex = seg.StartIndex();
  attr->m_nEndIndex = seg.EndIndex();
  attr->m_nMapLevel = static_cast<int16_t>(seg.MapLevel());
  attr->m_nNetworkLevel = static_cast<int16_t>(seg.NetworkLevel());
  attr->m_nDirectionCode = static_cast<int32_t>(seg.DirectionCode());
  // Both conditions are needed: the two-bit kind field must equal 2 and bit 8 must be set.
  attr->m_bSpecialLink = ((f >> KX_SEG_FLAG_KIND_SHIFT) & 3u) == 2 && Bit(f, 8);
  attr->m_bNonRoadClass = !IsRoadClass(seg.MapNumber());
  return KX_DB_OK;
}

int32_t kxCEngineRoadNetwork::GetLength(const kxSegID_t& seg, uint32_t* metres) {
  kxCLoadedSegmentService* s = Segments();
  // Starting at -1 makes a service that reports success without setting a length count as a
  // failure. The conversion to metres drops the fraction, so 1.2345 km gives 1234.
  float km = -1.0f, hours = 0;
  if (!s || !metres || !s->GetLengthAndTime(seg, &km, &hours) || km < 0) return kFailed;
  *metres = static_cast<uint32_t>(km * 1000.0f);
  return KX_DB_OK;
}

// Points are delivered in the segment's direction of travel, from its start to its end. Each
// failure returns before the first write, so shape is then unchanged.
int32_t kxCEngineRoadNetwork::GetShape(const kxSegID_t& seg, kxSegShape_t* shape) {
  kxCLoadedSegmentService* s = Segments();
  uint16_t n = 0;
  if (!s || !shape || !s->GetShapePointCount(seg, &n)) return kFailed;
  // The buffer holds 8191 points; a longer segment does not fit.
  if (n < 2 || n > KX_SEG_MAX_POINTS) return kFailed;
  if (n == 2) {
    // Two points are the segment's own end positions: no line is read.
    shape->m_Points[0] = seg.StartPoint();
    shape->m_Points[1] = seg.EndPoint();
  } else {
    uint16_t have = 0;
    const kxIntPoint_t* points = s->Reader()->GetShapePoints(seg, &have);
    // The line must supply exactly the announced number of points; a different count would make
    // the reversed indexing below start at the wrong point.
    if (!points || have != n) return kFailed;
    // Points come in the line's stored order, which runs with rising index. A segment from index 5
    // down to 2 has n = 4, so output 0 takes points[3] and output 3 takes points[0].
    const bool stored = seg.StartIndex() < seg.EndIndex();
    for (uint16_t i = 0; i < n; ++i) {
      const kxIntPoint_t& p = points[stored ? i : n - 1 - i];
      shape->m_Points[i] = kxPosition_t(p.x, p.y);
    }
  }
  shape->m_nCount = n;
  return KX_DB_OK;
}

// Adds the main name first and then the further ones from the name service. Names are appended, as
// nothing here empties the list beforehand. Having no name service, or one with nothing to begin,
// still counts as success.
int32_t kxCEngineRoadNetwork::GetNames(const kxSegID_t& seg, kxSegNames_t* names) {
  kxCLoadedSegmentService* s = Segments();
  if (!s || !names) return kFailed;
  char text[KX_SEG_TEXT_SIZE] = {};
  int32_t ref = -1;
  if (!s->GetName(seg, text, &ref)) return kFailed;
  // An empty main name is still added, with -1 in place of its reference, so the main name keeps
  // its place ahead of the others.
  names->Add(text[0] ? ref : -1, text);
  kxCSegmentNameService* more = kxLoadedSegmentNames(m_pServices);
  if (!more || !more->Begin(seg)) return KX_DB_OK;
  int32_t result = KX_DB_OK;
  int32_t key = -1;
  while (more->Next(text, &key)) {
    const char* t = text;
    while (*t == ' ' || *t == '\t') ++t;
    // An eleventh name fails the query; the first ten stay.
    if (!names->Add(key, t)) {
      result = kFailed;
      // Leaving the loop instead of returning lets End() run, which closes what Begin() opened.
      break;
    }
  }
  more->End();
  return result;
}

// Any missing link in the path, whether table, row or readable address, gives the same kFailed; a
// caller cannot tell them apart.
int32_t kxCEngineRoadNetwork::GetAddress(const kxSegID_t& seg, kxSegAddress_t* address) {
  if (!address || !seg.IsValid()) return kFailed;
  kxCDbFeature feature(this, seg.MapNumber(), seg.m_nFeature);
  kxIFeatureTable* table = kxGetLazyTable(&feature);
  if (!table) return kFailed;  // the loaded maps carry no address table
  const int32_t position = table->Position(feature.Record());
  if (position < 0) return kFailed;
  return table->ReadAddress(position, address) == KX_DB_OK ? KX_DB_OK : kFailed;
}

int32_t kxCEngineRoadNetwork::GetAccessFlags(const kxSegID_t& seg, uint8_t* bytes) {
  kxCLoadedSegmentService* s = Segments();
  if (!s || !bytes || !seg.IsValid()) return kFailed;
  // Bytes not assigned below stay 0, so the caller's buffer must hold the full KX_SEG_ACCESS_SIZE
  // bytes.
  std::memset(bytes, 0, KX_SEG_ACCESS_SIZE);
  // Set to 1 for each direction code except 3.
  bytes[0] = seg.DirectionCode() != 3;
  bytes[1] = Bit(seg.m_nFlags, 21);
  // Both bytes get the same value: 1 only when bit 13 of the start word is set and bit 15 is
  // clear.
  bytes[2] = bytes[3] = Bit(seg.m_nStartWord, 13) && !Bit(seg.m_nStartWord, 15);
  kxSegmentAttributes_t values{};
  // If the attributes cannot be read, byte 6 stays 0 and the call still succeeds.
  if (s->GetAttributes(seg, &values)) bytes[6] = values.a19 != 0;
  return KX_DB_OK;
}

int32_t kxCEngineRoadNetwork::GetSuccessors(const kxSegID_t& seg, int32_t directionFlag,
                                            int32_t searchValue, uint16_t level, int32_t mode,
                                            kxISegIDList* out) {
  kxCLoadedSegmentService* s = Segments();
  if (!s || !out || !seg.IsValid()) return kFailed;
  const bool road = IsRoadClass(seg.MapNumber());
  kxSuccessorParams_t params;
  // The flag is inverted: a directionFlag of 0 sends 1, and anything else sends 0.
  params.w[0] = directionFlag == 0 ? 1 : 0;
  // At most one of these two switches is on, since they depend on opposite values of road. A road
  // with mode 0 gives 0 and 1, a road with mode 1 gives 0 and 0, and another class with mode 1
  // gives 1 and 0.
  params.w[1] = !road && mode != 0;
  params.w[2] = road && mode != 1;
  params.w[3] = 0;
  params.w[4] = searchValue;
  params.w[5] = mode;
  params.w[6] = level;
  // A segment of the searches ends at points of its line (end type 3, no
  // successors): its ends are taken as the network's nodes there first.
  kxSegID_t from = seg;
  // The ends are resolved on the copy, so the caller's identifier is not altered.
  if (s->Reader()) s->Reader()->ResolveLineEnds(&from, from.NetworkLevel());
  if (!s->GetSuccessors(from, params, nullptr)) return kFailed;
  kxSuccessor_t next;
  while (s->NextSuccessor(&next, nullptr)) out->Add(next.segment);  // a refused add goes on
  return KX_DB_OK;
}

// Takes the rectangle in degrees, so it fails without a map context; SearchSegmentsInRect runs the
// same search on map units and needs none.
int32_t kxCEngineRoadNetwork::SearchSegments(const double rect[4], int32_t mode, kxISegIDList* out,
                                             uint16_t level) {
  kxCLoadedSegmentService* s = Segments();
  const kxIMapContext* context = kxGetMapContext();
  if (!s || !out || !rect || !context) return kFailed;
  const kxIntRect_t units =
      kxDegreesToMapRect(context->Transform(), kxDblBox_t{rect[0], rect[1], rect[2], rect[3]});
  // Road classes first, then (when every hit was stored) the others.
  return s->FindSegmentsInRect(units, level, 2, mode, out) == 0 ? KX_DB_OK : kFailed;
}

// Differs from SearchSegments in taking neither level nor mode; the rectangle alone selects the
// segments.
int32_t kxCEngineRoadNetwork::SearchSegmentsMeeting(const double rect[4], kxISegIDList* out) {
  kxCLoadedSegmentService* s = Segments();
  const kxIMapContext* context = kxGetMapContext();
  if (!s || !out || !rect || !context) return kFailed;
  const kxIntRect_t units =
      kxDegreesToMapRect(context->Transform(), kxDblBox_t{rect[0], rect[1], rect[2], rect[3]});
  return s->FindSegmentsMeetingRect(units, out) == 0 ? KX_DB_OK : kFailed;
}

int32_t kxCEngineRoadNetwork::SearchSegmentsInRect(const int32_t rect[4], int32_t mode,
                                                   kxISegIDList* out, uint16_t level) {
  kxCLoadedSegmentService* s = Segments();
  if (!s || !out || !rect) return kFailed;
  const kxIntRect_t units{rect[0], rect[1], rect[2], rect[3]};
  return s->FindSegmentsInRect(units, level, 2, mode, out) == 0 ? KX_DB_OK : kFailed;
}

int32_t kxCEngineRoadNetwork::GetProperties(const kxSegID_t& seg, kxSegProperties_t* properties) {
  kxCLoadedSegmentService* s = Segments();
  kxSegmentAttributes_t a{};
  if (!s || !properties || !s->GetAttributes(seg, &a)) return kFailed;
  // The order here fixes the meaning of each m_Flags index; any nonzero attribute becomes true.
  const int32_t flags[5] = {a.a15, a.a11, a.a16, a.a2, a.a14};
  for (int i = 0; i < 5; ++i) properties->m_Flags[i] = flags[i] != 0;
  properties->m_nValue = static_cast<int16_t>(a.a0);
  // This is an inverted test: 1 means that the map's flag word is zero.
  properties->m_nNoClassFlags = kxMapFlagWord(seg.MapNumber()) == 0 ? 1 : 0;
  return KX_DB_OK;
}

int32_t kxCEngineRoadNetwork::GetDistance(const kxPosition_t& a, const kxPosition_t& b,
                                          int16_t* bearing) {
  const kxIMapContext* c = kxGetMapContext();
  uint32_t metres = 0;
  int16_t degrees = 0;
  // Failure is -1 because 0 is a valid distance between equal points. The bearing is written only
  // on success, and callers who do not need it may pass null.
  if (!c || !kxMapDistanceBearing(c->LatitudeTable(), kxIntPoint_t{a.x, a.y},
                                  kxIntPoint_t{b.x, b.y}, &metres, &degrees))
    return -1;
  if (bearing) *bearing = degrees;
  return static_cast<int32_t>(metres);
}

// Finds the counterparts of a road segment on another network level by comparing end positions. A
// segment already on that level is its own answer. The result is 1 if at least one segment was
// added and 0 otherwise, including for bad input.
int32_t kxCEngineRoadNetwork::SegmentsAtLevel(const kxSegID_t& seg, uint16_t level,
                                              kxISegIDList* out) {
  kxCLoadedSegmentService* s = Segments();
  if (!s || !out || !seg.IsValid() || !IsRoadClass(seg.MapNumber())) return 0;
  if (seg.NetworkLevel() == level) return out->Add(seg) ? 1 : 0;
  const kxPosition_t a = seg.StartPoint(), b = seg.EndPoint();
  // The start may lie right of or above the end, so the corners are sorted: ends (50, 10) and (20,
  // 40) give {20, 10, 50, 40}.
  const kxIntRect_t around{std::min(a.x, b.x), std::min(a.y, b.y), std::max(a.x, b.x),
                           std::max(a.y, b.y)};
  kxCFixedSegIDList found;
  s->FindSegmentsInRect(around, level, 1, 3, &found);
  int32_t added = 0;
  for (uint16_t i = 0; i < found.GetCount(); ++i) {
    const kxSegID_t& f = *found.GetAt(i);
    // Both ends must match exactly and in the same direction; a segment running from b to a is
    // passed over. Add() is reached only for a match, and a refused one is not counted.
    if (f.StartPoint() == a && f.EndPoint() == b && out->Add(f)) ++added;
  }
  return added > 0 ? 1 : 0;
}

void kxCEngineRoadNetwork::MapToDegrees(const kxPosition_t& point, double* lon, double* lat) {
  const kxDblPoint_t d = MapCoordToDegrees(kxIntPoint_t{point.x, point.y});
  *lon = d.x;
  *lat = d.y;
}

void kxCEngineRoadNetwork::DegreesToMap(double lon, double lat, kxPosition_t* point) {
  const kxIntPoint_t p = kxDegreesToMapPoint(kxDblPoint_t{lon, lat});
  *point = kxPosition_t(p.x, p.y);
}

// The answer is the segment itself; the service is only required to be present.
int32_t kxCEngineRoadNetwork::TranslateToDetailed(const kxSegID_t& seg, kxISegIDList* out) {
  if (!Segments() || !out || !seg.IsValid()) return kFailed;
  return out->Add(seg) ? KX_DB_OK : kFailed;
}

// Fails for every segment and leaves the output arguments untouched.
int32_t kxCEngineRoadNetwork::GetFeatureText(const kxSegID_t&, char*, int32_t, int32_t*) {
  return kFailed;
}

// Reports one level when there is no service or no road data, so the result can serve as a count
// without a separate failure test.
uint16_t kxCEngineRoadNetwork::GetMaxLevelCount() {
  kxCLoadedSegmentService* s = Segments();
  return s && s->RoadData() ? s->RoadData()->LevelCount() : 1;
}

// Builds the address table for one map, or returns null when there is no handle, place database,
// suitable layer or usable row. The caller owns the result, which in turn owns its reader.
std::unique_ptr<kxIFeatureTable> kxCEngineRoadNetwork::OpenFeatureTable(uint16_t map) {
  kxCPlaceHandlePart* part = m_pHandle != nullptr ? kxCPlaceHandlePart::Of(m_pHandle) : nullptr;
  kxCPlaceDatabase* places = part != nullptr ? part->PlaceDatabase() : nullptr;
  if (places == nullptr) return nullptr;
  const int32_t layer = StreetPlaceLayer(places, map);
  if (layer < 0) return nullptr;
  // The reader goes back through its own Destroy function, on the early return as well as with the
  // finished table.
  ReaderPtr reader(kxCPlaceRecordReader::Create(places, layer), kxCPlaceRecordReader::Destroy);
  if (!reader || !reader->IsValid() || reader->Table() == nullptr) return nullptr;
  auto table = std::make_unique<PlaceAddressTable>(std::move(reader));
  if (table->Empty()) return nullptr;
  return table;
}

const kxCCollation* kxCEngineRoadNetwork::ClassCollation(uint16_t map) {
  kxCPlaceHandlePart* part = m_pHandle != nullptr ? kxCPlaceHandlePart::Of(m_pHandle) : nullptr;
  kxCPlaceDatabase* places = part != nullptr ? part->PlaceDatabase() : nullptr;
  kxCPlaceLayerList* list = places != nullptr ? places->Layers() : nullptr;
  kxCMapSet* set = kxCMapSet::Current();
  kxCMapCatalog* catalog = set != nullptr ? set->Catalog() : nullptr;
  const kxLayerInfo_t* layers = catalog != nullptr ? catalog->Layers() : nullptr;
  if (list == nullptr || layers == nullptr) return nullptr;
  for (uint16_t l = 0; l < catalog->LayerCount(); ++l) {
    // Several layers may share a map, so the search goes on past a matching layer that has no
    // table.
    if (layers[l].mapIndex != map) continue;
    kxCPlaceLayerAccessor* accessor = list->GetAccessor(l);
    MainLayRecord* table = accessor != nullptr ? accessor->Table() : nullptr;
    // The pointer is borrowed from the table; the caller must not delete it.
    if (table != nullptr) return &table->Collation();
  }
  return nullptr;
}

// An interface's own network takes precedence. Otherwise one is created on demand among its
// services, provided that loaded segments exist there.
kxIRoadNetwork* kxGetRoadNetwork(kxCDbInterface* itf) {
  if (!itf) return nullptr;
  if (kxIRoadNetwork* own = itf->GetRoadNetwork()) return own;
  kxCDbServices* services = itf->GetServices();
  if (!services || !kxLoadedSegments(services)) return nullptr;
  // The cast gives null both when creation failed and when the slot holds a service of another
  // type.
  auto* net = dynamic_cast<kxCEngineRoadNetwork*>(
      services->Ensure(kxCDbServices::kServiceC, &MakeRoadNetwork));
  // The handle is set only while there is none, so a later interface sharing these services does
  // not replace the first one's.
  if (net != nullptr && net->Handle() == nullptr) net->SetHandle(itf->GetHandle());
  return net;
}
