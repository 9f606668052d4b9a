// The media suite's containers of untyped pointers; none owns what it
// points to, none locks. CMPtrArray and CMPtrVector take their storage from
// a memory pool (media/sys.h; null: the C heap) and grow by the step table
// of SysPtrGrowthStep, capacities rounded up to multiples of 64. CMPtrList
// is a doubly linked list with its nodes on the C heap.
#pragma once

#include <cstdint>

#include "media/sys.h"

// The growth step for an array of this capacity: 32 up to 64, 320 up to
// 1024, 1024 up to 5120, 512 up to 20480, 128 up to 204800, then 32.
int32_t SysPtrGrowthStep(int32_t capacity);

class CMPtrArray {
 public:
  explicit CMPtrArray(SysPool pool = nullptr);
  virtual ~CMPtrArray();
  CMPtrArray(const CMPtrArray&) = delete;
  CMPtrArray& operator=(const CMPtrArray&) = delete;

  // 2 when count <= 0 or count <= the last index; 4 out of memory; else 0.
  int32_t SetCapacity(int32_t count);
  void RemoveAll() { m_last = -1; }
  // The new element's index, or -1 when the array cannot grow.
  int32_t Add(void* item);
  // 2 unless 0 <= index <= last index, count > 0 and index + count <= Count.
  int32_t RemoveAt(int32_t index, int32_t count = 1);
  // The highest index holding the pointer, or -1.
  int32_t Find(const void* item) const;

  int32_t Count() const { return m_last + 1; }
  int32_t Capacity() const { return m_capacity; }
  // Null outside 0..last index.
  void* GetAt(int32_t index) const {
    return index >= 0 && index <= m_last ? m_items[index] : nullptr;
  }

 private:
  SysPool m_pool;
  void** m_items = nullptr;
  int32_t m_capacity = 0;
  int32_t m_last = -1;
};

class CMPtrVector {
 public:
  explicit CMPtrVector(SysPool pool = nullptr);
  virtual ~CMPtrVector();
  CMPtrVector(const CMPtrVector&) = delete;
  CMPtrVector& operator=(const CMPtrVector&) = delete;

  int32_t SetCapacity(int32_t count);
  // n > 0: room for n more slots; n <= 0: room for -n more elements. 1 when
  // there is room afterwards, 0 when growing failed.
  int32_t EnsureRoom(int32_t n);
  void RemoveAll() { m_last = -1; }
  int32_t Add(void* item);
  // Before the element at index (index == Count appends). 2 out of range,
  // 4 out of memory, else 0.
  int32_t InsertAt(int32_t index, void* item);
  int32_t RemoveAt(int32_t index, int32_t count = 1);
  // Index of the first appended element; -1 when the other is empty or
  // there is no room.
  int32_t Append(const CMPtrVector& other);
  // 0 (also for an empty other), 4 out of memory.
  int32_t Copy(const CMPtrVector& other);
  // The element at `from` ends at `to`, those between shift by one. 1, or 0
  // when from == to or either is outside 0..last index.
  int32_t Move(int32_t from, int32_t to);
  int32_t Swap(int32_t first, int32_t second);
  int32_t Find(const void* item) const;

  int32_t Count() const { return m_last + 1; }
  int32_t Capacity() const { return m_capacity; }
  void* GetAt(int32_t index) const {
    return index >= 0 && index <= m_last ? m_items[index] : nullptr;
  }

 private:
  void** m_items = nullptr;
  SysPool m_pool;
  int32_t m_capacity = 0;
  int32_t m_last = -1;
};

class CMPtrList {
 public:
  struct Node {
    Node* next;
    Node* previous;
    void* data;
  };
  typedef Node* Position;

  CMPtrList() = default;
  virtual ~CMPtrList();
  CMPtrList(const CMPtrList&) = delete;
  CMPtrList& operator=(const CMPtrList&) = delete;

  bool IsEmpty() const { return m_count == 0; }
  int32_t GetCount() const { return m_count; }
  // The list must not be empty.
  void*& GetHead() { return m_head->data; }
  Position GetHeadPosition() const { return m_head; }
  Position GetTailPosition() const { return m_tail; }
  // The pointer at the position; the position moves on (null after the last).
  void*& GetNext(Position& position);
  // The new node's position, or null when out of memory.
  Position AddTail(void* item);
  // Null when empty.
  void* RemoveHead();
  void RemoveAt(Position position);
  void RemoveAll();

 protected:
  virtual Node* AllocNode();
  virtual void FreeNodeStorage(Node* node);

 private:
  Node* NewNode(Node* previous, Node* next);
  void FreeNode(Node* node);

  Node* m_head = nullptr;
  Node* m_tail = nullptr;
  int32_t m_count = 0;
};
