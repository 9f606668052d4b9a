// The PC's Plug and Play store, kept in the PC's registry hive (so that a
// setup program started as its own process sees what the wizard's cable
// plugged), under HKEY_LOCAL_MACHINE:
//   "SYSTEM\\CurrentControlSet\\Enum\\<hardware id>\\<instance>": one node per
//     device ever plugged: "Present" (DWORD), "HardwareID", and once a
//     driver is installed "Service", "InfPath", "DriverVersion" (QWORD) and
//     "LastInstall" ("install-device" or "update-driver");
//   "SYSTEM\\CurrentControlSet\\Services\\<name>": "ImagePath" (relative to
//     the Windows folder), "Type", "Start";
// and the installed INFs in "C:\\Windows\\INF". ce::usb_plug enters the node
// when the PC registry is on (ce::enable_pc_registry); ce::usb_unplug marks
// it absent. Every call first reloads the hive, so another process's
// writes are seen and kept.
#pragma once

#include <cstdint>
#include <string>

#include "ce/pcpaths.h"

namespace ce {

inline constexpr const char16_t* kPnpEnumKey = u"SYSTEM\\CurrentControlSet\\Enum";
inline constexpr const char16_t* kPnpServicesKey = u"SYSTEM\\CurrentControlSet\\Services";

// Enters (or marks present again) the node of a device; false when the
// identifiers hold separators they must not ("\\" in the instance) or the
// hive refuses the write.
bool pnp_add_device(const std::u16string& hardwareId, const std::u16string& instance);
void pnp_set_present(const std::u16string& hardwareId, const std::u16string& instance,
                     bool present);
// Gives a node a loaded driver: its service with that image path (relative
// to "C:\\Windows", e.g. "System32\\drivers\\ksdusb.sys").
bool pnp_set_driver(const std::u16string& hardwareId, const std::u16string& instance,
                    const std::u16string& service, const std::u16string& imagePath);
// A text value of a node ("" when missing).
std::u16string pnp_node_text(const std::u16string& hardwareId, const std::u16string& instance,
                             const std::u16string& value);
// True when the PC registry (and so the store) is on in this process.
bool pnp_store_on();

}  // namespace ce
