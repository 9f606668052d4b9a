// Serialized form of one value, little-endian, packed:
//
//   offset 0  size 4  kind code, signed 32-bit (stdvt)
//   offset 4          payload by kind:
//     0 null      nothing                          record 4
//     3 text      int32 byte count n, n bytes      record 8 + n
//                 (n = 2 x (chars + 1) with the terminator; n = 0 is a text
//                  value without characters, i.e. a null text pointer)
//     4 double    8        5 float   4 (IEEE single; read only)
//     6 uint32    4        7 uint16  2        8 uint8  1 (read only)
//     9 int32     4        10 int16  2        11 int8  1 (read only)
//     12 bool     1 (0 false, any other byte true and kept as read)
//     13 time     low 4, high 4
//     14 blob     int32 byte count n, n bytes
//     15 GUID     16 bytes
// The record carries no property identifier and no flags: a loaded value
// keeps its field ordinal and takes type, flags and content from the record.
#include <cstring>
#include <ce/bytes.h>
#include <string>

#include "ovnstream.h"
#include "ovnstring.h"
#include "ovnvariant.h"
#include "poolbuffer.h"

using V = ovnCStdVariant;

namespace {

bool PutU32(ovnCSeqStream& s, uint32_t v) { return ovnWriteU32(s, v); }

bool PutU16(ovnCSeqStream& s, uint16_t v) { return ovnWriteU16(s, v); }

bool PutU64(ovnCSeqStream& s, uint64_t v) {
  return PutU32(s, static_cast<uint32_t>(v)) && PutU32(s, static_cast<uint32_t>(v >> 32));
}

uint32_t GetU32(const uint8_t* b) { return ce::get_le32(b); }

bool ReadU32(ovnCSeqStream& s, uint32_t* v) { return ovnReadU32(s, v); }

}  // namespace

bool V::Save(ovnCSeqStream& stream) const {
  const int32_t kind = VariantGetType();
  if (!PutU32(stream, static_cast<uint32_t>(kind))) return false;
  switch (kind) {
    case stdvt_null: return true;
    case stdvt_text: {
      const char16_t* text = GetText();
      if (!text) return PutU32(stream, 0);
      const int32_t chars = ovnWStrLen(text);
      if (!PutU32(stream, static_cast<uint32_t>(2 * (chars + 1)))) return false;
      for (int32_t i = 0; i <= chars; ++i)
        if (!PutU16(stream, static_cast<uint16_t>(text[i]))) return false;
      return true;
    }
    case stdvt_double: {
      uint64_t bits;
      const double d = VariantGetAs<double>();
      std::memcpy(&bits, &d, 8);
      return PutU64(stream, bits);
    }
    case stdvt_uint32: return PutU32(stream, VariantGetAs<uint32_t>());
    case stdvt_int32: return PutU32(stream, static_cast<uint32_t>(VariantGetAs<int32_t>()));
    case stdvt_uint16: return PutU16(stream, VariantGetAs<uint16_t>());
    case stdvt_int16: return PutU16(stream, static_cast<uint16_t>(VariantGetAs<int16_t>()));
    case stdvt_bool: {
      const uint8_t b = GetBool() ? 1 : 0;
      return ovnWriteExact(stream, &b, 1);
    }
    case stdvt_time: return PutU32(stream, GetTimeLow()) && PutU32(stream, GetTimeHigh());
    case stdvt_blob: {
      const uint32_t n = GetBlobBytes() ? GetBlobCount() : 0;
      if (n > 0x7FFFFFFFu) return false;
      return PutU32(stream, n) && (n == 0 || ovnWriteExact(stream, GetBlobBytes(), n));
    }
    case stdvt_guid:
      if (!GetBlobBytes() || GetBlobCount() < 16) return false;
      return ovnWriteExact(stream, GetBlobBytes(), 16);
    default: return false;  // unsupported: the kind bytes are out, then fail
  }
}

bool V::Load(ovnCSeqStream& stream) {
  uint32_t kindWord;
  if (!ReadU32(stream, &kindWord)) return false;
  const int32_t kind = static_cast<int32_t>(kindWord);
  // Fixed payload widths of kinds 4 to 13 (0: not fixed).
  static const uint8_t kWidth[16] = {0, 0, 0, 0, 8, 4, 4, 2, 1, 4, 2, 1, 1, 8, 0, 16};
  switch (kind) {
    case stdvt_null: VariantClear(); return true;
    case stdvt_text:
    case stdvt_blob: {
      uint32_t countWord;
      if (!ReadU32(stream, &countWord)) return false;
      const int32_t n = static_cast<int32_t>(countWord);
      if (n < 0) return false;
      ovnPoolBuffer buffer;
      if (n > 0 && !buffer.ReadFrom(stream, static_cast<uint32_t>(n), 2)) return false;
      if (kind == stdvt_blob) return VariantSetBlob(static_cast<uint32_t>(n), buffer.data(), true);
      if (n == 0) return VariantSetString(nullptr, true);
      // Up to the first zero unit; the zero tail stops a text without one.
      const uint8_t* b = buffer.data();
      const int32_t units = n / 2;
      std::u16string text;
      for (int32_t i = 0; i < units; ++i) {
        const char16_t unit = static_cast<char16_t>(ce::get_le16(b + 2 * i));
        if (!unit) break;
        text.push_back(unit);
      }
      return VariantSetString(text.c_str(), true);
    }
    default: break;
  }
  if (kind < 4 || kind > 15 || kind == stdvt_blob) return false;
  uint8_t p[16];
  if (!ovnReadExact(stream, p, kWidth[kind])) return false;
  VariantClear();
  switch (kind) {
    case stdvt_double: {
      const uint64_t bits = GetU32(p) | (static_cast<uint64_t>(GetU32(p + 4)) << 32);
      double d;
      std::memcpy(&d, &bits, 8);
      VariantSetDouble(d);
      return true;
    }
    case stdvt_float: {
      const uint32_t bits = GetU32(p);
      float f;
      std::memcpy(&f, &bits, 4);
      VariantSetFloat(f);
      return true;
    }
    case stdvt_uint32: VariantSetUInt32(GetU32(p)); return true;
    case stdvt_int32: VariantSetInt32(static_cast<int32_t>(GetU32(p))); return true;
    case stdvt_uint16: VariantSetUInt16(ce::get_le16(p)); return true;
    case stdvt_int16: VariantSetInt16(static_cast<int16_t>(ce::get_le16(p))); return true;
    case stdvt_uint8: VariantSetUInt8(p[0]); return true;
    case stdvt_int8: VariantSetInt8(static_cast<int8_t>(p[0])); return true;
    case stdvt_bool: VariantSetBool(p[0]); return true;  // the byte as read: 5 stays 5
    case stdvt_time: VariantSetFileTime(GetU32(p), GetU32(p + 4), false); return true;
    case stdvt_guid: return SetValue16(p);
    default: return false;
  }
}
