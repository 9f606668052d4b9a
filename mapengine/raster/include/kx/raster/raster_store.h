// The raster renderer's view of the map storage: the tiles covering an area
// at a resolution (gaps filled from other raster images when asked), the
// extent of each raster image and of each registered raster map. Rectangles
// are {x1, x2, y1, y2} in degrees with y the negated latitude, so y grows
// downwards like screen rows. kxCRegistryRasterStore reads the raster
// registries of the map catalogue; tests implement fakes.
#pragma once

#include <cstdint>
#include <memory>
#include <vector>

struct kxRasterExtent_t {
  double x1, x2, y1, y2;
};

class kxIRasterTile {
 public:
  virtual ~kxIRasterTile() = default;
  virtual int32_t GetWidth() = 0;  // pixels
  virtual int32_t GetHeight() = 0;
  virtual kxRasterExtent_t GetRect() = 0;
  virtual uint32_t GetKeyA() = 0;  // tile column
  virtual uint32_t GetKeyB() = 0;  // tile row
  virtual uint32_t GetImageNumber() = 0;
  virtual bool Open() = 0;
  virtual uint32_t GetDataSize() = 0;
  // Reads up to n bytes; answers the count read.
  virtual uint32_t Read(void* buffer, uint32_t n) = 0;
  virtual void Close() = 0;
};

using kxRasterTileList = std::vector<std::unique_ptr<kxIRasterTile>>;

class kxIRasterStore {
 public:
  virtual ~kxIRasterStore() = default;
  // Clears the list and fills it with the tiles of the area at the
  // resolution (degrees per pixel); false when there is none.
  virtual bool QueryTiles(const kxRasterExtent_t& area, double resolutionX, double resolutionY,
                          bool fillGaps, kxRasterTileList& tiles) = 0;
  // False when the image number is unknown.
  virtual bool GetImageExtent(uint32_t image, kxRasterExtent_t& extent) = 0;
  virtual int32_t GetMapCount() = 0;
  virtual kxRasterExtent_t GetMapExtent(int32_t index) = 0;
};

// Over the layer image registry and the raster map registry: key A is the
// tile column, key B the row, the image number the layer index.
class kxCRegistryRasterStore final : public kxIRasterStore {
 public:
  bool QueryTiles(const kxRasterExtent_t& area, double resolutionX, double resolutionY,
                  bool fillGaps, kxRasterTileList& tiles) override;
  bool GetImageExtent(uint32_t image, kxRasterExtent_t& extent) override;
  int32_t GetMapCount() override;
  kxRasterExtent_t GetMapExtent(int32_t index) override;
};
