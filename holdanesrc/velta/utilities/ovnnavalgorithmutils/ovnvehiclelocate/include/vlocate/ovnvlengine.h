// Vehicle locate behind the facade: the current street, its address ranges
// and area names, and the cross streets ahead and behind with distances,
// from each map-matching result. The searches walk the road network node by
// node through the map-database interface; one instance, one thread.
#pragma once

#include <cstdint>
#include <vector>

#include "vlocate/ovnvehiclelocate.h"
#include "vsi/areasearch.h"

class kxCDbSession;

// Word codes of the fixed texts.
#define VL_WORD_ROUNDABOUT 0
#define VL_WORD_RAMP 1
#define VL_WORD_EXIT 2
#define VL_WORD_TURNAROUND 4
#define VL_WORD_FREEWAY 5
#define VL_WORD_CIRCLE 6
#define VL_WORD_UNNAMED 7
#define VL_WORD_DEAD_END 9

// Cross-street kinds.
#define VL_KIND_CROSSING 0
#define VL_KIND_ROUNDABOUT 6
#define VL_KIND_CIRCLE 8
#define VL_KIND_NONE 9

// Change states of the road-change test.
#define VL_CHANGE_NEW_ROAD 0
#define VL_CHANGE_UTURN 1
#define VL_CHANGE_PASSED_CROSS 2
#define VL_CHANGE_UTURN_REFUSED 3
#define VL_CHANGE_NONE 4

#define VL_MAX_SEARCH_DIST_4_SURF 24000
#define VL_MAX_SEARCH_DIST_4_RAMP 16000
#define VL_MAX_SEARCH_DIST_4_FWY 48000

// The node of a segment being expanded: 0 its start node, 1 its end node.
struct ovnSegExpanInput_t {
  kxSegID_t m_SegID;
  uint32_t m_nNodeEnd = 0;
};

typedef std::vector<ovnSuccessorInfo_t> ovnVLSuccessors_t;

// Cost of turning by e degrees (e in (-180, 180]).
int32_t ovnVLTurnCost(int32_t e);
// True when entering at `entry` goes on straight from `reference`.
bool ovnVLIsStraight(int32_t reference, int32_t entry);

// Successor records: the node away from the shared one, the shared one, and
// the bearings of entering and leaving.
kxPosition_t ovnVLFarNode(const ovnSuccessorInfo_t& s);
kxPosition_t ovnVLNearNode(const ovnSuccessorInfo_t& s);

class ovnCVehicleLocateImpl {
 public:
  ovnCVehicleLocateImpl(kxCDbHandle* handle, const ovnVLSettings_t* settings);
  ~ovnCVehicleLocateImpl();
  ovnCVehicleLocateImpl(const ovnCVehicleLocateImpl&) = delete;
  ovnCVehicleLocateImpl& operator=(const ovnCVehicleLocateImpl&) = delete;

  int32_t EnterLocateMode();
  int32_t ExitLocateMode();
  int32_t SetDatabase(kxCDbHandle* handle);
  int32_t SetPosition(const ovnMMResult_t* result);
  int32_t GetVehicleLocation(ovnVehicleLocation_t* location);
  int32_t GetNextCrossStreet(ovnCrossStreet_t* cross);
  int32_t GetPrevCrossStreet(ovnCrossStreet_t* cross);
  int32_t GetCurrentStreetName(char* text, uint32_t capacity);
  bool IsInitialised() const { return m_bInitialised != 0; }

  // ---- the map layer -------------------------------------------------------
  int32_t SegmentInfo(const kxSegID_t& seg, ovnSegmentInfo_t* info) const;
  int32_t SegmentName(const kxSegID_t& seg, char* text, int32_t size) const;
  int32_t PrepareSegExpanInput(const kxPosition_t& node, const kxSegID_t& seg,
                               ovnSegExpanInput_t* input) const;
  int32_t DirectionalSuccessors(const ovnSegExpanInput_t& input, ovnVLSuccessors_t* list,
                                bool flowIn, bool reverse) const;
  int32_t FlowInSuccessors(const ovnSegExpanInput_t& input, ovnVLSuccessors_t* list,
                           bool reverse) const;
  int32_t EntryBearing(const ovnSuccessorInfo_t& s, int32_t* bearing) const;
  int32_t ExitBearing(const ovnSuccessorInfo_t& s, int32_t* bearing) const;
  int32_t GetDirSegNodeCost(const ovnSegExpanInput_t& input, int32_t direction,
                            const ovnSuccessorInfo_t& t) const;
  // 0 same, 1 different, 2 second empty, 3 first empty, 4 failure.
  int32_t TheSameRoadName(const kxSegID_t& first, const kxSegID_t& second) const;
  bool IsSegmentSignedRamp(const ovnSegmentInfo_t& info) const;
  void GetSignedRampText(const kxSegID_t& seg, char* text, int32_t capacity) const;
  kxPosition_t NodePosition(const kxPosition_t& node) const;
  uint16_t RoadFlags(const ovnSegmentInfo_t& info) const;
  // The fixed word of a code, from the callback when one is set.
  void Word(int32_t code, char* text, int32_t capacity) const;

  // ---- cross-street searches -------------------------------------------------
  int32_t FreewayCrossStreet(const kxSegID_t& seg, const kxPosition_t& ahead,
                             const kxPosition_t& entry, const char* street, uint16_t prevFlags);
  int32_t SearchNextCrossOnFreeway(const kxPosition_t& node, const kxSegID_t& seg,
                                   ovnCrossStreet_t& cross) const;
  int32_t SearchPrevCrossOnFreeway(const kxPosition_t& node, const kxSegID_t& seg,
                                   ovnCrossStreet_t& cross) const;
  int32_t Rank0CrossStreet(int32_t rank, const kxSegID_t& seg, const kxPosition_t& nextNode,
                           const kxPosition_t& prevNode, uint16_t prevFlags);
  int32_t GetCrossRoad(int32_t rank, int32_t direction, const kxSegID_t& seg,
                       const kxPosition_t& node, ovnCrossStreet_t& cross) const;
  int32_t GetTouchedFreewayName(int32_t direction, kxSegID_t seg, kxPosition_t node, char* text,
                                int32_t capacity) const;
  int32_t RampCrossStreet(const kxSegID_t& seg, const kxPosition_t& nextNode,
                          const kxPosition_t& prevNode, int32_t nextDist, int32_t prevDist);
  int32_t SearchNamedSegment(int32_t direction, kxSegID_t seg, kxPosition_t node,
                             ovnCrossStreet_t& cross, int32_t distance, bool& freewayPassed) const;
  int32_t RoundAboutCrossStreet();
  int32_t GetAheadOrPrevSegment(int32_t direction, const kxSegID_t& seg, const kxPosition_t& node,
                                kxSegID_t* out, kxPosition_t* farNode,
                                kxPosition_t* nearNode) const;
  int32_t ManeuverCrossStreet(const kxSegID_t& seg, const kxPosition_t& ahead,
                              const kxPosition_t& entry, int32_t nextDist, int32_t prevDist);
  void GenerateAddressRangeForLocate(const kxSegID_t& seg);
  void FillAreaNames(const kxSegID_t& seg);

  // ---- the locate state machine --------------------------------------------
  int32_t InitializeVLMemberVariables();
  void ResetLocateState();
  int32_t LocationModeUpdate();
  int32_t CompleteLocationModeUpdate();
  int32_t VehOffRoadInLocationMode(const ovnLocus_t& locus);
  int32_t LocationModeInNewPositionEvent();
  void UpdateCrossDistances();
  int32_t RoadNameChangeOrPassCrossOrUTurn();
  bool WantsNext() const {
    return m_Settings.m_nCrossDirection == 0 || m_Settings.m_nCrossDirection == 2;
  }
  bool WantsPrev() const {
    return m_Settings.m_nCrossDirection == 1 || m_Settings.m_nCrossDirection == 2;
  }

  kxCDbHandle* m_pHandle = nullptr;
  kxCDbSession* m_pSession = nullptr;
  kxPosition_t m_LastAhead{0, 0};
  kxSegID_t m_LastSegment;
  uint16_t m_nPrevRoadFlags = 0;
  uint16_t m_nRoadFlags = 0;
  int32_t m_nMode = 2;
  uint8_t m_bSearchPending = 0;
  int32_t m_nChange = VL_CHANGE_NONE;
  int32_t m_nNextDist = -1;
  int32_t m_nPrevDist = -1;
  uint8_t m_bLocateMode = 0;
  uint8_t m_bUpdateComplete = 0;
  ovnVehicleLocation_t* m_pLocation = nullptr;
  ovnCrossStreet_t* m_pNext = nullptr;
  ovnCrossStreet_t* m_pPrev = nullptr;
  ovnMMResult_t m_MM;
  ovnVLSettings_t m_Settings;
  char* m_pStreetCache = nullptr;
  kxSegID_t m_LastNamed;
  uint8_t m_bInitialised = 0;
  // The node the vehicle entered the current segment at and the node it
  // heads for, as the road-change test last set them.
  kxPosition_t m_EntryNode{0, 0};
  kxPosition_t m_AheadNode{0, 0};
  int32_t m_nSegLength = 0;
  // Off-road searches run (for the tests).
  int32_t m_nOffRoadSearches = 0;
};
