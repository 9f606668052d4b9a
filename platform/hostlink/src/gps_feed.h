// The GPS feed's looped captures: a capture played again after its end
// goes on in time, each pass's UTC times and dates moved on by the
// capture's span, so the receiver's clock never runs back.
#pragma once

#include <cstdint>
#include <string>
#include <vector>

namespace ce::hostlink {

// Seconds from the capture's first UTC time (of GGA, RMC, GLL and ZDA) to
// one epoch after its last, across midnight too; 0 when it holds none.
int64_t nmea_capture_span(const std::vector<std::string>& lines);

// The sentence with its UTC time (and date) moved on by `seconds`, its
// checksum made anew; other sentences and fields as they stand.
std::string nmea_shifted(const std::string& line, int64_t seconds);

}  // namespace ce::hostlink
