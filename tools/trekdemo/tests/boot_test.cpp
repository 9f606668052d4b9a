// The device's boot as scripts/run.sh runs it headless: the broker, the
// device host with the toolbar driver, the shell starting Trekmoor on the
// demo town, and the tour's snapshots under build/device/ checked: the
// strip's bitmaps and clock, the first fix, the map moving, Trekmoor's
// About crossing to the shell and back, the low-battery
// warning with a suspend and resume, the card out and in, the cable's
// connection screen.
#include <gtest/gtest.h>

#include <ce/bytes.h>
#include <ce/files.h>
#include <ce/framebuffer.h>
#include <ce/screenhost.h>
#include <ce/serial.h>
#include <ce/setupapi.h>
#include <ce/usbbridge.h>
#include <ce/winuser.h>

#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <sstream>
#include <thread>
#include <atomic>

#include "link/usbendpoint.h"
#include "remote/remoteapi.h"
#include "shell/quickbar.h"
#include "shell/shelltexts.h"
#include "toolbar_internal.h"
#include "trekdemo/boot.h"

namespace {

namespace fs = std::filesystem;

// Removes a test's device root however the test ends (a failed ASSERT
// returns early; the root holds a copy of the device's programs).
struct BootRootRemoved {
  fs::path path;
  ~BootRootRemoved() {
    std::error_code ec;
    fs::remove_all(path, ec);
  }
};

struct Shot {
  std::vector<uint16_t> px;
  int32_t w = 0, h = 0;
  uint16_t at(int32_t x, int32_t y) const { return px[size_t(y) * w + x]; }
};

Shot Load(const fs::path& p) {
  Shot s;
  EXPECT_TRUE(ce::read_png_565(p.string(), &s.px, &s.w, &s.h)) << p;
  if (s.px.empty()) s = {std::vector<uint16_t>(240 * 320), 240, 320};
  return s;
}

// The driver's bitmap shows at (x, y): every pixel it does not key out.
bool Shows(const Shot& s, uint32_t id, int32_t x, int32_t y) {
  int32_t w, h;
  const uint16_t* px;
  if (!quickbar::ArtBitmap(id, &w, &h, &px)) return false;
  for (int32_t r = 0; r < h && y + r < s.h; ++r)
    for (int32_t c = 0; c < w; ++c)
      if (px[r * w + c] != px[0] && s.at(x + c, y + r) != px[r * w + c]) return false;
  return true;
}

int SignalShown(const Shot& s) {
  for (int id : {122, 123, 124, 125, 126, 127, 142, 143, 144, 145, 146, 147})
    if (Shows(s, id, 240 - 32, 2)) return id;
  return 0;
}

int Dark(const Shot& s, int32_t l, int32_t t, int32_t r, int32_t b) {
  int n = 0;
  for (int32_t y = t; y < b; ++y)
    for (int32_t x = l; x < r; ++x) n += s.at(x, y) < 0x4000;
  return n;
}

// Pixels of a rectangle that two snapshots do not share; by default all
// under the strip.
int Differ(const Shot& a, const Shot& b, int32_t l = 0, int32_t t = quickbar::kToolbarHeight,
           int32_t r = 240, int32_t bottom = 320) {
  int n = 0;
  for (int32_t y = t; y < bottom; ++y)
    for (int32_t x = l; x < r; ++x) n += a.at(x, y) != b.at(x, y);
  return n;
}

TEST(DeviceBoot, HeadlessTourShowsTheStripTheMapAndTheDevicesEvents) {
  const char* bin = std::getenv("TREK_SYSTEM_DIR");
  ASSERT_NE(bin, nullptr) << "run through ctest";
  const fs::path out = fs::path(bin) / ".." / "device";
  const fs::path root = fs::temp_directory_path() / ("trekboot_" + std::to_string(::getpid()));
  const BootRootRemoved removed{root};
  fs::remove_all(out);
  trekdemo::BootOptions o;
  o.bin = bin;
  o.device = root.string();
  o.out = out.string();
  std::ostringstream said, errors;
  ASSERT_EQ(trekdemo::RunBoot(o, said, errors), 0) << said.str() << errors.str();
  std::stringstream log;
  log << std::ifstream(out / "device.log").rdbuf();
  // The strip: battery at 80 % (bitmap 111), a signal gauge, the clock's text.
  const Shot boot = Load(out / "boot.png");
  EXPECT_TRUE(Shows(boot, 111, 4, 4));
  EXPECT_NE(SignalShown(boot), 0);
  EXPECT_GT(Dark(boot, 90, 6, 150, 17), 10) << "the clock's text";
  // After the first fix: bars with a fix (taken from the later snapshot, so
  // a slow start still has its fix by then).
  const int signal = SignalShown(Load(out / "map_2.png"));
  EXPECT_GE(signal, 123);
  EXPECT_LE(signal, 127);
  // The map moves between two snapshots, under the strip.
  const Shot a = Load(out / "map_1.png"), b = Load(out / "map_2.png");
  int changed = 0;
  for (int32_t y = 30; y < 220; ++y)
    for (int32_t x = 0; x < 240; ++x) changed += a.at(x, y) != b.at(x, y);
  EXPECT_GT(changed, 100);
  EXPECT_TRUE(Shows(b, 111, 4, 4));
  // Trekmoor's View and Settings menus, then the shell's about menu over
  // them, then Trekmoor again after Escape.
  const Shot view = Load(out / "view_menu.png"), settings = Load(out / "settings.png"),
             about = Load(out / "about.png"), left = Load(out / "about_left.png");
  EXPECT_GT(Differ(b, view), 5000) << "the View menu";
  // Its Media: the media application's main menu (its background colour
  // under the strip), then the View menu again.
  if (fs::exists(fs::path(bin) / "Sonapix")) {
    const Shot media = Load(out / "media_menu.png"), back = Load(out / "media_left.png");
    EXPECT_EQ(media.at(4, 28), 0xEF9E) << "the media application's main menu";
    EXPECT_GT(Differ(view, media), 5000) << "the media application's main menu";
    // Within the menu's frame: the drive moves the map around it and through
    // the gaps between its tiles (some 1,400 pixels), and any other screen
    // differs there in nearly every pixel (over 50,000).
    EXPECT_LT(Differ(view, back, 27, 33, 218, 306), 5000) << "Trekmoor's View menu again";
    // What the tour played: a song of the card and the voice take it
    // recorded, each a WAV file of the media application with seconds of
    // sound that is not silence.
    std::vector<fs::path> heard;
    std::error_code ec;
    for (const auto& e : fs::directory_iterator(out / "sound", ec)) {
      std::ifstream f(e.path(), std::ios::binary);
      const std::string bytes((std::istreambuf_iterator<char>(f)), {});
      if (bytes.size() < 44 || !e.path().filename().string().starts_with("Sonapix.exe-")) continue;
      const uint32_t rate = ce::get_le32(reinterpret_cast<const uint8_t*>(bytes.data()) + 28);
      size_t loud = 0;
      for (size_t i = 44; i + 1 < bytes.size(); i += 2)
        loud +=
            std::abs(int16_t(ce::get_le16(reinterpret_cast<const uint8_t*>(bytes.data()) + i))) >
            500;
      if (rate > 0 && (bytes.size() - 44) * 1000 / rate >= 1500 && loud > 1000)
        heard.push_back(e.path());
    }
    EXPECT_GE(heard.size(), 2u) << "the song and the recording in " << (out / "sound");
  }
  EXPECT_GT(Differ(view, settings), 5000) << "the settings menu";
  EXPECT_GT(Differ(settings, about), 5000) << "the shell's about menu";
  EXPECT_GT(Differ(about, left), 5000) << "Trekmoor in front again";
  EXPECT_LT(Differ(settings, left), 15000) << "Trekmoor's settings menu again, About lit";
  // Low battery: the shell's warning in front; Escape suspends, resume wakes.
  EXPECT_GT(Dark(Load(out / "battery_low.png"), 0, 28, 240, 42), 1000) << "the warning's title";
  EXPECT_NE(log.str().find("HubdeckV: suspend"), std::string::npos) << log.str();
  EXPECT_NE(log.str().find("HubdeckV: resumed"), std::string::npos) << log.str();
  // Back on the map with the strip after the card went out and came back.
  EXPECT_TRUE(Shows(Load(out / "card_out.png"), 111, 4, 4));
  EXPECT_TRUE(Shows(Load(out / "card_in.png"), 111, 4, 4));
  // The cable: the shell's connection screen asks for the mode.
  EXPECT_GT(Dark(Load(out / "ac_on.png"), 72, 56, 220, 84), 1000);
}

// The connection screen's title (158) and transfer message (159) on `shot`
// match the driver's own drawing of the shell's French texts 1009 and 1024
// at 50 % progress, made here in process.
void ExpectFrenchConnectionTexts(const Shot& shot) {
  ShellTextLoader french;
  french.Load(1);
  ShellTextLoader english;
  english.Load(0);
  const std::u16string title = french.Text(1009), message = french.Text(1024);
  ASSERT_FALSE(title.empty());
  ASSERT_NE(title, std::u16string(english.Text(1009)));
  ASSERT_NE(message, std::u16string(english.Text(1024)));
  const fs::path root = fs::temp_directory_path() / ("trekboot_fr_" + std::to_string(::getpid()));
  const BootRootRemoved removed{root};
  fs::create_directories(root);
  ce::set_device_root(root.string());
  ASSERT_EQ(SHL_Init(0), 1u);
  const DWORD open = SHL_Open(1, 0, 0);
  auto text = [&](uint32_t id, const std::u16string& t) {
    std::vector<uint8_t> in(4);
    ce::put_le32(in.data(), id);
    for (char16_t c : t + u'\0') ce::append_le16(in, c);
    return SHL_IOControl(open, quickbar::kSetText, in.data(), DWORD(in.size()), nullptr, 0,
                         nullptr);
  };
  ASSERT_TRUE(text(158, title));
  ASSERT_TRUE(text(159, message));
  // The screen a link shows at the PC's 50 %, without a PC on the line.
  const DWORD mode = quickbar::kModePcLink;
  ASSERT_TRUE(SHL_IOControl(open, quickbar::kSetLinkMode, reinterpret_cast<const BYTE*>(&mode), 4,
                            nullptr, 0, nullptr));
  // The screen drawn when the link comes up, then the progress as the
  // driver's poll redraws it.
  const std::function<void()> show = [] { quickbar::TB().ShowConnection(true); };
  SendMessageW(quickbar::TB().window, quickbar::kMsgRun, 0, reinterpret_cast<LPARAM>(&show));
  ASSERT_TRUE(ce::wait_ui_idle(5000));
  {
    std::lock_guard lk(quickbar::TB().unloadLock);
    quickbar::TB().unload.progress = 50;
  }
  PostMessageW(quickbar::TB().connWindow, quickbar::kMsgProgress, 0, 0);
  // Title band and message area, on the screen below the strip.
  const int32_t x0 = (240 - 222) / 2, y0 = quickbar::kToolbarHeight + (320 - 245) / 2;
  struct Area {
    int32_t left, top, right, bottom;
  };
  const Area areas[] = {{x0 + 1, y0 + 17, x0 + 221, y0 + 53},
                        {x0 + 11, y0 + 141, x0 + 211, y0 + 191}};
  auto mismatches = [&](const Area& r) {
    int n = 0;
    for (int32_t y = r.top; y < r.bottom; ++y)
      for (int32_t x = r.left; x < r.right; ++x)
        n += ce::screen_host().frame_buffer().pixel(x, y) != shot.at(x, y);
    return n;
  };
  // Until the driver has drawn them; the host time is a guard only.
  const auto end = std::chrono::steady_clock::now() + std::chrono::seconds(30);
  while ((mismatches(areas[0]) != 0 || mismatches(areas[1]) != 0) &&
         std::chrono::steady_clock::now() < end)
    std::this_thread::sleep_for(std::chrono::milliseconds(50));
  EXPECT_EQ(mismatches(areas[0]), 0) << "the title";
  EXPECT_EQ(mismatches(areas[1]), 0) << "the transfer message";
  SHL_Close(open);
  SHL_Deinit(1);
}

// The link's device end: the toolbar driver's link thread on "COM5:" and
// the remote server it starts. The PC finds the cable by its interface
// class, links, and asks for the shell's unload by writing "Mode" over the
// remote API, as the upgrade wizard does.
TEST(DeviceBoot, APcOnTheCableUnloadsTheShellAndNothingRestartsIt) {
  const char* bin = std::getenv("TREK_SYSTEM_DIR");
  ASSERT_NE(bin, nullptr) << "run through ctest";
  const fs::path out = fs::path(bin) / ".." / "device_pc";
  const fs::path root = fs::temp_directory_path() / ("trekboot_pc_" + std::to_string(::getpid()));
  const BootRootRemoved removed{root};
  fs::remove_all(out);
  ce::UsbBridge cable;
  ASSERT_TRUE(cable.Start());
  ::setenv("TREK_COM5", cable.DevicePath().c_str(), 1);
  ce::usb_plug(GUID_CLASS_KSD, 0x1234, 0x5678, cable.PcPath());
  std::atomic<bool> linked{false}, done{false};
  std::atomic<DWORD> modeWritten{~0u}, modeRead{~0u};
  std::atomic<LONG> created{-1};
  std::atomic<int64_t> unloadMs{-1};
  std::atomic<LONG> progressWritten{-1};
  std::thread pc([&] {
    ovnCRemoteAPI* api = ovnCRemoteAPIFx::Create();
    if (!api) return;
    api->Upcount();
    const auto end = std::chrono::steady_clock::now() + std::chrono::seconds(60);
    while (!done && !linked && std::chrono::steady_clock::now() < end) {
      if (api->Connect() == S_OK)
        linked = true;
      else
        std::this_thread::sleep_for(std::chrono::milliseconds(50));
    }
    DWORD key = 0, disposition = 0;
    if (linked)
      created = api->RegCreateKeyEx(0x80000002u, quickbar::kRegistryKey, u"", &key, &disposition);
    if (created == 0) {
      // A transfer under way, as the connection screen shows it; the unload
      // is asked once the screen's snapshot is taken.
      const DWORD half = 50;
      progressWritten =
          api->RegSetValueEx(key, u"Progress", REG_DWORD, reinterpret_cast<const BYTE*>(&half), 4);
      const auto shot = std::chrono::steady_clock::now() + std::chrono::seconds(60);
      while (!done && !fs::exists(out / "pc_link.png") && std::chrono::steady_clock::now() < shot)
        std::this_thread::sleep_for(std::chrono::milliseconds(20));
      const DWORD one = 1;
      modeWritten =
          api->RegSetValueEx(key, u"Mode", REG_DWORD, reinterpret_cast<const BYTE*>(&one), 4);
      // "Mode" reads 3 once the shell is gone: the driver's poll each second
      // reads the request, closes the shell, then sees it gone. The host
      // time is a guard only: a loaded host may take long over the close.
      const auto asked = std::chrono::steady_clock::now();
      const auto by = asked + std::chrono::seconds(60);
      while (modeRead != 3 && std::chrono::steady_clock::now() < by) {
        DWORD type = 0, v = 0, size = 4;
        if (api->RegQueryValueEx(key, u"Mode", &type, reinterpret_cast<BYTE*>(&v), &size) == 0)
          modeRead = v;
        std::this_thread::sleep_for(std::chrono::milliseconds(50));
      }
      unloadMs = std::chrono::duration_cast<std::chrono::milliseconds>(
                     std::chrono::steady_clock::now() - asked)
                     .count();
      api->RegCloseKey(key);
    }
    while (!done) std::this_thread::sleep_for(std::chrono::milliseconds(20));
    api->Disconnect();
    api->Downcount();
  });
  trekdemo::BootOptions o;
  o.bin = bin;
  o.device = root.string();
  o.out = out.string();
  // A French unit: the shell hands the toolbar driver its French texts.
  o.factory = "<Language>1</Language>\n";
  // The cable in, "Connect to PC": the shell closes Trekmoor and sets link
  // mode 3; the PC links, shows a transfer and asks for the unload.
  o.tour =
      "wait 7000\nac on\nwait 2500\nwait-idle 5000\ntap 120 140\nwait 6000\nwait-idle 5000\n"
      "snap pc_link\nwait 9000\nps\nwait 3000\nps\n";
  std::ostringstream said, errors;
  const int32_t rc = trekdemo::RunBoot(o, said, errors);
  done = true;
  pc.join();
  ::unsetenv("TREK_COM5");
  ce::usb_unplug(cable.PcPath());
  cable.Stop();
  ASSERT_EQ(rc, 0) << said.str() << errors.str();
  std::stringstream logText;
  logText << std::ifstream(out / "device.log").rdbuf();
  const std::string log = logText.str();
  EXPECT_TRUE(linked) << log;
  EXPECT_NE(log.find("HubdeckV: link mode 3"), std::string::npos) << log;
  // The connection screen over the device: the plug on its panel, the
  // shell's French title and transfer message as the driver draws them.
  const Shot link = Load(out / "pc_link.png");
  EXPECT_TRUE(
      Shows(link, 156, (240 - 222) / 2 + 73, quickbar::kToolbarHeight + (320 - 245) / 2 + 60));
  EXPECT_EQ(progressWritten.load(), 0);
  ExpectFrenchConnectionTexts(link);
  // "Mode" reads 3 and the shell is gone, and stays gone.
  EXPECT_EQ(created.load(), 0);
  EXPECT_EQ(modeWritten.load(), 0u);
  EXPECT_EQ(modeRead.load(), 3u) << log;
  // How long the unload took is noted, not held to a bound: a loaded host
  // stretches it.
  ::testing::Test::RecordProperty("unload_ms", std::to_string(unloadMs.load()));
  // Both listings come after the request.
  const size_t listed = log.find("\\Windows\\devicehost.exe");
  ASSERT_NE(listed, std::string::npos) << log;
  EXPECT_EQ(log.find("running 259 \\Windows\\HubdeckV.exe", listed), std::string::npos) << log;
}

}  // namespace
