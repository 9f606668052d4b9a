// Camera.ini and the card storage: defaults and the read-back through the
// settings store, prefixes that would leave their folder, the estimates of
// photos and seconds that fit (also on cards above 4 GiB), file names, and
// the write test on a locked card.
#include <filesystem>

#include "camapp/camstate.h"
#include "camfixture.h"
#include "media/sysprofile.h"

namespace camapp {
namespace {

class CameraSettings : public camtest::CardTest {};

TEST_F(CameraSettings, AnEmptyFileGivesTheDefaults) {
  camtest::WriteIni(Device("HDD/USER/Camera.ini"), u"");
  CameraState s;
  // A zeroed struct would hide a default of 0 that was never written, so every byte starts as
  // 0x5A. A 32-bit field the loader skipped would read 0x5A5A5A5A and fail its check below.
  std::memset(&s, 0x5A, sizeof s);
  LoadCameraSettings(&s);
  EXPECT_EQ(s.CameraStorage, 0);
  EXPECT_EQ(s.CameraZoom, 1);
  EXPECT_EQ(s.PhotoQuality, 70);
  EXPECT_EQ(s.PhotoResolution, 3);
  EXPECT_EQ(std::u16string(s.PhotoFilePrefix), u"Image_");
  EXPECT_EQ(s.PhotoFileIndex, 0);
  EXPECT_EQ(s.VideoFileFormat, 0);
  EXPECT_EQ(s.VideoResolution, 1);
  EXPECT_EQ(s.VideoFPS, 15);
  EXPECT_EQ(s.VideoDisplay, 0);
  EXPECT_EQ(std::u16string(s.VideoFilePrefix), u"Video_");
  EXPECT_EQ(s.VideoFileIndex, 0);
  EXPECT_EQ(s.Photo_memory, 0);
  EXPECT_EQ(s.Video_memory, 0);
  LoadCameraSettings(nullptr);  // nothing to fill
}

TEST_F(CameraSettings, BadFilesGiveTheDefaults) {
  struct {
    const char* what;
    std::vector<uint8_t> bytes;
  } cases[] = {
      {"no byte order mark", {'[', 0, 'C', 0}},
      {"a key before any section", {0xFF, 0xFE, 'x', 0, '=', 0, '1', 0, '\r', 0, '\n', 0}},
      {"one stray byte", {0x00}},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.what);
    camtest::WriteBytes(Device("HDD/USER/Camera.ini"), c.bytes);
    CameraState s{};
    // 5 is neither the zeroed value nor the default, so reading 70 afterwards shows that a file
    // the store cannot parse still gets its defaults written over the old contents.
    s.PhotoQuality = 5;
    LoadCameraSettings(&s);
    EXPECT_EQ(s.PhotoQuality, 70);
    EXPECT_EQ(s.PhotoResolution, 3);
    EXPECT_EQ(std::u16string(s.VideoFilePrefix), u"Video_");
  }
}

TEST_F(CameraSettings, ValuesAreTakenAsStoredAndPrefixesStayInTheirFolder) {
  struct {
    std::u16string stored;
    std::u16string loaded;
  } cases[] = {
      {u"Holiday_", u"Holiday_"},
      {u"..\\..\\Windows\\x", u"Image_"},
      {u"sub\\a", u"Image_"},
      {u"a/b", u"Image_"},
      {u"C:x", u"Image_"},
      {u"..", u"Image_"},
      {u"0123456789012345678901234567890123", u"Image_"},  // more than 31
      {u"a.b", u"a.b"},
  };
  // A refused prefix falls back alone: the numbers stored beside it are still taken. A dot by
  // itself is allowed, as a.b shows, while "..", a colon and either slash are not, because the
  // prefix becomes part of a path.
  for (const auto& c : cases) {
    SCOPED_TRACE(ce::to_utf8(c.stored));
    // The section and key are written here in lower case, while the saved file is read as
    // PHOTO_PARAM, so names must match without regard to case. The number has leading blanks and a
    // trailing letter: the blanks are skipped and reading stops at the x, which leaves -12.
    camtest::WriteIni(Device("HDD/USER/Camera.ini"),
                      u"[photo_param]\r\nphotofileprefix=" + c.stored +
                          u"\r\nPhotoQuality=  -12x\r\n[CAMERA_PARAM]\r\nCameraZoom=9\r\n"
                          u"[MEMORY_PARAM]\r\nPhoto_memory=2048\r\n");
    CameraState s{};
    LoadCameraSettings(&s);
    EXPECT_EQ(std::u16string(s.PhotoFilePrefix), c.loaded);
    EXPECT_EQ(s.PhotoQuality, -12);  // no range checks
    EXPECT_EQ(s.CameraZoom, 9);
    EXPECT_EQ(s.Photo_memory, 2048);
  }
}

TEST_F(CameraSettings, SavedSettingsReadBackThroughTheStore) {
  CameraState s{};
  LoadCameraSettings(&s);
  s.PhotoQuality = 100;
  s.PhotoFileIndex = 41;
  s.VideoFileFormat = 1;
  s.VideoDisplay = 1;
  s.Photo_memory = 777;  // read only: never written
  SysWcsCopy(s.VideoFilePrefix, u"Clip_");
  SaveCameraSettings(&s);
  const auto bytes = camtest::ReadBytes(Device("HDD/USER/Camera.ini"));
  // Stops the test before the two index operations below if the file is missing or too short.
  ASSERT_GE(bytes.size(), 2u);
  // FF FE is the UTF-16 little-endian byte order mark. A save without it would write a file that
  // the next load answers with defaults only.
  EXPECT_EQ(bytes[0], 0xFF);
  EXPECT_EQ(bytes[1], 0xFE);
  SysProfile* store = SysProfileOpen(kCameraIniPath);
  ASSERT_NE(store, nullptr);
  auto integer = [&](const char16_t* section, const char16_t* key) {
    // Starts at -1, a value none of the checks expects, so a key that was not found cannot pass as
    // a stored number.
    int32_t v = -1;
    SysProfileItem item{section, key, &v, kSysProfileInteger, 4};
    EXPECT_EQ(SysProfileRead(store, &item), 1) << ce::to_utf8(key);
    return v;
  };
  EXPECT_EQ(integer(u"PHOTO_PARAM", u"PhotoQuality"), 100);
  EXPECT_EQ(integer(u"PHOTO_PARAM", u"PhotoFileIndex"), 41);
  EXPECT_EQ(integer(u"VIDEO_PARAM", u"VideoFileFormat"), 1);
  EXPECT_EQ(integer(u"CAMERA_PARAM", u"CameraZoom"), 1);
  WCHAR text[32] = {};
  // The size is given in bytes: 64 for 32 units of two bytes, which leaves room for a prefix of 31
  // units and its terminator.
  SysProfileItem prefix{u"VIDEO_PARAM", u"VideoFilePrefix", text, kSysProfileString, 64};
  EXPECT_EQ(SysProfileRead(store, &prefix), 1);
  EXPECT_EQ(std::u16string(text), u"Clip_");
  int32_t memory = 0;
  SysProfileItem mem{u"MEMORY_PARAM", u"Photo_memory", &memory, kSysProfileInteger, 4};
  // A count of 0 means the key is absent from the file, not that it holds 0, so the 777 set above
  // was left out of the save.
  EXPECT_EQ(SysProfileRead(store, &mem), 0);
  SysProfileClose(store);
  CameraState back{};
  LoadCameraSettings(&back);
  EXPECT_EQ(back.PhotoFileIndex, 41);
  EXPECT_EQ(std::u16string(back.VideoFilePrefix), u"Clip_");
}

TEST_F(CameraSettings, PhotosAndSecondsThatFit) {
  struct {
    uint64_t free;
    int32_t resolution, quality;
    uint32_t photos;
  } photos[] = {
      {4000000, 3, 100, 1},     // 4,000,000 - 2,457,600 - 307,200 over 1200 KB
      {3993600, 3, 100, 0},     // at the threshold itself
      {3993601, 3, 100, 1},     // just past it: one
      {10u << 20, 3, 80, 108},  // 80: the 50 column, (10 MiB - 180 KB - 300 KB) / 90 KB
      {10u << 20, 4, 70, 0},    // no such size
      {0, 0, 50, 0},
  };
  // Two photos and 300 KB are held back, and the free space must be greater than three photos plus
  // 300 KB before the count leaves 0. At 1200 KB a photo that limit is 3 * 1,228,800 + 307,200 =
  // 3,993,600 bytes, where exactly one photo would remain but 0 is reported.
  for (const auto& c : photos) {
    SCOPED_TRACE(c.free);
    SetFree(c.free);
    EXPECT_EQ(PhotosFit(c.resolution, c.quality), c.photos) << c.resolution << "/" << c.quality;
  }
  struct {
    uint64_t free;
    int32_t resolution, format;
    uint32_t seconds;
  } clips[] = {
      {61ull * 31744 + 307200, 1, 0, 0},
      {61ull * 31744 + 307201, 1, 0, 1},
      {61ull * 4750 + 307200 + 4750 * 10, 0, 1, 11},
      {50u << 20, 2, 0, 0},
      {50u << 20, 0, 2, 0},
  };
  // Clips hold back 60 seconds and 300 KB, and the limit again has to be exceeded. In the third
  // case 4750 bytes make a second: the 61st second and ten more stay after the reserve, so 52,250
  // / 4750 = 11. Resolution 2 and format 2 have no rate and give 0 however much is free.
  for (const auto& c : clips) {
    SCOPED_TRACE(c.free);
    SetFree(c.free);
    EXPECT_EQ(VideoSecondsFit(c.resolution, c.format), c.seconds);
  }
}

TEST_F(CameraSettings, ALargeCardIsNotFull) {
  // 6 GiB free: the low 32 bits alone would be 2 GiB less than the truth,
  // and 4 GiB + 100 KB would look like a full card.
  SetFree(6ull << 30);
  EXPECT_EQ(FreeBytes(), 6ull << 30);
  // The photo reserve is negligible here: 6,439,686,144 bytes remain, and at 1,228,800 each that
  // is 5240 photos.
  EXPECT_EQ(PhotosFit(3, 100), uint32_t(((6ull << 30) - 2048 * 1200 - 307200) / 1200 / 1024));
  // The low 32 bits of this size hold only 102,400 bytes, less than the 300 KB reserve, so a sum
  // cut to 32 bits would give 0 in both checks below. With the full size, about 135,000 seconds
  // fit at 31,744 bytes each.
  SetFree((4ull << 30) + 100 * 1024);
  EXPECT_GT(PhotosFit(0, 50), 200000u);
  EXPECT_GT(VideoSecondsFit(1, 0), 100000u);
}

TEST_F(CameraSettings, NoCardHasNoRoom) {
  // Both the store's size and the folder behind the card are taken away, so neither the space
  // query nor the write test finds anything.
  ce::set_store_size(u"DSK2:", 0, 512, 0);
  std::filesystem::remove_all(Device("SDMMC"));
  EXPECT_EQ(FreeBytes(), 0u);
  EXPECT_EQ(PhotosFit(0, 50), 0u);
  EXPECT_EQ(VideoSecondsFit(0, 1), 0u);
  EXPECT_EQ(CardWriteTest(u"\\SDMMC"), 0);  // a missing card passes the test
}

TEST_F(CameraSettings, FileNamesCountOnAndStepAroundExistingFiles) {
  CameraState s{};
  LoadCameraSettings(&s);
  // The list keeps the address of s and counts in it, so s has to stay alive until
  // StorageListRelease.
  ASSERT_EQ(StorageListInit(&s), 1);
  CameraState other{};
  EXPECT_EQ(StorageListInit(&other), 1);  // already set up: still counts into s
  EXPECT_EQ(StorageCount(), 1u);
  WCHAR out[300];
  // The counter is raised first and then printed, so index 0 gives 00001. Only the name and its
  // folder are made, not the picture itself.
  ASSERT_EQ(MakeFileName(s.PhotoFilePrefix, out, 0), 1);
  EXPECT_EQ(std::u16string(out), u"\\SDMMC\\My Pictures\\Image_00001.jpg");
  EXPECT_TRUE(std::filesystem::is_directory(Device("SDMMC/My Pictures")));
  EXPECT_EQ(s.PhotoFileIndex, 1);
  camtest::WriteBytes(Device("SDMMC/My Pictures/Image_00002.jpg"), {1});
  camtest::WriteBytes(Device("SDMMC/My Pictures/Image_00002(1).jpg"), {1});
  std::filesystem::create_directories(Device("SDMMC/My Pictures/Image_00003.jpg"));
  // The counter moves to 2 and stays there while the number in brackets goes up until a name is
  // free: the plain name and (1) are taken, so (2) is returned. The next call therefore continues
  // with 3.
  ASSERT_EQ(MakeFileName(s.PhotoFilePrefix, out, 0), 1);
  EXPECT_EQ(std::u16string(out), u"\\SDMMC\\My Pictures\\Image_00002(2).jpg");
  ASSERT_EQ(MakeFileName(s.PhotoFilePrefix, out, 0), 1);  // a folder is no file
  EXPECT_EQ(std::u16string(out), u"\\SDMMC\\My Pictures\\Image_00003.jpg");
  // Only the last five digits are printed, while the stored counter runs on: 100000 prints as
  // 00000 and 100001 as 00001. That name comes back without brackets because no file was ever
  // written under it.
  s.PhotoFileIndex = 99999;
  ASSERT_EQ(MakeFileName(s.PhotoFilePrefix, out, 0), 1);
  EXPECT_EQ(std::u16string(out), u"\\SDMMC\\My Pictures\\Image_00000.jpg");
  EXPECT_EQ(s.PhotoFileIndex, 100000);
  ASSERT_EQ(MakeFileName(s.PhotoFilePrefix, out, 0), 1);
  EXPECT_EQ(std::u16string(out), u"\\SDMMC\\My Pictures\\Image_00001.jpg");
  // A counter stored at the top of its range, or below 0, goes on counting.
  s.PhotoFileIndex = 2147483647;
  ASSERT_EQ(MakeFileName(s.PhotoFilePrefix, out, 0), 1);
  EXPECT_EQ(std::u16string(out), u"\\SDMMC\\My Pictures\\Image_83648.jpg");
  // -2 becomes -1, which read as unsigned is 4294967295 and prints as 67295.
  s.PhotoFileIndex = -2;
  ASSERT_EQ(MakeFileName(s.PhotoFilePrefix, out, 0), 1);
  EXPECT_EQ(std::u16string(out), u"\\SDMMC\\My Pictures\\Image_67295.jpg");
  EXPECT_EQ(s.PhotoFileIndex, -1);
  // Kinds 1 and 2 differ in extension but share one folder and one counter, separate from that of
  // the photos, so the second clip is 00002. A kind of 3 has no extension and is refused.
  ASSERT_EQ(MakeFileName(u"Video_", out, 2), 1);
  EXPECT_EQ(std::u16string(out), u"\\SDMMC\\My Video\\Video_00001.3gp");
  ASSERT_EQ(MakeFileName(u"Video_", out, 1), 1);
  EXPECT_EQ(std::u16string(out), u"\\SDMMC\\My Video\\Video_00002.mp4");
  EXPECT_EQ(MakeFileName(u"Video_", out, 3), 0);
  EXPECT_EQ(MakeFileName(nullptr, out, 0), 0);
  EXPECT_EQ(MakeFileName(u"x", nullptr, 0), 0);
  StorageListRelease();
  EXPECT_EQ(StorageCount(), 0u);
  // With the list released there is no earlier state to fall back on, so a null state is refused.
  EXPECT_EQ(StorageListInit(nullptr), 0);
}

TEST_F(CameraSettings, ALockedCardFailsTheWriteTestAndKeepsNoFile) {
  // 0 means the card can be written and 1 that it is locked. The probe file must be gone after
  // either result, or it would remain among the user's files.
  EXPECT_EQ(CardWriteTest(u"\\SDMMC"), 0);
  EXPECT_FALSE(std::filesystem::exists(Device("SDMMC/testreadonly.test")));
  ce::set_card_read_only(true);
  EXPECT_EQ(CardWriteTest(u"\\SDMMC"), 1);
  EXPECT_FALSE(std::filesystem::exists(Device("SDMMC/testreadonly.test")));
  // Folders cannot be made either: no file name.
  CameraState s{};
  LoadCameraSettings(&s);
  StorageListInit(&s);
  WCHAR out[300];
  EXPECT_EQ(MakeFileName(s.PhotoFilePrefix, out, 0), 0);
  StorageListRelease();
}

TEST_F(CameraSettings, FoldersAreMadeBelowTheCardsRoot) {
  // Each part is made when the backslash that ends it is reached, so a path to a folder needs a
  // trailing one.
  EXPECT_EQ(EnsureFolder(u"\\SDMMC\\a\\b\\c\\"), 1);
  EXPECT_TRUE(std::filesystem::is_directory(Device("SDMMC/a/b/c")));
  EXPECT_EQ(EnsureFolder(u"\\SDMMC\\x\\y"), 1);  // no trailing backslash: y is not made
  EXPECT_TRUE(std::filesystem::is_directory(Device("SDMMC/x")));
  EXPECT_FALSE(std::filesystem::exists(Device("SDMMC/x/y")));
  EXPECT_EQ(EnsureFolder(u""), 0);
  EXPECT_EQ(EnsureFolder(nullptr), 0);
  EXPECT_EQ(MakeFolder(u""), 0);
  // A folder that already exists counts as success.
  EXPECT_EQ(MakeFolder(u"\\SDMMC"), 1);
  WCHAR folder[260];
  EXPECT_EQ(StorageFolder(folder, 1), 1);
  // The path ends in a backslash, so a file name can be appended directly and EnsureFolder would
  // make its last part too.
  EXPECT_EQ(std::u16string(folder), u"\\SDMMC\\My Video\\");
  EXPECT_EQ(StorageFolder(nullptr, 0), 0);
}

}  // namespace
}  // namespace camapp
