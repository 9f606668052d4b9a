// Layer image registry: every tiled raster layer that a registered raster
// map names, opened once and sorted into resolution groups (equal degrees
// per pixel and tile size in degrees). For a view box at a wanted resolution
// it chooses the best group, collects the tiles the view needs, fills the
// gaps from other groups and hands the tiles out coarse first. It owns the
// process-wide cache of tile-index blocks. One per process, created on first
// use, deleted by MapRegistry::RemoveAll. No lock: main thread only.
//
// The tile grid's classes are this registry's records:
//   kxLayerImage = kxCTiledLayer (mapId is the layer index, extra the header
//   word), kxLayerGroup = kxCTileGroup, kxRasterTile = kxCTileRecord,
//   RasterLayerInfo = kxTiledLayerInfo_t.
// Boxes are degrees, Y latitude (map_axes.h); resolutions degrees per pixel.
#pragma once

#include <cstdint>
#include <memory>
#include <vector>

#include "kx/tarray.h"
#include "kx/tileblockcache.h"
#include "kx/tiledimage.h"
#include "kx/view/tile_grid.h"

typedef kxCTiledLayer kxLayerImage;
typedef kxCTileGroup kxLayerGroup;
typedef kxCTileRecord kxRasterTile;
typedef kxTiledLayerInfo_t RasterLayerInfo;

// The tiles of one query: owned by the set until it is cleared or destroyed.
class kxRasterTileSet {
 public:
  int32_t GetCount() const { return static_cast<int32_t>(m_tiles.size()); }
  kxRasterTile* GetTile(int32_t i) const { return m_tiles[static_cast<size_t>(i)].get(); }
  void Clear() { m_tiles.clear(); }

 private:
  friend class kxCLayerImageRegistry;
  std::vector<std::unique_ptr<kxRasterTile>> m_tiles;
};

class kxCLayerImageRegistry {
 public:
  // The registry, created on first use; null only when out of memory.
  static kxCLayerImageRegistry* Instance();
  // The registry when it exists, else null (creates nothing).
  static kxCLayerImageRegistry* Existing();
  // Deletes the registry with every layer, group, cached block and file.
  static void Destroy();

  // Opens the layer at the path (without ".tlm") and files it into its
  // group; its index, or -1 with nothing kept (missing files, format, zero
  // pixel sizes, non-positive or non-finite tile sizes).
  int32_t AddLayerImage(const char* path);
  int32_t GetLayerCount() const { return m_layers.GetCount(); }
  kxLayerImage* GetLayer(int32_t index) const { return m_layers[index]; }
  int32_t GetGroupCount() const { return m_groups.GetCount(); }
  kxLayerGroup* GetGroup(int32_t index) { return &m_groups[index]; }
  // The group's index, or -1 when it is not one of this registry's groups.
  int32_t GetGroupIndex(const kxLayerGroup* group) const;
  // The layer's descriptor (group index -1 when it has none).
  void Describe(int32_t index, RasterLayerInfo& info) const;

  // Clears the set and fills it with the tiles of the view (degrees) at the
  // wanted resolution (degrees per pixel in x and y), gaps filled from other
  // groups when asked, coarser groups first. A non-positive resolution
  // selects nothing. False when memory runs out.
  bool FindTiles(const kxTileBox_t& view, double wantX, double wantY, kxRasterTileSet& set,
                 bool fillGaps);
  // The group chosen for a box, or -1; excluded groups are passed over.
  int32_t ChooseGroup(const kxTileBox_t& box, double wantX, double wantY,
                      const std::vector<int32_t>& excluded) const;
  // How a group's resolution compares with the wanted one: below 1 finer,
  // above 1 coarser.
  static double Ratio(double groupX, double groupY, double wantX, double wantY);
  // Group order: y resolution, x resolution, tile width, tile height.
  static bool GroupLess(const kxLayerGroup& a, const kxLayerGroup& b);

  kxTileBlockCache& Cache() { return m_cache; }

 private:
  kxCLayerImageRegistry() = default;
  ~kxCLayerImageRegistry();
  int32_t findGroup(const kxLayerGroup& key) const;
  void repointGroups();
  // Collects the tiles of one group for a box; each gets the group's index.
  void collect(int32_t group, const kxTileBox_t& box,
               std::vector<std::unique_ptr<kxRasterTile>>& tiles, kxCBoxList& gaps);

  kxTArray<kxLayerImage*, kxPoolHeap> m_layers;
  std::vector<std::unique_ptr<kxCTiledLayerImage>> m_files;  // the layers' open files
  kxTArray<kxLayerGroup> m_groups;                           // sorted, no duplicates
  kxTileBlockCache m_cache;
};

typedef kxCLayerImageRegistry kxLayerRegistry;
