// Vehicle locate's state machine: on a matched road it follows road changes,
// passed crossings and U-turns and moves the cross-street distances between
// searches; off the road the nearest segment stands in.
#include <windows.h>

#include <cstring>
#include <new>
#include <string>

#include "ovnerrorlog.h"
#include "vlocate/ovnvlengine.h"
#include "vsi/resolver.h"

namespace {
const char kSource[] = "ovnvehiclelocateimpl";
void Post(int32_t line, const char* message) { ovnErrorLogPost(kSource, line, message); }

// (0, 0) stands for "no node yet" in m_LastAhead, which makes the next position count as a new
// road.
bool IsZero(const kxPosition_t& p) { return p.x == 0 && p.y == 0; }
}  // namespace

ovnCVehicleLocateImpl::ovnCVehicleLocateImpl(kxCDbHandle* handle, const ovnVLSettings_t* settings)
    : m_pHandle(handle) {
  ovnrecords_detail::ZeroSeg(m_LastSegment);
  ovnrecords_detail::ZeroSeg(m_LastNamed);
  // The settings must be taken over before the initialisation below, which sizes the records by
  // m_nTextCapacity. With a null pointer the members keep their initial values.
  if (settings != nullptr) {
    m_Settings.m_nReserved = settings->m_nReserved;
    m_Settings.m_nTextCapacity = settings->m_nTextCapacity;
    m_Settings.m_pTextCallback = settings->m_pTextCallback;
    m_Settings.m_nCrossDirection = settings->m_nCrossDirection;
  }
  const int32_t rc = InitializeVLMemberVariables();
  // Set after the initialisation, which clears this flag. A new engine is therefore in locate mode
  // without a call to EnterLocateMode.
  m_bLocateMode = 1;
  m_bInitialised = rc == 0 ? 1 : 0;
}

ovnCVehicleLocateImpl::~ovnCVehicleLocateImpl() {
  delete m_pSession;
  delete m_pLocation;
  delete m_pNext;
  delete m_pPrev;
  delete[] m_pStreetCache;
}

// Runs from the constructor only, since it stores new pointers without freeing old ones. It stops
// at the first failure; the constructor turns a nonzero result into m_bInitialised = 0, and
// SetPosition and the record getters then refuse to work.
int32_t ovnCVehicleLocateImpl::InitializeVLMemberVariables() {
  m_nMode = 2;
  m_nChange = VL_CHANGE_NONE;
  m_bUpdateComplete = 0;
  m_nNextDist = m_nPrevDist = -1;
  m_nRoadFlags = m_nPrevRoadFlags = 0;
  m_bSearchPending = 0;
  m_bLocateMode = 0;
  m_LastAhead = kxPosition_t(0, 0);
  ovnrecords_detail::ZeroSeg(m_LastSegment);
  m_MM = ovnMMResult_t();
  // Without a database there is nothing to wait for.
  if (m_pHandle == nullptr) {
    Post(60, "Failed segment query in initializeVLMemberVariables().");
    return -1;
  }
  m_pSession = new (std::nothrow) kxCDbSession(m_pHandle);
  if (m_pSession == nullptr) {
    Post(70, "Failed segment query in initializeVLMemberVariables().");
    return -1;
  }
  const uint16_t capacity = m_Settings.m_nTextCapacity;
  m_pNext = new (std::nothrow) ovnCrossStreet_t(capacity);
  m_pPrev = new (std::nothrow) ovnCrossStreet_t(capacity);
  m_pLocation = new (std::nothrow) ovnVehicleLocation_t(capacity);
  if (m_pNext == nullptr || m_pPrev == nullptr || m_pLocation == nullptr) {
    Post(80, "VL Mem Allocation Failure");
    return -1;
  }
  // Same size as the record's texts, with at least one byte for the terminator.
  m_pStreetCache =
      new (std::nothrow) char[m_pLocation->m_nCapacity > 0 ? m_pLocation->m_nCapacity : 1];
  if (m_pStreetCache == nullptr) {
    Post(90, "VL Mem Allocation Failure");
    return -1;
  }
  m_pStreetCache[0] = 0;
  return 0;
}

// Forgets the road being followed. The cleared m_LastAhead makes the next on-road position a new
// road, and the pending flag makes ramps, roundabouts and maneuver segments search again instead
// of only moving their distances. Both cross streets become invalid, so a caller that wants them
// valid must set m_bValid after this call.
void ovnCVehicleLocateImpl::ResetLocateState() {
  m_LastAhead = kxPosition_t(0, 0);
  ovnrecords_detail::ZeroSeg(m_LastSegment);
  if (m_pNext != nullptr) m_pNext->Reset();
  if (m_pPrev != nullptr) m_pPrev->Reset();
  m_nRoadFlags = m_nPrevRoadFlags = 0;
  m_nMode = 2;
  m_bSearchPending = 1;
  m_nChange = VL_CHANGE_NONE;
  m_nNextDist = m_nPrevDist = 0;
}

// A second call while already in the mode returns -1 and keeps the state. A real entry starts
// afresh, so a position from before the pause is not continued.
int32_t ovnCVehicleLocateImpl::EnterLocateMode() {
  if (m_bLocateMode != 0) return -1;
  m_bLocateMode = 1;
  ResetLocateState();
  return 0;
}

int32_t ovnCVehicleLocateImpl::ExitLocateMode() {
  if (m_bLocateMode == 0) return -1;
  m_bLocateMode = 0;
  return 0;
}

// The old session goes before the new one is made. After a null handle or a failed allocation
// there is no session, and the steps that test m_pSession fall back to their failure paths.
int32_t ovnCVehicleLocateImpl::SetDatabase(kxCDbHandle* handle) {
  m_pHandle = handle;
  delete m_pSession;
  m_pSession = nullptr;
  if (handle == nullptr) {
    Post(120, "Invalid DB Handle");
    return -1;
  }
  m_pSession = new (std::nothrow) kxCDbSession(handle);
  if (m_pSession == nullptr) {
    Post(125, "Failed to allocate SegmentQeury");
    return -1;
  }
  return 0;
}

void ovnCVehicleLocateImpl::GenerateAddressRangeForLocate(const kxSegID_t& seg) {
  if (m_pSession == nullptr ||
      ovnDbGetAddressRangeInfo(seg, &m_pLocation->m_Left, &m_pLocation->m_Right, m_pSession) != 0) {
    // -1 in all four bounds marks "no address range", so the numbers of an earlier segment do not
    // linger.
    m_pLocation->m_Left.m_nLow = m_pLocation->m_Left.m_nHigh = -1;
    m_pLocation->m_Right.m_nLow = m_pLocation->m_Right.m_nHigh = -1;
    Post(140, "Failed ovnDbGetAddressRangeInfo in GenerateAddressRangeForLocate.");
  }
}

// One buffer serves three lookups whose results are not checked. Clearing its first character
// before each one keeps the previous name from showing up under the next heading if a lookup
// writes nothing.
void ovnCVehicleLocateImpl::FillAreaNames(const kxSegID_t& seg) {
  if (m_pSession == nullptr) return;
  const int32_t cap = m_pLocation->m_nCapacity;
  std::string text(static_cast<size_t>(cap > 0 ? cap : 1), '\0');
  text[0] = 0;
  ovnDbGetSegmentAreaName(seg, text.data(), cap, m_pSession);
  m_pLocation->SetText(ovnVehicleLocation_t::kArea, text.c_str());
  text[0] = 0;
  ovnDbGetSegmentRegionName(seg, text.data(), cap, m_pSession);
  m_pLocation->SetText(ovnVehicleLocation_t::kRegion, text.c_str());
  text[0] = 0;
  ovnDbGetSegmentPostcode(seg, text.data(), cap, m_pSession);
  m_pLocation->SetText(ovnVehicleLocation_t::kPostcode, text.c_str());
}

// Outside locate mode the position is dropped and 0 is returned. A longitude or latitude of
// exactly 0 counts as no position and gives -1. On-road work happens at once, while an off-road
// search waits for the first getter.
int32_t ovnCVehicleLocateImpl::SetPosition(const ovnMMResult_t* result) {
  if (m_bInitialised == 0) {
    Post(200, "Using VL when not properly initialized");
    return -1;
  }
  if (m_bLocateMode == 0) return 0;
  if (result == nullptr || result->m_nLongitude == 0 || result->m_nLatitude == 0) return -1;
  m_MM = *result;
  // Tells the next getter that this position has not been completed yet.
  m_bUpdateComplete = 0;
  LocationModeUpdate();
  return 0;
}

int32_t ovnCVehicleLocateImpl::LocationModeUpdate() {
  m_pLocation->m_nState = static_cast<uint32_t>(m_MM.m_nStatus);
  if (m_MM.m_nStatus != OVN_MM_STATUS_ON_ROAD) return 1;
  // Mode 2 means no road is being followed, as after a reset or an off-road stretch; mode 3, set
  // below, lets the following positions build on this one.
  if (m_nMode == 2) ResetLocateState();
  LocationModeInNewPositionEvent();
  m_nMode = 3;
  return 1;
}

namespace {
// Shared by the three record getters. The first call after a SetPosition completes the update, and
// later calls reuse the result until the flag is cleared again. A null output still triggers that
// work.
template <typename Record>
int32_t Getter(ovnCVehicleLocateImpl& vl, Record* out, const Record* source) {
  if (!vl.IsInitialised()) {
    Post(260, "Using VL when not properly initialized");
    return -1;
  }
  if (vl.m_bLocateMode == 0) {
    Post(265, "Receive GetVehicleLocation while NOT in Locate Mode.");
    return -1;
  }
  if (vl.m_bUpdateComplete == 0) {
    // Here 0 means failure and 1 success. The getter still returns 0 after a failure, so callers
    // have to look at the cross streets' m_bValid, which the reset clears.
    if (vl.CompleteLocationModeUpdate() == 0) vl.ResetLocateState();
    vl.m_bUpdateComplete = 1;
  }
  if (out != nullptr) *out = *source;
  return 0;
}
}  // namespace

int32_t ovnCVehicleLocateImpl::GetVehicleLocation(ovnVehicleLocation_t* location) {
  return Getter(*this, location, m_pLocation);
}
int32_t ovnCVehicleLocateImpl::GetNextCrossStreet(ovnCrossStreet_t* cross) {
  return Getter(*this, cross, m_pNext);
}
int32_t ovnCVehicleLocateImpl::GetPrevCrossStreet(ovnCrossStreet_t* cross) {
  return Getter(*this, cross, m_pPrev);
}

// On-road positions were already handled in SetPosition. Status 1 only resets and reports state 2;
// the remaining statuses search for the nearest segment and describe the location by it.
int32_t ovnCVehicleLocateImpl::CompleteLocationModeUpdate() {
  if (m_MM.m_nStatus == OVN_MM_STATUS_ON_ROAD) return 1;
  if (m_MM.m_nStatus == 1) {
    ResetLocateState();
    m_pLocation->m_nState = 2;
    return 1;
  }
  // Makes the next on-road position start from a clean state.
  m_nMode = 2;
  ++m_nOffRoadSearches;
  ovnLocus_t locus;
  locus.m_nSpot = 0;
  locus.m_nSide = 3;
  const ovnCSegmentResolver resolver;
  uint32_t distance = 0;
  const int32_t rc = m_pSession == nullptr ? -1
                                           : resolver.GetLocusFromPosition(
                                                 kxPosition_t(m_MM.m_nLongitude, m_MM.m_nLatitude),
                                                 &locus, &distance, 0, m_pSession);
  if (rc == -1) {
    ResetLocateState();
    Post(320, "GetLocusFromPosition failed in CompleteLocationModeUpdate.");
    return 0;
  }
  if (VehOffRoadInLocationMode(locus) != 0) {
    m_pNext->m_bValid = 0;
    m_pPrev->m_bValid = 0;
    Post(330, "VehOffRoadInLocationMode failed in CompleteLocationModeUpdate.");
    return 0;
  }
  return 1;
}

int32_t ovnCVehicleLocateImpl::VehOffRoadInLocationMode(const ovnLocus_t& locus) {
  m_pLocation->m_nState = 2;
  ovnSegmentInfo_t info;
  if (SegmentInfo(locus.m_Segment, &info) != 0) {
    Post(360, "ovnGetSegmentInfo failed in VehOffRoadInLocationMode.");
    return -1;
  }
  // The reset has to come before the valid flags, distances and road flags are set, because it
  // clears them all.
  ResetLocateState();
  m_pNext->m_bValid = 1;
  m_pPrev->m_bValid = 1;
  m_pLocation->SetText(ovnVehicleLocation_t::kStreet, "");
  kxPosition_t start = info.EndPoints().m_StartPoint;
  kxPosition_t end = info.EndPoints().m_EndPoint;
  const int32_t length = static_cast<int32_t>(info.GetLength());
  // m_nSpot measures the place along the segment in 255ths: length 510 and spot 85 give next = 170
  // and prev = 340. The start point is passed on as the next node, so next counts from the start.
  // Taking prev as the remainder keeps the sum equal to the length despite rounding.
  int32_t next = length * locus.m_nSpot / 255;
  int32_t prev = length - next;
  if (end == start) std::swap(next, prev);
  m_nNextDist = next;
  m_nPrevDist = prev;
  m_nRoadFlags = RoadFlags(info);
  GenerateAddressRangeForLocate(locus.m_Segment);
  // The order decides for segments with several flags: a ramp that is also a maneuver segment is
  // handled as a ramp.
  if ((m_nRoadFlags & OVN_ATTR_RAMP) != 0) {
    RampCrossStreet(locus.m_Segment, start, end, next, prev);
  } else if ((m_nRoadFlags & OVN_ATTR_ROUNDABOUT) != 0) {
    RoundAboutCrossStreet();
  } else if ((m_nRoadFlags & OVN_ATTR_MANEUVER) != 0) {
    ManeuverCrossStreet(locus.m_Segment, start, end, next, prev);
  } else {
    // GetCrossRoad starts counting from the distance already in the record, so both must be filled
    // in before the search.
    m_pNext->m_nDistance = next;
    m_pPrev->m_nDistance = prev;
    char name[256] = {};
    SegmentName(locus.m_Segment, name, m_pLocation->m_nCapacity);
    std::string street = m_pLocation->Text(ovnVehicleLocation_t::kStreet);
    if (street.size() + std::strlen(name) < m_pLocation->m_nCapacity) street += name;
    m_pLocation->SetText(ovnVehicleLocation_t::kStreet, street.c_str());
    if ((m_nRoadFlags & OVN_ATTR_FREEWAY) != 0)
      FreewayCrossStreet(locus.m_Segment, start, end,
                         m_pLocation->Text(ovnVehicleLocation_t::kStreet), m_nPrevRoadFlags);
    else
      Rank0CrossStreet(ovnGetSegmentRoadRank(info), locus.m_Segment, start, end, m_nPrevRoadFlags);
  }
  // Comes last because the ramp, roundabout and maneuver searches fill these names from the
  // matched segment, while off the road the nearest segment's names must stand.
  FillAreaNames(locus.m_Segment);
  return 0;
}

// Moves distance from ahead to behind without a search, keeping the sum. If the matched node is
// the next crossing, the matcher's distance is used: next 100, previous 50 and 70 to go become 70
// and 80. Otherwise the motion is applied: the same start and a motion of 30 also give 70 and 80.
void ovnCVehicleLocateImpl::UpdateCrossDistances() {
  int32_t n = m_nNextDist;
  int32_t p = m_nPrevDist;
  const int32_t toEnd = static_cast<int32_t>(m_MM.m_Matched.m_nDistAhead);
  if (m_MM.m_Matched.m_Point == m_pNext->m_CrossNode) {
    if (toEnd == 0) {
      p += n;
      n = 0;
    } else {
      p = p + n - toEnd;
      n = toEnd;
    }
  } else {
    n -= m_MM.m_nMotion;
    p += m_MM.m_nMotion;
  }
  m_nNextDist = n;
  m_nPrevDist = p;
  // The record never shows less than 0, but m_nNextDist may go negative:
  // RoadNameChangeOrPassCrossOrUTurn uses how far below zero it is to notice a passed crossing.
  m_pNext->m_nDistance = n > 0 ? n : 0;
  m_pPrev->m_nDistance = p;
}

int32_t ovnCVehicleLocateImpl::LocationModeInNewPositionEvent() {
  m_pLocation->m_nState = 3;
  const int32_t rc = RoadNameChangeOrPassCrossOrUTurn();
  // 0 is a failed lookup and 3 a refused U-turn. The cross streets then stay invalid until a later
  // change sets them valid again.
  if (rc == 0 || rc == 3) {
    m_pNext->m_bValid = 0;
    m_pPrev->m_bValid = 0;
    Post(480, "RoadNameChangeOrPassCrossOrUTurn failed in LocationModeInNewPositionEvent.");
    return 1;
  }
  if (m_nChange == VL_CHANGE_NONE) {
    UpdateCrossDistances();
    return 1;
  }
  if (m_nChange == VL_CHANGE_UTURN) {
    const kxPosition_t keep = m_LastAhead;
    ResetLocateState();
    // The reset has just cleared m_LastAhead and m_nChange, so both are put back.
    m_LastAhead = keep;
    m_nChange = VL_CHANGE_UTURN;
  }
  const kxSegID_t& seg = m_MM.m_Matched.m_Segment;
  const uint16_t capacity = m_pLocation->m_nCapacity;
  // Ramps and roundabouts write their own street text during their search, so the plain segment
  // name must not replace it on later changes.
  if ((m_nRoadFlags & (OVN_ATTR_RAMP | OVN_ATTR_ROUNDABOUT)) == 0) {
    std::string scratch(capacity, '\0');
    SegmentName(seg, scratch.data(), capacity);
    const size_t len = std::strlen(scratch.c_str());
    m_pLocation->SetText(ovnVehicleLocation_t::kStreet,
                         len <= static_cast<size_t>(capacity - 1) ? scratch.c_str() : "");
    GenerateAddressRangeForLocate(seg);
  }
  // Set before the searches, which clear the flag of a side they cannot find.
  m_pNext->m_bValid = 1;
  m_pPrev->m_bValid = 1;
  const int32_t toEnd = static_cast<int32_t>(m_MM.m_Matched.m_nDistAhead);
  if ((m_nRoadFlags & OVN_ATTR_RAMP) != 0) {
    // One search serves a whole run of ramp segments; after it the distances are only moved. An
    // ordinary road or a reset sets the flag again.
    if (m_bSearchPending != 0) {
      m_nNextDist = toEnd;
      // With a segment length of 400 and 150 left to the node ahead, 250 lie behind.
      m_nPrevDist = m_nSegLength - m_nNextDist;
      RampCrossStreet(seg, m_AheadNode, m_EntryNode, m_nNextDist, m_nPrevDist);
      m_bSearchPending = 0;
    } else {
      UpdateCrossDistances();
    }
  } else if ((m_nRoadFlags & OVN_ATTR_ROUNDABOUT) != 0) {
    if (m_bSearchPending != 0) {
      RoundAboutCrossStreet();
      m_bSearchPending = 0;
    } else {
      UpdateCrossDistances();
    }
  } else if ((m_nRoadFlags & OVN_ATTR_MANEUVER) != 0) {
    if (m_bSearchPending != 0) {
      m_nNextDist = toEnd;
      m_nPrevDist = m_nSegLength - m_nNextDist;
      // Leaving here keeps the search pending, so the next change tries again.
      if (ManeuverCrossStreet(seg, m_AheadNode, m_EntryNode, m_nNextDist, m_nPrevDist) != 0) {
        m_pNext->m_bValid = 0;
        m_pPrev->m_bValid = 0;
        return 1;
      }
      m_bSearchPending = 0;
    } else {
      UpdateCrossDistances();
    }
  } else {
    m_bSearchPending = 1;
    // These are starting values: the search adds the lengths it walks, and the totals are read
    // back below as the running distances.
    m_pNext->m_nDistance = toEnd;
    m_pPrev->m_nDistance = m_nSegLength - toEnd;
    if ((m_nRoadFlags & OVN_ATTR_FREEWAY) != 0)
      FreewayCrossStreet(seg, m_AheadNode, m_EntryNode,
                         m_pLocation->Text(ovnVehicleLocation_t::kStreet), m_nPrevRoadFlags);
    else
      Rank0CrossStreet(m_pLocation->m_nRoadRank, seg, m_AheadNode, m_EntryNode, m_nPrevRoadFlags);
    GenerateAddressRangeForLocate(seg);
    m_nNextDist = m_pNext->m_nDistance;
    m_nPrevDist = m_pPrev->m_nDistance;
    FillAreaNames(seg);
  }
  // Updated last, because the searches above still need the flags of the road before this one.
  m_nPrevRoadFlags = m_nRoadFlags;
  return 1;
}

// Compares the new match with the last accepted segment and leaves the finding in m_nChange.
// Returns 1 when done, 0 when a lookup or name comparison failed and 3 for a refused U-turn.
int32_t ovnCVehicleLocateImpl::RoadNameChangeOrPassCrossOrUTurn() {
  const kxSegID_t current = m_MM.m_Matched.m_Segment;
  ovnSegmentInfo_t info;
  auto readInfo = [&]() {
    if (SegmentInfo(current, &info) != 0) {
      Post(600, "ovnGetSegmentInfo failed in RoadNameChangeOrPassCrossOrUTurn.");
      return false;
    }
    // With direction 1 the segment is entered at its start point, otherwise at its end point.
    m_EntryNode = m_MM.m_Matched.m_nDirection == 1 ? info.EndPoints().m_StartPoint
                                                   : info.EndPoints().m_EndPoint;
    m_AheadNode = m_MM.m_Matched.m_Point;
    return true;
  };
  // Makes the current segment the reference for later positions. It uses info and m_AheadNode, so
  // readInfo must have succeeded first.
  auto takeRoad = [&]() {
    m_LastSegment = current;
    m_LastAhead = m_AheadNode;
    m_nRoadFlags = RoadFlags(info);
    m_nSegLength = static_cast<int32_t>(info.GetLength());
    m_pLocation->m_nRoadRank = static_cast<uint8_t>(ovnGetSegmentRoadRank(info));
  };
  if (IsZero(m_LastAhead)) {
    if (!readInfo()) return 0;
    takeRoad();
    m_nChange = VL_CHANGE_NEW_ROAD;
    return 1;
  }
  m_nChange = VL_CHANGE_NONE;
  if (m_pSession != nullptr && ovnIsSameSegment(current, m_LastSegment, m_pSession) != 0) {
    // Same segment and same node ahead: nothing but the distance has changed. A different node
    // ahead means the vehicle has turned round, which is accepted only for direction code 2.
    if (m_MM.m_Matched.m_Point == m_LastAhead) return 1;
    if (!readInfo()) return 0;
    if (info.EndPoints().m_nDirectionCode == 2) {
      m_LastAhead = m_AheadNode;
      m_nChange = VL_CHANGE_UTURN;
      m_nSegLength = static_cast<int32_t>(info.GetLength());
      return 1;
    }
    m_nChange = VL_CHANGE_UTURN_REFUSED;
    return 3;
  }
  if (!readInfo()) return 0;
  // The segment was entered through the node last driven towards, so this is a continuous drive
  // rather than a jump.
  if (m_EntryNode == m_LastAhead) {
    const int32_t rank = ovnGetSegmentRoadRank(info);
    m_pLocation->m_nRoadRank = static_cast<uint8_t>(rank);
    static const int32_t kSettle[5] = {15, 25, 35, 50, 55};
    int32_t settle = kSettle[rank >= 0 && rank <= 4 ? rank : 0];
    const int32_t half = static_cast<int32_t>(info.GetLength()) / 2;
    // A new segment counts only after a settling distance, capped at half its length: rank 2 asks
    // for 35, but on a segment of length 40 only 20. Until then m_LastSegment stays as it was, so
    // the test repeats with each position.
    if (settle > half) settle = half;
    if (static_cast<int32_t>(m_MM.m_Matched.m_nDistBehind) < settle) return 1;
    // Saved because takeRoad overwrites m_LastSegment, and the names of both segments are compared
    // next.
    const kxSegID_t last = m_LastSegment;
    takeRoad();
    switch (TheSameRoadName(current, last)) {
      case 0:
        GenerateAddressRangeForLocate(current);
        // On the same road, a node counts as a passed crossing only if it is the announced one or
        // the running distance has overshot it by more than the settling distance: with 15, -16
        // counts and -15 does not. Otherwise the drive just goes on.
        if (m_EntryNode == m_pNext->m_CrossNode || m_nNextDist < -settle)
          m_nChange = VL_CHANGE_PASSED_CROSS;
        break;
      case 1:
      case 2:
      case 3: m_nChange = VL_CHANGE_NEW_ROAD; break;
      default: Post(660, "TheSameRoadName failed in RoadNameChangeOrPassCrossOrUTurn."); return 0;
    }
    return 1;
  }
  // The segment does not join the last one, so nothing can be carried over. The reset must precede
  // takeRoad, whose values it would clear.
  ResetLocateState();
  if (!readInfo()) return 0;
  takeRoad();
  m_nChange = VL_CHANGE_NEW_ROAD;
  return 1;
}

// Returns 0 and a name only when the matched segment differs from the last one named; for an
// unchanged segment or off the road it returns -1 and an empty text. It does not depend on locate
// mode.
int32_t ovnCVehicleLocateImpl::GetCurrentStreetName(char* text, uint32_t capacity) {
  int32_t answer = -1;
  if (m_pLocation == nullptr || m_pStreetCache == nullptr) {
    if (text != nullptr && capacity > 0) text[0] = 0;
    return -1;
  }
  const uint16_t cap = m_pLocation->m_nCapacity;
  std::string out;
  if (m_MM.m_nStatus == OVN_MM_STATUS_OFF_ROAD) {
    m_pStreetCache[0] = 0;
  } else if (m_MM.m_nStatus == OVN_MM_STATUS_ON_ROAD &&
             !(m_LastNamed.IsValid() &&
               kxDbCompareSegID(m_pSession, &m_MM.m_Matched.m_Segment, &m_LastNamed) == 1)) {
    std::string scratch(cap, '\0');
    const int32_t rc = SegmentName(m_MM.m_Matched.m_Segment, scratch.data(), cap);
    m_pStreetCache[0] = 0;
    if (std::strlen(scratch.c_str()) <= static_cast<size_t>(cap - 1))
      std::strcpy(m_pStreetCache, scratch.c_str());
    if (rc == 0) {
      // Remembered only after a successful lookup, so a failed one is tried again on the next
      // call.
      m_LastNamed = m_MM.m_Matched.m_Segment;
      out = m_pStreetCache;
      answer = 0;
    }
  }
  if (text != nullptr && capacity > 0) {
    // A name that does not fit is left out whole rather than cut: capacity 5 takes four
    // characters, and five give an empty text.
    std::strncpy(text, out.size() < capacity ? out.c_str() : "", capacity - 1);
    text[capacity - 1] = 0;
  }
  return answer;
}
