// The demo device's marine map image: the tide station files ("nav.blu",
// "nav.bl3") of Brandywine Shoal (public harmonic constants, which the
// build writes from the installed harmonics file of xtide-data), a
// subordinate of it and a tidal current made from the same constants, in a
// map image marked marine, beside the town's map. With libtcd and the
// harmonics file three more Delaware Bay reference stations join, and the
// file gives every year's equilibrium arguments and node factors.
#pragma once

#include <string>

namespace trekdemo {

inline constexpr const char* kMarineImage = "\\SDMMC Card\\Maps\\Marine.imi";
// The constants' years (days to the end of 2033 predict: the engine reads
// a year's successors too). Without a harmonics file, 2016's equilibrium
// arguments carried on at each constituent's speed and 2016's node
// factors (the phases then off by the change of the nodal angle, a few
// degrees).
inline constexpr int kMarineFirstYear = 2016, kMarineYears = 20;

// The folder of the public tide data the build wrote or found ("" when
// none).
std::string MarineDataFolder();
// Writes the marine image from the data in `folder` (the device root set);
// true without writing when the folder is empty. False with a message.
bool WriteMarineImage(const std::string& folder, std::string* error);

}  // namespace trekdemo
