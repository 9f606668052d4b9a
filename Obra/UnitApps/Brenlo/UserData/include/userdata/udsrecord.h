// Typed view of one stored record: the record wrapper every user table's
// class derives from, the field accessors by ordinal with their value
// kinds, the reference accessors by link id, and enumeration conversions.
//
// A wrapper owns one reference to its record and has raised the record's
// usage count once (so the store keeps the record's in-memory binding tree
// while the application holds it); letting go lowers the count, then
// releases. Accessors hold their record with one reference. Nothing here
// locks: a wrapper, an accessor or a set is used by one thread at a time.
#pragma once

#include <cstddef>
#include <cstdint>

#include "userdata/udscontext.h"

class ItemRecord;

// Link of an item (object root) to a record of table T: ItemLinkBase + T.
constexpr int32_t ItemLinkBase = 1000000;

class UdsRecord {
 public:
  UdsRecord() = default;
  // Takes a reference and, when a record is given, raises its usage count.
  // Inline with Detach: a set's walk makes and drops one wrapper a row.
  explicit UdsRecord(ovnCUDSRecord* record) : m_pRecord(record) {
    if (m_pRecord) {
      m_pRecord->_AddRef();
      m_pRecord->IncrementUsage();
    }
  }
  UdsRecord(const UdsRecord& other) : UdsRecord(other.m_pRecord) {}
  UdsRecord& operator=(const UdsRecord& other);
  virtual ~UdsRecord() { Detach(); }

  // The new record's usage count goes up before the old one's goes down, so
  // attaching the held record never lets its count reach zero.
  void Attach(ovnCUDSRecord* record);
  void Detach() {
    ovnCUDSRecord* old = m_pRecord;
    m_pRecord = nullptr;
    if (old) {
      old->DecrementUsage();
      old->_Release();
    }
  }
  bool IsNull() const { return m_pRecord == nullptr; }
  // No reference added.
  ovnCUDSRecord* GetRecord() const { return m_pRecord; }

  // Called only on wrappers that hold a record.
  virtual int32_t Write();
  virtual int32_t Delete();
  // False when empty.
  virtual bool Serialize(ovnCSeqStream& stream);
  // An empty wrapper gets a new record, dropped again when the read fails.
  virtual bool Deserialize(const UdsContextPtr& context, ovnCSeqStream& stream, int32_t* status);

  void WriteOrThrow() { UdsThrowIfFailed(Write()); }
  void DeleteOrThrow() { UdsThrowIfFailed(Delete()); }
  void SerializeOrThrow(ovnCSeqStream& stream);
  void DeserializeOrThrow(const UdsContextPtr& context, ovnCSeqStream& stream);
  bool GetFkOids(UdsVariantList& out);
  bool SetFkOids(const UdsVariantList& list);
  void GetFkOidsOrThrow(UdsVariantList& out);
  void SetFkOidsOrThrow(const UdsVariantList& list);
  // 0 when empty.
  int32_t GetGCEOID() const;
  // The object root of the record (none when it has none), with a
  // reference; -65557 without a record.
  int32_t GetItemRecord(ovnCUDSRecord** out) const;
  void GetItemRecordOrThrow(ovnCUDSRecord** out) const;

  // Members of every typed class. GetOID: called only with a record.
  int32_t GetOID() const;
  // Holds no context when the record has none.
  UdsContextPtr GetContext() const;
  ItemRecord GetItem() const;

 protected:
  ovnCUDSRecord* m_pRecord = nullptr;
};

// Field accessor: one field of one record by its ordinal (from 1).
class UdsField {
 public:
  // Inline with ReleaseRecord: a typed read builds one field per value.
  UdsField(ovnCUDSRecord* record, uint16_t ordinal) : m_pRecord(record), m_wOrdinal(ordinal) {
    if (m_pRecord) m_pRecord->_AddRef();
  }
  UdsField(const UdsField& other) : UdsField(other.m_pRecord, other.m_wOrdinal) {}
  UdsField& operator=(const UdsField& other);
  virtual ~UdsField() { ReleaseRecord(); }

  uint16_t GetOrdinal() const { return m_wOrdinal; }
  void ReleaseRecord() {
    ovnCUDSRecord* old = m_pRecord;
    m_pRecord = nullptr;
    if (old) old->_Release();
  }
  // True without a record, for an ordinal the table lacks, or no value.
  bool IsNull() const {
    const ovnCStdVariant* value = Stored();
    return value == nullptr || (value->wFlags & 0x300) != 0 || value->IsNull();
  }
  // 0 with the cache filled; -65557 no record, -65550 no such ordinal,
  // -65563 no value, -65559 a value the kind cannot take.
  int32_t Load();
  // 0, -65557 without a record, -65537 when the record refuses.
  int32_t SetNull();
  void SetNullOrThrow() { UdsThrowIfFailed(SetNull()); }

  // Lets a kind encode its cache itself; the default leaves it to Store.
  virtual bool ToVariant(ovnCStdVariant& value, bool* handled);
  virtual bool FromVariant(const ovnCStdVariant& value) = 0;

 protected:
  // The end of every typed Set, the cache already holding the value:
  // false without a record or when ToVariant refuses; else SetField of
  // the kind's own variant or the built one.
  bool Store(const ovnCStdVariant& built);
  void LoadOrThrow() { UdsThrowIfFailed(Load()); }
  // The stored value as the record's GetField gives it, looked up inline (a
  // trail's points read several fields each): null without a record or for
  // an ordinal the table lacks.
  const ovnCStdVariant* Stored() const {
    return m_pRecord ? m_pRecord->GetFieldArray().GetField(m_wOrdinal) : nullptr;
  }
  // A value of the field's own storage type, neither absent nor deleted.
  const ovnCStdVariant* StoredOfType(int32_t type) const {
    const ovnCStdVariant* value = Stored();
    return value && (value->wFlags & 0x300) == 0 && value->VariantGetType() == type ? value
                                                                                    : nullptr;
  }

  ovnCUDSRecord* m_pRecord = nullptr;
  uint16_t m_wOrdinal = 0;
};

class UdsStringField : public UdsField {
 public:
  using UdsField::UdsField;
  const ovnstring_t& Get();
  bool Set(const char16_t* text);
  bool FromVariant(const ovnCStdVariant& value) override;

 private:
  ovnstring_t m_value;
};

class UdsIntField : public UdsField {
 public:
  using UdsField::UdsField;
  // A stored whole number is taken as it stands; anything else converts
  // (or fails) through Load.
  int32_t Get() {
    if (const ovnCStdVariant* value = StoredOfType(stdvt_int32)) return m_value = value->val.lVal;
    return Loaded();
  }
  bool Set(int32_t value);
  // Caches the value as a whole number; stores the double itself.
  bool SetFromDouble(double value);
  bool FromVariant(const ovnCStdVariant& value) override;

 private:
  int32_t Loaded();
  int32_t m_value = 0;
};

class UdsBoolField : public UdsField {
 public:
  using UdsField::UdsField;
  bool Get();
  bool Set(bool value);
  bool FromVariant(const ovnCStdVariant& value) override;

 private:
  bool m_value = false;
};

// Eight bytes; every table of the layer keeps a double in these fields.
class UdsInt64Field : public UdsField {
 public:
  using UdsField::UdsField;
  // A stored double is taken as it stands; anything else converts (or
  // fails) through Load.
  double Get() {
    if (const ovnCStdVariant* value = StoredOfType(stdvt_double))
      return m_value = value->val.dblVal;
    return Loaded();
  }
  bool Set(double value);
  bool FromVariant(const ovnCStdVariant& value) override;

 private:
  double Loaded();
  double m_value = 0;
};

class UdsFileTimeField : public UdsField {
 public:
  using UdsField::UdsField;
  FILETIME Get();
  bool Set(const FILETIME& value);
  bool FromVariant(const ovnCStdVariant& value) override;

 private:
  FILETIME m_value{};
};

// UTF-16 text kept in a blob with its terminator: 2 x (length + 1) bytes.
class UdsTextBlobField : public UdsField {
 public:
  using UdsField::UdsField;
  const ovnstring_t& Get();
  bool Set(const char16_t* text);
  bool ToVariant(ovnCStdVariant& value, bool* handled) override;
  bool FromVariant(const ovnCStdVariant& value) override;

 private:
  ovnstring_t m_value;
};

// A 16-byte identifier; only a value of exactly 16 bytes loads.
class UdsGuidField : public UdsField {
 public:
  using UdsField::UdsField;
  const uint8_t* Get();  // 16 bytes
  bool Set(const uint8_t value[16]);
  bool FromVariant(const ovnCStdVariant& value) override;

 private:
  uint8_t m_value[16] = {};
};

// An enumeration stored as a signed 32-bit value, without a range check.
template <class E>
class UdsEnumField : public UdsField {
 public:
  using UdsField::UdsField;
  E Get() {
    LoadOrThrow();
    return static_cast<E>(m_value);
  }
  bool Set(E value) {
    m_value = static_cast<int32_t>(value);
    ovnCStdVariant v;
    v.VariantSetInt32(m_value);
    return Store(v);
  }
  bool FromVariant(const ovnCStdVariant& value) override;

 private:
  int32_t m_value = 0;
};

// Reads a stored number by value; false for a value that is no number.
bool UdsNumberOf(const ovnCStdVariant& value, int64_t* whole, double* real);

template <class E>
bool UdsEnumField<E>::FromVariant(const ovnCStdVariant& value) {
  int64_t whole = 0;
  double real = 0;
  if (!UdsNumberOf(value, &whole, &real)) return false;
  m_value = static_cast<int32_t>(whole);
  return true;
}

// One row of an enumeration's table of names.
struct UdsEnumName {
  int32_t value;
  const char16_t* name;
};

// Conversions over an enumeration's table; outside it: -65578 thrown.
ovnCStdVariant UdsEnumToVariant(int32_t value);
const char16_t* UdsEnumToName(const UdsEnumName* table, size_t count, int32_t value);
// Names compare without regard to case, rows in table order.
int32_t UdsEnumFromName(const UdsEnumName* table, size_t count, const char16_t* name);
int32_t UdsEnumCheck(const UdsEnumName* table, size_t count, int32_t value);

// Reference accessor: one link (reference id) of one record; resolves the
// first record bound through it, from either end, and keeps it. A link of
// a table to itself gives the record this one's link names.
template <class T>
class UdsRefField {
 public:
  UdsRefField(ovnCUDSRecord* record, int32_t refId) : m_pRecord(record), m_nRefId(refId) {}
  UdsRefField(const UdsRefField& other) : m_pRecord(other.m_pRecord), m_nRefId(other.m_nRefId) {}
  UdsRefField& operator=(const UdsRefField&) = delete;

  int32_t GetRefId() const { return m_nRefId; }

  // The target, or an empty one when the link leads nowhere; asks the store
  // once. Throws -65557 without a record, or the store's failure.
  T GetTarget() & {
    T out;
    UdsThrowIfFailed(GetTarget(out));
    return out;
  }
  // An accessor about to go (wp.GetRef100502().GetTarget()) keeps nothing:
  // the target goes straight to the caller, one wrapper instead of two.
  T GetTarget() && {
    T out;
    UdsThrowIfFailed(m_bResolved ? GetTarget(out) : Resolve(out));
    return out;
  }
  int32_t GetTarget(T& out) {
    if (!m_bResolved) {
      // Kept in place (no heap block: a listing resolves one per row).
      const int32_t status = Resolve(m_target);
      if (status < 0) return status;
      m_bResolved = true;
    }
    if (out.GetRecord() != m_target.GetRecord()) out.Attach(m_target.GetRecord());
    return 0;
  }
  // An empty target removes the link; -65557 without a record.
  int32_t Bind(const T& target) {
    if (!m_pRecord) return UDS_E_NOTANOBJECT;
    if (target.IsNull()) {
      const int32_t status = m_pRecord->Unbind(m_nRefId);
      Forget();
      return status;
    }
    Forget();
    return target.GetRecord()->BindRecord(m_pRecord, m_nRefId, false);
  }
  void BindOrThrow(const T& target) { UdsThrowIfFailed(Bind(target)); }

 protected:
  ovnCUDSRecord* GetHolder() const { return m_pRecord.get(); }

 private:
  // Asks the store for the target into `into` (emptied when the link leads
  // nowhere).
  int32_t Resolve(UdsRecord& into) {
    if (!m_pRecord) return UDS_E_NOTANOBJECT;
    ovnCUDSRecordPtr found;
    // A link of the table to itself is read from the holder's side.
    uint32_t directions = 0;
    if constexpr (requires { T::kTableId; })
      if (m_nRefId / 100 == T::kTableId && m_pRecord->GetObjectType() == T::kTableId)
        directions = ovnbrfOwner;
    const int32_t status = m_pRecord->GetFirstBoundRecord(m_nRefId, found.Receive(), directions);
    if (status < 0) return status;
    into.Attach(found.get());
    return 0;
  }
  void Forget() {
    m_target.Detach();
    m_bResolved = false;
  }

  ovnCUDSRecordPtr m_pRecord;
  int32_t m_nRefId;
  // The resolved target (every table's class is a UdsRecord without
  // members of its own).
  UdsRecord m_target;
  bool m_bResolved = false;
};
