// Kit file object, the converters' shared output stage and the BMP reader.
#include "peg/pegimage.h"

#include <algorithm>
#include <cstdlib>
#include <cstring>

#include "ce/bytes.h"
#include "ce/files.h"
#include "peg/pegresource.h"
#include "pegimagecodecs.h"

// ---------------------------------------------------------------------------
// File object

bool PegFile::Open(const WCHAR* devicePath) {
  // Dropping the old handle first makes a failed open leave the object closed with position and
  // size 0, never still tied to the previous file.
  Close();
  HANDLE h =
      CreateFileW(devicePath, GENERIC_READ, FILE_SHARE_READ, nullptr, OPEN_EXISTING, 0, nullptr);
  // CreateFileW reports failure as INVALID_HANDLE_VALUE, not null. Returning before the store
  // keeps null as the one mark of a closed file, which Close, Read and Seek test.
  if (h == INVALID_HANDLE_VALUE) return false;
  m_handle = h;
  m_pos = 0;
  m_size = static_cast<long>(GetFileSize(h, nullptr));
  return true;
}

bool PegFile::Open(const char* devicePath) {
  if (!devicePath) return false;
  std::vector<WCHAR> wide;
  // Each byte becomes the code unit of the same value, with no code page involved. The unsigned
  // cast matters from 0x80 up: 0xE9 gives 0x00E9, where a signed char would give 0xFFE9.
  for (const char* p = devicePath; *p; ++p) wide.push_back(static_cast<unsigned char>(*p));
  wide.push_back(0);
  return Open(wide.data());
}

void PegFile::Close() {
  if (m_handle) CloseHandle(m_handle);
  m_handle = nullptr;
  m_pos = m_size = 0;
}

// Returns the bytes actually read, which may be fewer than asked and is 0 at the end of the file;
// -1 means a closed file or a failed read.
long PegFile::Read(void* buffer, size_t count) {
  if (!m_handle) return -1;
  DWORD got = 0;
  // The cap keeps the request within a DWORD and the returned count positive even where long has
  // 32 bits.
  const DWORD want = static_cast<DWORD>(std::min<size_t>(count, 0x7FFFFFFF));
  if (!ReadFile(m_handle, buffer, want, &got, nullptr)) return -1;
  m_pos += static_cast<long>(got);
  return static_cast<long>(got);
}

bool PegFile::Seek(long offset, int origin) {
  if (!m_handle) return false;
  // Origins 0, 1 and 2 count from the start, the current position and the end. Another value gives
  // -1 and is refused by the next test.
  const long base = origin == 0 ? 0 : origin == 1 ? m_pos : origin == 2 ? m_size : -1;
  if (base < 0 || base + offset < 0) return false;
  const long at = base + offset;
  // The target is passed as an absolute position, and m_pos changes only once the move has
  // succeeded, so the two stay in step. A target past the end is not refused here.
  if (SetFilePointer(m_handle, static_cast<LONG>(at), nullptr, FILE_BEGIN) == 0xFFFFFFFFu)
    return false;
  m_pos = at;
  return true;
}

// ---------------------------------------------------------------------------
// Converter bitmaps: the record and its pixels in one allocation.

namespace {

// Rows are packed without padding, so a row takes width * bpp / 8 bytes and bpp must be a multiple
// of 8. The pixels come uninitialised: the caller has to write every one.
PegBitmap* NewImageBitmap(int width, int height, int bpp) {
  const size_t bytes = static_cast<size_t>(width) * height * (bpp / 8);
  void* block = std::malloc(sizeof(PegBitmap) + bytes);
  if (!block) return nullptr;
  auto* b = static_cast<PegBitmap*>(block);
  *b = PegBitmap{};
  b->bpp = static_cast<BYTE>(bpp);
  b->width = static_cast<WORD>(width);
  b->height = static_cast<WORD>(height);
  // The pixels start right behind the record, so a single free releases both, and data is valid
  // only as long as this block.
  b->data = reinterpret_cast<const BYTE*>(b + 1);
  return b;
}

BYTE* Pixels(PegBitmap* b) { return reinterpret_cast<BYTE*>(b + 1); }

int Clamp255(int v) { return v < 0 ? 0 : v > 255 ? 255 : v; }

}  // namespace

// Frees the malloc block of NewImageBitmap. Null is allowed, which lets callers release m_frame
// without testing it.
void PegReleaseImage(PegBitmap* bitmap) { std::free(bitmap); }

// ---------------------------------------------------------------------------
// Converter

PegImageConverter::~PegImageConverter() { PegReleaseImage(m_frame); }

bool PegImageConverter::Fail(const std::string& why) {
  m_error = why;
  return false;
}

// Reads the whole file into m_bytes from its start, wherever the position was. The size is checked
// before the buffer is allocated.
bool PegImageConverter::LoadFile(PegFile& file) {
  if (!file.IsOpen()) return Fail("file not open");
  if (file.Size() < 0 || static_cast<size_t>(file.Size()) > kPegImageMaxFile)
    return Fail("file too large");
  if (!file.Seek(0, 0)) return Fail("cannot rewind");
  m_bytes.resize(static_cast<size_t>(file.Size()));
  const long got = file.Read(m_bytes.data(), m_bytes.size());
  if (got < 0) return Fail("read error");
  // A short read shrinks the buffer, so the parser sees the true length and not zeros in place of
  // missing data.
  m_bytes.resize(static_cast<size_t>(got));
  return true;
}

// File, piecewise and memory input all pass through here. The error is cleared before ParseHeader
// runs so that the parser's own message survives, and m_headerRead is set only when the size has
// passed too.
bool PegImageConverter::CheckedHeader(const uint8_t* data, size_t size) {
  m_headerRead = m_decoded = false;
  m_width = m_height = 0;
  m_error.clear();
  if (!data || size == 0) return Fail("empty file");
  if (!ParseHeader(data, size)) {
    m_width = m_height = 0;
    return false;
  }
  if (m_width <= 0 || m_height <= 0) return Fail("zero size");
  // The cap on both sides bounds the RGBA buffer and the frame, and lets the sides fit the 16-bit
  // fields of PegBitmap.
  if (m_width > kPegImageMaxSide || m_height > kPegImageMaxSide) return Fail("side above 4096");
  m_headerRead = true;
  return true;
}

bool PegImageConverter::ReadHeader(PegFile& file) {
  if (m_alternate) return ReadHeaderInPieces(file);
  m_partial = false;
  if (!LoadFile(file)) return false;
  return CheckedHeader(m_bytes.data(), m_bytes.size());
}

// Tries the header on the first 4096 bytes, then on pieces of twice the length, each read again
// from the start. A 10000-byte file is tried at 4096, 8192 and 10000 bytes.
bool PegImageConverter::ReadHeaderInPieces(PegFile& file) {
  m_partial = true;
  if (!file.IsOpen()) return Fail("file not open");
  if (file.Size() < 0 || static_cast<size_t>(file.Size()) > kPegImageMaxFile)
    return Fail("file too large");
  const size_t total = static_cast<size_t>(file.Size());
  size_t want = std::min<size_t>(4096, total);
  for (;;) {
    if (!file.Seek(0, 0)) return Fail("cannot rewind");
    m_bytes.resize(want);
    const long got = file.Read(m_bytes.data(), want);
    if (got < 0) return Fail("read error");
    m_bytes.resize(static_cast<size_t>(got));
    // Once the piece covers the whole file, m_bytes is complete and Convert can use it without
    // reading again.
    if (static_cast<size_t>(got) >= total) m_partial = false;
    if (CheckedHeader(m_bytes.data(), m_bytes.size())) return true;
    // A header cut by the piece read so far may still be whole in the file.
    if (!m_partial || want >= total) return false;
    want = std::min(total, want * 2);
  }
}

// The caller's bytes are parsed but not kept. Clearing m_bytes makes a later Convert of a file
// load that file instead of reusing an older one's bytes.
bool PegImageConverter::ReadHeader(const uint8_t* data, size_t size) {
  m_bytes.clear();
  m_partial = false;
  return CheckedHeader(data, size);
}

bool PegImageConverter::Convert(PegFile& file) {
  // After a header read that loaded the whole file, its bytes are used again and the file passed
  // here is not touched, so it has to be the same one.
  if (!m_headerRead || m_bytes.empty() || m_partial) {
    const bool alternate = m_alternate;
    // With the flag left on, ReadHeader would go piecewise and might stop with only the start of
    // the file. It is put back before the result is looked at, so a failure keeps the setting too.
    m_alternate = false;  // the picture itself is read whole
    const bool ok = ReadHeader(file);
    m_alternate = alternate;
    if (!ok) return false;
  }
  return Convert(m_bytes.data(), m_bytes.size());
}

// Without either mode flag nothing is drawn yet and the caller runs Render itself. If both are
// set, dithering wins.
bool PegImageConverter::InlineRender() {
  if (!(m_flags & (kPegConvertDitherMode | kPegConvertPlainMode))) return true;
  return Render((m_flags & kPegConvertDitherMode) != 0);
}

bool PegImageConverter::Convert(const uint8_t* data, size_t size) {
  // Comparing pointers tells the converter's own buffer from a caller's. ReadHeader clears
  // m_bytes, which would empty the very data being converted, so that buffer goes straight to
  // CheckedHeader.
  if (data != m_bytes.data() && !ReadHeader(data, size)) return false;
  if (data == m_bytes.data() && !CheckedHeader(data, size)) return false;
  PegReleaseImage(m_frame);
  m_frame = nullptr;
  // Reset before Decode because the BMP decoder only ever turns it on; a value left from the last
  // picture would make this one look transparent.
  m_imageTransparency = false;
  m_rgba.clear();
  m_decoded = false;
  if (!Decode(data, size)) {
    m_rgba.clear();
    if (m_error.empty()) m_error = "bad image data";
    return false;
  }
  // Render indexes four bytes for each pixel without further checks, so the buffer must match
  // exactly: 10 by 5 pixels need 200 bytes.
  m_decoded = m_rgba.size() == static_cast<size_t>(m_width) * m_height * 4;
  if (!m_decoded) return Fail("decoder produced no pixels");
  return InlineRender();
}

// A changed depth redraws from the decoded pixels, but only if a mode flag is set; otherwise it
// counts from the next Render.
bool PegImageConverter::SetOutputDepth(int depth) {
  if (depth != 8 && depth != 16 && depth != 24) return false;
  const bool changed = depth != m_depth;
  m_depth = depth;
  return changed && m_decoded ? InlineRender() : true;
}

// Entries past 256 are dropped, as an 8-bit pixel could not name them. A null palette empties the
// list, and Render then falls back on the kit's colours.
void PegImageConverter::SetPalette(const PegColour* palette, size_t count) {
  m_palette.assign(palette, palette + (palette ? std::min<size_t>(count, 256) : 0));
}

void PegImageConverter::SetTransparentColour(BYTE r, BYTE g, BYTE b) {
  m_key = kKeyGiven;
  m_keyRgb[0] = r;
  m_keyRgb[1] = g;
  m_keyRgb[2] = b;
}

// Meaningful only after a conversion that found transparent pixels. Otherwise it returns false and
// leaves the earlier key choice in force.
bool PegImageConverter::UseImageTransparency() {
  if (!m_imageTransparency) return false;
  m_key = kKeyImage;
  return true;
}

// The caller takes ownership and releases the bitmap with PegReleaseImage. Further calls give null
// until something is rendered again.
PegBitmap* PegImageConverter::TakeFrame() {
  PegBitmap* f = m_frame;
  m_frame = nullptr;
  return f;
}

namespace {

struct Rgb {
  int r, g, b;
};

// Copies each channel's top bits into its empty low ones so that the range reaches both ends: red
// 31 gives 248 | 7 = 255, red 16 gives 128 | 4 = 132.
Rgb Expand(PegColour c) {
  const int r = (c >> 11) & 0x1F, g = (c >> 5) & 0x3F, b = c & 0x1F;
  return {(r << 3) | (r >> 2), (g << 2) | (g >> 4), (b << 3) | (b >> 2)};
}

// Nearest palette entry by squared distance, cached per RGB565 value.
class PaletteMatcher {
 public:
  // The palette is held by reference and must outlive the matcher. In the cache -1 means not
  // looked up yet.
  explicit PaletteMatcher(const std::vector<PegColour>& palette) : m_palette(palette) {
    for (PegColour c : palette) m_rgb.push_back(Expand(c));
    m_cache.assign(65536, -1);
  }
  // Colours that pack to the same RGB565 value share the answer computed for the first of them.
  // The palette must not be empty, which Render makes sure of.
  int Nearest(int r, int g, int b) {
    const PegColour key = PegRgb(r, g, b);
    if (m_cache[key] >= 0) return m_cache[key];
    int best = 0;
    long bestD = -1;
    for (size_t i = 0; i < m_rgb.size(); ++i) {
      const long dr = r - m_rgb[i].r, dg = g - m_rgb[i].g, db = b - m_rgb[i].b;
      const long d = dr * dr + dg * dg + db * db;
      // The strict comparison gives a tie to the lower index.
      if (bestD < 0 || d < bestD) {
        bestD = d;
        best = static_cast<int>(i);
      }
    }
    m_cache[key] = static_cast<int16_t>(best);
    return best;
  }
  Rgb At(int i) const { return m_rgb[static_cast<size_t>(i)]; }
  size_t Size() const { return m_palette.size(); }

 private:
  const std::vector<PegColour>& m_palette;
  std::vector<Rgb> m_rgb;
  std::vector<int16_t> m_cache;
};

}  // namespace

// Works from the kept RGBA pixels, so it can run again with another depth, palette or key without
// decoding. The old frame goes first: a later failure leaves none.
bool PegImageConverter::Render(bool dither) {
  if (!m_decoded) return Fail("nothing converted");
  PegReleaseImage(m_frame);
  m_frame = nullptr;
  std::vector<PegColour> palette = m_palette;
  if (m_depth == 8 && palette.empty())
    for (size_t i = 0; i < std::min<size_t>(PegColourCount(), 256); ++i)
      palette.push_back(PegGetColour(static_cast<BYTE>(i)));
  if (m_depth == 8 && palette.empty()) return Fail("no palette");

  // This output keeps the alpha levels in 32-bit B, G, R, A pixels. It takes no notice of the
  // depth, the key or dithering.
  if ((m_flags & kPegConvertFlag40) && m_imageTransparency) {
    PegBitmap* out = NewImageBitmap(m_width, m_height, 32);
    if (!out) return Fail("out of memory");
    out->flags |= kPegBitmapAlpha;
    BYTE* px = Pixels(out);
    const size_t n = static_cast<size_t>(m_width) * m_height;
    for (size_t i = 0; i < n; ++i) {
      const uint8_t* src = &m_rgba[i * 4];
      px[4 * i] = src[2], px[4 * i + 1] = src[1], px[4 * i + 2] = src[0], px[4 * i + 3] = src[3];
    }
    m_frame = out;
    return true;
  }

  PegBitmap* out = NewImageBitmap(m_width, m_height, m_depth);
  if (!out) return Fail("out of memory");
  BYTE* px = Pixels(out);
  // The picture's own transparency serves when chosen explicitly, or by flag when no key was
  // chosen, and only if the decoder found some. A given colour excludes it.
  const bool keyImage =
      (m_key == kKeyImage || (m_key == kKeyNone && (m_flags & kPegConvertFlag04))) &&
      m_imageTransparency;
  const bool keyGiven = m_key == kKeyGiven;
  PegColour key565 = keyGiven ? PegRgb(m_keyRgb[0], m_keyRgb[1], m_keyRgb[2]) : kImageKey;
  std::unique_ptr<PaletteMatcher> matcher;
  int keyIndex = 0;
  if (m_depth == 8) {
    matcher = std::make_unique<PaletteMatcher>(palette);
    const Rgb k = Expand(key565);
    keyIndex = matcher->Nearest(k.r, k.g, k.b);
  }
  if (keyImage || keyGiven) {
    out->flags |= kPegBitmapColourKey;
    // The key is stored in the form the depth needs: a palette index at 8 bits, the RGB565 value
    // otherwise.
    out->transparent = m_depth == 8 ? static_cast<DWORD>(keyIndex) : key565;
  }

  if (m_depth == 16 && !dither && !keyImage && !keyGiven) {
    // The common case, kept to one tight pass.
    const uint8_t* src = m_rgba.data();
    const size_t n = static_cast<size_t>(m_width) * m_height;
    for (size_t i = 0; i < n; ++i, src += 4)
      ce::put_le16(px + 2 * i, PegRgb(src[0], src[1], src[2]));
    m_frame = out;
    return true;
  }

  // Error terms of this and the next row, three channels, one pixel of
  // margin each side.
  const size_t w = static_cast<size_t>(m_width);
  // Pixel x has its terms in slot x + 1, so spreading to x - 1 and x + 1 needs no edge test.
  std::vector<int> errNow(dither ? (w + 2) * 3 : 0), errNext(errNow.size());
  for (int y = 0; y < m_height; ++y) {
    if (dither) {
      // What the last row passed down becomes the current row's terms; the other buffer is cleared
      // to collect for the row below.
      std::swap(errNow, errNext);
      std::fill(errNext.begin(), errNext.end(), 0);
    }
    for (int x = 0; x < m_width; ++x) {
      const size_t i = static_cast<size_t>(y) * w + x;
      const uint8_t* s = &m_rgba[i * 4];
      bool transparent = false;
      if (keyImage) transparent = s[3] < 128;
      // A given key is compared with the source's full 8-bit channels, before dithering could
      // shift them.
      if (keyGiven) transparent = s[0] == m_keyRgb[0] && s[1] == m_keyRgb[1] && s[2] == m_keyRgb[2];
      int r = s[0], g = s[1], b = s[2];
      // Transparent pixels neither take nor pass on error, so they come out as the exact key.
      if (dither && !transparent) {
        int* e = &errNow[(x + 1) * 3];
        // The terms are in sixteenths and are divided only here, which loses less than rounding
        // each share. The sum can leave 0..255, hence the clamp.
        r = Clamp255(r + e[0] / 16);
        g = Clamp255(g + e[1] / 16);
        b = Clamp255(b + e[2] / 16);
      }
      // At 24 bits this stays the wanted colour, so the error is zero and dithering changes
      // nothing.
      Rgb shown{r, g, b};
      if (m_depth == 16) {
        PegColour v = transparent ? key565 : PegRgb(r, g, b);
        // An opaque pixel that packs to the key would vanish; nudge it.
        if (!transparent && (keyImage || keyGiven) && v == key565) v ^= 0x0020;
        ce::put_le16(px + 2 * i, v);
        // Taken from the value really stored, so the error also covers a nudge away from the key.
        shown = Expand(v);
      } else if (m_depth == 24) {
        BYTE* d = px + 3 * i;
        if (transparent) {
          const Rgb k = Expand(key565);
          d[0] = static_cast<BYTE>(k.b), d[1] = static_cast<BYTE>(k.g),
          d[2] = static_cast<BYTE>(k.r);
        } else {
          d[0] = static_cast<BYTE>(b), d[1] = static_cast<BYTE>(g), d[2] = static_cast<BYTE>(r);
        }
      } else {
        const int idx = transparent ? keyIndex : matcher->Nearest(r, g, b);
        px[i] = static_cast<BYTE>(idx);
        shown = matcher->At(idx);
      }
      if (dither && !transparent) {
        const int er = r - shown.r, eg = g - shown.g, eb = b - shown.b;
        const int err[3] = {er, eg, eb};
        for (int c = 0; c < 3; ++c) {
          // Floyd-Steinberg weights: 7 to the right, 3, 5 and 1 to the row below. An error of 5
          // adds 35, 15, 25 and 5, together 80, which is 5 sixteen times over.
          errNow[(x + 2) * 3 + c] += err[c] * 7;
          errNext[x * 3 + c] += err[c] * 3;
          errNext[(x + 1) * 3 + c] += err[c] * 5;
          errNext[(x + 2) * 3 + c] += err[c];
        }
      }
    }
  }
  m_frame = out;
  return true;
}

// ---------------------------------------------------------------------------
// BMP: uncompressed 1, 4, 8, 24 and 32 bits, 16 bits as 5-5-5 or with bit
// fields, rows bottom up (positive height) or top down (negative).

namespace {

class PegBmpConverter : public PegImageConverter {
 public:
  PegBmpConverter() : PegImageConverter(kPegImageBmp) {}

 protected:
  bool ParseHeader(const uint8_t* d, size_t size) override {
    // The 14-byte file header and the 40-byte information header must be there, which covers the
    // fixed offsets read below.
    if (size < 14 + 40) return Fail("truncated header");
    if (d[0] != 'B' || d[1] != 'M') return Fail("not a BMP file");
    m_dataAt = ce::get_le32(d + 10);
    m_infoSize = ce::get_le32(d + 14);
    if (m_infoSize < 40 || m_infoSize > 124 || 14 + m_infoSize > size)
      return Fail("unknown information header");
    const int32_t w = static_cast<int32_t>(ce::get_le32(d + 18));
    const int32_t h = static_cast<int32_t>(ce::get_le32(d + 22));
    m_bpp = ce::get_le16(d + 28);
    m_compression = ce::get_le32(d + 30);
    m_colours = ce::get_le32(d + 46);
    if (ce::get_le16(d + 26) != 1) return Fail("bad plane count");
    // INT32_MIN has no positive counterpart, so it must be refused before the height is negated.
    if (h == INT32_MIN || w < 0) return Fail("bad size");
    m_topDown = h < 0;
    m_width = w;
    m_height = h < 0 ? -h : h;
    switch (m_bpp) {
      case 1:
      case 4:
      case 8:
      case 24:
        if (m_compression != 0) return Fail("compressed BMP not supported");
        break;
      case 16:
      case 32:
        if (m_compression != 0 && m_compression != 3) return Fail("compressed BMP not supported");
        break;
      default: return Fail("unsupported bit count");
    }
    return true;
  }

  bool Decode(const uint8_t* d, size_t size) override {
    const size_t w = static_cast<size_t>(m_width), h = static_cast<size_t>(m_height);
    // Rows are padded to four bytes: 5 pixels of 24 bits are 120 bits, (120 + 31) / 32 * 4 = 16
    // bytes.
    const size_t stride = (w * m_bpp + 31) / 32 * 4;
    // The offset is tested first, or the subtraction would wrap. Dividing by the stride avoids a
    // product that could overflow.
    if (m_dataAt > size || (size - m_dataAt) / stride < h) return Fail("pixel data truncated");

    // Masks: explicit bit fields follow a 40-byte header (or lie inside a
    // longer one); the defaults otherwise.
    uint32_t masks[4] = {0, 0, 0, 0};
    if (m_bpp == 16) masks[0] = 0x7C00, masks[1] = 0x03E0, masks[2] = 0x001F;
    if (m_bpp == 32) masks[0] = 0xFF0000, masks[1] = 0xFF00, masks[2] = 0xFF;
    if (m_compression == 3) {
      if (14 + 40 + 12 > size) return Fail("truncated bit fields");
      for (int i = 0; i < 3; ++i) masks[i] = ce::get_le32(d + 54 + 4 * i);
      // The alpha mask lies inside the header from 56 bytes on, and ParseHeader has checked that
      // the header fits the data.
      if (m_infoSize >= 56) masks[3] = ce::get_le32(d + 54 + 12);
    } else if (m_bpp == 32 && m_infoSize >= 56) {
      masks[3] = ce::get_le32(d + 54 + 12);
    }

    std::vector<Rgb> palette;
    if (m_bpp <= 8) {
      const size_t most = size_t{1} << m_bpp;
      // A colour count of 0 means the full table, 256 entries at 8 bits; larger counts are cut to
      // it.
      const size_t count = m_colours == 0 ? most : std::min<size_t>(m_colours, most);
      const size_t at = 14 + m_infoSize;
      if (at + 4 * count > size || at + 4 * count > m_dataAt) return Fail("palette truncated");
      for (size_t i = 0; i < count; ++i)
        palette.push_back({d[at + 4 * i + 2], d[at + 4 * i + 1], d[at + 4 * i]});
    }

    m_rgba.assign(w * h * 4, 0);
    for (size_t row = 0; row < h; ++row) {
      const uint8_t* src = d + m_dataAt + row * stride;
      // The first stored row of a bottom-up picture is the lowest: with 3 rows, row 0 goes to y =
      // 2.
      const size_t y = m_topDown ? row : h - 1 - row;
      uint8_t* dst = &m_rgba[y * w * 4];
      for (size_t x = 0; x < w; ++x, dst += 4) {
        dst[3] = 255;
        if (m_bpp <= 8) {
          const size_t bit = x * m_bpp;
          // The leftmost pixel sits in the highest bits. At 4 bits, x = 1 starts at bit 4, so the
          // shift is 0 and the low half is taken.
          const unsigned v = (src[bit / 8] >> (8 - m_bpp - bit % 8)) & ((1u << m_bpp) - 1);
          // An index beyond a short palette is drawn black instead of reading past it.
          const Rgb c = v < palette.size() ? palette[v] : Rgb{0, 0, 0};
          dst[0] = static_cast<uint8_t>(c.r), dst[1] = static_cast<uint8_t>(c.g),
          dst[2] = static_cast<uint8_t>(c.b);
        } else if (m_bpp == 24) {
          dst[0] = src[3 * x + 2], dst[1] = src[3 * x + 1], dst[2] = src[3 * x];
        } else {
          const uint32_t v = m_bpp == 16 ? ce::get_le16(src + 2 * x) : ce::get_le32(src + 4 * x);
          for (int c = 0; c < 3; ++c) dst[c] = Field(v, masks[c]);
          if (masks[3]) {
            dst[3] = Field(v, masks[3]);
            // The same limit as in Render, so the flag says that at least one pixel would come out
            // transparent.
            if (dst[3] < 128) m_imageTransparency = true;
          }
        }
      }
    }
    return true;
  }

 private:
  // A masked field scaled to 8 bits.
  static uint8_t Field(uint32_t v, uint32_t mask) {
    // Besides giving 0 for an absent channel, this keeps the search for the lowest set bit from
    // running on without end.
    if (!mask) return 0;
    int shift = 0;
    while (!((mask >> shift) & 1)) ++shift;
    const uint32_t m = mask >> shift;
    int bits = 0;
    while (bits < 32 && ((m >> bits) & 1)) ++bits;
    const uint32_t f = (v >> shift) & m;
    if (bits >= 8) return static_cast<uint8_t>(f >> (bits - 8));
    // Repeat the bits so a full field is 255.
    uint32_t out = 0;
    for (int have = 0; have < 8; have += bits) out = (out << bits) | f;
    // The number of bits gathered, of which the top 8 are kept. A 5-bit field takes two rounds, 10
    // bits: 31 gives 1023 >> 2 = 255, 16 gives 528 >> 2 = 132.
    const int total = ((8 + bits - 1) / bits) * bits;
    return static_cast<uint8_t>(out >> (total - 8));
  }

  uint32_t m_dataAt = 0, m_infoSize = 0, m_compression = 0, m_colours = 0;
  int m_bpp = 0;
  bool m_topDown = false;
};

}  // namespace

// A value outside the four cases gives null, so the caller has to test the result.
std::unique_ptr<PegImageConverter> PegMakeImageConverter(PegImageFormat format) {
  switch (format) {
    case kPegImageBmp: return std::make_unique<PegBmpConverter>();
    case kPegImageGif: return PegMakeGifConverter();
    case kPegImageJpeg: return PegMakeJpegConverter();
    case kPegImagePng: return PegMakePngConverter();
  }
  return nullptr;
}

// Looks at single telltale bytes in a fixed order, so a match is only a first guess; for a BMP the
// full signature is checked in ParseHeader. Unrecognised or empty data gives 0.
PegImageFormat PegDetectImageFormat(const uint8_t* head, size_t size) {
  if (!head || size == 0) return static_cast<PegImageFormat>(0);
  if (head[0] == 'B') return kPegImageBmp;
  if (head[0] == 'G') return kPegImageGif;
  if (size > 1 && head[1] == 'P') return kPegImagePng;
  // A JFIF file has its J at offset 6; the start marker FF D8 FF also catches JPEG files without
  // that header.
  if ((size > 6 && head[6] == 'J') ||
      (size >= 3 && head[0] == 0xFF && head[1] == 0xD8 && head[2] == 0xFF))
    return kPegImageJpeg;
  return static_cast<PegImageFormat>(0);
}
