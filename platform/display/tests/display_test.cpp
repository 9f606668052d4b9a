// The frame buffer's regions, the z-order clipping of the in-process screen
// host, PNG snapshots, the headless start and the host keys of the window
// back end.
#include <ce/displaybackend.h>
#include <ce/framebuffer.h>
#include <ce/screenhost.h>
#include <gtest/gtest.h>
#include <png.h>

#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <filesystem>

#include "process_maps.h"

namespace {

TEST(Region, SubtractAndAddKeepRectanglesDisjoint) {
  ce::Region r(ce::ScreenRect{0, 0, 100, 100});
  r.subtract(ce::ScreenRect{25, 25, 75, 75});
  EXPECT_EQ(r.area(), 100 * 100 - 50 * 50);
  EXPECT_FALSE(r.contains(50, 50));
  EXPECT_TRUE(r.contains(10, 50));
  r.add(ce::ScreenRect{0, 0, 60, 60});  // overlaps what is there
  EXPECT_EQ(r.area(), 100 * 100 - (75 - 60) * 50 - 50 * (75 - 60) + 15 * 15);
  r.intersect(ce::ScreenRect{50, 50, 80, 80});
  EXPECT_EQ(r.bounds(), (ce::ScreenRect{50, 50, 80, 80}));
}

TEST(ScreenHost, UpperWindowsClipLowerOnesAndRemovalExposesOnlyWhatWasCovered) {
  ce::ScreenHost& host = ce::screen_host();
  host.place_window(2, {0, 23, 240, 320}, true, true);
  auto ex = host.place_window(4, {20, 40, 120, 140}, true, true);
  ASSERT_EQ(ex.size(), 1u);  // only the new window gains anything
  EXPECT_EQ(ex[0].first, 4u);
  EXPECT_EQ(host.visible_region(2).area(), 240 * 297 - 100 * 100);
  EXPECT_EQ(host.window_at(50, 50), 4u);
  EXPECT_EQ(host.window_at(5, 50), 2u);
  EXPECT_EQ(host.window_at(5, 5), 0u);
  ex = host.remove_window(4);
  ASSERT_EQ(ex.size(), 1u);
  EXPECT_EQ(ex[0].first, 2u);
  EXPECT_EQ(ex[0].second.bounds(), (ce::ScreenRect{20, 40, 120, 140}));
  EXPECT_EQ(ex[0].second.area(), 100 * 100);
  host.remove_window(2);
}

TEST(Snapshot, PngRoundTripsAndLeavesNoTemporaryFile) {
  auto dir = std::filesystem::temp_directory_path() / ("trek_snap_" + std::to_string(::getpid()));
  const size_t n = size_t{ce::kScreenWidth} * ce::kScreenHeight;
  std::vector<uint16_t> noise(n), screen(n);
  for (size_t i = 0; i < n; ++i) noise[i] = uint16_t(i * 2654435761u >> 16);
  // What a screen looks like: flat areas, a few lines, a gradient, and every
  // colour's extremes (long runs and repeats are what the fast level packs).
  for (size_t i = 0; i < n; ++i) {
    const size_t x = i % ce::kScreenWidth, y = i / ce::kScreenWidth;
    screen[i] = y < 20 ? 0xFFFF : y < 40 ? uint16_t(x * 273) : x % 60 == 0 ? 0 : 0x07E0;
  }
  std::string path = (dir / "sub" / "a.png").string();
  for (const auto* px : {&noise, &screen}) {
    ASSERT_TRUE(ce::write_png_565(path, px->data(), ce::kScreenWidth, ce::kScreenHeight));
    std::vector<uint16_t> back;
    int32_t w = 0, h = 0;
    ASSERT_TRUE(ce::read_png_565(path, &back, &w, &h));
    EXPECT_EQ(w, ce::kScreenWidth);
    EXPECT_EQ(h, ce::kScreenHeight);
    EXPECT_EQ(back, *px);  // 5-6-5 widened to 8 bits and narrowed again is exact
  }
  // The screen-like frame packs well below its raw three bytes a pixel.
  EXPECT_LT(std::filesystem::file_size(path), n * 3 / 10);
  const std::vector<uint16_t>& px = noise;
  size_t files = 0;
  for (auto& e : std::filesystem::directory_iterator(dir / "sub")) {
    (void)e;
    ++files;
  }
  EXPECT_EQ(files, 1u);
  // A folder where the file should be: the write fails and nothing is left.
  std::filesystem::create_directories(dir / "b.png");
  EXPECT_FALSE(
      ce::write_png_565((dir / "b.png").string(), px.data(), ce::kScreenWidth, ce::kScreenHeight));
  size_t left = 0;
  for (auto& e : std::filesystem::directory_iterator(dir)) left += e.is_regular_file();
  EXPECT_EQ(left, 0u);
  std::filesystem::remove_all(dir);
}

// Every 5-6-5 value is written as its channels widened by repeating their top
// bits (so white stays 255 and black 0), in RGB byte order.
TEST(Snapshot, PngHoldsEveryColourWidenedByBitRepeat) {
  auto dir = std::filesystem::temp_directory_path() / ("trek_snapc_" + std::to_string(::getpid()));
  std::vector<uint16_t> all(65536);
  for (size_t i = 0; i < all.size(); ++i) all[i] = uint16_t(i);
  const std::string path = (dir / "all.png").string();
  ASSERT_TRUE(ce::write_png_565(path, all.data(), 256, 256));
  FILE* f = std::fopen(path.c_str(), "rb");
  ASSERT_NE(f, nullptr);
  png_structp png = png_create_read_struct(PNG_LIBPNG_VER_STRING, nullptr, nullptr, nullptr);
  png_infop info = png_create_info_struct(png);
  std::vector<png_byte> row(256 * 3);
  size_t wrong = 0;
  if (setjmp(png_jmpbuf(png)) == 0) {
    png_init_io(png, f);
    png_read_info(png, info);
    ASSERT_EQ(png_get_color_type(png, info), PNG_COLOR_TYPE_RGB);
    ASSERT_EQ(png_get_bit_depth(png, info), 8);
    for (uint32_t y = 0; y < 256; ++y) {
      png_read_row(png, row.data(), nullptr);
      for (uint32_t x = 0; x < 256; ++x) {
        const uint32_t p = y * 256 + x, r = p >> 11, g = (p >> 5) & 63, b = p & 31;
        const png_byte want[3] = {png_byte(r << 3 | r >> 2), png_byte(g << 2 | g >> 4),
                                  png_byte(b << 3 | b >> 2)};
        wrong += std::memcmp(&row[x * 3], want, 3) != 0;
      }
    }
  } else {
    ADD_FAILURE() << "libpng could not read the snapshot";
  }
  png_destroy_read_struct(&png, &info, nullptr);
  std::fclose(f);
  EXPECT_EQ(wrong, 0u);
  std::filesystem::remove_all(dir);
}

// A program that runs headless never loads the window back end or SDL2.
TEST(Backend, HeadlessStartLoadsNoWindowLibraries) {
  if (display_test::mapped("libplatform_display_sdl"))
    GTEST_SKIP() << "a window was opened earlier in this process";
  EXPECT_FALSE(display_test::mapped("libSDL2"));
  struct : ce::DisplayInput {
    void pen(ce::PenAction, int32_t, int32_t) override {}
    void key(uint32_t, bool) override {}
    void close() override {}
  } input;
  unsetenv("TREK_DISPLAY");
  std::string error;
  ASSERT_TRUE(ce::display_start(&input, &error)) << error;
  EXPECT_EQ(ce::display_backend(), "headless");
  ce::display_flush();
  ce::display_stop();
  EXPECT_FALSE(display_test::mapped("libSDL2"));
  EXPECT_FALSE(display_test::mapped("libplatform_display_sdl"));
}

// Every device button can be pressed from the host keyboard.
TEST(Backend, HostKeysGiveTheDevicesKeys) {
  const struct {
    const char* name;
    uint32_t vk;
  } cases[] = {{"Up", 0x26},  {"Return", 0x0D}, {"F3", 0xE9},     {"F9", 0xEF},       {"F10", 0xF0},
               {"F11", 0xF1}, {"F12", 0x81},    {"PageUp", 0x82}, {"PageDown", 0x83}, {"q", 'Q'},
               {"7", '7'},    {"F13", 0},       {"", 0},          {"Keypad +", 0}};
  for (const auto& c : cases) EXPECT_EQ(ce::display_vk_for_key_name(c.name), c.vk) << c.name;
}

}  // namespace
