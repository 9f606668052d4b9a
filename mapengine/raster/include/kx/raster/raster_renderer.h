// Raster map drawing: the tiles covering the view's area are decoded (or
// taken from the tile cache), scaled to the view's resolution and drawn into
// an off-screen 16-bit image of the screen's size (0xFFFF transparent), which
// is then put onto the canvas centred, or rotated with the view, or through
// the view's perspective. Without a tile cache a pan at an unchanged scale
// reuses the previous image and draws tiles only for the exposed bands.
// Per-frame memory comes from five reusable work buffers; a buffer that
// cannot grow skips the frame's raster layer. Map drawing thread only.
#pragma once

#include <cstddef>
#include <cstdint>
#include <vector>

#include "kx/raster/canvas.h"
#include "kx/raster/raster_store.h"

class kxCDbView;
class kxCImageTransformer;
class kxIPerspective;
class kxCTileCache;

struct kxMapRect_t {
  double x1, y1, x2, y2;
};

struct kxPixelRect_t {
  int32_t left, top, right, bottom;
};

// A reusable work buffer: reallocated to exactly the size asked when it is
// too small or more than 256 KB too large. Sizes above the limit, or a
// failed reallocation ("cannot realloc"), answer null and keep the data.
class kxGrowBuffer {
 public:
  static constexpr size_t kSlack = 0x40000;
  static constexpr size_t kLimit = 64u << 20;
  kxGrowBuffer() = default;
  ~kxGrowBuffer();
  kxGrowBuffer(const kxGrowBuffer&) = delete;
  kxGrowBuffer& operator=(const kxGrowBuffer&) = delete;
  void* Reserve(size_t size);
  void* Data() const { return m_pData; }
  size_t Capacity() const { return m_nCapacity; }
  size_t Size() const { return m_nSize; }
  void Free();

 private:
  size_t m_nCapacity = 0;
  size_t m_nSize = 0;
  void* m_pData = nullptr;
};

// The previous image and the area it shows.
struct kxRasterFrame_t {
  kxRasterExtent_t area{0, 0, 0, 0};
  float scale = -1.0f;
  kxBitmap_t bitmap{};
  kxGrowBuffer* buffers = nullptr;
  bool IsReusable(float scaleValue) const;
};

struct kxRectList_t {
  kxPixelRect_t rects[4];
  int32_t count;
};
// Outer minus inner as up to four bands: left, top, right, bottom.
kxRectList_t kxRectDifference(const kxPixelRect_t& outer, const kxPixelRect_t& inner);
// Raw clipped copy of every 16-bit value (0xFFFF included).
void kxCopyBitmap(kxBitmap_t& dst, const kxBitmap_t& src, int32_t x, int32_t y);

class kxCRasterRenderer {
 public:
  kxCRasterRenderer();
  ~kxCRasterRenderer() = default;
  kxCRasterRenderer(const kxCRasterRenderer&) = delete;
  kxCRasterRenderer& operator=(const kxCRasterRenderer&) = delete;

  // The engine view (rotation for the coverage test) and the storage.
  void SetEngineContext(kxCDbView* view, kxIRasterStore* store);
  kxCDbView* GetEngineView() const { return m_pView; }
  void SetImageTransformer(kxCImageTransformer* transformer) { m_pTransformer = transformer; }
  // The process-wide cache unless set otherwise.
  void SetTileCache(kxCTileCache* cache) { m_pCache = cache; }

  // view: north, west, south, east (degrees); angle 0..359.
  void DrawRaster(kxCCanvas* canvas, const double view[4], const kxPixelRect_t& screen,
                  int32_t angle, float scale, kxIPerspective* perspective, bool noReuse);
  bool IsAreaCovered(const double view[4], int32_t left, int32_t top, int32_t right,
                     int32_t bottom);
  std::vector<kxRasterExtent_t>& GetRasterMapExtents(std::vector<kxRasterExtent_t>& out);
  bool DrawTiles(const kxRasterExtent_t& area, kxBitmap_t& target);

  bool DrawReusingFrame(const kxRasterExtent_t& area, const kxPixelRect_t& image,
                        kxBitmap_t& target, float scale);
  // Puts the last frame into the image at a whole-pixel offset and draws
  // the bands it leaves open from tiles: 0 nothing drawn, 1 the frame
  // alone, 2 bands too. `drawn` receives the area the image then shows:
  // `area` moved by less than half a pixel, so that the old frame's pixels
  // and the new bands' agree and nothing drifts from frame to frame. A frame
  // whose pixels are of another size (a turned view's image is a little
  // wider or narrower) is not reused.
  int RedrawExposed(const kxRasterExtent_t& area, const kxPixelRect_t& image, kxBitmap_t& target,
                    float scale, kxRasterExtent_t* drawn);
  void SaveFrame(const kxBitmap_t& target, const kxRasterExtent_t& area, const kxPixelRect_t& image,
                 float scale);
  const kxRasterFrame_t& GetFrame() const { return m_frame; }
  kxGrowBuffer& GetBuffer(int32_t i) { return m_buffers[i]; }

 private:
  kxCDbView* m_pView = nullptr;
  kxIRasterStore* m_pStore = nullptr;
  kxCImageTransformer* m_pTransformer = nullptr;
  kxCTileCache* m_pCache;
  kxGrowBuffer m_buffers[5];
  std::vector<kxRasterExtent_t> m_extents;
  bool m_bExtentsBuilt = false;
  kxRasterFrame_t m_frame;
  kxRasterTileList m_tiles;
};
