/*
 * Writes record layers into map images, mounts the images and loads them through the map set. Load
 * turns a grid into one line layer and, when asked, one road record layer; LoadLayers wraps layers
 * into a single map, and LoadMaps does the writing, mounting and loading. Each layer's bytes go
 * two ways: into the image, and into a MemoryFile that the block list index reads, so both must
 * stay the same. The constructor puts up the engine state and the destructor takes it down in
 * dependency order.
 */
#include "kxtest/loadedroadmap.h"

#include <algorithm>
#include <bit>
#include <climits>
#include <cstring>
#include <string>

#include "ce/bytes.h"
#include "kx/core/mapcoords.h"
#include "kx/enginelock.h"
#include "kx/imagepath.h"
#include "kx/layers/layertable.h"
#include "kx/maps/dbregistry.h"
#include "kx/network/layerroads.h"
#include "kx/platformsvc.h"

namespace kxtest {

namespace {

constexpr const char* kImage = "\\Maps\\Roads.imi";

// Short-form layer header: id, bounds, scales 1.0 and origin 0 (or the
// transform's when given), unit bounds, the record type.
Bytes LayerHeader(int16_t id, uint8_t recordType, const float bounds[4], const kxIntRect_t& units,
                  const kxUnitTransform_t* transform = nullptr) {
  // Zero filling matters: fields not written below read as 0, among them the origin at bytes 48-55
  // when no transform is given.
  Bytes h(88, 0);
  std::memcpy(h.data(), "MHGO", 4);
  ce::put_le32(&h[4], 1);
  ce::put_le16(&h[8], static_cast<uint16_t>(id));
  // The floats start at byte 10 and so lie unaligned at 10, 14, 18 and 22, in the order west,
  // east, south, north.
  for (int i = 0; i < 4; ++i) ce::put_le32(&h[10 + 4 * i], std::bit_cast<uint32_t>(bounds[i]));
  ce::put_le32(&h[28], 1);
  ce::put_le64(&h[32], std::bit_cast<uint64_t>(transform ? transform->xScale : 1.0));
  ce::put_le64(&h[40], std::bit_cast<uint64_t>(transform ? transform->yScale : 1.0));
  // Scales are stored as 64-bit values but origins as 32-bit floats; 7 and 46 survive the
  // narrowing exactly.
  if (transform) {
    ce::put_le_f32(&h[48], static_cast<float>(transform->xOrigin));
    ce::put_le_f32(&h[52], static_cast<float>(transform->yOrigin));
  }
  // Unlike the degree bounds, these go as both minimums, then both maximums.
  const int32_t u[4] = {units.xmin, units.ymin, units.xmax, units.ymax};
  for (int i = 0; i < 4; ++i) ce::put_le32(&h[56 + 4 * i], static_cast<uint32_t>(u[i]));
  h[72] = recordType;
  ce::put_le32(&h[82], 0xFFFFFFFFu);
  return h;
}

// Union of the boxes at bytes 4-19 of the records, so a record needs at least 20 bytes. Boxes (0,
// 0, 10, 5) and (4, -2, 8, 9) give (0, -2, 10, 9). An empty list leaves the box inverted, minimum
// INT32_MAX and maximum INT32_MIN.
kxIntRect_t BoxOf(const std::vector<Bytes>& records) {
  kxIntRect_t box{INT32_MAX, INT32_MAX, INT32_MIN, INT32_MIN};
  for (const Bytes& r : records) {
    box.xmin = std::min(box.xmin, static_cast<int32_t>(ce::get_le32(&r[4])));
    box.ymin = std::min(box.ymin, static_cast<int32_t>(ce::get_le32(&r[8])));
    box.xmax = std::max(box.xmax, static_cast<int32_t>(ce::get_le32(&r[12])));
    box.ymax = std::max(box.ymax, static_cast<int32_t>(ce::get_le32(&r[16])));
  }
  return box;
}

}  // namespace

// Reads are cut at the end of the data: with 100 bytes, offset 90 and count 32 return 10. Offset
// 100 returns 0, offset 101 or a negative argument -1.
int32_t LoadedRoadMap::MemoryFile::ReadAt(int64_t offset, void* buffer, int32_t count) {
  if (offset < 0 || offset > static_cast<int64_t>(data.size()) || count < 0) return -1;
  const int64_t n = std::min<int64_t>(count, static_cast<int64_t>(data.size()) - offset);
  std::memcpy(buffer, data.data() + offset, static_cast<size_t>(n));
  return static_cast<int32_t>(n);
}

LoadedRoadMap::LoadedRoadMap() {
  kxEngineLockTableFreeStandalone();
  kxEngineLockTableClear();
  // The heap keeps raw pointers into m_region, which must therefore not be resized while the
  // object lives.
  m_heap.regionStart = m_region.data();
  m_heap.regionEnd = m_region.data() + m_region.size();
  kxMemConfigure(&m_heap, 0xFFFFFFFFu);
  m_pRoot = std::make_unique<DeviceRoot>();
  // The latitude table is built from the transform and hooked into the context before the context
  // is made current.
  m_Latitudes.Build(m_Context.transform);
  m_Context.latitudes = &m_Latitudes;
  kxSetMapContext(&m_Context);
  m_pSet = kxCMapSet::Create(kxEngineConfig_t{}, nullptr, 0);
}

// The map set goes first, while the sources its layer table points to, the mounted images and the
// map context still exist. The heap memory itself is freed last, after this body, with the member
// m_region.
LoadedRoadMap::~LoadedRoadMap() {
  kxCMapSet::Delete(m_pSet);
  m_sources.clear();
  ImageMount::Shutdown();
  kxCPathTable::Clear();
  kxCPlatformServices::Release();
  kxSetMapContext(nullptr);
  m_Latitudes.Clear();
  kxMemResetHooks();
}

kxCLayerTable* LoadedRoadMap::Table() const {
  return m_pSet && m_pSet->Registry() ? m_pSet->Registry()->m_pLayerTable : nullptr;
}

// Searches the pairs of the last Load; -1 for an unknown grid line or before any Load.
int32_t LoadedRoadMap::LineId(int32_t gridId) const {
  for (const auto& [from, to] : m_ids)
    if (from == gridId) return to;
  return -1;
}

// Point (1000, 2000) gives about 7.144 degrees east and 46.2 north with the default transform.
void LoadedRoadMap::ToDegrees(NetPoint p, double* lon, double* lat) const {
  *lon = m_Context.transform.xOrigin + p.x * m_Context.transform.xScale;
  *lat = m_Context.transform.yOrigin + p.y * m_Context.transform.yScale;
}

int32_t LoadedRoadMap::Load(NetworkGrid& grid, bool withRecords) {
  if (!m_pSet) return -1;
  grid.ownNames = true;
  grid.Build();
  // Line k of the block is object (1, k + 1); the records name it so.
  m_ids.clear();
  std::vector<Bytes> lines, records;
  for (size_t k = 0; k < grid.lines.size(); ++k) {
    m_ids.push_back({grid.lines[k].first, kxLineIdOfObject(1, static_cast<uint32_t>(k + 1))});
    lines.push_back(grid.lines[k].second);
  }
  // Needs m_ids complete, hence the second loop. The edges are changed in place, so the caller's
  // grid holds the new identifiers afterwards.
  for (NetworkRecordDesc& e : grid.edges) {
    e.lineId = LineId(e.lineId);
    records.push_back(NetworkRecord17(e));
  }
  std::vector<Layer> layers{{13, lines}};
  if (withRecords) layers.push_back({17, records});
  return LoadLayers(layers, grid.Node(0, 0), grid.Node(grid.columns - 1, grid.rows - 1));
}

int32_t LoadedRoadMap::LoadLayers(const std::vector<Layer>& layers, NetPoint low, NetPoint high) {
  return LoadMaps({{layers, low, high}});
}

int32_t LoadedRoadMap::LoadMaps(const std::vector<MapLayers>& maps) {
  if (!m_pSet || maps.empty()) return -1;
  m_files.clear();
  m_sources.clear();
  size_t total = 0;
  // The total is needed up front: m_sources gets its full size once, because the layer table later
  // keeps a pointer to its elements.
  for (const MapLayers& m : maps) total += m.layers.size();
  // Table-wide layer numbers: the maps' layers one after the other.
  m_sources = std::vector<kxCBlockListSource>(total);
  std::vector<kxMapEntry_t> entries(maps.size());
  size_t next = 0;
  for (size_t n = 0; n < maps.size(); ++n) {
    const MapLayers& map = maps[n];
    double west = 0, south = 0, east = 0, north = 0;
    ToDegrees(map.low, &west, &south);
    ToDegrees(map.high, &east, &north);
    const float bounds[4] = {static_cast<float>(west), static_cast<float>(east),
                             static_cast<float>(south), static_cast<float>(north)};
    std::vector<ImageMember> members;
    const int layerCount = static_cast<int>(map.layers.size());
    IniSection section{"LAYERS", {{"NUMBER", std::to_string(layerCount)}}};
    // `i` restarts with each map while `next` runs on. After a first map of two layers, the second
    // map's layer 0 uses source 2 but is again named road0 with id 100.
    for (int i = 0; i < layerCount; ++i, ++next) {
      const std::string base = "road" + std::to_string(i);
      const kxIntRect_t box = BoxOf(map.layers[i].records);
      Bytes file = LayerHeader(static_cast<int16_t>(100 + i), map.layers[i].type, bounds, box,
                               headerTransform ? &m_Context.transform : nullptr);
      const Bytes block = PlainBlock(map.layers[i].records);
      // Must come before the block is appended, as the file size is then still the header's 88
      // bytes, which is the block's offset.
      m_sources[next].entries.push_back(
          {static_cast<uint32_t>(file.size()), static_cast<uint32_t>(block.size()), box});
      file.insert(file.end(), block.begin(), block.end());
      // A deque keeps its elements in place when it grows at the end, so the file pointers taken
      // here stay valid through later layers.
      m_files.emplace_back(file);
      m_sources[next].file = &m_files.back();
      members.push_back({base + ".lay", file});
      members.push_back({base + ".clt", Bytes(8, 0)});
      section.keys.push_back({std::to_string(i), "n" + std::to_string(i) + " " + base});
    }
    char rect[96];
    std::snprintf(rect, sizeof rect, "%g %g %g %g", west, east, south, north);
    const std::string ini = BuildIni(
        {section, {"LIMITRECTANGLE", {{"BOUNDRECT", rect}}}, {"MAP_INFO", {{"BND_BOX", rect}}}});
    members.push_back({"roads.ini", Bytes(ini.begin(), ini.end())});
    if (n == 0) members.insert(members.end(), extraMembers.begin(), extraMembers.end());
    const std::string image = n == 0 ? kImage : "\\Maps\\Roads" + std::to_string(n) + ".imi";
    m_pRoot->Write(image, BuildMapImage(members));
    // The image has to be mounted before the map set loads, since the entry names an ini file
    // inside it. After a failed mount, images already mounted stay until the destructor.
    if (ImageMount::Mount(image.c_str()) < 0) return -1;
    entries[n].Set("roads.ini", "", image.c_str());
  }
  const int32_t result = m_pSet->Load(entries.data(), static_cast<uint16_t>(entries.size()));
  // Installed whatever the load returned, provided a layer table exists.
  if (kxCLayerTable* table = Table())
    table->indexOps = {&kxCBlockListIndex::Create, &kxCBlockListIndex::IndexValue,
                       m_sources.data()};
  return result;
}

}  // namespace kxtest
