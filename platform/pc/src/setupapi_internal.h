// What the interface enumeration and the device installation share.
#pragma once

#include <string>
#include <vector>

#include "ce/setupapi.h"

namespace pcsetup {

struct Driver {
  std::u16string inf;      // C: path of the INF
  std::u16string section;  // its install section (undecorated)
  std::u16string description, maker;
  uint64_t version = 0;
};

struct Device {
  std::u16string hardware;  // "USB\VID_1234&PID_5678"
  std::u16string instance;  // the node's own part
  std::vector<Driver> drivers;
  int selected = -1;
};

// A device information set: interface paths, or devices by hardware id.
struct Set {
  std::vector<std::u16string> paths;
  bool devicesSet = false;
  std::vector<Device> devices;
};

// The present devices of a hardware identifier from the PnP store; false
// when the identifier cannot name a node.
bool StoreDevices(const std::u16string& hardware, std::vector<Device>& out);
// The node number of a device (1, 2, ... for the process's life).
DWORD NodeOf(const std::u16string& hardware, const std::u16string& instance);

}  // namespace pcsetup
