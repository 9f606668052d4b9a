// Image converters and the kit file object: pictures written here by our
// BMP writer, giflib, libjpeg and libpng decode to the expected RGB565
// (exact, and for JPEG against libjpeg's own decode), the 8- and 24-bit
// and transparent outputs, and refusals of damaged files.
#include <gtest/gtest.h>
#include <zlib.h>

#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <string>

#include "ce/bytes.h"
#include "ce/files.h"
#include "testimages/writers.h"
#include "peg/pegimage.h"
#include "peg/pegresource.h"

using imgw::Rgb8;

namespace {

// A test pattern with distinct channels per pixel.
Rgb8 Pattern(int x, int y) {
  // The casts wrap modulo 256, so out-of-range sums are deliberate: at x = 10, y = 0 the red is
  // 370, stored as 114, and the green is -30, stored as 226.
  return {static_cast<uint8_t>(x * 37 + y * 11), static_cast<uint8_t>(200 - x * 23 + y * 5),
          static_cast<uint8_t>(y * 61 + 7 * x)};
}

// The 1-bit BMP case takes the first two entries, and the 4- and 8-bit cases take all sixteen.
// Changing the order or the count changes those files.
const std::vector<Rgb8> kPalette16 = {
    {0, 0, 0},      {255, 0, 0},   {0, 255, 0},  {0, 0, 255},    {255, 255, 0}, {0, 255, 255},
    {255, 0, 255},  {128, 64, 32}, {10, 20, 30}, {200, 100, 50}, {33, 66, 99},  {250, 240, 230},
    {90, 180, 170}, {1, 2, 3},     {77, 88, 99}, {255, 255, 255}};

// Frame 0 rendered at 16 bits, as RGB565 values row by row.
std::vector<PegColour> Decode565(PegImageFormat format, const std::vector<uint8_t>& file,
                                 int* w = nullptr, int* h = nullptr) {
  // The checks here are EXPECTs because a function that returns a value cannot use ASSERT. A
  // failed conversion therefore runs on to the null test below.
  auto conv = PegMakeImageConverter(format);
  EXPECT_TRUE(conv->Convert(file.data(), file.size())) << conv->Error();
  EXPECT_TRUE(conv->Render(false));
  const PegBitmap* b = conv->Frame(0);
  // An empty result makes the caller's comparison fail in the ordinary way, where reading through
  // a null bitmap would end the whole test program.
  if (!b) return {};
  EXPECT_EQ(b->bpp, 16);
  if (w) *w = b->width;
  if (h) *h = b->height;
  std::vector<PegColour> out;
  // Pixel i is read at byte 2 * i, which relies on rows following each other without padding: a 5
  // x 3 picture is 15 values in 30 bytes.
  for (size_t i = 0; i < static_cast<size_t>(b->width) * b->height; ++i)
    out.push_back(ce::get_le16(b->data + 2 * i));
  return out;
}

// The source colours go through the same packing as the key and palette colours elsewhere in these
// tests. Differences in the low bits that RGB565 cannot hold are therefore not seen by a
// comparison against this list.
std::vector<PegColour> Expected(const std::vector<Rgb8>& px) {
  std::vector<PegColour> out;
  for (const Rgb8& c : px) out.push_back(PegRgb(c.r, c.g, c.b));
  return out;
}

// A two-pixel image, (10, 20, 30) then a clear pixel, with the image's own
// transparency asked for.
void ExpectOpaqueThenKeyed(PegImageFormat format, const std::vector<uint8_t>& file) {
  // An ASSERT that fails in here leaves this helper alone; the calling test carries on with its
  // next statement.
  auto conv = PegMakeImageConverter(format);
  ASSERT_TRUE(conv->Convert(file.data(), file.size())) << conv->Error();
  // The request comes after Convert, when the image's transparency is known, and before Render,
  // which writes the key into the pixels.
  ASSERT_TRUE(conv->UseImageTransparency());
  ASSERT_TRUE(conv->Render(false));
  const PegBitmap* b = conv->Frame();
  EXPECT_TRUE(b->flags & kPegBitmapColourKey);
  EXPECT_EQ(ce::get_le16(b->data), PegRgb(10, 20, 30));
  // The clear pixel is the second 16-bit value, at byte 2. It must hold the key the bitmap
  // announces, not its stored colour (40, 50, 60).
  EXPECT_EQ(ce::get_le16(b->data + 2), b->transparent);
}

// ---------------------------------------------------------------------------

TEST(ImageBmp, EveryDepthAndBothRowOrdersGiveExactPixels) {
  const int w = 5, h = 3;  // odd width: every depth pads its rows
  // The fields member asks the writer for explicit channel masks, so 16 and 32 bits are each tried
  // with and without them.
  struct Case {
    int bpp;
    bool fields;
  } cases[] = {{1, false}, {4, false},  {8, false},  {16, false},
               {16, true}, {24, false}, {32, false}, {32, true}};
  for (const Case& c : cases) {
    for (bool topDown : {false, true}) {
      SCOPED_TRACE("bpp " + std::to_string(c.bpp) + (c.fields ? " fields" : "") +
                   (topDown ? " top-down" : " bottom-up"));
      std::vector<uint8_t> idx;
      std::vector<Rgb8> px;
      // Above 8 bits the palette stays empty, since those files carry colours directly.
      std::vector<Rgb8> palette(kPalette16.begin(), kPalette16.begin() + (c.bpp == 1   ? 2
                                                                          : c.bpp <= 8 ? 16
                                                                                       : 0));
      for (int y = 0; y < h; ++y)
        for (int x = 0; x < w; ++x) {
          Rgb8 p = Pattern(x, y);
          if (c.bpp <= 8) {
            // With two entries the indices alternate along a row. With sixteen they run from 0 to
            // 10, the largest being x = 4, y = 2.
            idx.push_back(static_cast<uint8_t>((x + 3 * y) % palette.size()));
            p = palette[idx.back()];
          } else if (c.bpp == 16 && !c.fields) {
            // Five bits a channel, as 5-5-5 can hold them.
            auto five = [](uint8_t v) { return static_cast<uint8_t>((v & 0xF8) | (v >> 5)); };
            // The expected colour is first reduced to what the file can carry. For 37, the top
            // five bits give 32 and 37 >> 5 gives 1, so the result is 33. Repeating the top bits
            // matters for green: RGB565 keeps six bits of it, and the sixth must match what a
            // decoder gets by widening five bits the same way.
            p = {five(p.r), five(p.g), five(p.b)};
          }
          px.push_back(p);
        }
      // The pixels are listed top row first for both row orders, so one expected list serves both.
      // The alpha values are all 255, which keeps the 32-bit case with fields fully opaque.
      const auto file = imgw::Bmp(w, h, c.bpp, topDown, idx, palette, px,
                                  std::vector<uint8_t>(w * h, 255), c.fields);
      int gw = 0, gh = 0;
      // The sizes start at 0, so a decode that yields no frame also fails the two size checks
      // below.
      EXPECT_EQ(Decode565(kPegImageBmp, file, &gw, &gh), Expected(px));
      EXPECT_EQ(gw, w);
      EXPECT_EQ(gh, h);
    }
  }
}

// The two alpha values, 255 and 0, make the first pixel opaque and the second clear. The masks
// must be present for the alpha byte to count as a channel.
TEST(ImageBmp, AlphaFieldMarksTheImagesOwnTransparency) {
  std::vector<Rgb8> px = {{10, 20, 30}, {40, 50, 60}};
  const auto file = imgw::Bmp(2, 1, 32, true, {}, {}, px, {255, 0}, true);
  ExpectOpaqueThenKeyed(kPegImageBmp, file);
}

TEST(ImageBmp, FieldMaskOfAllThirtyTwoBitsReadsItsTopByte) {
  // A mask spanning the whole word once shifted past the field's width.
  auto file = imgw::Bmp(1, 1, 32, false, {}, {}, {{0, 0, 0}}, {0}, true);
  // The masks follow the 14-byte file header and the 40-byte info header: red at 54, green at 58,
  // blue at 62 and alpha at 66. Green and blue stay as the writer set them.
  ce::put_le32(file.data() + 54, 0xFFFFFFFFu);  // red mask
  ce::put_le32(file.data() + 66, 0);            // no alpha
  // Bytes 10 to 13 of a BMP hold the offset of its pixels. Reading it avoids assuming how much
  // room the masks take.
  const size_t at = ce::get_le32(file.data() + 10);
  // The low three bytes are zero, so green and blue come out as 0, while red, reduced from 32 bits
  // to 8, must give the top byte, 0xAB.
  ce::put_le32(file.data() + at, 0xAB000000u);
  EXPECT_EQ(Decode565(kPegImageBmp, file), (std::vector<PegColour>{PegRgb(0xAB, 0, 0)}));
}

// ---------------------------------------------------------------------------

TEST(ImageGif, ColourMapSizesOffsetFramesAndInterlaceGiveExactPixels) {
  struct Case {
    int bits;
    bool interlace;
    int left, top;
  } cases[] = {{1, false, 0, 0}, {4, false, 1, 2}, {8, true, 0, 0}, {8, false, 2, 1}};
  for (const Case& c : cases) {
    SCOPED_TRACE("bits " + std::to_string(c.bits));
    // Eleven rows give each of the four interlace passes something to carry: rows 0 and 8, then 4,
    // then 2, 6 and 10, then the odd rows 1 to 9. A wrong pass order would therefore move rows.
    const int w = 7, h = 11;
    // The frame runs from its offset to the right and bottom edges of the canvas. With left 1 and
    // top 2 it is 6 x 9.
    const int fw = w - c.left, fh = h - c.top;
    std::vector<Rgb8> palette;
    for (int i = 0; i < (1 << c.bits); ++i)
      palette.push_back({static_cast<uint8_t>(i * 7), static_cast<uint8_t>(255 - i),
                         static_cast<uint8_t>(i * 3 + 1)});
    std::vector<uint8_t> idx;
    for (int y = 0; y < fh; ++y)
      for (int x = 0; x < fw; ++x)
        idx.push_back(static_cast<uint8_t>((x * 5 + y * 3) % (1 << c.bits)));
    // The background is the last palette entry rather than entry 0, so a converter that fills
    // uncovered pixels with zeros is caught in the offset cases.
    const int background = (1 << c.bits) - 1;
    const auto file =
        imgw::Gif(w, h, c.bits, palette, c.left, c.top, fw, fh, idx, -1, c.interlace, background);
    ASSERT_FALSE(file.empty());
    std::vector<Rgb8> px;
    for (int y = 0; y < h; ++y)
      for (int x = 0; x < w; ++x) {
        // Testing left and top is enough because the frame ends at the canvas edges.
        const bool inside = x >= c.left && y >= c.top;
        // Canvas positions are shifted back into the frame: with left 1, top 2 and a frame width
        // of 6, pixel (3, 4) takes idx[(4 - 2) * 6 + 3 - 1], which is entry 14.
        px.push_back(palette[inside ? idx[(y - c.top) * fw + x - c.left] : background]);
      }
    EXPECT_EQ(Decode565(kPegImageGif, file), Expected(px));
  }
}

TEST(ImageGif, TransparentIndexBecomesTheColourKeyOnlyWhenAsked) {
  const std::vector<Rgb8> palette = {{1, 2, 3}, {255, 0, 0}, {0, 0, 255}, {9, 9, 9}};
  // The last argument makes index 1, the red entry, the transparent one; the middle pixel uses it.
  const auto file = imgw::Gif(3, 1, 2, palette, 0, 0, 3, 1, {0, 1, 2}, 1);
  auto conv = PegMakeImageConverter(kPegImageGif);
  ASSERT_TRUE(conv->Convert(file.data(), file.size())) << conv->Error();
  EXPECT_TRUE(conv->HasImageTransparency());
  ASSERT_TRUE(conv->Render(false));
  // Until it is asked for, the transparency is reported but not applied, and the middle pixel
  // keeps its palette colour.
  EXPECT_FALSE(conv->Frame()->flags & kPegBitmapColourKey);
  EXPECT_EQ(ce::get_le16(conv->Frame()->data + 2), PegRgb(255, 0, 0));
  ASSERT_TRUE(conv->UseImageTransparency());
  // The request takes effect through a second Render of the picture already converted; the file is
  // not passed in again.
  ASSERT_TRUE(conv->Render(false));
  const PegBitmap* b = conv->Frame();
  EXPECT_TRUE(b->flags & kPegBitmapColourKey);
  EXPECT_EQ(b->transparent, PegImageConverter::kImageKey);
  EXPECT_EQ(ce::get_le16(b->data), PegRgb(1, 2, 3));
  EXPECT_EQ(ce::get_le16(b->data + 2), PegImageConverter::kImageKey);
  EXPECT_EQ(ce::get_le16(b->data + 4), PegRgb(0, 0, 255));
}

// ---------------------------------------------------------------------------

// libjpeg's own decode of the file, packed to RGB565.
std::vector<PegColour> LibjpegDecode(const std::vector<uint8_t>& file) {
  jpeg_decompress_struct d;
  jpeg_error_mgr err;
  // The error manager must be in place before the decompressor is created, since creating it can
  // already report an error. The standard handler ends the process on a fatal error, so this
  // helper is for intact files.
  d.err = jpeg_std_error(&err);
  jpeg_create_decompress(&d);
  jpeg_mem_src(&d, file.data(), static_cast<unsigned long>(file.size()));
  jpeg_read_header(&d, TRUE);
  // Reading the header sets a default output colour space, so this choice has to come after it and
  // before decompression starts. It also makes grey files yield three samples a pixel, which the
  // packing loop depends on.
  d.out_color_space = JCS_RGB;
  jpeg_start_decompress(&d);
  // The output width is settled by jpeg_start_decompress, so the row can be sized from here on.
  std::vector<uint8_t> row(d.output_width * 3);
  std::vector<PegColour> out;
  // Each call reads one row and advances output_scanline, which ends the loop. All rows must be
  // read before jpeg_finish_decompress, which otherwise reports an error.
  while (d.output_scanline < d.output_height) {
    JSAMPROW r = row.data();
    jpeg_read_scanlines(&d, &r, 1);
    for (size_t x = 0; x < d.output_width; ++x)
      out.push_back(PegRgb(row[3 * x], row[3 * x + 1], row[3 * x + 2]));
  }
  jpeg_finish_decompress(&d);
  jpeg_destroy_decompress(&d);
  return out;
}

TEST(ImageJpeg, ColourGreyAndProgressiveMatchLibjpegsDecode) {
  // Neither side is a multiple of 8, so the last blocks in each direction are partly outside the
  // picture and have to be cropped.
  const int w = 19, h = 13;
  for (int components : {1, 3}) {
    for (bool progressive : {false, true}) {
      SCOPED_TRACE(std::to_string(components) + (progressive ? " progressive" : ""));
      std::vector<uint8_t> samples;
      for (int y = 0; y < h; ++y)
        for (int x = 0; x < w; ++x) {
          const Rgb8 p = Pattern(x, y);
          if (components == 1)
            samples.push_back(p.r);
          else
            samples.insert(samples.end(), {p.r, p.g, p.b});
        }
      const auto file = imgw::Jpeg(w, h, components, samples, 85, progressive);
      int gw = 0, gh = 0;
      // JPEG loses detail, so the reference is the library's decode of the same file and not the
      // samples that went in.
      EXPECT_EQ(Decode565(kPegImageJpeg, file, &gw, &gh), LibjpegDecode(file));
      EXPECT_EQ(gw, w);
      EXPECT_EQ(gh, h);
    }
  }
}

// ---------------------------------------------------------------------------

// Packs samples of `depth` bits MSB first, 16-bit ones big-endian.
std::vector<uint8_t> PackRow(const std::vector<int>& samples, int depth) {
  std::vector<uint8_t> row;
  if (depth == 16) {
    for (int s : samples)
      row.insert(row.end(), {static_cast<uint8_t>(s >> 8), static_cast<uint8_t>(s)});
    return row;
  }
  // The size is rounded up to whole bytes, and the zero fill is what lets the loop below OR
  // samples in. Six 1-bit samples take (6 + 7) / 8 = 1 byte, and six 4-bit ones take 3.
  row.assign((samples.size() * depth + 7) / 8, 0);
  // At depth 2 the samples 1, 2, 3, 0 are shifted by 6, 4, 2 and 0 and make 0x6C. Each sample must
  // fit its depth, and the depth must divide 8, or bits would spill into a neighbour or be lost.
  for (size_t i = 0; i < samples.size(); ++i)
    row[i * depth / 8] |= static_cast<uint8_t>(samples[i] << (8 - depth - (i * depth) % 8));
  return row;
}

TEST(ImagePng, EveryColourTypeAndDepthGivesExactPixels) {
  const int w = 6, h = 4;
  struct Case {
    int type, depth;
    bool interlace;
  } cases[] = {{PNG_COLOR_TYPE_GRAY, 1, false},        {PNG_COLOR_TYPE_GRAY, 2, false},
               {PNG_COLOR_TYPE_GRAY, 4, false},        {PNG_COLOR_TYPE_GRAY, 8, true},
               {PNG_COLOR_TYPE_GRAY, 16, false},       {PNG_COLOR_TYPE_PALETTE, 1, false},
               {PNG_COLOR_TYPE_PALETTE, 2, false},     {PNG_COLOR_TYPE_PALETTE, 4, false},
               {PNG_COLOR_TYPE_PALETTE, 8, true},      {PNG_COLOR_TYPE_RGB, 8, false},
               {PNG_COLOR_TYPE_RGB, 16, true},         {PNG_COLOR_TYPE_GRAY_ALPHA, 8, false},
               {PNG_COLOR_TYPE_GRAY_ALPHA, 16, false}, {PNG_COLOR_TYPE_RGB_ALPHA, 8, false},
               {PNG_COLOR_TYPE_RGB_ALPHA, 16, false}};
  for (const Case& c : cases) {
    SCOPED_TRACE("type " + std::to_string(c.type) + " depth " + std::to_string(c.depth));
    imgw::PngImage image{w, h, c.type, c.depth, {}, {}, {}, false, {}, c.interlace};
    // This is the largest sample value at the depth: 1, 3, 15 or 255. The cap at 8 keeps 16-bit
    // cases at 255, because their samples are built from bytes.
    const int levels = (1 << std::min(c.depth, 8)) - 1;
    if (c.type == PNG_COLOR_TYPE_PALETTE)
      for (int i = 0; i <= levels; ++i)
        image.palette.push_back({static_cast<uint8_t>(i * 9), static_cast<uint8_t>(250 - i),
                                 static_cast<uint8_t>(i * 5 + 3)});
    std::vector<Rgb8> px;
    for (int y = 0; y < h; ++y) {
      std::vector<int> samples;
      for (int x = 0; x < w; ++x) {
        const Rgb8 p = Pattern(x, y);
        // 16-bit samples repeat their byte, so any 16-to-8 reduction is exact.
        auto wide = [&](uint8_t v) { return c.depth == 16 ? v * 257 : v; };
        switch (c.type) {
          case PNG_COLOR_TYPE_GRAY:
          case PNG_COLOR_TYPE_GRAY_ALPHA: {
            const int v = c.depth < 8 ? (x + y) % (levels + 1) : p.r;
            // The scaling to 8 bits is exact, since 255 divides evenly by 1, 3 and 15: level 2 of
            // 3 becomes 170, and level 7 of 15 becomes 119.
            const uint8_t g8 = static_cast<uint8_t>(c.depth < 8 ? v * 255 / levels : v);
            samples.push_back(c.depth < 8 ? v : wide(g8));
            // Alpha is at its maximum, so the expected colour is the plain grey and no blending
            // comes into it.
            if (c.type == PNG_COLOR_TYPE_GRAY_ALPHA) samples.push_back(wide(255));
            px.push_back({g8, g8, g8});
            break;
          }
          case PNG_COLOR_TYPE_PALETTE: {
            // The index wraps at the palette's size, so each one is valid at its depth; at depth 1
            // it is the parity of x * 3 + y.
            const int v = (x * 3 + y) % (levels + 1);
            samples.push_back(v);
            px.push_back(image.palette[v]);
            break;
          }
          default:
            samples.insert(samples.end(), {wide(p.r), wide(p.g), wide(p.b)});
            if (c.type == PNG_COLOR_TYPE_RGB_ALPHA) samples.push_back(wide(255));
            px.push_back(p);
        }
      }
      image.rows.push_back(PackRow(samples, c.depth));
    }
    const auto file = imgw::Png(image);
    ASSERT_FALSE(file.empty());
    EXPECT_EQ(Decode565(kPegImagePng, file), Expected(px));
  }
}

TEST(ImagePng, AlphaAndTrnsGiveTheImagesOwnTransparency) {
  // RGBA with one clear pixel; a palette with a tRNS entry.
  imgw::PngImage rgba{2, 1, PNG_COLOR_TYPE_RGB_ALPHA, 8, {{10, 20, 30, 255, 40, 50, 60, 0}}};
  // Both pixels name their palette entries, and the alpha list {255, 0} makes entry 1 clear. This
  // gives the same opaque-then-clear pair as the RGBA file, so one helper can judge both.
  imgw::PngImage pal{2,       1, PNG_COLOR_TYPE_PALETTE, 8, {{0, 1}}, {{10, 20, 30}, {40, 50, 60}},
                     {255, 0}};
  for (const imgw::PngImage* s : {&rgba, &pal}) {
    ExpectOpaqueThenKeyed(kPegImagePng, imgw::Png(*s));
  }
}

// ---------------------------------------------------------------------------
// Output modes, shown on a BMP.

TEST(ImageOutput, PaletteTwentyFourBitGivenKeyAndDithering) {
  const std::vector<Rgb8> px = {{255, 0, 255}, {250, 10, 0}, {0, 0, 250}, {12, 34, 56}};
  const auto file = imgw::Bmp(4, 1, 24, false, {}, {}, px);
  auto conv = PegMakeImageConverter(kPegImageBmp);
  ASSERT_TRUE(conv->Convert(file.data(), file.size()));

  // 8 bits onto a given palette: nearest entries; the key colour's index.
  const PegColour palette[] = {PegRgb(0, 0, 0), PegRgb(255, 0, 0), PegRgb(0, 0, 255),
                               PegRgb(255, 0, 255)};
  // The palette is set before the 8-bit render that needs it.
  conv->SetPalette(palette, 4);
  ASSERT_TRUE(conv->SetOutputDepth(8));
  ASSERT_TRUE(conv->Render(false));
  const PegBitmap* b = conv->Frame();
  EXPECT_EQ(b->bpp, 8);
  // The first colour is entry 3 exactly, while (250, 10, 0) and (0, 0, 250) fall nearest to red
  // and blue. The dark (12, 34, 56) is nearer to black, at a squared distance of 4436, than to
  // blue, at 40901.
  EXPECT_EQ(std::vector<uint8_t>(b->data, b->data + 4), (std::vector<uint8_t>{3, 1, 2, 0}));
  EXPECT_FALSE(b->flags & kPegBitmapColourKey);
  // The key is set on the converter after conversion and applies from the next Render. At 8 bits
  // it appears as the index of the matching palette entry.
  conv->SetTransparentColour(255, 0, 255);
  ASSERT_TRUE(conv->Render(false));
  EXPECT_TRUE(conv->Frame()->flags & kPegBitmapColourKey);
  EXPECT_EQ(conv->Frame()->transparent, 3u);

  // 24 bits: B G R bytes unchanged; the key as RGB565.
  ASSERT_TRUE(conv->SetOutputDepth(24));
  ASSERT_TRUE(conv->Render(false));
  b = conv->Frame();
  EXPECT_EQ(b->bpp, 24);
  // The second pixel starts at byte 3, and (250, 10, 0) is stored as 0, 10, 250.
  EXPECT_EQ(b->data[3], 0);
  EXPECT_EQ(b->data[4], 10);
  EXPECT_EQ(b->data[5], 250);
  EXPECT_EQ(b->transparent, PegRgb(255, 0, 255));
  // A caller cannot choose 32 bits; that depth comes about through kPegConvertFlag40 on a picture
  // with alpha.
  EXPECT_FALSE(conv->SetOutputDepth(32));

  // An opaque pixel that packs to the key is kept visible.
  const auto near = imgw::Bmp(1, 1, 24, false, {}, {}, {{251, 1, 252}});
  ASSERT_TRUE(conv->Convert(near.data(), near.size()));
  ASSERT_TRUE(conv->SetOutputDepth(16));
  ASSERT_TRUE(conv->Render(false));
  EXPECT_NE(ce::get_le16(conv->Frame()->data), conv->Frame()->transparent);

  // Dithering keeps the mean of a colour between two RGB565 steps; plain
  // rendering rounds every pixel down.
  const int n = 16;
  // Each channel lies halfway between two steps: 4 of 8 for red and blue, 2 of 4 for green.
  // Rounding down gives 0 throughout, while dithering should lift about half of the pixels.
  const auto flat = imgw::Bmp(n, n, 24, false, {}, {}, std::vector<Rgb8>(n * n, Rgb8{4, 2, 4}));
  auto plain = PegMakeImageConverter(kPegImageBmp);
  ASSERT_TRUE(plain->Convert(flat.data(), flat.size()));
  for (bool dither : {false, true}) {
    ASSERT_TRUE(plain->Render(dither));
    double red = 0;
    // The shift isolates the five red bits, and the factor 8 returns them to the 0 to 255 scale,
    // so a pixel contributes 0 or 8 here.
    for (int i = 0; i < n * n; ++i) red += (ce::get_le16(plain->Frame()->data + 2 * i) >> 11) * 8;
    red /= n * n;
    if (dither)
      EXPECT_NEAR(red, 4.0, 1.0);
    else
      EXPECT_EQ(red, 0.0);
  }
}

TEST(ImageOutput, TakenFrameOutlivesTheConverter) {
  const auto file = imgw::Bmp(1, 1, 24, false, {}, {}, {{8, 16, 24}});
  PegBitmap* b = nullptr;
  {
    auto conv = PegMakeImageConverter(kPegImageBmp);
    ASSERT_TRUE(conv->Convert(file.data(), file.size()));
    ASSERT_TRUE(conv->Render(false));
    // Taking the frame hands it to the caller, who must free it with PegReleaseImage; the
    // converter then has no frame to offer. The pixels are read after the converter is gone to
    // show they do not depend on it.
    b = conv->TakeFrame();
    EXPECT_EQ(conv->Frame(), nullptr);
  }
  ASSERT_NE(b, nullptr);
  EXPECT_EQ(ce::get_le16(b->data), PegRgb(8, 16, 24));
  PegReleaseImage(b);
}

// ---------------------------------------------------------------------------
// Refusals: truncated, zero sizes, sides above 4096, data short of the header.

void PatchPngIhdr(std::vector<uint8_t>& f, uint32_t width) {
  // A PNG has 8 signature bytes, then the first chunk's length at 8, its type at 12 and the width
  // at 16.
  ce::put_be32(f.data() + 16, width);
  // The checksum covers the type and 13 data bytes, 17 in all from offset 12, and sits at 29.
  // Without the update the file would be refused for its checksum and the width check would not be
  // reached.
  ce::put_be32(f.data() + 29, static_cast<uint32_t>(crc32(0, f.data() + 12, 17)));
}

// Offset of the JPEG frame header's height field.
size_t JpegSofSize(const std::vector<uint8_t>& f) {
  // The scan starts after the two-byte start marker and looks for a baseline (0xC0) or progressive
  // (0xC2) frame header. After the marker come two bytes of length and one of precision, which
  // puts the height at i + 5.
  for (size_t i = 2; i + 9 < f.size(); ++i)
    if (f[i] == 0xFF && (f[i + 1] == 0xC0 || f[i + 1] == 0xC2)) return i + 5;
  return 0;
}

TEST(ImageRefusals, DamagedFilesGiveAnErrorAndNoBitmap) {
  std::vector<Rgb8> px(16, Rgb8{1, 2, 3});
  const auto bmp = imgw::Bmp(4, 4, 24, false, {}, {}, px);
  std::vector<uint8_t> idx(64, 1);
  const auto gif = imgw::Gif(8, 8, 2, {{0, 0, 0}, {9, 9, 9}}, 0, 0, 8, 8, idx);
  std::vector<uint8_t> samples(32 * 32 * 3);
  // The bytes vary so that the JPEG and PNG hold enough data for a cut in half to remove part of
  // the picture.
  for (size_t i = 0; i < samples.size(); ++i) samples[i] = static_cast<uint8_t>(i * 13);
  const auto jpeg = imgw::Jpeg(32, 32, 3, samples);
  // Each row is 32 pixels of 3 bytes, hence the step of 96 in the loop below.
  imgw::PngImage image{32, 32, PNG_COLOR_TYPE_RGB, 8, {}};
  for (int y = 0; y < 32; ++y)
    image.rows.emplace_back(samples.begin() + y * 96, samples.begin() + y * 96 + 96);
  const auto png = imgw::Png(image);

  // The file is taken by value, so the intact original stays available for the other cases and for
  // the final check.
  auto cut = [](std::vector<uint8_t> f, size_t n) {
    f.resize(n);
    return f;
  };
  // Width is at byte 18 and height at 22, both little-endian. The height is signed, and a negative
  // one means top-down rows, so the limit has to apply to its magnitude: -5000 is 5000 rows.
  auto bmpSize = [&](int32_t w, int32_t h) {
    auto f = bmp;
    ce::put_le32(f.data() + 18, static_cast<uint32_t>(w));
    ce::put_le32(f.data() + 22, static_cast<uint32_t>(h));
    return f;
  };
  auto gifSize = [&](int w) {
    auto f = gif;
    ce::put_le16(f.data() + 6, static_cast<uint16_t>(w));
    return f;
  };
  // JPEG stores its sizes big-endian, unlike the BMP and GIF fields patched above.
  auto jpegSize = [&](int h) {
    auto f = jpeg;
    const size_t at = JpegSofSize(f);
    ce::put_be16(f.data() + at, static_cast<uint16_t>(h));
    return f;
  };
  auto pngSize = [&](uint32_t w) {
    auto f = png;
    PatchPngIhdr(f, w);
    return f;
  };
  // This must come before the table, because building the table already calls jpegSize; an offset
  // of 0 would overwrite the start marker.
  ASSERT_NE(JpegSofSize(jpeg), 0u);
  // Some sizes are within the 4096 limit on purpose: a BMP of 400 rows and a PNG 64 wide can be
  // refused only because the data falls short. The GIF width of 4097 is the first value beyond the
  // limit.
  struct Case {
    const char* what;
    PegImageFormat format;
    std::vector<uint8_t> file;
  } cases[] = {
      {"bmp empty", kPegImageBmp, {}},
      {"bmp short header", kPegImageBmp, cut(bmp, 30)},
      {"bmp truncated pixels", kPegImageBmp, cut(bmp, bmp.size() - 1)},
      {"bmp zero width", kPegImageBmp, bmpSize(0, 4)},
      {"bmp zero height", kPegImageBmp, bmpSize(4, 0)},
      {"bmp wide", kPegImageBmp, bmpSize(5000, 4)},
      {"bmp tall top-down", kPegImageBmp, bmpSize(4, -5000)},
      {"bmp more rows than data", kPegImageBmp, bmpSize(4, 400)},
      {"gif short header", kPegImageGif, cut(gif, 8)},
      {"gif truncated", kPegImageGif, cut(gif, gif.size() / 2)},
      {"gif zero width", kPegImageGif, gifSize(0)},
      {"gif wide", kPegImageGif, gifSize(4097)},
      {"jpeg short", kPegImageJpeg, cut(jpeg, 4)},
      {"jpeg truncated", kPegImageJpeg, cut(jpeg, jpeg.size() / 2)},
      {"jpeg zero height", kPegImageJpeg, jpegSize(0)},
      {"jpeg tall", kPegImageJpeg, jpegSize(5000)},
      {"png short", kPegImagePng, cut(png, 20)},
      {"png truncated", kPegImagePng, cut(png, png.size() / 2)},
      {"png zero width", kPegImagePng, pngSize(0)},
      {"png wide", kPegImagePng, pngSize(5000)},
      {"png more rows than data", kPegImagePng, pngSize(64)},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    auto conv = PegMakeImageConverter(c.format);
    // For the empty file, data() may be null with a size of 0, so Convert has to cope with that
    // pair.
    EXPECT_FALSE(conv->Convert(c.file.data(), c.file.size()));
    EXPECT_FALSE(conv->Error().empty());
    // A refused file must leave nothing behind to render, and asking anyway has to fail quietly.
    EXPECT_FALSE(conv->Render(false));
    EXPECT_EQ(conv->Frame(), nullptr);
  }
  // The same converters take the intact files.
  for (auto [format, file] : {std::pair{kPegImageBmp, bmp}, std::pair{kPegImageGif, gif},
                              std::pair{kPegImageJpeg, jpeg}, std::pair{kPegImagePng, png}}) {
    auto conv = PegMakeImageConverter(format);
    EXPECT_TRUE(conv->Convert(file.data(), file.size())) << conv->Error();
  }
}

// ---------------------------------------------------------------------------

class ImageFile : public ::testing::Test {
 protected:
  void SetUp() override {
    // mkdtemp writes the chosen name over the X characters, so the template must be a writable
    // array and not a pointer to a literal.
    char tmpl[] = "/tmp/pegimageXXXXXX";
    ASSERT_NE(mkdtemp(tmpl), nullptr);
    m_root = tmpl;
    // From here on, device paths such as \Pictures\a.bmp resolve below the temporary directory,
    // the same place Put writes to.
    ce::set_device_root(m_root);
    std::filesystem::create_directories(m_root + "/Pictures");
  }
  void TearDown() override { std::filesystem::remove_all(m_root); }
  void Put(const std::string& name, const std::vector<uint8_t>& bytes) {
    // The stream is a temporary, so it is flushed and closed at the end of this statement and the
    // file is complete when Put returns.
    std::ofstream(m_root + "/Pictures/" + name, std::ios::binary)
        .write(reinterpret_cast<const char*>(bytes.data()),
               static_cast<std::streamsize>(bytes.size()));
  }
  std::string m_root;
};

TEST_F(ImageFile, ReadsAndSeeksOnDevicePaths) {
  Put("Data.bin", {1, 2, 3, 4, 5, 6, 7, 8, 9, 10});
  PegFile f;
  EXPECT_FALSE(f.Open("\\Pictures\\missing.bin"));
  // The path differs in case from the name on disk and must still match. The same object is used
  // again after the failed Open.
  ASSERT_TRUE(f.Open("\\pictures\\DATA.bin"));
  EXPECT_EQ(f.Size(), 10);
  uint8_t buf[4];
  EXPECT_EQ(f.Read(buf, 4), 4);
  EXPECT_EQ(buf[3], 4);
  // The second argument picks the origin: 0 is the start, 1 the current position and 2 the end.
  // This lands on byte 8 of 10, so the next read of four returns two, and the one after it returns
  // 0.
  ASSERT_TRUE(f.Seek(-2, 2));
  EXPECT_EQ(f.Read(buf, 4), 2);
  EXPECT_EQ(buf[0], 9);
  EXPECT_EQ(f.Read(buf, 4), 0);
  ASSERT_TRUE(f.Seek(1, 0));
  // Moving 2 on from position 1 gives 3, where the byte is 4.
  ASSERT_TRUE(f.Seek(2, 1));
  EXPECT_EQ(f.Tell(), 3);
  EXPECT_EQ(f.Read(buf, 1), 1);
  EXPECT_EQ(buf[0], 4);
  // A position before the start is refused.
  EXPECT_FALSE(f.Seek(-1, 0));
}

TEST_F(ImageFile, ConvertersReadPicturesThroughTheFileObject) {
  const std::vector<Rgb8> px = {{255, 0, 0}, {0, 255, 0}, {0, 0, 255}, {255, 255, 255}};
  Put("a.bmp", imgw::Bmp(2, 2, 24, true, {}, {}, px));
  imgw::PngImage image{
      2, 2, PNG_COLOR_TYPE_RGB, 8, {{255, 0, 0, 0, 255, 0}, {0, 0, 255, 255, 255, 255}}};
  Put("a.png", imgw::Png(image));
  for (auto [name, format] : {std::pair{"\\Pictures\\a.bmp", kPegImageBmp},
                              std::pair{"\\Pictures\\a.png", kPegImagePng}}) {
    PegFile f;
    ASSERT_TRUE(f.Open(name));
    uint8_t head[8] = {};
    ASSERT_EQ(f.Read(head, 8), 8);
    EXPECT_EQ(PegDetectImageFormat(head, 8), format);
    auto conv = PegMakeImageConverter(format);
    // The format check has left the file at byte 8, and nothing rewinds it here or before Convert,
    // so the converter must find the start of the picture itself.
    ASSERT_TRUE(conv->ReadHeader(f)) << conv->Error();
    EXPECT_EQ(conv->Width(), 2);
    EXPECT_EQ(conv->Height(), 2);
    ASSERT_TRUE(conv->Convert(f));
    ASSERT_TRUE(conv->Render(false));
    // Byte 6 is the fourth pixel, the white one in the bottom right corner.
    EXPECT_EQ(ce::get_le16(conv->Frame()->data + 6), PegRgb(255, 255, 255));
  }
}

// A JPEG of noise whose header sits behind a 10,000-byte APP1 segment,
// so its frame header lies past the first pieces an alternate read takes.
std::vector<uint8_t> JpegBehindBigSegment() {
  std::vector<uint8_t> samples(160 * 160 * 3);
  uint32_t seed = 7;
  // The seed is fixed, so each run gets the same noise, and its unsigned arithmetic wraps. Noise
  // compresses badly, which keeps the file above the 16 KB that the caller's limit needs.
  for (uint8_t& v : samples) v = static_cast<uint8_t>((seed = seed * 1103515245 + 12345) >> 16);
  auto file = imgw::Jpeg(160, 160, 3, samples, 95);
  // The length field is big-endian and counts its own two bytes but not the marker: 10000 is 0x27,
  // 0x10, and the whole segment is 10002 bytes.
  std::vector<uint8_t> segment = {0xFF, 0xE1, 10000 >> 8, 10000 & 0xFF};
  segment.resize(2 + 10000, 'x');
  // The segment goes straight after the two-byte start marker, where an application segment may
  // stand.
  file.insert(file.begin() + 2, segment.begin(), segment.end());
  return file;
}

TEST_F(ImageFile, AlternateReadingTakesOnlyTheHeaderUntilConvert) {
  std::vector<Rgb8> px;
  for (int y = 0; y < 100; ++y)
    for (int x = 0; x < 100; ++x) px.push_back(Pattern(x, y));
  const auto bmp = imgw::Bmp(100, 100, 24, false, {}, {}, px);
  const auto jpeg = JpegBehindBigSegment();
  Put("big.bmp", bmp);
  Put("big.jpg", jpeg);
  struct Case {
    const char* path;
    PegImageFormat format;
    const std::vector<uint8_t>& bytes;
    int side;
    long readAtMost;  // 4 KB, or 16 KB after two doublings for the JPEG
  } cases[] = {{"\\Pictures\\big.bmp", kPegImageBmp, bmp, 100, 4096},
               {"\\Pictures\\big.jpg", kPegImageJpeg, jpeg, 160, 16384}};
  for (const Case& c : cases) {
    SCOPED_TRACE(c.path);
    // A file no larger than the limit could be read whole and still pass the position check below,
    // so the size is checked first. The BMP has over 30,000 bytes.
    ASSERT_GT(c.bytes.size(), static_cast<size_t>(c.readAtMost));
    PegFile f;
    ASSERT_TRUE(f.Open(c.path));
    auto conv = PegMakeImageConverter(c.format);
    conv->SetAlternateRead(true);
    ASSERT_TRUE(conv->ReadHeader(f)) << conv->Error();
    EXPECT_EQ(conv->Width(), c.side);
    EXPECT_EQ(conv->Height(), c.side);
    // The file position shows how much was read. The JPEG's frame header lies beyond byte 10,000,
    // so 4096 and 8192 bytes are too few and 16384 is the first size that reaches it.
    EXPECT_LE(f.Tell(), c.readAtMost);
    // Converting then reads the whole picture: the pixels of a plain read.
    ASSERT_TRUE(conv->Convert(f)) << conv->Error();
    ASSERT_TRUE(conv->Render(false));
    std::vector<PegColour> got;
    for (size_t i = 0; i < static_cast<size_t>(c.side) * c.side; ++i)
      got.push_back(ce::get_le16(conv->Frame()->data + 2 * i));
    EXPECT_EQ(got, Decode565(c.format, c.bytes));
  }
  // A header cut short in the file itself is still refused.
  Put("cut.jpg", std::vector<uint8_t>(jpeg.begin(), jpeg.begin() + 9000));
  PegFile f;
  ASSERT_TRUE(f.Open("\\Pictures\\cut.jpg"));
  auto conv = PegMakeImageConverter(kPegImageJpeg);
  conv->SetAlternateRead(true);
  EXPECT_FALSE(conv->ReadHeader(f));
  EXPECT_FALSE(conv->Error().empty());
}

TEST(ImageOutput, InlineModesRenderInConvertAndAgainWhenTheDepthChanges) {
  const std::vector<Rgb8> px = {{255, 0, 255}, {250, 10, 0}, {0, 0, 250},   {12, 34, 56},
                                {90, 91, 92},  {3, 200, 7},  {128, 128, 1}, {40, 0, 40}};
  const auto file = imgw::Bmp(8, 1, 24, false, {}, {}, px);
  const PegColour palette[] = {PegRgb(0, 0, 0), PegRgb(255, 255, 255), PegRgb(255, 0, 0),
                               PegRgb(0, 0, 255)};
  auto bytesOf = [](const PegBitmap* b) {
    // The count assumes rows without padding, as in Decode565.
    return std::vector<uint8_t>(b->data, b->data + b->width * b->height * (b->bpp / 8));
  };
  for (bool dither : {false, true}) {
    SCOPED_TRACE(dither ? "dither mode" : "plain mode");
    auto reference = PegMakeImageConverter(kPegImageBmp);
    ASSERT_TRUE(reference->Convert(file.data(), file.size()));
    EXPECT_EQ(reference->Frame(), nullptr);  // no mode: nothing until Render
    reference->SetPalette(palette, 4);
    reference->SetOutputDepth(8);
    ASSERT_TRUE(reference->Render(dither));

    auto conv = PegMakeImageConverter(kPegImageBmp);
    // The mode is set before Convert, which then renders by itself; a frame exists without a call
    // to Render, at the default 16 bits.
    conv->SetFlags(dither ? kPegConvertDitherMode : kPegConvertPlainMode);
    conv->SetPalette(palette, 4);
    ASSERT_TRUE(conv->Convert(file.data(), file.size()));
    ASSERT_NE(conv->Frame(), nullptr);
    EXPECT_EQ(conv->Frame()->bpp, 16);
    // In these modes a change of depth renders again at once. The result must equal the reference,
    // which went to 8 bits directly, so rounding from the earlier 16-bit frame must not show.
    ASSERT_TRUE(conv->SetOutputDepth(8));
    ASSERT_EQ(conv->Frame()->bpp, 8);
    EXPECT_EQ(bytesOf(conv->Frame()), bytesOf(reference->Frame()));
    ASSERT_TRUE(conv->SetOutputDepth(24));
    EXPECT_EQ(conv->Frame()->bpp, 24);
  }
}

TEST(ImageOutput, Flag04KeysTheImagesOwnTransparencyAndFlag40KeepsItsAlpha) {
  const auto clear = imgw::Png(
      {3, 1, PNG_COLOR_TYPE_RGB_ALPHA, 8, {{10, 20, 30, 255, 40, 50, 60, 0, 70, 80, 90, 128}}});
  const auto opaque = imgw::Png({1, 1, PNG_COLOR_TYPE_RGB, 8, {{10, 20, 30}}});
  struct Case {
    const char* legend;
    const std::vector<uint8_t>& file;
    // The opaque file runs with both flags to show that they have no effect without transparency:
    // it stays at 16 bits and gets no key.
    BYTE flags;
    int bpp;
    bool keyed;
  } cases[] = {
      {"no flag: opaque", clear, 0, 16, false},
      {"0x04 keys the clear pixel", clear, kPegConvertFlag04, 16, true},
      {"0x04 on an opaque image", opaque, kPegConvertFlag04, 16, false},
      {"0x40 keeps alpha", clear, kPegConvertFlag40, 32, false},
      {"0x40 on an opaque image", opaque, kPegConvertFlag40, 16, false},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.legend);
    auto conv = PegMakeImageConverter(kPegImagePng);
    conv->SetFlags(c.flags);
    ASSERT_TRUE(conv->Convert(c.file.data(), c.file.size()));
    ASSERT_TRUE(conv->Render(false));
    const PegBitmap* b = conv->Frame();
    EXPECT_EQ(b->bpp, c.bpp);
    EXPECT_EQ((b->flags & kPegBitmapColourKey) != 0, c.keyed);
    if (c.keyed) {
      EXPECT_EQ(ce::get_le16(b->data + 2), b->transparent);
      // The opaque first pixel must differ from the key, or it would vanish along with the clear
      // one.
      EXPECT_NE(ce::get_le16(b->data), b->transparent);
    }
    if (c.bpp == 32) {
      EXPECT_TRUE(b->flags & kPegBitmapAlpha);
      // Pixels are stored blue, green, red, alpha. The clear pixel keeps its colour under alpha 0,
      // and the half-clear one keeps 128 exactly.
      EXPECT_EQ(std::vector<uint8_t>(b->data, b->data + 12),
                (std::vector<uint8_t>{30, 20, 10, 255, 60, 50, 40, 0, 90, 80, 70, 128}));
    }
  }
}

TEST(ImageDetect, FormatFromTheFirstBytes) {
  struct Case {
    // Several heads are incomplete on purpose. A 'P' in second place is enough for PNG even after
    // a zero byte, and "JF" at byte 6 is enough for JPEG without its start marker.
    std::vector<uint8_t> head;
    int format;
  } cases[] = {
      {{'B', 'M'}, kPegImageBmp},
      {{'G', 'I', 'F', '8', 'x'}, kPegImageGif},
      {{0x89, 'P', 'N', 'G'}, kPegImagePng},
      {{0, 'P'}, kPegImagePng},
      {{0xFF, 0xD8, 0xFF, 0xE1, 0, 0, 'E', 'x'}, kPegImageJpeg},
      {{0, 0, 0, 0, 0, 0, 'J', 'F'}, kPegImageJpeg},
      {{'x', 'y', 'z'}, 0},
      {{}, 0},
  };
  // The heads are as short as zero bytes, so detection must respect the length it is given. A
  // result of 0 means no format was recognised.
  for (const Case& c : cases)
    EXPECT_EQ(PegDetectImageFormat(c.head.data(), c.head.size()), c.format);
}

}  // namespace
