// The typed field value of the object store: exactly one CE database
// property value record (CEPROPVAL), so an array of values is an array of
// property values for the storage layer. A type code (stdvt) gives the
// logical type above the storage type held in the low 16 bits of the
// property id word; the high 16 bits (the field ordinal) are never touched
// by the value operations.
//
//   code  type          storage type     content
//   0     null          (kept; 0 -> I4)  flags 0x200 (0x100 also reads as null)
//   1     unsupported   any other        not interpreted
//   3     text          CEVT_LPWSTR      owned UTF-16 text or null pointer
//   4     double        CEVT_R8          IEEE double
//   5     float         CEVT_R8          held as a double, reads back as 4
//   6     uint32        CEVT_UI4
//   7     uint16        CEVT_UI2
//   8     uint8         CEVT_I4          zero-extended, reads back as 9
//   9     int32         CEVT_I4
//   10    int16         CEVT_I2
//   11    int8          CEVT_I4          sign-extended, reads back as 9
//   12    bool          CEVT_BOOL        32-bit word, 0 false
//   13    64-bit time   CEVT_FILETIME    low half, high half
//   14    blob          100              count + owned bytes
//   15    GUID          101              count 16 + owned 16-byte copy
//
// Owned text and blob memory comes from ovnCVariantAlloc. Values are not
// locked; one owner uses a value at a time.
#pragma once

#include <ce/cedb.h>

#include <cstdint>

class ovnCSeqStream;

enum stdvt : int32_t {
  stdvt_null = 0,
  stdvt_unsupported = 1,
  stdvt_text = 3,
  stdvt_double = 4,
  stdvt_float = 5,
  stdvt_uint32 = 6,
  stdvt_uint16 = 7,
  stdvt_uint8 = 8,
  stdvt_int32 = 9,
  stdvt_int16 = 10,
  stdvt_int8 = 11,
  stdvt_bool = 12,
  stdvt_time = 13,
  stdvt_blob = 14,
  stdvt_guid = 15,
};

// Comparison result codes: single bits, never combined.
enum : int32_t {
  ovnCmpNone = 0,  // not comparable
  ovnCmpLess = 1,
  ovnCmpGreater = 2,
  ovnCmpEqual = 4,
};

typedef CEPROPVAL ovnCEdbVarData;

template <class D>
class ovnCStdVariantT;

template <>
class ovnCStdVariantT<ovnCEdbVarData> : public ovnCEdbVarData {
 public:
  typedef ovnCStdVariantT<ovnCEdbVarData> Self;

  // A null value with storage type CEVT_R8.
  ovnCStdVariantT();
  // Content and type by VariantAssign, then the source's property id and flags.
  ovnCStdVariantT(const Self& other);
  // Takes the record over; the source becomes null without releasing.
  ovnCStdVariantT(Self&& other) noexcept;
  Self& operator=(const Self& other);
  ~ovnCStdVariantT() { VariantClear(); }

  // --- type ---
  // Inline: every field access asks it.
  int32_t VariantGetType() const noexcept {
    if (wFlags & (CEDB_PROPNOTFOUND | CEDB_PROPDELETE)) return stdvt_null;
    return CodeOfStorageType(GetStorageType());
  }
  // The value code of a storage type, whatever the null flags say.
  static int32_t CodeOfStorageType(uint16_t type) noexcept {
    switch (type) {
      case CEVT_I2: return stdvt_int16;
      case CEVT_I4: return stdvt_int32;
      case CEVT_R8: return stdvt_double;
      case CEVT_BOOL: return stdvt_bool;
      case CEVT_UI2: return stdvt_uint16;
      case CEVT_UI4: return stdvt_uint32;
      case CEVT_LPWSTR: return stdvt_text;
      case CEVT_FILETIME: return stdvt_time;
      case CEVT_STREAM: return stdvt_blob;
      case CEVT_RECID: return stdvt_guid;
      default: return stdvt_unsupported;
    }
  }
  void VariantSetType(int32_t code) noexcept;
  uint16_t GetStorageType() const noexcept { return static_cast<uint16_t>(propid & 0xFFFFu); }
  bool IsNull() const noexcept { return VariantGetType() == stdvt_null; }

  // Releases owned text, blob or GUID memory; the value becomes null.
  void VariantClear() noexcept;
  // 2.123 name: makes the value null without releasing anything.
  void SetEmpty() noexcept;
  // Fills the value from a property value read through the storage calls.
  bool VariantTakePropVal(const CEPROPVAL& source);

  // --- typed reads (no type check: the caller asks VariantGetType first) ---
  template <class T>
  T VariantGetAs() const noexcept;
  const char16_t* GetText() const noexcept { return val.lpwstr; }
  uint32_t GetBlobCount() const noexcept { return val.blob.dwCount; }
  const uint8_t* GetBlobBytes() const noexcept { return val.blob.lpb; }
  uint32_t GetTimeLow() const noexcept { return val.filetime.dwLowDateTime; }
  uint32_t GetTimeHigh() const noexcept { return val.filetime.dwHighDateTime; }
  bool GetBool() const noexcept { return val.boolVal != 0; }

  // --- typed stores: set the code, write the number; do not release ---
  void VariantSetDouble(double v) noexcept;
  // Keeps the fraction: stored as a double (code 4).
  void VariantSetFloat(float v) noexcept;
  void VariantSetUInt32(uint32_t v) noexcept;
  void VariantSetInt32(int32_t v) noexcept;
  void VariantSetUInt16(uint16_t v) noexcept;
  void VariantSetInt16(int16_t v) noexcept;
  void VariantSetUInt8(uint8_t v) noexcept;
  void VariantSetInt8(int8_t v) noexcept;
  void VariantSetBool(uint8_t v) noexcept;
  void VariantSetFileTime(uint32_t low, uint32_t high, bool clearFirst) noexcept;
  // T: int16_t, uint8_t, int8_t, bool, FILETIME, CEGUID (and the other
  // numbers). Clears first when asked.
  template <class T>
  void VariantSetFrom(const T* value, bool clearFirst);

  // Text and blob stores: false only when memory runs out (value then null).
  bool VariantSetString(const char16_t* text, bool clearFirst);
  bool VariantSetBlob(uint32_t count, const uint8_t* bytes, bool clearFirst);
  bool SetBlob(uint32_t count, const uint8_t* bytes, bool release) {
    return VariantSetBlob(count, bytes, release);
  }
  // A 16-byte value (GUID, record identifier), storage type 101.
  bool SetValue16(const uint8_t bytes[16]);

  // --- copying and conversion ---
  void VariantAssign(const Self& source, bool clearFirst);
  void Assign(const Self& source, bool release) { VariantAssign(source, release); }
  // Converts into dest (or this value) by the conversion table; false leaves
  // the destination untouched.
  bool VariantChangeType(int32_t code, Self* dest);
  // As VariantChangeType, and the destination then carries this value's
  // property identifier with the new storage type.
  bool VariantConvertTo(int32_t code, Self* dest);
  bool ChangeType(int32_t code, Self* dest) { return VariantConvertTo(code, dest); }

  // Stores `value` converted to `code` into dest; true for codes 3 to 12.
  template <class T>
  static bool VariantConvertFrom(Self& dest, int32_t code, T value);
  // Reads text as a T: only digits, '.', '-' and 'E' are accepted. With out
  // the number goes there, else into this value.
  template <class T>
  bool VariantParse(const char16_t* text, T* out);
  // The text form of value: into *out (a new caller-owned text) or, with
  // out null, into this value.
  template <class T>
  bool VariantToText(T value, char16_t** out);

  // "%u_%u" of the low then the high half.
  bool VariantFileTimeToText(uint32_t low, uint32_t high, char16_t** out);
  bool FileTimeToText(uint32_t low, uint32_t high, char16_t** out) {
    return VariantFileTimeToText(low, high, out);
  }
  bool VariantParseFileTime(const char16_t* text);
  static bool ParseFileTimeText(const char16_t* text, uint32_t* low, uint32_t* high);
  bool VariantTextToBlob(const char16_t* text);
  bool TextToBlob(const char16_t* text) { return VariantTextToBlob(text); }
  // Units up to the first zero or the end of the block (an odd last byte is
  // dropped); never reads past count.
  bool VariantBlobToText(uint32_t count, const uint8_t* bytes);
  bool BlobToText(uint32_t count, const uint8_t* bytes) { return VariantBlobToText(count, bytes); }
  // A new caller-owned copy; *out untouched for a null source.
  static bool VariantDupText(const char16_t* source, char16_t** out);

  // --- comparison (result: ovnCmp* codes) ---
  int32_t VariantCompare(Self right) const;
  template <class T>
  int32_t VariantCompareWith(T right) const noexcept;
  int32_t VariantCompareWithBool(bool right) const noexcept;
  int32_t VariantCompareWithTime(uint64_t right) const noexcept;
  int32_t VariantCompareWithGuid(const uint8_t right[16]) const noexcept;
  int32_t VariantCompareWithText(const char16_t* right) const noexcept;
  int32_t VariantCompareWithInt(int32_t right) const noexcept;

  // --- arithmetic, logic, pattern match (in place on success) ---
  bool VariantApplyArith(char op, Self right);
  template <class T>
  bool VariantApplyArithWith(char op, T right);
  bool VariantApplyArithWithText(char op, const char16_t* right);
  bool VariantApplyLogical(char op, bool* result, Self right) const;
  bool VariantApplyUnary(char op);
  bool VariantLike(const Self& pattern) const;
  bool VariantAssignInt(const int32_t* value, bool clearFirst);

  // --- serialized form (see variant_serial.cpp for the record table) ---
  bool Save(ovnCSeqStream& stream) const;
  bool Load(ovnCSeqStream& stream);

 private:
  void ZeroContent() noexcept;
};

typedef ovnCStdVariantT<ovnCEdbVarData> ovnCStdVariant;
static_assert(sizeof(ovnCStdVariant) == sizeof(CEPROPVAL),
              "a value is exactly one property value record");

// LIKE match: '%' any run, '?' one unit, literal runs taken at their first
// occurrence; case-sensitive code units. Null text or pattern: false.
bool MatchPattern(const char16_t* text, const char16_t* pattern);

// A strict weak order over values of every code, for sorting: null and
// unsupported first, then numbers and bools together by exact value (NaN
// before every other number), then texts by code units, 64-bit times, blobs
// bytewise, GUIDs bytewise. Returns <0, 0 or >0.
int32_t VariantSortCompare(const ovnCStdVariant& a, const ovnCStdVariant& b) noexcept;
struct ovnVariantSortLess {
  bool operator()(const ovnCStdVariant& a, const ovnCStdVariant& b) const noexcept {
    return VariantSortCompare(a, b) < 0;
  }
};
