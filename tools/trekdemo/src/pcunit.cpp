/*
 * Builds the unit's XML description around the serial number asked from the kernel, and writes it
 * below a device root.
 */
#include "trekdemo/pcunit.h"

#include <ce/sysinfo.h>
#include <ce/utf.h>

#include <filesystem>
#include <fstream>
#include <vector>

#include "shell/unitfacts.h"

namespace trekdemo {

std::string PcUnitDescription() {
  // 64 bytes are offered, 32 characters, so the 33rd stays zero and ends the text.
  std::vector<WCHAR> buffer(33, 0);
  DWORD returned = 0;
  std::u16string serial;
  if (KernelIoControl(IOCTL_HAL_SERIAL_NUMBER, nullptr, 0, buffer.data(), 64, &returned))
    serial = buffer.data();
  return "<?xml version=\"1.0\"?>\n<TolvanexGPS>\n\t<ModelName>Ranger</ModelName>\n"
         "\t<SerialNumber>" +
         ce::to_utf8(UnitSerialNumber(serial)) + "</SerialNumber>\n</TolvanexGPS>\n";
}

bool WritePcUnitDescription(const std::string& root, std::string* error) {
  namespace fs = std::filesystem;
  // The device's folders match by any case: "\HDD\APP" is the "HDD/App"
  // that holds the programs.
  const fs::path folder = fs::path(root) / "HDD" / "App";
  std::error_code ec;
  // ec is not looked at: without the folder the file does not open, and the stream test below
  // reports it.
  fs::create_directories(folder, ec);
  std::ofstream f(folder / "Unit.xml", std::ios::binary | std::ios::trunc);
  f << PcUnitDescription();
  if (!f) *error = "cannot write " + (folder / "Unit.xml").string();
  return static_cast<bool>(f);
}

}  // namespace trekdemo
