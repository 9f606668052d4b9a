// Record wrappers, field accessors and enumeration conversions; see
// udsrecord.h.
#include "userdata/udsrecord.h"

#include <cmath>
#include <cstring>
#include <limits>

#include "userdata/udstables.h"

namespace {

bool HasNoValue(const ovnCStdVariant& value) {
  return (value.wFlags & 0x300) != 0 || value.IsNull();
}

}  // namespace

bool UdsNumberOf(const ovnCStdVariant& value, int64_t* whole, double* real) {
  switch (value.VariantGetType()) {
    case stdvt_double:
    case stdvt_float: {
      const double d = value.VariantGetAs<double>();
      *real = d;
      // Whole part, saturated: a conversion of an out-of-range double is
      // undefined.
      if (std::isnan(d))
        *whole = 0;
      else if (d >= 9.2e18)
        *whole = std::numeric_limits<int64_t>::max();
      else if (d <= -9.2e18)
        *whole = std::numeric_limits<int64_t>::min();
      else
        *whole = static_cast<int64_t>(d);
      return true;
    }
    case stdvt_int32:
    case stdvt_int8:
    case stdvt_uint8: *whole = value.VariantGetAs<int32_t>(); break;
    case stdvt_uint32: *whole = value.VariantGetAs<uint32_t>(); break;
    case stdvt_int16: *whole = value.VariantGetAs<int16_t>(); break;
    case stdvt_uint16: *whole = value.VariantGetAs<uint16_t>(); break;
    case stdvt_bool: *whole = value.GetBool() ? 1 : 0; break;
    default: return false;
  }
  *real = static_cast<double>(*whole);
  return true;
}

// --- UdsRecord ---

UdsRecord& UdsRecord::operator=(const UdsRecord& other) {
  if (m_pRecord == other.m_pRecord) return *this;
  Attach(other.m_pRecord);
  return *this;
}

void UdsRecord::Attach(ovnCUDSRecord* record) {
  if (record) {
    record->_AddRef();
    record->IncrementUsage();
  }
  Detach();
  m_pRecord = record;
}

int32_t UdsRecord::Write() { return m_pRecord ? m_pRecord->Write() : UDS_E_NOTANOBJECT; }

int32_t UdsRecord::Delete() { return m_pRecord ? m_pRecord->Delete() : UDS_E_NOTANOBJECT; }

bool UdsRecord::Serialize(ovnCSeqStream& stream) {
  return m_pRecord != nullptr && m_pRecord->Serialize(stream);
}

bool UdsRecord::Deserialize(const UdsContextPtr& context, ovnCSeqStream& stream, int32_t* status) {
  bool made = false;
  if (!m_pRecord) {
    // Held with a reference only: a record read from a stream has no
    // binding tree to keep yet.
    m_pRecord = ovnCUDSRecord::Create();
    if (!m_pRecord) return false;
    m_pRecord->_AddRef();
    made = true;
  }
  if (m_pRecord->Deserialize(context.GetContext(), stream, status)) {
    if (made) m_pRecord->IncrementUsage();
    return true;
  }
  if (made) {
    m_pRecord->_Release();
    m_pRecord = nullptr;
  }
  return false;
}

void UdsRecord::SerializeOrThrow(ovnCSeqStream& stream) {
  if (!Serialize(stream)) throw ovnCUDSException(UDS_E_INTERNAL);
}

void UdsRecord::DeserializeOrThrow(const UdsContextPtr& context, ovnCSeqStream& stream) {
  if (!Deserialize(context, stream, nullptr)) throw ovnCUDSException(UDS_E_INTERNAL);
}

bool UdsRecord::GetFkOids(UdsVariantList& out) {
  return m_pRecord != nullptr && m_pRecord->GetFkOids(out.Receive());
}

bool UdsRecord::SetFkOids(const UdsVariantList& list) {
  return m_pRecord != nullptr && m_pRecord->SetFkOids(list.Get());
}

void UdsRecord::GetFkOidsOrThrow(UdsVariantList& out) {
  if (!GetFkOids(out)) throw ovnCUDSException(UDS_E_INTERNAL);
}

void UdsRecord::SetFkOidsOrThrow(const UdsVariantList& list) {
  if (!SetFkOids(list)) throw ovnCUDSException(UDS_E_INTERNAL);
}

int32_t UdsRecord::GetGCEOID() const { return m_pRecord ? m_pRecord->GetGCEOID() : 0; }

int32_t UdsRecord::GetItemRecord(ovnCUDSRecord** out) const {
  if (out) *out = nullptr;
  if (!m_pRecord) return UDS_E_NOTANOBJECT;
  ovnCUDSRecordPtr item;
  const int32_t status =
      m_pRecord->GetFirstBoundRecord(ItemLinkBase + m_pRecord->GetObjectType(), item.Receive(), 0);
  if (status < 0) return status;
  if (out) *out = item.Detach();
  return 0;
}

void UdsRecord::GetItemRecordOrThrow(ovnCUDSRecord** out) const {
  UdsThrowIfFailed(GetItemRecord(out));
}

int32_t UdsRecord::GetOID() const { return m_pRecord ? m_pRecord->GetOID() : 0; }

UdsContextPtr UdsRecord::GetContext() const {
  ovnCUDSObjectPtr<ovnCUDSContext> context;
  if (m_pRecord) m_pRecord->GetContext(context.Receive());
  return UdsContextPtr(context.get());
}

ItemRecord UdsRecord::GetItem() const {
  ovnCUDSRecordPtr item;
  GetItemRecordOrThrow(item.Receive());
  return ItemRecord(item.get());
}

// --- UdsField ---

UdsField& UdsField::operator=(const UdsField& other) {
  if (other.m_pRecord) other.m_pRecord->_AddRef();
  ReleaseRecord();
  m_pRecord = other.m_pRecord;
  m_wOrdinal = other.m_wOrdinal;
  return *this;
}

int32_t UdsField::Load() {
  if (!m_pRecord) return UDS_E_NOTANOBJECT;
  const ovnCStdVariant* value = m_pRecord->GetField(m_wOrdinal);
  if (value == nullptr) return UDS_E_NOFIELDORDINAL;
  if (HasNoValue(*value)) return UDS_E_NULLCOLUMN;
  if (!FromVariant(*value)) return UDS_E_CATASTROPHIC;
  return 0;
}

int32_t UdsField::SetNull() {
  if (!m_pRecord) return UDS_E_NOTANOBJECT;
  ovnCStdVariant empty;
  empty.VariantSetInt32(0);
  empty.wFlags = 0x200;
  return m_pRecord->SetField(m_wOrdinal, empty) ? 0 : UDS_E_INTERNAL;
}

bool UdsField::ToVariant(ovnCStdVariant&, bool* handled) {
  *handled = false;
  return true;
}

bool UdsField::Store(const ovnCStdVariant& built) {
  if (!m_pRecord) return false;
  ovnCStdVariant own;
  bool handled = false;
  if (!ToVariant(own, &handled)) return false;
  return m_pRecord->SetField(m_wOrdinal, handled ? own : built);
}

// --- kinds ---

const ovnstring_t& UdsStringField::Get() {
  LoadOrThrow();
  return m_value;
}

bool UdsStringField::Set(const char16_t* text) {
  m_value = text;
  // The record copies the text into its field: the value only lends it.
  ovnCStdVariant v;
  struct Lent {
    ovnCStdVariant& v;
    ~Lent() { v.SetEmpty(); }
  } lent{v};
  v.VariantSetType(stdvt_text);
  v.val.lpwstr = const_cast<char16_t*>(text != nullptr ? text : u"");
  return Store(v);
}

bool UdsStringField::FromVariant(const ovnCStdVariant& value) {
  if (value.VariantGetType() == stdvt_text) {
    m_value = value.GetText();
    return true;
  }
  int64_t whole = 0;
  double real = 0;
  if (!UdsNumberOf(value, &whole, &real)) return false;
  ovnCStdVariant text;
  ovnCStdVariant copy(value);
  if (!copy.VariantChangeType(stdvt_text, &text)) return false;
  m_value = text.GetText();
  return true;
}

int32_t UdsIntField::Loaded() {
  LoadOrThrow();
  return m_value;
}

bool UdsIntField::Set(int32_t value) {
  m_value = value;
  ovnCStdVariant v;
  v.VariantSetInt32(value);
  return Store(v);
}

bool UdsIntField::SetFromDouble(double value) {
  ovnCStdVariant v;
  v.VariantSetDouble(value);
  int64_t whole = 0;
  double real = 0;
  UdsNumberOf(v, &whole, &real);
  m_value = static_cast<int32_t>(whole);
  if (!m_pRecord) return false;
  return m_pRecord->SetField(m_wOrdinal, v);
}

bool UdsIntField::FromVariant(const ovnCStdVariant& value) {
  int64_t whole = 0;
  double real = 0;
  if (!UdsNumberOf(value, &whole, &real)) return false;
  m_value = static_cast<int32_t>(whole);
  return true;
}

bool UdsBoolField::Get() {
  LoadOrThrow();
  return m_value;
}

bool UdsBoolField::Set(bool value) {
  m_value = value;
  ovnCStdVariant v;
  v.VariantSetBool(value ? 1 : 0);
  return Store(v);
}

bool UdsBoolField::FromVariant(const ovnCStdVariant& value) {
  int64_t whole = 0;
  double real = 0;
  if (!UdsNumberOf(value, &whole, &real)) return false;
  m_value = real != 0;
  return true;
}

double UdsInt64Field::Loaded() {
  LoadOrThrow();
  return m_value;
}

bool UdsInt64Field::Set(double value) {
  m_value = value;
  ovnCStdVariant v;
  v.VariantSetDouble(value);
  return Store(v);
}

bool UdsInt64Field::FromVariant(const ovnCStdVariant& value) {
  int64_t whole = 0;
  return UdsNumberOf(value, &whole, &m_value);
}

FILETIME UdsFileTimeField::Get() {
  LoadOrThrow();
  return m_value;
}

bool UdsFileTimeField::Set(const FILETIME& value) {
  m_value = value;
  ovnCStdVariant v;
  v.VariantSetFileTime(value.dwLowDateTime, value.dwHighDateTime, true);
  return Store(v);
}

bool UdsFileTimeField::FromVariant(const ovnCStdVariant& value) {
  if (value.VariantGetType() != stdvt_time) return false;
  m_value.dwLowDateTime = value.GetTimeLow();
  m_value.dwHighDateTime = value.GetTimeHigh();
  return true;
}

const ovnstring_t& UdsTextBlobField::Get() {
  LoadOrThrow();
  return m_value;
}

bool UdsTextBlobField::Set(const char16_t* text) {
  m_value = text;
  return Store(ovnCStdVariant());
}

bool UdsTextBlobField::ToVariant(ovnCStdVariant& value, bool* handled) {
  // The characters and the terminator, two bytes each.
  const char16_t* text = m_value.c_str() != nullptr ? m_value.c_str() : u"";
  const uint32_t units = static_cast<uint32_t>(ovnWStrLen(text)) + 1;
  std::vector<uint8_t> bytes(units * 2);
  std::memcpy(bytes.data(), text, bytes.size());
  if (!value.VariantSetBlob(static_cast<uint32_t>(bytes.size()), bytes.data(), true)) return false;
  *handled = true;
  return true;
}

bool UdsTextBlobField::FromVariant(const ovnCStdVariant& value) {
  if (value.VariantGetType() != stdvt_blob) return false;
  ovnCStdVariant text;
  if (!text.VariantBlobToText(value.GetBlobCount(), value.GetBlobBytes())) return false;
  m_value = text.GetText() != nullptr ? text.GetText() : u"";
  return true;
}

const uint8_t* UdsGuidField::Get() {
  LoadOrThrow();
  return m_value;
}

bool UdsGuidField::Set(const uint8_t value[16]) {
  std::memcpy(m_value, value, sizeof m_value);
  ovnCStdVariant v;
  if (!v.SetValue16(m_value)) return false;
  return Store(v);
}

bool UdsGuidField::FromVariant(const ovnCStdVariant& value) {
  const int32_t type = value.VariantGetType();
  if ((type != stdvt_guid && type != stdvt_blob) || value.GetBlobCount() != 16 ||
      value.GetBlobBytes() == nullptr)
    return false;
  std::memcpy(m_value, value.GetBlobBytes(), sizeof m_value);
  return true;
}

// --- enumerations ---

ovnCStdVariant UdsEnumToVariant(int32_t value) {
  ovnCStdVariant v;
  v.VariantSetInt32(value);
  return v;
}

const char16_t* UdsEnumToName(const UdsEnumName* table, size_t count, int32_t value) {
  for (size_t i = 0; i < count; ++i)
    if (table[i].value == value) return table[i].name;
  throw ovnCUDSException(UDS_E_VALUE);
}

int32_t UdsEnumFromName(const UdsEnumName* table, size_t count, const char16_t* name) {
  const ovnstring_t wanted(name);
  for (size_t i = 0; i < count; ++i)
    if (name != nullptr && wanted.compare_nocase(table[i].name)) return table[i].value;
  throw ovnCUDSException(UDS_E_VALUE);
}

int32_t UdsEnumCheck(const UdsEnumName* table, size_t count, int32_t value) {
  UdsEnumToName(table, count, value);
  return value;
}
