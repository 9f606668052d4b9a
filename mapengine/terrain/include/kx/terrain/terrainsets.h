// Terrain block sets: the terrain configuration ("topo3d.ini", sections
// "BLX0" to "BLX9"), elevation block files with their tile index, the sets'
// extents and cell grids, and the choice of the set and scale for a view.
//
// Block file (little-endian), header of 102 bytes:
//   0x00 u16 version (4 or higher)      0x02 u16 offset of the tile index
//   0x04 u32 width in cells              0x08 u32 height in cells
//   0x0C u16 tile width  0x0E u16 tile height  0x10 u16 tiles across
//   0x12 u16 tiles down  0x14 f64 south-west longitude  0x1C f64 latitude
//   0x24 f64 cell width  0x2C f64 cell height (degrees)
//   0x34 i16 lowest  0x36 i16 highest  0x38 i16 elevation multiplier
//   0x3A u32 largest unpacked tile stream; 40 bytes not read
// Tile index: 8-byte entries row after row (u32 packed data offset, u16
// stream length for the decoder, u16 packed length, 0 = no data).
//
// Cell coordinates are 20.12 fixed point from the set's grid origin (one
// tile edge south-west of its corner), x east, y north. Header counts, the
// tile index and every entry are checked against the file; tiles must have
// the decoder's edge. Configured paths with ".." or UNC forms are refused
// and drive names stay under the device root.
#pragma once

#include <cstdint>
#include <string>
#include <vector>

#include "kx/configfile.h"
#include "kx/enginefile.h"
#include "kx/view/view_transform.h"

constexpr int16_t kxNoElevation = -16192;  // sample bit pattern 0xC0C0
constexpr int32_t kxTerrainBlockHeaderBytes = 102;
constexpr int32_t kxTerrainMaxSets = 20;

struct kxTerrainIndexEntry_t {
  uint32_t offset = 0;
  uint16_t streamLength = 0;  // handed to the decoder
  uint16_t packedLength = 0;  // 0: the tile has no data
};

struct kxTerrainScale_t {
  double scale = 0;
  int16_t metricStep = 0;    // metres
  int16_t imperialStep = 0;  // feet
  int16_t param = 0;
};

struct kxTerrainBlock_t {
  uint16_t version = 0, indexOffset = 0;
  uint32_t width = 0, height = 0;
  uint16_t tileWidth = 0, tileHeight = 0, tilesAcross = 0, tilesDown = 0;
  double longitude = 0, latitude = 0, cellWidth = 0, cellHeight = 0;
  int16_t lowest = 0, highest = 0, multiplier = 1;
  uint32_t largestStream = 0;
  kxCEngineFile file;
  uint32_t fileSize = 0;
  // Tile rectangle; after opening relative to the set (first tile 1, 1).
  int32_t firstColumn = 0, firstRow = 0, lastColumn = 0, lastRow = 0;
  double cornerLongitude = 0, cornerLatitude = 0;
  int32_t x0 = 0, y0 = 0, x1 = 0, y1 = 0;  // in the set's cells
  std::string path, name;
};

// Degrees to a set's cells, and cells to screen pixels for the current view.
class kxCTerrainTransform : public kxITerrainTransform {
 public:
  double cellWidth1024 = 0, cellHeight1024 = 0;
  double cellWidth4096 = 0, cellHeight4096 = 0;  // cell size / 4096
  double originLongitude = 0, originLatitude = 0;
  int32_t coef[4] = {};              // pixels per cell, 10 fraction bits
  int32_t centreX = 0, centreY = 0;  // 20.12 cells
  int32_t rangeLimit = 0;

  // From the view's matrix: a, c x pixels and e, g y pixels per degree of
  // longitude and latitude; the centre in degrees.
  void SetViewDegrees(double a, double c, double e, double g, double centreLongitude,
                      double centreLatitude);
  // kxITerrainTransform: the view's map plane has Y = -latitude.
  void SetView(double m00, double m01, double m10, double m11, double u0, double u1) override;
  int DegreesToCells(double X, double Y, int32_t out[2]) override;
  int DegreesToCellExtent(double dX, double dY, int32_t out[2]) override;
};

// Longitude and latitude to cells from the grid origin (each axis clamped to
// +-2147483647 and truncated); the extent form leaves the origin out.
void kxTerrainDegreesToCells(const kxCTerrainTransform& t, const double lonLat[2],
                             int32_t cells[2]);
void kxTerrainDegreesToCellExtent(const kxCTerrainTransform& t, const double lonLat[2],
                                  int32_t cells[2]);
// Cells (20.12) to screen pixels relative to the view centre; the vector
// form leaves the centre out.
// 64-bit products give the 32-bit results wherever those do not overflow.
inline void kxTerrainVectorToScreen(const kxCTerrainTransform& t, const int32_t v[2],
                                    int32_t s[2]) {
  const int64_t dx = v[0], dy = v[1];
  s[0] = static_cast<int32_t>((t.coef[0] * dx + t.coef[1] * dy + 2097152) >> 22);
  s[1] = static_cast<int32_t>((t.coef[3] * dy + t.coef[2] * dx + 2097152) >> 22);
}
inline void kxTerrainCellToScreen(const kxCTerrainTransform& t, const int32_t p[2], int32_t s[2]) {
  const int32_t d[2] = {static_cast<int32_t>(static_cast<int64_t>(p[0]) - t.centreX),
                        static_cast<int32_t>(static_cast<int64_t>(p[1]) - t.centreY)};
  kxTerrainVectorToScreen(t, d, s);
}

struct kxTerrainSet_t {
  kxCTerrainTransform* transform = nullptr;
  kxTerrainBlock_t* blocks = nullptr;  // first block of the set
  int32_t blockCount = 0, scaleCount = 0;
  std::vector<kxTerrainScale_t> scales;
  kxTerrainBlock_t* lastHit = nullptr;
  double upperScale = 0, lowerScale = 0;
  int32_t firstColumn = 1, firstRow = 1, columns = 0, rows = 0;
  int32_t extentWidth = 0, extentHeight = 0;
  double cornerLongitude = 0, cornerLatitude = 0;
  int32_t x0 = 0, y0 = 0, x1 = 0, y1 = 0;
  int32_t tileBytes = 0;
  int16_t tileEdge = 0;
  int32_t decodedSlots = 0, streamSlots = 0, indexSlots = 0, gridKiB = 0;
  int32_t sampleBufferBytes = 0;
  int16_t lowest = 0, highest = 0;
  int32_t labelMode = 2, realCenter = 0, screenMesh = 10;
  int32_t contourStep = 100 << 12;
  int32_t showNodes = 0, autoStep = 1;
  int32_t source = 0;  // 0 a detail map's configuration, 1 the base map's
};

// Cache dimensions handed to the tile cache: maxima over the sets.
struct kxTerrainCacheDims_t {
  int32_t decodedSlots = 1, streamSlots = 1, indexSlots = 1, gridKiB = 32;
  uint32_t largestStream = 0;
  int32_t tileBytes = 0;
};

struct kxCTerrainSets {
  kxCTerrainSets() = default;
  ~kxCTerrainSets();
  kxCTerrainSets(const kxCTerrainSets&) = delete;
  kxCTerrainSets& operator=(const kxCTerrainSets&) = delete;

  int16_t setCount = 0;
  int32_t blockCount = 0;
  std::vector<kxTerrainSet_t> sets;
  std::vector<kxCTerrainTransform> transforms;
  std::vector<kxTerrainBlock_t> blocks;
  int32_t cacheState = 0;  // -1 after opening; the tile cache sets 0
  kxTerrainCacheDims_t dims;
  int16_t current = -1;
  int32_t scaleIndex = 0;
  kxCTerrainTransform* transform = nullptr;
  int16_t multiplier = 1;
  std::string folder;
};

// Where terrain configurations are looked for: the map sources in order.
struct kxTerrainSource_t {
  int32_t kind = 0;   // 1 = the base map
  std::string image;  // the map's image, empty for a plain folder
};
struct kxTerrainWorkspace_t {
  std::string folder;  // terrain folder (ends in a separator, or empty)
  std::vector<kxTerrainSource_t> sources;
  int32_t loaded = 0;
  char section[8] = "BLX0";
};

// Reads the configurations and opens the sets; ws.loaded is 1 when every set
// was read and opened.
bool kxTerrainLoadConfig(kxTerrainWorkspace_t& ws, ConfigFile* fallback, kxCTerrainSets& sets);
bool kxTerrainSetsAlloc(kxCTerrainSets& sets, int32_t setCount, const int32_t* blockCounts,
                        const int32_t* scaleCounts);
void kxTerrainSetsFree(kxCTerrainSets& sets);
// Reads set `index` from one section of a configuration.
bool kxTerrainReadSet(kxCTerrainSets& sets, int32_t index, ConfigFile& cfg, const char* section,
                      int32_t source, const std::string& image);
bool kxTerrainSetsOpen(kxCTerrainSets& sets);
// The view box in degrees: minimum and maximum longitude, minimum and
// maximum latitude.
int32_t kxTerrainSetsSelect(kxCTerrainSets& sets, double scale, const double box[4]);
// 3 no set serves the view, 0 nothing changed, 2 the set or scale changed.
int32_t kxTerrainSetsUpdate(kxCTerrainSets& sets, double scale, const double box[4]);
kxTerrainSet_t* kxTerrainSetsCurrent(kxCTerrainSets& sets);
// The previous index (-1 none); -2 for an index outside the sets.
int32_t kxTerrainSetsUse(kxCTerrainSets& sets, int32_t index);
int32_t kxTerrainSetIndex(const kxCTerrainSets& sets, const kxTerrainSet_t* set);
// 20.12 metres.
int32_t kxTerrainContourStep(kxCTerrainSets& sets, bool metric);

// View parallelogram: origin and two edge vectors in 20.12 cells.
struct kxTerrainView_t {
  int32_t x = 0, y = 0, ax = 0, ay = 0, bx = 0, by = 0;
};
struct kxCellRect_t {
  int32_t x0 = 0, y0 = 0, x1 = 0, y1 = 0;
};
kxCellRect_t kxCellRectOfView(const kxTerrainView_t& v);
bool kxCellRectsIntersect(const kxCellRect_t& a, const kxCellRect_t& b);
bool kxTerrainSetIntersectsView(const kxTerrainSet_t& set, const kxTerrainView_t& v);

kxTerrainBlock_t* kxTerrainSetFindBlock(kxTerrainSet_t& set, int32_t column, int32_t row);
int32_t kxTerrainBlockTileNumber(const kxTerrainBlock_t& b, int32_t column, int32_t row);
// False on a short read or an entry whose data lies outside the file.
bool kxTerrainBlockReadIndexEntry(kxTerrainBlock_t& b, int32_t number, kxTerrainIndexEntry_t& e);
// False when the packed data does not fit the buffer or cannot be read.
bool kxTerrainBlockReadTile(kxTerrainBlock_t& b, const kxTerrainIndexEntry_t& e, uint8_t* buffer,
                            uint32_t capacity);
