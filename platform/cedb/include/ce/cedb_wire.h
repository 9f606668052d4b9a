// The 32-bit wire forms of CEPROPVAL (16 bytes) and CEPROPSPEC (20 bytes),
// as files and streams of the device database keep them: every field
// little-endian at a fixed offset, pointers as 32-bit words.
//
// CEPROPVAL32:  0 propid (4)  4 wLenData (2)  6 wFlags (2)  8 value (8)
// CEPROPSPEC32: 0 wVersion (4)  4 propid (4)  8 dwFlags (4)
//               12 name pointer or offset (4)  16 cchPropName (4)
//
// The value field by type: 16-bit types in bytes 8..9, 32-bit types in
// 8..11, CEVT_R8 and CEVT_FILETIME in 8..15 (FILETIME low word first), a
// blob's byte count in 8..11 with its pointer word zero; a string pointer is
// not carried (zero). Reading gives pointer fields null.
#pragma once

#include <cstring>

#include <ce/bytes.h>
#include <ce/cedb.h>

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

constexpr size_t kPropVal32Size = 16;
constexpr size_t kPropSpec32Size = 20;

// Writes v at out (16 bytes).
inline void WritePropVal32(BYTE* out, const CEPROPVAL& v) {
  ce::put_le32(out, v.propid);
  ce::put_le16(out + 4, v.wLenData);
  ce::put_le16(out + 6, v.wFlags);
  std::memset(out + 8, 0, 8);
  switch (TypeFromPropID(v.propid)) {
    case CEVT_I2:
    case CEVT_UI2: ce::put_le16(out + 8, v.val.uiVal); break;
    case CEVT_I4:
    case CEVT_UI4:
    case CEVT_BOOL: ce::put_le32(out + 8, static_cast<uint32_t>(v.val.ulVal)); break;
    case CEVT_R8: {
      uint64_t bits;
      std::memcpy(&bits, &v.val.dblVal, 8);
      ce::put_le64(out + 8, bits);
      break;
    }
    case CEVT_FILETIME:
      ce::put_le32(out + 8, v.val.filetime.dwLowDateTime);
      ce::put_le32(out + 12, v.val.filetime.dwHighDateTime);
      break;
    case CEVT_LPWSTR: break;
    default: ce::put_le32(out + 8, v.val.blob.dwCount); break;  // blobs and the store's own types
  }
}

// Reads the 16 bytes at in into v; pointers come back null.
inline void ReadPropVal32(const BYTE* in, CEPROPVAL* v) {
  std::memset(static_cast<void*>(v), 0, sizeof *v);
  v->propid = ce::get_le32(in);
  v->wLenData = ce::get_le16(in + 4);
  v->wFlags = ce::get_le16(in + 6);
  switch (TypeFromPropID(v->propid)) {
    case CEVT_I2:
    case CEVT_UI2: v->val.uiVal = ce::get_le16(in + 8); break;
    case CEVT_I4:
    case CEVT_UI4:
    case CEVT_BOOL: v->val.ulVal = ce::get_le32(in + 8); break;
    case CEVT_R8: {
      const uint64_t bits = ce::get_le64(in + 8);
      std::memcpy(&v->val.dblVal, &bits, 8);
      break;
    }
    case CEVT_FILETIME:
      v->val.filetime.dwLowDateTime = ce::get_le32(in + 8);
      v->val.filetime.dwHighDateTime = ce::get_le32(in + 12);
      break;
    case CEVT_LPWSTR: break;
    default: v->val.blob.dwCount = ce::get_le32(in + 8); break;
  }
}

// Writes the fixed part of s at out (20 bytes); the name word is `nameWord`
// (an offset or a 32-bit handle chosen by the writer).
inline void WritePropSpec32(BYTE* out, const CEPROPSPEC& s, DWORD nameWord) {
  ce::put_le32(out, s.wVersion);
  ce::put_le32(out + 4, s.propid);
  ce::put_le32(out + 8, s.dwFlags);
  ce::put_le32(out + 12, nameWord);
  ce::put_le32(out + 16, s.cchPropName);
}

// Reads the 20 bytes at in into the wire record.
inline void ReadPropSpec32(const BYTE* in, CEPROPSPEC32* s) {
  s->wVersion = ce::get_le32(in);
  s->propid = ce::get_le32(in + 4);
  s->dwFlags = ce::get_le32(in + 8);
  s->pwszPropName = ce::get_le32(in + 12);
  s->cchPropName = ce::get_le32(in + 16);
}
