/*
 * Formats a record's postcode and splits its main and alternate texts at 0x04 markers. SplitNames
 * ends each piece in place and keeps the marker offsets, which Name turns into pointers, so
 * numbered variants exist only after splitting.
 */
#include "kx/places/placename.h"

#include <cinttypes>
#include <cstdio>

void PlaceNameRecord::FormatPostcode() {
  char buffer[16];
  // 501 becomes "00501", while 0 and 1 stay unpadded.
  if (number <= 1 || plainNumber) {
    std::snprintf(buffer, sizeof buffer, "%" PRIu32, number);
  } else {
    std::snprintf(buffer, sizeof buffer, "%05" PRIu32, number);
  }
  postcode = buffer;
}

int32_t PlaceNameRecord::SplitNames(int32_t which) {
  std::string& text = which == 0 ? main : alternate;
  uint16_t* offsets = which == 0 ? mainOffsets : alternateOffsets;
  uint16_t& count = which == 0 ? mainCount : alternateCount;
  count = 0;
  size_t at = text.find('\x04');
  if (at == std::string::npos) return 0;
  while (at != std::string::npos && count < kSplitMarkers) {
    offsets[count++] = static_cast<uint16_t>(at);
    text[at] = '\0';
    at = text.find('\x04', at + 1);
  }
  return 1;
}

const char* PlaceNameRecord::Name(const std::string& text, const uint16_t* offsets, uint16_t count,
                                  int16_t i) {
  if (i == -1) return text.c_str();
  if (i < 0 || i >= count) return nullptr;
  // For "A", marker, "B" the offset is 1, so variant 0 is "B" and -1 gives "A".
  return text.c_str() + offsets[i] + 1;
}
