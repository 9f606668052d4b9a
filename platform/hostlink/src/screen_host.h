// The screen host of a program under the daemon.
#pragma once

namespace ce::hostlink {

// Makes the device's shared screen and window table this program's
// (nothing when the screen cannot be mapped).
void install_shared_screen();

}  // namespace ce::hostlink
