// The shell paths file: keys, tokens, braces and repeats; the kilobytes of
// stored files by list; the calibration marker and the calibration text.
#include "shell/shellpathsfile.h"

#include <gtest/gtest.h>

#include <ce/registry.h>
#include <ce/touch.h>

#include "shell/shelldatafile.h"
#include "shellfixture.h"

namespace {

// Writes a paths file and a tree of files with chosen sizes under the fixture's root, then checks
// the lists that CShellPaths reads from it and the kilobytes that ShellPathUsageKB counts for a
// list. Keys with HDD go to the internal lists, keys with SD to the card lists. Texts turns a list
// into plain strings, with " +sub" for entries that include sub-folders, so one comparison covers
// paths, order and flags. The last test covers the calibration marker and the copy of the
// calibration text into the store.
class Paths : public shelltest::ShellRoot {
 protected:
  std::vector<std::u16string> Texts(const std::vector<ShellPathEntry>& list) {
    std::vector<std::u16string> out;
    for (const auto& e : list) out.push_back(e.path + (e.withSubFolders ? u" +sub" : u""));
    return out;
  }
};

TEST_F(Paths, KeysTokensBracesAndRepeats) {
  Put("Windows/Hubdeck/HubdeckPaths.dat",
      "hddmap=\\HDD\\Maps/*.img\r\n"
      "HDDUser=\\HDD\\User/*.dat,{\\HDD\\User/*.dat};\\HDD\\Other/*.*\r\n"
      "HDDUser=\\hdd\\user/*.DAT,,\r\n"
      "SDMusic={/Music/*.*}\r\n"
      "HDDPhoto =ignored/x\r\n"
      "H=ignored/x\r\n"
      "no equals sign\r\n"
      "Unknown=a/b\r\n");
  CShellPaths paths;
  const auto& in = paths.InternalLists();
  EXPECT_EQ(Texts(in.List(ShellPathKind::Map)), std::vector<std::u16string>{u"\\HDD\\Maps/*.img"});
  EXPECT_EQ(Texts(in.List(ShellPathKind::User)),
            (std::vector<std::u16string>{u"\\HDD\\User/*.dat", u"\\HDD\\Other/*.*"}))
      << "the braced repeat is dropped and marks nothing";
  EXPECT_TRUE(in.List(ShellPathKind::Photo).empty());
  // The braces are stripped from the path and set the sub-folder flag.
  EXPECT_EQ(Texts(paths.CardLists().List(ShellPathKind::Music)),
            std::vector<std::u16string>{u"/Music/*.* +sub"});
}

TEST_F(Paths, KilobytesOfTheStoredFiles) {
  // Each file is rounded down by itself: 1023, 1536 and 1536 bytes give 0 + 1 + 1 = 2. Rounding
  // the sum of 4095 bytes would give 3. d.txt is there to miss the pattern.
  Put("HDD/User/a.dat", std::string(1023, 'x'));
  Put("HDD/User/b.dat", std::string(1536, 'x'));
  Put("HDD/User/c.dat", std::string(1536, 'x'));
  Put("HDD/User/d.txt", std::string(4096, 'x'));
  Put("card/Music/one.mp3", std::string(2048, 'x'));
  Put("card/Music/Albums/two.mp3", std::string(3072, 'x'));
  Put("card/Music/Albums/Deep/three.mp3", std::string(5120, 'x'));
  // A folder whose own name ends in .mp3, so that a *.mp3 pattern walks into it but not into
  // Albums.
  Put("card/Music/Live.mp3/four.mp3", std::string(1024, 'x'));
  Put("Windows/Hubdeck/HubdeckPaths.dat",
      "HDDUser=\\HDD\\User/*.dat\r\nSDMusic={/Music/*.*}\r\nSDVideo={/Music/*.mp3}\r\n"
      "SDPhoto=/Music/*.*\r\nHDDMap=nofolder\r\n");
  CShellPaths paths;
  EXPECT_EQ(ShellPathUsageKB(paths.InternalLists().List(ShellPathKind::User), u""), 2)
      << "1023 bytes count 0, 1536 bytes 1 each";
  // An entry without a slash names no folder and pattern, and adds 0.
  EXPECT_EQ(ShellPathUsageKB(paths.InternalLists().List(ShellPathKind::Map), u""), 0);
  const auto& card = paths.CardLists();
  EXPECT_EQ(ShellPathUsageKB(card.List(ShellPathKind::Music), u"\\card"), 2 + 3 + 5 + 1);
  EXPECT_EQ(ShellPathUsageKB(card.List(ShellPathKind::Video), u"\\card"), 2 + 1)
      << "only sub-folders whose names match the pattern are walked";
  EXPECT_EQ(ShellPathUsageKB(card.List(ShellPathKind::Photo), u"\\card"), 2)
      << "without braces a folder counts 0";

  std::filesystem::remove(Host("Windows/Hubdeck/HubdeckPaths.dat"));
  CShellPaths none;
  EXPECT_EQ(ShellPathUsageKB(none.InternalLists().List(ShellPathKind::User), u""), 0);
}

TEST_F(Paths, CalibrationMarkerAndText) {
  EXPECT_EQ(CTouchCalibrationGuard::Current(), nullptr);
  {
    CTouchCalibrationGuard first;
    EXPECT_EQ(CTouchCalibrationGuard::Current(), &first);
    {
      CTouchCalibrationGuard second;
      EXPECT_EQ(CTouchCalibrationGuard::Current(), &second);
    }
    // The end of the inner guard clears the marker and does not bring the first one back, although
    // that one is still alive.
    EXPECT_EQ(CTouchCalibrationGuard::Current(), nullptr);
  }
  ShellDataFile store;
  store.SetText(8, u"old");
  SaveTouchCalibration(store);  // no key: the old text stays
  std::u16string text;
  ASSERT_TRUE(store.GetText(8, text));
  EXPECT_EQ(text, u"old");
  HKEY key = nullptr;
  ASSERT_EQ(RegCreateKeyExW(HKEY_LOCAL_MACHINE, u"Hardware\\DeviceMap\\Touch", 0, nullptr, 0,
                            KEY_ALL_ACCESS, nullptr, &key, nullptr),
            ERROR_SUCCESS);
  const char16_t data[] = u"512,480 100,90 900,90 900,870 100,870";
  // sizeof counts bytes and includes the terminating zero, as a REG_SZ value expects.
  ASSERT_EQ(RegSetValueExW(key, u"CalibrationData", 0, REG_SZ, reinterpret_cast<const BYTE*>(data),
                           sizeof data),
            ERROR_SUCCESS);
  RegCloseKey(key);
  SaveTouchCalibration(store);
  ASSERT_TRUE(store.GetText(8, text));
  EXPECT_EQ(text, data);

  // The screens' order: marker, calibration, copy, marker gone.
  {
    CTouchCalibrationGuard marker;
    ASSERT_TRUE(TouchCalibrate());
    SaveTouchCalibration(store);
  }
  ASSERT_TRUE(store.GetText(8, text));
  // The calibration has replaced the text that was written to the registry by hand above.
  EXPECT_EQ(text, TOUCH_CALIBRATION_DATA);
  EXPECT_EQ(CTouchCalibrationGuard::Current(), nullptr);
}

}  // namespace
