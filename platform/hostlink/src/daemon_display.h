// The back end that shows the device's shared screen, held by the daemon.
#pragma once

#include <string>

#include "broker.h"

namespace ce::hostlink {

// Starts the back end TREK_DISPLAY names ("headless", the default, or "sdl":
// one window at twice the size whose mouse is the pen and whose keys are the
// device's; closing it ends the session). False with the reason in *error.
bool start_display(Broker& broker, uint16_t* screen, std::string* error);

}  // namespace ce::hostlink
