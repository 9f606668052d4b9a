// Icon files from a small writer of our own: records, index and planes.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "kx/catalog/catalog.h"
#include "kx/enginefile.h"
#include "kx/enginelock.h"
#include "kx/filehooks.h"
#include "kx/fileservice.h"
#include "kx/heap.h"
#include "kx/imagepath.h"
#include "kx/mapconfig/icons.h"
#include "kxtest/mapfiles.h"

namespace {

using kxtest::Bytes;

// One icon to write: fill is repeated over the whole first plane, and its complement over the
// second, so a test can tell the planes apart.
struct IconDesc {
  uint16_t width, height;
  uint8_t bpp;
  uint8_t fill;
};

// 32 bytes, count, index (unused word, record offset), records, planes.
Bytes BuildIconFile(const std::vector<IconDesc>& icons) {
  Bytes b(32, 0);
  kxtest::PutLE32(b, static_cast<uint32_t>(icons.size()));
  size_t indexAt = b.size();
  b.resize(b.size() + 8 * icons.size());
  for (size_t i = 0; i < icons.size(); ++i) {
    const IconDesc& d = icons[i];
    // Bytes in one plane: 16 x 16 at 4 bits gives 16 * 4 * 16 / 8 = 128, and 4 x 2 at 4 bits gives
    // 4.
    uint32_t plane = uint32_t{d.height} * d.bpp * d.width / 8;
    // The index was reserved before the records, so each offset is patched in once the record's
    // place is known. Offsets count from the start of the file: with one icon the record begins at
    // 32 + 4 + 8 = 44.
    kxtest::SetLE32(b, indexAt + 8 * i + 4, static_cast<uint32_t>(b.size()));
    uint32_t recordAt = static_cast<uint32_t>(b.size());
    kxtest::PutLE32(b, 0x11111111u + static_cast<uint32_t>(i));
    kxtest::PutLE16(b, 2);
    kxtest::PutLE16(b, 3);
    // The fixed part of a record is 26 bytes, so the first plane follows it directly and the
    // second comes one plane later.
    kxtest::PutLE32(b, recordAt + 26);
    kxtest::PutLE32(b, recordAt + 26 + plane);
    kxtest::PutLE32(b, 7);
    kxtest::PutLE16(b, d.width);
    kxtest::PutLE16(b, d.height);
    b.push_back(9);
    b.push_back(d.bpp);
    b.insert(b.end(), plane, d.fill);
    b.insert(b.end(), plane, static_cast<uint8_t>(~d.fill));
  }
  return b;
}

class IconTest : public ::testing::Test {
 protected:
  void SetUp() override {
    kxEngineLockTableInitStandalone();
    static kxFileHooks_t hooks{};  // kept by pointer
    kxGetEngineFileHooks(&hooks);
    kxCEngineFile::InstallHooks(&hooks);
    kxSetFileHooks(&hooks);
  }
  // Mounted images and the path table outlive a single test, so both are emptied here to keep one
  // test's files out of the next.
  void TearDown() override {
    ImageMount::Shutdown();
    kxCPathTable::Clear();
  }
  kxtest::DeviceRoot root;
};

}  // namespace

TEST_F(IconTest, ReadsRecordAndBothPlanes) {
  root.Write("\\Maps\\bmp4bit.ICS", BuildIconFile({{4, 2, 4, 0xAB}, {16, 16, 4, 0x5C}}));
  kxIconRecord_t icon{};
  // On success the result packs the icon number in the low 16 bits and the last argument above
  // them: icon 1 and 3 give 0x30001. Failure is -1.
  ASSERT_EQ(kxReadIcon(&icon, 1, "\\Maps\\bmp4bit.ICS", 3), 1 | 3 << 16);
  EXPECT_EQ(icon.first, 0x11111112u);
  EXPECT_EQ(icon.width, 16);
  EXPECT_EQ(icon.height, 16);
  EXPECT_EQ(icon.bitsPerPixel, 4);
  EXPECT_EQ(icon.fifth, 9);
  ASSERT_EQ(icon.planeA.size(), 128u);
  EXPECT_EQ(icon.planeA[127], 0x5C);
  EXPECT_EQ(icon.planeB[0], 0xA3);
  // Reading a smaller icon into the same record must shrink the planes, here from 128 bytes to 4.
  ASSERT_EQ(kxReadIcon(&icon, 0, "\\Maps\\bmp4bit.ICS", 0), 0);
  EXPECT_EQ(icon.planeA.size(), 4u);
}

TEST_F(IconTest, DamagedFilesAreRefusedBeforeAllocating) {
  Bytes good = BuildIconFile({{8, 8, 4, 1}});
  Bytes hugeCount = good;
  // The count stands right after the 32 leading bytes. With this value icon 5 passes a plain count
  // check, yet its index entry would lie at 36 + 5 * 8 = 76, inside the first plane's fill bytes.
  kxtest::SetLE32(hugeCount, 32, 0xFFFFFFF0u);
  Bytes planeOutside = good;
  kxtest::SetLE32(planeOutside, 44 + 12, 0x7FFFFFF0u);  // second plane offset
  Bytes hugePlane = good;
  // Bytes 20 to 23 of the record hold width and height. At 4 bits per pixel the plane would need
  // about 2 GB, while the whole file has 134 bytes.
  hugePlane[44 + 20] = 0xFF;  // width 0xFFFF x height 0xFFFF
  hugePlane[44 + 21] = 0xFF;
  hugePlane[44 + 22] = 0xFF;
  hugePlane[44 + 23] = 0xFF;
  Bytes zeroPlane = good;
  zeroPlane[44 + 25] = 0;  // 0 bits per pixel
  // The second plane ends exactly at the end of the file, so dropping one byte is enough to cut
  // it.
  Bytes cut(good.begin(), good.end() - 1);
  // Two whole icons but a count of 1: the second is there to be read, so
  // only the count can refuse it.
  Bytes countOfOne = BuildIconFile({{8, 8, 4, 1}, {8, 8, 4, 2}});
  kxtest::SetLE32(countOfOne, 32, 1);
  struct {
    const char* legend;
    const Bytes* file;
    uint32_t icon;
  } cases[] = {{"icon beyond count", &good, 1},
               {"count beyond the index", &hugeCount, 5},
               {"plane outside", &planeOutside, 0},
               {"plane larger than file", &hugePlane, 0},
               {"plane of 0 bytes", &zeroPlane, 0},
               {"truncated plane", &cut, 0},
               {"icon equal to the count", &countOfOne, 1}};
  for (auto c : cases) {
    root.Write("\\Maps\\i.ICS", *c.file);
    kxIconRecord_t icon{};
    EXPECT_EQ(kxReadIcon(&icon, c.icon, "\\Maps\\i.ICS", 0), -1) << c.legend;
    // An empty plane shows that the refusal came before the record's buffers were sized.
    EXPECT_TRUE(icon.planeA.empty()) << c.legend;
  }
  root.Write("\\Maps\\i.ICS", countOfOne);
  kxIconRecord_t below{};
  EXPECT_EQ(kxReadIcon(&below, 0, "\\Maps\\i.ICS", 0), 0) << "the last icon the count allows";
  kxIconRecord_t icon{};
  EXPECT_EQ(kxReadIcon(&icon, 0, "\\Maps\\missing.ICS", 0), -1);
  EXPECT_EQ(kxReadIcon(&icon, 0, nullptr, 0), -1);
}

TEST_F(IconTest, WithoutPathTheLoadedMapNamesItsOwnFile) {
  root.Write("\\Maps\\Set.imi",
             kxtest::BuildMapImage({{"bmp4bit.ICS", BuildIconFile({{4, 2, 4, 0xAB}})}}));
  ASSERT_GE(ImageMount::Mount("\\Maps\\Set.imi"), 0);
  // The two files differ in fill and in icon count, so the values read below tell which one was
  // opened. Only this one has an icon 1.
  root.Write("\\Added\\bbmp4bit.ICS", BuildIconFile({{4, 2, 4, 0x01}, {8, 8, 4, 0x02}}));
  kxCMapCatalog cat;
  ASSERT_TRUE(cat.SetMapCount(2));
  cat.GetMapInfo(0)->imageId = "\\Maps\\Set.imi";
  cat.GetMapInfo(1)->folder = "\\Added";
  kxIconRecord_t icon{};
  EXPECT_EQ(kxReadIcon(&icon, 0, nullptr, 0), -1);  // no loaded map set
  kxCMapCatalog::SetCurrent(&cat);
  EXPECT_EQ(kxReadIcon(&icon, 0, nullptr, 0), 0);  // inside the map's image
  ASSERT_FALSE(icon.planeA.empty());
  EXPECT_EQ(icon.planeA[0], 0xAB);
  EXPECT_EQ(kxReadIcon(&icon, 1, nullptr, 1), 1 | 1 << 16);  // the second name, in the folder
  EXPECT_EQ(icon.width, 8);
  EXPECT_EQ(kxReadIcon(&icon, 0, nullptr, 2), -1);  // not a loaded map
  // The catalogue is a local and is held by pointer, so it is withdrawn before it is destroyed.
  kxCMapCatalog::SetCurrent(nullptr);
}
