// Record blocks of one layer kept in memory: a list in order of use with a
// limit on their number and a running byte count, and a key tree over the
// same records to find a block by its 32-bit key. Used under the layer
// access of the calling thread.
#pragma once

#include "blocks/keytree.h"

#include <cstdint>
#include <vector>

// Unpacked block data, shared between blocks and readers by reference count.
struct kxCBlockData {
  int32_t refCount = 1;
  uint32_t byteSize = 0;
  std::vector<uint8_t> bytes;
  // Drops one reference; frees the data with the last one.
  static void Release(kxCBlockData* data);
};

constexpr uint8_t kxBlockLocked = 0x01;  // flags bit 0

struct kxCRecordBlock {
  kxKeyTreeNode node;  // key and key-tree links; node.flags: bit 0 locked
  kxCRecordBlock* older = nullptr;
  kxCRecordBlock* newer = nullptr;
  kxCBlockData* data = nullptr;  // may be absent
  uint32_t ownBytes = 0;
  void* keyCursor = nullptr;  // owned by the block loader

  uint32_t Key() const { return node.key; }
  bool Locked() const { return node.flags & kxBlockLocked; }
  kxCRecordBlock* Older() const { return older; }
};

class kxCRecordBlockList {
 public:
  static kxCRecordBlockList* Create(uint16_t limit);
  static void Destroy(kxCRecordBlockList* list);
  ~kxCRecordBlockList();

  // Frees every block and empties the list.
  void Clear();
  // Enters the block (found absent by Find, which gave `parent`) as newest;
  // when the count then exceeds the limit one block is evicted, sparing the
  // newest. The list owns the block from here on.
  void Add(kxCRecordBlock* block, kxKeyTreeNode* parent);
  void Touch(kxCRecordBlock* block);
  kxCRecordBlock* Find(uint32_t key, kxKeyTreeNode** parent) const;
  // Gives memory back: the oldest evictable block, else the data of a spared
  // or locked block. Returns the bytes given back (0 when nothing could go).
  uint32_t Evict(kxCRecordBlock* spared, bool spareNewest);
  bool CanEvict(kxCRecordBlock* spared, bool spareNewest) const;
  kxCRecordBlock* Newest() const { return newest_; }
  kxCRecordBlock* Oldest() const { return oldest_; }
  int16_t Count() const { return count_; }
  uint32_t TotalBytes() const { return totalBytes_; }

 private:
  explicit kxCRecordBlockList(uint16_t limit) : limit_(limit) {}
  void Unlink(kxCRecordBlock* block);
  void FreeBlock(kxCRecordBlock* block);

  kxKeyTreeNode* root_ = nullptr;
  kxCRecordBlock* newest_ = nullptr;
  kxCRecordBlock* oldest_ = nullptr;
  int16_t count_ = 0;
  uint16_t limit_;
  uint32_t totalBytes_ = 0;
};
