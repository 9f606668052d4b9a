// Terrain configuration, block files and the choice of the set for a view.
#include "kx/terrain/terrainsets.h"

#include <algorithm>
#include <cmath>
#include <cstdlib>
#include <cstring>

#include "ce/bytes.h"
#include "kx/enginelock.h"
#include "kx/fileservice.h"
#include "kx/imagepath.h"
#include "kx/mapconfig/mapconfig.h"
#include "kx/mapconfig/scales.h"
#include "kx/terrain/tilecodec.h"
#include "kx/view/map_axes.h"

namespace {

constexpr double kScaleEpsilon = 0.00001;
constexpr int32_t kFileError = 3;

int32_t ToCells(double value, double origin, double size4096) {
  double v = (value - origin) / size4096;
  if (std::isnan(v)) return 0;
  if (std::fabs(v) > 2147483647.0) v = std::copysign(2147483647.0, v);
  return static_cast<int32_t>(v);
}

int32_t Truncate32(double v) {
  if (std::isnan(v)) return 0;
  return static_cast<int32_t>(std::clamp(v, -2147483647.0, 2147483647.0));
}

// Rounds 1/4096 cells up to whole cells: 4096 gives 1 and 4097 gives 2. Subtracting 1 cannot
// overflow for values from ToCells, whose lowest result is -2147483647.
int32_t RoundUpCell(int32_t v) { return ((v - 1) >> 12) + 1; }

// Tokens of a configuration value; missing numbers read as 0.
struct Tokens {
  char text[256];
  kxCTokenizer t;
  Tokens(ConfigFile& cfg, const char* section, const char* key, const char* def) {
    cfg.GetString(section, key, def, text, sizeof text);
    t = kxCTokenizer(text);
  }
  // An empty token and the end of the text both come back as null, which is what lets Int and
  // Double turn them into 0.
  const char* Next() {
    char* tok = t.NextToken();
    return tok && *tok ? tok : nullptr;
  }
  int32_t Int() {
    const char* tok = Next();
    return tok ? static_cast<int32_t>(std::strtol(tok, nullptr, 10)) : 0;
  }
  double Double() {
    const char* tok = Next();
    return tok ? std::strtod(tok, nullptr) : 0.0;
  }
  bool Empty() const { return text[0] == 0; }
};

double NotNegative(double v) { return v < 0 ? 0 : v; }

// The default zoom table's scale of a level, moved one zoom level down.
double ZoomScaleBelow(int32_t level) {
  double s = 0, previous = 0;
  // Levels above 19 use the scale of level 19.
  kxZoomLevelScale(&s, -1, std::min(level, 19));
  kxZoomSnapDown(&s, &previous, -1);
  return s;
}

// The fields are read one by one as little-endian values at fixed offsets. Some, such as the
// 32-bit value at 0x3A, are not aligned, so a plain struct laid over the bytes would not match.
bool ReadHeader(kxTerrainBlock_t& b) {
  uint8_t h[kxTerrainBlockHeaderBytes];
  if (kxCEngineFile::ReadAtExact(&b.file, 0, 0, sizeof h, h) < 0) return false;
  b.version = ce::get_le16(h + 0x00);
  b.indexOffset = ce::get_le16(h + 0x02);
  b.width = ce::get_le32(h + 0x04);
  b.height = ce::get_le32(h + 0x08);
  b.tileWidth = ce::get_le16(h + 0x0C);
  b.tileHeight = ce::get_le16(h + 0x0E);
  b.tilesAcross = ce::get_le16(h + 0x10);
  b.tilesDown = ce::get_le16(h + 0x12);
  b.longitude = ce::get_le_f64(h + 0x14);
  b.latitude = ce::get_le_f64(h + 0x1C);
  b.cellWidth = ce::get_le_f64(h + 0x24);
  b.cellHeight = ce::get_le_f64(h + 0x2C);
  b.lowest = static_cast<int16_t>(ce::get_le16(h + 0x34));
  b.highest = static_cast<int16_t>(ce::get_le16(h + 0x36));
  b.multiplier = static_cast<int16_t>(ce::get_le16(h + 0x38));
  b.largestStream = ce::get_le32(h + 0x3A);
  return true;
}

// Opens a block and checks its header against the file and the decoder.
bool OpenBlock(kxTerrainBlock_t& b) {
  if (b.path.empty() || !kxCEngineFile::Register(b.path.c_str(), &b.file)) {
    kxNotifyEngineError(kFileError);
    return false;
  }
  if (!kxCEngineFile::Open(&b.file)) return false;
  // Seeking to the end yields the file size, against which the header, the index and later each
  // tile are checked.
  const int32_t size = kxCEngineFile::Seek(&b.file, 2, 0);
  if (size < kxTerrainBlockHeaderBytes || !ReadHeader(b)) return false;
  b.fileSize = static_cast<uint32_t>(size);
  if (b.version < 4) return false;
  if (b.tileWidth != kxTileEdge || b.tileHeight != kxTileEdge) return false;
  if (b.tilesAcross == 0 || b.tilesDown == 0) return false;
  // The index holds 8 bytes per tile. The product is formed in 64 bits because two 16-bit counts
  // times 8 can exceed 32 bits, and a wrapped value would pass the size test.
  const uint64_t indexEnd =
      b.indexOffset + 8ull * static_cast<uint64_t>(b.tilesAcross) * b.tilesDown;
  if (indexEnd > b.fileSize) return false;
  // Written as a negated comparison so that NaN is refused together with zero and negative sizes,
  // by which the code below divides.
  if (!(b.cellWidth > 0) || !(b.cellHeight > 0) || !std::isfinite(b.longitude) ||
      !std::isfinite(b.latitude))
    return false;
  // Finds the block's place on a tile lattice that starts at longitude -180 and latitude -90. The
  // added half tile makes the later division round to the nearest tile. For a tile of 64 cells, a
  // corner at cell 63.9 gives 95.9, and 95 / 64 is column 1; without the half it would slip to
  // column 0.
  const double col = (b.longitude + 180.0) / b.cellWidth + (b.tileWidth >> 1);
  const double row = (b.latitude + 90.0) / b.cellHeight + (b.tileHeight >> 1);
  // The limit keeps the casts to int32_t in range, and NaN fails the test too.
  if (!(col >= 0 && col < 2e9 && row >= 0 && row < 2e9)) return false;
  b.firstColumn = static_cast<int32_t>(col) / b.tileWidth;
  b.firstRow = static_cast<int32_t>(row) / b.tileHeight;
  b.lastColumn = b.firstColumn + b.tilesAcross - 1;
  b.lastRow = b.firstRow + b.tilesDown - 1;
  b.cornerLongitude = b.longitude;
  b.cornerLatitude = b.latitude;
  return true;
}

// Opens the blocks of one set, places them on a common lattice and derives the set's extent and
// transform. The steps build on each other: the tile ranges come from the block headers, the
// transform from the lowest corner, and the cell extents from the transform.
bool OpenSet(kxCTerrainSets& sets, int32_t index) {
  kxTerrainSet_t& s = sets.sets[index];
  if (s.blockCount < 1 || s.scaleCount < 1) return false;
  bool ok = true;
  // OpenBlock stands before the && so that it runs for each block, even after one has failed.
  for (int32_t i = 0; i < s.blockCount; ++i) ok = OpenBlock(s.blocks[i]) && ok;
  if (!ok) return false;
  const kxTerrainBlock_t& first = s.blocks[0];
  s.tileEdge = static_cast<int16_t>(first.tileWidth);
  int32_t c0 = first.firstColumn, r0 = first.firstRow, c1 = first.lastColumn, r1 = first.lastRow;
  s.cornerLongitude = first.cornerLongitude;
  s.cornerLatitude = first.cornerLatitude;
  s.lowest = first.lowest;
  s.highest = first.highest;
  for (int32_t i = 1; i < s.blockCount; ++i) {
    const kxTerrainBlock_t& b = s.blocks[i];
    // The grid and the transform use one tile edge for the whole set, so a block with another edge
    // cannot join it.
    if (b.tileWidth != s.tileEdge || b.tileHeight != s.tileEdge) return false;
    c0 = std::min(c0, b.firstColumn);
    r0 = std::min(r0, b.firstRow);
    c1 = std::max(c1, b.lastColumn);
    r1 = std::max(r1, b.lastRow);
    s.cornerLongitude = std::min(s.cornerLongitude, b.cornerLongitude);
    s.cornerLatitude = std::min(s.cornerLatitude, b.cornerLatitude);
    s.lowest = std::min(s.lowest, b.lowest);
    s.highest = std::max(s.highest, b.highest);
  }
  for (int32_t i = 0; i < s.blockCount; ++i) {
    kxTerrainBlock_t& b = s.blocks[i];
    // Shifts the tile numbers so that the lowest column and row of the set become 1. If the blocks
    // start at column 37, c0 - 1 is 36 and the first column turns into 1.
    b.firstColumn -= c0 - 1;
    b.lastColumn -= c0 - 1;
    b.firstRow -= r0 - 1;
    b.lastRow -= r0 - 1;
  }
  s.firstColumn = 1;
  s.firstRow = 1;
  s.columns = c1 - c0 + 1;
  s.rows = r1 - r0 + 1;
  const int32_t m = s.blocks[s.blockCount - 1].multiplier;
  s.lowest = static_cast<int16_t>(s.lowest * m);
  s.highest = static_cast<int16_t>(s.highest * m);
  s.extentWidth = s.columns * s.tileEdge;
  s.extentHeight = s.rows * s.tileEdge;
  // A decoded tile takes two bytes per cell.
  s.tileBytes = s.tileEdge * s.tileEdge * 2;

  kxCTerrainTransform& t = *s.transform;
  t.cellWidth1024 = first.cellWidth * 1024.0;
  t.cellHeight1024 = first.cellHeight * 1024.0;
  // This is the size of 1/4096 cell in degrees, the divisor ToCells expects.
  t.cellWidth4096 = first.cellWidth / 4096.0;
  t.cellHeight4096 = first.cellHeight / 4096.0;
  // The origin lies one tile outside the lowest corner, which agrees with tile numbers that start
  // at 1: the corner falls on cell tileEdge, the first cell of tile 1.
  t.originLongitude = s.cornerLongitude - s.tileEdge * first.cellWidth;
  t.originLatitude = s.cornerLatitude - s.tileEdge * first.cellHeight;

  for (int32_t i = 0; i < s.blockCount; ++i) {
    kxTerrainBlock_t& b = s.blocks[i];
    const double corner[2] = {b.cornerLongitude, b.cornerLatitude};
    int32_t cells[2];
    kxTerrainDegreesToCells(t, corner, cells);
    // The extents are in whole cells. The lower corner is rounded down from 1/4096 cells, and x1
    // and y1 lie one past the last cell.
    b.x0 = cells[0] >> 12;
    b.y0 = cells[1] >> 12;
    b.x1 = b.x0 + static_cast<int32_t>(b.width);
    b.y1 = b.y0 + static_cast<int32_t>(b.height);
    if (i == 0) {
      s.x0 = b.x0, s.y0 = b.y0, s.x1 = b.x1, s.y1 = b.y1;
    } else {
      s.x0 = std::min(s.x0, b.x0), s.y0 = std::min(s.y0, b.y0);
      s.x1 = std::max(s.x1, b.x1), s.y1 = std::max(s.y1, b.y1);
    }
  }
  // A step of 100 metres in 1/4096 units, kept until kxTerrainContourStep stores another.
  s.contourStep = 100 << 12;
  auto slots = [](int32_t& v) {
    // A slot count outside 1 to 252 falls back to a single slot. This also catches the 0 that a
    // missing number in the configuration produces.
    if (v < 1 || v > 252) v = 1;
  };
  slots(s.decodedSlots);
  slots(s.streamSlots);
  slots(s.indexSlots);
  if (s.gridKiB <= 0) s.gridKiB = 32;
  if (s.screenMesh <= 0) s.screenMesh = 8;
  if (s.labelMode < 1 || s.labelMode > 3) s.labelMode = 1;
  return true;
}

}  // namespace

// ---- transform -----------------------------------------------------------------

void kxTerrainDegreesToCells(const kxCTerrainTransform& t, const double p[2], int32_t cells[2]) {
  cells[0] = ToCells(p[0], t.originLongitude, t.cellWidth4096);
  cells[1] = ToCells(p[1], t.originLatitude, t.cellHeight4096);
}

// Converts a distance rather than a position, so no origin is subtracted.
void kxTerrainDegreesToCellExtent(const kxCTerrainTransform& t, const double v[2],
                                  int32_t cells[2]) {
  cells[0] = ToCells(v[0], 0, t.cellWidth4096);
  cells[1] = ToCells(v[1], 0, t.cellHeight4096);
}

void kxCTerrainTransform::SetViewDegrees(double a, double c, double e, double g, double lon,
                                         double lat) {
  // The coefficients are products with 1024 cells. With cells of 0.5 degrees, a = 20 gives 512 *
  // 20 = 10240.
  coef[0] = Truncate32(cellWidth1024 * a);
  coef[1] = Truncate32(cellHeight1024 * c);
  coef[2] = Truncate32(cellWidth1024 * e);
  coef[3] = Truncate32(cellHeight1024 * g);
  centreX = ToCells(lon, originLongitude, cellWidth4096);
  centreY = ToCells(lat, originLatitude, cellHeight4096);
  // The limit is kept only while each coefficient fits within 32751 either way; otherwise it
  // becomes 0. With cells of 0.5 degrees, a = 64 gives 32768 and already clears it.
  rangeLimit = 32751;
  for (int32_t k : coef)
    if (k > 32751 || k < -32751) rangeLimit = 0;
}

void kxCTerrainTransform::SetView(double m00, double m01, double m10, double m11, double u0,
                                  double u1) {
  // The view's y axis is not latitude, so the y factors take the axis sign and the centre is
  // converted to a latitude first.
  SetViewDegrees(m00, kxViewYSign * m01, m10, kxViewYSign * m11, u0, kxLatitudeFromViewY(u1));
}

int kxCTerrainTransform::DegreesToCells(double X, double Y, int32_t out[2]) {
  const double p[2] = {X, kxLatitudeFromViewY(Y)};
  kxTerrainDegreesToCells(*this, p, out);
  return 1;
}

int kxCTerrainTransform::DegreesToCellExtent(double dX, double dY, int32_t out[2]) {
  // A y distance needs only the sign of the view axis; the latitude conversion applies to
  // positions.
  const double v[2] = {dX, kxViewYSign * dY};
  kxTerrainDegreesToCellExtent(*this, v, out);
  return 1;
}

// ---- collection -----------------------------------------------------------------

kxCTerrainSets::~kxCTerrainSets() { kxTerrainSetsFree(*this); }

bool kxTerrainSetsAlloc(kxCTerrainSets& sets, int32_t setCount, const int32_t* blockCounts,
                        const int32_t* scaleCounts) {
  // The old contents go first, so refused counts leave an empty collection and not the previous
  // one.
  kxTerrainSetsFree(sets);
  if (setCount <= 0 || setCount > kxTerrainMaxSets) return false;
  int32_t total = 0;
  for (int32_t i = 0; i < setCount; ++i) {
    if (blockCounts[i] < 0 || blockCounts[i] > 1000 || scaleCounts[i] < 0 || scaleCounts[i] > 1000)
      return false;
    total += blockCounts[i];
  }
  // All three arrays get their final size before pointers into them are taken. Resizing transforms
  // or blocks afterwards would leave the pointers stored in the sets dangling.
  sets.sets.resize(setCount);
  sets.transforms.resize(setCount);
  sets.blocks.resize(total);
  int32_t at = 0;
  for (int32_t i = 0; i < setCount; ++i) {
    kxTerrainSet_t& s = sets.sets[i];
    s.transform = &sets.transforms[i];
    // Each set owns a consecutive run of the shared block array. With block counts 2 and 3, the
    // second set starts at index 2.
    s.blocks = sets.blocks.data() + at;
    s.blockCount = blockCounts[i];
    s.scaleCount = scaleCounts[i];
    s.scales.resize(scaleCounts[i]);
    at += blockCounts[i];
  }
  sets.setCount = static_cast<int16_t>(setCount);
  sets.blockCount = total;
  sets.current = -1;
  sets.transform = nullptr;
  // The choice starts at the last scale of the last set, until kxTerrainSetsUpdate picks one.
  sets.scaleIndex = sets.sets.back().scaleCount - 1;
  sets.multiplier = 1;
  return true;
}

void kxTerrainSetsFree(kxCTerrainSets& sets) {
  // The files are closed while their blocks still exist. Calling this again on an empty collection
  // does no harm, which matters because both the accessor's Release and the destructor call it.
  for (kxTerrainBlock_t& b : sets.blocks)
    if (b.file.IsOpen()) kxCEngineFile::Close(&b.file);
  sets.sets.clear();
  sets.transforms.clear();
  sets.blocks.clear();
  sets.setCount = 0;
  sets.blockCount = 0;
  sets.current = -1;
  sets.transform = nullptr;
}

// Fills one set from its section without opening block files. A bad block name makes the result
// false, but the remaining blocks and settings are still read.
bool kxTerrainReadSet(kxCTerrainSets& sets, int32_t index, ConfigFile& cfg, const char* section,
                      int32_t source, const std::string& image) {
  if (index < 0 || index >= sets.setCount) return false;
  kxTerrainSet_t& s = sets.sets[index];
  s.source = source;

  // Folder of the block files.
  std::string folder = sets.folder;
  {
    char text[256];
    cfg.GetString(section, "path", "", text, sizeof text);
    if (text[0]) {
      std::string checked;
      if (!kxCheckConfiguredName(text, checked) || checked.empty()) return false;
      // Only a drive name is absolute; it was made device-absolute above.
      folder = text[1] == ':' ? checked : sets.folder + checked;
      if (folder.back() != '\\') folder += '\\';
    }
  }
  bool ok = true;
  for (int32_t b = 0; b < s.blockCount; ++b) {
    kxTerrainBlock_t& block = s.blocks[b];
    const char key[2] = {static_cast<char>('0' + b), 0};
    char text[256];
    cfg.GetString(section, key, "", text, sizeof text);
    std::string file = text, name;
    // The value has the form "file, name": "north.blk, North" gives the file north.blk and the
    // name North. Without a comma the name stays empty.
    const size_t comma = file.find(',');
    if (comma != std::string::npos) {
      size_t n = comma + 1;
      while (n < file.size() && (file[n] == ' ' || file[n] == '\t')) ++n;
      name = file.substr(n);
      file.erase(comma);
    }
    while (!file.empty() && (file.back() == ' ' || file.back() == '\t')) file.pop_back();
    block.name = name;
    block.path.clear();
    // The name must pass the containment check before it is joined to the folder or the image
    // path. A refused block keeps an empty path.
    if (file.empty() || !kxIsContainedName(file.c_str())) {
      ok = false;
      continue;
    }
    if (!image.empty()) {
      char path[kxInImagePathSize];
      // A block that is missing from the image keeps an empty path without failing here; OpenBlock
      // refuses the empty path later.
      if (ImagePath::Build(image.c_str(), file.c_str(), path) && kxActiveFileHooks().Exists(path))
        block.path = path;
    } else {
      block.path = folder + file;
    }
  }

  Tokens scales(cfg, section, "scales", "");
  Tokens range(cfg, section, "scale_range", "");
  if (!scales.Empty() && !range.Empty()) {
    // The configured scales and the lower bound are lowered by a tiny amount. Select asks for a
    // scale above the lower bound, so a view exactly at the configured value would otherwise miss
    // the set.
    for (kxTerrainScale_t& sc : s.scales) sc.scale = NotNegative(scales.Double() - kScaleEpsilon);
    s.lowerScale = NotNegative(range.Double() - kScaleEpsilon);
    // The upper bound stays exact because its test includes equality.
    s.upperScale = NotNegative(range.Double());
  } else {
    // Without explicit scales, they follow from consecutive zoom levels. Index 5 with three scales
    // uses levels 5, 6 and 7, and level 8 for the upper bound; levels stop at 19.
    const int32_t lower = std::clamp(cfg.GetInt(section, "lower_scale_index", 0), 0, 19);
    for (int32_t i = 0; i < s.scaleCount; ++i)
      s.scales[i].scale = ZoomScaleBelow(std::min(lower + i, 19));
    s.lowerScale = ZoomScaleBelow(lower);
    s.upperScale = ZoomScaleBelow(std::min(lower + s.scaleCount, 19));
  }
  Tokens params(cfg, section, "params", "");
  // The list holds three numbers per scale, in the order read here. A list that is too short
  // leaves zeros for the rest.
  for (kxTerrainScale_t& sc : s.scales) {
    sc.metricStep = static_cast<int16_t>(params.Int());
    sc.imperialStep = static_cast<int16_t>(params.Int());
    sc.param = static_cast<int16_t>(params.Int());
  }
  // Missing numbers read as 0 and are replaced by usable defaults when OpenSet runs.
  Tokens memory(cfg, section, "memory", "");
  s.decodedSlots = memory.Int();
  s.streamSlots = memory.Int();
  s.indexSlots = memory.Int();
  s.gridKiB = memory.Int();
  s.screenMesh = cfg.GetInt(section, "screen_mesh", 10);
  s.labelMode = cfg.GetInt(section, "label_mode", 2);
  s.realCenter = cfg.GetInt(section, "real_center", 0);
  s.showNodes = cfg.GetInt(section, "show_nodes", 0);
  s.autoStep = cfg.GetInt(section, "auto_step", 1);
  return ok;
}

// Opens each set and collects the largest cache needs, so that one set of dimensions covers all of
// them. A failed set makes the result false and adds nothing to the sizes, but the others are
// still tried.
bool kxTerrainSetsOpen(kxCTerrainSets& sets) {
  bool ok = sets.setCount > 0;
  kxTerrainCacheDims_t d;
  d.gridKiB = 1;
  bool any = false;
  for (int32_t i = 0; i < sets.setCount; ++i) {
    if (!OpenSet(sets, i)) {
      ok = false;
      continue;
    }
    const kxTerrainSet_t& s = sets.sets[i];
    d.decodedSlots = std::max(d.decodedSlots, s.decodedSlots);
    d.streamSlots = std::max(d.streamSlots, s.streamSlots);
    d.indexSlots = std::max(d.indexSlots, s.indexSlots);
    d.gridKiB = std::max(d.gridKiB, s.gridKiB);
    d.tileBytes = std::max(d.tileBytes, s.tileBytes);
    for (int32_t b = 0; b < s.blockCount; ++b)
      d.largestStream = std::max(d.largestStream, s.blocks[b].largestStream);
    any = true;
  }
  // With no usable set, the grid size takes the same 32 KiB that OpenSet uses as its default.
  if (!any) d.gridKiB = 32;
  sets.dims = d;
  sets.cacheState = -1;
  return ok;
}

// Finds up to two configurations, counts their sets, allocates the collection once at its final
// size, then reads and opens the sets. The result is true only if each set could be read and
// opened.
bool kxTerrainLoadConfig(kxTerrainWorkspace_t& ws, ConfigFile* fallback, kxCTerrainSets& sets) {
  ws.loaded = 0;
  sets.folder = ws.folder;
  const std::string defaultFile = ws.folder + "topo3d.ini";
  auto exists = [](const std::string& p) { return kxActiveFileHooks().Exists(p.c_str()) != 0; };
  auto inImage = [](const std::string& image) {
    char path[kxInImagePathSize];
    return ImagePath::Build(image.c_str(), "topo3d.ini", path) ? std::string(path) : std::string();
  };

  ConfigFile firstFile, secondFile;
  // Slot 0 takes an additional source and slot 1 the base. The sets of slot 0 are listed first, so
  // kxTerrainSetsSelect, which takes the first match, prefers them.
  ConfigFile* cfg[2] = {nullptr, nullptr};
  std::string image[2];
  bool haveBase = false;
  for (const kxTerrainSource_t& src : ws.sources) {
    if (src.kind == 1) {
      // Only the first source of kind 1 counts as the base; later ones are ignored.
      if (haveBase) continue;
      haveBase = true;
      const std::string file = src.image.empty() ? defaultFile : inImage(src.image);
      if (!file.empty() && exists(file) && secondFile.Open(file.c_str())) {
        cfg[1] = &secondFile;
      } else {
        // The caller's configuration stands in when the base has no file that opens. It may be
        // null, and the slot is then skipped below.
        cfg[1] = fallback;
      }
      image[1] = src.image;
    } else if (!cfg[0] && !src.image.empty()) {
      // Sources are tried in order until one opens; those after it are not looked at.
      const std::string file = inImage(src.image);
      if (!file.empty() && exists(file) && firstFile.Open(file.c_str())) {
        cfg[0] = &firstFile;
        image[0] = src.image;
      }
    }
  }

  struct Found {
    int32_t config, n, blocks, scales;
  };
  std::vector<Found> found;
  for (int32_t c = 0; c < 2; ++c) {
    if (!cfg[c]) continue;
    // Sections carry one digit, 0 to 9, and the first without blocks ends the search in that file.
    // A gap therefore hides later sections: with 0, 1 and 3 present, only 0 and 1 are found. The
    // limit on sets counts both files together.
    for (int32_t n = 0; n <= 9 && static_cast<int32_t>(found.size()) < kxTerrainMaxSets; ++n) {
      ws.section[3] = static_cast<char>('0' + n);
      Tokens counts(*cfg[c], ws.section, "total_blx_scale", "0 0");
      const int32_t blocks = counts.Int(), scales = counts.Int();
      if (blocks < 1) break;
      found.push_back({c, n, blocks, scales});
    }
  }
  // The digit was changed in the caller's workspace, so it is set back to 0.
  ws.section[3] = '0';
  if (found.empty()) return false;
  std::vector<int32_t> blocks, scales;
  for (const Found& f : found) {
    blocks.push_back(f.blocks);
    scales.push_back(f.scales);
  }
  if (!kxTerrainSetsAlloc(sets, static_cast<int32_t>(found.size()), blocks.data(), scales.data()))
    return false;
  bool ok = true;
  for (size_t i = 0; i < found.size(); ++i) {
    char section[8] = "BLX0";
    section[3] = static_cast<char>('0' + found[i].n);
    // The read stands before && ok so that each set is filled in even after an earlier one failed.
    ok = kxTerrainReadSet(sets, static_cast<int32_t>(i), *cfg[found[i].config], section,
                          found[i].config == 0 ? 0 : 1, image[found[i].config]) &&
         ok;
  }
  // Block files are opened only if the sections of all sets were read without error.
  if (ok && kxTerrainSetsOpen(sets)) ws.loaded = 1;
  return ws.loaded == 1;
}

// ---- choosing ---------------------------------------------------------------------

kxCellRect_t kxCellRectOfView(const kxTerrainView_t& v) {
  // Finds the range one axis of the view parallelogram covers, by adding negative edge parts to
  // the low end and positive ones to the high end. For o = 8192, a = 12288 and b = -4096, the ends
  // are 4096 and 20480, which gives cells 1 to 5. The sums are 64-bit because three int32_t values
  // can leave 32 bits.
  auto axis = [](int32_t o, int32_t a, int32_t b, int32_t& lo, int32_t& hi) {
    int64_t mn = o, mx = o;
    (a < 0 ? mn : mx) += a;
    (b < 0 ? mn : mx) += b;
    lo = static_cast<int32_t>(mn >> 12);
    hi = static_cast<int32_t>(((std::clamp<int64_t>(mx, INT32_MIN + 1, INT32_MAX) - 1) >> 12) + 1);
  };
  kxCellRect_t r;
  axis(v.x, v.ax, v.bx, r.x0, r.x1);
  axis(v.y, v.ay, v.by, r.y0, r.y1);
  return r;
}

bool kxCellRectsIntersect(const kxCellRect_t& a, const kxCellRect_t& b) {
  // The comparisons are strict, so rectangles that merely share an edge count as meeting.
  return !(a.x1 < b.x0 || b.x1 < a.x0 || a.y1 < b.y0 || b.y1 < a.y0);
}

bool kxTerrainSetIntersectsView(const kxTerrainSet_t& set, const kxTerrainView_t& v) {
  const kxCellRect_t r = kxCellRectOfView(v);
  if (!kxCellRectsIntersect(r, {set.x0, set.y0, set.x1, set.y1})) return false;
  // The set's extent is a hull that may contain gaps, so a hit on it must be confirmed by one of
  // the blocks.
  for (int32_t i = 0; i < set.blockCount; ++i) {
    const kxTerrainBlock_t& b = set.blocks[i];
    if (kxCellRectsIntersect(r, {b.x0, b.y0, b.x1, b.y1})) return true;
  }
  return false;
}

int32_t kxTerrainSetsSelect(kxCTerrainSets& sets, double scale, const double box[4]) {
  for (int32_t i = 0; i < sets.setCount; ++i) {
    kxTerrainSet_t& s = sets.sets[i];
    // The scale range excludes its lower end and includes its upper one, so two sets that share a
    // bound do not both claim it. A tile edge of 0 marks a set that OpenSet did not get through.
    if (!(scale > s.lowerScale && scale <= s.upperScale) || s.tileEdge == 0) continue;
    const double lo[2] = {box[0], box[2]}, hi[2] = {box[1], box[3]};
    int32_t a[2], b[2];
    kxTerrainDegreesToCells(*s.transform, lo, a);
    kxTerrainDegreesToCells(*s.transform, hi, b);
    const kxCellRect_t r{a[0] >> 12, a[1] >> 12, RoundUpCell(b[0]), RoundUpCell(b[1])};
    if (!kxCellRectsIntersect(r, {s.x0, s.y0, s.x1, s.y1})) continue;
    sets.current = static_cast<int16_t>(i);
    sets.transform = s.transform;
    return i;
  }
  // Without a match the earlier choice is dropped, so kxTerrainSetsCurrent then returns null.
  sets.current = -1;
  sets.transform = nullptr;
  return -1;
}

// Picks the set and then the scale within it. The answer is 3 when no set fits, 0 when set and
// scale are the same as before, and 2 when either changed.
int32_t kxTerrainSetsUpdate(kxCTerrainSets& sets, double scale, const double box[4]) {
  // The old choice is saved first because kxTerrainSetsSelect overwrites it.
  const int32_t before = sets.current, beforeScale = sets.scaleIndex;
  const int32_t index = kxTerrainSetsSelect(sets, scale, box);
  if (index < 0) return 3;
  kxTerrainSet_t& s = sets.sets[index];
  int32_t chosen = s.scaleCount - 1;
  // Takes the entry just before the first one that is not below the view scale. With entries 10,
  // 20 and 40 and a view scale of 25, the search stops at 40 and chooses index 1. If all entries
  // are below the scale, the last one stays chosen.
  for (int32_t i = 0; i < s.scaleCount; ++i)
    if (!(s.scales[i].scale < scale)) {
      if (i > 0) chosen = i - 1;
      break;
    }
  sets.scaleIndex = chosen;
  sets.multiplier = s.blocks[0].multiplier;
  return index == before && chosen == beforeScale ? 0 : 2;
}

kxTerrainSet_t* kxTerrainSetsCurrent(kxCTerrainSets& sets) {
  return sets.current >= 0 && sets.current < sets.setCount ? &sets.sets[sets.current] : nullptr;
}

// Chooses a set by index, without regard to scale or position, and leaves scaleIndex as it was.
// The error is -2 because -1 is a possible previous index.
int32_t kxTerrainSetsUse(kxCTerrainSets& sets, int32_t index) {
  if (index < 0 || index >= sets.setCount) return -2;
  const int32_t previous = sets.current;
  sets.current = static_cast<int16_t>(index);
  sets.transform = sets.sets[index].transform;
  sets.multiplier = sets.sets[index].blocks[0].multiplier;
  return previous;
}

int32_t kxTerrainSetIndex(const kxCTerrainSets& sets, const kxTerrainSet_t* set) {
  if (!set || sets.sets.empty()) return -1;
  const ptrdiff_t i = set - sets.sets.data();
  return i >= 0 && i < sets.setCount ? static_cast<int32_t>(i) : -1;
}

// Returns the step in 1/4096 metre and stores it in the set. With automatic steps off or the scale
// index out of range, the stored step is returned unchanged.
int32_t kxTerrainContourStep(kxCTerrainSets& sets, bool metric) {
  kxTerrainSet_t* s = kxTerrainSetsCurrent(sets);
  if (!s) return 100 << 12;
  if (!s->autoStep || sets.scaleIndex < 0 || sets.scaleIndex >= s->scaleCount)
    return s->contourStep;
  const kxTerrainScale_t& sc = s->scales[sets.scaleIndex];
  int32_t step;
  if (metric) {
    step = static_cast<int32_t>(static_cast<uint32_t>(sc.metricStep) << 12);
  } else {
    const int32_t feet = sc.imperialStep;
    // One foot is 0.3048 * 4096 = 1248.46 units, which 639212 / 512 matches closely; from 1024
    // feet on, 39950 / 32 is used. For 100 feet, 63921200 >> 9 gives 124846, or about 30.48
    // metres.
    step = feet >= 1024 ? static_cast<int32_t>((static_cast<int64_t>(feet) * 39950) >> 5)
                        : static_cast<int32_t>((static_cast<int64_t>(feet) * 639212) >> 9);
  }
  s->contourStep = step;
  return step;
}

// ---- blocks -----------------------------------------------------------------------

kxTerrainBlock_t* kxTerrainSetFindBlock(kxTerrainSet_t& set, int32_t column, int32_t row) {
  auto holds = [&](const kxTerrainBlock_t* b) {
    return b && column >= b->firstColumn && column <= b->lastColumn && row >= b->firstRow &&
           row <= b->lastRow;
  };
  // The last block found is tried first, which saves the search for neighbouring tiles. Where
  // blocks overlap, this lets an earlier hit win over the array order.
  if (holds(set.lastHit)) return set.lastHit;
  for (int32_t i = 0; i < set.blockCount; ++i)
    if (holds(&set.blocks[i])) return set.lastHit = &set.blocks[i];
  return nullptr;
}

// Tiles are numbered row by row from the block's first tile. For a block 5 tiles across that
// starts at column 1, row 1, tile (3, 2) has the number 5 * 1 + 2 = 7. The tile must lie in the
// block, as kxTerrainSetFindBlock ensures.
int32_t kxTerrainBlockTileNumber(const kxTerrainBlock_t& b, int32_t column, int32_t row) {
  return b.tilesAcross * (row - b.firstRow) + (column - b.firstColumn);
}

bool kxTerrainBlockReadIndexEntry(kxTerrainBlock_t& b, int32_t number, kxTerrainIndexEntry_t& e) {
  if (number < 0 || number >= static_cast<int32_t>(b.tilesAcross) * b.tilesDown) return false;
  uint8_t raw[8];
  const int64_t at = b.indexOffset + 8ll * number;
  if (at + 8 > b.fileSize) return false;
  if (kxCEngineFile::ReadAtExact(&b.file, 0, static_cast<int32_t>(at), 8, raw) < 0) return false;
  e.offset = ce::get_le32(raw);
  e.streamLength = ce::get_le16(raw + 4);
  e.packedLength = ce::get_le16(raw + 6);
  // The sum is 64-bit so that a large offset cannot wrap round and pass. The entry is already
  // filled when this test fails, so callers must go by the result.
  return static_cast<uint64_t>(e.offset) + e.packedLength <= b.fileSize;
}

bool kxTerrainBlockReadTile(kxTerrainBlock_t& b, const kxTerrainIndexEntry_t& e, uint8_t* buffer,
                            uint32_t capacity) {
  // A packed length of 0 leaves nothing to read, and a tile larger than the buffer is refused
  // rather than cut short.
  if (e.packedLength == 0 || e.packedLength > capacity) return false;
  // The range is tested again because the entry comes from the caller. The offset must also fit
  // the signed 32-bit position that ReadAtExact is given.
  if (static_cast<uint64_t>(e.offset) + e.packedLength > b.fileSize || e.offset > INT32_MAX)
    return false;
  return kxCEngineFile::ReadAtExact(&b.file, 0, static_cast<int32_t>(e.offset), e.packedLength,
                                    buffer) >= 0;
}
