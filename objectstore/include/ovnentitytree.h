// Small value trees built on the tree-node base: a root that always exists
// with the value K(), and children kept in insertion order. The reference-id
// tree handed out by the reference-path search is one of them. The tree owns
// its nodes; its destructor takes the links apart so nothing is leaked.
#pragma once

#include <cstdint>

#include "ovntreenode.h"
#include "ovnudsobject.h"

template <class K>
class ovnCEntityNodeT : public ovnBCASTNode {
 public:
  explicit ovnCEntityNodeT(K value) : m_value(value) {}
  K GetValue() const { return m_value; }
  // The child at a position, borrowed; null outside 0 .. count-1.
  ovnCEntityNodeT* ChildAt(int32_t index) const {
    ovnCUDSObjectPtr<ovnBCASTNode> child;
    if (!GetChild(index, child.Receive())) return nullptr;
    // Every child of an entity node is an entity node of the same kind.
    return static_cast<ovnCEntityNodeT*>(child.get());
  }

 private:
  K m_value;
};

template <class K>
class ovnCEntityTreeT : public ovnCUDSObject {
 public:
  typedef ovnCEntityNodeT<K> Node;

  // The root is null only when memory ran out; IsValid tells.
  ovnCEntityTreeT() : m_pRoot(new Node(K())) {}
  ~ovnCEntityTreeT() override {
    if (m_pRoot) m_pRoot->ClearTree();
  }
  bool IsValid() const { return m_pRoot.get() != nullptr; }
  // Borrowed; lives as long as the tree.
  Node* GetRoot() const { return m_pRoot.get(); }

  // The node with `value` under `parent` (the root for null), created as the
  // parent's last child when absent. *out carries one reference. False only
  // when memory runs out.
  bool AddChild(Node* parent, K value, Node** out) {
    if (out) *out = nullptr;
    Node* at = parent ? parent : m_pRoot.get();
    if (!at) return false;
    Node* found = nullptr;
    if (FindNode(at, value, &found, true)) {
      if (out)
        *out = found;
      else
        found->_Release();
      return true;
    }
    Node* node = new Node(value);
    if (!node) return false;
    at->AddChild(node);
    if (out) {
      node->_AddRef();
      *out = node;
    }
    return true;
  }

  // The node itself when its value is equal; else its children in order:
  // the first direct child with the value (directOnly), or each child
  // searched by the same rule, depth first. *out carries one reference.
  bool FindNode(Node* node, K value, Node** out, bool directOnly) const {
    if (out) *out = nullptr;
    if (!node) return false;
    if (node->GetValue() == value) return Hand(node, out);
    for (int32_t i = 0; i < node->GetChildCount(); ++i) {
      Node* child = node->ChildAt(i);
      if (!child) continue;
      if (directOnly) {
        if (child->GetValue() == value) return Hand(child, out);
      } else if (FindNode(child, value, out, false)) {
        return true;
      }
    }
    return false;
  }

 private:
  static bool Hand(Node* node, Node** out) {
    if (out) {
      node->_AddRef();
      *out = node;
    }
    return true;
  }

  ovnCUDSObjectPtr<Node> m_pRoot;
};

// Tree of reference ids: each path from the root (value 0) to a leaf is one
// chain of references between the two tables the search was asked about.
class ovnCDbRefIDTree : public ovnCEntityTreeT<int32_t> {};
