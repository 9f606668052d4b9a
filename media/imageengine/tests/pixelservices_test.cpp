// What the pixel pipeline relies on from the host and the image engine,
// through the names it calls them by.
#include "media/pixelservices.h"

#include <gtest/gtest.h>

#include <vector>

namespace {

// Pins the exact answers of the format tables, file type checks, blitter holder and array that
// pixel code calls. The holder and array calls return a status, 0 for done and 2 for the bad
// arguments tried here, and hand results back through out pointers. Each test creates its own
// objects and destroys them at the end.
TEST(PixelServices, FormatsTypesAndTheHolderAnswerAsThePipelineExpects) {
  EXPECT_EQ(ImageFormatCodeOfId(29), 0x64001000u);  // the id's first row
  EXPECT_EQ(ImageFormatCodeOfId(16), 16u);
  EXPECT_EQ(PixFmtIdOfImageFormatCode(0x64000000), 18u);
  EXPECT_EQ(PixFmtIdOfImageFormatCode(0x37001777), 35u);
  EXPECT_EQ(PixFmtBitsPerPixel(33), 16);
  EXPECT_EQ(PixFmtBitsPerPixel(15), 0);
  EXPECT_EQ(ImageTypeFromName(u"\\a\\b.SVGZ"), 256);
  EXPECT_EQ(ImageTypeFromName(u"\\a\\b.jpeg"), 2);

  const uint8_t png[] = {0x89, 'P', 'N', 'G', 13, 10, 26, 10};
  SysFile* f = SysMemFileOpen(const_cast<uint8_t*>(png), sizeof png);
  ASSERT_NE(f, nullptr);
  int32_t type = 0;
  EXPECT_EQ(ImageFileInfo(f, &type, nullptr, nullptr, nullptr), 3);  // header cut short
  SysFileClose(f);

  ImageBuffer frame{};
  frame.height = -4;  // bottom-up rows
  EXPECT_EQ(frame.height, -4);

  BlitterHolder* h = nullptr;
  ASSERT_EQ(BlitHolderCreate(nullptr, &h), 0);
  Blitter** slot = nullptr;
  EXPECT_EQ(BlitHolderSlot(h, &slot), 0);
  EXPECT_EQ(*slot, nullptr);
  EXPECT_EQ(BlitHolderSlot(nullptr, &slot), 2);
  EXPECT_EQ(BlitHolderDestroy(h), 0);
}

TEST(PixelServices, ArraysAnswerCountsAndElementsByOutPointers) {
  SysArray* a = nullptr;
  ASSERT_EQ(SysArrayCreate(8, nullptr, &a), 0);
  // The refused call is given the live array's pointer, so the appends below pass only if a
  // refusal leaves it unchanged.
  EXPECT_EQ(SysArrayCreate(6, nullptr, &a), 2);
  int32_t index = 7;
  const uint64_t v = 0x1122334455667788u;
  EXPECT_EQ(SysArrayAppend(a, &v, &index), 0);
  EXPECT_EQ(index, 0);
  // A refused append still writes the index, -1, and the count below stays 1.
  EXPECT_EQ(SysArrayAppend(a, nullptr, &index), 2);
  EXPECT_EQ(index, -1);
  int32_t count = 0;
  EXPECT_EQ(SysArrayCount(a, &count), 0);
  EXPECT_EQ(count, 1);
  EXPECT_EQ(SysArrayCount(a, nullptr), 2);
  void* element = nullptr;
  EXPECT_EQ(SysArrayGetAt(a, 0, &element), 0);
  ASSERT_NE(element, nullptr);
  EXPECT_EQ(*static_cast<uint64_t*>(element), v);
  // An index past the end is no error: the status is 0 and only the null element tells.
  EXPECT_EQ(SysArrayGetAt(a, 1, &element), 0);
  EXPECT_EQ(element, nullptr);
  EXPECT_EQ(SysArrayReserve(a, 20), 0);
  EXPECT_EQ(SysArrayDestroy(a), 0);
}

}  // namespace
