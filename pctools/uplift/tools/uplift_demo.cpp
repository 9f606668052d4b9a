// The wizard's update shown to a person on a demo unit: a package in
// "C:\UpliftDemo\" (the built language libraries, the tests' handler
// library, the GPS flasher, a file and the user tables' layout), a unit
// under DEVICE_ROOT (default ./uplift_device) of model 0140 with a NAND
// image, an older GPS receiver and the user store its own layer writes,
// served by farhand_host over the USB cable bridge. The wizard then runs
// as the program would (TREK_DISPLAY=sdl shows it in a window).
#include <ce/framebuffer.h>
#include <ce/pcpaths.h>
#include <ce/setupapi.h>
#include <sys/wait.h>

#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <random>
#include <string>

#include <uds/test/userlayout.h>

#include "devicelink.h"
#include "link/usbendpoint.h"
#include "uplift/usbnotify.h"
#include "uplift/wizard.h"
#include "uplift/wizardtexts.h"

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

bool Copy(const fs::path& from, const fs::path& to) {
  std::error_code ec;
  fs::create_directories(to.parent_path());
  fs::copy_file(from, to, fs::copy_options::overwrite_existing, ec);
  if (ec) std::fprintf(stderr, "uplift_demo: cannot copy %s\n", from.c_str());
  return !ec;
}

bool MakePackage(const fs::path& pkg) {
  for (const char* name : {"En.dll", "Gr.dll", "En_Lic.rtf", "Gr_Lic.rtf"})
    if (!Copy(fs::path(UPLIFT_PACKAGE_DIR) / "LNG" / name, pkg / "LNG" / name)) return false;
  if (!Copy(UPLIFT_FWHANDLER, pkg / "handler.dll") || !Copy(UPLIFT_FIXFLASH, pkg / "Fixflash.dll"))
    return false;
  Put(pkg / "gps.fw", "GPS receiver firmware GSW3.2.5");
  Put(pkg / "README.txt", "Installed by the demo update.\n");
  if (!lw::WriteUserLayout(pkg / "HDD" / "USER", "uds.bin")) return false;
  Put(pkg / "ovnFWUpd.xml",
      "<?xml version=\"1.0\"?>\n"
      "<ovnFWUpdate target-model=\"0140\" device-handler=\"handler.dll\">\n"
      "  <ovnFWGpsChipUpdate version=\"GSW3.2.5\" file=\"gps.fw\" "
      "device-handler=\"Fixflash.dll\"/>\n"
      "  <ovnFWUpdateDirectory target-path=\"\\HDD\\USER\" source-path=\"HDD\\USER\\\"/>\n"
      "  <ovnFWUpdateFile file=\"README.txt\" target-path=\"\\HDD\\APP\" source-path=\"\"/>\n"
      "</ovnFWUpdate>\n");
  return true;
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

int WinMain(HINSTANCE, HINSTANCE, LPWSTR, int) {
  if (!std::getenv("TREK_SYSTEM_DIR")) ::setenv("TREK_SYSTEM_DIR", Bin().c_str(), 1);
  const char* device = std::getenv("DEVICE_ROOT");
  const fs::path root = fs::absolute(device && *device ? device : "uplift_device");
  const fs::path pkg = fs::path(ce::pc_root()) / "UpliftDemo";
  if (!MakePackage(pkg) || !MakeDevice(root)) return 2;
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
  theApp.InitInstance();
  const int rc = theApp.ExitInstance();
  link.Stop();
  std::printf("uplift_demo: the update's log is %s\n", (pkg / "ovnFWUpd.log").c_str());
  return rc;
}
