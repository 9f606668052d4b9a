// An open remote API object for tests whose sources cannot see the remote
// API's headers (the object store has classes of the same names).
#pragma once

namespace farhandtest {
// Creates the remote API object and connects it, trying again while the
// device process is still starting, until it answers (at most a minute).
// The object with one reference, as the untyped pointer the object store's
// open description takes; null on failure.
void* ConnectRemoteApi();
// Disconnects and lets go of the reference.
void ReleaseRemoteApi(void* api);
}  // namespace farhandtest
