// The tests' USB carrier: an unframed endpoint on one end of a
// SOCK_SEQPACKET pair, a link message's data per packet, installed in place
// of the USB transport for the USB device addresses of this process.
#pragma once

namespace linktest {
// Carries every USB device address opened from now on over a duplicate of
// `fd`; -1 gives the addresses back to the USB transport.
void UseTestCarrier(int fd);
}  // namespace linktest
