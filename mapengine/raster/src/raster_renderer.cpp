// Raster map tile drawing and its incremental redraw.
#include "kx/raster/raster_renderer.h"

#include <algorithm>
#include <cmath>
#include <cstdlib>
#include <cstring>

#include "kx/raster/jpeg_tile.h"
#include "kx/raster/tile_cache.h"
#include "kx/raster/view_services.h"
#include "kx/view/db_view.h"

// ------------------------------------------------------------ work buffers

kxGrowBuffer::~kxGrowBuffer() { Free(); }

// Resetting the pointer and both sizes lets the buffer be used again after Free, and makes a
// second Free, such as the destructor's, harmless.
void kxGrowBuffer::Free() {
  std::free(m_pData);
  m_pData = nullptr;
  m_nCapacity = m_nSize = 0;
}

// On failure null comes back while the old block, its capacity and its size are kept. On success
// the block may have moved, so pointers taken from an earlier Reserve on the same buffer must not
// be used any more.
void* kxGrowBuffer::Reserve(size_t size) {
  if (size > kLimit) return nullptr;
  // A block that is too large by more than kSlack is reallocated as well, so one big request does
  // not hold its memory for good. A request for 0 bytes still allocates 1, which leaves null to
  // mean failure alone.
  if (m_nCapacity < size || m_nCapacity - size > kSlack || m_pData == nullptr) {
    void* grown = std::realloc(m_pData, size == 0 ? 1 : size);
    if (grown == nullptr) return nullptr;  // cannot realloc: the caller skips its drawing
    m_pData = grown;
    m_nCapacity = size;
  }
  m_nSize = size;
  return m_pData;
}

// ------------------------------------------------------------ rectangles

namespace {

// The two types order their fields differently: the extent runs x1, x2, y1, y2 and the rectangle
// x1, y1, x2, y2. Brace initialisers have to follow the order of the type they build.
kxMapRect_t ToMapRect(const kxRasterExtent_t& r) { return {r.x1, r.y1, r.x2, r.y2}; }

kxMapRect_t Offset(kxMapRect_t r, double dx, double dy) {
  return {r.x1 + dx, r.y1 + dy, r.x2 + dx, r.y2 + dy};
}
kxMapRect_t Scale(kxMapRect_t r, double sx, double sy) {
  return {r.x1 * sx, r.y1 * sy, r.x2 * sx, r.y2 * sy};
}
kxMapRect_t Divide(kxMapRect_t r, double sx, double sy) { return Scale(r, 1 / sx, 1 / sy); }
// Disjoint inputs give a rectangle whose far edge lies before its near edge. Nothing is reported
// here, so callers compare the edges before they use the result.
kxMapRect_t Intersect(kxMapRect_t a, kxMapRect_t b) {
  return {std::max(a.x1, b.x1), std::max(a.y1, b.y1), std::min(a.x2, b.x2), std::min(a.y2, b.y2)};
}
kxPixelRect_t Intersect(kxPixelRect_t a, kxPixelRect_t b) {
  return {std::max(a.left, b.left), std::max(a.top, b.top), std::min(a.right, b.right),
          std::min(a.bottom, b.bottom)};
}

// Rounded to the nearest pixel (halves up, on both sides of 0), saturating
// far values.
int32_t Pixel(double v) {
  // The clamp has to come before the cast, because converting a double outside the int32_t range
  // is undefined. With floor(v + 0.5), 2.5 gives 3 and -2.5 gives -2.
  return static_cast<int32_t>(std::clamp(std::floor(v + 0.5), -2147483648.0, 2147483647.0));
}

// Source and destination pixel rectangles of one tile: the part of the tile
// that lies inside the target, in both pixel spaces.
bool Place(const kxMapRect_t& S, const kxMapRect_t& D, double tw, double th, double W, double H,
           kxPixelRect_t* src, kxPixelRect_t* dst) {
  // S and D are the same piece of map, in tile pixels and in image pixels. Both pixel spaces are
  // brought into a unit frame where the piece spans 0 to 1, cut there, and scaled back. With S x
  // 0..256, D x -128..128 and W = 256, the image spans 0.5..1.5 of the piece, so N is 0.5..1, the
  // source 128..256 and the destination 0..128.
  const double sw = S.x2 - S.x1, sh = S.y2 - S.y1, dw = D.x2 - D.x1, dh = D.y2 - D.y1;
  // Written as a negated test so that NaN sizes are refused along with empty ones; the divisions
  // below need sizes above 0.
  if (!(sw > 0 && sh > 0 && dw > 0 && dh > 0)) return false;
  const kxMapRect_t tileFrame = Divide(Offset({0, 0, tw, th}, -S.x1, -S.y1), sw, sh);
  const kxMapRect_t imageFrame = Divide(Offset({0, 0, W, H}, -D.x1, -D.y1), dw, dh);
  const kxMapRect_t N = Intersect(Intersect({0, 0, 1, 1}, tileFrame), imageFrame);
  const kxMapRect_t s2 = Offset(Scale(N, sw, sh), S.x1, S.y1);
  const kxMapRect_t d2 = Offset(Scale(N, dw, dh), D.x1, D.y1);
  // An edge the tile shares with its neighbour rounds from the same value
  // in both: D's own, not one that went through the unit frame.
  const double dx1 = N.x1 == 0 ? D.x1 : d2.x1, dx2 = N.x2 == 1 ? D.x2 : d2.x2;
  const double dy1 = N.y1 == 0 ? D.y1 : d2.y1, dy2 = N.y2 == 1 ? D.y2 : d2.y2;
  *src = Intersect(kxPixelRect_t{Pixel(s2.x1), Pixel(s2.y1), Pixel(s2.x2), Pixel(s2.y2)},
                   {0, 0, static_cast<int32_t>(tw), static_cast<int32_t>(th)});
  *dst = Intersect(kxPixelRect_t{Pixel(dx1), Pixel(dy1), Pixel(dx2), Pixel(dy2)},
                   {0, 0, static_cast<int32_t>(W), static_cast<int32_t>(H)});
  // A part of the tile thinner than half a tile pixel rounds to no tile
  // pixel, while the image pixels it lies in may round to one: that image
  // row or column takes the tile's nearest pixel rather than staying
  // unpainted between this tile and the next.
  auto widen = [](int32_t& lo, int32_t& hi, int32_t size) {
    // An empty range at the tile's far edge, lo = hi = 256 with size 256, becomes 255..256, so the
    // widened range still lies inside the tile.
    if (hi > lo || size <= 0) return;
    lo = std::clamp(lo, 0, size - 1);
    hi = lo + 1;
  };
  // Only a destination that has pixels needs a source; a tile that misses the image stays empty in
  // both.
  if (dst->right > dst->left) widen(src->left, src->right, static_cast<int32_t>(tw));
  if (dst->bottom > dst->top) widen(src->top, src->bottom, static_cast<int32_t>(th));
  // True means only that the sizes were usable. Either rectangle may still be empty, and callers
  // check for that.
  return true;
}

// Nearest-neighbour scaling with 13-bit fixed-point steps; 0xFFFF source
// pixels are transparent.
void Blit(const kxBitmap_t& from, kxPixelRect_t s, kxBitmap_t& to, const kxPixelRect_t& d) {
  // The tile's reported size may differ from what it decoded to.
  s = Intersect(s, {0, 0, from.width, from.height});
  // Only the source is clipped in this function. The destination has to lie inside the target
  // already, which Place sees to by cutting it to W and H.
  const int32_t sw = s.right - s.left, sh = s.bottom - s.top;
  const int32_t dw = d.right - d.left, dh = d.bottom - d.top;
  if (sw <= 0 || sh <= 0 || dw <= 0 || dh <= 0) return;
  // A step is the number of source pixels per target pixel times 8192. For 256 source pixels over
  // 512 target pixels it is 4096, and accX >> 13 then runs 0, 0, 1, 1, 2 and so on.
  const int64_t stepX =
      static_cast<int64_t>(static_cast<float>(sw) / static_cast<float>(dw) * 8192.0);
  const int64_t stepY =
      static_cast<int64_t>(static_cast<float>(sh) / static_cast<float>(dh) * 8192.0);
  const uint16_t* src = static_cast<const uint16_t*>(from.pixels);
  uint16_t* dst = static_cast<uint16_t*>(to.pixels);
  int64_t accY = 0;
  for (int32_t r = 0; r < dh; ++r, accY += stepY) {
    // The min holds the index on the last source row should the accumulated steps run past it.
    // Rows lie width pixels apart with no padding, in the tile as in the target.
    const int64_t sy = s.top + std::min<int64_t>(accY >> 13, sh - 1);
    const uint16_t* srow = src + sy * from.width;
    uint16_t* drow = dst + static_cast<int64_t>(d.top + r) * to.width + d.left;
    // The step is truncated, so a source slightly larger than the target also gives 8192: 10001
    // over 10000 pixels does. The sw >= dw test ensures that the copy has dw source pixels to
    // read.
    if (stepX == 8192 && sw >= dw) {
      // One source pixel per target pixel: a straight keyed copy.
      const uint16_t* from = srow + s.left;
      for (int32_t c = 0; c < dw; ++c) drow[c] = from[c] == 0xFFFF ? drow[c] : from[c];
      continue;
    }
    int64_t accX = 0;
    for (int32_t c = 0; c < dw; ++c, accX += stepX) {
      const uint16_t v = srow[s.left + std::min<int64_t>(accX >> 13, sw - 1)];
      if (v != 0xFFFF) drow[c] = v;
    }
  }
}

// The view array holds y, x, y, x with y growing upwards. Negating y makes it grow downwards like
// pixel rows, so view[0] must be greater than view[2] for the area to have a positive height.
kxRasterExtent_t AreaFromView(const double view[4]) {
  return {view[1], view[3], -view[0], -view[2]};
}

kxPixelRect_t ImageRect(const kxPixelRect_t& screen, int32_t angle) {
  if (angle == 0) return screen;
  const kxRotatedRect_t r =
      RotatedBounds({screen.left, screen.top, screen.right, screen.bottom}, angle);
  return {r.x0, r.y0, r.x1, r.y1};
}

}  // namespace

// The left and right bands take the full height and the top and bottom bands only the width
// between them, so no pixel falls in two bands. For o = 0,0,100,80 and inner = 10,-5,110,75 the
// result is 0,0,10,80 and 10,75,100,80. Rectangles that do not overlap give an empty list, not o
// itself; RedrawExposed handles that case before it calls.
kxRectList_t kxRectDifference(const kxPixelRect_t& o, const kxPixelRect_t& inner) {
  kxRectList_t out{};
  const kxPixelRect_t i = Intersect(o, inner);
  if (i.right <= i.left || i.bottom <= i.top) return out;
  const kxPixelRect_t bands[4] = {{o.left, o.top, i.left, o.bottom},
                                  {i.left, o.top, i.right, i.top},
                                  {i.right, o.top, o.right, o.bottom},
                                  {i.left, i.bottom, i.right, o.bottom}};
  for (const kxPixelRect_t& b : bands) {
    if (b.right > b.left && b.bottom > b.top) out.rects[out.count++] = b;
  }
  return out;
}

// x and y place the corner of src in dst and may be negative; whatever falls outside dst is cut
// off. Pixels are copied as they are, colour key included, and both bitmaps must have 16 bits per
// pixel because the column offsets count 2 bytes each.
void kxCopyBitmap(kxBitmap_t& dst, const kxBitmap_t& src, int32_t x, int32_t y) {
  // The sums are made in 64 bits so that a large x or y plus the bitmap size cannot overflow.
  const int64_t c0 = std::max(x, 0), c1 = std::min<int64_t>(dst.width, int64_t{x} + src.width);
  const int64_t r0 = std::max(y, 0), r1 = std::min<int64_t>(dst.height, int64_t{y} + src.height);
  if (c0 >= c1 || r0 >= r1 || dst.pixels == nullptr || src.pixels == nullptr) return;
  const size_t dstRow = size_t{dst.width} * dst.bitsPerPixel / 8;
  const size_t srcRow = size_t{src.width} * src.bitsPerPixel / 8;
  for (int64_t r = r0; r < r1; ++r) {
    std::memcpy(static_cast<uint8_t*>(dst.pixels) + r * dstRow + c0 * 2,
                static_cast<const uint8_t*>(src.pixels) + (r - y) * srcRow + (c0 - x) * 2,
                static_cast<size_t>(c1 - c0) * 2);
  }
}

// ------------------------------------------------------------ renderer

kxCRasterRenderer::kxCRasterRenderer() : m_pCache(&kxTheTileCache) { m_frame.buffers = m_buffers; }

// Either pointer may be null: without a store DrawTiles and IsAreaCovered return false, and
// without a view IsAreaCovered takes the rotation as 0.
void kxCRasterRenderer::SetEngineContext(kxCDbView* view, kxIRasterStore* store) {
  m_pView = view;
  m_pStore = store;
}

// Draws the tiles of an area over what target already holds, so the caller fills it with the key
// colour first. True means that the store had tiles, not that each was painted: one that cannot be
// opened, read or decoded is skipped. Uses buffers 0 and 1, so target's pixels must not lie in
// those.
bool kxCRasterRenderer::DrawTiles(const kxRasterExtent_t& areaIn, kxBitmap_t& target) {
  if (m_pStore == nullptr || target.width == 0 || target.height == 0 || target.pixels == nullptr) {
    return false;
  }
  const kxMapRect_t A = ToMapRect(areaIn);
  const double W = target.width, H = target.height;
  const double aw = A.x2 - A.x1, ah = A.y2 - A.y1;
  if (!(aw > 0 && ah > 0)) return false;
  // The store is asked with map units per target pixel, so the size of the target influences the
  // choice of tiles as much as the area does.
  if (!m_pStore->QueryTiles(areaIn, aw / W, ah / H, true, m_tiles) || m_tiles.empty()) {
    return false;
  }
  const bool cached = m_pCache != nullptr && m_pCache->GetCapacity() > 0;
  for (auto& tile : m_tiles) {
    const double tw = tile->GetWidth(), th = tile->GetHeight();
    const kxMapRect_t T = ToMapRect(tile->GetRect());
    const kxTileKey_t key{tile->GetKeyA(), tile->GetKeyB(), tile->GetImageNumber()};
    const kxBitmap_t* bitmap = nullptr;
    kxBitmap_t decoded{};
    bool allocated = false;
    if (cached) bitmap = m_pCache->GetBitmap(m_pCache->Find(key));
    if (bitmap == nullptr) {
      if (!tile->Open()) continue;
      const uint32_t n = tile->GetDataSize();
      if (n == 0 || n > kMaxTileBytes) {
        tile->Close();
        continue;
      }
      // Rounds down to a multiple of 4 and adds 4, which leaves 1 to 4 bytes beyond the data: 10
      // gives 12, and 12 gives 16.
      const uint32_t reserved = n - n % 4 + 4;
      uint8_t* data = static_cast<uint8_t*>(m_buffers[0].Reserve(reserved));
      if (data == nullptr) {
        tile->Close();
        continue;
      }
      uint32_t got = 0;
      // A read may return less than asked, so it is repeated until n bytes are in. The request may
      // reach into the spare bytes, hence the min that keeps got from passing n. If the data ends
      // early, the decoder gets the part that arrived.
      while (got < n) {
        const uint32_t part = tile->Read(data + got, reserved - got);
        if (part == 0) break;
        got += std::min(part, n - got);
      }
      tile->Close();
      // The decoder is offered buffer 1, its room given in 16-bit pixels. If allocated comes back
      // true, decoded.pixels is a block of its own that has to be freed below.
      decoded.pixels = m_buffers[1].Data();
      if (!kxDecodeJpegTile(data, got, &decoded, m_buffers[1].Size() / 2, &allocated)) continue;
      bitmap = &decoded;
      // The cache's bitmap is drawn when it kept one; otherwise the decoded pixels are, and these
      // last only until the next tile.
      if (cached) {
        const kxBitmap_t* kept = m_pCache->GetBitmap(m_pCache->Insert(key, decoded));
        if (kept != nullptr) bitmap = kept;
      }
    }
    // A tile may reach past the extent of its image, and that part must not be painted. With the
    // tile at x 0..4, the image ending at 3 and 256 tile pixels, S runs 0..192; D for an area
    // 0..10 on 100 pixels runs 0..30.
    kxMapRect_t cut = T;
    kxRasterExtent_t extent;
    if (m_pStore->GetImageExtent(key.image, extent)) cut = Intersect(T, ToMapRect(extent));
    const kxMapRect_t D = Scale(Divide(Offset(cut, -A.x1, -A.y1), aw, ah), W, H);
    const kxMapRect_t S =
        Scale(Divide(Offset(cut, -T.x1, -T.y1), T.x2 - T.x1, T.y2 - T.y1), tw, th);
    kxPixelRect_t srcRect, dstRect;
    if (cut.x2 > cut.x1 && cut.y2 > cut.y1 && Place(S, D, tw, th, W, H, &srcRect, &dstRect)) {
      Blit(*bitmap, srcRect, target, dstRect);
    }
    // This has to follow the Blit, since bitmap may still point at decoded.
    if (allocated) {
      // Later tiles decode into buffer 1, sized after this one.
      std::free(decoded.pixels);
      m_buffers[1].Reserve(size_t{decoded.width} * decoded.height * 2);
    }
  }
  // Releases the tile objects. The list is a member shared with IsAreaCovered, so neither method
  // may run inside the other's loop.
  m_tiles.clear();
  return true;
}

// Paints the map into an image of its own in buffer 2, then puts that on the canvas, either
// directly or through the transformer when there is an angle or a perspective. If no tile was
// found, the canvas is left untouched.
void kxCRasterRenderer::DrawRaster(kxCCanvas* canvas, const double view[4],
                                   const kxPixelRect_t& screen, int32_t angle, float scale,
                                   kxIPerspective* perspective, bool noReuse) {
  if (canvas == nullptr || view == nullptr) return;
  const kxRasterExtent_t A = AreaFromView(view);
  const kxPixelRect_t R = ImageRect(screen, angle);
  const uint16_t W = static_cast<uint16_t>(R.right - R.left);
  const uint16_t H = static_cast<uint16_t>(R.bottom - R.top);
  if (W == 0 || H == 0) return;
  uint16_t* pixels = static_cast<uint16_t*>(m_buffers[2].Reserve(size_t{W} * H * 2));
  if (pixels == nullptr) return;  // no room this frame: the raster layer is skipped
  // 0xFFFF is the image's colour key, so pixels that no tile covers stay transparent on the
  // canvas.
  std::fill(pixels, pixels + size_t{W} * H, 0xFFFF);
  kxBitmap_t image{kBitmapColourKey, 16, W, H, 0xFFFF, pixels};
  const bool cached = m_pCache != nullptr && m_pCache->GetCapacity() > 0;
  // The previous frame is reused only when no tile cache is active and the caller allows it. With
  // a cache, the whole image is drawn from tiles every time.
  const bool drew =
      !noReuse && !cached ? DrawReusingFrame(A, R, image, scale) : DrawTiles(A, image);
  if (!drew) return;
  if (angle != 0 || perspective != nullptr) {
    if (m_pTransformer == nullptr) return;
    const float cx = static_cast<float>(W / 2), cy = static_cast<float>(H / 2);
    if (perspective == nullptr) {
      // Setup takes the source height before its width, but the target width before its height.
      m_pTransformer->Setup(pixels, H, W, canvas->GetPixels(), canvas->GetWidth(),
                            canvas->GetHeight());
      m_pTransformer->DrawRotated(cx, cy, angle);
    } else {
      m_pTransformer->Setup(pixels, H, W, canvas->GetPixels(), screen.right - screen.left,
                            screen.bottom - screen.top);
      m_pTransformer->SetPerspective(perspective);
      m_pTransformer->DrawPerspective(cx, cy, angle, screen.left, screen.top, screen.right,
                                      screen.bottom, canvas->GetWidth(), canvas->GetHeight());
    }
    return;
  }
  // Centres the image on the canvas: a width of 300 on 320 starts at 10. An image larger than the
  // canvas gets a negative start and overhangs on both sides.
  canvas->DrawBitmap((canvas->GetWidth() - W) / 2, (canvas->GetHeight() - H) / 2, &image);
}

// Adds up the pixels that the tiles would take, without opening or decoding any of them.
bool kxCRasterRenderer::IsAreaCovered(const double view[4], int32_t left, int32_t top,
                                      int32_t right, int32_t bottom) {
  if (m_pStore == nullptr || view == nullptr) return false;
  const double rotation = m_pView != nullptr ? m_pView->GetRotationDegrees() : 0.0;
  // Turns the view's rotation into the opposite angle in whole degrees: 30 gives 330, and 0 gives
  // 360, which the remainder brings back to 0.
  const int32_t angle = static_cast<int32_t>(360.0 - rotation + 0.5) % 360;
  const kxRasterExtent_t area = AreaFromView(view);
  const kxMapRect_t A = ToMapRect(area);
  const kxPixelRect_t R = ImageRect({left, top, right, bottom}, angle);
  const double aw = A.x2 - A.x1, ah = A.y2 - A.y1;
  if (!(aw > 0 && ah > 0) || R.right <= R.left || R.bottom <= R.top) return false;
  if (!m_pStore->QueryTiles(area, aw / (R.right - R.left), ah / (R.bottom - R.top), true,
                            m_tiles)) {
    return false;
  }
  const double W = double(right) - left + 1, H = double(bottom) - top + 1;
  const int64_t total = (int64_t{bottom} - top + 1) * (int64_t{right} - left + 1);
  int64_t covered = 0;
  for (auto& tile : m_tiles) {
    const double tw = tile->GetWidth(), th = tile->GetHeight();
    const kxMapRect_t D =
        Scale(Divide(Offset(ToMapRect(tile->GetRect()), -A.x1, -A.y1), aw, ah), W, H);
    kxPixelRect_t s, d;
    if (!Place({0, 0, tw, th}, D, tw, th, W, H, &s, &d)) continue;
    if (d.right < d.left || d.bottom < d.top) continue;
    covered += (int64_t{d.bottom} - d.top + 1) * (int64_t{d.right} - d.left + 1);
  }
  m_tiles.clear();
  // The integer division makes this a test for more than half: of 100 pixels, 51 covered gives 1
  // and passes, while 50 gives 2 and fails. Overlapping tiles are counted once each. The first
  // test keeps the division from dividing by 0.
  return covered != 0 && total / covered < 2;
}

std::vector<kxRasterExtent_t>& kxCRasterRenderer::GetRasterMapExtents(
    std::vector<kxRasterExtent_t>& out) {
  // The flag is set only once a store exists, so calls made before that return an empty list and
  // do not block the later build. After the build, the stored list is handed out without asking
  // the store again.
  if (!m_bExtentsBuilt && m_pStore != nullptr) {
    m_bExtentsBuilt = true;
    for (int32_t i = 0; i < m_pStore->GetMapCount(); ++i)
      m_extents.push_back(m_pStore->GetMapExtent(i));
  }
  out = m_extents;
  return out;
}

// ------------------------------------------------------------ incremental redraw

bool kxRasterFrame_t::IsReusable(float scaleValue) const {
  // SaveFrame writes an empty area when it could not keep a copy, which makes this false and
  // forces a full draw.
  return area.x2 - area.x1 > 0 && area.y2 - area.y1 > 0 && scale == scaleValue;
}

// RedrawExposed answers 0 for nothing drawn, 1 for old pixels only and 2 for newly drawn tiles.
// Only 2 saves the frame again; after 1 the stored frame and its area still belong together and
// serve the next call.
bool kxCRasterRenderer::DrawReusingFrame(const kxRasterExtent_t& A, const kxPixelRect_t& R,
                                         kxBitmap_t& target, float scale) {
  if (m_frame.IsReusable(scale)) {
    kxRasterExtent_t drawn = A;
    const int r = RedrawExposed(A, R, target, scale, &drawn);
    if (r == 2) SaveFrame(target, drawn, R, scale);
    return r != 0;
  }
  if (!DrawTiles(A, target)) return false;
  SaveFrame(target, A, R, scale);
  return true;
}

int kxCRasterRenderer::RedrawExposed(const kxRasterExtent_t& A, const kxPixelRect_t&,
                                     kxBitmap_t& target, float, kxRasterExtent_t* drawn) {
  *drawn = A;
  const double W = target.width, H = target.height;
  const kxPixelRect_t O{0, 0, target.width, target.height};
  const kxRasterExtent_t& s = m_frame.area;
  const kxBitmap_t& frame = m_frame.bitmap;
  const double aw = A.x2 - A.x1, ah = A.y2 - A.y1;
  // drawn still equals A whenever this runs, so a full redraw is saved under the area that was
  // asked for.
  auto redrawAll = [&] { return DrawTiles(A, target) ? 2 : 0; };
  if (!(aw > 0 && ah > 0)) return 0;
  // The old frame in the new image's pixels: its offset and its size. A
  // frame of another pixel size cannot be copied pixel for pixel: the bands
  // round it would leave a row or column open, or overlap it.
  const double fx = (s.x1 - A.x1) / aw * W, fy = (s.y1 - A.y1) / ah * H;
  const double fw = (s.x2 - s.x1) / aw * W, fh = (s.y2 - s.y1) / ah * H;
  if (!(std::fabs(fw - frame.width) < 0.5 && std::fabs(fh - frame.height) < 0.5))
    return redrawAll();
  // Also keeps the offsets small enough for the integer sums in P.
  if (!(std::fabs(fx) < W && std::fabs(fy) < H)) return redrawAll();
  // A whole-pixel offset; the image's area moves by what the rounding left
  // over, so the old pixels stay exactly where their map places them.
  const int32_t ox = Pixel(fx), oy = Pixel(fy);
  const kxPixelRect_t P{ox, oy, ox + frame.width, oy + frame.height};
  const kxPixelRect_t inside = Intersect(O, P);
  if (inside.right <= inside.left || inside.bottom <= inside.top) return redrawAll();
  const double px = aw / W, py = ah / H;
  // B has the size of A but starts where the whole-pixel offset puts it. In the example above ox
  // is -20 and px 0.5, so B starts at 10 instead of 10.1.
  const kxRasterExtent_t B{s.x1 - ox * px, s.x1 - ox * px + aw, s.y1 - oy * py,
                           s.y1 - oy * py + ah};
  *drawn = B;
  // The old frame goes in before the bands, because each band reaches one pixel into it and has to
  // end up on top.
  kxCopyBitmap(target, frame, P.left, P.top);
  int result = 1;
  const kxRectList_t bands = kxRectDifference(O, P);
  for (int32_t i = 0; i < bands.count; ++i) {
    const kxPixelRect_t& b = bands.rects[i];
    const kxPixelRect_t E{b.left - 1, b.top - 1, b.right + 1, b.bottom + 1};
    const uint16_t bw = static_cast<uint16_t>(E.right - E.left);
    const uint16_t bh = static_cast<uint16_t>(E.bottom - E.top);
    // Each buffer has one role while a frame is drawn: 0 and 1 serve DrawTiles, 2 holds the
    // target, 3 the saved frame and 4 the band. Sharing one would overwrite pixels that are still
    // needed.
    uint16_t* pixels = static_cast<uint16_t*>(m_buffers[4].Reserve(size_t{bw} * bh * 2));
    if (pixels == nullptr) continue;
    std::fill(pixels, pixels + size_t{bw} * bh, 0xFFFF);
    kxBitmap_t band{0, 16, bw, bh, 0, pixels};
    // The band uses the same px and py as the full image, margin included, so its pixels fall on
    // the same grid as the copied ones.
    const kxRasterExtent_t bandArea{B.x1 + E.left * px, B.x1 + E.right * px, B.y1 + E.top * py,
                                    B.y1 + E.bottom * py};
    if (DrawTiles(bandArea, band)) {
      kxCopyBitmap(target, band, E.left, E.top);
      result = 2;
    }
  }
  return result;
}

// A is the area that the pixels really show, as reported through drawn. Saving the requested area
// instead would let the rounding error grow with each small scroll.
void kxCRasterRenderer::SaveFrame(const kxBitmap_t& target, const kxRasterExtent_t& A,
                                  const kxPixelRect_t&, float scale) {
  const size_t bytes = size_t{target.width} * target.height * 2;
  void* pixels = m_buffers[3].Reserve(bytes);
  if (pixels == nullptr) {
    // Without room for a copy the frame cannot be reused.
    m_frame.area = {0, 0, 0, 0};
    m_frame.scale = -1.0f;
    return;
  }
  // The target lives in buffer 2, which the next DrawRaster fills anew, so the frame needs its own
  // copy.
  std::memcpy(pixels, target.pixels, bytes);
  m_frame.bitmap = {target.flags,  target.bitsPerPixel, target.width,
                    target.height, target.colourKey,    pixels};
  m_frame.area = A;
  m_frame.scale = scale;
}
