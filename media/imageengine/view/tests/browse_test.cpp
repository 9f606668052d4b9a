// Browsing through the two loaders: the preview from the thumbnail loader
// before the sharp picture from the full-size one, the order in which the
// view pauses and resumes them, their events, the sizes a preview is drawn
// at, the budget the loaders take, and the thumbnail strip's frames on the
// virtual clock. Loaders the test holds (caller-supplied engine instances
// answering from pictures it sets) make each step visible; the budget case
// uses the real engine.
#include <gtest/gtest.h>

#include <functional>
#include <map>
#include <memory>
#include <string>
#include <tuple>
#include <vector>

#include "media/imageview.h"
#include "viewtest.h"

// Named: the test sources are built as one unit.
namespace browsetest {

using viewtest::Window;

// A solid RGB565 frame.
struct Solid {
  std::vector<uint8_t> pixels;
  ImageFrame frame{};
  Solid(int32_t w, int32_t h, uint16_t colour) {
    const int32_t pitch = (w * 2 + 3) / 4 * 4;
    pixels.assign(static_cast<size_t>(pitch) * h, 0);
    for (int32_t y = 0; y < h; ++y)
      for (int32_t x = 0; x < w; ++x)
        std::memcpy(&pixels[static_cast<size_t>(y) * pitch + x * 2], &colour, 2);
    frame = {0x15000454, w, h, {pitch, 0, 0}, {pixels.data(), nullptr, nullptr}};
  }
};

// An engine instance of the test's: the view's calls in a log, pictures
// handed out from what the test put in, events sent when the test says.
struct FakeLoader {
  const SysEntry* entries;
  SysCompMgr* manager = nullptr;
  std::string name;
  std::vector<std::string>* log = nullptr;
  struct Picture {
    Solid* solid;
    int32_t width, height;  // the source's size
  };
  std::map<int32_t, Picture> pictures;
  TENotifyFn notify = nullptr;
  void* user = nullptr;
  int32_t running = -1, handedOut = 0, first = -1;
  std::map<uint32_t, int32_t> words;

  void Fire(uint32_t event, int32_t index) {
    if (notify) notify(event, index, user);
  }
  void Note(const std::string& what) {
    if (log) log->push_back(name + " " + what);
  }

  static FakeLoader* Of(void* o) { return static_cast<FakeLoader*>(o); }
  static int32_t Init(void*, const void*) { return 0; }
  static int32_t Uninit(void*) { return 0; }
  static int32_t Active(void* o, int32_t on) {
    if (Of(o)->running != on) Of(o)->Note(on ? "run" : "pause");
    Of(o)->running = on;
    return 0;
  }
  static int32_t GetProp(void*, uint32_t id, void* buffer, int32_t size) {
    if (id != 0xA60001 || size != 4) return 2;
    const int32_t kb = 100;
    std::memcpy(buffer, &kb, 4);
    return 0;
  }
  static int32_t SetProp(void* o, uint32_t id, const void* value, int32_t size) {
    if (size == 4) std::memcpy(&Of(o)->words[id], value, 4);
    return 0;
  }
  static int32_t SetNotify(void* o, TENotifyFn fn, void* user) {
    Of(o)->notify = fn, Of(o)->user = user;
    return 0;
  }
  static int32_t Get(void* o, int32_t index, ImageFrame** out, int32_t* w, int32_t* h) {
    auto it = Of(o)->pictures.find(index);
    if (it == Of(o)->pictures.end()) return 0;
    *out = &it->second.solid->frame;
    if (w && h) *w = it->second.width, *h = it->second.height;
    ++Of(o)->handedOut;
    return 0;
  }
  static int32_t Release(void* o, int32_t) {
    --Of(o)->handedOut;
    return 0;
  }
  static int32_t Range(void* o, int32_t first, int32_t) {
    Of(o)->first = first;
    Of(o)->Note("range " + std::to_string(first));
    return 0;
  }
  static int32_t None(void*) { return 3; }
  static const SysEntry* Table() {
    static const SysEntry t[14] = {
        reinterpret_cast<SysEntry>(&Init),      reinterpret_cast<SysEntry>(&Uninit),
        reinterpret_cast<SysEntry>(&None),      reinterpret_cast<SysEntry>(&None),
        reinterpret_cast<SysEntry>(&Active),    reinterpret_cast<SysEntry>(&None),
        reinterpret_cast<SysEntry>(&GetProp),   reinterpret_cast<SysEntry>(&SetProp),
        reinterpret_cast<SysEntry>(&SetNotify), reinterpret_cast<SysEntry>(&None),
        reinterpret_cast<SysEntry>(&None),      reinterpret_cast<SysEntry>(&Get),
        reinterpret_cast<SysEntry>(&Release),   reinterpret_cast<SysEntry>(&Range)};
    return t;
  }
  FakeLoader(const std::string& n, std::vector<std::string>* l)
      : entries(Table()), name(n), log(l) {}
};

template <class Fn>
Fn Entry(void* o, int32_t n) {
  return SysCompEntry<Fn>(o, n);
}
using SetPropFn = int32_t (*)(void*, uint32_t, const void*, int32_t);
using GetPropFn = int32_t (*)(void*, uint32_t, void*, int32_t);
using InfoFn = int32_t (*)(void*, ViewImageInfo*);
using KeyFn = int32_t (*)(void*, uint32_t, int32_t, const int32_t*);

constexpr uint16_t kRed = 0xF800, kBlue = 0x001F, kGreen = 0x07E0;

// A colour of its own for each item.
uint16_t ItemColour(int32_t i) { return static_cast<uint16_t>(0x0841 * (i + 3) | 0x8000); }

class LoaderBrowsing : public viewtest::ViewTest {
 protected:
  void SetUp() override {
    ViewTest::SetUp();
    ASSERT_EQ(ImageViewerRegister(manager_), kSysOk);
    ASSERT_EQ(SysCompMgrCreateInstance(manager_, kClassImageViewer, &viewer_), kSysOk);
    ASSERT_EQ(SysCompInit(viewer_, nullptr), kSysOk);
    Entry<int32_t (*)(void*, ViewEventFn, void*)>(viewer_, 8)(viewer_, &Window::Event, &win_);
  }
  void TearDown() override {
    if (viewer_) SysCompUninit(viewer_);
    ViewTest::TearDown();
  }
  CIV3View* View() {
    return *reinterpret_cast<CIV3View**>(static_cast<char*>(viewer_) + 2 * sizeof(void*));
  }
  int32_t SetWord(uint32_t id, int32_t v) {
    return Entry<SetPropFn>(viewer_, 7)(viewer_, id, &v, 4);
  }
  int32_t Display(bool bottomUp = false) {
    win_.Make(240, 320, 0, 0, 0, bottomUp);
    const ViewDisplay d = win_.Display();
    return Entry<int32_t (*)(void*, const ViewDisplay*)>(viewer_, 9)(viewer_, &d);
  }
  // Both loaders the test's; `count` items named "/pN.jpg".
  void Adopt(int32_t count, int32_t current) {
    count_ = count, current_ = current;
    void* t = &thumb_;
    void* f = &full_;
    ASSERT_EQ(Entry<SetPropFn>(viewer_, 7)(viewer_, kViewPropThumbLoader, &t, sizeof(t)), kSysOk);
    ASSERT_EQ(Entry<SetPropFn>(viewer_, 7)(viewer_, kViewPropFullLoader, &f, sizeof(f)), kSysOk);
  }
  int32_t SetSource() {
    source_ = {&Count, &Current, &Path, this};
    return Entry<int32_t (*)(void*, const ViewSource*)>(viewer_, 11)(viewer_, &source_);
  }
  static int32_t Count(int32_t* n, void* u) {
    *n = static_cast<LoaderBrowsing*>(u)->count_;
    return 0;
  }
  static int32_t Current(int32_t* i, void* u) {
    *i = static_cast<LoaderBrowsing*>(u)->current_;
    return 0;
  }
  static int32_t Path(int32_t i, WCHAR* out, void* u) {
    const std::string p = "/p" + std::to_string(i) + static_cast<LoaderBrowsing*>(u)->extension_;
    for (size_t k = 0; k < p.size(); ++k) out[k] = static_cast<WCHAR>(p[k]);
    out[p.size()] = 0;
    return 0;
  }
  void Wait(int32_t ms) {
    for (int32_t t = 0; t < ms; ++t) {
      ce::virtual_clock_advance(1);
      viewtest::Pump();
    }
  }
  ViewImageInfo Info() {
    ViewImageInfo i{};
    Entry<InfoFn>(viewer_, 5)(viewer_, &i);
    return i;
  }
  int32_t Key(uint32_t code, int32_t released) {
    return Entry<KeyFn>(viewer_, 14)(viewer_, code, released, nullptr);
  }
  // Width and height of the window area in the colour.
  std::pair<int32_t, int32_t> Extent(uint16_t colour) {
    int32_t x0 = 240, x1 = -1, y0 = 320, y1 = -1;
    for (int32_t y = 0; y < 320; ++y)
      for (int32_t x = 0; x < 240; ++x)
        if (win_.At(x, y) == colour)
          x0 = std::min(x0, x), x1 = std::max(x1, x), y0 = std::min(y0, y), y1 = std::max(y1, y);
    return {x1 - x0 + 1, y1 - y0 + 1};
  }
  bool WaitFor(const std::function<bool()>& done, int32_t limit) {
    for (int32_t t = 0; t < limit && !done(); ++t) Wait(1);
    return done();
  }
  int32_t Count(uint32_t event, int32_t parameter) const {
    int32_t n = 0;
    for (const auto& e : win_.events) n += e.first == event && e.second == parameter;
    return n;
  }

  void* viewer_ = nullptr;
  Window win_;
  std::vector<std::string> log_;
  FakeLoader thumb_{"thumb", &log_}, full_{"full", &log_};
  int32_t count_ = 0, current_ = 0;
  std::string extension_ = ".jpg";
  ViewSource source_{};
};

// Going to an item hands the type its name gives to the display cache;
// a GIF's is not handed on.
TEST_F(LoaderBrowsing, TheItemsFileTypeReachesTheDisplayCache) {
  ASSERT_EQ(Display(), kSysOk);
  Adopt(8, 0);
  const struct {
    const char* extension;
    int32_t type;
  } cases[] = {{".gif", 0}, {".PNG", 8}, {".gif", 8}, {".bmp", 1}, {".wbmp", 32}, {".jpeg", 2}};
  for (const auto& c : cases) {
    SCOPED_TRACE(c.extension);
    extension_ = c.extension;
    if (&c == cases) {
      ASSERT_EQ(SetSource(), kSysOk);
    } else {
      ASSERT_EQ(SysCompEntry<int32_t (*)(void*)>(viewer_, 16)(viewer_), kSysOk);
    }
    EXPECT_EQ(View()->Cache().FileType(), c.type);
    Wait(400);
  }
}

// With the alpha word 0 the thumbnail loader runs alone first; its
// thumbnail is drawn at once as the preview, and the sharp picture
// replaces it when the full-size loader has it.
TEST_F(LoaderBrowsing, ThePreviewComesBeforeTheSharpPictureAndTheLoadersTakeTurns) {
  ASSERT_EQ(Display(), kSysOk);
  ASSERT_EQ(SetWord(kViewPropAlpha, 0), kSysOk);
  Adopt(3, 1);
  Solid preview(60, 45, kRed), sharp(320, 240, kBlue);
  log_.clear();
  ASSERT_EQ(SetSource(), kSysOk);
  EXPECT_EQ(full_.first, 1);
  EXPECT_EQ(thumb_.first, 1);
  EXPECT_EQ(View()->ItemState(), 0);
  EXPECT_EQ(full_.running, 1) << "resumed when the item is gone to";
  Wait(10);
  EXPECT_EQ(full_.running, 0) << "the thumbnail loader alone for a moment";
  EXPECT_EQ(thumb_.running, 1);
  thumb_.pictures[1] = {&preview, 640, 480};
  thumb_.Fire(kLoaderReady, 1);
  EXPECT_EQ(View()->ItemState(), 1);
  EXPECT_EQ(win_.At(120, 160), kRed);
  Wait(1);
  EXPECT_EQ(full_.running, 1) << "then the full-size one";
  EXPECT_EQ(thumb_.running, 0);
  full_.pictures[1] = {&sharp, 640, 480};
  full_.Fire(kLoaderReady, 1);
  EXPECT_EQ(View()->ItemState(), 2);
  EXPECT_EQ(win_.At(120, 160), kBlue);
  EXPECT_EQ(Extent(kBlue), std::make_pair(240, 180)) << "the source's shape fitted";
  EXPECT_EQ(Info().index, 1);
  EXPECT_EQ(Count(kViewEventImageShown, 1), 1) << "told once, for the sharp picture";
  EXPECT_EQ(thumb_.handedOut, 0);
  EXPECT_EQ(full_.handedOut, 0);
  EXPECT_EQ(log_, (std::vector<std::string>{"full range 1", "thumb range 1", "full run",
                                            "full pause", "thumb run", "full run", "thumb pause"}));
}

// A pan key pressed while the thumbnail loader has its turn takes the
// animation timer: the full-size loader gets the time back at once, so
// the sharp picture still comes.
TEST_F(LoaderBrowsing, APanKeyDuringThePreviewTurnLeavesTheFullSizeLoaderRunning) {
  ASSERT_EQ(Display(), kSysOk);
  ASSERT_EQ(SetWord(kViewPropAlpha, 0), kSysOk);
  Adopt(2, 0);
  ASSERT_EQ(SetSource(), kSysOk);
  Wait(10);
  ASSERT_EQ(full_.running, 0);
  EXPECT_EQ(Key(kKeyPanLeft, 0), kSysOk);
  EXPECT_EQ(Key(kKeyPanLeft, 1), kSysOk);
  Wait(300);
  EXPECT_EQ(full_.running, 1);
  EXPECT_EQ(thumb_.running, 0);
  Solid sharp(320, 240, kBlue);
  full_.pictures[0] = {&sharp, 640, 480};
  full_.Fire(kLoaderReady, 0);
  EXPECT_EQ(View()->ItemState(), 2);
}

// At the alpha word's initial 1 no preview is drawn: the window stays
// blank until the sharp picture, and the thumbnail loader is not run.
TEST_F(LoaderBrowsing, WithTheAlphaWordSetNoPreviewIsShown) {
  ASSERT_EQ(Display(), kSysOk);
  Adopt(3, 0);
  Solid preview(60, 45, kRed), sharp(320, 240, kBlue);
  thumb_.pictures[0] = {&preview, 640, 480};
  ASSERT_EQ(SetSource(), kSysOk);
  Wait(50);
  thumb_.Fire(kLoaderReady, 0);
  EXPECT_EQ(View()->ItemState(), 0);
  EXPECT_EQ(win_.At(120, 160), 0);
  EXPECT_EQ(thumb_.running, 0);
  full_.pictures[0] = {&sharp, 640, 480};
  full_.Fire(kLoaderReady, 0);
  Wait(300);
  EXPECT_EQ(View()->ItemState(), 2);
  EXPECT_EQ(win_.At(120, 160), kBlue);
}

// A failure for another item changes nothing; for the current one the
// error image stands and zooming is refused.
TEST_F(LoaderBrowsing, AFailureOfTheCurrentItemShowsTheErrorImageAndOfAnotherNothing) {
  ASSERT_EQ(Display(), kSysOk);
  Solid error(40, 20, kGreen);
  ASSERT_EQ(
      Entry<SetPropFn>(viewer_, 7)(viewer_, kViewPropErrorImage, &error.frame, sizeof(ImageFrame)),
      kSysOk);
  Adopt(3, 0);
  ASSERT_EQ(SetSource(), kSysOk);
  full_.Fire(kLoaderFailed, 1);
  EXPECT_EQ(View()->ItemState(), 0);
  EXPECT_EQ(win_.At(120, 160), 0);
  full_.Fire(kLoaderFailed, 0);
  EXPECT_EQ(View()->ItemState(), 2);
  EXPECT_EQ(win_.At(120, 160), kGreen);
  EXPECT_EQ(Entry<int32_t (*)(void*, int32_t, const int32_t*)>(viewer_, 17)(viewer_, 2000, nullptr),
            kSysCompFail);
  // A late ready for the failed item does not replace the error image.
  Solid sharp(320, 240, kBlue);
  full_.pictures[0] = {&sharp, 640, 480};
  full_.Fire(kLoaderReady, 0);
  EXPECT_EQ(win_.At(120, 160), kGreen);
}

// "next" with the alpha word 0: the neighbour's preview slides in with
// both loaders paused; its sharp picture, ready meanwhile, is put in its
// place once the slide has ended, without a second slide.
TEST_F(LoaderBrowsing, ASharpPictureReadyDuringTheSlideFollowsItsEnd) {
  ASSERT_EQ(Display(), kSysOk);
  ASSERT_EQ(SetWord(kViewPropAlpha, 0), kSysOk);
  Adopt(3, 0);
  Solid first(240, 320, kGreen), preview(64, 48, kRed), sharp(320, 240, kBlue);
  full_.pictures[0] = {&first, 240, 320};
  thumb_.pictures[1] = {&preview, 64, 48};
  ASSERT_EQ(SetSource(), kSysOk);
  Wait(300);
  ASSERT_EQ(win_.At(120, 160), kGreen);
  ASSERT_EQ(SysCompEntry<int32_t (*)(void*)>(viewer_, 16)(viewer_), kSysOk);
  Wait(10);
  ASSERT_EQ(thumb_.running, 1);
  win_.events.clear();
  const int32_t before = win_.presents;
  thumb_.Fire(kLoaderReady, 1);
  EXPECT_EQ(win_.events.front(), std::make_pair(kViewEventTransition, 1)) << "a slide";
  EXPECT_EQ(full_.running, 0);
  EXPECT_EQ(thumb_.running, 0);
  full_.pictures[1] = {&sharp, 640, 480};
  full_.Fire(kLoaderReady, 1);
  EXPECT_EQ(View()->ItemState(), 1) << "not during the slide";
  Wait(400);
  EXPECT_EQ(win_.presents - before, 10 + 1) << "ten slide frames, then the sharp picture";
  EXPECT_EQ(View()->ItemState(), 2);
  EXPECT_EQ(full_.running, 1);
  EXPECT_EQ(win_.At(120, 160), kBlue);
  EXPECT_EQ(Count(kViewEventTransition, 1), 1);
}

// The hooks: the item's rectangle receives the picture (a refusal draws
// nothing and the window stays as it was), and the after-draw hook sees
// each drawn picture with its index.
TEST_F(LoaderBrowsing, TheItemRectangleHookPlacesThePictureAndCanRefuseIt) {
  struct Hooks {
    int32_t answer = 0;
    std::vector<int32_t> drawn;
    static int32_t Rect(int32_t, int32_t* r, void* u) {
      r[0] = 20, r[1] = 10, r[2] = 120, r[3] = 110;
      return static_cast<Hooks*>(u)->answer;
    }
    static void After(ImageFrame*, int32_t index, void* u) {
      static_cast<Hooks*>(u)->drawn.push_back(index);
    }
  } hooks;
  ASSERT_EQ(Display(), kSysOk);
  void* words[3] = {reinterpret_cast<void*>(&Hooks::Rect), reinterpret_cast<void*>(&Hooks::After),
                    &hooks};
  ASSERT_EQ(Entry<SetPropFn>(viewer_, 7)(viewer_, kViewPropHooks, words, sizeof(words)), kSysOk);
  ASSERT_EQ(SetWord(kViewPropEffect, static_cast<int32_t>(kEffectNone)), kSysOk);
  Adopt(2, 0);
  Solid a(320, 240, kBlue), b(320, 240, kRed);
  full_.pictures[0] = {&a, 640, 480};
  full_.pictures[1] = {&b, 640, 480};
  ASSERT_EQ(SetSource(), kSysOk);
  Wait(300);
  // Fitted into the hook's 100 x 100 at the fit rule's 156 per mille.
  EXPECT_EQ(Extent(kBlue), std::make_pair(100, 74));
  EXPECT_EQ(win_.At(70, 60), kBlue);
  EXPECT_EQ(win_.At(200, 200), 0);
  EXPECT_EQ(hooks.drawn, std::vector<int32_t>{0});
  hooks.answer = 1;
  ASSERT_EQ(SysCompEntry<int32_t (*)(void*)>(viewer_, 16)(viewer_), kSysOk);
  Wait(300);
  EXPECT_EQ(win_.At(70, 60), kBlue) << "nothing drawn for the refused item";
  EXPECT_EQ(hooks.drawn, std::vector<int32_t>{0});
}

// The current item's full-size picture in the caller's frame: turned by
// the rotation for 0xA62007, as stored for 0xA6200D, bottom-up frames the
// right way up; refused (5) before it has arrived.
TEST_F(LoaderBrowsing, TheFullSizePictureIsCopiedOutTurnedOrAsStored) {
  ASSERT_EQ(Display(), kSysOk);
  Adopt(2, 0);
  // Red top half, blue bottom half.
  Solid picture(4, 2, kRed);
  std::memcpy(&picture.pixels[picture.frame.strides[0]], std::vector<uint16_t>(4, kBlue).data(), 8);
  std::vector<uint16_t> out(8);
  ImageFrame frame{0x15000454, 4, 2, {8, 0, 0}, {reinterpret_cast<uint8_t*>(out.data())}};
  ASSERT_EQ(SetSource(), kSysOk);
  EXPECT_EQ(Entry<GetPropFn>(viewer_, 6)(viewer_, kViewPropFullPicture, &frame, sizeof(frame)),
            kSysNotAvailable);
  full_.pictures[0] = {&picture, 400, 200};
  full_.Fire(kLoaderReady, 0);
  ASSERT_EQ(View()->ItemState(), 2);
  EXPECT_EQ(
      Entry<GetPropFn>(viewer_, 6)(viewer_, kViewPropFullPictureUnturned, &frame, sizeof(frame)),
      kSysOk);
  EXPECT_EQ(out, (std::vector<uint16_t>{kRed, kRed, kRed, kRed, kBlue, kBlue, kBlue, kBlue}));
  frame.height = -2;
  std::fill(out.begin(), out.end(), 0);
  ASSERT_EQ(
      Entry<GetPropFn>(viewer_, 6)(viewer_, kViewPropFullPictureUnturned, &frame, sizeof(frame)),
      kSysOk);
  EXPECT_EQ(out, (std::vector<uint16_t>{kBlue, kBlue, kBlue, kBlue, kRed, kRed, kRed, kRed}))
      << "stored from its last row up";
  // Half a turn, once the fade-in has ended: the blue half on top.
  Wait(300);
  ASSERT_EQ(SetWord(kViewPropRotation, 180), kSysOk);
  ASSERT_EQ(Entry<int32_t (*)(void*, int32_t)>(viewer_, 10)(viewer_, 0), kSysOk);
  frame.height = 2;
  ASSERT_EQ(Entry<GetPropFn>(viewer_, 6)(viewer_, kViewPropFullPicture, &frame, sizeof(frame)),
            kSysOk);
  EXPECT_EQ(out, (std::vector<uint16_t>{kBlue, kBlue, kBlue, kBlue, kRed, kRed, kRed, kRed}));
  EXPECT_EQ(full_.handedOut, 0);
}

// The size a preview is drawn at: its own (never enlarged) unless it is
// turned against its picture or the keep-thumbnail-size flag is set; then
// the picture's shape, fitted.
TEST_F(LoaderBrowsing, APreviewIsDrawnAtItsOwnSizeOrAtThePicturesShape) {
  const struct {
    int32_t thumbW, thumbH, keep;
    std::pair<int32_t, int32_t> drawn;
  } rows[] = {
      {64, 48, 0, {64, 48}},    // the same shape: as it is
      {48, 64, 0, {240, 180}},  // a portrait thumbnail of a landscape photo
      {64, 48, 1, {240, 180}},  // the photo's size asked for
  };
  for (const auto& r : rows) {
    SCOPED_TRACE(std::to_string(r.thumbW) + "x" + std::to_string(r.thumbH) + " keep " +
                 std::to_string(r.keep));
    TearDown();
    SetUp();
    ASSERT_EQ(Display(), kSysOk);
    ASSERT_EQ(SetWord(kViewPropAlpha, 0), kSysOk);
    ASSERT_EQ(SetWord(kViewPropKeepThumbSize, r.keep), kSysOk);
    Adopt(2, 0);
    Solid preview(r.thumbW, r.thumbH, kRed);
    thumb_.pictures[0] = {&preview, 640, 480};
    ASSERT_EQ(SetSource(), kSysOk);
    Wait(10);
    thumb_.Fire(kLoaderReady, 0);
    EXPECT_EQ(View()->ItemState(), 1);
    EXPECT_EQ(Extent(kRed), r.drawn);
  }
}

// The real loaders within a budget of 1129 KB (1,048,576 bytes): the
// full-size loader takes room for three window frames (two of them the
// display cache's reserve), the thumbnail loader 140 KB, the slide one
// frame more.
TEST_F(LoaderBrowsing, TheLoadersAreSizedFromTheBudget) {
  ASSERT_EQ(SetWord(kViewPropBudget, 1129), kSysOk);
  ASSERT_EQ(SetWord(kViewPropLoaderOption, 0), kSysOk);
  ASSERT_EQ(Display(), kSysOk);
  count_ = 2;
  ASSERT_EQ(SetSource(), kSysOk);
  const int64_t frame = 240 * 320 * 2, e = (frame / 1024 + 1) * 1024;
  // Two more frames granted, one given back with the 140 KB; the
  // thumbnail loader's 140 KB; the slide's frame.
  const int64_t left =
      1048576 - 512 - frame - (frame / 1024 + 71) * 2048 - 2 * e + e + 143360 - 143360 - frame;
  EXPECT_EQ(View()->Budget(), left);
  void* loader = nullptr;
  ASSERT_EQ(Entry<GetPropFn>(viewer_, 6)(viewer_, kViewPropFullLoader, &loader, sizeof(loader)),
            kSysOk);
  int32_t kb = 0;
  ASSERT_EQ(Entry<GetPropFn>(loader, 6)(loader, 0xA60001, &kb, 4), kSysOk);
  EXPECT_EQ(kb, 3 * (frame / 1024 + 1));
  ASSERT_EQ(Entry<GetPropFn>(viewer_, 6)(viewer_, kViewPropThumbLoader, &loader, sizeof(loader)),
            kSysOk);
  ASSERT_EQ(Entry<GetPropFn>(loader, 6)(loader, 0xA60001, &kb, 4), kSysOk);
  EXPECT_EQ(kb, 140);
  // Their words, on the engines behind the records (entries, manager,
  // engine): the option word as the file switch, the alpha word to the
  // full-size one, small thumbnails without the Exif fit to the other.
  auto engine = [&](uint32_t id) {
    void* o = nullptr;
    Entry<GetPropFn>(viewer_, 6)(viewer_, id, &o, sizeof(o));
    return *reinterpret_cast<CTEngine**>(static_cast<char*>(o) + 2 * sizeof(void*));
  };
  const CTEngine* full = engine(kViewPropFullLoader);
  const CTEngine* thumb = engine(kViewPropThumbLoader);
  EXPECT_EQ(full->settings.storeFiles, 0);
  EXPECT_EQ(full->settings.keepAlpha, 1);
  EXPECT_EQ(full->hold, 1);
  EXPECT_EQ(thumb->settings.storeFiles, 0);
  EXPECT_EQ(thumb->settings.keepAlpha, 0);
  EXPECT_EQ(thumb->settings.smallThumbs, 1);
  EXPECT_EQ(thumb->settings.fitExif, 0);
  EXPECT_EQ(thumb->hold, 1);
  uint32_t format = 0;
  int32_t w = 0, h = 0;
  full->settings.GetTarget(&format, &w, &h);
  EXPECT_EQ(std::make_tuple(format, w, h), std::make_tuple(0x15000454u, 240, 320));
  thumb->settings.GetTarget(&format, &w, &h);
  EXPECT_EQ(std::make_tuple(format, w, h), std::make_tuple(0x15000454u, 64, 64));
  // A caller's loader once the view has a full-size one: refused.
  void* mine = &thumb_;
  EXPECT_EQ(Entry<SetPropFn>(viewer_, 7)(viewer_, kViewPropThumbLoader, &mine, sizeof(mine)),
            kSysNotAvailable);
}

// Holding "next": the strip opens at 400 ms over the picture, its centre
// cell the current item's thumbnail, and scrolls a cell per move (seven
// frames at the first speed, six at the next: a frame a tick of more than
// 100 ms on the 10 ms timer); after the release it ends its move, stands a
// second, fades out and the item under the centre is shown. The same the
// right way up in a bottom-up window buffer.
TEST_F(LoaderBrowsing, TheStripScrollsWhileHeldAndFadesOutOnTheItemAtItsCentre) {
  for (const bool bottomUp : {false, true}) {
    SCOPED_TRACE(bottomUp ? "bottom-up" : "top-down");
    TearDown();
    SetUp();
    ASSERT_EQ(Display(bottomUp), kSysOk);
    Adopt(8, 2);
    std::vector<std::unique_ptr<Solid>> thumbs, sharps;
    for (int32_t i = 0; i < 8; ++i) {
      thumbs.push_back(std::make_unique<Solid>(64, 48, ItemColour(i)));
      sharps.push_back(std::make_unique<Solid>(240, 320, ItemColour(i)));
      thumb_.pictures[i] = {thumbs.back().get(), 640, 480};
      full_.pictures[i] = {sharps.back().get(), 240, 320};
    }
    ASSERT_EQ(SetSource(), kSysOk);
    Wait(300);
    ASSERT_EQ(View()->ItemState(), 2);
    EXPECT_EQ(win_.At(0, 130), ItemColour(2));
    win_.events.clear();
    EXPECT_EQ(Key(kKeyNext, 0), kSysOk);
    EXPECT_EQ(thumb_.running, 1) << "the thumbnail loader works while the key is held";
    EXPECT_EQ(full_.running, 0);
    Wait(399);
    EXPECT_FALSE(View()->StripShown());
    const int32_t before = win_.presents;
    Wait(1);
    ASSERT_TRUE(View()->StripShown());
    EXPECT_EQ(View()->StripCells(), 3);
    ASSERT_GE(win_.events.size(), 2u);
    EXPECT_EQ(win_.events[0], std::make_pair(kViewEventTransition, 1));
    EXPECT_EQ(win_.events[1], std::make_pair(kViewEventTransition + 4, 1));
    // The band across the middle (80 high from row 120) over the picture.
    EXPECT_EQ(win_.At(0, 130), 0) << "the pattern's dark end";
    EXPECT_EQ(win_.At(120, 160), ItemColour(2)) << "the current item in the centre cell";
    EXPECT_EQ(win_.At(120, 100), ItemColour(2)) << "the picture above the band";
    ASSERT_TRUE(WaitFor([&] { return Info().index == 3; }, 2000));
    EXPECT_EQ(win_.presents - before, 7);
    EXPECT_EQ(View()->StripSpeedLevel(), 2);
    const int32_t moved = win_.presents;
    ASSERT_TRUE(WaitFor([&] { return Info().index == 4; }, 2000));
    EXPECT_EQ(win_.presents - moved, 6);
    EXPECT_EQ(win_.At(120, 160), ItemColour(4));
    EXPECT_EQ(Count(kViewEventTransition + 4, 1), 3);
    EXPECT_EQ(full_.running, 0) << "paused all along";
    // Let go: the move under way ends, the strip stands a second, then
    // fades out over the picture shown when it opened.
    EXPECT_EQ(Key(kKeyNext, 1), kSysOk);
    ASSERT_TRUE(WaitFor([&] { return Count(kViewEventTransition + 4, 0) == 1; }, 3000));
    const int32_t stopped = Info().index;
    EXPECT_EQ(stopped, 5);
    EXPECT_EQ(full_.first, stopped);
    EXPECT_EQ(full_.running, 1);
    Wait(450);
    EXPECT_TRUE(View()->StripShown());
    for (const auto& [x, y] : {std::make_pair(120, 160), std::make_pair(0, 130)}) {
      EXPECT_NE(win_.At(x, y), ItemColour(stopped)) << x << "," << y << " half faded";
      EXPECT_NE(win_.At(x, y), ItemColour(2)) << x << "," << y << " half faded";
      EXPECT_NE(win_.At(x, y), 0) << x << "," << y << " half faded";
    }
    const int32_t fading = win_.presents;
    ASSERT_TRUE(WaitFor([&] { return !View()->StripShown(); }, 2000));
    EXPECT_GE(win_.presents - fading, 6) << "alpha 0 five frames after 105";
    Wait(300);
    int32_t last = -1;
    for (const auto& e : win_.events)
      if (e.first == kViewEventTransition) last = e.second;
    EXPECT_EQ(last, 0) << "the transition's end told last";
    EXPECT_EQ(Info().index, stopped);
    EXPECT_EQ(View()->ItemState(), 2);
    EXPECT_EQ(win_.At(120, 160), ItemColour(stopped));
    EXPECT_EQ(win_.At(0, 130), ItemColour(stopped)) << "no band left";
    EXPECT_EQ(thumb_.handedOut, 0);
  }
}

// Too little budget left for the strip's pattern (nor for the slide's
// frame): the long press shows the neighbour instead, without a slide.
TEST_F(LoaderBrowsing, WithoutRoomForItsPatternTheStripGivesWayToTheNeighbour) {
  // 361 KB once the display (150 KB), the caller's loaders (100 KB each)
  // and the view's 512 bytes are taken: 10,752 bytes.
  ASSERT_EQ(SetWord(kViewPropBudget, 466), kSysOk);
  ASSERT_EQ(Display(), kSysOk);
  Adopt(3, 0);
  std::vector<std::unique_ptr<Solid>> thumbs, sharps;
  for (int32_t i = 0; i < 3; ++i) {
    thumbs.push_back(std::make_unique<Solid>(64, 48, ItemColour(i)));
    sharps.push_back(std::make_unique<Solid>(240, 320, ItemColour(i)));
    thumb_.pictures[i] = {thumbs.back().get(), 640, 480};
    full_.pictures[i] = {sharps.back().get(), 240, 320};
  }
  ASSERT_EQ(SetSource(), kSysOk);
  EXPECT_EQ(View()->Budget(), 10752);
  Wait(300);
  win_.events.clear();
  EXPECT_EQ(Key(kKeyNext, 0), kSysOk);
  Wait(401);
  EXPECT_FALSE(View()->StripShown());
  EXPECT_EQ(Info().index, 1);
  EXPECT_EQ(win_.At(120, 160), ItemColour(1));
  EXPECT_EQ(Count(kViewEventTransition, 1), 0) << "no slide either";
  EXPECT_EQ(Count(kViewEventTransition + 4, 1), 0);
  EXPECT_EQ(Key(kKeyNext, 1), kSysOk);
  EXPECT_EQ(View()->Budget(), 10752) << "nothing kept";
}

// Held towards the end of the list the strip goes as far as the last item
// and stands there while the key is down; a second after the release it
// fades out on that item. Without a neighbour it does not open at all.
TEST_F(LoaderBrowsing, TheStripStopsAtTheLastItemAndOpensOnlyTowardsANeighbour) {
  ASSERT_EQ(Display(), kSysOk);
  Adopt(4, 2);
  std::vector<std::unique_ptr<Solid>> thumbs, sharps;
  for (int32_t i = 0; i < 4; ++i) {
    thumbs.push_back(std::make_unique<Solid>(64, 48, ItemColour(i)));
    sharps.push_back(std::make_unique<Solid>(240, 320, ItemColour(i)));
    thumb_.pictures[i] = {thumbs.back().get(), 640, 480};
    full_.pictures[i] = {sharps.back().get(), 240, 320};
  }
  ASSERT_EQ(SetSource(), kSysOk);
  Wait(300);
  EXPECT_EQ(Key(kKeyNext, 0), kSysOk);
  Wait(401);
  ASSERT_TRUE(View()->StripShown());
  Wait(3000);
  EXPECT_TRUE(View()->StripShown()) << "standing at the last item while held";
  EXPECT_EQ(Info().index, 3);
  EXPECT_EQ(win_.At(120, 160), ItemColour(3));
  EXPECT_EQ(Key(kKeyNext, 1), kSysOk);
  Wait(1000);
  EXPECT_TRUE(View()->StripShown()) << "fading";
  Wait(1500);
  EXPECT_FALSE(View()->StripShown());
  EXPECT_EQ(Info().index, 3);
  EXPECT_EQ(win_.At(120, 160), ItemColour(3));
  // At the last item a long press opens nothing; the release answers as
  // "next" at the last item does.
  EXPECT_EQ(Key(kKeyNext, 0), kSysOk);
  Wait(600);
  EXPECT_FALSE(View()->StripShown());
  EXPECT_EQ(Key(kKeyNext, 1), kSysBadArg);
  Wait(300);
  EXPECT_EQ(Info().index, 3);
}

}  // namespace browsetest
