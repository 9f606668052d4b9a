// LZW encoder for the camera UI engine's packed data (constant texts and
// bitmap resources): the stream the engine's LzwDecode expands, codes LSB
// first in 16-bit little-endian words, 9 to 12 bits wide, ending in code 257.
#pragma once

#include <cstddef>
#include <cstdint>
#include <string>
#include <vector>

namespace camassets {

std::vector<uint8_t> LzwEncode(const uint8_t* data, size_t size);

// A constant text block: the 32-bit little-endian size of the content, then
// its LZW stream. The content holds one record per text {skip = length + 3,
// count 0, the text, 0} and a closing record {0, 0}; offsets[i] receives the
// position of text i in 16-bit units (the first is 2).
std::vector<uint8_t> PackConstTexts(const std::vector<std::u16string>& texts,
                                    std::vector<uint16_t>* offsets);

}  // namespace camassets
