// Reference-counted base of every object the object store hands out, its
// smart pointer and the exported pointer wrappers. Ownership rules:
//  1. a static Create returns a new object with count 0 (no reference taken);
//  2. an object returned through an out argument carries one reference for
//     the caller;
//  3. an object passed in as a plain pointer is borrowed for the call.
// Counts are interlocked; everything else is used by one thread at a time.
#pragma once

#include <atomic>
#include <cstddef>
#include <cstdint>
#include <new>

#include "ovnpool.h"

class ovnCUDSObject {
 public:
  ovnCUDSObject() noexcept : m_refCount(0) {}
  ovnCUDSObject(const ovnCUDSObject&) = delete;
  ovnCUDSObject& operator=(const ovnCUDSObject&) = delete;

  virtual ~ovnCUDSObject();
  virtual uint32_t _AddRef();
  // At count 0: FinalRelease, then the virtual destructor, then the memory
  // goes back to the pool.
  virtual uint32_t _Release();
  virtual int32_t GetObjectType();
  // Reads the count without touching it, so it is safe on an unheld object.
  virtual uint32_t GetRefCount();
  virtual void FinalRelease();

  // Objects live in the memory pool; a failed allocation yields a null
  // object (the operators are non-throwing, so no constructor runs).
  static void* operator new(std::size_t size) noexcept { return ovnPoolAlloc(size); }
  static void* operator new[](std::size_t size) noexcept { return ovnPoolAlloc(size); }
  static void operator delete(void* p) noexcept { ovnPoolFree(p); }
  static void operator delete[](void* p) noexcept { ovnPoolFree(p); }
  static void* operator new(std::size_t, void* where) noexcept { return where; }
  static void operator delete(void*, void*) noexcept {}

 private:
  std::atomic<int32_t> m_refCount;
};

// Holds exactly one reference whenever it is not empty.
template <class T>
class ovnCUDSObjectPtr {
 public:
  ovnCUDSObjectPtr() noexcept : p(nullptr) {}
  ovnCUDSObjectPtr(T* other) : p(nullptr) { Assign(other); }
  ovnCUDSObjectPtr(const ovnCUDSObjectPtr& other) : p(nullptr) { Assign(other.p); }
  template <class U>
  ovnCUDSObjectPtr(const ovnCUDSObjectPtr<U>& other) : p(nullptr) {
    Assign(other.get());
  }
  ~ovnCUDSObjectPtr() { Release(); }

  ovnCUDSObjectPtr& operator=(T* other) {
    Assign(other);
    return *this;
  }
  ovnCUDSObjectPtr& operator=(const ovnCUDSObjectPtr& other) {
    Assign(other.p);
    return *this;
  }

  // Drops the held reference and becomes empty.
  void Release() {
    T* old = p;
    p = nullptr;
    if (old) static_cast<ovnCUDSObject*>(old)->_Release();
  }
  // Hands the raw pointer (and its reference) over; the pointer becomes empty.
  T* Detach() noexcept {
    T* old = p;
    p = nullptr;
    return old;
  }
  // Takes over a pointer whose reference the caller already owns.
  void Attach(T* other) {
    Release();
    p = other;
  }
  // Empties the pointer and gives the address of its raw pointer, for an
  // out argument that stores an object with one reference taken.
  T** Receive() {
    Release();
    return &p;
  }
  // The address of the raw pointer as it is, without releasing anything.
  T** AddressOfRaw() noexcept { return &p; }

  T* get() const noexcept { return p; }
  T* operator->() const noexcept { return p; }
  T& operator*() const noexcept { return *p; }
  operator T*() const noexcept { return p; }

 private:
  // New reference first, so assigning the held object never destroys it.
  void Assign(T* other) {
    if (other) static_cast<ovnCUDSObject*>(other)->_AddRef();
    T* old = p;
    p = other;
    if (old) static_cast<ovnCUDSObject*>(old)->_Release();
  }

  T* p;
};

// Exported wrapper: owns one heap holder (an ovnCUDSObjectPtr<T>) so that
// exported classes keep the template out of their own layout.
template <class T>
class ovnCUDSPtrWrapper {
 public:
  ovnCUDSPtrWrapper() : m_pHolder(NewHolder()) {}
  ovnCUDSPtrWrapper(const ovnCUDSPtrWrapper& other) : m_pHolder(NewHolder()) {
    if (m_pHolder && other.m_pHolder) *m_pHolder = *other.m_pHolder;
  }
  // Copying shares the object with a reference taken; the holders stay apart.
  ovnCUDSPtrWrapper& operator=(const ovnCUDSPtrWrapper& other) {
    if (this != &other && m_pHolder) {
      if (other.m_pHolder)
        *m_pHolder = *other.m_pHolder;
      else
        m_pHolder->Release();
    }
    return *this;
  }
  ~ovnCUDSPtrWrapper() {
    if (m_pHolder) {
      m_pHolder->~ovnCUDSObjectPtr<T>();
      ovnPoolFree(m_pHolder);
    }
  }

  ovnCUDSObjectPtr<T>& operator*() { return *m_pHolder; }
  const ovnCUDSObjectPtr<T>& operator*() const { return *m_pHolder; }
  // Address of the holder's raw pointer for an out argument; it does not
  // release what the holder holds, so use it on an empty holder only.
  T** operator&() { return m_pHolder->AddressOfRaw(); }
  bool HasHolder() const noexcept { return m_pHolder != nullptr; }

 private:
  static ovnCUDSObjectPtr<T>* NewHolder() {
    void* mem = ovnPoolAlloc(sizeof(ovnCUDSObjectPtr<T>));
    return mem ? ::new (mem) ovnCUDSObjectPtr<T>() : nullptr;
  }
  ovnCUDSObjectPtr<T>* m_pHolder;
};
static_assert(sizeof(ovnCUDSObjectPtr<ovnCUDSObject>) == sizeof(void*),
              "the holder's only field is the raw pointer");

template <class K>
class ovnCEntityNodeT;
class ovnBCASTNode;
class ovnCDbRefIDTree;
class ovnCDbTableStatusInfo;
class ovnCDbVariantList;
class ovnCOQLCondition;
class ovnCOQLEvalContext;
class ovnCOQLIdxCandidate;
class ovnCOQLParseResult;
class ovnCOQLParser;
class ovnCOidList;
class ovnCUDSDatabase;
class ovnCUDSErrorInfo;
class ovnCUDSObjectTypes;
class ovnCUDSQueryPivot;
class ovnCUDSRecordFilter;
class ovnCUDSRecordForestMgr;
class ovnCUDSRowsetCache;
class ovnCUDSSortPred;

#define OVN_UDS_WRAPPER(name, held) \
  class name : public ovnCUDSPtrWrapper<held> {};

OVN_UDS_WRAPPER(ovnBCASTNodePtr, ovnBCASTNode)
OVN_UDS_WRAPPER(ovnCDbRefIDNodePtr, ovnCEntityNodeT<int32_t>)
OVN_UDS_WRAPPER(ovnCDbRefIDTreePtr, ovnCDbRefIDTree)
OVN_UDS_WRAPPER(ovnCDbTableStatusInfoPtr, ovnCDbTableStatusInfo)
OVN_UDS_WRAPPER(ovnCDbVariantListPtr, ovnCDbVariantList)
OVN_UDS_WRAPPER(ovnCOQLConditionPtr, ovnCOQLCondition)
OVN_UDS_WRAPPER(ovnCOQLEvalContextPtr, ovnCOQLEvalContext)
OVN_UDS_WRAPPER(ovnCOQLIdxCandidatePtr, ovnCOQLIdxCandidate)
OVN_UDS_WRAPPER(ovnCOQLParseResultPtr, ovnCOQLParseResult)
OVN_UDS_WRAPPER(ovnCOQLParserPtr, ovnCOQLParser)
OVN_UDS_WRAPPER(ovnCOidListPtr, ovnCOidList)
OVN_UDS_WRAPPER(ovnCUDSDatabasePtr, ovnCUDSDatabase)
OVN_UDS_WRAPPER(ovnCUDSErrorInfoPtr, ovnCUDSErrorInfo)
OVN_UDS_WRAPPER(ovnCUDSObjectTypesPtr, ovnCUDSObjectTypes)
OVN_UDS_WRAPPER(ovnCUDSQueryPivotPtr, ovnCUDSQueryPivot)
OVN_UDS_WRAPPER(ovnCUDSRecordFilterPtr, ovnCUDSRecordFilter)
OVN_UDS_WRAPPER(ovnCUDSRecordForestMgrPtr, ovnCUDSRecordForestMgr)
OVN_UDS_WRAPPER(ovnCUDSRowsetCachePtr, ovnCUDSRowsetCache)
OVN_UDS_WRAPPER(ovnCUDSSortPredPtr, ovnCUDSSortPred)

#undef OVN_UDS_WRAPPER
