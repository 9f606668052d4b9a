// Collections the object store hands out: enumerators over a container
// (read in place: valid only while the container's owner lives and the
// container is unchanged), the object id list and the object type set.
#pragma once

#include <cstdint>
#include <set>
#include <vector>

#include "ovnudsobject.h"

template <class T, class C>
class ovnBCUDSEnum : public ovnCUDSObject {
 public:
  explicit ovnBCUDSEnum(const C& container)
      : m_begin(container.begin()),
        m_current(container.begin()),
        m_end(container.end()),
        m_count(static_cast<int32_t>(container.size())) {}
  void Reset() { m_current = m_begin; }
  // The container's size when the enumerator was made.
  int32_t GetCount() const { return m_count; }

 protected:
  typename C::const_iterator m_begin;
  typename C::const_iterator m_current;
  typename C::const_iterator m_end;
  int32_t m_count;
};

// Over plain values: Next copies the current element and steps on.
template <class T, class C>
class ovnCUDSEnum : public ovnBCUDSEnum<T, C> {
 public:
  explicit ovnCUDSEnum(const C& container) : ovnBCUDSEnum<T, C>(container) {}
  static ovnCUDSEnum* Create(const C& container) { return new ovnCUDSEnum(container); }
  // False at the end, leaving *out alone.
  bool Next(T* out) {
    if (this->m_current == this->m_end) return false;
    if (out) *out = *this->m_current;
    ++this->m_current;
    return true;
  }
};

// Over objects held as ovnCUDSObjectPtr<T>: Next gives each with one
// reference taken for the caller (null for an element without an object).
template <class T, class C>
class ovnCUDSObjectEnum : public ovnBCUDSEnum<T, C> {
 public:
  explicit ovnCUDSObjectEnum(const C& container) : ovnBCUDSEnum<T, C>(container) {}
  static ovnCUDSObjectEnum* Create(const C& container) { return new ovnCUDSObjectEnum(container); }
  bool Next(T** out) {
    if (this->m_current == this->m_end) return false;
    T* object = this->m_current->get();
    if (object) static_cast<ovnCUDSObject*>(object)->_AddRef();
    if (out) {
      *out = object;
    } else if (object) {
      static_cast<ovnCUDSObject*>(object)->_Release();
    }
    ++this->m_current;
    return true;
  }
};

typedef ovnCUDSEnum<int32_t, std::vector<int32_t>> ovnCOidEnum;
typedef ovnCUDSEnum<int32_t, std::set<int32_t>> ovnCTypeEnum;

// Object ids in insertion order; duplicates allowed.
class ovnCOidList : public ovnCUDSObject {
 public:
  // Count 0 references; null when memory runs out.
  static ovnCOidList* Create() { return new ovnCOidList(); }
  void Add(int32_t oid) { m_ids.push_back(oid); }
  // All three answer false for an index outside 0 .. count-1.
  bool GetAt(int32_t index, int32_t* oid) const;
  bool GetAt(int32_t index, int32_t** oid);
  bool SetAt(int32_t index, int32_t oid);
  // A new enumerator with one reference taken for the caller.
  bool GetEnum(ovnCOidEnum** out) const;
  int32_t GetCount() const { return static_cast<int32_t>(m_ids.size()); }
  void Clear() { m_ids.clear(); }
  // The list's own array, not a copy.
  void GetContainerPtr(std::vector<int32_t>** out) {
    if (out) *out = &m_ids;
  }

 private:
  std::vector<int32_t> m_ids;
};

// Object type (table) ids, ascending, no duplicates.
class ovnCUDSObjectTypes : public ovnCUDSObject {
 public:
  static ovnCUDSObjectTypes* Create() { return new ovnCUDSObjectTypes(); }
  void AddType(int32_t type) { m_types.insert(type); }
  void RemoveType(int32_t type) { m_types.erase(type); }
  bool HasType(int32_t type) const { return m_types.count(type) != 0; }
  int32_t GetCount() const { return static_cast<int32_t>(m_types.size()); }
  void Clear() { m_types.clear(); }
  bool EnumTypes(ovnCTypeEnum** out) const;

 private:
  std::set<int32_t> m_types;
};
