// Reading the current value of a data item (above all a saved setting,
// owner byte 0x0D) without subscribing, and storing new values through the
// owner's DoAction. The saved-settings component owns the values; these
// helpers only copy. Any thread; the copy is taken under the data object's
// lock.
#pragma once

#include <cstdint>
#include <cstring>

#include "ovndatablob.h"
#include "ovndataids.h"

// A new copy of the ID's current value (data ID, attribute word, length,
// bytes), or null when no component owns the ID, the owner has no data
// object for it or the copy cannot be made. A lock that cannot be taken
// gives an empty copy. The caller deletes it.
ovnDataBlob* ovnCopyCurrentData(ovnDataID_t id);

// The value's bytes (new[]; the caller frees them with delete[]) and
// length. False, with the outputs untouched, when there is no value or
// `version` is not 0 and differs from the stored attribute word.
bool ReadSavedSettingBytes(ovnDataID_t id, uint8_t** bytes, uint32_t* length, uint16_t version);
// Exactly `size` bytes into `out`. False, with `out` untouched, as above
// and also when the stored value is shorter than `size` (never over-read).
bool ReadSavedSettingExact(ovnDataID_t id, void* out, uint32_t size, uint16_t version);
// A store request to the owner (write mode = flag != 0, attribute word =
// version). True when the owner's DoAction answered 0.
bool StoreSavedSettingBytes(ovnDataID_t id, const void* bytes, uint32_t length, uint8_t flag,
                            uint16_t version);

// Two 32-bit values stored as eight bytes, first then second.
struct ovnInt32Pair {
  int32_t first = 0;
  int32_t second = 0;
};
bool ReadSavedSettingPair(ovnInt32Pair* out, ovnDataID_t id, uint16_t version);
bool StoreSavedSettingPair(const ovnInt32Pair& value, ovnDataID_t id, uint8_t flag,
                           uint16_t version);

// Fixed-size records kept as a setting's value: the record's bytes as held
// in memory (plain little-endian data only: doubles, integers, byte
// arrays). The accessors differ only in the record's size.
template <typename Record>
bool ReadSavedRecord(Record* out, ovnDataID_t id, uint16_t version) {
  static_assert(std::is_trivially_copyable_v<Record>);
  return out != nullptr && ReadSavedSettingExact(id, out, sizeof(Record), version);
}
template <typename Record>
bool StoreSavedRecord(const Record& record, ovnDataID_t id, uint8_t flag, uint16_t version) {
  static_assert(std::is_trivially_copyable_v<Record>);
  return StoreSavedSettingBytes(id, &record, sizeof(Record), flag, version);
}
