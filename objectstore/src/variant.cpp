// Typed field value: type mapping, stores, copying and conversions.
#include "ovnvariant.h"
#include <ce/bytes.h>

#include <cstring>
#include <string>
#include <type_traits>
#include <vector>

#include "numtext.h"
#include "ovnstring.h"
#include "ovnvariantalloc.h"

namespace {

// Stores one typed value in a CE property value and converts it between types. The low word of
// propid holds the storage type, the high word the field id, wFlags the null mark and val the
// data. Text, blob and GUID values own a buffer from ovnCVariantAlloc, which VariantClear frees;
// the plain number setters free nothing, so a value that may own a buffer is cleared before them.
// Several codes share one storage type, so a value can read back under another code than it was
// set with. Conversions build a fresh value by source type and then assign it to the target.
constexpr uint16_t kFlagNotFound = CEDB_PROPNOTFOUND;
// The null mark. VariantSetType(stdvt_null) sets it and leaves the storage type in propid, so a
// null value still has a type.
constexpr uint16_t kFlagDeleted = CEDB_PROPDELETE;

// Maps a type code to the CE type kept in propid. GUIDs are stored as record ids but use the blob
// members of val, as blobs do.
uint16_t StorageOf(int32_t code) {
  switch (code) {
    case stdvt_text: return CEVT_LPWSTR;
    case stdvt_double: return CEVT_R8;
    case stdvt_float: return CEVT_R8;  // a float keeps its fraction
    case stdvt_uint32: return CEVT_UI4;
    case stdvt_uint16: return CEVT_UI2;
    case stdvt_int32: return CEVT_I4;
    case stdvt_int16: return CEVT_I2;
    case stdvt_bool: return CEVT_BOOL;
    case stdvt_time: return CEVT_FILETIME;
    case stdvt_blob: return CEVT_STREAM;
    case stdvt_guid: return CEVT_RECID;
    // The 8-bit codes end up here, which is why their setters write to lVal.
    default: return CEVT_I4;
  }
}

// Copies len units and adds a terminating zero. The caller owns the result and frees it with
// ovnCVariantAlloc::deallocate; null means the allocation failed. The text may be null when len is
// 0.
char16_t* DupUnits(const char16_t* text, int32_t len) {
  auto* copy = static_cast<char16_t*>(ovnCVariantAlloc::alloc_unit(len + 1, 2));
  if (!copy) return nullptr;
  if (len) std::memcpy(copy, text, static_cast<size_t>(len) * 2);
  copy[len] = 0;
  return copy;
}

}  // namespace

using V = ovnCStdVariant;

// Builds the state that VariantClear also restores: null, with double as its storage type. Storing
// 0.0 first sets that type, since marking a value null keeps whatever type is there.
V::ovnCStdVariantT() {
  propid = 0;
  wLenData = 0;
  wFlags = 0;
  ZeroContent();
  VariantSetDouble(0.0);
  VariantSetType(stdvt_null);
}

// Starts from a valid null value because VariantAssign clears its target, and clearing raw memory
// could free a stray pointer. VariantAssign does not carry over the field id or the flags, so both
// are copied afterwards.
V::ovnCStdVariantT(const V& other) : V() {
  VariantAssign(other, true);
  propid = other.propid;
  wFlags = other.wFlags;
}

// Takes over the bits, buffer pointer included. SetEmpty then makes the source forget the buffer
// without freeing it, which leaves a single owner.
V::ovnCStdVariantT(V&& other) noexcept : ovnCEdbVarData(static_cast<const ovnCEdbVarData&>(other)) {
  other.SetEmpty();
}

V& V::operator=(const V& other) {
  // Without this test the clear below would free the very text or blob about to be copied.
  if (this == &other) return *this;
  VariantClear();
  VariantAssign(other, true);
  propid = other.propid;
  wFlags = other.wFlags;
  return *this;
}

// Wipes the bits and frees nothing; a buffer must have been freed or handed on before.
void V::ZeroContent() noexcept { std::memset(&val, 0, sizeof(val)); }

// Changes type and flags but not val, so callers can relabel a stored blob as a GUID. The high
// word of propid survives: 0x00020005, field 2 as a double, becomes 0x00020003 for an int32. A
// null code sets the mark alone, with int32 storage if there was none; any other code removes the
// mark.
void V::VariantSetType(int32_t code) noexcept {
  if (code == stdvt_null) {
    wFlags = kFlagDeleted;
    if (GetStorageType() == 0) propid = (propid & 0xFFFF0000u) | CEVT_I4;
    return;
  }
  wFlags = 0;
  propid = (propid & 0xFFFF0000u) | StorageOf(code);
}

void V::VariantClear() noexcept {
  // Read first, because the type decides whether val holds a buffer and the lines below overwrite
  // it.
  const int32_t code = VariantGetType();
  if (code == stdvt_text || code == stdvt_blob || code == stdvt_guid) {
    // Text keeps its pointer at the start of val, while blobs and GUIDs keep theirs in the blob
    // structure beside the byte count.
    void* owned =
        code == stdvt_text ? static_cast<void*>(val.lpwstr) : static_cast<void*>(val.blob.lpb);
    ovnCVariantAlloc::deallocate(owned);
  }
  ZeroContent();
  VariantSetDouble(0.0);
  VariantSetType(stdvt_null);
}

// For a value whose buffer now belongs to another: nothing is freed. VariantClear is the one that
// frees.
void V::SetEmpty() noexcept {
  ZeroContent();
  VariantSetType(stdvt_null);
}

// Copies a CE property into this value, with buffers of its own for text and blobs. The old
// content is freed first, so source must not point into this value's text or blob.
bool V::VariantTakePropVal(const CEPROPVAL& source) {
  VariantClear();
  propid = source.propid;
  wFlags = source.wFlags;
  if (wFlags != 0) {
    // A property that was not found counts as null here. Whenever flags are set, the source's data
    // is not read at all.
    if (wFlags & kFlagNotFound)
      wFlags = static_cast<uint16_t>((wFlags & ~kFlagNotFound) | kFlagDeleted);
    return true;
  }
  const uint16_t type = TypeFromPropID(source.propid);
  if (type == CEVT_LPWSTR) return VariantSetString(source.val.lpwstr, false);
  if (type == CEVT_BLOB || type == CEVT_STREAM || type == CEVT_RECID) {
    if (!VariantSetBlob(source.val.blob.dwCount, source.val.blob.lpb, false)) return false;
    // Record ids come in through the blob path, which labels them as blobs, so the GUID type is
    // set again afterwards.
    if (type == CEVT_RECID) VariantSetType(stdvt_guid);
    return true;
  }
  // Numbers, booleans and times hold no pointers, so a bitwise copy is enough; propid already
  // names their type.
  std::memcpy(&val, &source.val, sizeof(val));
  return true;
}

// --- typed reads ---
template <>
double V::VariantGetAs<double>() const noexcept {
  // These reads take the member of val as it lies, without checking or converting the type. The
  // caller has to match T to VariantGetType first.
  return val.dblVal;
}
template <>
uint32_t V::VariantGetAs<uint32_t>() const noexcept {
  return val.ulVal;
}
template <>
int32_t V::VariantGetAs<int32_t>() const noexcept {
  return val.lVal;
}
template <>
uint16_t V::VariantGetAs<uint16_t>() const noexcept {
  return val.uiVal;
}
template <>
int16_t V::VariantGetAs<int16_t>() const noexcept {
  return val.iVal;
}
// Codes 5, 8 and 11 never come out of VariantGetType; their reads answer -1.
template <>
float V::VariantGetAs<float>() const noexcept {
  return -1.0f;
}
template <>
uint8_t V::VariantGetAs<uint8_t>() const noexcept {
  return 255;
}
template <>
int8_t V::VariantGetAs<int8_t>() const noexcept {
  return -1;
}
template <>
bool V::VariantGetAs<bool>() const noexcept {
  // Any nonzero word is true, so a stored 5 reads as true.
  return val.boolVal != 0;
}

// --- typed stores ---
void V::VariantSetDouble(double v) noexcept {
  VariantSetType(stdvt_double);
  // The whole union is wiped before the store, so a narrow value leaves no bytes of an older one
  // beside it. The setters below follow the same steps.
  ZeroContent();
  val.dblVal = v;
}
void V::VariantSetFloat(float v) noexcept {
  VariantSetType(stdvt_float);
  ZeroContent();
  // Widened because StorageOf files floats as doubles; a float therefore reads back through
  // VariantGetAs<double>.
  val.dblVal = static_cast<double>(v);
}
void V::VariantSetUInt32(uint32_t v) noexcept {
  VariantSetType(stdvt_uint32);
  ZeroContent();
  val.ulVal = v;
}
void V::VariantSetInt32(int32_t v) noexcept {
  VariantSetType(stdvt_int32);
  ZeroContent();
  val.lVal = v;
}
void V::VariantSetUInt16(uint16_t v) noexcept {
  VariantSetType(stdvt_uint16);
  ZeroContent();
  val.uiVal = v;
}
void V::VariantSetInt16(int16_t v) noexcept {
  VariantSetType(stdvt_int16);
  ZeroContent();
  val.iVal = v;
}
void V::VariantSetUInt8(uint8_t v) noexcept {
  VariantSetType(stdvt_uint8);
  ZeroContent();
  // Kept as a 32-bit number in line with its storage type: 200 reads back as an int32 of 200.
  val.lVal = static_cast<int32_t>(v);
}
void V::VariantSetInt8(int8_t v) noexcept {
  VariantSetType(stdvt_int8);
  ZeroContent();
  val.lVal = static_cast<int32_t>(v);
}
void V::VariantSetBool(uint8_t v) noexcept {
  VariantSetType(stdvt_bool);
  ZeroContent();
  // The number passed is stored as given and not reduced to 0 or 1.
  val.boolVal = static_cast<BOOL>(v);
}
void V::VariantSetFileTime(uint32_t low, uint32_t high, bool clearFirst) noexcept {
  if (clearFirst) VariantClear();
  VariantSetType(stdvt_time);
  ZeroContent();
  val.filetime.dwLowDateTime = low;
  val.filetime.dwHighDateTime = high;
}

template <>
void V::VariantSetFrom<double>(const double* v, bool c) {
  // With c set, the value is cleared before *v is read, so v must not point into this value;
  // VariantAssign passes a local copy. With c false, a buffer held here is not freed. The same
  // holds for the other number types.
  if (c) VariantClear();
  VariantSetDouble(*v);
}
template <>
void V::VariantSetFrom<float>(const float* v, bool c) {
  if (c) VariantClear();
  VariantSetFloat(*v);
}
template <>
void V::VariantSetFrom<uint32_t>(const uint32_t* v, bool c) {
  if (c) VariantClear();
  VariantSetUInt32(*v);
}
template <>
void V::VariantSetFrom<int32_t>(const int32_t* v, bool c) {
  if (c) VariantClear();
  VariantSetInt32(*v);
}
template <>
void V::VariantSetFrom<uint16_t>(const uint16_t* v, bool c) {
  if (c) VariantClear();
  VariantSetUInt16(*v);
}
template <>
void V::VariantSetFrom<int16_t>(const int16_t* v, bool c) {
  if (c) VariantClear();
  VariantSetInt16(*v);
}
template <>
void V::VariantSetFrom<uint8_t>(const uint8_t* v, bool c) {
  if (c) VariantClear();
  VariantSetUInt8(*v);
}
template <>
void V::VariantSetFrom<int8_t>(const int8_t* v, bool c) {
  if (c) VariantClear();
  VariantSetInt8(*v);
}
template <>
void V::VariantSetFrom<bool>(const bool* v, bool c) {
  if (c) VariantClear();
  VariantSetBool(*v ? 1 : 0);
}
template <>
void V::VariantSetFrom<FILETIME>(const FILETIME* v, bool c) {
  VariantSetFileTime(v->dwLowDateTime, v->dwHighDateTime, c);
}
template <>
void V::VariantSetFrom<CEGUID>(const CEGUID* v, bool) {
  uint8_t work[16];
  std::memcpy(work, v, 16);
  // SetValue16 clears in any case, so the flag parameter is not used for GUIDs.
  SetValue16(work);
}

// A null pointer gives a text value without a buffer, which is not the same as a null value. If
// the copy fails, the result is false and the value becomes null with clearFirst, else stays
// untouched.
bool V::VariantSetString(const char16_t* text, bool clearFirst) {
  char16_t* copy = nullptr;
  if (text) {
    // Copy before clearing: the text may be our own.
    copy = DupUnits(text, ovnWStrLen(text));
    if (!copy) {
      if (clearFirst) VariantClear();
      return false;
    }
  }
  if (clearFirst) VariantClear();
  VariantSetType(stdvt_text);
  ZeroContent();
  val.lpwstr = copy;
  return true;
}

bool V::VariantSetBlob(uint32_t count, const uint8_t* bytes, bool clearFirst) {
  uint8_t* copy = nullptr;
  if (bytes && count > 0) {
    // The allocator takes a signed 32-bit size. This refusal leaves the old value in place even
    // with clearFirst set.
    if (count > 0x7FFFFFFFu) return false;
    copy = static_cast<uint8_t*>(ovnCVariantAlloc::allocate(static_cast<int32_t>(count)));
    if (!copy) {
      if (clearFirst) VariantClear();
      return false;
    }
    // Copied before the clear below, so the bytes may be this value's own.
    std::memcpy(copy, bytes, count);
  }
  if (clearFirst) VariantClear();
  VariantSetType(stdvt_blob);
  ZeroContent();
  // Count and pointer agree: null bytes with a count of 12 are stored as an empty blob with count
  // 0.
  val.blob.dwCount = copy ? count : 0;
  val.blob.lpb = copy;
  return true;
}

// Stores 16 bytes as a blob and then relabels them as a GUID, which leaves the content alone.
bool V::SetValue16(const uint8_t bytes[16]) {
  if (!VariantSetBlob(16, bytes, true)) return false;
  VariantSetType(stdvt_guid);
  return true;
}

// Copies type and content, with buffers duplicated, but not the field id or the flags, which
// callers copy themselves. Nothing is returned: when a buffer cannot be allocated with clearFirst
// set, the target is simply left null.
void V::VariantAssign(const V& s, bool clearFirst) {
  if (&s == this) return;
  switch (s.VariantGetType()) {
    case stdvt_null:
      if (clearFirst) {
        VariantClear();
      } else {
        ZeroContent();
        val.dblVal = 0.0;
        // Sets double as the storage type, then the null mark, to reach the state VariantClear
        // leaves but without freeing a buffer.
        VariantSetType(stdvt_double);
        VariantSetType(stdvt_null);
      }
      break;
    case stdvt_text: VariantSetString(s.val.lpwstr, clearFirst); break;
    case stdvt_double: {
      // Read into a local because the target may be cleared before the store reads the number.
      double v = s.VariantGetAs<double>();
      VariantSetFrom(&v, clearFirst);
      break;
    }
    case stdvt_uint32: {
      uint32_t v = s.VariantGetAs<uint32_t>();
      VariantSetFrom(&v, clearFirst);
      break;
    }
    case stdvt_int32: {
      int32_t v = s.VariantGetAs<int32_t>();
      VariantSetFrom(&v, clearFirst);
      break;
    }
    case stdvt_uint16: {
      uint16_t v = s.VariantGetAs<uint16_t>();
      VariantSetFrom(&v, clearFirst);
      break;
    }
    case stdvt_int16: {
      int16_t v = s.VariantGetAs<int16_t>();
      VariantSetFrom(&v, clearFirst);
      break;
    }
    case stdvt_bool: {
      // The stored word, kept as it is (a 5 read from a record stays 5).
      const BOOL word = s.val.boolVal;
      if (clearFirst) VariantClear();
      VariantSetType(stdvt_bool);
      ZeroContent();
      val.boolVal = word;
      break;
    }
    case stdvt_time: VariantSetFileTime(s.GetTimeLow(), s.GetTimeHigh(), clearFirst); break;
    case stdvt_blob: VariantSetBlob(s.GetBlobCount(), s.GetBlobBytes(), clearFirst); break;
    case stdvt_guid:
      // A GUID of 16 bytes or more is cut to its first 16. A shorter one keeps the bytes it has
      // and is still labelled a GUID.
      if (s.GetBlobBytes() && s.GetBlobCount() >= 16) {
        SetValue16(s.GetBlobBytes());
      } else {
        VariantSetBlob(s.GetBlobCount(), s.GetBlobBytes(), clearFirst);
        VariantSetType(stdvt_guid);
      }
      break;
    default: break;  // unsupported: nothing to copy
  }
}

namespace {

// T has to be the type that the source's VariantGetType names, since the read is not checked.
template <class T>
bool ConvertNumberSource(const V& src, V& dest, int32_t code) {
  return V::VariantConvertFrom<T>(dest, code, src.VariantGetAs<T>());
}

}  // namespace

// Converts to the given code, into dest or, when dest is null, in place. A pair of types without a
// conversion returns false.
bool V::VariantChangeType(int32_t code, V* dest) {
  // Convert into a fresh value so that a failure leaves the destination as
  // it was and a conversion onto this value never reads released memory.
  V fresh;
  // Gives the result the source's field id, which the setters leave alone. Just the labels are
  // copied: the content of fresh stays zero, so clearing it cannot reach the source's buffer.
  fresh.propid = propid;
  fresh.wFlags = wFlags;
  bool ok = false;
  switch (VariantGetType()) {
    case stdvt_double: ok = ConvertNumberSource<double>(*this, fresh, code); break;
    case stdvt_uint32: ok = ConvertNumberSource<uint32_t>(*this, fresh, code); break;
    case stdvt_int32: ok = ConvertNumberSource<int32_t>(*this, fresh, code); break;
    case stdvt_uint16: ok = ConvertNumberSource<uint16_t>(*this, fresh, code); break;
    case stdvt_int16: ok = ConvertNumberSource<int16_t>(*this, fresh, code); break;
    case stdvt_text: {
      const char16_t* text = val.lpwstr;
      switch (code) {
        case stdvt_text: ok = fresh.VariantSetString(text, true); break;
        case stdvt_double: ok = fresh.VariantParse<double>(text, nullptr); break;
        case stdvt_float: ok = fresh.VariantParse<float>(text, nullptr); break;
        case stdvt_uint32: ok = fresh.VariantParse<uint32_t>(text, nullptr); break;
        case stdvt_uint16: ok = fresh.VariantParse<uint16_t>(text, nullptr); break;
        case stdvt_uint8: ok = fresh.VariantParse<uint8_t>(text, nullptr); break;
        case stdvt_int32: ok = fresh.VariantParse<int32_t>(text, nullptr); break;
        case stdvt_int16: ok = fresh.VariantParse<int16_t>(text, nullptr); break;
        case stdvt_int8: ok = fresh.VariantParse<int8_t>(text, nullptr); break;
        case stdvt_time: ok = fresh.VariantParseFileTime(text); break;
        // Text converts to numbers, a time or a blob, but not to a boolean or a GUID. Null text is
        // refused here.
        case stdvt_blob: ok = text != nullptr && fresh.VariantTextToBlob(text); break;
        default: break;
      }
      break;
    }
    case stdvt_bool: {
      const bool truth = val.boolVal != 0;
      switch (code) {
        case stdvt_text: ok = fresh.VariantToText<bool>(truth, nullptr); break;
        case stdvt_double:
        case stdvt_float:
          fresh.VariantSetDouble(truth ? 1.0 : 0.0);
          ok = true;
          break;
        case stdvt_uint32:
        case stdvt_uint16:
        case stdvt_uint8:
        case stdvt_int32:
        case stdvt_int16:
        case stdvt_int8: ok = VariantConvertFrom<int32_t>(fresh, code, truth ? 1 : 0); break;
        case stdvt_bool:
          fresh.VariantSetBool(truth ? 1 : 0);
          ok = true;
          break;
        default: break;
      }
      break;
    }
    case stdvt_time:
      // A time converts to text and to nothing else, not even to a time; blobs behave alike.
      if (code == stdvt_text)
        ok = fresh.VariantFileTimeToText(GetTimeLow(), GetTimeHigh(), nullptr);
      break;
    case stdvt_blob:
      if (code == stdvt_text) ok = fresh.VariantBlobToText(GetBlobCount(), GetBlobBytes());
      break;
    default: break;  // null, unsupported and GUID convert to nothing
  }
  if (!ok) return false;
  V& target = dest ? *dest : *this;
  // Done once the conversion has worked. Afterwards propid and flags come from fresh, so a
  // separate dest also loses its own field id to the source's.
  target.VariantAssign(fresh, true);
  target.propid = fresh.propid;
  target.wFlags = fresh.wFlags;
  return true;
}

bool V::VariantConvertTo(int32_t code, V* dest) { return VariantChangeType(code, dest); }

// --- numbers to any code ---
namespace {

template <class T>
constexpr bool kFloating = std::is_floating_point_v<T>;

// Keeps the low 32 bits: an integer -1 becomes 4294967295. Floating values go through a 64-bit
// integer first.
template <class T>
uint32_t ToU32(T v) {
  if constexpr (kFloating<T>)
    return static_cast<uint32_t>(static_cast<uint64_t>(ovnnum::TruncI64(v)));
  else
    return static_cast<uint32_t>(static_cast<int64_t>(v));
}

// Integers wrap and are not clamped, so an unsigned 4294967295 becomes -1.
template <class T>
int32_t ToI32(T v) {
  if constexpr (kFloating<T>)
    return ovnnum::TruncI32(static_cast<double>(v));
  else
    return static_cast<int32_t>(static_cast<uint32_t>(static_cast<int64_t>(v)));
}

}  // namespace

// Stores a number under the wanted code without a range check; narrow types keep the low bits, so
// 70000 becomes 4464 as uint16 and 200 becomes -56 as int8. Except for text, dest is not cleared,
// so it must not own a buffer. Time, blob and GUID return false.
template <class T>
bool V::VariantConvertFrom(V& dest, int32_t code, T value) {
  switch (code) {
    case stdvt_text: return dest.VariantToText<T>(value, nullptr);
    case stdvt_double: dest.VariantSetDouble(static_cast<double>(value)); return true;
    case stdvt_float: dest.VariantSetFloat(static_cast<float>(value)); return true;
    case stdvt_uint32: dest.VariantSetUInt32(ToU32(value)); return true;
    case stdvt_uint16: dest.VariantSetUInt16(static_cast<uint16_t>(ToI32(value))); return true;
    case stdvt_uint8: dest.VariantSetUInt8(static_cast<uint8_t>(ToI32(value))); return true;
    case stdvt_int32: dest.VariantSetInt32(ToI32(value)); return true;
    case stdvt_int16: dest.VariantSetInt16(static_cast<int16_t>(ToI32(value))); return true;
    case stdvt_int8: dest.VariantSetInt8(static_cast<int8_t>(ToI32(value))); return true;
    case stdvt_bool: dest.VariantSetBool(value != 0 ? 1 : 0); return true;  // NaN != 0: true
    default: return false;
  }
}

// The template bodies live in this source file, so code elsewhere can link just the types
// instantiated here. The lists further down serve the same end.
template bool V::VariantConvertFrom<double>(V&, int32_t, double);
template bool V::VariantConvertFrom<float>(V&, int32_t, float);
template bool V::VariantConvertFrom<uint32_t>(V&, int32_t, uint32_t);
template bool V::VariantConvertFrom<int32_t>(V&, int32_t, int32_t);
template bool V::VariantConvertFrom<uint16_t>(V&, int32_t, uint16_t);
template bool V::VariantConvertFrom<int16_t>(V&, int32_t, int16_t);
template bool V::VariantConvertFrom<uint8_t>(V&, int32_t, uint8_t);
template bool V::VariantConvertFrom<int8_t>(V&, int32_t, int8_t);

// --- text to number ---
template <class T>
bool V::VariantParse(const char16_t* text, T* out) {
  if (!ovnnum::AcceptedNumberText(text)) return false;
  T number;
  if constexpr (std::is_same_v<T, double> || std::is_same_v<T, float>) {
    number = static_cast<T>(ovnnum::ScanDouble(text));
  } else if constexpr (std::is_same_v<T, uint32_t>) {
    number = ovnnum::ScanUInt32(text, nullptr);
  } else {
    // The 16-bit and 8-bit types are cut from the scanned 32-bit number: a scanned 300 becomes 44
    // as uint8.
    number = static_cast<T>(ovnnum::ScanInt32(text));
  }
  // With out given the number goes there and this value stays as it is. Without it the number is
  // stored here and a buffer held before is not freed.
  if (out) {
    *out = number;
  } else {
    VariantSetFrom<T>(&number, false);
  }
  return true;
}

template bool V::VariantParse<double>(const char16_t*, double*);
template bool V::VariantParse<float>(const char16_t*, float*);
template bool V::VariantParse<uint32_t>(const char16_t*, uint32_t*);
template bool V::VariantParse<int32_t>(const char16_t*, int32_t*);
template bool V::VariantParse<uint16_t>(const char16_t*, uint16_t*);
template bool V::VariantParse<int16_t>(const char16_t*, int16_t*);
template bool V::VariantParse<uint8_t>(const char16_t*, uint8_t*);
template bool V::VariantParse<int8_t>(const char16_t*, int8_t*);

// --- text forms ---
template <class T>
bool V::VariantToText(T value, char16_t** out) {
  std::u16string text;
  if constexpr (std::is_same_v<T, double> || std::is_same_v<T, float>) {
    text = ovnnum::FormatDouble(static_cast<double>(value));
  } else if constexpr (std::is_same_v<T, uint32_t> || std::is_same_v<T, uint16_t> ||
                       std::is_same_v<T, uint8_t>) {
    // uint8 is written as a number and int8 as a character: 65 gives "65" for the first and "A"
    // for the second.
    text = ovnnum::FormatUnsigned(static_cast<uint32_t>(value));
  } else if constexpr (std::is_same_v<T, int8_t>) {
    // "%c": one unit whose code is the low 16 bits; 0 ends the text at once.
    const char16_t unit = static_cast<char16_t>(static_cast<int32_t>(value) & 0xFFFF);
    if (unit) text.push_back(unit);
  } else if constexpr (std::is_same_v<T, bool>) {
    text = value ? u"1" : u"0";
  } else {
    text = ovnnum::FormatSigned(static_cast<int32_t>(value));
  }
  // With out given, the caller receives a buffer of its own and this value is unchanged; *out is
  // not written on failure.
  if (out) {
    char16_t* copy = DupUnits(text.c_str(), static_cast<int32_t>(text.size()));
    if (!copy) return false;
    *out = copy;
    return true;
  }
  return VariantSetString(text.c_str(), true);
}

template bool V::VariantToText<bool>(bool, char16_t**);
template bool V::VariantToText<double>(double, char16_t**);
template bool V::VariantToText<float>(float, char16_t**);
template bool V::VariantToText<uint32_t>(uint32_t, char16_t**);
template bool V::VariantToText<int32_t>(int32_t, char16_t**);
template bool V::VariantToText<uint16_t>(uint16_t, char16_t**);
template bool V::VariantToText<int16_t>(int16_t, char16_t**);
template bool V::VariantToText<uint8_t>(uint8_t, char16_t**);
template bool V::VariantToText<int8_t>(int8_t, char16_t**);

// Writes the low half first, then the high: low 5 and high 7 give "5_7", the form
// ParseFileTimeText reads back.
bool V::VariantFileTimeToText(uint32_t low, uint32_t high, char16_t** out) {
  const std::u16string text = ovnnum::FormatUnsigned(low) + u"_" + ovnnum::FormatUnsigned(high);
  if (out) return VariantDupText(text.c_str(), out);
  return VariantSetString(text.c_str(), true);
}

bool V::ParseFileTimeText(const char16_t* text, uint32_t* low, uint32_t* high) {
  if (!text) return false;
  int32_t end = 0;
  // The end index tells how far the scan got, 0 meaning no number. For "5_7" it is 1, where the
  // underscore stands; the rest "7" then scans to its own end.
  const uint32_t lo = ovnnum::ScanUInt32(text, &end);
  // Both halves must hold a number: "_1" and "5_" are not the "%u_%u" form.
  if (end == 0 || text[end] != u'_') return false;
  const char16_t* rest = text + end + 1;
  int32_t end2 = 0;
  const uint32_t hi = ovnnum::ScanUInt32(rest, &end2);
  // The second number must reach the end of the text, so "5_7x" is refused. Both outputs are
  // written after all checks, so a refusal leaves them untouched.
  if (end2 == 0 || rest[end2] != 0) return false;
  if (low) *low = lo;
  if (high) *high = hi;
  return true;
}

bool V::VariantParseFileTime(const char16_t* text) {
  uint32_t lo = 0, hi = 0;
  if (!ParseFileTimeText(text, &lo, &hi)) return false;
  // The text has been fully read by now, so it may be this value's own text, which the clear
  // frees.
  VariantSetFileTime(lo, hi, true);
  return true;
}

bool V::VariantTextToBlob(const char16_t* text) {
  const int32_t len = ovnWStrLen(text);
  std::u16string copy(text ? text : u"", static_cast<size_t>(len));
  std::vector<uint8_t> bytes;
  // Runs one step past the last unit to add the terminating zero: "AB" becomes the 6 bytes 41 00
  // 42 00 00 00.
  for (int32_t i = 0; i <= len; ++i) {
    const char16_t unit = i < len ? copy[static_cast<size_t>(i)] : 0;
    ce::append_le16(bytes, static_cast<uint16_t>(unit));
  }
  return VariantSetBlob(static_cast<uint32_t>(bytes.size()), bytes.data(), true);
}

bool V::VariantBlobToText(uint32_t count, const uint8_t* bytes) {
  std::u16string text;
  if (bytes) {
    // Takes whole pairs, low byte first, up to a zero unit. An odd last byte is dropped, so 5
    // bytes give at most 2 units, and i + 1 keeps a count of 0 from wrapping. Null bytes give an
    // empty text.
    for (uint32_t i = 0; i + 1 < count; i += 2) {
      const char16_t unit = static_cast<char16_t>(ce::get_le16(bytes + i));
      if (!unit) break;
      text.push_back(unit);
    }
  }
  return VariantSetString(text.c_str(), true);
}

bool V::VariantDupText(const char16_t* source, char16_t** out) {
  // A null source counts as success but leaves *out unwritten, so callers should set it
  // beforehand. A source without an out is a failure.
  if (!source || !out) return source == nullptr;
  char16_t* copy = DupUnits(source, ovnWStrLen(source));
  if (!copy) return false;
  *out = copy;
  return true;
}

bool V::VariantAssignInt(const int32_t* value, bool clearFirst) {
  if (!value) return false;
  // Clears before reading *value, so value must not point into this object. A null pointer has
  // already returned false with nothing changed.
  if (clearFirst) VariantClear();
  VariantSetInt32(*value);
  return true;
}
