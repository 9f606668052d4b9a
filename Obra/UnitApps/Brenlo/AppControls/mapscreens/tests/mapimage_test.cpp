// Map image files written by the map engine's test writers: the texts and
// type each kind of file gives, bad files, change detection and deletion.
#include "mapscreens/mapimage.h"

#include <gtest/gtest.h>

#include "ce/files.h"
#include "mapfixture.h"

namespace {

using maptest::Description;
using maptest::Text;

// Adds nothing to the base fixture. It gives these tests their own suite name, and each test gets
// a fresh device root with "\SDMMC\" as the media root, so files from one test are not seen by
// another.
class MapImageFiles : public maptest::MapFiles {};

TEST_F(MapImageFiles, TextsAndTypeFromEachKindOfFile) {
  struct Case {
    const char* legend;
    std::string path;
    std::vector<kxtest::ImageMember> members;
    // 1 base, 2 detail, 3 ".poi", 4 marine, 5 ".rmp" image map, 0 when neither texts nor extension
    // tell. A marine name in the ini text wins over the description's base type.
    int32_t type;
    // With ini text alone, MAP_NAME fills both name and product. Beside a description it fills
    // neither, as the coast row shows.
    std::u16string name, product, provider, version, notice;
    int32_t vendor;
    bool onCard;
  };
  // The notice entry is 13 bytes: 8 of text, a zero and "tail". The expected notice ends at the
  // zero, and byte 0xFC is read through the ANSI code page. A VENDOR_ID that is no number, such as
  // "x", gives 0.
  const Case cases[] = {
      {"description of a base map with a notice entry",
       "\\HDD\\maps\\world.mgi",
       {Description("MAP_COUNT=1\nMAP_TYPE=KXDB_BASE_MAP\nIMG_NAME=World\nPRODUCT=Atlas\n"
                    "PROVIDER=Trekmoor\nIMG_VERSION=2.1\nVENDOR_ID=17\n"
                    "COPY_RIGHT_LOCATION=notice.txt\n"),
        {"notice.txt", Text(std::string("(c) Gr\xFCn\0tail", 13))}},
       1,
       u"World",
       u"Atlas",
       u"Trekmoor",
       u"2.1",
       u"(c) Gr\u00FCn",
       17,
       false},
      {"description of a light map is a detail map",
       "\\SDMMC\\town.imi",
       {Description("MAP_COUNT=2\nMAP_TYPE=KXDB_LIGHT_MAP\nVENDOR_ID=x\n")},
       2,
       u"",
       u"",
       u"",
       u"",
       u"",
       0,
       true},
      {"description without a type takes the extension",
       "\\SDMMC\\pois.poi",
       {Description("MAP_COUNT=1\n")},
       3,
       u"",
       u"",
       u"",
       u"",
       u"",
       0,
       true},
      {"description says base, ini says marine",
       "\\HDD\\maps\\coast.mgi",
       {Description("MAP_COUNT=1\nMAP_TYPE=KXDB_BASE_MAP\n"),
        {"lay_info.ini", Text("MAP_NAME=Inland Marine Lakes\r\n")}},
       4,
       u"",
       u"",
       u"",
       u"",
       u"",
       0,
       false},
      {"ini text only",
       "\\HDD\\maps\\roads.imi",
       {{"lay_info.ini",
         Text("VENDOR_ID=5\r\nMAP_NAME=Roads\r\nVERSION=3.0\r\nCOPY_RIGHT_INFO=(c) R\r\n")}},
       2,
       u"Roads",
       u"Roads",
       u"",
       u"3.0",
       u"(c) R",
       5,
       false},
      {"neither description nor ini",
       "\\HDD\\maps\\bare.imi",
       {{"other.dat", Text("x")}},
       2,
       u"",
       u"",
       u"",
       u"",
       u"",
       0,
       false},
      {"a dot in the folder name hides the extension",
       "\\SDMMC\\maps.v2\\area.imi",
       {{"other.dat", Text("x")}},
       0,
       u"",
       u"",
       u"",
       u"",
       u"",
       0,
       true},
      {"an image map",
       "\\SDMMC\\tile1.rmp",
       {{"other.dat", Text("x")}},
       5,
       u"",
       u"",
       u"",
       u"",
       u"",
       0,
       true},
  };
  for (const Case& c : cases) {
    // Write also makes the two table counts equal; without that Load would refuse the file, as
    // BadFiles shows.
    const std::u16string path = Write(c.path, c.members);
    CMapImage m;
    ASSERT_TRUE(m.Load(path)) << c.legend;
    EXPECT_EQ(m.GetStatus(), kMapUsable) << c.legend;
    EXPECT_EQ(m.GetType(), c.type) << c.legend;
    EXPECT_EQ(m.GetPath(), path) << c.legend;
    EXPECT_EQ(m.GetImageName(), c.name) << c.legend;
    EXPECT_EQ(m.GetProduct(), c.product) << c.legend;
    EXPECT_EQ(m.GetProvider(), c.provider) << c.legend;
    EXPECT_EQ(m.GetVersion(), c.version) << c.legend;
    EXPECT_EQ(m.GetNotice(), c.notice) << c.legend;
    EXPECT_EQ(m.GetVendorId(), c.vendor) << c.legend;
    EXPECT_EQ(m.IsOnMediaRoot(), c.onCard) << c.legend;
  }
}

// Load answers false for a damaged file and for an absent one, so the status is what tells the two
// apart.
TEST_F(MapImageFiles, BadFiles) {
  kxtest::Bytes unequal = kxtest::BuildMapImage({{"lay_info.ini", Text("MAP_NAME=A\r\n")}});
  kxtest::SetLE32(unequal, 4, 9);
  // Both counts are 5000, so a difference between them cannot be the reason this file is refused.
  kxtest::Bytes huge(8, 0);
  kxtest::SetLE32(huge, 0, 5000);
  kxtest::SetLE32(huge, 4, 5000);
  struct Case {
    const char* legend;
    kxtest::Bytes bytes;
    bool loads;
    int32_t status;
  };
  const Case cases[] = {
      {"table counts differ", unequal, false, kMapBadDirectory},
      {"more than 1000 entries", huge, false, kMapBadDirectory},
      {"shorter than a header", kxtest::Bytes(3, 0), false, kMapBadDirectory},
  };
  for (const Case& c : cases) {
    CMapImage m;
    // The same path is overwritten for each row, and a new CMapImage is used so that no status
    // carries over.
    EXPECT_EQ(m.Load(WriteBytes("\\HDD\\maps\\bad.imi", c.bytes)), c.loads) << c.legend;
    EXPECT_EQ(m.GetStatus(), c.status) << c.legend;
  }
  CMapImage missing;
  EXPECT_FALSE(missing.Load(u"\\HDD\\maps\\none.imi"));
  EXPECT_EQ(missing.GetStatus(), kMapMissing);
  EXPECT_FALSE(missing.Delete());
}

TEST_F(MapImageFiles, EntriesAreReadOnlyInsideTheFile) {
  // The table is an 8-byte header and then 24 bytes an entry, so the second entry's length field
  // is at 8 + 24 + 20 = 52. The length set there is so large that adding an offset of 16 or more
  // overflows a signed 32-bit number.
  kxtest::Bytes bytes =
      kxtest::BuildMapImage({{"logo.png", Text("PNGDATA")}, {"big.bin", Text("abc")}});
  // The second entry claims a length far past the end.
  kxtest::SetLE32(bytes, 8 + 24 + 20, 0x7FFFFFF0u);
  // These bytes do not pass through WriteMapImage, so the second count is set by hand.
  kxtest::SetLE32(bytes, 4, 2);
  WriteBytes("\\HDD\\maps\\e.imi", bytes);
  std::vector<uint8_t> out;
  // The entry is stored as "logo.png": names match whatever their case.
  EXPECT_TRUE(CMapImage::ReadImageEntry("\\HDD\\maps\\e.imi", "LOGO.png", &out));
  EXPECT_EQ(std::string(out.begin(), out.end()), "PNGDATA");
  EXPECT_FALSE(CMapImage::ReadImageEntry("\\HDD\\maps\\e.imi", "big.bin", &out));
  // A failed read empties the buffer, so the bytes of the read before it cannot be taken for the
  // entry's.
  EXPECT_TRUE(out.empty());
  EXPECT_FALSE(CMapImage::ReadImageEntry("\\HDD\\maps\\e.imi", "none.txt", &out));
  EXPECT_FALSE(CMapImage::ReadImageEntry("\\HDD\\maps\\gone.imi", "logo.png", &out));
}

TEST_F(MapImageFiles, LogoFromItsNamedEntry) {
  const std::u16string path =
      Write("\\HDD\\maps\\l.imi", {Description("MAP_COUNT=1\nBRAND_LOGO_LOCATION=brand.png\n"),
                                   {"brand.png", Text("\x89PNG")}});
  CMapImage m;
  ASSERT_TRUE(m.Load(path));
  const std::vector<uint8_t> logo = m.GetLogo();
  EXPECT_EQ(std::string(logo.begin(), logo.end()), "\x89PNG");
  // An image with ini text alone names no logo entry, and the answer is an empty vector, not a
  // failed load.
  CMapImage none;
  ASSERT_TRUE(none.Load(Detail("\\HDD\\maps\\n.imi", "N")));
  EXPECT_TRUE(none.GetLogo().empty());
}

TEST_F(MapImageFiles, RefreshTellsUnchangedChangedAndGone) {
  const std::u16string path = Detail("\\HDD\\maps\\r.imi", "Before");
  CMapImage m;
  ASSERT_TRUE(m.Load(path));
  EXPECT_EQ(m.Refresh(), 0);
  // The new name is longer, so the file's size changes as well; two writes this close together may
  // carry the same time stamp.
  Detail("\\HDD\\maps\\r.imi", "After, longer");
  EXPECT_EQ(m.Refresh(), 1);
  EXPECT_EQ(m.GetImageName(), u"After, longer");
  EXPECT_EQ(m.GetStatus(), kMapUsable);
  // The refresh that saw the change also took the new file as its base for comparison, so the next
  // one finds nothing new.
  EXPECT_EQ(m.Refresh(), 0);
  ASSERT_TRUE(DeleteFileW(path.c_str()));
  EXPECT_EQ(m.Refresh(), 2);
}

TEST_F(MapImageFiles, DeleteClearsReadOnlyFirst) {
  const std::u16string path = Detail("\\SDMMC\\ro.imi", "RO");
  CMapImage m;
  ASSERT_TRUE(m.Load(path));
  // DeleteFileW refuses a read-only file, so Delete has to clear the attribute before it can
  // succeed.
  ASSERT_TRUE(SetFileAttributesW(path.c_str(), FILE_ATTRIBUTE_READONLY));
  EXPECT_TRUE(m.Delete());
  EXPECT_EQ(GetFileAttributesW(path.c_str()), INVALID_FILE_ATTRIBUTES);
  // The object follows its own deletion without a Refresh, which is why the second Delete fails.
  EXPECT_EQ(m.GetStatus(), kMapMissing);
  EXPECT_FALSE(m.Delete());
}

}  // namespace
