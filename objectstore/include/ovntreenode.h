// Base of every tree node of the library (query-language syntax trees,
// entity and reference-id trees), and the distance between two points.
// Parent and children reference each other, so a tree stays alive until
// ClearTree (or Detach) breaks the links from its root.
#pragma once

#include <cstdint>
#include <vector>

#include "ovnudsobject.h"

class ovnBCASTNode : public ovnCUDSObject {
 public:
  ovnBCASTNode() = default;
  ~ovnBCASTNode() override;

  // Appends with a reference taken and becomes the child's parent; returns
  // the child's index, or -1 for a null node.
  int32_t AddChild(ovnBCASTNode* node);
  void SetParent(ovnBCASTNode* node);
  // False (and *out null) without a parent; else the parent with a reference.
  bool GetParent(ovnBCASTNode** out) const;
  // False (and *out null) for an index outside 0 .. count-1.
  bool GetChild(int32_t index, ovnBCASTNode** out) const;
  // The child at index, borrowed (no reference taken); null when absent.
  ovnBCASTNode* PeekChild(int32_t index) const {
    return index < 0 || index >= GetChildCount() ? nullptr
                                                 : m_children[static_cast<size_t>(index)].get();
  }
  int32_t GetChildCount() const { return static_cast<int32_t>(m_children.size()); }
  // Depth first: clears every child, releases the children and the parent.
  void ClearTree();
  void Detach() { ClearTree(); }

 private:
  std::vector<ovnCUDSObjectPtr<ovnBCASTNode>> m_children;
  ovnCUDSObjectPtr<ovnBCASTNode> m_parent;
};

// Sine and cosine of an angle (radians) rounded half away from zero to a
// whole degree, from a table of the sines of 0..90 degrees.
void ovnWholeDegreeSinCos(double radians, double* sine, double* cosine);

// Distance in metres between two points (radians) on a sphere of radius
// 6366707.02 m: a flat approximation when both differences are below
// 10 degrees, else the spherical law of cosines with whole-degree
// trigonometry. Single precision.
float PointDistance(double lat1, double lon1, double lat2, double lon2);
inline float SphereDistance(double lat1, double lon1, double lat2, double lon2) {
  return PointDistance(lat1, lon1, lat2, lon2);
}
