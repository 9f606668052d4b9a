/*
 * Holds the shared helpers of the music pages: closing messages to open dialogs, single library
 * values, and picture bytes turned into a bitmap of a wanted size. For a cover, MvReadCover takes
 * the bytes from the tag reader, checks them and calls MvDecodeFitted, which decodes close to the
 * target size and lets MvFitPicture make the exact, centred 16-bit result. GIFs and pictures of
 * undetected type are decoded in full first. Returned bitmaps belong to the caller, and null means
 * failure.
 */
#include "musicview/mvkit.h"

#include <algorithm>
#include <cmath>
#include <cstring>
#include <vector>

#include "ce/bytes.h"
#include "media/imgsession.h"
#include "media/imgtype.h"
#include "media/sys.h"
#include "media/sysfile.h"
#include "media/tagreader.h"
#include "media/uidialogs.h"

void UiNotifyNextWindow(HWND window) {
  const std::vector<HWND> open = UiOpenDialogs();
  // Written as i + 1 < size() because size() - 1 would wrap round on an empty vector. The last
  // window has no successor, so nothing is posted for it.
  for (size_t i = 0; i + 1 < open.size(); ++i)
    if (open[i] == window) {
      PostMessageW(open[i + 1], kUiMsgCloseDialogs, 0, 0);
      return;
    }
}

void UiNotifyFirstWindow() {
  const std::vector<HWND> open = UiOpenDialogs();
  if (!open.empty()) PostMessageW(open.front(), kUiMsgCloseDialogs, 0, 0);
}

int32_t MvQueryValue(CMediaLibClient* client, int32_t table, int32_t record, uint32_t field,
                     void* buffer, int32_t size) {
  void* lib = client ? client->Library() : nullptr;
  if (!lib) return 0;
  // The entry may write to the size it is given; the copy keeps that from the caller, who learns
  // only success (1) or failure (0).
  int32_t inOut = size;
  return SysCompEntry<MediaLibGetItemValueFn>(lib, kMediaLibGetItemValue)(lib, table, record, field,
                                                                          buffer, &inOut) == 0
             ? 1
             : 0;
}

UiBitmap* UiDecodeImageFromMemory(SysCompMgr* manager, const void* buffer, int32_t length,
                                  uint32_t format) {
  if (!manager || !buffer || length <= 0) return nullptr;
  SysFile* stream = SysMemFileOpen(const_cast<void*>(buffer), length);
  if (!stream) return nullptr;
  UiBitmap* out = nullptr;
  UiDecodeImage(manager, stream, &out, format);
  SysFileClose(stream);
  // A bitmap without pixels or extent is turned into null, so callers need only one test.
  if (out && (!out->pixels || out->width <= 0 || out->height <= 0)) {
    delete out;
    out = nullptr;
  }
  return out;
}

UiBitmap* MvFitPicture(const UiBitmap* picture, int32_t width, int32_t height) {
  if (!picture || !picture->pixels || picture->width <= 0 || picture->height <= 0 || width <= 0 ||
      height <= 0)
    return nullptr;
  if (picture->bitsPerPixel != 16 && picture->bitsPerPixel != 24) return nullptr;
  // The limiting side fills the box; the other is centred.
  int32_t w = width, h = int32_t(int64_t(picture->height) * width / picture->width);
  // A 400 by 200 picture in a 100 by 100 box gives w 100, h 50 and is kept. One of 200 by 400
  // gives h 200, too tall, so h becomes 100 and w 200 * 100 / 400 = 50. The products are 64-bit so
  // that large pictures cannot overflow them.
  if (h > height) h = height, w = int32_t(int64_t(picture->width) * height / picture->height);
  // A very flat picture, say 2000 by 1 in a box of 100, rounds to a height of 0. At least 1 keeps
  // a visible line and keeps the divisions in the loops below valid.
  if (w < 1) w = 1;
  if (h < 1) h = 1;
  auto* out = new UiBitmap(0, width, height, 16);
  if (!out->pixels) {
    delete out;
    return nullptr;
  }
  // Zero is black in this format, so the margins beside or above the picture come out black.
  std::fill(out->pixels, out->pixels + size_t(out->RowBytes()) * size_t(height), uint8_t(0));
  const int32_t ox = (width - w) / 2, oy = (height - h) / 2;
  for (int32_t y = 0; y < h; ++y) {
    // Nearest-row sampling: with 200 source rows and h 50, y 49 reads row 196. As y stays below h,
    // sy stays below the picture's height.
    const int32_t sy = int32_t(int64_t(y) * picture->height / h);
    const uint8_t* src = picture->pixels + size_t(sy) * size_t(picture->RowBytes());
    auto* dst = reinterpret_cast<uint16_t*>(out->pixels + size_t(y + oy) * size_t(out->RowBytes()));
    for (int32_t x = 0; x < w; ++x) {
      const int32_t sx = int32_t(int64_t(x) * picture->width / w);
      uint16_t v;
      if (picture->bitsPerPixel == 16) {
        v = reinterpret_cast<const uint16_t*>(src)[sx];
      } else {
        const uint8_t* p = src + sx * 3;  // blue, green, red
        // Packs 8-bit channels into 5, 6 and 5 bits: red 200, green 100, blue 50 become 25, 25 and
        // 6, together 0xCB26.
        v = uint16_t(((p[2] >> 3) << 11) | ((p[1] >> 2) << 5) | (p[0] >> 3));
      }
      dst[x + ox] = v;
    }
  }
  return out;
}

UiBitmap* MvDecodeFitted(SysCompMgr* manager, const void* buffer, int32_t length, int32_t width,
                         int32_t height) {
  if (!manager || !buffer || length <= 0 || width <= 0 || height <= 0) return nullptr;
  SysFile* stream = SysMemFileOpen(const_cast<void*>(buffer), length);
  if (!stream) return nullptr;
  int32_t type = 0, w = 0, h = 0;
  UiBitmap* out = nullptr;
  if (ImgDetectType(stream, &type, &w, &h, nullptr) == kSysOk && w > 0 && h > 0 &&
      type != kImgTypeGif) {
    // Decoded straight at the size that fits (JPEG through its reduced
    // IDCTs), not at full size first.
    const double scale = std::min({1.0, double(width) / w, double(height) / h});
    // For 800 by 400 in a 100 by 100 box, scale is 0.125 and the buffer 101 by 51, with a spare
    // column and row in case the decoder rounds up. The 1.0 in the minimum means nothing is
    // enlarged at this stage; MvFitPicture does that.
    const int32_t sw = int32_t(std::ceil(w * scale)) + 1, sh = int32_t(std::ceil(h * scale)) + 1;
    UiBitmap scaled(0, sw, sh, 16);
    ImgDecSession* session = nullptr;
    // The type detection has read from the stream, so the decoder needs it back at the start.
    SysFileSeek(stream, 0, 0);
    if (scaled.pixels && ImgDecOpen(manager, stream, 0, &session) == kSysOk) {
      const uint32_t format = 5;  // the session's RGB565
      ImgDecSetProp(session, 3, &format, 4);
      std::fill(scaled.pixels, scaled.pixels + size_t(scaled.RowBytes()) * size_t(sh), uint8_t(0));
      const int32_t rc =
          ImgDecDecodeRegion(session, scale, nullptr, scaled.pixels, scaled.RowBytes(),
                             size_t(scaled.RowBytes()) * size_t(sh));
      ImgDecClose(session);
      if (rc == kSysOk) {
        // The part the decode filled: the fitted size, at most the buffer.
        UiBitmap part(0, std::min(sw, std::max(1, int32_t(w * scale + 0.5))),
                      std::min(sh, std::max(1, int32_t(h * scale + 0.5))), 16);
        // Copied row by row, as the two bitmaps can have different row lengths. Leaving out the
        // spare edge (101 by 51 becomes 100 by 50) keeps its black pixels out of the fitted
        // picture.
        for (int32_t y = 0; part.pixels && y < part.height; ++y)
          std::memcpy(part.pixels + size_t(y) * size_t(part.RowBytes()),
                      scaled.pixels + size_t(y) * size_t(scaled.RowBytes()),
                      size_t(part.width) * 2);
        out = MvFitPicture(&part, width, height);
      }
    }
    // A picture whose type was detected ends here even if its decode failed; it does not go on to
    // the full decode below.
    SysFileClose(stream);
    return out;
  }
  SysFileClose(stream);
  UiBitmap* decoded = UiDecodeImageFromMemory(manager, buffer, length, 5);
  out = MvFitPicture(decoded, width, height);
  delete decoded;
  return out;
}

bool MvPictureComplete(const uint8_t* b, int32_t n) {
  // Eight bytes are enough for every fixed offset read below, including the BMP size field at 2 to
  // 5.
  if (!b || n < 8) return false;
  if (b[0] == 0xFF && b[1] == 0xD8) {
    // A JPEG ends with its end-of-image marker; trailing zero bytes are
    // padding some taggers leave.
    int32_t end = n;
    while (end > 2 && b[end - 1] == 0) --end;
    // For a tail of FF D9 00 00, end has moved back by two and the marker is found just before it.
    return end >= 4 && b[end - 2] == 0xFF && b[end - 1] == 0xD9;
  }
  // The last PNG chunk ends with its type and a four-byte checksum, so IEND starts eight bytes
  // before the end.
  if (b[0] == 0x89 && b[1] == 'P' && b[2] == 'N' && b[3] == 'G')
    return n >= 20 && std::memcmp(b + n - 8, "IEND", 4) == 0;
  if (b[0] == 'G' && b[1] == 'I' && b[2] == 'F') return b[n - 1] == 0x3B;
  if (b[0] == 'B' && b[1] == 'M') {
    // A BMP states its file size at offset 2; a figure above n means the data was cut short.
    return ce::get_le32(b + 2) <= uint32_t(n);
  }
  return true;  // other kinds: the decoder decides
}

UiBitmap* MvReadCover(SysCompMgr* manager, void* tagReader, const WCHAR* path, int32_t width,
                      int32_t height) {
  if (!manager || !tagReader || !path || !path[0]) return nullptr;
  int32_t format = 0, size = 0;
  uint8_t* bytes = nullptr;
  const int32_t rc = SysCompEntry<TagReadCoverPictureFn>(tagReader, kTagEntryReadCoverPicture)(
      tagReader, path, &format, &size, &bytes);
  UiBitmap* out = nullptr;
  if (rc == kTagOk && bytes && size > 0) {
    // A stated size past the file's own cannot be a picture of it.
    SysFileInfo info{};
    // The order matters: MvPictureComplete reads at the end of the stated size, so that size is
    // first held against the file's own.
    const bool fits = SysGetFileInfo(&info, path) && uint64_t(size) <= info.size &&
                      MvPictureComplete(bytes, size);
    if (fits) out = MvDecodeFitted(manager, bytes, size, width, height);
  }
  // Returned to the reader that supplied them, whatever rc was, and only after the decode has
  // finished reading them.
  if (bytes)
    SysCompEntry<TagFreeCoverPictureFn>(tagReader, kTagEntryFreeCoverPicture)(tagReader, bytes);
  return out;
}
