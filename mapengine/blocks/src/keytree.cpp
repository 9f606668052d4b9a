// Red-black tree over intrusive nodes (classic insert and delete fix-ups).
// The delete fix-up tracks the parent of the position it repairs itself
// instead of parking it in the sentinel, so the shared sentinel stays
// untouched.
#include "blocks/keytree.h"

namespace {

// Keeps caller-owned nodes in a red-black tree ordered by unsigned key, without allocating or
// freeing any. To add a key, a caller runs kxKeyTreeFind, which reports the parent on a miss, and
// passes that parent to kxKeyTreeInsert. Insert and remove relink nodes and then restore the
// colour rules through the two rotations, updating the caller's root pointer when the top node
// changes. Missing children may be null or this shared sentinel, and both count as black.
kxKeyTreeNode g_sentinel;  // black, children and parent null

inline bool IsNil(const kxKeyTreeNode* n) { return n == nullptr || n == &g_sentinel; }
inline bool IsRed(const kxKeyTreeNode* n) { return !IsNil(n) && (n->flags & kxKeyTreeRed); }
inline void SetRed(kxKeyTreeNode* n) { n->flags |= kxKeyTreeRed; }
// Accepts a missing node, so the fix-ups can blacken x or an uncle untested. SetRed has no such
// check and needs a real node.
inline void SetBlack(kxKeyTreeNode* n) {
  if (!IsNil(n)) n->flags &= static_cast<uint8_t>(~kxKeyTreeRed);
}

// Changes only the downward link; the caller sets newChild's parent. A null parent means oldChild
// was the root.
void Replace(kxKeyTreeNode* oldChild, kxKeyTreeNode* newChild, kxKeyTreeNode* parent,
             kxKeyTreeNode** root) {
  if (!parent)
    *root = newChild;
  else if (parent->left == oldChild)
    parent->left = newChild;
  else
    parent->right = newChild;
}

}  // namespace

kxKeyTreeNode* kxKeyTreeSentinel() { return &g_sentinel; }

// The parent is written only on a miss, and is null for an empty tree; after a hit the caller's
// variable is unchanged.
kxKeyTreeNode* kxKeyTreeFind(uint32_t key, kxKeyTreeNode* root, kxKeyTreeNode** parent) {
  kxKeyTreeNode* last = nullptr;
  kxKeyTreeNode* n = IsNil(root) ? nullptr : root;
  while (n) {
    if (key == n->key) return n;
    last = n;
    kxKeyTreeNode* next = key < n->key ? n->left : n->right;
    n = IsNil(next) ? nullptr : next;
  }
  if (parent) *parent = last;
  return nullptr;
}

// Needs a real right child. With x = 10, its right child 20 and 15 to the left of 20, the result
// is 20 on top, 10 as its left child and 15 as the right child of 10. The old parent must be used
// before x->parent is overwritten.
void kxKeyTreeRotateLeft(kxKeyTreeNode* x, kxKeyTreeNode** root) {
  kxKeyTreeNode* y = x->right;
  x->right = y->left;
  if (!IsNil(y->left)) y->left->parent = x;
  y->parent = x->parent;
  Replace(x, y, x->parent, root);
  y->left = x;
  x->parent = y;
}

void kxKeyTreeRotateRight(kxKeyTreeNode* x, kxKeyTreeNode** root) {
  kxKeyTreeNode* y = x->left;
  x->left = y->right;
  if (!IsNil(y->right)) y->right->parent = x;
  y->parent = x->parent;
  Replace(x, y, x->parent, root);
  y->right = x;
  x->parent = y;
}

void kxKeyTreeInsert(kxKeyTreeNode* node, kxKeyTreeNode* parent, kxKeyTreeNode** root) {
  node->left = node->right = &g_sentinel;
  node->parent = parent;
  // A red node leaves the black count of every path as it was, so the only rule left to repair is
  // a red node under a red parent.
  SetRed(node);
  if (!parent) {
    *root = node;
  } else if (node->key < parent->key) {
    parent->left = node;
  } else {
    parent->right = node;
  }
  kxKeyTreeNode* z = node;
  while (z->parent && IsRed(z->parent)) {
    kxKeyTreeNode* p = z->parent;
    kxKeyTreeNode* g = p->parent;
    if (!g) break;
    if (p == g->left) {
      kxKeyTreeNode* u = g->right;
      // With a red uncle, recolouring is enough at this level, but the grandparent turns red and
      // may now clash with its own parent, so the loop goes on from there.
      if (IsRed(u)) {
        SetBlack(p);
        SetBlack(u);
        SetRed(g);
        z = g;
        continue;
      }
      // An inner grandchild is first turned into an outer one. For g = 30, p = 10, z = 20, this
      // rotation puts 20 above 10, and the next one leaves 20 on top of 10 and 30.
      if (z == p->right) {
        z = p;
        kxKeyTreeRotateLeft(z, root);
        p = z->parent;
      }
      SetBlack(p);
      SetRed(g);
      kxKeyTreeRotateRight(g, root);
    } else {
      kxKeyTreeNode* u = g->left;
      if (IsRed(u)) {
        SetBlack(p);
        SetBlack(u);
        SetRed(g);
        z = g;
        continue;
      }
      if (z == p->left) {
        z = p;
        kxKeyTreeRotateRight(z, root);
        p = z->parent;
      }
      SetBlack(p);
      SetRed(g);
      kxKeyTreeRotateLeft(g, root);
    }
  }
  // Recolouring may have reached the root and made it red.
  SetBlack(*root);
}

void kxKeyTreeRemove(kxKeyTreeNode* z, kxKeyTreeNode** root) {
  if (IsNil(*root) || IsNil(z)) return;
  kxKeyTreeNode* x;        // the child that takes the unlinked position
  kxKeyTreeNode* xParent;  // its parent (x may be the sentinel)
  bool removedBlack;
  if (IsNil(z->left) || IsNil(z->right)) {
    x = IsNil(z->left) ? z->right : z->left;
    xParent = z->parent;
    removedBlack = !IsRed(z);
    if (!IsNil(x)) x->parent = xParent;
    Replace(z, x, z->parent, root);
  } else {
    // The successor has no left child, so it is easy to unlink. The node itself is moved into z's
    // place, since nodes live inside their owners and a key can't simply be copied across.
    kxKeyTreeNode* y = z->right;  // in-order successor
    while (!IsNil(y->left)) y = y->left;
    removedBlack = !IsRed(y);
    x = y->right;
    if (y->parent == z) {
      // Here y moves up together with its right child, so x stays under y.
      xParent = y;
    } else {
      xParent = y->parent;
      xParent->left = x;
      if (!IsNil(x)) x->parent = xParent;
      y->right = z->right;
      y->right->parent = y;
    }
    y->left = z->left;
    y->left->parent = y;
    y->parent = z->parent;
    Replace(z, y, z->parent, root);
    // The successor takes z's colour, so the colour lost to the tree is the one y had before,
    // saved in removedBlack.
    y->flags = static_cast<uint8_t>((y->flags & ~kxKeyTreeRed) | (z->flags & kxKeyTreeRed));
  }
  z->left = z->right = z->parent = nullptr;
  if (IsNil(*root)) {
    *root = nullptr;
    return;
  }
  if (!removedBlack) return;
  // Paths through x are one black node short. The loop moves the shortage up or cures it; if x is
  // red, blackening it at the end is the cure.
  while (x != *root && !IsRed(x) && xParent) {
    if (x == xParent->left) {
      kxKeyTreeNode* w = xParent->right;
      // A red sibling is rotated above the parent, which gives x a black sibling for the cases
      // below.
      if (IsRed(w)) {
        SetBlack(w);
        SetRed(xParent);
        kxKeyTreeRotateLeft(xParent, root);
        w = xParent->right;
      }
      if (!IsRed(w->left) && !IsRed(w->right)) {
        // Reddening the sibling makes both sides equally short, so the shortage passes to the
        // parent.
        SetRed(w);
        x = xParent;
        xParent = x->parent;
      } else {
        if (!IsRed(w->right)) {
          SetBlack(w->left);
          SetRed(w);
          kxKeyTreeRotateRight(w, root);
          w = xParent->right;
        }
        // The sibling takes the parent's place and colour, and the blackened parent adds the
        // missing black on x's side, which ends the repair.
        w->flags =
            static_cast<uint8_t>((w->flags & ~kxKeyTreeRed) | (xParent->flags & kxKeyTreeRed));
        SetBlack(xParent);
        SetBlack(w->right);
        kxKeyTreeRotateLeft(xParent, root);
        x = *root;
        break;
      }
    } else {
      kxKeyTreeNode* w = xParent->left;
      if (IsRed(w)) {
        SetBlack(w);
        SetRed(xParent);
        kxKeyTreeRotateRight(xParent, root);
        w = xParent->left;
      }
      if (!IsRed(w->left) && !IsRed(w->right)) {
        SetRed(w);
        x = xParent;
        xParent = x->parent;
      } else {
        if (!IsRed(w->left)) {
          SetBlack(w->right);
          SetRed(w);
          kxKeyTreeRotateLeft(w, root);
          w = xParent->left;
        }
        w->flags =
            static_cast<uint8_t>((w->flags & ~kxKeyTreeRed) | (xParent->flags & kxKeyTreeRed));
        SetBlack(xParent);
        SetBlack(w->left);
        kxKeyTreeRotateRight(xParent, root);
        x = *root;
        break;
      }
    }
  }
  SetBlack(x);
}
