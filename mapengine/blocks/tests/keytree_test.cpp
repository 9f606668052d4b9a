// Keyed red-black tree and the record block list built on it.
#include "blocks/keytree.h"
#include "blocks/recordblocks.h"

#include <gtest/gtest.h>

#include <cmath>
#include <random>
#include <set>
#include <vector>

namespace {

// An empty tree may have a null root, while missing children may point to the shared sentinel, so
// both count as nothing.
bool IsNil(const kxKeyTreeNode* n) { return n == nullptr || n == kxKeyTreeSentinel(); }

// Returns the black height; fails the test on a broken invariant.
int Check(const kxKeyTreeNode* n, const kxKeyTreeNode* parent, int* height, int depth) {
  // A missing child counts as one black node. The depth here is the number of real nodes above it,
  // so the largest one is the height of the tree.
  if (IsNil(n)) {
    *height = std::max(*height, depth);
    return 1;
  }
  EXPECT_EQ(n->parent, parent);
  // A red node must not have a red child; otherwise a path could grow beyond twice the length of
  // the shortest.
  if (n->flags & kxKeyTreeRed) {
    EXPECT_FALSE(!IsNil(n->left) && (n->left->flags & kxKeyTreeRed)) << n->key;
    EXPECT_FALSE(!IsNil(n->right) && (n->right->flags & kxKeyTreeRed)) << n->key;
  }
  if (!IsNil(n->left)) {
    EXPECT_LT(n->left->key, n->key);
  }
  if (!IsNil(n->right)) {
    EXPECT_GT(n->right->key, n->key);
  }
  int l = Check(n->left, n, height, depth + 1);
  int r = Check(n->right, n, height, depth + 1);
  EXPECT_EQ(l, r) << "black heights differ under " << n->key;
  // Red nodes add nothing: a black node without children returns 2, a red one 1.
  return l + ((n->flags & kxKeyTreeRed) ? 0 : 1);
}

int Height(const kxKeyTreeNode* root) {
  int h = 0;
  Check(root, nullptr, &h, 0);
  if (!IsNil(root)) {
    EXPECT_FALSE(root->flags & kxKeyTreeRed);
  }
  return h;
}

// Find must run first: it proves that the key is new and yields the node to hang the new one on,
// or null for an empty tree.
void Insert(kxKeyTreeNode* node, kxKeyTreeNode** root) {
  kxKeyTreeNode* parent = nullptr;
  ASSERT_EQ(kxKeyTreeFind(node->key, *root, &parent), nullptr);
  kxKeyTreeInsert(node, parent, root);
}

TEST(kxKeyTree, AscendingInsertsStayBalanced) {
  // The tree links the nodes by address and does not copy them, so the vector gets its full size
  // before the first insert.
  std::vector<kxKeyTreeNode> nodes(1000);
  kxKeyTreeNode* root = nullptr;
  for (uint32_t i = 0; i < 1000; ++i) {
    nodes[i].key = i + 1;
    Insert(&nodes[i], &root);
  }
  // The bound for a red-black tree is 2 * log2(n + 1), about 19.9 here; without rebalancing,
  // ascending keys would form a chain of 1000.
  EXPECT_LE(Height(root), 2 * std::log2(1001.0));
  for (uint32_t k = 1; k <= 1000; ++k) EXPECT_EQ(kxKeyTreeFind(k, root, nullptr), &nodes[k - 1]);
}

TEST(kxKeyTree, EmptyTreeAndSingleNode) {
  kxKeyTreeNode* root = nullptr;
  // Starts as something other than null to show that Find resets it.
  kxKeyTreeNode* parent = kxKeyTreeSentinel();
  EXPECT_EQ(kxKeyTreeFind(5, root, &parent), nullptr);
  EXPECT_EQ(parent, nullptr);
  // Removing null or the sentinel does nothing.
  kxKeyTreeRemove(nullptr, &root);
  kxKeyTreeNode one;
  one.key = 5;
  Insert(&one, &root);
  EXPECT_EQ(root, &one);
  kxKeyTreeRemove(kxKeyTreeSentinel(), &root);
  EXPECT_EQ(root, &one);
  kxKeyTreeRemove(&one, &root);
  EXPECT_TRUE(IsNil(root));
  EXPECT_EQ(kxKeyTreeFind(5, root, nullptr), nullptr);
}

TEST(kxKeyTree, KeysCompareUnsigned) {
  kxKeyTreeNode a, b;
  // As a signed number this key would be negative and 7 would go to its right.
  a.key = 0x80000001u;
  b.key = 7;
  kxKeyTreeNode* root = nullptr;
  Insert(&a, &root);
  Insert(&b, &root);
  EXPECT_EQ(a.left, &b);  // the larger key stays on top as the first node
  kxKeyTreeNode* parent = nullptr;
  EXPECT_EQ(kxKeyTreeFind(0x90000000u, root, &parent), nullptr);
  EXPECT_EQ(parent, &a);
}

TEST(kxKeyTree, RandomInsertsAndRemovalsKeepInvariants) {
  // The fixed seed makes a failure repeatable.
  std::mt19937 rng(1234);
  std::vector<kxKeyTreeNode> nodes(600);
  std::set<size_t> in;
  kxKeyTreeNode* root = nullptr;
  // The keys are distinct, as Insert requires: 599 * 7919 is far below the 32-bit limit.
  for (size_t i = 0; i < nodes.size(); ++i) nodes[i].key = static_cast<uint32_t>(i * 7919u);
  for (int round = 0; round < 3000; ++round) {
    size_t i = rng() % nodes.size();
    if (in.count(i)) {
      kxKeyTreeRemove(&nodes[i], &root);
      in.erase(i);
    } else {
      Insert(&nodes[i], &root);
      in.insert(i);
    }
    if (round % 100 == 0) Height(root);
  }
  Height(root);
  // The set mirrors the tree, so this finds both lost nodes and nodes that should be gone.
  for (size_t i = 0; i < nodes.size(); ++i) {
    EXPECT_EQ(kxKeyTreeFind(nodes[i].key, root, nullptr) != nullptr, in.count(i) == 1);
  }
  // The shared sentinel is never written.
  EXPECT_EQ(kxKeyTreeSentinel()->parent, nullptr);
  EXPECT_EQ(kxKeyTreeSentinel()->flags, 0);
}

kxCRecordBlock* Block(uint32_t key, uint32_t own, uint32_t data, bool locked = false) {
  auto* b = new kxCRecordBlock();
  b->node.key = key;
  b->ownBytes = own;
  if (data) {
    b->data = new kxCBlockData();
    b->data->byteSize = data;
  }
  // The lock shares the flags word with the tree's colour bit, so it is added with an or and must
  // survive recolouring.
  if (locked) b->node.flags |= kxBlockLocked;
  return b;
}

// The list frees the block later, by eviction, Clear or Destroy; the tests never delete one
// themselves.
void Add(kxCRecordBlockList* list, kxCRecordBlock* b) {
  kxKeyTreeNode* parent = nullptr;
  ASSERT_EQ(list->Find(b->Key(), &parent), nullptr);
  list->Add(b, parent);
}

// A block counts with its own bytes and its data, 1100 here. Going over the limit of 2 evicts by
// age of last use, and Touch makes a block the newest.
TEST(kxCRecordBlockList, ThirdBlockEvictsTheOldestUnlocked) {
  kxCRecordBlockList* list = kxCRecordBlockList::Create(2);
  Add(list, Block(10, 100, 1000));
  Add(list, Block(20, 100, 1000));
  EXPECT_EQ(list->TotalBytes(), 2200u);
  list->Touch(list->Find(10, nullptr));  // 20 is now the oldest
  Add(list, Block(30, 100, 1000));
  EXPECT_EQ(list->Count(), 2);
  EXPECT_EQ(list->Find(20, nullptr), nullptr);
  ASSERT_NE(list->Find(10, nullptr), nullptr);
  EXPECT_EQ(list->Newest()->Key(), 30u);
  EXPECT_EQ(list->Newest()->Older()->Key(), 10u);
  EXPECT_EQ(list->TotalBytes(), 2200u);
  kxCRecordBlockList::Destroy(list);
}

TEST(kxCRecordBlockList, LockedBlocksGiveUpOnlyTheirData) {
  // The limit of 10 is never reached, so blocks leave only through the explicit calls below.
  kxCRecordBlockList* list = kxCRecordBlockList::Create(10);
  Add(list, Block(1, 50, 500, true));
  Add(list, Block(2, 50, 700, true));
  Add(list, Block(3, 50, 900));
  // A shared data block frees only the block's own bytes.
  kxCRecordBlock* shared = Block(4, 60, 0);
  shared->data = new kxCBlockData();
  shared->data->byteSize = 300;
  shared->data->refCount = 2;
  // Kept because the block itself is gone after its eviction, while the data lives on with one
  // reference left.
  kxCBlockData* keep = shared->data;
  Add(list, shared);
  EXPECT_TRUE(list->CanEvict(nullptr, true));
  EXPECT_EQ(list->Evict(nullptr, true), 950u);  // block 3 (oldest unlocked)
  EXPECT_EQ(list->Evict(nullptr, false), 60u);  // block 4: its data is still used
  EXPECT_EQ(keep->refCount, 1);
  kxCBlockData::Release(keep);
  EXPECT_EQ(list->Count(), 2);
  // With no unlocked block left, the locked ones lose their data, oldest first, and stay in the
  // list with their own 50 bytes each.
  EXPECT_EQ(list->Evict(nullptr, false), 500u);  // only data now
  EXPECT_EQ(list->Evict(nullptr, false), 700u);
  EXPECT_FALSE(list->CanEvict(nullptr, false));
  EXPECT_EQ(list->Evict(nullptr, false), 0u);
  EXPECT_EQ(list->Count(), 2);
  EXPECT_EQ(list->TotalBytes(), 100u);
  // Clear ignores the locks and removes these blocks too.
  list->Clear();
  EXPECT_EQ(list->Count(), 0);
  EXPECT_EQ(list->Find(1, nullptr), nullptr);
  kxCRecordBlockList::Destroy(list);
}

}  // namespace
