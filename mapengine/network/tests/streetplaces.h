// A street place database for the road services' tests, written by the
// place database writer and installed as every later handle's place data
// with catalogue layer 0 (a loaded road map's line layer) as its layer.
// Kept apart from the segment service's headers (see kx/network/placetables.h).
#pragma once

#include <string>

namespace nettest {

// Streets "ALPHA ROAD", "BETA STREET", "GAMMA LANE" in one place table; the
// files go to `dir`. False when they cannot be written.
bool InstallStreetPlaces(const std::string& dir);
void RemoveStreetPlaces();

}  // namespace nettest
