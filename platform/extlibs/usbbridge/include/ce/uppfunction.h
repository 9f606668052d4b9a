// A double of the device's USB function driver and its link extension, on
// the device end of a message-form cable (ce/usbbridge.h). It answers the
// PC's queue requests (open, install, execute; the PC's side is
// link/uppqueue.h): an extension counts as present while its image is a
// device file "\Windows\UppExt_<interface id>.dll", which an install
// writes; execute requests run the extension's file and process commands
// and pass data commands into the message queue "UppRlxIN", whose reader
// (the device's link) answers each through "UppRlxOUT" with the first of
// the three head values echoed: that value names the request answered.
// When the PC leaves (unplugged, or its end closed) the driver puts an
// alert message (MSGQUEUE_MSGALERT, no data) on "UppRlxIN".
//
// A launched module "\name" runs the system-folder program of that name
// (programs start only from there on this platform).
#pragma once

#include <memory>
#include <string>

#include "ce/types.h"

namespace ce {

class UppFunctionDriver {
 public:
  UppFunctionDriver();
  ~UppFunctionDriver();
  UppFunctionDriver(const UppFunctionDriver&) = delete;
  UppFunctionDriver& operator=(const UppFunctionDriver&) = delete;

  // Opens both queues and the cable's device end at hostPath and starts
  // serving whichever PC plugs in, across unplugging; false when any of it
  // fails.
  bool Start(const std::string& hostPath);
  // Ends serving, the processes it launched and both queues.
  void Stop();
  // Requests answered so far, by message code (tests read it).
  DWORD Answered(DWORD code) const;

 private:
  struct Impl;
  std::unique_ptr<Impl> m_p;
};

}  // namespace ce
