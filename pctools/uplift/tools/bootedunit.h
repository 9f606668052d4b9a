// The wizard against the device scripts/run.sh boots: the demo device under
// the broker with the cable's device end as its "COM5:", the cable put in
// and "Connect to PC" chosen on the connection screen, then the PC's end
// plugged as a unit of model 0140 and the wizard run on this process's PC
// screen, by a person or by PlayUpdate.
#pragma once

#include <filesystem>
#include <functional>
#include <ostream>
#include <string>

#include "uplift/wizard.h"

namespace upliftboot {

// The booted unit's serial number as its platform reports it (the shell
// adds the check digit): model 0140.
inline constexpr const char* kDemoSerial = "014000012345";

// The demo package in `folder`: the built language libraries, the tests'
// handler library, the receiver's flasher and firmware, a file for
// "\HDD\APP" and the user tables' layout, for model 0140.
bool MakeDemoPackage(const std::filesystem::path& folder, std::string* error);

struct BootedUpdate {
  std::string bin;      // the build's program folder
  std::string device;   // the device root (written afresh)
  std::string out;      // the device's log ("device.log") and snapshots
  std::string package;  // the package's host folder, the wizard's program folder
  std::u16string packageFolder = u"C:\\UpliftDemo\\";  // the same as the wizard names it
  // The receiver stand-in's answers ("\GpsStandIn.ini").
  std::string receiver = "version=GSW3.2.4\n";
  // Called with the device root before its programs start (a test's fault
  // on the unit); may be null.
  std::function<void(const std::filesystem::path& root)> prepare;
  // Played beside the wizard once its sheet runs; null leaves the sheet to
  // a person. Its result is RunBootedUpdate's.
  std::function<bool(uplift::CUpliftApp& app, std::string* said)> drive;
};

// Boots the device, waits (bounded) for its link, plugs the cable, runs
// `app` (the process's wizard) to its end and ends the device. 0 when the
// device linked and the drive (when given) succeeded; its report goes to
// `out`, faults to `err`.
int RunBootedUpdate(uplift::CUpliftApp& app, const BootedUpdate& o, std::ostream& out,
                    std::ostream& err);

// A person's update on the sheet: Next once the unit is found, the licence
// ticked, Next, OK on the box the run ends with, whose text goes to
// `said`, and Finish when the run failed. False when a step did not come
// within its bound.
bool PlayUpdate(uplift::CUpliftApp& app, std::string* said);

}  // namespace upliftboot
