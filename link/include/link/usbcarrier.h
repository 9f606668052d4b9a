// What a USB device address (kind 7) is carried on when not on the USB
// transport: a seam for tests, which install a carrier of their own. The
// link never installs one; without one the address opens the transport.
#pragma once

#include "link/streamio.h"

namespace linkwire {

class UsbCarrierFactory {
 public:
  virtual ~UsbCarrierFactory() = default;
  // A new endpoint, or null when the carrier cannot open (the stream's open
  // then fails).
  virtual ovnCStreamIO* Open() = 0;
  // Runs once the stream has made itself the endpoint's owner.
  virtual void Start(ovnCStreamIO* endpoint) = 0;
};

// Installs `factory` (borrowed; null goes back to the transport) for every
// stream of the process opened after the call.
void SetUsbCarrierFactory(UsbCarrierFactory* factory);

}  // namespace linkwire
