// Private: the layout file format and its little-endian item readers.
//
// Integers little-endian, packed. string = i32 count n, u8 char size (1|2),
// n chars. variant = serialized value (variant_serial.cpp).
//
// File
//   i32     marker      -1 = versioned; else the table count of a version 10 file
//   u16     version     if marker -1 (read as signed 16-bit; > 17 reads as 17)
//   string  name        if marker -1 and version >= 16
//   i32     tables      if marker -1
//   table records
//   i32     references, reference records
//   i32     lists, list records (16 bytes each)   version >= 13
//
// Table record
//   i32 id, string name, [v17: string storage library, string functions],
//   [v12: i32 flags], [v15: i32 extra value (record limit)],
//   i32 field count, field records, i32 index count, index records
// Field record
//   string name, u16 ordinal, u32 flags, u16 type, [v14: variant default]
// Index record
//   i32 key count k (<= 0: none), u16 x k keys, string name, i32 flags, i32 id
// Reference record
//   i32 source table, i32 target table, i32 source index (0 none),
//   i32 target index, string name, string second name, i32 id, i32 flags,
//   [v11: i32 type count n (<= 0: none), i32 x n table ids]
// List record
//   i32 ref id 1, i32 ref id 2 (0 none), i32 list number, i32 ref id 3
#pragma once

#include <cstdint>

#include "ovnstream.h"

namespace layoutfmt {

constexpr int32_t kMarker = -1;
constexpr int16_t kVersionPlain = 10;
constexpr int16_t kVersionRefTypes = 11;
constexpr int16_t kVersionTableFlags = 12;
constexpr int16_t kVersionLists = 13;
constexpr int16_t kVersionDefaults = 14;
constexpr int16_t kVersionExtraValue = 15;
constexpr int16_t kVersionName = 16;
constexpr int16_t kVersionStorage = 17;
constexpr uint32_t kListRecordSize = 4 + 4 + 4 + 4;
static_assert(kListRecordSize == 16, "list record is four 32-bit ids");
// marker + version + empty name (count + char size) + three counts
static_assert(4 + 2 + (4 + 1) + 4 + 4 + 4 == 23, "an empty layout saves as 23 bytes");

inline bool ReadU16(ovnCSeqStream& s, uint16_t* v) { return ovnReadU16(s, v); }

inline bool ReadU32(ovnCSeqStream& s, uint32_t* v) { return ovnReadU32(s, v); }

inline bool ReadI32(ovnCSeqStream& s, int32_t* v) {
  uint32_t u;
  if (!ReadU32(s, &u)) return false;
  *v = static_cast<int32_t>(u);
  return true;
}

inline bool WriteU16(ovnCSeqStream& s, uint16_t v) { return ovnWriteU16(s, v); }

inline bool WriteU32(ovnCSeqStream& s, uint32_t v) { return ovnWriteU32(s, v); }

inline bool WriteI32(ovnCSeqStream& s, int32_t v) { return WriteU32(s, static_cast<uint32_t>(v)); }

}  // namespace layoutfmt
