// Kit pictures: records, the res.dat pack and its cache, pixel routines
// and GDI helpers.
#include "media/uibitmap.h"

#include <algorithm>
#include <array>
#include <cstdlib>
#include <cstring>
#include <mutex>
#include <new>
#include <vector>

#include "ce/bytes.h"
#include "ce/gdijournal.h"
#include "ce/kernel.h"
#include "ce/process.h"
#include "media/gifcompositor.h"
#include "media/imgsession.h"
#include "media/imgtype.h"
#include "media/ptrcontainers.h"

// Short and long codes map to the same two depths. A return of 0 marks an unknown format, and the
// callers below refuse it.
int32_t ImageFormatBitsPerPixel(uint32_t format) {
  switch (format) {
    case 1:
    case 2:
    case 0x16000777:
    case 0x16001777: return 24;
    case 5:
    case 6:
    case 0x15000454:
    case 0x15001454: return 16;
    default: return 0;
  }
}

UiBitmap::UiBitmap(int32_t id_, int32_t width_, int32_t height_, int32_t bits_)
    : id(id_), width(width_), height(height_), bitsPerPixel(bits_), pixels(nullptr), references(0) {
  // The pixels start out zeroed. They stay null for an empty size or when memory runs out, so
  // whoever makes a UiBitmap has to look at pixels before using it.
  if (width > 0 && height > 0 && bitsPerPixel > 0)
    pixels = static_cast<uint8_t*>(std::calloc(size_t(height), size_t(RowBytes())));
}

UiBitmap::~UiBitmap() { FreePixels(); }

void UiBitmap::FreePixels() {
  std::free(pixels);
  // Cleared so that the destructor or a later reload does not free the block twice. The id and
  // size stay in the record.
  pixels = nullptr;
}

// ---- the image pack -------------------------------------------------------------

namespace {

struct Pack {
  std::mutex lock;  // the UI thread and the busy animation's worker share it
  CMPtrArray* cache = nullptr;
  // Only borrowed: neither the destructor nor UiFreeResBitmaps deletes the manager.
  SysCompMgr* manager = nullptr;
  ~Pack() {
    if (!cache) return;
    for (int32_t i = 0; i < cache->Count(); ++i) delete static_cast<UiBitmap*>(cache->GetAt(i));
    // Built in a system heap block (UiInitResBitmaps): freed the same way.
    cache->~CMPtrArray();
    LocalFree(cache);
  }
};

// Every view library carries its own kit: the pack goes with the library
// when it is unloaded, not left behind once per load.
Pack& pack() {
  static Pack p;
  return p;
}

std::u16string PackPath() {
  WCHAR path[MAX_PATH] = {};
  const DWORD n = GetModuleFileNameW(nullptr, path, MAX_PATH);
  std::u16string p(path, n);
  const size_t slash = p.rfind(u'\\');
  p = slash == std::u16string::npos ? std::u16string() : p.substr(0, slash);
  return p + u"\\res.dat";
}

uint32_t Le32(const uint8_t* p) { return ce::get_le32(p); }

// Reads the picture's bytes. The table's length is not stored: it ends
// where the first picture's data begins, so an id past it, or an entry
// whose data would leave the file, gives nothing (data bytes are never
// taken for an entry).
bool ReadPackEntry(int32_t id, std::vector<uint8_t>* data) {
  const std::u16string path = PackPath();
  SysFile* f = SysFileOpen(path.c_str(), 1);
  if (!f) return false;
  bool ok = false;
  const int64_t fileSize = SysFileGetSize(f);
  // The file starts with 4 bytes, then entries of 12: id, size and offset, each little endian.
  // These 16 bytes take in the whole first entry, which is copied into the table below and not
  // read again.
  uint8_t head[16];
  if (SysFileRead(f, head, 16) == 16) {
    const uint32_t firstId = Le32(head + 4);
    // Ids follow one another, so the distance from the first id is the place in the table. In 64
    // bits an id below the first gives a negative index and does not wrap.
    const int64_t index = int64_t(id) - int64_t(firstId);
    // The table ends at the lowest data offset of the entries up to ours.
    int64_t tableEnd = fileSize;
    // Checked before the table is allocated, so an id far too large cannot ask for more memory
    // than the file is long.
    if (index >= 0 && 4 + (index + 1) * 12 <= fileSize) {
      std::vector<uint8_t> table(size_t(index + 1) * 12);
      std::memcpy(table.data(), head + 4, 12);
      const int32_t rest = int32_t(table.size() - 12);
      if (rest == 0 || SysFileRead(f, table.data() + 12, rest) == rest) {
        for (int64_t j = 0; j <= index; ++j)
          tableEnd = std::min<int64_t>(tableEnd, Le32(table.data() + j * 12 + 8));
        const uint8_t* e = table.data() + index * 12;
        const uint32_t size = Le32(e + 4), offset = Le32(e + 8);
        // The entry itself must end before the data begins: the one at index 2 ends at 4 + 3 * 12
        // = 40, so the lowest offset has to be 40 or more. Its stored id must match too, and
        // 0x4000000 limits a picture to 64 MiB.
        if (4 + (index + 1) * 12 <= tableEnd && Le32(e) == uint32_t(id) && size > 0 &&
            int64_t(offset) + int64_t(size) <= fileSize && size <= 0x4000000u &&
            SysFileSeek(f, 0, offset) == 0) {
          data->resize(size);
          ok = SysFileRead(f, data->data(), int32_t(size)) == int32_t(size);
        }
      }
    }
  }
  SysFileClose(f);
  return ok;
}

// The session's format id of a kit format. The kit's short code 1 is its
// blue, green, red layout (0x16000777), which the session calls id 2; the
// second 24-bit code is the session's id 1. The 16-bit ones agree.
uint32_t SessionFormat(uint32_t format) {
  switch (format) {
    case 1:
    case 0x16000777: return 2;
    case 2:
    case 0x16001777: return 1;
    case 0x15000454: return 5;
    case 0x15001454: return 6;
    default: return format;
  }
}

}  // namespace

// A null manager returns 1 without setting anything up. A second call takes the new manager and
// keeps the pictures already cached. 0 means the system heap had no room for the cache.
int32_t UiInitResBitmaps(SysCompMgr* manager) {
  if (!manager) return 1;
  Pack& p = pack();
  std::lock_guard lk(p.lock);
  p.manager = manager;
  // The cache's record comes from the system heap, which can run out.
  if (!p.cache)
    if (void* memory = LocalAlloc(LMEM_FIXED, sizeof(CMPtrArray)))
      p.cache = new (memory) CMPtrArray(nullptr);
  return p.cache ? 1 : 0;
}

// Each success adds one reference, to be given back through UiReleaseResBitmap. The picture stays
// the cache's and must not be deleted by the caller. The lock is held through reading and
// decoding, so two threads cannot load the same picture twice.
int32_t UiLoadResBitmap(int32_t id, UiBitmap** out, int32_t bitsPerPixel) {
  Pack& p = pack();
  std::lock_guard lk(p.lock);
  if (!p.cache || !out) return 0;
  // Every depth other than 16 is treated as 24, here and in UiReleaseResBitmap, so the same
  // argument finds the same record.
  const int32_t bits = bitsPerPixel == 16 ? 16 : 24;
  UiBitmap* empty = nullptr;
  for (int32_t i = 0; i < p.cache->Count(); ++i) {
    auto* b = static_cast<UiBitmap*>(p.cache->GetAt(i));
    if (b->id != id || b->bitsPerPixel != bits) continue;
    if (b->pixels) {
      ++b->references;
      *out = b;
      ce::text_journal_image(id, true);
      return 1;
    }
    // A record whose pixels were released. It is filled again below and no second one is added, so
    // pointers still held to it show the picture once more.
    empty = b;
  }
  *out = nullptr;
  std::vector<uint8_t> data;
  const bool packed = ReadPackEntry(id, &data);
  // What the screen atlas and the journeys read: an id the pack lacks.
  ce::text_journal_image(id, packed);
  if (!packed) return 0;
  SysFile* stream = SysMemFileOpen(data.data(), int32_t(data.size()));
  if (!stream) return 0;
  UiBitmap* made = nullptr;
  // Format 5 gives 16 bits and format 1 gives 24, as ImageFormatBitsPerPixel lists them, so the
  // new record matches the depth searched for above.
  UiDecodeImage(p.manager, stream, &made, bits == 16 ? 5 : 1);
  SysFileClose(stream);
  if (!made || !made->pixels) {
    delete made;
    return 0;
  }
  made->id = id;
  if (empty) {
    empty->FreePixels();
    empty->pixels = made->pixels;
    empty->width = made->width;
    empty->height = made->height;
    // The pixels now belong to the old record. Without this, deleting made would free them there.
    made->pixels = nullptr;
    delete made;
    made = empty;
  } else if (p.cache->Add(made) < 0) {
    delete made;
    return 0;
  }
  // Counted only once the picture is in the cache, so a failed load leaves no reference behind.
  ++made->references;
  *out = made;
  return 1;
}

int32_t UiReleaseResBitmap(int32_t id, int32_t bitsPerPixel) {
  Pack& p = pack();
  std::lock_guard lk(p.lock);
  if (!p.cache) return 0;
  const int32_t bits = bitsPerPixel == 16 ? 16 : 24;
  for (int32_t i = 0; i < p.cache->Count(); ++i) {
    auto* b = static_cast<UiBitmap*>(p.cache->GetAt(i));
    if (b->id != id || b->bitsPerPixel != bits) continue;
    if (b->references > 0) --b->references;
    // The last release frees the pixels and keeps the record, so a pointer still held stays valid
    // but shows no pixels. Releasing at a count of 0 changes nothing and still returns 1.
    if (b->references == 0) b->FreePixels();
    return 1;
  }
  return 0;
}

int32_t UiFreeResBitmaps() {
  Pack& p = pack();
  std::lock_guard lk(p.lock);
  if (p.cache) {
    // Pictures go whatever their reference count, so no pointer from UiLoadResBitmap may be used
    // after this. Loading returns 0 until UiInitResBitmaps is called again.
    for (int32_t i = 0; i < p.cache->Count(); ++i) delete static_cast<UiBitmap*>(p.cache->GetAt(i));
    p.cache->~CMPtrArray();
    LocalFree(p.cache);
    p.cache = nullptr;
  }
  p.manager = nullptr;
  return 1;
}

// The caller owns the result. Once type and size are known a record is handed out even if decoding
// then fails, and its pixels may still be the zeroes it began with. With an unknown format or no
// stream the out pointer is not touched, so it should be null beforehand.
void UiDecodeImage(SysCompMgr* manager, SysFile* stream, UiBitmap** out, uint32_t format) {
  if (!out) return;
  const int32_t bits = ImageFormatBitsPerPixel(format);
  if (!bits || !stream) return;
  *out = nullptr;
  SysFileSeek(stream, 0, 0);
  int32_t type = 0, width = 0, height = 0;
  if (ImgDetectType(stream, &type, &width, &height, nullptr) != kSysOk || width <= 0 || height <= 0)
    return;
  auto* result = new (std::nothrow) UiBitmap(0, width, height, bits);
  if (!result) return;
  *out = result;
  if (!result->pixels) return;
  const uint32_t sessionFormat = SessionFormat(format);
  if (type == kImgTypeGif) {
    GifFrameCompositor* comp = nullptr;
    if (GifCompCreate(manager, stream, &comp) == kSysOk) {
      int32_t w = width, h = height;
      // Only one frame is rendered, so an animated GIF gives a still picture.
      if (GifCompPrepare(comp, sessionFormat, 0, &w, &h) == kSysOk)
        GifCompRenderNext(comp, result->pixels, result->RowBytes());
    }
    GifCompDestroy(comp);
    return;
  }
  ImgDecSession* session = nullptr;
  if (ImgDecOpen(manager, stream, 0, &session) != kSysOk) return;
  // The pixel layout is set before decoding, because the rows are written straight into the buffer
  // sized for that layout.
  ImgDecSetProp(session, 3, &sessionFormat, 4);
  ImgDecDecodeRegion(session, 1.0, nullptr, result->pixels, result->RowBytes(),
                     size_t(result->height) * size_t(result->RowBytes()));
  ImgDecClose(session);
}

// ---- pixel routines ---------------------------------------------------------------

namespace {

// The visible part of a w x h rectangle at (x, y) of the destination taken
// from (sx, sy) of a source of sw x sh: false when nothing is left.
bool Clip(int32_t& x, int32_t& y, int32_t& sx, int32_t& sy, int32_t& w, int32_t& h, int32_t dw,
          int32_t dh, int32_t sw, int32_t sh) {
  // Whatever is cut on one side moves the other side along, so each source pixel keeps its place.
  // With x = -5 and w = 20 the copy starts at source column 5 and is 15 wide at x 0.
  if (sx < 0) {
    x -= sx;
    w += sx;
    sx = 0;
  }
  if (sy < 0) {
    y -= sy;
    h += sy;
    sy = 0;
  }
  if (x < 0) {
    sx -= x;
    w += x;
    x = 0;
  }
  if (y < 0) {
    sy -= y;
    h += y;
    y = 0;
  }
  // Runs after the starts are corrected, since the room left in source and destination is counted
  // from them. A start beyond the end gives a size of 0 or less and so false.
  w = std::min({w, sw - sx, dw - x});
  h = std::min({h, sh - sy, dh - y});
  return w > 0 && h > 0;
}

}  // namespace

void UiAlphaBlend(uint16_t* dst, int32_t x, int32_t y, int32_t dw, int32_t dh, const UiBitmap* pic,
                  const UiBitmap* mask, int32_t sx, int32_t sy, int32_t w, int32_t h) {
  if (!dst || !pic || !mask || !pic->pixels || !mask->pixels) return;
  // Each of the two blend routines passes on a pair of the other's depth. Both pictures must have
  // the same depth: a mixed pair draws nothing.
  if (pic->bitsPerPixel == 16 && mask->bitsPerPixel == 16) {
    UiAlphaBlend565(dst, x, y, dw, dh, pic, mask, sx, sy, w, h);
    return;
  }
  if (pic->bitsPerPixel != 24 || mask->bitsPerPixel != 24) return;
  if (w == -1) w = pic->width;
  if (h == -1) h = pic->height;
  // Only the area covered by both picture and mask is blended, so a smaller mask is not read past
  // its end.
  const int32_t pw = std::min(pic->width, mask->width), ph = std::min(pic->height, mask->height);
  if (!Clip(x, y, sx, sy, w, h, dw, dh, pw, ph)) return;
  const int32_t pr = pic->RowBytes(), mr = mask->RowBytes();
  for (int32_t j = 0; j < h; ++j) {
    uint16_t* d = dst + size_t(y + j) * size_t(dw) + x;
    const uint8_t* p = pic->pixels + size_t(sy + j) * pr + size_t(sx) * 3;
    const uint8_t* m = mask->pixels + size_t(sy + j) * mr + size_t(sx) * 3;
    for (int32_t i = 0; i < w; ++i, p += 3, m += 3) {
      const uint32_t v = d[i];
      const uint32_t db = (v << 3) & 0xF8, dg = (v >> 3) & 0xFC, dr = (v >> 8) & 0xF8;
      // Each channel has its own mask byte. The 1 makes up for dividing by 256 where the weights
      // add up to 255: with mask 0 a value of 248 gives 63240 >> 8 = 247 and then 248 again, and
      // with mask 255 a picture value of 255 stays 255.
      const uint32_t nb = ((db * (255 - m[0]) + p[0] * m[0]) >> 8) + 1;
      const uint32_t ng = ((dg * (255 - m[1]) + p[1] * m[1]) >> 8) + 1;
      const uint32_t nr = ((dr * (255 - m[2]) + p[2] * m[2]) >> 8) + 1;
      d[i] = uint16_t(((nr & 0xF8) << 8) | ((ng & 0xFC) << 3) | ((nb & 0xFF) >> 3));
    }
  }
}

void UiAlphaBlend565(uint16_t* dst, int32_t x, int32_t y, int32_t dw, int32_t dh,
                     const UiBitmap* pic, const UiBitmap* mask, int32_t sx, int32_t sy, int32_t w,
                     int32_t h) {
  if (!dst || !pic || !mask || !pic->pixels || !mask->pixels) return;
  if (pic->bitsPerPixel == 24 && mask->bitsPerPixel == 24) {
    UiAlphaBlend(dst, x, y, dw, dh, pic, mask, sx, sy, w, h);
    return;
  }
  if (pic->bitsPerPixel != 16 || mask->bitsPerPixel != 16) return;
  if (w == -1) w = pic->width;
  if (h == -1) h = pic->height;
  const int32_t pw = std::min(pic->width, mask->width), ph = std::min(pic->height, mask->height);
  if (!Clip(x, y, sx, sy, w, h, dw, dh, pw, ph)) return;
  const int32_t pr = pic->RowBytes(), mr = mask->RowBytes();
  // Moves green to the upper half, so that red, green and blue have free bits above them. One
  // multiplication by up to 32 then serves all three without one running into the next.
  auto spread = [](uint32_t p) { return (p & 0xF81F) | ((p & 0x07E0) << 16); };
  for (int32_t j = 0; j < h; ++j) {
    uint16_t* d = dst + size_t(y + j) * size_t(dw) + x;
    const auto* p = reinterpret_cast<const uint16_t*>(pic->pixels + size_t(sy + j) * pr) + sx;
    const auto* m = reinterpret_cast<const uint16_t*>(mask->pixels + size_t(sy + j) * mr) + sx;
    for (int32_t i = 0; i < w; ++i) {
      // The weight is the mask's lowest five bits, its blue part, for all three channels. It
      // reaches 31 of 32, so a full mask still leaves a small share of the destination.
      const uint32_t a = m[i] & 0x1F;
      const uint32_t o = (spread(d[i]) * (32 - a) + spread(p[i]) * a) >> 5;
      d[i] = uint16_t(((o >> 16) & 0x07E0) | (o & 0xF81F));
    }
  }
}

namespace {

template <int Bytes>
void Blit(uint16_t* dst, int32_t dw, int32_t dh, const uint8_t* src, int32_t sw, int32_t sh,
          int32_t x, int32_t y, int32_t sx, int32_t sy, int32_t w, int32_t h) {
  if (!dst || !src) return;
  // A negative height means rows stored from the bottom up. Only when the two sides differ are
  // rows turned over: with dh = -240 and a positive sh, y = 0 lands in row 239.
  const bool flip = (dh < 0) != (sh < 0);
  const int32_t adh = dh < 0 ? -dh : dh, ash = sh < 0 ? -sh : sh;
  if (w == -1) w = sw;
  if (h == -1) h = ash;
  if (!Clip(x, y, sx, sy, w, h, dw, adh, sw, ash)) return;
  // Source rows are UiRowBytes apart, while destination rows follow each other at exactly dw
  // pixels.
  const int32_t sr = UiRowBytes(sw, Bytes * 8);
  for (int32_t j = 0; j < h; ++j) {
    const int32_t row = flip ? adh - 1 - (y + j) : y + j;
    uint16_t* d = dst + size_t(row) * size_t(dw) + x;
    const uint8_t* s = src + size_t(sy + j) * size_t(sr) + size_t(sx) * Bytes;
    if constexpr (Bytes == 2) {
      std::memcpy(d, s, size_t(w) * 2);
    } else {
      // Source bytes come as blue, green, red, and the upper 5, 6 and 5 bits are kept: blue 0,
      // green 128, red 255 becomes 0xFC00.
      for (int32_t i = 0; i < w; ++i, s += 3)
        d[i] = uint16_t(((s[2] >> 3) << 11) | ((s[1] >> 2) << 5) | (s[0] >> 3));
    }
  }
}

}  // namespace

void UiBlit888To565(uint16_t* dst, int32_t dw, int32_t dh, const uint8_t* src, int32_t sw,
                    int32_t sh, int32_t x, int32_t y, int32_t sx, int32_t sy, int32_t w,
                    int32_t h) {
  Blit<3>(dst, dw, dh, src, sw, sh, x, y, sx, sy, w, h);
}

void UiBlit565(uint16_t* dst, int32_t dw, int32_t dh, const uint8_t* src, int32_t sw, int32_t sh,
               int32_t x, int32_t y, int32_t sx, int32_t sy, int32_t w, int32_t h) {
  Blit<2>(dst, dw, dh, src, sw, sh, x, y, sx, sy, w, h);
}

void UiBlitBitmap(uint16_t* dst, int32_t dw, int32_t dh, const uint8_t* src, int32_t sw, int32_t sh,
                  int32_t bits, int32_t x, int32_t y, int32_t sx, int32_t sy, int32_t w,
                  int32_t h) {
  // Any other depth draws nothing.
  if (bits == 24)
    UiBlit888To565(dst, dw, dh, src, sw, sh, x, y, sx, sy, w, h);
  else if (bits == 16)
    UiBlit565(dst, dw, dh, src, sw, sh, x, y, sx, sy, w, h);
}

// ---- GDI helpers -------------------------------------------------------------------

void UiMakeBitmapInfo(int32_t width, int32_t height, int32_t bits, UiBitmapInfo* info) {
  *info = UiBitmapInfo{};
  info->header.biSize = 40;
  info->header.biWidth = width;
  // A negative height tells GDI that the first row is the top one, which is how the kit's pixels
  // lie.
  info->header.biHeight = -height;
  info->header.biPlanes = 1;
  info->header.biBitCount = WORD(bits);
  // Plain BI_RGB at 16 bits means five bits per channel. The bit fields with the masks below are
  // what give green its sixth bit.
  info->header.biCompression = bits == 16 ? BI_BITFIELDS : BI_RGB;
  info->header.biSizeImage = DWORD(height * UiRowBytes(width, bits));
  info->header.biXPelsPerMeter = 10000;
  info->header.biYPelsPerMeter = 10000;
  if (bits == 16) {
    info->masks[0] = 0xF800, info->masks[1] = 0x07E0, info->masks[2] = 0x001F;
  } else {
    info->masks[0] = 0xFF0000, info->masks[1] = 0xFF00, info->masks[2] = 0xFF;
  }
}

HBITMAP UiCreateDibSection(HDC dc, int32_t width, int32_t height, uint32_t format, UINT usage,
                           UiBitmapInfo* infoOut, void** pixelsOut) {
  if (!dc) return nullptr;
  const int32_t bits = ImageFormatBitsPerPixel(format);
  if (!bits) return nullptr;
  UiBitmapInfo info;
  UiMakeBitmapInfo(width, height, bits, &info);
  // The pixels belong to the bitmap and go with it when it is deleted. If the section cannot be
  // made, the result is null, though the info is still filled in.
  void* pixels = nullptr;
  HBITMAP b =
      CreateDIBSection(dc, reinterpret_cast<const BITMAPINFO*>(&info), usage, &pixels, nullptr, 0);
  if (infoOut) *infoOut = info;
  if (pixelsOut) *pixelsOut = pixels;
  return b;
}

int32_t UiDrawDib(HDC dc, const void* pixels, int32_t width, int32_t height, int32_t depth,
                  int32_t x, int32_t y, int32_t srcX, int32_t srcY, int32_t lines) {
  if (!dc || !pixels) return 0;
  UiBitmapInfo info;
  UiMakeBitmapInfo(width, height, depth, &info);
  // A negative count of lines stands for the whole height.
  const UINT count = lines < 0 ? UINT(height) : UINT(lines);
  return SetDIBitsToDevice(dc, x, y, DWORD(width), DWORD(height), srcX, srcY, 0, count, pixels,
                           reinterpret_cast<const BITMAPINFO*>(&info), DIB_RGB_COLORS);
}

HFONT UiCreateFont(HDC dc, const WCHAR* face, int32_t bold, int32_t points, int32_t italic) {
  LOGFONTW lf{};
  // At 96 dots per inch 9 points give 96 * 10 / 72 = 13. A positive height asks for the height of
  // the whole cell and not of the characters alone. The caller has to delete the font.
  lf.lfHeight = GetDeviceCaps(dc, LOGPIXELSY) * (points + 1) / 72;
  lf.lfWeight = bold ? FW_BOLD : FW_NORMAL;
  lf.lfItalic = BYTE(italic ? 1 : 0);
  lf.lfCharSet = 1;  // DEFAULT_CHARSET
  if (face) {
    // A face name with a leading @ is meant for vertical writing, so the line is turned by 270
    // degrees, given in tenths.
    if (face[0] == u'@') lf.lfEscapement = lf.lfOrientation = 2700;
    // At most 31 characters are copied. The structure starts zeroed, so the last place still ends
    // the name.
    for (int i = 0; i < 31 && face[i]; ++i) lf.lfFaceName[i] = face[i];
  }
  return CreateFontIndirectW(&lf);
}

// Shortens the text in place. The dots can be written up to three places past the old end, so the
// buffer needs that much spare room, as the line buffer in DrawTextCut has.
void UiEllipsizeText(WCHAR* text, int32_t width, HDC dc) {
  if (!text || !dc) return;
  int32_t n = 0;
  while (text[n]) ++n;
  SIZE all{};
  GetTextExtentExPointW(dc, text, n, 0, nullptr, nullptr, &all);
  if (all.cx <= width) return;
  SIZE dots{}, a{};
  GetTextExtentPoint32W(dc, u"...", 3, &dots);
  GetTextExtentPoint32W(dc, u"a", 1, &a);
  // Leaves room for the dots and one more letter: 100 pixels with dots of 12 and an a of 8 leave
  // 80 for the text. If the limit falls below zero, only the dots remain.
  const int32_t limit = width - dots.cx - a.cx;
  int32_t sum = 0, i = 0;
  for (; i < n; ++i) {
    SIZE c{};
    GetTextExtentPoint32W(dc, text + i, 1, &c);
    if (sum + c.cx > limit) break;
    sum += c.cx;
  }
  text[i] = u'.', text[i + 1] = u'.', text[i + 2] = u'.', text[i + 3] = 0;
}

void UiFill565(uint16_t* dst, int32_t dstWidth, int32_t dstHeight, const RECT* rect,
               COLORREF colour) {
  if (!dst || !rect) return;
  // Cut to the buffer first, so a rectangle reaching outside it, or an empty one, writes nothing
  // beyond.
  const int32_t left = std::max<int32_t>(0, rect->left), top = std::max<int32_t>(0, rect->top);
  const int32_t right = std::min<int32_t>(dstWidth, rect->right);
  const int32_t bottom = std::min<int32_t>(dstHeight, rect->bottom);
  if (left >= right || top >= bottom) return;
  const uint16_t p = uint16_t((GetRValue(colour) >> 3) << 11 | (GetGValue(colour) >> 2) << 5 |
                              GetBValue(colour) >> 3);
  // One row is filled, the rest are copies of it: whole-row copies run at
  // memory speed where a 16-bit store loop does not.
  const size_t bytes = size_t(right - left) * 2;
  uint16_t* first = dst + intptr_t(top) * dstWidth + left;
  if (right - left <= 8) {
    // A frame's upright edges: a call per row costs more than the stores.
    for (int32_t y = top; y < bottom; ++y) {
      uint16_t* row = dst + intptr_t(y) * dstWidth;
      for (int32_t x = left; x < right; ++x) row[x] = p;
    }
    return;
  }
  // When both bytes of the pixel are equal, as in white (0xFFFF), memset can do the row. The
  // list's grey of 192 is 0xC618 and takes the copying path below.
  if (uint8_t(p) == uint8_t(p >> 8)) {
    for (int32_t y = top; y < bottom; ++y)
      std::memset(dst + intptr_t(y) * dstWidth + left, uint8_t(p), bytes);
    return;
  }
  // This row is the source of the copies, so it has to be complete before the loop.
  std::fill(first, first + (right - left), p);
  for (int32_t y = top + 1; y < bottom; ++y)
    std::memcpy(dst + intptr_t(y) * dstWidth + left, first, bytes);
}

// A frame's four edges as filled bands of the pen's width (at least 1).
static std::array<RECT, 4> FrameEdges(const RECT& r, int32_t penWidth) {
  const LONG w = std::max<LONG>(1, penWidth);
  // The bands overlap at the corners, which does no harm since all are filled with the same solid
  // colour.
  return {{{r.left, r.top, r.left + w, r.bottom},
           {r.left, r.bottom - w, r.right, r.bottom},
           {r.right - w, r.top, r.right, r.bottom},
           {r.left, r.top, r.right, r.top + w}}};
}

void UiFrame565(uint16_t* dst, int32_t dstWidth, int32_t dstHeight, const RECT* rect,
                COLORREF colour, int32_t penWidth) {
  if (!dst || !rect) return;
  for (const RECT& e : FrameEdges(*rect, penWidth)) UiFill565(dst, dstWidth, dstHeight, &e, colour);
}

int32_t UiFillRect(HDC dc, const RECT* rect, COLORREF colour) {
  if (!dc || !rect) return 0;
  // The brush is made for this one call and deleted again, so no handle is left behind.
  HBRUSH b = CreateSolidBrush(colour);
  const int r = FillRect(dc, rect, b);
  DeleteObject(b);
  return r;
}

// The fourth argument is ignored. The result is 1 once the DC and rectangle are given, whatever
// the single fills return.
int32_t UiDrawFrame(HDC dc, const RECT* rect, COLORREF colour, int32_t, int32_t penWidth) {
  if (!dc || !rect) return 0;
  // The layer has no pens: the four edges are filled bands of the pen's width.
  for (const RECT& e : FrameEdges(*rect, penWidth)) UiFillRect(dc, &e, colour);
  return 1;
}

// Centres content in the frame and shrinks it if it is too large, but never enlarges it. The scale
// is in thousandths. On a null pointer or an empty rectangle it returns 2 and changes nothing.
int32_t UiFitRect(const RECT* frame, RECT* content, int32_t* scale) {
  if (!frame || !content) return 2;
  const int32_t fw = frame->right - frame->left, fh = frame->bottom - frame->top;
  const int32_t cw = content->right - content->left, ch = content->bottom - content->top;
  if (fw <= 0 || fh <= 0 || cw <= 0 || ch <= 0) return 2;
  int32_t s = 1000;
  if (cw > fw || ch > fh) {
    // The smaller ratio decides, so that both sides fit. For 640 x 360 in a frame of 320 x 240
    // they are 500 and 666: the width fills the frame, the height becomes 180 and starts 30 down.
    // The products are formed in 64 bits so they cannot overflow.
    const int32_t sw = int32_t(int64_t(fw) * 1000 / cw), sh = int32_t(int64_t(fh) * 1000 / ch);
    if (sh < sw) {
      const int32_t nw = int32_t(int64_t(cw) * sh / 1000);
      // The side that decides takes the frame's own edges, so rounding in the ratio cannot leave
      // it a pixel short.
      content->top = frame->top, content->bottom = frame->bottom;
      content->left = frame->left + ((fw - nw + 1) >> 1);
      content->right = content->left + nw;
      s = sh;
    } else {
      const int32_t nh = int32_t(int64_t(ch) * sw / 1000);
      content->left = frame->left, content->right = frame->right;
      content->top = frame->top + ((fh - nh + 1) >> 1);
      content->bottom = content->top + nh;
      s = sw;
    }
  } else {
    // Content that fits keeps its size and a scale of 1000: 100 x 100 in 320 x 240 starts at 110,
    // 70 inside the frame.
    content->left = frame->left + ((fw - cw) >> 1);
    content->top = frame->top + ((fh - ch) >> 1);
    content->right = content->left + cw;
    content->bottom = content->top + ch;
  }
  if (scale) *scale = s;
  return 0;
}

// ---- frame surfaces ----------------------------------------------------------------

namespace {

// The descriptor with a note of which planes it allocated itself: a
// caller's pixels are never freed with it.
struct OwnedSurface {
  // Must stay the first member: callers hold a pointer to it, and SurfaceFree turns that pointer
  // back into the whole record.
  UiSurface s;
  bool owned;
};

UiSurface* SurfaceCreate(int32_t width, int32_t height, uint32_t format, uint8_t* pixels) {
  const int32_t bits = ImageFormatBitsPerPixel(format);
  if (!bits || width <= 0 || height <= 0) return nullptr;
  // Zeroed memory leaves owned false and the remaining planes null, which SurfaceFree relies on.
  // Only a buffer allocated here sets owned.
  auto* o = static_cast<OwnedSurface*>(std::calloc(1, sizeof(OwnedSurface)));
  if (!o) return nullptr;
  o->s.format = format, o->s.width = width, o->s.height = height;
  o->s.strides[0] = UiRowBytes(width, bits);
  // Pixels from the caller are used as they are. They must have rows of UiRowBytes and last as
  // long as the surface.
  o->s.planes[0] = pixels;
  if (!pixels) {
    o->s.planes[0] = static_cast<uint8_t*>(std::calloc(size_t(height), size_t(o->s.strides[0])));
    if (!o->s.planes[0]) {
      std::free(o);
      return nullptr;
    }
    o->owned = true;
  }
  return &o->s;
}

// Each out pointer may be null. Without a surface the others are set to 0.
void SurfaceInfo(const UiSurface* s, int32_t* w, int32_t* h, int32_t* bits, uint32_t* format) {
  if (w) *w = s ? s->width : 0;
  if (h) *h = s ? s->height : 0;
  if (bits) *bits = s ? ImageFormatBitsPerPixel(s->format) : 0;
  if (format) *format = s ? s->format : 0;
}

// This and SurfacePlanes return pointers into the record itself, so they end with SurfaceFree.
int32_t* SurfaceStrides(UiSurface* s) { return s ? s->strides : nullptr; }
uint8_t** SurfacePlanes(UiSurface* s) { return s ? s->planes : nullptr; }
void SurfaceSpare(UiSurface*) {}

void SurfaceFree(UiSurface* s) {
  if (!s) return;
  auto* o = reinterpret_cast<OwnedSurface*>(s);
  // Goes over every plane, though only the first is ever allocated here: freeing a null pointer
  // does nothing. The record itself is freed in either case.
  if (o->owned)
    for (uint8_t*& p : s->planes) {
      std::free(p);
      p = nullptr;
    }
  std::free(o);
}

}  // namespace

// The functions are matched to the table's members by position, so their order has to follow the
// declaration of UiSurfaceOps.
void UiSurfaceOpsInit(UiSurfaceOps* ops) {
  if (!ops) return;
  *ops = UiSurfaceOps{&SurfaceCreate, &SurfaceInfo,  &SurfaceStrides,
                      &SurfacePlanes, &SurfaceSpare, &SurfaceFree};
}
