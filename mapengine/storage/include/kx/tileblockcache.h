// Cache of tile-index blocks (the B-tree nodes of tiled layer images), keyed
// by (layer index, block offset in the layer file) and kept within a byte
// budget: least recently used blocks that nobody holds are evicted first.
// The layer image registry owns the process-wide one; a tile index opened
// outside the registry keeps a private one with the same budget.
// No lock: used on the application's main thread only.
//
// An entry counts count * 20 + 32 bytes (16-byte records, 4-byte child
// offsets, a fixed part), whatever the host's real allocation is.
#pragma once

#include <cstdint>
#include <map>
#include <utility>
#include <vector>

// One loaded node of a tile index.
struct kxTileBlock {
  uint32_t count = 0;             // records in the node
  uint8_t leaf = 0;               // non-zero: a leaf node
  uint32_t value = 0;             // kept with the node, unused
  std::vector<int32_t> records;   // count records of 4 words: column, row, volume, offset
  std::vector<uint32_t> offsets;  // count + 1 child offsets, relative to the index
  uint32_t offset = 0;            // the node's offset
  bool loaded = false;
};

class kxTileBlockCache {
 public:
  static constexpr uint32_t kDefaultMaxEntries = 0xFFFFFFFFu;
  static constexpr uint32_t kDefaultBudget = 0x80000;

  typedef std::pair<int32_t, int32_t> Key;  // layer index, block offset

  struct Entry {
    std::map<Key, Entry*>::iterator position;
    Entry* prev = nullptr;
    Entry* next = nullptr;
    uint32_t useCount = 0;
    uint32_t size = 0;
    kxTileBlock block;
  };

  explicit kxTileBlockCache(uint32_t maxEntries = kDefaultMaxEntries,
                            uint32_t budget = kDefaultBudget)
      : m_maxEntries(maxEntries), m_budget(budget) {}
  // Evicts every entry, held or not.
  ~kxTileBlockCache();
  kxTileBlockCache(const kxTileBlockCache&) = delete;
  kxTileBlockCache& operator=(const kxTileBlockCache&) = delete;

  // The entry of the key, now most recently used and held once more; null on
  // a miss.
  Entry* Acquire(Key key);
  // A new empty entry for a key that is not cached, held once; null when it
  // cannot be made. May evict others to stay within the budget.
  Entry* Insert(Key key);
  // Counts the entry again after its block was loaded (no eviction).
  void Resize(Entry* entry);
  // Lets go of one hold; may evict to stay within the budget.
  void Release(Entry* entry);
  // Drops a held entry at once (a block that failed to load).
  void Discard(Entry* entry);
  // Drops every block of a layer that nobody holds (its index is closing,
  // and the number may be given to another layer).
  void DropLayer(int32_t layer);

  static uint32_t SizeOf(const kxTileBlock& b) { return b.count * 20u + 32u; }
  uint32_t Count() const { return m_count; }
  uint32_t TotalBytes() const { return m_total; }
  uint32_t Budget() const { return m_budget; }

 private:
  void unlink(Entry* e);
  void pushFront(Entry* e);
  void remove(Entry* e);
  bool evictOne();
  void trim();

  uint32_t m_maxEntries;
  uint32_t m_budget;
  uint32_t m_count = 0;
  uint32_t m_total = 0;
  std::map<Key, Entry*> m_map;
  Entry* m_head = nullptr;  // most recently used; head->prev is the least
  bool m_closing = false;
};
