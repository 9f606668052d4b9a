// A test writer of packed road records (type 18) with their link words and
// link end numbers (long extents: four 32-bit values, then the word of the
// two 5-bit numbers and the 2-bit code). The record runs from `start` to
// `end` through its pieces in order; a piece may run against its line.
#pragma once

#include <cstdint>
#include <vector>

#include "kxtest/networkmap.h"

namespace kxtest {

struct PieceRecordDesc {
  NetPoint start{}, end{};
  std::vector<PackedPieceDesc> pieces;
  uint32_t cost = 100;
  int32_t links[4] = {};
  uint8_t linkEnd[2] = {};  // at the start, at the end (5 bits each)
};

Bytes PieceRecord18(const PieceRecordDesc& d);

}  // namespace kxtest
