// The segment network tree: a fixed pool of nodes linked into roots and
// children, and the walk that scores them.
#include <new>

#include "mm/ovnmmengine.h"
#include "ovnerrorlog.h"

namespace {
const char kSource[] = "ovnmm_segtree";
const char kDbSource[] = "ovnmm_dbaccess_sarvik";
}  // namespace

// Can be called again, since Free runs first. A failed allocation releases the other arrays and
// returns -1, leaving an empty tree.
int32_t ovnMMSegNetTree_t::Allocate(uint16_t poolSize) {
  Free();
  if (poolSize == 0) {
    ovnErrorLogPost(kSource, 60, "Zero size for SegTree Stack");
    return -1;
  }
  m_pPool = new (std::nothrow) MMSegmentTreeElement_t[poolSize];
  m_pCandidates = new (std::nothrow) ovnMMCandidate_t[poolSize];
  m_pPPL = new (std::nothrow) MMSegmentTreeElement_t*[poolSize]();
  if (m_pPool == nullptr || m_pCandidates == nullptr || m_pPPL == nullptr) {
    Free();
    return -1;
  }
  m_nPoolSize = poolSize;
  m_Stack[0].assign(poolSize, nullptr);
  m_Stack[1].assign(poolSize, nullptr);
  return 0;
}

void ovnMMSegNetTree_t::Free() {
  // Nodes own their shape tables, so they are emptied before the pool that holds them is deleted.
  if (m_pPool != nullptr) Empty(true);
  delete[] m_pPool;
  delete[] m_pCandidates;
  delete[] m_pPPL;
  m_pPool = nullptr;
  m_pCandidates = nullptr;
  m_pPPL = nullptr;
  m_nPoolSize = 0;
  m_nNodeCount = 0;
  m_nCandidateCount = 0;
  m_pRoot = nullptr;
  m_NearbySegList.clear();
  m_bHasNearbyList = false;
  m_Stack[0].clear();
  m_Stack[1].clear();
}

// Appends to the parent's child chain, or to the root chain when parent is null, so creation order
// is kept. tail points at the link itself, so an empty chain needs no special case.
void ovnMMSegNetTree_t::Link(MMSegmentTreeElement_t* node, MMSegmentTreeElement_t* parent) {
  node->m_pParent = parent;
  node->m_pChild = nullptr;
  node->m_pSibling = nullptr;
  MMSegmentTreeElement_t** tail = parent != nullptr ? &parent->m_pChild : &m_pRoot;
  while (*tail != nullptr) tail = &(*tail)->m_pSibling;
  *tail = node;
}

// Takes the first free slot, marked by index -1, and gives the node its own table of distances and
// bearings. Returns null when the pool is full or the table cannot be allocated.
MMSegmentTreeElement_t* ovnMMSegNetTree_t::CreateNode(MMSegmentTreeElement_t* parent,
                                                      const ovnMMSegRecord_t& seg,
                                                      const kxCDbSession* db) {
  MMSegmentTreeElement_t* node = nullptr;
  for (uint16_t i = 0; i < m_nPoolSize; ++i) {
    if (m_pPool[i].m_nIndex == -1) {
      node = &m_pPool[i];
      *node = MMSegmentTreeElement_t();
      node->m_nIndex = static_cast<int16_t>(i);
      break;
    }
  }
  if (node == nullptr) return nullptr;

  const uint16_t n = seg.m_Shape.m_pPoints != nullptr ? seg.m_Shape.m_nCount : 0;
  ovnMMShapePoint_t* table = nullptr;
  if (n > 0) {
    table = new (std::nothrow) ovnMMShapePoint_t[n];
    if (table == nullptr) {
      ovnErrorLogPost(kDbSource, 120, "Error on allocating MM shape points");
      // The slot is given back before the node is linked or counted, so the tree is unchanged.
      node->m_nIndex = -1;
      return nullptr;
    }
  }
  Link(node, parent);

  node->m_SegID = seg.m_Info.m_SegID;
  node->m_nDirection = seg.m_nDirection;
  const kxPosition_t& start = seg.m_Info.m_Attr.m_StartPos;
  const kxPosition_t& end = seg.m_Info.m_Attr.m_EndPos;
  node->m_EntryNode = seg.m_nDirection == 1 ? start : end;
  node->m_ExitNode = seg.m_nDirection == 1 ? end : start;
  node->m_AheadNode = node->m_ExitNode;
  node->m_nLength = static_cast<int32_t>(seg.m_Info.m_Attr.m_nLength);
  node->m_pShape = table;
  node->m_nShapeCount = n;

  if (n > 0) {
    float sum = 0.0f;
    for (uint16_t i = 0; i < n; ++i) {
      table[i].m_Position = seg.m_Shape.m_pPoints[i];
      if (i > 0)
        sum += static_cast<float>(
            ovnMapUnitsDistance(table[i - 1].m_Position, table[i].m_Position, db));
      table[i].m_nFromFirst = static_cast<int32_t>(sum + 0.5f);
    }
    for (uint16_t i = 0; i < n; ++i) {
      if (i + 1 < n)
        table[i].m_nForward = static_cast<int16_t>(
            ovnMapUnitsBearing(db, table[i].m_Position, table[i + 1].m_Position));
      else if (i > 0)
        table[i].m_nForward = table[i - 1].m_nForward;
      // A single point has no next point: its bearing stays 0.
    }
    // The table's total replaces the stored length, so that offsets and table agree. Point
    // distances of 40 and 60 give from-first values 0, 40, 100 and to-last values 100, 60, 0.
    node->m_nLength = table[n - 1].m_nFromFirst;
    for (uint16_t i = 0; i < n; ++i) {
      table[i].m_nToLast = node->m_nLength - table[i].m_nFromFirst;
      // Going backward, point i leads to i - 1, so the bearing stored there is turned round: 270 +
      // 180 = 450 becomes 90. The first point uses its own bearing.
      int32_t back = (i > 0 ? table[i - 1].m_nForward : table[i].m_nForward) + 180;
      if (back > 359) back -= 360;
      table[i].m_nBackward = static_cast<int16_t>(back);
    }
    node->m_nCurShape =
        seg.m_Shape.m_nCursor < 0
            ? 0
            : static_cast<int16_t>(seg.m_Shape.m_nCursor < n ? seg.m_Shape.m_nCursor : n - 1);
    // An x of INT32_MAX or 0 leaves the offset alone. Otherwise it is counted from the cursor
    // point: with direction 0, a projection 10 away from a point with to-last 60 gives 70.
    if (seg.m_Projected.x != INT32_MAX && seg.m_Projected.x != 0) {
      const ovnMMShapePoint_t& cur = table[node->m_nCurShape];
      const int32_t d =
          static_cast<int32_t>(ovnMapUnitsDistance(seg.m_Projected, cur.m_Position, db));
      node->m_nOffset = d + (seg.m_nDirection == 0 ? cur.m_nToLast : cur.m_nFromFirst);
    }
  }
  node->m_nHeading = seg.m_nProjHeading;

  if (n == 1) {
    ovnErrorLogPost(kDbSource, 180, "Segment does not have enough ShapePoints");
    node->m_nStartHeading = 0;
  } else if (n > 1) {
    if (seg.m_nDirection == 1) {
      node->m_nStartHeading =
          static_cast<int16_t>(ovnMapUnitsBearing(db, table[0].m_Position, table[1].m_Position));
      node->m_nEndHeading = static_cast<int16_t>(
          ovnMapUnitsBearing(db, table[n - 2].m_Position, table[n - 1].m_Position));
    } else {
      node->m_nStartHeading = static_cast<int16_t>(
          ovnMapUnitsBearing(db, table[n - 1].m_Position, table[n - 2].m_Position));
      node->m_nEndHeading =
          static_cast<int16_t>(ovnMapUnitsBearing(db, table[1].m_Position, table[0].m_Position));
    }
  }
  // Both nodes need known headings; 0 and 0 together count as unknown, as for a node without shape
  // points. AdvanceNode uses the angle to allow an early start.
  if (parent != nullptr && (parent->m_nStartHeading != 0 || parent->m_nEndHeading != 0) &&
      (node->m_nStartHeading != 0 || node->m_nEndHeading != 0))
    node->m_nTurnAngle = ovnAbsHeadingDiff(parent->m_nEndHeading, node->m_nStartHeading);
  if (parent != nullptr) {
    // Adds up along the path: a parent with 3 inherited and 4 of its own passes on 7.
    node->m_nInheritedAssoc = parent->m_nInheritedAssoc + parent->m_nAssocCount;
    node->m_nShapeFom = parent->m_nShapeFom;
  }
  ++m_nNodeCount;
  return node;
}

// Frees the table and resets the slot to its default state, whose index of -1 lets CreateNode
// reuse it. Unlinking and m_nNodeCount are left to the caller.
void ovnMMSegNetTree_t::FreeSlot(MMSegmentTreeElement_t* node) {
  delete[] node->m_pShape;
  *node = MMSegmentTreeElement_t();
}

int32_t ovnMMSegNetTree_t::DeleteNode(MMSegmentTreeElement_t* node) {
  if (node == nullptr) {
    ovnErrorLogPost(kSource, 240, "In call to DeleteNode(), NULL node to delete");
    return 0;
  }
  if (m_pRoot == nullptr) {
    ovnErrorLogPost(kSource, 245,
                    "In call to DeleteNode(), NULL root node of MMSegmentTreeElement_t tree");
    return 0;
  }
  // link is the address of the pointer that leads to the node, so the first node in a chain is
  // removed like a later one.
  MMSegmentTreeElement_t** link =
      node->m_pParent != nullptr ? &node->m_pParent->m_pChild : &m_pRoot;
  while (*link != nullptr && *link != node) link = &(*link)->m_pSibling;
  if (*link == node) *link = node->m_pSibling;
  // Children become roots, in order, at the end of the root chain.
  MMSegmentTreeElement_t* child = node->m_pChild;
  while (child != nullptr) {
    // Link clears the sibling pointer, so the next child is read first.
    MMSegmentTreeElement_t* next = child->m_pSibling;
    Link(child, nullptr);
    child = next;
  }
  FreeSlot(node);
  if (m_nNodeCount > 0) --m_nNodeCount;
  return 0;
}

// With full false, a locked node survives: it turns active, drops its links to other nodes and
// becomes the root. The lock lasts for one call and must be set again to survive another.
void ovnMMSegNetTree_t::Empty(bool full) {
  m_pRoot = nullptr;
  for (uint16_t i = 0; i < m_nPoolSize; ++i) {
    MMSegmentTreeElement_t& slot = m_pPool[i];
    if (slot.m_nIndex == -1) continue;
    if (!full && slot.m_nStatus == MM_NODE_LOCKED) {
      slot.m_nStatus = MM_NODE_ACTIVE;
      slot.m_pParent = slot.m_pChild = slot.m_pSibling = nullptr;
      m_pRoot = &slot;
      continue;
    }
    FreeSlot(&slot);
    if (m_nNodeCount > 0) --m_nNodeCount;
  }
}
