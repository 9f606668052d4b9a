// The searches' view of the loaded map set; see kx/search/mapsetsource.h.
#include "kx/search/mapsetsource.h"

#include <algorithm>
#include <climits>
#include <cmath>
#include <cstring>
#include <limits>
#include <numbers>

#include "ce/bytes.h"
#include "kx/catalog/catalog.h"
#include "kx/core/objrecord.h"
#include "kx/decoders/linedecoders.h"
#include "kx/decoders/namedecoders.h"
#include "kx/layers/decoder.h"
#include "kx/layers/layercursor.h"
#include "kx/layers/layertable.h"
#include "kx/maps/dbhandle.h"
#include "kx/maps/dbregistry.h"
#include "kx/maps/mapset.h"
#include "kx/layers/multimedia.h"
#include "kx/places/media.h"
#include "kx/places/placehandle.h"
#include "kx/places/placetable.h"
#include "kx/places/recordset.h"
#include "kx/search/placesource.h"

namespace kxsearch {

// ---------------------------------------------------------------------------
// Record sets as group tables.

namespace {

constexpr uint32_t kRowTagMask = 0xFF000000u;

// Callers treat a null answer as an empty table. The set is asked for again on every call, so a
// set that becomes ready later is picked up.
PlaceRecordSet* RecordSetOf(MainLayRecord* table) {
  PlaceRecordSet* set = table ? table->RecordSet() : nullptr;
  return set && set->IsReady() ? set : nullptr;
}

}  // namespace

// Walks rows in ascending order and stops at the first one the test accepts. Rows count from 1,
// and the bounds are pulled into 1 to RowCount, so a caller may pass UINT32_MAX for the whole
// table. A row that cannot be read ends the scan with false, and the output is written only on a
// match.
template <typename Test>
bool kxCRecordSetTableSource::scan(uint32_t first, uint32_t last, Test test, uint32_t* row) {
  PlaceRecordSet* set = RecordSetOf(m_table);
  if (!set) return false;
  last = std::min(last, set->RowCount());
  for (uint32_t r = std::max(first, 1u); r <= last; ++r) {
    uint8_t record[12];
    if (!set->ReadRowRecord(r, record)) return false;
    if (test(record)) {
      *row = r;
      return true;
    }
  }
  return false;
}

int32_t kxCRecordSetTableSource::RowCount() {
  PlaceRecordSet* set = RecordSetOf(m_table);
  return set ? static_cast<int32_t>(set->RowCount()) : 0;
}

const kxCCollation& kxCRecordSetTableSource::Collation() {
  return m_table ? m_table->Collation() : kxCCollation::GetDefault();
}

bool kxCRecordSetTableSource::ReadRow(int32_t row, kxSearchRow_t* out) {
  PlaceRecordSet* set = RecordSetOf(m_table);
  if (!set || row < 1 || static_cast<uint32_t>(row) > set->RowCount()) return false;
  char name[PlaceRecordSet::kFieldChars + 2] = {};
  kxOccurrence_t occurrence;
  int32_t count = 0;
  // The layout used here and in FindRow, all little-endian: bytes 0 to 3 the record key, 4 to 7
  // and 8 to 9 the object's second and third reference words, byte 10 the category code and byte
  // 11 the subcategory code.
  uint8_t record[12];
  const uint32_t r = static_cast<uint32_t>(row);
  if (!set->ReadRowRecord(r, record) || !set->ReadEntry(r, name, &occurrence, &count, true))
    return false;
  *out = kxSearchRow_t{};
  out->name.assign(name, strnlen(name, 42));  // bytes 42 and 43 carry the codes
  out->recordKey = ce::get_le32(record);
  out->category = record[10];
  out->subcategory = record[11];
  if (count > 0) out->occurrences.push_back(occurrence);
  // Field 0 is the name; the others are the row's texts under their labels.
  for (int32_t i = 1; i < set->LabelCount(); ++i) {
    // GetFieldText takes no row number: it answers for the row that ReadEntry has just read, so
    // this loop has to come after that call. Empty fields are left out.
    const PlaceFieldLabel* label = set->GetLabel(i);
    const char* value = set->GetFieldText(i);
    if (label && value && *value) out->attributes.emplace_back(label->text, value);
  }
  return true;
}

bool kxCRecordSetTableSource::ReadName(uint32_t reference, std::string* out) {
  uint32_t row = 0;
  // A tagged reference carries its row in the lower 24 bits, so a tag with 7 below it means row 7
  // at once. Any other reference is compared with the key of each row from the start, which can
  // read the whole table.
  if ((reference & kRowTagMask) == kxRowRecordTag) {
    row = reference & ~kRowTagMask;
  } else if (!scan(
                 1, UINT32_MAX,
                 [reference](const uint8_t* record) { return ce::get_le32(record) == reference; },
                 &row)) {
    return false;
  }
  kxSearchRow_t entry;
  if (row < 1 || row > static_cast<uint32_t>(INT32_MAX) ||
      !ReadRow(static_cast<int32_t>(row), &entry))
    return false;
  *out = entry.name;
  return true;
}

// A tagged record id gives the row directly, and neither the object nor the codes are compared.
// Otherwise the rows are scanned for the object, inside the category's run unless the code is 255.
// Only object[1] and the low 16 bits of object[2] count: 0x10003 is compared as 3, and object[0]
// is not looked at. An id of 0 or kxNoRecordId matches any key, and subcategory 255 any
// subcategory.
bool kxCRecordSetTableSource::FindRow(uint32_t recordId, const uint32_t object[3], uint8_t category,
                                      uint8_t subcategory, int32_t* row) {
  PlaceRecordSet* set = RecordSetOf(m_table);
  if (!set || !row) return false;
  if ((recordId & kRowTagMask) == kxRowRecordTag) {
    const uint32_t r = recordId & ~kRowTagMask;
    if (r < 1 || r > set->RowCount()) return false;
    *row = static_cast<int32_t>(r);
    return true;
  }
  // The row naming the object, inside the category's run when one is given.
  uint32_t first = 1, last = set->RowCount();
  if (category != 255) {
    const PlaceCategory* c = set->GetCategory(set->CategoryIndexOfCode(category));
    if (!c) return false;
    first = c->first;
    last = c->last;
  }
  uint32_t found = 0;
  const bool any = recordId == 0 || recordId == kxNoRecordId;
  const bool ok = scan(
      first, last,
      [&](const uint8_t* record) {
        return (any || ce::get_le32(record) == recordId) && ce::get_le32(record + 4) == object[1] &&
               static_cast<uint16_t>(ce::get_le16(record + 8)) ==
                   static_cast<uint16_t>(object[2]) &&
               (subcategory == 255 || record[11] == subcategory);
      },
      &found);
  if (ok) *row = static_cast<int32_t>(found);
  return ok;
}

bool kxCRecordSetTableSource::HasCategories() { return RecordSetOf(m_table) != nullptr; }

int32_t kxCRecordSetTableSource::CategoryCount() {
  PlaceRecordSet* set = RecordSetOf(m_table);
  return set ? set->CategoryCount() : 0;
}

int32_t kxCRecordSetTableSource::SubcategoryCount(int32_t category) {
  PlaceRecordSet* set = RecordSetOf(m_table);
  const PlaceCategory* c = set ? set->GetCategory(category) : nullptr;
  return c ? static_cast<int32_t>(c->subcategories.size()) : 0;
}

uint8_t kxCRecordSetTableSource::CategoryCode(int32_t category) {
  PlaceRecordSet* set = RecordSetOf(m_table);
  const PlaceCategory* c = set ? set->GetCategory(category) : nullptr;
  return c ? c->code : 255;
}

uint8_t kxCRecordSetTableSource::SubcategoryCode(int32_t category, int32_t subcategory) {
  PlaceRecordSet* set = RecordSetOf(m_table);
  const PlaceCategory* c = set ? set->GetCategory(category) : nullptr;
  if (!c || subcategory < 0 || subcategory >= static_cast<int32_t>(c->subcategories.size()))
    return 255;
  return c->subcategories[static_cast<size_t>(subcategory)].code;
}

std::string kxCRecordSetTableSource::CategoryName(int32_t category, int32_t subcategory) {
  PlaceRecordSet* set = RecordSetOf(m_table);
  const PlaceCategory* c = set ? set->GetCategory(category) : nullptr;
  if (!c) return "";
  if (subcategory < 0) return c->name;
  if (subcategory >= static_cast<int32_t>(c->subcategories.size())) return "";
  // Subcategory names are read from the set on demand, unlike category names, which are held in
  // memory. strnlen keeps the text inside the buffer when it fills all 192 bytes without a closing
  // zero.
  uint8_t record[192] = {};
  if (!set->ReadSubcategoryRecord(c->subcategories[static_cast<size_t>(subcategory)], record))
    return "";
  const char* text = reinterpret_cast<const char*>(record);
  return std::string(text, strnlen(text, sizeof record));
}

// Both ends of the run are included. Row numbers that do not fit a signed 32-bit value are
// refused, and the outputs are left untouched on failure.
bool kxCRecordSetTableSource::CategoryRows(int32_t category, int32_t* first, int32_t* last) {
  PlaceRecordSet* set = RecordSetOf(m_table);
  const PlaceCategory* c = set ? set->GetCategory(category) : nullptr;
  if (!c || c->first > static_cast<uint32_t>(INT32_MAX) ||
      c->last > static_cast<uint32_t>(INT32_MAX))
    return false;
  *first = static_cast<int32_t>(c->first);
  *last = static_cast<int32_t>(c->last);
  return true;
}

// ---------------------------------------------------------------------------
// Layers, databases and maps.

namespace {

// The record id of a decoded object: its decoded place reference, else the
// label reference of a line or area (label code in the top byte: 0xF8
// names a row).
uint32_t RecordIdOf(const kxCObjectRecord& record) {
  if (record.ExternalRef() != -1) return static_cast<uint32_t>(record.ExternalRef());
  const kxCRecordDecoder* d = record.Decoder();
  if (!d) return kxNoRecordId;
  int32_t label = -1;
  // The decoder is cast without a runtime check, so three things must agree first: the record's
  // type, the decoder's own type, and the constructor registered for that type. With a different
  // constructor registered, the type number alone would not prove that the object is a
  // kxCLineDecoder, and labelRef would be read from the wrong place.
  if (record.RecordType() == 13 && d->recordType == 13 &&
      kxDecoderTypeConstructor(13) == &kxCLineDecoder::Create) {
    label = static_cast<const kxCLineDecoder*>(d)->labelRef;
  } else if (record.RecordType() == 12 && d->recordType == 12 &&
             kxDecoderTypeConstructor(12) == &kxCAreaDecoder::Create) {
    label = static_cast<const kxCAreaDecoder*>(d)->labelRef;
  }
  return label == -1 ? kxNoRecordId : static_cast<uint32_t>(label);
}

// Copies the points, so the search object keeps its shape after the record has moved on to the
// next one. A null list leaves the shape empty.
void TakeShape(const kxPointListView_t& list, std::vector<kxIntPoint_t>* shape) {
  if (list.points) shape->assign(list.points, list.points + list.count);
}

kxSearchObject_t ObjectOf(const kxCObjectRecord& record) {
  kxSearchObject_t o;
  const kxObjectRef& r = record.Reference();
  // Packs the map slot into the upper half and the layer id into the lower. The layer id is
  // signed, so without the cast a negative one would spread over the slot: slot 2 with layer -1
  // has to give 0x0002FFFF, not 0xFFFFFFFF. LocateObject takes the word apart again.
  o.ref[0] = static_cast<uint32_t>(r.mapSlot) << 16 | static_cast<uint16_t>(r.layerId);
  o.ref[1] = r.block;
  o.ref[2] = r.record;
  o.recordType = record.RecordType();
  o.recordId = RecordIdOf(record);
  o.category = record.Category();
  o.subcategory = record.Subcategory();
  // A point of interest's own name, when it carries one.
  if (record.RecordType() == kxRecordPoi) {
    if (const char* name = kxCPoiRecordDecoder::InlineNameOf(record.Decoder())) o.name = name;
  }
  switch (record.ShapeKind()) {
    case kxShapePoint: o.shape = {record.Point()}; break;
    case kxShapeLine: TakeShape(record.Line(), &o.shape); break;
    case kxShapeArea: TakeShape(record.Area(), &o.shape); break;
    default: break;
  }
  // An object counts as decoded only if it has at least one shape point. AcceptObject ignores the
  // category codes of an object that is not decoded.
  o.decoded = !o.shape.empty();
  return o;
}

int32_t ClampUnit(double v) {
  // Written as a negated comparison so that a NaN is caught here as well and gives INT32_MIN.
  // Converting a double outside the integer's range is undefined, so 3e9 has to be cut to
  // 2147483647 before the cast.
  if (!(v > INT32_MIN)) return INT32_MIN;
  if (!(v < INT32_MAX)) return INT32_MAX;
  return static_cast<int32_t>(v);
}

}  // namespace

// One layer of the handle's layer table.
class kxCMapSetSearchMaps::Layer final : public kxISearchLayer {
 public:
  // Copies the layer's scale and origin, where degrees are units times scale plus origin. If the
  // layer has no information m_hasTransform stays false, Transform answers null and both kinds of
  // query find nothing.
  Layer(kxCLayerTable* table, kxCMapCatalog* catalog, uint16_t index)
      : m_table(table), m_catalog(catalog), m_index(index) {
    kxCLayerCursor* cursor = table ? table->GetLayer(index) : nullptr;
    if (cursor && cursor->info) {
      const kxLayerInfo& in = *cursor->info;
      m_transform = {in.scaleX, in.scaleY, in.originX, in.originY};
      m_hasTransform = true;
    }
  }

  const kxUnitTransform_t* Transform() const override {
    return m_hasTransform ? &m_transform : nullptr;
  }

  // All objects are gathered before the cursor is returned, so it does not depend on the layer's
  // own selection. A null result covers both a failed query and an empty one.
  std::unique_ptr<kxISearchCursor> QueryBox(const kxDblBox_t& box) override {
    std::vector<kxSearchObject_t> objects;
    if (!collect(box, &objects) || objects.empty()) return nullptr;
    return std::make_unique<kxCVectorSearchCursor>(std::move(objects));
  }

  // Objects with a shape point within the width of a piece; along is the
  // piece's plus the metres from its start to that point's foot on it.
  std::unique_ptr<kxISearchCursor> QueryCorridor(const kxCorridorQuery_t& q) override {
    if (!m_hasTransform || !q.pieces || q.pieceCount < 1 || q.widthMetres < 0) return nullptr;
    double x0 = std::numeric_limits<double>::max(), y0 = x0, x1 = -x0, y1 = -x0;
    for (int32_t i = 0; i < q.pieceCount; ++i) {
      for (const kxIntPoint_t& p : {q.pieces[i].from, q.pieces[i].to}) {
        const double x = p.x * m_transform.xScale + m_transform.xOrigin;
        const double y = p.y * m_transform.yScale + m_transform.yOrigin;
        x0 = std::min(x0, x), x1 = std::max(x1, x), y0 = std::min(y0, y), y1 = std::max(y1, y);
      }
    }
    const double dy = q.widthMetres / kxMetresPerDegree;
    // A degree of longitude shrinks with the cosine of the latitude, so the margin in x must be
    // wider than the one in y. The latitude furthest from the equator gives the widest margin: at
    // 60 degrees the cosine is 0.5 and dx is twice dy. The floor of 0.01 keeps dx finite at the
    // poles.
    const double c =
        std::max(0.01, std::cos(std::max(std::fabs(y0), std::fabs(y1)) * std::numbers::pi / 180));
    const double dx = dy / c;
    std::vector<kxSearchObject_t> objects;
    // The box is only a coarse first pass around the whole corridor; the code list and the
    // distance to each piece then decide which objects stay.
    if (!collect({x0 - dx, x1 + dx, y0 - dy, y1 + dy}, &objects)) return nullptr;
    std::vector<kxSearchObject_t> hits;
    for (kxSearchObject_t& o : objects) {
      if (q.codes && !listed(q, o)) continue;
      double along = 0;
      if (!withinCorridor(q, o, &along)) continue;
      // The field has 16 bits, so the distance is capped: 70000 metres is stored as 65535, and
      // hits beyond that limit can no longer be told apart by distance.
      o.along = static_cast<uint16_t>(std::min(along, 65535.0));
      hits.push_back(std::move(o));
    }
    if (hits.empty()) return nullptr;
    return std::make_unique<kxCVectorSearchCursor>(std::move(hits));
  }

  // The catalogue says nothing of which category codes a layer's points
  // carry: any layer of the group may hold any (the objects' own codes are
  // tested as they come).
  bool HoldsCategoryCode(uint8_t) const override { return true; }

  uint8_t Flags() const override {
    return m_catalog && m_index < m_catalog->LayerCount() ? m_catalog->Layers()[m_index].flags : 0;
  }

  kxCLayerCursor* Cursor() const { return m_table ? m_table->GetLayer(m_index) : nullptr; }
  uint16_t Index() const { return m_index; }

 private:
  // The layer's objects meeting the box (degrees); the selection ends
  // before this returns, so later look-ups by reference may use the layer.
  bool collect(const kxDblBox_t& box, std::vector<kxSearchObject_t>* out) {
    kxCLayerCursor* cursor = Cursor();
    if (!cursor || !m_hasTransform || m_transform.xScale <= 0 || m_transform.yScale <= 0)
      return false;
    // The lower edges are rounded down and the upper ones up, so the rectangle in layer units
    // never covers less than the box in degrees. With scale 0.001 and origin 10, a span from
    // 10.0125 to 10.0145 is 12.5 to 14.5 units and becomes 12 to 15. This pairing needs the
    // positive scales tested above.
    const kxIntRect_t rect{
        ClampUnit(std::floor((box.xmin - m_transform.xOrigin) / m_transform.xScale)),
        ClampUnit(std::floor((box.ymin - m_transform.yOrigin) / m_transform.yScale)),
        ClampUnit(std::ceil((box.xmax - m_transform.xOrigin) / m_transform.xScale)),
        ClampUnit(std::ceil((box.ymax - m_transform.yOrigin) / m_transform.yScale))};
    kxCObjectRecord record(m_table, m_catalog);
    if (!record.SelectLayer(m_index)) return false;
    if (!cursor->SelectRect(rect)) return false;
    while (record.Next()) out->push_back(ObjectOf(record));
    // The table's cursor is shared by everyone who uses this layer, so the selection is dropped as
    // soon as the objects have been copied out.
    cursor->Reset();
    return true;
  }

  static bool listed(const kxCorridorQuery_t& q, const kxSearchObject_t& o) {
    for (int32_t i = 0; i < q.codeCount; ++i) {
      if (q.codes[i].first == o.category &&
          (q.codes[i].second == 255 || q.codes[i].second == o.subcategory))
        return true;
    }
    return false;
  }

  // Works in metres on a flat plane whose origin is the start of the piece; map origins cancel out
  // in the differences and matter only for the cosine. t is the foot of the point on the piece,
  // held between 0 and 1, and a piece without length uses its start. Take a 300 metre piece with
  // along 1000 and a point level with its middle, 40 metres aside: t is 0.5 and, for a width of
  // 50, along becomes 1150. The first piece that fits wins, even if a later one is nearer.
  bool withinCorridor(const kxCorridorQuery_t& q, const kxSearchObject_t& o, double* along) const {
    const double k = kxMetresPerDegree;
    for (int32_t i = 0; i < q.pieceCount; ++i) {
      const kxRoutePiece_t& p = q.pieces[i];
      const double ax = p.from.x * m_transform.xScale, ay = p.from.y * m_transform.yScale;
      const double bx = p.to.x * m_transform.xScale, by = p.to.y * m_transform.yScale;
      const double c = std::cos((ay + m_transform.yOrigin) * std::numbers::pi / 180);
      const double ux = (bx - ax) * c * k, uy = (by - ay) * k;
      const double len2 = ux * ux + uy * uy;
      for (const kxIntPoint_t& s : o.shape) {
        const double px = (s.x * m_transform.xScale - ax) * c * k;
        const double py = (s.y * m_transform.yScale - ay) * k;
        const double t = len2 > 0 ? std::clamp((px * ux + py * uy) / len2, 0.0, 1.0) : 0.0;
        const double ex = px - t * ux, ey = py - t * uy;
        if (std::sqrt(ex * ex + ey * ey) <= q.widthMetres) {
          *along = p.along + t * std::sqrt(len2);
          return true;
        }
      }
    }
    return false;
  }

  kxCLayerTable* m_table;
  kxCMapCatalog* m_catalog;
  uint16_t m_index;
  kxUnitTransform_t m_transform{1, 1, 0, 0};
  bool m_hasTransform = false;
};

// The one map database of a catalogue map.
class kxCMapSetSearchMaps::Database final : public kxISearchDatabase {
 public:
  // Builds the category list once, from the map's search groups. Without map information or a
  // layer table the object stays empty, with bounds of the whole world. Without a place database
  // the categories still get their layers but no table.
  Database(kxCDbHandle* handle, kxCMapCatalog* catalog, uint16_t map, kxMediaFileTable* media)
      : m_catalog(catalog), m_media(media), m_number(map) {
    kxCLayerRegistry* registry = handle ? handle->Registry() : nullptr;
    m_table = registry ? registry->m_pLayerTable : nullptr;
    kxMapInfo_t* info = catalog && map < catalog->MapCount() ? catalog->GetMapInfo(map) : nullptr;
    if (!info || !m_table) return;
    m_bounds = {info->bounds[0], info->bounds[1], info->bounds[2], info->bounds[3]};
    m_firstLayer = info->firstLayer;
    m_layerCount = info->layerCount;
    if (kxCLayerCursor* first = m_table->GetLayer(m_firstLayer)) m_mapSlot = first->mapSlot;
    kxCPlaceHandlePart* places = kxCPlaceHandlePart::Of(handle);
    ExternalDBase* tables = places ? places->Database() : nullptr;
    if (!info->searchGroups) return;
    m_hasList = true;
    const kxCSearchGroupList& list = *info->searchGroups;
    for (size_t i = 0; i < list.groups.size(); ++i) {
      // Group numbers in the list count from the map's own first group: entry 3 in a map whose
      // first group is 12 is catalogue group 15.
      const uint32_t g = uint32_t{info->firstGroup} + list.groups[i];
      if (g >= catalog->GroupCount()) continue;  // a number from the map's configuration
      const kxGroupInfo_t& group = catalog->Groups()[g];
      kxSearchCategory_t category;
      category.name = group.name;
      // The address group names a group (as the list's entries do), not a
      // position in the list.
      category.street = list.addressGroup >= 0 && list.groups[i] == list.addressGroup;
      MainLayRecord* table =
          tables && group.dbRef != kxNoIndex && group.dbRef < tables->PlaceTableCount()
              ? tables->GetPlaceTable(group.dbRef)
              : nullptr;
      if (table && table->RecordSet()) {
        m_tables.push_back(std::make_unique<kxCRecordSetTableSource>(table));
      } else if (table) {
        m_tables.push_back(std::make_unique<kxCPlaceTableSource>(table));
      }
      // m_tables owns the source and the category only borrows it. The pointer stays good while
      // m_tables grows, because the vector moves the unique_ptrs and not the tables.
      if (table) category.table = m_tables.back().get();
      for (uint16_t layer : group.layers) {
        if (layer < m_firstLayer || layer - m_firstLayer >= m_layerCount)
          continue;  // not this map's
        if (Layer* l = layerAt(layer)) category.layers.push_back(l);
      }
      // Must come before push_back, as the current size is the index the category is about to get.
      // The position in the list would not do, since groups may have been skipped above.
      if (category.street) m_street = static_cast<int32_t>(m_categories.size());
      m_categories.push_back(std::move(category));
    }
  }

  bool HasSearchList() override { return m_hasList; }
  int32_t CategoryCount() override { return static_cast<int32_t>(m_categories.size()); }
  const kxSearchCategory_t* Category(int32_t index) override {
    return index >= 0 && index < CategoryCount() ? &m_categories[static_cast<size_t>(index)]
                                                 : nullptr;
  }
  int32_t StreetEntry() override { return m_street; }

  // Finds an object from its packed reference. It must carry this map's slot and lie in one of
  // this map's layers, because the layer table also holds those of other maps. Casting the low
  // half back to 16 signed bits restores negative layer ids. The outputs are written only on
  // success.
  bool LocateObject(const uint32_t ref[3], kxSearchObject_t* out, kxISearchLayer** layer) override {
    if (!m_table || ref[0] >> 16 != m_mapSlot) return false;
    const kxObjectRef object{static_cast<uint16_t>(ref[0] >> 16),
                             static_cast<int16_t>(ref[0] & 0xFFFF), ref[1], ref[2]};
    kxCLayerCursor* cursor = m_table->FindLayerById(object.mapSlot, object.layerId);
    if (!cursor || cursor->layerNumber < m_firstLayer ||
        cursor->layerNumber - m_firstLayer >= m_layerCount)
      return false;
    kxCObjectRecord record(m_table, m_catalog);
    record.SetReference(object, nullptr);
    if (!record.Decode()) return false;
    Layer* l = layerAt(cursor->layerNumber);
    if (!l) return false;
    *out = ObjectOf(record);
    *layer = l;
    return true;
  }

  bool LocateOccurrence(const kxOccurrence_t& occurrence, kxSearchObject_t* out,
                        kxISearchLayer** layer) override {
    // An occurrence names no map, so the slot of this one is filled in. The casts keep a negative
    // layer id or part from spreading into the upper bits.
    const uint32_t ref[3] = {uint32_t{m_mapSlot} << 16 | static_cast<uint16_t>(occurrence.layerId),
                             occurrence.object, static_cast<uint16_t>(occurrence.part)};
    return LocateObject(ref, out, layer);
  }

  kxCMultimediaReader* GetMediaItem(const char* reference) override {
    return m_media && reference
               ? ::GetMediaItem(m_media, static_cast<uint16_t>(m_number), reference)
               : nullptr;
  }

  int32_t Number() override { return m_number; }
  kxDblBox_t Bounds() override { return m_bounds; }

 private:
  // Makes a Layer on first use and returns the same one from then on, so categories and
  // LocateObject share pointers. They stay valid as the map grows, for as long as the Database
  // lives. An index unknown to the table gives null and is not remembered.
  Layer* layerAt(uint16_t index) {
    auto it = m_layers.find(index);
    if (it != m_layers.end()) return it->second.get();
    if (!m_table || !m_table->GetLayer(index)) return nullptr;
    auto made = std::make_unique<Layer>(m_table, m_catalog, index);
    Layer* l = made.get();
    m_layers.emplace(index, std::move(made));
    return l;
  }

  kxCMapCatalog* m_catalog;
  kxMediaFileTable* m_media;
  kxCLayerTable* m_table = nullptr;
  int32_t m_number;
  uint16_t m_mapSlot = 0;
  uint16_t m_firstLayer = 0, m_layerCount = 0;
  bool m_hasList = false;
  int32_t m_street = -1;
  kxDblBox_t m_bounds{-180, 180, -90, 90};
  std::vector<kxSearchCategory_t> m_categories;
  std::vector<std::unique_ptr<kxISearchTable>> m_tables;
  std::map<uint16_t, std::unique_ptr<Layer>> m_layers;
};

class kxCMapSetSearchMaps::SearchMap final : public kxISearchMap {
 public:
  // The catalogue must not be null and map must be below its map count, since the map's
  // information is used here untested; the loop in the kxCMapSetSearchMaps constructor sees to
  // both.
  SearchMap(kxCDbHandle* handle, kxCMapCatalog* catalog, uint16_t map, kxMediaFileTable* media)
      : m_database(handle, catalog, map, media) {
    // Street maps answer 2; marine and isoline maps 0.
    const uint8_t kind = catalog->GetMapInfo(map)->mapKind;
    m_kind = kind == 0 || kind == 1 || kind == 4 ? 2 : 0;
  }
  int32_t DatabaseCount() override { return 1; }
  kxISearchDatabase* Database(int32_t index) override { return index == 0 ? &m_database : nullptr; }
  int32_t Kind() override { return m_kind; }

 private:
  kxCMapSetSearchMaps::Database m_database;
  int32_t m_kind = 2;
};

// Takes a snapshot with one entry per catalogue map, so an index here is also the catalogue's map
// number, and maps added later do not show up. Without a loaded set there are no maps. The layer
// table, the catalogue and the media table are only borrowed and must outlive this object.
kxCMapSetSearchMaps::kxCMapSetSearchMaps(kxCDbHandle* handle, kxMediaFileTable* media) {
  kxCMapSet* set = handle ? handle->MapSet() : nullptr;
  kxCMapCatalog* catalog = set && set->IsLoaded() ? set->Catalog() : nullptr;
  if (!catalog) return;
  for (uint16_t m = 0; m < catalog->MapCount(); ++m)
    m_maps.push_back(std::make_unique<SearchMap>(handle, catalog, m, media));
}

// Defined here because destroying the unique_ptrs needs the complete SearchMap type, which exists
// only in this source file.
kxCMapSetSearchMaps::~kxCMapSetSearchMaps() = default;

kxISearchMap* kxCMapSetSearchMaps::Map(int32_t index) {
  return index >= 0 && index < MapCount() ? m_maps[static_cast<size_t>(index)].get() : nullptr;
}

}  // namespace kxsearch
