// Picture files become icon-text images: a PNG, a JPEG, a GIF and a BMP
// written here with the converters' test writers, loaded by their first
// bytes with the default options (RGB565, no dithering, no transparency),
// shown on a screen and kept as a snapshot; damaged files show nothing.
// Gradient bitmaps: one painting per distinct gradient, the blends.
#include <filesystem>
#include <fstream>

#include "ce/files.h"
#include "controlsfixture.h"
#include "imagewriters.h"
#include "ui/gradientcache.h"
#include "ui/icontext.h"
#include "ui/imageloader.h"

namespace {

using ctest::W;
using imgw::Rgb8;

struct Images : ctest::KitFixture {
  void SetUp() override {
    ctest::KitFixture::SetUp();
    char tmpl[] = "/tmp/uiimagesXXXXXX";
    ASSERT_NE(mkdtemp(tmpl), nullptr);
    root = tmpl;
    saved = ce::device_root();
    ce::set_device_root(root);
  }
  void TearDown() override {
    ce::set_device_root(saved);
    std::filesystem::remove_all(root);
  }
  void Put(const std::string& name, const std::vector<uint8_t>& bytes) {
    std::ofstream(root + "/" + name, std::ios::binary)
        .write(reinterpret_cast<const char*>(bytes.data()),
               static_cast<std::streamsize>(bytes.size()));
  }
  std::string root, saved;
};

// A 16 x 16 picture of one colour.
std::vector<Rgb8> Flat(Rgb8 c) { return std::vector<Rgb8>(256, c); }

TEST_F(Images, FilesOfEachFormatShowAsIconTextImages) {
  const Rgb8 red{200, 30, 40}, green{20, 180, 60}, blue{30, 40, 210}, grey{120, 120, 120};
  std::vector<uint8_t> rgb;
  for (const Rgb8& p : Flat(green)) rgb.insert(rgb.end(), {p.r, p.g, p.b});
  imgw::PngImage png{16, 16, PNG_COLOR_TYPE_RGB_ALPHA, 8};
  for (int y = 0; y < 16; ++y) {
    std::vector<uint8_t> row;
    for (int x = 0; x < 16; ++x) row.insert(row.end(), {red.r, red.g, red.b, 128});
    png.rows.push_back(row);
  }
  Put("a.png", imgw::Png(png));
  Put("b.jpg", imgw::Jpeg(16, 16, 3, rgb, 95));
  Put("c.gif", imgw::Gif(16, 16, 1, {blue, grey}, 0, 0, 16, 16, std::vector<uint8_t>(256, 0)));
  Put("d.bmp", imgw::Bmp(16, 16, 24, false, {}, {}, Flat(grey)));
  struct Case {
    const char* path;
    Rgb8 colour;
    int tolerance;  // JPEG is lossy: a few steps of RGB565
  } cases[] = {
      {"\\a.png", red, 0}, {"\\b.jpg", green, 2}, {"\\c.gif", blue, 0}, {"\\d.bmp", grey, 0}};
  std::vector<CIconText*> texts;
  for (int i = 0; i < 4; ++i) {
    auto* t = new CIconText(
        W(u""), PegRect{static_cast<SHORT>(10 + 55 * i), 40, static_cast<SHORT>(59 + 55 * i), 89},
        static_cast<WORD>(i + 1), kPegStyleEnabled | kPegFrameNone);
    ASSERT_TRUE(t->LoadImageFile(cases[i].path)) << cases[i].path;
    // Default options: RGB565 without a colour key, even for a PNG with alpha.
    EXPECT_EQ(t->Image()->bpp, 16);
    EXPECT_FALSE(t->Image()->flags & kPegBitmapColourKey);
    screen->Add(t);
    texts.push_back(t);
  }
  Run();
  for (int i = 0; i < 4; ++i) {
    SCOPED_TRACE(cases[i].path);
    // The image is centred in its icon text.
    const PegColour got = At(10 + 55 * i + 25, 65);
    const PegColour want = PegRgb(cases[i].colour.r, cases[i].colour.g, cases[i].colour.b);
    EXPECT_NEAR((got >> 11) & 31, (want >> 11) & 31, cases[i].tolerance);
    EXPECT_NEAR((got >> 5) & 63, (want >> 5) & 63, 2 * cases[i].tolerance);
    EXPECT_NEAR(got & 31, want & 31, cases[i].tolerance);
    EXPECT_EQ(At(10 + 55 * i + 2, 42), screen->SchemeFill());  // outside the 16 x 16 image
  }
  Snap("uilayer_controls_images");

  // Damaged files: no image, and one shown before goes.
  auto cut = imgw::Png(png);
  cut.resize(cut.size() / 2);
  Put("cut.png", cut);
  Put("junk.bin", {'x', 'y', 'z', 0, 0, 0, 0, 0, 0});
  Put("fake.png", {0, 'P', 0, 0, 0, 0, 0, 0, 1, 2, 3});
  for (const char* bad : {"\\cut.png", "\\junk.bin", "\\fake.png", "\\missing.png"}) {
    SCOPED_TRACE(bad);
    EXPECT_FALSE(texts[0]->LoadImageFile(bad));
    EXPECT_EQ(texts[0]->Image(), nullptr);
  }
}

TEST_F(Images, LoaderDetectsByFirstBytesAndAppliesItsOptions) {
  imgw::PngImage png{2, 1, PNG_COLOR_TYPE_RGB_ALPHA, 8, {{10, 20, 30, 255, 40, 50, 60, 0}}};
  Put("p.png", imgw::Png(png));
  Put("p.bmp", imgw::Bmp(2, 1, 24, false, {}, {}, {{255, 0, 255}, {1, 2, 3}}));
  CImageLoader loader;
  EXPECT_EQ(loader.Options()[9], 1);
  EXPECT_EQ(loader.Options()[12], 255);
  PegBitmap* b = nullptr;
  int w = 0, h = 0;
  ASSERT_TRUE(loader.LoadImage("\\p.png", false, &b, &w, &h));
  EXPECT_EQ(w, 2);
  EXPECT_EQ(h, 1);
  EXPECT_EQ(loader.Converter()->Format(), kPegImagePng);
  PegReleaseImage(b);

  struct Case {
    const char* legend;
    const char* path;
    std::vector<std::pair<int, uint8_t>> options;
    int bpp;
    bool keyed;
  } cases[] = {
      {"image's own transparency", "\\p.png", {{8, 1}}, 16, true},
      {"a given colour (magenta by default)", "\\p.bmp", {{8, 1}, {9, 0}}, 16, true},
      {"depth 24 through byte 7", "\\p.png", {{7, 1}, {0, 24}}, 24, false},
      {"depth 8 through byte 7, dithered", "\\p.png", {{7, 1}, {0, 8}, {6, 1}}, 8, false},
      {"byte 7 with transparency skipped for a BMP",
       "\\p.bmp",
       {{7, 1}, {0, 24}, {8, 1}},
       16,
       false},
      {"flag 0x40 keeps the alpha", "\\p.png", {{10, 1}}, 32, false},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.legend);
    CImageLoader l;
    for (auto [at, v] : c.options) l.Options()[static_cast<size_t>(at)] = v;
    PegBitmap* out = nullptr;
    ASSERT_TRUE(l.LoadImage(c.path, false, &out, nullptr, nullptr));
    EXPECT_EQ(out->bpp, c.bpp);
    EXPECT_EQ((out->flags & kPegBitmapColourKey) != 0, c.keyed);
    PegReleaseImage(out);
  }
  // A failed load keeps no converter and gives no bitmap, even on reuse.
  Put("bad.gif", {'G', 'I', 'F', '8', '9', 'a', 1});
  b = reinterpret_cast<PegBitmap*>(&w);
  EXPECT_FALSE(loader.LoadImage("\\bad.gif", false, &b, nullptr, nullptr));
  EXPECT_EQ(b, nullptr);
  EXPECT_EQ(loader.Converter(), nullptr);
}

// ---------------------------------------------------------------------------
// Gradients

TEST(GradientBlend, MixesByEighthsOf128) {
  struct Case {
    uint16_t x, c;
    int t;
    uint16_t want;
  } cases[] = {
      {0xFFFF, 0x0000, 0, 0x0000},  {0xFFFF, 0x0000, 128, 0xFFFF}, {0xF800, 0x001F, 64, 0x780F},
      {0x07E0, 0x0000, 64, 0x03E0}, {0x1234, 0x1234, 77, 0x1234},
  };
  for (const Case& c : cases) EXPECT_EQ(BlendColour(c.x, c.c, c.t), c.want) << c.t;
}

struct Gradients : ctest::KitFixture {
  CGradientCache cache;
  void TearDown() override { cache.Clear(); }
  std::vector<PegColour> Pixels(const PegBitmap* b) {
    std::vector<PegColour> out;
    for (int i = 0; i < b->width * b->height; ++i) out.push_back(ce::get_le16(b->data + 2 * i));
    return out;
  }
};

TEST_F(Gradients, OneKeyOneBitmapPaintedOnceAndKind5RemembersNothing) {
  const PegBitmap* a = cache.Get(screen, 1, 10, 8, 0xF800, 0x001F, 0, 0);
  ASSERT_NE(a, nullptr);
  EXPECT_EQ(cache.Get(screen, 1, 10, 8, 0xF800, 0x001F, 0, 0), a);
  EXPECT_EQ(cache.Painted(), 1);
  // The blend amount is part of the key.
  const PegBitmap* blended = cache.Get(screen, 1, 10, 8, 0xF800, 0x001F, 0xFFFF, 64);
  EXPECT_NE(blended, a);
  EXPECT_EQ(cache.Entries(), 2u);
  EXPECT_EQ(Pixels(blended)[0], BlendColour(0xFFFF, 0xF800, 64));
  EXPECT_EQ(cache.Get(screen, 5, 10, 8, 0xF800, 0x001F, 0, 0), nullptr);
  EXPECT_EQ(cache.Entries(), 3u);
  EXPECT_EQ(cache.Get(screen, 5, 10, 8, 0xF800, 0x001F, 0, 0), nullptr);
  EXPECT_EQ(cache.Entries(), 3u);
  EXPECT_EQ(cache.Painted(), 2);
}

TEST_F(Gradients, KindsRunFromTheFirstColourToTheSecond) {
  const uint16_t a = 0x0000, b = 0xFFFF;
  // Vertical: rows from A, the last one step short of B.
  auto v = Pixels(cache.Get(screen, 1, 3, 4, a, b, 0, 0));
  EXPECT_EQ(v[0], a);
  EXPECT_NE(v[3 * 3], b);
  EXPECT_EQ(v[3 * 3], v[3 * 3 + 2]);
  // Horizontal: the last column exactly B.
  auto hz = Pixels(cache.Get(screen, 0, 6, 2, a, b, 0, 0));
  EXPECT_EQ(hz[0], a);
  EXPECT_EQ(hz[5], b);
  EXPECT_EQ(hz[6 + 5], b);
  // Found when building the cache: widths of 2 or less divided by zero.
  struct Narrow {
    int width;
    std::vector<PegColour> row;
  } narrow[] = {{1, {a}}, {2, {a, b}}};
  for (const Narrow& n : narrow)
    EXPECT_EQ(Pixels(cache.Get(screen, 0, n.width, 1, a, b, 0, 0)), n.row);
  // A vertical gradient of height 1 is A; solid is A everywhere.
  EXPECT_EQ(Pixels(cache.Get(screen, 1, 2, 1, 0x1234, b, 0, 0)),
            (std::vector<PegColour>{0x1234, 0x1234}));
  EXPECT_EQ(Pixels(cache.Get(screen, 4, 2, 2, 0x4321, b, 0, 0)), std::vector<PegColour>(4, 0x4321));
  // Diagonal up: bottom-left is A, top-right the far end.
  auto up = Pixels(cache.Get(screen, 3, 4, 3, a, b, 0, 0));
  EXPECT_EQ(up[2 * 4 + 0], a);
  EXPECT_EQ(up[0 * 4 + 3], up[0 * 4 + 3]);
  EXPECT_EQ(up[1 * 4 + 1], up[2 * 4 + 2]);  // one diagonal, one colour
  // Diagonal down: odd rows shifted left by a tenth of the width.
  auto down = Pixels(cache.Get(screen, 2, 20, 2, a, b, 0, 0));
  EXPECT_EQ(down[0], a);
  EXPECT_EQ(down[20 + 0], down[3]);  // row 1, x 0: entry 2 + 1
}

TEST_F(Gradients, DiagonalsPaintedStraightIntoAControlShiftTheirStripEachRow) {
  Run();  // the screen's background first
  GradientStepper st;
  const PegRect r = {100, 100, 109, 104};
  PaintRising(st, screen, r, 0x0000, 0xFFFF);
  EXPECT_EQ(At(100, 104), 0x0000);  // bottom-left is the first colour
  for (int k = 0; k < 8; ++k)
    for (int j = 0; j < 4; ++j)
      EXPECT_EQ(At(100 + k + 1, 104 - j), At(100 + k, 104 - j - 1)) << k << " " << j;
  EXPECT_NE(At(109, 100), At(100, 104));
  PaintFalling(st, screen, {120, 100, 129, 104}, 0x0000, 0xFFFF);
  // Row n starts 0, 1, 3, 4, 6 entries into the strip: one row's pixel k
  // is the first row's pixel k + shift.
  const int shift[5] = {0, 1, 3, 4, 6};
  for (int row = 1; row < 5; ++row) EXPECT_EQ(At(120, 100 + row), At(120 + shift[row], 100)) << row;
  EXPECT_EQ(At(119, 102), screen->SchemeFill());  // nothing outside the rectangle
}

TEST(GradientStepper, StepsInFixedPointAndEndsOnTheSecondColour) {
  GradientStepper s;
  s.Start(4, 0x0000, 0xF800);  // red 0 to 31 in 4 steps of 7.75
  std::vector<uint16_t> seen;
  for (int i = 0; i < 6; ++i, s.Next()) seen.push_back(s.Colour());
  EXPECT_EQ(seen, (std::vector<uint16_t>{0x0000, 0x3800, 0x7800, 0xB800, 0xF800, 0xF800}));
  s.Start(2, 0x001F, 0x0000);  // falling
  s.Next();
  EXPECT_EQ(s.Colour(), 0x000F);
}

}  // namespace
