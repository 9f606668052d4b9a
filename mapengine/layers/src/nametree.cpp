// Name containers (see nametree.h). The tree is the textbook red-black
// insertion (Cormen et al., Introduction to Algorithms, 3rd ed., 13.3) over
// node indexes; node 0 is a black sentinel, so a missing child reads as a
// black leaf.
#include "kx/layers/nametree.h"

#include <algorithm>
#include <cstdlib>
#include <cstring>
#include <new>

#include "kx/heap.h"
#include "kx/ossvc.h"

// ---- paged array ----

bool kxCPagedArray::AddPage() {
  // The first page does not need mayAddPages; the flag governs growth beyond it, so without it the
  // array ends at the first page's capacity.
  if (m_pageCount > 0 && !m_desc.mayAddPages) return false;
  // Only the page table is reallocated, 8 slots at a time. Element data stays where it is, so
  // pointers returned by At remain valid while the array grows.
  if (m_pageCount == m_pageSlots) {
    const uint32_t slots = m_pageSlots + 8;
    auto* pages = static_cast<Page*>(std::realloc(m_pages, sizeof(Page) * slots));
    if (!pages) return false;
    m_pages = pages;
    m_pageSlots = slots;
  }
  uint32_t capacity = m_pageCount == 0 ? m_desc.firstPageCapacity : m_desc.pageCapacity;
  if (m_desc.powerOfTwo) capacity = 1u << m_desc.shift;
  if (capacity == 0) capacity = 1;
  const uint64_t bytes = static_cast<uint64_t>(capacity) * m_desc.elementSize;
  if (bytes > UINT32_MAX) return false;
  // m_failures persists between pages, so a listed allocator that has failed is not tried again
  // until Clear. With two in the list, a failure of the first moves on to the second, and when
  // that fails too, a is null and kxRuntimeAlloc is used. An allocator fixed in the descriptor
  // gets one attempt and no fallback.
  for (;;) {
    kxCAllocator* a = m_desc.allocator;
    if (!a && m_failures < m_desc.allocatorCount)
      a = kxGetAllocator(m_desc.allocatorList[m_failures]);
    void* data =
        a ? a->Alloc(static_cast<uint32_t>(bytes)) : kxRuntimeAlloc(static_cast<uint32_t>(bytes));
    if (data) {
      // The page remembers its allocator since later pages may come from another, and Clear must
      // return each block to its source.
      m_pages[m_pageCount++] = {static_cast<uint8_t*>(data), 0, capacity, a};
      return true;
    }
    // Try the next allocator of the list; the runtime heap comes last.
    if (m_desc.allocator || m_failures >= m_desc.allocatorCount) return false;
    ++m_failures;
  }
}

void* kxCPagedArray::At(uint32_t index) const {
  if (index >= m_count) return nullptr;
  uint32_t page, slot;
  // Append fills each page before starting another, so pages of equal size allow a direct
  // computation: with shift 3, index 13 is page 1, slot 5.
  if (m_desc.powerOfTwo) {
    page = index >> m_desc.shift;
    slot = index - (page << m_desc.shift);
  } else if (m_desc.firstPageCapacity == m_desc.pageCapacity && m_desc.pageCapacity) {
    page = index / m_desc.pageCapacity;
    slot = index - page * m_desc.pageCapacity;
  } else {
    // Pages of unequal size are walked. With a first page of 5 and later ones of 10, index 17
    // passes 5 and then 10 and ends in page 2, slot 2.
    page = 0;
    slot = index;
    while (page < m_pageCount && slot >= m_pages[page].count) slot -= m_pages[page++].count;
    if (page >= m_pageCount) return nullptr;
  }
  return m_pages[page].data + static_cast<size_t>(slot) * m_desc.elementSize;
}

bool kxCPagedArray::Append(const void* element) {
  if (m_pageCount == 0 || m_pages[m_pageCount - 1].count >= m_pages[m_pageCount - 1].capacity) {
    if (!AddPage()) return false;
  }
  Page& p = m_pages[m_pageCount - 1];
  std::memcpy(p.data + static_cast<size_t>(p.count) * m_desc.elementSize, element,
              m_desc.elementSize);
  ++p.count;
  ++m_count;
  return true;
}

void kxCPagedArray::Clear() {
  for (uint32_t i = 0; i < m_pageCount; ++i) {
    if (m_pages[i].allocator)
      m_pages[i].allocator->Free(m_pages[i].data);
    else
      kxRuntimeFree(m_pages[i].data);
  }
  std::free(m_pages);
  m_pages = nullptr;
  m_pageCount = m_pageSlots = m_count = m_failures = 0;
}

// ---- name tree ----

kxCNameTree::kxCNameTree(kxCPagedArray* nodes) : m_nodes(nodes) {
  // The sentinel must become element 0, so nodes has to be empty here. Its parent is -1, the mark
  // for no parent, because 0 already means no child. The constructor cannot report a failed
  // Append, so Intern checks the count afterwards.
  const kxNameNode sentinel{nullptr, 0, 0, -1, 0};
  m_nodes->Append(&sentinel);
}

int32_t kxCNameTree::Find(const char* text) const {
  int32_t n = m_root;
  while (n != 0) {
    const kxNameNode* node = Node(n);
    const int c = std::strcmp(text, node->key);
    if (c == 0) return n;
    n = c < 0 ? node->left : node->right;
  }
  return 0;
}

// x must have a right child y. y takes x's place under the parent, y's left subtree becomes x's
// right, and x becomes y's left child, so the name order is kept.
void kxCNameTree::RotateLeft(int32_t x) {
  kxNameNode* nx = Node(x);
  const int32_t y = nx->right;
  kxNameNode* ny = Node(y);
  nx->right = ny->left;
  if (ny->left != 0) Node(ny->left)->parent = x;
  ny->parent = nx->parent;
  if (nx->parent == -1)
    m_root = y;
  else if (Node(nx->parent)->left == x)
    Node(nx->parent)->left = y;
  else
    Node(nx->parent)->right = y;
  ny->left = x;
  nx->parent = y;
}

void kxCNameTree::RotateRight(int32_t x) {
  kxNameNode* nx = Node(x);
  const int32_t y = nx->left;
  kxNameNode* ny = Node(y);
  nx->left = ny->right;
  if (ny->right != 0) Node(ny->right)->parent = x;
  ny->parent = nx->parent;
  if (nx->parent == -1)
    m_root = y;
  else if (Node(nx->parent)->right == x)
    Node(nx->parent)->right = y;
  else
    Node(nx->parent)->left = y;
  ny->right = x;
  nx->parent = y;
}

// The tree stores the pointer, not a copy, so text must outlive the node. Equal names are not
// refused but go to the right; Intern calls Find first to keep its names unique. A nodeIndex above
// 0 reuses that existing element, which must not be linked in the tree, and a negative one
// appends.
bool kxCNameTree::Insert(const char* text, int32_t nodeIndex) {
  if (m_count >= kMaxNames) return false;
  int32_t parent = -1;
  bool left = false;
  for (int32_t n = m_root; n != 0;) {
    parent = n;
    left = std::strcmp(text, Node(n)->key) < 0;
    n = left ? Node(n)->left : Node(n)->right;
  }
  // New nodes are red, which leaves the number of black nodes on each path unchanged; only a red
  // parent then needs repair.
  const kxNameNode fresh{text, 0, 0, parent, 1};
  int32_t z;
  if (nodeIndex >= 0) {
    kxNameNode* slot = Node(nodeIndex);
    if (!slot || nodeIndex == 0) return false;
    *slot = fresh;
    z = nodeIndex;
  } else {
    z = static_cast<int32_t>(m_nodes->Count());
    if (!m_nodes->Append(&fresh)) return false;
  }
  if (parent == -1)
    m_root = z;
  else if (left)
    Node(parent)->left = z;
  else
    Node(parent)->right = z;

  // The test n > 0 excludes both the sentinel and the -1 of a missing parent before Node is
  // called.
  auto red = [&](int32_t n) { return n > 0 && Node(n)->colour == 1; };
  while (Node(z)->parent != -1 && red(Node(z)->parent)) {
    int32_t p = Node(z)->parent;
    int32_t g = Node(p)->parent;
    if (g == -1) break;
    if (p == Node(g)->left) {
      const int32_t u = Node(g)->right;
      // A red uncle allows recolouring alone: the grandparent turns red, and the check continues
      // from there, two levels up.
      if (red(u)) {
        Node(p)->colour = 0;
        Node(u)->colour = 0;
        Node(g)->colour = 1;
        z = g;
        continue;
      }
      // An inner grandchild is first turned to the outside, so that the single rotation below can
      // finish. z and p swap roles, hence the new lookup.
      if (z == Node(p)->right) {
        z = p;
        RotateLeft(z);
        p = Node(z)->parent;
        g = Node(p)->parent;
      }
      Node(p)->colour = 0;
      Node(g)->colour = 1;
      RotateRight(g);
    } else {
      // Mirror image of the branch above. Inserting a, b, c as nodes 1, 2, 3 ends here: c is red
      // under red b with a black uncle, so b turns black, a red, and RotateLeft(1) makes b the
      // root.
      const int32_t u = Node(g)->left;
      if (red(u)) {
        Node(p)->colour = 0;
        Node(u)->colour = 0;
        Node(g)->colour = 1;
        z = g;
        continue;
      }
      if (z == Node(p)->left) {
        z = p;
        RotateRight(z);
        p = Node(z)->parent;
        g = Node(p)->parent;
      }
      Node(p)->colour = 0;
      Node(g)->colour = 1;
      RotateLeft(g);
    }
  }
  // Recolouring can reach the root and turn it red; a black root is what every Insert starts from.
  Node(m_root)->colour = 0;
  ++m_count;
  return true;
}

uint32_t kxCNameTree::DepthOf(int32_t n) const {
  if (n == 0) return 0;
  return 1 + std::max(DepthOf(Node(n)->left), DepthOf(Node(n)->right));
}

uint32_t kxCNameTree::Depth() const { return DepthOf(m_root); }

// ---- string pool ----

namespace {

// The general heap's pages, for a pool that outlives every engine heap (and
// the engine's allocator objects).
class GeneralHeapPages final : public kxCAllocator {
 public:
  void* Alloc(uint32_t size) override { return std::malloc(size); }
  void* Realloc(void* block, uint32_t size) override { return std::realloc(block, size); }
  int32_t Free(void* block) override {
    std::free(block);
    return 0;
  }
  int32_t Usage() override { return 0; }
};

// Constant-initialised: it goes after every pool that may hold its pages.
constinit GeneralHeapPages g_generalPages;

}  // namespace

// Returns one stored copy for each distinct text, so results can be compared by pointer until
// Clear. The tree is built on first use.
const char* kxCStringPool::Intern(const char* text) {
  if (!text) return nullptr;
  if (!m_tree) {
    static const int32_t kAllocators[1] = {kxAllocEngineHeap};
    const kxPagedArrayDesc desc{
        sizeof(kxNameNode), 20, 20, 0, true, false, 0, m_engineHeap ? nullptr : &g_generalPages,
        kAllocators,        1};
    m_nodes = new (std::nothrow) kxCPagedArray(desc);
    if (!m_nodes) return nullptr;
    m_tree = new (std::nothrow) kxCNameTree(m_nodes);
    // A missing sentinel shows up as a count other than 1; Clear also copes with the half-built
    // pair.
    if (!m_tree || m_nodes->Count() != 1) {
      Clear();
      return nullptr;
    }
  }
  if (int32_t n = m_tree->Find(text)) return m_tree->Node(n)->key;
  const size_t len = std::strlen(text) + 1;
  if (len > UINT32_MAX) return nullptr;
  char* copy = static_cast<char*>(m_engineHeap ? kxMemAlloc(static_cast<uint32_t>(len), 0)
                                               : std::malloc(len));
  if (!copy) return nullptr;
  std::memcpy(copy, text, len);
  if (!m_tree->Insert(copy)) {
    if (m_engineHeap)
      kxMemFree(copy);
    else
      std::free(copy);
    return nullptr;
  }
  return copy;
}

void kxCStringPool::Clear() {
  if (m_nodes) {
    // Starts at 1 because the sentinel has no key. Keys go before the nodes, which hold the pool's
    // only pointers to them.
    for (uint32_t i = 1; i < m_nodes->Count(); ++i) {
      auto* node = static_cast<kxNameNode*>(m_nodes->At(i));
      char* key = const_cast<char*>(node->key);
      if (m_engineHeap)
        kxMemFree(key);
      else
        std::free(key);
    }
  }
  delete m_tree;
  delete m_nodes;
  m_tree = nullptr;
  m_nodes = nullptr;
}

// ---- named-object list ----

void* kxCNamedList::Find(const char* name) const {
  if (!name || !*name) return nullptr;
  for (int32_t i = 0; i < m_count; ++i)
    if (std::strcmp(m_entries[i].name.c_str(), name) == 0) return m_entries[i].object;
  return nullptr;
}

// Duplicate names are accepted, and Find then returns the earliest. The name is copied, but object
// stays the caller's: Clear does not release it.
bool kxCNamedList::Add(const char* name, void* object) {
  if (!name || !*name) return false;
  if (m_count == m_capacity) {
    const int32_t cap = m_capacity + 10;
    auto* e = static_cast<Entry*>(std::realloc(m_entries, sizeof(Entry) * cap));
    if (!e) return false;
    m_entries = e;
    m_capacity = cap;
  }
  Entry& e = m_entries[m_count];
  new (&e.name) kxCString();
  e.name.AssignCStrCrt(name);
  if (e.name.IsEmpty()) return false;  // no memory for the copy
  e.object = object;
  ++m_count;
  return true;
}

void kxCNamedList::Clear() {
  for (int32_t i = 0; i < m_count; ++i) m_entries[i].name.ReleaseCrt();
  std::free(m_entries);
  m_entries = nullptr;
  m_count = m_capacity = 0;
}

// ---- string set ----

int32_t kxCStringSet::Find(const char* text) const {
  if (!text) return -1;
  for (uint16_t i = 0; i < m_count; ++i)
    if (std::strcmp(m_texts[i], text) == 0) return i;
  return -1;
}

// Returns the index of the text, old or new. Indexes stay valid as the set grows, but the strings
// are copied to new memory then, so pointers to them do not.
int32_t kxCStringSet::Add(const char* text) {
  if (!text) return -1;
  const int32_t found = Find(text);
  if (found >= 0) return found;
  if (m_count == m_capacity) {
    // The count is 16-bit: a full set refuses instead of wrapping to 0.
    if (m_capacity > 0xFFFF - 10) return -1;
    const uint16_t cap = static_cast<uint16_t>(m_capacity + 10);
    auto* texts = static_cast<char**>(std::calloc(cap, sizeof(char*)));
    if (!texts) return -1;
    for (uint16_t i = 0; i < m_count; ++i) {
      texts[i] = strdup(m_texts[i]);
      if (!texts[i]) {
        for (uint16_t k = 0; k < i; ++k) std::free(texts[k]);
        std::free(texts);
        return -1;
      }
    }
    // The old strings are freed only once every copy exists, so running out of memory leaves the
    // set as it was.
    for (uint16_t i = 0; i < m_count; ++i) std::free(m_texts[i]);
    std::free(m_texts);
    m_texts = texts;
    m_capacity = cap;
  }
  char* copy = strdup(text);
  if (!copy) return -1;
  m_texts[m_count] = copy;
  return m_count++;
}

void kxCStringSet::Free() {
  for (uint16_t i = 0; i < m_count; ++i) std::free(m_texts[i]);
  std::free(m_texts);
  m_texts = nullptr;
  m_count = m_capacity = 0;
}

// ---- feature types ----

namespace {

bool PairLess(const kxFeaturePair& a, const kxFeaturePair& b) {
  // Only the low byte of type counts: 0x10B and 0x0B with equal subtypes are the same pair to
  // sorting and searching.
  const uint8_t ta = a.type & 0xFF, tb = b.type & 0xFF;
  return ta != tb ? ta < tb : a.subtype < b.subtype;
}

void FreeEntry(kxFeatureTypeEntry& e) {
  std::free(e.name);
  std::free(e.pairs);
  e = {-1, nullptr, 0, nullptr};
}

void ReleaseTable(kxCFeatureTypeTable* t) {
  if (!t || --t->refCount > 0) return;
  for (uint16_t i = 0; i < t->entryCount; ++i) FreeEntry(t->entries[i]);
  std::free(t->entries);
  std::free(t->merged);
  std::free(t);
}

bool IsDelimiter(char c) { return c == '\t' || c == '\n' || c == '\r' || c == ' '; }

// Reads one decimal token (optional sign) at p within end.
bool Decimal(const char*& p, const char* end, int64_t* out) {
  while (p < end && IsDelimiter(*p)) ++p;
  bool neg = false;
  if (p < end && (*p == '-' || *p == '+')) neg = *p++ == '-';
  if (p >= end || *p < '0' || *p > '9') return false;
  int64_t v = 0;
  while (p < end && *p >= '0' && *p <= '9') {
    v = v * 10 + (*p++ - '0');
    if (v > 0xFFFFFFFFll) return false;
  }
  if (p < end && !IsDelimiter(*p)) return false;
  *out = neg ? -v : v;
  return true;
}

}  // namespace

bool kxCFeatureTypes::Create(uint16_t mapCount) {
  Free();
  // At least one slot is allocated because calloc may return null for size 0, which would look
  // like failure.
  m_slots = static_cast<kxCFeatureTypeTable**>(std::calloc(mapCount ? mapCount : 1, sizeof(void*)));
  if (!m_slots) return false;
  m_count = mapCount;
  return true;
}

void kxCFeatureTypes::Free() {
  for (uint16_t i = 0; i < m_count; ++i) ReleaseTable(m_slots[i]);
  std::free(m_slots);
  m_slots = nullptr;
  m_count = 0;
}

kxCFeatureTypeTable* kxCFeatureTypes::Table(uint16_t slot) const {
  return slot < m_count ? m_slots[slot] : nullptr;
}

bool kxCFeatureTypes::NewTable(uint16_t slot, uint16_t entryCount) {
  if (slot >= m_count) return false;
  auto* t = static_cast<kxCFeatureTypeTable*>(std::calloc(1, sizeof(kxCFeatureTypeTable)));
  if (!t) return false;
  t->entries = static_cast<kxFeatureTypeEntry*>(
      std::calloc(entryCount ? entryCount : 1, sizeof(kxFeatureTypeEntry)));
  if (!t->entries) {
    std::free(t);
    return false;
  }
  for (uint16_t i = 0; i < entryCount; ++i) t->entries[i].index = -1;
  t->entryCount = entryCount;
  t->refCount = 1;
  // The old table is dropped only after the new one is complete, so a failure leaves the slot
  // unchanged.
  ReleaseTable(m_slots[slot]);
  m_slots[slot] = t;
  return true;
}

// Parses a name between exclamation marks, a pair count, then that many type and subtype numbers.
// The text "!roads! 2 12 5 11 1" gives the name roads and, after sorting, the pairs 11/1 and 12/5.
// Finish must run afterwards for Lookup to see the pairs.
bool kxCFeatureTypes::Register(uint16_t slot, const char* text, uint32_t length,
                               uint16_t entryIndex) {
  kxCFeatureTypeTable* t = Table(slot);
  if (!t || entryIndex >= t->entryCount || !text) return false;
  kxFeatureTypeEntry& e = t->entries[entryIndex];
  FreeEntry(e);
  e.index = static_cast<int16_t>(entryIndex);
  const char* p = text;
  const char* end = text + length;
  while (p < end && IsDelimiter(*p)) ++p;
  if (p >= end || *p != '!') return true;  // an empty entry
  const char* name = ++p;
  while (p < end && *p != '!') ++p;
  const size_t nameLength = static_cast<size_t>(p - name);
  if (nameLength > kxFeatureNameMax) return false;  // longer names are not supported
  e.name = static_cast<char*>(std::malloc(nameLength + 1));
  if (!e.name) return false;
  std::memcpy(e.name, name, nameLength);
  e.name[nameLength] = 0;
  if (p < end) ++p;  // the closing '!'
  int64_t count = 0;
  if (!Decimal(p, end, &count) || count < 0 || count > 0xFFFF) return false;
  if (count == 0) return true;
  e.pairs =
      static_cast<kxFeaturePair*>(std::calloc(static_cast<size_t>(count), sizeof(kxFeaturePair)));
  if (!e.pairs) return false;
  for (int64_t i = 0; i < count; ++i) {
    int64_t type = 0, subtype = 0;
    if (!Decimal(p, end, &type) || !Decimal(p, end, &subtype)) return false;
    e.pairs[e.pairCount++] = {static_cast<uint16_t>(type), static_cast<uint16_t>(subtype)};
  }
  // The binary search below, run when other entries are registered, needs every pair list sorted.
  std::sort(e.pairs, e.pairs + e.pairCount, PairLess);
  // A pair may name only one entry of the table.
  for (uint16_t k = 0; k < t->entryCount; ++k) {
    if (k == entryIndex) continue;
    const kxFeatureTypeEntry& other = t->entries[k];
    for (uint16_t i = 0; i < e.pairCount; ++i) {
      const kxFeaturePair& q = e.pairs[i];
      if (std::binary_search(other.pairs, other.pairs + other.pairCount, q, PairLess)) return false;
    }
  }
  return true;
}

// Call this after the Register calls: it merges the pairs of all entries into one sorted array,
// the only one Lookup searches.
void kxCFeatureTypes::Finish(bool share) {
  for (uint16_t s = 0; s < m_count; ++s) {
    kxCFeatureTypeTable* t = m_slots[s];
    // Slot 0 comes first in the loop, so a table shared from it has already gone through the merge
    // below.
    if (!t && share && s > 0 && m_slots[0]) {
      t = m_slots[s] = m_slots[0];
      ++t->refCount;
      continue;
    }
    if (!t) continue;
    uint32_t total = 0;
    for (uint16_t i = 0; i < t->entryCount; ++i) total += t->entries[i].pairCount;
    std::free(t->merged);
    t->merged = static_cast<kxCFeatureTypeTable::Merged*>(
        std::malloc(sizeof(kxCFeatureTypeTable::Merged) * (total ? total : 1)));
    t->mergedCount = 0;
    if (!t->merged) continue;
    for (uint16_t i = 0; i < t->entryCount; ++i)
      for (uint16_t k = 0; k < t->entries[i].pairCount; ++k)
        t->merged[t->mergedCount++] = {t->entries[i].pairs[k].type, t->entries[i].pairs[k].subtype,
                                       i};
    std::sort(t->merged, t->merged + t->mergedCount, [](const auto& a, const auto& b) {
      return PairLess({a.type, a.subtype}, {b.type, b.subtype});
    });
  }
}

const kxFeatureTypeEntry* kxCFeatureTypes::Lookup(const kxCFeatureTypeTable* t,
                                                  kxFeaturePair pair) {
  if (!t || !t->merged) return nullptr;
  // Finds the first pair not below the wanted one. With 11/1, 11/4, 12/5 merged, both 11/3 and
  // 11/4 end at lo 1; the PairLess test after the loop rejects 11/3.
  uint32_t lo = 0, hi = t->mergedCount;
  while (lo < hi) {
    const uint32_t mid = (lo + hi) / 2;
    const auto& m = t->merged[mid];
    if (PairLess({m.type, m.subtype}, pair))
      lo = mid + 1;
    else
      hi = mid;
  }
  if (lo == t->mergedCount) return nullptr;
  const auto& m = t->merged[lo];
  if (PairLess(pair, {m.type, m.subtype}) || m.entry >= t->entryCount) return nullptr;
  return &t->entries[m.entry];
}

// ---- lazy-load lock ----

namespace {
int32_t g_lazyMutex = -1;
}

bool kxLazyLockInit() {
  if (g_lazyMutex >= 0) return true;
  g_lazyMutex = kxCMutexTable::Create();
  return g_lazyMutex >= 0;
}

void kxLazyLockRelease() {
  if (g_lazyMutex < 0) return;
  kxCMutexTable::Destroy(g_lazyMutex);
  g_lazyMutex = -1;
}

void kxLazyLockEnter(int32_t slot) {
  // Only slot 0 is guarded; for other slots, and before kxLazyLockInit has succeeded, this does
  // nothing. kxLazyLockLeave must get the same slot.
  if (slot == 0 && g_lazyMutex >= 0) kxCMutexTable::Lock(g_lazyMutex);
}

void kxLazyLockLeave(int32_t slot) {
  if (slot == 0 && g_lazyMutex >= 0) kxCMutexTable::Unlock(g_lazyMutex);
}
