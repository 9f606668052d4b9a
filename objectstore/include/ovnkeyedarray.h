// Small keyed array of a record's bindings: four elements held in place,
// the rest in an overflow block that grows by four. Removal only marks an
// element; marked elements keep their place and value until Clear.
// Element i lives in place for i < 4, in the overflow block at i - 4 after.
#pragma once

#include <cstdint>
#include <new>
#include <utility>

#include "ovnpool.h"

template <class V>
class ovnCKeyedArray {
 public:
  struct Element {
    int32_t key = 0;
    V value{};
    bool removed = false;
  };

  ovnCKeyedArray() = default;
  ovnCKeyedArray(const ovnCKeyedArray& other) { CopyFrom(other); }
  ovnCKeyedArray& operator=(const ovnCKeyedArray& other) {
    if (this != &other) CopyFrom(other);
    return *this;
  }
  ~ovnCKeyedArray() { Clear(); }

  int32_t GetCount() const { return m_count; }
  int32_t GetCapacity() const { return m_capacity; }

  // Appends; returns the index, or -1 when the overflow block cannot grow.
  int32_t Add(int32_t key, const V& value) {
    if (m_count == m_capacity && !Grow(m_capacity + 4)) return -1;
    Element& e = At(m_count);
    e.key = key;
    e.value = value;
    e.removed = false;
    return m_count++;
  }

  // First element at `from` or later with the key and not marked; -1 if none.
  int32_t Find(int32_t key, int32_t from) const {
    if (from < 0) from = 0;
    for (int32_t i = from; i < m_count; ++i) {
      const Element& e = At(i);
      if (e.key == key && !e.removed) return i;
    }
    return -1;
  }

  bool Remove(int32_t key) {
    const int32_t i = Find(key, 0);
    if (i < 0) return false;
    At(i).removed = true;
    return true;
  }

  // A copy of the element; false for an index outside 0 .. count-1.
  bool Get(int32_t index, Element* out) const {
    if (index < 0 || index >= m_count || !out) return false;
    *out = At(index);
    return true;
  }

  void Clear() {
    for (int32_t i = 0; i < 4; ++i) m_inPlace[i] = Element();
    if (m_overflow) {
      for (int32_t i = 0; i < m_capacity - 4; ++i) m_overflow[i].~Element();
      ovnPoolFree(m_overflow);
      m_overflow = nullptr;
    }
    m_count = 0;
    m_capacity = 4;
  }

  Element& At(int32_t i) { return i < 4 ? m_inPlace[i] : m_overflow[i - 4]; }
  const Element& At(int32_t i) const { return i < 4 ? m_inPlace[i] : m_overflow[i - 4]; }

 private:
  bool Grow(int32_t capacity) {
    const int32_t extra = capacity - 4;
    void* mem = ovnPoolAlloc(sizeof(Element) * static_cast<std::size_t>(extra));
    if (!mem) return false;
    Element* block = static_cast<Element*>(mem);
    for (int32_t i = 0; i < extra; ++i) new (block + i) Element();
    for (int32_t i = 0; i < m_capacity - 4; ++i) {
      block[i] = m_overflow[i];
      m_overflow[i].~Element();
    }
    ovnPoolFree(m_overflow);
    m_overflow = block;
    m_capacity = capacity;
    return true;
  }

  void CopyFrom(const ovnCKeyedArray& other) {
    Clear();
    if (other.m_capacity > 4 && !Grow(other.m_capacity)) return;
    for (int32_t i = 0; i < other.m_count; ++i) Add(other.At(i).key, other.At(i).value);
  }

  int32_t m_count = 0;
  int32_t m_capacity = 4;
  Element* m_overflow = nullptr;
  Element m_inPlace[4];
};
