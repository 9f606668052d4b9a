// Where each candidate is on its segment: advanced by the distance
// travelled, expanded into successors near the end, rebuilt from nearby
// roads, the user's own dead-reckoned track beside it, and compensation
// when the best candidate lags behind the fix.
#include <cstdio>
#include <cstdlib>
#include <new>

#include "ce/debug.h"
#include "mm/ovnmmengine.h"
#include "ovnerrorlog.h"

namespace {
const char kSource[] = "ovnmm_segmatchedpositions";

// Debug-port report of the matched-positions source.
void DebugError(int32_t line, const char* message) {
  char text[256];
  std::snprintf(text, sizeof text, "%s Ln:%d\r\n-->", kSource, static_cast<int>(line));
  OutputDebugStringA(text);
  std::snprintf(text, sizeof text, "<<<ERROR>>> %s Ln:%d%s\r\n\n\r\n\n", kSource,
                static_cast<int>(line), message);
  OutputDebugStringA(text);
}

int16_t Turn180(int16_t h) { return static_cast<int16_t>(h < 180 ? h + 180 : h - 180); }
}  // namespace

// Copies m_nHeading too, so that field must be current before the call. CalcNewSAPosition starts
// the user's own track from the matched point while the match count is 1.
void ovnCMapMatchingImpl::SetMatched(MMSegmentTreeElement_t* n, const kxPosition_t& pos) {
  n->m_MatchedPos = pos;
  n->m_nMatchedHeading = n->m_nHeading;
  ++n->m_nMatchCount;
}

// Turns the node's offset, measured from its entry end, into a point between two shape points. It
// also writes to the node: the cursor m_nCurShape, where the next search resumes, and the heading
// of the current piece.
void ovnCMapMatchingImpl::Interpolate(MMSegmentTreeElement_t* n, kxPosition_t* pos) const {
  if (n->m_pShape == nullptr || n->m_nShapeCount < 2) {
    *pos = n->m_ExitNode;
    return;
  }
  const ovnMMShapePoint_t* t = n->m_pShape;
  int32_t i = n->m_nCurShape;
  if (i < 0) i = 0;
  if (i > n->m_nShapeCount - 1) i = n->m_nShapeCount - 1;
  const ovnMMShapePoint_t* a;
  const ovnMMShapePoint_t* b;
  int32_t c, len;
  if (n->m_nDirection == 1) {
    if (i > n->m_nShapeCount - 2) i = n->m_nShapeCount - 2;
    while (i < n->m_nShapeCount - 2 && n->m_nOffset >= t[i + 1].m_nFromFirst) ++i;
    a = &t[i];
    b = &t[i + 1];
    c = n->m_nOffset - a->m_nFromFirst;
    len = b->m_nFromFirst - a->m_nFromFirst;
    n->m_nHeading = a->m_nForward;
  } else {
    // Against the shape order, pieces run from i to i - 1 and distances count from the last point.
    // With to-last distances 100, 60 and 0, an offset of 70 moves i from 2 to 1; c is 10 and len
    // is 40, a quarter of the way from t[1] to t[0].
    if (i < 1) i = 1;
    while (i > 1 && n->m_nOffset >= t[i - 1].m_nToLast) --i;
    a = &t[i];
    b = &t[i - 1];
    c = n->m_nOffset - a->m_nToLast;
    len = b->m_nToLast - a->m_nToLast;
    n->m_nHeading = a->m_nBackward;
  }
  n->m_nCurShape = static_cast<int16_t>(i);
  // Two points at the same distance would otherwise cause a division by zero.
  if (len == 0) len = 1;
  pos->x = a->m_Position.x + static_cast<int32_t>(static_cast<int64_t>(c) *
                                                  (b->m_Position.x - a->m_Position.x) / len);
  pos->y = a->m_Position.y + static_cast<int32_t>(static_cast<int64_t>(c) *
                                                  (b->m_Position.y - a->m_Position.y) / len);
}

// Moves one candidate by d and refreshes its matched point. Eliminated nodes stay as they are, and
// a node with m_bBeyondEnd set only has its offset changed.
void ovnCMapMatchingImpl::AdvanceNode(MMSegmentTreeElement_t* n, int32_t d) {
  if (n == nullptr || n->m_nStatus == MM_NODE_ELIMINATED) return;
  n->m_nOffset += d;
  if (n->m_bBeyondEnd != 0) return;
  if (n->m_nOffset < 0) {
    if (n->m_nOffset < -20 || n->m_nTurnAngle < 45) return;
    const int16_t h = ovnAbsHeadingDiff(m_Pos.m_nHeading, n->m_nStartHeading);
    // A node with a negative offset normally waits unmatched, but may start early on a clear turn
    // if the user's heading already fits. A turn of 90 degrees needs a difference below 30. Start
    // and end headings both 0 count as unknown.
    if ((n->m_nStartHeading == 0 && n->m_nEndHeading == 0) || h >= n->m_nTurnAngle / 3) return;
    n->m_nOffset = 0;
  }
  kxPosition_t p(0, 0);
  if (n->m_nOffset + m_Params.m_nEndLookAhead < n->m_nLength) {
    Interpolate(n, &p);
    SetMatched(n, p);
    return;
  }
  if (n->m_nOffset < n->m_nLength)
    Interpolate(n, &p);
  else
    p = n->m_ExitNode;
  SetMatched(n, p);
  // Successors are created once the remaining length is within m_nEndLookAhead. The flag is set
  // only on success, so a failed expansion is tried again on a later advance.
  if (n->m_bExpanded == 0 && ExpandSuccessors(n) != -1) n->m_bExpanded = 1;
}

void ovnCMapMatchingImpl::SetAttributesAndWinding(MMSegmentTreeElement_t* n,
                                                  const ovnMMSegRecord_t& seg) {
  uint16_t mask = 0;
  ovnSetSegmentAttributesMapUnits(&mask, seg.m_Info);
  n->m_nAttributes = mask;
  const int32_t count = seg.m_Shape.m_pPoints != nullptr ? seg.m_Shape.m_nCount : 0;
  // The count must pass m_nWinding[2] to score at all; [0] and [1] then pick the base. For
  // example, 12 points over a length of 500 with base 70 score 70 * 10 * 50 / 500 = 70.
  if (count > m_Params.m_nWinding[2]) {
    n->m_nAttributes |= MM_ATTR_WINDING;
    const int32_t b =
        count > m_Params.m_nWinding[0] ? 100 : (count > m_Params.m_nWinding[1] ? 70 : 50);
    // A segment of length 0 cannot wind.
    const int32_t score = n->m_nLength > 0 ? b * (count - 2) * 50 / n->m_nLength : 0;
    n->m_nWindingScore = static_cast<int16_t>(score > 100 ? 100 : score);
  } else {
    n->m_nWindingScore = 0;
  }
}

// Creates a child for each segment that can follow n. Returns -1 at the first failed lookup or
// allocation, which AdvanceNode takes as not expanded.
int32_t ovnCMapMatchingImpl::ExpandSuccessors(MMSegmentTreeElement_t* n) {
  ovnSuccessorQuery_t query;
  query.m_SegID = n->m_SegID;
  if (n->m_nDirection == 0) query.m_SegID.Reverse();
  query.m_nDirection = 1;
  int32_t travelClass = 0;
  if (m_Pos.m_nMode == OVN_MM_MODE_BICYCLE || m_Pos.m_nMode == OVN_MM_MODE_MOPED) travelClass = 1;
  if (m_Pos.m_nMode == OVN_MM_MODE_PEDESTRIAN) travelClass = 3;
  std::vector<ovnSuccessorInfoMapUnits_t> succ;
  int32_t count = 0;
  if (ovnDbGetDetailedSuccessorsMapUnits(query, &succ, &count, m_pSession, travelClass) != 0) {
    DebugError(330, "GetDetailedSuccessors Failed");
    return -1;
  }
  // Negative while the end is still ahead: offset 95 on a length of 100 gives -5. The child starts
  // with that offset, so it reaches 0 just as the parent reaches its end.
  const int32_t overshoot = n->m_nOffset - n->m_nLength;
  bool roundaboutChild = false;
  MMSegmentTreeElement_t* reverse = nullptr;
  const bool parentRoundabout = (n->m_nAttributes & OVN_ATTR_ROUNDABOUT) != 0;
  for (const ovnSuccessorInfoMapUnits_t& s : succ) {
    ovnMMSegRecord_t rec;
    rec.m_Info = s.m_Info;
    rec.m_nDirection = s.m_nForward;
    MMSegmentTreeElement_t* child = nullptr;
    // The user has already passed this whole successor, so it gets no shape points and is expanded
    // at once. An overshoot of 30 over a length of 20 leaves 10 for the next level.
    if (overshoot > static_cast<int32_t>(s.m_Info.m_Attr.m_nLength)) {
      child = m_Tree.CreateNode(n, rec, m_pSession);
      if (child == nullptr) {
        DebugError(350, "Error creating SegTreeElemnt");
        return -1;
      }
      child->m_nOffset = overshoot;
      if (ExpandSuccessors(child) != -1) child->m_bExpanded = 1;
    } else {
      if (ovnRetrieveSegShapePointsMapUnits(s.m_Info.m_SegID, &rec.m_Shape, m_pSession) != 0) {
        DebugError(360, "Error Retrieving shape points");
        return -1;
      }
      rec.m_Shape.m_nCursor = static_cast<int16_t>(
          s.m_nForward == 0 && rec.m_Shape.m_nCount > 0 ? rec.m_Shape.m_nCount - 1 : 0);
      child = m_Tree.CreateNode(n, rec, m_pSession);
      if (child == nullptr) {
        DebugError(370, "Error Adding to SegNetTree");
        return -1;
      }
      child->m_nOffset = overshoot;
      if (child->m_pShape != nullptr) {
        const ovnMMShapePoint_t& sp = child->m_pShape[child->m_nCurShape];
        child->m_nHeading = s.m_nForward == 1 ? sp.m_nForward : sp.m_nBackward;
      }
      if (child->m_nOffset < 0) {
        SetMatched(child, n->m_ExitNode);
        // SetMatched has just counted a match, but the child is not entered yet. Back at 0, its
        // first real match becomes number 1 for CalcNewSAPosition.
        child->m_nMatchCount = 0;
      } else {
        kxPosition_t p(0, 0);
        Interpolate(child, &p);
        SetMatched(child, p);
      }
      SetAttributesAndWinding(child, rec);
    }
    if ((child->m_nAttributes & OVN_ATTR_ROUNDABOUT) != 0 && !parentRoundabout)
      roundaboutChild = true;
    // Swapped ends on the same segment mean this child leads back along n. It is only remembered
    // here, because a roundabout that rules it out may come later in the list.
    if (child->m_EntryNode == n->m_ExitNode && child->m_ExitNode == n->m_EntryNode &&
        ovnIsSameSegment(child->m_SegID, n->m_SegID, m_pSession) != 0)
      reverse = child;
  }
  if (roundaboutChild && reverse != nullptr) m_Tree.DeleteNode(reverse);
  return 0;
}

// Replaces the nearby list with the segments around the fix. An empty result counts as failure and
// leaves the earlier list in place. The query's array is freed here on both paths.
int32_t ovnCMapMatchingImpl::FindNearbySegments() {
  ovnSegmentInfoMapUnits_t* segs = nullptr;
  uint16_t count = 0;
  const int32_t filter = m_Pos.m_nMode == OVN_MM_MODE_VEHICLE ? 0 : 1;
  const int32_t rc = ovnGetSegmentsWithinDistMapUnits(
      m_pSession, &segs, &count, m_Pos.m_Position,
      static_cast<uint32_t>(m_Params.m_nSegSearchDist > 0 ? m_Params.m_nSegSearchDist : 0), filter,
      1);
  if (rc != 0 || count == 0 || segs == nullptr) {
    delete[] segs;
    DebugError(420, "Empty seg list in FindNearbySegments");
    return -1;
  }
  m_Tree.m_NearbySegList.clear();
  for (uint16_t i = 0; i < count; ++i) {
    auto rec = std::make_shared<ovnMMSegRecord_t>();
    rec->m_Info = segs[i];
    m_Tree.m_NearbySegList.push_back(std::move(rec));
  }
  m_Tree.m_bHasNearbyList = true;
  delete[] segs;
  return 0;
}

// Returns 0 only when a new list was fetched; -1 means either that no search was due or that it
// failed.
int32_t ovnCMapMatchingImpl::CheckAndSearchForNearbyRoads() {
  if (m_Tree.m_bHasNearbyList && m_nDistSinceSearch < m_Params.m_nDistBetweenSegSearch) return -1;
  m_nDistSinceSearch = 0;
  const int32_t rc = FindNearbySegments();
  if (rc != 0) DebugError(440, "FindNearbySegments failed in CheckAndSearchForNearbyRoads");
  return rc;
}

void ovnCMapMatchingImpl::ProjectOntoSegment(ovnMMSegRecord_t& s) {
  uint32_t distance = 0;
  uint8_t spot = 0;
  int32_t side = 0;
  int16_t heading = 0;
  uint16_t index = 0;
  kxPosition_t projected(0, 0);
  if (ovnProjectOnShapeMapUnits(m_pSession, m_Pos.m_Position, s.m_Info.m_SegID, s.m_Shape,
                                s.m_Info.m_Attr.m_nLength, &projected, &distance, &spot, &side,
                                &heading, &index) != 0) {
    s.m_nProjHeading = 0x7FFF;
    // INT32_MAX in x marks a failed projection; ProjectPosition, PositionCompensation and
    // CreateNode test for it.
    s.m_Projected = kxPosition_t(INT32_MAX, 0);
    return;
  }
  s.m_Projected = projected;
  int32_t code = s.m_Info.m_Attr.m_EndPoints.m_nDirectionCode;
  // Outside vehicle mode the user's heading alone decides the direction. A shape heading of 10 and
  // a user heading of 200 differ by 170, so travel is against the shape and the heading becomes
  // 190.
  if (m_Pos.m_nMode != OVN_MM_MODE_VEHICLE) code = 2;
  bool along;
  if (code == 2)
    along = ovnAbsHeadingDiff(heading, m_Pos.m_nHeading) < 90;
  else
    along = code == 0;
  if (!along) heading = Turn180(heading);
  s.m_nProjHeading = heading;
  s.m_nDirection = along ? 1 : 0;
  // The cursor is the shape point last passed in the direction of travel: index when going along,
  // index + 1 when going against.
  s.m_Shape.m_nCursor = static_cast<int16_t>(index + (along ? 0 : 1));
}

// Reloads each record's shape and projects the fix onto it. With createRoots set, roads whose
// heading is less than 30 degrees off the user's become roots; without it the tree is not touched,
// which PositionCompensation relies on.
int32_t ovnCMapMatchingImpl::ProjectPosition(bool createRoots, ovnMMSegList_t& list) {
  for (auto& rec : list) {
    if (!rec) continue;
    rec->m_Shape.Release();
    rec->m_Shape.m_nCount = 0;
    if (ovnRetrieveSegShapePointsMapUnits(rec->m_Info.m_SegID, &rec->m_Shape, m_pSession) != 0)
      return -1;
    ProjectOntoSegment(*rec);
    if (!createRoots || rec->m_Projected.x == INT32_MAX) continue;
    if (ovnAbsHeadingDiff(rec->m_nProjHeading, m_Pos.m_nHeading) >= 30) continue;
    MMSegmentTreeElement_t* node = m_Tree.CreateNode(nullptr, *rec, m_pSession);
    if (node == nullptr) {
      DebugError(520, " Error Adding a Node in the Segments Network Tree in ProjectPosition ");
      return -1;
    }
    node->m_nOrigin = 1;
    SetMatched(node, rec->m_Projected);
    SetAttributesAndWinding(node, *rec);
  }
  return 0;
}

int32_t ovnCMapMatchingImpl::UpdatePositions() {
  const int32_t state = m_nMMState;
  if (state > OVN_MM_STATE_GPS_LOST) {
    DebugError(200, "Invalid State");
    return 0;
  }
  // Reversing also counts towards the next search. On the road, a list that has reached the
  // distance limit is dropped rather than renewed, so a later off-road call has to search.
  if (m_nDistSinceSearch < m_Params.m_nDistBetweenSegSearch) {
    m_nDistSinceSearch += std::abs(m_Pos.m_nAdvanced);
  } else if (state == OVN_MM_STATE_ON_ROAD) {
    m_Tree.m_NearbySegList.clear();
    m_Tree.m_bHasNearbyList = false;
  }
  if (state == OVN_MM_STATE_ON_ROAD) {
    if (m_Tree.m_pPPL == nullptr) {
      DebugError(220, "Possible path mem not allocated, or got screwed up");
      return -1;
    }
    // Copy first: advancing may expand and so change the list's nodes.
    std::vector<MMSegmentTreeElement_t*> nodes;
    for (int32_t i = 0; i < m_Tree.m_nCandidateCount && m_Tree.m_pPPL[i] != nullptr; ++i)
      nodes.push_back(m_Tree.m_pPPL[i]);
    for (MMSegmentTreeElement_t* n : nodes) AdvanceNode(n, m_Pos.m_nAdvanced);
    return 0;
  }
  // Live nodes are gathered first because expansion takes free pool slots. A new child met in the
  // same pass would be advanced on top of the overshoot it already carries.
  if (state == OVN_MM_STATE_OFF_ROAD) {
    std::vector<MMSegmentTreeElement_t*> nodes;
    for (uint16_t i = 0;
         i < m_Tree.m_nPoolSize && static_cast<int32_t>(nodes.size()) < m_Tree.m_nNodeCount; ++i)
      if (m_Tree.m_pPool[i].m_nIndex != -1) nodes.push_back(&m_Tree.m_pPool[i]);
    for (MMSegmentTreeElement_t* n : nodes)
      if (n->m_nIndex != -1) AdvanceNode(n, m_Pos.m_nAdvanced);
  }
  const int32_t m = m_Pos.m_nMode == OVN_MM_MODE_VEHICLE ? 3 : 0;
  const int32_t searched = CheckAndSearchForNearbyRoads();
  // The tree stays when roots exist and no new list arrived, or when the speed is at most 3 in a
  // vehicle or 0 otherwise. Without roots, a list from an earlier search can still be used.
  if ((searched != 0 && m_Tree.m_pRoot != nullptr) || m_Pos.m_nSpeed <= m) return 0;
  if (!m_Tree.m_bHasNearbyList) return 0;
  m_Tree.Empty(false);
  m_Tree.m_pRoot = nullptr;
  const int32_t rc = ProjectPosition(true, m_Tree.m_NearbySegList);
  if (state == OVN_MM_STATE_OFF_ROAD && rc == -1) return -1;
  return 0;
}

void ovnCMapMatchingImpl::CalcNewSAPosition(MMSegmentTreeElement_t* n) {
  if (n == nullptr) {
    ovnErrorLogPost("ovnmm_segassociatedpositions", 60,
                    "Segment tree Ptr is NULL in CalcNewSAPosition");
    return;
  }
  if (n->m_nOffset < 0 || n->m_bBeyondEnd != 0) return;
  if (n->m_nMatchCount == 1) {
    n->m_AssocPos = n->m_MatchedPos;
    n->m_nAssocHeading = n->m_nMatchedHeading;
  } else {
    // The track continues from its own last point, or from the matched point if it has none, using
    // heading and distance without regard to the road's shape. The move needs a converted
    // position, hence the conversion out of map units and back.
    const kxPosition_t from = n->m_nAssocCount > 0 ? n->m_AssocPos : n->m_MatchedPos;
    kxPosition_t deg(0, 0);
    ovnMapUnitsToPosition(from.x, from.y, &deg, m_pSession);
    kxPosition_t moved(0, 0);
    ovnMovePosition(deg, m_Pos.m_nHeading, m_Pos.m_nAdvanced, &moved);
    ovnPositionToMapUnits(moved.x, moved.y, &n->m_AssocPos, m_pSession);
    n->m_nAssocHeading = m_Pos.m_nHeading;
  }
  ++n->m_nAssocCount;
}

// Moves the tracks of the listed candidates or, when there are none, of the live nodes in the pool
// that are not eliminated.
void ovnCMapMatchingImpl::UpdateAssociatedPositions() {
  if (m_Tree.m_pPPL != nullptr && m_Tree.m_pPPL[0] != nullptr) {
    for (int32_t i = 0; i < m_Tree.m_nCandidateCount && m_Tree.m_pPPL[i] != nullptr; ++i)
      CalcNewSAPosition(m_Tree.m_pPPL[i]);
    return;
  }
  if (m_Tree.m_pRoot == nullptr) return;
  int32_t seen = 0;
  for (uint16_t i = 0; i < m_Tree.m_nPoolSize && seen < m_Tree.m_nNodeCount; ++i) {
    MMSegmentTreeElement_t* n = &m_Tree.m_pPool[i];
    if (n->m_nIndex == -1) continue;
    ++seen;
    if (n->m_nStatus != MM_NODE_ELIMINATED && n->m_bBeyondEnd == 0) CalcNewSAPosition(n);
  }
}

// Moves a lagging candidate part of the way towards the fix's projection on its segment. Returns 0
// only when the node was changed.
int32_t ovnCMapMatchingImpl::PositionCompensation(MMSegmentTreeElement_t* n) {
  const ovnMMParams_t& p = m_Params;
  // Added even when the call goes on to refuse, so this measures travel since the last accepted
  // correction.
  m_nCompTravel += m_Pos.m_nAdvanced;
  if (n == nullptr || m_Pos.m_nPositionFOM < 50 || n->m_bBeyondEnd != 0 ||
      n->m_nLength < p.m_nCompMinSegLength || n->m_nLastDistFom > p.m_nCompMaxDistFom ||
      m_nCompTravel < p.m_nCompMinTravel || m_Turn.m_nState != MM_TURN_NONE ||
      n->m_nLastHeadingFom < 30 || n->m_nDistToFix < p.m_nCompMinDistToFix)
    return -1;
  ovnMMSegList_t one(1, std::make_shared<ovnMMSegRecord_t>());
  if (ovnGetSegmentInfoMapUnits(n->m_SegID, &one[0]->m_Info, m_pSession) != 0) {
    ovnErrorLogPost("ovnmm_positioncompensation", 60, "Failed to retrieve segment information");
    return -1;
  }
  if (ProjectPosition(false, one) != 0 || one[0]->m_Projected.x == INT32_MAX) return -1;
  if (n->m_pShape == nullptr || n->m_nShapeCount == 0) return -1;
  int32_t i = one[0]->m_Shape.m_nCursor - (one[0]->m_nDirection == 0 ? 1 : 0);
  if (i < 0) i = 0;
  if (i >= n->m_nShapeCount) i = n->m_nShapeCount - 1;
  const ovnMMShapePoint_t& sp = n->m_pShape[i];
  const int32_t projected =
      static_cast<int32_t>(ovnMapUnitsDistance(one[0]->m_Projected, sp.m_Position, m_pSession)) +
      (n->m_nDirection == 0 ? sp.m_nToLast : sp.m_nFromFirst);
  // Only a share of the gap is closed: projected 140, offset 100 and share 50 give a shift of 20.
  const int32_t shift = (projected - n->m_nOffset) * p.m_nCompShare / 100;
  if (n->m_nLength - n->m_nOffset < shift) return -1;
  // Interpolate writes the cursor and heading, so the trial runs on a copy. The node stays
  // unchanged if the new point is farther from the fix; an equal distance is accepted.
  MMSegmentTreeElement_t copy = *n;
  copy.m_nOffset += shift;
  kxPosition_t x(0, 0);
  Interpolate(&copy, &x);
  const uint32_t oldDist = ovnMapUnitsDistance(n->m_MatchedPos, m_Pos.m_Position, m_pSession);
  const uint32_t newDist = ovnMapUnitsDistance(x, m_Pos.m_Position, m_pSession);
  if (oldDist < newDist) return -1;
  n->m_MatchedPos = x;
  n->m_nOffset += shift;
  n->m_nCurShape = copy.m_nCurShape;
  n->m_nHeading = copy.m_nHeading;
  n->m_nScore = 100;
  m_nCompTravel = 0;
  return 0;
}
