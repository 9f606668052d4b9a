// The loaded street map and its place database; see ovntest/placemap.h.
#include "ovntest/placemap.h"

#include <algorithm>
#include <climits>
#include <cstdlib>
#include <cmath>
#include <cstdio>
#include <cstring>
#include <unistd.h>

#include <filesystem>
#include <map>

#include "ce/bytes.h"
#include "dbwriter/placedb_writer.h"
#include "kx/catalog/catalog.h"
#include "kx/enginelock.h"
#include "kx/heap.h"
#include "kx/imagepath.h"
#include "kx/maps/mapset.h"
#include "kx/places/placehandle.h"
#include "kx/platformsvc.h"
#include "kx/records/cell_index.h"
#include "kxtest/mapfiles.h"
#include "kxtest/networkmap.h"

namespace ovntest {
namespace {

using kxtest::Bytes;

// Builds a small street map and its place database, then loads both through the engine. The
// constructor resets the engine's lock table and heap and runs load(). That fills the place tables
// first, because the map's line records carry the text references handed out there; it then packs
// the layers into an image, mounts it, loads the map, installs the database and opens a handle.
// Files holds the structures the installed setup points at, so it has to live until the destructor
// has uninstalled them.
constexpr double kUnit = 1e-5;
constexpr int16_t kLayerId = 100;
constexpr int16_t kPoiLayerId = 101;
constexpr int32_t kLineUnits = 90;

// Rounds to the nearest unit rather than cutting off, so a quotient that floating point leaves at
// 28.9999 still gives 29.
int32_t Unit(double degrees) { return static_cast<int32_t>(std::lround(degrees / kUnit)); }
// Takes 111.12 km to a degree of latitude: 5 km is 0.044996 degrees, which Unit turns into 4500
// units.
double KmLat(double km) { return km / 111.12; }
Bytes Le(uint32_t v) {
  Bytes b(4, 0);
  ce::put_le32(b.data(), v);
  return b;
}
// The cell lists, the street rows and the point rows all use this one number. A row naming another
// cell would point where no block is stored.
const uint32_t kCell = kxCellNumber(0, 0, 0, false);

// Layer header (short form) on a 1e-5 degree grid from (0, 0).
Bytes LayerHeader(const float bounds[4], const int32_t units[4], int16_t id = kLayerId,
                  uint8_t recordType = 13) {
  // Starts zeroed, so the bytes that are not set below read as 0. The fields are written at fixed
  // offsets, and the size has to stay 88 because AddLayer takes it as the offset of the record
  // block.
  Bytes h(88, 0);
  std::memcpy(h.data(), "MHGO", 4);
  ce::put_le32(&h[4], 1);
  ce::put_le16(&h[8], static_cast<uint16_t>(id));
  // The two boxes come in different orders: bounds holds west, east, south, north in degrees,
  // while units holds west, south, east, north.
  for (int i = 0; i < 4; ++i) ce::put_le_f32(&h[10 + 4 * i], bounds[i]);
  ce::put_le32(&h[28], 1);
  ce::put_le_f64(&h[32], kUnit);
  ce::put_le_f64(&h[40], kUnit);
  for (int i = 0; i < 4; ++i) ce::put_le32(&h[56 + 4 * i], static_cast<uint32_t>(units[i]));
  // Has to match the records put in the layer: 13 for lines, 15 for place labels, 16 for points of
  // interest.
  h[72] = recordType;
  ce::put_le32(&h[82], 0xFFFFFFFFu);
  return h;
}

// A point of interest (type 16) at one point: its category and
// subcategory codes, its place reference and its name.
Bytes PoiRecord(int32_t x, int32_t y, uint8_t category, uint8_t subcategory, uint32_t reference,
                const std::string& name) {
  // The name is written without a length or a terminator, so only the record length tells where it
  // ends.
  Bytes body{category, subcategory};
  ce::append_le32(body, reference);
  body.insert(body.end(), name.begin(), name.end());
  Bytes r;
  // The 20 counts this length word, the zero word and the four box values (2 + 2 + 16). CAFE has a
  // body of 2 + 4 + 4 = 10 bytes, so its record length is 30.
  ce::append_le16(r, static_cast<uint16_t>(20 + body.size()));
  ce::append_le16(r, 0);
  for (int32_t v : {x, y, x, y}) ce::append_le32(r, static_cast<uint32_t>(v));
  r.insert(r.end(), body.begin(), body.end());
  return r;
}

// A rectangle object (type 15) naming place row `row` (0-based) of the
// layer with id `layerId`: the body starts after one unread byte with the
// reference byte, the row's high word, the layer id and the row's low word.
// `shortBody` stops after the reference byte, so the record names no row.
Bytes PlaceLabelRecord(const int32_t box[4], uint8_t reference, uint32_t row, int16_t layerId,
                       bool shortBody = false) {
  // The row is split around the layer id: row 0x00012345 is stored as 0x0001, the id, then 0x2345.
  // A full record is 28 bytes long, a short one 22.
  Bytes body{0, reference};
  if (!shortBody) {
    ce::append_le16(body, static_cast<uint16_t>(row >> 16));
    ce::append_le16(body, static_cast<uint16_t>(layerId));
    ce::append_le16(body, static_cast<uint16_t>(row & 0xFFFF));
  }
  Bytes r;
  ce::append_le16(r, static_cast<uint16_t>(20 + body.size()));
  ce::append_le16(r, 0);
  for (int i = 0; i < 4; ++i) ce::append_le32(r, static_cast<uint32_t>(box[i]));
  r.insert(r.end(), body.begin(), body.end());
  return r;
}

// A layer of one block in the level-0 cell: the layer file and its cell
// list.
void AddLayer(const std::string& name, Bytes header, const std::vector<Bytes>& records,
              std::vector<kxtest::ImageMember>* members) {
  const Bytes block = kxtest::PlainBlock(records);
  Bytes clt;
  // The list has an entry of three words for each number from 0 to kCell, so an entry's place
  // equals its cell number. The entries before kCell have offset and size 0. The header's size is
  // read here as the block's offset, so this loop must run before the block is appended to the
  // header.
  for (uint32_t n = 0; n <= kCell; ++n) {
    ce::append_le32(clt, n == kCell ? static_cast<uint32_t>(header.size()) : 0);
    ce::append_le32(clt, n == kCell ? static_cast<uint32_t>(block.size()) : 0);
    ce::append_le32(clt, n);
  }
  header.insert(header.end(), block.begin(), block.end());
  members->push_back({name + ".lay", header});
  members->push_back({name + ".clt", clt});
}

// A line record (type 13) of two points whose label names a text of the
// place table: the label code is the reference's top byte, the label tail
// its low 24 bits.
Bytes LineRecord(int32_t x, int32_t y, int32_t dx, uint32_t reference) {
  // The first point is absolute and the second a signed byte step, so dx must lie within -128 to
  // 127; kLineUnits, 90, fits.
  Bytes body;
  body.push_back(static_cast<uint8_t>(reference >> 24));
  body.push_back(0);
  ce::append_le16(body, 2);
  ce::append_le32(body, static_cast<uint32_t>(x));
  ce::append_le32(body, static_cast<uint32_t>(y));
  body.push_back(static_cast<uint8_t>(static_cast<int8_t>(dx)));
  body.push_back(0);
  // The tail is stored low word first. Reference 0x12345678 gives the code 0x12 above, then 0x5678
  // and 0x0034 here.
  ce::append_le16(body, static_cast<uint16_t>(reference & 0xFFFF));
  ce::append_le16(body, static_cast<uint16_t>((reference >> 16) & 0xFF));
  Bytes r;
  ce::append_le16(r, static_cast<uint16_t>(20 + body.size()));
  ce::append_le16(r, 0);
  for (int32_t v : {x, y, x + dx, y}) ce::append_le32(r, static_cast<uint32_t>(v));
  r.insert(r.end(), body.begin(), body.end());
  return r;
}

// A line record (type 13) through the points, labelled as LineRecord's;
// long steps are cut into steps of at most 127 units.
Bytes ShapeRecord(const std::vector<std::pair<int32_t, int32_t>>& given, uint32_t reference,
                  int32_t units[4]) {
  // Needs at least one given point, as points[0] is read below. Besides returning the record, it
  // widens the caller's units box to take in the shape.
  std::vector<std::pair<int32_t, int32_t>> points;
  for (const auto& p : given) {
    if (!points.empty()) {
      // Copied rather than referenced, because the push_back calls below may move the vector's
      // storage.
      const auto from = points.back();
      // Rounds up on the longer axis: 127 units give 1 step, 128 give 2, and 300 give 3 with cuts
      // at 100 and 200. A repeated point gives 0 steps, so nothing is cut and only the point
      // itself is added.
      const int32_t steps =
          (std::max(std::abs(p.first - from.first), std::abs(p.second - from.second)) + 126) / 127;
      // Cuts are measured from the start of the stretch, not from the previous cut, so integer
      // division errors do not add up and the given end point is met exactly.
      for (int32_t k = 1; k < steps; ++k)
        points.push_back({from.first + (p.first - from.first) * k / steps,
                          from.second + (p.second - from.second) * k / steps});
    }
    points.push_back(p);
  }
  // Starts inside out, so the first point sets all four sides.
  int32_t box[4] = {INT32_MAX, INT32_MAX, INT32_MIN, INT32_MIN};
  for (const auto& p : points) {
    box[0] = std::min(box[0], p.first), box[1] = std::min(box[1], p.second);
    box[2] = std::max(box[2], p.first), box[3] = std::max(box[3], p.second);
  }
  Bytes body;
  body.push_back(static_cast<uint8_t>(reference >> 24));
  body.push_back(0);
  // Counts the points after cutting, since a reader needs one step pair for each point after the
  // first.
  ce::append_le16(body, static_cast<uint16_t>(points.size()));
  ce::append_le32(body, static_cast<uint32_t>(points[0].first));
  ce::append_le32(body, static_cast<uint32_t>(points[0].second));
  for (size_t i = 1; i < points.size(); ++i) {
    body.push_back(
        static_cast<uint8_t>(static_cast<int8_t>(points[i].first - points[i - 1].first)));
    body.push_back(
        static_cast<uint8_t>(static_cast<int8_t>(points[i].second - points[i - 1].second)));
  }
  ce::append_le16(body, static_cast<uint16_t>(reference & 0xFFFF));
  ce::append_le16(body, static_cast<uint16_t>((reference >> 16) & 0xFF));
  Bytes r;
  ce::append_le16(r, static_cast<uint16_t>(20 + body.size()));
  ce::append_le16(r, 0);
  for (int32_t v : box) ce::append_le32(r, static_cast<uint32_t>(v));
  r.insert(r.end(), body.begin(), body.end());
  units[0] = std::min(units[0], box[0]), units[1] = std::min(units[1], box[1]);
  units[2] = std::max(units[2], box[2]), units[3] = std::max(units[3], box[3]);
  return r;
}

// The process id keeps parallel test processes apart and the serial keeps several maps in one
// process apart. A directory left by an earlier process with the same id is emptied first. The
// result ends in a slash because load() appends file names to it directly.
std::string TempDir() {
  static int serial = 0;
  auto dir = std::filesystem::temp_directory_path() /
             ("placemap_" + std::to_string(::getpid()) + "_" + std::to_string(++serial));
  std::filesystem::remove_all(dir);
  std::filesystem::create_directories(dir);
  return dir.string() + "/";
}

}  // namespace

// Kept on the heap behind one pointer so that its addresses stay fixed: places points at
// layerRefs, group and source in this same object. The arrays have room for the larger setup, and
// the counts in places tell how many entries are used.
struct PlaceMap::Files {
  kxtest::DeviceRoot root;
  kxMapEntry_t entries[1];
  std::string dir;
  kxPlaceLayerRef_t layerRefs[2] = {{0, 0}, {1, 0}};
  kxCPlaceLayerGroup group[2];
  kxPlaceDbSource_t source;
  kxPlaceDatabaseSetup_t places;
};

// Must stay in name order, since load() writes the rows as they come and does not sort them. The
// distances are out of order on purpose of neither list being derivable from the other.
std::vector<PlaceMap::Street> PlaceMap::DefaultStreets() {
  // "MAIN" with the type "ST" and the prefix "N".
  return {{"BAD", 5.0},
          {"BADEN", -3.0},
          {"BATH", 0.5},
          {"HIGH STREET", -1.0},
          {std::string("MAIN\x09ST\x10N"), 2.0}};
}

// The order is tied to load(), which writes the category row ranges by hand: rows 1 to 3 belong to
// category 3 and row 4 to category 1. The street indexes reach 4, so a map with point records
// needs at least five streets, or m_streets.at() throws.
std::vector<PlaceMap::Poi> PlaceMap::DefaultPois() {
  return {{"CAFE", 3, 1, 2, {"555-1", "BEANS CO"}},
          {"DINER", 3, 2, 0, {"555-2"}},
          {"DINER", 3, 2, 4, {"555-3"}},
          {"PUMP", 1, 1, 3, {}}};
}

// Points of interest in a layer of their own need withPois, and they win over place labels because
// both would take the second map layer. The m_placeLabels initializer reads m_poiPoints, so the
// class has to declare m_poiPoints first. The outcome of load() is kept in m_ready.
PlaceMap::PlaceMap(std::vector<Street> streets, bool withPois, std::string description,
                   std::vector<kxtest::ImageMember> members, std::vector<ZipRow> zips,
                   bool poiPoints, bool placeLabels)
    : m_streets(std::move(streets)),
      m_withPois(withPois),
      m_description(std::move(description)),
      m_members(std::move(members)),
      m_zips(std::move(zips)),
      m_poiPoints(poiPoints && withPois),
      m_placeLabels(placeLabels && !m_poiPoints) {
  kxEngineLockTableFreeStandalone();
  kxEngineLockTableClear();
  // The engine's heap is laid over m_region, a buffer of this object, and has to be configured
  // before load() creates the map set.
  kxHeapConfig_t heap{};
  heap.regionStart = m_region.data();
  heap.regionEnd = m_region.data() + m_region.size();
  kxMemConfigure(&heap, 0xFFFFFFFFu);
  m_files = std::make_unique<Files>();
  m_ready = load();
}

PlaceMap::~PlaceMap() {
  // The databases go first, as the installed setup points into m_files. The handle is destroyed
  // through the set and so goes before it, and the directory name is read before m_files is reset.
  // The null checks let this run after a load() that stopped early.
  kxInstallPlaceDatabases(nullptr);
  if (m_set != nullptr) {
    if (m_handle != nullptr) m_set->DestroyHandle(m_handle);
    kxCMapSet::Delete(m_set);
  }
  ImageMount::Shutdown();
  kxCPathTable::Clear();
  kxCPlatformServices::Release();
  if (m_files) std::filesystem::remove_all(m_files->dir);
  m_files.reset();
  kxMemResetHooks();
}

// Sides count only together with zip rows; without those, load() builds single-column rows and
// ignores them.
bool PlaceMap::WithSides() const {
  return !m_zips.empty() && std::any_of(m_streets.begin(), m_streets.end(),
                                        [](const Street& s) { return !s.sides.empty(); });
}

// Decided by the caller's members alone. A match makes load() add a media section to the ini file
// and a media field to the pump.
bool PlaceMap::WithMedia() const {
  for (const kxtest::ImageMember& m : m_members)
    if (m.name == kMediaMember) return true;
  return false;
}

// Snaps the origin to the grid before adding the offset, as load() does for shaped streets, so the
// result agrees with the stored coordinate.
double PlaceMap::LonOf(int32_t east) { return (Unit(kLon) + east) * kUnit; }
double PlaceMap::LatOf(int32_t north) { return (Unit(kLat) + north) * kUnit; }

// Rounds the sum of origin and distance once, exactly as load() does for a straight street. It
// goes by the street's km even when the street has points of its own.
double PlaceMap::LatitudeOf(size_t street) const {
  return Unit(kLat + KmLat(m_streets.at(street).km)) * kUnit;
}

// Returns false at the first step that reports failure and leaves the earlier steps in place for
// the destructor to undo.
bool PlaceMap::load() {
  m_set = kxCMapSet::Create(kxEngineConfig_t{}, nullptr, 0);
  if (m_set == nullptr) return false;
  // The streets' place table: rows in name order, each naming its line
  // (block of the level-0 cell, record n from 1).
  // With zip/city rows: the zip link and the lowest and highest house
  // number as further columns.
  const bool addresses = !m_zips.empty();
  dbw::PlaceLayerGroup table;
  // Every row has to bring as many columns as are declared here: one without zip rows, three with
  // them. Two-sided ranges change what the columns hold, not their number.
  table.columns = {{'l', 4, 4}};
  if (addresses) table.columns = {{'l', 4, 4}, {'l', 4, 4}, {'l', 4, 4}};
  // Two-sided ranges: the columns are the zip link, an (empty) attribute
  // list and the address link to a list of two one-word range attributes.
  const bool sides = WithSides();
  dbw::PlaceAttributeGroup attributes;
  uint32_t noAttributes = 0;
  if (sides) {
    attributes.types = {{attributes.texts.Add("Range"), 0xA400}};
    // One empty list, shared by all rows.
    noAttributes = attributes.values.AddBytes({0xFF});
  }
  // The map loop further down adds one record per street in the same order, so street i is record
  // i + 1 in both places.
  int16_t record = 1;
  for (size_t i = 0; i < m_streets.size(); ++i) {
    const Street& s = m_streets[i];
    // Neighbouring streets with equal names share one text, which finds all duplicates because the
    // list is in name order. The reference is kept in m_refs, as the line records need it for
    // their labels.
    const uint32_t ref =
        i > 0 && m_streets[i - 1].raw == s.raw ? m_refs.back() : table.texts.Add(s.raw);
    m_refs.push_back(ref);
    std::vector<Bytes> columns = {Le(s.zip)};
    if (addresses) columns = {Le(s.zip), Le(s.low), Le(s.high)};
    // The last column says that there is no address list; it is replaced below for a street that
    // has sides.
    if (sides) columns = {Le(s.zip), Le(noAttributes), Le(0xFFFFFFFFu)};
    if (sides && !s.sides.empty()) {
      std::vector<uint32_t> words;
      for (const Side& side : s.sides)
        words.push_back(dbw::RangeWord(side.first, side.last, side.parity));
      // The list is added to the values first, because the column stores the packed form of the
      // position it was given.
      columns[2] =
          Le(dbw::PackedStreamPosition(attributes.values.AddBytes(dbw::RangeAttributeList(words))));
    }
    table.rows.push_back(
        dbw::PlaceIndexRow{ref, static_cast<int32_t>(kCell), record++, 0, std::move(columns)});
  }
  dbw::PlaceDbWriter w;
  if (addresses) {
    // Equal texts are one text, so that rows of one city carry its words.
    dbw::PlaceZipGroup zip;
    std::map<std::string, uint32_t> texts;
    auto text = [&](const std::string& t) {
      auto it = texts.find(t);
      return it != texts.end() ? it->second : texts[t] = zip.texts.Add(t);
    };
    for (const ZipRow& z : m_zips)
      zip.rows.push_back({z.postcode, text(z.city), text(z.alternate), text(z.state)});
    w.AddZip(zip);
    m_files->source.config.zip.table = 0;
    m_files->source.config.zip.links = {{0, 0}};
    if (sides) {
      w.AddAttributes(attributes);
      m_files->source.config.marine.table = 1;
      // The second number of a link is a column of the street rows: 0 the zip link, 1 the
      // attribute list, 2 the address link. It has to follow the column order built above.
      m_files->source.config.marine.links = {{0, 1}};
      m_files->source.config.extendedAddress.links = {{0, 2}};
    } else {
      // Text columns: the zip link's four texts, then the two numbers.
      m_files->source.simpleAddresses = {{0, 4, 5}};
    }
  }
  w.AddPlaceLayer(table);
  if (m_withPois) {
    // Each row names its street's line as its object, or its own point
    // (record n of the point layer for row n).
    const std::vector<Poi> pois = DefaultPois();
    dbw::PlaceRecordSetGroup g;
    dbw::PlaceRecordSetGroup::Category food;
    food.name = "Food";
    food.code = 3;
    // Count, first and last are rows numbered from 1 and must agree with DefaultPois.
    food.count = 3;
    food.first = 1;
    food.last = 3;
    // A letter's slot is its place in the alphabet from 0 plus 12: C is 2 and gives 14, P is 15
    // and gives 27. The value is the first row whose name starts with that letter, so D holds 2,
    // the first DINER.
    food.firstRows[14] = 1;  // 'C'
    food.firstRows[15] = 2;  // 'D'
    food.labels = {{"Name", 0}, {"Phone", 1}};
    food.subcategories = {{2, "Diners", {}, 802}, {1, "Coffee", {{"Roaster", 1}}, 801}};
    dbw::PlaceRecordSetGroup::Category fuel;
    fuel.name = "Fuel";
    fuel.code = 1;
    fuel.count = 1;
    fuel.first = 4;
    fuel.last = 4;
    fuel.firstRows[27] = 4;  // 'P'
    fuel.subcategories = {{1, "Pumps", {}, 0}};
    // With a media file the pump names item 4 of file 0 as its media.
    if (WithMedia()) fuel.labels = {{"Name", 0}, {"MEDIA", 1}};
    g.categories = {food, fuel};
    for (size_t i = 0; i < pois.size(); ++i) {
      const Poi& p = pois[i];
      // CAFE is entry 0 on street 2: it names record 1 when it has its own point, and record 3,
      // the street's line, when it has not.
      const size_t record = m_poiPoints ? i + 1 : p.street + 1;
      std::vector<std::string> fields = p.fields;
      // Gives the pump the text that its MEDIA label refers to, so both depend on WithMedia().
      if (WithMedia() && p.name == "PUMP") fields = {"0:4"};
      g.rows.push_back({g.AddRowTexts(p.name, fields), kCell, static_cast<int16_t>(record),
                        p.category, p.subcategory});
    }
    w.AddRecordSet(g);
    m_files->source.recordSetLayer = 1;
  }
  m_files->dir = TempDir();
  if (!w.Write(m_files->dir, "streets")) return false;
  // Both descriptors are filled even when descriptorCount is 1. Table 1 belongs to the point layer
  // only if that layer exists; otherwise its rows name lines of the street layer.
  for (int16_t t = 0; t < 2; ++t) {
    m_files->group[t].dbIndex = 0;
    m_files->group[t].placeTable = t;
    m_files->group[t].layerId = t == 1 && m_poiPoints ? kPoiLayerId : kLayerId;
    m_files->group[t].collationKind = kxCCollation::kNoCase;
  }
  m_files->places.names = m_files->dir + "streets";
  m_files->places.layers = m_files->layerRefs;
  m_files->places.layerCount = m_poiPoints ? 2 : 1;
  m_files->places.descriptors = m_files->group;
  m_files->places.descriptorCount = m_withPois ? 2 : 1;
  m_files->places.sources = &m_files->source;
  // Point records name rows of table 1, but place labels name street rows, so with labels the
  // second entry is table 0 again.
  m_files->places.layerTables = {0};
  if (m_poiPoints) m_files->places.layerTables = {0, 1};
  if (m_placeLabels) m_files->places.layerTables = {0, 0};

  // The map: one line of 90 units per street.
  std::vector<Bytes> records;
  // Starts inside out and is widened by the streets, so at least one street is needed before the
  // headers use it.
  int32_t units[4] = {INT32_MAX, INT32_MAX, INT32_MIN, INT32_MIN};
  for (size_t i = 0; i < m_streets.size(); ++i) {
    // The points are offsets in units from the map's origin. They replace the km for the line
    // only; a point of interest or place label on this street is still placed by its km.
    if (!m_streets[i].points.empty()) {
      std::vector<std::pair<int32_t, int32_t>> points;
      for (const auto& p : m_streets[i].points)
        points.push_back({Unit(kLon) + p.first, Unit(kLat) + p.second});
      records.push_back(ShapeRecord(points, m_refs[i], units));
      continue;
    }
    const int32_t y = Unit(kLat + KmLat(m_streets[i].km)), x = Unit(kLon);
    records.push_back(LineRecord(x, y, kLineUnits, m_refs[i]));
    units[0] = std::min(units[0], x), units[1] = std::min(units[1], y);
    units[2] = std::max(units[2], x + kLineUnits), units[3] = std::max(units[3], y);
  }
  // Derived from units so that the header's two boxes describe the same area, reordered as
  // LayerHeader expects.
  const float bounds[4] = {
      static_cast<float>(units[0] * kUnit), static_cast<float>(units[2] * kUnit),
      static_cast<float>(units[1] * kUnit), static_cast<float>(units[3] * kUnit)};
  std::vector<kxtest::ImageMember> members;
  AddLayer("town0", LayerHeader(bounds, units), records, &members);
  std::vector<std::pair<std::string, std::string>> layers = {{"NUMBER", "1"}, {"0", "n0 town0"}};
  if (m_poiPoints) {
    // The points of interest in the middle of their streets' lines; row n
    // is record n, and a stored row reference counts rows from 0.
    std::vector<Bytes> points;
    const std::vector<Poi> pois = DefaultPois();
    for (size_t i = 0; i < pois.size(); ++i) {
      const Poi& p = pois[i];
      // Half of 90 puts the point 45 units east of the line's start. PUMP is entry 3, so its
      // reference is 0xF8000003 although it is record 4.
      points.push_back(PoiRecord(Unit(kLon) + kLineUnits / 2,
                                 Unit(kLat + KmLat(m_streets.at(p.street).km)), p.category,
                                 p.subcategory, 0xF8000000u | static_cast<uint32_t>(i), p.name));
    }
    AddLayer("town1", LayerHeader(bounds, units, kPoiLayerId, 16), points, &members);
    // Replaces the whole list, because NUMBER has to equal the count of numbered entries.
    layers = {{"NUMBER", "2"}, {"0", "n0 town0"}, {"1", "n1 town1"}};
  }
  if (m_placeLabels) {
    std::vector<Bytes> labels;
    for (size_t i = 0; i < m_streets.size(); ++i) {
      const int32_t y = Unit(kLat + KmLat(m_streets[i].km)), x = Unit(kLon);
      const int32_t box[4] = {x, y, x + kLineUnits, y};
      // The reference byte differs per street so the labels can be told apart: street 2 has 0x42
      // and names row 2.
      labels.push_back(PlaceLabelRecord(box, static_cast<uint8_t>(0x40 + i),
                                        static_cast<uint32_t>(i), kLayerId));
    }
    const int32_t box[4] = {Unit(kLon), Unit(kLat), Unit(kLon) + 10, Unit(kLat) + 10};
    // Two edge cases at the map's origin: a label whose short body names no row, and one that
    // names the label layer itself instead of the street layer.
    labels.push_back(PlaceLabelRecord(box, 0x30, 0, kLayerId, true));
    labels.push_back(PlaceLabelRecord(box, 0x31, 0, kLabelLayerId));
    AddLayer("town2", LayerHeader(bounds, units, kLabelLayerId, 15), labels, &members);
    layers = {{"NUMBER", "2"}, {"0", "n0 town0"}, {"1", "n1 town2"}};
  }
  char rect[128];
  // Written as west, east, south, north, one degree to each side of the origin.
  std::snprintf(rect, sizeof rect, "%.5f %.5f %.5f %.5f", kLon - 1, kLon + 1, kLat - 1, kLat + 1);
  std::vector<kxtest::IniSection> sections = {{"LAYERS", layers},
                                              {"LIMITRECTANGLE", {{"BOUNDRECT", rect}}},
                                              {"MAP_INFO", {{"BND_BOX", rect}}}};
  if (WithMedia()) sections.push_back({"MULTIMEDIA_DATA", {{"0", kMediaMember}}});
  const std::string ini = kxtest::BuildIni(sections);
  // This name has to match the map entry set below.
  members.push_back({"town.ini", Bytes(ini.begin(), ini.end())});
  if (!m_description.empty())
    members.push_back({"cvg_map.vsf", Bytes(m_description.begin(), m_description.end())});
  members.insert(members.end(), m_members.begin(), m_members.end());
  m_files->root.Write(kImage, kxtest::BuildMapImage(members));
  // The image is written, then mounted, then loaded from, as the map entry refers to a file inside
  // it.
  if (ImageMount::Mount(kImage) < 0) return false;
  m_files->entries[0].Set("town.ini", "", kImage);
  if (m_set->Load(m_files->entries, 1) != kxCMapSet::kLoadOk) return false;

  // The map's search groups: the streets, its address group, and the
  // points of interest.
  const uint16_t groupCount = m_withPois ? 2 : 1;
  kxCMapCatalog* catalog = m_set->Catalog();
  // The count is set first because the loop writes straight into Groups().
  if (!catalog->SetGroupCount(groupCount)) return false;
  for (uint16_t i = 0; i < groupCount; ++i) {
    kxGroupInfo_t& g = catalog->Groups()[i];
    g.SetName(i == 0 ? "Streets" : "Points of interest");
    // Group i goes with descriptor i: 0 for the street table, 1 for the points of interest.
    g.dbRef = i;
    g.mapIndex = 0;
    g.number = i;
    // Without a point layer, the second group stays on layer 0, where the street lines serve as
    // its objects.
    g.layers = {static_cast<uint16_t>(i == 1 && m_poiPoints ? 1 : 0)};
    g.layerRefs = {0};
  }
  kxMapInfo_t* info = catalog->GetMapInfo(0);
  info->firstGroup = 0;
  info->groupCount = groupCount;
  // The old list is released before its pointer is overwritten; deleting null does nothing.
  delete info->searchGroups;
  const uint16_t groups[] = {0, 1};
  // groupCount limits how much of the array is used, so a map without points of interest lists
  // group 0 alone.
  info->searchGroups = kxCSearchGroupList::FromGroups(groups, groupCount);
  info->searchGroups->addressGroup = 0;
  // Installed before the handle is created, so that the handle's place part can find the database;
  // the return value tests exactly that.
  kxInstallPlaceDatabases(&m_files->places);
  m_handle = m_set->CreateHandle(0);
  return m_handle != nullptr && kxCPlaceHandlePart::Of(m_handle) != nullptr &&
         kxCPlaceHandlePart::Of(m_handle)->Database() != nullptr;
}

}  // namespace ovntest
