// The engine's name containers: the string pool (one copy of each distinct
// text in a red-black tree whose nodes live by index in a paged array), the
// named-object list, the string set of unique texts, the per-map feature
// type tables read from "!"-prefixed configuration lines, and the lazy-load
// lock. None of them locks itself: the engine builds them while loading the
// map configuration, on one thread.
#pragma once

#include <cstdint>

#include "kx/kxstring.h"

class kxCAllocator;

// ---- paged array ----

struct kxPagedArrayDesc {
  uint32_t elementSize;
  uint32_t pageCapacity;       // elements of every later page
  uint32_t firstPageCapacity;  // elements of the first page
  uint32_t growth;             // growth step of a page (0: none)
  bool mayAddPages;
  bool powerOfTwo;  // page sizes 1 << shift
  uint32_t shift;
  kxCAllocator* allocator;       // explicit, or null
  const int32_t* allocatorList;  // indexes of kxGetAllocator to try in order
  uint32_t allocatorCount;
};

class kxCPagedArray {
 public:
  explicit kxCPagedArray(const kxPagedArrayDesc& desc) : m_desc(desc) {}
  ~kxCPagedArray() { Clear(); }
  kxCPagedArray(const kxCPagedArray&) = delete;
  kxCPagedArray& operator=(const kxCPagedArray&) = delete;

  // Element address, null beyond the count.
  void* At(uint32_t index) const;
  // Copies the element in; false when no page can take it.
  bool Append(const void* element);
  void Clear();
  uint32_t Count() const { return m_count; }
  uint32_t PageCount() const { return m_pageCount; }

 private:
  struct Page {
    uint8_t* data;
    uint32_t count;
    uint32_t capacity;
    kxCAllocator* allocator;  // null: the runtime heap
  };
  bool AddPage();

  kxPagedArrayDesc m_desc;
  Page* m_pages = nullptr;
  uint32_t m_pageCount = 0;
  uint32_t m_pageSlots = 0;
  uint32_t m_count = 0;
  uint32_t m_failures = 0;
};

// ---- name tree ----

struct kxNameNode {
  const char* key;
  int32_t left, right;  // 0: none
  int32_t parent;       // -1 for the root
  int32_t colour;       // 1 red, 0 black
};

class kxCNameTree {
 public:
  static constexpr uint32_t kMaxNames = 0xFFFFFFFAu;
  // The node storage gets its sentinel node 0.
  explicit kxCNameTree(kxCPagedArray* nodes);
  // Node index holding the text, 0 when none.
  int32_t Find(const char* text) const;
  // False when the tree is full or no node can be added. With `nodeIndex`
  // >= 0 the node is written into that (existing) element.
  bool Insert(const char* text, int32_t nodeIndex = -1);
  uint32_t Count() const { return m_count; }
  int32_t Root() const { return m_root; }
  kxNameNode* Node(int32_t index) const { return static_cast<kxNameNode*>(m_nodes->At(index)); }
  // Depth of the deepest node (for balance checks).
  uint32_t Depth() const;

 private:
  void RotateLeft(int32_t x);
  void RotateRight(int32_t x);
  uint32_t DepthOf(int32_t node) const;

  kxCPagedArray* m_nodes;
  uint32_t m_count = 0;
  int32_t m_root = 0;
};

// ---- string pool ----

class kxCStringPool {
 public:
  // engineHeap: copies and tree nodes from the engine heap, else from the
  // general heap (a pool that outlives the engine heaps).
  explicit kxCStringPool(bool engineHeap = true) : m_engineHeap(engineHeap) {}
  ~kxCStringPool() { Clear(); }
  kxCStringPool(const kxCStringPool&) = delete;
  kxCStringPool& operator=(const kxCStringPool&) = delete;

  // The pool's copy of the text (the same pointer for equal texts); null
  // when no copy can be made or inserted.
  const char* Intern(const char* text);
  void Clear();
  const kxCNameTree* Tree() const { return m_tree; }

 private:
  bool m_engineHeap;
  kxCPagedArray* m_nodes = nullptr;
  kxCNameTree* m_tree = nullptr;
};

// ---- named-object list ----

class kxCNamedList {
 public:
  ~kxCNamedList() { Clear(); }
  void* Find(const char* name) const;
  bool Add(const char* name, void* object);
  void Clear();
  int32_t Count() const { return m_count; }

 private:
  struct Entry {
    kxCString name;
    void* object;
  };
  Entry* m_entries = nullptr;
  int32_t m_count = 0;
  int32_t m_capacity = 0;
};

// ---- string set ----

class kxCStringSet {
 public:
  ~kxCStringSet() { Free(); }
  // Index of the text (existing or appended); -1 when it cannot be added
  // (no memory, or the 16-bit count is full).
  int32_t Add(const char* text);
  int32_t Find(const char* text) const;
  void Free();
  uint16_t Count() const { return m_count; }
  const char* At(uint16_t i) const { return i < m_count ? m_texts[i] : nullptr; }

 private:
  char** m_texts = nullptr;
  uint16_t m_count = 0;
  uint16_t m_capacity = 0;
};

// ---- feature types ----

struct kxFeaturePair {
  uint16_t type;  // compared by its low 8 bits
  uint16_t subtype;
};

struct kxFeatureTypeEntry {
  int16_t index;  // -1 until registered
  char* name;
  uint16_t pairCount;
  kxFeaturePair* pairs;
};

struct kxCFeatureTypeTable {
  int32_t refCount;
  uint16_t entryCount;
  kxFeatureTypeEntry* entries;
  struct Merged {
    uint16_t type, subtype;
    uint16_t entry;
  };
  Merged* merged;
  uint32_t mergedCount;
};

constexpr uint32_t kxFeatureNameMax = 149;

// One shared table slot per loaded map.
class kxCFeatureTypes {
 public:
  ~kxCFeatureTypes() { Free(); }
  bool Create(uint16_t mapCount);
  void Free();
  // A new table with `entryCount` empty entries in the map's slot.
  bool NewTable(uint16_t mapSlot, uint16_t entryCount);
  // Parses "!name! count type subtype ..." into the entry; true when parsed
  // and none of its pairs belongs to another entry of the table.
  bool Register(uint16_t mapSlot, const char* text, uint32_t length, uint16_t entryIndex);
  // Builds the merged indexes; slots without a table share the first slot's
  // when `share` is set.
  void Finish(bool share);
  static const kxFeatureTypeEntry* Lookup(const kxCFeatureTypeTable* table, kxFeaturePair pair);
  kxCFeatureTypeTable* Table(uint16_t mapSlot) const;

 private:
  kxCFeatureTypeTable** m_slots = nullptr;
  uint16_t m_count = 0;
};

// ---- lazy-load lock ----

bool kxLazyLockInit();
void kxLazyLockRelease();
void kxLazyLockEnter(int32_t slot);
void kxLazyLockLeave(int32_t slot);
