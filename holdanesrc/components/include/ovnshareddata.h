// Shared route-data objects: one heap object owns a route list, a maneuver
// list or a set of path lists; every consumer holds one counted reference
// through an ovnTSharedDataRef, and the last Release destroys the list and
// the object. Objects are handed on by reference (kind 3) or in serial form
// (kind 4); SetData between them is refused.
//
// Serial form, little-endian: u32, i32, i32 header values, then for a single
// list a presence byte and the list's form, for a set of path lists an i32
// count and each list's form.
#pragma once

#include <cstdint>

#include "ovndata.h"

#define OVN_DATA_FORMAT_SHARED 3
#define OVN_SHARED_SERIAL_CAPACITY 1024

// L is the list type; Set makes it a counted set of lists (the path lists).
template <typename L, bool Set = false>
class ovnTSharedData : public ovnCData<> {
 public:
  explicit ovnTSharedData(ovnDataID_t id) : ovnCData<>(id, sizeof(ovnTSharedData), 1) {
    m_nFormatTag = OVN_DATA_FORMAT_SHARED;
  }
  ovnTSharedData(const ovnTSharedData&) = delete;
  ovnTSharedData& operator=(const ovnTSharedData&) = delete;

  // Shared objects travel by reference or in serial form only.
  int32_t SetData(ovnCData<>*) override { return -1; }

  int32_t SetSerialData(ovnDataID_t, uint8_t* buffer, uint32_t length, uint16_t tag) override {
    ovnCSerialStream stream(OVN_DATA_SERIAL_CAPACITY);
    stream.Attach(buffer, static_cast<int32_t>(length), tag);
    const int32_t rc = Deserialize(stream);
    uint16_t ignored = 0;
    stream.Detach(ignored);
    return rc == 0 ? 0 : -1;
  }

  int32_t GetSerialData(uint8_t** buffer, uint32_t* length, uint16_t* tag) override {
    if (buffer == nullptr || length == nullptr || tag == nullptr) return -1;
    ovnCSerialStream stream(OVN_SHARED_SERIAL_CAPACITY);
    if (Serialize(stream) != 0) return -1;
    *length = static_cast<uint32_t>(stream.GetLength());
    *buffer = stream.Detach(*tag);
    return 0;
  }

  int32_t AddRef() {
    if (Lock() != 0) return -1;
    ++m_nRefCount;
    return Unlock();
  }
  // Destroys the object once the count it brought down reaches 0, after
  // leaving the lock (the lock dies with the object).
  int32_t Release() {
    if (Lock() != 0) return -1;
    const int32_t left = --m_nRefCount;
    Unlock();
    if (left == 0) Destroy();
    return 0;
  }
  int32_t GetRefCount() const { return m_nRefCount; }

  // Takes the list (or the set of `count` lists) over.
  void SetList(L* list) {
    FreeLists();
    m_pList = list;
  }
  void SetLists(L** lists, int32_t count) {
    FreeLists();
    m_ppLists = lists;
    m_nCount = lists != nullptr ? count : 0;
  }
  L* GetList() const { return m_pList; }
  L* GetListAt(int32_t index) const {
    return index >= 0 && index < m_nCount ? m_ppLists[index] : nullptr;
  }
  int32_t GetListCount() const { return Set ? m_nCount : (m_pList != nullptr ? 1 : 0); }

  uint32_t m_nHeader1 = 0;
  int32_t m_nHeader2 = 1;
  int32_t m_nHeader3 = 0;

  int32_t Serialize(ovnCSerialStream& s) {
    s << m_nHeader1 << m_nHeader2 << m_nHeader3;
    if constexpr (Set) {
      s << m_nCount;
      for (int32_t i = 0; i < m_nCount; ++i) m_ppLists[i]->Serialize(s);
      return 0;
    } else {
      s << static_cast<uint8_t>(m_pList != nullptr ? 1 : 0);
      return m_pList != nullptr ? m_pList->Serialize(s) : 0;
    }
  }

  int32_t Deserialize(ovnCSerialStream& s) {
    FreeLists();
    s >> m_nHeader1 >> m_nHeader2 >> m_nHeader3;
    if constexpr (Set) {
      int32_t count = 0;
      s >> count;
      // Every list takes at least one byte of form.
      if (s.IsFailed() || count < 0 || count > s.GetRemaining()) return -1;
      if (count == 0) return 0;
      L** lists = new L*[count];
      for (int32_t i = 0; i < count; ++i) lists[i] = new L(nullptr);
      m_ppLists = lists;
      m_nCount = count;
      for (int32_t i = 0; i < count; ++i) {
        if (m_ppLists[i]->Deserialize(s) != 0) return -1;
      }
      return 0;
    } else {
      uint8_t present = 0;
      s >> present;
      if (s.IsFailed()) return -1;
      if (present != 1) return 0;
      m_pList = new L();
      return m_pList->Deserialize(s);
    }
  }

 private:
  ~ovnTSharedData() override = default;

  void Destroy() {
    FreeLists();
    delete this;
  }
  void FreeLists() {
    delete m_pList;
    m_pList = nullptr;
    for (int32_t i = 0; i < m_nCount; ++i) delete m_ppLists[i];
    delete[] m_ppLists;
    m_ppLists = nullptr;
    m_nCount = 0;
  }

  int32_t m_nRefCount = 0;
  L* m_pList = nullptr;
  int32_t m_nCount = 0;
  L** m_ppLists = nullptr;
};

// A consumer's hold on one shared object, or none.
template <typename L, bool Set = false>
class ovnTSharedDataRef {
 public:
  using Shared = ovnTSharedData<L, Set>;

  ovnTSharedDataRef() = default;
  ovnTSharedDataRef(const ovnTSharedDataRef&) = delete;
  ovnTSharedDataRef& operator=(const ovnTSharedDataRef&) = delete;
  virtual ~ovnTSharedDataRef() { Reset(); }

  // A delivery: a shared object is held by reference, a serial one rebuilt.
  virtual int32_t OnData(ovnCData<>* data) {
    if (data == nullptr) return -1;
    if (data->GetFormatTag() == OVN_DATA_FORMAT_SHARED) {
      auto* shared = dynamic_cast<Shared*>(data);
      if (shared == nullptr) return -1;
      Assign(shared);
      return 0;
    }
    if (data->GetFormatTag() == OVN_DATA_FORMAT_SERIAL) {
      uint8_t* buffer = nullptr;
      uint32_t length = 0;
      uint16_t tag = 0;
      int32_t rc = 0;
      if (data->GetSerialData(&buffer, &length, &tag) == 0 && buffer != nullptr && length > 0)
        rc = OnSerialData(data->GetDataID(), buffer, length, tag);
      delete[] buffer;
      return rc;
    }
    return 0;
  }

  virtual int32_t OnSerialData(ovnDataID_t id, uint8_t* buffer, uint32_t length, uint16_t tag) {
    Reset();
    auto* shared = new Shared(id);
    shared->AddRef();
    if (shared->SetSerialData(id, buffer, length, tag) != 0) {
      shared->Release();
      return -1;
    }
    m_pShared = shared;
    return 0;
  }

  // The new object is counted before the old one is let go, so assigning
  // what is already held keeps it alive.
  Shared* Assign(Shared* shared) {
    if (shared != nullptr) shared->AddRef();
    Shared* old = m_pShared;
    m_pShared = shared;
    if (old != nullptr) old->Release();
    return shared;
  }
  Shared* Assign(const ovnTSharedDataRef& other) { return Assign(other.m_pShared); }
  void Reset() {
    Shared* old = m_pShared;
    m_pShared = nullptr;
    if (old != nullptr) old->Release();
  }
  Shared* Get() const { return m_pShared; }

 private:
  Shared* m_pShared = nullptr;
};
