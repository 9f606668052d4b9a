// The thumbnail engine over a tree of JPEGs on disk, stepped by its timer
// on the virtual clock: ".tn" files for large pictures (read back by
// djpeg), reused by a second engine without a generator, made again when
// a picture changes, tidied by the orphan pass, placed by redirects; a
// held thumbnail kept through recycling; small thumbnails made from the
// large ones' files; failed pictures skipped; a full card keeping the
// thumbnail in memory only.
#include <gtest/gtest.h>
#include <fcntl.h>
#include <sys/stat.h>

#include <algorithm>
#include <cstdlib>
#include <filesystem>
#include <map>
#include <string>
#include <vector>

#include "ce/bytes.h"
#include "ce/clock.h"
#include "ce/winuser.h"
#include "exiftest.h"
#include "media/frameroutines.h"
#include "media/imgtype.h"
#include "media/thumbengine.h"

namespace {

constexpr uint32_t kRgb565 = 0x15000454;
constexpr uint32_t kFakeGenerator = 0x94140240;

// A generator component that takes ".jpg" names, reads the picture's size
// from its header and answers a flat frame after `steps` working steps.
struct FakeScript {
  int32_t steps = 2;
  int32_t starts = 0;
  int32_t alive = 0;
  std::vector<int32_t> sourceWidths;  // as each start read its source
};
FakeScript script;

struct FakeGen {
  const SysEntry* entries;
  SysCompMgr* manager;
  SysFile* source;
  ImageFrame* frame;
  int32_t left, width, height, sourceWidth, sourceHeight, failed;
  uint32_t format;
};

int32_t FakeUninit(void* o) {
  auto* g = static_cast<FakeGen*>(o);
  SysFileClose(g->source);
  FrameDestroy(g->frame);
  --script.alive;
  delete g;
  return 0;
}
int32_t FakeStart(void* o, const TGRequest* r, const TGOptions*) {
  auto* g = static_cast<FakeGen*>(o);
  ++script.starts;
  g->source = r->source;
  g->format = r->format, g->width = r->width, g->height = r->height;
  int32_t type = 0;
  g->failed = ImgDetectType(g->source, &type, &g->sourceWidth, &g->sourceHeight, nullptr) != 0 ||
              g->sourceWidth <= 0;
  script.sourceWidths.push_back(g->sourceWidth);
  g->left = script.steps;
  return 0;
}
int32_t FakeStep(void* o) {
  auto* g = static_cast<FakeGen*>(o);
  if (g->failed) return kImgReadFailed;
  if (g->left-- > 0) return 0;
  g->frame = new ImageFrame{};
  g->frame->format = g->format, g->frame->width = g->width, g->frame->height = g->height;
  FrameAllocPlanes(g->frame);
  for (int32_t y = 0; y < g->height; ++y)
    for (int32_t x = 0; x < g->width; ++x)
      reinterpret_cast<uint16_t*>(g->frame->planes[0] + y * g->frame->strides[0])[x] =
          static_cast<uint16_t>((x * 31 / g->width) << 11 | (y * 63 / g->height) << 5);
  return kTGDone;
}
int32_t FakeResult(void* o, TGResult* r) {
  auto* g = static_cast<FakeGen*>(o);
  if (!g->frame) return 2;
  *r = {g->frame, g->sourceWidth, g->sourceHeight, 0, 0};
  g->frame = nullptr;
  return 0;
}
int32_t FakeAcceptsType(void*, int32_t type, int32_t* yes) {
  *yes = type == 2;
  return 0;
}
int32_t FakeAcceptsPath(void*, const WCHAR* path, int32_t* yes) {
  const std::u16string p(path);
  *yes = p.size() > 4 && p.compare(p.size() - 4, 4, u".jpg") == 0;
  return 0;
}
int32_t FakeNone(void*) { return 0; }
const SysEntry kFakeEntries[] = {
    reinterpret_cast<SysEntry>(&FakeNone),        reinterpret_cast<SysEntry>(&FakeUninit),
    reinterpret_cast<SysEntry>(&FakeNone),        reinterpret_cast<SysEntry>(&FakeNone),
    reinterpret_cast<SysEntry>(&FakeStart),       reinterpret_cast<SysEntry>(&FakeStep),
    reinterpret_cast<SysEntry>(&FakeResult),      reinterpret_cast<SysEntry>(&FakeAcceptsType),
    reinterpret_cast<SysEntry>(&FakeAcceptsPath), reinterpret_cast<SysEntry>(&FakeNone)};
int32_t FakeFactory(SysCompMgr* manager, void** out) {
  *out = new FakeGen{kFakeEntries, manager, nullptr, nullptr, 0, 0, 0, 0, 0, 0, 0};
  ++script.alive;
  return 0;
}

void Pump() {
  MSG m;
  while (PeekMessageW(&m, nullptr, 0, 0, PM_REMOVE)) DispatchMessageW(&m);
}

class ThumbFiles : public exiftest::PhotoTest {
 protected:
  void SetUp() override {
    exiftest::PhotoTest::SetUp();
    script = FakeScript{};
    ASSERT_EQ(SysCompMgrCreate(nullptr, &manager_), 0);
    ASSERT_EQ(ImgRegisterDecoders(manager_), 0);
    ASSERT_EQ(ImgRegisterEncoders(manager_), 0);
    std::filesystem::create_directories(root_ / "DCIM");
  }
  void TearDown() override {
    SysCompMgrDestroy(manager_);
    EXPECT_EQ(script.alive, 0);
    exiftest::PhotoTest::TearDown();
  }
  void UseFake() {
    ASSERT_EQ(SysCompMgrRegister(manager_, kFakeGenerator, 0x7000000, 255, 3, &FakeFactory), 0);
  }
  void AddPhoto(int w, int h, time_t when = 1700000000) {
    const std::string name = "DCIM/P" + std::to_string(names_.size()) + ".jpg";
    Put(name, imgw::Jpeg(w, h, 3, jpegtest::Pixels(w, h, 3), 60));
    names_.push_back(name);
    SetTime(name, when);
  }
  void SetTime(const std::string& name, time_t when) {
    const timespec t[2] = {{when, 0}, {when, 0}};
    ASSERT_EQ(utimensat(AT_FDCWD, Host(name).c_str(), t, 0), 0);
  }
  std::string Tn(int i, const std::string& folder = "DCIM/_cache/98007350/") const {
    return folder + "P" + std::to_string(i) + ".jpg.tn";
  }
  // An engine for the list, run on its timer until it is idle.
  std::unique_ptr<CTEngine> Engine(int32_t budgetKB = 800, int32_t width = 100,
                                   int32_t height = 75) {
    auto e = std::make_unique<CTEngine>(manager_);
    const ThumbEngineConfig config{kRgb565, width, height, &Count, nullptr, &PathAt, this};
    EXPECT_EQ(e->Init(&config), 0);
    e->settings.budgetKB = budgetKB;
    e->cacheMan.SetNotify(&Notified, this);
    return e;
  }
  void Run(CTEngine& e, int32_t first, int32_t last) {
    ASSERT_EQ(e.SetRange(first, last), 0);
    for (int i = 0; i < 2000 && e.driver.TimerArmed(); ++i) {
      ce::virtual_clock_advance(5);
      Pump();
    }
    EXPECT_FALSE(e.driver.TimerArmed());
    EXPECT_EQ(e.cacheMan.Phase(), 0);
  }
  static void Release(std::unique_ptr<CTEngine>& e) {
    e->Release();
    e.reset();
  }
  // The file with its marker restored, as djpeg sees it.
  bool DjpegReads(const std::string& tn) {
    exiftest::Bytes b = Get(tn);
    b.insert(b.begin(), {0xFF, 0xD8});
    Put("check.jpg", b);
    const std::string cmd = "djpeg -outfile /dev/null '" + Host("check.jpg") + "' 2>/dev/null";
    return std::system(cmd.c_str()) == 0;
  }
  static uint32_t TrailerTime(const exiftest::Bytes& b) {
    return ce::get_le32(b.data() + b.size() - 16);
  }
  static int32_t Count(int32_t* n, void* user) {
    *n = static_cast<int32_t>(static_cast<ThumbFiles*>(user)->names_.size());
    return 0;
  }
  static int32_t PathAt(int32_t i, WCHAR* out, void* user) {
    auto* t = static_cast<ThumbFiles*>(user);
    if (i < 0 || i >= static_cast<int32_t>(t->names_.size())) return 1;
    if (t->names_[i].empty()) {
      out[0] = 0;
      return 0;
    }
    const std::u16string p = Device(t->names_[i]);
    std::copy(p.begin(), p.end(), out);
    out[p.size()] = 0;
    return 0;
  }
  static void Notified(uint32_t event, int32_t index, void* user) {
    static_cast<ThumbFiles*>(user)->events_.push_back({event, index});
  }
  ce::VirtualClockScope clock_{1000};
  std::vector<std::string> names_;
  std::vector<std::pair<uint32_t, int32_t>> events_;
  SysCompMgr* manager_ = nullptr;
};

TEST_F(ThumbFiles, LargePicturesAreStoredReusedAndMadeAgainWhenChanged) {
  UseFake();
  AddPhoto(1024, 768);
  AddPhoto(320, 240);
  AddPhoto(800, 600);
  auto first = Engine();
  Run(*first, 0, 2);
  EXPECT_EQ(script.starts, 3);
  EXPECT_TRUE(Exists(Tn(0)));
  EXPECT_FALSE(Exists(Tn(1)));  // too small to be worth a file
  EXPECT_TRUE(Exists(Tn(2)));
  const exiftest::Bytes stored = Get(Tn(0));
  ASSERT_GT(stored.size(), 16u);
  EXPECT_FALSE(stored[0] == 0xFF && stored[1] == 0xD8);
  EXPECT_EQ(TrailerTime(stored), 1700000000u);
  Release(first);

  // A second engine reads the files: only the small picture is made.
  script.starts = 0;
  auto second = Engine();
  Run(*second, 0, 2);
  EXPECT_EQ(script.starts, 1);
  ImageFrame* thumb = nullptr;
  int32_t w = 0, h = 0;
  ASSERT_EQ(second->cacheMan.GetThumb(0, &thumb, &w, &h), 0);
  ASSERT_NE(thumb, nullptr);
  EXPECT_EQ(thumb->width, 100);
  EXPECT_EQ(thumb->height, 75);
  EXPECT_EQ(w, 1024);
  EXPECT_EQ(h, 768);
  EXPECT_EQ(
      EntryField(second->cacheMan.Active().Find(second->cacheMan.Active().At(0)->key)->flags, 2),
      kOriginFile);
  Release(second);

  // Rewritten one second later: made again, the stale file replaced; a
  // whole JPEG stored under a thumbnail's name is replaced as well.
  SetTime(names_[0], 1700000001);
  exiftest::Bytes whole = Get(names_[2]);
  Put(Tn(2), whole);
  script.starts = 0;
  auto third = Engine();
  Run(*third, 0, 2);
  EXPECT_EQ(script.starts, 3);
  EXPECT_EQ(TrailerTime(Get(Tn(0))), 1700000001u);
  const exiftest::Bytes remade = Get(Tn(2));
  EXPECT_FALSE(remade[0] == 0xFF && remade[1] == 0xD8);
  EXPECT_EQ(TrailerTime(remade), 1700000000u);
  Release(third);
}

// A portrait source, its sides distinct: the file's trailer holds the time,
// the width and the height in that order, and a fresh engine takes the
// source's size from the trailer (before anything reads the source again).
TEST_F(ThumbFiles, TheTrailersSourceSizeIsReadBackSideBySide) {
  UseFake();
  AddPhoto(600, 1000, 1700000123);
  auto first = Engine();
  Run(*first, 0, 0);
  Release(first);
  const exiftest::Bytes stored = Get(Tn(0));
  ASSERT_GT(stored.size(), 16u);
  const uint8_t* trailer = stored.data() + stored.size() - 16;
  EXPECT_EQ(ce::get_le32(trailer), 1700000123u);
  EXPECT_EQ(ce::get_le32(trailer + 4), 600u);
  EXPECT_EQ(ce::get_le32(trailer + 8), 1000u);

  script.starts = 0;
  auto second = Engine();
  Run(*second, 0, 0);
  EXPECT_EQ(script.starts, 0);  // taken from the file
  ASSERT_EQ(second->cacheMan.Active().Count(), 1);
  const ThumbCacheEntry* e = second->cacheMan.Active().At(0);
  EXPECT_EQ(EntryField(e->flags, 2), kOriginFile);
  EXPECT_EQ(e->sourceWidth, 600);
  EXPECT_EQ(e->sourceHeight, 1000);
  int32_t w = 0, h = 0;
  ImageFrame* thumb = nullptr;
  ASSERT_EQ(second->cacheMan.GetThumb(0, &thumb, &w, &h), 0);
  EXPECT_EQ(w, 600);
  EXPECT_EQ(h, 1000);
  Release(second);
}

TEST_F(ThumbFiles, EveryWrittenFileOpensInDjpeg) {
  if (std::system("command -v djpeg >/dev/null 2>&1") != 0) GTEST_SKIP() << "needs djpeg";
  UseFake();
  AddPhoto(1024, 768);
  AddPhoto(641, 480);
  AddPhoto(2000, 1500);
  auto e = Engine();
  const WCHAR* texts[2] = {u"/DCIM/", u"/Thumbs"};
  ASSERT_EQ(e->SetProp(kTEPropFolders, texts, sizeof(texts)), 0);
  Run(*e, 0, 2);
  for (int i = 0; i < 3; ++i) {
    ASSERT_TRUE(Exists(Tn(i, "Thumbs/_cache/98007350/"))) << i;
    EXPECT_TRUE(DjpegReads(Tn(i, "Thumbs/_cache/98007350/"))) << i;
  }
  Release(e);
}

// Small thumbnails (below 100 x 100) of large pictures are made from the
// large thumbnail's file when one stands, else from the picture, and kept
// as ".tn" files of their own size.
TEST_F(ThumbFiles, SmallThumbnailsOfLargePicturesAreMadeFromTheLargeFiles) {
  UseFake();
  AddPhoto(1024, 768);
  AddPhoto(1024, 768);
  auto large = Engine();
  Run(*large, 0, 1);
  Release(large);
  ASSERT_TRUE(Exists(Tn(0)));
  ASSERT_TRUE(Exists(Tn(1)));
  std::filesystem::remove(Host(Tn(1)));

  script = FakeScript{};
  events_.clear();
  auto small = Engine(800, 48, 36);
  Run(*small, 0, 1);
  // P0 from its 100 x 75 file, P1 (whose file is gone) from the picture.
  EXPECT_EQ(script.starts, 2);
  EXPECT_EQ(script.sourceWidths, (std::vector<int32_t>{100, 1024}));
  EXPECT_EQ(events_,
            (std::vector<std::pair<uint32_t, int32_t>>{{kThumbReady, 0}, {kThumbReady, 1}}));
  for (int i = 0; i < 2; ++i) {
    ImageFrame* thumb = nullptr;
    int32_t w = 0, h = 0;
    ASSERT_EQ(small->cacheMan.GetThumb(i, &thumb, &w, &h), 0) << i;
    ASSERT_NE(thumb, nullptr) << i;
    EXPECT_EQ(thumb->width, 48);
    EXPECT_EQ(thumb->height, 36);
    EXPECT_EQ(w, 1024) << i;  // the picture's own size, not the large file's
    EXPECT_EQ(h, 768) << i;
    small->cacheMan.ReleaseThumb(i);
  }
  Release(small);
  std::vector<std::string> written;
  for (const auto& f : std::filesystem::recursive_directory_iterator(Host("DCIM/_cache")))
    if (f.is_regular_file()) written.push_back(f.path().lexically_relative(root_).string());
  std::sort(written.begin(), written.end());
  ASSERT_EQ(written.size(), 3u);
  const std::string folder = written[0].substr(0, written[0].rfind('/') + 1);
  EXPECT_NE(folder, "DCIM/_cache/98007350/");
  EXPECT_EQ(written, (std::vector<std::string>{folder + "P0.jpg.tn", folder + "P1.jpg.tn", Tn(0)}));
  // A third engine of the small size finds them without a generator.
  script = FakeScript{};
  auto again = Engine(800, 48, 36);
  Run(*again, 0, 1);
  EXPECT_EQ(script.starts, 0);
  Release(again);
  if (std::system("command -v djpeg >/dev/null 2>&1") != 0) GTEST_SKIP() << "needs djpeg";
  EXPECT_TRUE(DjpegReads(folder + "P0.jpg.tn"));
  EXPECT_TRUE(DjpegReads(folder + "P1.jpg.tn"));
}

TEST_F(ThumbFiles, OrphanPassAndRedirects) {
  UseFake();
  for (int i = 0; i < 3; ++i) AddPhoto(1024, 768);
  auto first = Engine();
  Run(*first, 0, 2);
  Release(first);
  ASSERT_TRUE(Exists(Tn(2)));
  // P2 no longer listed; a new picture makes the engine write to the
  // folder, which the orphan pass then scans.
  Put("DCIM/Q.jpg", imgw::Jpeg(1024, 768, 3, jpegtest::Pixels(1024, 768, 3), 60));
  names_[2] = "DCIM/Q.jpg";
  auto second = Engine();
  Run(*second, 0, 2);
  EXPECT_TRUE(Exists("DCIM/_cache/98007350/Q.jpg.tn"));
  EXPECT_TRUE(Exists(Tn(0)));
  EXPECT_TRUE(Exists(Tn(1)));
  EXPECT_FALSE(Exists(Tn(2)));
  Release(second);

  // A redirect: the tree's files go under the root.
  auto third = Engine();
  const WCHAR* texts[2] = {u"/DCIM", u"/Thumbs"};
  EXPECT_EQ(third->SetProp(kTEPropFolders, texts, 4), 2);
  ASSERT_EQ(third->SetProp(kTEPropFolders, texts, sizeof(texts)), 0);
  SetTime(names_[1], 1700000009);
  Run(*third, 0, 2);
  EXPECT_TRUE(Exists(Tn(1, "Thumbs/_cache/98007350/")));
  EXPECT_TRUE(Exists(Tn(0, "Thumbs/_cache/98007350/")));
  Release(third);
}

// An empty path names no picture: the item fails once and the work ends.
TEST_F(ThumbFiles, AnEmptyPathCountsAsFailed) {
  UseFake();
  names_.push_back("");
  AddPhoto(120, 90);
  auto e = Engine();
  Run(*e, 0, 1);
  EXPECT_EQ(events_,
            (std::vector<std::pair<uint32_t, int32_t>>{{kThumbFailed, 0}, {kThumbReady, 1}}));
  EXPECT_EQ(script.starts, 1);
  Release(e);
}

TEST_F(ThumbFiles, PresentThumbnailsAndHeldThumbnails) {
  UseFake();
  for (int i = 0; i < 5; ++i) AddPhoto(120, 90);
  // 30 KB: room for two 100 x 75 thumbnails of 15,000 bytes.
  auto e = Engine(30);
  Run(*e, 0, 0);
  ASSERT_EQ(e->settings.Capacity(), 2);
  EXPECT_EQ(script.starts, 2);  // item 0 and the one ahead
  // Switched on while its timer runs: the timer keeps running, no failure.
  ASSERT_EQ(e->SetRange(0, 0), 0);
  ASSERT_TRUE(e->driver.TimerArmed());
  EXPECT_EQ(e->SetEnabled(1), 0);
  EXPECT_TRUE(e->driver.TimerArmed());
  EXPECT_EQ(e->SetEnabled(0), 0);
  EXPECT_FALSE(e->driver.TimerArmed());
  EXPECT_EQ(e->SetEnabled(0), 0);
  EXPECT_EQ(e->SetEnabled(1), 0);
  EXPECT_TRUE(e->driver.TimerArmed());
  Run(*e, 0, 0);
  // Asked again: present, told without work.
  events_.clear();
  ASSERT_EQ(e->cacheMan.SetRange(0, 0), 0);
  EXPECT_EQ(e->cacheMan.StartTask(), -2);
  EXPECT_EQ(script.starts, 2);
  EXPECT_EQ(e->cacheMan.StepItem(), 0);
  EXPECT_EQ(events_, (std::vector<std::pair<uint32_t, int32_t>>{{kThumbReady, 0}}));
  Run(*e, 0, 0);
  // Item 0 held while the list moves on: recycling spares it.
  ImageFrame* held = nullptr;
  ASSERT_EQ(e->cacheMan.GetThumb(0, &held, nullptr, nullptr), 0);
  ASSERT_NE(held, nullptr);
  Run(*e, 3, 3);
  EXPECT_EQ(script.starts, 4);
  const uint16_t corner = reinterpret_cast<uint16_t*>(held->planes[0])[0];
  EXPECT_EQ(corner, 0);  // still ours to draw
  EXPECT_EQ(e->cacheMan.Reserve().Count(), 1);
  EXPECT_EQ(e->cacheMan.Reserve().At(0)->thumb, held);
  EXPECT_EQ(e->cacheMan.ReleaseThumb(0), 0);
  Release(e);
}

TEST_F(ThumbFiles, BrokenPicturesAreSkippedAndAFullCardKeepsTheThumbnailInMemory) {
  ASSERT_EQ(TGRegister(manager_), 0);
  AddPhoto(1024, 768);
  const exiftest::Bytes good = Get(names_[0]);
  // Cut inside its headers.
  Put("DCIM/P1.jpg", exiftest::Bytes(good.begin(), good.begin() + 300));
  Put("DCIM/P2.jpg", {});
  names_.push_back("DCIM/P1.jpg");
  names_.push_back("DCIM/P2.jpg");
  AddPhoto(1024, 768);
  ce::fail_file_writes_from(1);
  auto e = Engine();
  Run(*e, 0, 3);
  ce::fail_file_writes_from(0);
  const std::vector<std::pair<uint32_t, int32_t>> told = {
      {kThumbReady, 0}, {kThumbFailed, 1}, {kThumbFailed, 2}, {kThumbReady, 3}};
  EXPECT_EQ(events_, told);
  EXPECT_FALSE(Exists(Tn(0)));
  EXPECT_FALSE(Exists(Tn(3)));
  ImageFrame* thumb = nullptr;
  ASSERT_EQ(e->cacheMan.GetThumb(3, &thumb, nullptr, nullptr), 0);
  EXPECT_NE(thumb, nullptr);
  const ThumbCacheEntry* entry = e->cacheMan.Active().At(3);
  ASSERT_NE(entry, nullptr);
  EXPECT_EQ(EntryField(entry->flags, 3), kFileFailed);
  e->cacheMan.ReleaseThumb(3);
  Release(e);
}

}  // namespace
