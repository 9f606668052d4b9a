// Intrusive red-black tree keyed by an unsigned 32-bit value. The nodes live
// inside their owners' records (the record blocks of a layer); the tree only
// links them. Absent children point to one shared sentinel, which the tree
// never writes, so trees in different threads can share it.
#pragma once

#include <cstdint>

constexpr uint8_t kxKeyTreeRed = 0x04;  // flags bit 2; the other bits are the owner's

struct kxKeyTreeNode {
  uint32_t key = 0;
  kxKeyTreeNode* left = nullptr;
  kxKeyTreeNode* right = nullptr;
  kxKeyTreeNode* parent = nullptr;
  uint8_t flags = 0;
};

// The shared sentinel (black). A root of null or the sentinel is an empty tree.
kxKeyTreeNode* kxKeyTreeSentinel();

// The node with that key, or null; when not found and `parent` is given it
// receives the node under which the key would go (null for an empty tree).
kxKeyTreeNode* kxKeyTreeFind(uint32_t key, kxKeyTreeNode* root, kxKeyTreeNode** parent);
// Links the node as a red leaf under `parent` (as root without one), then
// rebalances.
void kxKeyTreeInsert(kxKeyTreeNode* node, kxKeyTreeNode* parent, kxKeyTreeNode** root);
// Unlinks the node and rebalances; nothing for an empty tree, a null node or
// the sentinel.
void kxKeyTreeRemove(kxKeyTreeNode* node, kxKeyTreeNode** root);
void kxKeyTreeRotateLeft(kxKeyTreeNode* node, kxKeyTreeNode** root);
void kxKeyTreeRotateRight(kxKeyTreeNode* node, kxKeyTreeNode** root);
