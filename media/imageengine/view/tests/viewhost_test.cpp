// A headless 240 x 320 host window: the viewer draws into the window's
// bottom-up DIB through ViewDisplay, and posted keys and taps drive it on
// the virtual clock (right and left browse, up and down zoom steps, a tap
// zooms in at the point). PNG snapshots of the DIB go to the snapshot
// folder.
#include <gtest/gtest.h>

#include "ce/files.h"
#include "ce/wingdi.h"
#include "ce/winmsg.h"
#include "media/imageview.h"
#include "viewtest.h"

namespace {

using viewtest::Bytes;

// The window procedure finds this state through the window's user data, the display callbacks
// through their last argument. Both bits and frame point into the DIB's memory, so they are valid
// only as long as dib exists.
struct Host {
  HWND window = nullptr;
  HBITMAP dib = nullptr;
  uint16_t* bits = nullptr;
  ImageFrame frame{};
  void* viewer = nullptr;
  int32_t presents = 0;

  static Host* Of(HWND w) { return reinterpret_cast<Host*>(GetWindowLongPtrW(w, GWL_USERDATA)); }
  static LRESULT Proc(HWND w, UINT m, WPARAM wp, LPARAM lp) {
    Host* h = Of(w);
    using KeyFn = int32_t (*)(void*, uint32_t, int32_t, const int32_t*);
    using ZoomFn = int32_t (*)(void*, int32_t, const int32_t*);
    // Messages sent while CreateWindowExW runs arrive before the user data is set, so h is still
    // null then. The viewer is null until SetUp creates it and again once TearDown has shut it
    // down.
    if (h && h->viewer && (m == WM_KEYDOWN || m == WM_KEYUP)) {
      const uint32_t code = wp == VK_RIGHT  ? kKeyNext
                            : wp == VK_LEFT ? kKeyPrevious
                            : wp == VK_UP   ? kKeyZoomStepIn
                            : wp == VK_DOWN ? kKeyZoomStepOut
                                            : 0;
      // Press and release go through the same entry, told apart by the third argument. Other keys
      // map to 0 and are swallowed without a call.
      if (code) SysCompEntry<KeyFn>(h->viewer, 14)(h->viewer, code, m == WM_KEYUP, nullptr);
      return 0;
    }
    if (h && h->viewer && m == WM_LBUTTONDOWN) {
      const int32_t at[2] = {GET_X_LPARAM(lp), GET_Y_LPARAM(lp)};
      // Zoom counts in thousandths of the picture's own size, so 2000 is double size. The tapped
      // point goes along as the place to zoom at.
      SysCompEntry<ZoomFn>(h->viewer, 17)(h->viewer, 2000, at);
      return 0;
    }
    return DefWindowProcW(w, m, wp, lp);
  }
  // The same frame is handed out each time, whatever size is asked for, so the viewer draws
  // straight into the DIB. Release therefore has nothing to free.
  static int32_t Acquire(ImageFrame** out, int32_t, int32_t, void* u) {
    *out = &static_cast<Host*>(u)->frame;
    return 0;
  }
  // The pixels are already in the DIB, so presenting only counts the call and marks the whole
  // window for repainting.
  static void Present(ImageFrame*, const int32_t*, void* u) {
    auto* h = static_cast<Host*>(u);
    ++h->presents;
    InvalidateRect(h->window, nullptr, FALSE);
  }
  static void Release(ImageFrame*, void*) {}
  // The window's pixel (x, y); the DIB's rows run bottom-up.
  uint16_t At(int32_t x, int32_t y) const { return bits[(319 - y) * 240 + x]; }
  std::vector<uint16_t> TopDown() const {
    std::vector<uint16_t> v(240 * 320);
    for (int32_t y = 0; y < 320; ++y)
      for (int32_t x = 0; x < 240; ++x) v[y * 240 + x] = At(x, y);
    return v;
  }
};

class ViewHost : public viewtest::ViewTest {
 protected:
  void SetUp() override {
    ViewTest::SetUp();
    // The folder carries the test's name, so tests do not share files, and it is emptied first in
    // case an earlier run left some behind.
    dir_ = std::filesystem::temp_directory_path() /
           ("viewhost-" +
            std::string(::testing::UnitTest::GetInstance()->current_test_info()->name()));
    std::filesystem::remove_all(dir_);
    std::filesystem::create_directories(dir_);
    ce::set_device_root(dir_.string());
    WNDCLASSW wc{};
    wc.lpfnWndProc = &Host::Proc;
    wc.lpszClassName = u"ImageViewHost";
    RegisterClassW(&wc);
    host_.window = CreateWindowExW(0, u"ImageViewHost", u"view", 0, 0, 0, 240, 320, nullptr,
                                   nullptr, nullptr, nullptr);
    ASSERT_NE(host_.window, nullptr);
    SetWindowLongPtrW(host_.window, GWL_USERDATA, reinterpret_cast<LONG_PTR>(&host_));
    BITMAPINFO info{};
    info.bmiHeader = {sizeof(BITMAPINFOHEADER), 240, 320, 1, 16, BI_BITFIELDS, 0, 0, 0, 0, 0};
    const DWORD masks[3] = {0xF800, 0x07E0, 0x001F};
    std::memcpy(info.bmiColors, masks, sizeof(masks));
    void* bits = nullptr;
    HDC dc = GetDC(host_.window);
    host_.dib = CreateDIBSection(dc, &info, 0, &bits, nullptr, 0);
    ReleaseDC(host_.window, dc);
    ASSERT_NE(bits, nullptr);
    host_.bits = static_cast<uint16_t*>(bits);
    // The DIB was made with a positive height, which stores the bottom row first; the negative
    // height here describes that order to the viewer. A row is 240 * 2 = 480 bytes, already a
    // multiple of four, so it has no padding and At can index by 240.
    host_.frame = {viewtest::kRgb565, 240, -320, {480, 0, 0}, {static_cast<uint8_t*>(bits)}};
    ASSERT_EQ(ImageViewerRegister(manager_), kSysOk);
    ASSERT_EQ(SysCompMgrCreateInstance(manager_, kClassImageViewer, &host_.viewer), kSysOk);
    ASSERT_EQ(SysCompInit(host_.viewer, nullptr), kSysOk);
    const ViewDisplay d{
        240,   320, viewtest::kRgb565, nullptr, &Host::Present, &Host::Acquire, &Host::Release,
        &host_};
    ASSERT_EQ(
        SysCompEntry<int32_t (*)(void*, const ViewDisplay*)>(host_.viewer, 9)(host_.viewer, &d),
        kSysOk);
  }
  // This runs even when SetUp stopped at a failed assertion, hence the null check. The viewer goes
  // first because it draws into the DIB, and its pointer is cleared so that messages from
  // DestroyWindow cannot reach it.
  void TearDown() override {
    if (host_.viewer) SysCompUninit(host_.viewer);
    host_.viewer = nullptr;
    DestroyWindow(host_.window);
    DeleteObject(host_.dib);
    std::filesystem::remove_all(dir_);
    ViewTest::TearDown();
  }
  // The order of the calls is the browsing order, as the position in names_ is the item's index.
  // Names must be ASCII, because each char is widened by itself. Empty data still creates a file.
  void Put(const std::string& name, const Bytes& b) {
    std::ofstream(dir_ / name, std::ios::binary)
        .write(reinterpret_cast<const char*>(b.data()), b.size());
    names_.push_back(u"/" + std::u16string(name.begin(), name.end()));
  }
  void Key(UINT vk, int32_t holdMs = 50) {
    PostMessageW(host_.window, WM_KEYDOWN, vk, 0);
    Run(holdMs);
    PostMessageW(host_.window, WM_KEYUP, vk, 0);
    Run(300);
  }
  // The clock moves one millisecond at a time with a pump after each, so timers and posted
  // messages are handled in between rather than after one big jump.
  void Run(int32_t ms) {
    for (int32_t t = 0; t < ms; ++t) {
      ce::virtual_clock_advance(1);
      viewtest::Pump();
    }
  }
  ViewImageInfo Info() {
    ViewImageInfo i{};
    SysCompEntry<int32_t (*)(void*, ViewImageInfo*)>(host_.viewer, 5)(host_.viewer, &i);
    return i;
  }
  void Snap(const std::string& name) {
    EXPECT_TRUE(ce::write_png_565(viewtest::SnapshotPath(name), host_.TopDown().data(), 240, 320));
  }
  static int32_t Count(int32_t* n, void* u) {
    *n = static_cast<int32_t>(static_cast<ViewHost*>(u)->names_.size());
    return 0;
  }
  static int32_t Current(int32_t* i, void*) {
    *i = 0;
    return 0;
  }
  static int32_t PathAt(int32_t i, WCHAR* out, void* u) {
    const auto& p = static_cast<ViewHost*>(u)->names_.at(static_cast<size_t>(i));
    std::copy(p.begin(), p.end(), out);
    out[p.size()] = 0;
    return 0;
  }
  std::filesystem::path dir_;
  std::vector<std::u16string> names_;
  Host host_;
};

TEST_F(ViewHost, ScriptedKeysAndTapsBrowseZoomAndShowEveryKindOfPhoto) {
  const Bytes vga = viewtest::Jpeg(640, 480);
  const std::vector<imgw::Rgb8> palette = {{255, 0, 0}, {0, 255, 0}, {0, 0, 255}, {255, 255, 255}};
  std::vector<imgw::GifFrame> frames(3);
  for (int32_t i = 0; i < 3; ++i) {
    frames[i].w = 200, frames[i].h = 100, frames[i].delay = 10;
    frames[i].indexes.assign(200 * 100, static_cast<uint8_t>(i));
  }
  Bytes exif = {0xFF, 0xD8, 0xFF, 0xE1, 0x00, 0x10, 'E',  'x',  'i',  'f',
                0,    0,    'M',  'M',  0,    42,   0xFF, 0xFF, 0xFF, 0xFF};
  // The first two bytes of the photo are skipped because the block above already brings the JPEG
  // start marker.
  exif.insert(exif.end(), vga.begin() + 2, vga.end());
  Put("1-photo.jpg", viewtest::Jpeg(2048, 1536));
  Put("2-vga.jpg", vga);
  Put("3-portrait.jpg", viewtest::Jpeg(480, 640));
  Put("4-chart.png", viewtest::PngFile(300, 200));
  Put("5-anim.gif", imgw::GifFrames(200, 100, 2, palette, frames));
  // Half a file and, next, an empty one: browsing must still stop at both and move on.
  Put("6-cut.jpg", Bytes(vga.begin(), vga.begin() + vga.size() / 2));
  Put("7-empty.jpg", {});
  Put("8-exif.jpg", exif);
  ViewSource source{&Count, &Current, &PathAt, this};
  ASSERT_EQ(
      SysCompEntry<int32_t (*)(void*, const ViewSource*)>(host_.viewer, 11)(host_.viewer, &source),
      kSysOk);
  Run(200);  // fitted and faded in
  EXPECT_EQ(Info().width, 2048);
  EXPECT_NE(host_.At(120, 160), 0);
  Snap("host-1-photo.png");
  // Zoom steps with the keys, a tap zooms in at the point.
  Key(VK_UP);
  // Fitting 2048 pixels into 240 gives 240 * 1000 / 2048 = 117, the starting zoom. Two steps up
  // reach 125 and 250, and two steps down lead back to the fitted 117.
  EXPECT_EQ(Info().zoom, 125);
  Key(VK_UP);
  EXPECT_EQ(Info().zoom, 250);
  Snap("host-1-zoom-250.png");
  Key(VK_DOWN);
  Key(VK_DOWN);
  EXPECT_EQ(Info().zoom, 117);
  PostMessageW(host_.window, WM_LBUTTONDOWN, 0, MAKELPARAM(60, 120));
  Run(300);
  EXPECT_EQ(Info().zoom, 2000);
  Snap("host-1-tap-2000.png");
  // Every item in turn with the right key; nothing stops the way.
  const char* names[] = {"2-vga", "3-portrait", "4-chart", "5-anim", "6-cut", "7-empty", "8-exif"};
  // The photo is still at zoom 2000 when the first right key arrives, so the key has to browse
  // from a zoomed picture too. The names start at the second file, hence i - 1.
  for (int32_t i = 1; i < 8; ++i) {
    Key(VK_RIGHT);
    EXPECT_EQ(Info().index, i);
    Snap(std::string("host-") + names[i - 1] + ".png");
  }
  EXPECT_EQ(Info().width, 640);  // the broken Exif block does not matter
  // Back to the portrait, turned by a quarter by rotation.
  for (int32_t i = 0; i < 5; ++i) Key(VK_LEFT);
  // Five steps back from index 7 give 2, the 480 x 640 portrait. Info reports the picture's own
  // height, not the height it is shown at.
  EXPECT_EQ(Info().index, 2);
  EXPECT_EQ(Info().height, 640);
  EXPECT_GT(host_.presents, 50);
}

}  // namespace
