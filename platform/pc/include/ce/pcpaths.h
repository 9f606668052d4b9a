// The PC's own disk: "C:\" paths of a PC program resolve under the host
// folder named by PC_ROOT (default "./pc"), by the same lookup rules as
// device paths. A PC program turns the drive on; device processes that load
// this library (through the link) keep refusing drive letters.
#pragma once

#include <string>

namespace ce {

// The folder "C:\" stands for: PC_ROOT from the environment at first use,
// else "./pc"; created when missing.
std::string pc_root();
// Tests point it at their own temporary folder (the drive is turned on).
void set_pc_root(const std::string& hostFolder);
// Gives the process its "C:" drive.
void enable_pc_drive();

}  // namespace ce
