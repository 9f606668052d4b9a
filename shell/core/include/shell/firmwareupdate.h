// The firmware update trigger, run once per start before the applications:
// firmware images copied to the disk or the card ("RV340_OS.BIN",
// "RV340_BL.NB0") are handed to "UPD0:", which writes them while the
// device restarts. Images are never deleted here.
#pragma once

#include <cstdint>
#include <functional>
#include <string>

struct FirmwareRequest {
  uint32_t code = 0;  // 0: no image found
  std::u16string first, second;
};

// The request for the images there are: the operating system image first
// ("\HDD\", else "\SDMMC Card\"), then the boot loader's.
FirmwareRequest FindFirmwareImages();

// Sends the request when there is one and reboots (`reboot`) when the
// driver takes it; a driver that does not open is written to the debug
// output, a refused request lets the start go on.
void CheckFirmwareUpdate(const std::function<void()>& reboot);
