// The rendered pack: every name of the shell's table is found in it at its
// size, the background has no colour key and is opaque, buttons have
// transparent corners and their pressed faces differ; a missing or
// mis-sized rendering is refused with its name.
#include <gtest/gtest.h>

#include <unistd.h>

#include <algorithm>
#include <filesystem>

#include "ce/bytes.h"
#include "ce/framebuffer.h"
#include "pgfart.h"
#include "shell/imagenames.h"
#include "shell/shellresources.h"

namespace {

TEST(PgfPack, EveryShellImageIsInThePack) {
  const auto bytes = PgfArtPack().Bytes();
  ShellImagePack pack;
  ASSERT_TRUE(pack.OpenMemory(bytes.data(), bytes.size()));
  EXPECT_EQ(pack.Count(), kShellImageCount + 1);  // and the control ground
  for (uint32_t i = 0; i < kShellImageCount; ++i) {
    SCOPED_TRACE(ShellImageName(i));
    const PegBitmap* b = pack.Find(ShellImageName(i));
    ASSERT_NE(b, nullptr);
    EXPECT_EQ(b->bpp, 16);
    EXPECT_EQ(b->width, PgfArtSizeFor(ShellImageName(i)).width);
    EXPECT_EQ(b->height, PgfArtSizeFor(ShellImageName(i)).height);
  }
  const PegBitmap* bg = pack.Find("bknd2.bmp");
  EXPECT_EQ(bg->width, 240);
  EXPECT_EQ(bg->height, 320);
  for (size_t i = 0; i < PegBitmapDataSize(*bg); i += 2)
    ASSERT_NE(ce::get_le16(bg->data + i), kShellPackColourKey) << i;
  const PegBitmap* ok = pack.Find("b_Ok2.bmp");
  EXPECT_EQ(ce::get_le16(ok->data), kShellPackColourKey);  // a rounded corner
  EXPECT_NE(ce::get_le16(ok->data + 2 * (ok->width * 10 + 10)), kShellPackColourKey);
  std::string error;
  EXPECT_NE(PgfArtPixels(TREK_ART_DIR, "b_Ok2.bmp", &error),
            PgfArtPixels(TREK_ART_DIR, "b_Ok2_h.bmp", &error));
}

// The controls' default ground is in the pack beside the named table: a
// screen's size, opaque, and light enough everywhere for black texts.
TEST(PgfPack, TheControlGroundIsLightAndOpaque) {
  const auto bytes = PgfArtPack().Bytes();
  ShellImagePack pack;
  ASSERT_TRUE(pack.OpenMemory(bytes.data(), bytes.size()));
  const PegBitmap* ground = pack.Find(kShellControlBackgroundImage);
  ASSERT_NE(ground, nullptr);
  EXPECT_EQ(ground->width, 240);
  EXPECT_EQ(ground->height, 320);
  int32_t darkest = 255;
  for (size_t i = 0; i < PegBitmapDataSize(*ground); i += 2) {
    const uint16_t p = ce::get_le16(ground->data + i);
    ASSERT_NE(p, kShellPackColourKey) << i;
    // Luma of the RGB565 pixel, channels widened to 8 bits.
    const int32_t r = (p >> 11) << 3, g = ((p >> 5) & 63) << 2, b = (p & 31) << 3;
    darkest = std::min(darkest, (299 * r + 587 * g + 114 * b) / 1000);
  }
  EXPECT_GE(darkest, 220) << "black texts would lose their contrast";
}

TEST(PgfPack, MissingOrMisSizedArtIsRefused) {
  std::string error;
  const auto dir = std::filesystem::temp_directory_path() / ("pgfart_" + std::to_string(getpid()));
  std::filesystem::create_directories(dir / "shell");
  std::vector<uint16_t> px(10 * 10, 0x1234);
  ASSERT_TRUE(ce::write_png_565((dir / "shell" / "b_Ok2.png").string(), px.data(), 10, 10));
  EXPECT_TRUE(PgfArtPixels(dir.string(), "b_Ok2.bmp", &error).empty());
  EXPECT_NE(error.find("b_Ok2.png is 10 x 10"), std::string::npos) << error;
  EXPECT_TRUE(PgfArtPixels(dir.string(), "b_Ok2_h.bmp", &error).empty());
  EXPECT_NE(error.find("no rendered art"), std::string::npos) << error;
  ShellImagePackWriter pack;
  EXPECT_FALSE(PgfArtPack(dir.string(), &pack, &error));
  std::filesystem::remove_all(dir);
}

}  // namespace
