// The device's boot as scripts/run.sh runs it headless: the broker, the
// device host with the toolbar driver, the shell starting Trekmoor on the
// demo town, and the tour's snapshots under build/device/ checked: the
// strip's bitmaps and clock, the first fix, the map moving, Trekmoor's
// About crossing to the shell and back, the low-battery
// warning with a suspend and resume, the card out and in, the cable's
// connection screen.
#include <gtest/gtest.h>

#include <ce/framebuffer.h>
#include <ce/serial.h>
#include <ce/usbbridge.h>

#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <sstream>
#include <thread>
#include <atomic>

#include "shell/quickbar.h"
#include "trekdemo/boot.h"

namespace {

namespace fs = std::filesystem;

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
  for (int32_t r = 0; r < h && y + r < quickbar::kToolbarHeight; ++r)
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

// Pixels under the strip that two snapshots do not share.
int Differ(const Shot& a, const Shot& b) {
  int n = 0;
  for (int32_t y = quickbar::kToolbarHeight; y < 320; ++y)
    for (int32_t x = 0; x < 240; ++x) n += a.at(x, y) != b.at(x, y);
  return n;
}

TEST(DeviceBoot, HeadlessTourShowsTheStripTheMapAndTheDevicesEvents) {
  const char* bin = std::getenv("TREK_SYSTEM_DIR");
  ASSERT_NE(bin, nullptr) << "run through ctest";
  const fs::path out = fs::path(bin) / ".." / "device";
  const fs::path root = fs::temp_directory_path() / ("trekboot_" + std::to_string(::getpid()));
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
  fs::remove_all(root);
}

TEST(DeviceBoot, APcOnTheCableUnloadsTheShellAndNothingRestartsIt) {
  const char* bin = std::getenv("TREK_SYSTEM_DIR");
  ASSERT_NE(bin, nullptr) << "run through ctest";
  const fs::path out = fs::path(bin) / ".." / "device_pc";
  const fs::path root = fs::temp_directory_path() / ("trekboot_pc_" + std::to_string(::getpid()));
  fs::remove_all(out);
  fs::create_directories(root / "Windows");
  // A program of the device that writes "Mode" as the linked PC does.
  fs::copy_file(fs::path(bin) / "devicehost_probe", root / "Windows" / "probe.exe");
  ce::UsbBridge cable;
  ASSERT_TRUE(cable.Start());
  ::setenv("TREK_COM5", cable.DevicePath().c_str(), 1);
  // The PC: its end open from the start, answering the handshake.
  std::atomic<bool> linked{false}, done{false};
  std::thread pc([&] {
    ce::serial_map_port(u"COM9:", cable.PcPath());
    HANDLE h =
        CreateFileW(u"COM9:", GENERIC_READ | GENERIC_WRITE, 0, nullptr, OPEN_EXISTING, 0, nullptr);
    if (h == INVALID_HANDLE_VALUE) return;
    COMMTIMEOUTS t{MAXDWORD, MAXDWORD, 100, 0, 1000};
    SetCommTimeouts(h, &t);
    std::string seen;
    const auto end = std::chrono::steady_clock::now() + std::chrono::seconds(60);
    while (!done && std::chrono::steady_clock::now() < end) {
      char buf[64];
      DWORD n = 0;
      if (!ReadFile(h, buf, sizeof buf, &n, nullptr)) break;
      seen.append(buf, n);
      if (!linked && seen.find("TOLVANEX\x05") != std::string::npos) {
        const char ack = 0x06;
        WriteFile(h, &ack, 1, &n, nullptr);
        linked = true;
      }
    }
    CloseHandle(h);
  });
  trekdemo::BootOptions o;
  o.bin = bin;
  o.device = root.string();
  o.out = out.string();
  // The cable in, "Connect to PC": the shell closes Trekmoor and sets link
  // mode 3; the PC links; then it asks for the unload.
  o.tour =
      "wait 7000\nac on\nwait 2500\nwait-idle 5000\ntap 120 140\nwait 5000\nwait-idle 5000\n"
      "snap pc_link\nstart \\Windows\\probe.exe mode1\nwait 3500\n"
      "start \\Windows\\probe.exe mode\nwait 500\nps\nwait 3000\nps\n";
  std::ostringstream said, errors;
  const int32_t rc = trekdemo::RunBoot(o, said, errors);
  done = true;
  pc.join();
  ::unsetenv("TREK_COM5");
  cable.Stop();
  ASSERT_EQ(rc, 0) << said.str() << errors.str();
  std::stringstream logText;
  logText << std::ifstream(out / "device.log").rdbuf();
  const std::string log = logText.str();
  EXPECT_TRUE(linked);
  EXPECT_NE(log.find("HubdeckV: link mode 3"), std::string::npos) << log;
  // The connection screen over the device: the plug on its panel.
  const Shot link = Load(out / "pc_link.png");
  EXPECT_TRUE(
      Shows(link, 156, (240 - 222) / 2 + 73, quickbar::kToolbarHeight + (320 - 245) / 2 + 60));
  // "Mode" reads 3 and the shell is gone, and stays gone.
  const size_t three = log.find("probe: Mode 3");
  ASSERT_NE(three, std::string::npos) << log;
  const std::string after = log.substr(three);
  EXPECT_EQ(after.find("running 259 \\Windows\\HubdeckV.exe"), std::string::npos) << after;
  fs::remove_all(root);
}

}  // namespace
