// The raster store over the map catalogue's raster registries.
#include <memory>

#include "kx/maps/layerregistry.h"
#include "kx/maps/mapregistry.h"
#include "kx/raster/raster_store.h"
#include "kx/view/map_axes.h"

namespace {

// Catalogue boxes are latitude boxes; the renderer's y is the negated latitude.
kxRasterExtent_t FromLatitudeBox(const kxTileBox_t& box) {
  // North comes before south: negated, the northern edge is the smaller y and so becomes y1.
  return {box.west, box.east, kxViewYFromLatitude(box.north), kxViewYFromLatitude(box.south)};
}

// Presents a catalogue tile through the renderer's tile interface and owns it, so the tile lives
// as long as its entry in the list.
class RegistryTile final : public kxIRasterTile {
 public:
  explicit RegistryTile(std::unique_ptr<kxRasterTile> tile) : m_tile(std::move(tile)) {}
  int32_t GetWidth() override { return m_tile->tileWidth; }
  int32_t GetHeight() override { return m_tile->tileHeight; }
  kxRasterExtent_t GetRect() override { return FromLatitudeBox(m_tile->box); }
  uint32_t GetKeyA() override { return static_cast<uint32_t>(m_tile->column); }
  uint32_t GetKeyB() override { return static_cast<uint32_t>(m_tile->row); }
  // This number comes back to GetImageExtent as a layer index, so the two have to go on using the
  // same numbering.
  uint32_t GetImageNumber() override { return static_cast<uint32_t>(m_tile->mapId); }
  bool Open() override { return m_tile->Open() != 0; }
  uint32_t GetDataSize() override { return m_tile->DataLength(); }
  uint32_t Read(void* buffer, uint32_t n) override { return m_tile->Read(buffer, n); }
  void Close() override { m_tile->Close(); }

 private:
  std::unique_ptr<kxRasterTile> m_tile;
};

}  // namespace

// The renderer's area is turned into a latitude box first, since the registry searches in
// latitudes. False covers a missing registry, a failed search and an empty result alike, and tiles
// never keeps entries from an earlier query.
bool kxCRegistryRasterStore::QueryTiles(const kxRasterExtent_t& area, double resolutionX,
                                        double resolutionY, bool fillGaps,
                                        kxRasterTileList& tiles) {
  tiles.clear();
  kxCLayerImageRegistry* registry = kxCLayerImageRegistry::Existing();
  if (registry == nullptr) return false;
  const kxDblBox_t lat = kxLatitudeBoxFromViewBox(area.x1, area.x2, area.y1, area.y2);
  const kxTileBox_t view{lat.xmin, lat.xmax, lat.ymin, lat.ymax};
  kxRasterTileSet set;
  if (!registry->FindTiles(view, resolutionX, resolutionY, set, fillGaps)) return false;
  for (int32_t i = 0; i < set.GetCount(); ++i) {
    // The set hands its tiles over one by one; each carries its own file.
    kxRasterTile* t = set.GetTile(i);
    // The set is local and ends with this call, so each tile is rebuilt on the heap. The file is
    // moved, not copied, which leaves the set's tile without it.
    auto copy = std::make_unique<kxRasterTile>();
    copy->box = t->box;
    copy->column = t->column;
    copy->row = t->row;
    copy->tileWidth = t->tileWidth;
    copy->tileHeight = t->tileHeight;
    copy->groupIndex = t->groupIndex;
    copy->mapId = t->mapId;
    copy->file = std::move(t->file);
    copy->offset = t->offset;
    tiles.push_back(std::make_unique<RegistryTile>(std::move(copy)));
  }
  return !tiles.empty();
}

bool kxCRegistryRasterStore::GetImageExtent(uint32_t image, kxRasterExtent_t& extent) {
  kxCLayerImageRegistry* registry = kxCLayerImageRegistry::Existing();
  // A negative map id became a very large number in GetImageNumber, so this one comparison refuses
  // it too. DrawTiles then draws the tile uncut.
  if (registry == nullptr || image >= static_cast<uint32_t>(registry->GetLayerCount())) {
    return false;
  }
  extent = FromLatitudeBox(registry->GetLayer(static_cast<int32_t>(image))->bounds);
  return true;
}

int32_t kxCRegistryRasterStore::GetMapCount() { return MapRegistry::GetMapCount(); }

kxRasterExtent_t kxCRegistryRasterStore::GetMapExtent(int32_t index) {
  return FromLatitudeBox(MapRegistry::GetMapBounds(MapRegistry::GetMap(index)));
}
