// Data objects: one record under a data ID, with an optional re-entrant lock
// of its own, copied between components by type or through its serial form.
//
// ovnCData<> (ovnCData<void>) is the untyped base; ovnCData<T> carries one
// record T derived from ovnSerialObject. Two data objects with the same data
// ID, size and format tag carry the same record type and copy directly;
// otherwise they copy through the serial form (saved-settings IDs from any
// format, other IDs only from a format-4 source).
//
// Locking: SetData takes the destination's lock, then the source's, and
// releases them in reverse order. GetSerialData, SetSerialData, Store and
// Load take only the object's own lock; SetRecord, GetRecord and the
// destination side of CopyFrom take none (for objects no other thread can
// reach yet, or whose lock the caller holds).
// Results: 0 success, -1 failure (or the lock's error).
//
// One-value items carry an ovnTSerialValue<V> (a 32-bit signed, unsigned or
// float value, or an 8-bit value, written at its own width); every other
// record is a serial object of its own and rides in ovnCData<R> directly.
#pragma once

#include <windows.h>

#include <cstdint>
#include <type_traits>

#include "ovndataids.h"
#include "ovnserialstream.h"

template <typename T = void>
class ovnCData;

// One scalar value as a record: its serial form is the value alone.
template <typename V>
struct ovnTSerialValue : public ovnSerialObject {
  static_assert(std::is_arithmetic_v<V> && (sizeof(V) == 4 || sizeof(V) == 1),
                "one-value items are 32-bit or 8-bit");
  ovnTSerialValue() = default;
  ovnTSerialValue(V value) : m_Value(value) {}  // NOLINT: a value is its record
  operator V() const { return m_Value; }        // NOLINT

  int32_t Serialize(ovnCSerialStream& s) const override {
    s << m_Value;
    return 0;
  }
  int32_t Deserialize(ovnCSerialStream& s) override {
    V value{};
    s >> value;
    if (s.IsFailed()) return -1;
    m_Value = value;
    return 0;
  }

  V m_Value{};
};

// Format tags.
#define OVN_DATA_FORMAT_TYPED 1
#define OVN_DATA_FORMAT_SAVED_SETTING 2
#define OVN_DATA_FORMAT_SERIAL 4

// Initial capacity of the streams that carry serial forms.
#define OVN_DATA_SERIAL_CAPACITY 256

template <>
class ovnCData<void> {
 public:
  // lockRequested 1 creates the lock; any other value leaves none.
  ovnCData(ovnDataID_t id, uint32_t size, uint8_t lockRequested);
  virtual ~ovnCData();
  ovnCData(const ovnCData&) = delete;
  ovnCData& operator=(const ovnCData&) = delete;

  // 0 without a requested lock; enters/leaves it when ready; else -1.
  int32_t Lock();
  int32_t Unlock();
  ovnDataID_t GetDataID() const { return m_ID; }
  // Renames the object (an action handed on under the ID its owner keeps).
  void SetDataID(ovnDataID_t id) { m_ID = id; }
  uint32_t GetSize() const { return m_nSize; }
  int32_t GetFormatTag() const { return m_nFormatTag; }
  bool IsLockReady() const { return m_bLockReady != 0; }

  // Copies the source's record into this object. Base: -1.
  virtual int32_t SetData(ovnCData<>* source);
  // Fills the record from a serial form that stays the caller's. Base: -1.
  virtual int32_t SetSerialData(ovnDataID_t id, uint8_t* buffer, uint32_t length, uint16_t tag);
  virtual int32_t Reserved();
  // Hands out a new serial form (freed by the caller with delete[]). Base: -1.
  virtual int32_t GetSerialData(uint8_t** buffer, uint32_t* length, uint16_t* tag);

 protected:
  // Posts a failure of this family under the source "ovndata".
  static void Post(int32_t line, const char* message);

  CRITICAL_SECTION m_Lock;
  uint8_t m_bLockReady = 0;
  uint8_t m_bLockRequested = 0;
  int32_t m_nFormatTag = 0;
  ovnDataID_t m_ID;
  uint32_t m_nSize;
};

namespace ovndata_detail {
// Fills `record` from a serial form through a stream that reads it in place.
// The record changes only when the whole form was read.
template <typename T>
int32_t ReadRecord(T& record, uint8_t* buffer, uint32_t length, uint16_t tag) {
  ovnCSerialStream stream(OVN_DATA_SERIAL_CAPACITY);
  stream.Attach(buffer, static_cast<int32_t>(length), tag);
  T fresh(record);  // fields the form leaves out keep their values
  const int32_t rc = fresh.Deserialize(stream);
  uint16_t ignored = 0;
  stream.Detach(ignored);
  if (rc != 0 || stream.IsFailed()) return -1;
  record = fresh;
  return 0;
}
}  // namespace ovndata_detail

template <typename T>
class ovnCData : public ovnCData<void> {
  static_assert(std::is_base_of_v<ovnSerialObject, T>, "records derive from ovnSerialObject");

 public:
  explicit ovnCData(ovnDataID_t id, uint8_t lockRequested = 1)
      : ovnCData<void>(id, sizeof(ovnCData<T>), lockRequested) {
    m_nFormatTag = OVN_DATA_FORMAT_TYPED;
  }

  int32_t SetData(ovnCData<>* source) override;

  int32_t SetSerialData(ovnDataID_t id, uint8_t* buffer, uint32_t length, uint16_t tag) override {
    if (id != m_ID) return -1;
    const int32_t lock = Lock();
    if (lock != 0) return lock;
    const int32_t rc = ovndata_detail::ReadRecord(m_Record, buffer, length, tag);
    const int32_t unlock = Unlock();
    return rc != 0 ? rc : unlock;
  }

  int32_t GetSerialData(uint8_t** buffer, uint32_t* length, uint16_t* tag) override {
    if (buffer == nullptr || length == nullptr || tag == nullptr) return -1;
    const int32_t lock = Lock();
    if (lock != 0) return lock;
    ovnCSerialStream stream(OVN_DATA_SERIAL_CAPACITY);
    const int32_t rc = m_Record.Serialize(stream);
    *length = static_cast<uint32_t>(stream.GetLength());
    *buffer = stream.Detach(*tag);
    const int32_t unlock = Unlock();
    return rc != 0 ? rc : unlock;
  }

  // Copies without locking.
  virtual void SetRecord(const T& record) { m_Record = record; }
  // Locks the source, copies its record, unlocks the source.
  virtual int32_t CopyRecordFrom(ovnCData<T>* source) {
    if (source == nullptr) return -1;
    const int32_t lock = source->Lock();
    if (lock != 0) return lock;
    m_Record = source->m_Record;
    return source->Unlock();
  }
  // CopyRecordFrom under this object's lock too (taken first).
  int32_t CopyFrom(ovnCData<T>* source);
  void GetRecord(T& record) const { record = m_Record; }
  // Under this object's lock; nothing copied when the lock fails.
  int32_t Store(const T& record) {
    const int32_t lock = Lock();
    if (lock != 0) return lock;
    m_Record = record;
    return Unlock();
  }
  int32_t Load(T& record) {
    const int32_t lock = Lock();
    if (lock != 0) return lock;
    record = m_Record;
    return Unlock();
  }

 protected:
  T m_Record{};
};

template <typename T>
int32_t ovnCData<T>::CopyFrom(ovnCData<T>* source) {
  if (source == nullptr) return -1;
  if (m_bLockRequested == 1 && (m_bLockReady == 0 || Lock() != 0)) {
    Post(__LINE__, "Failed to copy data");
    return -1;
  }
  const int32_t srcLock = source->Lock();
  if (srcLock == 0) {
    CopyRecordFrom(source);
    source->Unlock();
  }
  const int32_t unlock = m_bLockRequested == 1 ? Unlock() : 0;
  return srcLock != 0 ? srcLock : unlock;
}

template <typename T>
int32_t ovnCData<T>::SetData(ovnCData<>* source) {
  if (source == nullptr || m_ID == 0 || m_nSize == 0 || source->GetDataID() != m_ID) return -1;

  // Size and format tag name the record type; the cast guards against two
  // record types that happen to share both.
  auto* typed = dynamic_cast<ovnCData<T>*>(source);
  if (typed != nullptr && source->GetSize() == m_nSize && source->GetFormatTag() == m_nFormatTag) {
    return CopyFrom(typed);
  }

  // Different record types meet through the serial form.
  const bool savedSetting =
      (source->GetDataID() & OVN_OWNER_SAVED_SETTINGS) == OVN_OWNER_SAVED_SETTINGS;
  uint8_t* buffer = nullptr;
  uint32_t length = 0;
  uint16_t tag = 0;
  if (savedSetting) {
    if (source->GetSerialData(&buffer, &length, &tag) != 0 || buffer == nullptr || length == 0) {
      delete[] buffer;
      return -1;
    }
  } else {
    if (m_nFormatTag != OVN_DATA_FORMAT_TYPED || source->GetFormatTag() != OVN_DATA_FORMAT_SERIAL)
      return -1;
    const int32_t rc = source->GetSerialData(&buffer, &length, &tag);
    if (rc != 0) {
      delete[] buffer;
      return rc;
    }
    if (buffer == nullptr || length == 0) {
      delete[] buffer;
      return 0;
    }
  }
  if (Lock() != 0) {
    delete[] buffer;
    return -1;
  }
  const int32_t rc = ovndata_detail::ReadRecord(m_Record, buffer, length, tag);
  Unlock();
  delete[] buffer;
  return rc;
}
