// The level expander's path item list (named apart from the path manager's
// item list of kx/pathmgr.h): the chain entries matched for one segment, in an item store that
// starts with room for ten entries and grows five at a time (136-byte items in blocks of 1360 and
// 680 bytes on the device). A list makes its own store unless it is handed one to share; a shared
// store is not destroyed with the list.
#pragma once

#include <cstdint>
#include <memory>
#include <vector>

#include "kx/routing/levels.h"

class kxCChainStore {
 public:
  // Items of `itemBytes`; room for initialBytes / itemBytes items at first
  // (at least one), then growthBytes / itemBytes more at a time (at least one).
  explicit kxCChainStore(uint32_t itemBytes = 136, uint32_t initialBytes = 1360,
                         uint32_t growthBytes = 680);
  uint32_t Count() const { return static_cast<uint32_t>(m_items.size()); }
  uint32_t Capacity() const { return static_cast<uint32_t>(m_items.capacity()); }
  // Adds n items (value-initialised); the first new one, null without
  // memory (nothing added) or for n 0.
  kxChainEntry* Grow(uint32_t n);
  // Drops the last n items; false when the store holds fewer.
  bool Shrink(uint32_t n);
  // Null outside the store.
  kxChainEntry* Item(uint32_t index) { return index < m_items.size() ? &m_items[index] : nullptr; }

 private:
  std::vector<kxChainEntry> m_items;
  uint32_t m_initial;
  uint32_t m_growth;
};

class kxCChainItemList {
 public:
  // Over `shared` (kept by its owner), or a store of its own. With `fill`,
  // each item added by Resize has its start and end positions all ones.
  explicit kxCChainItemList(kxCChainStore* shared = nullptr, bool fill = true);
  kxCChainItemList(const kxCChainItemList&) = delete;
  kxCChainItemList& operator=(const kxCChainItemList&) = delete;

  uint32_t Count() const { return m_count; }
  // Grows or shrinks to n items; 0 when shrinking by more than the store
  // holds or when growing fails (the list is then unchanged), else 1.
  int32_t Resize(uint32_t n);
  // Appends a copy; false without memory.
  bool Append(const kxChainEntry& entry);
  // Null outside the list.
  kxChainEntry* Item(uint32_t index) { return index < m_count ? m_store->Item(index) : nullptr; }
  const kxChainEntry* Item(uint32_t index) const {
    return index < m_count ? m_store->Item(index) : nullptr;
  }
  kxCChainStore* Store() const { return m_store; }

 private:
  std::unique_ptr<kxCChainStore> m_own;
  kxCChainStore* m_store;
  uint32_t m_count = 0;
  bool m_fill;
};
