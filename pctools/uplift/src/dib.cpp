// DIB bitmap and palette: checked reads of packed DIBs and BMP files, BMP
// writing and stretched drawing.
#include "uplift/dib.h"

#include <ce/bytes.h>
#include <ce/files.h>
#include <ce/framebuffer.h>
#include <ce/resources.h>

#include <cstring>
#include <new>

namespace uplift {

namespace {

constexpr size_t kFileHeader = 14;
constexpr size_t kInfoHeader = 40;

using ce::get_le16;
using ce::get_le32;

void Put32(std::vector<uint8_t>& v, uint32_t x) { ce::append_le32(v, x); }
void Put16(std::vector<uint8_t>& v, uint16_t x) { ce::append_le16(v, x); }

uint64_t StrideOf(int64_t width, uint32_t bits) {
  return ((static_cast<uint64_t>(width) * bits + 31) / 32) * 4;
}

bool Fail(std::string* error, const std::string& text) {
  if (error) *error = text;
  return false;
}

// The header at p (40 bytes there): depth, sides and compression we keep.
bool ReadHeader(const uint8_t* p, BITMAPINFOHEADER& h, std::string* error) {
  h.biSize = get_le32(p);
  h.biWidth = static_cast<LONG>(get_le32(p + 4));
  h.biHeight = static_cast<LONG>(get_le32(p + 8));
  h.biPlanes = get_le16(p + 12);
  h.biBitCount = get_le16(p + 14);
  h.biCompression = get_le32(p + 16);
  h.biSizeImage = get_le32(p + 20);
  h.biXPelsPerMeter = static_cast<LONG>(get_le32(p + 24));
  h.biYPelsPerMeter = static_cast<LONG>(get_le32(p + 28));
  h.biClrUsed = get_le32(p + 32);
  h.biClrImportant = get_le32(p + 36);
  if (h.biSize != kInfoHeader) return Fail(error, "Error:OS2 PM BMP Format not supported\n");
  const WORD b = h.biBitCount;
  if (b != 1 && b != 4 && b != 8 && b != 24 && b != 32)
    return Fail(error, "unsupported bit depth " + std::to_string(b));
  if (h.biCompression != BI_RGB) return Fail(error, "compressed bitmaps are not supported");
  // Bottom-up only, as resources and the wizard's files are; sides kept
  // small enough that every size below fits 32 bits.
  if (h.biWidth <= 0 || h.biHeight <= 0 || h.biWidth > 16384 || h.biHeight > 16384)
    return Fail(error,
                "bad sides " + std::to_string(h.biWidth) + " x " + std::to_string(h.biHeight));
  if (b <= 8 && h.biClrUsed > ColourTableSize(b))
    return Fail(error, "colour table of " + std::to_string(h.biClrUsed) + " entries for " +
                           std::to_string(b) + " bits");
  return true;
}

bool AllocateRows(std::vector<uint8_t>& rows, size_t bytes) {
  try {
    rows.assign(bytes, 0);
    return true;
  } catch (const std::bad_alloc&) {
    return false;
  }
}

bool AllocateTable(std::vector<RGBQUAD>& table, size_t entries) {
  try {
    table.assign(entries, RGBQUAD{0, 0, 0, 0});
    return true;
  } catch (const std::bad_alloc&) {
    return false;
  }
}

}  // namespace

const DibAllocator& DefaultDibAllocator() {
  static const DibAllocator allocator{AllocateRows, AllocateTable};
  return allocator;
}

uint32_t ColourTableSize(WORD bitCount) {
  return bitCount == 1 ? 2 : bitCount == 4 ? 16 : bitCount == 8 ? 256 : 0;
}

void CBmpPalette::Create(const std::vector<RGBQUAD>& table) {
  entries_.clear();
  for (const RGBQUAD& q : table) entries_.push_back({q.rgbRed, q.rgbGreen, q.rgbBlue, 0});
}

void CDIBitmap::Clear() {
  header_ = {};
  colours_ = {};  // freed, not only emptied
  rows_ = {};
  palette_ = {};
  fromFile_ = false;
}

size_t CDIBitmap::Stride() const { return StrideOf(header_.biWidth, header_.biBitCount); }

int CDIBitmap::LoadPacked(const uint8_t* data, size_t size, std::string* error) {
  Clear();
  BITMAPINFOHEADER h{};
  if (!data || size < kInfoHeader) {
    Fail(error, "bitmap shorter than its header");
    return 0;
  }
  if (!ReadHeader(data, h, error)) return 0;
  const uint32_t entries =
      h.biBitCount <= 8 ? (h.biClrUsed ? h.biClrUsed : ColourTableSize(h.biBitCount)) : 0;
  const uint64_t tableEnd = kInfoHeader + uint64_t{entries} * 4;
  const uint64_t ownStride = StrideOf(h.biWidth, h.biBitCount);
  if (tableEnd + ownStride * static_cast<uint64_t>(h.biHeight) > size) {
    Fail(error, "call to GetDIBits did not return full number of requested scan lines\n");
    return 0;
  }
  const WORD target = h.biBitCount <= 8 ? h.biBitCount : 24;
  // Rows first, then the information block; either failing leaves nothing.
  const size_t stride = StrideOf(h.biWidth, target);
  if (!allocator_.rows(rows_, stride * static_cast<size_t>(h.biHeight))) {
    Clear();
    Fail(error, "could not allocate data storage\n");
    return 0;
  }
  // The stored table always has the target's full size; unused entries stay black.
  if (!allocator_.table(colours_, ColourTableSize(target))) {
    Clear();
    Fail(error, "could not allocate BITMAPINFO struct\n");
    return 0;
  }
  header_ = h;
  header_.biBitCount = target;
  header_.biClrUsed = 0;
  header_.biClrImportant = 0;
  header_.biXPelsPerMeter = header_.biYPelsPerMeter = 0;
  header_.biSizeImage = static_cast<DWORD>(StrideOf(h.biWidth, target) * h.biHeight);
  header_.biPlanes = 1;
  for (uint32_t i = 0; i < entries; ++i) {
    const uint8_t* q = data + kInfoHeader + 4 * i;
    colours_[i] = RGBQUAD{q[0], q[1], q[2], 0};
  }
  const uint8_t* src = data + tableEnd;
  for (int32_t y = 0; y < h.biHeight; ++y) {
    const uint8_t* in = src + ownStride * static_cast<uint64_t>(y);
    uint8_t* out = rows_.data() + stride * static_cast<size_t>(y);
    if (h.biBitCount == 32) {
      for (int32_t x = 0; x < h.biWidth; ++x) std::memcpy(out + 3 * x, in + 4 * x, 3);
    } else {
      std::memcpy(out, in, stride);
    }
  }
  if (target <= 8) palette_.Create(colours_);
  return 1;
}

int CDIBitmap::LoadResource(WORD id, std::string* error) {
  const BYTE* data = nullptr;
  DWORD size = 0;
  if (!ce::find_resource(nullptr, RT_BITMAP, id, &data, &size)) {
    Clear();
    Fail(error, "no bitmap resource " + std::to_string(id));
    return 0;
  }
  return LoadPacked(data, size, error);
}

int CDIBitmap::LoadBytes(const std::vector<uint8_t>& file, std::string* error) {
  Clear();
  if (file.size() < kFileHeader + kInfoHeader || file[0] != 'B' || file[1] != 'M') {
    Fail(error, "Error:Unexpected file type, not a DIB\n");
    return 0;
  }
  BITMAPINFOHEADER h{};
  if (!ReadHeader(file.data() + kFileHeader, h, error)) return 0;
  const uint32_t offset = get_le32(file.data() + 10);
  const uint32_t entries =
      h.biBitCount <= 8 ? (h.biClrUsed ? h.biClrUsed : ColourTableSize(h.biBitCount)) : 0;
  const uint64_t tableEnd = kFileHeader + kInfoHeader + uint64_t{entries} * 4;
  // The colour table lies between the header and the rows, and the rows
  // are all there; nothing is read past the file.
  if (offset < tableEnd || offset > file.size()) {
    Fail(error,
         "rows at " + std::to_string(offset) + " overlap the colour table or lie past the end");
    return 0;
  }
  const uint64_t stride = StrideOf(h.biWidth, h.biBitCount);
  if (stride * static_cast<uint64_t>(h.biHeight) > file.size() - offset) {
    Fail(error, "rows shorter than " + std::to_string(h.biWidth) + " x " +
                    std::to_string(h.biHeight) + " at " + std::to_string(h.biBitCount) + " bits");
    return 0;
  }
  // Reuse the packed reader on header, table and rows.
  std::vector<uint8_t> packed(file.data() + kFileHeader, file.data() + tableEnd);
  packed.insert(packed.end(), file.data() + offset, file.data() + offset + stride * h.biHeight);
  const int ok = LoadPacked(packed.data(), packed.size(), error);
  fromFile_ = ok != 0;
  return ok;
}

int CDIBitmap::Load(const std::u16string& fileName, std::string* error) {
  std::vector<uint8_t> bytes;
  HANDLE f = CreateFileW(fileName.c_str(), GENERIC_READ, FILE_SHARE_READ, nullptr, OPEN_EXISTING, 0,
                         nullptr);
  if (f == INVALID_HANDLE_VALUE) {
    Clear();
    Fail(error, "cannot open the file");
    return 0;
  }
  uint8_t buffer[65536];
  DWORD got = 0;
  while (ReadFile(f, buffer, sizeof buffer, &got, nullptr) && got > 0)
    bytes.insert(bytes.end(), buffer, buffer + got);
  CloseHandle(f);
  return LoadBytes(bytes, error);
}

std::vector<uint8_t> CDIBitmap::SaveBytes() const {
  std::vector<uint8_t> out;
  if (empty()) return out;
  const uint32_t table = static_cast<uint32_t>(colours_.size()) * 4;
  const uint32_t offset = static_cast<uint32_t>(kFileHeader + kInfoHeader) + table;
  out.push_back('B');
  out.push_back('M');
  Put32(out, offset + static_cast<uint32_t>(rows_.size()));
  Put32(out, 0);
  Put32(out, offset);
  Put32(out, kInfoHeader);
  Put32(out, static_cast<uint32_t>(header_.biWidth));
  Put32(out, static_cast<uint32_t>(header_.biHeight));
  Put16(out, 1);
  Put16(out, header_.biBitCount);
  Put32(out, BI_RGB);
  Put32(out, static_cast<uint32_t>(rows_.size()));
  Put32(out, 0);
  Put32(out, 0);
  Put32(out, 0);
  Put32(out, 0);
  for (const RGBQUAD& q : colours_) {
    out.push_back(q.rgbBlue);
    out.push_back(q.rgbGreen);
    out.push_back(q.rgbRed);
    out.push_back(0);
  }
  out.insert(out.end(), rows_.begin(), rows_.end());
  return out;
}

int CDIBitmap::Save(const std::u16string& fileName) const {
  const std::vector<uint8_t> bytes = SaveBytes();
  if (bytes.empty()) return 0;
  HANDLE f = CreateFileW(fileName.c_str(), GENERIC_WRITE, 0, nullptr, CREATE_ALWAYS, 0, nullptr);
  if (f == INVALID_HANDLE_VALUE) return 0;
  DWORD put = 0;
  const BOOL ok = WriteFile(f, bytes.data(), static_cast<DWORD>(bytes.size()), &put, nullptr);
  CloseHandle(f);
  return ok && put == bytes.size() ? 1 : 0;
}

uint32_t CDIBitmap::PixelAt(int32_t x, int32_t y) const {
  if (empty() || x < 0 || y < 0 || x >= Width() || y >= Height()) return 0;
  const uint8_t* row = rows_.data() + Stride() * static_cast<size_t>(Height() - 1 - y);
  const WORD b = BitCount();
  if (b == 24) return uint32_t{row[3 * x + 2]} << 16 | uint32_t{row[3 * x + 1]} << 8 | row[3 * x];
  const uint32_t bitPos = static_cast<uint32_t>(x) * b;
  const uint32_t index = (row[bitPos / 8] >> (8 - b - bitPos % 8)) & ((1u << b) - 1);
  const RGBQUAD& q = colours_[index];
  return uint32_t{q.rgbRed} << 16 | uint32_t{q.rgbGreen} << 8 | q.rgbBlue;
}

namespace {

// The header of a bottom-up picture of width x height at the given depth.
BITMAPINFO BottomUpInfo(int32_t width, int32_t height, WORD bits) {
  BITMAPINFO info{};
  info.bmiHeader.biSize = 40;
  info.bmiHeader.biWidth = width;
  info.bmiHeader.biHeight = height;
  info.bmiHeader.biPlanes = 1;
  info.bmiHeader.biBitCount = bits;
  return info;
}

// Sets a width x height block at (x, y) from a 24-bit picture whose colour
// at each target pixel (from the top) the sampler gives.
template <typename Sampler>
int Blit24(HDC dc, int x, int y, int32_t width, int32_t height, Sampler sample) {
  BITMAPINFO info = BottomUpInfo(width, height, 24);
  const size_t stride = StrideOf(width, 24);
  std::vector<uint8_t> rows(stride * static_cast<size_t>(height));
  for (int32_t ty = 0; ty < height; ++ty) {
    uint8_t* out = rows.data() + stride * static_cast<size_t>(height - 1 - ty);
    for (int32_t tx = 0; tx < width; ++tx) {
      const uint32_t c = sample(tx, ty);
      out[3 * tx] = static_cast<uint8_t>(c);
      out[3 * tx + 1] = static_cast<uint8_t>(c >> 8);
      out[3 * tx + 2] = static_cast<uint8_t>(c >> 16);
    }
  }
  return SetDIBitsToDevice(dc, x, y, static_cast<DWORD>(width), static_cast<DWORD>(height), 0, 0, 0,
                           static_cast<UINT>(height), rows.data(), &info, DIB_RGB_COLORS);
}

}  // namespace

int CDIBitmap::DrawAt(HDC dc, const RECT& dest, const RECT& src) {
  if (empty()) return 0;
  // Unscaled: as much of the source rectangle as the destination holds.
  int32_t w = dest.right - dest.left, h = dest.bottom - dest.top;
  if (src.right - src.left < w) w = src.right - src.left;
  if (src.bottom - src.top < h) h = src.bottom - src.top;
  if (w <= 0 || h <= 0) return 0;
  return Blit24(dc, dest.left, dest.top, w, h,
                [&](int32_t tx, int32_t ty) { return PixelAt(src.left + tx, src.top + ty); });
}

template <typename Pixel, typename Make>
std::vector<uint8_t> CDIBitmap::Stretched(int32_t width, int32_t height, Make make) const {
  // Each target pixel takes its source pixel. The source column of each
  // target column is worked out once, each source row is made into target
  // pixels once, and a target row that repeats the source row above it is
  // copied.
  const int32_t w = Width(), h = Height();
  const WORD b = BitCount();
  std::vector<uint32_t> from(static_cast<size_t>(width));
  for (int32_t tx = 0; tx < width; ++tx)
    from[static_cast<size_t>(tx)] = static_cast<uint32_t>(int64_t{tx} * w / width);
  std::vector<Pixel> table;
  for (const RGBQUAD& q : colours_) table.push_back(make(q.rgbBlue, q.rgbGreen, q.rgbRed));
  std::vector<Pixel> line(static_cast<size_t>(w));
  const size_t stride = StrideOf(width, 8 * sizeof(Pixel));
  std::vector<uint8_t> rows(stride * static_cast<size_t>(height));
  const size_t sourceStride = Stride();
  const uint8_t* last = nullptr;
  int32_t lastRow = -1;
  for (int32_t ty = 0; ty < height; ++ty) {
    uint8_t* out = rows.data() + stride * static_cast<size_t>(height - 1 - ty);
    const auto sy = static_cast<int32_t>(int64_t{ty} * h / height);
    if (sy == lastRow) {
      std::memcpy(out, last, sizeof(Pixel) * static_cast<size_t>(width));
      continue;
    }
    const uint8_t* row = rows_.data() + sourceStride * static_cast<size_t>(h - 1 - sy);
    if (b == 24) {
      for (int32_t sx = 0; sx < w; ++sx)
        line[static_cast<size_t>(sx)] = make(row[3 * sx], row[3 * sx + 1], row[3 * sx + 2]);
    } else {
      const uint32_t mask = (1u << b) - 1;
      for (int32_t sx = 0; sx < w; ++sx) {
        const uint32_t bitPos = static_cast<uint32_t>(sx) * b;
        line[static_cast<size_t>(sx)] = table[(row[bitPos / 8] >> (8 - b - bitPos % 8)) & mask];
      }
    }
    for (int32_t tx = 0; tx < width; ++tx)
      std::memcpy(out + sizeof(Pixel) * static_cast<size_t>(tx),
                  &line[from[static_cast<size_t>(tx)]], sizeof(Pixel));
    last = out;
    lastRow = sy;
  }
  return rows;
}

void CDIBitmap::Draw(HDC dc, int x, int y, int width, int height) {
  if (empty() || width <= 0 || height <= 0) return;
  struct Bgr {
    uint8_t blue, green, red;
  };
  BITMAPINFO info = BottomUpInfo(width, height, 24);
  const std::vector<uint8_t> rows =
      Stretched<Bgr>(width, height, [](uint8_t b, uint8_t g, uint8_t r) {
        return Bgr{b, g, r};
      });
  SetDIBitsToDevice(dc, x, y, static_cast<DWORD>(width), static_cast<DWORD>(height), 0, 0, 0,
                    static_cast<UINT>(height), rows.data(), &info, DIB_RGB_COLORS);
}

void CDIBitmap::DrawOnScreen(HDC dc, int x, int y, int width, int height) {
  if (empty() || width <= 0 || height <= 0) return;
  BITMAPINFO info = BottomUpInfo(width, height, 16);
  info.bmiHeader.biCompression = BI_BITFIELDS;
  const DWORD masks[3] = {0xF800, 0x07E0, 0x001F};
  std::memcpy(info.bmiColors, masks, sizeof masks);
  const std::vector<uint8_t> rows = Stretched<uint16_t>(
      width, height, [](uint8_t b, uint8_t g, uint8_t r) { return ce::rgb_to_565(r, g, b); });
  SetDIBitsToDevice(dc, x, y, static_cast<DWORD>(width), static_cast<DWORD>(height), 0, 0, 0,
                    static_cast<UINT>(height), rows.data(), &info, DIB_RGB_COLORS);
}

}  // namespace uplift
