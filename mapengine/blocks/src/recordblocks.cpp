// Record block list (see recordblocks.h). Blocks are linked newest to
// oldest; the key tree is threaded through the same records.
#include "blocks/recordblocks.h"

#include <cstddef>

namespace {
// Keeps keyed record blocks both in a red-black tree for lookup and in a list ordered by use, up
// to a block limit. A caller runs Find first and, on a miss, hands the reported parent to Add;
// Touch makes a block the newest, and Evict works from the oldest end. Block data is
// reference-counted and can outlive its block. totalBytes_ covers the blocks' own bytes plus their
// data, so each change to the list or to a block's data must adjust it.
kxCRecordBlock* FromNode(kxKeyTreeNode* node) {
  // The node is the block's first member.
  return reinterpret_cast<kxCRecordBlock*>(reinterpret_cast<char*>(node) -
                                           offsetof(kxCRecordBlock, node));
}
uint32_t DataBytes(const kxCRecordBlock* b) { return b->data ? b->data->byteSize : 0; }
}  // namespace

void kxCBlockData::Release(kxCBlockData* data) {
  if (data && --data->refCount <= 0) delete data;
}

kxCRecordBlockList* kxCRecordBlockList::Create(uint16_t limit) {
  return new kxCRecordBlockList(limit);
}

void kxCRecordBlockList::Destroy(kxCRecordBlockList* list) { delete list; }

kxCRecordBlockList::~kxCRecordBlockList() { Clear(); }

void kxCRecordBlockList::FreeBlock(kxCRecordBlock* block) {
  kxCBlockData::Release(block->data);
  delete block;
}

void kxCRecordBlockList::Clear() {
  for (kxCRecordBlock* b = newest_; b;) {
    // Read before the block is freed. The tree needs no removal per node, as all its nodes go and
    // the root is reset afterwards.
    kxCRecordBlock* next = b->older;
    FreeBlock(b);
    b = next;
  }
  root_ = nullptr;
  newest_ = oldest_ = nullptr;
  count_ = 0;
  totalBytes_ = 0;
}

void kxCRecordBlockList::Unlink(kxCRecordBlock* b) {
  if (b->newer)
    b->newer->older = b->older;
  else
    newest_ = b->older;
  if (b->older)
    b->older->newer = b->newer;
  else
    oldest_ = b->newer;
  b->older = b->newer = nullptr;
}

// The parent must come from a Find for this key with no tree change since.
void kxCRecordBlockList::Add(kxCRecordBlock* block, kxKeyTreeNode* parent) {
  kxKeyTreeInsert(&block->node, parent, &root_);
  block->older = newest_;
  block->newer = nullptr;
  if (newest_) newest_->newer = block;
  newest_ = block;
  if (!oldest_) oldest_ = block;
  totalBytes_ += block->ownBytes + DataBytes(block);
  ++count_;
  // The new block is the newest and so is spared. If all others are locked, the count stays above
  // the limit and at most one of them loses its data.
  if (count_ > static_cast<int32_t>(limit_)) Evict(nullptr, true);
}

void kxCRecordBlockList::Touch(kxCRecordBlock* block) {
  if (block == newest_) return;
  Unlink(block);
  block->older = newest_;
  if (newest_) newest_->newer = block;
  newest_ = block;
  if (!oldest_) oldest_ = block;
}

kxCRecordBlock* kxCRecordBlockList::Find(uint32_t key, kxKeyTreeNode** parent) const {
  kxKeyTreeNode* n = kxKeyTreeFind(key, root_, parent);
  return n ? FromNode(n) : nullptr;
}

// Tests the same conditions as the two passes of Evict, without changing anything.
bool kxCRecordBlockList::CanEvict(kxCRecordBlock* spared, bool spareNewest) const {
  for (kxCRecordBlock* b = oldest_; b; b = b->newer) {
    if (spareNewest && b == newest_) continue;
    if ((b != spared && !b->Locked()) || b->data) return true;
  }
  return false;
}

uint32_t kxCRecordBlockList::Evict(kxCRecordBlock* spared, bool spareNewest) {
  for (kxCRecordBlock* b = oldest_; b; b = b->newer) {
    if (spareNewest && b == newest_) continue;
    if (b == spared || b->Locked()) continue;
    Unlink(b);
    kxKeyTreeRemove(&b->node, &root_);
    uint32_t data = DataBytes(b);
    totalBytes_ -= b->ownBytes + data;
    --count_;
    // Data counts as freed only if this block holds the last reference. With 40 own bytes and 100
    // of data, the result is 140 for one reference and 40 for two, while totalBytes_ drops by 140
    // in both cases.
    uint32_t freed = b->ownBytes + (b->data && b->data->refCount == 1 ? data : 0);
    FreeBlock(b);
    return freed;
  }
  // Only spared or locked blocks remain: they give up their data.
  for (kxCRecordBlock* b = oldest_; b; b = b->newer) {
    if (spareNewest && b == newest_) continue;
    if (!b->data) continue;
    uint32_t data = DataBytes(b);
    totalBytes_ -= data;
    kxCBlockData::Release(b->data);
    // Cleared so that FreeBlock doesn't release the same reference again.
    b->data = nullptr;
    return data;
  }
  return 0;
}
