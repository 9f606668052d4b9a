/*
 * Builds small packs with ImagePackWriter and reads them back through CImagePack, both from memory
 * and from a mapped file. SamplePack supplies the common starting point: three images and a
 * two-page font, whose header and entry tables take 132 bytes. The damage cases patch single
 * fields of that pack at fixed offsets, so they depend on its layout and on the number of images
 * in it. The last test covers the name lookup, which needs no pack.
 */
#include "ui/imagepack.h"

#include <gtest/gtest.h>

#include <cstdio>
#include <cstring>
#include <string>

#include "ce/bytes.h"
#include "ce/files.h"

namespace {

// Shared by all the sample bitmaps, each of which reads from the start; no bitmap here may need
// more than these six pixels.
const WORD kPixels[6] = {0xF800, 0x07E0, 0x001F, 0xFFFF, 0x0000, 0x1234};

PegBitmap Bitmap(WORD w, WORD h) {
  PegBitmap b{};
  b.bpp = 16;
  b.width = w;
  b.height = h;
  b.data = reinterpret_cast<const BYTE*>(kPixels);
  return b;
}

// Two pages: 'A'..'B' and 'a', one row of glyph bits each.
const WORD kOffsets1[3] = {0, 3, 6};
// One glyph and the closing offset. Its 4 differs from the 3 at the same place in kOffsets1, which
// lets a test tell the two pages apart.
const WORD kOffsets2[2] = {0, 4};
const BYTE kGlyphs[2] = {0xAA, 0x55};
// The offsets array must hold last - first + 2 entries, because the writer copies that many. One
// row of one byte means each page uses only the first byte of kGlyphs.
PegFont Page(WORD first, WORD last, const WORD* offsets, const PegFont* next) {
  PegFont f{};
  f.height = 1;
  f.ascent = 1;
  f.bytesPerRow = 1;
  f.first = first;
  f.last = last;
  f.offsets = offsets;
  f.next = next;
  f.data = kGlyphs;
  return f;
}

// Passing 0 as middleId gives an image that is intact but has no id. The bitmaps may be
// temporaries since the writer copies their records, whereas the fonts are kept by address.
std::vector<uint8_t> SamplePack(uint32_t middleId = 20) {
  static const PegFont second = Page('a', 'a', kOffsets2, nullptr);
  static const PegFont first = Page('A', 'B', kOffsets1, &second);
  ImagePackWriter w;
  w.AddImage(10, Bitmap(3, 2), 7);
  w.AddImage(middleId, Bitmap(2, 1));
  w.AddImage(30, Bitmap(1, 1));
  w.AddFont(40, first, 9);
  return w.Build();
}

TEST(ImagePack, WrittenPackDecodesIntoTheBuffer) {
  std::vector<uint8_t> bytes = SamplePack();
  const std::vector<uint8_t> copy = bytes;
  CImagePack pack;
  ASSERT_TRUE(pack.OpenMemory(bytes.data(), bytes.size()));
  EXPECT_EQ(pack.ImageCount(), 3u);
  EXPECT_EQ(pack.FontCount(), 1u);
  const ImagePackImage* im = pack.GetImage(0);
  ASSERT_NE(im, nullptr);
  EXPECT_EQ(im->id, 10u);
  EXPECT_EQ(im->attribute, 7);
  EXPECT_EQ(im->bitmap.width, 3);
  // Pixels are used in place, inside the pack.
  EXPECT_GE(im->bitmap.data, bytes.data());
  EXPECT_LT(im->bitmap.data, bytes.data() + bytes.size());
  // Two bytes in is the second 16-bit pixel.
  EXPECT_EQ(ce::get_le16(im->bitmap.data + 2), 0x07E0);
  EXPECT_EQ(pack.GetImage(3), nullptr);
  EXPECT_EQ(pack.GetImage(-1), nullptr);

  const ImagePackFont* f = pack.GetFont(0);
  ASSERT_NE(f, nullptr);
  ASSERT_NE(f->pages.Font(), nullptr);
  EXPECT_EQ(f->id, 40u);
  EXPECT_EQ(f->attribute, 9);
  // 'a' lies outside the first page's range of 'A' to 'B'.
  const PegFont* page = PegFontPageFor(f->pages.Font(), u'a');
  ASSERT_NE(page, nullptr);  // reached through the continuation chain
  EXPECT_EQ(page->offsets[1], 4);
  EXPECT_EQ(bytes, copy);  // nothing written into the pack

  auto table = pack.BitmapTable();
  // Three images and the closing entry.
  ASSERT_EQ(table.size(), 4u);
  EXPECT_EQ(table[3].bitmap, nullptr);
  auto fonts = pack.FontTable();
  ASSERT_EQ(fonts.size(), 2u);
  EXPECT_EQ(fonts[0].id, 40u);
}

TEST(ImagePack, IdZeroInTheMiddleIsSkippedNotTheEnd) {
  std::vector<uint8_t> bytes = SamplePack(0);
  CImagePack pack;
  ASSERT_TRUE(pack.OpenMemory(bytes.data(), bytes.size()));
  auto table = pack.BitmapTable();
  // Two images with an id and the closing entry; image 30 must still be listed after the gap.
  ASSERT_EQ(table.size(), 3u);
  EXPECT_EQ(table[0].id, 10u);
  EXPECT_EQ(table[1].id, 30u);
}

TEST(ImagePack, DamagedPacksAreRefused) {
  const std::vector<uint8_t> good = SamplePack();
  struct Case {
    const char* what;
    void (*damage)(std::vector<uint8_t>&);
    bool opens;
    uint32_t images, fonts;
  };
  const Case cases[] = {
      {"bad magic", [](std::vector<uint8_t>& b) { b[0] = 'X'; }, false, 0, 0},
      {"format A 0", [](std::vector<uint8_t>& b) { ce::put_le16(b.data() + 12, 0); }, false, 0, 0},
      {"format B 0", [](std::vector<uint8_t>& b) { ce::put_le16(b.data() + 14, 0); }, false, 0, 0},
      {"too many images", [](std::vector<uint8_t>& b) { ce::put_le32(b.data() + 16, 1000001); },
       false, 0, 0},
      {"too many fonts", [](std::vector<uint8_t>& b) { ce::put_le32(b.data() + 20, 1001); }, false,
       0, 0},
      {"image table to the end",
       [](std::vector<uint8_t>& b) {
         // With no fonts, the image table alone decides: it ends at 96, and the file is cut to
         // exactly 96 bytes.
         ce::put_le32(b.data() + 20, 0);
         b.resize(24 + 24 * 3);
       },
       false, 0, 0},
      {"font table to the end", [](std::vector<uint8_t>& b) { b.resize(24 + 24 * 3 + 36); }, false,
       3, 0},
      {"header only", [](std::vector<uint8_t>& b) { b.resize(20); }, false, 0, 0},
      {"pixels past the end",
       [](std::vector<uint8_t>& b) {
         // Offset 12 of a bitmap record holds the position of its pixels. This leaves two bytes
         // for the first image, which has six 16-bit pixels; the pack still opens and counts it.
         ce::put_le32(b.data() + 24 + 12, static_cast<uint32_t>(b.size() - 2));
       },
       true, 3, 1},
      {"continuation loops on itself",
       [](std::vector<uint8_t>& b) {
         const size_t font = 24 + 24 * 3;
         // Offset 20 of a font record links to the next page, so the font entry now names itself
         // as its continuation.
         ce::put_le32(b.data() + font + 20, static_cast<uint32_t>(font));
       },
       true, 3, 1},
  };
  for (const Case& c : cases) {
    // Each case patches its own copy, declared before the pack because the pack reads from it
    // without copying.
    std::vector<uint8_t> b = good;
    c.damage(b);
    CImagePack pack;
    EXPECT_EQ(pack.OpenMemory(b.data(), b.size()), c.opens) << c.what;
    EXPECT_EQ(pack.ImageCount(), c.images) << c.what;
    EXPECT_EQ(pack.FontCount(), c.fonts) << c.what;
  }
  // The damaged entries are left out of the kit's tables.
  std::vector<uint8_t> b = good;
  ce::put_le32(b.data() + 24 + 12, static_cast<uint32_t>(b.size() - 2));
  // The same two kinds of damage, now together: the font entry starts at 24 + 72 = 96 and is
  // linked to 96.
  ce::put_le32(b.data() + 24 + 72 + 20, 24 + 72);
  CImagePack pack;
  ASSERT_TRUE(pack.OpenMemory(b.data(), b.size()));
  // Images two and three plus the closing entry; the font table below has only its closing entry
  // left.
  EXPECT_EQ(pack.BitmapTable().size(), 3u);
  EXPECT_EQ(pack.FontTable().size(), 1u);
}

TEST(ImagePack, OpensAMappedFileOnTheDevice) {
  const std::vector<uint8_t> bytes = SamplePack();
  std::string host;
  // Open resolves device paths itself, so the file has to be written to the host path that the
  // same name resolves to.
  ASSERT_TRUE(ce::resolve_device_path("\\imagepack_test.bin", host));
  FILE* f = std::fopen(host.c_str(), "wb");
  ASSERT_NE(f, nullptr);
  std::fwrite(bytes.data(), 1, bytes.size(), f);
  // Closing flushes the buffered bytes, without which the mapping could be short or empty.
  std::fclose(f);
  CImagePack pack;
  ASSERT_TRUE(pack.Open(u"\\imagepack_test.bin"));
  EXPECT_EQ(pack.FileSize(), bytes.size());
  EXPECT_EQ(pack.BitmapTable().size(), 4u);
  // The second image starts with the same pixel as the first, as both were made from the start of
  // kPixels.
  EXPECT_EQ(ce::get_le16(pack.GetImage(1)->bitmap.data), 0xF800);
  CImagePack missing;
  EXPECT_FALSE(missing.Open(u"\\no_such_pack.bin"));
  // The pack still maps the file here; on POSIX systems a mapping stays valid after its file is
  // removed.
  std::remove(host.c_str());
}

TEST(ImagePack, NamesToIds) {
  // Two names that differ only in case show that the match is exact, and "compas" shows that a
  // prefix is not enough.
  const ImageNameEntry table[] = {{"compass", 5}, {"Compass", 6}, {"", -1}};
  EXPECT_EQ(ImageIdByName(table, "Compass"), 6);
  EXPECT_EQ(ImageIdByName(table, "compas"), -1);
  EXPECT_EQ(ImageIdByName(table, nullptr), -1);
}

}  // namespace
