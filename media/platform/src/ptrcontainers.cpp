// Pointer arrays and the pointer list.
#include "media/ptrcontainers.h"

#include <algorithm>
#include <cstdlib>
#include <cstring>

namespace {

// Keeps pointers in pool-backed arrays and in a heap-allocated linked list. Both array classes
// hand storage changes to set_capacity, range checks to range_ok and searches to find_from_end, so
// they share one set of rules: m_last is the index of the last item, -1 when empty, and slots up
// to it are packed. Adding an item may replace the storage, so a pointer into an array does not
// outlive a growth. The list unlinks a node first and then gives it to FreeNode, which keeps the
// count. The containers hold bare pointers and do not free what these point to.
constexpr int32_t kCapacityRound = 64;

// Shared by both arrays: storage of `count` slots (rounded up to 64) in
// place of the current one.
int32_t set_capacity(SysPool pool, void**& items, int32_t& capacity, int32_t last, int32_t count) {
  // A count that would cut off stored items is refused, so last stays a valid index in the new
  // storage.
  if (count <= 0 || count <= last) return kSysBadArg;
  // Keeps the rounding below from overflowing int32_t.
  if (count > 0x7FFFFFFF - kCapacityRound) return kSysNoMemory;
  const int32_t raised = (count + kCapacityRound - 1) / kCapacityRound * kCapacityRound;
  // Nothing is done when the rounded size equals the present capacity or would leave no spare
  // slot. A smaller size that still leaves one does shrink the storage.
  if (raised <= last + 1 || raised == capacity) return kSysOk;
  // The old block is freed only after the copy, so a failed allocation leaves the array as it was.
  auto* fresh = static_cast<void**>(SysMemAlloc(pool, sizeof(void*) * static_cast<size_t>(raised)));
  if (!fresh) return kSysNoMemory;
  if (items)
    std::memcpy(fresh, items, sizeof(void*) * static_cast<size_t>(std::min(capacity, raised)));
  SysMemFree(pool, items);
  items = fresh;
  capacity = raised;
  return kSysOk;
}

bool range_ok(int32_t index, int32_t count, int32_t last) {
  return index >= 0 && index <= last && count > 0 && index + count <= last + 1;
}

// Order is kept and capacity does not shrink. The caller must have passed range_ok first, since
// nothing is checked here.
void remove_range(void** items, int32_t& last, int32_t index, int32_t count) {
  const int32_t after = last + 1 - (index + count);
  if (after > 0) std::memmove(items + index, items + index + count, sizeof(void*) * after);
  last -= count;
}

// Searching downwards gives the highest index when an item is stored twice. An empty array (last
// -1) skips the loop and is never read.
int32_t find_from_end(void* const* items, int32_t last, const void* item) {
  for (int32_t i = last; i >= 0; --i)
    if (items[i] == item) return i;
  return -1;
}

}  // namespace

// The step is only a request, which set_capacity then rounds up to 64: from 0, 0 + 32 becomes 64;
// from 64, 96 becomes 128; from 128, 128 + 320 is already 448.
int32_t SysPtrGrowthStep(int32_t capacity) {
  if (capacity <= 64) return 32;
  if (capacity <= 1024) return 320;
  if (capacity <= 5120) return 1024;
  if (capacity <= 20480) return 512;
  if (capacity <= 204800) return 128;
  return 32;
}

// ---- CMPtrArray ------------------------------------------------------------

CMPtrArray::CMPtrArray(SysPool pool) : m_pool(pool) {}

CMPtrArray::~CMPtrArray() {
  m_last = -1;
  SysMemFree(m_pool, m_items);
}

int32_t CMPtrArray::SetCapacity(int32_t count) {
  return set_capacity(m_pool, m_items, m_capacity, m_last, count);
}

int32_t CMPtrArray::Add(void* item) {
  if (m_last + 1 >= m_capacity && SetCapacity(m_capacity + SysPtrGrowthStep(m_capacity)) != 0)
    return -1;
  m_items[++m_last] = item;
  return m_last;
}

int32_t CMPtrArray::RemoveAt(int32_t index, int32_t count) {
  if (!range_ok(index, count, m_last)) return kSysBadArg;
  remove_range(m_items, m_last, index, count);
  return kSysOk;
}

int32_t CMPtrArray::Find(const void* item) const { return find_from_end(m_items, m_last, item); }

// ---- CMPtrVector -----------------------------------------------------------

CMPtrVector::CMPtrVector(SysPool pool) : m_pool(pool) {}

CMPtrVector::~CMPtrVector() {
  RemoveAll();
  SysMemFree(m_pool, m_items);
}

int32_t CMPtrVector::SetCapacity(int32_t count) {
  return set_capacity(m_pool, m_items, m_capacity, m_last, count);
}

// The sign of n picks the growth policy for |n| more items: positive grows by exactly n, negative
// by at least the usual step. With 60 items in 64 slots, n = -10 lacks 6 slots but asks for 64 +
// 32, giving 128; n = -200 lacks 196 and asks for 260, giving 320. Answers 1 or 0, not a status
// code.
int32_t CMPtrVector::EnsureRoom(int32_t n) {
  int32_t grow;
  if (n > 0) {
    if (m_last + n < m_capacity) return 1;
    grow = n;
  } else {
    const int32_t k = -n;
    if (m_last + k < m_capacity) return 1;
    grow = std::max(SysPtrGrowthStep(m_capacity), m_last + k + 1 - m_capacity);
  }
  return SetCapacity(m_capacity + grow) == kSysOk ? 1 : 0;
}

int32_t CMPtrVector::Add(void* item) {
  if (m_last + 1 >= m_capacity && SetCapacity(m_capacity + SysPtrGrowthStep(m_capacity)) != 0)
    return -1;
  m_items[++m_last] = item;
  return m_last;
}

// Adds at the end and then rotates the item down to its place, so growth is handled in Add alone.
// With index equal to the old count, Move finds both positions equal and does nothing.
int32_t CMPtrVector::InsertAt(int32_t index, void* item) {
  if (index < 0 || index > Count()) return kSysBadArg;
  if (Add(item) < 0) return kSysNoMemory;
  Move(m_last, index);
  return kSysOk;
}

int32_t CMPtrVector::RemoveAt(int32_t index, int32_t count) {
  if (!range_ok(index, count, m_last)) return kSysBadArg;
  remove_range(m_items, m_last, index, count);
  return kSysOk;
}

// Answers the index of the first item added, so -1 stands for an empty source as well as for lack
// of memory.
int32_t CMPtrVector::Append(const CMPtrVector& other) {
  const int32_t n = other.Count();
  if (n == 0 || !EnsureRoom(-n)) return -1;
  const int32_t first = m_last + 1;
  std::memcpy(m_items + first, other.m_items, sizeof(void*) * n);
  m_last += n;
  return first;
}

// Unlike Append, an empty source is a success here. m_last is set only once the pointers are in
// place.
int32_t CMPtrVector::Copy(const CMPtrVector& other) {
  RemoveAll();
  const int32_t n = other.Count();
  if (n == 0) return kSysOk;
  if (!EnsureRoom(-n)) return kSysNoMemory;
  std::memcpy(m_items, other.m_items, sizeof(void*) * n);
  m_last = n - 1;
  return kSysOk;
}

// The items between the two positions shift by one to close the gap: in A B C D, Move(1, 3) gives
// A C D B and Move(3, 1) gives A D B C. Answers 1 when something moved, else 0.
int32_t CMPtrVector::Move(int32_t from, int32_t to) {
  if (from == to || from < 0 || to < 0 || from > m_last || to > m_last) return 0;
  void* moving = m_items[from];
  if (from < to)
    std::memmove(m_items + from, m_items + from + 1, sizeof(void*) * (to - from));
  else
    std::memmove(m_items + to + 1, m_items + to, sizeof(void*) * (from - to));
  m_items[to] = moving;
  return 1;
}

int32_t CMPtrVector::Swap(int32_t first, int32_t second) {
  if (first == second || first < 0 || second < 0 || first > m_last || second > m_last) return 0;
  std::swap(m_items[first], m_items[second]);
  return 1;
}

int32_t CMPtrVector::Find(const void* item) const { return find_from_end(m_items, m_last, item); }

// ---- CMPtrList ---------------------------------------------------------------

CMPtrList::~CMPtrList() { RemoveAll(); }

CMPtrList::Node* CMPtrList::AllocNode() { return static_cast<Node*>(std::malloc(sizeof(Node))); }

void CMPtrList::FreeNodeStorage(Node* node) { std::free(node); }

// Counts the node but does not link it; the caller must set the neighbours' pointers and the head
// or tail.
CMPtrList::Node* CMPtrList::NewNode(Node* previous, Node* next) {
  Node* node = AllocNode();
  if (!node) return nullptr;
  node->previous = previous;
  node->next = next;
  node->data = nullptr;
  ++m_count;
  return node;
}

// The node must be unlinked already: when the last one goes, RemoveAll walks from m_head and would
// otherwise free it again.
void CMPtrList::FreeNode(Node* node) {
  FreeNodeStorage(node);
  if (--m_count == 0) RemoveAll();
}

// The position must not be null; it becomes null after the last node. The result is a reference
// into the node, so the caller can replace the stored pointer.
void*& CMPtrList::GetNext(Position& position) {
  Node* node = position;
  position = node->next;
  return node->data;
}

CMPtrList::Position CMPtrList::AddTail(void* item) {
  Node* node = NewNode(m_tail, nullptr);
  if (!node) return nullptr;
  node->data = item;
  if (m_tail)
    m_tail->next = node;
  else
    m_head = node;
  m_tail = node;
  return node;
}

// Null means an empty list, or a stored null pointer.
void* CMPtrList::RemoveHead() {
  Node* old = m_head;
  if (!old) return nullptr;
  void* item = old->data;
  m_head = old->next;
  if (m_head)
    m_head->previous = nullptr;
  else
    m_tail = nullptr;
  FreeNode(old);
  return item;
}

// The position must be a live node of this list; apart from null, this is not checked.
void CMPtrList::RemoveAt(Position position) {
  if (!position) return;
  if (position->previous)
    position->previous->next = position->next;
  else
    m_head = position->next;
  if (position->next)
    position->next->previous = position->previous;
  else
    m_tail = position->previous;
  FreeNode(position);
}

// Frees through FreeNodeStorage rather than FreeNode, which would call back into this method when
// the count reached zero.
void CMPtrList::RemoveAll() {
  for (Node* n = m_head; n;) {
    Node* next = n->next;
    FreeNodeStorage(n);
    n = next;
  }
  m_head = m_tail = nullptr;
  m_count = 0;
}
