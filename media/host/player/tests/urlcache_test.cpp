// The URL cache over a fresh device root: names, the count and size
// bounds, the index it keeps, and the files it may delete.
#include "media/urlcache.h"

#include <gtest/gtest.h>
#include <unistd.h>

#include <filesystem>
#include <fstream>
#include <string>

#include "ce/files.h"
#include "media/sysfile.h"

namespace {

namespace fs = std::filesystem;

// Keeps the low byte of each unit, which is enough for the ASCII names and URLs used here. A null
// pointer gives an empty string, so an entry without a file fails a name comparison instead of
// crashing the test.
std::string narrow(const WCHAR* text) {
  std::string out;
  for (; text && *text; ++text) out += static_cast<char>(*text);
  return out;
}
std::u16string wide(const std::string& text) { return std::u16string(text.begin(), text.end()); }

class UrlCacheTest : public ::testing::Test {
 protected:
  void SetUp() override {
    // The process id and the test name keep parallel runs in separate folders. Removing the folder
    // first clears what an aborted run of the same name left, so numbering starts at 001.
    root_ = fs::temp_directory_path() /
            ("media_urlcache_" + std::to_string(::getpid()) + "_" +
             ::testing::UnitTest::GetInstance()->current_test_info()->name());
    fs::remove_all(root_);
    fs::create_directories(root_ / "cache");
    fs::create_directories(root_ / "hdd" / "user");
    ce::set_device_root(root_.string());
  }
  void TearDown() override { fs::remove_all(root_); }
  // Host path of a device path.
  fs::path host(const std::string& device) const {
    std::string rel = device;
    for (char& c : rel)
      if (c == '\\') c = '/';
    // The leading separator has to go, because joining an absolute path would replace root_
    // altogether. \cache\a turns into /cache/a and then into cache/a below the root. An empty
    // device path throws here, as substr(1) starts past its end.
    return root_ / rel.substr(1);
  }
  // Overwrites an existing file but makes no folders, so the parent has to exist before the call.
  static void put(const fs::path& path, size_t bytes) {
    std::ofstream out(path, std::ios::binary);
    out << std::string(bytes, 'x');
  }
  // A cache on \cache\ loaded from its index.
  std::unique_ptr<CCacheMgr> cache(const WCHAR* folder = u"\\cache\\", int32_t entries = 20,
                                   int32_t bytes = 10485760) {
    // The default limits are 20 entries and 10 MiB. A second call in one test builds a new manager
    // from the index the first one saved. The check below is an EXPECT because ASSERT needs a
    // function that returns void.
    auto c = std::make_unique<CCacheMgr>(nullptr, entries, bytes);
    EXPECT_EQ(0, c->SetFolder(folder));
    return c;
  }
  // This is a request to the cache and not a plain query: it can add an entry and drop older ones.
  // The name is copied out at once, and the pointer is not freed here, unlike the one from Lookup.
  std::string file_of(CCacheMgr& c, const std::string& url) {
    const WCHAR* file = nullptr;
    std::u16string u = wide(url);
    EXPECT_EQ(0, c.GetTempFile(u.c_str(), &file));
    return narrow(file);
  }
  fs::path root_;
};

TEST_F(UrlCacheTest, NamesFollowTheFolderAndTheUrlsExtension) {
  struct Case {
    const WCHAR* folder;
    const char* url;
    const char* file;
  } cases[] = {
      {u"\\cache\\", "http://h/a/song.mp3", "\\cache\\tmpurl001.mp3!"},
      {u"\\cache", "http://h/a/song.mp3", "\\cache\\tmpurl001.mp3!"},
      {u"\\cache\\", "http://h/clip.abcde", "\\cache\\tmpurl001"},  // 6 with the dot
      {u"\\cache\\", "http://h/clip.abcd", "\\cache\\tmpurl001.abcd!"},
      {u"\\cache\\", "http://h.example/path", "\\cache\\tmpurl001"},  // a '/' follows the dot
      {u"\\cache\\", "http://h/noext", "\\cache\\tmpurl001"},
  };
  for (const Case& k : cases) {
    // Wiping the folder removes the index of the previous case too, so each case can expect number
    // 001.
    fs::remove_all(root_ / "cache");
    fs::create_directories(root_ / "cache");
    auto c = cache(k.folder);
    EXPECT_EQ(k.file, file_of(*c, k.url)) << k.url;
  }
}

// The file on disk has no index entry, yet its number is passed over, so the first URL gets 002.
// Asking again returns the same name and adds nothing; the lower-case spelling gets 003, which
// makes two entries.
TEST_F(UrlCacheTest, SameUrlKeepsItsFileOtherCaseIsASecondEntryAndTakenNamesAreSkipped) {
  put(root_ / "cache" / "tmpurl001.mp3!", 10);  // a file already there
  auto c = cache();
  std::string first = file_of(*c, "http://h/Song.mp3");
  EXPECT_EQ("\\cache\\tmpurl002.mp3!", first);
  EXPECT_EQ(first, file_of(*c, "http://h/Song.mp3"));
  EXPECT_EQ("\\cache\\tmpurl003.mp3!", file_of(*c, "http://h/song.mp3"));
  EXPECT_EQ(2, c->Count());
  // Lookup hands over an array the caller must release with delete[].
  WCHAR* copy = nullptr;
  ASSERT_EQ(0, c->Lookup(u"http://h/Song.mp3", &copy));
  EXPECT_EQ(first, narrow(copy));
  delete[] copy;
  EXPECT_EQ(2, c->GetTempFile(nullptr, nullptr));
}

// Twenty files of 5 bytes stay far below the byte limit, so only the entry count can push one out.
// URL 0 holds tmpurl001, and the request for URL 20 removes both.
TEST_F(UrlCacheTest, TheTwentyFirstUrlDropsTheOldestWithItsFile) {
  auto c = cache();
  for (int i = 0; i < 20; ++i) put(host(file_of(*c, "http://h/" + std::to_string(i) + ".mp3")), 5);
  // Without this check, the later test for absence would also pass if the file had never been
  // written.
  ASSERT_TRUE(fs::exists(root_ / "cache" / "tmpurl001.mp3!"));
  file_of(*c, "http://h/20.mp3");
  EXPECT_EQ(20, c->Count());
  EXPECT_EQ("http://h/1.mp3", narrow(c->At(0)->url));
  EXPECT_FALSE(fs::exists(root_ / "cache" / "tmpurl001.mp3!"));
  // The saved index lists the twenty that remain, oldest first.
  auto again = cache();
  ASSERT_EQ(20, again->Count());
  EXPECT_EQ("http://h/1.mp3", narrow(again->At(0)->url));
  EXPECT_EQ("\\cache\\tmpurl021.mp3!", narrow(again->At(19)->file));
}

// Sizes only show up at the next request, since the files are written after their names are given
// out. Three files of 4 MiB make 12 against a limit of 10; dropping the oldest leaves 8, which
// fits, so two entries stay.
TEST_F(UrlCacheTest, OverTheByteLimitTheOldestGoButNeverTheLast) {
  auto c = cache();
  for (int i = 0; i < 3; ++i)
    put(host(file_of(*c, "http://h/" + std::to_string(i) + ".mp4")), 4 << 20);
  file_of(*c, "http://h/2.mp4");  // 12 MiB cached: the lookup trims first
  ASSERT_EQ(2, c->Count());
  EXPECT_EQ("http://h/1.mp4", narrow(c->At(0)->url));
  EXPECT_FALSE(fs::exists(root_ / "cache" / "tmpurl001.mp4!"));
  EXPECT_TRUE(fs::exists(root_ / "cache" / "tmpurl003.mp4!"));

  auto single = cache(u"\\hdd\\user\\");
  // At 11 MiB this file alone exceeds the limit, but as the only entry it stays.
  put(host(file_of(*single, "http://h/big.mp4")), 11 << 20);
  file_of(*single, "http://h/big.mp4");
  EXPECT_EQ(1, single->Count());
  EXPECT_TRUE(fs::exists(root_ / "hdd" / "user" / "tmpurl001.mp4!"));
}

TEST_F(UrlCacheTest, IndexEntriesLoadWithOrWithoutFile) {
  {
    CMMPIni ini;
    ASSERT_EQ(1, ini.Open(u"\\cache\\urlcache.ini"));
    // The count covers the skipped section as well: three sections give two entries, and URL2
    // moves up to position 1.
    ini.WriteInt(u"CacheList", u"Count", 3);
    ini.WriteString(u"URL0", u"URL", u"http://h/a.mp3");
    // A path of one blank loads as no file, which At(0) shows as null.
    ini.WriteString(u"URL0", u"TmpPath", u" ");
    ini.WriteString(u"URL1", u"URL", u"");  // skipped
    ini.WriteString(u"URL2", u"URL", u"http://h/b.mp3");
    ini.WriteString(u"URL2", u"TmpPath", u"\\cache\\tmpurl007.mp3!");
    int32_t count = 0;
    EXPECT_EQ(1, ini.ReadString(u"URL0", u"URL", nullptr, &count));
    // A null buffer asks for the length only: 14 characters and the terminator make 15.
    EXPECT_EQ(15, count);
  }
  auto c = cache();
  ASSERT_EQ(2, c->Count());
  EXPECT_EQ(nullptr, c->At(0)->file);
  EXPECT_EQ("\\cache\\tmpurl007.mp3!", narrow(c->At(1)->file));
  EXPECT_EQ("\\cache\\tmpurl001.mp3!", file_of(*c, "http://h/a.mp3"));  // gets a name now
  EXPECT_EQ(2, c->Count());
}

// An index edited by hand may point anywhere: only the cache's own names
// inside its folder are ever deleted.
TEST_F(UrlCacheTest, OnlyOwnTemporaryFilesAreDeleted) {
  put(root_ / "hdd" / "user" / "Setting.ini", 3);
  put(root_ / "cache" / "notes.txt", 3);
  put(root_ / "cache" / "tmpurl1234", 3);
  fs::create_directories(root_ / "cache" / "sub");
  put(root_ / "cache" / "sub" / "tmpurl001", 3);
  put(root_ / "cache" / "tmpurl009.mp3!", 3);
  // In order: another folder, a name without the tmpurl prefix, four digits instead of three, a
  // subfolder, and finally a name of the form the cache itself gives out.
  const char* paths[] = {"\\hdd\\user\\Setting.ini", "\\cache\\notes.txt", "\\cache\\tmpurl1234",
                         "\\cache\\sub\\tmpurl001", "\\cache\\tmpurl009.mp3!"};
  {
    CMMPIni ini;
    ASSERT_EQ(1, ini.Open(u"\\cache\\urlcache.ini"));
    ini.WriteInt(u"CacheList", u"Count", 5);
    for (int i = 0; i < 5; ++i) {
      std::u16string section = u"URL" + wide(std::to_string(i));
      ini.WriteString(section.c_str(), u"URL", wide("http://h/" + std::to_string(i)).c_str());
      ini.WriteString(section.c_str(), u"TmpPath", wide(paths[i]).c_str());
    }
  }
  auto c = cache();
  ASSERT_EQ(5, c->Count());
  // RemoveUrl returns 0 for all five, so its result tells that the entry went, not that a file was
  // deleted.
  for (int i = 0; i < 5; ++i)
    EXPECT_EQ(0, c->RemoveUrl(wide("http://h/" + std::to_string(i)).c_str()));
  EXPECT_EQ(0, c->Count());
  for (int i = 0; i < 4; ++i) EXPECT_TRUE(fs::exists(host(paths[i]))) << paths[i];
  EXPECT_FALSE(fs::exists(host(paths[4])));
}

// The player downloads into the path the index names: a path the cache
// does not own loads as no file, so an edited index cannot have a download
// overwrite another file; its URL gets a fresh name of the cache.
TEST_F(UrlCacheTest, AnIndexPathOutsideTheCacheIsNotDownloadedInto) {
  put(root_ / "hdd" / "user" / "Setting.ini", 3);
  // Checking the folder prefix alone would accept all but the first of these. The second and third
  // climb out with "..", the third after a valid-looking name; the fourth has a colon in its
  // extension and the fifth lies in a subfolder.
  const char* outside[] = {"\\hdd\\user\\Setting.ini", "\\cache\\..\\hdd\\user\\Setting.ini",
                           "\\cache\\tmpurl001\\..\\..\\hdd\\user\\Setting.ini",
                           "\\cache\\tmpurl001.a:b!", "\\cache\\sub\\tmpurl001"};
  {
    CMMPIni ini;
    ASSERT_EQ(1, ini.Open(u"\\cache\\urlcache.ini"));
    ini.WriteInt(u"CacheList", u"Count", 5);
    for (int i = 0; i < 5; ++i) {
      std::u16string section = u"URL" + wide(std::to_string(i));
      ini.WriteString(section.c_str(), u"URL", wide("http://h/" + std::to_string(i)).c_str());
      ini.WriteString(section.c_str(), u"TmpPath", wide(outside[i]).c_str());
    }
  }
  auto c = cache();
  // A refused path costs the entry its file only; the URL stays listed.
  ASSERT_EQ(5, c->Count());
  for (int i = 0; i < 5; ++i) {
    SCOPED_TRACE(outside[i]);
    EXPECT_EQ(nullptr, c->At(i)->file);
  }
  EXPECT_EQ("\\cache\\tmpurl001", file_of(*c, "http://h/0"));
  EXPECT_EQ(3u, fs::file_size(root_ / "hdd" / "user" / "Setting.ini"));
}

// A URL names only the extension: no character of it can reach another
// folder or a device; one a file name cannot carry is left off.
TEST_F(UrlCacheTest, UrlExtensionsStayInsideTheCacheFolder) {
  // The last dot decides. In a..\x a backslash follows it, so the whole extension is dropped,
  // while a dot at the very end is kept and gives ".!".
  const struct {
    const char* url;
    const char* file;
  } cases[] = {
      {"http://h/../../x/a.mp3", "\\cache\\tmpurl001.mp3!"},
      {"http://h/a.b\\..", "\\cache\\tmpurl001.!"},  // the last dot: nothing after it
      {"http://h/a..\\x", "\\cache\\tmpurl001"},
      {"http://h/a.b:c", "\\cache\\tmpurl001"},
      {"http://h/a.m?x", "\\cache\\tmpurl001"},
      {"http://h/a.m p", "\\cache\\tmpurl001"},
      {"http://h/a.", "\\cache\\tmpurl001.!"},
  };
  for (const auto& k : cases) {
    SCOPED_TRACE(k.url);
    auto c = cache();
    const std::string file = file_of(*c, k.url);
    EXPECT_EQ(k.file, file);
    put(host(file), 1);
    EXPECT_EQ(root_ / "cache", host(file).parent_path());
    EXPECT_TRUE(fs::exists(host(file)));
    // Removing the entry and its file lets the next case start at 001 again, although the folder
    // is not wiped between cases.
    EXPECT_EQ(0, c->RemoveUrl(wide(k.url).c_str()));
    EXPECT_FALSE(fs::exists(host(file))) << "the cache's own file is deleted";
  }
}

// The index is already on disk while the first manager is alive. Changing the folder empties the
// list, so the same URL is treated as new and numbered from 001 in the new place.
TEST_F(UrlCacheTest, MovingTheCacheDropsTheOldIndexAndKeepsTheFiles) {
  auto c = cache();
  put(host(file_of(*c, "http://h/a.mp3")), 3);
  ASSERT_TRUE(fs::exists(root_ / "cache" / "urlcache.ini"));
  EXPECT_EQ(0, c->SetFolder(u"\\hdd\\user\\"));
  EXPECT_FALSE(fs::exists(root_ / "cache" / "urlcache.ini"));
  EXPECT_TRUE(fs::exists(root_ / "cache" / "tmpurl001.mp3!"));
  EXPECT_EQ(0, c->Count());
  EXPECT_EQ("\\hdd\\user\\tmpurl001.mp3!", file_of(*c, "http://h/a.mp3"));
}

}  // namespace
