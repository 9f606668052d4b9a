// The thumbnail loader over the navigation build of the image engine.
#include "imaging/thumbnaildecoder.h"

#include <cstring>

#include "brenlo/brenloexception.h"
#include "ce/codepage.h"
#include "imaging/navimageengine.h"
#include "media/imgtype.h"

// Turns picture files or bytes in memory into RGB565 bitmaps for drawing. DecodeFile and
// DecodeMemory open a stream, hand it to Decode and close it again, even when Decode throws.
// Decode reads the picture at its own size, scales it into a second buffer and gives that buffer
// to a ThumbnailBitmap, which frees it on destruction. The manager made in the constructor serves
// every decode until Close.
ThumbnailBitmap::ThumbnailBitmap(const ImageBuffer& buffer) : m_buffer(buffer), m_bitmap{} {
  // The kit reads 16-bit rows of exactly width pixels: an odd width's
  // padded rows are closed up in place, or every row after the first
  // would be drawn shifted.
  const int32_t tight = buffer.width * 2;
  if (buffer.planes[0] && buffer.strides[0] > tight) {
    // Rows move in ascending order, so no row is overwritten before it is read. At width 5 the
    // stride is 12 and the tight row 10: row 1 goes from byte 12 to byte 10, an overlap that needs
    // memmove.
    for (int32_t y = 1; y < buffer.height; ++y)
      std::memmove(buffer.planes[0] + int64_t{y} * tight,
                   buffer.planes[0] + int64_t{y} * buffer.strides[0], static_cast<size_t>(tight));
    m_buffer.strides[0] = tight;
  }
  m_bitmap.flags = 0;
  m_bitmap.bpp = 16;
  m_bitmap.width = static_cast<WORD>(buffer.width);
  m_bitmap.height = static_cast<WORD>(buffer.height);
  m_bitmap.transparent = 0;
  m_bitmap.data = buffer.planes[0];
}

ThumbnailBitmap::~ThumbnailBitmap() { ImageBufferFree(&m_buffer); }

ThumbnailDecoder::ThumbnailDecoder() {
  if (SysCompMgrCreate(nullptr, &m_manager) != 0) {
    m_manager = nullptr;
    return;
  }
  NavEngineRegister(m_manager);
  if (SysCompMgrCreateInstance(m_manager, kClassPixelComponent, &m_scaler) != 0) m_scaler = nullptr;
}

void ThumbnailDecoder::Close() {
  // The scaler came from the manager, so it goes first; the nulled pointers make a second Close do
  // nothing.
  if (m_scaler) SysCompUninit(m_scaler);
  m_scaler = nullptr;
  if (m_manager) SysCompMgrDestroy(m_manager);
  m_manager = nullptr;
}

bool ThumbnailDecoder::Decode(ThumbnailHolder* out, SysFile* stream, int32_t width, int32_t height,
                              bool square) {
  ImageInfo info{};
  if (ImageGetInfo(m_manager, stream, &info) != kImgOk) return false;
  if (info.type != kImgTypeBmp && info.type != kImgTypeJpeg && info.type != kImgTypeGif &&
      info.type != kImgTypePng)
    throw CBrenloException("File format is not supported");
  ImageBuffer decoded{};
  decoded.format = kFormatRgb565;
  if (ImageDecodeToBuffer(m_manager, stream, info.type, &decoded) != kImgOk) return false;
  // Both sides come from the decoded width: a 48 by 32 picture is scaled to 48 by 48.
  if (square) width = height = decoded.width;
  ImageBuffer scaled{};
  scaled.format = kFormatRgb565;
  scaled.width = width;
  scaled.height = height;
  scaled.strides[0] = (width * 16 + 31) / 32 * 4;
  bool ok = m_scaler && ImageBufferAlloc(&scaled) == kImgOk;
  if (ok && ImageScale(m_manager, &decoded, &scaled) != kImgOk) {
    ImageBufferFree(&scaled);
    ok = false;
  }
  ImageBufferFree(&decoded);
  if (!ok) return false;
  // The planes now belong to the bitmap, so scaled is not freed here.
  out->Set(std::make_shared<ThumbnailBitmap>(scaled));
  return true;
}

bool ThumbnailDecoder::DecodeFile(ThumbnailHolder* out, ovnstring_t path, int32_t width,
                                  int32_t height) {
  if (!out) return false;
  // Emptied before any check, so a failed call leaves no earlier picture behind.
  out->Reset();
  if (!m_manager || !path.c_str() || width <= 0 || height <= 0) return false;
  // The engine opens files by 8-bit paths in the OEM code page.
  char narrow[260] = {};
  // A path that does not fit in 260 bytes with its terminator converts to 0 and is refused.
  if (WideCharToMultiByte(CP_OEMCP, 0, path.c_str(), -1, narrow, 260, nullptr, nullptr) <= 0)
    return false;
  SysFile* stream = SysFileOpenNarrow(narrow, 1);
  if (!stream) return false;
  bool ok = false;
  try {
    ok = Decode(out, stream, width, height, false);
  } catch (...) {
    SysFileClose(stream);
    throw;
  }
  SysFileClose(stream);
  return ok;
}

bool ThumbnailDecoder::DecodeMemory(ThumbnailHolder* out, const uint8_t* data, int32_t length) {
  if (!out) return false;
  out->Reset();
  if (!m_manager || !data || length <= 0) return false;
  SysFile* stream = SysMemFileOpen(const_cast<uint8_t*>(data), length);
  if (!stream) return false;
  bool ok = false;
  try {
    ok = Decode(out, stream, 0, 0, true);
  } catch (...) {
    SysFileClose(stream);
    throw;
  }
  SysFileClose(stream);
  return ok;
}
