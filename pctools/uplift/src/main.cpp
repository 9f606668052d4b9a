// The program Uplift: the wizard on the PC's screen.
#include <ce/framebuffer.h>
#include <ce/pcpaths.h>

#include "uplift/wizard.h"

namespace {
// The PC's screen, settled before the display starts, and the PC's registry.
const bool g_pcScreen =
    (ce::use_pc_screen(), ce::set_message_boxes_drawn(true), ce::enable_pc_registry(), true);
uplift::CUpliftApp theApp;
}  // namespace

int WinMain(HINSTANCE, HINSTANCE, LPWSTR, int) {
  theApp.InitInstance();
  return theApp.ExitInstance();
}
