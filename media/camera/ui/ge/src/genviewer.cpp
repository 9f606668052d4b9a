// The viewer surface: a 24-bit device-independent bitmap from the local
// heap, kept from start-up to shutdown (nothing in the camera draws into it).
#include "ce/kernel.h"
#include "ce/wingdi.h"
#include "geinternal.h"

namespace camui {
namespace {

// Holds one surface as two LocalAlloc blocks, a bitmap header and its pixels, in a single static
// record. GenViewerInit fills it, GenViewerGet describes it and GenViewerRelease empties it.
struct Viewer {
  BITMAPINFOHEADER* info = nullptr;
  uint8_t* pixels = nullptr;
};

Viewer& viewer() {
  static Viewer v;
  return v;
}

}  // namespace

int32_t GenViewerInit(int32_t width, int32_t height) {
  if (width <= 0 || height <= 0) return 0;
  Viewer& v = viewer();
  auto* info = static_cast<BITMAPINFOHEADER*>(LocalAlloc(LPTR, sizeof(BITMAPINFOHEADER)));
  if (!info) return 0;
  // Bytes per row rounded up to a multiple of 4: width 5 needs 15 and gets 151 >> 3 = 18, masked
  // to 16.
  const uint32_t stride = ((uint32_t(width) * 24 + 31) >> 3) & ~3u;
  info->biSize = 40;
  info->biWidth = width;
  info->biHeight = height;
  info->biPlanes = 1;
  info->biBitCount = 24;
  info->biCompression = BI_RGB;
  info->biSizeImage = stride * uint32_t(height);
  auto* pixels = static_cast<uint8_t*>(LocalAlloc(LPTR, info->biSizeImage));
  if (!pixels) {
    LocalFree(info);
    return 0;
  }
  // The old surface goes only after both allocations succeed, so a failed call leaves it in place.
  GenViewerRelease();
  v.info = info;
  v.pixels = pixels;
  return 1;
}

void GenViewerRelease() {
  Viewer& v = viewer();
  if (v.pixels) LocalFree(v.pixels);
  if (v.info) LocalFree(v.info);
  // Nulls both pointers, so a repeated release frees nothing.
  v = Viewer{};
}

GeViewerInfo GenViewerGet() {
  const Viewer& v = viewer();
  if (!v.info) return GeViewerInfo{};
  return GeViewerInfo{v.info->biWidth, v.info->biHeight,
                      int32_t(v.info->biSizeImage / uint32_t(v.info->biHeight)),
                      v.info->biSizeImage, v.pixels};
}

}  // namespace camui
