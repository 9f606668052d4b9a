// The wizard's update shown to a person. By default on the device
// scripts/run.sh boots (under DEVICE_ROOT, default ./device; its log and
// snapshots in build/uplift/): the broker, the device host with the
// toolbar driver, the shell and Trekmoor, the cable put in and "Connect to
// PC" chosen, then the wizard updates it, the receiver's firmware among
// the steps. Without a window (TREK_DISPLAY unset) the wizard's pages are
// played as a person would. With --unit, a demo unit of model 0140 with a
// NAND image, an older GPS receiver and the user store its own layer
// writes (under DEVICE_ROOT, default ./uplift_device), served by
// farhand_host over the USB cable bridge. The package is "C:\UpliftDemo\"
// (the built language libraries, the tests' handler library, the GPS
// flasher, a file and the user tables' layout).
#include <ce/framebuffer.h>
#include <ce/pcpaths.h>
#include <ce/setupapi.h>
#include <ce/winuser.h>
#include <sys/wait.h>

#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <iostream>
#include <random>
#include <string>
#include <thread>

#include <uds/test/userlayout.h>

#include "devicelink.h"
#include "link/usbendpoint.h"
#include "uplift/usbnotify.h"
#include "uplift/wizard.h"
#include "uplift/wizardtexts.h"
#include "bootedunit.h"

namespace {

namespace fs = std::filesystem;

const bool g_pcScreen =
    (ce::use_pc_screen(), ce::set_message_boxes_drawn(true), ce::enable_pc_registry(), true);
uplift::CUpliftApp theApp;

fs::path Bin() { return fs::read_symlink("/proc/self/exe").parent_path(); }

void Put(const fs::path& path, const std::string& text) {
  fs::create_directories(path.parent_path());
  std::ofstream(path, std::ios::binary) << text;
}

bool MakeDevice(const fs::path& root) {
  fs::remove_all(root);
  Put(root / "HDD" / "APP" / "Unit.xml", "<Unit><SerialNumber>01400001</SerialNumber></Unit>");
  Put(root / "GpsStandIn.ini", "version=GSW3.2.4\n");
  std::string nand(size_t{1024} * 512, '\0');
  std::mt19937 random(1);
  for (char& b : nand) b = static_cast<char>(random());
  Put(root / "Nand.img", nand);
  if (!lw::WriteUserLayout(root / "HDD" / "USER", "uds.bin")) return false;
  const fs::path writer = Bin() / "udsmodel_devicewriter";
  if (!fs::exists(writer)) {
    std::printf("uplift_demo: no device user-data layer built; the unit's store stays empty\n");
    return true;
  }
  const std::string command =
      "DEVICE_ROOT='" + root.string() + "' '" + writer.string() + "' write >/dev/null";
  const int status = std::system(command.c_str());
  return WIFEXITED(status) && WEXITSTATUS(status) == 0;
}

}  // namespace

int WinMain(HINSTANCE, HINSTANCE, LPWSTR commandLine, int) {
  if (!std::getenv("TREK_SYSTEM_DIR")) ::setenv("TREK_SYSTEM_DIR", Bin().c_str(), 1);
  const bool unit =
      commandLine && std::u16string(commandLine).find(u"--unit") != std::u16string::npos;
  const char* device = std::getenv("DEVICE_ROOT");
  const fs::path root = fs::absolute(device && *device ? device
                                     : unit            ? "uplift_device"
                                                       : "device");
  // The PC's "C:\" (PC_ROOT, default ./pc) named whole: the run moves the
  // current folder to the package.
  const std::string pcRoot = ce::pc_root();
  ce::set_pc_root(fs::absolute(pcRoot.empty() ? "pc" : pcRoot).lexically_normal().string());
  const fs::path pkg = fs::path(ce::pc_root()) / "UpliftDemo";
  std::string error;
  if (!upliftboot::MakeDemoPackage(pkg, &error)) {
    std::fprintf(stderr, "uplift_demo: %s\n", error.c_str());
    return 2;
  }
  if (!unit) {
    upliftboot::BootedUpdate o;
    o.bin = Bin().string();
    o.device = root.string();
    o.out = fs::absolute("build/uplift").string();
    o.package = pkg.string();
    const char* display = std::getenv("TREK_DISPLAY");
    if (!display || std::string(display) != "sdl") o.drive = upliftboot::PlayUpdate;
    return upliftboot::RunBootedUpdate(theApp, o, std::cout, std::cerr);
  }
  if (!MakeDevice(root)) return 2;
  uplift::SetProgramFolderForTest(u"C:\\UpliftDemo\\");
  fs::current_path(pkg);  // the update's log goes beside the package
  ::setenv("FARHAND_QUICKBAR", "answer", 1);
  farhandtest::DeviceLink link(farhandtest::Carrier::Frames);
  if (!link.Start(root.string())) {
    std::fprintf(stderr, "uplift_demo: the unit's process did not start\n");
    return 3;
  }
  // The cable as the wizard sees it: a unit of model 0140.
  ce::usb_unplug(link.Bridge()->PcPath());
  ce::usb_plug(GUID_CLASS_KSD, uplift::kVendorId, uplift::kProductId, link.Bridge()->PcPath(),
               u"KSD", u"01400001");
  std::printf("uplift_demo: unit under %s, package in %s\n", root.c_str(), pkg.c_str());
  // Without a window the pages are played as a person would.
  const char* display = std::getenv("TREK_DISPLAY");
  std::thread driver;
  if (!display || std::string(display) != "sdl")
    driver = std::thread([] {
      std::string said;
      if (!upliftboot::PlayUpdate(theApp, &said)) ce::input_close();
      std::printf("uplift_demo: the update ended with \"%s\"\n", said.c_str());
    });
  theApp.InitInstance();
  const int rc = theApp.ExitInstance();
  if (driver.joinable()) driver.join();
  link.Stop();
  std::printf("uplift_demo: the update's log is %s\n", (pkg / "ovnFWUpd.log").c_str());
  return rc;
}
