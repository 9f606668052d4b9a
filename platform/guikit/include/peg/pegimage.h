// GUI kit file object and image converters. A converter reads a picture
// (BMP, GIF, JPEG or PNG) from a kit file or from bytes, reports its size
// from the header, decodes it, and renders frame 0 as a kit bitmap: 8 bits
// a pixel indexing a palette (the kit colour table unless one is given),
// RGB565, or 24 bits (B G R). A transparent colour, given or the image's
// own, marks keyed pixels. Every decoder refuses a file that is truncated,
// has a zero or over-4096 side, or holds less data than its header
// promises: Convert answers false, Error() says why and no bitmap exists.
#pragma once

#include <cstddef>
#include <cstdint>
#include <memory>
#include <string>
#include <utility>
#include <vector>

#include "ce/types.h"
#include "peg/pegrecords.h"
#include "peg/pegtypes.h"

// A file for reading on a device path.
class PegFile {
 public:
  PegFile() = default;
  ~PegFile() { Close(); }
  PegFile(const PegFile&) = delete;
  PegFile& operator=(const PegFile&) = delete;

  bool Open(const WCHAR* devicePath);
  bool Open(const char* devicePath);
  void Close();
  bool IsOpen() const { return m_handle != nullptr; }
  // Bytes read, fewer at the end; -1 on a read error.
  long Read(void* buffer, size_t count);
  // origin: 0 from the start, 1 from the current position, 2 from the end.
  bool Seek(long offset, int origin);
  long Tell() const { return m_pos; }
  long Size() const { return m_size; }

 private:
  HANDLE m_handle = nullptr;
  long m_pos = 0;
  long m_size = 0;
};

enum PegImageFormat : BYTE {
  kPegImageBmp = 1,
  kPegImageGif = 2,
  kPegImageJpeg = 3,
  kPegImagePng = 4,
};

// Largest side any converter accepts.
constexpr int kPegImageMaxSide = 4096;
// Largest file a converter reads.
constexpr size_t kPegImageMaxFile = 64u << 20;

// Converter flags.
enum : BYTE {
  // Inline modes: Convert renders frame 0 at once in the output depth,
  // error-diffused (0x01) or plainly (0x02), and a later depth change
  // renders it again, so no separate Render call is needed.
  kPegConvertDitherMode = 0x01,
  kPegConvertPlainMode = 0x02,
  // The image's own transparency keys its pixels whenever it has one and
  // no colour was given, without UseImageTransparency.
  kPegConvertFlag04 = 0x04,
  // An image with its own transparency renders 32 bits a pixel (B G R A)
  // with the bitmap's alpha flag, so soft edges blend when drawn.
  kPegConvertFlag40 = 0x40,
};

// Leaves new elements uninitialised on resize: decoders overwrite every
// byte, and clearing a large picture first costs as much as packing it.
template <class T>
struct PegNoInitAllocator : std::allocator<T> {
  template <class U>
  struct rebind {
    using other = PegNoInitAllocator<U>;
  };
  using std::allocator<T>::allocator;
  template <class U>
  void construct(U* p) noexcept {
    ::new (static_cast<void*>(p)) U;
  }
  template <class U, class... Args>
  void construct(U* p, Args&&... args) {
    ::new (static_cast<void*>(p)) U(std::forward<Args>(args)...);
  }
};
using PegPixelBytes = std::vector<uint8_t, PegNoInitAllocator<uint8_t>>;

// A bitmap made by a converter; free with PegReleaseImage.
void PegReleaseImage(PegBitmap* bitmap);

class PegImageConverter {
 public:
  virtual ~PegImageConverter();
  PegImageConverter(const PegImageConverter&) = delete;
  PegImageConverter& operator=(const PegImageConverter&) = delete;

  PegImageFormat Format() const { return m_format; }

  // Reads the whole file (rewound first) and its header.
  bool ReadHeader(PegFile& file);
  bool ReadHeader(const uint8_t* data, size_t size);
  int Width() const { return m_width; }
  int Height() const { return m_height; }

  // Decodes frame 0. Without a prior ReadHeader the file is read first.
  bool Convert(PegFile& file);
  bool Convert(const uint8_t* data, size_t size);

  // Output: depth 8, 16 or 24. Depth 8 maps to `palette` (nearest colour),
  // or to the kit colour table when none is given.
  // In an inline mode a decoded picture is rendered again at once.
  bool SetOutputDepth(int depth);
  void SetPalette(const PegColour* palette, size_t count);
  // Pixels of this colour become the bitmap's colour key.
  void SetTransparentColour(BYTE r, BYTE g, BYTE b);
  // The image's own transparency (GIF transparent index, PNG alpha below
  // 128 or tRNS) becomes the colour key; false when it has none.
  bool UseImageTransparency();
  bool HasImageTransparency() const { return m_imageTransparency; }
  void SetFlags(BYTE flags) { m_flags = flags; }
  BYTE Flags() const { return m_flags; }
  // Alternate reading: ReadHeader reads only the file's first bytes, as
  // many as the header needs (4 KB, doubled while the header runs past
  // them), leaving the rest to Convert; a caller asking only for the size
  // does not load the whole picture.
  void SetAlternateRead(bool on) { m_alternate = on; }
  bool AlternateRead() const { return m_alternate; }

  // Renders the decoded frame in the output depth, error-diffused when
  // `dither` is set. Replaces an earlier frame the converter still owns.
  bool Render(bool dither);
  // Frame 0 (owned by the converter) or null before Render.
  PegBitmap* Frame(int index = 0) const { return index == 0 ? m_frame : nullptr; }
  // Frame 0 handed to the caller, who frees it with PegReleaseImage.
  PegBitmap* TakeFrame();
  const std::string& Error() const { return m_error; }

  // The key colour used for the image's own transparency.
  static constexpr PegColour kImageKey = 0xF81F;

 protected:
  explicit PegImageConverter(PegImageFormat format) : m_format(format) {}
  // Sets m_width and m_height (checked afterwards by the caller).
  virtual bool ParseHeader(const uint8_t* data, size_t size) = 0;
  // Fills m_rgba (width × height, R G B A) and m_imageTransparency.
  virtual bool Decode(const uint8_t* data, size_t size) = 0;
  bool Fail(const std::string& why);

  int m_width = 0, m_height = 0;
  PegPixelBytes m_rgba;  // width × height × R G B A
  bool m_imageTransparency = false;

 private:
  bool LoadFile(PegFile& file);
  bool ReadHeaderInPieces(PegFile& file);
  bool InlineRender();
  bool CheckedHeader(const uint8_t* data, size_t size);

  PegImageFormat m_format;
  std::vector<uint8_t> m_bytes;  // the file, when read through a PegFile
  bool m_partial = false;        // m_bytes holds only the file's start
  bool m_headerRead = false;
  bool m_decoded = false;
  int m_depth = 16;
  std::vector<PegColour> m_palette;
  enum { kKeyNone, kKeyGiven, kKeyImage } m_key = kKeyNone;
  BYTE m_keyRgb[3] = {0, 0, 0};
  BYTE m_flags = 0;
  bool m_alternate = false;
  PegBitmap* m_frame = nullptr;
  std::string m_error;
};

// A converter for `format`, or null.
std::unique_ptr<PegImageConverter> PegMakeImageConverter(PegImageFormat format);
// The format of a file from its first bytes (at least 8 wanted), or 0.
PegImageFormat PegDetectImageFormat(const uint8_t* head, size_t size);
