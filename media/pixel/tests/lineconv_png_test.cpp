// Every line converter pair over rows of PNG files written with libpng:
// the converted rows equal libpng's own expansion of the same file to 8-bit
// RGB (grey of 4 bits by v << 4 instead of libpng's v * 17), re-encoded in
// the destination's layout; mode-1 twins differ only at transparent pixels.
#include <gtest/gtest.h>
#include <png.h>

#include <cstring>
#include <map>
#include <vector>

#include "imagewriters.h"
#include "media/lineconv.h"

namespace {

// Builds small PNG files in memory and has libpng decode them two ways: in the layout a source id
// stands for, and as plain 8-bit R G B that says what each pixel means. The 16-bit RGB sources are
// packed by hand from an RGB result, and sources() gathers everything by id. The test converts
// each source row, encodes the expected R G B for the destination and compares bytes. Where a pair
// has a mode 1, a second converter runs beside the first with the same alpha settings, so only
// skipped pixels may differ.
constexpr int kW = 13, kH = 4;  // odd: sub-byte rows end in a partly used byte

struct Decoded {
  std::vector<std::vector<uint8_t>> rows;
  std::vector<uint8_t> palette;  // blue, green, red, 0 per entry
};

// Reads the whole file in one libpng call and copies the rows and palette out, because libpng owns
// both until the read struct is destroyed.
Decoded decode(const std::vector<uint8_t>& file, int transforms) {
  struct Reader {
    const std::vector<uint8_t>* file;
    size_t at;
  } reader{&file, 0};
  Decoded out;
  png_structp png = png_create_read_struct(PNG_LIBPNG_VER_STRING, nullptr, nullptr, nullptr);
  png_infop info = png_create_info_struct(png);
  // A libpng error jumps back here and yields no rows, which the row count checks at the start of
  // the test turn into a failure.
  if (setjmp(png_jmpbuf(png))) {
    png_destroy_read_struct(&png, &info, nullptr);
    return {};
  }
  png_set_read_fn(png, &reader, [](png_structp p, png_bytep data, png_size_t n) {
    auto* r = static_cast<Reader*>(png_get_io_ptr(p));
    // png_error does not return, so the copy below never runs past the end of the file.
    if (r->at + n > r->file->size()) png_error(p, "short");
    std::memcpy(data, r->file->data() + r->at, n);
    r->at += n;
  });
  png_read_png(png, info, transforms, nullptr);
  png_bytepp rows = png_get_rows(png, info);
  // Measured after the transforms, so a row expanded to RGB counts 3 bytes per pixel whatever the
  // file's depth.
  const size_t bytes = png_get_rowbytes(png, info);
  for (png_uint_32 y = 0; y < png_get_image_height(png, info); ++y)
    out.rows.emplace_back(rows[y], rows[y] + bytes);
  png_colorp pal = nullptr;
  int n = 0;
  if (png_get_PLTE(png, info, &pal, &n))
    for (int i = 0; i < n; ++i)
      out.palette.insert(out.palette.end(), {pal[i].blue, pal[i].green, pal[i].red, 0});
  png_destroy_read_struct(&png, &info, nullptr);
  return out;
}

// Rows of samples packed most significant bits first (16 bits big-endian).
std::vector<uint8_t> pack(const std::vector<uint32_t>& samples, int bits) {
  // Rounded up to whole bytes: 13 samples of 4 bits take (52 + 7) / 8 = 7. The zero fill matters
  // because the sub-byte branch only ORs bits in.
  std::vector<uint8_t> row((samples.size() * bits + 7) / 8, 0);
  for (size_t i = 0; i < samples.size(); ++i) {
    if (bits == 16) {
      row[2 * i] = static_cast<uint8_t>(samples[i] >> 8);
      row[2 * i + 1] = static_cast<uint8_t>(samples[i]);
    } else {
      const size_t bit = i * bits;
      // Depths below 16 divide 8, so no sample crosses a byte. With 2 bits and i = 5, bit is 10:
      // byte 1, shifted left by 8 - 2 - 2 = 4.
      row[bit / 8] |= static_cast<uint8_t>(samples[i] << (8 - bits - bit % 8));
    }
  }
  return row;
}

uint32_t sample(int x, int y, int bits) {
  // At 16 bits, x = 1 to 5 of row 0 give 37 to 185: a zero high byte over a nonzero low one, which
  // mode 1 must still skip.
  const uint32_t v = static_cast<uint32_t>(x * 37 + y * 101 + (x * y) % 5) % (1u << bits);
  return v;
}

std::vector<uint8_t> png_of(int colourType, int bits) {
  imgw::PngImage img;
  img.w = kW, img.h = kH, img.colourType = colourType, img.depth = bits;
  const int channels = colourType == PNG_COLOR_TYPE_RGB    ? 3
                       : colourType == PNG_COLOR_TYPE_RGBA ? 4
                                                           : 1;
  for (int y = 0; y < kH; ++y) {
    std::vector<uint32_t> s;
    for (int x = 0; x < kW; ++x)
      for (int c = 0; c < channels; ++c) {
        // Each channel takes its own sample position, so a converter that swaps or repeats
        // channels shows.
        uint32_t v = sample(x * channels + c, y, bits);
        if (c == 3 && x % 3 == 0) v = 255;     // some opaque, some not
        if (c < 3 && (x + y) % 6 == 0) v = 0;  // black or 0: mode 1 skips them
        s.push_back(v);
      }
    img.rows.push_back(pack(s, bits));
  }
  // Entry 0 is 3, 255, 0 rather than black, so a mode 1 that tested the colour instead of the
  // index would be caught.
  if (colourType == PNG_COLOR_TYPE_PALETTE)
    for (int i = 0; i < (1 << bits); ++i)
      img.palette.push_back({static_cast<uint8_t>(i * 7 + 3), static_cast<uint8_t>(255 - i),
                             static_cast<uint8_t>(i * 13)});
  return imgw::Png(img);
}

struct Source {
  std::vector<std::vector<uint8_t>> rows;  // in the source id's layout
  std::vector<std::vector<uint8_t>> rgb;   // what each pixel must mean: R G B
  std::vector<uint8_t> palette;
};

// Brings every file type to 3 bytes per pixel, which is what lets the test index the expected row
// by 3 * x for all sources.
constexpr int kReference = PNG_TRANSFORM_EXPAND | PNG_TRANSFORM_STRIP_16 |
                           PNG_TRANSFORM_GRAY_TO_RGB | PNG_TRANSFORM_STRIP_ALPHA;

Source from_png(const std::vector<uint8_t>& file, int transforms) {
  Source s;
  Decoded raw = decode(file, transforms);
  s.rows = raw.rows;
  s.palette = raw.palette;
  // Always R G B, even when the transforms above reorder the source rows.
  s.rgb = decode(file, kReference).rows;
  return s;
}

// 16-bit RGB sources: packed by the test from the RGB file; they mean the
// RGB with the bits below each field cleared.
Source packed16(const Source& rgb, uint32_t id) {
  // Start bit and width of the blue, green and red fields in the 16-bit word.
  struct Layout {
    int bs, bw, gs, gw, rs, rw;
  };
  static const std::map<uint32_t, Layout> layouts = {{5, {0, 5, 5, 6, 11, 5}},
                                                     {6, {11, 5, 5, 6, 0, 5}},
                                                     {31, {10, 5, 5, 5, 0, 5}},
                                                     {32, {0, 5, 5, 5, 10, 5}},
                                                     {33, {8, 4, 4, 4, 0, 4}}};
  const Layout l = layouts.at(id);
  Source s;
  for (const auto& row : rgb.rgb) {
    std::vector<uint8_t> packedRow, meaning;
    for (int x = 0; x < kW; ++x) {
      const uint32_t r = row[3 * x] >> (8 - l.rw), g = row[3 * x + 1] >> (8 - l.gw),
                     b = row[3 * x + 2] >> (8 - l.bw);
      const uint32_t w = r << l.rs | g << l.gs | b << l.bs;
      packedRow.push_back(static_cast<uint8_t>(w));
      packedRow.push_back(static_cast<uint8_t>(w >> 8));
      // The cleared low bits stay zero and are not filled from the top ones: red 200 in a 4-bit
      // field is 12 and means 192.
      meaning.push_back(static_cast<uint8_t>(r << (8 - l.rw)));
      meaning.push_back(static_cast<uint8_t>(g << (8 - l.gw)));
      meaning.push_back(static_cast<uint8_t>(b << (8 - l.bw)));
    }
    s.rows.push_back(packedRow);
    s.rgb.push_back(meaning);
  }
  return s;
}

std::map<uint32_t, Source> sources() {
  std::map<uint32_t, Source> m;
  const int greyIds[] = {26, 27, 28, 29, 30};
  const int greyBits[] = {1, 2, 4, 8, 16};
  for (int i = 0; i < 5; ++i)
    m[greyIds[i]] = from_png(png_of(PNG_COLOR_TYPE_GRAY, greyBits[i]), PNG_TRANSFORM_IDENTITY);
  // Dividing by 17 recovers the 4-bit value first: 5 arrives as 85 and becomes 80.
  for (auto& row : m[28].rgb)  // libpng scales 4 bits by 17; the converter shifts
    for (auto& v : row) v = static_cast<uint8_t>((v / 17) << 4);
  const int paletteBits[] = {1, 2, 4, 8};
  for (int i = 0; i < 4; ++i)
    m[22 + i] = from_png(png_of(PNG_COLOR_TYPE_PALETTE, paletteBits[i]), PNG_TRANSFORM_IDENTITY);
  const auto rgb = png_of(PNG_COLOR_TYPE_RGB, 8), rgba = png_of(PNG_COLOR_TYPE_RGBA, 8);
  m[1] = from_png(rgb, PNG_TRANSFORM_IDENTITY);
  m[2] = from_png(rgb, PNG_TRANSFORM_BGR);
  // Gives bytes in the order B G R A; the swap below puts alpha first, A B G R.
  m[37] = from_png(rgba, PNG_TRANSFORM_BGR);
  m[34] = from_png(rgba, PNG_TRANSFORM_BGR | PNG_TRANSFORM_SWAP_ALPHA);
  // Needs m[1] filled already, since its R G B rows are what gets packed.
  for (uint32_t id : {5u, 6u, 31u, 32u, 33u}) m[id] = packed16(m[1], id);
  return m;
}

// The destination layout of one R G B pixel.
std::vector<uint8_t> encode(uint32_t dst, const uint8_t* rgb) {
  const uint32_t r = rgb[0], g = rgb[1], b = rgb[2];
  switch (dst) {
    case 1: return {rgb[0], rgb[1], rgb[2]};
    case 2: return {rgb[2], rgb[1], rgb[0]};
    case 5:
    case 6: {
      const uint32_t lo = dst == 5 ? b : r, hi = dst == 5 ? r : b;
      const uint32_t w = (hi >> 3) << 11 | (g >> 2) << 5 | lo >> 3;
      return {static_cast<uint8_t>(w), static_cast<uint8_t>(w >> 8)};
    }
    // The weights add up to 256, so a grey pixel keeps its value exactly and white stays 255.
    default: return {static_cast<uint8_t>((76 * r + 150 * g + 30 * b) >> 8)};
  }
}

size_t dst_bytes(uint32_t dst) { return dst == 1 || dst == 2 ? 3 : dst == 29 ? 1 : 2; }

// Mode 1's transparent pixels, read from the source row.
bool transparent(uint32_t src, const std::vector<uint8_t>& row, int x) {
  // For n = 2 and x = 5 this reads byte 1, shifts right by 4 and keeps two bits.
  auto bits = [&](int n) { return (row[x * n / 8] >> (8 - n - x * n % 8)) & ((1 << n) - 1); };
  switch (src) {
    case 2: return (row[3 * x] | row[3 * x + 1] | row[3 * x + 2]) == 0;
    case 22:
    case 26: return bits(1) == 0;
    case 23:
    case 27: return bits(2) == 0;
    case 24:
    case 28: return bits(4) == 0;
    case 25:
    case 29: return row[x] == 0;
    // Only the high byte counts; the low one is dropped by the conversion too.
    case 30: return row[2 * x] == 0;
    // Alpha sits in byte 0 here and in byte 3 for 37, and neither takes part in the test.
    case 34: return (row[4 * x + 1] | row[4 * x + 2] | row[4 * x + 3]) == 0;
    default: return (row[4 * x] | row[4 * x + 1] | row[4 * x + 2]) == 0;  // 37
  }
}

TEST(LineConvPng, EveryPairConvertsPngRowsAsLibpngExpandsThem) {
  const auto srcs = sources();
  for (const auto& [src, s] : srcs) {
    ASSERT_EQ(s.rows.size(), static_cast<size_t>(kH)) << src;
    ASSERT_EQ(s.rgb.size(), static_cast<size_t>(kH)) << src;
  }
  int pairs = 0, mode1Pairs = 0;
  for (const auto& [src, s] : srcs)
    for (uint32_t dst : {1u, 2u, 5u, 6u, 29u}) {
      LineConv* c = nullptr;
      // Pairs without a routine are passed over, so the totals at the end are what notices a pair
      // that goes missing.
      if (LineConvCreate(LineConvPair(src, dst), &c) != 0) continue;
      ++pairs;
      SCOPED_TRACE(testing::Message() << src << " to " << dst);
      LineConvSetAlphaBlend(c, 0);  // libpng's expansion drops the alpha
      ASSERT_EQ(LineConvSetPalettes(c, s.palette.empty() ? nullptr : s.palette.data(), nullptr), 0);
      const size_t px = dst_bytes(dst);
      for (int y = 0; y < kH; ++y) {
        std::vector<uint8_t> want;
        for (int x = 0; x < kW; ++x) {
          const auto e = encode(dst, &s.rgb[y][3 * x]);
          want.insert(want.end(), e.begin(), e.end());
        }
        std::vector<uint8_t> got(px * kW + 4, 0xCD);
        LineConvRow(s.rows[y].data(), got.data(), kW, c);
        EXPECT_EQ(
            std::vector<uint8_t>(got.begin(), got.begin() + static_cast<std::ptrdiff_t>(px * kW)),
            want)
            << "row " << y;
        EXPECT_EQ(got[px * kW], 0xCD);  // nothing past the count

        // A separate converter, so that c keeps its mode 0 routine for the comparison and the rows
        // that follow.
        LineConv* m1 = nullptr;
        ASSERT_EQ(LineConvCreate(LineConvPair(src, dst), &m1), 0);
        ASSERT_EQ(LineConvSetPalettes(m1, s.palette.empty() ? nullptr : s.palette.data(), nullptr),
                  0);
        // Blending must be on: with it off, mode 1 skips nothing for 32-bit sources.
        LineConvSetAlphaBlend(m1, 1);
        LineConvSetAlphaSense(m1, 0);
        if (LineConvSelectMode1(m1, 1) == 0) {
          // Counted on the first row only, so each pair adds one.
          mode1Pairs += y == 0;
          // Matches m1's settings, so that blended colours agree and skipping is the only
          // difference left.
          LineConvSetAlphaBlend(c, 1);
          LineConvSetAlphaSense(c, 0);
          std::vector<uint8_t> all(px * kW, 0xCD), some(px * kW, 0xCD);
          LineConvRow(s.rows[y].data(), all.data(), kW, c);
          LineConvRow(s.rows[y].data(), some.data(), kW, m1);
          int skipped = 0;
          for (int x = 0; x < kW; ++x) {
            const bool skip = transparent(src, s.rows[y], x);
            skipped += skip;
            for (size_t b = 0; b < px; ++b)
              EXPECT_EQ(some[x * px + b], skip ? 0xCD : all[x * px + b]) << "pixel " << x;
          }
          if (y == 0) {
            // Row 0 has zeros at x = 0, 6 and 12, so a skip has to happen there.
            EXPECT_GT(skipped, 0);
          }
          // The next row is compared with libpng's alpha-free expansion again.
          LineConvSetAlphaBlend(c, 0);
        }
        LineConvDestroy(m1);
      }
      LineConvDestroy(c);
    }
  EXPECT_EQ(pairs, 73);
  EXPECT_EQ(mode1Pairs, 44);
}

}  // namespace
