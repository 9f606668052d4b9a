// Writers of map layer records for map images built by tests and demo
// data: areas (type 12), rectangle-object points (type 15) and points of
// interest (type 16). Each record
// is the common record header (stored length, a zero word, the box in layer
// units) and its body, as a plain data block holds it.
#pragma once

#include <cstdint>
#include <string>
#include <vector>

#include "dbwriter/db_writer.h"

namespace dbw {

struct UnitPoint {
  int32_t x = 0, y = 0;
};

// An area of one ring (the closing point not repeated; at least three
// points): an absolute first point and 8-bit deltas (points after the
// first within 127 units of the one before), every edge drawn, no label.
// Throws std::invalid_argument for fewer points or a longer step.
Bytes AreaRecord(const std::vector<UnitPoint>& ring, uint8_t classByte);

// A point as a rectangle object whose box is the point: the extended
// header byte, the kind byte and the 16-bit value and second value.
Bytes PointRecord(UnitPoint at, uint8_t kind, uint16_t value, uint16_t value2 = 0);

// A point of interest: the box is the point; the body is the category and
// subcategory codes, the name identifier (32-bit little-endian; e.g. 0xF8
// in the top byte and a place row's index from 0 below) and, when not
// empty, the name's
// own text up to the record's end (no terminator, at most 200 bytes).
// Throws std::invalid_argument for a longer name.
Bytes PoiRecord(UnitPoint at, uint8_t category, uint8_t subcategory, uint32_t nameId,
                const std::string& name = "");

}  // namespace dbw
