// The generated pack: every name of the shell's table is found in it, the
// background has no colour key and is opaque, buttons have transparent
// corners and their pressed faces differ.
#include <gtest/gtest.h>

#include "ce/bytes.h"
#include "pgfart.h"
#include "shell/imagenames.h"

namespace {

TEST(PgfPack, EveryShellImageIsInThePack) {
  const auto bytes = PgfArtPack().Bytes();
  ShellImagePack pack;
  ASSERT_TRUE(pack.OpenMemory(bytes.data(), bytes.size()));
  EXPECT_EQ(pack.Count(), kShellImageCount);
  for (uint32_t i = 0; i < kShellImageCount; ++i) {
    SCOPED_TRACE(ShellImageName(i));
    const PegBitmap* b = pack.Find(ShellImageName(i));
    ASSERT_NE(b, nullptr);
    EXPECT_EQ(b->bpp, 16);
    EXPECT_GT(b->width, 0);
  }
  const PegBitmap* bg = pack.Find("bknd2.bmp");
  EXPECT_EQ(bg->width, 240);
  EXPECT_EQ(bg->height, 320);
  for (size_t i = 0; i < PegBitmapDataSize(*bg); i += 2)
    ASSERT_NE(ce::get_le16(bg->data + i), kShellPackColourKey) << i;
  const PegBitmap* ok = pack.Find("b_Ok2.bmp");
  EXPECT_EQ(ce::get_le16(ok->data), kShellPackColourKey);  // a rounded corner
  EXPECT_NE(ce::get_le16(ok->data + 2 * (ok->width * 10 + 10)), kShellPackColourKey);
  EXPECT_NE(PgfArtPixels("b_Ok2.bmp"), PgfArtPixels("b_Ok2_h.bmp"));
}

}  // namespace
