// Which USB function clients the device's controller offers, asked once
// when the shell starts.
#pragma once

#include <cstdint>

constexpr uint32_t kUsbClientSerial = 1;       // "Serial_Class"
constexpr uint32_t kUsbClientMassStorage = 2;  // "Mass_Storage_Class"

// The client flags; 0 when no controller is found or it does not open.
uint32_t UsbFnGetAvailableClients();
