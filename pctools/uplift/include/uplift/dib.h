// A device-independent bitmap held in memory (40-byte header, colour table,
// rows with 4-byte aligned stride, bottom row first) with its palette, read
// from a packed DIB resource or a BMP file, written as a BMP file and drawn
// stretched on a device context. Every read checks the header size, bit
// depth, colour table and rows against the bytes that are there.
//
// BMP file: offset size meaning (little-endian)
//   0 2 "BM"   2 4 file size   6 4 reserved (0)   10 4 offset of the rows
//   14 40 BITMAPINFOHEADER, then the colour table (4 bytes per entry), rows.
#pragma once

#include <ce/wingdi.h>

#include <cstdint>
#include <string>
#include <vector>

namespace uplift {

struct PaletteEntry {
  uint8_t red, green, blue, flags;
};

// The logical palette of an image of 8 bits per pixel or fewer.
class CBmpPalette {
 public:
  WORD version() const { return 0x300; }
  const std::vector<PaletteEntry>& entries() const { return entries_; }
  void Create(const std::vector<RGBQUAD>& table);
  bool empty() const { return entries_.empty(); }

 private:
  std::vector<PaletteEntry> entries_;
};

// Sizes the two buffers a read fills: the pixel rows, and the information
// block's colour table. false when the memory is not there; the default
// ones turn bad_alloc into false. Tests hand in their own to run out.
struct DibAllocator {
  bool (*rows)(std::vector<uint8_t>& rows, size_t bytes);
  bool (*table)(std::vector<RGBQUAD>& table, size_t entries);
};
const DibAllocator& DefaultDibAllocator();

class CDIBitmap {
 public:
  CDIBitmap() = default;
  explicit CDIBitmap(const DibAllocator& allocator) : allocator_(allocator) {}
  virtual ~CDIBitmap() = default;

  // A packed DIB (header, colour table, rows) as a bitmap resource holds it.
  // Stored with its own depth when 8 bits or fewer, else as 24 bits. 1 on
  // success, 0 (and empty) when the bytes are missing or do not add up;
  // *error names the fault.
  int LoadPacked(const uint8_t* data, size_t size, std::string* error = nullptr);
  // Bitmap resource `id` of the wizard's own resources.
  int LoadResource(WORD id, std::string* error = nullptr);

  virtual int DrawAt(HDC dc, const RECT& dest, const RECT& src);
  virtual void Draw(HDC dc, int x, int y, int width, int height);
  virtual void Draw(HDC dc, int x, int y) { Draw(dc, x, y, Width(), Height()); }
  // As Draw, onto a window's device context: the rows go in the screen's own
  // 5-6-5 pixels, which are copied rather than converted one by one.
  void DrawOnScreen(HDC dc, int x, int y, int width, int height);
  // BMP files on "C:\" paths (or any path the platform resolves).
  virtual int Load(const std::u16string& fileName, std::string* error = nullptr);
  virtual int LoadBytes(const std::vector<uint8_t>& file, std::string* error = nullptr);
  virtual int Save(const std::u16string& fileName) const;
  virtual std::vector<uint8_t> SaveBytes() const;

  bool empty() const { return rows_.empty(); }
  int32_t Width() const { return header_.biWidth; }
  int32_t Height() const { return header_.biHeight; }
  WORD BitCount() const { return header_.biBitCount; }
  const BITMAPINFOHEADER& Header() const { return header_; }
  const std::vector<RGBQUAD>& ColourTable() const { return colours_; }
  const CBmpPalette& Palette() const { return palette_; }
  const std::vector<uint8_t>& Rows() const { return rows_; }
  // The colour at (x, y), y counted from the top; 0xRRGGBB.
  uint32_t PixelAt(int32_t x, int32_t y) const;

 private:
  void Clear();
  size_t Stride() const;
  // The picture stretched to width x height: rows of Pixel, bottom row
  // first, 4-byte aligned; make(blue, green, red) gives a target pixel.
  template <typename Pixel, typename Make>
  std::vector<uint8_t> Stretched(int32_t width, int32_t height, Make make) const;

  BITMAPINFOHEADER header_{};
  std::vector<RGBQUAD> colours_;
  std::vector<uint8_t> rows_;
  CBmpPalette palette_;
  bool fromFile_ = false;
  DibAllocator allocator_ = DefaultDibAllocator();
};

// Colour table entries for a depth: 2, 16, 256, else 0.
uint32_t ColourTableSize(WORD bitCount);

}  // namespace uplift
