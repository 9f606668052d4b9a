// The device's boot on the desktop (scripts/run.sh): the demo device with
// the shell, the device host and Trekmoor installed under their device
// names, run under the broker.
#pragma once

#include <atomic>
#include <cstdint>
#include <functional>
#include <ostream>
#include <string>
#include <vector>

namespace trekdemo {

struct BootOptions {
  std::string bin;     // the build's program folder (cehostd, HubdeckV, Trekmoor ...)
  std::string device;  // the device root
  std::string out = "build/device";
  bool window = false;  // the SDL2 window until it is closed, else the tour
  bool sdl = false;     // the tour played on the SDL2 window (DISPLAY) instead of headless
  double speed = 10;    // the drive's pace, times real time
  std::string tour;     // the tour's steps; empty: BootTour()
  // Told the broker's socket just before the programs start (benchmarks).
  std::function<void(const std::string& socket)> started;
  // When set and true, the tour ends at its next step or wait.
  const std::atomic<bool>* stop = nullptr;
  // Settings the shell reads at its first start ("Factory.xml" elements,
  // such as "<Language>1</Language>").
  std::string factory;
};

// Writes the demo device and installs "\Windows\HubdeckV.exe" (with its
// image pack), "\Windows\devicehost.exe", "\HDD\App\Trekmoor\Trekmoor.exe",
// "Unit.xml" naming Trekmoor application 133 and "Startup.xml" starting it,
// the unit's description for the PC ("\HDD\APP\Unit.xml", trekdemo/pcunit.h),
// and the shell's "Factory.xml", "brightness.dat", "HubdeckPaths.dat" and
// "ovnSHTzList.dat" (from the machine's tzdata, when there is one), with
// `factory` inside the factory settings; with the media application, when
// the build has it, every library it loads. Fails, naming the file, when
// the build lacks one the device loads.
// With `demoCard` (as scripts/run.sh boots) the card carries the demo
// card's media, else none.
bool InstallBootDevice(const std::string& root, const std::string& bin, std::string* error,
                       const std::string& factory = "", bool demoCard = false);

// The demo device's maps as its user left them, in its saved settings (the
// device root set): the town's map and the marine map on the card.
bool WriteMapSelection(std::string* error);

// Copies the demo card's media the build made (<bin>/democard: tagged
// songs in "My Music", an audiobook, photos with their places in "My
// Pictures", a video in "My Video") onto the device's card; false with
// `error` naming the folder when the build has none.
bool InstallDemoCard(const std::string& root, const std::string& bin, std::string* error);

// Starts the broker cehostd of `bin` on the device root at `socket`, its
// output appended to `log`, on the device's virtual clock when asked, with
// the environment this process has (the device host, the driver folder and
// the snapshot folder set for it); its process id, or -1.
int32_t StartBroker(const std::string& bin, const std::string& root, const std::string& socket,
                    const std::string& log, bool virtualClock);

// The tour's steps: broker requests as cectl takes them ("snap NAME" under
// the output folder, "battery 5", "card out", "key 27" ...), "wait MS",
// and "{shell}" for the shell's main window; waits for what the screen
// shows, bounded by MS of host time, the tour failing when it does not
// come: "await-front PROGRAM MS" (its window takes the keys),
// "await-screen PROGRAM TYPE#ID MS" (its kit's top screen) and
// "await-text PROGRAM MS TEXT" (its kit shows TEXT), read from the
// programs' text journals. Without the media application (a build
// without it) the tour leaves its step out.
std::string BootTour(bool media = true);

// The demo drive as the booted device's receiver plays it: one round of the
// town's loop written to `path` as a capture (false with `error` when it
// cannot be), and the broker request that plays it into "COM1:" at `speed`
// fixes a second round after round, its times going on, for as long as the
// device runs or until `gps stop` (`cectl gps` of the capture and `--loop`
// starts it again).
bool WriteDemoDrive(const std::string& path, std::string* error);
std::vector<std::string> DemoDriveRequest(const std::string& path, double speed);

// Boots the device under cehostd, plays the tour (or waits for the window
// to close) and ends the broker; 0 when every step ran.
int32_t RunBoot(const BootOptions& o, std::ostream& out, std::ostream& err);

}  // namespace trekdemo
