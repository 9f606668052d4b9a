// The host's tag store: songs' and clips' tags through the player
// component's media information, single values from the store, the clip
// rating, and audiobooks without their library and through it.
#include <cstring>
#include <filesystem>
#include <fstream>
#include <string>

#include "areadylb/areadylb.h"

#include "sonapix/mediatags.h"
#include "sonapixfixture.h"

namespace sonapixtest {
namespace {

// A player whose media information is a fixed record; it notes the paths
// it was asked about.
struct InfoPlayer {
  const SysEntry* entries;
  std::vector<std::u16string> asked;
  int32_t info[10];
  std::string title, artist, genre;
};
int32_t InfoCall(void* o, const WCHAR* path, int32_t* info, void* tags) {
  auto* p = static_cast<InfoPlayer*>(o);
  p->asked.emplace_back(path);
  std::memcpy(info, p->info, sizeof p->info);
  auto* bytes = static_cast<char*>(tags);
  int32_t marker = 0;
  std::memcpy(&marker, bytes + 1000, 4);
  if (marker != -1) return 3;  // the texts are asked for as stored
  std::memcpy(bytes, p->title.c_str(), p->title.size());
  std::memcpy(bytes + 200, p->artist.c_str(), p->artist.size());
  std::memcpy(bytes + 800, p->genre.c_str(), p->genre.size());
  return 0;
}

class MediaTagsTest : public SonapixTest {
 protected:
  void SetUp() override {
    SonapixTest::SetUp();
    for (auto& e : table_) e = nullptr;
    table_[25] = reinterpret_cast<SysEntry>(&InfoCall);
    player_.entries = table_;
    Host().player = &player_;
    ClearAudiobookTags();
  }
  void TearDown() override {
    Host().player = nullptr;
    SonapixTest::TearDown();
  }
  std::u16string Text(uint32_t code) {
    const void* v = nullptr;
    int32_t n = -1;
    GetMediaTag(code, &v, &n);
    return v ? std::u16string(static_cast<const char16_t*>(v), size_t(n)) : u"(none)";
  }
  int32_t Number(uint32_t code) {
    const void* v = nullptr;
    int32_t n = -1;
    GetMediaTag(code, &v, &n);
    int32_t x = -1;
    if (v && n == 4) std::memcpy(&x, v, 4);
    return x;
  }
  SysEntry table_[30];
  InfoPlayer player_{};
};

TEST_F(MediaTagsTest, ASongsTagsComeFromThePlayerAsWideTexts) {
  player_.info[kInfoDuration] = 183000;
  player_.title = "Caf\xC3\xA9 del Mar";
  player_.artist = "Someone";
  player_.genre = std::string(150, 'g');
  ASSERT_EQ(ReadMediaTags(u"\\SDMMC\\Music\\a.MP3"), 0);
  EXPECT_EQ(Text(0xDC44), u"Caf\u00e9 del Mar");
  EXPECT_EQ(Text(0xDC46), u"Someone");
  EXPECT_EQ(Text(0xDC9A), u"");
  EXPECT_EQ(Text(0xDC8C), std::u16string(99, u'g'));
  EXPECT_EQ(Number(0xDC89), 183000);
  // Unknown codes leave the out values alone.
  const void* v = &player_;
  int32_t n = 77;
  GetMediaTag(0x1234, &v, &n);
  EXPECT_EQ(v, &player_);
  EXPECT_EQ(n, 77);
}

TEST_F(MediaTagsTest, OnlyTheHostsOwnListsAreReadThroughThePlayer) {
  const std::pair<const char16_t*, bool> cases[] = {
      {u"\\a\\clip.3gp", true},   {u"\\a\\clip.asf", false}, {u"\\a\\clip.3g2", false},
      {u"\\a\\photo.jpg", false}, {u"\\a\\song.ogg", true},  {u"\\a\\noext", false}};
  for (const auto& [path, read] : cases) {
    player_.asked.clear();
    EXPECT_EQ(ReadMediaTags(path), 0);
    EXPECT_EQ(player_.asked.size(), read ? 1u : 0u) << ce::to_utf8(path);
  }
}

TEST_F(MediaTagsTest, AClipsRatingFollowsItsSizeAndBitRate) {
  struct Case {
    int32_t w, h;
    uint32_t q;  // word 9 x (bit rate >> 10) / 15, with word 9 = 15
    int32_t rating;
  };
  const Case cases[] = {{320, 240, 512, 5}, {320, 240, 511, 3}, {320, 240, 384, 3},
                        {320, 240, 383, 1}, {320, 240, 0, 3},   {144, 120, 256, 5},
                        {144, 120, 255, 3}, {144, 120, 128, 3}, {144, 120, 127, 1},
                        {144, 120, 0, 3},   {176, 144, 900, 3}};
  for (const Case& c : cases) {
    player_.info[kInfoWidth] = c.w;
    player_.info[kInfoHeight] = c.h;
    player_.info[kInfoBitRate] = int32_t(c.q << 10);
    player_.info[kInfoWord9] = 15;
    ASSERT_EQ(ReadMediaTags(u"\\a\\clip.mp4"), 0);
    EXPECT_EQ(Number(0xDC8A), c.rating) << c.w << "x" << c.h << " q " << c.q;
    EXPECT_EQ(Number(0xDC87), c.w);
  }
}

TEST_F(MediaTagsTest, AnAudiobookWithoutItsLibraryLeavesTheSongsTagsInPlace) {
  player_.title = "Song";
  ASSERT_EQ(ReadMediaTags(u"\\a\\song.mp3"), 0);
  EXPECT_EQ(ReadMediaTags(u"\\a\\book.aa"), 1);
  EXPECT_EQ(Text(0xDC44), u"Song");
}

// A book of the audiobook library's container: the 64-byte header, no
// sections, a second of silence and the text block (title, author,
// narrator, rights).
std::string TagBookFile(uint32_t durationMs) {
  std::string b;
  auto le = [&b](uint32_t v) {
    for (int i = 0; i < 4; ++i) b += char((v >> (8 * i)) & 0xFF);
  };
  const std::string texts =
      std::string("Long Walk") + '\0' + "Ann Author" + '\0' + "Reader" + '\0' + "(c) Us" + '\0';
  const uint32_t payload = 16000, textAt = kBookHeaderBytes;
  le(kBookMagic), le(1), le(kBookHeaderBytes), le(kBookFormatPcm), le(8000), le(128000);
  le(durationMs), le(0), le(0), le(0), le(0);
  le(textAt + uint32_t(texts.size())), le(payload), le(textAt), le(uint32_t(texts.size())), le(0);
  b += texts;
  b += std::string(payload, '\0');
  return b;
}

// With the device's audiobook library "AReadyLB.dll" beside the program:
// the record it fills is what the answers come from, at their byte
// offsets (the title, the author as artist, the narrator as album, the
// rights, the duration in ms), and the library stays loaded for the texts
// read after.
TEST_F(MediaTagsTest, AnAudiobooksTagsComeFromItsLibrary) {
  namespace fs = std::filesystem;
  const fs::path built = fs::path(SONAPIX_BIN) / "AReadyLB.dll";
  if (!fs::exists(built)) GTEST_SKIP() << "the build has no AReadyLB.dll";
  const fs::path system = root_->path() / "system";
  fs::create_directories(system);
  fs::copy_file(built, system / "AReadyLB.dll");
  ce::set_system_dir(system.string());
  std::ofstream(root_->path() / "SDMMC" / "walk.aa", std::ios::binary) << TagBookFile(3723000);
  player_.title = "Song";
  ASSERT_EQ(ReadMediaTags(u"\\SDMMC\\walk.aa"), 0);
  auto text8 = [](uint32_t code) {
    const void* v = nullptr;
    int32_t n = -1;
    GetMediaTag(code, &v, &n);
    return v ? std::string(static_cast<const char*>(v), size_t(n)) : "(none)";
  };
  // The book's name and author, not the author as its name.
  EXPECT_EQ(text8(0xDC44), "Long Walk");
  EXPECT_EQ(text8(0xDC46), "Ann Author");
  EXPECT_EQ(text8(0xDC9A), "Reader");
  EXPECT_EQ(text8(0xDC4B), "(c) Us");
  EXPECT_EQ(Number(0xDC89), 3723000);
  EXPECT_EQ(text8(0xDC8B), "");
  // Not a book of the container: the library's error, the record cleared.
  std::ofstream(root_->path() / "SDMMC" / "broken.aa", std::ios::binary) << std::string(64, '\1');
  EXPECT_EQ(ReadMediaTags(u"\\SDMMC\\broken.aa"), kBookErrMagic);
  // Songs answer from the player again once the record is cleared.
  ClearAudiobookTags();
  ASSERT_EQ(ReadMediaTags(u"\\a\\song.mp3"), 0);
  EXPECT_EQ(Text(0xDC44), u"Song");
  // The library the reader kept loaded goes with the test (its own
  // references only).
  for (int i = 0; i < 8; ++i)
    if (HMODULE lib = GetModuleHandleW(u"AReadyLB.dll")) FreeLibrary(lib);
  ce::set_system_dir(SONAPIX_STUBS);
}

// The started host gives the library its tag reading (entry 7): a book the
// scan meets is read through the callbacks as the library calls them, its
// texts 8-bit with their byte lengths, and the finish forgets the book, so
// a song read after answers from the player.
TEST_F(MediaTagsTest, TheLibraryReadsTagsThroughTheHostsCallbacks) {
  namespace fs = std::filesystem;
  const fs::path built = fs::path(SONAPIX_BIN) / "AReadyLB.dll";
  if (!fs::exists(built)) GTEST_SKIP() << "the build has no AReadyLB.dll";
  ASSERT_NE(Start(), nullptr);
  const MediaLibTagCallbacks* cb = Fake()->TagCallbacks();
  ASSERT_NE(cb, nullptr);
  ASSERT_TRUE(cb->read && cb->get && cb->release && cb->finish);
  const fs::path system = root_->path() / "system";
  fs::create_directories(system);
  fs::copy_file(built, system / "AReadyLB.dll");
  ce::set_system_dir(system.string());
  std::ofstream(root_->path() / "SDMMC" / "walk.aa", std::ios::binary) << TagBookFile(3723000);
  auto get = [&](uint16_t code) {
    void* v = nullptr;
    int32_t n = -1;
    EXPECT_EQ(cb->get(&code, &v, &n, 0), 0);
    std::string text = v ? std::string(static_cast<const char*>(v), size_t(n)) : "(none)";
    if (v) cb->release(v, 0);
    return text;
  };
  ASSERT_EQ(cb->read(u"\\SDMMC\\walk.aa", 0), 0);
  EXPECT_EQ(get(0xDC44), "Long Walk");
  EXPECT_EQ(get(0xDC46), "Ann Author");
  EXPECT_EQ(get(0xDC9A), "Reader");
  EXPECT_EQ(get(0x1234), "(none)");
  cb->finish(0);
  player_.title = "Song";
  ASSERT_EQ(cb->read(u"\\a\\song.mp3", 0), 0);
  uint16_t title = 0xDC44;
  void* v = nullptr;
  int32_t n = -1;
  ASSERT_EQ(cb->get(&title, &v, &n, 0), 0);
  ASSERT_NE(v, nullptr);
  EXPECT_EQ(std::u16string(static_cast<const char16_t*>(v), size_t(n)), u"Song");
  cb->finish(0);
  for (int i = 0; i < 8; ++i)
    if (HMODULE lib = GetModuleHandleW(u"AReadyLB.dll")) FreeLibrary(lib);
  ce::set_system_dir(SONAPIX_STUBS);
}

}  // namespace
}  // namespace sonapixtest
