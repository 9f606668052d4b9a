// Wire forms of CEPROPVAL (16 bytes) and CEPROPSPEC (20 bytes), the layouts
// the device's 32-bit records have, for blocks that cross the link or lie in
// files. The in-memory records hold host pointers; on the wire every pointer
// is a 32-bit offset from the start of the block that carries the data.
//
// CEPROPVAL wire form (little-endian):
//   0  4  propid (value type in the low 16 bits)
//   4  2  wLenData
//   6  2  wFlags
//   8  8  value: CEVT_I2/UI2 2 bytes, I4/UI4/BOOL 4 bytes, R8 the IEEE
//         double, FILETIME low then high; CEVT_LPWSTR the text's offset in
//         bytes 8-11; CEVT_BLOB, CEVT_STREAM and CEVT_RECID the byte count in
//         8-11 and the data's offset in 12-15. Unused bytes are zero.
// CEPROPSPEC wire form:
//   0  4  wVersion   4  4  propid   8  4  dwFlags
//   12 4  name offset   16 4  cchPropName (characters, no terminator)
#pragma once

#include <ce/bytes.h>
#include <ce/cedb.h>

#include <cstddef>
#include <cstdint>
#include <cstring>

namespace ce {

constexpr size_t kPropValWireSize = 16;
constexpr size_t kPropSpecWireSize = 20;

// Types whose value lives outside the entry (a text or a byte block).
constexpr bool propval_has_data(DWORD propid, WORD flags) {
  if (flags & (CEDB_PROPNOTFOUND | CEDB_PROPDELETE)) return false;
  WORD t = TypeFromPropID(propid);
  return t == CEVT_LPWSTR || t == CEVT_BLOB || t == CEVT_STREAM || t == CEVT_RECID;
}

constexpr bool propval_is_text(DWORD propid) { return TypeFromPropID(propid) == CEVT_LPWSTR; }

// Writes the entry; dataOffset goes where the pointer of a text or block
// sits (ignored for other types).
inline void put_propval_wire(uint8_t* out, const CEPROPVAL& v, uint32_t dataOffset) {
  put_le32(out, v.propid);
  put_le16(out + 4, v.wLenData);
  put_le16(out + 6, v.wFlags);
  std::memset(out + 8, 0, 8);
  WORD t = TypeFromPropID(v.propid);
  switch (t) {
    case CEVT_I2:
    case CEVT_UI2: put_le16(out + 8, v.val.uiVal); break;
    case CEVT_I4:
    case CEVT_UI4:
    case CEVT_BOOL: put_le32(out + 8, v.val.ulVal); break;
    case CEVT_R8: {
      uint64_t bits;
      std::memcpy(&bits, &v.val.dblVal, 8);
      put_le64(out + 8, bits);
      break;
    }
    case CEVT_FILETIME:
      put_le32(out + 8, v.val.filetime.dwLowDateTime);
      put_le32(out + 12, v.val.filetime.dwHighDateTime);
      break;
    case CEVT_LPWSTR: put_le32(out + 8, dataOffset); break;
    case CEVT_BLOB:
    case CEVT_STREAM:
    case CEVT_RECID:
      put_le32(out + 8, v.val.blob.dwCount);
      put_le32(out + 12, dataOffset);
      break;
    default: break;
  }
}

// The offset a wire entry gives for its text or block (0 for other types).
inline uint32_t propval_wire_offset(const uint8_t* in) {
  WORD t = TypeFromPropID(get_le32(in));
  if (t == CEVT_LPWSTR) return get_le32(in + 8);
  if (t == CEVT_BLOB || t == CEVT_STREAM || t == CEVT_RECID) return get_le32(in + 12);
  return 0;
}

// Reads an entry. A text or block must lie within [base, base + baseSize)
// (a text up to and with its terminator, at an even offset of a 2-aligned
// base), else false and *v is partly set.
// Without a base (null), pointers stay null.
inline bool get_propval_wire(const uint8_t* in, CEPROPVAL* v, const uint8_t* base,
                             size_t baseSize) {
  *v = CEPROPVAL{};
  v->propid = get_le32(in);
  v->wLenData = get_le16(in + 4);
  v->wFlags = get_le16(in + 6);
  WORD t = TypeFromPropID(v->propid);
  switch (t) {
    case CEVT_I2:
    case CEVT_UI2: v->val.uiVal = get_le16(in + 8); break;
    case CEVT_I4:
    case CEVT_UI4:
    case CEVT_BOOL: v->val.ulVal = get_le32(in + 8); break;
    case CEVT_R8: {
      uint64_t bits = get_le64(in + 8);
      std::memcpy(&v->val.dblVal, &bits, 8);
      break;
    }
    case CEVT_FILETIME:
      v->val.filetime.dwLowDateTime = get_le32(in + 8);
      v->val.filetime.dwHighDateTime = get_le32(in + 12);
      break;
    case CEVT_BLOB:
    case CEVT_STREAM:
    case CEVT_RECID: v->val.blob.dwCount = get_le32(in + 8); break;
    default: break;
  }
  if (!propval_has_data(v->propid, v->wFlags) || !base) return true;
  uint32_t off = propval_wire_offset(in);
  if (off > baseSize) return false;
  if (t == CEVT_LPWSTR) {
    if (off & 1) return false;  // texts lie on 16-bit boundaries
    // The text ends at the first 16-bit zero inside the block.
    for (size_t i = off; i + 1 < baseSize; i += 2) {
      if (base[i] == 0 && base[i + 1] == 0) {
        v->val.lpwstr = reinterpret_cast<LPWSTR>(const_cast<uint8_t*>(base + off));
        return true;
      }
    }
    return false;
  }
  if (v->val.blob.dwCount > baseSize - off) return false;
  v->val.blob.lpb = const_cast<uint8_t*>(base + off);
  return true;
}

inline void put_propspec_wire(uint8_t* out, const CEPROPSPEC& s, uint32_t nameOffset) {
  put_le32(out, s.wVersion);
  put_le32(out + 4, s.propid);
  put_le32(out + 8, s.dwFlags);
  put_le32(out + 12, nameOffset);
  put_le32(out + 16, s.cchPropName);
}

// Reads an entry; the name (cchPropName characters) must lie within the
// block, else false. Without a base the name pointer stays null.
inline bool get_propspec_wire(const uint8_t* in, CEPROPSPEC* s, const uint8_t* base,
                              size_t baseSize) {
  *s = CEPROPSPEC{};
  s->wVersion = get_le32(in);
  s->propid = get_le32(in + 4);
  s->dwFlags = get_le32(in + 8);
  s->cchPropName = get_le32(in + 16);
  if (!base) return true;
  uint64_t off = get_le32(in + 12);
  uint64_t bytes = 2ull * s->cchPropName;
  if ((off & 1) || off > baseSize || bytes > baseSize - off) return false;
  s->pwszPropName = reinterpret_cast<LPWSTR>(const_cast<uint8_t*>(base + off));
  return true;
}

}  // namespace ce

// The same forms as fixed records, for files and streams that keep entries
// without the data they point to (pointer words zero). Types the device
// database does not know (the store's own) carry a byte count like blobs.
struct CEPROPVAL32 {
  DWORD propid;
  WORD wLenData;
  WORD wFlags;
  BYTE val[8];
};
static_assert(sizeof(CEPROPVAL32) == 16);

struct CEPROPSPEC32 {
  DWORD wVersion;
  CEPROPID propid;
  DWORD dwFlags;
  DWORD pwszPropName;
  DWORD cchPropName;
};
static_assert(sizeof(CEPROPSPEC32) == 20);

constexpr size_t kPropVal32Size = ce::kPropValWireSize;
constexpr size_t kPropSpec32Size = ce::kPropSpecWireSize;

namespace ce {
// Types with a value of their own in the entry; every other type's first
// word is a byte count.
constexpr bool propval_is_scalar(WORD t) {
  return t == CEVT_I2 || t == CEVT_UI2 || t == CEVT_I4 || t == CEVT_UI4 || t == CEVT_BOOL ||
         t == CEVT_R8 || t == CEVT_FILETIME || t == CEVT_LPWSTR;
}
}  // namespace ce

// Writes v at out (16 bytes) without its data: pointer words are zero.
inline void WritePropVal32(BYTE* out, const CEPROPVAL& v) {
  ce::put_propval_wire(out, v, 0);
  if (!ce::propval_is_scalar(TypeFromPropID(v.propid))) ce::put_le32(out + 8, v.val.blob.dwCount);
}

// Reads the 16 bytes at in into v; pointers come back null.
inline void ReadPropVal32(const BYTE* in, CEPROPVAL* v) {
  ce::get_propval_wire(in, v, nullptr, 0);
  if (!ce::propval_is_scalar(TypeFromPropID(v->propid))) v->val.blob.dwCount = ce::get_le32(in + 8);
}

// Writes the fixed part of s at out (20 bytes); the name word is `nameWord`
// (an offset or a 32-bit handle chosen by the writer).
inline void WritePropSpec32(BYTE* out, const CEPROPSPEC& s, DWORD nameWord) {
  ce::put_propspec_wire(out, s, nameWord);
}

// Reads the 20 bytes at in into the wire record.
inline void ReadPropSpec32(const BYTE* in, CEPROPSPEC32* s) {
  s->wVersion = ce::get_le32(in);
  s->propid = ce::get_le32(in + 4);
  s->dwFlags = ce::get_le32(in + 8);
  s->pwszPropName = ce::get_le32(in + 12);
  s->cchPropName = ce::get_le32(in + 16);
}
