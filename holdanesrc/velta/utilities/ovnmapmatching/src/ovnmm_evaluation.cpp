// Scoring of the candidate segments against a fix: figures of merit, the
// route bonus, sorting, refinement, locking and the list of survivors.
#include <cstdlib>

#include "explication/ovnroutelist.h"
#include "mm/ovnmmengine.h"
#include "ovnerrorlog.h"

namespace {
const char kEvalSource[] = "ovnmm_networkevaluation";
const char kFomSource[] = "ovnmm_fomcalculation";
}  // namespace

// Indexed by an error as a percentage of its tolerance, 0 to 299. An error equal to the tolerance
// reads 341 and gives 100 - 34 = 66; the last entry gives 51.
const int32_t kMMNormalArea[300] = {
    0,   4,   8,   12,  16,  19,  23,  27,  31,  35,  39,  43,  47,  51,  55,  59,  63,  67,  71,
    75,  79,  83,  87,  91,  94,  98,  102, 106, 110, 114, 117, 121, 125, 129, 133, 136, 140, 144,
    148, 151, 155, 159, 162, 166, 170, 173, 177, 180, 184, 187, 191, 195, 198, 201, 205, 208, 212,
    215, 219, 222, 225, 229, 232, 235, 238, 242, 245, 248, 251, 254, 258, 261, 264, 267, 270, 273,
    276, 279, 282, 285, 288, 291, 293, 296, 299, 302, 305, 307, 310, 313, 315, 318, 321, 323, 326,
    328, 331, 334, 336, 338, 341, 343, 346, 348, 350, 353, 355, 357, 359, 362, 364, 366, 368, 370,
    372, 374, 377, 379, 381, 383, 384, 386, 388, 390, 392, 394, 396, 398, 399, 401, 403, 404, 406,
    408, 409, 411, 413, 414, 416, 417, 419, 420, 422, 423, 425, 426, 427, 429, 430, 431, 433, 434,
    435, 437, 438, 439, 440, 441, 442, 444, 445, 446, 447, 448, 449, 450, 451, 452, 453, 454, 455,
    456, 457, 458, 459, 459, 460, 461, 462, 463, 464, 464, 465, 466, 467, 467, 468, 469, 469, 470,
    471, 471, 472, 473, 473, 474, 475, 475, 476, 476, 477, 477, 478, 478, 479, 479, 480, 480, 481,
    481, 482, 482, 483, 483, 483, 484, 484, 485, 485, 485, 486, 486, 486, 487, 487, 487, 488, 488,
    488, 489, 489, 489, 489, 490, 490, 490, 490, 491, 491, 491, 491, 492, 492, 492, 492, 492, 493,
    493, 493, 493, 493, 494, 494, 494, 494, 494, 494, 494, 495, 495, 495, 495, 495, 495, 495, 496,
    496, 496, 496, 496, 496, 496, 496, 496, 496, 497, 497, 497, 497, 497, 497, 497, 497, 497, 497,
    497, 497, 497, 498, 498, 498, 498, 498, 498, 498, 498, 498, 498, 498, 498,
};

// Turns an error into a figure where 100 is a perfect fit. Up to three tolerances the table
// decides; beyond that, a distance error fades as 6 * (360 / error), so 60 against a tolerance of
// 15 gives 36 and anything over 360 gives 0.
uint16_t ovnMMFigureOfMerit(int32_t kind, uint32_t error, uint16_t tolerance, int32_t turnState,
                            bool relaxed) {
  if (kind != MM_FOM_HEADING && kind != MM_FOM_SHAPE && kind != MM_FOM_DISTANCE) {
    ovnErrorLogPost(kFomSource, 60, "Incorrect FOM calc type");
    return 0;
  }
  uint32_t divisor = tolerance;
  if (kind == MM_FOM_HEADING)
    divisor = relaxed ? 75u : (turnState == MM_TURN_IN_PROGRESS ? 2u * tolerance : tolerance);
  // A zero tolerance would otherwise divide by zero.
  if (divisor == 0) divisor = 1;
  const uint32_t r = 100u * error / divisor;
  uint32_t g = 0;
  if (error >= 3u * tolerance) {
    // Large heading and shape errors fall in a straight line instead: 90 degrees off gives 21.
    if (kind != MM_FOM_DISTANCE && error < 100) return static_cast<uint16_t>(111 - error);
    g = error > 0 ? 360u / error : 0;
  }
  if (r <= 299) return static_cast<uint16_t>(100 - kMMNormalArea[r] / 10);
  return static_cast<uint16_t>(6 * g);
}

// Accepts null, which MatchOneFix relies on when nothing was matched.
bool ovnCMapMatchingImpl::IsRoundabout(MMSegmentTreeElement_t* node) const {
  return node != nullptr && (node->m_nAttributes & OVN_ATTR_ROUNDABOUT) != 0;
}

// Rates how well the heading along the segment has followed the earlier association, as summed
// heading differences per unit of offset. Nodes that are eliminated, passed or not yet associated
// keep their old figure.
void ovnCMapMatchingImpl::UpdateShapeFom(MMSegmentTreeElement_t* n) {
  if (n->m_nStatus == MM_NODE_ELIMINATED || n->m_bBeyondEnd != 0 || n->m_nAssocCount <= 0) return;
  const int16_t c = ovnAbsHeadingDiff(n->m_nAssocHeading, n->m_nMatchedHeading);
  if (n->m_nAssocCount <= 3)
    n->m_nHeadingSumEarly = static_cast<int16_t>(n->m_nHeadingSumEarly + c);
  else
    n->m_nHeadingSumLate = static_cast<int16_t>(n->m_nHeadingSumLate + c);
  int32_t e = n->m_nHeadingSumEarly + n->m_nHeadingSumLate;
  if (n->m_nOffset != 0) e /= n->m_nOffset;
  const uint16_t fs = ovnMMFigureOfMerit(MM_FOM_SHAPE, static_cast<uint32_t>(std::abs(e)),
                                         m_Params.m_nHeadingDeviation, m_Turn.m_nState, false);
  // A child node averages over its own and inherited associations: fs 60, old 90 and count 3 give
  // (60 + 180) / 3 = 80. A root takes the newest figure alone.
  if (n->m_pParent != nullptr) {
    const int32_t count = n->m_nAssocCount + n->m_nInheritedAssoc;
    const int32_t old = n->m_nShapeFom;
    if (count <= 0) {
      n->m_nShapeFom = fs;
    } else if (count <= 30000) {
      // Up to a count of 30000 the product of a 16-bit figure and the count fits in 32 bits; above
      // that the same mean is computed in floating point.
      n->m_nShapeFom = static_cast<uint16_t>((fs + old * (count - 1)) / count);
    } else {
      n->m_nShapeFom =
          static_cast<uint16_t>((static_cast<double>(fs) - old) / count + static_cast<double>(old));
    }
  } else {
    n->m_nShapeFom = fs;
  }
}

// Extra score for segments on the active route, in hundredths of a point like the score itself.
// Example with the defaults: 5 degrees off gives f = 0.2 + 0.75 * 1.1 = 1.025, and 14 * 100 * f is
// about 1435.
uint32_t ovnCMapMatchingImpl::RouteBonus(MMSegmentTreeElement_t* n) {
  if (m_pRouteList == nullptr) {
    n->m_nRouteState = 1;
    return 0;
  }
  if (m_bRouteActive == 0) return 0;
  if (n->m_nRouteState == 0) {
    int32_t onRoute = 0;
    // A failed query is not cached, so the next fix asks again.
    if (m_pRouteList->IsSegmentOnRoute(n->m_SegID, &onRoute, m_pSession) != 0) return 0;
    n->m_nRouteState = onRoute != 0 ? 2 : 1;
  }
  if (n->m_nRouteState != 2) return 0;
  float f = m_Params.m_fRouteFactorBase;
  const int32_t h = ovnAbsHeadingDiff(n->m_nMatchedHeading, m_Pos.m_nHeading);
  if (h < m_Params.m_nRouteHeadingWindow)
    f += (1.0f - static_cast<float>(h) / m_Params.m_nRouteHeadingWindow) *
         m_Params.m_fRouteFactorHeading;
  // Replaces the heading-based factor, since headings change quickly on a roundabout.
  if ((n->m_nAttributes & OVN_ATTR_ROUNDABOUT) != 0) f = m_Params.m_fRouteFactorRoundabout;
  uint32_t base = m_Params.m_nRouteBonusBase;
  // Both raises cut to whole numbers: 14 becomes 16 for a weak fix, and 16 becomes 19 on a fast
  // road.
  if (m_Pos.m_nPositionFOM < 75) base = static_cast<uint32_t>(base * m_Params.m_fRouteWeakFix);
  if (m_Pos.m_nSpeed > m_Params.m_nRouteSpeedThreshold &&
      (n->m_nAttributes & (OVN_ATTR_FREEWAY | OVN_ATTR_RAMP)) != 0)
    base = static_cast<uint32_t>(base * m_Params.m_fRouteFastRoad);
  return static_cast<uint32_t>(static_cast<float>(base) * 100.0f * f);
}

// Adds one node to the candidate list with a weighted sum of distance, heading and shape figures
// plus the route bonus. The slot counts as used only when count is raised; otherwise the next node
// overwrites it.
void ovnCMapMatchingImpl::ScoreNode(MMSegmentTreeElement_t* n) {
  UpdateShapeFom(n);
  if (n->m_nStatus == MM_NODE_ELIMINATED) return;
  ovnMMCandidate_t* entries = m_Tree.m_pCandidates;
  int16_t& count = m_Tree.m_nCandidateCount;
  if (count >= m_Tree.m_nPoolSize) return;
  ovnMMCandidate_t& entry = entries[count];
  entry = ovnMMCandidate_t();
  // Such a node is listed with score 0 rather than dropped, and EvaluateNetwork exempts it from
  // the low-score elimination.
  if (n->m_nOffset < 0) {
    entry.m_pNode = n;
    entry.m_nScore = 0;
    ++count;
    return;
  }
  const uint32_t d = ovnMapUnitsDistance(m_Pos.m_Position, n->m_MatchedPos, m_pSession);
  n->m_nDistToFix = static_cast<uint16_t>(d > 0xFFFF ? 0xFFFF : d);
  const uint16_t fd =
      ovnMMFigureOfMerit(MM_FOM_DISTANCE, d, m_Params.m_nHeadingDeviation, m_Turn.m_nState, false);
  const bool relaxed = (n->m_nAttributes & (OVN_ATTR_MANEUVER | OVN_ATTR_ROUNDABOUT)) != 0;
  const uint16_t fh = ovnMMFigureOfMerit(
      MM_FOM_HEADING,
      static_cast<uint32_t>(ovnAbsHeadingDiff(m_Pos.m_nHeading, n->m_nMatchedHeading)),
      m_Params.m_nHeadingDeviation, m_Turn.m_nState, relaxed);
  const uint8_t* w = m_pWeights;
  int32_t a = w[0];
  int32_t s = w[4];
  // With fewer than two associations there is no shape history to judge, so a close node puts
  // those weights on distance: 48 + 0 + 22 = 70 in the third default set.
  if (n->m_nAssocCount < 2 && n->m_nOffset > 0 && fd > 70) {
    a = w[0] + w[2] + w[4];
    s = 0;
  }
  const uint16_t bonus = static_cast<uint16_t>(RouteBonus(n));
  uint16_t dterm = static_cast<uint16_t>(fd * a);
  // A strong fix makes distance count for more. Example: figure 90 and dterm 4800 give 4320, then
  // 4968 with the default boost of 15.
  if (m_Pos.m_nPositionFOM > 80) {
    dterm = static_cast<uint16_t>(m_Pos.m_nPositionFOM * dterm / 100);
    dterm = static_cast<uint16_t>(dterm * (100 + m_Params.m_nDistanceBoost) / 100);
  }
  int32_t u = static_cast<uint16_t>(fh * w[1]) + static_cast<uint16_t>(fh * w[3]) +
              static_cast<uint16_t>(s * n->m_nShapeFom) + dterm + bonus;
  // History enters through w[2], which is 0 in the default weight sets, so this term and the next
  // matter only with other weights. A ramp also draws on the best score of the road it leaves.
  if (n->m_pParent != nullptr && (n->m_nAttributes & OVN_ATTR_RAMP) != 0)
    u += w[2] * n->m_pParent->m_nBestScore;
  if (n->m_bBeyondEnd == 0) u += w[2] * n->m_nRunningScore;
  entry.m_nScore = u;
  entry.m_nDistFom = fd;
  entry.m_nHeadingFom = static_cast<int16_t>(fh);
  // A node at or below the minimum is not listed for this fix but stays in the tree with its
  // earlier scores.
  if (u > m_Params.m_nMinSegmentFom) {
    entry.m_pNode = n;
    ++count;
    // The first score is taken as it is and later ones are averaged in by half: 80 followed by 60
    // gives 70.
    n->m_nRunningScore = static_cast<uint16_t>(
        n->m_nRunningScore == 0 ? u / 100 : (n->m_nRunningScore + u / 100) / 2);
    n->m_nScore = static_cast<uint16_t>(u / 100);
    n->m_nLastDistFom = static_cast<int16_t>(fd);
    n->m_nLastHeadingFom = static_cast<int16_t>(fh);
  }
}

// Selection sort, best first. Equal scores are settled by the distance figure, then by the heading
// figure.
void ovnCMapMatchingImpl::SortCandidates() {
  ovnMMCandidate_t* e = m_Tree.m_pCandidates;
  const int32_t n = m_Tree.m_nCandidateCount;
  for (int32_t i = 0; i < n; ++i) {
    int32_t pick = i;
    for (int32_t j = i + 1; j < n; ++j) {
      const ovnMMCandidate_t& a = e[j];
      const ovnMMCandidate_t& b = e[pick];
      const bool better = a.m_nScore > b.m_nScore ||
                          (a.m_nScore == b.m_nScore &&
                           (a.m_nDistFom > b.m_nDistFom ||
                            (a.m_nDistFom == b.m_nDistFom && a.m_nHeadingFom > b.m_nHeadingFom)));
      if (better) pick = j;
    }
    if (pick != i) std::swap(e[i], e[pick]);
  }
}

// Corrects the raw scores once the vehicle was already on a road: penalises passed segments,
// removes duplicates and favours fast roads. Each stage changes scores, so the list is sorted
// again before the next one uses its order.
void ovnCMapMatchingImpl::Refine() {
  ovnMMCandidate_t* e = m_Tree.m_pCandidates;
  const int32_t n = m_Tree.m_nCandidateCount;
  for (int32_t i = 0; i < n; ++i) {
    MMSegmentTreeElement_t* node = e[i].m_pNode;
    if (node == nullptr || node->m_nOffset <= node->m_nLength) continue;
    // The flag stops further shape updates and takes the node's own running score out of its next
    // score.
    node->m_bBeyondEnd = 1;
    if (node->m_nLength < 0) {
      ovnErrorLogPost(kEvalSource, 300, "SegLength <= 0");
      e[i].m_nScore = 0;
    } else {
      // A segment of length 0 is wholly passed once entered: no score left.
      const int32_t penalty =
          node->m_nLength == 0
              ? e[i].m_nScore
              : ((node->m_nOffset - node->m_nLength) / node->m_nLength) * e[i].m_nScore * 2;
      // The penalty uses whole-number division: offset 150 on length 100 costs nothing, while 220
      // costs twice the score and leaves 0.
      e[i].m_nScore = e[i].m_nScore - penalty > 0 ? e[i].m_nScore - penalty : 0;
    }
    node->m_nScore = static_cast<uint16_t>(e[i].m_nScore / 100);
  }
  SortCandidates();
  auto eliminate = [&](int32_t k) {
    // The entry stays in the list for now; the marked node is filtered out when EvaluateNetwork
    // collects the survivors.
    e[k].m_nScore = 1;
    if (e[k].m_pNode != nullptr) e[k].m_pNode->m_nStatus = MM_NODE_ELIMINATED;
  };
  auto wrongWay = [&](int32_t k) {
    return ovnAbsHeadingDiff(e[k].m_pNode->m_nMatchedHeading, m_Pos.m_nHeading) > 90;
  };
  for (int32_t i = 0; i < n; ++i) {
    for (int32_t j = i + 1; j < n; ++j) {
      MMSegmentTreeElement_t* a = e[i].m_pNode;
      MMSegmentTreeElement_t* b = e[j].m_pNode;
      if (a == nullptr || b == nullptr || a->m_nStatus == MM_NODE_ELIMINATED ||
          b->m_nStatus == MM_NODE_ELIMINATED)
        continue;
      // Two nodes are duplicates when they stand for the same segment travelled towards the same
      // end, reached along different branches.
      if (ovnIsSameSegment(a->m_SegID, b->m_SegID, m_pSession) == 0 ||
          ovnIsSamePosition(a->m_AheadNode, b->m_AheadNode) == 0)
        continue;
      // The lower score is tested first, so if both head the wrong way the better one survives.
      if (e[j].m_nScore < e[i].m_nScore) {
        if (wrongWay(j))
          eliminate(j);
        else if (wrongWay(i))
          eliminate(i);
      } else {
        if (wrongWay(i))
          eliminate(i);
        else if (wrongWay(j))
          eliminate(j);
      }
      // If heading did not decide, the weaker one goes, but not before both have been matched more
      // than once. On a tie the later entry goes.
      if (a->m_nStatus != MM_NODE_ELIMINATED && b->m_nStatus != MM_NODE_ELIMINATED &&
          a->m_nMatchCount > 1 && b->m_nMatchCount > 1)
        eliminate(e[j].m_nScore <= e[i].m_nScore ? j : i);
    }
  }
  SortCandidates();
  // Without a route to guide the choice, high speed makes a well-aligned freeway or ramp more
  // likely; 2000 is worth 20 points.
  if (m_bRouteActive == 0 && m_Pos.m_nSpeed > 25) {
    for (int32_t i = 0; i < n; ++i) {
      MMSegmentTreeElement_t* node = e[i].m_pNode;
      if (node == nullptr || (node->m_nAttributes & (OVN_ATTR_FREEWAY | OVN_ATTR_RAMP)) == 0)
        continue;
      if (ovnAbsHeadingDiff(node->m_nMatchedHeading, m_Pos.m_nHeading) <=
          m_Params.m_nHeadingDeviation)
        e[i].m_nScore += 2000;
    }
  }
  SortCandidates();
}

// Decides whether the best candidate is certain enough to discard the rest of the tree. It expects
// a sorted list and is called only outside turns.
bool ovnCMapMatchingImpl::LockDecision() {
  const ovnMMParams_t& p = m_Params;
  ovnMMCandidate_t* e = m_Tree.m_pCandidates;
  MMSegmentTreeElement_t* best = e[0].m_pNode;
  if (best == nullptr || m_Tree.m_nNodeCount <= 1) return false;
  // A tree this large is cut down whatever the scores, which limits its growth.
  if (m_Tree.m_nNodeCount > p.m_nLockTreeSize && m_Tree.m_nPrevState == OVN_MM_STATE_ON_ROAD)
    return true;
  if (e[0].m_nHeadingFom < 50) return false;
  const int32_t a = best->m_nMatchCount;
  const int32_t s0 = e[0].m_nScore;
  const int32_t s1 = m_Tree.m_nCandidateCount > 1 ? e[1].m_nScore : 0;
  const int32_t remaining = best->m_nLength - best->m_nOffset;
  if ((best->m_nAttributes & (OVN_ATTR_FREEWAY | OVN_ATTR_RAMP)) != 0) {
    if (s0 / 100 <= p.m_nLockScore || a <= p.m_nLockAssocRamp) return false;
    if (best->m_bBeyondEnd != 0) return true;
    // Fast roads need six times the usual offset, 300 with the defaults, so that a ramp running
    // beside the road has time to separate.
    if (best->m_nOffset <= 6 * p.m_nLockOffset || remaining <= p.m_nLockRemaining) return false;
    // A runner-up with score 0 would make the margin below divide by zero.
    if (m_Tree.m_nCandidateCount == 1 || s1 == 0) return true;
    // The lead is relative to the runner-up: 9000 against 7000 gives 28, above the default margin
    // of 20.
    if ((s0 - s1) * 100 / s1 <= p.m_nLockMargin) return false;
    return a >= 5;
  }
  if (best->m_bBeyondEnd != 0) return false;
  // On a winding road the shape itself identifies the segment, so enough matches replace the score
  // and offset tests.
  if ((best->m_nAttributes & MM_ATTR_WINDING) != 0 && best->m_nWindingScore > 75)
    return a > p.m_nLockAssocWinding;
  if (s0 / 100 <= p.m_nLockScore) return false;
  if (m_Tree.m_nCandidateCount > 1 && s1 != 0) {
    if (best->m_nOffset <= p.m_nLockOffset || remaining <= p.m_nLockRemaining ||
        (s0 - s1) * 100 / s1 <= p.m_nLockMargin || a < p.m_nLockAssoc)
      return false;
    return true;
  }
  return !(a < p.m_nLockAssoc || best->m_nOffset <= p.m_nLockOffset ||
           remaining <= p.m_nLockRemaining);
}

// Makes the best node the sole survivor. Its status must be set before Empty(false), which spares
// a locked node; the fields written afterwards depend on it still being there.
void ovnCMapMatchingImpl::Lock(MMSegmentTreeElement_t* best) {
  if (best->m_bBeyondEnd != 0) {
    best->m_bBeyondEnd = 0;
    // Puts a passed node back just inside its end, so it agrees with the cleared flag.
    best->m_nOffset = best->m_nLength - 1;
  }
  best->m_bExpanded = 0;
  best->m_nStatus = MM_NODE_LOCKED;
  m_Tree.Empty(false);
  m_Tree.m_nCandidateCount = 1;
  best->m_AssocPos = best->m_MatchedPos;
  best->m_nAssocHeading = best->m_nMatchedHeading;
}

// Scores the tree for the current fix, prunes it and returns the node to publish, or null if none
// beats the threshold. Nodes below the threshold can survive as candidates for later fixes.
MMSegmentTreeElement_t* ovnCMapMatchingImpl::EvaluateNetwork() {
  m_Tree.m_nCandidateCount = 0;
  // Clearing the slots makes e[0].m_pNode null when no node scores, and that entry is read further
  // down regardless.
  for (uint16_t i = 0; i < m_Tree.m_nPoolSize; ++i) m_Tree.m_pCandidates[i] = ovnMMCandidate_t();
  // Turn-dependent weights apply to vehicles; other modes use the first set throughout.
  if (m_Pos.m_nMode == OVN_MM_MODE_VEHICLE) {
    switch (m_Turn.m_nState) {
      case MM_TURN_STARTED:
      case MM_TURN_IN_PROGRESS: m_pWeights = m_Params.m_nWeightsA; break;
      case MM_TURN_NONE: m_pWeights = m_Params.m_nWeightsC; break;
      case MM_TURN_STATE3: m_pWeights = m_Params.m_nWeightsB; break;
      default:
        ovnErrorLogPost(kEvalSource, 100, "Unknown Turn Status");
        m_pWeights = m_Params.m_nWeightsC;
    }
  } else {
    m_pWeights = m_Params.m_nWeightsA;
  }
  m_Tree.Traverse([this](MMSegmentTreeElement_t* n) { ScoreNode(n); });
  const bool prevOnRoad = m_Tree.m_nPrevState == OVN_MM_STATE_ON_ROAD;
  ovnMMCandidate_t* e = m_Tree.m_pCandidates;
  if (m_Tree.m_nCandidateCount > 0) {
    SortCandidates();
    if (prevOnRoad) Refine();
    // Stored for ramp children, which add it to their own score on later fixes.
    if (e[0].m_pNode != nullptr && e[0].m_pNode->m_bBeyondEnd == 0)
      e[0].m_pNode->m_nBestScore = static_cast<int16_t>(e[0].m_nScore / 100);
    if (prevOnRoad && m_Turn.m_nState == MM_TURN_NONE && e[0].m_pNode != nullptr) {
      if (LockDecision()) {
        MMSegmentTreeElement_t* best = e[0].m_pNode;
        // The entry is copied around Lock so that slot 0 still describes the locked node
        // afterwards, whatever emptying the tree does to the list.
        const ovnMMCandidate_t keep = e[0];
        Lock(best);
        e[0] = keep;
      } else {
        PositionCompensation(e[0].m_pNode);
      }
    }
  }
  MMSegmentTreeElement_t* first = e[0].m_pNode;
  for (int32_t i = 0; i < m_Tree.m_nCandidateCount; ++i) {
    MMSegmentTreeElement_t* n = e[i].m_pNode;
    if (n == nullptr || n->m_nStatus == MM_NODE_ELIMINATED || n->m_nOffset < 0) continue;
    if (e[i].m_nScore / 100 >= m_Params.m_nLowScoreLimit) continue;
    // Nodes of origin 1 get no patience. Others, counting from 0 with the default limit of 3, are
    // tolerated for four low fixes and go at the fifth, unless they are children of the best node.
    if (n->m_nOrigin == 1) {
      n->m_nStatus = MM_NODE_ELIMINATED;
    } else if (n->m_nLowScoreCount <= m_Params.m_nLowScoreFixes) {
      ++n->m_nLowScoreCount;
    } else if (n->m_pParent != first) {
      n->m_nStatus = MM_NODE_ELIMINATED;
    }
  }
  int32_t kept = 0;
  int32_t above = 0;
  for (int32_t i = 0; i < m_Tree.m_nCandidateCount; ++i) {
    MMSegmentTreeElement_t* n = e[i].m_pNode;
    if (n == nullptr || n->m_nStatus == MM_NODE_ELIMINATED) continue;
    // The score must exceed the threshold; equal is not enough.
    if (e[i].m_nScore / 100 > m_Params.m_nMatchThreshold) {
      if (above == 0 && kept != 0)
        ovnErrorLogPost(kEvalSource, 500,
                        "Sort Array was not sorted correctly!!!  Wrong segment will be published!");
      ++above;
    }
    // Survivors move up without gaps and in sorted order, so entry 0 is the one to publish.
    m_Tree.m_pPPL[kept++] = n;
  }
  for (int32_t i = kept; i < m_Tree.m_nPoolSize; ++i) m_Tree.m_pPPL[i] = nullptr;
  m_Tree.m_nCandidateCount = static_cast<int16_t>(kept);
  // This is the state before MatchOneFix records the present outcome. After a first match, the
  // next fix stores on road here and the one after that is the first to refine and lock.
  m_Tree.m_nPrevState = m_nMMState;
  return above > 0 ? m_Tree.m_pPPL[0] : nullptr;
}
