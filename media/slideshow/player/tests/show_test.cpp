// Whole shows through the slide player component on the virtual clock:
// the entries' checks, still shows that skip broken pictures, transition
// shows that loop, the end of a show at Uninit, a list where every picture
// fails, and a source that grows between plays.
#include <algorithm>
#include <cstdio>

#include "media/thumbengine.h"
#include "slidetest.h"

namespace {

using st::SlideTest;
using st::Surface;

// The component's functions are reached by entry number, and SysCompEntry casts the entry to the
// type named at the call. The compiler cannot check that the two match: entry 7 must go with
// SetPropFn, 9 with SurfaceFn, 11 with SourceFn, and 12 to 14 with PlainFn.
typedef int32_t (*IdFn)(void*, uint32_t*);
typedef int32_t (*VersionFn)(void*, int32_t*, int32_t*, int32_t*, WCHAR*, int32_t);
typedef int32_t (*ActiveFn)(void*, int32_t, int32_t);
typedef int32_t (*GetPropFn)(void*, uint32_t, void*, int32_t);
typedef int32_t (*SetPropFn)(void*, uint32_t, const void*, int32_t);
typedef int32_t (*NotifyFn)(void*, SlideNotifyFn, void*);
typedef int32_t (*SurfaceFn)(void*, const SlideSurface*);
typedef int32_t (*RedrawFn)(void*, int32_t, int32_t);
typedef int32_t (*SourceFn)(void*, const SlideSource*);
typedef int32_t (*PlainFn)(void*);

class Show : public SlideTest {
 protected:
  void* Make() {
    void* c = nullptr;
    EXPECT_EQ(SysCompMgrCreateInstance(manager_, kClassSlidePlayer, &c), 0);
    return c;
  }
  static int32_t Set(void* c, uint32_t id, int32_t v) {
    return SysCompEntry<SetPropFn>(c, 7)(c, id, &v, 4);
  }
  static int32_t Get(void* c, uint32_t id, int32_t* v) {
    return SysCompEntry<GetPropFn>(c, 6)(c, id, v, 4);
  }
  static int32_t Call(void* c, int32_t entry) { return SysCompEntry<PlainFn>(c, entry)(c); }
  static int32_t Play(void* c) { return Call(c, 12); }
  static int32_t Pause(void* c) { return Call(c, 13); }
  static int32_t Stop(void* c) { return Call(c, 14); }
  // Init, surface, notification, the properties, source; not yet played.
  void* Ready(Surface& s, int32_t mode, int32_t loop, int32_t displayMs,
              const WCHAR* maskFolder = nullptr) {
    void* c = Make();
    EXPECT_EQ(SysCompInit(c, nullptr), 0);
    EXPECT_EQ(SysCompEntry<SurfaceFn>(c, 9)(c, &s.record), 0);
    EXPECT_EQ(SysCompEntry<NotifyFn>(c, 8)(c, &Notified, this), 0);
    EXPECT_EQ(Set(c, kSlidePropEffectMode, mode), 0);
    EXPECT_EQ(Set(c, kSlidePropLoop, loop), 0);
    EXPECT_EQ(Set(c, kSlidePropDisplayMs, displayMs), 0);
    if (maskFolder) {
      // The value pointer is the folder text itself, whereas Set passes the address of a number.
      EXPECT_EQ(SysCompEntry<SetPropFn>(c, 7)(c, kSlidePropMaskFolder, maskFolder, 4), 0);
    }
    const SlideSource src = Source();
    EXPECT_EQ(SysCompEntry<SourceFn>(c, 11)(c, &src), 0);
    surface_ = &s;
    return c;
  }
  // Runs until the stop notification or the time is up.
  void RunUntilStopped(int32_t ms) {
    // Steps of 5 ms end the run soon after the stop notification, before much more virtual time
    // passes. Running out of time is no failure here, so callers check the last event themselves.
    for (int32_t t = 0; t < ms; t += 5) {
      st::Run(5);
      if (!events_.empty() && events_.back().first == kSlideStopped) return;
    }
  }
  // Frames presented for each slide started (by its 0xA74001 value).
  std::vector<std::pair<int32_t, int32_t>> FramesPerSlide(int32_t endPresents) const {
    // presentsAt_ runs parallel to events_ and holds the surface's present count when an event
    // arrived. A slide's frames are the difference to the following event of whatever kind: slide
    // 1 at 0, slide 2 at 13 and the stop at 26 give {1, 13} and {2, 13}. An event with no follower
    // is measured against endPresents.
    std::vector<std::pair<int32_t, int32_t>> v;
    for (size_t i = 0; i < events_.size(); ++i) {
      if (events_[i].first != kSlideNext) continue;
      const int32_t next = i + 1 < events_.size() ? presentsAt_[i + 1] : endPresents;
      v.push_back({events_[i].second, next - presentsAt_[i]});
    }
    return v;
  }
  // A JPEG cut inside its headers, an empty file and one whose Exif block
  // claims more bytes than the file holds.
  void AddBrokenPictures() {
    const st::Bytes good = st::Jpeg(160, 120, 9);
    AddPicture("cut.jpg", st::Bytes(good.begin(), good.begin() + 120));
    AddPicture("zero.jpg", {});
    st::Bytes bad = {0xFF, 0xD8, 0xFF, 0xE1, 0xFF, 0xF0, 'E',  'x', 'i', 'f', 0, 0, 'I',
                     'I',  42,   0,    0xFF, 0xFF, 0xFF, 0x7F, 1,   0,   0,   0, 0, 0};
    // The first two bytes of the good file, the JPEG start marker, are left out because bad
    // already begins with its own.
    bad.insert(bad.end(), good.begin() + 2, good.end());
    AddPicture("badexif.jpg", bad);
  }
};

TEST_F(Show, EntriesCheckTheirArgumentsAndState) {
  ce::VirtualClockScope clock(5000);
  void* c = Make();
  uint32_t id = 0;
  EXPECT_EQ(SysCompEntry<IdFn>(c, 2)(c, nullptr), 2);
  EXPECT_EQ(SysCompEntry<IdFn>(c, 2)(c, &id), 0);
  EXPECT_EQ(id, kClassSlidePlayer);
  // The version outputs are optional: a caller may leave out the numbers, the text or both.
  EXPECT_EQ(SysCompEntry<VersionFn>(c, 3)(c, nullptr, nullptr, nullptr, nullptr, 0), 0);
  WCHAR text[40] = {};
  int32_t major = 0;
  EXPECT_EQ(SysCompEntry<VersionFn>(c, 3)(c, &major, nullptr, nullptr, text, 40), 0);
  EXPECT_EQ(major, 3);
  EXPECT_EQ(std::u16string(text), u"3.0.0.Sep 10 2007");
  // Before Init every forwarding entry answers 2.
  EXPECT_EQ(Play(c), 2);
  EXPECT_EQ(SysCompEntry<RedrawFn>(c, 10)(c, 0, 0), 2);
  // A refused Uninit leaves the component alive, and the test goes on to initialise the same
  // object.
  EXPECT_EQ(SysCompUninit(c), 2);
  ASSERT_EQ(SysCompInit(c, nullptr), 0);
  EXPECT_EQ(SysCompEntry<RedrawFn>(c, 10)(c, 0, 0), 5);  // no surface yet
  EXPECT_EQ(Play(c), 5);
  Surface yuv(320, 240, 0x50001811);
  EXPECT_EQ(SysCompEntry<SurfaceFn>(c, 9)(c, &yuv.record), 3);
  Surface s(320, 240);
  // The test changes a copy of the record, so the surface's own stays usable for the accepted call
  // below.
  SlideSurface noLock = s.record;
  noLock.lock = nullptr;
  EXPECT_EQ(SysCompEntry<SurfaceFn>(c, 9)(c, &noLock), 2);
  ASSERT_EQ(SysCompEntry<SurfaceFn>(c, 9)(c, &s.record), 0);
  // The states as these tests meet them: 1 is set up but not yet played, 2 playing, 3 paused or
  // hidden, 4 stopped.
  EXPECT_EQ(SlidePlayerOf(c)->State(), 1);
  // Properties: rotation 45 refused and kept; rotation not readable.
  EXPECT_EQ(Set(c, kSlidePropRotation, 90), 0);
  EXPECT_EQ(Set(c, kSlidePropRotation, 45), 2);
  EXPECT_EQ(SlidePlayerOf(c)->Settings().rotation, 90);
  int32_t v = 0;
  EXPECT_EQ(Get(c, kSlidePropRotation, &v), 2);
  EXPECT_EQ(Get(c, kSlidePropDisplayMs, &v), 0);
  // Nothing has set the display time yet, so this is the default.
  EXPECT_EQ(v, 4000);
  EXPECT_EQ(Set(c, kSlidePropUnsupported, 1), 3);
  EXPECT_EQ(SysCompEntry<SetPropFn>(c, 7)(c, kSlidePropLoop, &v, 2), 2);
  EXPECT_EQ(Set(c, 0xA6FFFF, 1), 2);
  // Five redirect pairs fit; a sixth is refused.
  const WCHAR* pair[2] = {u"/pics", u"/thumbs"};
  for (int i = 0; i < 5; ++i)
    EXPECT_EQ(SysCompEntry<SetPropFn>(c, 7)(c, kSlidePropFolders, pair, sizeof(pair)), 0);
  EXPECT_EQ(SysCompEntry<SetPropFn>(c, 7)(c, kSlidePropFolders, pair, sizeof(pair)), 2);
  EXPECT_EQ(SysCompEntry<SetPropFn>(c, 7)(c, kSlidePropFolders, pair, 4), 2);
  // Play before a source: 2. Then bad start indexes and a zero count.
  EXPECT_EQ(Play(c), 2);
  const SlideSource src = Source();
  SlideSource noPath = src;
  noPath.path = nullptr;
  EXPECT_EQ(SysCompEntry<SourceFn>(c, 11)(c, &noPath), 2);
  ASSERT_EQ(SysCompEntry<SourceFn>(c, 11)(c, &src), 0);
  EXPECT_EQ(Play(c), 2);  // no pictures
  EXPECT_EQ(SlidePlayerOf(c)->State(), 1);
  // Play asks the source again for its count and start index, so the new picture and the changed
  // start_ take effect without setting the source a second time. With one picture 0 is the only
  // valid start, and a refused Play leaves the state at 1.
  AddPicture("a.jpg", st::Jpeg(320, 240, 1));
  for (int32_t start : {-1, 1, 5}) {
    start_ = start;
    EXPECT_EQ(Play(c), 2) << start;
    EXPECT_EQ(SlidePlayerOf(c)->State(), 1);
  }
  start_ = 0;
  EXPECT_EQ(Pause(c), 5);  // not playing
  ASSERT_EQ(Play(c), 0);
  EXPECT_EQ(SlidePlayerOf(c)->State(), 2);
  EXPECT_EQ(Play(c), 5);
  EXPECT_EQ(Stop(c), 0);
  EXPECT_EQ(SlidePlayerOf(c)->State(), 4);
  EXPECT_EQ(SysCompUninit(c), 0);
}

TEST_F(Show, StillShowSkipsBrokenPicturesAndStopsAtTheEnd) {
  ce::VirtualClockScope clock(5000);
  AddPicture("land.jpg", st::Jpeg(640, 480, 1));
  AddPicture("port.jpg", st::Jpeg(240, 320, 2));
  AddBrokenPictures();
  AddPicture("small.jpg", st::Jpeg(80, 60, 3));
  Surface s(320, 240);
  s.dumpDir = st::SnapshotDir("still");
  s.dumpEvery = 13;
  void* c = Ready(s, kEffectNone, 0, 1000);
  ASSERT_EQ(Play(c), 0);
  RunUntilStopped(30000);
  ASSERT_FALSE(events_.empty());
  EXPECT_EQ(events_.back(), (std::pair<uint32_t, int32_t>{kSlideStopped, 5}));
  EXPECT_EQ(SlidePlayerOf(c)->State(), 4);
  // Still slides: 13 frames a second at 1000 ms; the GIF slide draws
  // through the animation player (one pass of 1000 ms). The three broken
  // pictures never start a slide.
  const auto frames = FramesPerSlide(s.presents);
  // The value sent with a slide is its index plus one: the pictures at 0, 1 and 5 give 1, 2 and 6,
  // and the broken ones at 2 to 4 leave no entry. The stop notification carries the plain index,
  // here 5.
  const std::vector<std::pair<int32_t, int32_t>> want = {{1, 13}, {2, 13}, {6, 13}};
  EXPECT_EQ(frames, want);
  EXPECT_EQ(SysCompUninit(c), 0);
}

// Over the real thumbnail engine: a GIF slide goes to the animation player,
// a JPEG cut inside its scan counts as failed, with and without
// transitions.
TEST_F(Show, TheRealEngineServesGifSlidesAndFailsJpegsCutInTheirScan) {
  const st::Bytes whole = st::Jpeg(320, 240, 5);
  AddPicture("a.jpg", st::Jpeg(320, 240, 1));
  AddPicture("b.gif", st::Gif(64, 48));
  // Two thirds of the file keep the headers whole, so the picture looks valid until its image data
  // is decoded.
  AddPicture("cut.jpg", st::Bytes(whole.begin(), whole.begin() + whole.size() * 2 / 3));
  AddPicture("d.jpg", st::Jpeg(240, 320, 2));
  const struct {
    int32_t mode;
    // With cross fade a still picture gets 13 transition frames and 13 display frames, 26 in all.
    // The GIF slide presents once in both shows, because a single pass of 1000 ms fills its
    // display time.
    std::vector<std::pair<int32_t, int32_t>> frames;
  } shows[] = {{kEffectNone, {{1, 13}, {2, 1}, {4, 13}}},
               {kEffectCrossFade, {{1, 26}, {2, 1}, {4, 26}}}};
  for (const auto& show : shows) {
    SCOPED_TRACE(show.mode);
    ce::VirtualClockScope clock(5000);
    // The fixture and the static counter outlive a show, so they are reset here; otherwise the
    // second show would be measured with the events of the first.
    events_.clear(), presentsAt_.clear();
    st::FakeAnimation::created = 0;
    Surface s(320, 240);
    s.dumpDir = st::SnapshotDir(show.mode == kEffectNone ? "engine-still" : "engine-crossfade");
    s.dumpEvery = 13;
    void* c = Ready(s, show.mode, 0, 1000);
    ASSERT_EQ(Play(c), 0);
    RunUntilStopped(30000);
    EXPECT_EQ(FramesPerSlide(s.presents), show.frames);
    EXPECT_EQ(st::FakeAnimation::created, 1);
    ASSERT_FALSE(events_.empty());
    EXPECT_EQ(events_.back(), (std::pair<uint32_t, int32_t>{kSlideStopped, 3}));
    EXPECT_EQ(SysCompUninit(c), 0);
  }
}

TEST_F(Show, OnePictureLoopsAndNotifiesEachWrap) {
  ce::VirtualClockScope clock(5000);
  AddPicture("only.jpg", st::Jpeg(320, 240, 4));
  Surface s(320, 240);
  void* c = Ready(s, kEffectNone, 1, 1000);
  ASSERT_EQ(Play(c), 0);
  st::Run(4500);
  ASSERT_GE(events_.size(), 6u);
  // The only slide starts with the value 1 and the wrap sends a 0, so the two alternate. Three
  // slides of 1000 ms fit into the 4500 ms and give the six events checked.
  for (size_t i = 0; i < 6; ++i)
    EXPECT_EQ(events_[i], (std::pair<uint32_t, int32_t>{kSlideNext, i % 2 == 0 ? 1 : 0})) << i;
  EXPECT_EQ(Stop(c), 0);
  EXPECT_EQ(events_.back(), (std::pair<uint32_t, int32_t>{kSlideStopped, 0}));
  EXPECT_EQ(SysCompUninit(c), 0);
}

TEST_F(Show, TransitionShowsLoopWithTheirFrameBudgets) {
  // Masks are grey pictures: a diagonal ramp.
  st::Bytes ramp(64 * 48);
  // The largest sum is 63 * 3 + 47 * 4 = 377, which scales to 252, so the ramp runs from 0 to 252
  // and fits a byte.
  for (int y = 0; y < 48; ++y)
    for (int x = 0; x < 64; ++x)
      ramp[y * 64 + x] = static_cast<uint8_t>((x * 3 + y * 4) * 255 / 381);
  Put("masks/wipe.jpg", imgw::Jpeg(64, 48, 1, ramp, 90));
  const struct {
    const char* name;
    int32_t mode;
    // At 1000 ms the display budget is 13 frames. Cross fade and mask add 13 transition frames for
    // 26; motion runs 70 % of 13, rounded down to 9.
    int32_t framesPerSlide;
  } shows[] = {
      {"crossfade", kEffectCrossFade, 26}, {"motion", kEffectMotion, 9}, {"mask", kEffectMask, 26}};
  AddPicture("a.jpg", st::Jpeg(640, 480, 1));
  AddPicture("b.jpg", st::Jpeg(240, 320, 2));
  AddPicture("c.jpg", st::Jpeg(320, 240, 6));
  for (const auto& show : shows) {
    ce::VirtualClockScope clock(5000);
    events_.clear(), presentsAt_.clear();
    Surface s(320, 240);
    s.dumpDir = st::SnapshotDir(show.name);
    s.dumpEvery = 3;
    void* c = Ready(s, show.mode, 1, 1000, u"/masks");
    ASSERT_EQ(Play(c), 0);
    st::Run(12000);
    EXPECT_EQ(SlidePlayerOf(c)->State(), 2) << show.name;
    const auto frames = FramesPerSlide(s.presents);
    std::vector<int32_t> order;
    for (const auto& f : frames) order.push_back(f.first);
    // 1, 2, 3, then 0 right after the wrap, and again.
    ASSERT_GE(order.size(), 6u) << show.name;
    const std::vector<int32_t> head = {1, 2, 3, 0, 1, 2};
    EXPECT_EQ(std::vector<int32_t>(order.begin(), order.begin() + 6), head) << show.name;
    // The last entry may belong to a slide still running when the time was up, so the loop stops
    // before it. The entries 3 and 0 lie around the wrap, which sends an event of its own, and are
    // not held to the budget.
    for (size_t i = 0; i + 1 < frames.size(); ++i)
      if (frames[i].first != 0 && frames[i].first != 3) {
        EXPECT_EQ(frames[i].second, show.framesPerSlide) << show.name << " slide " << i;
      }
    EXPECT_EQ(Stop(c), 0);
    EXPECT_EQ(events_.back().first, kSlideStopped);
    EXPECT_EQ(SysCompUninit(c), 0);
  }
}

TEST_F(Show, ASmallPictureOnlyPans) {
  ce::VirtualClockScope clock(5000);
  AddPicture("tiny.jpg", st::Jpeg(100, 80, 7));
  Surface s(320, 240);
  void* c = Ready(s, kEffectMotion, 1, 2000);
  ASSERT_EQ(Play(c), 0);
  // Twelve slides are enough to tell a rule from luck: if zooms were still drawn 18 times in 26,
  // twelve pans in a row would come up less than once in a million runs. A slide is counted after
  // it has ended, so the polling never counts it twice.
  int32_t slides = 0;
  for (int32_t t = 0; t < 40000 && slides < 12; t += 5) {
    st::Run(5);
    const CTransitionPlayer* tp = SlidePlayerOf(c)->Transitions();
    if (SlidePlayerOf(c)->Current() == tp && tp) {
      EXPECT_EQ(tp->EffectType(), 3);
      while (SlidePlayerOf(c)->Current()) st::Run(5);
      ++slides;
    }
  }
  EXPECT_EQ(slides, 12);
  EXPECT_EQ(SysCompUninit(c), 0);
}

// A thumbnail engine that reports every picture of a range ready at once
// and hands out one grey picture: the GIF slides need no decoder.
struct FakeEngine {
  // Create points entries at the object's own table, so the two live and die together and the
  // object must not be copied or moved.
  const SysEntry* entries;
  SysCompMgr* manager;
  SysEntry table[14];
  TENotifyFn notify;
  void* user;
  ImageFrame picture;
  static int32_t Init(void* o, const void*) {
    auto* e = static_cast<FakeEngine*>(o);
    e->picture = ImageFrame{0x50001811, 320, 240, {}, {}};
    FrameAllocPlanes(&e->picture);
    const int32_t bytes = FrameByteSize(0x50001811, 320, 240);
    // One fill covers luma and chroma, which relies on the planes lying one after another from
    // planes[0]. The value 128 in all of them gives mid grey.
    std::fill(e->picture.planes[0], e->picture.planes[0] + bytes, 128);
    return 0;
  }
  static int32_t Uninit(void* o) {
    auto* e = static_cast<FakeEngine*>(o);
    FrameFreePlanes(&e->picture);
    // Uninit frees the object that Create allocated, so the pointer must not be used after this
    // call.
    delete e;
    return 0;
  }
  static int32_t Zero(void*) { return 0; }
  static int32_t Prop(void*, uint32_t, const void*, int32_t) { return 0; }
  static int32_t Notify(void* o, TENotifyFn fn, void* user) {
    auto* e = static_cast<FakeEngine*>(o);
    // Range calls this function without checking it, so it has to be set before the first range is
    // requested.
    e->notify = fn, e->user = user;
    return 0;
  }
  // Whatever the index, the caller gets the same picture, and the engine keeps ownership of it.
  // That is why Release has nothing to do.
  static int32_t Thumb(void* o, int32_t, ImageFrame** out, int32_t* w, int32_t* h) {
    *out = &static_cast<FakeEngine*>(o)->picture;
    if (w) *w = 320;
    if (h) *h = 240;
    return 0;
  }
  static int32_t Release(void*, int32_t) { return 0; }
  static bool lazy;  // report only the first picture of each range
  static int32_t Range(void* o, int32_t first, int32_t last) {
    auto* e = static_cast<FakeEngine*>(o);
    // The reports are made from inside the call, so the player must cope with pictures becoming
    // ready before Range returns. For a range of 1 to 3 the lazy engine reports 1 and leaves out 2
    // and 3.
    for (int32_t i = first; i <= (lazy ? first : last); ++i) e->notify(kThumbReady, i, e->user);
    return 0;
  }
  static int32_t Create(SysCompMgr* m, void** out) {
    auto* e = new FakeEngine{};
    e->manager = m;
    // Slots not filled here stay null from the value initialisation. If the player starts to call
    // another entry, it needs a function here first.
    e->table[0] = reinterpret_cast<SysEntry>(&Init);
    e->table[1] = reinterpret_cast<SysEntry>(&Uninit);
    e->table[4] = reinterpret_cast<SysEntry>(&Zero);
    e->table[7] = reinterpret_cast<SysEntry>(&Prop);
    e->table[8] = reinterpret_cast<SysEntry>(&Notify);
    e->table[11] = reinterpret_cast<SysEntry>(&Thumb);
    e->table[12] = reinterpret_cast<SysEntry>(&Release);
    e->table[13] = reinterpret_cast<SysEntry>(&Range);
    e->entries = e->table;
    *out = e;
    return 0;
  }
};

bool FakeEngine::lazy = false;

TEST_F(Show, AZoomWhoseFollowerIsNotDecodedRunsHalfAsLongAgain) {
  ce::VirtualClockScope clock(5000);
  // The registration comes before the player is created and started, so the show runs on the fake
  // engine. Its picture fills the surface, which allows zooms even though the files are only 32 x
  // 32.
  ASSERT_EQ(SysCompMgrRegister(manager_, kClassThumbEngine, 0, 0, 0, &FakeEngine::Create), 0);
  for (int i = 0; i < 4; ++i) AddPicture("p" + std::to_string(i) + ".jpg", st::Jpeg(32, 32, i));
  Surface s(320, 240);
  for (bool lazy : {false, true}) {
    FakeEngine::lazy = lazy;
    void* c = Ready(s, kEffectMotion, 1, 2000);
    ASSERT_EQ(Play(c), 0);
    // 2000 ms at 13 fps: 26 frames, a zoom or pan slide 70 % of them;
    // 3000 ms for a zoom while the engine is behind.
    int32_t slides = 0, stretched = 0;
    std::vector<int32_t> seen;
    for (int32_t t = 0; t < 60000 && slides < 16; t += 5) {
      st::Run(5);
      const CTransitionPlayer* tp = SlidePlayerOf(c)->Transitions();
      if (!tp || SlidePlayerOf(c)->Current() != tp) continue;
      // The 5 ms polling sees a slide before its first frame is presented, so before marks the
      // true start and the difference covers the whole slide.
      const int32_t type = tp->EffectType(), before = s.presents;
      // The engine is behind while the picture after the next is unknown:
      // the lazy engine has reported up to the position only, which is not
      // the last picture for the slides at 0 and 1.
      const int32_t position = SlidePlayerOf(c)->Position();
      // Position is already one past the slide shown. With four pictures and the lazy engine, the
      // slide at 0 has position 1 and last known 1, so 1 - 1 < 1 means behind. From position 3 on
      // the last known picture is 3, the end of the list, and nothing more is awaited.
      const bool behind = lazy && SlidePlayerOf(c)->LastKnown() - position < 1 && position < 4 &&
                          SlidePlayerOf(c)->LastKnown() != 3;
      while (SlidePlayerOf(c)->Current() == tp) st::Run(5);
      // The usual time gives 26 frames and 70 % of them, 18. The longer time gives 39 frames and
      // 27. Pans keep 18 even while the engine is behind.
      EXPECT_EQ(s.presents - before, type == 2 && behind ? 27 : 18)
          << "lazy " << lazy << " type " << type << " position " << position;
      if (lazy) {
        EXPECT_EQ(behind, position == 1 || position == 2) << position;
      }
      if (type == 2 && behind) ++stretched;
      seen.push_back(type);
      ++slides;
    }
    EXPECT_EQ(slides, 16);
    EXPECT_NE(std::find(seen.begin(), seen.end(), 2), seen.end());
    EXPECT_EQ(stretched > 0, lazy);
    EXPECT_EQ(SysCompUninit(c), 0);
  }
  // The flag is static and would carry over into later tests that use this engine.
  FakeEngine::lazy = false;
}

TEST_F(Show, GifSlidesRepeatTheirAnimationForTheDisplayTime) {
  ce::VirtualClockScope clock(5000);
  ASSERT_EQ(SysCompMgrRegister(manager_, kClassThumbEngine, 0, 0, 0, &FakeEngine::Create), 0);
  AddPicture("a.jpg", st::Jpeg(32, 32, 1));
  AddPicture("b.gif", st::Gif(64, 48));
  AddPicture("c.jpg", st::Jpeg(32, 32, 2));
  Surface s(320, 240);
  s.dumpDir = st::SnapshotDir("gif");
  // The odd half second separates the two kinds of slide: a still picture counts whole seconds and
  // drops it, while the GIF slide runs on a timer in milliseconds and keeps it.
  void* c = Ready(s, kEffectNone, 0, 2500);
  ASSERT_EQ(Play(c), 0);
  RunUntilStopped(20000);
  // Still slides: 2 s of 13 frames; the GIF slide: passes of 1000 ms
  // played at 0, 1000 and 2000 ms, stopped by the display timer at 2500.
  const std::vector<std::pair<int32_t, int32_t>> want = {{1, 26}, {2, 3}, {3, 26}};
  EXPECT_EQ(FramesPerSlide(s.presents), want);
  EXPECT_EQ(st::FakeAnimation::created, 1);
  EXPECT_EQ(events_.back(), (std::pair<uint32_t, int32_t>{kSlideStopped, 2}));
  EXPECT_EQ(SysCompUninit(c), 0);
}

TEST_F(Show, UninitEndsARunningShowAndNoTimerFiresAfterwards) {
  ce::VirtualClockScope clock(5000);
  ASSERT_EQ(SysCompMgrRegister(manager_, kClassThumbEngine, 0, 0, 0, &FakeEngine::Create), 0);
  AddPicture("a.jpg", st::Jpeg(32, 32, 1));
  AddPicture("b.gif", st::Gif(64, 48));
  Surface s(320, 240);
  void* c = Ready(s, kEffectCrossFade, 1, 4000);
  ASSERT_EQ(Play(c), 0);
  // The first slide takes 13 + 52 = 65 frames, about 5000 ms at 13 a second. At 6500 ms the GIF
  // slide is therefore under way, with much of its 4000 ms left.
  st::Run(6500);  // into the GIF slide: its display timer is armed
  ASSERT_NE(st::FakeAnimation::last, nullptr);
  ASSERT_FALSE(events_.empty());
  EXPECT_EQ(SysCompUninit(c), 0);
  EXPECT_EQ(events_.back(), (std::pair<uint32_t, int32_t>{kSlideStopped, 1}));
  EXPECT_EQ(st::FakeAnimation::last, nullptr);
  const size_t told = events_.size();
  const int32_t presents = s.presents;
  // This is longer than the rest of the GIF slide, so a timer left armed would fire within it. The
  // component is gone by now, so the checks look at the recorded events and the surface alone.
  st::Run(10000);
  EXPECT_EQ(events_.size(), told);
  EXPECT_EQ(s.presents, presents);
}

TEST_F(Show, EveryPictureFailingWithLoopShowsNothingAndWaits) {
  ce::VirtualClockScope clock(5000);
  AddBrokenPictures();
  Surface s(320, 240);
  void* c = Ready(s, kEffectCrossFade, 1, 1000);
  ASSERT_EQ(Play(c), 0);
  // The show must stay in the playing state without a current player, instead of ending or
  // presenting an empty surface.
  st::Run(5000);
  EXPECT_EQ(s.presents, 0);
  EXPECT_EQ(SlidePlayerOf(c)->State(), 2);
  EXPECT_EQ(SlidePlayerOf(c)->Current(), nullptr);
  // Each report gets the show one picture on; after the last it wraps to 0
  // and asks the engine again.
  ASSERT_GE(events_.size(), 6u);
  for (size_t i = 0; i < events_.size(); ++i)
    EXPECT_EQ(events_[i],
              (std::pair<uint32_t, int32_t>{kSlideNext, static_cast<int32_t>((i + 1) % 3)}));
  EXPECT_EQ(SysCompUninit(c), 0);
}

TEST_F(Show, ALaterSourceWithMorePicturesGrowsTheStatusArray) {
  ce::VirtualClockScope clock(5000);
  AddPicture("a.jpg", st::Jpeg(320, 240, 1));
  Surface s(320, 240);
  void* c = Ready(s, kEffectNone, 0, 1000);
  ASSERT_EQ(Play(c), 0);
  RunUntilStopped(5000);
  EXPECT_EQ(SlidePlayerOf(c)->StatusCount(), 1);
  for (int i = 0; i < 4; ++i) AddPicture("n" + std::to_string(i) + ".jpg", st::Jpeg(160, 120, i));
  // The present count of the surface is not reset with the events. FramesPerSlide works with
  // differences, so the frames of the first show do not disturb the second.
  events_.clear(), presentsAt_.clear();
  ASSERT_EQ(Play(c), 0);
  // Play on the stopped show reads the source's count anew, so the array grows from 1 to 5 without
  // another source call.
  EXPECT_EQ(SlidePlayerOf(c)->StatusCount(), 5);
  RunUntilStopped(20000);
  const auto frames = FramesPerSlide(s.presents);
  ASSERT_EQ(frames.size(), 5u);
  EXPECT_EQ(frames.back(), (std::pair<int32_t, int32_t>{5, 13}));
  EXPECT_EQ(events_.back(), (std::pair<uint32_t, int32_t>{kSlideStopped, 4}));
  EXPECT_EQ(SysCompUninit(c), 0);
}

TEST_F(Show, PauseKeepsTheSlideAndHidingStopsTheTimer) {
  ce::VirtualClockScope clock(5000);
  AddPicture("a.jpg", st::Jpeg(320, 240, 1));
  AddPicture("b.jpg", st::Jpeg(320, 240, 2));
  Surface s(320, 240);
  void* c = Ready(s, kEffectNone, 0, 2000);
  ASSERT_EQ(Play(c), 0);
  st::Run(1000);
  ASSERT_NE(SlidePlayerOf(c)->Current(), nullptr);
  ASSERT_EQ(Pause(c), 0);
  EXPECT_EQ(SlidePlayerOf(c)->State(), 3);
  const int32_t presents = s.presents;
  // 3000 ms is more than the slide had left, so a pause that failed to hold would show up as new
  // frames or a new slide.
  st::Run(3000);
  EXPECT_EQ(s.presents, presents);
  EXPECT_EQ(SysCompEntry<RedrawFn>(c, 10)(c, 0, 0), 0);
  // A redraw during the pause presents exactly one frame and does not set the show going.
  EXPECT_EQ(s.presents, presents + 1);
  ASSERT_EQ(Play(c), 0);  // resumes the slide
  st::Run(1000);
  EXPECT_GT(s.presents, presents + 5);
  EXPECT_EQ(SysCompEntry<ActiveFn>(c, 4)(c, 0, 0), 0);
  EXPECT_EQ(SlidePlayerOf(c)->State(), 3);
  // At 13 frames a second a tick comes about every 77 ms, so 100 ms let one that was pending when
  // the show was hidden pass before the timer is checked.
  st::Run(100);
  EXPECT_FALSE(SlidePlayerOf(c)->TimerArmed());
  EXPECT_EQ(SysCompEntry<ActiveFn>(c, 4)(c, 1, 0), 0);
  EXPECT_EQ(SlidePlayerOf(c)->State(), 2);
  RunUntilStopped(10000);
  EXPECT_EQ(events_.back(), (std::pair<uint32_t, int32_t>{kSlideStopped, 1}));
  // Hiding and showing a stopped show starts it again from the start.
  EXPECT_EQ(SlidePlayerOf(c)->State(), 4);
  EXPECT_EQ(SysCompEntry<ActiveFn>(c, 4)(c, 0, 0), 0);
  // Hiding moves even a stopped show to state 3, and showing it then starts playback. The events
  // are cleared in between, because the restart sends new ones at once.
  EXPECT_EQ(SlidePlayerOf(c)->State(), 3);
  events_.clear(), presentsAt_.clear();
  EXPECT_EQ(SysCompEntry<ActiveFn>(c, 4)(c, 1, 0), 0);
  EXPECT_EQ(SlidePlayerOf(c)->State(), 2);
  RunUntilStopped(10000);
  // Two full slides of 26 frames prove a fresh start from the first picture and not a continuation
  // of the last one.
  const std::vector<std::pair<int32_t, int32_t>> again = {{1, 26}, {2, 26}};
  EXPECT_EQ(FramesPerSlide(s.presents), again);
  EXPECT_EQ(SysCompUninit(c), 0);
}

}  // namespace
