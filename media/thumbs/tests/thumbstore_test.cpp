// The ".tn" store in a fresh device root: locations and size folders,
// files written and read back, stale and foreign files deleted on open,
// the orphan pass, folder redirects and the mirror pass (which must leave
// a root's own files alone), bounded paths and a full card.
#include <gtest/gtest.h>
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <filesystem>
#include <fstream>
#include <string>
#include <vector>

#include "ce/files.h"
#include "media/thumbstore.h"

namespace {

namespace fs = std::filesystem;
using Bytes = std::vector<uint8_t>;

std::u16string U(const std::string& s) { return std::u16string(s.begin(), s.end()); }

TEST(ThumbStorePaths, CutsNamesAndSizeFolders) {
  WCHAR name[32];
  ThumbSizeFolderName(80, 60, name, 32);
  EXPECT_EQ(std::u16string(name), u"78405880");
  ThumbSizeFolderName(100, 75, name, 32);
  EXPECT_EQ(std::u16string(name), u"98007350");
  const struct {
    std::u16string in, out;
    int32_t at;
  } cuts[] = {{u"\\a\\b\\c.jpg", u"\\a\\b\\", 4}, {u"/a/b.jpg", u"/a/", 2},
              {u"\\a\\\\b.jpg", u"\\a\\", 2},     {u"c.jpg", u"", -1},
              {u"\\a\\b\\", u"\\a\\b\\", 4},      {u"\\x.jpg", u"\\", 0}};
  for (const auto& c : cuts) {
    WCHAR p[64] = {};
    std::copy(c.in.begin(), c.in.end(), p);
    EXPECT_EQ(PathCutToFolder(p), c.at) << std::string(c.in.begin(), c.in.end());
    EXPECT_EQ(std::u16string(p), c.out);
  }
  EXPECT_EQ(std::u16string(PathFileName(u"\\a\\b.jpg")), u"b.jpg");
  EXPECT_EQ(std::u16string(PathFileName(u"b.jpg")), u"b.jpg");
  EXPECT_EQ(std::u16string(PathFileName(u"/a/")), u"");
}

class ThumbStoreTest : public ::testing::Test {
 protected:
  void SetUp() override {
    root_ = fs::temp_directory_path() /
            ("media_thumbs_" + std::to_string(::getpid()) + "_" +
             ::testing::UnitTest::GetInstance()->current_test_info()->name());
    fs::remove_all(root_);
    fs::create_directories(root_);
    ce::set_device_root(root_.string());
    callbacks_ = {&Count, nullptr, &PathAt, this};
  }
  void TearDown() override {
    ce::fail_file_writes_from(0);
    fs::remove_all(root_);
  }
  void Put(const std::string& name, const Bytes& b, time_t when = 1700000000) {
    fs::create_directories((root_ / name).parent_path());
    std::ofstream(root_ / name, std::ios::binary)
        .write(reinterpret_cast<const char*>(b.data()), static_cast<std::streamsize>(b.size()));
    SetTime(name, when);
  }
  void SetTime(const std::string& name, time_t when) {
    const timespec t[2] = {{when, 0}, {when, 0}};
    ASSERT_EQ(utimensat(AT_FDCWD, (root_ / name).c_str(), t, 0), 0);
  }
  bool Exists(const std::string& name) const { return fs::exists(root_ / name); }
  Bytes Get(const std::string& name) const {
    std::ifstream in(root_ / name, std::ios::binary);
    return Bytes(std::istreambuf_iterator<char>(in), {});
  }
  // A stand-in JPEG stream of the engine (FF D8 ... FF D9) with its trailer.
  static Bytes Stream(uint32_t time, int32_t w, int32_t h) {
    Bytes b = {0xFF, 0xD8, 0xFF, 0xE0, 1, 2, 3, 4, 0xFF, 0xD9};
    for (uint32_t v : {time, static_cast<uint32_t>(w), static_cast<uint32_t>(h), 0u})
      for (int i = 0; i < 4; ++i) b.push_back(static_cast<uint8_t>(v >> (8 * i)));
    return b;
  }
  // Makes the picture's thumbnail file through the store; its result.
  int32_t Write(CTEThumbStorer& s, const std::string& picture, int32_t w = 1600, int32_t h = 1200) {
    path_ = U("/" + picture);
    EXPECT_EQ(s.SetSource(path_.c_str()), 0);
    EXPECT_EQ(s.PrepareThumbWrite(), 0);
    Bytes b = Stream(s.SourceTime(), w, h);
    SysFile* m = SysMemFileOpen(b.data(), static_cast<int32_t>(b.size()));
    const int32_t st = s.WriteThumbFile(m);
    EXPECT_EQ(SysFileTell(m), 0);
    SysFileClose(m);
    return st;
  }
  // Opens the picture's thumbnail file; whether it was there and fresh.
  bool Open(CTEThumbStorer& s, const std::string& picture, int32_t* w = nullptr,
            int32_t* h = nullptr, Bytes* content = nullptr) {
    path_ = U("/" + picture);
    s.SetSource(path_.c_str());
    SysFile* f = s.OpenThumb(w, h);
    if (!f) return false;
    if (content) {
      content->resize(static_cast<size_t>(SysFileGetSize(f)));
      SysFileRead(f, content->data(), static_cast<int32_t>(content->size()));
    }
    SysFileClose(f);
    s.FreeReadBuffer();
    return true;
  }
  void RunOrphanPass(CTEThumbStorer& s) {
    for (int i = 0; i < 100 && s.StepOrphanPass() == 0; ++i) {
    }
  }
  static int32_t Count(int32_t* n, void* user) {
    *n = static_cast<int32_t>(static_cast<ThumbStoreTest*>(user)->items_.size());
    return 0;
  }
  static int32_t PathAt(int32_t i, WCHAR* out, void* user) {
    const std::u16string p = U("/" + static_cast<ThumbStoreTest*>(user)->items_.at(i));
    std::copy(p.begin(), p.end(), out);
    out[p.size()] = 0;
    return 0;
  }
  fs::path root_;
  std::u16string path_;
  std::vector<std::string> items_;
  TEClientCallbacks callbacks_{};
};

const Bytes kPicture(64, 0x5A);

TEST_F(ThumbStoreTest, WrittenFilesAreFoundAgainUntilThePictureChanges) {
  Put("Pics/a.jpg", kPicture);
  CTEThumbStorer s;
  ASSERT_EQ(s.Init(&callbacks_, 100, 75), 0);
  EXPECT_EQ(CTEThumbStorer().Init(nullptr, 1, 1), 2);
  ASSERT_EQ(Write(s, "Pics/a.jpg"), 0);
  const std::string tn = "Pics/_cache/98007350/a.jpg.tn";
  ASSERT_TRUE(Exists(tn));
  // The file starts with the stream's third byte and ends with the trailer.
  const Bytes file = Get(tn);
  const Bytes whole = Stream(1700000000, 1600, 1200);
  EXPECT_EQ(file, Bytes(whole.begin() + 2, whole.end()));
  int32_t w = 0, h = 0;
  Bytes back;
  ASSERT_TRUE(Open(s, "Pics/a.jpg", &w, &h, &back));
  EXPECT_EQ(back, whole);
  EXPECT_EQ(w, 1600);
  EXPECT_EQ(h, 1200);
  // Rewritten one second later: stale, deleted on the first open.
  SetTime("Pics/a.jpg", 1700000001);
  EXPECT_FALSE(Open(s, "Pics/a.jpg"));
  EXPECT_FALSE(Exists(tn));
  EXPECT_FALSE(Open(s, "Pics/a.jpg"));
  // A whole JPEG file under a thumbnail's name is deleted as well, and so
  // is one too short for its trailer.
  Put(tn, whole);
  EXPECT_FALSE(Open(s, "Pics/a.jpg"));
  EXPECT_FALSE(Exists(tn));
  Put(tn, Bytes(5, 1));
  EXPECT_FALSE(Open(s, "Pics/a.jpg"));
  EXPECT_FALSE(Exists(tn));
  // A missing picture: time 0.
  const std::u16string gone = u"/Pics/none.jpg";
  EXPECT_EQ(s.SetSource(gone.c_str()), kThumbNoFile);
  EXPECT_EQ(s.SourceTime(), 0u);
}

TEST_F(ThumbStoreTest, LargeThumbnailsAreReadFromTheirOwnSizeFolder) {
  Put("Pics/a.jpg", kPicture);
  {
    CTEThumbStorer large;
    large.Init(&callbacks_, 160, 120);
    ASSERT_EQ(Write(large, "Pics/a.jpg"), 0);
  }
  CTEThumbStorer small;
  small.Init(&callbacks_, 60, 45);
  path_ = u"/Pics/a.jpg";
  small.SetSource(path_.c_str());
  EXPECT_EQ(small.OpenLargeThumb(nullptr, nullptr), nullptr);  // no large size known
  small.SetLargeSize(160, 120);
  int32_t w = 0, h = 0;
  SysFile* f = small.OpenLargeThumb(&w, &h);
  ASSERT_NE(f, nullptr);
  EXPECT_EQ(w, 1600);
  SysFileClose(f);
  small.FreeReadBuffer();
  SetTime("Pics/a.jpg", 1700000005);
  small.SetSource(path_.c_str());
  EXPECT_EQ(small.OpenLargeThumb(&w, &h), nullptr);
  EXPECT_FALSE(Exists("Pics/_cache/1568011760/a.jpg.tn"));
}

TEST_F(ThumbStoreTest, OrphanPassDeletesFilesOfPicturesNoLongerListed) {
  for (const char* p : {"Pics/a.jpg", "Pics/b.jpg", "Pics/Sub/c.jpg"}) Put(p, kPicture);
  CTEThumbStorer s;
  s.Init(&callbacks_, 100, 75);
  for (const char* p : {"Pics/a.jpg", "Pics/b.jpg", "Pics/Sub/c.jpg"}) ASSERT_EQ(Write(s, p), 0);
  EXPECT_EQ(s.WrittenFolderCount(), 2);
  // Capital extensions are not ours; a "_Cache" folder under a scanned
  // folder is still recognised as one.
  Put("Pics/_cache/98007350/x.jpg.TN", kPicture);
  Put("Pics/_cache/98007350/Deep/_Cache/98007350/old.jpg.tn", kPicture);
  items_ = {"Pics/a.jpg", "Pics/Sub/c.jpg"};
  RunOrphanPass(s);
  EXPECT_EQ(s.OrphanState(), 3);
  EXPECT_TRUE(Exists("Pics/_cache/98007350/a.jpg.tn"));
  EXPECT_FALSE(Exists("Pics/_cache/98007350/b.jpg.tn"));
  EXPECT_TRUE(Exists("Pics/Sub/_cache/98007350/c.jpg.tn"));
  EXPECT_TRUE(Exists("Pics/_cache/98007350/x.jpg.TN"));
  EXPECT_FALSE(Exists("Pics/_cache/98007350/Deep/_cache/98007350/old.jpg.tn"));
  EXPECT_EQ(s.StepOrphanPass(), 1);
  // Nothing written: the first step finishes the pass, the second says so.
  CTEThumbStorer idle;
  idle.Init(&callbacks_, 100, 75);
  EXPECT_EQ(idle.StepOrphanPass(), 0);
  EXPECT_EQ(idle.OrphanState(), 3);
  EXPECT_EQ(idle.StepOrphanPass(), 1);
  EXPECT_EQ(idle.StepMirrorPass(), 1);  // no redirect added
}

TEST_F(ThumbStoreTest, RedirectsMirrorTheTreeUnderTheirRoot) {
  Put("Pics/S/a.jpg", kPicture);
  Put("Pics/b.jpg", kPicture);
  CTEThumbStorer s;
  s.Init(&callbacks_, 100, 75);
  EXPECT_EQ(s.AddFolderRedirect(u"/Pics", u"/First"), 0);
  EXPECT_TRUE(Exists("First"));
  // A second redirect for the folder replaces the first; its empty root goes.
  EXPECT_EQ(s.AddFolderRedirect(u"/pics/", u"/Thumbs"), 0);
  EXPECT_FALSE(Exists("First"));
  EXPECT_EQ(s.FolderRecordCount(), 1);
  EXPECT_EQ(s.AddFolderRedirect(nullptr, u"/x"), 2);
  ASSERT_EQ(Write(s, "Pics/S/a.jpg"), 0);
  ASSERT_EQ(Write(s, "Pics/b.jpg"), 0);
  EXPECT_TRUE(Exists("Thumbs/S/_cache/98007350/a.jpg.tn"));
  EXPECT_TRUE(Exists("Thumbs/_cache/98007350/b.jpg.tn"));
  EXPECT_FALSE(Exists("Pics/S/_cache"));
  EXPECT_TRUE(Open(s, "Pics/S/a.jpg"));
  EXPECT_TRUE(Open(s, "Pics/b.jpg"));
  // The orphan pass finds them in the mirrored folders too.
  items_ = {"Pics/b.jpg"};
  RunOrphanPass(s);
  EXPECT_FALSE(Exists("Thumbs/S/_cache/98007350/a.jpg.tn"));
  EXPECT_TRUE(Exists("Thumbs/_cache/98007350/b.jpg.tn"));
}

TEST_F(ThumbStoreTest, MirrorPassRemovesOnlyThumbnailsOfVanishedFolders) {
  for (const char* p : {"Pics/S/a.jpg", "Pics/T/b.jpg", "Pics/U/c.jpg"}) Put(p, kPicture);
  // The root is also the user's own folder.
  Put("Data/notes.txt", kPicture);
  Put("Data/S/keep.txt", kPicture);
  CTEThumbStorer s;
  s.Init(&callbacks_, 100, 75);
  ASSERT_EQ(s.AddFolderRedirect(u"/Pics", u"/Data"), 0);
  for (const char* p : {"Pics/S/a.jpg", "Pics/T/b.jpg", "Pics/U/c.jpg"}) ASSERT_EQ(Write(s, p), 0);
  Put("Data/S/_cache/98007350/mine.txt", kPicture);
  fs::remove_all(root_ / "Pics/S");
  fs::remove_all(root_ / "Pics/T");
  int steps = 0;
  while (s.StepMirrorPass() == 0 && ++steps < 50) {
  }
  EXPECT_EQ(s.MirrorState(), 2);
  EXPECT_FALSE(Exists("Data/S/_cache/98007350/a.jpg.tn"));
  EXPECT_TRUE(Exists("Data/S/_cache/98007350/mine.txt"));
  EXPECT_TRUE(Exists("Data/S/keep.txt"));
  EXPECT_TRUE(Exists("Data/notes.txt"));
  EXPECT_FALSE(Exists("Data/T"));  // only thumbnails in it: removed
  EXPECT_TRUE(Exists("Data/U/_cache/98007350/c.jpg.tn"));
  EXPECT_EQ(s.StepMirrorPass(), 1);
}

TEST_F(ThumbStoreTest, LongPathsAreSkippedAndAFullCardWritesNothing) {
  // A folder of 150 characters: written to, but too long to be listed.
  const std::string deep = "Pics/" + std::string(150, 'd');
  Put(deep + "/a.jpg", kPicture);
  CTEThumbStorer s;
  s.Init(&callbacks_, 100, 75);
  ASSERT_EQ(Write(s, deep + "/a.jpg"), 0);
  EXPECT_TRUE(Exists(deep + "/_cache/98007350/a.jpg.tn"));
  EXPECT_EQ(s.WrittenFolderCount(), 0);
  // Beyond the 256-character path buffer: no path, no file.
  const std::string deeper = "Pics/" + std::string(120, 'e') + "/" + std::string(120, 'f');
  Put(deeper + "/a.jpg", kPicture);
  path_ = U("/" + deeper + "/a.jpg");
  s.SetSource(path_.c_str());
  EXPECT_EQ(s.PrepareThumbWrite(), 0);
  EXPECT_EQ(s.ThumbPath()[0], 0);
  Bytes b = Stream(s.SourceTime(), 1, 1);
  SysFile* m = SysMemFileOpen(b.data(), static_cast<int32_t>(b.size()));
  EXPECT_EQ(s.WriteThumbFile(m), kThumbNoFile);
  SysFileClose(m);
  EXPECT_EQ(s.OpenThumb(nullptr, nullptr), nullptr);
  // A full card: short write, nothing left behind.
  Put("Pics/full.jpg", kPicture);
  ce::fail_file_writes_from(1);
  EXPECT_EQ(Write(s, "Pics/full.jpg"), kThumbWriteFailed);
  ce::fail_file_writes_from(0);
  EXPECT_FALSE(Exists("Pics/_cache/98007350/full.jpg.tn"));
}

}  // namespace
