// Containers shared by the navigation engine and application: a growable
// pointer array, an intrusive singly linked list, a registry of objects
// keyed by identifier and name, and reference-counted named items.
// None takes a lock: an instance belongs to one thread at a time, or its
// owner guards it.
#pragma once

#include <cstdint>
#include <string>

// Growable array of untyped pointers. The base never frees elements; typed
// arrays derived from it decide, from the two flags, whether and how.
class ovnCPtrArray {
 public:
  ovnCPtrArray(bool isArray, bool autoDelete);
  virtual ~ovnCPtrArray();
  ovnCPtrArray(const ovnCPtrArray&) = delete;
  ovnCPtrArray& operator=(const ovnCPtrArray&) = delete;

  int32_t GetCount() const { return m_nCount; }
  int32_t GetCapacity() const { return m_nCapacity; }
  bool IsEmpty() const { return m_nCount == 0; }
  // Appends; a full block grows to count + max(count, 1).
  void Add(void* p);
  // Null when the index is negative or not below the count.
  void* GetAt(int32_t index) const;
  // Removes one pointer and moves the rest down; an invalid index does nothing.
  void RemoveAt(int32_t index);
  // Removes the last pointer; nothing on an empty array.
  void RemoveLast();
  // Empties the array and keeps the capacity.
  void RemoveAll() { m_nCount = 0; }

 protected:
  uint8_t m_bIsArray;
  uint8_t m_bAutoDelete;

 private:
  void** m_pData = nullptr;
  int32_t m_nCount = 0;
  int32_t m_nCapacity = 0;
};

// A node of ovnCLinkList: any record whose first member is this link.
struct ovnLinkNode {
  ovnLinkNode* m_pNext = nullptr;
};

// Intrusive singly linked list; it never allocates or frees nodes.
class ovnCLinkList {
 public:
  ovnCLinkList() = default;
  ~ovnCLinkList() = default;

  int32_t AddHead(ovnLinkNode* node);
  int32_t AddTail(ovnLinkNode* node);
  // Inserts so the node ends at `position`; -1 and nothing changed when the
  // position is above the count or the chain ends early.
  int32_t InsertAt(ovnLinkNode* node, int32_t position);
  // The first node, unlinked (its own link left as it was), or null.
  ovnLinkNode* RemoveHead();
  // The node when it was in the list (now unlinked), else null.
  ovnLinkNode* Remove(ovnLinkNode* node);
  // Node at `position`, null when position is negative or not below count.
  ovnLinkNode* GetAt(int32_t position) const;
  int32_t GetCount() const { return m_nCount; }
  ovnLinkNode* GetHead() const { return m_pHead; }
  ovnLinkNode* GetTail() const { return m_pTail; }
  // Forgets every node without touching them.
  int32_t RemoveAll();

 private:
  ovnLinkNode* m_pHead = nullptr;
  ovnLinkNode* m_pTail = nullptr;
  int32_t m_nCount = 0;
};

// Base of every object stored in ovnCNamedObjectMap: an identifier and a
// name; two keys are equal when both are.
class ovnCNamedObjectKey {
 public:
  ovnCNamedObjectKey(int32_t id, const char* name);
  ovnCNamedObjectKey(const ovnCNamedObjectKey& other);
  ovnCNamedObjectKey& operator=(const ovnCNamedObjectKey& other);
  virtual ~ovnCNamedObjectKey() = default;

  bool operator==(const ovnCNamedObjectKey& other) const;
  bool Matches(int32_t id, const char* name) const;
  void SetID(int32_t id) { m_nID = id; }
  int32_t GetID() const { return m_nID; }
  const std::string& GetName() const { return m_strName; }
  void ovnSetChangedFlag(uint8_t value) { m_bChanged = value; }
  uint8_t GetChangedFlag() const { return m_bChanged; }

 protected:
  int32_t m_nID;
  std::string m_strName;
  uint8_t m_bChanged = 0;
};

// Registry that owns its objects, in insertion order, one per key.
class ovnCNamedObjectMap {
 public:
  ovnCNamedObjectMap();
  ~ovnCNamedObjectMap();
  ovnCNamedObjectMap(const ovnCNamedObjectMap&) = delete;
  ovnCNamedObjectMap& operator=(const ovnCNamedObjectMap&) = delete;

  // 1 after taking the object over; 0 when its key is already stored (the
  // caller keeps the object).
  int32_t Insert(ovnCNamedObjectKey* object);
  ovnCNamedObjectKey* Find(int32_t id, const char* name) const;
  // 1 after deleting the object with that key; 0 when absent.
  int32_t Erase(int32_t id, const char* name);
  void DeleteAll();
  bool IsEmpty() const { return m_nCount == 0; }
  int32_t GetCount() const { return m_nCount; }

 private:
  struct Node {
    Node* next;
    Node* prev;
    ovnCNamedObjectKey* object;
  };
  Node* FindNode(int32_t id, const char* name) const;

  Node* m_pSentinel;
  int32_t m_nCount = 0;
};

// Reference-counted item with an identifier and a 47-character name.
class ovnCNamedItem {
 public:
  static constexpr int32_t kNameSize = 48;

  ovnCNamedItem();
  ovnCNamedItem(int32_t id, const char* name);
  virtual ~ovnCNamedItem();
  ovnCNamedItem(const ovnCNamedItem&) = delete;
  ovnCNamedItem& operator=(const ovnCNamedItem&) = delete;

  virtual void Clear();
  virtual bool IsValid() const { return m_nID != 0; }

  void SetID(int32_t id) { m_nID = id; }
  int32_t GetID() const { return m_nID; }
  const char* GetName() const { return m_szName; }
  void SetName(const char* name);
  void AddRef() { ++m_nRefCount; }
  // Deletes the item when the count reaches 0 (and returns 0); otherwise
  // the count before the release.
  int32_t Release();
  int32_t GetRefCount() const { return m_nRefCount; }
  bool IsShareable() const { return m_bShareable != 0; }
  void SetShareable(bool shareable) { m_bShareable = shareable ? 1 : 0; }
  bool IsShared() const { return m_nRefCount > 1; }

 protected:
  int32_t m_nID;
  char m_szName[kNameSize];
  int32_t m_nRefCount = 0;
  uint8_t m_bShareable = 1;
};

// Named item holding a typed data block ("MEDIA", "JPG", "TXT", ...).
class ovnCNamedDataItem : public ovnCNamedItem {
 public:
  static constexpr int32_t kTypeSize = 10;

  // Type texts longer than 9 characters are cut to 9.
  ovnCNamedDataItem(const char* type, const char* name);
  ~ovnCNamedDataItem() override;

  void Clear() override;
  bool IsValid() const override { return m_pData != nullptr; }

  // A zero-filled block of `length` bytes: null for 0 or a negative length
  // (the block held stays); the held block again when the length matches;
  // otherwise a new block (null, and the old one gone, when allocation fails).
  uint8_t* GetBuffer(int32_t length);
  uint8_t* GetData() const { return m_pData; }
  int32_t GetBufferSize() const { return m_nBufferSize; }
  void SetDataSize(int32_t bytes) { m_nDataSize = bytes; }
  int32_t GetDataSize() const { return m_nDataSize; }
  void SetDataRead(int32_t bytes) { m_nDataRead = bytes; }
  int32_t GetDataRead() const { return m_nDataRead; }
  const char* GetType() const { return m_szType; }

 private:
  int32_t m_nDataSize = 0;
  int32_t m_nDataRead = 0;
  char m_szType[kTypeSize];
  uint8_t* m_pData = nullptr;
  int32_t m_nBufferSize = 0;
};
