// The play views' settings in "MusicSetting" of the UTF-16 settings file.
#include "ce/bytes.h"
#include "media/playsettings.h"
#include "media/sysprofile.h"
#include "support/playerfixture.h"

namespace {

// Settings are checked as raw bytes at both ends: WriteIni lays down the file before the library
// reads it, and Text reads back what the library left, so an error in the library's own encoding
// cannot hide itself.
class PlaySettings : public playertest::PlayerTest {
 protected:
  // The file's text as UTF-8, its UTF-16 read back.
  std::string Text() {
    std::ifstream f(Host("hdd/user/Setting.ini"), std::ios::binary);
    std::vector<uint8_t> b((std::istreambuf_iterator<char>(f)), {});
    std::u16string s;
    // Two bytes make one character, low byte first. The `i + 1` bound leaves out an odd last byte
    // instead of reading past the end.
    for (size_t i = 0; i + 1 < b.size(); i += 2) s.push_back(char16_t(ce::get_le16(b.data() + i)));
    if (!s.empty() && s[0] == 0xFEFF) s.erase(0, 1);
    return ce::to_utf8(s);
  }
  void WriteIni(const std::u16string& text) {
    // The UTF-16 little-endian byte order mark comes first, so even an empty text gives a file of
    // two bytes.
    std::vector<uint8_t> b{0xFF, 0xFE};
    for (char16_t c : text) b.push_back(uint8_t(c)), b.push_back(uint8_t(c >> 8));
    playertest::WriteFile(Host("hdd/user/Setting.ini"), b);
  }
};

TEST_F(PlaySettings, KeysReadWithTheirDefaultsAndAMissingKeyWritesTheRecordBack) {
  struct Case {
    const char16_t* file;  // null: the folder is missing, no file can be opened
    int32_t shuffle, repeat, eq;
    bool written;
  } const cases[] = {
      {u"[MusicSetting]\r\nShuffle=1\r\nRepeat=0\r\nEQMode=3\r\n", 1, 0, 3, false},
      {u"[MusicSetting]\r\nShuffle=1\r\nEQMode=2\r\n", 1, 1, 2, true},
      {u"", 0, 1, 0, true},
      {nullptr, 0, 2, 0, false},
  };
  for (const Case& c : cases) {
    // Each case starts without the folder, so a file written back by the case before cannot supply
    // its keys.
    std::filesystem::remove_all(Host("hdd"));
    if (c.file) WriteIni(c.file);
    PlaySettingsView view;
    const int32_t opened = ReadPlaySettings(&view);
    EXPECT_EQ(opened, c.file ? 1 : 0);
    EXPECT_EQ(view.setting.orderType, c.shuffle);
    EXPECT_EQ(view.setting.repeatType, c.repeat);
    EXPECT_EQ(view.setting.eqMode, c.eq);
    if (!c.file) {
      EXPECT_FALSE(std::filesystem::exists(Host("hdd/user/Setting.ini")));
      EXPECT_EQ(WritePlaySettings(&view), 0);
      continue;
    }
    const std::string text = Text();
    // No input text holds CurrentPlayID, so finding it proves that the record was written back.
    EXPECT_EQ(text.find("CurrentPlayID") != std::string::npos, c.written) << text;
    if (c.written) {
      EXPECT_NE(text.find("Repeat=" + std::to_string(c.repeat)), std::string::npos) << text;
      // The equaliser is only ever read.
      EXPECT_EQ(text.find("EQMode") != std::string::npos, c.eq != 0) << text;
      EXPECT_NE(text.find("CurrentPlayPos=0"), std::string::npos) << text;
    }
  }
}

TEST_F(PlaySettings, TheWriteCarriesThePlayersItemAndTheViewsPosition) {
  playertest::FakeLibrary lib;
  CMediaLibClient client(&lib);
  PlayerBinding binding(&client);
  PlaySettingsView view;
  view.binding = &binding;
  view.position = 4321;
  view.setting.orderType = 1;
  view.setting.repeatType = 0;
  // The write needs the folder to be there: the case with no folder above returns 0.
  std::filesystem::create_directories(Host("hdd/user"));
  ASSERT_EQ(WritePlaySettings(&view), 1);
  const std::string text = Text();
  // Unbound: the player holds no item.
  for (const char* line : {"Shuffle=1", "Repeat=0", "CurrentPlayID=-1", "CurrentPlayPos=4321"})
    EXPECT_NE(text.find(line), std::string::npos) << line << "\n" << text;
  EXPECT_LT(text.find("Shuffle"), text.find("CurrentPlayPos"));
}

}  // namespace
