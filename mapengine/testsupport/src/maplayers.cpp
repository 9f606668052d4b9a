/*
 * Builds map layers as pairs of image members: a ".lay" file holding an 88-byte header and one
 * block of records, and a ".clt" table locating that block by cell. The layer's extent is gathered
 * from the boxes inside the records, so these must already carry their 20-byte header. The pair is
 * appended to the caller's member list, ready for an image writer.
 */
#include "kxtest/maplayers.h"

#include <algorithm>
#include <climits>
#include <cstring>

#include "ce/bytes.h"
#include "kxtest/networkmap.h"

namespace kxtest {

// Both arrays are stored in the order given, and `AddPlainLayer` passes them differently: degrees
// as west, east, south, north, but units as min x, min y, max x, max y.
Bytes LayerHeader(int16_t id, uint8_t recordType, const double degrees[4], const int32_t units[4],
                  double unitDegrees) {
  Bytes h(88, 0);
  std::memcpy(h.data(), "MHGO", 4);
  ce::put_le32(&h[4], 1);
  ce::put_le16(&h[8], static_cast<uint16_t>(id));
  for (int i = 0; i < 4; ++i) ce::put_le_f32(&h[10 + 4 * i], static_cast<float>(degrees[i]));
  ce::put_le32(&h[28], 1);
  ce::put_le_f64(&h[32], unitDegrees);
  ce::put_le_f64(&h[40], unitDegrees);
  for (int i = 0; i < 4; ++i) ce::put_le32(&h[56 + 4 * i], static_cast<uint32_t>(units[i]));
  h[72] = recordType;
  ce::put_le32(&h[82], 0xFFFFFFFFu);
  return h;
}

void AddPlainLayer(std::vector<ImageMember>* members, const std::string& base, int16_t id,
                   uint8_t recordType, const std::vector<Bytes>& records, uint32_t cell,
                   const double* degrees, double unitDegrees) {
  int32_t units[4] = {INT32_MAX, INT32_MAX, INT32_MIN, INT32_MIN};
  for (const Bytes& r : records) {
    // Only guards the box reads; `PlainBlock` throws on such a record later, before `members` is
    // touched.
    if (r.size() < 20) continue;
    units[0] = std::min(units[0], static_cast<int32_t>(ce::get_le32(&r[4])));
    units[1] = std::min(units[1], static_cast<int32_t>(ce::get_le32(&r[8])));
    units[2] = std::max(units[2], static_cast<int32_t>(ce::get_le32(&r[12])));
    units[3] = std::max(units[3], static_cast<int32_t>(ce::get_le32(&r[16])));
  }
  // Still inverted means no record was seen, so an empty layer gets a zero box.
  if (units[0] > units[2]) units[0] = units[1] = units[2] = units[3] = 0;
  const double scaled[4] = {units[0] * unitDegrees, units[2] * unitDegrees, units[1] * unitDegrees,
                            units[3] * unitDegrees};
  Bytes lay = LayerHeader(id, recordType, degrees ? degrees : scaled, units, unitDegrees);
  const Bytes block = PlainBlock(records);
  Bytes clt;
  for (uint32_t n = 0; n <= cell; ++n) {
    const bool ours = n == cell;
    // `lay` holds just the header here, so the offset is 88; the block must be appended after this
    // loop. Cells before `cell` get empty entries.
    PutLE32(clt, ours ? static_cast<uint32_t>(lay.size()) : 0);
    PutLE32(clt, ours ? static_cast<uint32_t>(block.size()) : 0);
    PutLE32(clt, n);
  }
  lay.insert(lay.end(), block.begin(), block.end());
  members->push_back({base + ".lay", lay});
  members->push_back({base + ".clt", clt});
}

void AddMembers(std::vector<ImageMember>* members,
                const std::vector<std::pair<std::string, Bytes>>& files) {
  for (const auto& [name, bytes] : files) members->push_back({name, bytes});
}

}  // namespace kxtest
