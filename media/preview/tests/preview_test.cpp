// The media preview library: the kinds of paths, fnPreView's results
// through "Peekreel.dll", the photo previewer over a 2048 x 1536 photo on
// the headless frame buffer and the music preview window over the player
// double installed as "Playcore.dll".
#include <gtest/gtest.h>

#include <cmath>
#include <mutex>
#include <sstream>

#include "media/imageoverlay.h"
#include "media/imageview.h"
#include "media/imgsession.h"
#include "media/pixfmt.h"
#include "media/sysprofile.h"
#include "musicview/scrolllabel.h"
#include "peekview.h"
#include "photoview/transbutton.h"
#include "support/addmediafixture.h"
#include "support/bigphoto.h"

namespace {

struct LinkRequest {
  int32_t code;
  std::u16string path;
  bool operator==(const LinkRequest& o) const { return code == o.code && path == o.path; }
};

class RecordingPreviewLink : public PreviewNavLink {
 public:
  int32_t Request(HWND, int32_t code, const WCHAR* path) override {
    std::lock_guard<std::mutex> g(m_);
    requests_.push_back({code, path ? path : u""});
    return 1;
  }
  HWND CurrentWindow() override { return current_; }
  void SetCurrentWindow(HWND w) override { current_ = w; }
  std::vector<int32_t> Codes() {
    std::lock_guard<std::mutex> g(m_);
    std::vector<int32_t> c;
    for (const auto& r : requests_) c.push_back(r.code);
    return c;
  }
  HWND current_ = reinterpret_cast<HWND>(0x1234);

 private:
  std::mutex m_;
  std::vector<LinkRequest> requests_;
};

class PreviewTest : public amtest::AddMediaTest {
 protected:
  void SetUp() override {
    AddMediaTest::SetUp();
    const char* env = std::getenv("TREK_SYSTEM_DIR");
    const std::string built = env ? env : ce::system_dir();
    std::filesystem::copy_file(std::filesystem::path(built) / "Peekreel.dll",
                               system_ / "Peekreel.dll",
                               std::filesystem::copy_options::overwrite_existing);
    ASSERT_EQ(ImageViewerRegister(manager_), 0);
    UiSetCardInserted(1);
  }
  void TearDown() override {
    if (script_.joinable()) script_.join();
    Preview() = PreviewState{};
    AddMediaTest::TearDown();
  }
  // The window state fnPreView sets, for a dialog run on its own.
  void State() {
    Preview() = PreviewState{resources_, nullptr, manager_, &link_, nullptr, nullptr, 1};
    ASSERT_EQ(UiInitResBitmaps(manager_), 1);
  }
  static void Run(int ms) {
    // Once the dialogs are gone no loop would take their leftovers.
    auto open = [] {
      const auto d = UiOpenDialogs();
      return !d.empty() && IsWindow(d.back());
    };
    for (int t = 0; t < ms && open(); t += 5) {
      ce::virtual_clock_advance(5);
      ce::wait_ui_idle(5000);
    }
  }
  static HWND Top(size_t n) {
    HWND top = nullptr;
    amtest::WaitFor([&] {
      const auto open = UiOpenDialogs();
      if (open.size() < n) return false;
      top = open[n - 1];
      return true;
    });
    ce::wait_ui_idle(5000);
    return top;
  }
  static void Press(HWND w, WPARAM vk) {
    PostMessageW(w, WM_KEYDOWN, vk, 0);
    Run(50);
    PostMessageW(w, WM_KEYUP, vk, 0);
    Run(100);
  }
  std::vector<uint16_t> Reference(int32_t width, int32_t height) {
    return amtest::FittedBigPhoto(manager_, width, height);
  }
  void ClearDoubleLog() {
    HMODULE m = LoadLibraryW(u"Playcore.dll");
    if (!m) return;
    if (auto clear =
            reinterpret_cast<PlaycoreDoubleClearFn>(GetProcAddress(m, "PlaycoreDoubleClear")))
      clear();
    FreeLibrary(m);
  }
  // The double's calls since the last clear that start with `prefix`.
  std::vector<std::string> DoubleCalls(const std::string& prefix = "") {
    std::vector<std::string> out;
    std::istringstream in(DoubleLog());
    for (std::string line; std::getline(in, line);)
      if (line.rfind(prefix, 0) == 0) out.push_back(line);
    return out;
  }
  std::string DoubleLog() {
    HMODULE m = LoadLibraryW(u"Playcore.dll");
    if (!m) return {};
    auto log = reinterpret_cast<PlaycoreDoubleLogFn>(GetProcAddress(m, "PlaycoreDoubleLog"));
    std::string out = log ? log() : "";
    FreeLibrary(m);
    return out;
  }
  RecordingPreviewLink link_;
};

TEST(PreviewKinds, ExtensionsInAnyCaseWithinFiveCharactersAndATerminator) {
  const struct {
    const char16_t* path;
    PreviewKind kind;
  } cases[] = {
      {u"\\SDMMC\\DCIM\\IMG_1.JPG", kPreviewPhoto},
      {u"\\SDMMC\\a.jpeg", kPreviewPhoto},
      {u"\\SDMMC\\a.Png", kPreviewPhoto},
      {u"\\SDMMC\\a.gif", kPreviewPhoto},
      {u"\\SDMMC\\a.bmp", kPreviewPhoto},
      {u"\\SDMMC\\song.Mp3", kPreviewMusic},
      {u"\\SDMMC\\a.WAV", kPreviewMusic},
      {u"\\SDMMC\\a.ogg", kPreviewMusic},
      {u"\\SDMMC\\clip.3G2", kPreviewVideo},
      {u"\\SDMMC\\clip.3gp", kPreviewVideo},
      {u"\\SDMMC\\clip.mp4", kPreviewVideo},
      {u"\\SDMMC\\notes.txt", kPreviewNone},
      {u"\\SDMMC\\nodot", kPreviewNone},
      {u"\\SDMMC\\a.jpegs", kPreviewNone},        // six characters with the dot
      {u"\\SDMMC\\photos.jpg\\x", kPreviewNone},  // the dot is the folder's
      {u"\\SDMMC\\a.", kPreviewNone},
      {u"\\SDMMC\\a.mp\u00B3", kPreviewNone},
      {u"", kPreviewNone},
  };
  for (const auto& c : cases)
    EXPECT_EQ(PreviewKindOfPath(c.path, 260), c.kind) << ce::to_utf8(c.path);
  EXPECT_EQ(PreviewKindOfPath(nullptr, 260), kPreviewNone);
  // Without its terminator inside the buffer a path is nobody's.
  const WCHAR cut[6] = {u'a', u'.', u'j', u'p', u'g', u'x'};
  EXPECT_EQ(PreviewKindOfPath(cut, 6), kPreviewNone);
  const WCHAR ends[6] = {u'a', u'.', u'j', u'p', u'g', 0};
  EXPECT_EQ(PreviewKindOfPath(ends, 6), kPreviewPhoto);
}

TEST_F(PreviewTest, FnPreViewRefusesWhatIsNoFileAndShowsNothingForOtherKinds) {
  std::filesystem::create_directories(Host("SDMMC/Music/album.mp3"));
  WriteBytes(Host("SDMMC/notes.txt"), {1, 2, 3});
  // Loaded once for the program: the kit inside keeps a picture cache
  // record for the life of the module.
  static HMODULE lib = LoadLibraryW(PEEKREEL_MODULE);
  ASSERT_NE(lib, nullptr);
  auto fn = reinterpret_cast<PreViewFn>(GetProcAddress(lib, PEEKREEL_EXPORT));
  ASSERT_NE(fn, nullptr);
  std::u16string longPath(300, u'a');
  const struct {
    std::u16string path;
    int result;
  } cases[] = {
      {Device("SDMMC/missing.jpg"), 5},
      {Device("SDMMC/Music/album.mp3"), 5},  // a folder
      {Device("SDMMC/notes.txt"), 0},        // shown nothing
      {u"\\SDMMC\\" + longPath + u".jpg", 5},
  };
  CMPtrArray stacks;
  for (const auto& c : cases) {
    SCOPED_TRACE(ce::to_utf8(c.path));
    EXPECT_EQ(fn(resources_, nullptr, manager_, &link_, nullptr, &stacks, c.path.c_str()),
              c.result);
    EXPECT_EQ(stacks.Count(), 0) << "the library's entry is withdrawn";
    EXPECT_TRUE(UiOpenDialogs().empty());
  }
  EXPECT_TRUE(link_.Codes().empty());
}

TEST_F(PreviewTest, ThePhotoPreviewerFitsABigPhotoZoomsAndTurnsIt) {
  AddFile("SDMMC/DCIM/BIG.JPG", amtest::BigPhoto());
  State();
  ce::VirtualClockScope clock(1000);
  const std::u16string path = Device("SDMMC/DCIM/BIG.JPG");
  PhotoPreviewDlg dlg(path.c_str());
  std::atomic<bool> found{false};
  double fitted = 0, zoomed = 0;
  std::vector<int32_t> codes;
  script_ = std::thread([&] {
    HWND w = Top(1);
    if (!w) return;
    found = FindWindowW(nullptr, u"Photo PreViewer") == w;
    Run(400);
    RECT r{};
    GetClientRect(w, &r);
    const auto reference = Reference(r.right, r.bottom);
    fitted = amtest::Rgb565Psnr(dlg.Pixels(), reference);
    Snapshot("preview-photo");
    Press(w, VK_UP);
    Run(300);
    zoomed = amtest::Rgb565Psnr(dlg.Pixels(), reference);
    Press(w, VK_RETURN);
    Press(w, VK_RETURN);
    codes = link_.Codes();
    PostMessageW(w, WM_KEYDOWN, VK_ESCAPE, 0);
  });
  EXPECT_EQ(dlg.DoModal(resources_, kUiDialogTemplate, nullptr), 0);
  script_.join();
  UiFreeResBitmaps();
  EXPECT_TRUE(found);
  EXPECT_GT(fitted, 22.0);
  EXPECT_LT(zoomed, fitted - 3);
  EXPECT_EQ(codes, (std::vector<int32_t>{1129, 1134}));
}

// The image control is the previewer's child over its whole client area,
// lent the previewer's frame, in 12-point white bold "Humnst777 Cn BT";
// keys that reach it directly (it has the focus) work as the window's own.
TEST_F(PreviewTest, ThePhotoPreviewersImageControlCoversItsClientAreaWithItsFont) {
  AddFile("SDMMC/DCIM/IMG_3.JPG", pvtest::Photo(320, 240, 4));
  State();
  ce::VirtualClockScope clock(1000);
  const std::u16string path = Device("SDMMC/DCIM/IMG_3.JPG");
  PhotoPreviewDlg dlg(path.c_str());
  HWND child = nullptr, parent = nullptr;
  RECT client{}, area{};
  std::u16string name;
  LOGFONTW font{};
  bool lent = false;
  int32_t single = -1, idle = -1, zoomedAfter = -1;
  COLORREF colour = 0;
  UINT format = 0;
  std::vector<int32_t> codes;
  script_ = std::thread([&] {
    HWND w = Top(1);
    if (!w) return;
    Run(300);
    OneFilePhotoViewer* c = dlg.Control();
    if (!c) return;
    child = c->GetHandle();
    parent = GetParent(child);
    GetClientRect(w, &client);
    GetWindowRect(child, &area);
    POINT corner{area.left, area.top};
    ScreenToClient(w, &corner);
    area = RECT{corner.x, corner.y, corner.x + area.right - area.left,
                corner.y + area.bottom - area.top};
    WCHAR text[64] = {};
    GetWindowTextW(child, text, 64);
    name = text;
    if (c->Font()) GetObjectW(c->Font(), sizeof font, &font);
    colour = c->TextColour(), format = c->TextFormat();
    lent = c->FrameRecord() == &dlg.Frame() &&
           c->FrameRecord()->planes[0] == reinterpret_cast<const uint8_t*>(dlg.Pixels().data());
    single = c->SingleFile(), idle = c->Idle();
    PostMessageW(child, WM_KEYDOWN, VK_RETURN, 0);
    PostMessageW(child, WM_KEYUP, VK_RETURN, 0);
    Run(100);
    zoomedAfter = dlg.Zoomed();
    codes = link_.Codes();
    PostMessageW(child, WM_KEYDOWN, VK_ESCAPE, 0);
  });
  EXPECT_EQ(dlg.DoModal(resources_, kUiDialogTemplate, nullptr), 0);
  script_.join();
  UiFreeResBitmaps();
  ASSERT_NE(child, nullptr);
  EXPECT_NE(parent, nullptr);
  EXPECT_EQ(name, u"Photo PreViewer");
  EXPECT_EQ(area.left, client.left);
  EXPECT_EQ(area.top, client.top);
  EXPECT_EQ(area.right, client.right);
  EXPECT_EQ(area.bottom, client.bottom);
  EXPECT_GT(client.right, 0);
  EXPECT_EQ(std::u16string(font.lfFaceName), u"Humnst777 Cn BT");
  EXPECT_EQ(font.lfWeight, FW_BOLD);
  EXPECT_NE(font.lfHeight, 0);
  EXPECT_EQ(colour, COLORREF(0xFFFFFF));
  EXPECT_EQ(format, 5u);
  EXPECT_TRUE(lent);
  EXPECT_EQ(single, 1);
  EXPECT_EQ(idle, 1) << "the shown photo leaves the control idle";
  EXPECT_EQ(zoomedAfter, 1);
  EXPECT_EQ(codes, std::vector<int32_t>{1129});
}

// Picture 1276 (80 x 70 grey in the test pack) in the middle of the black
// frame the previewer starts with, cut to a frame smaller than it; the
// viewer then clears and draws over it (the fitted photo's bands go black).
TEST_F(PreviewTest, ThePhotoPreviewerStartsWithPicture1276InTheMiddleOfItsFrame) {
  State();
  const uint16_t grey = uint16_t((128 >> 3) << 11 | (128 >> 2) << 5 | (128 >> 3));
  const struct {
    int32_t width, height;
    RECT art;  // where the picture lands
  } cases[] = {
      {240, 320, {80, 125, 160, 195}},
      {81, 71, {0, 0, 80, 70}},
      {50, 40, {0, 0, 50, 40}},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(std::to_string(c.width) + "x" + std::to_string(c.height));
    std::vector<uint16_t> pixels(size_t(c.width) * size_t(c.height), 0);
    PreviewBackground(pixels, c.width, c.height);
    int32_t wrong = 0;
    for (int32_t y = 0; y < c.height; ++y)
      for (int32_t x = 0; x < c.width; ++x) {
        const bool inside =
            x >= c.art.left && x < c.art.right && y >= c.art.top && y < c.art.bottom;
        wrong += pixels[size_t(y) * size_t(c.width) + size_t(x)] != (inside ? grey : 0);
      }
    EXPECT_EQ(wrong, 0);
  }
  UiFreeResBitmaps();
  // Over a wide photo the viewer's clearing leaves black above and below it.
  AddFile("SDMMC/DCIM/WIDE.JPG", pvtest::Photo(1024, 64, 2));
  State();
  ce::VirtualClockScope clock(1000);
  const std::u16string path = Device("SDMMC/DCIM/WIDE.JPG");
  PhotoPreviewDlg dlg(path.c_str());
  std::vector<uint16_t> shown;
  RECT r{};
  script_ = std::thread([&] {
    HWND w = Top(1);
    if (!w) return;
    Run(400);
    GetClientRect(w, &r);
    shown = dlg.Pixels();
    PostMessageW(w, WM_KEYDOWN, VK_ESCAPE, 0);
  });
  EXPECT_EQ(dlg.DoModal(resources_, kUiDialogTemplate, nullptr), 0);
  script_.join();
  UiFreeResBitmaps();
  ASSERT_EQ(shown.size(), size_t(r.right) * size_t(r.bottom));
  const int32_t cx = r.right / 2, cy = r.bottom / 2;
  EXPECT_EQ(shown[size_t(cy - 30) * size_t(r.right) + size_t(cx)], 0);
  EXPECT_NE(shown[size_t(cy) * size_t(r.right) + size_t(cx)], grey);
}

// A photo that does not decode shows the viewer's error image and ends the
// previewer with -1; cut short, the part that did decode may stay.
TEST_F(PreviewTest, APhotoThatDoesNotDecodeEndsThePreviewerWithMinusOne) {
  const auto good = pvtest::Photo(320, 240, 1);
  const struct {
    const char* name;
    std::vector<uint8_t> bytes;
  } cases[] = {
      {"SDMMC/DCIM/NOISE.JPG", std::vector<uint8_t>(5000, 0x5A)},
      {"SDMMC/DCIM/EMPTY.JPG", {}},
      {"SDMMC/DCIM/HEADER.JPG", std::vector<uint8_t>(good.begin(), good.begin() + 200)},
  };
  State();
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    WriteBytes(Host(c.name), c.bytes);
    ce::VirtualClockScope clock(1000);
    const std::u16string path = Device(c.name);
    PhotoPreviewDlg dlg(path.c_str());
    script_ = std::thread([&] {
      if (!Top(1)) return;
      Run(500);
      // Still open: the test ends it (a failure shows below).
      if (!UiOpenDialogs().empty()) PostMessageW(UiOpenDialogs().front(), WM_KEYDOWN, VK_ESCAPE, 0);
    });
    EXPECT_EQ(dlg.DoModal(resources_, kUiDialogTemplate, nullptr), -1);
    script_.join();
  }
  UiFreeResBitmaps();
}

// After a suspend the photo stays only when the card went out and came back
// with the same file; a card taken out while awake ends the previewer too.
TEST_F(PreviewTest, ThePhotoPreviewerKeepsTheSamePhotoAfterASuspendAndEndsWithTwoOtherwise) {
  State();
  const std::string rel = "SDMMC/DCIM/IMG_2000.JPG";
  auto post = [](HWND w, UINT m, LPARAM l) {
    PostMessageW(w, m, 0, l);
    ce::wait_ui_idle(5000);
  };
  const struct {
    const char* legend;
    bool suspend, cardOut, cardIn, rewrite;
    INT_PTR result;
  } cases[] = {
      {"same file after a card swap", true, true, true, false, 0},
      {"file rewritten while asleep", true, true, true, true, 2},
      {"no card swap while asleep", true, false, false, false, 2},
      {"card back without leaving", true, false, true, false, 2},
      {"card removed while awake", false, true, false, false, 2},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.legend);
    WriteBytes(Host(rel), pvtest::Photo(320, 240, 2));
    ce::VirtualClockScope clock(1000);
    const std::u16string path = Device(rel);
    PhotoPreviewDlg dlg(path.c_str());
    script_ = std::thread([&] {
      HWND w = Top(1);
      if (!w) return;
      Run(300);
      if (c.suspend) post(w, kUiMsgShellNotify, 10);
      if (c.cardOut) post(w, kUiMsgCardRemoved, 0);
      if (c.rewrite) {
        // Longer, so the change shows within the same second too.
        auto other = pvtest::Photo(320, 240, 3);
        other.resize(other.size() + 4096, 0);
        WriteBytes(Host(rel), other);
      }
      if (c.cardIn) post(w, kUiMsgCardInserted, 0);
      if (c.suspend) post(w, kUiMsgShellNotify, 11);
      Run(600);
      // Still open: the test ends it with the back key (result 0).
      if (!UiOpenDialogs().empty()) PostMessageW(UiOpenDialogs().front(), WM_KEYDOWN, VK_ESCAPE, 0);
    });
    EXPECT_EQ(dlg.DoModal(resources_, kUiDialogTemplate, nullptr), c.result);
    script_.join();
  }
  UiSetCardInserted(1);
  UiFreeResBitmaps();
}

TEST_F(PreviewTest, TheMusicPreviewDrawsItsPageTitleBarAndCoverBox) {
  AddFile("SDMMC/My Music/song.wav", amtest::Wav(3000));
  State();
  ce::VirtualClockScope clock(1000);
  const std::u16string path = Device("SDMMC/My Music/song.wav");
  MusicPreviewDlg dlg(path.c_str());
  uint16_t bar = 0, overlay = 0, cover = 0, page = 0;
  script_ = std::thread([&] {
    HWND w = Top(1);
    if (!w) return;
    Run(100);
    bar = kittest::ScreenPixel(232, 26);      // right of the title text
    overlay = kittest::ScreenPixel(200, 60);  // 1248 from y 45
    cover = kittest::ScreenPixel(60, 150);    // 1282 at (10, 80)
    page = kittest::ScreenPixel(200, 200);    // 1342 below the overlay
    PostMessageW(w, WM_KEYDOWN, VK_ESCAPE, 0);
  });
  dlg.DoModal(resources_, kUiDialogTemplate, nullptr);
  script_.join();
  UiFreeResBitmaps();
  // The blended pictures within one step of each 5/6-bit channel.
  auto near = [](uint16_t a, imgw::Rgb8 c) {
    const uint16_t b = kittest::To565(c);
    return std::abs((a >> 11) - (b >> 11)) <= 1 &&
           std::abs(((a >> 5) & 63) - ((b >> 5) & 63)) <= 1 && std::abs((a & 31) - (b & 31)) <= 1;
  };
  EXPECT_EQ(bar, kittest::To565({20, 40, 120}));
  EXPECT_TRUE(near(overlay, {200, 60, 60})) << overlay;
  EXPECT_TRUE(near(cover, {20, 200, 20})) << cover;
  EXPECT_EQ(page, kittest::To565({70, 110, 170}));
}

// The window's controls: the file name in a label that scrolls when it is
// wider than its place, four empty info lines beside the cover, the play
// or pause look of the middle button, the bar following the player, and
// the speakers in place of the times while the keys set the volume.
TEST_F(PreviewTest, TheMusicPreviewShowsItsFileNameInfoLinesButtonLookAndSpeakers) {
  AddFile("SDMMC/My Music/A song with a rather long name.wav", amtest::Wav(60000));
  State();
  ce::VirtualClockScope clock(1000);
  const std::u16string path = Device("SDMMC/My Music/A song with a rather long name.wav");
  MusicPreviewDlg dlg(path.c_str());
  std::u16string name;
  bool scrolls = false;
  int32_t nameLeft = 0, nameLater = 0, bar = -1, volumeBar = -1;
  uint16_t button = 0, buttonAtEnd = 0, left = 0, right = 0, leftLater = 0;
  struct Line {
    int32_t left, top, width, height;
    std::u16string text;
  };
  std::vector<Line> lines;
  std::vector<std::string> closing;
  script_ = std::thread([&] {
    HWND w = Top(1);
    if (!w) return;
    Run(20);
    name = dlg.NameLabel()->Text();
    scrolls = dlg.NameLabel()->Scrolls();
    nameLeft = dlg.NameLabel()->TextLeft();
    for (int32_t i = 0; i < 4; ++i) {
      const TransLabel* l = dlg.InfoLine(i);
      lines.push_back({l->GetLeft(), l->GetTop(), l->GetWidth(), l->GetHeight(), l->Text()});
    }
    button = kittest::ScreenPixel(120, 290);
    // Read before the clock moves on and the player sends its own.
    PostMessageW(w, kPlayerMsgProgress, 30000, 60000);
    ce::wait_ui_idle(5000);
    bar = dlg.Bar()->GetPos();
    Run(300);
    nameLater = dlg.NameLabel()->TextLeft();
    PostMessageW(w, WM_KEYDOWN, VK_UP, 0);
    ce::wait_ui_idle(5000);
    volumeBar = dlg.Bar()->GetPos();
    left = kittest::ScreenPixel(20, 248), right = kittest::ScreenPixel(220, 248);
    PostMessageW(w, WM_KEYUP, VK_UP, 0);
    Run(2100);
    leftLater = kittest::ScreenPixel(20, 248);
    PostMessageW(w, kPlayerMsgEnd, 0, 0);
    Run(20);
    buttonAtEnd = kittest::ScreenPixel(120, 290);
    // The kit's cancel closes as the back key does: the player stopped.
    ClearDoubleLog();
    PostMessageW(w, WM_COMMAND, IDCANCEL, 0);
  });
  EXPECT_EQ(dlg.DoModal(resources_, kUiDialogTemplate, nullptr), 0);
  script_.join();
  closing = DoubleCalls("SetStop");
  UiFreeResBitmaps();
  EXPECT_EQ(closing, std::vector<std::string>{"SetStop"});
  EXPECT_EQ(name, u"A song with a rather long name.wav");
  EXPECT_TRUE(scrolls);
  EXPECT_LT(nameLater, nameLeft) << "the name runs to the left";
  ASSERT_EQ(lines.size(), 4u);
  for (int32_t i = 0; i < 4; ++i) {
    EXPECT_EQ(lines[i].left, 130);
    EXPECT_EQ(lines[i].top, 100 + 20 * i);
    EXPECT_EQ(lines[i].width, 120);
    EXPECT_EQ(lines[i].height, 20);
    EXPECT_EQ(lines[i].text, u"");
  }
  // Pictures through their masks, within a step of each channel.
  auto near = [](uint16_t a, imgw::Rgb8 c) {
    const uint16_t b = kittest::To565(c);
    return std::abs((a >> 11) - (b >> 11)) <= 1 &&
           std::abs(((a >> 5) & 63) - ((b >> 5) & 63)) <= 2 && std::abs((a & 31) - (b & 31)) <= 1;
  };
  EXPECT_TRUE(near(button, {160, 40, 40})) << "the pause look while playing";
  EXPECT_TRUE(near(buttonAtEnd, {40, 160, 40})) << "the play look at the end";
  EXPECT_EQ(bar, 30000);
  EXPECT_GE(volumeBar, 0);
  EXPECT_LE(volumeBar, 100);
  EXPECT_TRUE(near(left, {250, 250, 0})) << left;
  EXPECT_TRUE(near(right, {0, 250, 250})) << right;
  EXPECT_FALSE(near(leftLater, {250, 250, 0})) << "the times again after 2 s";
}

TEST_F(PreviewTest, TheMusicPreviewFollowsThePlayerAndItsVolumeKeysReachIt) {
  AddFile("SDMMC/My Music/song.wav", amtest::Wav(3000));
  State();
  ce::VirtualClockScope clock(1000);
  const std::u16string path = Device("SDMMC/My Music/song.wav");
  MusicPreviewDlg dlg(path.c_str());
  std::u16string elapsed, total, shortTotal, playerTotal;
  int32_t playerPosition = -1;
  bool volumeMode = false, volumeModeLater = true;
  std::string log;
  int32_t endState = 0;
  script_ = std::thread([&] {
    HWND w = Top(1);
    if (!w) return;
    // The player's own notices: the file's three seconds.
    Run(1200);
    playerTotal = dlg.TotalText();
    playerPosition = dlg.Position();
    // Notices as a long and a very short file would send them (read before
    // the clock moves on and the player sends its next).
    PostMessageW(w, kPlayerMsgProgress, 61500, 3723000);
    ce::wait_ui_idle(5000);
    elapsed = dlg.ElapsedText(), total = dlg.TotalText();
    PostMessageW(w, kPlayerMsgProgress, 200, 400);
    ce::wait_ui_idle(5000);
    shortTotal = dlg.TotalText();
    Snapshot("preview-music");
    Press(w, VK_UP);
    Press(w, VK_DOWN);
    volumeMode = dlg.VolumeMode();
    Run(2100);
    volumeModeLater = dlg.VolumeMode();
    PostMessageW(w, kPlayerMsgEnd, 0, 0);
    Run(20);
    endState = dlg.State();
    log = DoubleLog();
    PostMessageW(w, WM_KEYDOWN, VK_ESCAPE, 0);
  });
  EXPECT_EQ(dlg.DoModal(resources_, kUiDialogTemplate, nullptr), 0);
  script_.join();
  UiFreeResBitmaps();
  EXPECT_EQ(playerTotal, u"00:03");
  EXPECT_GE(playerPosition, 500) << "the position follows the player";
  EXPECT_EQ(elapsed, u"01:01");
  EXPECT_EQ(total, u"1:02:03");
  EXPECT_EQ(shortTotal, u"00:01") << "a file shorter than a second shows one";
  EXPECT_TRUE(volumeMode);
  EXPECT_FALSE(volumeModeLater) << "the bar shows the position again after 2 s";
  EXPECT_EQ(endState, 3);
  EXPECT_NE(log.find("Init"), std::string::npos) << log;
  EXPECT_NE(log.find("PlayName"), std::string::npos) << log;
  const size_t up = log.find("SetVolUp"), down = log.find("SetVolDown");
  EXPECT_NE(up, std::string::npos) << log;
  EXPECT_NE(down, std::string::npos) << log;
  EXPECT_LT(up, down);
  EXPECT_EQ(link_.Codes(), (std::vector<int32_t>{203}));
}

// Held forward moves the bar a second every 50 ms and seeks once on its
// release; a short press skips once after 400 ms; the bar follows the pen
// and the player seeks where it is let go; the buttons take the pen too.
TEST_F(PreviewTest, TheMusicPreviewSeeksWhileForwardIsHeldSkipsOnAShortPressAndFollowsThePen) {
  AddFile("SDMMC/My Music/long.wav", amtest::Wav(60000));
  State();
  ce::VirtualClockScope clock(1000);
  const std::u16string path = Device("SDMMC/My Music/long.wav");
  MusicPreviewDlg dlg(path.c_str());
  int32_t start = -1, held = -1, dragged = -1;
  bool seekingWhileHeld = false;
  std::vector<std::string> holdCalls, skipEarly, skipCalls, backCalls, penCalls, buttonCalls;
  int32_t buttonState = -1;
  script_ = std::thread([&] {
    HWND w = Top(1);
    if (!w) return;
    Run(300);
    ClearDoubleLog();
    start = dlg.Position();
    PostMessageW(w, WM_KEYDOWN, VK_RIGHT, 0);
    Run(1000);
    held = dlg.Position();
    seekingWhileHeld = dlg.Seeking();
    PostMessageW(w, WM_KEYUP, VK_RIGHT, 0);
    Run(20);
    holdCalls = DoubleCalls();
    ClearDoubleLog();
    PostMessageW(w, WM_KEYDOWN, VK_RIGHT, 0);
    PostMessageW(w, WM_KEYUP, VK_RIGHT, 0);
    Run(390);
    skipEarly = DoubleCalls("Set");
    Run(20);
    skipCalls = DoubleCalls("Set");
    ClearDoubleLog();
    PostMessageW(w, WM_KEYDOWN, VK_LEFT, 0);
    PostMessageW(w, WM_KEYUP, VK_LEFT, 0);
    Run(420);
    backCalls = DoubleCalls("SetBackward");
    ClearDoubleLog();
    PostMessageW(w, WM_LBUTTONDOWN, 0, MAKELPARAM(60, 235));
    PostMessageW(w, WM_MOUSEMOVE, 0, MAKELPARAM(120, 236));
    Run(40);  // the bar reads the pen every 20 ms
    dragged = dlg.Position();
    PostMessageW(w, WM_LBUTTONUP, 0, MAKELPARAM(120, 236));
    Run(20);
    penCalls = DoubleCalls();
    // The buttons under the pen: forward tapped skips, play/pause pauses.
    ClearDoubleLog();
    PostMessageW(w, WM_LBUTTONDOWN, 0, MAKELPARAM(198, 290));
    PostMessageW(w, WM_LBUTTONUP, 0, MAKELPARAM(198, 290));
    Run(420);
    PostMessageW(w, WM_LBUTTONDOWN, 0, MAKELPARAM(120, 290));
    PostMessageW(w, WM_LBUTTONUP, 0, MAKELPARAM(120, 290));
    Run(20);
    buttonCalls = DoubleCalls("Set");
    buttonState = dlg.State();
    PostMessageW(w, WM_KEYDOWN, VK_ESCAPE, 0);
  });
  EXPECT_EQ(dlg.DoModal(resources_, kUiDialogTemplate, nullptr), 0);
  script_.join();
  UiFreeResBitmaps();
  EXPECT_TRUE(seekingWhileHeld);
  EXPECT_GE(held - start, 18000) << "about twenty steps of a second in a second";
  EXPECT_LE(held - start, 21000);
  ASSERT_EQ(holdCalls.size(), 3u) << ::testing::PrintToString(holdCalls);
  EXPECT_EQ(holdCalls[0], "SetPause");
  EXPECT_EQ(holdCalls[1], "PlaySeekTo " + std::to_string(held));
  EXPECT_EQ(holdCalls[2], "SetPlay");
  EXPECT_TRUE(skipEarly.empty()) << ::testing::PrintToString(skipEarly);
  EXPECT_EQ(skipCalls, std::vector<std::string>{"SetForward"});
  EXPECT_EQ(backCalls, std::vector<std::string>{"SetBackward"});
  EXPECT_EQ(dragged, 60000 * (120 - 15) / 210) << "along the bar inside its edges";
  ASSERT_EQ(penCalls.size(), 3u) << ::testing::PrintToString(penCalls);
  EXPECT_EQ(penCalls[0], "SetPause");
  EXPECT_EQ(penCalls[1], "PlaySeekTo " + std::to_string(dragged));
  EXPECT_EQ(penCalls[2], "SetPlay");
  EXPECT_EQ(buttonCalls, (std::vector<std::string>{"SetForward", "SetPause"}));
  EXPECT_EQ(buttonState, 2);
}

// Down twice within 400 ms of its release mutes, up takes the mute back;
// the EQ mode of the settings reaches the player's Init.
TEST_F(PreviewTest, TheMusicPreviewMutesOnASecondQuickDownAndPlaysWithTheSettingsEqMode) {
  AddFile("SDMMC/My Music/song.wav", amtest::Wav(20000));
  {
    SysProfile* store = SysProfileOpen(u"\\hdd\\user\\Setting.ini");
    ASSERT_NE(store, nullptr);
    int32_t eq = 3;
    SysProfileItem item{u"MusicSetting", u"EQMode", &eq, kSysProfileInteger, 4};
    ASSERT_EQ(SysProfileWrite(store, &item), 1);
    SysProfileClose(store);
  }
  State();
  ce::VirtualClockScope clock(1000);
  const std::u16string path = Device("SDMMC/My Music/song.wav");
  MusicPreviewDlg dlg(path.c_str());
  std::vector<std::string> init, quick, slow, up;
  bool mutedAfterQuick = false, mutedAfterUp = true;
  auto tap = [](HWND w, WPARAM vk) {
    PostMessageW(w, WM_KEYDOWN, vk, 0);
    PostMessageW(w, WM_KEYUP, vk, 0);
    ce::wait_ui_idle(5000);
  };
  script_ = std::thread([&] {
    HWND w = Top(1);
    if (!w) return;
    Run(100);
    init = DoubleCalls("Init");
    ClearDoubleLog();
    tap(w, VK_DOWN);
    Run(300);
    tap(w, VK_DOWN);
    quick = DoubleCalls("SetVol"), mutedAfterQuick = dlg.Muted();
    for (const auto& c : DoubleCalls("SetMute")) quick.push_back(c);
    ClearDoubleLog();
    tap(w, VK_UP);
    up = DoubleCalls("Set"), mutedAfterUp = dlg.Muted();
    ClearDoubleLog();
    Run(2100);
    tap(w, VK_DOWN);
    Run(450);
    tap(w, VK_DOWN);
    slow = DoubleCalls("Set");
    PostMessageW(w, WM_KEYDOWN, VK_ESCAPE, 0);
  });
  EXPECT_EQ(dlg.DoModal(resources_, kUiDialogTemplate, nullptr), 0);
  script_.join();
  UiFreeResBitmaps();
  EXPECT_EQ(init, std::vector<std::string>{"Init 3"});
  EXPECT_EQ(dlg.EqMode(), 3);
  EXPECT_EQ(quick, (std::vector<std::string>{"SetVolDown", "SetMute 1"}));
  EXPECT_TRUE(mutedAfterQuick);
  EXPECT_EQ(up, std::vector<std::string>{"SetMute 0"});
  EXPECT_FALSE(mutedAfterUp);
  EXPECT_EQ(slow, (std::vector<std::string>{"SetVolDown", "SetVolDown"}))
      << "a second press after 400 ms turns the volume down again";
}

// After a suspend with the card out and in, the same file opens again where
// it was (paused when it was paused); without the card swap, or with the
// file changed, the window ends with 2.
TEST_F(PreviewTest, TheMusicPreviewOpensTheSameFileAgainWhereItWasAfterASuspend) {
  const std::string rel = "SDMMC/My Music/song.wav";
  const struct {
    const char* legend;
    bool paused, swap, rewrite;
    INT_PTR result;
  } cases[] = {
      {"playing, same file", false, true, false, 0},
      {"paused, same file", true, true, false, 0},
      {"no card swap", false, false, false, 2},
      {"file changed", false, true, true, 2},
  };
  State();
  for (const auto& c : cases) {
    SCOPED_TRACE(c.legend);
    WriteBytes(Host(rel), amtest::Wav(30000));
    ce::VirtualClockScope clock(1000);
    const std::u16string path = Device(rel);
    MusicPreviewDlg dlg(path.c_str());
    int32_t kept = -1;
    std::vector<std::string> calls;
    script_ = std::thread([&] {
      HWND w = Top(1);
      if (!w) return;
      Run(2000);
      if (c.paused) Press(w, VK_RETURN);
      ClearDoubleLog();
      PostMessageW(w, kUiMsgShellNotify, 0, 10);
      ce::wait_ui_idle(5000);
      kept = dlg.Position();
      if (c.swap) PostMessageW(w, kUiMsgCardRemoved, 0, 0);
      if (c.rewrite) WriteBytes(Host(rel), amtest::Wav(31000));
      if (c.swap) PostMessageW(w, kUiMsgCardInserted, 0, 0);
      PostMessageW(w, kUiMsgShellNotify, 0, 11);
      Run(3400);
      calls = DoubleCalls();
      if (!UiOpenDialogs().empty()) PostMessageW(UiOpenDialogs().front(), WM_KEYDOWN, VK_ESCAPE, 0);
    });
    EXPECT_EQ(dlg.DoModal(resources_, kUiDialogTemplate, nullptr), c.result);
    script_.join();
    if (c.result != 0) continue;
    std::vector<std::string> opens;
    for (const auto& line : calls)
      if (line.rfind("PlayName", 0) == 0 || line.rfind("SetStartPause", 0) == 0)
        opens.push_back(line);
    std::vector<std::string> expected;
    if (c.paused) expected.push_back("SetStartPause 1");
    expected.push_back("PlayName song.wav " + std::to_string(kept));
    EXPECT_EQ(opens, expected);
    EXPECT_GT(kept, 1000);
  }
  UiSetCardInserted(1);
  UiFreeResBitmaps();
}

}  // namespace
