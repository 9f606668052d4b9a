// NMEA 0183 sentences of a generated fix: GGA, RMC, GSA and a GSV group,
// one epoch per second, with their checksums; and the reader of a capture
// file cut into epochs.
#pragma once

#include <cstdint>
#include <string>
#include <vector>

#include "trekdemo/town.h"

namespace trekdemo {

// UTC start of the demo drive: 2026-05-01 10:00:00.
inline constexpr int32_t kDriveYear = 2026, kDriveMonth = 5, kDriveDay = 1;
inline constexpr int32_t kDriveHour = 10;

// "$" body "*" checksum (two upper-case hex digits), without line end.
std::string NmeaSentence(const std::string& body);
// The sentences of one epoch, each ended by CR LF.
std::string NmeaEpoch(const DriveFix& fix);

// A capture cut into epochs: a new epoch starts at each GGA or RMC whose
// time differs from the epoch's. Lines keep their own text (CR LF added).
struct Capture {
  std::vector<std::string> epochs;
  uint32_t sentences = 0;
};
// False with a message when the file cannot be read or holds no sentence
// with a good checksum.
bool ReadCapture(const std::string& path, Capture* capture, std::string* error);

}  // namespace trekdemo
