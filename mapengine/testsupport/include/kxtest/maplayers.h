// Test writers of a map image's vector layers, written from the layer file
// layout: the short layer header and a layer whose records lie in one plain
// data block of one cell (the layer's ".lay" and ".clt" members), so a map
// image's configuration can list it.
#pragma once

#include <cstdint>
#include <string>
#include <utility>
#include <vector>

#include "kxtest/mapfiles.h"

namespace kxtest {

// Layer file header (88 bytes): magic, version, id, the box in degrees
// (west, east, south, north as floats), the unit scales and origin (0, 0),
// the unit box of its records (x min, y min, x max, y max), the record type.
Bytes LayerHeader(int16_t id, uint8_t recordType, const double degrees[4], const int32_t units[4],
                  double unitDegrees = 1e-5);

// A layer of `records` (each as the record writers give it: length, word,
// box, body) in one plain data block numbered `cell`: "<base>.lay" is the
// header and the block, "<base>.clt" the offset table whose entry n is cell
// n (offset, size, number; only the block's entry filled). The unit box is
// the records' boxes; the degree box is `degrees` or, when null, the unit
// box scaled.
void AddPlainLayer(std::vector<ImageMember>* members, const std::string& base, int16_t id,
                   uint8_t recordType, const std::vector<Bytes>& records, uint32_t cell,
                   const double* degrees = nullptr, double unitDegrees = 1e-5);

// Files (name, bytes), e.g. a database's, as members of the image.
void AddMembers(std::vector<ImageMember>* members,
                const std::vector<std::pair<std::string, Bytes>>& files);

}  // namespace kxtest
