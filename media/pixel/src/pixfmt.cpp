// The format table and the per-id figures.
#include "media/pixfmt.h"

#include <array>

namespace {

// Row order matters where ids share a code, because PixFmtCodeToId takes the first match:
// 0x50001210 gives 7 and not 11, and 0x37001777 gives 35 and not 36 or 37.
constexpr PixFmtRow kRows[] = {
    {1, 0x16001777, 0},  {2, 0x16000777, 0},  {3, 0x16000555, 0},  {4, 0x16001555, 0},
    {5, 0x15000454, 0},  {6, 0x15001454, 0},  {7, 0x50001210, 0},  {7, 0x50000210, 1},
    {8, 0x50001010, 0},  {8, 0x50000010, 1},  {9, 0x50001410, 0},  {9, 0x50000410, 1},
    {10, 0x50001610, 0}, {10, 0x50000610, 1}, {11, 0x50001210, 0}, {11, 0x50000210, 1},
    {12, 0x50001010, 0}, {12, 0x50000010, 1}, {13, 0x50001610, 0}, {13, 0x50000610, 1},
    {14, 0x50001410, 0}, {14, 0x50000410, 1}, {15, 0x50001811, 0}, {15, 0x50000811, 1},
    {17, 0x15000333, 0}, {33, 0x15001333, 0}, {18, 0x64000000, 0}, {19, 0x50001801, 0},
    {19, 0x50000801, 1}, {20, 0x50001810, 0}, {20, 0x50000810, 1}, {21, 0x50001800, 0},
    {21, 0x50000800, 1}, {22, 0x41000000, 0}, {23, 0x42000000, 0}, {24, 0x43000000, 0},
    {25, 0x44000000, 0}, {26, 0x61000000, 0}, {27, 0x62000000, 0}, {28, 0x63000000, 0},
    {29, 0x64001000, 0}, {29, 0x64000000, 1}, {30, 0x65000000, 0}, {32, 0x15000444, 0},
    {31, 0x15001444, 0}, {34, 0x37000777, 0}, {35, 0x37001777, 0}, {36, 0x37001777, 0},
    {37, 0x37001777, 0}, {39, 0x50001A11, 0}, {39, 0x50000A11, 1}, {40, 0x50001510, 0},
    {40, 0x50000510, 1}, {41, 0x50001710, 0}, {41, 0x50000710, 1},
};
static_assert(sizeof kRows / sizeof kRows[0] == 55, "the format table has 55 rows");

// Has a geometry, the same as id 15, but no table row, so both conversions return it unchanged.
constexpr uint32_t kPlanarOutsideTable = 0x70000002;

// bits is what PixFmtBitsPerPixel reports and may be 0 where sample is not: ids 7 to 14 have 0 and
// 16.
struct Geometry {
  int32_t bits, horizontal, vertical, sample, planes;
};

// Leaves g untouched when the id is unknown. PixFmtGeometry relies on that to keep its defaults,
// and PixFmtBitsPerPixel reads g only after a true result.
bool geometry_of(uint32_t id, Geometry& g) {
  if (id >= 1 && id <= 4)
    g = {24, 1, 1, 24, 1};
  else if (id == 5 || id == 6)
    g = {16, 1, 1, 16, 1};
  else if (id >= 7 && id <= 14)
    g = {0, 1, 1, 16, 1};
  else if (id == 15 || id == 39 || id == kPlanarOutsideTable)
    g = {0, 2, 2, 8, 3};
  else if (id == 17)
    g = {16, 1, 1, 16, 1};
  else if (id == 18)
    g = {0, 1, 1, 8, 1};
  else if (id == 19)
    g = {0, 1, 2, 8, 3};
  else if (id == 20)
    g = {0, 2, 1, 8, 3};
  else if (id == 21)
    g = {0, 1, 1, 8, 3};
  else if (id >= 22 && id <= 25)
    g = {1 << (id - 22), 1, 1, 1 << (id - 22), 1};
  else if (id >= 26 && id <= 30)
    g = {1 << (id - 26), 1, 1, 1 << (id - 26), 1};
  else if (id >= 31 && id <= 33)
    g = {16, 1, 1, 16, 1};
  else if (id >= 34 && id <= 37)
    g = {32, 1, 1, 32, 1};
  else if (id == 40 || id == 41)
    g = {0, 1, 1, 16, 1};
  else
    return false;
  return true;
}

}  // namespace

const PixFmtRow* PixFmtTable(size_t* rows) {
  if (rows) *rows = sizeof kRows / sizeof kRows[0];
  return kRows;
}

// A 0 does not prove the id unknown: 15 and 18, among others, have a geometry with 0 bits.
int32_t PixFmtBitsPerPixel(uint32_t id) {
  Geometry g;
  return geometry_of(id, g) ? g.bits : 0;
}

uint32_t PixFmtCodeToId(uint32_t code) {
  for (const PixFmtRow& r : kRows)
    if (r.code == code) return r.id;
  return code;
}

// Each id's first row, by id: the conversions ask for it on every call.
constexpr uint32_t kIdLimit = 64;
// Built at compile time from rows that are not alternatives. A 0 marks an id without such a row,
// so a real code must not be 0.
constexpr std::array<uint32_t, kIdLimit> kCodeOfId = [] {
  std::array<uint32_t, kIdLimit> codes{};
  for (const PixFmtRow& r : kRows)
    if (r.id < kIdLimit && !r.alternative && codes[r.id] == 0) codes[r.id] = r.code;
  return codes;
}();

uint32_t PixFmtIdToCode(uint32_t id) {
  if (id < kIdLimit && kCodeOfId[id] != 0) return kCodeOfId[id];
  // The array already covers the rows of these ids, so an empty entry is final: 16 and 38 return
  // themselves without a table walk.
  if (id < kIdLimit) return id;
  for (const PixFmtRow& r : kRows)
    if (r.id == id && !r.alternative) return r.code;
  return id;
}

uint32_t PixFmtGeometry(uint32_t id, int32_t* horizontal, int32_t* vertical, int32_t* bitsPerSample,
                        int32_t* planes) {
  // These values are what the caller gets for an unknown id, and the return value is then the id
  // itself. Any output pointer may be null.
  Geometry g{0, 1, 1, 8, 1};
  const bool known = geometry_of(id, g);
  if (horizontal) *horizontal = g.horizontal;
  if (vertical) *vertical = g.vertical;
  if (bitsPerSample) *bitsPerSample = g.sample;
  if (planes) *planes = g.planes;
  return known ? PixFmtIdToCode(id) : id;
}
