// Exception, typed object base, field accessors and coordinates; see
// udsmodel/udsobject.h.
#include "udsmodel/udsobject.h"

#include <ce/utf.h>

#include <cstring>
#include <string>

// --- status check ---

void UdsThrow(int32_t status) { throw ovnCUDSException(status); }

// --- typed object base ---

ovnBCObject& ovnBCObject::operator=(const ovnBCObject& other) {
  if (other.m_pRecord == m_pRecord) return *this;
  Drop(m_pRecord);
  m_pRecord = other.m_pRecord;
  Hold(m_pRecord);
  return *this;
}

ovnBCObject& ovnBCObject::operator=(ovnBCObject&& other) noexcept {
  if (&other == this) return *this;
  Drop(m_pRecord);
  m_pRecord = other.m_pRecord;
  other.m_pRecord = nullptr;
  return *this;
}

int32_t ovnBCObject::Write() { return m_pRecord ? m_pRecord->Write() : UDS_E_INTERNAL; }

int32_t ovnBCObject::Delete() { return m_pRecord ? m_pRecord->Delete() : UDS_E_INTERNAL; }

bool ovnBCObject::Serialize(ovnCSeqStream& stream) {
  return m_pRecord != nullptr && m_pRecord->Serialize(stream);
}

bool ovnBCObject::Deserialize(ovnCUDSContext* context, ovnCSeqStream& stream, int32_t* storedOid) {
  bool created = false;
  if (!m_pRecord) {
    m_pRecord = ovnCUDSRecord::Create();
    if (!m_pRecord) return false;
    m_pRecord->_AddRef();
    created = true;
  }
  if (m_pRecord->Deserialize(context, stream, storedOid)) {
    // A record made here is held like any other from now on.
    if (created) m_pRecord->IncrementUsage();
    return true;
  }
  if (created) {
    m_pRecord->_Release();
    m_pRecord = nullptr;
  }
  return false;
}

void ovnBCObject::SetRecord(ovnCUDSRecord* record) {
  if (record == m_pRecord) return;
  Hold(record);
  Drop(m_pRecord);
  m_pRecord = record;
}

uint32_t ovnBCObject::Release() {
  ovnCUDSRecord* old = m_pRecord;
  m_pRecord = nullptr;
  if (!old) return 0;
  old->DecrementUsage();
  return old->_Release();
}

int32_t ovnBCObject::GetListEntry(ovnCUDSRecord** out) {
  if (!m_pRecord) return UDS_E_NOTANOBJECT;
  return m_pRecord->GetFirstBoundRecord(kUdsListRelationBase + m_pRecord->GetObjectType(), out, 0);
}

ovnCUDSRecordPtr ovnBCObject::GetListEntryOrThrow() {
  ovnCUDSRecordPtr entry;
  UdsCheck(GetListEntry(entry.Receive()));
  return entry;
}

// --- enumerations ---

namespace {
const char* NameAt(const char* const* names, int32_t count, int32_t value) {
  return value >= 0 && value < count ? names[value] : nullptr;
}
}  // namespace

const char* UdsGpsFixName(int32_t value) {
  static const char* const names[] = {"none", "2d", "3d", "dgps", "pps"};
  return NameAt(names, 5, value);
}
const char* UdsViaPointTypeName(int32_t value) {
  static const char* const names[] = {"Start", "Stop", "Destination", "ViaPoint"};
  return NameAt(names, 4, value);
}
const char* UdsCategoryTypeName(int32_t value) {
  static const char* const names[] = {"Waypoint", "POI", "Address"};
  return NameAt(names, 3, value);
}

// --- field accessors ---

bool ovnBCUdsFieldRW::PrepareValue(ovnCStdVariant&, bool& prepared) {
  prepared = false;
  return true;
}

bool ovnBCUdsFieldRW::IsNull() const {
  if (!m_pRecord) return true;
  const ovnCStdVariant* value = m_pRecord->GetField(m_wOrdinal);
  return value == nullptr || value->IsNull();
}

int32_t ovnBCUdsFieldRW::SetNull() {
  if (!m_pRecord) return UDS_E_NOTANOBJECT;
  ovnCStdVariant empty;  // an empty double marked deleted
  return m_pRecord->SetField(m_wOrdinal, empty) ? 0 : UDS_E_INTERNAL;
}

bool ovnBCUdsFieldRW::Store(const ovnCStdVariant* built) {
  if (!m_pRecord) return false;
  ovnCStdVariant prepared;
  bool isPrepared = false;
  if (!PrepareValue(prepared, isPrepared)) return false;
  if (isPrepared) return m_pRecord->SetField(m_wOrdinal, prepared);
  return built != nullptr && m_pRecord->SetField(m_wOrdinal, *built);
}

namespace {

// A variant of the kind's stored property type.
ovnCStdVariant Build(int32_t v) {
  ovnCStdVariant out;
  out.VariantSetInt32(v);
  return out;
}
ovnCStdVariant Build(double v) {
  ovnCStdVariant out;
  out.VariantSetDouble(v);
  return out;
}
ovnCStdVariant Build(const FILETIME& v) {
  ovnCStdVariant out;
  out.VariantSetFileTime(v.dwLowDateTime, v.dwHighDateTime, true);
  return out;
}
ovnCStdVariant Build(const ovnstring_t& v) {
  ovnCStdVariant out;
  out.VariantSetString(v.c_str(), true);
  return out;
}
ovnCStdVariant Build(bool v) {
  ovnCStdVariant out;
  out.VariantSetBool(v ? 1 : 0);
  return out;
}
ovnCStdVariant Build(const CEGUID& v) {
  ovnCStdVariant out;
  uint8_t bytes[16];
  std::memcpy(bytes, &v, 16);
  out.SetValue16(bytes);
  return out;
}

// The enumeration kinds are stored as plain 32-bit numbers.
ovnCStdVariant Build(const ovnGpsFix_t& v) { return Build(v.value); }
ovnCStdVariant Build(const ovnViaPointType_t& v) { return Build(v.value); }
ovnCStdVariant Build(const ovnCategoryType_t& v) { return Build(v.value); }

// Stored values of the 32-bit kinds, whatever 32-bit type they came as.
bool Read32(const ovnCStdVariant& v, int32_t* out) {
  switch (v.GetStorageType()) {
    case CEVT_I4:
    case CEVT_UI4:
    case CEVT_BOOL: *out = v.val.lVal; return true;
    case CEVT_I2: *out = v.val.iVal; return true;
    case CEVT_UI2: *out = v.val.uiVal; return true;
    default: return false;
  }
}

}  // namespace

#define UDS_FIELD_SET(T)                         \
  template <>                                    \
  bool ovnCUdsFieldRW<T>::Set(const T& value) {  \
    m_value = value;                             \
    if (!m_pRecord) return false;                \
    const ovnCStdVariant built = Build(m_value); \
    return Store(&built);                        \
  }

template <>
bool ovnCUdsFieldRW<int32_t>::LoadValue(const ovnCStdVariant& v) {
  int32_t n = 0;
  if (!Read32(v, &n)) return false;
  m_value = n;
  return true;
}
template <>
bool ovnCUdsFieldRW<FILETIME>::LoadValue(const ovnCStdVariant& v) {
  if (v.GetStorageType() != CEVT_FILETIME) return false;
  m_value = v.val.filetime;
  return true;
}
template <>
bool ovnCUdsFieldRW<ovnstring_t>::LoadValue(const ovnCStdVariant& v) {
  if (v.GetStorageType() != CEVT_LPWSTR) return false;
  m_value.assign(v.GetText() ? v.GetText() : u"");
  return true;
}
template <>
bool ovnCUdsFieldRW<bool>::LoadValue(const ovnCStdVariant& v) {
  int32_t n = 0;
  if (!Read32(v, &n)) return false;
  m_value = n != 0;
  return true;
}
template <>
bool ovnCUdsFieldRW<CEGUID>::LoadValue(const ovnCStdVariant& v) {
  if (v.GetStorageType() != CEVT_RECID || v.GetBlobCount() != 16 || !v.GetBlobBytes()) return false;
  std::memcpy(&m_value, v.GetBlobBytes(), 16);
  return true;
}

#define UDS_ENUM_KIND(T)                                       \
  template <>                                                  \
  bool ovnCUdsFieldRW<T>::LoadValue(const ovnCStdVariant& v) { \
    return Read32(v, &m_value.value);                          \
  }                                                            \
  UDS_FIELD_SET(T)

UDS_ENUM_KIND(ovnGpsFix_t)
UDS_ENUM_KIND(ovnViaPointType_t)
UDS_ENUM_KIND(ovnCategoryType_t)

UDS_FIELD_SET(int32_t)
UDS_FIELD_SET(double)
UDS_FIELD_SET(FILETIME)
UDS_FIELD_SET(ovnstring_t)
UDS_FIELD_SET(bool)
UDS_FIELD_SET(CEGUID)

// --- text in a blob ---

bool ovnCUdsTextRW::PrepareValue(ovnCStdVariant& out, bool& prepared) {
  const uint32_t length = static_cast<uint32_t>(m_value.length());
  std::u16string text(m_value.c_str() ? m_value.c_str() : u"", length);
  text.push_back(u'\0');
  if (!out.VariantSetBlob(static_cast<uint32_t>(text.size() * 2),
                          reinterpret_cast<const uint8_t*>(text.data()), true))
    return false;
  prepared = true;
  return true;
}

bool ovnCUdsTextRW::LoadValue(const ovnCStdVariant& v) {
  if (v.IsNull() || v.GetStorageType() != CEVT_STREAM || v.GetBlobBytes() == nullptr) return false;
  // Up to the first terminator, never past the blob's length (an odd
  // length's last byte is no whole character).
  const uint32_t units = v.GetBlobCount() / 2;
  std::u16string text;
  for (uint32_t i = 0; i < units; ++i) {
    char16_t c;
    std::memcpy(&c, v.GetBlobBytes() + 2 * i, 2);
    if (c == u'\0') break;
    text.push_back(c);
  }
  m_value = ovnstring_t(text.c_str());
  return true;
}

// --- coordinates ---

ovnCUdsGeoCoordinate::ovnCUdsGeoCoordinate(double lower, double upper, double value)
    : m_dLower(lower), m_dUpper(upper) {
  if (m_dUpper != 0 && !(value <= m_dUpper)) throw ovnCUDSException(UDS_E_INTERNAL);
  if (m_dLower != 0 && !(value >= m_dLower)) throw ovnCUDSException(UDS_E_INTERNAL);
  m_dValue = value;
  m_bHasValue = true;
}
