// The map engine instance, its map set of images and the per-thread map
// database handles, as the navigation engine's database manager uses them.
// The engine itself lives with the map set (kx/maps/dbengine.h); tests
// install the test engine of kxtest/testdbengine.h.
#pragma once

#include "kx/maps/dbengine.h"
