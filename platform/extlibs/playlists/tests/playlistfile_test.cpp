// The playlist file reader on M3U and PLS files: entries in file order,
// comments and blank lines left out, texts kept as their bytes.
#include <gtest/gtest.h>
#include <unistd.h>

#include <filesystem>
#include <fstream>
#include <string>
#include <vector>

#include "ce/files.h"
#include "media/playlistfile.h"

namespace {

std::vector<std::string> Entries(const std::string& name, const std::string& content) {
  const auto dir =
      std::filesystem::temp_directory_path() / ("playlists_" + std::to_string(::getpid()));
  std::filesystem::create_directories(dir);
  ce::set_device_root(dir.string());
  std::ofstream(dir / name, std::ios::binary) << content;
  SysCompMgr* manager = nullptr;
  SysCompMgrCreate(nullptr, &manager);
  void* reader = nullptr;
  std::vector<std::string> out;
  if (PlaylistFileComponent::Create(manager, &reader) == 0) {
    const std::u16string path = u"\\" + std::filesystem::path(name).u16string();
    const PlaylistOpenRecord record{path.c_str()};
    SysCompEntry<PlaylistOpenFn>(reader, 0)(reader, &record);
    PlaylistEntry* head = nullptr;
    if (SysCompEntry<PlaylistReadEntriesFn>(reader, 4)(reader, &head) == 0)
      for (PlaylistEntry* e = head; e; e = e->next) out.push_back(e->text);
    SysCompUninit(reader);
  }
  SysCompMgrDestroy(manager);
  std::filesystem::remove_all(dir);
  return out;
}

}  // namespace

TEST(PlaylistFile, ReadsM3uAndPlsEntries) {
  struct Case {
    const char* legend;
    const char* name;
    std::string content;
    std::vector<std::string> want;
  } cases[] = {
      {"M3U with comments, CRLF and blanks",
       "a.m3u",
       "#EXTM3U\r\n#EXTINF:1,x\r\nsong.mp3\r\n\r\n ..\\b.mp3 \r\nhttp://s/x",
       {"song.mp3", "..\\b.mp3", "http://s/x"}},
      {"PLS",
       "b.pls",
       "[playlist]\nFile1=e:\\music\\a.mp3\nTitle1=A\nfile2=b.mp3\nNumberOfEntries=2\n",
       {"e:\\music\\a.mp3", "b.mp3"}},
      // An entry with nothing after "=" (or only blanks) names no file; one
      // character is a name.
      {"PLS with empty entries",
       "e.pls",
       "\xEF\xBB\xBF[Playlist]\r\nFile1=\r\nFile2=x\r\nFILE3=  \r\nFile4\r\nFile5=y.mp3\r\n",
       {"x", "y.mp3"}},
      {"CP437 bytes stay as they are", "c.m3u", "caf\x82.mp3\n", {"caf\x82.mp3"}},
      {"empty file", "d.m3u", "", {}},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.legend);
    EXPECT_EQ(Entries(c.name, c.content), c.want);
  }
}

// Files up to 1 MiB are read whole; one byte more is not read at all.
TEST(PlaylistFile, ReadsAFileOfTheLongestSizeAndNoneLonger) {
  const size_t limit = size_t{1} << 20;
  std::string content;
  for (int i = 0; content.size() < limit - 64; ++i)
    content += "song" + std::to_string(i) + ".mp3\n";
  const std::string last = "last" + std::string(limit - content.size() - 4, 'x');
  content += last;
  ASSERT_EQ(limit, content.size());
  const std::vector<std::string> entries = Entries("long.m3u", content);
  ASSERT_FALSE(entries.empty());
  EXPECT_EQ("song0.mp3", entries.front());
  EXPECT_EQ(last, entries.back());
  EXPECT_EQ(std::vector<std::string>{}, Entries("longer.m3u", content + "y"));
}

// One reader opening file after file: each open starts from nothing, so a
// file that cannot be opened gives no entries, not the last file's.
TEST(PlaylistFile, EachOpenReplacesTheLastFilesEntries) {
  const auto dir =
      std::filesystem::temp_directory_path() / ("playlists_open_" + std::to_string(::getpid()));
  std::filesystem::create_directories(dir);
  ce::set_device_root(dir.string());
  std::ofstream(dir / "a.m3u", std::ios::binary) << "a1.mp3\na2.mp3\n";
  std::ofstream(dir / "b.pls", std::ios::binary) << "[playlist]\nFile1=b1.mp3\n";
  SysCompMgr* manager = nullptr;
  ASSERT_EQ(0, SysCompMgrCreate(nullptr, &manager));
  void* reader = nullptr;
  ASSERT_EQ(0, PlaylistFileComponent::Create(manager, &reader));
  auto open = [&](const char16_t* path) {
    const PlaylistOpenRecord record{path};
    return SysCompEntry<PlaylistOpenFn>(reader, 0)(reader, &record);
  };
  auto read = [&] {
    std::vector<std::string> out;
    PlaylistEntry* head = nullptr;
    EXPECT_EQ(0, SysCompEntry<PlaylistReadEntriesFn>(reader, 4)(reader, &head));
    for (PlaylistEntry* e = head; e; e = e->next) out.push_back(e->text);
    return out;
  };
  EXPECT_EQ(0, open(u"\\a.m3u"));
  EXPECT_EQ((std::vector<std::string>{"a1.mp3", "a2.mp3"}), read());
  EXPECT_EQ(1, open(u"\\missing.m3u"));
  EXPECT_EQ(std::vector<std::string>{}, read());
  EXPECT_EQ(0, open(u"\\b.pls"));
  EXPECT_EQ(std::vector<std::string>{"b1.mp3"}, read());
  EXPECT_EQ(std::vector<std::string>{"b1.mp3"}, read());  // read twice, the same
  SysCompUninit(reader);
  SysCompMgrDestroy(manager);
  std::filesystem::remove_all(dir);
}
