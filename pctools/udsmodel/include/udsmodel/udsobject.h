// The PC user-data model's base pieces: its exception, the typed object
// base (one record with a reference and a usage count), field readers and
// writers of each value kind, reference accessors and range-checked
// coordinates.
#pragma once

#include <ce/types.h>

#include <cstdint>
#include <exception>
#include <utility>

#include "ovnquery.h"
#include "ovnrecord.h"
#include "ovnstream.h"
#include "ovnstring.h"
#include "ovnudsstatus.h"
#include "ovnvariant.h"
#include "userdata/udsexception.h"

// The object store's failures are the user data layer's exception,
// ovnCUDSException (userdata/udsexception.h).
// Throws ovnCUDSException(status).
[[noreturn]] void UdsThrow(int32_t status);
// Throws for a negative status, else returns it. Inline: every field read
// passes through it.
inline int32_t UdsCheck(int32_t status) {
  if (status < 0) UdsThrow(status);
  return status;
}

// Object-list relations: 1000000 + the listed object's table id.
enum : int32_t { kUdsListRelationBase = 1000000, kUdsRootTable = 10 };

class ovnBCObject {
 public:
  ovnBCObject() = default;
  explicit ovnBCObject(ovnCUDSRecord* record) : m_pRecord(record) { Hold(record); }
  ovnBCObject(const ovnBCObject& other) : m_pRecord(other.m_pRecord) { Hold(m_pRecord); }
  ovnBCObject& operator=(const ovnBCObject& other);
  // A move hands the record over as it is held: a listing's objects pass
  // through several of them a row.
  ovnBCObject(ovnBCObject&& other) noexcept : m_pRecord(other.m_pRecord) {
    other.m_pRecord = nullptr;
  }
  ovnBCObject& operator=(ovnBCObject&& other) noexcept;
  ~ovnBCObject() { Drop(m_pRecord); }

  virtual int32_t Write();
  virtual int32_t Delete();
  virtual bool Serialize(ovnCSeqStream& stream);
  virtual bool Deserialize(ovnCUDSContext* context, ovnCSeqStream& stream, int32_t* storedOid);

  void SetRecord(ovnCUDSRecord* record);
  // As SetRecord, taking over a reference the caller holds (a lookup's out
  // pointer) instead of adding one.
  void AdoptRecord(ovnCUDSRecord* record) {
    if (record && record == m_pRecord) {
      record->_Release();  // already held once
      return;
    }
    Drop(m_pRecord);
    m_pRecord = record;
    if (record) record->IncrementUsage();
  }
  uint32_t Release();
  bool IsNull() const { return m_pRecord == nullptr; }
  ovnCUDSRecord* GetRecord() const { return m_pRecord; }
  // 0 while the record was never stored.
  int32_t GetOID() const { return m_pRecord ? m_pRecord->GetOID() : 0; }
  int32_t GetType() const { return m_pRecord ? m_pRecord->GetObjectType() : 0; }

  int32_t WriteOrThrow() { return UdsCheck(Write()); }
  int32_t DeleteOrThrow() { return UdsCheck(Delete()); }
  // The object-list entry of the object (relation 1000000 + its type).
  int32_t GetListEntry(ovnCUDSRecord** out);
  ovnCUDSRecordPtr GetListEntryOrThrow();

 protected:
  // A typed object holds a reference and a usage count on its record; in
  // the header, so that a listing's objects cost no calls of their own.
  static void Hold(ovnCUDSRecord* record) {
    if (!record) return;
    record->_AddRef();
    record->IncrementUsage();
  }
  static void Drop(ovnCUDSRecord* record) {
    if (!record) return;
    record->DecrementUsage();
    record->_Release();
  }

  ovnCUDSRecord* m_pRecord = nullptr;
};

template <class T>
class ovnBCUdsObject : public ovnBCObject {
 public:
  using ovnBCObject::ovnBCObject;
};

// Enumeration kinds: one 32-bit value each.
struct ovnGpsFix_t {
  int32_t value = 0;
};
struct ovnViaPointType_t {
  int32_t value = 0;
};
struct ovnCategoryType_t {
  int32_t value = 0;
};
// Names of the enumeration values, or null past the last.
const char* UdsGpsFixName(int32_t value);
const char* UdsViaPointTypeName(int32_t value);
const char* UdsCategoryTypeName(int32_t value);

class ovnBCUdsFieldRW {
 public:
  ovnBCUdsFieldRW(ovnCUDSRecord* record, uint16_t ordinal)
      : m_pRecord(record), m_wOrdinal(ordinal) {
    if (m_pRecord) m_pRecord->_AddRef();
  }
  ovnBCUdsFieldRW(const ovnBCUdsFieldRW& other)
      : ovnBCUdsFieldRW(other.m_pRecord, other.m_wOrdinal) {}
  ovnBCUdsFieldRW& operator=(const ovnBCUdsFieldRW&) = delete;
  virtual ~ovnBCUdsFieldRW() {
    if (m_pRecord) m_pRecord->_Release();
  }

  // A derived kind may build the stored variant itself (prepared = true).
  virtual bool PrepareValue(ovnCStdVariant& out, bool& prepared);
  virtual bool LoadValue(const ovnCStdVariant& value) = 0;

  // 0 cached; -65557 no record, -65550 no field, -65563 null, -65559 the
  // value does not convert. Inline, so that an accessor of a known kind
  // converts without a virtual call.
  int32_t Load() {
    if (!m_pRecord) return UDS_E_NOTANOBJECT;
    const ovnCStdVariant* value = m_pRecord->GetField(m_wOrdinal);
    if (!value) return UDS_E_NOFIELDORDINAL;
    if (value->IsNull()) return UDS_E_NULLCOLUMN;
    return LoadValue(*value) ? 0 : UDS_E_CATASTROPHIC;
  }
  bool IsNull() const;
  int32_t SetNull();
  uint16_t GetOrdinal() const { return m_wOrdinal; }

 protected:
  // Stores the prepared or the built variant.
  bool Store(const ovnCStdVariant* built);

  ovnCUDSRecord* m_pRecord;
  uint16_t m_wOrdinal;
};

template <class T>
class ovnCUdsFieldRW : public ovnBCUdsFieldRW {
 public:
  ovnCUdsFieldRW(ovnCUDSRecord* record, uint16_t ordinal) : ovnBCUdsFieldRW(record, ordinal) {}
  bool LoadValue(const ovnCStdVariant& value) override;
  bool Set(const T& value);
  T Get() & {
    UdsCheck(Load());
    return m_value;
  }
  // An accessor made for one read gives its value up.
  T Get() && {
    UdsCheck(Load());
    return std::move(m_value);
  }
  const T& Cached() const { return m_value; }
  // A null source nulls this field.
  ovnCUdsFieldRW& CopyFrom(ovnCUdsFieldRW& source) {
    int32_t status = source.Load();
    if (status == UDS_E_NULLCOLUMN)
      status = SetNull();
    else if (status >= 0)
      status = Set(source.m_value) ? 0 : UDS_E_NOFIELDORDINAL;
    UdsCheck(status);
    return *this;
  }

 protected:
  T m_value{};
};

// Coordinates are read twice a listed point: converted in line.
template <>
inline bool ovnCUdsFieldRW<double>::LoadValue(const ovnCStdVariant& value) {
  if (value.GetStorageType() != CEVT_R8) return false;
  m_value = value.val.dblVal;
  return true;
}

// A text kept in a blob field as UTF-16 with its terminator.
class ovnCUdsTextRW : public ovnCUdsFieldRW<ovnstring_t> {
 public:
  using ovnCUdsFieldRW<ovnstring_t>::ovnCUdsFieldRW;
  bool PrepareValue(ovnCStdVariant& out, bool& prepared) override;
  bool LoadValue(const ovnCStdVariant& value) override;
};

// Resolves the record bound through one relation. A relation between two
// tables is read from either end; one that links a table to itself is read
// in the direction given: ovnbrfOwner the record this one's link names (a
// category's parent, a via point's predecessor), ovnbrfChildren the first
// record whose link names this one (a child, the successor).
template <class T>
class ovnCUdsRefRW {
 public:
  ovnCUdsRefRW(ovnCUDSRecord* record, int32_t relation, uint32_t directions = 0)
      : m_pRecord(record), m_nRelation(relation), m_nDirections(directions) {
    if (m_pRecord) m_pRecord->_AddRef();
  }
  ovnCUdsRefRW(const ovnCUdsRefRW& other)
      : ovnCUdsRefRW(other.m_pRecord, other.m_nRelation, other.m_nDirections) {}
  ~ovnCUdsRefRW() {
    delete m_pTarget;
    if (m_pRecord) m_pRecord->_Release();
  }
  ovnCUdsRefRW& operator=(const ovnCUdsRefRW& other) {
    if (other.m_pRecord == m_pRecord) return *this;
    T target = const_cast<ovnCUdsRefRW&>(other).Get();
    UdsCheck(Set(target));
    return *this;
  }

  int32_t Resolve(T& out) {
    if (m_pTarget) {
      out = *m_pTarget;
      return 0;
    }
    if (!m_pRecord) return UDS_E_NOTANOBJECT;
    ovnCUDSRecordPtr found;
    const int32_t status =
        m_pRecord->GetFirstBoundRecord(m_nRelation, found.Receive(), m_nDirections);
    if (status < 0) return status;
    m_pTarget = new T(found.get());
    out = *m_pTarget;
    return 0;
  }
  T Get() & {
    T out;
    UdsCheck(Resolve(out));
    return out;
  }
  // An accessor made for one read keeps no copy of the target.
  T Get() && {
    if (m_pTarget) return *m_pTarget;
    if (!m_pRecord) throw ovnCUDSException(UDS_E_NOTANOBJECT);
    ovnCUDSRecord* found = nullptr;
    const int32_t status = m_pRecord->GetFirstBoundRecord(m_nRelation, &found, m_nDirections);
    if (status < 0) {
      if (found) found->_Release();
      throw ovnCUDSException(status);
    }
    T out;
    out.AdoptRecord(found);
    return out;
  }
  T* Peek() {
    if (!m_pTarget) {
      T out;
      UdsCheck(Resolve(out));
    }
    return m_pTarget;
  }
  // An object without record removes the binding.
  int32_t Set(const ovnBCObject& object) {
    if (!m_pRecord) return UDS_E_NOTANOBJECT;
    if (object.IsNull()) return Unbind();
    delete m_pTarget;
    m_pTarget = nullptr;
    // Read towards the children, this record names the object's link.
    if (m_nDirections == ovnbrfChildren)
      return m_pRecord->BindRecord(object.GetRecord(), m_nRelation, false);
    // The record on the relation's owning side binds the holder (relation
    // / 100 is the holder's table; object-list entries always own).
    if (m_nRelation / 100 == m_pRecord->GetObjectType())
      return object.GetRecord()->BindRecord(m_pRecord, m_nRelation, false);
    return m_pRecord->BindRecord(object.GetRecord(), m_nRelation, false);
  }
  void SetOrThrow(const ovnBCObject& object) { UdsCheck(Set(object)); }
  void UnbindOrThrow() {
    if (!m_pRecord) throw ovnCUDSException(UDS_E_NOTANOBJECT);
    UdsCheck(Unbind());
  }
  // Binds the object-list entry of the object instead of the object.
  void SetEntryOrThrow(ovnBCObject& object) {
    ovnBCObject entry(object.GetListEntryOrThrow().get());
    SetOrThrow(entry);
  }

 private:
  // Towards the children the child's own link goes; otherwise this one's.
  int32_t Unbind() {
    if (m_nDirections == ovnbrfChildren) {
      T child;
      const int32_t found = Resolve(child);
      delete m_pTarget;
      m_pTarget = nullptr;
      if (found < 0) return found;
      if (child.IsNull()) return 0;
      const int32_t status = child.GetRecord()->Unbind(m_nRelation);
      return status < 0 ? status : 0;
    }
    delete m_pTarget;
    m_pTarget = nullptr;
    const int32_t status = m_pRecord->Unbind(m_nRelation);
    return status < 0 ? status : 0;
  }

  ovnCUDSRecord* m_pRecord;
  int32_t m_nRelation;
  uint32_t m_nDirections;
  T* m_pTarget = nullptr;
};

// A value in degrees within inclusive bounds; a bound of 0 is not tested.
class ovnCUdsGeoCoordinate {
 public:
  ovnCUdsGeoCoordinate(double lower, double upper, double value);
  virtual ~ovnCUdsGeoCoordinate() = default;
  double GetValue() const { return m_dValue; }
  bool HasValue() const { return m_bHasValue; }

 private:
  double m_dValue = 0;
  bool m_bHasValue = false;
  double m_dLower;
  double m_dUpper;
};

class ovnCUdsLongitude : public ovnCUdsGeoCoordinate {
 public:
  explicit ovnCUdsLongitude(double value) : ovnCUdsGeoCoordinate(-180, 180, value) {}
};

class ovnCUdsLatitude : public ovnCUdsGeoCoordinate {
 public:
  explicit ovnCUdsLatitude(double value) : ovnCUdsGeoCoordinate(-90, 90, value) {}
};
