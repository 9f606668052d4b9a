// Test helper: an NMEA sentence with its checksum, from the text between
// "$" and "*".
#pragma once

#include <cstdio>
#include <string>

inline std::string NmeaSentence(const std::string& body, bool lowerHex = false) {
  unsigned x = 0;
  for (unsigned char c : body) x ^= c;
  char sum[3];
  std::snprintf(sum, sizeof sum, lowerHex ? "%02x" : "%02X", x);
  return "$" + body + "*" + sum;
}
