// One whole update of a unit, as its own process so that a test can kill
// it: the unit under the device root named first, served by its own device
// process over a socket pair; the package "C:\Pkg\" under the PC root named
// second. The conversion's question is answered Ignore, the NAND repair is
// skipped (right Ctrl), the waits run on the virtual clock.
//   uplift_update_child UNIT_ROOT PC_ROOT
// Exit code 0 when the update succeeded.
#include <ce/clock.h>
#include <ce/pcpaths.h>
#include <ce/msxml.h>
#include <ce/winuser.h>
#include <unistd.h>

#include <atomic>
#include <cstdio>
#include <cstdlib>
#include <memory>
#include <string>
#include <thread>

#include "devicelink.h"
#include "devicewait.h"
#include "remote/remoteapi.h"
#include "uplift/fwrapi.h"
#include "uplift/updaterun.h"
#include "uplift/wizard.h"
#include "uplift/wizardtexts.h"

int main(int argc, char** argv) {
  if (argc != 3) {
    std::fprintf(stderr, "usage: uplift_update_child UNIT_ROOT PC_ROOT\n");
    return 2;
  }
  ce::set_pc_root(argv[2]);
  uplift::SetProgramFolderForTest(u"C:\\Pkg\\");
  if (::chdir((std::string(argv[2]) + "/Pkg").c_str()) != 0) return 2;  // the log goes there
  if (!uplift::LoadLanguageLibraries()) return 2;
  ::setenv("FARHAND_QUICKBAR", "answer", 1);
  farhandtest::DeviceLink link(farhandtest::Carrier::SocketPair);
  if (!link.Start(argv[1])) return 3;
  auto* rapi = new uplift::ovnCFWRAPI;
  rapi->AddRef();
  if (!farhandtest::WaitForDevice(rapi->Remote())) return 3;
  rapi->Remote()->CloseConnection();
  uplift::SetDeviceWait([](DWORD ms) { ce::virtual_clock_advance(ms); });
  ce::set_message_box_hook([](const std::u16string&, const std::u16string&, UINT) { return 5; });
  uplift::ovnCFWSheet sheet;
  sheet.m_strTargetModel = u"0140";
  sheet.m_progress.m_bRightCtrl = true;
  auto package = std::make_unique<ce::XmlDocument>();
  if (!package->Load(u"C:\\Pkg\\ovnFWUpd.xml")) return 2;
  bool ok = false;
  {
    ce::VirtualClockScope clock;
    // The link's own short waits move on at about real speed.
    std::atomic<bool> stop{false};
    std::thread pump([&] {
      while (!stop) {
        ce::virtual_clock_advance(1);
        ::usleep(1000);
      }
    });
    try {
      ok = uplift::RunUpdate(std::move(package), rapi, &sheet);
    } catch (const std::exception& e) {
      std::fprintf(stderr, "uplift_update_child: %s\n", e.what());
    }
    stop = true;
    pump.join();
  }
  rapi->Disconnect();
  rapi->Release();
  link.Stop();
  std::printf(ok ? "updated\n" : "failed\n");
  return ok ? 0 : 1;
}
