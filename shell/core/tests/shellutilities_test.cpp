// The notification sound through the platform's player, and the emptying
// of a folder: kept user files only at the top, kept folders, whole trees,
// and nothing outside the device root or behind a link.
#include "shell/shellutilities.h"

#include <gtest/gtest.h>

#include <filesystem>
#include <string>
#include <vector>

#include "ce/mmsystem.h"
#include "cetest/deviceroot.h"
#include "shellfixture.h"

namespace {

namespace fs = std::filesystem;

class ShellUtilities : public shelltest::ShellRoot {
 protected:
  // Every path under `relative`, sorted, as "a/b".
  std::vector<std::string> Tree(const std::string& relative) const {
    std::vector<std::string> out;
    const fs::path top = Host(relative);
    if (!fs::exists(top)) return out;
    for (auto it = fs::recursive_directory_iterator(top); it != fs::recursive_directory_iterator();
         ++it)
      out.push_back(fs::relative(it->path(), top).generic_string());
    std::sort(out.begin(), out.end());
    return out;
  }
  static std::string Wav() {
    // 8 kHz mono 8-bit, 800 data bytes: 100 ms.
    std::string fmt = Le32(16) + std::string("\x01\x00\x01\x00", 4) + Le32(8000) + Le32(8000) +
                      std::string("\x01\x00\x08\x00", 4);
    std::string data(800, '\x80');
    return "RIFF" + Le32(uint32_t(4 + 8 + fmt.size() + 8 + data.size())) + "WAVEfmt " + fmt +
           "data" + Le32(uint32_t(data.size())) + data;
  }
};

TEST_F(ShellUtilities, SoundOneStopsWhatPlaysAndStartsTheShellsTune) {
  Put("Windows/Hubdeck/tada.wav", Wav());
  ce::audio::clear_sound_log();
  ce::audio::clear_played_sounds();
  PlayShellSound(0);
  PlayShellSound(2);
  EXPECT_TRUE(ce::audio::sound_log().empty());
  PlayShellSound(1);
  const std::vector<std::string> want = {"stop", "play \\Windows/Hubdeck/tada.wav async"};
  EXPECT_EQ(ce::audio::sound_log(), want);
  ASSERT_EQ(ce::audio::played_sounds().size(), 1u);
  EXPECT_EQ(ce::audio::played_sounds()[0].lengthMs, 100u);
  // A missing file is the player's affair: nothing plays.
  fs::remove(Host("Windows/Hubdeck/tada.wav"));
  PlayShellSound(1);
  EXPECT_EQ(ce::audio::played_sounds().size(), 1u);
}

TEST_F(ShellUtilities, UserDataKeepsItsTwoTopLevelFilesAndLosesWholeTrees) {
  Put("HDD/USER/UDS.BIN", "u");
  Put("HDD/USER/Setting.ini", "s");
  Put("HDD/USER/notes.txt", "n");
  Put("HDD/USER/Tracks/uds.bin", "deeper");
  Put("HDD/USER/Tracks/2026/12/day.gpx", "d");
  Put("HDD/USER/Tracks/2026/month.txt", "m");
  fs::create_directories(Host("HDD/USER/Empty"));
  DeleteFolderContents(u"/HDD/USER", nullptr, true);
  EXPECT_EQ(Tree("HDD/USER"), (std::vector<std::string>{"Setting.ini", "UDS.BIN"}));
  EXPECT_EQ(Take("HDD/USER/UDS.BIN"), "u");
  // Without the flag they go too.
  DeleteFolderContents(u"/HDD/USER", nullptr, false);
  EXPECT_TRUE(Tree("HDD/USER").empty());
  EXPECT_TRUE(fs::is_directory(Host("HDD/USER")));  // the folder itself stays
}

TEST_F(ShellUtilities, AKeptFolderKeepsItsContentsEverywhereByItsExactName) {
  Put("HDD/USER/Keep/a.txt", "a");
  Put("HDD/USER/Other/Keep/b.txt", "b");
  Put("HDD/USER/Other/keep/c.txt", "c");
  DeleteFolderContents(u"/HDD/USER", u"Keep", false);
  // A folder that holds a kept one cannot go itself.
  EXPECT_EQ(Tree("HDD/USER"), (std::vector<std::string>{"Keep", "Keep/a.txt", "Other", "Other/Keep",
                                                        "Other/Keep/b.txt"}));
}

TEST_F(ShellUtilities, NothingOutsideTheRootOrBehindALinkIsTouched) {
  const fs::path outside = root_.path().parent_path() / (root_.path().filename().string() + "_out");
  fs::create_directories(outside / "sub");
  { std::ofstream(outside / "sub" / "precious.txt") << "p"; }
  Put("HDD/USER/mine.txt", "m");
  fs::create_directory_symlink(outside, Host("HDD/USER/link"));
  fs::create_symlink(outside / "sub" / "precious.txt", Host("HDD/USER/filelink"));
  DeleteFolderContents(u"/HDD/USER", nullptr, false);
  EXPECT_TRUE(fs::exists(outside / "sub" / "precious.txt"));
  EXPECT_FALSE(fs::exists(Host("HDD/USER/mine.txt")));
  // Paths that climb out of the root are refused whole.
  Put("HDD/USER/stay.txt", "s");
  DeleteFolderContents(u"/HDD/../../../HDD/USER", nullptr, false);
  EXPECT_TRUE(fs::exists(Host("HDD/USER/stay.txt")));
  DeleteFolderContents(nullptr, nullptr, false);
  fs::remove_all(outside);
}

}  // namespace
