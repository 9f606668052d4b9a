// The demo device's files; see devicedata.h.
#include "trekdemo/devicedata.h"

#include "ce/bytes.h"
#include "ce/module.h"

#include <algorithm>
#include <cctype>
#include <cfloat>
#include <climits>
#include <bit>
#include <cmath>
#include <cstdio>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <map>
#include <sstream>

#include "ce/bytes.h"
#include "ce/files.h"
#include "ce/module.h"
#include "ce/sensordevices.h"
#include "dbwriter/mapimage_records.h"
#include "dbwriter/placedb_writer.h"
#include "kx/records/cell_index.h"
#include "kx/terrain/blockwriter.h"
#include "kxtest/jpegtiles.h"
#include "kxtest/maplayers.h"
#include "kxtest/mapfiles.h"
#include "kxtest/networkmap.h"
#include "keyboard/skinart.h"
#include "kx/network/layerroads.h"
#include "peg/pegresource.h"
#include "trekdemo/marine.h"
#include "trekdemo/town.h"
#include "userdata/userlayoutfile.h"

namespace trekdemo {
namespace {

namespace fs = std::filesystem;
using kxtest::Bytes;

// Writes unless the file already holds the bytes.
bool WriteHost(const std::string& host, const Bytes& data, std::string* error) {
  std::error_code ec;
  fs::create_directories(fs::path(host).parent_path(), ec);
  {
    std::ifstream in(host, std::ios::binary);
    if (in) {
      std::ostringstream have;
      have << in.rdbuf();
      const std::string s = have.str();
      if (s.size() == data.size() && std::equal(s.begin(), s.end(), data.begin())) return true;
    }
  }
  std::ofstream out(host, std::ios::binary | std::ios::trunc);
  out.write(reinterpret_cast<const char*>(data.data()), static_cast<std::streamsize>(data.size()));
  out.close();
  if (!out) {
    *error = "cannot write " + host;
    return false;
  }
  return true;
}

bool WriteDevice(const char* devicePath, const Bytes& data, std::string* error) {
  std::string host;
  if (!ce::resolve_device_path(devicePath, host)) {
    *error = std::string("device path outside the root: ") + devicePath;
    return false;
  }
  return WriteHost(host, data, error);
}

Bytes Text(const std::string& s) { return Bytes(s.begin(), s.end()); }

// The factory calibration of the simulated unit's chips, so that its
// compass and barometer open. Four blocks of 27 little-endian doubles
// (accelerometer, compass, pressure, temperature): range, zero offset,
// reference offset, drift (3 each), 6 reserved, the 3 x 3 rotation.
Bytes SensorCalibration() {
  Bytes out;
  auto put = [&out](double v) {
    const uint64_t bits = std::bit_cast<uint64_t>(v);
    for (int k = 0; k < 8; ++k) out.push_back(static_cast<uint8_t>(bits >> (8 * k)));
  };
  for (int model = 0; model < 4; ++model) {
    const bool chip = model < 2;
    const ce::sensors::Chip c = ce::sensors::default_chip(model == 1 ? ce::sensors::kMagnetometer
                                                                     : ce::sensors::kAccelerometer);
    for (int a = 0; a < 3; ++a) put(chip ? c.gain[a] : a == 0 ? DBL_MAX : 0.0);
    for (int twice = 0; twice < 2; ++twice)
      for (int a = 0; a < 3; ++a) put(chip ? c.offset[a] : 0.0);
    for (int a = 0; a < 3; ++a) put(DBL_MAX);  // no drift measured yet
    for (int a = 0; a < 6; ++a) put(0.0);
    for (int r = 0; r < 3; ++r)
      for (int k = 0; k < 3; ++k) put(r == k ? 1.0 : 0.0);
  }
  return out;
}

// A map image as the device's map lists read it: the table's two counts
// agree (the engine itself reads only the first).
Bytes InstalledImage(const std::vector<kxtest::ImageMember>& members) {
  Bytes image = kxtest::BuildMapImage(members);
  kxtest::SetLE32(image, 4, static_cast<uint32_t>(members.size()));
  return image;
}

// The empty map the application starts the engine on and falls back to
// when no other map is there: one layer without records, its box a
// hundredth of a degree at (0, 0) so that no position nearer a real map
// falls to it.
bool WriteEmptyMap(std::string* error) {
  const double box[4] = {0, 0.01, 0, 0.01};
  std::vector<kxtest::ImageMember> members;
  kxtest::AddPlainLayer(&members, "empty0", 100, 12, {}, kxCellNumber(0, 0, 0, false), box, 1e-5);
  const std::string ini =
      kxtest::BuildIni({{"LAYERS", {{"NUMBER", "1"}, {"0", "n0 empty0"}}},
                        {"LIMITRECTANGLE", {{"BOUNDRECT", "0 0.01 0 0.01"}}},
                        {"MAP_INFO", {{"BND_BOX", "0 0.01 0 0.01"}, {"NAME", "Empty"}}}});
  members.push_back({"empty.ini", Text(ini)});
  members.push_back({"add_maps.cfg", Text("1 empty.ini")});
  return WriteDevice(kEmptyMap, InstalledImage(members), error);
}

// The block number under which the layer query reads a layer's one block
// (its level-0 cell).
const uint32_t kStreetBlock = kxCellNumber(0, 0, 0, false);

// A name identifier naming a place row: the row's index (from 0) below
// this top byte.
constexpr uint32_t kPlaceRowTag = 0xF8000000u;

// Map units: 1e-5 degree from (0, 0).
constexpr double kUnitDegrees = 1e-5;
int32_t Unit(double degrees) { return static_cast<int32_t>(std::lround(degrees / kUnitDegrees)); }

// A line of the town in map units: points after the first within 127 units
// of the one before, so long lines are cut into steps; `corners` gets the
// number of each given point among them.
std::vector<kxtest::NetPoint> LinePoints(const std::vector<GeoPoint>& line,
                                         std::vector<uint16_t>* corners = nullptr) {
  std::vector<kxtest::NetPoint> pts;
  for (size_t i = 0; i < line.size(); ++i) {
    const kxtest::NetPoint p{Unit(line[i].lon), Unit(line[i].lat)};
    if (!pts.empty()) {
      const kxtest::NetPoint a = pts.back();
      const int32_t steps =
          std::max(1, (std::max(std::abs(p.x - a.x), std::abs(p.y - a.y)) + 126) / 127);
      for (int32_t k = 1; k < steps; ++k)
        pts.push_back({a.x + (p.x - a.x) * k / steps, a.y + (p.y - a.y) * k / steps});
    }
    if (corners) corners->push_back(static_cast<uint16_t>(pts.size()));
    pts.push_back(p);
  }
  return pts;
}

// A line record (type 13) named by its own label text.
Bytes LineRecord(const std::vector<GeoPoint>& line, uint8_t classByte, const std::string& name) {
  return kxtest::NetworkLineRecord(LinePoints(line), -1, classByte, name);
}

// An area record of a closed ring of the town (the last point repeating
// the first).
Bytes AreaRecord(const std::vector<GeoPoint>& ring, uint8_t classByte) {
  std::vector<kxtest::NetPoint> pts = LinePoints(ring);
  pts.pop_back();
  std::vector<dbw::UnitPoint> units;
  for (const kxtest::NetPoint& p : pts) units.push_back({p.x, p.y});
  return dbw::AreaRecord(units, classByte);
}

}  // namespace

namespace {

// The town's ground (see town.h): a slope too gentle for a contour line
// to cross the town, so heights read without lines drawn over the streets.
void AddTownTerrain(const Town& t, std::vector<kxtest::ImageMember>* members) {
  kxTerrainBlockDesc_t block;
  const GeoPoint origin = TownGroundOrigin(t);
  block.lon = origin.lon;
  block.lat = origin.lat;
  block.cell = kTownGroundCell;
  block.across = static_cast<uint16_t>(std::ceil((t.east - block.lon) * 8));
  block.down = static_cast<uint16_t>(std::ceil((t.north - block.lat) * 8));
  block.height = TownGroundAtCell;
  block.lowest = kTownGroundMetres;
  block.highest = static_cast<int16_t>(TownGroundAtCell(128 * block.across, 128 * block.down));
  const std::string topo = kxtest::BuildIni({{"BLX0",
                                              {{"total_blx_scale", "1 2"},
                                               {"0", "town.blx"},
                                               {"scales", "1000 100000"},
                                               {"scale_range", "0 1000000000"},
                                               {"params", "20 50 1 100 300 2"},
                                               {"memory", "4 4 4 64"}}}});
  members->push_back({"topo3d.ini", Text(topo)});
  members->push_back({"town.blx", kxTerrainBuildBlock(block)});
}

}  // namespace

uint8_t StreetClassByte(int32_t roadClass) {
  // Cased red, cased orange, white with an olive edge, plain white.
  return roadClass == 1 ? 2 : roadClass == 2 ? 4 : roadClass == 3 ? 5 : 6;
}

namespace {

// A block of a street: the stretch between two of its given points, one
// line record (type 13) of the street layer named by its own text, with one
// road network record (type 17) over it; both ways, the street's road
// class, the length in units as cost.
Bytes BlockLine(const Street& s, size_t block) {
  return LineRecord({s.points[block], s.points[block + 1]}, StreetClassByte(s.roadClass), s.name);
}
kxtest::NetworkRecordDesc BlockRoad(const Street& s, size_t block, uint32_t lineRecord) {
  const std::vector<kxtest::NetPoint> pts = LinePoints({s.points[block], s.points[block + 1]});
  kxtest::NetworkRecordDesc d;
  d.start = pts.front();
  d.end = pts.back();
  d.from = 0;
  d.to = static_cast<uint16_t>(pts.size() - 1);
  d.roadClass = static_cast<uint32_t>(s.roadClass);
  d.lineId = kxLineIdOfObject(kStreetBlock, lineRecord);
  d.cost = static_cast<uint32_t>(std::hypot(d.end.x - d.start.x, d.end.y - d.start.y));
  return d;
}

// The records that meet at a node are numbered there from 0 (each end's
// link end number), so that the successor search keeps each in a slot of
// its own.
std::vector<Bytes> NumberedRoads(std::vector<kxtest::NetworkRecordDesc> roads) {
  std::map<std::pair<int32_t, int32_t>, uint8_t> next;
  for (kxtest::NetworkRecordDesc& d : roads) {
    d.linkEnd[0] = next[{d.start.x, d.start.y}]++;
    d.linkEnd[1] = next[{d.end.x, d.end.y}]++;
  }
  std::vector<Bytes> out;
  for (const kxtest::NetworkRecordDesc& d : roads) out.push_back(kxtest::NetworkRecord17(d));
  return out;
}

Bytes LeBytes(uint32_t v) {
  Bytes b(4, 0);
  ce::put_le32(b.data(), v);
  return b;
}

// The street table of the place database: a row per block in name order
// (the blocks of a street in turn), each naming its line and carrying the
// town's zip/city row and its two house-number ranges (odd numbers left,
// even right) as an address list of one-word range attributes.
struct StreetTable {
  dbw::PlaceZipGroup zip;
  dbw::PlaceAttributeGroup attributes;
  dbw::PlaceLayerGroup table;
};
StreetTable StreetRows(const Town& t, const std::vector<std::pair<size_t, size_t>>& blocks) {
  StreetTable out;
  // Its texts: the city, the postcode, the region (third), no state.
  out.zip.rows.push_back({kTownPostcode, out.zip.texts.Add(t.name), out.zip.texts.Add(kTownRegion),
                          out.zip.texts.Add("")});
  out.attributes.types = {{out.attributes.texts.Add("Range"), 0xA400}};
  const uint32_t noAttributes = out.attributes.values.AddBytes({0xFF});
  out.table.columns = {{'l', 4, 4}, {'l', 4, 4}, {'l', 4, 4}};
  std::vector<size_t> order(blocks.size());
  for (size_t i = 0; i < order.size(); ++i) order[i] = i;
  auto upper = [&](size_t i) {
    std::string n = t.streets[blocks[i].first].name;
    for (char& c : n) c = static_cast<char>(std::toupper(static_cast<unsigned char>(c)));
    return n;
  };
  std::stable_sort(order.begin(), order.end(),
                   [&](size_t a, size_t b) { return upper(a) < upper(b); });
  std::string last;
  uint32_t ref = 0;
  for (size_t i : order) {
    const Street& s = t.streets[blocks[i].first];
    if (s.name != last) ref = out.table.texts.Add(s.name);
    last = s.name;
    const HouseRange r = BlockHouses(s, blocks[i].second);
    const Bytes list = dbw::RangeAttributeList(
        {dbw::RangeWord(static_cast<uint32_t>(r.leftFrom), static_cast<uint32_t>(r.leftTo), 1),
         dbw::RangeWord(static_cast<uint32_t>(r.rightFrom), static_cast<uint32_t>(r.rightTo), 0)});
    out.table.rows.push_back(dbw::PlaceIndexRow{
        ref,
        static_cast<int32_t>(kStreetBlock),
        static_cast<int16_t>(i + 1),
        0,
        {LeBytes(1), LeBytes(noAttributes),
         LeBytes(dbw::PackedStreamPosition(out.attributes.values.AddBytes(list)))}});
  }
  return out;
}

bool InsideRing(const std::vector<GeoPoint>& ring, double lon, double lat) {
  bool in = false;
  for (size_t i = 0, j = ring.size() - 1; i < ring.size(); j = i++) {
    const GeoPoint a = ring[i], b = ring[j];
    if ((a.lat > lat) != (b.lat > lat) &&
        lon < (b.lon - a.lon) * (lat - a.lat) / (b.lat - a.lat) + a.lon)
      in = !in;
  }
  return in;
}

// The raster map's ground: shaded land, water, park.
kxtest::Rgb8 GroundColour(const Town& t, double lon, double lat) {
  double river = 1e9;
  for (size_t i = 1; i < t.river.size(); ++i) {
    const GeoPoint a = t.river[i - 1], c = t.river[i];
    if (lat < std::min(a.lat, c.lat) || lat > std::max(a.lat, c.lat)) continue;
    const double u = (lat - a.lat) / (c.lat - a.lat);
    river = std::min(river, std::fabs(lon - (a.lon + u * (c.lon - a.lon))));
  }
  if (river < 0.0003 || InsideRing(t.lake, lon, lat)) return {150, 190, 235};
  if (InsideRing(t.park, lon, lat)) return {170, 215, 150};
  return {static_cast<uint8_t>(214 + 10 * std::sin(lon * 900) * std::cos(lat * 700)),
          static_cast<uint8_t>(222 + 8 * std::sin(lat * 1300)), 196};
}

// A 16-bit mono 8 kHz WAV of `ms` milliseconds of silence.
Bytes SilentWav(uint32_t ms) {
  const uint32_t data = 16u * ms;
  Bytes h = {'R', 'I', 'F', 'F', 0,  0, 0,   0,   'W', 'A',  'V',  'E', 'f', 'm',  't',
             ' ', 16,  0,   0,   0,  1, 0,   1,   0,   0x40, 0x1F, 0,   0,   0x80, 0x3E,
             0,   0,   2,   0,   16, 0, 'd', 'a', 't', 'a',  0,    0,   0,   0};
  ce::put_le32(&h[4], 36 + data);
  ce::put_le32(&h[40], data);
  h.resize(h.size() + data, 0);
  return h;
}

std::string Ini(bool sensors) {
  std::ostringstream s;
  s << "[SYSTEM_CONFIG]\nERROR_LOG=\\HDD\\USER\\\n"
    << "[SAVEDSETTINGS]\nFile=" << kSettingsPath << "\n"
    << "[SARVIK]\nHeapSize=800000\nTrafficHeapSize=\nRoutingHeapSize=10000\n"
    << "[SARVIK_IMAGES]\n";
  // The engine's own start loads every value of the section in order (the
  // demo tool's all but the empty map). The application starts on the
  // empty map in the internal map folder and takes the town's map on the
  // card as its default map.
  s << "EmptyMapName=" << kEmptyMap << "\nBaseMapName=" << kMapImages[0]
    << "\nImageMapName=" << kMapImages[1] << "\n"
    << "[LDP]\nCOM=COM1:\nGpsComReadTimeout=5\n"
    << "[NAVINFO]\nTrackPath=" << kTrackPath << "\n"
    << "[UDS]\nDBCatalog=\\HDD\\USER\nDBName=user1.uds\nDBSchema=uds.bin\n"
    << "[UDS_LIMITATIONS]\nWP_GC=2000\nTrails=20\nRoutes=50\nRoutePoints=250\n"
    // BRENLO1: the variant with the electronic compass and the barometer.
    << "[VERSION]\nProductName=" << (sensors ? "BRENLO1" : "BRENLO0") << "\n"
    << "[PATH]\nGraphics=" << kGraphicsPath << "\nBrenloMediaRoot=" << kCardRoot << "\n"
    << "BrenloAppRoot=\\HDD\\App\\Trekmoor\\\nMarineMaps=\\SDMMC Card\\Maps\\\n"
    << "MapData=" << kMapFolder << "\nIconsRoot=\\HDD\\App\\Trekmoor\\Icons\\\n";
  return s.str();
}

}  // namespace

bool WriteDemoDevice(const std::string& hostRoot, std::string* error,
                     const DemoDeviceOptions& options) {
  std::error_code ec;
  fs::create_directories(hostRoot, ec);
  if (ec || !fs::is_directory(hostRoot)) {
    *error = "cannot make the device folder " + hostRoot;
    return false;
  }
  ce::set_device_root(fs::absolute(hostRoot).string());
  for (const char* folder : {"\\HDD\\USER\\x", "\\LOG\\x"}) {
    std::string host;
    if (ce::resolve_device_path(folder, host))
      fs::create_directories(fs::path(host).parent_path(), ec);
  }
  const Town& t = DemoTown();
  if (!WriteDevice(kIniPath, Text(Ini(options.sensors)), error)) return false;
  // A factory calibration the unit's own run wrote is kept.
  std::string calibration;
  if (ce::resolve_device_path(kSensorCalibrationPath, calibration) &&
      !fs::exists(calibration, ec) && !WriteHost(calibration, SensorCalibration(), error))
    return false;
  // The user store as on a new device: the application's layout, from which
  // the engine's first open makes the empty store.
  if (!WriteMissingUserLayout(u"\\HDD\\USER", u"uds.bin")) {
    *error = "cannot write the user store's layout";
    return false;
  }

  // The map image: the town's map with a street layer (class byte: the
  // road class), the streets' road network records and a water layer (the
  // river), each a layer header and one plain data block; lines carry
  // their names as their labels' own texts. The record layer follows the
  // street layer: a level's lines are the nearest line layer before its
  // records. Then an area layer (lake and park) and the points of interest
  // (one layer), beside the place database that names them.
  const double bounds[4] = {t.west, t.east, t.south, t.north};
  std::vector<Bytes> streets, water;
  std::vector<kxtest::NetworkRecordDesc> roads;
  std::vector<std::pair<size_t, size_t>> blocks;  // street, block
  for (size_t i = 0; i < t.streets.size(); ++i) {
    const Street& s = t.streets[i];
    for (size_t b = 0; b + 1 < s.points.size(); ++b) {
      blocks.push_back({i, b});
      streets.push_back(BlockLine(s, b));
      roads.push_back(BlockRoad(s, b, static_cast<uint32_t>(streets.size())));
    }
  }
  water.push_back(LineRecord(t.river, kRiverClass, "River"));
  std::vector<kxtest::ImageMember> members;
  const uint32_t cell = kxCellNumber(0, 0, 0, false);
  kxtest::AddPlainLayer(&members, "town0", 100, 13, streets, cell, bounds, kUnitDegrees);
  kxtest::AddPlainLayer(&members, "town1", 101, 17, NumberedRoads(roads), cell, bounds,
                        kUnitDegrees);
  kxtest::AddPlainLayer(&members, "town2", 102, 13, water, cell, bounds, kUnitDegrees);
  kxtest::AddPlainLayer(&members, "town3", 103, 12,
                        {AreaRecord(t.lake, kLakeClass), AreaRecord(t.park, kParkClass)}, cell,
                        bounds, kUnitDegrees);

  // The place database: one record set of the point categories (codes
  // from 1 in the town's order), each point's row naming its object (the
  // level-0 cell, its record number in the block from 1) and carrying the
  // address as its one field beside the name. The points carry their category code and
  // their row (0xF8 in the top byte, the row's index from 0 below) and
  // their name as own text.
  struct Placed {
    const Poi* poi;
    size_t category;
    uint8_t subcategory;
  };
  std::vector<Placed> placed;
  dbw::PlaceRecordSetGroup set;
  for (size_t c = 0; c < t.categories.size(); ++c) {
    dbw::PlaceRecordSetGroup::Category cat;
    cat.name = t.categories[c];
    cat.code = static_cast<uint8_t>(c + 1);
    // Field 0 is the name; a row's texts reach their labels through its
    // subcategory, so each category has one (code 1).
    cat.labels = {{"Name", 0}, {"Address", 1}};
    cat.subcategories = {{1, t.categories[c], {}, static_cast<uint32_t>(c + 1)}};
    set.categories.push_back(cat);
  }
  for (const Poi& p : t.pois)
    placed.push_back(
        {&p,
         static_cast<size_t>(std::find(t.categories.begin(), t.categories.end(), p.category) -
                             t.categories.begin()),
         1});
  if (options.largeCategory) {
    const LargeCategory& large = DemoOutdoorCategory();
    dbw::PlaceRecordSetGroup::Category cat;
    cat.name = large.name;
    cat.code = static_cast<uint8_t>(set.categories.size() + 1);
    cat.labels = {{"Name", 0}, {"Address", 1}};
    // Subcategory ids go on after the town's own.
    for (size_t s = 0; s < large.subcategories.size(); ++s)
      cat.subcategories.push_back({static_cast<uint8_t>(s + 1),
                                   large.subcategories[s],
                                   {},
                                   static_cast<uint32_t>(t.categories.size() + s + 1)});
    set.categories.push_back(cat);
    for (const SubcategoryPoi& p : large.pois)
      placed.push_back(
          {&p.poi, set.categories.size() - 1, static_cast<uint8_t>(p.subcategory + 1)});
  }
  std::vector<dbw::PlaceRecordSetGroup::Entry> entries;
  for (size_t i = 0; i < placed.size(); ++i) {
    const Poi& p = *placed[i].poi;
    const StreetHit hit = NearestStreet(t, p.at);
    dbw::PlaceRecordSetGroup::Entry e;
    e.category = placed[i].category;
    e.name = p.name;
    if (hit.street >= 0)
      e.fields = {std::to_string(hit.houseNumber) + " " + t.streets[hit.street].name};
    e.object = cell;
    e.part = static_cast<int16_t>(i + 1);
    e.subcategory = placed[i].subcategory;
    entries.push_back(e);
  }
  const std::vector<uint32_t> rows = set.SetEntries(entries);
  std::vector<Bytes> points;
  for (size_t i = 0; i < placed.size(); ++i) {
    const Poi& p = *placed[i].poi;
    points.push_back(dbw::PoiRecord({Unit(p.at.lon), Unit(p.at.lat)},
                                    set.rows[rows[i] - 1].category, placed[i].subcategory,
                                    kPlaceRowTag | (rows[i] - 1), p.name));
  }
  kxtest::AddPlainLayer(&members, "town4", kPoiLayerId, 16, points, cell, bounds, kUnitDegrees);
  // The street table comes first (place table 0), its zip/city and
  // attribute tables before it; the record set is place table 1.
  const StreetTable streetRows = StreetRows(t, blocks);
  dbw::PlaceDbWriter places;
  places.AddZip(streetRows.zip);
  places.AddAttributes(streetRows.attributes);
  places.AddPlaceLayer(streetRows.table);
  places.AddRecordSet(set);
  kxtest::AddMembers(&members, places.Files(kPlaceDbName));

  // The configuration: the layers, the database with its street table as
  // place table 0 (the street layer's rows; its zip/city link, attribute
  // list and address list in columns 0 to 2) and its record set as place
  // table 1, which the point layer's rows live in.
  // The layers are named as the place lists show their groups.
  kxtest::IniSection layers{"LAYERS", {}};
  static const char* const kLayerNames[5] = {"Streets", "Roads", "Water", "Parks", "Places"};
  for (int32_t n = 0; n < 5; ++n)
    layers.keys.push_back(
        {std::to_string(n), std::string(kLayerNames[n]) + " town" + std::to_string(n)});
  layers.keys.insert(layers.keys.begin(), {"NUMBER", "5"});
  layers.keys.push_back({"DB_NAME", kPlaceDbName});
  layers.keys.push_back({"POI_INDEX", "1"});
  layers.keys.push_back({"DB_REF", "0 -1 -1 -1 1"});
  char rect[128];
  std::snprintf(rect, sizeof rect, "%.6f %.6f %.6f %.6f", t.west, t.east, t.south, t.north);
  const std::string mapIni = kxtest::BuildIni(
      {layers,
       {"TABLES",
        {{"ZIP_TABLE", "0 1 0 0"}, {"MARINE_TABLE", "1 1 0 1"}, {"EXTENDED_ADDR_INFO", "0 1 0 2"}}},
       {"LIMITRECTANGLE", {{"BOUNDRECT", rect}}},
       {"MAP_INFO", {{"BND_BOX", rect}, {"NAME", t.name}}}});
  members.push_back({"town.ini", Text(mapIni)});
  members.push_back({"add_maps.cfg", Text("1 town.ini")});
  AddTownTerrain(t, &members);
  if (!WriteDevice(kMapImage, InstalledImage(members), error) || !WriteEmptyMap(error))
    return false;

  // Raster map: JPEG tiles of 256 pixels, about a third of the town wide
  // and high, in a package beside the map image; the layer's box is the
  // town.
  const kxtest::JpegTileLayer tiles = kxtest::BuildJpegTileLayer(
      t.west, t.south, t.east, t.north, (t.east - t.west) / 3, (t.north - t.south) / 3, 256,
      [&t](double lon, double lat) { return GroundColour(t, lon, lat); });
  const std::string rmp = kxtest::BuildIni({{"T_Layers", {{"0", "town"}}}});
  const Bytes package = InstalledImage({{"rmp.ini", Text(rmp)},
                                        {"town.tlm", tiles.tlm},
                                        {kxtest::VolumeName("town", 0), tiles.volume}});
  if (!WriteDevice(kRasterMap, package, error)) return false;

  if (!WriteMarineImage(MarineDataFolder(), error)) return false;

  // The application's image pack, as the build wrote it beside the
  // programs, and its sounds: a tenth of a second of silence each.
  std::ifstream pack(ce::system_dir() + "/images.bin", std::ios::binary);
  if (pack) {
    const Bytes bytes((std::istreambuf_iterator<char>(pack)), std::istreambuf_iterator<char>());
    if (!WriteDevice(kImagePack, bytes, error)) return false;
  }
  for (const char* sound : kSounds)
    if (!WriteDevice((std::string(kAudioFolder) + sound).c_str(), SilentWav(100), error))
      return false;
  // The coordinate keyboard's faces, sized for the text entry screen's
  // keyboard at (0, 46)-(239, 296).
  std::string skins;
  const std::string folder = std::string(kGraphicsPath) + "Buttons\\Keyboard\\x";
  if (!ce::resolve_device_path(folder.c_str(), skins)) {
    *error = "device path outside the root: " + folder;
    return false;
  }
  // The build's rendered faces when they are beside the programs, the
  // plain ones otherwise (a tree built without the artwork).
  const int faceHeight = kbskins::FaceHeight(46, 296, PegDefaultFont()->height);
  const std::string art = ce::system_dir() + "/art/keys";
  if (fs::is_directory(art))
    return kbskins::WriteCoordKeyboardArt(art, fs::path(skins).parent_path().string(), faceHeight,
                                          error);
  return kbskins::WriteCoordKeyboardSkins(fs::path(skins).parent_path().string(), faceHeight, "",
                                          error);
}

}  // namespace trekdemo
