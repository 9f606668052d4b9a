// The thumbnail loader of the Add Media screen and the map screens: a
// BMP, JPEG, GIF or PNG image, from a file or from memory, decoded by the
// navigation build of the image engine at its own size into RGB565 and
// scaled onto a 16-bit kit bitmap. Decoding runs at the image's full size
// first, so a large photo needs a full-size 16-bit buffer for a moment.
// One loader is used by one thread at a time (the UI thread).
#pragma once

#include <cstdint>
#include <memory>

#include "imaging/imageprocessing.h"
#include "media/component.h"
#include "ovnstring.h"
#include "peg/pegrecords.h"

// Owns the scaled buffer and the kit bitmap header over its pixels.
class ThumbnailBitmap {
 public:
  explicit ThumbnailBitmap(const ImageBuffer& buffer);
  ~ThumbnailBitmap();
  ThumbnailBitmap(const ThumbnailBitmap&) = delete;
  ThumbnailBitmap& operator=(const ThumbnailBitmap&) = delete;

  const PegBitmap* Bitmap() const { return &m_bitmap; }
  const ImageBuffer& Buffer() const { return m_buffer; }

 private:
  ImageBuffer m_buffer;
  PegBitmap m_bitmap;
};

// What a decode hands back: empty, or a shared bitmap.
class ThumbnailHolder {
 public:
  std::shared_ptr<ThumbnailBitmap> GetBitmap() const { return m_bitmap; }
  bool Empty() const { return !m_bitmap; }
  void Set(std::shared_ptr<ThumbnailBitmap> bitmap) { m_bitmap = std::move(bitmap); }
  void Reset() { m_bitmap.reset(); }

 private:
  std::shared_ptr<ThumbnailBitmap> m_bitmap;
};

class ThumbnailDecoder {
 public:
  // Makes the component manager, registers the engine's nine classes and
  // creates the scaler; a loader whose set-up failed fails every decode.
  ThumbnailDecoder();
  ~ThumbnailDecoder() { Close(); }
  ThumbnailDecoder(const ThumbnailDecoder&) = delete;
  ThumbnailDecoder& operator=(const ThumbnailDecoder&) = delete;

  // The image at `path` scaled to width x height (pitch (width × 16 +
  // 31) / 32 × 4). False with `out` empty when the file does not open or
  // a step fails. The path goes through the OEM code page (at most 259
  // characters): a name outside it does not open. Throws
  // CBrenloException "File format is not supported" for an image that is
  // not BMP, JPEG, GIF or PNG (WBMP among them).
  bool DecodeFile(ThumbnailHolder* out, ovnstring_t path, int32_t width, int32_t height);
  // The image in `data` scaled onto a square as wide as the image.
  bool DecodeMemory(ThumbnailHolder* out, const uint8_t* data, int32_t length);
  // Destroys the manager and releases the scaler.
  void Close();

  SysCompMgr* Manager() const { return m_manager; }
  void* Scaler() const { return m_scaler; }

 private:
  bool Decode(ThumbnailHolder* out, SysFile* stream, int32_t width, int32_t height, bool square);

  SysCompMgr* m_manager = nullptr;
  void* m_scaler = nullptr;
};
