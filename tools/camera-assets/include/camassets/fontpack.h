// Font packer for the camera UI engine: rasterises a TrueType face with
// FreeType into the engine's bitmap font resource (4 bits per pixel, rows
// stored as differences, the fixed prefix code of the glyph stream).
//
// Resource layout (little-endian): 24-byte header {ascent, descent,
// reserved, external leading (16 each), kind (32), default character (16),
// glyph count (16), glyph table, bit stream (32 each: byte offsets from the
// start of the resource)}, the glyph table (12-byte records sorted by code,
// then a closing record holding the stream's end bit), the bit stream.
#pragma once

#include <cstdint>
#include <string>
#include <vector>

namespace camassets {

struct FontSpec {
  std::string path;             // TrueType file
  int32_t pixels = 13;          // em height in pixels
  std::vector<char16_t> chars;  // the characters to pack (any order)
  char16_t default_char = 0;    // drawn for characters the font lacks
};

// The printable ASCII codes 32-126 and the default character of a face.
FontSpec AsciiFontSpec(const std::string& path, int32_t pixels, char16_t default_char = u'\x25A1');

// Empty on failure (*error says why).
std::vector<uint8_t> PackFont(const FontSpec& spec, std::string* error);

// The prefix code of the glyph stream: code bits of each 4-bit symbol in
// reading order ("1000" for 1).
extern const char* const kGlyphCodes[16];

// Appends symbols to a glyph bit stream, bits LSB first in each byte.
struct GlyphBitWriter {
  std::vector<uint8_t> bytes;
  uint32_t bits = 0;
  void put_symbol(uint32_t symbol);
};

}  // namespace camassets
