// The map control now lives with the map screens; its callers' include.
#pragma once

#include "mapscreens/mapcontrol.h"
