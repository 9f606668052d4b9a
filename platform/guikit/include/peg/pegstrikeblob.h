// A font as the strike maker writes it (tools/pegstrike.cpp): one
// wire-form blob (page records, offset tables, glyph rows) under its kit
// font id, decoded with PegFontFromWire (peg/pegrecords.h).
#pragma once

#include <cstddef>
#include <cstdint>

struct PegStrikeBlob {
  uint16_t id;
  const uint8_t* data;
  size_t size;
};
