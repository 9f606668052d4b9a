#include "bootedunit.h"

#include <ce/setupapi.h>
#include <ce/uiscript.h>
#include <ce/usbbridge.h>
#include <ce/utf.h>
#include <ce/windlg.h>
#include <ce/winuser.h>
#include <windows.h>

#include <atomic>
#include <chrono>
#include <cstdlib>
#include <fstream>
#include <random>
#include <sstream>
#include <thread>

#include <uds/test/userlayout.h>

#include "link/usbendpoint.h"
#include "trekdemo/boot.h"
#include "uplift/fwrapi.h"
#include "uplift/usbnotify.h"
#include "uplift/wizardtexts.h"

namespace upliftboot {

namespace {

namespace fs = std::filesystem;
using Clock = std::chrono::steady_clock;

bool PutFile(const fs::path& path, const std::string& text, std::string* error) {
  std::error_code ec;
  fs::create_directories(path.parent_path(), ec);
  std::ofstream f(path, std::ios::binary | std::ios::trunc);
  f << text;
  if (!f) *error = "cannot write " + path.string();
  return static_cast<bool>(f);
}

bool CopyIn(const fs::path& from, const fs::path& to, std::string* error) {
  std::error_code ec;
  fs::create_directories(to.parent_path(), ec);
  fs::copy_file(from, to, fs::copy_options::overwrite_existing, ec);
  if (ec) *error = "cannot copy " + from.string() + ": " + ec.message();
  return !ec;
}

std::string ReadAll(const fs::path& path) {
  std::ifstream in(path, std::ios::binary);
  std::ostringstream s;
  s << in.rdbuf();
  return s.str();
}

// The cable in, "Connect to PC" tapped on the connection screen: the shell
// closes Trekmoor and opens the link; then the device waits for the PC
// until it is told to stop.
constexpr const char* kLinkTour =
    "wait 7000\nac on\nwait 2500\nwait-idle 5000\ntap 120 140\nwait 6000\nwait-idle 5000\n"
    "snap pc_link\nwait 3600000\n";

// The script's fault, appended to `error` when given.
bool Play(const std::string& script, std::string* error = nullptr) {
  std::string fault;
  const bool ok = ce::run_ui_script(script, &fault);
  if (!ok && error) *error += " (" + script + ": " + fault + ")";
  return ok;
}

// `settle`: waits for the windows to settle after the tap (not for a tap
// that ends the sheet).
bool TapControl(HWND dialog, int id, std::string* error = nullptr, bool settle = true) {
  RECT r{};
  if (!GetWindowRect(GetDlgItem(dialog, id), &r)) {
    if (error) *error += " (no control " + std::to_string(id) + ")";
    return false;
  }
  return Play("tap " + std::to_string((r.left + r.right) / 2) + " " +
                  std::to_string((r.top + r.bottom) / 2) + (settle ? "; idle" : ""),
              error);
}

// Polls `done` every 10 ms until it holds or `seconds` pass.
bool Within(int seconds, const std::function<bool()>& done) {
  const auto end = Clock::now() + std::chrono::seconds(seconds);
  while (!done()) {
    if (Clock::now() > end) return false;
    std::this_thread::sleep_for(std::chrono::milliseconds(10));
  }
  return true;
}

}  // namespace

bool MakeDemoPackage(const fs::path& pkg, std::string* error) {
  for (const char* name : {"En.dll", "Gr.dll", "En_Lic.rtf", "Gr_Lic.rtf"})
    if (!CopyIn(fs::path(UPLIFT_PACKAGE_DIR) / "LNG" / name, pkg / "LNG" / name, error))
      return false;
  if (!CopyIn(UPLIFT_FWHANDLER, pkg / "handler.dll", error) ||
      !CopyIn(UPLIFT_FIXFLASH, pkg / "Fixflash.dll", error) ||
      !PutFile(pkg / "gps.fw", "GPS receiver firmware GSW3.2.5", error) ||
      !PutFile(pkg / "README.txt", "Installed by the demo update.\n", error))
    return false;
  if (!lw::WriteUserLayout(pkg / "HDD" / "USER", "uds.bin")) {
    *error = "cannot write the user tables' layout";
    return false;
  }
  return PutFile(
      pkg / "ovnFWUpd.xml",
      "<?xml version=\"1.0\"?>\n"
      "<ovnFWUpdate target-model=\"0140\" device-handler=\"handler.dll\">\n"
      "  <ovnFWGpsChipUpdate version=\"GSW3.2.5\" file=\"gps.fw\" "
      "device-handler=\"Fixflash.dll\"/>\n"
      "  <ovnFWUpdateDirectory target-path=\"\\HDD\\USER\" source-path=\"HDD\\USER\\\"/>\n"
      "  <ovnFWUpdateFile file=\"README.txt\" target-path=\"\\HDD\\APP\" "
      "source-path=\"\"/>\n"
      "</ovnFWUpdate>\n",
      error);
}

bool PlayUpdate(uplift::CUpliftApp& app, std::string* said) {
  auto sheet = [&app] { return app.m_sheet.load(); };
  if (!Within(60, [&] { return sheet() && IsWindowVisible(sheet()->m_hWnd); })) {
    *said = "the wizard's sheet never showed";
    return false;
  }
  // Next is offered once the unit was found on its cable.
  if (!Within(60, [&] {
        Play("idle");
        return sheet()->WizardButtons() == static_cast<DWORD>(PSWIZB_NEXT);
      })) {
    *said = "the wizard never offered Next";
    return false;
  }
  Play("snap booted_welcome");
  if (!TapControl(sheet()->m_hWnd, ID_WIZNEXT) || !TapControl(sheet()->m_licence.m_hWnd, 1014) ||
      !TapControl(sheet()->m_hWnd, ID_WIZNEXT) || sheet()->GetActiveIndex() != 2) {
    *said = "the licence page did not lead to the progress page";
    return false;
  }
  Play("snap booted_progress");
  // The run ends with its box over the progress page.
  HWND box = nullptr;
  Within(150, [&] {
    for (HWND w : ce::top_level_windows())
      if (w != sheet()->m_hWnd) box = w;
    return box != nullptr;
  });
  if (!box) {
    *said = "the update never ended with its box";
    return false;
  }
  Play("idle; snap booted_done");
  WCHAR text[4096] = {};
  GetDlgItemTextW(box, -1, text, 4096);
  *said = ce::to_utf8(std::u16string(text));
  // A failed run offers Finish alone before its box and leaves the sheet
  // up: a person ends it (the sheet lives while its box is up).
  const bool failed = sheet()->WizardButtons() == static_cast<DWORD>(PSWIZB_FINISH);
  if (!TapControl(box, IDOK, said, false)) return false;
  if (!failed) return true;
  if (!Within(10, [&] { return !IsWindow(box); })) {
    *said += " (the box stayed)";
    return false;
  }
  return TapControl(sheet()->m_hWnd, ID_WIZFINISH, said, false);
}

int RunBootedUpdate(uplift::CUpliftApp& app, const BootedUpdate& o, std::ostream& out,
                    std::ostream& err) {
  ce::UsbBridge cable;
  if (!cable.Start()) {
    err << "uplift: no cable\n";
    return 1;
  }
  // The device's toolbar driver opens "COM5:" on the cable's device end.
  ::setenv("TREK_COM5", cable.DevicePath().c_str(), 1);
  ::setenv("TREK_DEVICE_SERIAL", kDemoSerial, 1);
  std::atomic<bool> stop{false}, booted{false}, ended{false};
  std::string unitError;
  trekdemo::BootOptions boot;
  boot.bin = o.bin;
  boot.device = o.device;
  boot.out = o.out;
  boot.tour = kLinkTour;
  boot.stop = &stop;
  // What the tests' handler library and the receiver's stand-in read, put
  // in before the device's programs start.
  boot.started = [&](const std::string&) {
    std::string nand(size_t{1024} * 512, '\0');
    std::mt19937 random(1);
    for (char& b : nand) b = static_cast<char>(random());
    const fs::path root = fs::absolute(o.device);
    if (PutFile(root / "Nand.img", nand, &unitError))
      PutFile(root / "GpsStandIn.ini", o.receiver, &unitError);
    if (o.prepare) o.prepare(root);
    booted = true;
  };
  std::ostringstream bootSaid, bootErr;
  int32_t bootRc = -1;
  std::thread device([&] {
    bootRc = trekdemo::RunBoot(boot, bootSaid, bootErr);
    ended = true;
  });
  const fs::path log = fs::absolute(o.out) / "device.log";
  // Bounded for a loaded machine: the link comes some 20 s after the boot.
  const bool linked =
      Within(180,
             [&] {
               return ended ||
                      (booted && ReadAll(log).find("HubdeckV: link mode 3") != std::string::npos);
             }) &&
      !ended;
  int rc = 0;
  if (!linked || !unitError.empty()) {
    err << "uplift: the booted device never linked to the PC (see " << log.string() << ")"
        << (unitError.empty() ? "" : ": " + unitError) << "\n";
    rc = 1;
  } else {
    out << "uplift: the device under " << o.device << " is linked; package in " << o.package
        << "\n";
    ce::usb_plug(GUID_CLASS_KSD, uplift::kVendorId, uplift::kProductId, cable.PcPath(), u"KSD",
                 ce::from_utf8(kDemoSerial));
    std::error_code ec;
    const fs::path was = fs::current_path(ec);
    fs::current_path(o.package, ec);  // the update's log goes beside the package
    uplift::SetProgramFolderForTest(o.packageFolder);
    std::atomic<bool> played{false};
    std::string said;
    std::thread driver;
    if (o.drive)
      driver = std::thread([&] {
        played = o.drive(app, &said);
        // A sheet or box left open after a failed step is closed.
        if (!played) ce::input_close();
      });
    app.InitInstance();
    app.ExitInstance();
    if (driver.joinable()) driver.join();
    uplift::ovnCFWRAPI* wizard = uplift::GetFWRAPI();
    wizard->Disconnect();
    wizard->Release();
    fs::current_path(was, ec);
    if (o.drive) {
      out << "uplift: the update ended with \"" << said << "\"\n";
      if (!played) rc = 1;
    }
    out << "uplift: the update's log is " << (fs::path(o.package) / "ovnFWUpd.log").string()
        << "\n";
  }
  stop = true;
  device.join();
  ce::usb_unplug(cable.PcPath());
  cable.Stop();
  ::unsetenv("TREK_COM5");
  ::unsetenv("TREK_DEVICE_SERIAL");
  if (bootRc != 0) {
    err << bootSaid.str() << bootErr.str();
    rc = 1;
  }
  return rc;
}

}  // namespace upliftboot
