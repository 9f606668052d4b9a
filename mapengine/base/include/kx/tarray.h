// kxTArray: the engine's growable array. Elements are held by value (copy
// constructed, assigned and destroyed as C++ objects); the heap is chosen per
// instance: kxPoolHeap (the small-object pool) or kxRuntimeHeap (malloc).
// Allocation failure is a false result with the array unchanged. No locking:
// owners guard their arrays.
#pragma once

#include <cstdint>
#include <cstdlib>
#include <new>
#include <utility>

#include "kx/kxstring.h"
#include "kx/pool.h"

struct kxPoolHeap {
  static void* Alloc(uint32_t n) { return kxPoolAlloc(n); }
  static void Free(void* p) { kxPoolFree(p); }
};

struct kxRuntimeHeap {
  static void* Alloc(uint32_t n) { return std::malloc(n ? n : 1); }
  static void Free(void* p) { std::free(p); }
};

template <class T, class H = kxRuntimeHeap>
class kxTArray {
 public:
  explicit kxTArray(int32_t growStep = 10) : m_grow(growStep > 0 ? growStep : 10) {}
  kxTArray(const kxTArray& o) : m_grow(o.m_grow) { Assign(o); }
  kxTArray& operator=(const kxTArray& o) {
    Assign(o);
    return *this;
  }
  ~kxTArray() { Clear(); }

  bool Reserve(int32_t n) {
    if (n <= m_capacity) return true;
    if (n < 0 || static_cast<uint64_t>(n) * sizeof(T) > 0x7FFFFFFFu) return false;
    T* d = static_cast<T*>(H::Alloc(static_cast<uint32_t>(static_cast<uint64_t>(n) * sizeof(T))));
    if (!d) return false;
    for (int32_t i = 0; i < m_count; ++i) {
      new (&d[i]) T(m_data[i]);
      m_data[i].~T();
    }
    H::Free(m_data);
    m_data = d;
    m_capacity = n;
    return true;
  }

  bool Resize(int32_t n, const T& fill = T()) {
    if (n < 0) return false;
    if (n <= m_count) {
      for (int32_t i = n; i < m_count; ++i) m_data[i].~T();
      m_count = n;
      return true;
    }
    if (!Reserve(n)) return false;
    for (int32_t i = m_count; i < n; ++i) new (&m_data[i]) T(fill);
    m_count = n;
    return true;
  }

  bool Add(const T& e) {
    if (m_count >= m_capacity && !Reserve(m_capacity + m_grow)) return false;
    if (!Resize(m_count + 1)) return false;
    m_data[m_count - 1] = e;
    return true;
  }

  bool InsertAt(const T& e, int32_t index) {
    if (index < 0) return false;
    int32_t n = m_count > index ? m_count : index;
    if (n >= m_capacity && !Reserve(n + m_grow)) return false;
    if (!Resize(n + 1)) return false;
    for (int32_t i = n; i > index; --i) m_data[i] = m_data[i - 1];
    m_data[index] = e;
    return true;
  }

  void RemoveAt(int32_t index) {
    if (index < 0 || index >= m_count) return;
    for (int32_t i = index; i + 1 < m_count; ++i) m_data[i] = m_data[i + 1];
    m_data[m_count - 1].~T();
    --m_count;
  }

  bool Remove(const T* e) {
    if (!m_data || e < m_data || e >= m_data + m_count) return false;
    RemoveAt(static_cast<int32_t>(e - m_data));
    return true;
  }

  void Clear() {
    for (int32_t i = 0; i < m_count; ++i) m_data[i].~T();
    H::Free(m_data);
    m_data = nullptr;
    m_capacity = m_count = 0;
  }

  void Assign(const kxTArray& o) {
    if (&o == this) return;
    if (!Resize(o.m_count)) return;
    for (int32_t i = 0; i < o.m_count; ++i) m_data[i] = o.m_data[i];
    m_grow = o.m_grow;
  }

  int32_t GetCount() const { return m_count; }
  int32_t GetCapacity() const { return m_capacity; }
  int32_t GetGrowStep() const { return m_grow; }
  T* GetData() { return m_data; }
  const T* GetData() const { return m_data; }
  T& operator[](int32_t i) { return m_data[i]; }
  const T& operator[](int32_t i) const { return m_data[i]; }

 private:
  T* m_data = nullptr;
  int32_t m_capacity = 0;
  int32_t m_count = 0;
  int32_t m_grow;
};

// Value wrappers with C++ copy semantics for string elements.
struct kxPoolString {
  kxCString s;
  kxPoolString() = default;
  explicit kxPoolString(const char* t) { s.AssignCStr(t); }
  kxPoolString(const kxPoolString& o) { s.Assign(o.s); }
  kxPoolString& operator=(const kxPoolString& o) {
    s.Assign(o.s);
    return *this;
  }
  ~kxPoolString() { s.Release(); }
  const char* c_str() const { return s.c_str(); }
};

struct kxCrtString {
  kxCString s;
  kxCrtString() = default;
  explicit kxCrtString(const char* t) { s.AssignCStrCrt(t); }
  kxCrtString(const kxCrtString& o) { s.AssignCrt(o.s); }
  kxCrtString& operator=(const kxCrtString& o) {
    s.AssignCrt(o.s);
    return *this;
  }
  ~kxCrtString() { s.ReleaseCrt(); }
  const char* c_str() const { return s.c_str(); }
};

// A (key, value) pair of a configuration section.
struct kxStringPair {
  kxPoolString key;
  kxPoolString value;
};

typedef kxTArray<kxStringPair, kxPoolHeap> kxStringPairList;
// The engine's lists of 16-bit values (pool) and 32-bit values (runtime heap).
typedef kxTArray<uint16_t, kxPoolHeap> kxU16Array;
typedef kxTArray<uint32_t, kxRuntimeHeap> kxU32Array;

// A growable pointer array on the small-object pool: Resize sets the count
// and fills the new slots, Add grows by the step, Clear gives the storage back.
typedef kxTArray<void*, kxPoolHeap> kxPoolPtrArray;
