// Path classes, format codes and local file times.
#include "mlfiletypes.h"

#include <gtest/gtest.h>

#include <ce/time.h>

#include <string>

namespace {

// Checks the media classifier, the format code lookup, ASCII lower-casing and the conversion of
// file times to local dates. The pattern lists below stand for configuration and are handed to the
// classifier on each call, while the format code is found from the path alone. One table of paths
// can therefore check both answers and show where they differ. The time test changes the time zone
// setting and puts the saved one back at its end.
const char16_t kPhotos[] = u"*.jpg;*.jpeg;*.bmp;*.gif;*.png";
const char16_t kMusic[] = u"*.mp3;*.wav;*.wma;*.ogg;*.aac";
const char16_t kVideos[] = u"*.mp4;*.avi;*.wmv;*.3gp;*.asf;*.3g2";
const char16_t kAudiobooks[] = u"*.aa";

TEST(MediaFileTypes, ClassesAndFormatCodesByExtension) {
  struct Case {
    const char16_t* path;
    const char16_t* audiobooks;
    int32_t kind;
    uint16_t format;
  };
  // Class and format code are independent: t.tiff has the code 0x380D but no class, because no
  // list names it, while clip.3g2 is a video with 0x3000, the code that a path without an
  // extension also gets.
  const Case cases[] = {
      {u"\\sdmmc\\My Music\\SONG.MP3", kAudiobooks, kMediaMusic, 0x3009},
      {u"\\hdd\\book.aa", kAudiobooks, kMediaAudiobook, 0xB904},
      {u"\\hdd\\book.aa", u"*.xyz", kMediaNone, 0xB904},  // ".aa" is inside "*.aac"
      {u"\\hdd\\list.M3U", kAudiobooks, kMediaPlaylistFile, 0x3000},
      {u"\\hdd\\list.m3ux", kAudiobooks, kMediaNone, 0x3000},
      {u"\\hdd\\noextension", kAudiobooks, kMediaNone, 0x3000},
      {u"\\hdd\\x.folder\\name", kAudiobooks, kMediaNone, 0x3000},
      {u"\\hdd\\x'.jp", kAudiobooks, kMediaPhoto, 0x3000},  // a substring of "*.jpg"
      {u"\\hdd\\a.JPEG", kAudiobooks, kMediaPhoto, 0x3801},
      {u"\\hdd\\clip.3g2", kAudiobooks, kMediaVideo, 0x3000},
      {u"\\hdd\\clip.wmv", kAudiobooks, kMediaVideo, 0xB981},
      {u"\\hdd\\t.tiff", kAudiobooks, kMediaNone, 0x380D},
      {u"\\hdd\\t.aiff", kAudiobooks, kMediaNone, 0x3007},
      {u"\\hdd\\v.aac", kAudiobooks, kMediaMusic, 0xB903},
      {u"\\hdd\\long.jpgjpg", kAudiobooks, kMediaNone, 0x3000},  // over 5 characters
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(std::string(c.path, c.path + std::char_traits<char16_t>::length(c.path)));
    EXPECT_EQ(ClassifyMediaPath(c.path, kPhotos, kMusic, kVideos, c.audiobooks), c.kind);
    EXPECT_EQ(GetMediaFormatCode(c.path), c.format);
  }
  // A list left unset (an empty configuration string) classifies nothing.
  EXPECT_EQ(ClassifyMediaPath(u"\\a.jpg", nullptr, kMusic, kVideos, kAudiobooks), kMediaNone);
  // With its dot the extension has 32 characters. The photo list is a long run of the same letter,
  // and the answer must still be no class.
  const std::u16string longExtension = u"\\a." + std::u16string(31, u'j');
  EXPECT_EQ(ClassifyMediaPath(longExtension.c_str(), u"*.jjjjjjjjjjjjjjjjjjjjjjjjjjjjjjjj", kMusic,
                              kVideos, kAudiobooks),
            kMediaNone);
}

TEST(MediaFileTypes, LowerCaseTouchesAsciiOnly) {
  char16_t text[] = u"\\SDMMC\\Ärger\\ÖL.MP3";
  LowerCasePath(text);
  EXPECT_EQ(std::u16string(text), u"\\sdmmc\\Ärger\\Öl.mp3");
}

TEST(MediaFileTypes, FileTimesAreLocalAndFormatted) {
  TIME_ZONE_INFORMATION saved{};
  GetTimeZoneInformation(&saved);
  TIME_ZONE_INFORMATION zone{};
  // Local time is UTC minus Bias, so -90 minutes adds 1:30 and turns 22:13:20 into 23:43:20.
  zone.Bias = -90;  // UTC+1:30, no daylight saving
  ASSERT_TRUE(SetTimeZoneInformation(&zone));
  SysFileInfo info{};
  info.created = 86400;         // 1970-01-02 00:00:00 UTC
  info.lastWrite = 1700000000;  // 2023-11-14 22:13:20 UTC
  MediaDateTime created{}, written{};
  // This marker value shows that the conversion leaves the milliseconds as it finds them.
  written.milliseconds = 777;
  GetFileDateTimes(info, &created, &written);
  // The formatted date has 19 characters, so with its terminator it fills the 20 exactly.
  WCHAR text[20];
  FormatMediaDateTime(created, text);
  EXPECT_EQ(std::u16string(text), u"1970-01-02 01:30:00");
  FormatMediaDateTime(written, text);
  EXPECT_EQ(std::u16string(text), u"2023-11-14 23:43:20");
  EXPECT_EQ(written.milliseconds, 777);
  // EXPECT failures above do not leave the test, so this restore still runs after them.
  SetTimeZoneInformation(&saved);
}

}  // namespace
