// The map-matching engine behind ovnCMapMatching: the tree of candidate
// segments in a fixed pool, the turn detector, candidate positions
// (advancing, successors, nearby roads, projection, associated positions,
// compensation), the scoring of candidates and the per-fix flow.
//
// Everything that changes from fix to fix lives in the engine object,
// so two engines in one process never share state. No lock: one engine is
// driven from one thread (the location data provider's).
#pragma once

#include <climits>
#include <cstdint>
#include <memory>
#include <vector>

#include "mm/ovnmapmatching.h"
#include "coords/intgeom.h"
#include "lineutil/ovncline.h"
#include "vsi/areasearch.h"

class kxCDbSession;
class ovnCRouteList;

// Node status.
#define MM_NODE_ELIMINATED 0
#define MM_NODE_ACTIVE 1
#define MM_NODE_LOCKED 2

// Turn states.
#define MM_TURN_NONE 0
#define MM_TURN_STARTED 1
#define MM_TURN_IN_PROGRESS 2
#define MM_TURN_STATE3 3

// Attribute bit the engine adds to the segment attribute mask.
#define MM_ATTR_WINDING 0x0002u

// Figure-of-merit kinds.
#define MM_FOM_HEADING 0
#define MM_FOM_SHAPE 2
#define MM_FOM_DISTANCE 4

struct ovnMMShapePoint_t {
  int32_t m_nFromFirst = 0;  // metres from the first point
  int32_t m_nToLast = 0;     // metres to the last point
  int16_t m_nForward = 0;    // bearing to the next point
  int16_t m_nBackward = 0;   // previous point's forward bearing + 180
  kxPosition_t m_Position{0, 0};
};

struct MMSegmentTreeElement_t {
  int16_t m_nIndex = -1;  // -1: free slot
  kxSegID_t m_SegID;
  kxPosition_t m_AheadNode{0, 0};
  int16_t m_nStartHeading = 0;
  int16_t m_nEndHeading = 0;
  int16_t m_nTurnAngle = 0;
  int32_t m_nDirection = 1;  // 1 digitised order
  kxPosition_t m_EntryNode{0, 0};
  kxPosition_t m_ExitNode{0, 0};
  ovnMMShapePoint_t* m_pShape = nullptr;
  uint16_t m_nShapeCount = 0;
  int16_t m_nCurShape = 0;
  int32_t m_nLength = 0;
  int16_t m_nHeading = 0;
  int32_t m_nOffset = 0;
  int32_t m_bBeyondEnd = 0;
  int16_t m_nLowScoreCount = 0;
  int32_t m_nStatus = MM_NODE_ACTIVE;
  int32_t m_bExpanded = 0;
  int32_t m_nOrigin = 0;  // 1 made by projection
  int16_t m_nBestScore = 0;
  uint16_t m_nRunningScore = 0;
  uint16_t m_nShapeFom = 0;
  uint16_t m_nAttributes = 0;
  int16_t m_nWindingScore = 0;
  int32_t m_nRouteState = 0;  // 0 unchecked, 1 off route, 2 on route
  kxPosition_t m_MatchedPos{0, 0};
  int16_t m_nMatchedHeading = 0;
  int16_t m_nHeadingSumLate = 0;
  int16_t m_nHeadingSumEarly = 0;
  int16_t m_nMatchCount = 0;
  int16_t m_nLastDistFom = 0;
  uint16_t m_nDistToFix = 0;
  int16_t m_nLastHeadingFom = 0;
  uint16_t m_nScore = 0;
  kxPosition_t m_AssocPos{0, 0};
  int16_t m_nAssocHeading = 0;
  int16_t m_nAssocCount = 0;
  int32_t m_nInheritedAssoc = 0;
  MMSegmentTreeElement_t* m_pParent = nullptr;
  MMSegmentTreeElement_t* m_pChild = nullptr;
  MMSegmentTreeElement_t* m_pSibling = nullptr;
};

// A segment as node creation takes it: the record read from the map plus
// the fix's projection onto it.
struct ovnMMSegRecord_t {
  ovnSegmentInfoMapUnits_t m_Info;
  kxPosition_t m_Projected{INT32_MAX, 0};  // x INT32_MAX: none
  int16_t m_nProjHeading = 0x7FFF;
  ovnShapePointList_t m_Shape;
  int32_t m_nDirection = 1;
};
typedef std::vector<std::shared_ptr<ovnMMSegRecord_t>> ovnMMSegList_t;

struct ovnMMCandidate_t {
  MMSegmentTreeElement_t* m_pNode = nullptr;
  int32_t m_nScore = 0;  // hundredths
  uint16_t m_nDistFom = 0;
  int16_t m_nHeadingFom = 0;
};

struct ovnMMTurn_t {
  int32_t m_nState = 0;
  uint16_t m_nCounter = 0;
  kxPosition_t m_StartPos{0, 0};
  int16_t m_nDistance = 0;
  int16_t m_nHeadingChange = 0;
  int16_t m_nStartHeading = 0;
};

// The pool of nodes and what hangs off it. Sized once; never grows.
class ovnMMSegNetTree_t {
 public:
  ovnMMSegNetTree_t() = default;
  ~ovnMMSegNetTree_t() { Free(); }
  ovnMMSegNetTree_t(const ovnMMSegNetTree_t&) = delete;
  ovnMMSegNetTree_t& operator=(const ovnMMSegNetTree_t&) = delete;

  // Pool, candidate array, PPL and both traversal stacks; -1 on failure.
  int32_t Allocate(uint16_t poolSize);
  void Free();
  // Null when the pool is full or the shape table cannot be had.
  MMSegmentTreeElement_t* CreateNode(MMSegmentTreeElement_t* parent, const ovnMMSegRecord_t& seg,
                                     const kxCDbSession* db);
  // Unlinks and frees one node; its children become roots at the end of the
  // root chain. Decrements the node count.
  int32_t DeleteNode(MMSegmentTreeElement_t* node);
  // Frees every node; without `full` a locked node survives as the only root.
  void Empty(bool full);
  template <typename Visitor>
  void Traverse(Visitor&& visit);

  MMSegmentTreeElement_t* m_pPool = nullptr;
  MMSegmentTreeElement_t* m_pRoot = nullptr;
  uint16_t m_nPoolSize = 0;
  int16_t m_nNodeCount = 0;
  ovnMMCandidate_t* m_pCandidates = nullptr;
  MMSegmentTreeElement_t** m_pPPL = nullptr;
  int16_t m_nCandidateCount = 0;
  ovnMMSegList_t m_NearbySegList;
  bool m_bHasNearbyList = false;
  int32_t m_nLastOutHeading = -999;
  int32_t m_nPrevState = OVN_MM_STATE_OFF_ROAD;

 private:
  void Link(MMSegmentTreeElement_t* node, MMSegmentTreeElement_t* parent);
  void FreeSlot(MMSegmentTreeElement_t* node);
  std::vector<MMSegmentTreeElement_t*> m_Stack[2];
};

template <typename Visitor>
void ovnMMSegNetTree_t::Traverse(Visitor&& visit) {
  if (m_Stack[0].empty()) return;
  for (MMSegmentTreeElement_t* root = m_pRoot; root != nullptr; root = root->m_pSibling) {
    size_t top0 = 0;
    m_Stack[0][top0++] = root;
    while (top0 > 0) {
      MMSegmentTreeElement_t* q = m_Stack[0][--top0];
      visit(q);
      size_t top1 = 0;
      for (MMSegmentTreeElement_t* c = q->m_pChild; c != nullptr && top1 < m_Stack[1].size();
           c = c->m_pSibling)
        m_Stack[1][top1++] = c;
      while (top1 > 0 && top0 < m_Stack[0].size()) m_Stack[0][top0++] = m_Stack[1][--top1];
    }
  }
}

// Turn detector: one call per matched fix.
int32_t ovnMMUpdateTurnState(ovnMMTurn_t& turn, int32_t mmState, const ovnMMParams_t& params,
                             const ovnMMPosition_t& pos, const ovnMMLastFix_t& last,
                             const kxCDbSession* db);

// The normal-area table: thousandths of the area under the standard normal
// curve between 0 and h/100 standard deviations, h 0..299.
extern const int32_t kMMNormalArea[300];
// 0..100 figure of an error; 0 for an unknown kind.
uint16_t ovnMMFigureOfMerit(int32_t kind, uint32_t error, uint16_t tolerance, int32_t turnState,
                            bool relaxed);

class ovnCMapMatchingImpl {
 public:
  ovnCMapMatchingImpl() = default;
  ~ovnCMapMatchingImpl();
  ovnCMapMatchingImpl(const ovnCMapMatchingImpl&) = delete;
  ovnCMapMatchingImpl& operator=(const ovnCMapMatchingImpl&) = delete;

  int32_t Init(kxCDbHandle* handle, const ovnMMParams_t* params);
  int32_t SetDBHandle(kxCDbHandle* handle);
  int32_t SetMode(int32_t mode);
  int32_t Reset();
  int32_t SetRouteList(ovnCRouteList* list);
  int32_t ClearRouteList();
  int32_t ProcessPosition(const ovnMMInput_t& input);
  int32_t GetResult(ovnMMResult_t* result);
  int32_t PeekResult(ovnMMResult_t* result) const;
  int32_t SetUnmatchedPosition(int32_t longitude, int32_t latitude, int16_t heading);
  bool IsRouteActive() const { return m_bRouteActive != 0; }
  void MatchIfNeeded();

  // ---- steps, reachable by the tests ----------------------------------------
  int32_t MatchOneFix();
  void ComputeFoms();
  bool PrepareMatchPosition();
  float SmoothHeading(float dt, float speed, float course);
  void AdaptiveThreshold();
  void PartialReset();
  void FullReset();
  // Positions (advance, successors, nearby roads, projection).
  int32_t UpdatePositions();
  void AdvanceNode(MMSegmentTreeElement_t* node, int32_t metres);
  void SetMatched(MMSegmentTreeElement_t* node, const kxPosition_t& pos);
  void Interpolate(MMSegmentTreeElement_t* node, kxPosition_t* pos) const;
  int32_t ExpandSuccessors(MMSegmentTreeElement_t* node);
  int32_t CheckAndSearchForNearbyRoads();
  int32_t FindNearbySegments();
  int32_t ProjectPosition(bool createRoots, ovnMMSegList_t& list);
  void ProjectOntoSegment(ovnMMSegRecord_t& seg);
  void SetAttributesAndWinding(MMSegmentTreeElement_t* node, const ovnMMSegRecord_t& seg);
  void UpdateAssociatedPositions();
  void CalcNewSAPosition(MMSegmentTreeElement_t* node);
  int32_t PositionCompensation(MMSegmentTreeElement_t* node);
  // Scoring.
  MMSegmentTreeElement_t* EvaluateNetwork();
  void ScoreNode(MMSegmentTreeElement_t* node);
  void UpdateShapeFom(MMSegmentTreeElement_t* node);
  uint32_t RouteBonus(MMSegmentTreeElement_t* node);
  void SortCandidates();
  void Refine();
  bool LockDecision();
  void Lock(MMSegmentTreeElement_t* best);
  // Result.
  void FillResult(MMSegmentTreeElement_t* best);
  void FillRawResult();
  void UpdateSignalStrength();
  void OutputPosition(MMSegmentTreeElement_t* best);
  bool IsRoundabout(MMSegmentTreeElement_t* node) const;

  ovnMMParams_t m_Params{};
  ovnMMInput_t m_Input;
  ovnMMPosition_t m_Pos;
  int32_t m_nPrevMode = OVN_MM_MODE_VEHICLE;
  ovnMMResult_t m_Result;
  kxCDbSession* m_pSession = nullptr;
  uint8_t m_bMatched = 1;
  int32_t m_nLastRc = 0;
  uint8_t m_bRouteActive = 0;
  ovnCRouteList* m_pRouteList = nullptr;
  int32_t m_nMMState = OVN_MM_STATE_NO_FIX;
  float m_fPrevTimeOfWeek = -1.0f;
  uint8_t m_bRoundabout = 0;
  ovnMMLastFix_t m_LastFix;
  ovnGpsFOMs_t m_Foms;
  ovnMMTurn_t m_Turn;
  ovnMMSegNetTree_t m_Tree;
  int32_t m_nMisses = 0;

  // Per-engine running state.
  float m_fSmoothedHeading = 0.0f;
  int32_t m_nAdvanceCarry = 0;
  int32_t m_nThresholdPhase = 1;
  uint8_t m_nPhaseFixes = 0;
  uint8_t m_nPhaseFixes2 = 0;
  uint8_t m_nThresholdStep = 0;
  uint16_t m_nPhaseDistance = 0;
  int32_t m_nDistSinceSearch = INT32_MAX;
  int32_t m_nCompTravel = 0;
  // Weights chosen for this evaluation.
  const uint8_t* m_pWeights = nullptr;
  // Stats for the tests.
  int32_t m_nPartialResets = 0;
};
