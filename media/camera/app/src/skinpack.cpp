// The skin image cache over "snapres.dat".
#include "camapp/skinpack.h"

#include <algorithm>
#include <cstring>
#include <new>
#include <vector>

#include "camimg/camsession.h"
#include "ce/bytes.h"
#include "ce/module.h"
#include "ce/process.h"
#include "media/imgcodec.h"
#include "media/imgsession.h"
#include "media/pixfmt.h"
#include "media/sys.h"

namespace camapp {
namespace {

// The list owns its images and the manager is only borrowed. There is no lock around either.
struct Cache {
  SysCompMgr* manager = nullptr;
  std::vector<PackImage*>* images = nullptr;
};
Cache g_cache;

// Rows are padded to four bytes: 5 pixels of 24 bits take 15 bytes and are stored in 16.
int32_t RowBytes(int32_t width, int32_t bits) { return (width * bits + 31) / 32 * 4; }

PackImage* NewImage(int32_t w, int32_t h, int32_t bits) {
  // The limit bounds the allocation: 4096 by 4096 at 24 bits gives 2 * 4096 * 12288, or 100663296
  // bytes.
  if (w <= 0 || h <= 0 || w > 4096 || h > 4096) return nullptr;
  auto* img = new (std::nothrow) PackImage{0, w, h, bits, nullptr};
  if (!img) return nullptr;
  const size_t bytes = size_t(2) * size_t(h) * size_t(RowBytes(w, bits));
  img->pixels = static_cast<uint8_t*>(SysMemAlloc(nullptr, bytes));
  if (!img->pixels) return delete img, nullptr;
  std::memset(img->pixels, 0, bytes);
  return img;
}

uint32_t Le32(const uint8_t* p) { return ce::get_le32(p); }

// A short read counts as failure, so callers never look at a partly filled buffer.
bool ReadAt(SysFile* f, int64_t at, void* buffer, int32_t n) {
  return SysFileSeek(f, 0, at) == 0 && SysFileRead(f, buffer, n) == n;
}

}  // namespace

int32_t PackCacheInit(SysCompMgr* manager) {
  if (!manager) return 2;
  // A second call changes the manager but keeps the images already loaded.
  g_cache.manager = manager;
  if (!g_cache.images) g_cache.images = new (std::nothrow) std::vector<PackImage*>();
  return g_cache.images ? 0 : 4;
}

// Every image handed out by PackImageLoad dies here, so whatever draws with them must be finished
// first.
void PackCacheRelease() {
  if (g_cache.images) {
    for (PackImage* p : *g_cache.images) PackImageFree(p);
    delete g_cache.images;
  }
  g_cache = Cache{};
}

// Meant for images from PackImageDecode, which belong to the caller. One from PackImageLoad would
// be freed again by PackCacheRelease.
void PackImageFree(PackImage* image) {
  if (!image) return;
  if (image->pixels) SysMemFree(nullptr, image->pixels);
  delete image;
}

// Shrinks to the box but never enlarges. A 640 by 480 picture in a 240 by 297 box has ratios 37500
// and 61875; the smaller one gives 240 by 180. The outputs are untouched when false is returned.
bool PackFitSize(const RECT& box, int32_t width, int32_t height, int32_t* fitWidth,
                 int32_t* fitHeight) {
  const int32_t bw = box.right - box.left, bh = box.bottom - box.top;
  if (bw <= 0 || bh <= 0 || width <= 0 || height <= 0) return false;
  *fitWidth = width, *fitHeight = height;
  if (width <= bw && height <= bh) return true;
  // The smaller ratio, in 1/100000; the side it comes from fills the box.
  const int64_t sw = int64_t(bw) * 100000 / width, sh = int64_t(bh) * 100000 / height;
  if (sh < sw) {
    *fitHeight = bh;
    *fitWidth = int32_t(std::max<int64_t>(1, int64_t(width) * sh / 100000));
  } else {
    *fitWidth = bw;
    *fitHeight = int32_t(std::max<int64_t>(1, int64_t(height) * sw / 100000));
  }
  return true;
}

// Returns 1 with a new image in out, or 0. Kinds 1 and 2 give 24-bit pixels, 5 and 6 give 16-bit
// ones, and any other kind is refused.
int32_t PackImageDecode(SysCompMgr* manager, SysFile* stream, PackImage** out, const RECT* fit,
                        int32_t kind) {
  int32_t bits = 0;
  if (kind == 1 || kind == 2) bits = 24;
  if (kind == 5 || kind == 6) bits = 16;
  if (!bits || !out) return 0;
  *out = nullptr;
  if (!manager || !stream) return 0;
  SysFileSeek(stream, 0, 0);
  int32_t type = 0, width = 0, height = 0;
  if (camimg::ImgProbe(stream, &type, &width, &height) != 0 || width <= 0 || height <= 0) return 0;
  int32_t fitWidth = width, fitHeight = height;
  if (fit && !PackFitSize(*fit, width, height, &fitWidth, &fitHeight)) return 0;
  // The sessions decode whole frames only: a fitted picture is decoded at
  // its own size, then its pixels are picked down to the fitted size.
  PackImage* img = NewImage(width, height, bits);
  if (!img) return 0;
  // The camera's converter names the 5-6-5 layouts by their first mask,
  // red: this screen's (red in the high bits) is its id 6.
  const uint32_t format = kind == 5 ? 6u : kind == 6 ? 5u : uint32_t(kind);
  // The probe has read from the stream, so the decoder needs it back at the start.
  SysFileSeek(stream, 0, 0);
  camimg::CamImgSession* s = nullptr;
  bool ok = camimg::ImgDecOpen(manager, stream, kClassJpegDecoder, &s) == 0 && s;
  // The accurate IDCT: the same pixels as the reference decoder.
  const int32_t accurate = 1;
  // The result is ignored on purpose: decoding goes on without this property, whereas a refused
  // output format fails the call.
  if (ok) camimg::ImgDecSetProp(s, kImgPropAccurateIdct, &accurate, 4);
  ok = ok && camimg::ImgDecSetProp(s, kImgPropOutFormat, &format, 4) == 0;
  if (ok) {
    uint8_t* planes[3] = {img->pixels, nullptr, nullptr};
    const int32_t strides[3] = {RowBytes(img->width, bits), 0, 0};
    // A picture cut short fails here, before its rows would be made up.
    ok = camimg::ImgDecDecodeFrame(s, planes, strides) == 0;
  }
  camimg::ImgSessionClose(s);
  if (ok && (fitWidth != width || fitHeight != height)) {
    PackImage* fitted = NewImage(fitWidth, fitHeight, bits);
    ok = fitted != nullptr;
    if (ok) {
      const int32_t bytes = bits / 8;
      const int32_t from = RowBytes(width, bits), to = RowBytes(fitWidth, bits);
      for (int32_t y = 0; y < fitHeight; ++y) {
        // Takes the nearest earlier source row, without averaging. Going from 480 rows to 180, row
        // 1 comes from row 2 and row 179 from row 477.
        const uint8_t* src = img->pixels + size_t(int64_t(y) * height / fitHeight) * size_t(from);
        uint8_t* dst = fitted->pixels + size_t(y) * size_t(to);
        for (int32_t x = 0; x < fitWidth; ++x)
          std::memcpy(dst + x * bytes, src + int64_t(x) * width / fitWidth * bytes, size_t(bytes));
      }
    }
    // If the second allocation failed, img becomes null here and the failure path below frees
    // nothing.
    PackImageFree(img);
    img = fitted;
  }
  if (!ok) {
    PackImageFree(img);
    return 0;
  }
  *out = img;
  return 1;
}

// The image returned stays owned by the cache. Failures are not remembered, so the next call for
// that id reads the file again.
int32_t PackImageLoad(int32_t id, PackImage** out, int32_t bits) {
  if (!g_cache.images || !out) return 0;
  if (bits != 16) bits = 24;
  // Both id and depth must match, so one skin can be held twice, as 16-bit and as 24-bit.
  for (PackImage* p : *g_cache.images)
    if (p->id == id && p->bits == bits) return *out = p, 1;
  *out = nullptr;
  WCHAR path[MAX_PATH] = {};
  const DWORD n = GetModuleFileNameW(nullptr, path, MAX_PATH);
  WCHAR* slash = n ? SysWcsRChr(path, u'\\') : nullptr;
  // The 13 characters are the 12 of \snapres.dat and the terminator.
  if (!slash || size_t(slash - path) + 13 >= MAX_PATH) return 0;
  SysWcsCopy(slash, u"\\snapres.dat");
  SysFile* f = SysFileOpen(path, 1);
  if (!f) return 0;
  // Every field is checked against the file: an id outside the table, or
  // data past the end, gives no image.
  int32_t result = 0;
  const int64_t fileSize = SysFileGetSize(f);
  uint8_t first[12], entry[12];
  if (fileSize >= 16 && ReadAt(f, 4, first, 12) && id >= int32_t(Le32(first))) {
    // Entries of 12 bytes start at byte 4 and are looked up by distance from the first id. If that
    // is 1070, id 1093 lies at 4 + 12 * 23 = 280. The id stored there must still match, which
    // catches gaps in the numbering.
    const int64_t at = 4 + 12 * (int64_t(id) - int64_t(Le32(first)));
    if (at + 12 <= fileSize && ReadAt(f, at, entry, 12) && int32_t(Le32(entry)) == id) {
      // Held in 64 bits so that the sum of offset and length cannot wrap in the check below.
      const int64_t length = Le32(entry + 4), offset = Le32(entry + 8);
      if (length > 0 && offset >= 4 && offset + length <= fileSize) {
        // The picture is copied to a memory file of its own because PackImageDecode rewinds to
        // position 0, which in the pack is not the picture's start.
        SysFile* mem = SysMemFileOpen(nullptr, int32_t(std::min<int64_t>(length, 16383)));
        std::vector<uint8_t> data(static_cast<size_t>(length));
        if (mem && ReadAt(f, offset, data.data(), int32_t(length))) {
          SysMemFileSetSize(mem, 0);
          SysFileSeek(mem, 0, 0);
          PackImage* img = nullptr;
          if (SysFileWrite(mem, data.data(), int32_t(length)) == int32_t(length) &&
              PackImageDecode(g_cache.manager, mem, &img, nullptr, bits == 16 ? 5 : 1)) {
            img->id = id;
            // From here the cache owns the image, and PackCacheRelease will free it.
            g_cache.images->push_back(img);
            *out = img;
            result = 1;
          }
        }
        if (mem) SysFileClose(mem);
      }
    }
  }
  SysFileClose(f);
  return result;
}

void BlitMasked(uint16_t* target, int32_t x, int32_t y, int32_t tw, int32_t th,
                const PackImage* image, const PackImage* mask) {
  // Image and mask must have the same depth, since one branch reads both. If their sizes differ,
  // only the shared part is drawn.
  if (!target || !image || !mask || image->bits != mask->bits) return;
  const int32_t row = RowBytes(image->width, image->bits);
  const int32_t mrow = RowBytes(mask->width, mask->bits);
  for (int32_t j = 0; j < image->height && j < mask->height; ++j) {
    const int32_t ty = y + j;
    if (ty < 0 || ty >= th) continue;
    for (int32_t i = 0; i < image->width && i < mask->width; ++i) {
      const int32_t tx = x + i;
      // Clipping is done per pixel, so x and y may be negative or run past the target.
      if (tx < 0 || tx >= tw) continue;
      uint16_t& t = target[size_t(ty) * tw + tx];
      if (image->bits == 16) {
        const uint16_t s = reinterpret_cast<const uint16_t*>(image->pixels + j * row)[i];
        // The weight is the mask's low five bits, 0 to 31 out of 32. At 0 the target is unchanged;
        // at 31 a little of it remains, so blue 31 over 0 gives 30.
        const uint32_t a = reinterpret_cast<const uint16_t*>(mask->pixels + j * mrow)[i] & 31u;
        // Moves green into the upper half, leaving gaps between the channels so that one
        // multiplication blends all three without carries between them.
        auto expand = [](uint32_t p) { return (p & 0xF81Fu) | ((p & 0x07E0u) << 16); };
        const uint32_t r = (expand(t) * (32 - a) + expand(s) * a) >> 5;
        // Brings green back down between red and blue, overwriting the fraction bits left there by
        // the shift.
        t = uint16_t((((r ^ (r >> 16)) & 0x07E0u) ^ r) & 0xFFFFu);
      } else {
        const uint8_t* c = image->pixels + j * row + i * 3;
        const uint8_t* m = mask->pixels + j * mrow + i * 3;
        // Bytes in blue, green, red order over the 5-6-5 target.
        int32_t d[3] = {(t & 31) << 3, ((t >> 5) & 63) << 2, (t >> 11) << 3};
        // The added 1 makes up for dividing by 256 instead of 255: a full mask over 255 gives 254
        // + 1. With a zero mask the target keeps its value, as 248 becomes 247 + 1.
        for (int32_t k = 0; k < 3; ++k)
          d[k] = std::min(255, ((d[k] * (255 - m[k]) + c[k] * m[k]) >> 8) + 1);
        t = uint16_t(((d[2] >> 3) << 11) | ((d[1] >> 2) << 5) | (d[0] >> 3));
      }
    }
  }
}

}  // namespace camapp
