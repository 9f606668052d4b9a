// The thumbnail engine's scheduling: capacities by format, the order of a
// visible range and its neighbours by scrolling direction, the store test
// for thumbnail files, the cache manager's phases over photos on disk, and
// the task driver stepping it on a one-shot timer until the work ends.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "ce/clock.h"
#include "ce/winuser.h"
#include "exiftest.h"
#include "media/frameroutines.h"
#include "media/thumbengine.h"

namespace {

// At two bytes a pixel a 100 x 75 thumbnail takes 15,000 bytes. The capacities and budget limits
// expected below rest on that figure.
constexpr uint32_t kRgb565 = 0x15000454;

TEST(ThumbSettings, CapacityByFormat) {
  // The budget is in KB, so 800 gives 819,200 bytes and 819,200 / 15,000 = 54 whole thumbnails.
  // Width 101 gives 53, which fits rows padded to four bytes: 204 x 75 = 15,300, while unpadded
  // rows of 202 bytes would still give 54. A zero width gives 0 instead of a division by zero, and
  // 14 KB is 14,336 bytes, less than one thumbnail.
  const struct {
    uint32_t format;
    int32_t w, h, budget, capacity;
  } cases[] = {{0x15000454, 100, 75, 800, 54}, {0x15001454, 100, 75, 800, 54},
               {0x16000777, 100, 75, 800, 36}, {0x37001777, 100, 75, 800, 27},
               {0x50001811, 100, 75, 800, 60}, {0x50000800, 100, 75, 800, 30},
               {0x50000801, 100, 75, 800, 45}, {0x12345678, 100, 75, 800, 10},
               {0x15000454, 0, 75, 800, 0},    {0x15000454, 101, 75, 800, 53},
               {0x15000454, 100, 75, 14, 0}};
  for (const auto& c : cases) {
    int32_t rest = -1;
    EXPECT_EQ(CTESettings::ThumbCapacity(c.w, c.h, c.format, c.budget, &rest), c.capacity)
        << std::hex << c.format << std::dec << " " << c.w;
  }
  // The remainder is what whole thumbnails leave of the budget, here 819,200 - 810,000 = 9,200
  // bytes.
  int32_t rest = 0;
  CTESettings::ThumbCapacity(100, 75, kRgb565, 800, &rest);
  EXPECT_EQ(rest, 800 * 1024 - 54 * 15000);
}

// Settings are set up in two steps: SetTarget takes format, width and height in that order, then
// Apply works out the capacity. Without a manager nothing is shared between two settings objects.
CTESettings Applied(uint32_t format, int32_t w, int32_t h, SysCompMgr* manager = nullptr) {
  CTESettings s;
  const uint32_t init[3] = {format, static_cast<uint32_t>(w), static_cast<uint32_t>(h)};
  s.SetTarget(init);
  EXPECT_EQ(s.Apply(manager), 0);
  return s;
}

// The stored order ends at the first -1, so whatever lies behind that mark is not part of the
// queue and must not be compared.
std::vector<int32_t> Order(const CTESettings& s) {
  std::vector<int32_t> v;
  for (int32_t i : s.Order()) {
    if (i == -1) break;
    v.push_back(i);
  }
  return v;
}

// Both ends are included: Span(99, 90, -1) gives ten values, 99 down to 90. The sign of step
// selects the end test, so it must not be 0 and must point from the first value towards the last.
std::vector<int32_t> Span(int32_t from, int32_t to, int32_t step = 1) {
  std::vector<int32_t> v;
  for (int32_t i = from; step > 0 ? i <= to : i >= to; i += step) v.push_back(i);
  return v;
}

std::vector<int32_t> Join(std::initializer_list<std::vector<int32_t>> parts) {
  std::vector<int32_t> v;
  for (const auto& p : parts) v.insert(v.end(), p.begin(), p.end());
  return v;
}

// The ranges below build on each other, because the direction comes from comparing a range with
// the one set before it. Reordering them changes the expected lists.
TEST(ThumbSettings, OrderFollowsTheScrolling) {
  CTESettings s = Applied(kRgb565, 100, 75);
  // Twenty visible items leave 34 of the 54 places for neighbours. The side being scrolled towards
  // gets 24 and the other side 10.
  ASSERT_EQ(s.Capacity(), 54);
  // Forward: 20 visible, 24 after, 10 before.
  ASSERT_EQ(s.SetRange(100, 119, 999), 0);
  EXPECT_TRUE(s.Forward());
  EXPECT_EQ(Order(s), Join({Span(100, 119), Span(120, 143), Span(99, 90, -1)}));
  EXPECT_EQ(s.Lowest(), 90);
  EXPECT_EQ(s.Highest(), 143);
  // Backward: 24 before first, then 10 after.
  ASSERT_EQ(s.SetRange(50, 69, 999), 0);
  EXPECT_FALSE(s.Forward());
  EXPECT_EQ(Order(s), Join({Span(50, 69), Span(49, 26, -1), Span(70, 79)}));
  // The cursor walks the list and ends with -1.
  s.ResetCursor();
  EXPECT_EQ(s.NextOrderIndex(), 50);
  // One index is already taken, so 53 more calls use up all 54. After that the cursor stays at -1
  // instead of starting over.
  for (int i = 1; i < 54; ++i) s.NextOrderIndex();
  EXPECT_EQ(s.NextOrderIndex(), -1);
  EXPECT_EQ(s.NextOrderIndex(), -1);
  // At index 0 nothing is queued before: the list ends earlier. Near
  // the end nothing is queued after.
  ASSERT_EQ(s.SetRange(0, 19, 999), 0);
  EXPECT_FALSE(s.Forward());
  EXPECT_EQ(Order(s), Join({Span(0, 19), Span(20, 29)}));
  EXPECT_EQ(s.Lowest(), 0);
  // The third argument is the last valid index, not a count: with 25, item 25 itself is still
  // queued and nothing beyond it.
  ASSERT_EQ(s.SetRange(0, 19, 25), 0);
  EXPECT_EQ(Order(s), Join({Span(0, 19), Span(20, 25)}));
  // Wider than the capacity: cut from the first index.
  ASSERT_EQ(s.SetRange(10, 200, 999), 0);
  EXPECT_EQ(s.Last(), 63);
  EXPECT_EQ(Order(s), Span(10, 63));
  // A negative first index and a range whose end lies before its start are both refused with 2.
  EXPECT_EQ(s.SetRange(-1, 5, 9), 2);
  EXPECT_EQ(s.SetRange(6, 5, 9), 2);
}

// The two settings share only the manager. The large one must be applied first, since its Apply
// leaves 120 x 90 there for the small one to pick up.
TEST(ThumbSettings, SmallModeReadsTheLargeSizePublished) {
  SysCompMgr* manager = nullptr;
  ASSERT_EQ(SysCompMgrCreate(nullptr, &manager), 0);
  CTESettings large = Applied(kRgb565, 120, 90, manager);
  EXPECT_EQ(large.smallThumbs, 0);
  CTESettings small = Applied(kRgb565, 90, 90, manager);
  EXPECT_EQ(small.smallThumbs, 1);
  EXPECT_EQ(small.largeWidth, 120);
  EXPECT_EQ(small.largeHeight, 90);
  // Applied once: a second call changes nothing.
  small.budgetKB = 1;
  EXPECT_EQ(small.Apply(manager), 0);
  EXPECT_EQ(small.Capacity(), CTESettings::ThumbCapacity(90, 90, kRgb565, 800, nullptr));
  CTESettings none;
  const uint32_t init[3] = {kRgb565, 100, 75};
  none.SetTarget(init);
  // 14 KB holds no thumbnail of 15,000 bytes, and Apply reports a capacity of 0 as error 2.
  none.budgetKB = 14;
  EXPECT_EQ(none.Apply(manager), 2);
  SysCompMgrDestroy(manager);
}

TEST(ThumbSettings, OnlyBigPhotosGoToFiles) {
  const CTESettings large = Applied(kRgb565, 100, 75);
  CTESettings small = Applied(kRgb565, 60, 45);
  ImageFrame frame{};
  // The source must exceed a limit that depends on the thumbnail size: 640 x 480 for the large
  // target, 320 x 240 for the small one, with equality not enough. The 641 x 480 rows then change
  // one hex digit of the flags at a time. Counted from the right, a 1 in the first digit, a 2 in
  // the third or an E in the fourth prevents storing, while a 1 in the third still allows it.
  const struct {
    int32_t w, h;
    uint32_t flags;
    int32_t large, small;
  } cases[] = {{640, 480, 0x10312, 0, 1}, {641, 480, 0x10312, 1, 1}, {320, 240, 0x10312, 0, 0},
               {321, 240, 0x10312, 0, 1}, {641, 480, 0x10212, 0, 0}, {641, 480, 0x1E312, 0, 0},
               {641, 480, 0x10311, 0, 0}, {641, 480, 0x10112, 1, 1}};
  for (const auto& c : cases) {
    ThumbCacheEntry e{};
    e.thumb = &frame;
    e.sourceWidth = c.w, e.sourceHeight = c.h, e.flags = c.flags;
    EXPECT_EQ(large.ShouldStore(&e), c.large) << c.w << "x" << c.h << " " << std::hex << c.flags;
    EXPECT_EQ(small.ShouldStore(&e), c.small) << c.w << "x" << c.h << " " << std::hex << c.flags;
  }
  // Size and flags would qualify here, but the entry has no thumbnail, so there is nothing to
  // write.
  ThumbCacheEntry empty{};
  empty.sourceWidth = 2000, empty.sourceHeight = 2000, empty.flags = 0x10312;
  EXPECT_EQ(large.ShouldStore(&empty), 0);
}

// A list of photos in a fresh device root.
class ThumbList : public exiftest::PhotoTest {
 protected:
  // The base set-up comes first because root_ is used here. The decoders, encoders and thumbnail
  // generator have to be registered before a cache is initialised on this manager.
  void SetUp() override {
    exiftest::PhotoTest::SetUp();
    ASSERT_EQ(SysCompMgrCreate(nullptr, &manager_), 0);
    ASSERT_EQ(ImgRegisterDecoders(manager_), 0);
    ASSERT_EQ(ImgRegisterEncoders(manager_), 0);
    ASSERT_EQ(TGRegister(manager_), 0);
    std::filesystem::create_directories(root_ / "DCIM");
  }
  // Caches and drivers local to a test body are already destroyed when this runs, so none of them
  // outlives the manager.
  void TearDown() override {
    SysCompMgrDestroy(manager_);
    exiftest::PhotoTest::TearDown();
  }
  // The name uses the list length before the push, so the number in the file name equals the list
  // index: P1.jpg is item 1.
  void AddPhoto(int w, int h) {
    const std::string name = "DCIM/P" + std::to_string(names_.size()) + ".jpg";
    Put(name, imgw::Jpeg(w, h, 3, jpegtest::Pixels(w, h, 3), 60));
    names_.push_back(name);
  }
  // The file exists and has a photo's name but holds no JPEG data, so the failure comes from
  // decoding and not from a missing path.
  void AddBroken() {
    const std::string name = "DCIM/P" + std::to_string(names_.size()) + ".jpg";
    Put(name, exiftest::Bytes(100, 0x11));
    names_.push_back(name);
  }
  static int32_t Count(int32_t* n, void* user) {
    *n = static_cast<int32_t>(static_cast<ThumbList*>(user)->names_.size());
    return 0;
  }
  // Returns 1 for an index outside the list. The size of out is not passed, so the caller's buffer
  // must hold the whole path and the closing zero.
  static int32_t PathAt(int32_t i, WCHAR* out, void* user) {
    auto* t = static_cast<ThumbList*>(user);
    if (i < 0 || i >= static_cast<int32_t>(t->names_.size())) return 1;
    const std::u16string p = Device(t->names_[i]);
    std::copy(p.begin(), p.end(), out);
    out[p.size()] = 0;
    return 0;
  }
  // Events are kept in order of arrival, so the comparisons in the tests check the sequence as
  // well as the content.
  static void Notified(uint32_t event, int32_t index, void* user) {
    static_cast<ThumbList*>(user)->events_.push_back({event, index});
  }
  std::vector<std::string> names_;
  std::vector<std::pair<uint32_t, int32_t>> events_;
  SysCompMgr* manager_ = nullptr;
};

// Dispatches what is queued and returns without waiting. The virtual clock must be advanced first,
// or no timer message is due and nothing runs.
void Pump() {
  MSG m;
  while (PeekMessageW(&m, nullptr, 0, 0, PM_REMOVE)) DispatchMessageW(&m);
}

// Sizes are chosen around the 640 x 480 limit for files: item 0 equals it, item 1 passes it by one
// pixel, item 3 is far below and item 4 well above. Item 2 cannot be decoded.
TEST_F(ThumbList, PhasesMakeTheVisibleThumbnailsAndWriteFilesForBigPhotos) {
  AddPhoto(640, 480);
  AddPhoto(641, 480);
  AddBroken();
  AddPhoto(120, 90);
  AddPhoto(800, 600);
  CTESettings settings;
  const uint32_t init[3] = {kRgb565, 100, 75};
  settings.SetTarget(init);
  ASSERT_EQ(settings.Apply(manager_), 0);
  CTECacheMan cache(manager_, &settings);
  ASSERT_EQ(cache.Init(&Count, &PathAt, this), 0);
  cache.SetNotify(&Notified, this);
  ASSERT_EQ(cache.SetRange(0, 3), 0);
  EXPECT_EQ(cache.Phase(), 1);
  int steps = 0;
  // Step returns 0 while work is left. The limit of 1000 turns work that never ends into a failed
  // phase check instead of a hang.
  while (cache.Step() == 0 && ++steps < 1000) {
  }
  EXPECT_EQ(cache.Phase(), 0);
  // Visible items are told; item 4 lies outside the range.
  const std::vector<std::pair<uint32_t, int32_t>> told = {
      {kThumbReady, 0}, {kThumbReady, 1}, {kThumbFailed, 2}, {kThumbReady, 3}};
  EXPECT_EQ(events_, told);
  // The failed item and item 4, queued as a neighbour, also have entries, so all five are active.
  EXPECT_EQ(cache.Active().Count(), 5);
  EXPECT_FALSE(Exists("DCIM/_cache/98007350/P0.jpg.tn"));
  EXPECT_TRUE(Exists("DCIM/_cache/98007350/P1.jpg.tn"));
  EXPECT_FALSE(Exists("DCIM/_cache/98007350/P3.jpg.tn"));
  // Item 4 gets its file although it is not visible and no event was sent for it. Writing depends
  // on the photo's size, not on the range.
  EXPECT_TRUE(Exists("DCIM/_cache/98007350/P4.jpg.tn"));
  ImageFrame* thumb = nullptr;
  int32_t w = 0, h = 0;
  ASSERT_EQ(cache.GetThumb(1, &thumb, &w, &h), 0);
  ASSERT_NE(thumb, nullptr);
  EXPECT_EQ(thumb->width, 100);
  EXPECT_EQ(thumb->height, 74);  // 641 x 480 fitted in 1/1024 steps
  EXPECT_EQ(w, 641);
  // Each thumbnail handed out by GetThumb is given back by index once the caller has finished with
  // it.
  EXPECT_EQ(cache.ReleaseThumb(1), 0);
  ImageFrame* untouched = reinterpret_cast<ImageFrame*>(0x1);
  EXPECT_EQ(cache.GetThumb(99, &untouched, nullptr, nullptr), 1);
  // The same range again: thumbnails are taken back without work, the
  // failed item is not tried again.
  events_.clear();
  ASSERT_EQ(cache.SetRange(0, 3), 0);
  // Setting a range moves all entries to the reserve. Each StepItem then takes one back for a
  // visible item, so after four steps only the entry of item 4 is left there.
  EXPECT_EQ(cache.Reserve().Count(), 5);
  for (int i = 0; i < 4; ++i) EXPECT_EQ(cache.StepItem(), 0) << i;
  EXPECT_EQ(events_, told);
  EXPECT_EQ(cache.Reserve().Count(), 1);
}

TEST_F(ThumbList, ThumbnailFilesAreReadBackForAFreshCache) {
  AddPhoto(1024, 768);
  CTESettings settings;
  const uint32_t init[3] = {kRgb565, 100, 75};
  settings.SetTarget(init);
  ASSERT_EQ(settings.Apply(manager_), 0);
  {
    // This cache lives only in the inner block. Its entries are gone when the second one starts,
    // so the thumbnail file is all that the two can share.
    CTECacheMan cache(manager_, &settings);
    ASSERT_EQ(cache.Init(&Count, &PathAt, this), 0);
    ASSERT_EQ(cache.SetRange(0, 0), 0);
    while (cache.Step() == 0) {
    }
    ASSERT_TRUE(Exists("DCIM/_cache/98007350/P0.jpg.tn"));
  }
  CTECacheMan fresh(manager_, &settings);
  ASSERT_EQ(fresh.Init(&Count, &PathAt, this), 0);
  ASSERT_EQ(fresh.SetRange(0, 0), 0);
  // A single step is enough, since the thumbnail is loaded from its file. The entry still reports
  // the photo's full width of 1024 next to a thumbnail 100 wide.
  EXPECT_EQ(fresh.StepItem(), 0);
  ASSERT_EQ(fresh.Active().Count(), 1);
  const ThumbCacheEntry* e = fresh.Active().At(0);
  EXPECT_EQ(EntryField(e->flags, 2), kOriginFile);
  EXPECT_EQ(e->sourceWidth, 1024);
  EXPECT_EQ(static_cast<ImageFrame*>(e->thumb)->width, 100);
}

TEST_F(ThumbList, EmptyListsAndMissingGenerators) {
  CTESettings settings;
  const uint32_t init[3] = {kRgb565, 100, 75};
  settings.SetTarget(init);
  ASSERT_EQ(settings.Apply(manager_), 0);
  CTECacheMan cache(manager_, &settings);
  ASSERT_EQ(cache.Init(&Count, &PathAt, this), 0);
  // An empty list passes Init and is refused only when a range is set, because the count matters
  // only then.
  EXPECT_EQ(cache.SetRange(0, 3), kSysNotAvailable);
  SysCompMgr* bare = nullptr;
  ASSERT_EQ(SysCompMgrCreate(nullptr, &bare), 0);
  // No thumbnail generator was registered with this manager, so Init answers 3 even though the
  // callbacks are valid.
  CTECacheMan none(bare, &settings);
  EXPECT_EQ(none.Init(&Count, &PathAt, this), 3);
  SysCompMgrDestroy(bare);
}

// The driver steps the cache manager every 5 ms; when the work ends it
// stays running without a timer until a new range restarts it.
TEST_F(ThumbList, DriverRunsUntilTheWorkEnds) {
  ce::VirtualClockScope clock(1000);
  for (int i = 0; i < 3; ++i) AddPhoto(64, 48);
  CTESettings settings;
  const uint32_t init[3] = {kRgb565, 32, 24};
  settings.SetTarget(init);
  ASSERT_EQ(settings.Apply(manager_), 0);
  CTECacheMan cache(manager_, &settings);
  ASSERT_EQ(cache.Init(&Count, &PathAt, this), 0);
  // Declared after the cache, so it is destroyed first, while the cache it steps still exists.
  CTETaskDriver driver;
  driver.SetCacheMan(&cache);
  // A stopped driver can be neither resumed nor paused; both answer 2 and leave it stopped.
  EXPECT_EQ(driver.Resume(), 2);
  EXPECT_EQ(driver.Pause(), 2);
  ASSERT_EQ(cache.SetRange(0, 2), 0);
  ASSERT_EQ(driver.Start(), 0);
  EXPECT_EQ(driver.GetState(), CTETaskDriver::kRunning);
  EXPECT_EQ(driver.Start(), 2);  // already running: Resume answers 2
  EXPECT_EQ(driver.GetState(), CTETaskDriver::kRunning);
  int ticks = 0;
  // Each round moves the clock by one 5 ms period and lets the timer message run one step. The
  // timer is one-shot, so it stays armed only if that step sets it again, and the loop ends with
  // the work.
  while (driver.TimerArmed() && ticks < 500) {
    ce::virtual_clock_advance(5);
    Pump();
    ++ticks;
  }
  EXPECT_LT(ticks, 500);
  EXPECT_EQ(cache.Phase(), 0);
  EXPECT_EQ(driver.GetState(), CTETaskDriver::kRunning);
  EXPECT_FALSE(driver.TimerArmed());
  EXPECT_EQ(cache.Active().Count(), 3);
  // A new range: stop, set, start again.
  EXPECT_EQ(driver.Stop(), 0);
  EXPECT_EQ(driver.GetState(), CTETaskDriver::kStopped);
  ASSERT_EQ(cache.SetRange(1, 2), 0);
  ASSERT_EQ(driver.Start(), 0);
  EXPECT_TRUE(driver.TimerArmed());
  // Pausing removes the timer but keeps the driver's place, so Resume, unlike before the first
  // Start, is now accepted and arms the timer again.
  EXPECT_EQ(driver.Pause(), 0);
  EXPECT_FALSE(driver.TimerArmed());
  EXPECT_EQ(driver.GetState(), CTETaskDriver::kPaused);
  EXPECT_EQ(driver.Resume(), 0);
  EXPECT_TRUE(driver.TimerArmed());
}

TEST(ThumbCacheList, VictimsComeFromOutsideTheWindow) {
  CTECacheList list;
  list.Init(nullptr, 0, &FrameDestroy);
  uint8_t key[16] = {};
  // The entries get the indexes 0, 10, 20, 30 and 40, and their keys differ only in the first
  // byte. Key 3 is therefore found at position 3, which is not its photo index of 30.
  for (int i = 0; i < 5; ++i) {
    key[0] = static_cast<uint8_t>(i);
    list.Add(key)->index = i * 10;
  }
  key[0] = 3;
  int32_t at = -2;
  ASSERT_NE(list.Find(key, &at), nullptr);
  EXPECT_EQ(at, 3);
  // Only 30 and 40 lie outside 0 to 25. Recycle takes the victim out of the list and hands it to
  // the caller, who has to reuse or free it.
  ThumbCacheEntry* v = list.Recycle(0, 25);
  ASSERT_NE(v, nullptr);
  EXPECT_EQ(list.Count(), 4);
  EXPECT_EQ(v->index, 0);  // zeroed: it was index 40
  SysMemFree(nullptr, v);
  ThumbCacheEntry* first = list.Recycle(0, 100);  // none outside: the first
  EXPECT_EQ(list.Count(), 3);
  SysMemFree(nullptr, first);
  // The entries left are 10, 20 and 30. Marking the first as handed out makes ReleaseAll(true)
  // spare it and drop the other two.
  list.At(0)->flags = WithField(0, 4, kUseHanded);
  list.ReleaseAll(true);
  EXPECT_EQ(list.Count(), 1);
}

}  // namespace

namespace {

// The component's functions are fetched by slot number, and each call pairs the number with one of
// these types by hand: 4 ActiveFn, 6 GetPropFn, 7 PropFn, 8 NotifyFn, 11 GetThumbFn, 13
// SetRangeFn. A changed signature has to be changed here as well.
typedef int32_t (*SetRangeFn)(void*, int32_t, int32_t);
typedef int32_t (*PropFn)(void*, uint32_t, const void*, int32_t);
typedef int32_t (*GetPropFn)(void*, uint32_t, void*, int32_t);
typedef int32_t (*NotifyFn)(void*, TENotifyFn, void*);
typedef int32_t (*GetThumbFn)(void*, int32_t, ImageFrame**, int32_t*, int32_t*);
typedef int32_t (*ActiveFn)(void*, int32_t);

// The engine through its component entries, stepped by its timer.
TEST_F(ThumbList, EngineComponentMakesTheVisibleThumbnails) {
  ce::VirtualClockScope clock(5000);
  for (int i = 0; i < 4; ++i) AddPhoto(96, 64);
  ASSERT_EQ(ThumbEngineRegister(manager_), 0);
  void* c = nullptr;
  ASSERT_EQ(SysCompMgrCreateInstance(manager_, kClassThumbEngine, &c), 0);
  const int32_t budget = 300;
  // The component exists but is not initialised yet, so properties are not available. A null
  // configuration is then refused with 2, and a later valid one is still accepted.
  EXPECT_EQ(SysCompEntry<PropFn>(c, 7)(c, kTEPropBudget, &budget, 4), kSysNotAvailable);
  EXPECT_EQ(SysCompInit(c, nullptr), 2);
  const ThumbEngineConfig config{kRgb565, 48, 32, &Count, nullptr, &PathAt, this};
  ASSERT_EQ(SysCompInit(c, &config), 0);
  const int32_t zero = 0;
  EXPECT_EQ(SysCompEntry<PropFn>(c, 7)(c, kTEPropBudget, &budget, 4), 0);
  // A budget of 0 is answered with success but ignored: the value read back below is still 300.
  EXPECT_EQ(SysCompEntry<PropFn>(c, 7)(c, kTEPropBudget, &zero, 4), 0);
  int32_t got = 0;
  EXPECT_EQ(SysCompEntry<GetPropFn>(c, 6)(c, kTEPropBudget, &got, 4), 0);
  EXPECT_EQ(got, 300);
  // The store setting can be written but not read. Writing it with a size of 2 instead of 4 is
  // also refused with 2, while an unknown property gives 3.
  EXPECT_EQ(SysCompEntry<GetPropFn>(c, 6)(c, kTEPropStoreFiles, &got, 4), 2);
  EXPECT_EQ(SysCompEntry<PropFn>(c, 7)(c, kTEPropStoreFiles, &zero, 2), 2);
  EXPECT_EQ(SysCompEntry<PropFn>(c, 7)(c, 0xA6FFFF, &zero, 4), 3);
  EXPECT_EQ(SysCompEntry<PropFn>(c, 7)(c, kTEPropStoreFiles, &zero, 4), 0);
  EXPECT_EQ(SysCompEntry<NotifyFn>(c, 8)(c, &Notified, this), 0);
  ASSERT_EQ(SysCompEntry<SetRangeFn>(c, 13)(c, 0, 1), 0);
  // Setting the range has already started the engine's own timer, so the clock only has to move.
  // The loop stops at two events or after 400 periods, and items 2 and 3 send none because they
  // are not visible.
  for (int i = 0; i < 400 && events_.size() < 2; ++i) {
    ce::virtual_clock_advance(5);
    Pump();
  }
  const std::vector<std::pair<uint32_t, int32_t>> told = {{kThumbReady, 0}, {kThumbReady, 1}};
  EXPECT_EQ(events_, told);
  ImageFrame* thumb = nullptr;
  int32_t w = 0, h = 0;
  ASSERT_EQ(SysCompEntry<GetThumbFn>(c, 11)(c, 1, &thumb, &w, &h), 0);
  ASSERT_NE(thumb, nullptr);
  EXPECT_EQ(thumb->width, 48);
  EXPECT_EQ(w, 96);
  EXPECT_EQ(SysCompEntry<ActiveFn>(c, 4)(c, 0), 0);
  EXPECT_EQ(SysCompUninit(c), 0);
  EXPECT_FALSE(Exists("DCIM/_cache"));
}

// The too small budget is accepted as a property and fails only at SetRange, where 14,336 bytes
// turn out to hold no thumbnail.
TEST_F(ThumbList, EngineRefusesABudgetBelowOneThumbnail) {
  AddPhoto(32, 32);
  ASSERT_EQ(ThumbEngineRegister(manager_), 0);
  void* c = nullptr;
  ASSERT_EQ(SysCompMgrCreateInstance(manager_, kClassThumbEngine, &c), 0);
  const ThumbEngineConfig config{kRgb565, 100, 75, &Count, nullptr, &PathAt, this};
  ASSERT_EQ(SysCompInit(c, &config), 0);
  const int32_t budget = 14;  // 15,000 bytes a thumbnail
  ASSERT_EQ(SysCompEntry<PropFn>(c, 7)(c, kTEPropBudget, &budget, 4), 0);
  EXPECT_EQ(SysCompEntry<SetRangeFn>(c, 13)(c, 0, 0), 2);
  EXPECT_EQ(SysCompUninit(c), 0);
}

}  // namespace

namespace {

// These callbacks describe an empty list. They exist so that Init gets past its test for null
// callbacks; no photos are needed.
int32_t ThumbTargetCount(int32_t* count, void*) {
  *count = 0;
  return 0;
}
int32_t ThumbTargetPath(int32_t, WCHAR* path, void*) {
  path[0] = 0;
  return 0;
}

// The media build's manager keeps the target it was set up with, also
// when the generator factory then refuses the set-up.
TEST(ThumbCacheManTarget, InitCopiesTheSettingsTarget) {
  SysCompMgr* bare = nullptr;
  ASSERT_EQ(SysCompMgrCreate(nullptr, &bare), 0);
  CTESettings settings;
  const uint32_t init[3] = {kRgb565, 100, 75};
  settings.SetTarget(init);
  CTECacheMan cache(bare, &settings);
  // Starting from 1 makes sure the zeros checked next were really written by CopiedTarget.
  uint32_t f = 1;
  int32_t w = 1, h = 1;
  cache.CopiedTarget(&f, &w, &h);
  EXPECT_EQ(f, 0u);
  EXPECT_EQ(w, 0);
  EXPECT_EQ(cache.Init(nullptr, nullptr, nullptr), 2);
  cache.CopiedTarget(&f, &w, &h);
  EXPECT_EQ(w, 0) << "a refused set-up copies nothing";
  // The two refusals fix the order inside Init: null callbacks are rejected before the target is
  // copied, a missing generator only afterwards. So this call fails with 3 and still leaves 100 x
  // 75 behind.
  EXPECT_EQ(cache.Init(&ThumbTargetCount, &ThumbTargetPath, nullptr), 3);
  cache.CopiedTarget(&f, &w, &h);
  EXPECT_EQ(f, kRgb565);
  EXPECT_EQ(w, 100);
  EXPECT_EQ(h, 75);
  SysCompMgrDestroy(bare);
}

}  // namespace
