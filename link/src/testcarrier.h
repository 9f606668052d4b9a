// The stand-in for the USB channel until real transports exist: an
// unframed endpoint on one end of a SOCK_SEQPACKET pair, a link message's
// data per packet. A kind-7 address uses it when the setting
// LINK_USB_TEST_FD names the descriptor of that end.
#pragma once

#include "link/streamio.h"

namespace linkwire {
// The descriptor named by the setting, or -1.
int TestCarrierDescriptor();
// An endpoint over a duplicate of the descriptor; null on failure.
ovnCStreamIO* OpenTestCarrier(int fd);
// Starts its reader thread once the owner is set.
void StartTestCarrier(ovnCStreamIO* endpoint);
}  // namespace linkwire
